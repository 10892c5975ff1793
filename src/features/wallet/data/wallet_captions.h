#pragma once

#include "features/wallet/data/wallet_records.h"

#include <QString>

#include <optional>

// Persian captions of the server's wallet codes.

// What a row says when its description is a code without a wording of its own.
inline const QString kWalletGenericCaption = QStringLiteral(u"تراکنش کیف\u200Cپول");

// The Persian wording of a description code (looked up trimmed, exactly; an advanced
// inquiry's code reads as the inquiry page names its kind). Any other code (a text of Latin
// letters, digits and the marks ".", "_", "-", ":" and "/") reads as kWalletGenericCaption;
// any other text is returned as it was given, an empty one unchanged.
QString walletDescFa(const QString &text);

// What a row's idempotency key tells about its cause ("بابت پیامک تراکنش دفتر"), read
// trimmed and lower-cased, after an "sms-notification:" prefix; an "api-bill:" key names
// its code, shown as walletDescFa gives it. None when the key tells nothing, or names a code
// without a wording.
std::optional<QString> walletEventFromIdempotency(const QString &key);

// The cause of the row's key as a second line, when the description does not already say it.
std::optional<QString> walletCauseDetail(const WalletTx &tx);
