#pragma once
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One result row; columns by index or by name (names compare ignoring case,
// as SQLite does).
class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const std::vector<QString>> names, std::vector<QVariant> values)
        : names_(std::move(names)), values_(std::move(values)) {}

    int columnCount() const { return static_cast<int>(values_.size()); }
    int indexOf(const QString& name) const;
    bool has(const QString& name) const { return indexOf(name) >= 0; }
    // Throws db::Error for a column the row does not have.
    const QVariant& value(const QString& name) const;
    const QVariant& value(int index) const;
    QString text(const QString& name) const { return value(name).toString(); }
    qint64 integer(const QString& name) const { return value(name).toLongLong(); }
    double number(const QString& name) const { return value(name).toDouble(); }
    // SQLite's truth: a non-zero number, or a text that reads as one.
    bool truth(const QString& name) const;
    const std::vector<QString>& names() const { return *names_; }

private:
    std::shared_ptr<const std::vector<QString>> names_;
    std::vector<QVariant> values_;
};

using Rows = std::vector<Row>;

// A prepared statement with bound values. Text binds as UTF-8 text, a
// QByteArray as a blob, a null QVariant as NULL.
class Statement {
public:
    Statement(sqlite3* handle, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const QVariant& value);  // index from 1
    Statement& bindAll(std::initializer_list<QVariant> values);
    // Advances; true while a row is ready.
    bool step();
    void reset();  // keeps the bindings
    void clearBindings();
    int columnCount() const;
    QString columnName(int i) const;
    QVariant column(int i) const;
    Row row() const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    mutable std::shared_ptr<const std::vector<QString>> names_;
};

// One connection to one database file. Never shared between threads.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;

    // Opens an existing file (create=false) or creates it. Sets a busy
    // timeout and, unless wal is false, WAL journalling; gives the
    // connection the SQL function casefold(text). False on failure; error()
    // says why.
    bool open(const QString& path, bool create = false, bool wal = true);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    QString path() const { return path_; }

    // Runs one or more statements; false on failure (error() says why).
    bool exec(const QString& sql);
    // Runs one statement with bound values; false on failure.
    bool exec(const QString& sql, std::initializer_list<QVariant> values);
    // Runs a query and returns all of its rows; throws db::Error on failure.
    Rows query(const QString& sql, std::initializer_list<QVariant> values = {});
    // The first row, or an empty Row (columnCount() 0) when there is none.
    Row first(const QString& sql, std::initializer_list<QVariant> values = {});
    std::unique_ptr<Statement> prepare(const QString& sql);

    qint64 lastInsertId() const;
    int changes() const;
    QString error() const { return error_; }
    bool inTransaction() const;
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    QString path_;
    QString error_;
};

// BEGIN TRANSACTION at construction; rolls back at destruction unless
// commit() succeeded, so no failure leaves a transaction open. An
// immediate transaction takes the write lock at once, so what it reads
// stays true until it commits (a check, then the write it allows).
class Transaction {
public:
    enum class Lock { Deferred, Immediate };
    explicit Transaction(Database& db, Lock lock = Lock::Deferred);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool ok() const { return begun_; }
    bool commit();
    void rollback();

private:
    Database& db_;
    bool begun_ = false;
    bool done_ = false;
};

}  // namespace db
