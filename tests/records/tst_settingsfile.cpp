// The settings file "initial.txt": reading in every form the windows use, failures, and the exact text written.
#include "TestSupport.h"
#include "records/Module1.h"
#include "records/SettingsFile.h"

#include <QFile>
#include <QtTest>

namespace {

// Eight ports and then a flag. Each value is written with a blank on either side and ends with CR
// LF.
const QByteArray kExample = " 0 \r\n 3 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 5 \r\n 1 \r\n";

QByteArray fileBytes(const testsupport::TempWorkDir& dir, const QString& name)
{
    QFile f(dir.file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList filesIn(const testsupport::TempWorkDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Turns a std::vector into a QList, so values can be compared with the table's columns.
QList<int> toList(const std::vector<int>& v) { return QList<int>(v.begin(), v.end()); }

#define VERIFY_SAVED(failure)                                                                                 \
    do {                                                                                                      \
        const auto f_ = (failure);                                                                            \
        QVERIFY2(!f_, f_ ? qPrintable(f_->boxText()) : "");                                                   \
    } while (false)

} // namespace

class tst_settingsfile : public QObject {
    Q_OBJECT
private slots:
    // exampleRoundTrip sets Module1's unit system and captions, which are shared static state.
    // Resetting after every test keeps them from carrying over.
    void cleanup() { Module1::Reset(); }
    void read_data();
    void read();
    void readHardware_data();
    void readHardware();
    void failureBoxText();
    void write_data();
    void write();
    void exampleRoundTrip();
    void writeKeepsTheSpellingFound_data();
    void writeKeepsTheSpellingFound();
    void failedWriteKeepsOldFile();
};

// count is the number of values asked for. values are those read before the read stopped, and
// failure is that stop's number.
void tst_settingsfile::read_data()
{
    QTest::addColumn<QString>("name");        // empty: no file
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("failure");         // 0: none

    const QList<int> example{0, 3, 0, 0, 0, 0, 0, 5, 1};
    QTest::newRow("printed style, CR LF") << "initial.txt" << kExample << 9 << example << 0;
    // Bare digits and LF line ends are accepted, and the last line needs no end.
    QTest::newRow("bare digits, LF") << "initial.txt" << QByteArray("0\n3\n0\n0\n0\n0\n0\n5\n1") << 9 << example << 0;
    // Commas, blanks and tabs all separate values, and a value may share a line with others.
    QTest::newRow("commas and blanks on one line")
        << "initial.txt" << QByteArray("0,3 0 , 0\t0,0 0 5,1\r\n") << 9 << example << 0;
    // Blank lines are not values, so only two are read.
    QTest::newRow("blank lines skipped") << "initial.txt" << QByteArray("\r\n 0 \r\n\r\n 3 \r\n") << 2
                                         << QList<int>{0, 3} << 0;
    // An empty item between two commas reads as 0.
    QTest::newRow("empty item between commas is 0") << "initial.txt" << QByteArray("4,,6") << 3
                                                    << QList<int>{4, 0, 6} << 0;
    // -1 is read like any other whole number.
    QTest::newRow("no choice -1") << "initial.txt" << QByteArray("-1 \r\n 2 \r\n") << 2 << QList<int>{-1, 2} << 0;
    // read does not check the range, so a flag of 3 comes back as it is.
    QTest::newRow("flag 3 as read") << "initial.txt" << QByteArray(" 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 3 \r\n")
                                    << 9 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 3} << 0;
    // Decimals are rounded half to even: 2.5 gives 2 and 3.5 gives 4. Exponent form is accepted
    // too: 1E1 gives 10.
    QTest::newRow("whole numbers, halves to even") << "initial.txt" << QByteArray("2.5\r\n3.5\r\n 1E1 \r\n") << 3
                                                   << QList<int>{2, 4, 10} << 0;
    // Reading stops after count values, so "junk" on the fourth line is never parsed.
    QTest::newRow("unit 3 reads three values only") << "initial.txt" << QByteArray(" 1 \r\n 2 \r\n 7 \r\n junk \r\n")
                                                    << 3 << QList<int>{1, 2, 7} << 0;
    QTest::newRow("name in capitals") << "INITIAL.TXT" << kExample << 9 << example << 0;
    QTest::newRow("missing file") << "" << QByteArray() << 9 << QList<int>{} << 53;
    // A name that only starts with "initial.txt" is not the settings file.
    QTest::newRow("other file only") << "initial.txt.bak" << kExample << 9 << QList<int>{} << 53;
    // The five values found are returned along with failure 62.
    QTest::newRow("fewer than nine") << "initial.txt" << QByteArray(" 1 \r\n 2 \r\n 0 \r\n 0 \r\n 4 \r\n") << 9
                                     << QList<int>{1, 2, 0, 0, 4} << 62;
    QTest::newRow("empty file") << "initial.txt" << QByteArray() << 1 << QList<int>{} << 62;
    // "COM4" stops the read with failure 13, and the three values before it are kept.
    QTest::newRow("not a number") << "initial.txt" << QByteArray(" 1 \r\n 2 \r\n 0 \r\nCOM4\r\n 0 \r\n") << 9
                                  << QList<int>{1, 2, 0} << 13;
    QTest::newRow("number with trailing text") << "initial.txt" << QByteArray("4x\r\n") << 1 << QList<int>{} << 13;
    // 1E12 does not fit a whole number and fails with 6. The 1 read before it stays.
    QTest::newRow("beyond a whole number") << "initial.txt" << QByteArray(" 1 \r\n 1E12 \r\n") << 2 << QList<int>{1} << 6;
}

// value is 1-based: value(n) is the n-th value read, and any position past the last value gives
// none.
void tst_settingsfile::read()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, count);
    QFETCH(QList<int>, values);
    QFETCH(int, failure);
    testsupport::TempWorkDir dir(false);
    if (!name.isEmpty()) dir.write(name, content);

    const SettingsFile::ReadResult r = SettingsFile::read(count);
    QCOMPARE(toList(r.values), values);
    QCOMPARE(r.ok(), failure == 0);
    QCOMPARE(r.failure ? r.failure->number : 0, failure);
    QCOMPARE(r.value(values.size()), values.isEmpty() ? std::nullopt : std::optional<int>(values.last()));
    QVERIFY(!r.value(values.size() + 1));
}

// readHardware reads nine values. Ports from -1 to 20 are accepted, and the flag may be any
// number.
void tst_settingsfile::readHardware_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("failure");
    QTest::newRow("every port choice and any flag")
        << QByteArray("-1\r\n0\r\n1\r\n20\r\n0\r\n0\r\n0\r\n0\r\n99\r\n") << QList<int>{-1, 0, 1, 20, 0, 0, 0, 0, 99} << 0;
    // Port 21 stops the read at unit 2 with failure 380. Only the values before it are returned.
    QTest::newRow("port 21 stops at unit 2") << QByteArray(" 1 \r\n 21 \r\n 0 \r\n") << QList<int>{1} << 380;
    QTest::newRow("port -2 stops at unit 8") << QByteArray("0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n-2\r\n1\r\n")
                                             << QList<int>{0, 0, 0, 0, 0, 0, 0} << 380;
    // Eight ports with no flag fail with 62.
    QTest::newRow("eight ports, no flag") << QByteArray("0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n")
                                          << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << 62;
}

void tst_settingsfile::readHardware()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<int>, values);
    QFETCH(int, failure);
    testsupport::TempWorkDir dir(false);
    dir.write("initial.txt", content);
    const SettingsFile::ReadResult r = SettingsFile::readHardware();
    QCOMPARE(toList(r.values), values);
    QCOMPARE(r.failure ? r.failure->number : 0, failure);
}

void tst_settingsfile::failureBoxText()
{
    testsupport::TempWorkDir dir(false);
    const SettingsFile::ReadResult r = SettingsFile::read();
    QVERIFY(r.failure);
    // Message, a space and a dash, two blanks, then the number.
    QCOMPARE(r.failure->boxText(), QString("File not found -  53"));
}

void tst_settingsfile::write_data()
{
    QTest::addColumn<QList<int>>("ports");
    QTest::addColumn<int>("flag");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("example") << QList<int>{0, 3, 0, 0, 0, 0, 0, 5} << 1 << kExample;
    // -1 is written with no leading blank ("-1 "). A two-digit port keeps its blanks (" 20 ").
    QTest::newRow("no choice and two-digit port")
        << QList<int>{-1, 20, 0, 0, 0, 0, 0, -1} << 2
        << QByteArray("-1 \r\n 20 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n-1 \r\n 2 \r\n");
    QTest::newRow("all None") << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << 2
                              << QByteArray(" 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 2 \r\n");
}

void tst_settingsfile::write()
{
    QFETCH(QList<int>, ports);
    QFETCH(int, flag);
    QFETCH(QByteArray, text);
    testsupport::TempWorkDir dir(false);
    // The old content is longer than the new, so any of it left past the new text would show.
    dir.write("initial.txt", "old contents that are longer than the new ones, so a short write shows\r\n");
    std::array<int, SettingsFile::PortCount> p{};
    std::copy(ports.begin(), ports.end(), p.begin());

    VERIFY_SAVED(SettingsFile::write(p, flag));
    QCOMPARE(fileBytes(dir, "initial.txt"), text);
    QCOMPARE(filesIn(dir), QStringList{"initial.txt"});
    const SettingsFile::ReadResult back = SettingsFile::readHardware();
    QVERIFY(back.ok());
    // The written file reads back as the eight ports followed by the flag.
    QCOMPARE(toList(back.values), ports + QList<int>{flag});
}

void tst_settingsfile::exampleRoundTrip()
{
    testsupport::TempWorkDir dir(false);
    dir.write("initial.txt", kExample);
    const SettingsFile::ReadResult r = SettingsFile::read();
    QVERIFY(r.ok());
    std::array<int, SettingsFile::PortCount> ports{};
    std::copy_n(r.values.begin(), ports.size(), ports.begin());
    // Reading and then writing the same values reproduces kExample byte for byte.
    VERIFY_SAVED(SettingsFile::write(ports, *r.value(SettingsFile::FlagPosition)));
    QCOMPARE(fileBytes(dir, "initial.txt"), kExample);

    // A flag other than 1 is SI wherever it is used.
    dir.write("initial.txt", QByteArray(kExample).replace(" 1 \r\n", " 3 \r\n"));
    Module1::UnitSystem = *SettingsFile::read().value(SettingsFile::FlagPosition);
    Module1::SetUnitCaptions();
    QCOMPARE(Module1::TempUnitCaption, QString("(°C)"));
    QCOMPARE(Module1::LengthUnitCaption, QString("(mm)"));
}

void tst_settingsfile::writeKeepsTheSpellingFound_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");   // of the old file
    for (const char* name : {"initial.txt", "Initial.TXT", "INITIAL.TXT"}) {
        QTest::addRow("%s", name) << name << 0644;
        QTest::addRow("%s write-protected", name) << name << 0444;
    }
}

// The file found under any spelling is the file written, under that spelling; a write-protected one is
// refused as "Path/File access error" (also for root), kept byte for byte and never removed.
void tst_settingsfile::writeKeepsTheSpellingFound()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    testsupport::TempWorkDir dir(false);
    dir.write(name, kExample);
    // Mode 0444 removes every write bit. The other mode keeps write for the owner only.
    QVERIFY(QFile::setPermissions(dir.file(name), mode == 0444 ? QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther
                                                                : QFile::ReadOwner | QFile::WriteOwner |
                                                                      QFile::ReadGroup | QFile::ReadOther));
    const auto failure = SettingsFile::write({4, 0, 0, 0, 0, 0, 0, 0}, 2);
    QCOMPARE(filesIn(dir), QStringList{name});
    if (mode == 0444) {
        QVERIFY(failure);
        QCOMPARE(failure->boxText(), FileFailure::pathFileAccessError().boxText());
        QCOMPARE(fileBytes(dir, name), kExample);
        QVERIFY(!(QFileInfo(dir.file(name)).permissions() & QFile::WriteOwner));
    } else {
        VERIFY_SAVED(failure);
        // The first value read is the first port written.
        QCOMPARE(SettingsFile::read(1).value(1), std::optional<int>(4));
        QCOMPARE(SettingsFile::read().value(SettingsFile::FlagPosition), std::optional<int>(2));
    }
}

void tst_settingsfile::failedWriteKeepsOldFile()
{
    testsupport::TempWorkDir dir(false);
    dir.write("initial.txt", kExample);
    // Only the folder loses its write bit, while initial.txt itself stays writable. The failure
    // expected below therefore comes from the save needing to create a file in the folder.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    QFile probe(dir.file("probe"));
    // If a new file can still be created, as for root, the folder's write bit is put back before
    // skipping.
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSKIP("the folder stays writable for this user");
    }
    const auto failure = SettingsFile::write({1, 2, 3, 4, 5, 6, 7, 8}, 2);
    // Write permission is restored before any check, because a failing QVERIFY returns at once and
    // would otherwise leave the folder read-only.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(failure);
    // The failed write leaves the old file byte for byte.
    QCOMPARE(fileBytes(dir, "initial.txt"), kExample);
}

QTEST_GUILESS_MAIN(tst_settingsfile)
#include "tst_settingsfile.moc"
