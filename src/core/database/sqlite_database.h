#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

// One value as SQLite stores it: NULL, INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

inline bool isSqlNull(const SqlValue &v) { return std::holds_alternative<std::monostate>(v); }

// A failure reported by SQLite (or by the layer over it). `code` is SQLite's extended
// result code, 0 for failures found by the layer itself.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int code, const QString &message);
    int code() const { return m_code; }
    QString message() const { return m_message; }

private:
    int m_code;
    QString m_message;
};

// One value of a statement's current row. Asking it what it holds and reading it do not
// go back to the statement (nor take the connection's lock again); it is valid until the
// statement steps again or is reset.
class SqlCell {
public:
    explicit SqlCell(sqlite3_value *value) : m_value(value) {}
    bool isNull() const;
    qint64 int64() const;
    double real() const;
    // A NULL reads as the empty text, never a null QString.
    QString text() const;
    // Empty, but not null, for a NULL or an empty blob.
    QByteArray blob() const;

private:
    sqlite3_value *m_value;
};

// A prepared statement. Values are only ever bound, never spliced into the SQL text.
class Statement {
public:
    Statement(sqlite3 *db, sqlite3_stmt *stmt, QString sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Binds `values` to the parameters 1..n. The values must outlive the statement's run.
    void bind(const QList<SqlValue> &values) { bind(values.constData(), values.size()); }
    void bind(const SqlValue *values, qsizetype count);
    void bind(int index, const SqlValue &value); // index from 1
    // Advances to the next row; false when done. Throws DatabaseError on failure.
    bool step();
    void reset();
    // Forgets every bound value (a bound text or blob points into its caller's memory).
    void clearBindings();
    // True while a run has stepped it and has neither finished nor been reset.
    bool isBusy() const;
    const QString &sql() const { return m_sql; }

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    qint64 int64At(int column) const;
    double doubleAt(int column) const;
    QString textAt(int column) const;
    QByteArray blobAt(int column) const;
    SqlValue valueAt(int column) const;
    SqlCell cellAt(int column) const;

    // Binds, and when the scope ends (also after a failure) resets the statement and
    // forgets the values, which may not outlive the run.
    class Run {
    public:
        Run(Statement &s, const QList<SqlValue> &values) : m_s(s) { m_s.bind(values); }
        Run(Statement &s, const SqlValue *values, qsizetype count) : m_s(s) { m_s.bind(values, count); }
        ~Run() {
            m_s.reset();
            m_s.clearBindings();
        }
        Run(const Run &) = delete;
        Run &operator=(const Run &) = delete;
        bool step() { return m_s.step(); }
        Statement &operator*() { return m_s; }
        Statement *operator->() { return &m_s; }

    private:
        Statement &m_s;
    };

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
    QString m_sql;
};

// One SQLite connection to a private in-memory database. It opens itself at its first
// use. Prepared statements are cached by their SQL text for the life of the connection;
// a text run again while an earlier run of it is still being stepped (a query inside
// the loop over the same query) gets a statement of its own.
class Database {
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    sqlite3 *handle();
    bool isOpen() const { return m_db != nullptr; }

    // A cached statement for `sql` that no run is stepping, prepared when there is none.
    Statement &prepare(const QString &sql);
    // Runs one statement once, without caching it (schema statements).
    void execute(const QString &sql);
    // Runs `sql` with `args` and steps it to the end; returns sqlite3_changes.
    int run(const QString &sql, const QList<SqlValue> &args = {}) { return run(sql, args.constData(), args.size()); }
    int run(const QString &sql, const SqlValue *args, qsizetype count);

    qint64 lastInsertRowId();
    int changes();
    bool inTransaction();

private:
    sqlite3 *m_db = nullptr;
    QHash<QString, QList<Statement *>> m_cache;
};

[[noreturn]] void throwSqliteError(sqlite3 *db, int rc, const QString &context);
