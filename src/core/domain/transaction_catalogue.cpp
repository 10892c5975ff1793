/*
 * Translates transaction types, payment methods, goods lines and payment records between their
 * wire form and the app's, reduces payment records to one per installment and steps Jalali due
 * dates. The wire carries whole rials while the structs hold Toman, so amounts are multiplied or
 * divided by 10 at this border. Missing fields and unknown words fall back to defaults when read.
 * Records read by fromJson can still share an installment number until dedupeInstallmentPayments
 * picks among them.
 */
#include "core/domain/transaction_catalogue.h"

#include "core/async/clock.h"
#include "core/exceptions/app_exceptions.h"
#include "core/files/attachment_file_ids.h"
#include "core/utils/json_fields.h"
#include "core/utils/safe_numeric.h"

#include <QHash>

#include <algorithm>

using namespace json_fields;

QString toWire(TransactionBusinessType type) {
    switch (type) {
    case TransactionBusinessType::goods: return QStringLiteral("goods");
    case TransactionBusinessType::service: return QStringLiteral("service");
    case TransactionBusinessType::loanGiven: return QStringLiteral("loan_given");
    case TransactionBusinessType::loanTaken: return QStringLiteral("loan_taken");
    case TransactionBusinessType::salary: return QStringLiteral("salary");
    case TransactionBusinessType::rent: return QStringLiteral("rent");
    case TransactionBusinessType::other: return QStringLiteral("other");
    }
    // Reached only by a value outside the enumeration. It is the same default as fromWire's, so
    // writing and reading agree on goods.
    return QStringLiteral("goods");
}

QString businessTypeLabel(TransactionBusinessType type) {
    switch (type) {
    case TransactionBusinessType::goods: return QStringLiteral("خرید کالا");
    case TransactionBusinessType::service: return QStringLiteral("خرید خدمت");
    case TransactionBusinessType::loanGiven: return QStringLiteral("قرض دادن");
    case TransactionBusinessType::loanTaken: return QStringLiteral("وام / قرض گرفتن");
    case TransactionBusinessType::salary: return QStringLiteral("پرداخت حقوق");
    case TransactionBusinessType::rent: return QStringLiteral("اجاره / رهن");
    case TransactionBusinessType::other: return QStringLiteral("سایر");
    }
    // Unlike toWire, an out-of-range value gets no label here instead of passing for goods.
    return {};
}

// The match respects case: " rent " gives rent, but "Rent" falls through to goods.
TransactionBusinessType TransactionBusinessTypeX::fromWire(const QString &text) {
    const QString s = text.trimmed();
    if (s == QLatin1String("service")) return TransactionBusinessType::service;
    if (s == QLatin1String("loan_given")) return TransactionBusinessType::loanGiven;
    if (s == QLatin1String("loan_taken")) return TransactionBusinessType::loanTaken;
    if (s == QLatin1String("salary")) return TransactionBusinessType::salary;
    if (s == QLatin1String("rent")) return TransactionBusinessType::rent;
    if (s == QLatin1String("other")) return TransactionBusinessType::other;
    return TransactionBusinessType::goods;
}

bool TransactionBusinessTypeX::usesDetailNote(TransactionBusinessType type) {
    return type != TransactionBusinessType::goods;
}

QString toWire(PaymentMethod method) {
    switch (method) {
    case PaymentMethod::cardToCard: return QStringLiteral("card_to_card");
    case PaymentMethod::paya: return QStringLiteral("paya");
    case PaymentMethod::satna: return QStringLiteral("satna");
    case PaymentMethod::cheque: return QStringLiteral("cheque");
    case PaymentMethod::cash: return QStringLiteral("cash");
    case PaymentMethod::pos: return QStringLiteral("pos");
    case PaymentMethod::other: return QStringLiteral("other");
    }
    // As with the business types, the fallback word equals the default that
    // PaymentMethodX::fromWire uses.
    return QStringLiteral("card_to_card");
}

QString paymentMethodLabel(PaymentMethod method) {
    switch (method) {
    case PaymentMethod::cardToCard: return QStringLiteral("کارت به کارت");
    case PaymentMethod::paya: return QStringLiteral("پایا");
    case PaymentMethod::satna: return QStringLiteral("ساتنا");
    case PaymentMethod::cheque: return QStringLiteral("چک");
    case PaymentMethod::cash: return QStringLiteral("نقدی");
    case PaymentMethod::pos: return QStringLiteral("کارتخوان");
    case PaymentMethod::other: return QStringLiteral("سایر");
    }
    return {};
}

const QList<DeclaredPaymentType> &declaredPaymentTypes() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Forms hold positions in this list, so moving or inserting an entry changes what
    // a held index means. Two entries map to other, so a method cannot be turned back into its
    // index.
    static const QList<DeclaredPaymentType> types{
        {QStringLiteral("نقدی"), PaymentMethod::cash},  {QStringLiteral("کارت به کارت"), PaymentMethod::cardToCard},
        {QStringLiteral("شبا"), PaymentMethod::paya},   {QStringLiteral("کالا"), PaymentMethod::other},
        {QStringLiteral("سایر"), PaymentMethod::other},
    };
    return types;
}

PaymentMethod declaredPaymentMethod(int typeIndex) {
    const QList<DeclaredPaymentType> &types = declaredPaymentTypes();
    // Both bounds are checked before at(), which requires a valid index. With five entries 0 to 4
    // are accepted: 2 gives paya, while -1 and 5 give other.
    return typeIndex >= 0 && typeIndex < types.size() ? types.at(typeIndex).method : PaymentMethod::other;
}

PaymentMethod PaymentMethodX::fromWire(const std::optional<QString> &text) {
    if (!text) return PaymentMethod::cardToCard;
    const QString s = text->trimmed();
    if (s == QLatin1String("paya")) return PaymentMethod::paya;
    if (s == QLatin1String("satna")) return PaymentMethod::satna;
    if (s == QLatin1String("cheque")) return PaymentMethod::cheque;
    if (s == QLatin1String("cash")) return PaymentMethod::cash;
    if (s == QLatin1String("pos")) return PaymentMethod::pos;
    if (s == QLatin1String("other")) return PaymentMethod::other;
    return PaymentMethod::cardToCard;
}

// Rounding absorbs fractions of a rial and the small errors of binary doubles: 1250.46 Toman is
// about 12504.6 and becomes 12505 rials.
qint64 TransactionLineItem::unitPriceRials() const { return roundToInt64(unitPrice * 10.0); }

OrderedJson TransactionLineItem::toJson() const {
    OrderedJson json = OrderedJson::object();
    if (productId) json.insert(QStringLiteral("product_id"), *productId);
    json.insert(QStringLiteral("title"), title);
    // An empty variation is left out just like an absent one, so the wire does not tell the two
    // apart. The note below follows the same rule.
    if (variation && !variation->isEmpty()) json.insert(QStringLiteral("variation"), *variation);
    json.insert(QStringLiteral("quantity"), quantity);
    json.insert(QStringLiteral("unit_price_rials"), unitPriceRials());
    if (note && !note->isEmpty()) json.insert(QStringLiteral("note"), *note);
    return json;
}

TransactionLineItem TransactionLineItem::fromJson(const QJsonObject &json) {
    // These values index both kNames and the members found for it, so the enumerators and the
    // names must keep the same order. Count sizes the array and must stay last.
    enum { ProductId, Title, Variation, Quantity, UnitPrice, Note, Count };
    static constexpr std::array<QLatin1String, Count> kNames{
        QLatin1String("product_id"),       QLatin1String("title"),
        QLatin1String("variation"),        QLatin1String("quantity"),
        QLatin1String("unit_price_rials"), QLatin1String("note")};
    const auto m = membersOf(json, kNames);
    const auto key = [](int i) { return kNames[i]; };
    TransactionLineItem item;
    item.productId = optionalTruncatedIntValue(m[ProductId], key(ProductId));
    item.title = optionalStringValue(m[Title], key(Title)).value_or(QString(QLatin1String("")));
    item.variation = optionalStringValue(m[Variation], key(Variation));
    // An absent quantity keeps the default of 1. A number too wide for int is held at the nearest
    // limit instead of wrapping: 3000000000 becomes 2147483647. Zero and negative quantities pass
    // unchanged.
    if (const auto quantity = optionalTruncatedIntValue(m[Quantity], key(Quantity)))
        item.quantity = static_cast<int>(
            std::clamp<qint64>(*quantity, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // The price is read as whole rials and only then divided, so 12505 gives 1250.5 Toman. An
    // absent price gives 0.
    item.unitPrice = static_cast<double>(optionalTruncatedIntValue(m[UnitPrice], key(UnitPrice)).value_or(0)) / 10.0;
    item.note = optionalStringValue(m[Note], key(Note));
    return item;
}

InstallmentPaymentRecord InstallmentPaymentRecord::fromJson(const QJsonObject &json) {
    InstallmentPaymentRecord r;
    r.id = optionalTruncatedInt(json, QStringLiteral("id"));
    // An absent number leaves the record on installment 1, where dedupeInstallmentPayments will
    // weigh it against other records of that number.
    if (const auto number = optionalTruncatedInt(json, QStringLiteral("installment_number")))
        r.installmentNumber = static_cast<int>(
            std::clamp<qint64>(*number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    r.amount = static_cast<double>(optionalTruncatedInt(json, QStringLiteral("amount_rials")).value_or(0)) / 10.0;
    r.bankCode = optionalString(json, QStringLiteral("bank_code")).value_or(QString(QLatin1String("")));
    r.paymentMethod = PaymentMethodX::fromWire(optionalString(json, QStringLiteral("payment_method")));
    r.trackingNumber = optionalString(json, QStringLiteral("tracking_number")).value_or(QString(QLatin1String("")));
    const auto paidAt = optionalString(json, QStringLiteral("paid_at"));
    const auto parsed = paidAt ? parseIsoDateTime(*paidAt) : std::nullopt;
    // Because the fallback is the current time, an undated record counts as paid now when
    // isPreferred compares it with one of equal id.
    r.paidAt = parsed ? *parsed : Clock::instance().now();
    r.note = optionalString(json, QStringLiteral("note")).value_or(QString(QLatin1String("")));
    r.recordedByRole = optionalString(json, QStringLiteral("recorded_by_role")).value_or(QString(QLatin1String("")));
    r.attachmentFileIds = attachmentFileIdsFromJson(json.value(QStringLiteral("attachment_file_ids")));
    return r;
}

namespace {

// Tells whether candidate should replace chosen. A missing id counts as 0, so a record with id 7
// beats one without an id whatever their dates. On a complete tie the answer is false, which keeps
// the record met first.
bool isPreferred(const InstallmentPaymentRecord &candidate, const InstallmentPaymentRecord &chosen) {
    const qint64 a = candidate.id.value_or(0);
    const qint64 b = chosen.id.value_or(0);
    if (a != b) return a > b;
    if (candidate.paidAt != chosen.paidAt) return candidate.paidAt > chosen.paidAt;
    return !candidate.trackingNumber.isEmpty() && chosen.trackingNumber.isEmpty();
}

} // namespace

QList<InstallmentPaymentRecord> dedupeInstallmentPayments(const QList<InstallmentPaymentRecord> &records) {
    QList<InstallmentPaymentRecord> chosen;
    // Maps each installment number to its position in chosen. A better record overwrites its slot
    // in place, so the stored positions stay valid during the loop. Numbers 2, 1, 2 with ids 5, 6,
    // 9 leave ids 9 and 6 in chosen.
    QHash<int, qsizetype> slotOfNumber;
    for (const InstallmentPaymentRecord &record : records) {
        const auto it = slotOfNumber.constFind(record.installmentNumber);
        if (it == slotOfNumber.constEnd()) {
            slotOfNumber.insert(record.installmentNumber, chosen.size());
            chosen.append(record);
        } else if (isPreferred(record, chosen.at(*it))) {
            chosen[*it] = record;
        }
    }
    // Sorting has to wait until the loop is over, since it moves records away from the positions
    // held in slotOfNumber.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const InstallmentPaymentRecord &a, const InstallmentPaymentRecord &b) {
                         return a.installmentNumber < b.installmentNumber;
                     });
    return chosen;
}

// Counts months from zero, starting at month 1 of first's year. Month 11 with offset 3 gives n =
// 13, so one year ahead and index 1, which is month 2. Compute each due date from the first one,
// not from the previous one: a day once clamped to 30 would not return to 31.
JalaliDate installmentDueDate(const JalaliDate &first, int monthsOffset) {
    // Month arithmetic in 64 bits with floor division, so no offset can overflow and a
    // negative offset steps back.
    const qint64 n = static_cast<qint64>(monthsOffset) + (first.month() - 1);
    qint64 yearStep = n / 12;
    qint64 monthIndex = n % 12;
    // C++ division truncates toward zero, so a negative remainder must be moved into 0 to 11.
    // Month 2 with offset -3 gives n = -2, quotient 0 and remainder -2, corrected to index 10 of
    // the year before, which is month 11.
    if (monthIndex < 0) {
        monthIndex += 12;
        yearStep -= 1;
    }
    const qint64 year64 = first.year() + yearStep;
    // An offset near the limits of int moves the year by about 179 million. The clamp bounds it
    // before monthLength and fromParts receive it.
    const int year = static_cast<int>(std::clamp<qint64>(year64, -1000000, 1000000));
    const int month = static_cast<int>(monthIndex) + 1;
    // The length is that of the target month and year, so day 31 becomes 29 in month 12 of a
    // common year and 30 in a leap year.
    const int day = std::clamp(first.day(), 1, JalaliDate::monthLength(year, month));
    // If fromParts still rejects the parts, the result is a default JalaliDate, not an error.
    return JalaliDate::fromParts(year, month, day).value_or(JalaliDate());
}
