#pragma once

#include <QList>
#include <QString>

#include <optional>

// One bank a payment can be made through.
struct BankInfo {
    // Stored in a payment record's bank code and sent to the server as "bank_code".
    QString code;
    QString name;
    // The logo among the application's assets ("assets/banks/color/…svg").
    QString asset;

    bool operator==(const BankInfo &) const = default;
};

// The banks offered by the payment pickers, in the order they are offered; the last entry,
// "other", stands for any other bank.
struct IranianBanks {
    static const QList<BankInfo> &all();
    // The entry whose code is exactly `code` (letter case and spaces count).
    static std::optional<BankInfo> byCode(const QString &code);
    // The entry for any other bank (the last one).
    static const BankInfo &other();
    // The name as the pickers show it: without the leading word "بانک ".
    static QString pickerLabel(const BankInfo &bank);
    // The resource path of an asset path: "assets/x.svg" is ":/x.svg".
    static QString resourcePath(const QString &asset);
};
