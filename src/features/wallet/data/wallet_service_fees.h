#pragma once

#include "features/credit/data/advanced_inquiry_type.h"
#include "features/wallet/data/wallet_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <memory>

class RemoteConfig;

// The prices of the server's paid services, read from the remote configuration, where each
// is a whole number of rials written as text.
namespace wallet_prices {

// Below this an inquiry price counts as this (Toman).
constexpr int kMinimumInquiryToman = 2000;

// The 52 fee rows: configuration key and Persian label, in table order.
const QList<QPair<QString, QString>> &serviceFeeKeys();

// Rials written as text to whole Toman; 0 when the text is not a whole number.
int tomanFromConfigText(const QString &text);
// An inquiry price from the configured rials text: at least kMinimumInquiryToman.
int inquiryPriceFromConfigText(const QString &text);

// The configuration key of a kind's price: "wallet.inquiry." + wire name + "_cost".
QString inquiryCostKey(AdvancedInquiryType type);
// The price of a fee row as it is charged: an advanced inquiry kind's key by
// inquiryPriceFromConfigText, every other key by tomanFromConfigText.
int feePriceFromConfigText(const QString &key, const QString &text);

// Every fee row, keys read one after another, each at the price charged
// (feePriceFromConfigText); zero prices stay listed.
QCoro::Task<QList<ServiceFeeItem>> loadServiceFees(std::shared_ptr<RemoteConfig> config);
// The price of each inquiry kind, in declaration order.
QCoro::Task<QMap<AdvancedInquiryType, int>> loadInquiryCosts(std::shared_ptr<RemoteConfig> config);

} // namespace wallet_prices
