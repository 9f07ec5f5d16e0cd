#pragma once
#include "RefBookRules.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <stdexcept>

// The books of the reference-book window, in the order of its tree.
enum class RefBookId {
    GameType, ChipNom, Pit, CCardType, CashFlow, CardType, CardState, CardOper,
    ClientState, ClientType, Markers, Dolzh, PersState, Smen
};

// How a grid column shows its value.
enum class RefRender { Plain, FlowType, DealerWork };

struct RefColumn
{
    QString field;
    QString caption;
    QString format;
    RefRender render = RefRender::Plain;
};

// One book: its table and the columns its operations own. Table and column names are fixed
// here and nowhere else, so statements built from them never carry outside text.
struct RefBookDef
{
    RefBookId id;
    QString stem;       // names the actions: act_<stem>_Add ...
    QString group;      // tree group
    QString title;      // tree text
    QString table;      // empty for a book without data
    QString selectSql;  // the grid's query; may bind :Reserved
    QStringList keyFields; // identify a row for update and delete
    QString codeField;  // the key a new row takes from GetNextCode
    QStringList dataFields; // the columns an edit writes
    QList<RefColumn> columns;
    bool canAdd = false;
    bool canEdit = false;
    bool canDelete = false;
    RefEditor editor = RefEditor::None;
    QString addCaption;
    QString editCaption;
    QString editAllLabel; // label of the single name edit
    QString nameField;
    int nameLength = 20;

    bool hasData() const { return !table.isEmpty(); }
};

namespace RefBooks {
const QList<RefBookDef> &all();
const RefBookDef &book(RefBookId id);
QStringList groups();
// A text of a grid column ("Приход"/"Расход", "Да").
QString render(RefRender render, const QVariant &value);
// A row the window leaves alone: the black-list client type.
bool isProtectedRow(const RefBookDef &def, const QVariantMap &row);
}

// The writes of the books: each touches only its book's own columns and every value is
// bound; each is one write operation (Sql::runWrite).
namespace RefBookStore {
// The row is still named by rows of other tables (or is a denomination with stock).
class RowInUse : public std::runtime_error
{
public:
    RowInUse() : std::runtime_error("the row is in use") {}
};

// Inserts the record under a fresh code and answers that code. Throws DbError.
int insert(const QSqlDatabase &db, const RefBookDef &def, const QVariantMap &record);
// Changes the row identified by the key values; answers the rows changed. A money column
// the record changes is held to AmountRule (AmountRule::Refused); one it leaves as stored
// is not. Throws DbError.
int update(const QSqlDatabase &db, const RefBookDef &def, const QVariantMap &key, const QVariantMap &record);
// Deletes the row identified by the key values unless other rows use it (RowInUse);
// answers the rows deleted (0 when it was gone already). Throws DbError.
int remove(const QSqlDatabase &db, const RefBookDef &def, const QVariantMap &key);
}
