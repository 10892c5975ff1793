/*
 * Turns the server's wallet codes and idempotency keys into Persian text, from two constant
 * tables. Description codes are looked up exactly in a hash built from the first table, while keys
 * are searched for the parts of the second table in order. walletDescFa and the api-bill branch of
 * walletEventFromIdempotency share knownCaption, but only walletDescFa puts a generic caption in
 * place of an unknown code. walletCauseDetail builds on the finished row: it works out the key's
 * cause again and drops it when the description already holds it.
 */
#include "features/wallet/data/wallet_captions.h"

#include "features/credit/data/advanced_inquiry_type.h"

#include <QHash>
#include <QRegularExpression>

#include <array>
#include <utility>

namespace {

using Pair = std::pair<const char16_t *, const char16_t *>;

// Description codes and their wording.
constexpr std::array<Pair, 54> kDescriptions{{
    {u"api.cost.sync.ledger_transactions", u"همگام‌سازی تراکنش دفتر"},
    {u"api.cost.sync.installments_create", u"ثبت برنامه اقساط"},
    {u"api.cost.sync.metadata", u"به‌روزرسانی تراکنش"},
    {u"api.cost.sync.installment_payment", u"ثبت پرداخت قسط"},
    {u"api.cost.sync.installment_confirm", u"تأیید قسط"},
    {u"api.cost.sync.installment_reject", u"رد قسط"},
    {u"api.cost.sync.manual_tx_create", u"ثبت تراکنش سریع"},
    {u"api.cost.sync.manual_installments", u"اقساط تراکنش سریع"},
    {u"api.cost.sync.manual_tx_update", u"ویرایش تراکنش سریع"},
    {u"api.cost.sync.products_write", u"مدیریت محصولات"},
    {u"api.cost.wallet.charge_init", u"شروع شارژ کیف‌پول"},
    {u"api.cost.wallet.charge_verify", u"تأیید شارژ کیف‌پول"},
    {u"api.cost.wallet.installments_create", u"ایجاد برنامه اقساط"},
    {u"api.cost.wallet.installments_declare", u"اعلام پرداخت قسط"},
    {u"api.cost.wallet.installments_confirm", u"تأیید قسط"},
    {u"api.cost.wallet.installments_reject", u"رد قسط"},
    {u"api.cost.chat.rooms_create", u"ایجاد اتاق گفتگو"},
    {u"api.cost.chat.rooms_message_send", u"ارسال پیام گفتگو"},
    {u"api.cost.chat.rooms_read", u"خوانده‌شدن گفتگو (رایگان)"},
    {u"api.cost.file.upload", u"آپلود فایل (رایگان)"},
    {u"api.cost.file.download_url", u"دانلود فایل"},
    {u"api.cost.notification.preferences_put", u"ذخیره تنظیمات اعلان"},
    {u"api.cost.notification.bot_link", u"اتصال ربات"},
    {u"api.cost.notification.bot_message", u"ارسال پیام ربات"},
    {u"api.cost.notification.sms_reminder", u"ارسال یادآوری پیامک"},
    {u"api.cost.notification.sms_resend", u"ارسال مجدد پیامک"},
    {u"api.cost.credit.pdf_download", u"دانلود گزارش اعتباری PDF"},
    {u"api.cost.apiservice.keys_create", u"صدور کلید API"},
    {u"api.cost.apiservice.users_link", u"اتصال خریدار (API)"},
    {u"api.cost.apiservice.transactions_create", u"ثبت تراکنش (API)"},
    {u"api.cost.apiservice.installments_create", u"اقساط (API)"},
    {u"api.cost.apiservice.products_write", u"مدیریت محصولات (API)"},
    {u"credit_query", u"استعلام اعتباری"},
    {u"sms_reminder", u"ارسال یادآوری پیامک"},
    {u"sms_resend", u"ارسال مجدد پیامک"},
    {u"wallet_charge", u"شارژ کیف‌پول"},
    {u"charge", u"شارژ کیف‌پول"},
    {u"sync_transaction", u"همگام‌سازی تراکنش"},
    {u"installment_payment", u"ثبت پرداخت قسط"},
    {u"installment_confirm", u"تأیید قسط"},
    {u"installment_reject", u"رد قسط"},
    {u"api_call", u"فراخوانی API"},
    {u"deduct", u"کسر از کیف‌پول"},
    {u"api-bill:api.cost.sync.ledger_transactions", u"همگام‌سازی تراکنش دفتر"},
    {u"api-bill:api.cost.notification.sms_reminder", u"ارسال یادآوری پیامک"},
    {u"inquiry.person_data", u"استعلام مشخصات هویتی"},
    {u"inquiry.shahkar", u"احراز هویت شاهکار"},
    {u"advanced-inquiry.unpaid_cheque", u"استعلام تعداد چک برگشتی"},
    {u"advanced-inquiry.unpaid_cheque_lite", u"استعلام تعداد چک برگشتی لایت"},
    {u"advanced-inquiry.unpaid_cheque_pro", u"استعلام تعداد چک برگشتی پرو"},
    {u"advanced-inquiry.cheque_color", u"استعلام رنگ چک صیادی"},
    {u"advanced-inquiry.cheque_info", u"استعلام مشخصات چک صیادی"},
    {u"advanced-inquiry.license", u"استعلام مجوز شغلی"},
    {u"advanced-inquiry.active_loans", u"استعلام تسهیلات فعال بانکی"},
}};

// Key parts in the order they are tried and the cause each gives.
constexpr std::array<Pair, 22> kCauses{{
    {u"ledger-tx-push-", u"بابت پیامک تراکنش دفتر"},
    {u"ledger-pay-recorded-", u"بابت پیامک ثبت پرداخت قسط"},
    {u"ledger-confirm-", u"بابت پیامک تأیید قسط"},
    {u"ledger-inst-sched-", u"بابت پیامک برنامه اقساط"},
    {u"payment-rejected-", u"بابت پیامک رد پرداخت"},
    {u"tx-deletion-req-", u"بابت پیامک درخواست حذف تراکنش"},
    {u"tx-deletion-approved-", u"بابت پیامک تأیید حذف تراکنش"},
    {u"tx-deletion-rejected-", u"بابت پیامک رد حذف تراکنش"},
    {u"wallet-installment_schedule_created-", u"بابت پیامک برنامه اقساط"},
    {u"wallet-installment_payment_recorded-", u"بابت پیامک ثبت پرداخت قسط"},
    {u"wallet-installment_confirmed-", u"بابت پیامک تأیید قسط"},
    {u"wallet-payment_rejected-", u"بابت پیامک رد پرداخت"},
    {u"installment-due-", u"بابت پیامک سررسید قسط"},
    {u"due-today-", u"بابت پیامک سررسید قسط"},
    {u"due-reminder-", u"بابت پیامک یادآوری قسط"},
    {u"sync-share_enabled", u"بابت پیامک فعال‌سازی اشتراک"},
    {u"sync-share_disabled", u"بابت پیامک قطع اشتراک"},
    {u"sync-new_sync_payload", u"بابت پیامک همگام‌سازی"},
    {u"charge:", u"بابت شارژ درگاه پرداخت"},
    {u"welcome:", u"بابت اعتبار خوش‌آمدگویی"},
    {u"credit-report:", u"بابت استعلام اعتباری"},
    {u"credit-lookup:", u"بابت استعلام اعتباری"},
}};

// These prefixes are compared with a key that is already lower-cased, so they have to stay in
// lower case themselves.
const QString kSmsPrefix = QStringLiteral("sms-notification:");
const QString kBillPrefix = QStringLiteral("api-bill:");

// Built on the first call and kept for the rest of the run. Each call returns the same object,
// which lets knownCaption compare an iterator from one call with the constEnd() of another.
const QHash<QString, QString> &descriptionTable() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> map;
        // insert replaces an earlier entry, so a code listed twice would read as its later row.
        for (const auto &[code, wording] : kDescriptions)
            map.insert(QString::fromUtf16(code), QString::fromUtf16(wording));
        return map;
    }();
    return table;
}

// The closing dot belongs to the prefix, so cutting it off leaves the bare wire name:
// "advanced-inquiry.license" gives "license".
const QString kInquiryPrefix = QStringLiteral("advanced-inquiry.");

// The wording of a code the wallet knows: the table's, or the inquiry page's name of an
// advanced inquiry's kind.
std::optional<QString> knownCaption(const QString &code) {
    // The table is asked first, so for an advanced inquiry listed in it the table's wording wins
    // over label().
    const auto hit = descriptionTable().constFind(code);
    if (hit != descriptionTable().constEnd()) return hit.value();
    // Reached by kinds without a row in the table. A wire name that names no kind gives no value
    // here and falls through to nullopt, so the caller decides what an unknown code reads as.
    if (code.startsWith(kInquiryPrefix))
        if (const std::optional<AdvancedInquiryType> kind =
                advancedInquiryTypeFromWire(code.mid(kInquiryPrefix.size())))
            return label(*kind);
    return std::nullopt;
}

// The middle class demands at least one Latin letter, so "credit_x-1" counts as a code while
// "1200", "12/5" and "--" do not. A space or a Persian letter anywhere also makes it plain text.
bool looksLikeCode(const QString &text) {
    static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9_.:/-]*[A-Za-z][A-Za-z0-9_.:/-]*$"));
    return code.match(text).hasMatch();
}

} // namespace

QString walletDescFa(const QString &text) {
    if (text.isEmpty()) return text;
    const QString code = text.trimmed();
    if (const std::optional<QString> wording = knownCaption(code)) return *wording;
    // The lookup is case-sensitive: "Credit_Query" misses the "credit_query" row, still looks like
    // a code and so reads as the generic caption. Plain text goes back as `text`, not `code`,
    // which keeps its outer spaces.
    return looksLikeCode(code) ? kWalletGenericCaption : text;
}

// Tries the causes first and the billed code second. "sms-notification:due-today-15" loses its
// prefix, contains "due-today-" and gives the cause for an instalment falling due.
std::optional<QString> walletEventFromIdempotency(const QString &key) {
    QString text = key.trimmed().toLower();
    if (text.isEmpty()) return std::nullopt;
    // The causes are searched anywhere in the key and would be found without this cut. It matters
    // for the api-bill check below, which looks at the start of the text only.
    if (text.startsWith(kSmsPrefix)) text = text.mid(kSmsPrefix.size());
    // The first part found wins, so the order of kCauses decides for a key that holds several, and
    // a part found inside an api-bill key wins over its billed code. New parts must be in lower
    // case, or the lower-cased key can never contain them.
    for (const auto &[part, cause] : kCauses)
        if (text.contains(QString::fromUtf16(part))) return QString::fromUtf16(cause);
    if (text.startsWith(kBillPrefix)) {
        const QString rest = text.mid(kBillPrefix.size());
        // The code ends at the next colon: "api-bill:api.cost.file.upload:42" leaves
        // "api.cost.file.upload:42", whose first section is the table's code. knownCaption is used
        // rather than walletDescFa so that an unknown code gives no value; a generic caption
        // returned here would count as a cause in parseTx.
        return knownCaption(rest.section(QLatin1Char(':'), 0, 0));
    }
    return std::nullopt;
}

std::optional<QString> walletCauseDetail(const WalletTx &tx) {
    const std::optional<QString> cause = walletEventFromIdempotency(tx.idempotencyKey);
    if (!cause || cause->isEmpty()) return std::nullopt;
    // parseTx may already have made the cause the row's description, and the row would then say
    // the same thing twice. With the description code "deduct" and the key "due-today-15" the
    // description keeps its own wording, so the cause is returned as a second line.
    if (tx.description == *cause || tx.description.contains(*cause)) return std::nullopt;
    return cause;
}
