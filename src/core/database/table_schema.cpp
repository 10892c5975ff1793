#include "core/database/table_schema.h"

#include "core/database/app_database.h"

#include <QStringList>

namespace {

QString quoted(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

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
    return {QLatin1Char('(') + a.sql + QStringLiteral(") AND (") + b.sql + QLatin1Char(')'), a.args + b.args};
}

SqlExpr operator||(const SqlExpr &a, const SqlExpr &b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return {QLatin1Char('(') + a.sql + QStringLiteral(") OR (") + b.sql + QLatin1Char(')'), a.args + b.args};
}

QString Column::quotedName() const { return quoted(name()); }

Column::Column(const ColumnDefinition *definition, QString qualifier)
    : m_definition(definition), m_qualifier(std::move(qualifier)),
      m_qualified(quoted(m_qualifier) + QLatin1Char('.') + quoted(QString::fromLatin1(definition->sqlName))),
      m_asc(m_qualified + QStringLiteral(" ASC")), m_desc(m_qualified + QStringLiteral(" DESC")) {}

SqlExpr Column::compare(const QString &op, SqlValue value) const { return {m_qualified + op, {std::move(value)}}; }

SqlExpr Column::in(QList<SqlValue> values) const {
    if (values.isEmpty()) return {QStringLiteral("0"), {}};
    QString marks;
    marks.reserve(values.size() * 3);
    for (int i = 0; i < values.size(); ++i) marks += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return {qualifiedName() + QStringLiteral(" IN (") + marks + QLatin1Char(')'), std::move(values)};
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

InvalidDataError::InvalidDataError(const QString &rowName, QList<QPair<QString, QString>> failures)
    : DatabaseError(0, describeFailures(rowName, failures)), m_failures(std::move(failures)) {}

bool RowReader::isNull(int i) const { return m_s.isNull(m_c[i]); }

void RowReader::requireValue(int i) const {
    if (m_c[i] < 0 || m_s.isNull(m_c[i]))
        throw DatabaseError(0,
                            QStringLiteral("%1.%2 is NULL or missing in the result row, but the column is not nullable")
                                .arg(m_t.actualTableName(), QString::fromLatin1(m_t.columnDefinition(i).sqlName)));
}

QString RowReader::text(int i) const {
    requireValue(i);
    return m_s.textAt(m_c[i]);
}
qint64 RowReader::integer(int i) const {
    requireValue(i);
    return m_s.int64At(m_c[i]);
}
double RowReader::real(int i) const {
    requireValue(i);
    return m_s.doubleAt(m_c[i]);
}
QDateTime RowReader::dateTime(int i) const {
    requireValue(i);
    return dateTimeFromSql(m_s.int64At(m_c[i]));
}
bool RowReader::boolean(int i) const {
    requireValue(i);
    return m_s.int64At(m_c[i]) != 0;
}
QByteArray RowReader::bytes(int i) const {
    requireValue(i);
    return m_s.blobAt(m_c[i]);
}

#define TESSARO_OPT_READ(Name, Type, Plain)                                                                            \
    std::optional<Type> RowReader::Name(int i) const {                                                                 \
        if (m_c[i] < 0 || isNull(i)) return std::nullopt;                                                              \
        return Plain(i);                                                                                               \
    }
TESSARO_OPT_READ(optText, QString, text)
TESSARO_OPT_READ(optInteger, qint64, integer)
TESSARO_OPT_READ(optReal, double, real)
TESSARO_OPT_READ(optDateTime, QDateTime, dateTime)
TESSARO_OPT_READ(optBoolean, bool, boolean)
TESSARO_OPT_READ(optBytes, QByteArray, bytes)
#undef TESSARO_OPT_READ

TableSchema::TableSchema(AppDatabase *db, DbTable id, const char *sqlName, const char *rowName,
                         std::span<const ColumnDefinition> definitions, int primaryKeyColumn, QString alias)
    : m_db(db), m_id(id), m_sqlName(sqlName), m_rowName(rowName), m_definitions(definitions),
      m_primaryKey(primaryKeyColumn), m_alias(std::move(alias)) {
    QStringList select;
    for (int i = 0; i < int(m_definitions.size()); ++i) {
        m_columns.append(col(i));
        select.append(m_columns.last().qualifiedName());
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

void TableSchema::checkOrThrow(const ColumnValues &values, bool isInserting) const {
    auto result = validateIntegrity(values, isInserting);
    if (!result.isValid()) throw InvalidDataError(rowName(), std::move(result.failures));
}

qint64 TableSchema::insertValues(const ColumnValues &values, InsertMode mode, const Column *conflictTarget) {
    checkOrThrow(values, true);
    Database &db = m_db->connection();
    quint64 mask = 0;
    QList<SqlValue> args;
    args.reserve(values.size());
    for (int i = 0; i < values.size(); ++i) {
        if (values[i]) {
            mask |= quint64(1) << i;
            args.append(*values[i]);
        }
    }
    // The statement text depends only on which columns are given (and the mode), so it
    // is built once per shape.
    int targetIndex = -1;
    if (conflictTarget) {
        for (int i = 0; i < int(m_definitions.size()); ++i)
            if (&m_definitions[size_t(i)] == &conflictTarget->definition()) targetIndex = i;
        if (targetIndex < 0)
            throw DatabaseError(0, QStringLiteral("conflict target is not a column of ") + actualTableName());
    }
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
        Statement::Run run(statement, args);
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
    if (sets.isEmpty()) return 0;
    QString sql = QStringLiteral("UPDATE ") + quoted(actualTableName()) + QStringLiteral(" SET ") +
                  sets.join(QStringLiteral(", "));
    if (!where.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + where.sql;
        args += where.args;
    }
    Database &db = m_db->connection();
    const int changed = db.run(sql, args);
    if (changed > 0) m_db->noteWrite(m_id);
    return changed;
}

int TableSchema::deleteWhere(const SqlExpr &where) {
    QString sql = QStringLiteral("DELETE FROM ") + quoted(actualTableName());
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.sql;
    Database &db = m_db->connection();
    const int changed = db.run(sql, where.args);
    if (changed > 0) m_db->noteWrite(m_id);
    return changed;
}

qint64 TableSchema::count(const SqlExpr &where) const {
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + quoted(actualTableName());
    if (m_alias.size()) sql += QStringLiteral(" AS ") + quoted(m_alias);
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.sql;
    Database &db = m_db->connection();
    Statement::Run run(db.prepare(sql), where.args);
    if (!run.step() || run->isNull(0)) return 0;
    return run->int64At(0);
}

Statement &TableSchema::idleStatement(Database &db, Statement &cached) {
    return cached.isBusy() ? db.prepare(cached.sql()) : cached;
}

Statement &TableSchema::selectStatement(const SqlExpr &where, const QList<OrderTerm> &order, qint64 limit,
                                        qint64 offset, QList<SqlValue> &args) const {
    Database &db = m_db->connection();
    const bool limited = limit >= 0 || offset > 0;
    args.reserve(where.args.size() + 2);
    args += where.args;
    if (limited) {
        args.append(limit);
        args.append(offset);
    }
    // The statement text depends only on the filter's text, the order and whether a limit
    // is given; values are bound.
    QString key;
    key.reserve(where.sql.size() + 64);
    key += where.sql;
    for (const auto &o : order) key += QLatin1Char('\x1f') + o.sql;
    if (limited) key += QLatin1Char('\x1e');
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
    m_selectCache.insert(key, &s);
    return s;
}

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

const int *TableSchema::identityIndexes() {
    static const int indexes[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    return indexes;
}
