#pragma once
#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>

class CardsGridModel;
class Dataset;
class QPushButton;
namespace Ui { class Tf_CardsEdit; }

// The operations the card monitor offers on the card it shows.
enum class CardOp { Block, Unblock, Give, GiveBack, Owner, WriteOff };

// The club card: the add and change dialog ("Ввод клубной карточки", "Изменение клубной
// карточки") and the card monitor "Клубная карточка", which shows one card by its code
// with its owner (the photograph read for this card only), its history and the operations
// bar. Made for one use.
class Tf_CardsEdit : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { Add, Change, View };
    explicit Tf_CardsEdit(Mode mode, QWidget *parent = nullptr);
    ~Tf_CardsEdit() override;

    Mode mode() const { return m_mode; }
    // Add: a new card's number and registration date.
    void setNew(const QString &number, const QDateTime &cardDate);
    // Change and View: the card as it is now; false when there is no such card.
    bool showCard(int cardCode);
    // View: reads the shown card again (after an operation); false when it is gone or
    // written off.
    bool reload();

    int cardCode() const { return m_code; }
    QVariant value(const QString &field) const { return m_row.value(field); }
    QString number() const;
    QVariant typeCode() const;
    QDateTime cardDate() const;

    // The operations bar: what the user's rights allow ("U" for the card's state and
    // owner, "D" for the write-off); its buttons follow the card's state.
    void setOperationRights(bool update, bool writeOff);
    QPushButton *operationButton(CardOp op) const;
    // Runs an operation of the bar on the shown card.
    std::function<void(CardOp, int cardCode)> onOperation;

    Dataset *ZQ_CardHist = nullptr;
    QString stateText() const;
    QColor stateColor() const;
    bool hasPhoto() const;

private:
    void fill();
    void enableOperations();
    void runOperation(CardOp op);

    std::unique_ptr<Ui::Tf_CardsEdit> ui;
    Mode m_mode;
    int m_code = 0;
    QVariantMap m_row;
    CardsGridModel *m_histModel = nullptr;
    bool m_mayUpdate = false;
    bool m_mayWriteOff = false;
};

// The card monitor or card dialog on screen (null while there is none).
inline QPointer<Tf_CardsEdit> f_CardsEdit;
