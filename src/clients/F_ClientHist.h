#pragma once
#include <QDialog>
#include <memory>

class ClientHistData;
class DatasetModel;
class QListWidgetItem;
namespace Ui { class TClientHist; }

// The client history view "Трекинг клиента": the events of the register's current client
// in a period, of the ticked event types, and their printout. Made on first use and kept;
// later showings keep the period and the ticks.
class TClientHist : public QDialog
{
    Q_OBJECT
public:
    explicit TClientHist(QWidget *parent = nullptr);
    ~TClientHist() override;

    ClientHistData *data() const { return m_data; }
    Ui::TClientHist *form() const { return ui.get(); }
    // The title of the printout.
    QString printTitle() const;
    // Prints the grid (preview); "Ошибка формирования отчета!" on failure.
    void print();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillTypes();
    void typeChanged(QListWidgetItem *item);
    void periodChanged();

    std::unique_ptr<Ui::TClientHist> ui;
    ClientHistData *m_data;
    DatasetModel *m_model;
};

inline TClientHist *ClientHist = nullptr;
