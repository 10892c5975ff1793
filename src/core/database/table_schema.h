#pragma once

#include "core/database/sql_values.h"
#include "core/database/sqlite_database.h"

#include <QFlags>
#include <QList>
#include <QPair>
#include <QString>
#include <QVarLengthArray>

#include <optional>
#include <span>

class AppDatabase;

// The eight tables of an account's database, as flags for change notifications.
enum class DbTable : quint32 {
    LocalTransactions = 1u << 0,
    LocalInstallments = 1u << 1,
    LocalInstallmentPayments = 1u << 2,
    LocalBankSmsReceipts = 1u << 3,
    LocalProducts = 1u << 4,
    Contacts = 1u << 5,
    OfflineActionsQueue = 1u << 6,
    UserSettings = 1u << 7,
};
Q_DECLARE_FLAGS(DbTables, DbTable)
Q_DECLARE_OPERATORS_FOR_FLAGS(DbTables)

enum class ColumnKind { Text, Integer, Real, DateTime, Boolean, Bytes };

// The definition of one column as it is created.
struct ColumnDefinition {
    const char *sqlName;
    const char *fieldName;
    ColumnKind kind;
    bool nullable;
    const char *defaultSql = nullptr; // an SQL literal, or none
    const char *constraint = nullptr; // e.g. UNIQUE, a REFERENCES or CHECK clause
    bool autoIncrement = false;

    bool requiredOnInsert() const { return !nullable && !defaultSql && !autoIncrement; }
    QString sqlType() const;
    QString sqlDefinition() const; // the column's part of CREATE TABLE / ADD COLUMN
};

// The values to write, one slot per column in declaration order: absent (left out),
// or present (SQL NULL when the value is std::monostate).
using ColumnValues = QVarLengthArray<std::optional<SqlValue>, 16>;

// The values of a filter, kept beside it (a filter on a column or two holds them in place).
using SqlArgs = QVarLengthArray<SqlValue, 2>;

// A fragment of SQL naming only columns and tables, with its values bound separately.
struct SqlExpr {
    QString sql;
    SqlArgs args;
    bool isEmpty() const { return sql.isEmpty(); }
};
SqlExpr operator&&(const SqlExpr &a, const SqlExpr &b);
SqlExpr operator||(const SqlExpr &a, const SqlExpr &b);

struct OrderTerm {
    QString sql;
    bool operator==(const OrderTerm &other) const = default;
};

// A column object: the column of one table instance (qualified by the table's name or
// its alias in expressions).
class Column {
public:
    Column(const ColumnDefinition *definition, QString qualifier);

    const ColumnDefinition &definition() const { return *m_definition; }
    QString name() const { return QString::fromLatin1(m_definition->sqlName); }
    QString fieldName() const { return QString::fromLatin1(m_definition->fieldName); }
    QString tableName() const { return m_qualifier; }
    QString quotedName() const;
    const QString &qualifiedName() const { return m_qualified; }

    template<typename T>
    SqlExpr equals(const T &v) const {
        return compare(m_equals, toSql(v));
    }
    template<typename T>
    SqlExpr notEquals(const T &v) const {
        return compare(m_qualified + QStringLiteral(" <> ?"), toSql(v));
    }
    template<typename T>
    SqlExpr isSmallerThan(const T &v) const {
        return compare(m_qualified + QStringLiteral(" < ?"), toSql(v));
    }
    template<typename T>
    SqlExpr isBiggerThan(const T &v) const {
        return compare(m_qualified + QStringLiteral(" > ?"), toSql(v));
    }
    template<typename T>
    SqlExpr isIn(const QList<T> &values) const {
        return in(toSqlList(values));
    }
    SqlExpr isNull() const;
    SqlExpr isNotNull() const;
    // LIKE with the pattern bound; `escape` names the escape character of the pattern.
    SqlExpr like(const QString &pattern, QChar escape = QChar()) const;

    OrderTerm asc() const { return {m_asc}; }
    OrderTerm desc() const { return {m_desc}; }

private:
    // The comparison `sql` (this column, an operator, one placeholder) with its value.
    SqlExpr compare(QString sql, SqlValue value) const;
    SqlExpr in(QList<SqlValue> values) const;

    const ColumnDefinition *m_definition;
    QString m_qualifier;
    QString m_qualified;
    QString m_asc;
    QString m_desc;
    QString m_equals;
};

// A refused write: names the row and each failing field with its reason.
class InvalidDataError : public DatabaseError {
public:
    InvalidDataError(const QString &rowName, QList<QPair<QString, QString>> failures);
    const QList<QPair<QString, QString>> &failures() const { return m_failures; }

private:
    QList<QPair<QString, QString>> m_failures;
};

// The result of an integrity check: one (field, reason) entry per failing column.
struct IntegrityResult {
    QList<QPair<QString, QString>> failures;
    bool isValid() const { return failures.isEmpty(); }
};

enum class InsertMode { Insert, InsertOrReplace };

class TableSchema;

// Reads one result row for a table's row mapping; every non-null read of NULL fails.
class RowReader {
public:
    RowReader(const Statement &s, const TableSchema &table, const int *columns) : m_s(s), m_t(table), m_c(columns) {}

    QString text(int i) const;
    qint64 integer(int i) const;
    double real(int i) const;
    QDateTime dateTime(int i) const;
    bool boolean(int i) const;
    QByteArray bytes(int i) const;
    std::optional<QString> optText(int i) const;
    std::optional<qint64> optInteger(int i) const;
    std::optional<double> optReal(int i) const;
    std::optional<QDateTime> optDateTime(int i) const;
    std::optional<bool> optBoolean(int i) const;
    std::optional<QByteArray> optBytes(int i) const;

private:
    // The column's value; a missing column or a NULL fails.
    SqlCell required(int i) const;
    // The column's value, or none for a missing column or a NULL.
    std::optional<SqlCell> present(int i) const;
    [[noreturn]] void missing(int i) const;

    const Statement &m_s;
    const TableSchema &m_t;
    const int *m_c;
};

// One table of an account's database: its columns, how it is created, the integrity
// check of values before they are written, and the statements on it.
class TableSchema {
public:
    TableSchema(AppDatabase *db, DbTable id, const char *sqlName, const char *rowName,
                std::span<const ColumnDefinition> definitions, int primaryKeyColumn, QString alias);
    virtual ~TableSchema() = default;

    AppDatabase *database() const { return m_db; }
    DbTable tableId() const { return m_id; }
    QString actualTableName() const { return QString::fromLatin1(m_sqlName); }
    QString aliasedName() const { return m_alias.isEmpty() ? actualTableName() : m_alias; }
    QString rowName() const { return QString::fromLatin1(m_rowName); }
    const QList<Column> &columns() const { return m_columns; }
    QList<Column> primaryKey() const { return {m_columns[m_primaryKey]}; }
    int columnCount() const { return int(m_definitions.size()); }
    const ColumnDefinition &columnDefinition(int i) const { return m_definitions[size_t(i)]; }

    QString createTableStatement() const;
    QString addColumnStatement(const char *sqlName) const;

    IntegrityResult validateIntegrity(const ColumnValues &values, bool isInserting) const;

    // Deletes the rows matching `where` (every row for an empty expression); returns the count.
    int deleteWhere(const SqlExpr &where);
    int deleteAll() { return deleteWhere({}); }
    qint64 count(const SqlExpr &where = {}) const;

protected:
    qint64 insertValues(const ColumnValues &values, InsertMode mode, const Column *conflictTarget);
    int updateValues(const ColumnValues &values, const SqlExpr &where);
    // The select's statement, columns first in declaration order; `where`'s values are bound
    // first, then the limit and offset when there are any.
    Statement &selectStatement(const SqlExpr &where, const QList<OrderTerm> &order, bool limited) const;
    static void bindLimit(Statement &s, qsizetype after, qint64 limit, qint64 offset);
    // Result-column indexes of this table's columns named prefix.column (or column).
    QVarLengthArray<int, 16> columnIndexes(const Statement &s, const QString &prefix) const;
    static const int *identityIndexes();
    // `cached`, or another statement of its text while a run is still stepping it.
    static Statement &idleStatement(Database &db, Statement &cached);
    Column col(int i) const { return Column(&m_definitions[size_t(i)], aliasedName()); }

private:
    // Throws InvalidDataError naming every failing field; the mask of the columns given.
    quint64 checkOrThrow(const ColumnValues &values, bool isInserting) const;

    AppDatabase *m_db;
    DbTable m_id;
    const char *m_sqlName;
    const char *m_rowName;
    std::span<const ColumnDefinition> m_definitions;
    int m_primaryKey;
    QString m_alias;
    quint64 m_notNull = 0;          // columns that never hold NULL
    quint64 m_requiredOnInsert = 0; // columns an insert must give
    QList<Column> m_columns;
    QString m_selectList;
    mutable QHash<quint64, Statement *> m_insertSql; // statements owned by the connection
    // What a select's text depends on: the filter's text, the order and whether a limit is given.
    struct SelectShape {
        QString where;
        QList<OrderTerm> order;
        bool limited = false;
        bool operator==(const SelectShape &other) const = default;
    };
    friend size_t qHash(const SelectShape &shape, size_t seed) {
        size_t h = qHash(shape.where, seed) ^ size_t(shape.limited);
        for (const OrderTerm &o : shape.order) h = h * 31 + qHash(o.sql, seed);
        return h;
    }
    mutable QHash<SelectShape, Statement *> m_selectCache; // statements owned by the connection
};

// A table with its row record and companion types.
template<typename Row, typename Companion>
class Table : public TableSchema {
public:
    using RowType = Row;
    using CompanionType = Companion;
    using TableSchema::TableSchema;

    // Inserts the row or companion; returns the new row's id (SQLite's row id).
    template<typename Values>
    qint64 insert(const Values &values, InsertMode mode = InsertMode::Insert) {
        return insertValues(values.toColumns(), mode, nullptr);
    }
    // Inserts, or on a clash of `target` updates the clashing row with the columns given.
    template<typename Values>
    qint64 insertOnConflictUpdate(const Values &values, const Column &target) {
        return insertValues(values.toColumns(), InsertMode::Insert, &target);
    }
    // Writes the companion's present columns to the rows matching `where`; returns the count.
    int update(const Companion &values, const SqlExpr &where) { return updateValues(values.toColumns(), where); }

    QList<Row> select(const SqlExpr &where = {}, const QList<OrderTerm> &order = {}, qint64 limit = -1,
                      qint64 offset = 0) const {
        QList<Row> rows;
        selectEach(
            where, order, [&rows](Row &&row) { rows.append(std::move(row)); }, limit, offset);
        return rows;
    }
    // Hands each matching row to `onRow` as it is read (no list is built).
    template<typename F>
    void selectEach(const SqlExpr &where, const QList<OrderTerm> &order, F &&onRow, qint64 limit = -1,
                    qint64 offset = 0) const {
        const bool limited = limit >= 0 || offset > 0;
        Statement &s = selectStatement(where, order, limited);
        Statement::Run run(s, where.args.constData(), where.args.size());
        if (limited) bindLimit(s, where.args.size(), limit, offset);
        while (run.step()) onRow(Row::read(RowReader(s, *this, identityIndexes())));
    }
    // The first row of that order, or none.
    std::optional<Row> selectFirst(const SqlExpr &where, const QList<OrderTerm> &order = {}) const {
        std::optional<Row> first;
        selectEach(
            where, order, [&first](Row &&row) { first.emplace(std::move(row)); }, 1);
        return first;
    }
    // The only matching row, or none; more than one matching row is an error.
    std::optional<Row> selectSingleOrNull(const SqlExpr &where) const {
        std::optional<Row> only;
        int count = 0;
        selectEach(
            where, {},
            [&](Row &&row) {
                if (++count == 1) only.emplace(std::move(row));
            },
            2);
        if (count > 1) throw DatabaseError(0, QStringLiteral("more than one %1 row matches").arg(actualTableName()));
        return only;
    }

    // Builds the row record from the current row of `s`; with a prefix the columns are
    // looked up as prefix.column (a join naming this table).
    Row map(const Statement &s, const QString &prefix = {}) const {
        const auto idx = columnIndexes(s, prefix);
        return Row::read(RowReader(s, *this, idx.constData()));
    }
};
