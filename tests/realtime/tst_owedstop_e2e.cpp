// A stop given while the unit cannot hear it reaches the unit when it answers again, whatever box is open
// meanwhile, end to end: torvan-sim plays unit 1 behind the real-time window's simple or sequence screen and
// is told to pull its cable (the port stays open and takes writes, nothing arrives) or to unplug (the port
// goes, and comes back behind a new pseudo-terminal) for 20 s. STOP is given once the screen's alarm is up,
// 2.4 s or 6 s into it; the box saying that the stop will be sent as soon as the unit answers is left open for
// 25 s (the lab is unattended), while the screen's timer ticks on. The simulator's log of every command
// shows what reached the unit.
#include "UnitSimRig.h"

using namespace testsupport;
using platform::Answer;
using platform::ScriptedPrompts;
using realtime::CellControl;
using realtime::UnitPoll;
using simrig::Rig;
using simrig::stopObeyedAfter;
using simrig::stopOwedMessage;

namespace {

// How long the operator leaves the box open.
constexpr qint64 BoxOpenMs = 25000;

} // namespace

class TestOwedStopEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void stopIntoOutageWithBoxOpen_data();
    void stopIntoOutageWithBoxOpen();
};

void TestOwedStopEndToEnd::stopIntoOutageWithBoxOpen_data()
{
    QTest::addColumn<bool>("sequence");
    QTest::addColumn<QByteArray>("outage");
    QTest::addColumn<QString>("gone");   // how the simulator logs the outage's start ...
    QTest::addColumn<QString>("back");   // ... and its end
    QTest::addColumn<int>("intoMs");     // STOP this long into it (the alarm up)

    const QString pulled = QStringLiteral("port 1: cable pulled"), cableBack = QStringLiteral("port 1: cable back");
    const QString unplugged = QStringLiteral("port 1: unplugged"), pluggedIn = QStringLiteral("port 1: plugged in -> ");
    QTest::newRow("simple, cable, 2.4 s") << false << QByteArray("cable 20") << pulled << cableBack << 2400;
    QTest::newRow("simple, cable, 6 s") << false << QByteArray("cable 20") << pulled << cableBack << 6000;
    QTest::newRow("simple, unplug, 2.4 s") << false << QByteArray("unplug 20") << unplugged << pluggedIn << 2400;
    QTest::newRow("simple, unplug, 6 s") << false << QByteArray("unplug 20") << unplugged << pluggedIn << 6000;
    // The sequence screen stops a silent unit's cells itself from its eleventh silent tick (about 5.5 s),
    // so STOP comes before that.
    QTest::newRow("sequence, cable, 2.4 s") << true << QByteArray("cable 20") << pulled << cableBack << 2400;
    QTest::newRow("sequence, unplug, 2.4 s") << true << QByteArray("unplug 20") << unplugged << pluggedIn << 2400;
}

void TestOwedStopEndToEnd::stopIntoOutageWithBoxOpen()
{
    QFETCH(bool, sequence);
    QFETCH(QByteArray, outage);
    QFETCH(QString, gone);
    QFETCH(QString, back);
    QFETCH(int, intoMs);
    Rig r;
    QVERIFY(r.open(sequence));
    r.startCellA();
    QCOMPARE(r.cell(1).state, int(realtime::CellRunning));
    // The sequence "Two" goes to its second step, 250 °F, after 3 s: the outage comes after that.
    const double setting = sequence ? 250.0 : 150.0;
    QTRY_COMPARE_WITH_TIMEOUT(r.cell(1).tempSetting, setting, 8000);
    QCOMPARE(r.prompts.texts(), QStringList());

    const QString promise = stopOwedMessage(1, 'A');
    bool held = false;
    bool obeyedWhileOpen = false;
    qint64 heldMs = 0;
    r.prompts.whileOpen = [&](const ScriptedPrompts::Shown& shown) {
        if (shown.text != promise || held) return;
        held = true;
        QElapsedTimer open;
        open.start();
        while (open.elapsed() < BoxOpenMs) QTest::qWait(100);   // nobody is there to close it
        heldMs = open.elapsed();
        obeyedWhileOpen = stopObeyedAfter(r.sim, back) && !r.owed().stopOwed(1);
    };

    QVERIFY(r.sim.control(outage));
    QElapsedTimer into;
    into.start();
    QTRY_VERIFY2_WITH_TIMEOUT(r.sim.log().contains(gone + '\n'), qPrintable(r.sim.log()), 3000);
    // STOP that long into it, once the unit's alarm is up (the screen takes the unit for silent).
    QTRY_VERIFY_WITH_TIMEOUT(into.elapsed() >= intoMs && r.screen->poll().unitSilent(), intoMs + 3000);
    QCOMPARE(r.cell(1).state, int(realtime::CellRunning));
    r.prompts.queueAnswer(Answer::Yes);
    r.screen->cmdStart_Click(1);   // the box opens once the stop has returned, and stays open
    QCOMPARE(r.cell(1).state, int(realtime::CellStopped));

    QTRY_VERIFY_WITH_TIMEOUT(held && r.prompts.open == 0 && platform::pendingMessages() == 0, BoxOpenMs + 10000);
    QVERIFY(heldMs >= BoxOpenMs);
    // The unit was back within the box's time: it got "000" and then StopCell, and reported 0, while the box
    // was still open.
    QVERIFY2(obeyedWhileOpen, qPrintable(r.sim.log()));
    QTRY_VERIFY_WITH_TIMEOUT(!r.owed().stopOwed(1) && r.cell(1).tempSetting == 0, 5000);
    QCOMPARE(r.sim.logAfter(back).count("port 1: StopCell A\n"), 1);
    // Told once that it will be sent, nothing about tries that were not made.
    QCOMPARE(r.prompts.texts(), (QStringList{CellControl::StopQuestion, promise}));
    QCOMPARE(r.screen->findChild<QLabel*>("Label44(3)")->text(), CellControl::StatusStopped);
}

QTEST_MAIN(TestOwedStopEndToEnd)
#include "tst_owedstop_e2e.moc"
