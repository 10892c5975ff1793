/*
 * Maps the ledger enumerations to wire texts and back, and to Persian labels and colours. Reading
 * never fails: an unknown text falls back to a fixed value, so a misspelt or new text goes
 * unnoticed. A new enumerator therefore needs its case in the writer, the reader and the label
 * function together.
 */
#include "core/domain/ledger_enums.h"

#include "core/utils/number_format.h"

QString toWire(TransactionType type) {
    return type == TransactionType::credit ? QStringLiteral("credit") : QStringLiteral("debit");
}

TransactionType transactionTypeFromWire(const QString &text) {
    // "debit" is not tested for, so an empty text or "Credit" with a capital also gives debit.
    return text == QLatin1String("credit") ? TransactionType::credit : TransactionType::debit;
}

QString typeLabel(TransactionType type) {
    return type == TransactionType::credit ? QStringLiteral("بستانکار") : QStringLiteral("بدهکار");
}

QColor typeColor(TransactionType type) {
    // fromRgba takes the alpha from the value too; both constants carry FF there, so the colour is
    // opaque.
    return QColor::fromRgba(type == TransactionType::credit ? ledger_colors::kInflow : ledger_colors::kOutflow);
}

QString toWire(TransactionStatus status) {
    switch (status) {
    case TransactionStatus::pending: return QStringLiteral("pending");
    case TransactionStatus::queued: return QStringLiteral("queued");
    case TransactionStatus::synced: return QStringLiteral("synced");
    case TransactionStatus::confirmed: return QStringLiteral("confirmed");
    case TransactionStatus::disputed: return QStringLiteral("disputed");
    case TransactionStatus::deletionRequested: return QStringLiteral("deletion_requested");
    }
    // Reached only by a value outside the enumeration. With no default case above, compilers that
    // check enum switches can report a forgotten enumerator.
    return QStringLiteral("pending");
}

TransactionStatus transactionStatusFromWire(const QString &text) {
    if (text == QLatin1String("queued")) return TransactionStatus::queued;
    if (text == QLatin1String("synced")) return TransactionStatus::synced;
    if (text == QLatin1String("confirmed")) return TransactionStatus::confirmed;
    if (text == QLatin1String("disputed")) return TransactionStatus::disputed;
    if (text == QLatin1String("deletion_requested")) return TransactionStatus::deletionRequested;
    // A status written by toWire but not listed above would come back as pending. The match is
    // exact, so "Synced" gives pending as well.
    return TransactionStatus::pending;
}

QString statusLabel(TransactionStatus status) {
    switch (status) {
    case TransactionStatus::pending: return QStringLiteral("انتظار");
    case TransactionStatus::queued: return QStringLiteral("در صف");
    case TransactionStatus::synced: return QStringLiteral("ثبت شده");
    case TransactionStatus::confirmed: return QStringLiteral("تأیید شده");
    case TransactionStatus::disputed: return QStringLiteral("اختلاف");
    case TransactionStatus::deletionRequested: return QStringLiteral("درخواست حذف");
    }
    return {};
}

QString toWire(InstallmentStatus status) {
    switch (status) {
    case InstallmentStatus::pending: return QStringLiteral("pending");
    case InstallmentStatus::awaitingApproval: return QStringLiteral("awaiting_approval");
    case InstallmentStatus::paid: return QStringLiteral("paid");
    case InstallmentStatus::overdue: return QStringLiteral("overdue");
    }
    return QStringLiteral("pending");
}

QString statusLabel(InstallmentStatus status, qint64 overdueDays) {
    switch (status) {
    case InstallmentStatus::pending: return QStringLiteral("پرداخت نشده");
    case InstallmentStatus::awaitingApproval: return QStringLiteral("اعلام پرداخت");
    case InstallmentStatus::paid: return QStringLiteral("تأیید شده");
    case InstallmentStatus::overdue:
        // The one label that uses `overdueDays`; it is printed as given, so 0 still yields a "0
        // days late" text in Persian digits.
        return QStringLiteral("تأخیر ") + formatPersianInt(overdueDays) + QStringLiteral(" روزه");
    }
    return {};
}

InstallmentStatus InstallmentStatusUtil::fromWire(const QString &text) {
    // Normalised first, so " Paid " is read as paid, unlike the exact match used for transaction
    // statuses.
    const QString s = text.trimmed().toLower();
    // Two texts share one status, so reading and writing back can change the text: "confirmed"
    // comes out as "paid", and "declared" as "awaiting_approval".
    if (s == QLatin1String("confirmed") || s == QLatin1String("paid")) return InstallmentStatus::paid;
    if (s == QLatin1String("declared") || s == QLatin1String("awaiting_approval"))
        return InstallmentStatus::awaitingApproval;
    if (s == QLatin1String("overdue")) return InstallmentStatus::overdue;
    return InstallmentStatus::pending;
}
