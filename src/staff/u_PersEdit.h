#pragma once
#include "PersonCard.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui { class Tf_PersEdit; }

// The staff card: adds, edits or shows one staff member. It edits a PersonCard; the
// register writes it. "Подтвердить" with a blank name is refused; otherwise the card
// closes only when onConfirm answers true, so a failed write keeps what was typed.
class Tf_PersEdit : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { Add, Edit, View };

    explicit Tf_PersEdit(Mode mode, QWidget *parent = nullptr);
    ~Tf_PersEdit() override;

    Mode mode() const { return m_mode; }
    // Shows a card; an invalid fireDate leaves "Уволен" clear and the dismissal picker on
    // `today`.
    void setCard(const PersonCard &card, const QDate &today);
    // The card as the controls hold it.
    PersonCard card() const;
    // Takes the clipboard's picture as the photograph (a bitmap).
    void pastePhoto();

    std::function<bool(const PersonCard &)> onConfirm;

public slots:
    void accept() override;

private:
    void showPhoto();
    void firedToggled(bool on);

    std::unique_ptr<Ui::Tf_PersEdit> ui;
    Mode m_mode;
    QByteArray m_photo;
};
