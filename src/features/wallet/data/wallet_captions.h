#pragma once

#include "features/wallet/data/wallet_records.h"

#include <QString>

#include <optional>

// Persian captions of the server's wallet codes.

// The Persian wording of a description code (looked up trimmed, exactly); any other text
// is returned as it was given, an empty one unchanged.
QString walletDescFa(const QString &text);

// What a row's idempotency key tells about its cause ("بابت پیامک تراکنش دفتر"), read
// trimmed and lower-cased, after an "sms-notification:" prefix; an "api-bill:" key names
// its code, shown as walletDescFa gives it. None when the key tells nothing.
std::optional<QString> walletEventFromIdempotency(const QString &key);

// The cause of the row's key as a second line, when the description does not already say it.
std::optional<QString> walletCauseDetail(const WalletTx &tx);
