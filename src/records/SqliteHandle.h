#pragma once
// The SQLite handle under a QSQLITE connection, for what the driver does not offer (fast reads, functions
// of our own).
#include <QByteArray>
#include <QSqlDatabase>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// The URI that opens the database file at path for reading and writing and never creates it
// ("file:<path>?mode=rw", the path percent-encoded).
QByteArray databaseUri(const QString& path);

// A plain SQLite connection of its own on the database at uri (as databaseUri gives it); null when it cannot
// be opened, with SQLite's reason in *why when given. Touches no Qt object: usable on a helper thread.
sqlite3* openPlainConnection(const QByteArray& uri, QString* why = nullptr);

// The handle of an open QSQLITE connection; null when the connection gives none.
sqlite3* sqliteHandle(const QSqlDatabase& db);

// Runs sql with id bound to its one parameter and calls row for each row read, in order. A failure (also
// part of the way) raises DbError with SQLite's text; a connection without a handle raises DbError too.
void forEachRow(const QSqlDatabase& db, const QByteArray& sql, int id, const std::function<void(sqlite3_stmt*)>& row);
