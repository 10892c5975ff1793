#pragma once

#include "core/utils/ordered_json.h"
#include "features/credit/data/advanced_inquiry_type.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// The advanced inquiry's request items and the records its answer is read into. Records are
// built from the server's JSON only: a missing or null key gives the field's default (empty
// text, 0); a value of the wrong JSON kind, under a key kept or only checked, throws
// TypeError, which fails the whole answer. Integer fields take any JSON number, truncated
// toward zero. Amounts named rials are rials (Toman × 10).

// One requested inquiry. Optional values are sent only when set and not empty; isCompany
// only when true.
struct AdvancedInquiryItem {
    AdvancedInquiryType type = AdvancedInquiryType::unpaidCheque;
    std::optional<QString> nationalCode; // ASCII digits
    bool isCompany = false;
    std::optional<QString> chequeId;
    std::optional<QString> trackingCode;
    std::optional<QString> birthDate; // Jalali, as typed, ASCII digits ("1371/1/1")
    std::optional<QString> iban;
    std::optional<QString> domain;
    std::optional<QString> inquiryCode;
    std::optional<QString> cardNumber;

    bool operator==(const AdvancedInquiryItem &) const = default;

    // "type" first, then the set values in the order of the fields.
    OrderedJson toJson() const;
};
Q_DECLARE_METATYPE(AdvancedInquiryItem)

struct UnpaidChequeData {
    int count = 0;
    qint64 sumAmount = 0;        // rials
    qint64 sumBouncedAmount = 0; // rials

    bool operator==(const UnpaidChequeData &) const = default;
    static UnpaidChequeData fromJson(const QJsonObject &json);
};

struct UnpaidChequeLiteData {
    int count = 0;

    bool operator==(const UnpaidChequeLiteData &) const = default;
    static UnpaidChequeLiteData fromJson(const QJsonObject &json);
};

// One bounced cheque, its texts as the server writes them.
struct UnpaidChequeProChequeItem {
    QString accountNumber;
    QString amount;
    QString bouncedAmount;
    QString branchDescription;
    QString dishonoringBranchName;
    QString dishonorReason;
    QString chequeDate;
    QString backDate;
    QString chequeId;

    bool operator==(const UnpaidChequeProChequeItem &) const = default;
    static UnpaidChequeProChequeItem fromJson(const QJsonObject &json);
};

struct UnpaidChequeProData {
    QString nationalCode;
    QString legalId;
    QString name;
    int count = 0;
    QList<UnpaidChequeProChequeItem> chequeList;

    bool operator==(const UnpaidChequeProData &) const = default;
    static UnpaidChequeProData fromJson(const QJsonObject &json);
};

struct ChequeColorData {
    QString chequeColor;
    int chequeColorCode = 0;

    bool operator==(const ChequeColorData &) const = default;
    static ChequeColorData fromJson(const QJsonObject &json);
};

struct ChequeInfoData {
    QString iban;
    QString issuedDate;
    QString expirationDate;
    QString serialNumber;
    QString seriesNumber;
    QString chequeType;
    QString branchCode;
    QString name; // the issuer

    bool operator==(const ChequeInfoData &) const = default;
    static ChequeInfoData fromJson(const QJsonObject &json);
};

struct LicenseData {
    QString title;
    QString issuer;
    QString fullName;
    QString fatherName;
    QString nationalCode;
    QString phone;
    QString issueDate;
    QString expireDate;
    QString province;
    QString city;

    bool operator==(const LicenseData &) const = default;
    static LicenseData fromJson(const QJsonObject &json);
};

struct ActiveLoansInfo {
    QString name;
    double totalAmount = 0;            // rials
    double debtTotalAmount = 0;        // rials
    double pastExpiredTotalAmount = 0; // rials
    double suspiciousTotalAmount = 0;  // rials
    double dishonored = 0;             // rials

    bool operator==(const ActiveLoansInfo &) const = default;
    static ActiveLoansInfo fromJson(const QJsonObject &json);
};

struct ActiveLoansData {
    int count = 0;
    ActiveLoansInfo info;

    bool operator==(const ActiveLoansData &) const = default;
    static ActiveLoansData fromJson(const QJsonObject &json);
};

// Both IBAN matches answer with "data" itself: true exactly when it is the JSON literal true.
struct IbanMatchData {
    bool matched = false;

    bool operator==(const IbanMatchData &) const = default;
    static IbanMatchData fromJson(const QJsonValue &data);
};

struct EnamadData {
    QString domain;
    QString title;
    QString province;
    QString city;
    QString star;
    QString addDate;
    QString expDate;

    bool operator==(const EnamadData &) const = default;
    static EnamadData fromJson(const QJsonObject &json);
};

struct TaxRecordData {
    QString name;
    QString economicCode;
    QString registrationStatus;
    QString registrationStep;

    bool operator==(const TaxRecordData &) const = default;
    static TaxRecordData fromJson(const QJsonObject &json);
};

struct TaxRecordsData {
    QList<TaxRecordData> records;

    bool operator==(const TaxRecordsData &) const = default;
    static TaxRecordsData fromJson(const QJsonObject &json);
};

struct BankCardInfoData {
    QString name; // the account holder
    QString iban;
    QString accountNumber;

    bool operator==(const BankCardInfoData &) const = default;
    static BankCardInfoData fromJson(const QJsonObject &json);
};

struct CardInfoData {
    QString name; // the card holder

    bool operator==(const CardInfoData &) const = default;
    static CardInfoData fromJson(const QJsonObject &json);
};

struct CardToIbanData {
    QString name;
    QString iban;
    QString bankName;

    bool operator==(const CardToIbanData &) const = default;
    static CardToIbanData fromJson(const QJsonObject &json);
};

// The result of one inquiry. With success, exactly the record of its kind is set; without,
// none is, whatever "data" held.
struct InquiryResultItem {
    AdvancedInquiryType type = AdvancedInquiryType::unpaidCheque;
    bool success = false;
    bool charged = false; // the inquiry's price was taken from the wallet
    std::optional<QString> error;
    std::optional<UnpaidChequeData> unpaidCheque;
    std::optional<UnpaidChequeLiteData> unpaidChequeLite;
    std::optional<UnpaidChequeProData> unpaidChequePro;
    std::optional<ChequeColorData> chequeColor;
    std::optional<ChequeInfoData> chequeInfo;
    std::optional<LicenseData> license;
    std::optional<ActiveLoansData> activeLoans;
    std::optional<IbanMatchData> ibanMatch;
    std::optional<IbanMatchData> ibanMatchPro;
    std::optional<EnamadData> enamad;
    std::optional<TaxRecordsData> taxRecords;
    std::optional<BankCardInfoData> bankCardInfo;
    std::optional<CardInfoData> cardInfo;
    std::optional<CardToIbanData> cardToIban;

    bool operator==(const InquiryResultItem &) const = default;
    // "type" is matched exactly against the wire names; missing or unknown reads unpaidCheque.
    static InquiryResultItem fromJson(const QJsonObject &json);
};

struct AdvancedInquiryResponse {
    QList<InquiryResultItem> results; // in the server's order
    qint64 totalChargedRials = 0;

    bool operator==(const AdvancedInquiryResponse &) const = default;
    // Elements of "results" that are not objects are skipped.
    static AdvancedInquiryResponse fromJson(const QJsonObject &json);
};
