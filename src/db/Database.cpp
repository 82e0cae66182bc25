/*
 * Wraps the SQLite C API in Qt types and C++ ownership. A Database owns one connection handle:
 * open() sets it up, close() rolls back any open transaction before releasing it, and the
 * destructor calls close(). A Statement compiles SQL against that handle, binds QVariants, steps,
 * and turns each result row into a Row; all Rows from one Statement share a single vector of
 * column names. Transaction issues BEGIN on construction and rolls back when it is destroyed
 * unless commit() succeeded. Call open() before any query, since Statement throws on a null
 * handle.
 */
#include "db/Database.h"

#include <sqlite3.h>

#include <utility>

namespace db {

namespace {

// casefold(text): the text with letter case folded as the program's own
// comparisons that ignore case fold it (SQLite's lower() and NOCASE fold
// only ASCII letters).
void caseFold(sqlite3_context* context, int, sqlite3_value** argv)
{
    // A NULL argument gives a NULL result, as SQLite's own text functions do.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    // Calling sqlite3_value_bytes after sqlite3_value_text gives the byte length of the UTF-8
    // form, so the text is not cut at an embedded NUL.
    const QByteArray folded = QString::fromUtf8(text, sqlite3_value_bytes(argv[0])).toCaseFolded().toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because `folded` is destroyed on return.
    sqlite3_result_text(context, folded.constData(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

}  // namespace

int Row::indexOf(const QString& name) const
{
    // A default-constructed Row has no names, so every lookup by name fails.
    if (!names_)
        return -1;
    // This is a linear scan, and the first match wins. With two columns both named "id" from a
    // join, index 0 is returned.
    for (size_t i = 0; i < names_->size(); ++i)
        if ((*names_)[i].compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

const QVariant& Row::value(const QString& name) const
{
    const int i = indexOf(name);
    if (i < 0)
        throw Error("no column " + name.toStdString());
    return values_[static_cast<size_t>(i)];
}

const QVariant& Row::value(int index) const
{
    if (index < 0 || index >= columnCount())
        throw Error("column index out of range");
    return values_[static_cast<size_t>(index)];
}

bool Row::truth(const QString& name) const
{
    const QVariant& v = value(name);
    if (v.isNull())
        return false;
    // Text is trimmed, then read as a number unless it is "true". " 2.5 " gives true; "yes" reads
    // as 0 and gives false.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            return true;
        return s.toDouble() != 0.0;
    }
    return v.toDouble() != 0.0;
}

Statement::Statement(sqlite3* handle, const QString& sql) : db_(handle)
{
    if (!db_)
        throw Error("database not open");
    const QByteArray text = sql.toUtf8();
    // Only the first statement in `sql` is compiled; the tail pointer is not asked for.
    if (sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &stmt_, nullptr)
        != SQLITE_OK) {
        const std::string msg = sqlite3_errmsg(db_);
        // Finalizing a null statement does nothing, so this holds whether or not prepare produced
        // one.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw Error(msg + " in: " + text.toStdString());
    }
    // A successful prepare leaves stmt_ null when the SQL is only blanks or comments.
    if (!stmt_)
        throw Error("empty statement");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    // Both a null QVariant and an invalid (default-constructed) QVariant bind as SQL NULL.
    if (value.isNull() || !value.isValid()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt_, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
            rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt_, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob64(stmt_, index, b.constData(), static_cast<sqlite3_uint64>(b.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Every other type, such as QString or QDate, binds as its toString() text.
            const QByteArray t = value.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt_, index, t.constData(), static_cast<sqlite3_uint64>(t.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throw Error(std::string("bind failed: ") + sqlite3_errmsg(db_));
    return *this;
}

Statement& Statement::bindAll(std::initializer_list<QVariant> values)
{
    // SQLite numbers parameters from 1. A list of two values binds ?1 and ?2.
    int i = 1;
    for (const QVariant& v : values)
        bind(i++, v);
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // A busy database after the timeout, a constraint failure and any other error all throw here.
    throw Error(sqlite3_errmsg(db_));
}

void Statement::reset() { sqlite3_reset(stmt_); }
void Statement::clearBindings() { sqlite3_clear_bindings(stmt_); }
int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

QString Statement::columnName(int i) const
{
    return QString::fromUtf8(sqlite3_column_name(stmt_, i));
}

QVariant Statement::column(int i) const
{
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_column_int64(stmt_, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, i));
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(stmt_, i)));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
        return QVariant(QByteArray(p, sqlite3_column_bytes(stmt_, i)));
    }
    default:
        // SQLITE_NULL gives an invalid QVariant, whose isNull() is true.
        return QVariant();
    }
}

Row Statement::row() const
{
    const int n = columnCount();
    // Names are read once per Statement and then shared. A query of 1000 rows keeps one names
    // vector, not 1000.
    if (!names_) {
        auto names = std::make_shared<std::vector<QString>>();
        names->reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            names->push_back(columnName(i));
        names_ = std::move(names);
    }
    std::vector<QVariant> values;
    values.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        values.push_back(column(i));
    return Row(names_, std::move(values));
}

Database::~Database() { close(); }

// `other` is left with a null handle, so its destructor closes nothing.
Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), path_(std::move(other.path_)), error_(std::move(other.error_))
{
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        // The current connection is closed first so that its handle is not lost.
        close();
        db_ = std::exchange(other.db_, nullptr);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool Database::open(const QString& path, bool create, bool wal)
{
    close();
    error_.clear();
    path_ = path;
    // NOMUTEX leaves the connection unserialized, which fits the one-thread-per-Database rule.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &h, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, and that handle must still be
        // closed. A null handle means allocation failed.
        error_ = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("out of memory");
        sqlite3_close(h);
        return false;
    }
    db_ = h;
    // A locked database is retried for up to 5000 ms before a statement fails with busy.
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_create_function(db_, "casefold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, caseFold, nullptr, nullptr);
    // A file that is not a database only shows itself on the first read.
    if (!exec(wal ? QStringLiteral("PRAGMA journal_mode=WAL") : QStringLiteral("PRAGMA schema_version"))) {
        const QString why = error_;
        close();
        error_ = why;
        return false;
    }
    // Under WAL this keeps every commit atomic and the file sound; only the
    // last commits before a power cut may be lost, and each commit skips a
    // disk sync.
    if (wal)
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    return true;
}

void Database::close()
{
    if (db_) {
        // An unfinished transaction is rolled back explicitly so that close never keeps half-done
        // work.
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // sqlite3_close_v2 delays the real close until every outstanding Statement has been
        // finalized.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool Database::exec(const QString& sql)
{
    if (!db_) {
        error_ = QStringLiteral("database not open");
        return false;
    }
    char* msg = nullptr;
    // sqlite3_exec runs the statements in order and stops at the first error. The statements
    // before it stay applied.
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
        // `msg` is allocated by SQLite and must be released with sqlite3_free.
        error_ = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db_));
        sqlite3_free(msg);
        return false;
    }
    return true;
}

bool Database::exec(const QString& sql, std::initializer_list<QVariant> values)
{
    // Errors thrown by Statement, including "database not open", become a false return with
    // error() set.
    try {
        Statement st(db_, sql);
        st.bindAll(values);
        // Any result rows are stepped through and discarded, so the statement always runs to
        // completion.
        while (st.step()) {
        }
        return true;
    } catch (const Error& e) {
        error_ = QString::fromUtf8(e.what());
        return false;
    }
}

Rows Database::query(const QString& sql, std::initializer_list<QVariant> values)
{
    // Unlike exec, this throws db::Error instead of returning false.
    Statement st(db_, sql);
    st.bindAll(values);
    Rows rows;
    while (st.step())
        rows.push_back(st.row());
    return rows;
}

Row Database::first(const QString& sql, std::initializer_list<QVariant> values)
{
    Statement st(db_, sql);
    st.bindAll(values);
    if (st.step())
        return st.row();
    return Row();
}

std::unique_ptr<Statement> Database::prepare(const QString& sql)
{
    return std::make_unique<Statement>(db_, sql);
}

// Each of these accessors returns 0 or false while the database is closed.
qint64 Database::lastInsertId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }
int Database::changes() const { return db_ ? sqlite3_changes(db_) : 0; }
bool Database::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

Transaction::Transaction(Database& db, Lock lock) : db_(db)
{
    // BEGIN fails inside a transaction that is already open. begun_ then stays false, and commit()
    // and rollback() leave the outer transaction alone.
    begun_ = db_.exec(lock == Lock::Immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN TRANSACTION"));
}

Transaction::~Transaction()
{
    if (begun_ && !done_)
        rollback();
}

bool Transaction::commit()
{
    if (!begun_ || done_)
        return false;
    // A failed COMMIT, for example one that stays busy, is rolled back so that no transaction
    // stays open.
    if (!db_.exec(QStringLiteral("COMMIT"))) {
        rollback();
        return false;
    }
    done_ = true;
    return true;
}

void Transaction::rollback()
{
    if (begun_ && !done_) {
        // SQLite can roll back on its own after some errors. Checking first avoids a ROLLBACK that
        // has nothing to roll back.
        if (db_.inTransaction())
            db_.exec(QStringLiteral("ROLLBACK"));
        // done_ is set even if ROLLBACK failed, so the destructor never tries again.
        done_ = true;
    }
}

}  // namespace db
