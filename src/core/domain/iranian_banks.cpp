/*
 * Holds the fixed bank table and the lookups on it. The table is built on first use and then stays
 * unchanged, so references into it remain valid while the program runs.
 */
#include "core/domain/iranian_banks.h"

namespace {

BankInfo bank(const char *code, const QString &name, const char *file) {
    return {QString::fromLatin1(code), name, QStringLiteral("assets/banks/color/") + QString::fromLatin1(file)};
}

} // namespace

const QList<BankInfo> &IranianBanks::all() {
    // "other" must stay last, since other() takes the final entry. Codes must be unique, because
    // byCode returns the first match, and a renamed code would no longer be found for payments
    // stored under the old one.
    static const QList<BankInfo> banks = {
        bank("melli", QStringLiteral("بانک ملی"), "Melli.svg"),
        bank("mellat", QStringLiteral("بانک ملت"), "Mellat.svg"),
        bank("tejarat", QStringLiteral("بانک تجارت"), "Tejarat.svg"),
        bank("saderat", QStringLiteral("بانک صادرات"), "Saderat.svg"),
        bank("parsian", QStringLiteral("بانک پارسیان"), "Parsian.svg"),
        bank("pasargad", QStringLiteral("بانک پاسارگاد"), "Pasargad.svg"),
        bank("saman", QStringLiteral("بانک سامان"), "Saman.svg"),
        bank("ayandeh", QStringLiteral("بانک آینده"), "Ayandeh.svg"),
        bank("refah", QStringLiteral("بانک رفاه"), "Refah.svg"),
        bank("maskan", QStringLiteral("بانک مسکن"), "Maskan.svg"),
        bank("keshavarzi", QStringLiteral("بانک کشاورزی"), "Keshavarzi.svg"),
        bank("sepah", QStringLiteral("بانک سپه"), "Sepah.svg"),
        bank("eghtesad_novin", QStringLiteral("بانک اقتصاد نوین"), "Eghtesad_Novin.svg"),
        bank("karafarin", QStringLiteral("بانک کارآفرین"), "Karafarin.svg"),
        bank("shahr", QStringLiteral("بانک شهر"), "Shahr.svg"),
        bank("sina", QStringLiteral("بانک سینا"), "Sina.svg"),
        bank("other", QStringLiteral("سایر"), "Bank_Markazi.svg"),
    };
    return banks;
}

std::optional<BankInfo> IranianBanks::byCode(const QString &code) {
    for (const BankInfo &bank : all()) {
        if (bank.code == code) return bank;
    }
    return std::nullopt;
}

const BankInfo &IranianBanks::other() { return all().constLast(); }

QString IranianBanks::pickerLabel(const BankInfo &bank) {
    // The trailing space is part of the prefix: "بانک ملی" becomes "ملی", while "سایر" has no
    // prefix and stays whole.
    static const QString prefix = QStringLiteral("بانک ");
    return bank.name.startsWith(prefix) ? bank.name.mid(prefix.size()) : bank.name;
}

QString IranianBanks::resourcePath(const QString &asset) {
    static const QString folder = QStringLiteral("assets/");
    // Only a leading folder is dropped: "assets/banks/color/Melli.svg" becomes
    // ":/banks/color/Melli.svg". A path without it just gets ":/" in front.
    return QStringLiteral(":/") + (asset.startsWith(folder) ? asset.mid(folder.size()) : asset);
}
