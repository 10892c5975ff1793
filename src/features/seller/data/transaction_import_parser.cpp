#include "features/seller/data/transaction_import_parser.h"

#include "core/async/clock.h"
#include "core/exceptions/app_exceptions.h"
#include "core/export/csv_line.h"
#include "core/utils/jalali_date.h"
#include "core/validation/persian_digits.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

// An amount as read: a number, or unreadable (a minus sign, a text that reads as more than
// one number, an amount written in Rials).
struct AmountReading {
    double value = 0;
    bool negative = false;
    bool unreadable = false;
    bool rials = false;
    // The text holds a digit: one without any reads as 0, though something was written.
    bool digits = false;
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

// A word of the text that names the Rial: "ریال" (with the Persian or the Arabic yeh), "rial",
// "rials" or "IRR", in any case. Such an amount is ten times the Toman it may be taken for.
bool namesRials(const QString &text) {
    const auto isRialWord = [](const QString &word) {
        static const QStringList kRialWords{QStringLiteral("ریال"), QStringLiteral("ريال"), QStringLiteral("rial"),
                                            QStringLiteral("rials"), QStringLiteral("irr")};
        return kRialWords.contains(word.toLower());
    };
    QString word;
    for (const QChar c : text) {
        if (c.isLetter()) {
            word.append(c);
            continue;
        }
        if (isRialWord(word)) return true;
        word.clear();
    }
    return isRialWord(word);
}

// Between its first digit and its last, an amount holds digits, grouped by three with ",",
// "٬" or "،" or not at all, and at most one decimal point: digits on both sides of anything
// else (1200000;1403, 1 200 000, 12-500) would join into a number nobody wrote.
bool digitsReadAsOneNumber(const QString &normalised) {
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < normalised.size(); ++i) {
        if (normalised.at(i) >= u'0' && normalised.at(i) <= u'9') {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first < 0) return true;
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[0-9]+|[0-9]{1,3}(?:,[0-9]{3})+|[0-9]{1,3}(?:\\x{066C}[0-9]{3})+|"
                       "[0-9]{1,3}(?:\\x{060C}[0-9]{3})+)(?:[.\\x{066B}][0-9]+)*$"));
    return pattern.match(normalised.mid(first, last - first + 1)).hasMatch();
}

// An amount of a transaction or of an installment, one reading for both. Digits and the
// decimal point ("." or "٫") are kept, and the words around them (a unit: "تومان") are
// dropped; Persian and Arabic-Indic digits read as digits. Two points (1.000.000,
// ۱٫۰۰۰٫۰۰۰) cannot be read, nor can one point before exactly three digits in a text (1.000
// is a thousand where a dot groups thousands, one where it is the decimal point); a JSON
// number has no such doubt (`writtenAsNumber`). Nor can digits that other characters split
// (digitsReadAsOneNumber), nor a number beyond what a double holds exactly. An amount in
// Rials is never read as Toman (namesRials).
AmountReading readAmount(const QString &text, bool writtenAsNumber = false) {
    const QString normalised = normalisePersianDigits(text);
    const bool digits =
        std::any_of(normalised.cbegin(), normalised.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (namesRials(normalised)) return {.rials = true, .digits = digits};
    if (std::any_of(normalised.cbegin(), normalised.cend(), isMinusSign)) return {.negative = true, .digits = digits};
    if (!digitsReadAsOneNumber(normalised)) return {.unreadable = true, .digits = digits};
    QString kept;
    kept.reserve(normalised.size());
    for (const QChar c : normalised) {
        if (c == QChar(0x066B))
            kept.append(u'.'); // Arabic decimal separator
        else if ((c >= u'0' && c <= u'9') || c == u'.')
            kept.append(c);
    }
    const qsizetype point = kept.indexOf(u'.');
    if (point >= 0 && kept.indexOf(u'.', point + 1) >= 0) return {.unreadable = true, .digits = digits};
    if (point >= 0 && !writtenAsNumber && kept.size() - point - 1 == 3) return {.unreadable = true, .digits = digits};
    bool ok = false;
    const double value = kept.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return {.digits = digits};
    // Beyond 2^53 a double, as amounts are kept, no longer holds every whole number.
    constexpr double kLargestExactAmount = double(qint64(1) << 53);
    if (value > kLargestExactAmount) return {.unreadable = true, .digits = digits};
    return {.value = value, .digits = digits};
}

// Why an installment's amount cell leaves its sale out; none when it is read.
std::optional<ImportSkipReason> installmentAmountFault(const AmountReading &reading) {
    if (reading.negative) return ImportSkipReason::negativeAmount;
    if (reading.rials) return ImportSkipReason::rialAmount;
    // Written, yet no number: never read as "no installment".
    if (reading.unreadable || !reading.digits) return ImportSkipReason::unreadableInstallmentAmount;
    return std::nullopt;
}

std::optional<int> readInteger(const QString &text) {
    const QString digits = asciiDigitsOnly(text);
    if (digits.isEmpty()) return std::nullopt;
    bool ok = false;
    const int value = digits.toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// A calendar date, year first: ISO 8601 (with or without dashes) or with slashes (1405/4/6),
// in ASCII, Persian or Arabic-Indic digits, optionally with a time of day after "T" or a
// blank and a zone ("Z" or an offset); without a zone it is local time. A year below 1700
// is a Jalali year, as the application shows dates: no sale is dated that far back.
std::optional<QDateTime> readDate(const QString &text) {
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})(?:-?([0-9]{2})-?([0-9]{2})|/([0-9]{1,2})/([0-9]{1,2}))"
                       "(?:[T ]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
                       "( ?[zZ]| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
    const auto match = pattern.match(normalisePersianDigits(text).trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const int year = match.captured(1).toInt();
    const bool slashes = match.captured(2).isEmpty();
    const int month = match.captured(slashes ? 4 : 2).toInt();
    const int day = match.captured(slashes ? 5 : 3).toInt();
    constexpr int kFirstGregorianYear = 1700;
    QDate date;
    if (year < kFirstGregorianYear) {
        const std::optional<JalaliDate> jalali = JalaliDate::fromParts(year, month, day);
        if (!jalali) return std::nullopt;
        date = jalali->toDate();
    } else {
        date = QDate(year, month, day);
    }
    if (!date.isValid()) return std::nullopt;
    const int hour = match.captured(6).toInt();
    const int minute = match.captured(7).toInt();
    const int second = match.captured(8).toInt();
    const int millis = match.captured(9).left(3).leftJustified(3, u'0').toInt();
    const QTime time(hour, minute, second, millis);
    if (!time.isValid()) return std::nullopt;
    if (match.captured(10).isEmpty()) return QDateTime(date, time);
    int offsetSeconds = 0;
    if (!match.captured(11).isEmpty()) {
        const int hours = match.captured(12).toInt();
        const int minutes = match.captured(13).toInt();
        if (hours > 23 || minutes > 59) return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60 * (match.captured(11) == QLatin1String("-") ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone(offsetSeconds)).toLocalTime();
}

// "credit" and "bastankar" are credit, "debit" is debit, in any case; other words are none.
std::optional<TransactionType> readType(const QString &text) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("credit") || t == QLatin1String("bastankar")) return TransactionType::credit;
    if (t == QLatin1String("debit")) return TransactionType::debit;
    return std::nullopt;
}

// An installment read without a due date is due on its transaction's date.
void dueOnTheTransactionDate(ImportedTransactionDraft &draft) {
    for (ImportedInstallmentDraft &installment : draft.installments)
        if (!installment.dueDate.isValid()) installment.dueDate = draft.date;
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

// Whether a row with more cells than the header's `width` cannot be read by its columns: it
// can when every cell beyond the header is empty (editors and some exports end each row with
// a separator), unless an amount column holds one to three digits and the next cell begins
// with three more: an unquoted thousands separator split that amount, and the empty cells at
// the row's end took the shift.
bool beyondTheHeader(const QStringList &cells, qsizetype width, const QHash<QString, qsizetype> &columns) {
    if (cells.size() <= width) return false;
    for (qsizetype i = width; i < cells.size(); ++i)
        if (!cells.at(i).trimmed().isEmpty()) return true;
    static const QRegularExpression firstGroup(QStringLiteral("^[0-9]{1,3}$"));
    static const QRegularExpression nextGroup(QStringLiteral("^[0-9]{3}(?![0-9])"));
    for (const char *name : {"amount", "amount_toman", "tx_amount", "installment_amount", "amount_installment"}) {
        const qsizetype column = columns.value(QLatin1String(name), -1);
        if (column < 0 || column + 1 >= cells.size()) continue;
        if (firstGroup.match(normalisePersianDigits(cells.at(column).trimmed())).hasMatch() &&
            nextGroup.match(normalisePersianDigits(cells.at(column + 1).trimmed())).hasMatch())
            return true;
    }
    return false;
}

struct CsvGroup {
    ImportedTransactionDraft draft;
    std::optional<TransactionType> type; // as the first row with a type gave it
    bool hasDate = false;
    bool leftOut = false; // a cell of some row cannot be read as written
    int line = 0;         // the line of its first row, from 1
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

// True when the first member of `keys` that jsonText reads is a JSON number.
bool jsonNumber(const QJsonObject &object, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        const QJsonValue v = object.value(QLatin1String(key));
        if (v.isDouble()) return true;
        if (v.isString() && !v.toString().trimmed().isEmpty()) return false;
        if (v.isBool()) return false;
    }
    return false;
}

// Reads the transaction object at `position`; none, with the reasons added to `skipped`,
// when an amount in it is negative or cannot be read, or a date or type in it cannot be read.
std::optional<ImportedTransactionDraft> readJsonTransaction(const QJsonObject &object, int position,
                                                            const QDateTime &now, QList<ImportSkippedEntry> &skipped) {
    ImportedTransactionDraft draft;
    bool leftOut = false;
    const auto leaveOut = [&](ImportSkipReason reason, const QString &cell) {
        skipped.append({position, reason, 0, cell});
        leftOut = true;
    };
    if (const auto amount = jsonText(object, {"amount", "amount_toman", "amount_tomans"})) {
        const AmountReading reading =
            readAmount(*amount, jsonNumber(object, {"amount", "amount_toman", "amount_tomans"}));
        if (reading.negative) {
            skipped.append({position, ImportSkipReason::negativeAmount});
            return std::nullopt;
        }
        if (reading.rials)
            leaveOut(ImportSkipReason::rialAmount, *amount);
        else if (reading.unreadable)
            leaveOut(ImportSkipReason::unreadableAmount, *amount);
        else
            draft.amount = reading.value;
    }
    draft.date = now;
    if (const auto text = jsonText(object, {"transaction_date", "date", "created_at"})) {
        if (const auto date = readDate(*text))
            draft.date = *date;
        else
            leaveOut(ImportSkipReason::unreadableDate, *text);
    }
    if (const auto text = jsonText(object, {"type", "transaction_type"})) {
        if (const auto type = readType(*text))
            draft.type = *type;
        else
            leaveOut(ImportSkipReason::unreadableType, *text);
    }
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
            const AmountReading reading = readAmount(*amount, jsonNumber(item, {"amount", "amount_toman"}));
            if (reading.negative) {
                skipped.append({position, ImportSkipReason::negativeAmount});
                return std::nullopt;
            }
            // Written but unreadable: the sale is left out, never saved with another schedule.
            if (const std::optional<ImportSkipReason> fault = installmentAmountFault(reading)) {
                leaveOut(*fault, *amount);
                continue;
            }
            installment.amount = reading.value;
        }
        if (!(installment.amount > 0)) continue;
        if (const auto text = jsonText(item, {"due_date", "date"})) {
            if (const auto due = readDate(*text))
                installment.dueDate = *due;
            else
                leaveOut(ImportSkipReason::unreadableDueDate, *text);
        }
        draft.installments.append(installment);
    }
    if (leftOut) return std::nullopt;
    dueOnTheTransactionDate(draft);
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

// The Windows Persian/Arabic code page (windows-1256): the characters of bytes 0x80 to 0xFF;
// bytes below 0x80 are ASCII.
constexpr char16_t kWindows1256High[128] = {
    0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0679, 0x2039, 0x0152,
    0x0686, 0x0698, 0x0688, 0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x06A9, 0x2122,
    0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA, 0x00A0, 0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F, 0x06C1,
    0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627, 0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D,
    0x062E, 0x062F, 0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7, 0x0637, 0x0638, 0x0639,
    0x063A, 0x0640, 0x0641, 0x0642, 0x0643, 0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A, 0x00EE, 0x00EF, 0x064B, 0x064C, 0x064D, 0x064E, 0x00F4,
    0x064F, 0x0650, 0x00F7, 0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2,
};

// The bytes read in windows-1256; none when they hold a control character other than tab
// and line ends (a binary file, UTF-16 text), which no sales sheet has.
std::optional<QString> readWindows1256(const QByteArray &bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (b >= 0x80) {
            text.append(QChar(kWindows1256High[b - 0x80]));
            continue;
        }
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F) return std::nullopt;
        text.append(QChar(b));
    }
    return text;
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
    const auto hasColumn = [&](std::initializer_list<const char *> names) {
        return std::any_of(names.begin(), names.end(),
                           [&](const char *name) { return columns.contains(QLatin1String(name)); });
    };
    // Without an amount column no row can be read: the header itself is at fault (another
    // separator, header words in another language, a file without a header).
    if (!hasColumn({"amount", "amount_toman", "tx_amount"})) {
        result.skipped.append(
            {records.first().line, ImportSkipReason::unknownColumns, 0, header.join(QLatin1Char(','))});
        return result;
    }
    // With an installment amount column, a row's installment is that cell alone (a blank one
    // on the sale's own row carries none); without one, a row's amount is also its installment.
    const bool installmentColumn = hasColumn({"installment_amount", "amount_installment"});

    const QDateTime now = Clock::instance().now();
    QList<QString> order;
    QHash<QString, CsvGroup> groups;
    // Rows with something beyond the header: which cell is which cannot be told.
    QList<CsvRecord> wideRows;
    for (qsizetype index = 1; index < records.size(); ++index) {
        const CsvRecord &record = records.at(index);
        if (record.isBlank()) continue;
        if (record.unterminated) {
            result.skipped.append({record.line, ImportSkipReason::unclosedQuote});
            continue;
        }
        if (beyondTheHeader(record.cells, header.size(), columns)) {
            wideRows.append({importParserTrimmedCells(record.cells), record.line});
            continue;
        }
        const CsvRow row(columns, importParserTrimmedCells(record.cells.mid(0, header.size())));

        // Written references and rows without one never share a group.
        const QString reference = row.first({"transaction_ref", "tx_ref", "tx_id"});
        const QString amountCell = row.first({"amount", "amount_toman", "tx_amount"});
        const AmountReading amount = readAmount(amountCell);
        if (amount.negative && reference.isEmpty()) {
            // The row is its whole transaction.
            result.skipped.append({record.line, ImportSkipReason::negativeAmount});
            continue;
        }

        const QString key =
            reference.isEmpty() ? QStringLiteral("row:%1").arg(index) : QStringLiteral("ref:") + reference;
        if (!groups.contains(key)) order.append(key);
        CsvGroup &group = groups[key];
        if (group.line == 0) group.line = record.line;
        ImportedTransactionDraft &draft = group.draft;
        // A cell that cannot be read as written leaves the whole transaction out.
        const auto leaveOut = [&](ImportSkipReason reason, const QString &cell) {
            result.skipped.append({record.line, reason, group.line, cell});
            group.leftOut = true;
        };
        if (amount.negative) {
            leaveOut(ImportSkipReason::negativeAmount, QString());
            continue;
        }
        if (amount.rials)
            leaveOut(ImportSkipReason::rialAmount, amountCell);
        else if (amount.unreadable)
            leaveOut(ImportSkipReason::unreadableAmount, amountCell);

        if (const QString cell = row.first({"type", "transaction_type"}); !cell.isEmpty()) {
            const std::optional<TransactionType> type = readType(cell);
            if (!type)
                leaveOut(ImportSkipReason::unreadableType, cell);
            else if (group.type && *group.type != *type)
                leaveOut(ImportSkipReason::typeChanges, cell);
            else
                group.type = type;
        }
        if (!(draft.amount > 0) && amount.value > 0) draft.amount = amount.value;
        if (const QString kind = row.first({"business_type", "category"}); !kind.isEmpty())
            draft.businessType = TransactionBusinessTypeX::fromWire(kind);
        if (const QString note = row.first({"description", "note"}); !note.isEmpty()) draft.description = note;
        if (const QString cell = row.first({"transaction_date", "date"}); !cell.isEmpty()) {
            const std::optional<QDateTime> date = readDate(cell);
            if (!date) {
                leaveOut(ImportSkipReason::unreadableDate, cell);
            } else if (!group.hasDate) {
                draft.date = *date;
                group.hasDate = true;
            }
        }

        double installmentAmount = 0;
        if (installmentColumn) {
            // A blank cell carries no installment.
            if (const QString cell = row.first({"installment_amount", "amount_installment"}); !cell.isEmpty()) {
                const AmountReading reading = readAmount(cell);
                if (const std::optional<ImportSkipReason> fault = installmentAmountFault(reading))
                    leaveOut(*fault, *fault == ImportSkipReason::negativeAmount ? QString() : cell);
                else
                    installmentAmount = reading.value;
            }
        } else {
            installmentAmount = readAmount(row.first({"amount"})).value;
        }
        if (installmentAmount > 0) {
            const auto number = readInteger(row.first({"installment_number", "number"}));
            QDateTime due; // none yet: due on the transaction's date
            if (const QString cell = row.first({"due_date", "installment_due_date"}); !cell.isEmpty()) {
                if (const std::optional<QDateTime> read = readDate(cell))
                    due = *read;
                else
                    leaveOut(ImportSkipReason::unreadableDueDate, cell);
            }
            draft.installments.append({number.value_or(int(draft.installments.size()) + 1), installmentAmount, due});
        }
    }

    // A row with something beyond the header is read by no column: it is left out, and so is every
    // transaction whose reference stands in one of its cells (the row may have been one of
    // its installments).
    const bool referenced = hasColumn({"transaction_ref", "tx_ref", "tx_id"});
    for (const CsvRecord &wide : std::as_const(wideRows)) {
        const QString written = wide.cells.join(QLatin1Char(','));
        bool named = false;
        for (const QString &key : std::as_const(order)) {
            if (!referenced || !key.startsWith(QLatin1String("ref:")) || !wide.cells.contains(key.mid(4))) continue;
            CsvGroup &group = groups[key];
            group.leftOut = true;
            result.skipped.append({wide.line, ImportSkipReason::tooManyCells, group.line, written});
            named = true;
        }
        if (!named) result.skipped.append({wide.line, ImportSkipReason::tooManyCells, 0, written});
    }

    for (const QString &key : std::as_const(order)) {
        CsvGroup &group = groups[key];
        if (group.leftOut) continue; // reported by the rows at fault
        group.draft.type = group.type.value_or(TransactionType::debit);
        if (!group.hasDate) group.draft.date = now;
        dueOnTheTransactionDate(group.draft);
        orderByNumber(group.draft.installments);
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
        if (auto draft = readJsonTransaction(object, position, now, result.skipped)) {
            result.drafts.append(std::move(*draft));
            result.positions.append(position);
        }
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

std::optional<QString> TransactionImportParser::decodeFileText(const QByteArray &bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        return text;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) return std::nullopt; // marked UTF-8, yet it is not
    return readWindows1256(bytes);
}

QString TransactionImportParser::readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw StateError(QStringLiteral("import_file_unreadable"));
    if (file.size() > kMaxInputLength) throw StateError(QStringLiteral("import_too_large"));
    // A file that grows (or a device without a size) is still never read past the limit.
    const QByteArray bytes = file.read(kMaxInputLength + 1);
    if (bytes.size() > kMaxInputLength) throw StateError(QStringLiteral("import_too_large"));
    std::optional<QString> text = decodeFileText(bytes);
    if (!text) throw StateError(QStringLiteral("import_file_not_text"));
    return std::move(*text);
}
