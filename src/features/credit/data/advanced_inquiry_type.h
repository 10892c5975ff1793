#pragma once

#include <QList>
#include <QString>

#include <optional>

// The kinds of the paid advanced inquiry, in the order the inquiry page lists them, the
// wallet reads their prices and a result's kind is looked up.
enum class AdvancedInquiryType {
    unpaidCheque,
    unpaidChequeLite,
    unpaidChequePro,
    chequeColor,
    chequeInfo,
    license,
    ibanMatch,
    ibanMatchPro,
    enamad,
    taxRecords,
    bankCardInfo,
    cardInfo,
    cardToIban,
    activeLoans,
};

// Every kind, in declaration order.
const QList<AdvancedInquiryType> &allAdvancedInquiryTypes();

// The kind's name on the wire ("unpaid_cheque").
QString wireName(AdvancedInquiryType type);
// The Persian title shown for the kind.
QString label(AdvancedInquiryType type);
// "AdvancedInquiryType." followed by the value's name.
QString advancedInquiryTypeText(AdvancedInquiryType type);
// The first kind whose wire name equals `wire` exactly, or none.
std::optional<AdvancedInquiryType> advancedInquiryTypeFromWire(const QString &wire);
