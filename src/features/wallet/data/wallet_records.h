#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// Under this balance (Toman) the wallet screen warns that the balance is low.
struct WalletPricing {
    int lowBalanceThreshold = 10000;

    bool operator==(const WalletPricing &) const = default;
};

// One wallet history row. Amounts are whole Toman and not signed.
struct WalletTx {
    QString type; // "charge" for money paid in; anything else is money taken out
    int amountToman = 0;
    int balanceAfterToman = 0;
    QString description; // Persian caption; may be empty
    QString idempotencyKey;
    QDateTime createdAt;

    bool isCharge() const { return type == QLatin1String("charge"); }
    bool operator==(const WalletTx &) const = default;
};

// The wallet screen's data: the balance (0 when it could not be read), the server's first
// history rows, their total count and the low-balance threshold.
struct WalletData {
    int balanceToman = 0;
    QList<WalletTx> items;
    WalletPricing pricing;
    int total = 0;

    bool operator==(const WalletData &) const = default;
};

// One page of the wallet history. `loading`: a change of page is under way and the rows
// are still those of `page`.
struct WalletHistoryState {
    QList<WalletTx> items;
    int total = 0;
    int page = 1;
    int pageSize = 20;
    int totalPages = 1;
    bool loading = false;

    WalletHistoryState asLoading() const {
        WalletHistoryState copy = *this;
        copy.loading = true;
        return copy;
    }
    bool operator==(const WalletHistoryState &) const = default;
};

// One named price of the service-fee table.
struct ServiceFeeItem {
    QString label;
    int costToman = 0;

    bool operator==(const ServiceFeeItem &) const = default;
};


namespace wallet_records {

// Rials to whole Toman: truncated to an integer, then divided by 10 (toward zero).
int tomanFromRials(qint64 rials);

// One history row as the server sends it; a value of the wrong kind throws TypeError.
// `parsedAt` stands in for a missing or unreadable time.
WalletTx parseTx(const QJsonObject &row, const QDateTime &parsedAt);
// The rows of a history body ("items"); TypeError when the body is not an object, "items"
// not a list or a row not an object.
QList<WalletTx> parseItems(const QJsonValue &body, const QDateTime &parsedAt);

// Pages needed for `total` rows: `totalPages` when the server gave it, else the rows
// divided by the page size rounded up; never below 1. A page size below 1 counts as 20.
int pageCount(int total, int pageSize, std::optional<qint64> totalPages);

// A whole history page: rows, total (else the rows' count), page size (else 20), page
// count and page number (else `requestedPage`).
WalletHistoryState parseHistoryPage(const QJsonValue &body, int requestedPage, const QDateTime &parsedAt);

} // namespace wallet_records
