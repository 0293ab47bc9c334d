/*
 * Test fixtures built around a temporary working folder and its database. TempWorkDir makes a
 * fresh folder the current directory and creates the database in it. The SQL helpers, WriteLock,
 * OutsideWriteLock, sqliteCommandLine and LoggerRun resolve their database or folder from the
 * current directory when they are called, so they belong inside a TempWorkDir's lifetime.
 * LoggerRun runs a simulator and the logger as child processes and parses the logger's output into
 * its public sets and lines.
 */
#include "TestSupport.h"

#include "records/Module1.h"
#include "records/clsConnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>

namespace testsupport {

FileSizeLimit::FileSizeLimit(unsigned long bytes)
{
    // SIGXFSZ is ignored before the limit drops, so a write past it fails with EFBIG instead of
    // the signal's default action ending the process. Only the soft limit changes, so the
    // destructor can raise it back without privilege.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    oldCur_ = old.rlim_cur;
    oldMax_ = old.rlim_max;
    rlimit lim = old;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit old{};
    old.rlim_cur = rlim_t(oldCur_);
    old.rlim_max = rlim_t(oldMax_);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler_);
}

TempWorkDir::TempWorkDir(bool withDatabase) : previous_(QDir::currentPath())
{
    if (!dir_.isValid()) qFatal("cannot create a temporary folder");
    QDir::setCurrent(dir_.path());
    if (withDatabase) {
        const QString error = createDatabase(dir_.path());
        if (!error.isEmpty()) qFatal("%s", qPrintable(error));
    }
}

TempWorkDir::~TempWorkDir()
{
    // The shared connection on this folder's database goes before the folder: closed afterwards, its database
    // would be one deleted under the program, which the program saves and tells the operator about.
    if (Module1::DbConnection && Module1::DbConnection->ConnectionString().startsWith(dir_.path() + QLatin1Char('/'))) {
        Module1::TestInfo.reset();
        Module1::TestResult.reset();
        Module1::SeqInfo.reset();
        Module1::SeqStep.reset();
        Module1::DbConnection.reset();
    }
    // The old working folder comes back in the body, before dir_ is destroyed and its folder
    // removed.
    QDir::setCurrent(previous_);
}

void TempWorkDir::write(const QString& name, const QByteArray& bytes) const
{
    QFile f(file(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(name));
    f.write(bytes);
}

std::shared_ptr<clsConnection> openConnection()
{
    // The connection is returned whether or not it opened; a failure only prints a warning with
    // its last error.
    auto c = std::make_shared<clsConnection>();
    c->OpenDB();
    if (!c->IsOpen()) qWarning("connection did not open: %s", qPrintable(c->LastError()));
    return c;
}

namespace {
// Opened read-write without SQLITE_OPEN_CREATE, so a missing file is not created empty; the busy
// timeout lets statements wait up to 2 s for another connection's lock.
struct Db {
    sqlite3* db = nullptr;
    Db()
    {
        const QByteArray path = QDir::current().absoluteFilePath(QStringLiteral("Torvan.accdb")).toUtf8();
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 2000);
    }
    ~Db() { sqlite3_close(db); }
};
} // namespace

QString sqlValue(const QString& sql)
{
    Db d;
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    QString out;
    // A statement that fails to prepare, returns no row or yields NULL in its first column gives
    // an empty string.
    if (sqlite3_prepare_v2(d.db, text.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* v = sqlite3_column_text(st, 0);
        if (v) out = QString::fromUtf8(reinterpret_cast<const char*>(v));
    }
    sqlite3_finalize(st);
    return out;
}

bool sqlExec(const QString& sql)
{
    Db d;
    char* err = nullptr;
    const bool ok = sqlite3_exec(d.db, sql.toUtf8().constData(), nullptr, nullptr, &err) == SQLITE_OK;
    if (!ok) qWarning("sqlExec: %s", err);
    sqlite3_free(err);
    return ok;
}

WriteLock::WriteLock()
{
    const QByteArray path = QDir::current().absoluteFilePath(QStringLiteral("Torvan.accdb")).toUtf8();
    sqlite3_open_v2(path.constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    // No busy timeout is set on this connection, so when another one holds the lock, BEGIN
    // IMMEDIATE fails at once and held_ stays false.
    held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

WriteLock::~WriteLock()
{
    release();
    sqlite3_close(db_);
}

void WriteLock::release()
{
    // Clearing held_ makes a second call, such as the destructor's after an explicit release, do
    // nothing.
    if (held_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    held_ = false;
}

OutsideWriteLock::OutsideWriteLock()
{
    // Interactive, so that it answers each statement at once.
    p_.start(QStringLiteral("sqlite3"), {QStringLiteral("-interactive"), QStringLiteral("Torvan.accdb")});
    if (!p_.waitForStarted(5000)) return;
    // The SELECT puts a marker in the output once the process has got past BEGIN; the loop polls
    // every 100 ms for up to 5 s and stops early if the process exits.
    p_.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
    QByteArray said;
    QElapsedTimer t;
    t.start();
    while (!said.contains("\nheld\n") && p_.state() == QProcess::Running && t.elapsed() < 5000) {
        p_.waitForReadyRead(100);
        said += p_.readAllStandardOutput();
    }
    held_ = said.contains("\nheld\n");
}

OutsideWriteLock::~OutsideWriteLock() { release(); }

void OutsideWriteLock::releaseIn(int ms)
{
    if (p_.state() != QProcess::Running) return;
    // Written through at once: this process may be busy (waiting on the lock) when the time comes.
    p_.write(QStringLiteral(".shell sleep %1\nROLLBACK;\n").arg(ms / 1000.0).toUtf8());
    p_.waitForBytesWritten(5000);
}

void OutsideWriteLock::release()
{
    if (p_.state() == QProcess::NotRunning) return;
    // ROLLBACK precedes .quit so the lock ends inside the process before it exits.
    p_.write("ROLLBACK;\n.quit\n");
    p_.waitForFinished(5000);
    held_ = false;
}

QString sqliteCommandLine(const QString& sql, const QString& file)
{
    QProcess p;
    // The SQL goes as a single argument and -bail stops at its first error; a timeout after 30 s,
    // a crash or a non-zero exit gives the FAILED text.
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file, sql});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("FAILED: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

LoggerRun::~LoggerRun()
{
    for (QProcess* p : {&logger_, &sim_}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->kill();
        p->waitForFinished(5000);
    }
}

QString LoggerRun::start(int seed, const QStringList& extraArguments, const QStringList& environment)
{
    const QString folder = QDir::currentPath();
    // The simulator must create COM1 and COM2 in the working folder within 5 s before the logger
    // is launched.
    sim_.start(QStringLiteral(VEDUVOVIR_BIN_DIR "/tools/unit-sim/torvan-sim"),
               {QStringLiteral("--dir"), folder, QStringLiteral("--ports"), QStringLiteral("1,2"),
                QStringLiteral("--seed"), QString::number(seed)});
    if (!sim_.waitForStarted(5000)) return QStringLiteral("torvan-sim did not start");
    if (!waitFor([] { return QFile::exists(QStringLiteral("COM1")) && QFile::exists(QStringLiteral("COM2")); }, 5000))
        return QStringLiteral("torvan-sim made no COM1/COM2");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString& entry : environment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    logger_.setProcessEnvironment(env);
    logger_.setProcessChannelMode(QProcess::SeparateChannels);
    logger_.start(QStringLiteral(VEDUVOVIR_BIN_DIR "/veduvovir-crash-logger"),
                  QStringList{QStringLiteral("--dir"), folder} + extraArguments);
    if (!logger_.waitForStarted(5000)) return QStringLiteral("the logger did not start");
    // READY has to arrive as a whole line; when the logger exits first or 30 s pass, all it
    // printed and its error output become the message.
    if (!waitFor([this] { return lines.contains("READY") || !loggerRunning(); }, 30000) || !lines.contains("READY"))
        return QString::fromUtf8(lines.join('\n') + '\n' + logger_.readAllStandardError());
    return {};
}

void LoggerRun::collect()
{
    if (!logger_.isOpen()) return;   // not started yet
    buffer_ += logger_.readAllStandardOutput();
    qsizetype end;
    // Only complete lines are taken and a trailing fragment waits in buffer_ for the next call;
    // "LOGGED 12 3 45" adds 12 to logged and "12 3 45" to points.
    while ((end = buffer_.indexOf('\n')) >= 0) {
        const QByteArray line = buffer_.left(end);
        buffer_.remove(0, end + 1);
        if (line.startsWith("LOGGED ")) {
            logged.insert(line.mid(7).split(' ').front().toLongLong());
            points.insert(line.mid(7));
        } else {
            lines << line;
        }
    }
}

bool LoggerRun::waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (true) {
        // Output is collected before each check so done() sees the newest lines, and done() runs
        // at least once even with ms 0; qWait keeps events flowing between rounds.
        collect();
        if (done()) return true;
        if (t.elapsed() > ms) return false;
        QTest::qWait(20);
    }
}

void LoggerRun::kill()
{
    logger_.kill();
    logger_.waitForFinished(10000);
    collect();   // a line cut by the kill stays out
    sim_.kill();
    sim_.waitForFinished(5000);
}

void setUnits(int system)
{
    Module1::UnitSystem = system;
    Module1::SetUnitCaptions();
}

bool storeSampleHeader(int id, const QString& name)
{
    return sqlExec(QStringLiteral("INSERT INTO TEST_INFO (TEST_ID, TEST_NAME, TEST_DATE, RESEARCHER_NAME, "
                                  "SAMPLE_WEIGHT, SAMPLE_LENGTH, SAMPLE_HARDNESS, SAMPLE_description, "
                                  "SAMPLE_COMPACT_PRESS, SAMPLE_COMPACT_TIME, SAMPLE_COMPACT_DATE, FLUID_INFO) "
                                  "VALUES (%1, '%2', '2020-01-02 10:03:04', 'old', 12.5, 0.12, 3, 'grey clay', "
                                  "300, 5, '01/02/2020', 'brine')")
                       .arg(id)
                       .arg(name));
}

QString storedSteps(int sequenceId)
{
    // The inner query orders steps by STEP_NO and group_concat joins them with blanks, as in
    // "1:30:80:5 2:60:90:10".
    return sqlValue(QStringLiteral("SELECT group_concat(s, ' ') FROM (SELECT STEP_NO || ':' || STEP_ELAPSE_TIME || ':' "
                                   "|| STEP_TEMP || ':' || RECORD_RATE AS s FROM SEQUENCE_STEP WHERE SEQUENCE_ID = %1 "
                                   "ORDER BY STEP_NO)")
                        .arg(sequenceId));
}

QString headerColumn(const QString& column, int id)
{
    // The column name is put into the statement as given.
    return sqlValue(QStringLiteral("SELECT %1 FROM TEST_INFO WHERE TEST_ID = %2").arg(column).arg(id));
}

void addControlColumns()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tip");
}

void addControlRow(const char* name, const char* caption, const char* tip)
{
    QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(caption) << QString::fromUtf8(tip);
}

} // namespace testsupport
