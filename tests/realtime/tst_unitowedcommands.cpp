// What a unit is owed, on its own: a manual clock, and a small unit played by the fixture (it answers or not,
// takes what reaches it or not, its port's writes go out or fail). Each row is a script of events and ticks;
// the log of what went out (and what the operator was told), with the times from the start, is compared
// whole.
#include "platform/Clock.h"
#include "realtime/UnitOwedCommands.h"

#include <QtTest>

using realtime::UnitOwedCommands;
using Command = UnitOwedCommands::Command;
using Notice = UnitOwedCommands::Notice;

namespace {

// Cell A of one unit behind a port, ticked every 500 ms as the poll does.
struct Unit {
    explicit Unit(std::uint32_t start) : clock(start), start(start)
    {
        owed.setTeller([this](int cell, Notice n) {
            if (cell != 1) return;
            log << QStringLiteral("told-%1@%2")
                       .arg(n == Notice::StopOwed ? "owed" : n == Notice::StopUnconfirmed ? "unconfirmed" : "set")
                       .arg(at());
        });
    }

    platform::ManualClock clock;
    std::uint32_t start;
    UnitOwedCommands owed;
    QStringList log;           // "stop@ms", "set@ms", a try whose writes failed "stop!@ms", "told-...@ms"
    std::uint64_t bytes = 0;   // the unit's input read so far
    std::uint64_t beforeWrites = 0;
    bool active = false;       // cell A runs
    double setting = 75;       // what the unit reports for cell A
    bool away = false;         // no records, and nothing reaches it
    bool mute = false;         // answers, but no record of cell A
    bool takes = true;         // takes what reaches it
    bool writesOk = true;
    bool portReturned = false;
    int misses = 0;
    bool stopped = false;

    std::uint32_t at() const { return clock.now - start; }

    // Writes a try's commands; the unit takes them when they reach it.
    bool write(Command c, const QString& name)
    {
        beforeWrites = bytes;
        const bool written = writesOk;
        log << QStringLiteral("%1%2@%3").arg(name, written ? "" : "!").arg(at());
        if (written && !away && takes) setting = c == Command::Stop ? 0 : owed.setPointInForce(1);
        return written;
    }

    // The times in the log run from the first stop (else from the start).
    void stop()
    {
        if (!stopped) start = clock.now;
        stopped = true;
        const UnitOwedCommands::Try t = owed.beginStop(1);
        const bool written = write(Command::Stop, "stop");
        owed.tryEnded(1, t, written, bytes, away);
        active = false;
    }

    void tick()
    {
        clock.advance(500);
        const bool answered = !away;
        owed.unitHeard(answered, portReturned || (answered && misses > 0), portReturned || (answered && misses >= 5));
        portReturned = false;
        if (answered) {
            if (const UnitOwedCommands::Try t = owed.due(1, active)) {
                const bool written = write(t.command, t.command == Command::Stop ? "stop" : "set");
                owed.tryEnded(1, t, written, bytes);
            }
            bytes += 30;   // a record of cell B at least
            if (!mute) {
                bytes += 30;
                owed.record(1, setting, bytes);
            }
            misses = 0;
        } else {
            ++misses;
        }
        owed.afterRecords(1, active);
    }

    // Runs a script of space-separated events (see the rows).
    void run(const QString& script)
    {
        for (const QString& e : script.split(' ', Qt::SkipEmptyParts)) {
            const QString arg = e.section(':', 1);
            if (e.startsWith("start:")) {
                owed.setPointWentOut(1, arg.toDouble(), false);
                active = true;
                if (!away && takes) setting = arg.toDouble();
            } else if (e.startsWith("set:")) {
                owed.setPointWentOut(1, arg.toDouble(), false);
                if (!away && takes) setting = arg.toDouble();
            } else if (e.startsWith("restart:")) {
                setting = arg.toDouble();
            } else if (e == "stop") {
                stop();
            } else if (e == "stale0") {
                owed.record(1, 0, beforeWrites);   // read before the last try's writes
            } else if (e == "away") {
                away = true;
            } else if (e == "back") {
                away = false;
            } else if (e == "port") {
                portReturned = true;
            } else if (e == "fail") {
                writesOk = false;
            } else if (e == "ok") {
                writesOk = true;
            } else if (e == "deaf") {
                takes = false;
            } else if (e == "hears") {
                takes = true;
            } else if (e == "mute") {
                mute = true;
            } else if (e == "talk") {
                mute = false;
            } else if (e == "hold") {
                owed.holdStopNotices(true);
            } else if (e == "release") {
                owed.holdStopNotices(false);
            } else if (e == "cover") {
                owed.holdStopNotices(false, true);
            } else if (e.startsWith('t')) {
                const int n = e.size() > 1 ? e.mid(1).toInt() : 1;
                for (int i = 0; i < n; ++i) tick();
            } else {
                QFAIL(qPrintable("unknown event " + e));
            }
        }
    }
};

} // namespace

class TestUnitOwedCommands : public QObject {
    Q_OBJECT
private slots:
    void stops_data();
    void stops();
    void setPoints_data();
    void setPoints();
};

void TestUnitOwedCommands::stops_data()
{
    QTest::addColumn<quint32>("clockStart");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");   // the log, space-separated
    QTest::addColumn<bool>("owedAfter");
    QTest::addColumn<bool>("inDoubtAfter");
    QTest::addColumn<int>("triesAfter");     // written tries of a stop still owed

    const quint32 t0 = 100000;
    const quint32 wraps = 0xFFFFF000u;   // the 32-bit clock wraps 4 s after the start

    QTest::newRow("taken: the next record confirms it") << t0 << "start:150 t2 stop t4" << "stop@0" << false << false
                                                         << 0;
    QTest::newRow("a record read before the writes does not confirm it")
        << t0 << "start:150 t2 deaf stop stale0 t1 hears t4" << "stop@0 stop@2000" << false << false << 0;
    QTest::newRow("lost on the way: again after 2 s") << t0 << "start:150 t2 deaf stop t3 hears t2"
                                                      << "stop@0 stop@2000" << false << false << 0;
    QTest::newRow("no record of the cell within two ticks: told once, in doubt")
        << t0 << "start:150 t2 mute stop t8" << "stop@0 told-owed@1000 stop@2000 stop@4000" << true << true << 3;
    QTest::newRow("in doubt until confirmed") << t0 << "start:150 t2 mute stop t4 talk t1" << "stop@0 told-owed@1000 stop@2000"
                                              << false << false << 0;
    // Writes failing while the unit answers: tried on every tick, none counts, nothing says one was made.
    QTest::newRow("writes failing while the unit answers")
        << t0 << "start:150 t2 fail stop t14"
        << "stop!@0 told-owed@0 stop!@500 stop!@1000 stop!@1500 stop!@2000 stop!@2500 stop!@3000 stop!@3500 "
           "stop!@4000 stop!@4500 stop!@5000 stop!@5500 stop!@6000 stop!@6500 stop!@7000"
        << true << true << 0;
    QTest::newRow("writes failing, then going out") << t0 << "start:150 t2 fail stop t2 ok t3"
                                                    << "stop!@0 told-owed@0 stop!@500 stop!@1000 stop@1500" << false
                                                    << false << 0;
    // A unit that answers but never takes the stop: five resends 2 s apart, told once, then every 10 s
    // without end (across a wrap of the clock).
    QTest::newRow("never taken: fast, told once, then slow without end")
        << wraps << "start:150 t2 deaf stop t90"
        << "stop@0 stop@2000 stop@4000 stop@6000 stop@8000 stop@10000 told-unconfirmed@12000 stop@20000 stop@30000 "
           "stop@40000"
        << true << true << 9;
    QTest::newRow("never taken, then taken on a slow try") << t0 << "start:150 t2 deaf stop t30 hears t12"
                                                           << "stop@0 stop@2000 stop@4000 stop@6000 stop@8000 stop@10000 "
                                                              "told-unconfirmed@12000 stop@20000"
                                                           << false << false << 0;
    // The stop given into a pulled cable (the writes go out, nothing arrives), and a box left open for
    // minutes meanwhile: the ticks go on, and the first one the unit answers on sends it.
    QTest::newRow("away at the stop, a box open for minutes, back") << t0 << "start:150 t2 away stop t240 back t2"
                                                                     << "stop@0 told-owed@0 stop@120500" << false
                                                                     << false << 0;
    QTest::newRow("unplugged: writes fail while away, port back")
        << t0 << "start:150 t2 away fail stop t40 ok back port t2" << "stop!@0 told-owed@0 stop@20500" << false << false
        << 0;
    QTest::newRow("silent for a tick: again at once") << t0 << "start:150 t2 deaf stop t1 away t1 back hears t1"
                                                      << "stop@0 stop@1500" << false << false << 0;
    // Away and back after the fast resends: at once, fast again, not told again.
    QTest::newRow("away and back after the fast resends")
        << t0 << "start:150 t2 deaf stop t30 away t12 back t9"
        << "stop@0 stop@2000 stop@4000 stop@6000 stop@8000 stop@10000 told-unconfirmed@12000 stop@21500 stop@23500 "
           "stop@25500"
        << true << true << 9;
    QTest::newRow("a new set point while a stop is owed settles it") << t0 << "start:150 t2 deaf stop t4 set:200 t10"
                                                                     << "stop@0 stop@2000" << false << false << 0;
    QTest::newRow("a second stop while owed keeps its tries and messages")
        << t0 << "start:150 t2 away stop t4 stop t2" << "stop@0 told-owed@0 stop@2000" << true << true << 2;
    // A closing window asks its own question meanwhile.
    QTest::newRow("told after the hold") << t0 << "start:150 t2 away hold stop t4 release t1"
                                         << "stop@0 told-owed@2000" << true << true << 1;
    QTest::newRow("covered by the question") << t0 << "start:150 t2 away hold stop t4 cover t4" << "stop@0" << true << true
                                             << 1;
    QTest::newRow("not confirmed while held: told after the hold")
        << t0 << "start:150 t2 deaf stop t20 hold t10 release t1"
        << "stop@0 stop@2000 stop@4000 stop@6000 stop@8000 stop@10000 told-unconfirmed@15000" << true << true << 6;
    QTest::newRow("not confirmed while held: covered by the question")
        << t0 << "start:150 t2 deaf stop t20 hold t10 cover t12"
        << "stop@0 stop@2000 stop@4000 stop@6000 stop@8000 stop@10000 stop@20000" << true << true << 7;
}

void TestUnitOwedCommands::stops()
{
    QFETCH(quint32, clockStart);
    QFETCH(QString, script);
    QFETCH(QString, expected);
    QFETCH(bool, owedAfter);
    QFETCH(bool, inDoubtAfter);
    QFETCH(int, triesAfter);
    Unit u(clockStart);
    u.run(script);
    QCOMPARE(u.log.join(' '), expected);
    QCOMPARE(u.owed.stopOwed(1), owedAfter);
    QCOMPARE(u.owed.stopInDoubt(1), inDoubtAfter);
    QCOMPARE(u.owed.stopTries(1), triesAfter);
    QVERIFY(!u.owed.stopOwed(2));
}

void TestUnitOwedCommands::setPoints_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<double>("setting");   // what the unit reports at the end
    // Written resends of the set point in force the unit has not taken yet (a setting taken clears them).
    QTest::addColumn<int>("resends");

    QTest::newRow("taken: nothing more") << "start:150 t10" << "" << 150.0 << 0;
    QTest::newRow("unit restarted while away: sent when it answers") << "start:150 t2 away t4 restart:75 back t4"
                                                                    << "set@3500" << 150.0 << 0;
    QTest::newRow("port back: sent again") << "start:150 t2 port t2" << "set@1500" << 150.0 << 0;
    // A setting that lags by two ticks is no reason; a third is.
    QTest::newRow("restarted while answering: after three ticks") << "start:150 t2 restart:75 t4" << "set@3000" << 150.0
                                                                 << 0;
    QTest::newRow("not taken: every 2 s, told once after three")
        << "start:150 t2 deaf restart:75 t20" << "set@3000 set@5000 set@7000 told-set@9000 set@9000 set@11000" << 75.0
        << 5;
    // Writes failing while the unit answers: tried on every tick, none counts; no message.
    QTest::newRow("writes failing while the unit answers")
        << "start:150 t2 deaf restart:75 fail t10 ok t12"
        << "set!@3000 set!@3500 set!@4000 set!@4500 set!@5000 set!@5500 set!@6000 set@6500 set@8500 set@10500"
        << 75.0 << 3;
    QTest::newRow("a stopped cell is owed nothing") << "start:150 t2 stop t2 away t2 restart:75 back t8" << "stop@0"
                                                    << 75.0 << 0;
}

void TestUnitOwedCommands::setPoints()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    QFETCH(double, setting);
    QFETCH(int, resends);
    Unit u(100000);
    u.run(script);
    QCOMPARE(u.log.join(' '), expected);
    QCOMPARE(u.setting, setting);
    QCOMPARE(u.owed.setPointResends(1), resends);
}

QTEST_MAIN(TestUnitOwedCommands)
#include "tst_unitowedcommands.moc"
