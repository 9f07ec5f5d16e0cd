// The day analysis offscreen: one day and a period in each of its lists, names that are
// not unique, the chart's bars, the print, the enlarged view, empty periods, a failing
// read, and the main window's two ways of opening it.
#include "AnalysisFixture.h"
#include "Data_Stat.h"
#include "F_AnalizeDay.h"
#include "F_VX_main.h"
#include "Frame_Client_Cash.h"
#include "GridPrinter.h"
#include "MessageRecorder.h"
#include "PdfText.h"
#include "ReadEnd.h"
#include "StatBarChart.h"
#include "StatFrameData.h"
#include "StatListsReader.h"
#include "u_DM_Qel.h"
#include "uLargeForm.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace AnalysisFixture;

namespace {
// The grid's rows as "cell|cell|...".
QStringList gridRows(const TFrmClient_Cash *f)
{
    QAbstractItemModel *m = f->DBGrid1()->model();
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList headers(const TFrmClient_Cash *f)
{
    QAbstractItemModel *m = f->DBGrid1()->model();
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c)
        out << m->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Runs the work while a modal window opens; the check sees it, then it is closed.
void whileModal(const std::function<void()> &work, const std::function<void(QWidget *)> &check)
{
    QTimer::singleShot(0, [check] {
        QCoreApplication::processEvents(); // the modal window laid out
        QWidget *modal = QApplication::activeModalWidget();
        check(modal);
        if (modal)
            modal->close();
    });
    work();
}
} // namespace

class TestAnalysis : public QObject
{
    Q_OBJECT
private:
    TestDatabase tdb;
    QTemporaryDir dir;
    std::unique_ptr<TDM_Stat> stat;
    std::unique_ptr<TDM_Qel> qel;
    QSqlDatabase db() const { return DM->ZConnection; }

    // The window on the day list's row of the given day (none: an empty list).
    std::unique_ptr<TAnalizeDay> open(const QDateTime &day)
    {
        DM->ZQ_OperDay->close();
        DM->ZQ_OperDay->open();
        if (day.isValid())
            DM->ZQ_OperDay->locate(QStringLiteral("DAYBEGIN"), day);
        auto w = std::make_unique<TAnalizeDay>();
        w->show();
        // The lists are read away from the window; the checks look at a finished read.
        readEnd(w.get());
        return w;
    }
    void setPeriod(TAnalizeDay &w, const QDateTime &b, const QDateTime &e)
    {
        w.DateTimePicker1()->setDateTime(b);
        w.DateTimePicker2()->setDateTime(e);
        QTRY_VERIFY(w.frame(1)->data()->periodBegin() == b && w.frame(1)->data()->periodEnd() == e);
        readEnd(&w);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(tdb.isValid(), qPrintable(tdb.error()));
        QVERIFY(tdb.connectDM());
        QVERIFY(dir.isValid());
        stat = std::make_unique<TDM_Stat>(DM->ZConnection);
        DM_Stat = stat.get();
        qel = std::make_unique<TDM_Qel>(*DM);
        DM_Qel = qel.get();
        fLargeForm = new TfLargeForm;
        fill(db());
    }
    void cleanupTestCase()
    {
        delete fLargeForm;
        DM_Qel = nullptr;
        DM_Stat = nullptr;
    }

    // One day in each list, with "День" (the day's date on each row) and without (the
    // same figures, no date column); the next day's row at the day's end stays out.
    void oneDay()
    {
        MessageRecorder recorder;
        auto w = open(Day1);
        QCOMPARE(w->DateTimePicker1()->dateTime(), Day1);
        QCOMPARE(w->DateTimePicker2()->dateTime(), Day2);
        TFrmClient_Cash *clients = w->frame(1);
        QCOMPARE(clients->StaticText1()->text(), QStringLiteral("Клиенты по кассе"));
        QCOMPARE(headers(clients), (QStringList{"Дата", "Клиент", "Drop", "Result"}));
        QCOMPARE(gridRows(clients), (QStringList{"05.03.24||300.00|30.00", "05.03.24|Анна|100.00|10.00",
                                                 "05.03.24|Анна|200.00|-20.00"}));
        clients->CheckBox3()->click();
        QCOMPARE(headers(clients), (QStringList{"Клиент", "Drop", "Result"}));
        QCOMPARE(gridRows(clients), (QStringList{"|300.00|30.00", "Анна|100.00|10.00", "Анна|200.00|-20.00"}));
        QCOMPARE(gridRows(w->frame(4)), (QStringList{"05.03.24|Дилер|70.00|7.00", "05.03.24|Дилер|80.00|8.00"}));
        QCOMPARE(gridRows(w->frame(2)), QStringList{"05.03.24|R1|500.00|50.00"});
        QCOMPARE(gridRows(w->frame(3)), QStringList());
        QCOMPARE(w->frame(5)->StaticText1()->text(), QStringLiteral("Клиенты по играм"));
        QCOMPARE(gridRows(w->frame(5)).size(), 3);
        QCOMPARE(recorder.texts(), QStringList());
    }

    // A period: per day and name with "День", per client summed without; the chart's
    // labels are unique and each bar carries its own client's figures.
    void periodAndChart()
    {
        auto w = open(Day1);
        setPeriod(*w, Day1, Day3);
        TFrmClient_Cash *clients = w->frame(1);
        QCOMPARE(gridRows(clients), (QStringList{"05.03.24||300.00|30.00", "05.03.24|Анна|100.00|10.00",
                                                 "05.03.24|Анна|200.00|-20.00", "06.03.24|Анна|50.00|5.00"}));
        clients->CheckBox3()->click();
        QCOMPARE(gridRows(clients), (QStringList{"|300.00|30.00", "Анна|150.00|15.00", "Анна|200.00|-20.00"}));
        clients->RB2()->click();
        QCoreApplication::processEvents(); // the chart laid out: the names that fit are drawn
        QVERIFY(clients->DBChart1()->isVisible());
        QVERIFY(!clients->DBGrid1()->isVisible());
        QVERIFY(clients->CheckBox1()->isVisible() && !clients->CheckBox3()->isVisible());
        StatBarChart *chart = clients->DBChart1();
        QCOMPARE(chart->labels(), (QStringList{"#3", "Анна #1", "Анна #2"}));
        QCOMPARE(chart->axisLabels().size(), 3);
        QCOMPARE(chart->drawnValue("Drop", "Анна #1").toDouble(), 150.0);
        QCOMPARE(chart->drawnValue("Result", "Анна #1").toDouble(), 15.0);
        QCOMPARE(chart->drawnValue("Drop", "Анна #2").toDouble(), 200.0);
        QCOMPARE(chart->drawnValue("Result", "Анна #2").toDouble(), -20.0);
        QCOMPARE(chart->drawnValue("Drop", "#3").toDouble(), 300.0);
        clients->CheckBox1()->click(); // "Drop" off
        QVERIFY(chart->drawnValue("Drop", "#3").isNull());
        QCOMPARE(chart->drawnValue("Result", "#3").toDouble(), 30.0);
        const QStringList dealers = w->frame(4)->DBChart1()->labels();
        QCOMPARE(dealers, (QStringList{"Дилер #1", "Дилер #2"}));
        QCOMPARE(w->frame(2)->DBChart1()->labels(), QStringList{"R1"});
    }

    // The print: the title with " с " and " по " and the period's dates, portrait, margin
    // 30, the grid's rows in the PDF, also from chart mode.
    void print()
    {
        auto w = open(Day1);
        TFrmClient_Cash *clients = w->frame(1);
        clients->RB2()->click();
        GridPrinter *printer = DM_Qel->frPrintGrid1;
        const QPageLayout::Orientation before = printer->orientation();
        const double marginBefore = printer->leftMargin();
        bool previewed = false;
        QPageLayout::Orientation shown = before;
        double marginShown = 0;
        whileModal([clients] { clients->SB_Print()->click(); },
                   [&](QWidget *m) {
                       previewed = m != nullptr;
                       shown = printer->orientation();
                       marginShown = printer->pageLayout().margins(QPageLayout::Millimeter).left();
                   });
        QVERIFY(previewed);
        QCOMPARE(printer->title(), QStringLiteral("Клиенты по кассе с 05.03.2024 по 06.03.2024"));
        QCOMPARE(shown, QPageLayout::Portrait);
        QCOMPARE(marginShown, 30.0);
        // The shared printer's page is handed back for the other windows' prints.
        QCOMPARE(printer->orientation(), before);
        QCOMPARE(printer->leftMargin(), marginBefore);
        const QString pdf = dir.filePath(QStringLiteral("clients.pdf"));
        printer->exportPdf(pdf);
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Клиенты по кассе с 05.03.2024 по 06.03.2024")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("200.00")));
        QVERIFY(text.contains(QStringLiteral("Анна")));
    }

    // Nothing to show: an empty day list (the workstation's clock for both ends), a day
    // without statistics, a reversed period. Empty lists, a print of the headers only.
    void emptyPeriods()
    {
        MessageRecorder recorder;
        Sql::exec(db(), QStringLiteral("delete from OperDay"));
        {
            auto w = open({});
            QCOMPARE(w->DateTimePicker1()->dateTime(), w->DateTimePicker2()->dateTime());
            for (int n = 1; n <= 5; ++n)
                QCOMPARE(gridRows(w->frame(n)), QStringList());
        }
        DayFixture::addDay(db(), Day1.date(), 0);
        DayFixture::addDay(db(), Day2.date(), 0);
        DayFixture::addDay(db(), QDate(2024, 3, 8), 1); // open, never computed
        auto w = open(at(2024, 3, 8, 8));
        for (int n = 1; n <= 5; ++n)
            QCOMPARE(gridRows(w->frame(n)), QStringList());
        setPeriod(*w, Day3, Day1);
        for (int n = 1; n <= 5; ++n) {
            QCOMPARE(gridRows(w->frame(n)), QStringList());
            QCOMPARE(w->frame(n)->DBChart1()->axisLabels(), QStringList());
        }
        whileModal([&w] { w->frame(1)->SB_Print()->click(); }, [](QWidget *) {});
        const GridPrinter::Table t = DM_Qel->frPrintGrid1->table();
        QCOMPARE(t.headers, (QStringList{"Дата", "Клиент", "Drop", "Result"}));
        QCOMPARE(t.rows.size(), 0);
        QCOMPARE(recorder.texts(), QStringList());
    }

    // The enlarged view takes the list's mode, series and "День", its period and rows,
    // and offers no further enlargement.
    void enlarge()
    {
        auto w = open(Day1);
        setPeriod(*w, Day1, Day3);
        TFrmClient_Cash *clients = w->frame(1);
        clients->RB2()->click();
        clients->CheckBox2()->click(); // "Result" off
        clients->CheckBox3()->click(); // "День" off
        bool seen = false;
        whileModal([clients] { clients->SB_Large()->click(); },
                   [&seen](QWidget *m) {
                       seen = m == fLargeForm && QTest::qWaitFor([] { return !fLargeForm->isReading(); });
                       TFrmClient_Cash *large = fLargeForm->FrmClient_Cash10();
                       QVERIFY(large->RB2()->isChecked());
                       QVERIFY(large->DBChart1()->isVisible());
                       QVERIFY(!large->DBGrid1()->isVisible());
                       QVERIFY(!large->SB_Large()->isVisible());
                       QVERIFY(!large->StaticText1()->isVisible());
                       QVERIFY(!large->CheckBox2()->isChecked());
                       QVERIFY(!large->CheckBox3()->isChecked());
                       QCOMPARE(fLargeForm->windowTitle(), QStringLiteral("Клиенты по кассе"));
                       QCOMPARE(large->DBChart1()->drawnValue("Drop", "Анна #1").toDouble(), 150.0);
                       QVERIFY(large->DBChart1()->drawnValue("Result", "Анна #1").isNull());
                       QCOMPARE(large->printTitle(), QStringLiteral("Клиенты по кассе с 05.03.2024 по 07.03.2024"));
                   });
        QVERIFY(seen);
        TFrmClient_Cash *large = fLargeForm->FrmClient_Cash10();
        QCOMPARE(gridRows(large), (QStringList{"|300.00|30.00", "Анна|150.00|15.00", "Анна|200.00|-20.00"}));
        clients->RB1()->click();
        whileModal([clients] { clients->SB_Large()->click(); }, [](QWidget *) {
            QVERIFY(fLargeForm->FrmClient_Cash10()->RB1()->isChecked());
            QVERIFY(fLargeForm->FrmClient_Cash10()->DBGrid1()->isVisible());
        });
    }

    // A read that fails shows one message per change, and the lists are empty; the next
    // change reads again. Presets made by the window itself read nothing.
    void failingRead()
    {
        MessageRecorder recorder;
        auto w = open(Day1);
        QCOMPARE(recorder.texts(), QStringList());
        const QString good = w->frame(3)->ZQ_StatSum()->sql();
        w->frame(3)->ZQ_StatSum()->setSql(QStringLiteral("select * from NoSuchTable"));
        setPeriod(*w, Day1, Day3);
        QTRY_COMPARE(recorder.texts(), QStringList{"Ошибка инициализации фрейма!"});
        QCOMPARE(gridRows(w->frame(1)), QStringList());
        w->frame(3)->ZQ_StatSum()->setSql(good);
        recorder.clear();
        setPeriod(*w, Day1, Day2);
        QTRY_COMPARE(gridRows(w->frame(1)).size(), 3);
        QCOMPARE(recorder.texts(), QStringList());
    }

    // A change made while a read is under way supersedes it: the lists end with the newer
    // period's rows only, each once, and the older read's rows never join them.
    void newerChangeSupersedes()
    {
        MessageRecorder recorder;
        auto w = open(Day1);
        for (int i = 0; i < 3; ++i) {
            w->DateTimePicker1()->setDateTime(Day1);
            w->DateTimePicker2()->setDateTime(Day3);
            w->DateTimePicker1Change();
            w->DateTimePicker1()->setDateTime(Day2);
            w->DateTimePicker1Change();
            QTRY_VERIFY(!w->isReading());
            QCoreApplication::processEvents();
            QCOMPARE(gridRows(w->frame(1)), QStringList{"06.03.24|Анна|50.00|5.00"});
            QCOMPARE(gridRows(w->frame(2)), QStringList{"06.03.24|R1|400.00|40.00"});
            QCOMPARE(w->frame(1)->DBChart1()->labels(), QStringList{"Анна"});
        }
        QCOMPARE(recorder.texts(), QStringList());
    }

    // A window closed while its read runs waits for the reading thread and leaves the
    // database to the next window, whose lists read whole.
    void closedWhileReading()
    {
        for (int i = 0; i < 5; ++i) {
            auto w = std::make_unique<TAnalizeDay>();
            w->show();
            w->DateTimePicker1()->setDateTime(Day1);
            w->DateTimePicker2()->setDateTime(Day3);
            w->DateTimePicker1Change();
            QVERIFY(w->isReading());
        }
        auto w = open(Day1);
        QCOMPARE(gridRows(w->frame(1)).size(), 3);
    }

    // A period is read in adjacent half-open ranges from the first day, growing to at
    // most 64 days; an empty or reversed period is one range that finds nothing.
    void readRanges_data()
    {
        QTest::addColumn<QDateTime>("begin");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QList<int>>("days");
        QTest::newRow("one day") << Day1 << Day2 << QList<int>{1};
        QTest::newRow("a day and a half") << Day1 << Day2.addSecs(12 * 3600) << QList<int>{1, 0};
        QTest::newRow("a year") << at(2024, 1, 1, 8) << at(2024, 12, 31, 8)
                                << QList<int>{1, 2, 4, 8, 16, 32, 64, 64, 64, 64, 46};
        QTest::newRow("reversed") << Day3 << Day1 << QList<int>{-2};
        QTest::newRow("empty") << Day1 << Day1 << QList<int>{0};
    }
    void readRanges()
    {
        QFETCH(QDateTime, begin);
        QFETCH(QDateTime, end);
        QFETCH(QList<int>, days);
        const auto ranges = StatListsReader::dayRanges(begin, end);
        QList<int> got;
        QDateTime from = begin;
        for (const auto &r : ranges) {
            QCOMPARE(r.first, from);
            got << int(r.first.daysTo(r.second));
            from = r.second;
        }
        QCOMPARE(from, end);
        QCOMPARE(got, days);
    }

    // Hiding a list leaves the others where they are.
    void checkBoxes()
    {
        auto w = open(Day1);
        QCoreApplication::processEvents();
        const QPoint before3 = w->frame(3)->mapTo(w.get(), QPoint());
        const QPoint before5 = w->frame(5)->mapTo(w.get(), QPoint());
        w->checkBox(1)->click();
        w->checkBox(4)->click();
        QCoreApplication::processEvents();
        QVERIFY(!w->frame(1)->isVisible());
        QVERIFY(!w->frame(2)->isVisible());
        QVERIFY(w->frame(3)->isVisible() && w->frame(4)->isVisible() && w->frame(5)->isVisible());
        QCOMPARE(w->frame(3)->mapTo(w.get(), QPoint()), before3);
        QCOMPARE(w->frame(5)->mapTo(w.get(), QPoint()), before5);
        w->checkBox(4)->click();
        QVERIFY(w->frame(2)->isVisible());
    }

    // The main window: the period analysis is a child window with pickers; the day
    // analysis closes it and shows itself modally without pickers, and is freed after.
    void openers()
    {
        TVX_main main;
        VX_main = &main;
        main.offerServices(::openers());
        TAnalizeDay::installOpeners(::openers());
        DM->ZQ_OperDay->close();
        DM->ZQ_OperDay->open();
        DM->ZQ_OperDay->locate(QStringLiteral("DAYBEGIN"), Day1);
        main.action(QStringLiteral("PeriodAnalize"))->trigger();
        QPointer<TAnalizeDay> period = AnalizeDay;
        QVERIFY(period);
        QVERIFY(qobject_cast<QMdiSubWindow *>(period->parentWidget()));
        QVERIFY(period->DateTimePicker1()->isEnabled());
        QPointer<TAnalizeDay> modal;
        bool pickersOff = false;
        QStringList columnsCut;
        bool escCloses = false;
        whileModal([&main] { main.action(QStringLiteral("DayAnalize"))->trigger(); },
                   [&](QWidget *m) {
                       modal = qobject_cast<TAnalizeDay *>(m);
                       pickersOff = modal && !modal->DateTimePicker1()->isEnabled() && modal == AnalizeDay;
                       // At its first size every list shows all of its columns.
                       for (int n = 1; modal && n <= 5; ++n) {
                           const QTableView *grid = modal->frame(n)->DBGrid1();
                           if (grid->horizontalHeader()->length() > grid->viewport()->width())
                               columnsCut << modal->frame(n)->title();
                       }
                       // A window without a window manager's frame still closes by its key.
                       if (m)
                           QTest::keyClick(m, Qt::Key_Escape);
                       escCloses = m && !m->isVisible();
                   });
        QVERIFY(pickersOff);
        QCOMPARE(columnsCut, QStringList());
        QVERIFY(escCloses);
        QVERIFY(modal.isNull());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!period);
        QVERIFY(!AnalizeDay);
        main.action(QStringLiteral("PeriodAnalize"))->trigger();
        period = AnalizeDay;
        QVERIFY(period);
        period->parentWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!period);
        QVERIFY(!AnalizeDay);
        VX_main = nullptr;
        ::openers() = {};
    }
};

ORLENTA_TEST_MAIN(TestAnalysis)
#include "tst_analysis.moc"
