/*
 * Turns column definitions, filters and values into SQLite statements for one table, and result
 * cells back into typed values. Names go into the SQL text while row and filter values travel
 * beside it, so placeholders and arguments must keep the same order wherever fragments are
 * combined. Inserts and updates pass checkOrThrow before any SQL is built; inserts and selects
 * then reuse statements cached by shape. Writes are reported through noteWrite.
 */
#include "core/database/table_schema.h"

#include "core/database/app_database.h"

#include <QStringList>

#include <algorithm>

namespace {

QString quoted(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// The arguments of `a` come first because its text, and so its placeholders, stands first in the
// combined SQL; swapping them would bind values to the wrong columns.
SqlArgs joined(const SqlArgs &a, const SqlArgs &b) {
    SqlArgs out;
    out.reserve(a.size() + b.size());
    out.append(a.constData(), a.size());
    out.append(b.constData(), b.size());
    return out;
}

} // namespace

QString ColumnDefinition::sqlType() const {
    switch (kind) {
    case ColumnKind::Text: return QStringLiteral("TEXT");
    case ColumnKind::Real: return QStringLiteral("REAL");
    case ColumnKind::Bytes: return QStringLiteral("BLOB");
    case ColumnKind::Integer:
    case ColumnKind::DateTime:
    case ColumnKind::Boolean: return QStringLiteral("INTEGER");
    }
    return QStringLiteral("TEXT");
}

QString ColumnDefinition::sqlDefinition() const {
    const QString name = quoted(QString::fromLatin1(sqlName));
    // SQLite accepts AUTOINCREMENT only on an INTEGER PRIMARY KEY, so the key is declared here and
    // `kind`, `nullable`, `defaultSql` and `constraint` are ignored. createTableStatement leaves
    // out its own PRIMARY KEY clause for such a column, as a table may have just one.
    if (autoIncrement) return name + QStringLiteral(" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    QString out =
        name + QLatin1Char(' ') + sqlType() + (nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    if (defaultSql) out += QStringLiteral(" DEFAULT ") + QString::fromUtf8(defaultSql);
    if (constraint) out += QLatin1Char(' ') + QString::fromUtf8(constraint);
    return out;
}

SqlExpr operator&&(const SqlExpr &a, const SqlExpr &b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return {QLatin1Char('(') + a.sql + QStringLiteral(") AND (") + b.sql + QLatin1Char(')'), joined(a.args, b.args)};
}

SqlExpr operator||(const SqlExpr &a, const SqlExpr &b) {
    // As in the AND above, an empty side is dropped and the other returned unchanged. So `a ||
    // empty` filters by `a` alone, although an empty filter used by itself matches every row.
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return {QLatin1Char('(') + a.sql + QStringLiteral(") OR (") + b.sql + QLatin1Char(')'), joined(a.args, b.args)};
}

QString Column::quotedName() const { return quoted(name()); }

// Members are initialised in the order the class declares them, and the texts build on each other:
// the qualifier, then m_qualified, then the three derived from it. Reordering the declarations
// would read unset strings. The definition is kept by pointer and must outlive the column.
Column::Column(const ColumnDefinition *definition, QString qualifier)
    : m_definition(definition), m_qualifier(std::move(qualifier)),
      m_qualified(quoted(m_qualifier) + QLatin1Char('.') + quoted(QString::fromLatin1(definition->sqlName))),
      m_asc(m_qualified + QStringLiteral(" ASC")), m_desc(m_qualified + QStringLiteral(" DESC")),
      m_equals(m_qualified + QStringLiteral(" = ?")) {}

SqlExpr Column::compare(QString sql, SqlValue value) const {
    SqlExpr expr{std::move(sql), {}};
    expr.args.append(std::move(value));
    return expr;
}

SqlExpr Column::in(QList<SqlValue> values) const {
    // `IN` over no values must match nothing, so the filter is the constant 0. An empty expression
    // would match every row instead, which in deleteWhere would empty the table.
    if (values.isEmpty()) return {QStringLiteral("0"), {}};
    QString marks;
    marks.reserve(values.size() * 3);
    for (int i = 0; i < values.size(); ++i) marks += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return {qualifiedName() + QStringLiteral(" IN (") + marks + QLatin1Char(')'),
            SqlArgs(values.constBegin(), values.constEnd())};
}

SqlExpr Column::isNull() const { return {qualifiedName() + QStringLiteral(" IS NULL"), {}}; }

SqlExpr Column::isNotNull() const { return {qualifiedName() + QStringLiteral(" IS NOT NULL"), {}}; }

SqlExpr Column::like(const QString &pattern, QChar escape) const {
    if (escape.isNull()) return {qualifiedName() + QStringLiteral(" LIKE ?"), {pattern}};
    return {qualifiedName() + QStringLiteral(" LIKE ? ESCAPE ?"), {pattern, QString(escape)}};
}

namespace {
QString describeFailures(const QString &rowName, const QList<QPair<QString, QString>> &failures) {
    QString text = QStringLiteral("Invalid data: %1 cannot be written:").arg(rowName);
    for (const auto &f : failures) text += QStringLiteral("\n%1: %2").arg(f.first, f.second);
    return text;
}
} // namespace

// The base class is initialised before m_failures, so the message is built from the list before it
// is moved away.
InvalidDataError::InvalidDataError(const QString &rowName, QList<QPair<QString, QString>> failures)
    : DatabaseError(0, describeFailures(rowName, failures)), m_failures(std::move(failures)) {}

void RowReader::missing(int i) const {
    throw DatabaseError(0, QStringLiteral("%1.%2 is NULL or missing in the result row, but the column is not nullable")
                               .arg(m_t.actualTableName(), QString::fromLatin1(m_t.columnDefinition(i).sqlName)));
}

SqlCell RowReader::required(int i) const {
    // A negative index marks a column the result lacks, so it is tested before cellAt is called.
    // present() makes the same two tests but returns none.
    if (m_c[i] < 0) missing(i);
    const SqlCell cell = m_s.cellAt(m_c[i]);
    if (cell.isNull()) missing(i);
    return cell;
}

std::optional<SqlCell> RowReader::present(int i) const {
    if (m_c[i] < 0) return std::nullopt;
    const SqlCell cell = m_s.cellAt(m_c[i]);
    if (cell.isNull()) return std::nullopt;
    return cell;
}

QString RowReader::text(int i) const { return required(i).text(); }
qint64 RowReader::integer(int i) const { return required(i).int64(); }
double RowReader::real(int i) const { return required(i).real(); }
QDateTime RowReader::dateTime(int i) const { return dateTimeFromSql(required(i).int64()); }
bool RowReader::boolean(int i) const { return required(i).int64() != 0; }
QByteArray RowReader::bytes(int i) const { return required(i).blob(); }

// `Read` is an expression over the local `cell` and runs only once a value is known to exist, so
// NULL doesn't turn into 0, false or an empty string.
#define TESSARO_OPT_READ(Name, Type, Read)                                                                             \
    std::optional<Type> RowReader::Name(int i) const {                                                                 \
        const std::optional<SqlCell> cell = present(i);                                                                \
        if (!cell) return std::nullopt;                                                                                \
        return Read;                                                                                                   \
    }
TESSARO_OPT_READ(optText, QString, cell->text())
TESSARO_OPT_READ(optInteger, qint64, cell->int64())
TESSARO_OPT_READ(optReal, double, cell->real())
TESSARO_OPT_READ(optDateTime, QDateTime, dateTimeFromSql(cell->int64()))
TESSARO_OPT_READ(optBoolean, bool, cell->int64() != 0)
TESSARO_OPT_READ(optBytes, QByteArray, cell->blob())
#undef TESSARO_OPT_READ

TableSchema::TableSchema(AppDatabase *db, DbTable id, const char *sqlName, const char *rowName,
                         std::span<const ColumnDefinition> definitions, int primaryKeyColumn, QString alias)
    : m_db(db), m_id(id), m_sqlName(sqlName), m_rowName(rowName), m_definitions(definitions),
      m_primaryKey(primaryKeyColumn), m_alias(std::move(alias)) {
    QStringList select;
    for (int i = 0; i < int(m_definitions.size()); ++i) {
        // The column keeps a pointer into the definitions, so the array behind the span must live
        // as long as the table.
        m_columns.append(col(i));
        select.append(m_columns.last().qualifiedName());
        // Bit i stands for column i. With an auto-increment id, a NOT NULL name without default
        // and a nullable note, m_notNull is binary 011 and m_requiredOnInsert is 010, since SQLite
        // supplies the id.
        if (!m_definitions[size_t(i)].nullable) m_notNull |= quint64(1) << i;
        if (m_definitions[size_t(i)].requiredOnInsert()) m_requiredOnInsert |= quint64(1) << i;
    }
    m_selectList = select.join(QStringLiteral(", "));
}

QString TableSchema::createTableStatement() const {
    QStringList defs;
    for (const auto &s : m_definitions) defs.append(s.sqlDefinition());
    const ColumnDefinition &key = m_definitions[size_t(m_primaryKey)];
    if (!key.autoIncrement)
        defs.append(QStringLiteral("PRIMARY KEY (") + quoted(QString::fromLatin1(key.sqlName)) + QLatin1Char(')'));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(actualTableName()) + QStringLiteral(" (") +
           defs.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString TableSchema::addColumnStatement(const char *sqlName) const {
    for (const auto &s : m_definitions) {
        if (qstrcmp(s.sqlName, sqlName) == 0)
            return QStringLiteral("ALTER TABLE ") + quoted(actualTableName()) + QStringLiteral(" ADD COLUMN ") +
                   s.sqlDefinition();
    }
    throw DatabaseError(0, QStringLiteral("no column %1 in %2").arg(QString::fromLatin1(sqlName), actualTableName()));
}

// Goes through the definitions rather than the values, so slots past the end of `values` count as
// absent. An absent column fails only on insert and only when required; NULL in a non-nullable
// column fails on insert and update alike. Failures are collected instead of stopping at the
// first.
IntegrityResult TableSchema::validateIntegrity(const ColumnValues &values, bool isInserting) const {
    IntegrityResult result;
    for (int i = 0; i < int(m_definitions.size()); ++i) {
        const ColumnDefinition &s = m_definitions[size_t(i)];
        const bool given = i < values.size() && values[i].has_value();
        if (given) {
            if (!s.nullable && isSqlNull(*values[i]))
                result.failures.append({QString::fromLatin1(s.fieldName), QStringLiteral("must not be null")});
        } else if (isInserting && s.requiredOnInsert()) {
            result.failures.append({QString::fromLatin1(s.fieldName), QStringLiteral("is required")});
        }
    }
    return result;
}

// The check runs on bit masks so that sound values cost no string work; validateIntegrity runs
// only after a mask test fails, to name the fields. insertValues builds its cache key from the
// returned mask.
quint64 TableSchema::checkOrThrow(const ColumnValues &values, bool isInserting) const {
    quint64 given = 0;
    quint64 nulls = 0;
    const int n = int(std::min<qsizetype>(values.size(), qsizetype(m_definitions.size())));
    for (int i = 0; i < n; ++i) {
        if (!values[i]) continue;
        given |= quint64(1) << i;
        if (isSqlNull(*values[i])) nulls |= quint64(1) << i;
    }
    const bool sound = (nulls & m_notNull) == 0 && (!isInserting || (given & m_requiredOnInsert) == m_requiredOnInsert);
    if (!sound) {
        auto result = validateIntegrity(values, isInserting);
        if (!result.isValid()) throw InvalidDataError(rowName(), std::move(result.failures));
    }
    return given;
}

qint64 TableSchema::insertValues(const ColumnValues &values, InsertMode mode, const Column *conflictTarget) {
    const quint64 mask = checkOrThrow(values, true);
    Database &db = m_db->connection();
    // The statement text depends only on which columns are given (and the mode), so it
    // is built once per shape.
    int targetIndex = -1;
    if (conflictTarget) {
        for (int i = 0; i < int(m_definitions.size()); ++i)
            if (&m_definitions[size_t(i)] == &conflictTarget->definition()) targetIndex = i;
        if (targetIndex < 0)
            throw DatabaseError(0, QStringLiteral("conflict target is not a column of ") + actualTableName());
    }
    // Packs the shape into one number: given columns in the low bits, target index plus one from
    // bit 56, replace mode in bit 62. The plus one keeps a target of column 0 apart from no
    // target. Columns 1 and 2 with target 0 give 6 | 1 << 56. The parts stay separate only up to
    // 56 columns.
    const quint64 key = mask | (quint64(mode == InsertMode::InsertOrReplace) << 62) |
                        (conflictTarget ? (quint64(targetIndex + 1) << 56) : 0);
    auto it = m_insertSql.constFind(key);
    if (it == m_insertSql.constEnd()) {
        QStringList names;
        QStringList marks;
        QStringList updates;
        for (int i = 0; i < values.size(); ++i) {
            if (!values[i]) continue;
            const QString n = quoted(QString::fromLatin1(m_definitions[size_t(i)].sqlName));
            names.append(n);
            marks.append(QStringLiteral("?"));
            // `excluded` is the row the insert tried to write, so on a clash the existing row
            // takes the new values of the given columns only.
            updates.append(n + QStringLiteral(" = \"excluded\".") + n);
        }
        QString sql = mode == InsertMode::InsertOrReplace ? QStringLiteral("INSERT OR REPLACE INTO ")
                                                          : QStringLiteral("INSERT INTO ");
        sql += quoted(actualTableName());
        if (names.isEmpty())
            sql += QStringLiteral(" DEFAULT VALUES");
        else
            sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                   marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        // An update leaves SQLite's last inserted row id as it was, so the upsert names
        // the row it wrote itself.
        if (conflictTarget && !updates.isEmpty()) {
            sql += QStringLiteral(" ON CONFLICT(") + conflictTarget->quotedName() + QStringLiteral(") DO UPDATE SET ") +
                   updates.join(QStringLiteral(", ")) + QStringLiteral(" RETURNING rowid");
        }
        it = m_insertSql.insert(key, &db.prepare(sql));
    }
    Statement &statement = idleStatement(db, **it);
    std::optional<qint64> written;
    {
        Statement::Run run(statement, nullptr, 0);
        int index = 0;
        // Tests whether the slot is filled, not its value: a present NULL is bound too. Slots
        // absent, "a", NULL become placeholder 1 = "a" and 2 = NULL, in the order `marks` was
        // built.
        for (const auto &value : values)
            if (value) statement.bind(++index, *value);
        // Only the upsert returns a row, its rowid; a plain insert leaves `written` empty and
        // lastInsertRowId serves instead.
        while (run.step())
            if (!written) written = run->int64At(0);
    }
    const qint64 id = written ? *written : db.lastInsertRowId();
    m_db->noteWrite(m_id);
    return id;
}

int TableSchema::updateValues(const ColumnValues &values, const SqlExpr &where) {
    checkOrThrow(values, false);
    QStringList sets;
    QList<SqlValue> args;
    for (int i = 0; i < values.size(); ++i) {
        if (!values[i]) continue;
        sets.append(quoted(QString::fromLatin1(m_definitions[size_t(i)].sqlName)) + QStringLiteral(" = ?"));
        args.append(*values[i]);
    }
    // `UPDATE ... SET` with nothing to set isn't valid SQL, so this ends before the connection is
    // used.
    if (sets.isEmpty()) return 0;
    QString sql = QStringLiteral("UPDATE ") + quoted(actualTableName()) + QStringLiteral(" SET ") +
                  sets.join(QStringLiteral(", "));
    if (!where.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + where.sql;
        // Filter values follow the SET values because WHERE comes last in the text. Setting two
        // columns where id is 7 binds the two new values, then 7.
        for (const SqlValue &value : where.args) args.append(value);
    }
    Database &db = m_db->connection();
    const int changed = db.run(sql, args);
    if (changed > 0) m_db->noteWrite(m_id);
    return changed;
}

// The statement names the table without AS, so the filter must use columns of an instance without
// an alias; the same holds for updateValues.
int TableSchema::deleteWhere(const SqlExpr &where) {
    QString sql = QStringLiteral("DELETE FROM ") + quoted(actualTableName());
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.sql;
    Database &db = m_db->connection();
    const int changed = db.run(sql, where.args.constData(), where.args.size());
    if (changed > 0) m_db->noteWrite(m_id);
    return changed;
}

qint64 TableSchema::count(const SqlExpr &where) const {
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + quoted(actualTableName());
    if (m_alias.size()) sql += QStringLiteral(" AS ") + quoted(m_alias);
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.sql;
    Database &db = m_db->connection();
    Statement::Run run(db.prepare(sql), where.args.constData(), where.args.size());
    if (!run.step() || run->isNull(0)) return 0;
    return run->int64At(0);
}

// A select's row callback may run the same query again while the outer run is still stepping.
// Rebinding that statement would disturb the outer run, so a busy one is swapped for another
// prepared from the same text.
Statement &TableSchema::idleStatement(Database &db, Statement &cached) {
    return cached.isBusy() ? db.prepare(cached.sql()) : cached;
}

// Placeholders count from 1 and the filter's come first: with two filter values the limit goes to
// 3 and the offset to 4. SQLite reads a negative limit as no limit, which is what an offset
// without a limit uses.
void TableSchema::bindLimit(Statement &s, qsizetype after, qint64 limit, qint64 offset) {
    s.bind(int(after) + 1, SqlValue(limit));
    s.bind(int(after) + 2, SqlValue(offset));
}

Statement &TableSchema::selectStatement(const SqlExpr &where, const QList<OrderTerm> &order, bool limited) const {
    Database &db = m_db->connection();
    // Values are bound, so the text depends only on the shape.
    SelectShape key{where.sql, order, limited};
    if (auto it = m_selectCache.constFind(key); it != m_selectCache.constEnd()) return idleStatement(db, **it);

    QString sql = QStringLiteral("SELECT ") + m_selectList + QStringLiteral(" FROM ") + quoted(actualTableName());
    if (m_alias.size()) sql += QStringLiteral(" AS ") + quoted(m_alias);
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.sql;
    if (!order.isEmpty()) {
        sql += QStringLiteral(" ORDER BY ");
        for (int i = 0; i < order.size(); ++i) sql += (i ? QStringLiteral(", ") : QString()) + order[i].sql;
    }
    if (limited) sql += QStringLiteral(" LIMIT ? OFFSET ?");
    Statement &s = db.prepare(sql);
    m_selectCache.insert(std::move(key), &s);
    return s;
}

// Finds columns by name where the result's order isn't known, as in a join. With prefix `t`,
// column `id` is sought as `t.id`. The first match wins when a name repeats, and a column that
// isn't found stays at -1, which RowReader treats as missing.
QVarLengthArray<int, 16> TableSchema::columnIndexes(const Statement &s, const QString &prefix) const {
    QVarLengthArray<int, 16> idx(int(m_definitions.size()));
    for (int i = 0; i < idx.size(); ++i) idx[i] = -1;
    const int n = s.columnCount();
    for (int c = 0; c < n; ++c) {
        const QString name = s.columnName(c);
        for (int i = 0; i < idx.size(); ++i) {
            const QString want =
                prefix.isEmpty() ? QString::fromLatin1(m_definitions[size_t(i)].sqlName)
                                 : prefix + QLatin1Char('.') + QString::fromLatin1(m_definitions[size_t(i)].sqlName);
            if (idx[i] < 0 && name == want) idx[i] = c;
        }
    }
    return idx;
}

// In this table's own selects the list follows declaration order, so result position i is column i
// and no names need comparing. The array covers 32 columns; a table read through selectEach may
// not have more.
const int *TableSchema::identityIndexes() {
    static const int indexes[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    return indexes;
}
