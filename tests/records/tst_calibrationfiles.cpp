// The calibration files: the unit screen's reader of "Calib.dat", the height save and the pressure save.
#include "TestSupport.h"
#include "records/CalibrationFiles.h"

#include <QFile>
#include <QtTest>

#include <sys/stat.h>

using CalibrationFile::HeightFit;
using Outcome = CalibrationFile::UnitRead::Outcome;

namespace {

// Lines joined with CR LF, each one ended.
QByteArray crlf(const QList<QByteArray>& lines)
{
    // Every line gets its own CR LF, including the last. For example, {"a", "b"} gives
    // "a\r\nb\r\n", and an empty list gives no bytes at all.
    QByteArray out;
    for (const QByteArray& l : lines) out += l + "\r\n";
    return out;
}

// Gives "<missing>" when the file cannot be opened, so a missing file fails the comparison instead
// of matching expected empty content.
QByteArray fileBytes(const testsupport::TempWorkDir& dir, const QString& name)
{
    QFile f(dir.file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Lists plain files, hidden ones included, sorted by name. A dot-named leftover beside the saved
// file therefore also breaks the one-name comparisons. Subfolders are not listed.
QStringList filesIn(const testsupport::TempWorkDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Flattens cells 1 and 2 into fourteen doubles in file order: seven per cell, three volts, then
// intercept 1, slope 1, intercept 2 and slope 2.
QList<double> valuesOf(const CalibrationFile::UnitRead& r)
{
    QList<double> v;
    // Cells are indexed by cell number, so index 0 is skipped. Index 1 is cell A and index 2 is
    // cell B, matching notCalibratedMessage.
    for (int cell = 1; cell <= 2; ++cell) {
        const Module1::CellCalibration& c = r.cells[std::size_t(cell)];
        v << c.CalVolt1 << c.CalVolt2 << c.CalVolt3 << c.CalIntercept1 << c.CalSlope1 << c.CalIntercept2
          << c.CalSlope2;
    }
    return v;
}

// Two calibrated cells as a save writes them, and their values.
const QByteArray kCellA = "2.1,3.4,4.6, .9 ,-.2 , 1.2 ,-.3 ,";
// Each of the seven fields ends with a comma, so two cells joined make one fourteen-field line.
// The "5E-02" field checks that exponent form is read, giving 0.05.
const QByteArray kCellB = "1.5,2.5,3.5, .7 , .1 , .8 , 5E-02 ,";
const QList<double> kValuesA{2.1, 3.4, 4.6, 0.9, -0.2, 1.2, -0.3};
const QList<double> kValuesB{1.5, 2.5, 3.5, 0.7, 0.1, 0.8, 0.05};
// What a cell reads as when its fields are empty, missing, zero, or when its unit has no line.
const QList<double> kZeros{0, 0, 0, 0, 0, 0, 0};

// New fits as the screen hands them over, and the field texts they must give.
const HeightFit kFitA{"0.5", "1.25", "-0.75", 0.2, -0.125, 1e-5, 1.5};
// The three volt texts are written as handed over. The four fits are written with no leading zero
// and a blank before non-negative numbers: 0.2 becomes " .2 ", -0.125 becomes "-.125 ", 1e-5
// becomes " .00001 " and 1.5 becomes " 1.5 ".
const QByteArray kFitAText = "0.5,1.25,-0.75, .2 ,-.125 , .00001 , 1.5 ,";
const HeightFit kFitB{"2.05", "3.1", "4.25", -0.3, 0.000123, 12, 0.2};
// A minus sign takes the place of the leading blank (-0.3 gives "-.3 "). A small value is written
// out in full (0.000123 gives " .000123 "), and a whole number is written with no point (12 gives
// " 12 ").
const QByteArray kFitBText = "2.05,3.1,4.25,-.3 , .000123 , 12 , .2 ,";

// Each save returns an optional failure, and empty means saved. On failure the test stops with the
// failure's box text as its message. The do/while(false) makes the macro one statement, so it can
// stand as an unbraced if/else branch, as in relativeLinkTargetFromTheLinksFolder.
#define VERIFY_SAVED(failure)                                                                                 \
    do {                                                                                                      \
        const auto f_ = (failure);                                                                            \
        QVERIFY2(!f_, f_ ? qPrintable(f_->boxText()) : "");                                                   \
    } while (false)

} // namespace

// Each slot ending in _data fills a QtTest table, and the slot of the same name without the suffix
// runs once per row.
class tst_calibrationfiles : public QObject {
    Q_OBJECT
private slots:
    void readUnit_data();
    void readUnit();
    void readerCreatesOnlyAMissingFile();
    void messages();
    void saveHeight_data();
    void saveHeight();
    void saveHeightRefused_data();
    void saveHeightRefused();
    void savedFitsReadBack();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void savedFileMode_data();
    void savedFileMode();
    void saveThroughLink();
    void relativeLinkTargetFromTheLinksFolder_data();
    void relativeLinkTargetFromTheLinksFolder();
    void savePressure_data();
    void savePressure();
    void unitFromChoice_data();
    void unitFromChoice();
};

// Line n of the file belongs to unit n. The last column is the failure number, with 0 for none.
// notCalibrated lists the cells, by number, that the reader reports as not calibrated.
void tst_calibrationfiles::readUnit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<int>>("notCalibrated");
    QTest::addColumn<int>("failure");

    const QByteArray full = kCellA + kCellB;
    // The outcomes are stored as ints so they fit a plain table column.
    const int read = int(Outcome::Read), noLine = int(Outcome::NoLineForUnit), failed = int(Outcome::Failed);
    // A unit past the last line gives NoLineForUnit with all zeros, and no cell is reported as not
    // calibrated.
    QTest::newRow("unit 4, three lines") << "Calib.dat" << crlf({full, full, full}) << 4 << noLine
                                         << kZeros + kZeros << QList<int>{} << 0;
    // The two empty lines before the third do not stop unit 3 from finding its line.
    QTest::newRow("unit 3, three lines") << "Calib.dat" << crlf({"", "", full}) << 3 << read
                                         << kValuesA + kValuesB << QList<int>{} << 0;
    // A cell whose seven fields are all zero is still returned, as zeros, and is also listed: here
    // it is cell 2, B.
    QTest::newRow("unit 2, cell B all zeros") << "Calib.dat" << crlf({full, kCellA + "0,0,0,0,0,0,0,", full}) << 2
                                              << read << kValuesA + kZeros << QList<int>{2} << 0;
    // Blanks around a field, a leading dot, a minus sign and an exponent are all accepted in one
    // line.
    QTest::newRow("every field form")
        << "Calib.dat" << crlf({" 1.25 ,2.5,0.5, .2 ,-.125 , 1E-05 ,-1 ," + kCellB}) << 1 << read
        << QList<double>{1.25, 2.5, 0.5, 0.2, -0.125, 1e-5, -1} + kValuesB << QList<int>{} << 0;
    // LF alone ends a line, and the last line needs no end. The two leading LFs make the full line
    // the third.
    QTest::newRow("LF ends, last line unended") << "Calib.dat" << QByteArray("\n\n" + full) << 3 << read
                                                << kValuesA + kValuesB << QList<int>{} << 0;
    QTest::newRow("lone CR ends") << "Calib.dat" << QByteArray("x\r" + full + "\r") << 2 << read
                                  << kValuesA + kValuesB << QList<int>{} << 0;
    // Unit 1's empty line reads as zeros for both cells. The full line after it is not borrowed.
    QTest::newRow("empty line is not taken from the next") << "Calib.dat" << crlf({"", full}) << 1 << read
                                                           << kZeros + kZeros << QList<int>{1, 2} << 0;
    // Seven empty fields read as zeros, so cell A is listed while cell B still reads normally.
    QTest::newRow("seven empty fields for cell A") << "Calib.dat" << crlf({",,,,,,," + kCellB}) << 1 << read
                                                   << kZeros + kValuesB << QList<int>{1} << 0;
    // A line holding only cell A's seven fields has its missing cell B filled with zeros, and cell
    // B is listed.
    QTest::newRow("short line completed with zeros") << "Calib.dat" << crlf({kCellA, full}) << 1 << read
                                                     << kValuesA + kZeros << QList<int>{2} << 0;
    // Fields 15 onward are never parsed, so the non-number "x" there causes no failure.
    QTest::newRow("fields after the 14th ignored") << "Calib.dat" << crlf({full + "9,x,"}) << 1 << read
                                                   << kValuesA + kValuesB << QList<int>{} << 0;
    // Cell A's first segment (intercept 0, slope 0) and cell B's second segment are both zero.
    // Each cell is listed even though its other segment is set.
    QTest::newRow("one empty segment per cell")
        << "Calib.dat" << crlf({"1,2,3,0,0,1,1,1,2,3,1,1,0,0,"}) << 1 << read
        << QList<double>{1, 2, 3, 0, 0, 1, 1, 1, 2, 3, 1, 1, 0, 0} << QList<int>{1, 2} << 0;
    // A segment counts as set when either its intercept or its slope is non-zero. Here every
    // segment has one of them, so no cell is listed.
    QTest::newRow("an intercept alone is a segment")
        << "Calib.dat" << crlf({"1,2,3,0,.5,.3,0,1,2,3,.1,0,0,.2,"}) << 1 << read
        << QList<double>{1, 2, 3, 0, 0.5, 0.3, 0, 1, 2, 3, 0.1, 0, 0, 0.2} << QList<int>{} << 0;
    // The file is found under a capitalised spelling of its name.
    QTest::newRow("name in capitals") << "CALIB.DAT" << crlf({full}) << 1 << read << kValuesA + kValuesB
                                      << QList<int>{} << 0;
    // Cell A is all zeros, and it is listed even though the read then fails on "x" in cell B.
    // Cells are judged in order, and a judgement already made is kept.
    QTest::newRow("not a number in cell B, after cell A")
        << "Calib.dat" << crlf({"0,0,0,0,0,0,0,1,2,x,1,1,1,1,"}) << 1 << failed << kZeros + kZeros
        << QList<int>{1} << 13;
    // "4 5" has an inner blank and is not a number. The read fails in cell A before any cell is
    // judged, so none is listed.
    QTest::newRow("not a number in cell A") << "Calib.dat" << crlf({"1,2,3,4 5,1,1,1," + kCellB}) << 1 << failed
                                            << kZeros + kZeros << QList<int>{} << 13;
}

// readUnit takes only a unit number, so it finds the file written into the temporary folder here
// by itself.
void tst_calibrationfiles::readUnit()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, unit);
    QFETCH(int, outcome);
    QFETCH(QList<double>, values);
    QFETCH(QList<int>, notCalibrated);
    QFETCH(int, failure);
    testsupport::TempWorkDir dir(false);
    dir.write(name, content);

    const CalibrationFile::UnitRead r = CalibrationFile::readUnit(unit);
    QCOMPARE(int(r.outcome), outcome);
    // Values are compared only when the read did not fail. On failure the test does not look at
    // them.
    if (r.outcome != Outcome::Failed) QCOMPARE(valuesOf(r), values);
    // The order matters: cells are expected in the order the table lists them.
    QCOMPARE(QList<int>(r.notCalibrated.begin(), r.notCalibrated.end()), notCalibrated);
    QCOMPARE(r.failure ? r.failure->number : 0, failure);
    // Reading never touches the file.
    QCOMPARE(filesIn(dir), QStringList{name});
    QCOMPARE(fileBytes(dir, name), content);
}

// When the file is missing, the reader reports FileMissing and leaves an empty file named in lower
// case "calib.dat". A later read then finds a file with no lines.
void tst_calibrationfiles::readerCreatesOnlyAMissingFile()
{
    testsupport::TempWorkDir dir(false);
    QCOMPARE(CalibrationFile::readUnit(1).outcome, Outcome::FileMissing);
    QCOMPARE(filesIn(dir), QStringList{"calib.dat"});
    QCOMPARE(fileBytes(dir, "calib.dat"), QByteArray());

    // Now the file exists (empty): it has no line for the unit and stays as it is.
    QCOMPARE(CalibrationFile::readUnit(1).outcome, Outcome::NoLineForUnit);
    QCOMPARE(filesIn(dir), QStringList{"calib.dat"});

    // A file of another spelling is the calibration file: nothing is created beside it or emptied.
    testsupport::TempWorkDir other(false);
    other.write("CALIB.DAT", crlf({kCellA + kCellB}));
    QCOMPARE(CalibrationFile::readUnit(4).outcome, Outcome::NoLineForUnit);
    // Finding "CALIB.DAT" means no lower-case file is created beside it, and its contents are
    // kept.
    QCOMPARE(filesIn(other), QStringList{"CALIB.DAT"});
    QCOMPARE(fileBytes(other, "CALIB.DAT"), crlf({kCellA + kCellB}));
}

// Cell 1 is named A and cell 2 is named B. Two blanks separate the cell letter from "not
// calibrated".
void tst_calibrationfiles::messages()
{
    QCOMPARE(CalibrationFile::notCalibratedMessage(2, 2), QString("Unit 2, Cell B  not calibrated yet!"));
    QCOMPARE(CalibrationFile::notCalibratedMessage(8, 1), QString("Unit 8, Cell A  not calibrated yet!"));
    QCOMPARE(CalibrationFile::NoCalibrationDataMessage,
             QString("No calibration data saved, please complete calibration first"));
}

// A saved file always has exactly eight CR LF-ended lines. The unit's line gets the fits that are
// given, and every other field keeps its old text.
void tst_calibrationfiles::saveHeight_data()
{
    QTest::addColumn<QString>("oldName");   // empty: no file
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("fitA");
    QTest::addColumn<bool>("fitB");
    QTest::addColumn<QByteArray>("written");

    const QByteArray full = kCellA + kCellB;
    QTest::newRow("first save, no file, unit 3 cell B only")
        << "" << QByteArray() << 3 << false << true << crlf({"", "", ",,,,,,," + kFitBText, "", "", "", "", ""});
    // The old cell B's irregular blanks are kept byte for byte, which shows that untouched fields
    // are copied as text and not reparsed.
    const QByteArray oldB = "1.5, 2.75 ,3.5,  .7  , .1 ,.8 , 5E-02 ,";
    QTest::newRow("unit 2, new cell A, old cell B texts kept")
        << "Calib.dat" << crlf({full, "9,9,9, 1 , 1 , 1 , 1 ," + oldB}) << 2 << true << false
        << crlf({full, kFitAText + oldB, "", "", "", "", "", ""});
    QTest::newRow("both cells new") << "Calib.dat" << crlf({full, full}) << 1 << true << true
                                    << crlf({kFitAText + kFitBText, full, "", "", "", "", "", ""});
    // With no fits, the old line is padded to fourteen comma-ended fields. The three old fields
    // keep their blanks.
    QTest::newRow("no fit: old fields, missing ones empty") << "Calib.dat" << crlf({"1, 2 ,3"}) << 1 << false << false
                                                            << crlf({"1, 2 ,3,,,,,,,,,,,,", "", "", "", "", "", "", ""});
    // Fields 15 onward are dropped from the rewritten line.
    QTest::newRow("old fields after the 14th dropped")
        << "Calib.dat" << crlf({full + "x,y,"}) << 1 << true << false
        << crlf({kFitAText + kCellB, "", "", "", "", "", "", ""});
    QList<QByteArray> twelve;
    for (int i = 1; i <= 12; ++i) twelve << "line " + QByteArray::number(i);
    QTest::newRow("12 lines cut to 8")
        << "Calib.dat" << crlf(twelve) << 5 << false << true
        << crlf({"line 1", "line 2", "line 3", "line 4", "line 5,,,,,,," + kFitBText, "line 6", "line 7", "line 8"});
    QList<QByteArray> eighteen = twelve;
    for (int i = 13; i <= 18; ++i) eighteen << "line " + QByteArray::number(i);
    // Eighteen lines are accepted. Unit 9 has no line among the eight kept, so no fit is written
    // and only the cutting shows.
    QTest::newRow("18 lines accepted") << "Calib.dat" << crlf(eighteen) << 9 << true << true << crlf(twelve.mid(0, 8));
    // Unit 0 matches no line, so the fits are dropped and the file is only padded to eight lines.
    QTest::newRow("unit 0 replaces no line") << "Calib.dat" << crlf({full, full}) << 0 << true << true
                                             << crlf({full, full, "", "", "", "", "", ""});
    // "b," held only cell A's first field. Cell A is replaced and cell B comes out as seven empty
    // fields, all with CR LF ends.
    QTest::newRow("LF lines rewritten with CR LF") << "Calib.dat" << QByteArray("a,\nb,\nc,") << 2 << true << false
                                                   << crlf({"a,", kFitAText + ",,,,,,,", "c,", "", "", "", "", ""});
    // The lower-case file found is rewritten under that same name. No "Calib.dat" is created.
    QTest::newRow("other spelling written as it is") << "calib.dat" << crlf({full}) << 1 << false << true
                                                     << crlf({kCellA + kFitBText, "", "", "", "", "", "", ""});
    QTest::newRow("capitals written as they are") << "CALIB.DAT" << crlf({full}) << 1 << true << false
                                                  << crlf({kFitAText + kCellB, "", "", "", "", "", "", ""});
}

// A std::nullopt fit leaves that cell's old field texts in place.
void tst_calibrationfiles::saveHeight()
{
    QFETCH(QString, oldName);
    QFETCH(QByteArray, old);
    QFETCH(int, unit);
    QFETCH(bool, fitA);
    QFETCH(bool, fitB);
    QFETCH(QByteArray, written);
    testsupport::TempWorkDir dir(false);
    if (!oldName.isEmpty()) dir.write(oldName, old);

    VERIFY_SAVED(CalibrationFile::saveHeight(unit, fitA ? std::optional(kFitA) : std::nullopt,
                                             fitB ? std::optional(kFitB) : std::nullopt));
    // The file found is the file written, under its spelling; a new one is "Calib.dat".
    const QString savedAs = oldName.isEmpty() ? QStringLiteral("Calib.dat") : oldName;
    // Exactly one file remains, so no second spelling and no leftover file sit beside the saved
    // one.
    QCOMPARE(filesIn(dir), QStringList{savedAs});
    QCOMPARE(fileBytes(dir, savedAs), written);
}

// Nineteen or more lines make the height save refuse, while eighteen are accepted.
void tst_calibrationfiles::saveHeightRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("old");
    QList<QByteArray> nineteen;
    for (int i = 1; i <= 19; ++i) nineteen << "line " + QByteArray::number(i);
    QTest::newRow("19 lines") << "Calib.dat" << crlf(nineteen);
    // An unended 19th line still counts as a line.
    QTest::newRow("19th line unended") << "Calib.dat" << QByteArray(crlf(nineteen.mid(0, 18)) + "x");
    // An empty 19th line, meaning a trailing CR LF after eighteen lines, also counts.
    QTest::newRow("19th line empty") << "calib.dat" << QByteArray(crlf(nineteen.mid(0, 18)) + "\r\n");
}

void tst_calibrationfiles::saveHeightRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, old);
    testsupport::TempWorkDir dir(false);
    dir.write(name, old);
    const auto failure = CalibrationFile::saveHeight(1, kFitA, kFitB);
    QVERIFY(failure);
    // The failure number 9 goes with the box text "Subscript out of range -  9".
    QCOMPARE(failure->number, 9);
    QCOMPARE(failure->boxText(), QString("Subscript out of range -  9"));
    QCOMPARE(filesIn(dir), QStringList{name});
    // A refused save leaves the file byte for byte and creates nothing beside it.
    QCOMPARE(fileBytes(dir, name), old);
}

// Two saves to the same unit, cell B first and then cell A alone. The second save must keep the
// first save's cell B.
void tst_calibrationfiles::savedFitsReadBack()
{
    testsupport::TempWorkDir dir(false);
    // The volt texts go into the file as written. The fits span very small, very large and
    // repeating fractions, to test the written precision.
    const HeightFit precise{"0.00001", "1", "123.45678", 1.0 / 3, -2.0 / 7, 6.02e23, -1e-9};
    VERIFY_SAVED(CalibrationFile::saveHeight(6, std::nullopt, precise));
    VERIFY_SAVED(CalibrationFile::saveHeight(6, kFitA, std::nullopt));
    const CalibrationFile::UnitRead r = CalibrationFile::readUnit(6);
    QCOMPARE(r.outcome, Outcome::Read);
    QCOMPARE(valuesOf(r).mid(0, 7), (QList<double>{0.5, 1.25, -0.75, 0.2, -0.125, 1e-5, 1.5}));
    const Module1::CellCalibration& b = r.cells[2];
    QCOMPARE(b.CalVolt1, 0.00001);
    QCOMPARE(b.CalVolt3, 123.45678);
    // The fits keep 15 significant digits.
    const std::pair<double, double> fits[] = {
        {b.CalIntercept1, 1.0 / 3}, {b.CalSlope1, -2.0 / 7}, {b.CalIntercept2, 6.02e23}, {b.CalSlope2, -1e-9}};
    // A relative error of at most 1e-14 matches about fifteen significant digits. On failure, the
    // read value is printed with 17 digits to show where it differs.
    for (auto [read, fitted] : fits)
        QVERIFY2(std::abs(read - fitted) <= std::abs(fitted) * 1e-14, qPrintable(QString::number(read, 'g', 17)));
    // Every segment of both cells is non-zero, so neither cell is listed.
    QVERIFY(r.notCalibrated.empty());
}

// When protect is false, the file-size limit makes the write fail with the full-disk failure. When
// it is true, the file is set to mode 0444 and the path/file access failure is expected.
void tst_calibrationfiles::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<bool>("protect");   // the old file write-protected (0444), else the disk full
    QTest::addColumn<QString>("failure");
    // Both old files already have eight CR LF-ended lines, so any change to their bytes shows.
    const QByteArray calib = crlf({kCellA + kCellB, {}, {}, {}, {}, {}, {}, {}});
    const QByteArray press = crlf({"0.5,4.5,0.5,0.004,0.6,4.6,0.6,0.004,", {}, {}, {}, {}, {}, {}, {}});
    // The expected box texts come from FileFailure itself, so these rows check which failure is
    // returned, not its wording.
    const QString full = FileFailure::diskFull().boxText();
    const QString access = FileFailure::pathFileAccessError().boxText();
    QTest::newRow("height, disk full") << "Calib.dat" << calib << false << full;
    QTest::newRow("pressure, disk full") << "pcalinfo.csv" << press << false << full;
    QTest::newRow("height, write-protected") << "Calib.dat" << calib << true << access;
    QTest::newRow("pressure, write-protected") << "pcalinfo.csv" << press << true << access;
    // Found under any spelling, a write-protected file is refused all the same, and never removed.
    QTest::newRow("height, write-protected CALIB.DAT") << "CALIB.DAT" << calib << true << access;
    QTest::newRow("height, write-protected calib.dat") << "calib.dat" << calib << true << access;
    QTest::newRow("pressure, write-protected PCALINFO.CSV") << "PCALINFO.CSV" << press << true << access;
    QTest::newRow("pressure, write-protected Pcalinfo.csv") << "Pcalinfo.csv" << press << true << access;
}

// A write that fails part way (the file-size limit acts as a full disk, for root too) is reported and
// leaves the old file byte for byte, with no temporary file left beside it. A write-protected file is
// refused as one that cannot be written, also for a user the system would let write it (root).
void tst_calibrationfiles::failedWriteKeepsOldFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, old);
    QFETCH(bool, protect);
    QFETCH(QString, failure);
    testsupport::TempWorkDir dir(false);
    dir.write(name, old);
    // The chmod must succeed, or the row would not test a protected file at all.
    if (protect) QCOMPARE(::chmod(QFile::encodeName(dir.file(name)).constData(), 0444), 0);
    std::optional<FileFailure> failed;
    {
        // The limit is lifted at the end of this block, before the checks below read and list the
        // folder.
        std::optional<testsupport::FileSizeLimit> limit;
        if (!protect) limit.emplace(8);
        // Any spelling of "Calib.dat" selects the height save, and every other name selects the
        // pressure save.
        if (name.compare(QLatin1String("Calib.dat"), Qt::CaseInsensitive) == 0)
            failed = CalibrationFile::saveHeight(1, kFitA, kFitB);
        else
            failed = PressureCalibrationFile::save(1, {"0.1", "4.1", "0.1", "0.004"}, {"0.2", "4.2", "0.2", "0.004"});
    }
    QVERIFY(failed);
    QCOMPARE(failed->boxText(), failure);
    QCOMPARE(fileBytes(dir, name), old);
    QCOMPARE(filesIn(dir), QStringList{name});
    // The mode is still 0444, so the failed save did not loosen the file's permissions.
    if (protect) {
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(dir.file(name)).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0444);
    }
}

// A new file gets 0666 less the umask: 022 gives 0644, 077 gives 0600, and 0 gives 0666. An old
// file keeps its own bits under any umask.
void tst_calibrationfiles::savedFileMode_data()
{
    QTest::addColumn<int>("mask");      // the process's umask while saving
    QTest::addColumn<int>("oldMode");   // the old file's permission bits, -1: no old file
    QTest::addColumn<int>("mode");      // the saved file's
    QTest::newRow("new file, umask 022") << 022 << -1 << 0644;
    QTest::newRow("new file, umask 077") << 077 << -1 << 0600;
    QTest::newRow("new file, umask 0") << 0 << -1 << 0666;
    QTest::newRow("old file 0640 kept") << 022 << 0640 << 0640;
    QTest::newRow("old file 0604 kept under umask 077") << 077 << 0604 << 0604;
}

// A saved file keeps the old file's permissions; a new one gets those of any file the process creates (read
// and write for all, less the umask), and the umask is left as it was.
void tst_calibrationfiles::savedFileMode()
{
    QFETCH(int, mask);
    QFETCH(int, oldMode);
    QFETCH(int, mode);
    testsupport::TempWorkDir dir(false);
    if (oldMode >= 0) {
        dir.write("Calib.dat", crlf({kCellA + kCellB}));
        QCOMPARE(::chmod(QFile::encodeName(dir.file("Calib.dat")).constData(), mode_t(oldMode)), 0);
    }
    // umask returns the previous mask. The value returned when restoring shows what the save left
    // in place, and it must be the mask set here.
    const mode_t before = ::umask(mode_t(mask));
    const auto failure = CalibrationFile::saveHeight(1, kFitA, std::nullopt);
    const mode_t after = ::umask(before);
    VERIFY_SAVED(failure);
    QCOMPARE(int(after), mask);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(dir.file("Calib.dat")).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), mode);
    QCOMPARE(filesIn(dir), QStringList{"Calib.dat"});
}

// A file that is a symbolic link is saved into the file it points to; the link stays.
void tst_calibrationfiles::saveThroughLink()
{
    testsupport::TempWorkDir dir(false);
    QVERIFY(QDir(dir.path()).mkdir("kept"));
    dir.write("kept/calib.real", crlf({kCellA + kCellB}));
    // The link holds the relative target "kept/calib.real", which is resolved from the link's own
    // folder.
    QVERIFY(QFile::link("kept/calib.real", dir.file("Calib.dat")));
    VERIFY_SAVED(CalibrationFile::saveHeight(1, kFitA, std::nullopt));
    // Calib.dat is still a link to the same file, so the save did not replace the link with a
    // regular file.
    QCOMPARE(QFileInfo(dir.file("Calib.dat")).symLinkTarget(), QFileInfo(dir.file("kept/calib.real")).absoluteFilePath());
    // The real file gets the new cell A and is padded to eight lines.
    QCOMPARE(fileBytes(dir, "kept/calib.real"), crlf({kFitAText + kCellB, {}, {}, {}, {}, {}, {}, {}}));
    // Nothing is left beside the real file in its folder.
    QCOMPARE(QDir(dir.file("kept")).entryList(QDir::Files | QDir::Hidden), QStringList{"calib.real"});
}

void tst_calibrationfiles::relativeLinkTargetFromTheLinksFolder_data()
{
    QTest::addColumn<QStringList>("links");   // "link>target", the target as the link holds it
    QTest::addColumn<QString>("path");        // empty: the height save; else this file is replaced
    QTest::addColumn<QString>("real");        // the file the links lead to
    QTest::addColumn<QString>("decoy");       // the last target read from the working folder instead
    QTest::addColumn<QByteArray>("written");
    // Calib.dat leads to sub/Calib.dat, whose relative target "store/Calib.dat" resolves to
    // sub/store/Calib.dat. The store/Calib.dat under the working folder must stay untouched.
    QTest::newRow("Calib.dat through a link in a subfolder")
        << QStringList{"Calib.dat>sub/Calib.dat", "sub/Calib.dat>store/Calib.dat"} << "" << "sub/store/Calib.dat"
        << "store/Calib.dat" << crlf({kFitAText + kCellB, {}, {}, {}, {}, {}, {}, {}});
    // WorkFiles::replace follows the same rule: out/r.csv's target "kept/r.csv" means
    // out/kept/r.csv, not kept/r.csv.
    QTest::newRow("a report in another folder") << QStringList{"out/r.csv>kept/r.csv"} << "out/r.csv"
                                                << "out/kept/r.csv" << "kept/r.csv" << QByteArray("report\r\n");
}

// A relative link target names a file from the link's own folder, wherever the working folder is: the file
// it names is written, the links stay, and a file of that name under the working folder is not touched.
void tst_calibrationfiles::relativeLinkTargetFromTheLinksFolder()
{
    QFETCH(QStringList, links);
    QFETCH(QString, path);
    QFETCH(QString, real);
    QFETCH(QString, decoy);
    QFETCH(QByteArray, written);
    testsupport::TempWorkDir dir(false);
    const QByteArray old = crlf({kCellA + kCellB});
    // The real file and the decoy start with the same bytes, so only the content written tells
    // them apart.
    for (const QString& file : {real, decoy}) {
        QVERIFY(QDir(dir.path()).mkpath(QFileInfo(file).path()));
        dir.write(file, old);
    }
    for (const QString& l : links) {
        const QStringList parts = l.split(QLatin1Char('>'));
        QVERIFY(QDir(dir.path()).mkpath(QFileInfo(parts[0]).path()));
        // The target text is stored exactly as given, so it stays relative.
        QVERIFY(QFile::link(parts[1], dir.file(parts[0])));
    }
    // For the height save, the bytes in the written column must be the saved file's full contents.
    if (path.isEmpty())
        VERIFY_SAVED(CalibrationFile::saveHeight(1, kFitA, std::nullopt));
    else
        VERIFY_SAVED(WorkFiles::replace(dir.file(path), written));
    // The file reached through the links holds the new bytes.
    QCOMPARE(fileBytes(dir, real), written);
    // The file the same relative name reaches from the working folder is unchanged.
    QCOMPARE(fileBytes(dir, decoy), old);
    // The part before '>' is each link's own path, and every one must still be a link.
    for (const QString& l : links) QVERIFY(QFileInfo(dir.file(l.section(QLatin1Char('>'), 0, 0))).isSymLink());
}

// The pressure file needs an existing file of at least eight lines. When saved, the unit's line
// gets four new cell A fields and four cell B fields, and the file is cut or padded to eight CR LF
// lines.
void tst_calibrationfiles::savePressure_data()
{
    QTest::addColumn<QString>("oldName");   // empty: no file
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QByteArray>("written");   // expected "pcalinfo.csv" when saved

    QList<QByteArray> lines;
    for (int i = 1; i <= 10; ++i) lines << "p" + QByteArray::number(i) + ",";
    // The pressure texts are written exactly as given, each followed by a comma, with no
    // reformatting.
    const QByteArray newA = "0.012,2.345,0.012,0.002333,";
    // A missing file fails with 53, and seven lines fail with 62. Neither case creates a file.
    QTest::newRow("no file") << "" << QByteArray() << 1 << 53 << QByteArray();
    QTest::newRow("7 lines") << "Pcalinfo.csv" << crlf(lines.mid(0, 7)) << 1 << 62 << QByteArray();
    QTest::newRow("unit 1, cell A only") << "pcalinfo.csv" << crlf(lines.mid(0, 8)) << 1 << 0
                                         << crlf(QList<QByteArray>{newA + ",,,,"} + lines.mid(1, 7));
    QTest::newRow("8th line unended")
        << "pcalinfo.csv" << crlf(lines.mid(0, 7)) + "p8," << 8 << 0
        << crlf(lines.mid(0, 7) + QList<QByteArray>{newA + ",,,,"});
    // Ten lines are cut to eight, and only unit 3's line changes.
    QTest::newRow("lines after the 8th dropped") << "pcalinfo.csv" << crlf(lines) << 3 << 0
                                                 << crlf(lines.mid(0, 2) + QList<QByteArray>{newA + ",,,,"} + lines.mid(3, 5));
    // Unit 9 has no line among eight, so the file is rewritten unchanged under its own spelling.
    QTest::newRow("other spelling written as it is") << "Pcalinfo.csv" << crlf(lines.mid(0, 8)) << 9 << 0
                                                     << crlf(lines.mid(0, 8));
    QTest::newRow("capitals written as they are") << "PCALINFO.CSV" << crlf(lines.mid(0, 8)) << 2 << 0
                                                  << crlf(lines.mid(0, 1) + QList<QByteArray>{newA + ",,,,"} + lines.mid(2, 6));
}

void tst_calibrationfiles::savePressure()
{
    QFETCH(QString, oldName);
    QFETCH(QByteArray, old);
    QFETCH(int, unit);
    QFETCH(int, failure);
    QFETCH(QByteArray, written);
    testsupport::TempWorkDir dir(false);
    if (!oldName.isEmpty()) dir.write(oldName, old);
    const QStringList before = filesIn(dir);

    // Cell B is passed with no texts and is written as four empty fields, ",,,,".
    const auto f = PressureCalibrationFile::save(unit, {"0.012", "2.345", "0.012", "0.002333"}, {});
    QCOMPARE(f ? f->number : 0, failure);
    // After a failed save, the folder holds the same names as before and the old file keeps its
    // bytes.
    if (failure) {
        QCOMPARE(filesIn(dir), before);
        if (!oldName.isEmpty()) QCOMPARE(fileBytes(dir, oldName), old);
    } else {
        QCOMPARE(filesIn(dir), QStringList{oldName});
        QCOMPARE(fileBytes(dir, oldName), written);
    }
}

// The unit is the number after "UNIT ". No text, or a non-digit, gives 0.
void tst_calibrationfiles::unitFromChoice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("unit");
    QTest::newRow("UNIT 1") << "UNIT 1" << 1;
    QTest::newRow("UNIT 8") << "UNIT 8" << 8;
    QTest::newRow("no choice") << "" << 0;
    QTest::newRow("not a digit") << "UNIT X" << 0;
}

void tst_calibrationfiles::unitFromChoice()
{
    QFETCH(QString, text);
    QFETCH(int, unit);
    QCOMPARE(CalibrationFile::unitFromChoice(text), unit);
}

QTEST_GUILESS_MAIN(tst_calibrationfiles)
#include "tst_calibrationfiles.moc"
