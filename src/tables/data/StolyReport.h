#pragma once
#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>

class Dataset;
class ReportTemplate;

// The period report of the gaming tables (template "Report/Stoly"): every active table,
// its openings in the period and each opening's floats by denomination. It reads sets of
// its own, one statement per level for the whole period, so the history window's rows
// never move and the statement count does not grow with the openings.
class StolyReport : public QObject
{
    Q_OBJECT
public:
    explicit StolyReport(const QSqlDatabase &db, QObject *parent = nullptr);

    Dataset *frDS_Stol;     // active tables by name
    Dataset *frDS_StolHist; // their openings with STOLOPEN in [P1, P2)
    Dataset *frDS_Chips;    // the floats of those openings: CHIPCOUNT1/SUM1 opening, CHIPCOUNT2/SUM2 close
    ReportTemplate *frReport1;

    // "Результаты столов за период с <P1> по <P2>" (short dates).
    static QString title(const QDateTime &p1, const QDateTime &p2);
    // Loads the template, reads the sets and sets the memo "Title". Throws
    // std::runtime_error for a missing template, DbError for the database.
    void prepare(const QDateTime &p1, const QDateTime &p2, const QString &templatePath);
};
