// Benchmark of the record layer, each figure beside a reference measured in the same run: one logging AddNew
// (each its own committed statement, as the logging path writes it), the logging's write with its header
// check in one statement against check and insert as two, and loading a 600,000-point test (a
// week at one point a second) among 1,200,000 points of other tests: ConnectX alone (what the main
// window's open does; goal <= 1.3x a raw sqlite3 read of the same rows) and ConnectX + MoveNext + All (the
// cursor walked as the record class offers it).
#include "BenchSupport.h"
#include "TestSupport.h"
#include "records/clsConnection.h"
#include "records/clsTEST_RESULT.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

double rawRead(int testId, long long* rowsOut)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2("Torvan.accdb", &db, SQLITE_OPEN_READONLY, nullptr);
    const double ms = bench::rawTestRead(db, testId, rowsOut);
    sqlite3_close(db);
    return ms;
}

// ConnectX, and with walk the cursor walked with All at every point.
double recordLoad(clsConnection& c, int testId, bool walk, long long* rowsOut)
{
    QElapsedTimer t;
    t.start();
    clsTEST_RESULT r;
    r.Test_Id = testId;
    r.ConnectX(c);
    if (!walk) {
        *rowsOut = r.TotalPoints();
        return t.nsecsElapsed() / 1e6;
    }
    long long rows = 0;
    double sum = 0;
    r.MoveFirst();
    while (!r.EOF_()) {
        const QVariantList all = r.All();
        for (const QVariant& v : all) sum += v.toDouble();
        ++rows;
        r.MoveNext();
    }
    const double ms = t.nsecsElapsed() / 1e6;
    *rowsOut = rows + (sum == -1 ? 1 : 0);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testsupport::TempWorkDir dir;
    auto c = testsupport::openConnection();

    // 1. Logging: 10,000 single AddNew calls, each an autocommitted statement with synchronous=FULL.
    clsTEST_RESULT log;
    log.Test_Id = 1;
    log.ConnectX(*c);
    std::vector<double> us;
    us.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        log.STEP_NO = 1;
        log.RESULT_TIME = i;
        log.RESULT_TEMP = 300 + i % 7;
        log.RESULT_BATHTEMP = 301;
        log.RESULT_PRESS = 1100;
        log.RESULT_HEIGHT_CHANGE = 0.001 * (i % 100);
        log.RESULT_VOLT = 1.6;
        QElapsedTimer t;
        t.start();
        log.AddNew();
        us.push_back(t.nsecsElapsed() / 1e3);
    }
    std::vector<double> sorted = us;
    std::sort(sorted.begin(), sorted.end());
    // A logged point is stored inside its unit's tick, which may be at most 50 ms late: the store takes a
    // small part of that in all but the rarest case (a sync the disk keeps waiting shows in the worst).
    const double p99 = sorted[sorted.size() * 99 / 100];
    std::printf("logging AddNew (10,000, each committed): median %.1f us, p99 %.1f us, worst %.1f us (goal: p99 < "
                "10 ms) -> %s\n",
                sorted[sorted.size() / 2], p99, sorted.back(), p99 < 10000 ? "MET" : "NOT MET");

    // 1b. The logging's point write with its test's header checked: the check and the insert in one statement
    // (AddNewUnderHeader, what the logging runs) against the two statements they were (HeaderStored, then
    // AddNew), alternated point by point; with synchronous=FULL as the program runs, and once more without
    // the flush of each commit, which shows the statements' own cost.
    testsupport::sqlExec("INSERT INTO TEST_INFO (TEST_ID, TEST_NAME) VALUES (1, 'bench')");
    for (const char* sync : {"FULL", "NORMAL"}) {
        QSqlQuery(c->ADOConnection()->db()).exec(QStringLiteral("PRAGMA synchronous=%1").arg(sync));
        std::vector<double> oneStatement, twoStatements;
        bool allStored = true;
        for (int i = 0; i < 4000; ++i) {
            log.RESULT_TIME = 20000 + i;
            QElapsedTimer t;
            t.start();
            allStored = log.AddNewUnderHeader(QStringLiteral("bench")) && allStored;
            oneStatement.push_back(t.nsecsElapsed() / 1e3);
            t.start();
            if (log.HeaderStored(QStringLiteral("bench"))) log.AddNew();
            twoStatements.push_back(t.nsecsElapsed() / 1e3);
        }
        std::sort(oneStatement.begin(), oneStatement.end());
        std::sort(twoStatements.begin(), twoStatements.end());
        std::printf("point write with its header check (4,000 each, alternated, synchronous=%s): one statement "
                    "median %.1f us, p99 %.1f us; check then insert median %.1f us, p99 %.1f us%s\n",
                    sync, oneStatement[2000], oneStatement[3960], twoStatements[2000], twoStatements[3960],
                    allStored ? "" : " (A POINT WAS NOT STORED)");
        if (!allStored) return 1;
    }
    QSqlQuery(c->ADOConnection()->db()).exec(QStringLiteral("PRAGMA synchronous=FULL"));

    // 2. Loading: test 2 holds 600,000 points among 1,800,000.
    testsupport::sqlExec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1799999) "
        "INSERT INTO TEST_RESULT (TEST_ID, STEP_NO, RESULT_TIME, RESULT_TEMP, RESULT_BATHTEMP, RESULT_PRESS, "
        "RESULT_HEIGHT_CHANGE, RESULT_VOLT) SELECT 2 + (i % 3), 1, i / 3, 300.5, 301.25, 1100, i * 1e-6, 1.6 FROM n");
    double bestRaw = 1e18, bestConnect = 1e18, bestRec = 1e18;
    long long rawRows = 0, connectRows = 0, recRows = 0;
    for (int round = 0; round < 3; ++round) {
        bestRaw = std::min(bestRaw, rawRead(2, &rawRows));
        bestConnect = std::min(bestConnect, recordLoad(*c, 2, false, &connectRows));
        bestRec = std::min(bestRec, recordLoad(*c, 2, true, &recRows));
    }
    const bool loadMet = connectRows == rawRows && bestConnect / bestRaw <= 1.3;
    std::printf("load of one test, best of 3: raw sqlite3 %lld rows %.1f ms; ConnectX %lld rows %.1f ms, ratio %.2fx "
                "(goal <= 1.3x) -> %s; ConnectX+MoveNext+All %lld rows %.1f ms, ratio %.2fx (no goal: the cursor "
                "walked point by point, which no long test's review uses)\n",
                rawRows, bestRaw, connectRows, bestConnect, bestConnect / bestRaw, loadMet ? "MET" : "NOT MET", recRows,
                bestRec, bestRec / bestRaw);
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly)) std::printf("load: %s", load.readAll().constData());
    return 0;
}
