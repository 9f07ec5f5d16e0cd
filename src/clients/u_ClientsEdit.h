#pragma once
#include <QDateTime>
#include <QDialog>
#include <QVariantMap>
#include <array>
#include <functional>
#include <memory>

class ClientVisits;
class DatasetModel;
class QAction;
class QDateEdit;
class QLineEdit;
namespace Ui { class Tf_ClientsEdit; }

// The client card: adds and edits a client for the register, and as the client monitor
// ("Монитор клиента") shows the register's current client read-only with the visit
// operations, the payment cards, the cash desk's client operations and the printed card.
class Tf_ClientsEdit : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { Add, Edit, Monitor };

    explicit Tf_ClientsEdit(QWidget *parent = nullptr);
    ~Tf_ClientsEdit() override;

    // The register prepares each mode (captions, what is shown, the row's values).
    void prepareAdd(const QDateTime &now);
    void prepareEdit();
    void prepareMonitor();
    Mode mode() const { return m_mode; }

    // The card's values of every profile column it edits; a photograph only when one was
    // loaded or pasted.
    QVariantMap profileValues() const;
    // Those that differ from the row as it was read.
    QVariantMap changedValues() const;
    QString fio() const;
    QString nickname() const;

    // Photographs of the visible tab: a file's bytes as they are, a pasted picture as PNG.
    bool loadPhotoFromFile(const QString &path);
    bool pastePhoto();
    QByteArray photo(int index) const { return m_photos[static_cast<size_t>(index)]; }

    // Shows the register's current row and applies the monitor's enabling rules.
    void syncMonitor();

    Ui::Tf_ClientsEdit *form() const { return ui.get(); }
    QLineEdit *edit(const QString &field) const;

    QAction *ClientIn;
    QAction *ClientOut;
    QAction *Stolin;
    QAction *StolOut;
    QAction *CCardAdd;
    QAction *CCardDel;
    QAction *ReportClientCard;
    QAction *ChipBuy;
    QAction *ChipSell;
    QAction *CreditPlus;
    QAction *CreditMinus;
    QAction *DebetPut;
    QAction *DebetMinus;

public slots:
    void accept() override;
    void ClientInExecute();
    void ClientOutExecute();
    void StolinExecute();
    void StolOutExecute();
    void CCardDelExecute();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QAction *makeAction(const QString &name, const QString &caption);
    void createGrids();
    void loadRow();
    void showPhotos();
    void setReadOnly(bool readOnly);
    void applyRights();
    void runVisit(QAction *action, const std::function<int(ClientVisits &, int)> &operation);
    void runCash(QAction *action, const std::function<void()> &operation);
    int visiblePhoto() const;
    void setPicker(QDateEdit *picker, QTime &time, const QDateTime &value);
    QDateTime birthValue() const;

    std::unique_ptr<Ui::Tf_ClientsEdit> ui;
    Mode m_mode = Mode::Monitor;
    QVariantMap m_original;
    std::array<QByteArray, 3> m_photos;
    std::array<bool, 3> m_photoLoaded{};
    QTime m_birthTime;
    QTime m_regTime;
};

// The kept monitor instance (add and edit make their own). While a card is open for
// adding or editing, the session's clientEditMode is 1: row changes then leave it alone.
inline Tf_ClientsEdit *f_ClientsEdit = nullptr;
