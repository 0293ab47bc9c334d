/*
 * Reads and rewrites the two calibration files line by line. A private reader splits the bytes
 * into lines at CR LF, LF or a lone CR, and fieldsOf cuts a line at its commas. readUnit walks to
 * one unit's line and parses its fields into two cell calibrations. The two saves load the file's
 * lines, rebuild every unit line in CR LF form and hand the whole text to WorkFiles::replace.
 * Files are located with WorkFiles::find and opened relative to the current directory.
 */
#include "records/CalibrationFiles.h"

#include "records/format.h"

#include <QDir>
#include <QFile>

namespace {

// The next line without its line end (CR LF, LF or a lone CR). False at the end of the file.
bool nextLine(QIODevice& in, QByteArray& line)
{
    // Cleared first, so a false return leaves an empty line.
    line.clear();
    char c = 0;
    if (!in.getChar(&c)) return false;
    for (;;) {
        if (c == '\n') return true;
        if (c == '\r') {
            char d = 0;
            // Only peeked, so a lone CR does not swallow the next line's first character: "a\r\nb"
            // and "a\rb" both give "a" and then "b".
            if (in.peek(&d, 1) == 1 && d == '\n') in.getChar(&d);
            return true;
        }
        line.append(c);
        // A last line without a line end still counts; the next call then returns false.
        if (!in.getChar(&c)) return true;
    }
}

struct Lines {
    std::vector<QByteArray> lines;
    std::optional<FileFailure> failure;
};

// The lines of the file `found` (a name as WorkFiles::find gave it), at most `max`; a further line is
// refused with `tooMany`, unless that is empty (then the rest is not read).
Lines readLines(const QString& found, int max, const std::optional<FileFailure>& tooMany)
{
    Lines r;
    QFile f(QDir::current().filePath(found));
    if (!f.open(QIODevice::ReadOnly)) {
        r.failure = FileFailure::pathFileAccessError();
        return r;
    }
    QByteArray line;
    while (nextLine(f, line)) {
        // Checked before storing, so with max 18 the 19th line is refused; with tooMany empty,
        // reading stops and the lines read are kept.
        if (int(r.lines.size()) == max) {
            if (tooMany) r.failure = tooMany;
            break;
        }
        r.lines.push_back(line);
    }
    return r;
}

// A line split at its commas: the text before each "," is a field; a non-empty rest is one more field.
std::vector<QByteArray> fieldsOf(const QByteArray& line)
{
    std::vector<QByteArray> fields;
    qsizetype from = 0;
    for (qsizetype comma; (comma = line.indexOf(',', from)) >= 0; from = comma + 1)
        fields.push_back(line.mid(from, comma - from));
    // A trailing comma adds no empty field: "1,2," gives two fields, "1,,2" gives three, and an
    // empty line gives none.
    if (from < line.size()) fields.push_back(line.mid(from));
    return fields;
}

QByteArray fileLine(const QByteArray& text) { return text + "\r\n"; }

QByteArray field(const QString& text) { return text.toUtf8() + ','; }

} // namespace

namespace CalibrationFile {

QString notCalibratedMessage(int unit, int cell)
{
    return QStringLiteral("Unit %1, Cell %2  not calibrated yet!")
        .arg(unit)
        .arg(cell == 1 ? QStringLiteral("A") : QStringLiteral("B"));
}

bool isCalibrated(const Module1::CellCalibration& c)
{
    const bool lowerEmpty = c.CalIntercept1 == 0 && c.CalSlope1 == 0;
    const bool upperEmpty = c.CalIntercept2 == 0 && c.CalSlope2 == 0;
    return !lowerEmpty && !upperEmpty;
}

UnitRead readUnit(int unit)
{
    UnitRead r;
    const QString found = WorkFiles::find(FileName);
    if (found.isEmpty()) {
        // NewOnly: a file that appeared meanwhile is left alone.
        QFile created(QDir::current().filePath(CreatedFileName));
        created.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        r.outcome = UnitRead::Outcome::FileMissing;
        return r;
    }
    QFile f(QDir::current().filePath(found));
    if (!f.open(QIODevice::ReadOnly)) {
        r.failure = FileFailure::pathFileAccessError();
        return r;
    }
    // Checked only after the open, so an unreadable file reports its failure even for a unit
    // outside 1..8.
    if (unit < 1 || unit > UnitCount) {
        r.outcome = UnitRead::Outcome::NoLineForUnit;
        return r;
    }
    QByteArray line;
    // After `unit` successful calls `line` holds that unit's line; unit 3 needs three lines in the
    // file.
    for (int i = 1; i <= unit; ++i) {
        if (!nextLine(f, line)) {
            r.outcome = UnitRead::Outcome::NoLineForUnit;
            return r;
        }
    }

    const std::vector<QByteArray> fields = fieldsOf(line);
    for (int cell = 1; cell <= 2; ++cell) {
        std::array<double, FieldsPerCell> v{};
        for (int k = 0; k < FieldsPerCell; ++k) {
            // Cell B's third field (k = 2) sits at 1 * 7 + 2 = 9, the tenth field of the line.
            const std::size_t at = std::size_t((cell - 1) * FieldsPerCell + k);
            const QString text = at < fields.size() ? QString::fromUtf8(fields[at]).trimmed() : QString();
            // A blank or missing field leaves 0 in v.
            if (text.isEmpty()) continue;
            const auto x = Format::strict(text);
            if (!x) {
                // The outcome stays Failed; cell A, if already parsed, stays in cells and in
                // notCalibrated.
                r.failure = FileFailure::typeMismatch();
                return r;
            }
            v[std::size_t(k)] = *x;
        }
        // Index 0 of cells is never written.
        Module1::CellCalibration& c = r.cells[std::size_t(cell)];
        c = {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
        if (!isCalibrated(c)) r.notCalibrated.push_back(cell);
    }
    r.outcome = UnitRead::Outcome::Read;
    return r;
}

std::optional<FileFailure> saveHeight(int unit, const std::optional<HeightFit>& cellA,
                                      const std::optional<HeightFit>& cellB)
{
    const QString found = WorkFiles::find(FileName);
    std::vector<QByteArray> old;
    if (!found.isEmpty()) {
        Lines read = readLines(found, MaxLinesRead, FileFailure::subscriptOutOfRange());
        if (read.failure) return read.failure;
        old = std::move(read.lines);
    }
    // Pads a short or missing file with empty lines and drops any line after the 8th.
    old.resize(UnitCount);

    QByteArray out;
    for (int k = 1; k <= UnitCount; ++k) {
        const QByteArray& oldLine = old[std::size_t(k - 1)];
        // A unit outside 1..8 never matches, so all 8 old lines are written back unchanged apart
        // from the CR LF ends.
        if (k != unit) {
            out += fileLine(oldLine);
            continue;
        }
        const std::vector<QByteArray> oldFields = fieldsOf(oldLine);
        QByteArray line;
        const std::optional<HeightFit>* fits[] = {&cellA, &cellB};
        for (int cell = 1; cell <= 2; ++cell) {
            if (const auto& fit = *fits[cell - 1]) {
                line += field(fit->CalVolt1) + field(fit->CalVolt2) + field(fit->CalVolt3);
                for (double x : {fit->CalIntercept1, fit->CalSlope1, fit->CalIntercept2, fit->CalSlope2})
                    line += field(Format::printedPlain(x));
            } else {
                for (int i = 0; i < FieldsPerCell; ++i) {
                    const std::size_t at = std::size_t((cell - 1) * FieldsPerCell + i);
                    // Old field text is copied untrimmed; a missing field becomes an empty one, so
                    // the cell still takes 7 commas.
                    line += (at < oldFields.size() ? oldFields[at] : QByteArray()) + ',';
                }
            }
        }
        out += fileLine(line);
    }
    // The file found is the one written, under its own spelling.
    return WorkFiles::replace(found.isEmpty() ? FileName : found, out);
}

// "UNIT 3" gives "3", its sixth character (index 5).
int unitFromChoice(const QString& choiceText) { return int(Format::leading(choiceText.mid(5, 1))); }

} // namespace CalibrationFile

namespace PressureCalibrationFile {

std::optional<FileFailure> save(int unit, const CellTexts& cellA, const CellTexts& cellB)
{
    const QString found = WorkFiles::find(FileName);
    if (found.isEmpty()) return FileFailure::fileNotFound();
    // With no tooMany failure, reading stops quietly after 8 lines, so longer files lose their
    // extra lines in the rewrite.
    Lines read = readLines(found, LineCount, std::nullopt);
    if (read.failure) return read.failure;
    if (int(read.lines.size()) < LineCount) return FileFailure::inputPastEndOfFile();

    QByteArray out;
    for (int k = 1; k <= LineCount; ++k) {
        // A unit outside 1..8 copies all 8 lines.
        if (k != unit) {
            out += fileLine(read.lines[std::size_t(k - 1)]);
            continue;
        }
        QByteArray line;
        for (const CellTexts* c : {&cellA, &cellB})
            line += field(c->PressVoltZero) + field(c->PressVolt1000) + field(c->PressIntercept) +
                    field(c->PressSlope);
        out += fileLine(line);
    }
    return WorkFiles::replace(found, out);
}

} // namespace PressureCalibrationFile
