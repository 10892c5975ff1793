#include "features/seller/data/transaction_import_parser.h"

#include "core/async/clock.h"
#include "core/exceptions/app_exceptions.h"
#include "core/export/csv_line.h"
#include "core/validation/persian_digits.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

// An amount as read: a number, or unreadable because it carries a minus sign.
struct AmountReading {
    double value = 0;
    bool negative = false;
};

bool isMinusSign(QChar c) {
    switch (c.unicode()) {
    case u'-':   // hyphen-minus
    case 0x2212: // minus sign
    case 0xFE63: // small hyphen-minus
    case 0xFF0D: // full-width hyphen-minus
        return true;
    default: return false;
    }
}

AmountReading readAmount(const QString &text) {
    const QString normalised = normalisePersianDigits(text);
    QString kept;
    kept.reserve(normalised.size());
    for (const QChar c : normalised) {
        if (isMinusSign(c)) return {0, true};
        if (c == QChar(0x066B))
            kept.append(u'.'); // Arabic decimal separator
        else if ((c >= u'0' && c <= u'9') || c == u'.')
            kept.append(c);
    }
    bool ok = false;
    const double value = kept.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return {};
    return {value, false};
}

std::optional<int> readInteger(const QString &text) {
    const QString digits = asciiDigitsOnly(text);
    if (digits.isEmpty()) return std::nullopt;
    bool ok = false;
    const int value = digits.toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// An ISO 8601 calendar date, with or without dashes, optionally with a time of day after
// "T" or a blank and a zone ("Z" or an offset); without a zone it is local time.
std::optional<QDateTime> readDate(const QString &text) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-?(\\d\\d)-?(\\d\\d)"
                       "(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                       "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid()) return std::nullopt;
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).toInt();
    const int millis = match.captured(7).left(3).leftJustified(3, u'0').toInt();
    const QTime time(hour, minute, second, millis);
    if (!time.isValid()) return std::nullopt;
    if (match.captured(8).isEmpty()) return QDateTime(date, time);
    int offsetSeconds = 0;
    if (!match.captured(9).isEmpty()) {
        const int hours = match.captured(10).toInt();
        const int minutes = match.captured(11).toInt();
        if (hours > 23 || minutes > 59) return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60 * (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone(offsetSeconds)).toLocalTime();
}

TransactionType readType(const QString &text) {
    const QString t = text.trimmed().toLower();
    return t == QLatin1String("credit") || t == QLatin1String("bastankar") ? TransactionType::credit
                                                                           : TransactionType::debit;
}

void orderByNumber(QList<ImportedInstallmentDraft> &installments) {
    std::stable_sort(
        installments.begin(), installments.end(),
        [](const ImportedInstallmentDraft &a, const ImportedInstallmentDraft &b) { return a.number < b.number; });
}

void checkLength(qsizetype length) {
    if (length > TransactionImportParser::kMaxInputLength) throw StateError(QStringLiteral("import_too_large"));
}

// ---- CSV ----

// One data row paired with the header's column names.
class CsvRow {
public:
    CsvRow(const QHash<QString, qsizetype> &columns, QStringList cells)
        : m_columns(columns), m_cells(std::move(cells)) {}

    // The first non-empty cell of the listed columns; empty when none has one.
    QString first(std::initializer_list<const char *> names) const {
        for (const char *name : names) {
            const auto it = m_columns.constFind(QLatin1String(name));
            if (it == m_columns.constEnd() || it.value() >= m_cells.size()) continue;
            const QString cell = m_cells.at(it.value());
            if (!cell.isEmpty()) return cell;
        }
        return {};
    }

private:
    const QHash<QString, qsizetype> &m_columns;
    QStringList m_cells;
};

QStringList importParserTrimmedCells(QStringList cells) {
    for (QString &cell : cells) cell = cell.trimmed();
    return cells;
}

struct CsvGroup {
    ImportedTransactionDraft draft;
    bool hasDate = false;
    int line = 0; // the line of its first row, from 1
};

// ---- JSON ----

// A member's value as text: numbers in plain decimal notation, texts as they are, true and
// false as words; absent, null, blank and nested values give none.
std::optional<QString> jsonText(const QJsonObject &object, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        const QJsonValue v = object.value(QLatin1String(key));
        QString text;
        if (v.isString())
            text = v.toString();
        else if (v.isDouble())
            text = QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
        else if (v.isBool())
            text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        text = text.trimmed();
        if (!text.isEmpty()) return text;
    }
    return std::nullopt;
}

// Reads one transaction object; none when an amount in it is negative.
std::optional<ImportedTransactionDraft> readJsonTransaction(const QJsonObject &object, const QDateTime &now) {
    ImportedTransactionDraft draft;
    if (const auto amount = jsonText(object, {"amount", "amount_toman", "amount_tomans"})) {
        const AmountReading reading = readAmount(*amount);
        if (reading.negative) return std::nullopt;
        draft.amount = reading.value;
    }
    std::optional<QDateTime> date;
    if (const auto text = jsonText(object, {"transaction_date", "date", "created_at"})) date = readDate(*text);
    draft.date = date.value_or(now);
    if (const auto type = jsonText(object, {"type", "transaction_type"})) draft.type = readType(*type);
    if (const auto kind = jsonText(object, {"business_type", "category", "kind"}))
        draft.businessType = TransactionBusinessTypeX::fromWire(*kind);
    draft.description = jsonText(object, {"description", "note"});

    const QJsonArray installments = object.value(QLatin1String("installments")).toArray();
    for (qsizetype i = 0; i < installments.size(); ++i) {
        if (!installments.at(i).isObject()) continue;
        const QJsonObject item = installments.at(i).toObject();
        ImportedInstallmentDraft installment;
        std::optional<int> number;
        if (const auto text = jsonText(item, {"number", "installment_number"})) number = readInteger(*text);
        installment.number = number.value_or(int(i) + 1);
        if (const auto amount = jsonText(item, {"amount", "amount_toman"})) {
            const AmountReading reading = readAmount(*amount);
            if (reading.negative) return std::nullopt;
            installment.amount = reading.value;
        }
        std::optional<QDateTime> due;
        if (const auto text = jsonText(item, {"due_date", "date"})) due = readDate(*text);
        installment.dueDate = due.value_or(now);
        if (installment.amount > 0) draft.installments.append(installment);
    }
    orderByNumber(draft.installments);
    return draft;
}

// The document of a JSON text; scalars (which the document type cannot hold) are told
// apart from text that is not JSON at all.
QJsonDocument decodeJson(const QString &text) {
    QJsonParseError error;
    const QByteArray utf8 = text.toUtf8();
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::NoError) return document;
    QJsonParseError wrappedError;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + utf8 + ']', &wrappedError);
    if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        throw FormatError(QStringLiteral("expected object or array"));
    throw FormatError(error.errorString());
}

} // namespace

TransactionImportResult TransactionImportParser::readCsv(const QString &text) {
    checkLength(text.size());
    TransactionImportResult result;
    const QList<CsvRecord> records = readCsvRecords(text);
    if (records.isEmpty()) return result;
    if (records.first().unterminated) {
        result.skipped.append({1, ImportSkipReason::unclosedQuote});
        return result;
    }
    QHash<QString, qsizetype> columns;
    const QStringList header = records.first().cells;
    for (qsizetype i = 0; i < header.size(); ++i) columns.insert(header.at(i).trimmed().toLower(), i); // later wins

    const QDateTime now = Clock::instance().now();
    QList<QString> order;
    QHash<QString, CsvGroup> groups;
    for (qsizetype index = 1; index < records.size(); ++index) {
        const CsvRecord &record = records.at(index);
        if (record.isBlank()) continue;
        if (record.unterminated) {
            result.skipped.append({record.line, ImportSkipReason::unclosedQuote});
            continue;
        }
        const CsvRow row(columns, importParserTrimmedCells(record.cells));

        const AmountReading amount = readAmount(row.first({"amount", "amount_toman", "tx_amount"}));
        const AmountReading installmentAmount =
            readAmount(row.first({"installment_amount", "amount_installment", "amount"}));
        if (amount.negative || installmentAmount.negative) {
            result.skipped.append({record.line, ImportSkipReason::negativeAmount});
            continue;
        }

        // Written references and rows without one never share a group.
        const QString reference = row.first({"transaction_ref", "tx_ref", "tx_id"});
        const QString key =
            reference.isEmpty() ? QStringLiteral("row:%1").arg(index) : QStringLiteral("ref:") + reference;
        if (!groups.contains(key)) order.append(key);
        CsvGroup &group = groups[key];
        if (group.line == 0) group.line = record.line;
        ImportedTransactionDraft &draft = group.draft;

        draft.type = readType(row.first({"type", "transaction_type"}));
        if (!(draft.amount > 0) && amount.value > 0) draft.amount = amount.value;
        if (const QString kind = row.first({"business_type", "category"}); !kind.isEmpty())
            draft.businessType = TransactionBusinessTypeX::fromWire(kind);
        if (const QString note = row.first({"description", "note"}); !note.isEmpty()) draft.description = note;
        if (!group.hasDate) {
            if (const auto date = readDate(row.first({"transaction_date", "date"}))) {
                draft.date = *date;
                group.hasDate = true;
            }
        }
        if (installmentAmount.value > 0) {
            const auto number = readInteger(row.first({"installment_number", "number"}));
            const auto due = readDate(row.first({"due_date", "installment_due_date"}));
            draft.installments.append(
                {number.value_or(int(draft.installments.size()) + 1), installmentAmount.value, due.value_or(now)});
        }
    }

    for (const QString &key : std::as_const(order)) {
        CsvGroup &group = groups[key];
        orderByNumber(group.draft.installments);
        if (!group.hasDate) group.draft.date = now;
        if (group.draft.amount > 0) {
            result.drafts.append(group.draft);
            result.positions.append(group.line);
        } else {
            result.skipped.append({group.line, ImportSkipReason::noAmount});
        }
    }
    std::stable_sort(result.skipped.begin(), result.skipped.end(),
                     [](const ImportSkippedEntry &a, const ImportSkippedEntry &b) { return a.position < b.position; });
    return result;
}

TransactionImportResult TransactionImportParser::readJson(const QString &text) {
    checkLength(text.size());
    TransactionImportResult result;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return result;
    const QJsonDocument document = decodeJson(trimmed);
    const QDateTime now = Clock::instance().now();
    const auto take = [&](const QJsonObject &object, int position) {
        if (auto draft = readJsonTransaction(object, now)) {
            result.drafts.append(std::move(*draft));
            result.positions.append(position);
        } else
            result.skipped.append({position, ImportSkipReason::negativeAmount});
    };
    if (document.isObject()) {
        take(document.object(), 1);
        return result;
    }
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (array.at(i).isObject()) take(array.at(i).toObject(), int(i) + 1);
    }
    return result;
}

QList<ImportedTransactionDraft> TransactionImportParser::parseCsv(const QString &text) { return readCsv(text).drafts; }

QList<ImportedTransactionDraft> TransactionImportParser::parseJson(const QString &text) {
    return readJson(text).drafts;
}

QString TransactionImportParser::readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw StateError(QStringLiteral("import_file_unreadable"));
    if (file.size() > kMaxInputLength) throw StateError(QStringLiteral("import_too_large"));
    // A file that grows (or a device without a size) is still never read past the limit.
    const QByteArray bytes = file.read(kMaxInputLength + 1);
    if (bytes.size() > kMaxInputLength) throw StateError(QStringLiteral("import_too_large"));
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}
