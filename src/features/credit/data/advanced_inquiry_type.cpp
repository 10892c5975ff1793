/*
 * Holds one constant table that ties each inquiry kind to its value name, wire name and Persian
 * title. Going from a kind to its texts indexes the table by the enum value, while going from a
 * wire name to a kind searches it row by row. Both directions share the table, so the names sent
 * and the names recognised cannot drift apart.
 */
#include "features/credit/data/advanced_inquiry_type.h"

#include <array>

namespace {

// Plain pointers to UTF-16 literals let the table be a compile-time constant; a QString is made
// from them at each call.
struct KindTexts {
    AdvancedInquiryType type;
    const char16_t *name;
    const char16_t *wire;
    const char16_t *label;
};

// Labels are shown on screen and in the result document.
constexpr std::array<KindTexts, 14> kKinds{{
    {AdvancedInquiryType::unpaidCheque, u"unpaidCheque", u"unpaid_cheque", u"استعلام تعداد چک برگشتی"},
    {AdvancedInquiryType::unpaidChequeLite, u"unpaidChequeLite", u"unpaid_cheque_lite",
     u"استعلام تعداد چک برگشتی لایت"},
    {AdvancedInquiryType::unpaidChequePro, u"unpaidChequePro", u"unpaid_cheque_pro", u"استعلام تعداد چک برگشتی پرو"},
    {AdvancedInquiryType::chequeColor, u"chequeColor", u"cheque_color", u"استعلام رنگ چک صیادی"},
    {AdvancedInquiryType::chequeInfo, u"chequeInfo", u"cheque_info", u"استعلام مشخصات چک صیادی"},
    {AdvancedInquiryType::license, u"license", u"license", u"استعلام اعتبار مجوز شغلی"},
    {AdvancedInquiryType::ibanMatch, u"ibanMatch", u"iban_match", u"تطبیق کد ملی با شبا"},
    {AdvancedInquiryType::ibanMatchPro, u"ibanMatchPro", u"iban_match_pro", u"تطبیق کد ملی با شبا پرو"},
    {AdvancedInquiryType::enamad, u"enamad", u"enamad", u"استعلام دارنده اینماد"},
    {AdvancedInquiryType::taxRecords, u"taxRecords", u"tax_records", u"استعلام پرونده مالیاتی"},
    {AdvancedInquiryType::bankCardInfo, u"bankCardInfo", u"bank_card_info", u"استعلام مشخصات کارت بانکی"},
    {AdvancedInquiryType::cardInfo, u"cardInfo", u"card_info", u"استعلام نام مالک کارت بانکی"},
    {AdvancedInquiryType::cardToIban, u"cardToIban", u"card_to_iban", u"تبدیل کارت به شبا"},
    {AdvancedInquiryType::activeLoans, u"activeLoans", u"active_loans", u"استعلام تسهیلات فعال بانکی"},
}};

// Rows must stand in enum order: chequeColor has value 3 and so reads the fourth row. A value past
// the last row makes at() throw std::out_of_range.
const KindTexts &textsOf(AdvancedInquiryType type) { return kKinds.at(std::size_t(type)); }

} // namespace

const QList<AdvancedInquiryType> &allAdvancedInquiryTypes() {
    // Built once on first use, after which the returned reference stays valid until the program
    // exits.
    static const QList<AdvancedInquiryType> all = [] {
        QList<AdvancedInquiryType> list;
        for (const KindTexts &k : kKinds) list.append(k.type);
        return list;
    }();
    return all;
}

QString wireName(AdvancedInquiryType type) { return QString::fromUtf16(textsOf(type).wire); }

QString label(AdvancedInquiryType type) { return QString::fromUtf16(textsOf(type).label); }

QString advancedInquiryTypeText(AdvancedInquiryType type) {
    return QStringLiteral("AdvancedInquiryType.") + QString::fromUtf16(textsOf(type).name);
}

std::optional<AdvancedInquiryType> advancedInquiryTypeFromWire(const QString &wire) {
    // The comparison is case sensitive and does not trim, so "License" finds nothing.
    for (const KindTexts &k : kKinds)
        if (wire == QString::fromUtf16(k.wire)) return k.type;
    return std::nullopt;
}
