// Benchmark of reviewing a long stored test in the main window, each figure beside a reference measured in
// the same run and the goal:
//   (a) a raw sqlite3 read of the test's rows;
//   (b) opening it as the operator does: the open dialog shown, the name typed, then from the OK click
//       until the result grid and the swell chart are painted: goal <= 1.3x the raw read at the median. Each
//       open runs in a fresh process (this program again), as a freshly started program meets it, and is
//       set against a raw read of the same rows made in that very process just before (a plain connection of
//       its own): the two see the same page cache and the same load, where reads in separate processes at
//       other moments of a loaded machine differ by half again between runs. The raw read and the record load
//       in fresh processes of their own are shown beside it;
//   (c) chart type changes as the operator makes them, in fresh processes with the window maximised: a key
//       on the chart type list, timed from the key until the new chart is painted and the event loop is idle
//       again, every change counted (types 1, 2, 3, 4, 3, 2, 1, 0 in each of nine processes); once with the
//       opened test alone and once with seven further tests overlaid; goal: every change < 50 ms. A bare
//       QCustomPlot of the same points painted at the same size is shown beside it;
//   (d) the memory the opened test holds after the open and all five chart types (grid rows, chart points,
//       cached record rows and chart curves; rows shared by the grid and the record counted once) and the
//       process's RSS growth per point: goal < 120 bytes/point.
//
// Each size gets a fresh database of eight tests of that many points, stored as eight logging units store
// them: one point of each test in turn, by time. The display is the platform's own (QT_QPA_PLATFORM, e.g.
// xcb on the X display in DISPLAY; offscreen only when asked for).
//   build/bench_review [points ...] [open] [types] [memory]   (default 10000 600000, every part; "fresh": open
//                                                              and types)
#include "BenchPaint.h"
#include "BenchWindow.h"
#include "BenchSupport.h"
#include "TestSupport.h"
#include "platform/Chart.h"
#include "platform/Prompts.h"
#include "platform/ShowModal.h"
#include "records/Module1.h"
#include "records/clsConnection.h"
#include "records/clsTEST_RESULT.h"
#include "review/ResultGrid.h"
#include "review/frmMain.h"
#include "review/frmOpenTest.h"
#include "review/frmOverlapTest.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QWindow>
#include <qcustomplot.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kLongTestId = 2;
const QString kLongTestName = QStringLiteral("Long run");
constexpr int kRounds = 3;

using bench::wallMs;

double rssMiB() { return bench::rssBytes() / 1048576.0; }

sqlite3* openDb(int flags)
{
    sqlite3* db = nullptr;
    const QByteArray path = QDir::current().absoluteFilePath(QStringLiteral("Torvan.accdb")).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// Eight test headers (the long one is kLongTestId) and n points of each, a plausible swell run: one point a
// second, the cell heating from room temperature to 200 °F, pressure near 300 psi, the sample swelling
// towards 0.06 in. The points are stored as eight units log them: each second one point of every test.
bool storeTests(sqlite3* db, int n)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO TEST_INFO (TEST_ID, TEST_NAME, TEST_DATE, RESEARCHER_NAME, SAMPLE_WEIGHT, "
                       "SAMPLE_LENGTH, SAMPLE_HARDNESS, SAMPLE_description, FLUID_INFO) "
                       "VALUES (?, ?, ?, 'bench', 12.5, 0.5, 40, 'shale core', 'brine')",
                       -1, &st, nullptr);
    bool ok = true;
    for (int id = 1; ok && id <= 8; ++id) {
        const QByteArray name = id == kLongTestId ? kLongTestName.toUtf8() : QByteArray("Run ") + QByteArray::number(id);
        const QByteArray date = QByteArray("2023-03-0") + QByteArray::number(id) + " 09:00:00";
        sqlite3_bind_int(st, 1, id);
        sqlite3_bind_text(st, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, date.constData(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);

    sqlite3_prepare_v2(db,
                       "INSERT INTO TEST_RESULT (TEST_ID, STEP_NO, RESULT_TIME, RESULT_TEMP, RESULT_BATHTEMP, "
                       "RESULT_PRESS, RESULT_HEIGHT_CHANGE, RESULT_VOLT) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    for (int i = 0; ok && i < n; ++i) {
        const double heat = 1 - std::exp(-double(i) / 3600);
        const double swell = 0.06 * (1 - std::exp(-double(i) / (n / 4.0 + 1)));
        for (int id = 1; ok && id <= 8; ++id) {
            sqlite3_bind_int(st, 1, id);
            sqlite3_bind_int(st, 2, 1 + i * 4 / n);
            sqlite3_bind_double(st, 3, i);
            sqlite3_bind_double(st, 4, 77 + 123 * heat + (i % 13) * 0.05);
            sqlite3_bind_double(st, 5, 78 + 123 * heat);
            sqlite3_bind_double(st, 6, 300 + (i % 50) * 0.1);
            sqlite3_bind_double(st, 7, swell * (0.5 + id / 16.0) + (i % 7) * 1e-5);
            sqlite3_bind_double(st, 8, 2.5 + swell * 5);
            ok = sqlite3_step(st) == SQLITE_DONE;
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
    return ok;
}

bool storeTests(int n)
{
    sqlite3* db = openDb(SQLITE_OPEN_READWRITE);
    if (!db) return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    bool ok = storeTests(db, n);
    ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    sqlite3_close(db);
    return ok;
}

// Record rows not shared with the grid.
std::size_t recordOnlyBytes(const frmMain& w)
{
    if (!Module1::TestResult || w.resultModel()->rowStorage() == &Module1::TestResult->rows()) return 0;
    return Module1::TestResult->rows().capacity() * sizeof(clsTEST_RESULT::Row);
}

std::size_t openedTestBytes(const frmMain& w)
{
    return w.resultModel()->rowBytes() + w.Pesgo1->pointMemoryBytes() + recordOnlyBytes(w) + w.overlayCurveBytes()
        + w.drawnCurveBytes();
}

// What the operator waits for after a click: the queued replot the chart asked for, and the widget painted.
void render(frmMain& w)
{
    QCoreApplication::processEvents();
    w.Pesgo1->plot()->repaint();
}

// Fresh-process runs, each printing "RESULT <ms>".

// A raw read of the long test's rows.
int rawRun()
{
    sqlite3* db = openDb(SQLITE_OPEN_READONLY);
    if (!db) return 1;
    long long rows = 0;
    std::printf("RESULT %.2f\n", bench::rawTestRead(db, kLongTestId, &rows));
    sqlite3_close(db);
    return 0;
}

// One record load (ConnectX) of the long test.
int loadRun()
{
    platform::ScriptedPrompts prompts;
    clsConnection c;
    c.OpenDB();
    clsTEST_RESULT result;
    result.Test_Id = kLongTestId;
    const double t0 = wallMs();
    result.ConnectX(c);
    std::printf("RESULT %.2f\n", wallMs() - t0);
    return result.TotalPoints() > 0 ? 0 : 1;
}

// The program's main window shown; Open clicked and its dialog shown; once the dialog is on the screen the
// name is typed, then from the OK click until the result grid and the swell chart show the test.
int openRun(int n)
{
    // The paired reference: the same rows read raw in this process, on a plain connection of its own, just
    // before the window opens the database (the same page cache and the same moment of the machine's load).
    double paired = -1;
    if (sqlite3* db = openDb(SQLITE_OPEN_READONLY)) {
        long long rows = 0;
        paired = bench::rawTestRead(db, kLongTestId, &rows);
        sqlite3_close(db);
    }
    frmMain w;
    bench::startShown(w);
    QCustomPlot* plot = w.Pesgo1->plot();
    bool replotted = false;
    // A replot draws its buffer and may paint the widget before it ends: the paint after its start counts.
    QObject::connect(plot, &QCustomPlot::beforeReplot, plot, [&] { replotted = w.Pesgo1->pointCount() >= n; });
    bench::PaintWatch opened;
    opened.watch(w.MSFlexGrid1->viewport(), [&] { return w.resultModel()->rowCount() == n; });
    opened.watch(plot, [&] { return replotted; });
    bench::PaintWatch dialogShown;
    double t0 = 0, handled = 0;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<frmOpenTest*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->windowHandle() || !dlg->windowHandle()->isExposed()) return;
        poll.stop();
        dialogShown.watch(dlg);
        dialogShown.arm();
        dialogShown.waitMs(10000);
        dlg->txtSeqName->setText(kLongTestName);
        QCoreApplication::processEvents();   // the typed name shown and its row selected
        // Runs after the main window's own handler of the same signal.
        QObject::connect(dlg, &frmOpenTest::Selected, dlg, [&] { handled = wallMs(); });
        opened.arm();
        t0 = wallMs();
        dlg->cmdOk->click();
    });
    poll.start();
    w.cmdOpen_Click();
    const double closed = wallMs();
    const double end = opened.waitMs(t0 > 0 ? 60000 : 0);
    if (t0 <= 0 || end < 0 || w.CurrentTestName != kLongTestName) {
        std::printf("the test did not open and show (OK clicked %d, rows %d, chart points %d, replotted %d)\n",
                    t0 > 0, w.resultModel()->rowCount(), w.Pesgo1->pointCount(), replotted);
        return 1;
    }
    std::printf("open: grid and chart filled %.1f ms, dialog gone %.1f ms, painted %.1f ms\n", handled - t0,
                closed - t0, end - t0);
    bench::printSamples("open", {end - t0});
    bench::printSamples("paired", {paired});
    return 0;
}

// The main window as the program starts it (maximised on the screen), the long test opened through its
// dialog (not timed), then chart type changes as the operator makes them: a key on the chart type list,
// each change timed from the key until the chart shows the new type and the event loop is idle again
// (the paint and its flush to the display included). The types go 1, 2, 3, 4, 3, 2, 1, 0: every type is
// drawn once for the first time and again after others. With `reference`, a bare QCustomPlot of the same
// points at the same size is painted for each type afterwards.
int typesRun(int n, bool reference, bool overlay)
{
    frmMain w;
    bench::startShown(w);
    bench::openTest(w, kLongTestName);
    QStringList others;
    for (int id = 1; overlay && id <= 8; ++id)
        if (id != kLongTestId) others << QStringLiteral("Run %1").arg(id);
    bench::overlayTests(w, others);
    QCustomPlot* plot = w.Pesgo1->plot();
    bench::PaintWatch opened;
    opened.watch(plot, [&] { return w.Pesgo1->pointCount() >= n; });
    opened.arm();
    if (w.CurrentTestName != kLongTestName || opened.waitMs(60000) < 0) {
        std::printf("the test did not open and show\n");
        return 1;
    }

    const int keys[] = {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
                        Qt::Key_Up,   Qt::Key_Up,   Qt::Key_Up,   Qt::Key_Up};
    std::vector<double> changes, handled;
    w.cmbChartType->setFocus();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (const int key : keys) {
        // The operator looks at the chart a moment before the next key; the program's timers run meanwhile.
        const double look = wallMs() + 1200;
        while (wallMs() < look) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const int before = w.cmbChartType->currentIndex();
        bool replotted = false, painted = false;
        const auto onReplot = QObject::connect(plot, &QCustomPlot::beforeReplot, plot, [&] { replotted = true; });
        bench::PaintWatch paint;
        paint.watch(plot, [&] { return replotted; });
        paint.arm();
        QEventLoop loop;
        double end = -1;
        const auto onIdle = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            painted = painted || paint.allPainted();
            if (painted) {
                end = wallMs();
                loop.quit();
            }
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        const double t0 = wallMs();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(w.cmbChartType, &press);
        handled.push_back(wallMs() - t0);
        QCoreApplication::sendEvent(w.cmbChartType, &release);
        loop.exec();
        QObject::disconnect(onReplot);
        QObject::disconnect(onIdle);
        if (end < 0 || w.cmbChartType->currentIndex() == before) {
            std::printf("the chart type did not change (key %d, type %d)\n", key, before);
            return 1;
        }
        changes.push_back(end - t0);
        std::printf("    %-27s key to settled %7.1f ms (handler %6.1f ms)\n",
                    qPrintable(QStringLiteral("\"%1\"").arg(w.cmbChartType->currentText())), changes.back(),
                    handled.back());
        std::fflush(stdout);
    }
    bench::printSamples("changes", changes);
    if (reference) {
        std::vector<double> bare;
        for (int item = 0; item < w.cmbChartType->count(); ++item) {
            w.cmbChartType->setCurrentIndex(item);
            render(w);
            auto ref = bench::referencePlot(plot, false);
            bare.push_back(bench::paintMs(ref.get()));
        }
        bench::printSamples("bare", bare);
    }
    return 0;
}

void freshTypeRuns(const QString& folder, int n, bool overlay)
{
    constexpr int kFresh = 9;
    std::vector<double> all, bare;
    for (int r = 0; r < kFresh; ++r) {
        const QByteArray load = bench::loadNow();
        QString extra = overlay ? QStringLiteral("overlay") : QString();
        if (r == 0) extra += QStringLiteral("reference");
        auto samples = bench::freshSamples({QStringLiteral("--types-run"), folder, QString::number(n), extra});
        const std::vector<double>& c = samples["changes"];
        if (r == 0) bare = samples["bare"];
        std::printf("    fresh run %d: %zu changes, worst %.1f ms; load %s\n", r + 1, c.size(),
                    c.empty() ? -1.0 : *std::max_element(c.begin(), c.end()), load.constData());
        if (c.empty()) all.push_back(1e9);   // a run that failed fails the goal
        all.insert(all.end(), c.begin(), c.end());
    }
    const bench::Spread s = bench::spreadOf(all);
    const long over = std::count_if(all.begin(), all.end(), [](double v) { return v >= 50; });
    const double worst = all.empty() ? -1 : *std::max_element(all.begin(), all.end());
    std::printf("(c) chart type change of the opened test%s, key to settled, window maximised, fresh processes: %d "
                "changes, best %.1f, median %.1f, worst %.1f ms, %ld of %d at or over 50 ms (goal: every change < 50 "
                "ms) -> %s\n",
                overlay ? " with seven tests overlaid" : "", s.runs, s.best, s.median, worst, over, s.runs,
                over == 0 && s.runs > 0 ? "MET" : "NOT MET");
    if (!bare.empty()) {
        std::printf("    reference, the same points in a bare QCustomPlot at the same size, best of 3 paints:");
        for (double b : bare) std::printf(" %.1f", b);
        std::printf(" ms (types 0..4)\n");
    }
}

void freshRuns(const QString& folder, int n)
{
    constexpr int kFresh = 15;
    std::vector<double> raw, load, open, paired, ratio;
    for (int r = 0; r < kFresh; ++r) {
        raw.push_back(bench::freshRun({QStringLiteral("--raw-run"), folder}));
        load.push_back(bench::freshRun({QStringLiteral("--load-run"), folder}));
        auto samples = bench::freshSamples({QStringLiteral("--open-run"), folder, QString::number(n)});
        open.push_back(samples["open"].empty() ? -1 : samples["open"].front());
        paired.push_back(samples["paired"].empty() ? -1 : samples["paired"].front());
        ratio.push_back(open.back() > 0 && paired.back() > 0 ? open.back() / paired.back() : -1);
        std::printf("    fresh run %d: raw read %.1f ms, record load %.1f ms, open %.1f ms (%.2fx the raw read of its "
                    "own process, %.1f ms); load %s\n",
                    r + 1, raw.back(), load.back(), open.back(), ratio.back(), paired.back(),
                    bench::loadNow().constData());
    }
    const bench::Spread a = bench::spreadOf(raw), l = bench::spreadOf(load), o = bench::spreadOf(open),
                        q = bench::spreadOf(ratio);
    std::printf("(a) raw sqlite3 read, fresh processes of its own, best / median of %d: %.1f / %.1f ms\n", a.runs,
                a.best, a.median);
    std::printf("(b) open, OK click until grid and swell chart painted, fresh processes, best / median of %d: "
                "%.1f / %.1f ms; each run against the raw read of the same rows in its own process just before: "
                "ratio best / median %.2fx / %.2fx (goal <= 1.3x at the median) -> %s; against (a) of other "
                "processes, medians: %.2fx\n",
                o.runs, o.best, o.median, q.best, q.median, q.runs > 0 && q.median <= 1.3 ? "MET" : "NOT MET",
                o.median / a.median);
    std::printf("    one record load (ConnectX) alone, fresh processes, best / median of %d: %.1f / %.1f ms "
                "(%.2fx / %.2fx raw)\n",
                l.runs, l.best, l.median, l.best / a.best, l.median / a.median);
}

struct Parts {
    bool open = true, types = true, memory = true;
};

void runSize(int n, const Parts& parts)
{
    std::printf("== %d points ==\n", n);
    testsupport::TempWorkDir dir;
    dir.write(QStringLiteral("initial.txt"), "1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n2\r\n");
    double t0 = wallMs();
    if (!storeTests(n)) {
        std::printf("could not store the tests\n");
        return;
    }
    std::printf("stored eight tests of %d points, interleaved as eight units log them, in %.0f ms\n", n,
                wallMs() - t0);
    if (parts.open) freshRuns(dir.path(), n);
    if (parts.types) {
        freshTypeRuns(dir.path(), n, false);
        freshTypeRuns(dir.path(), n, true);
    }
    if (!parts.memory) {
        bench::printLoad();
        return;
    }

    // (a) raw read
    double bestRaw = 1e18;
    long long rawRows = 0;
    if (sqlite3* db = openDb(SQLITE_OPEN_READONLY)) {
        for (int r = 0; r < kRounds; ++r) bestRaw = std::min(bestRaw, bench::rawTestRead(db, kLongTestId, &rawRows));
        sqlite3_close(db);
    }
    std::printf("    in this process: raw sqlite3 read, best of %d: %lld rows in %.1f ms\n", kRounds, rawRows, bestRaw);

    platform::ScriptedPrompts prompts;
    {
        frmMain w;
        w.Form_Load();
        w.show();
        render(w);
        platform::setModalHandler([](QDialog& d) {
            auto* dlg = qobject_cast<frmOpenTest*>(&d);
            if (!dlg) return 0;
            dlg->txtSeqName->setText(kLongTestName);
            dlg->cmdOk_Click();
            return 1;
        });

        // (b) opening the test: dialog, grid, swell chart, drawn.
        const double rssBefore = rssMiB();
        double rssAfterFirst = 0;
        double bestOpen = 1e18;
        for (int r = 0; r < kRounds; ++r) {
            t0 = wallMs();
            w.cmdOpen_Click();
            render(w);
            bestOpen = std::min(bestOpen, wallMs() - t0);
            if (r == 0) rssAfterFirst = rssMiB();
        }
        const double rssAfterAll = rssMiB();
        const bool opened = w.CurrentTestName == kLongTestName && w.resultModel()->rowCount() == n
            && int(w.Pesgo1->drawnX(0).size()) == n;
        std::printf("    in this process, repeated (memory of the last open reused; dialog not shown), best of %d: "
                    "%.1f ms; ratio to the raw read %.2fx%s\n",
                    kRounds, bestOpen, bestOpen / bestRaw, opened ? "" : "  ** TEST NOT FULLY OPENED **");
        // Where the open's time goes: the one load of the rows through the record class.
        double bestLoad = 1e18;
        for (int r = 0; r < kRounds; ++r) {
            clsTEST_RESULT result;
            result.Test_Id = kLongTestId;
            t0 = wallMs();
            result.ConnectX(*Module1::DbConnection);
            bestLoad = std::min(bestLoad, wallMs() - t0);
        }
        std::printf("    one record load (ConnectX) of the test, best of %d: %.1f ms (%.2fx raw)\n", kRounds, bestLoad,
                    bestLoad / bestRaw);
        if (!prompts.shown.empty())
            std::printf("    messages shown: %s\n", qPrintable(prompts.texts().join(QStringLiteral(" | "))));

        // (d) memory held for the opened test.
        const std::size_t grid = w.resultModel()->rowBytes();
        const std::size_t chart = w.Pesgo1->pointMemoryBytes();
        const std::size_t rows = recordOnlyBytes(w);
        std::printf("(d) memory of the opened test (swell chart): grid rows (shared with the record) %.1f + chart %.1f "
                    "+ record rows of its own %.1f + kept overlay points %.1f = %.1f bytes/point; RSS %.1f MiB before, "
                    "+%.1f MiB after the first open, +%.1f MiB after %d opens\n",
                    double(grid) / n, double(chart) / n, double(rows) / n, double(w.overlayCurveBytes()) / n,
                    double(openedTestBytes(w)) / n, rssBefore, rssAfterFirst - rssBefore, rssAfterAll - rssBefore,
                    kRounds);

        // (d) the program's own memory: each chart type shown once, before the bench builds any reference
        // plot of its own (those hold copies of every point that the allocator may keep afterwards).
        std::size_t worstBytes = 0;
        for (int item = 0; item < w.cmbChartType->count(); ++item) {
            w.cmbChartType->setCurrentIndex(item);
            render(w);
            worstBytes = std::max(worstBytes, openedTestBytes(w));
        }
        const double shownGrowth = (rssMiB() - rssBefore) * 1048576;
        std::printf("(d) after the open and all five chart types: largest memory held %.1f bytes/point (kept chart "
                    "curves %.1f of them); RSS growth %.1f MiB = %.1f bytes/point (goal < 120) -> %s\n",
                    double(worstBytes) / n, double(w.drawnCurveBytes()) / n, shownGrowth / 1048576, shownGrowth / n,
                    shownGrowth / n < 120 ? "MET" : "NOT MET");

        bench::printLoad();
        platform::setModalHandler({});
    }
    Module1::Reset();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc >= 3 && argv[1][0] == '-') {
        // One fresh-process run in the given folder.
        const bench::FreshRunScope scope(argv[2]);
        const QByteArray mode(argv[1]);
        if (mode == "--raw-run") return rawRun();
        if (mode == "--load-run") return loadRun();
        if (mode == "--types-run" && argc >= 4) {
            platform::ScriptedPrompts prompts;
            const QByteArray extra = argc >= 5 ? QByteArray(argv[4]) : QByteArray();
            return typesRun(std::atoi(argv[3]), extra.contains("reference"), extra.contains("overlay"));
        }
        if (mode == "--open-run" && argc >= 4) {
            platform::ScriptedPrompts prompts;
            return openRun(std::atoi(argv[3]));
        }
        return 2;
    }
    Parts parts;
    bool named = false;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "fresh" || a == "open" || a == "types" || a == "memory") {
            if (!named) parts = {false, false, false};
            named = true;
            parts.open = parts.open || a == "open" || a == "fresh";
            parts.types = parts.types || a == "types" || a == "fresh";
            parts.memory = parts.memory || a == "memory";
        } else if (a.toInt() > 0) {
            sizes.push_back(a.toInt());
        }
    }
    if (sizes.empty()) sizes = {10000, 600000};
    for (int n : sizes) runSize(n, parts);
    return 0;
}
