#pragma once
#include <QDialog>
#include <memory>

class StatListsReader;
class TFrmClient_Cash;
namespace Ui { class TfLargeForm; }

// The enlarged view of one analysis list: made at start-up and kept; each enlargement
// refills its list from the list enlarged (queries, period, mode, series, "День") and
// shows it modally, without a further enlargement.
class TfLargeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TfLargeForm(QWidget *parent = nullptr);
    ~TfLargeForm() override;

    TFrmClient_Cash *FrmClient_Cash10() const;
    // Table (true) or chart mode of the next activation.
    bool tableMode() const { return m_tableMode; }

    // Fills the list from the given one (read afresh, away from the window, as the
    // analysis reads) and shows the window modally.
    void showFrame(TFrmClient_Cash &from);
    // Whether the list's read is under way.
    bool isReading() const;

    void FormActivate();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfLargeForm> ui;
    bool m_tableMode = true;
    StatListsReader *m_reader;
};

inline TfLargeForm *fLargeForm = nullptr;
