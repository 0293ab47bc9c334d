#pragma once
// An error of the database layer. It reaches the calling window, which reports it.
#include <QString>
#include <memory>
#include <stdexcept>

class DbError : public std::runtime_error {
public:
    DbError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), number(number), description(description) {}
    int number;
    QString description;
};

// True when another connection held the database's lock longer than the busy timeout (SQLite's
// SQLITE_BUSY, in any of its extended forms).
inline bool databaseBusy(const DbError& e) { return e.number > 0 && (e.number & 0xff) == 5; }

// The object a shared pointer holds; a shared object used before it was made raises error 91.
template <class T>
T& requireObject(const std::shared_ptr<T>& object)
{
    if (!object) throw DbError(91, QStringLiteral("Object variable or With block variable not set"));
    return *object;
}
