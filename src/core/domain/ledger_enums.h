#pragma once

#include <QMetaType>

#include <QColor>
#include <QString>

// The ledger's status and type enumerations, in declaration order, with their wire texts
// (local rows and the server) and Persian labels.

enum class TransactionType { credit, debit };

enum class TransactionStatus { pending, queued, synced, confirmed, disputed, deletionRequested };

enum class InstallmentStatus { pending, awaitingApproval, paid, overdue };

// The side from which a ledger row is shown (see balance_perspective.h).
enum class BalancePerspective { seller, buyer };

QString toWire(TransactionType type);
// "credit" gives credit; every other text gives debit.
TransactionType transactionTypeFromWire(const QString &text);
// The recording seller's view: "بستانکار" / "بدهکار", green / red.
QString typeLabel(TransactionType type);
QColor typeColor(TransactionType type);

QString toWire(TransactionStatus status);
// Exact match of the wire texts; every other text gives pending.
TransactionStatus transactionStatusFromWire(const QString &text);
QString statusLabel(TransactionStatus status);

// The text written to local rows.
QString toWire(InstallmentStatus status);
// "پرداخت نشده", "اعلام پرداخت", "تأیید شده", or "تأخیر N روزه" with N in Persian digits.
QString statusLabel(InstallmentStatus status, qint64 overdueDays);

struct InstallmentStatusUtil {
    // Trimmed and lower-cased: "confirmed"/"paid" give paid, "declared"/"awaiting_approval"
    // give awaitingApproval, "overdue" gives overdue, everything else pending.
    static InstallmentStatus fromWire(const QString &text);
};

namespace ledger_colors {
inline constexpr QRgb kInflow = 0xFF22C55E;  // money coming to the viewer
inline constexpr QRgb kOutflow = 0xFFE74C3C; // money the viewer owes
} // namespace ledger_colors

Q_DECLARE_METATYPE(TransactionStatus)
