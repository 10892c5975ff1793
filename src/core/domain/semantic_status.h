#pragma once

#include <QMetaType>

#include "core/domain/ledger_enums.h"

#include <QRgb>
#include <QString>

// The tones of the coloured status pills, in this order.
enum class SemanticStatusTone { success, danger, warning, info };

// The colours of one tone's pill.
struct SemanticStatusStyle {
    QRgb fill;
    QRgb text;
    QRgb border;

    bool operator==(const SemanticStatusStyle &) const = default;
};

// A status as a pill shows it: its label and tone.
struct SemanticStatus {
    QString label;
    SemanticStatusTone tone;

    bool operator==(const SemanticStatus &) const = default;
};

struct SemanticStatusStyles {
    static inline const QString smsSent = QStringLiteral("ارسال شد");
    static inline const QString smsFailed = QStringLiteral("ناموفق");
    static inline const QString smsQueued = QStringLiteral("در صف");

    static SemanticStatusStyle of(SemanticStatusTone tone);
    // An SMS delivery status, in any letter case: "SENT" is sent, "FAILED" failed, anything
    // else (an empty status too) still queued.
    static SemanticStatus smsDelivery(const QString &status);
    // The tone of a transaction row on the seller's dashboard.
    static SemanticStatusTone transactionTone(TransactionStatus status);
};

Q_DECLARE_METATYPE(SemanticStatusTone)
