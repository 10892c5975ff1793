#pragma once

#include "core/utils/jalali_date.h"
#include "core/utils/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What a ledger transaction is made of: business types, payment methods, goods lines and
// installment payment records, and the Jalali stepping of installment due dates.

enum class TransactionBusinessType { goods, service, loanGiven, loanTaken, salary, rent, other };

enum class PaymentMethod { cardToCard, paya, satna, cheque, cash, pos, other };

QString toWire(TransactionBusinessType type);
QString businessTypeLabel(TransactionBusinessType type);

struct TransactionBusinessTypeX {
    // Trimmed, then matched exactly; anything unknown (and "goods") gives goods.
    static TransactionBusinessType fromWire(const QString &text);
    // Every type but goods takes its description from the detail-note field.
    static bool usesDetailNote(TransactionBusinessType type);
};

QString toWire(PaymentMethod method);
QString paymentMethodLabel(PaymentMethod method);

struct PaymentMethodX {
    // Trimmed, then matched exactly; anything unknown or absent gives cardToCard.
    static PaymentMethod fromWire(const std::optional<QString> &text);
};

// How a buyer says he paid, in the order every declaration offers the choice (the index is
// what a form holds): the chip's label and the method of the installment payment recorded.
struct DeclaredPaymentType {
    QString label;
    PaymentMethod method;
};
const QList<DeclaredPaymentType> &declaredPaymentTypes();
// The recorded method of a type index; an index outside the list gives other.
PaymentMethod declaredPaymentMethod(int typeIndex);

// One line of a goods transaction. Amounts in Toman; the wire carries rials.
struct TransactionLineItem {
    std::optional<qint64> productId;
    QString title;
    std::optional<QString> variation;
    int quantity = 1;
    double unitPrice = 0;
    std::optional<QString> note;

    double lineTotal() const { return unitPrice * quantity; }
    // unitPrice × 10 rounded to the nearest integer, halves away from zero.
    qint64 unitPriceRials() const;

    // Keys in this order: product_id (when present), title, variation (when not empty),
    // quantity, unit_price_rials, note (when not empty).
    OrderedJson toJson() const;
    // Throws TypeError when a field holds another kind of value than expected.
    static TransactionLineItem fromJson(const QJsonObject &json);

    bool operator==(const TransactionLineItem &) const = default;
};

// A payment recorded by the seller or declared by the buyer against one installment.
struct InstallmentPaymentRecord {
    std::optional<qint64> id;
    int installmentNumber = 1;
    double amount = 0; // Toman
    QString bankCode;
    PaymentMethod paymentMethod = PaymentMethod::cardToCard;
    QString trackingNumber;
    QDateTime paidAt;
    QString note;
    QString recordedByRole;
    QList<qint64> attachmentFileIds;

    // A missing or unreadable "paid_at" gives the time of reading. Throws TypeError when a
    // field holds another kind of value than expected.
    static InstallmentPaymentRecord fromJson(const QJsonObject &json);

    bool operator==(const InstallmentPaymentRecord &) const = default;
};

// One record per installment number: the larger id wins, then the later paidAt, then a
// record with a tracking number over one without; ties keep the first. Sorted by number.
QList<InstallmentPaymentRecord> dedupeInstallmentPayments(const QList<InstallmentPaymentRecord> &records);

// One planned installment while a schedule is edited.
struct InstallmentScheduleSeed {
    qint64 amountToman = 0;
    JalaliDate dueDate;

    bool operator==(const InstallmentScheduleSeed &) const = default;
};

// The Jalali date `monthsOffset` months after `first`, the day clamped to the month's
// length (a schedule on the 31st falls on the 30th in months 7 to 11).
JalaliDate installmentDueDate(const JalaliDate &first, int monthsOffset);
