/*
 * Gives direct SQLite access next to Qt's QSQLITE driver. databaseUri and openPlainConnection open
 * a separate read-write connection that never creates the file. sqliteHandle takes the native
 * handle from a Qt connection. forEachRow uses that handle to prepare, bind, step and finalize one
 * statement, raising DbError on failure.
 */
#include "records/SqliteHandle.h"

#include "records/DbError.h"

#include <QSqlDriver>
#include <QUrl>
#include <QVariant>
#include <cstring>

#include <sqlite3.h>

QByteArray databaseUri(const QString& path)
{
    // "/" stays unescaped so the path keeps its separators; a space becomes %20.
    return "file:" + QUrl::toPercentEncoding(path, "/") + "?mode=rw";
}

sqlite3* openPlainConnection(const QByteArray& uri, QString* why)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) return db;
    // SQLite may hand back a handle even when opening fails, so the message is read from it before
    // it is closed.
    if (why) *why = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    return nullptr;
}

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    if (!db.driver()) return nullptr;
    const QVariant h = db.driver()->handle();
    // The type name is checked so the variant's storage is only cast when it holds a sqlite3
    // pointer.
    if (!h.isValid() || std::strcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(h.constData());
}

void forEachRow(const QSqlDatabase& connection, const QByteArray& sql, int id,
                const std::function<void(sqlite3_stmt*)>& row)
{
    sqlite3* db = sqliteHandle(connection);
    if (!db) throw DbError(-1, QStringLiteral("The database connection gives no SQLite handle."));
    sqlite3_stmt* stmt = nullptr;
    auto fail = [&](int rc) {
        // Read before finalizing, so the text belongs to the failing call.
        const QString text = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        throw DbError(rc, text);
    };
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    sqlite3_bind_int(stmt, 1, id);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
    if (rc != SQLITE_DONE) fail(rc);
    sqlite3_finalize(stmt);
}
