/*
 * Wraps one SQLite connection and its prepared statements, and turns failed result codes into
 * DatabaseError. A call to run takes a statement from the cache through prepare, binds the
 * arguments, steps to the end and lets Statement::Run reset it, which frees it for the next call.
 * Texts and non-empty blobs are bound by pointer, so the arguments must live until that reset. The
 * cache owns the statements and the connection is opened by the first call that needs its handle.
 */
#include "core/database/sqlite_database.h"

#include <sqlite3.h>

DatabaseError::DatabaseError(int code, const QString &message)
    : std::runtime_error(message.toStdString()), m_code(code), m_message(message) {}

// With a connection, code and text come from its most recent error, so call this before anything
// else uses the connection; without one, only rc is described.
void throwSqliteError(sqlite3 *db, int rc, const QString &context) {
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty()) text += QStringLiteral(" (") + context + QStringLiteral(")");
    throw DatabaseError(code, text);
}

Statement::Statement(sqlite3 *db, sqlite3_stmt *stmt, QString sql) : m_db(db), m_stmt(stmt), m_sql(std::move(sql)) {}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

void Statement::bind(const SqlValue *values, qsizetype count) {
    // Parameters count from 1 and the array from 0, so values[0] goes to parameter 1.
    for (int i = 0; i < int(count); ++i) bind(i + 1, values[i]);
}

void Statement::bind(int index, const SqlValue &value) {
    int rc = SQLITE_OK;
    if (const auto *i = std::get_if<qint64>(&value)) {
        rc = sqlite3_bind_int64(m_stmt, index, *i);
    } else if (const auto *d = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(m_stmt, index, *d);
    } else if (const auto *s = std::get_if<QString>(&value)) {
        // A null QString is still the empty text, never SQL NULL.
        static const char16_t empty[1] = {0};
        const void *data = s->isNull() ? static_cast<const void *>(empty) : static_cast<const void *>(s->constData());
        // The length is in bytes, two for each UTF-16 unit: "abc" passes 6. SQLITE_STATIC makes
        // SQLite keep the pointer instead of a copy.
        rc = sqlite3_bind_text16(m_stmt, index, data, int(s->size() * 2), SQLITE_STATIC);
    } else if (const auto *b = std::get_if<QByteArray>(&value)) {
        // sqlite3_bind_blob binds NULL for a null pointer, so an empty array gets a zero blob.
        rc = b->isEmpty()
                 ? sqlite3_bind_zeroblob(m_stmt, index, 0)
                 : sqlite3_bind_blob64(m_stmt, index, b->constData(), sqlite3_uint64(b->size()), SQLITE_STATIC);
    } else {
        rc = sqlite3_bind_null(m_stmt, index);
    }
    if (rc != SQLITE_OK) throwSqliteError(m_db, rc, QStringLiteral("bind"));
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throwSqliteError(m_db, rc, QString::fromUtf8(sqlite3_sql(m_stmt)));
}

// The result is ignored because sqlite3_reset only repeats the failure of the last step, which
// step() has already thrown.
void Statement::reset() { sqlite3_reset(m_stmt); }

void Statement::clearBindings() { sqlite3_clear_bindings(m_stmt); }

bool Statement::isBusy() const { return sqlite3_stmt_busy(m_stmt) != 0; }

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }

QString Statement::columnName(int column) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, column)); }

bool Statement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

qint64 Statement::int64At(int column) const { return sqlite3_column_int64(m_stmt, column); }

double Statement::doubleAt(int column) const { return sqlite3_column_double(m_stmt, column); }

QString Statement::textAt(int column) const {
    const auto *data = static_cast<const char16_t *>(sqlite3_column_text16(m_stmt, column));
    // Ask for the length after the text: reading the text may convert the value to UTF-16, and the
    // count is that of the converted form. 6 bytes make 3 QChars.
    const int bytes = sqlite3_column_bytes16(m_stmt, column);
    if (!data) return QStringLiteral("");
    return QString(reinterpret_cast<const QChar *>(data), bytes / 2);
}

QByteArray Statement::blobAt(int column) const {
    const void *data = sqlite3_column_blob(m_stmt, column);
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    if (!data || bytes == 0) return QByteArray(""); // empty, but not null
    return QByteArray(static_cast<const char *>(data), bytes);
}

SqlValue Statement::valueAt(int column) const {
    // The type is read before the value, since a converting read would leave the reported type
    // undefined.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER: return int64At(column);
    case SQLITE_FLOAT: return doubleAt(column);
    case SQLITE_TEXT: return textAt(column);
    case SQLITE_BLOB: return blobAt(column);
    default: return std::monostate{};
    }
}

// The cell points into the current row and copies nothing.
SqlCell Statement::cellAt(int column) const { return SqlCell(sqlite3_column_value(m_stmt, column)); }

bool SqlCell::isNull() const { return sqlite3_value_type(m_value) == SQLITE_NULL; }

qint64 SqlCell::int64() const { return sqlite3_value_int64(m_value); }

double SqlCell::real() const { return sqlite3_value_double(m_value); }

QString SqlCell::text() const {
    const auto *data = static_cast<const char16_t *>(sqlite3_value_text16(m_value));
    if (!data) return QStringLiteral("");
    // The byte count is taken after the text read above, which may have converted the value.
    return QString(reinterpret_cast<const QChar *>(data), sqlite3_value_bytes16(m_value) / 2);
}

QByteArray SqlCell::blob() const {
    const void *data = sqlite3_value_blob(m_value);
    const int bytes = sqlite3_value_bytes(m_value);
    if (!data || bytes == 0) return QByteArray("");
    return QByteArray(static_cast<const char *>(data), bytes);
}

Database::Database() = default;

Database::~Database() {
    // Statements must be finalized before the close: sqlite3_close refuses with SQLITE_BUSY while
    // one remains, and the connection would stay open.
    for (const auto &statements : std::as_const(m_cache)) qDeleteAll(statements);
    m_cache.clear();
    if (m_db) sqlite3_close(m_db);
}

sqlite3 *Database::handle() {
    if (!m_db) {
        sqlite3 *db = nullptr;
        // Each ":memory:" connection has a database of its own, whose contents vanish when it
        // closes.
        const int rc =
            sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY, nullptr);
        if (rc != SQLITE_OK) {
            // A failed open can still hand back a connection that holds the message, so the text
            // is copied before the close. Closing a null pointer does nothing.
            QString text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
            sqlite3_close(db);
            throw DatabaseError(rc, text);
        }
        sqlite3_extended_result_codes(db, 1);
        // Stored only after a successful open, so a failed one is tried again at the next call.
        m_db = db;
    }
    return m_db;
}

Statement &Database::prepare(const QString &sql) {
    QList<Statement *> &statements = m_cache[sql];
    // If a loop over a query runs the same text again inside, the first statement is busy and a
    // second is prepared. Both stay in the list for later runs.
    for (Statement *s : std::as_const(statements))
        if (!s->isBusy()) return *s;
    sqlite3 *db = handle();
    sqlite3_stmt *stmt = nullptr;
    const int rc =
        sqlite3_prepare16_v3(db, sql.constData(), int(sql.size() * 2), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throwSqliteError(db, rc, sql);
    }
    auto *s = new Statement(db, stmt, sql);
    // Only a statement that compiled reaches the cache; a failed text leaves an empty list and is
    // compiled again next time.
    statements.append(s);
    return *s;
}

void Database::execute(const QString &sql) {
    sqlite3 *db = handle();
    const QByteArray utf8 = sql.toUtf8();
    char *error = nullptr;
    const int rc = sqlite3_exec(db, utf8.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        QString text = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        // SQLite allocated this message, so it must be released with sqlite3_free, after the copy
        // into text.
        sqlite3_free(error);
        throw DatabaseError(sqlite3_extended_errcode(db), text);
    }
}

int Database::run(const QString &sql, const SqlValue *args, qsizetype count) {
    Statement::Run r(prepare(sql), args, count);
    while (r.step()) {
    }
    // SQLite keeps the count of the last INSERT, UPDATE or DELETE, so after another kind of
    // statement this is still the older number.
    return changes();
}

qint64 Database::lastInsertRowId() { return sqlite3_last_insert_rowid(handle()); }

int Database::changes() { return sqlite3_changes(handle()); }

// Autocommit is off between BEGIN and its COMMIT or ROLLBACK. Testing m_db first avoids opening a
// connection just to answer.
bool Database::inTransaction() { return m_db && sqlite3_get_autocommit(m_db) == 0; }
