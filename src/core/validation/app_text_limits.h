#pragma once

#include "core/utils/ordered_json.h"

#include <QJsonObject>
#include <QString>

// Maximum lengths, in Unicode code points, of the free texts the server stores, and the
// clamps every outgoing request applies to them.
class AppTextLimits {
public:
    static constexpr int kNameMax = 128; // names, titles, variations, folder names, tracking numbers
    static constexpr int kDescMax = 512; // descriptions and notes
    static constexpr int kSmsMax = 64;   // SMS texts

    // The first `max` code points of the text (the empty text when max < 1); no blanks removed.
    static QString trimRunes(const QString &text, int max);

    static QString clampName(const QString &text);
    static QString clampDesc(const QString &text);
    static QString clampSms(const QString &text);
    static QString clampNameOptional(const QString &text);
    static QString clampDescOptional(const QString &text);
    static QString clampSmsOptional(const QString &text);

    // A copy of the ledger push body with "description" and the texts of each line item
    // clamped; everything else passes unchanged.
    static OrderedJson sanitizeLedgerPush(const OrderedJson &body);
    static QJsonObject sanitizeLedgerPush(const QJsonObject &body);
    // A copy of the installment payment body with "tracking_number" and "note" clamped.
    static OrderedJson sanitizeInstallmentPayment(const OrderedJson &body);
    static QJsonObject sanitizeInstallmentPayment(const QJsonObject &body);
};
