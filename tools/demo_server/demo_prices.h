#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The demo server's one price list: what its configuration answers for every paid service's
// key (whole rials as text, as the client reads them) and what its paid calls take from the
// caller's wallet, so the price the application shows for a service is the one it is charged.
namespace demo_prices {

// Every priced key with its rials, in the order of the wallet's fee table, then the keys the
// configuration adds beside it.
const QList<QPair<QString, qint64>> &table();
// The configured text of a key, or none for a key the list does not price.
std::optional<QString> configValue(const QString &key);
// The charge of a key in Toman (its rials divided by 10); 0 for a key the list does not price.
qint64 toman(const QString &key);

// The keys of the services the demo charges.
inline const QString kCreditLookup = QStringLiteral("wallet.credit_report_cost");
inline const QString kSellerSms = QStringLiteral("wallet.sms_cost_seller");
inline const QString kBuyerSms = QStringLiteral("wallet.sms_cost_buyer");
inline const QString kSmsReminder = QStringLiteral("api.cost.notification.sms_reminder");
inline const QString kSmsResend = QStringLiteral("api.cost.notification.sms_resend");
inline const QString kProductWrite = QStringLiteral("api.cost.sync.products_write");

} // namespace demo_prices
