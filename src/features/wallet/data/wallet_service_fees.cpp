/*
 * Fetches the prices of paid services from the remote configuration and converts them from rials
 * text to whole Toman. Both loaders walk a fixed list of keys, await configValue for one key at a
 * time and pass the text to a pure conversion function. loadServiceFees covers the whole fee table
 * with labels, loadInquiryCosts only the advanced inquiry kinds. Both apply the same minimum to an
 * inquiry, so the two results agree on its price for the same configured text.
 */
#include "features/wallet/data/wallet_service_fees.h"

#include "core/config/remote_config.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace {

using ServiceFeePair = std::pair<const char16_t *, const char16_t *>;

// The size in the type has to follow the rows: one row too many does not compile, and one too few
// leaves a pair of null pointers at the end, which would become a fee without key or label. The
// row order is the order of the loaded list. An inquiry row gets the minimum price only if its key
// is spelled exactly as inquiryCostKey builds it.
constexpr std::array<ServiceFeePair, 52> kFees{{
    {u"wallet.credit_report_cost", u"هزینه استعلام اعتباری"},
    {u"wallet.sms_cost_seller", u"هزینه هر پیامک (فروشنده)"},
    {u"wallet.sms_cost_buyer", u"هزینه هر پیامک (خریدار)"},
    {u"wallet.sync_cost", u"هزینه همگام‌سازی آفلاین (هر رکورد)"},
    {u"api.cost.sync.ledger_transactions", u"ثبت / همگام‌سازی تراکنش دفتر"},
    {u"api.cost.sync.installments_create", u"ثبت برنامه اقساط در دفتر"},
    {u"api.cost.sync.metadata", u"به‌روزرسانی متادیتای تراکنش"},
    {u"api.cost.sync.installment_payment", u"ثبت پرداخت قسط (دفتر)"},
    {u"api.cost.sync.installment_confirm", u"تأیید قسط (دفتر)"},
    {u"api.cost.sync.installment_reject", u"رد قسط (دفتر)"},
    {u"api.cost.sync.manual_tx_create", u"ثبت تراکنش سریع (بدون پروفایل)"},
    {u"api.cost.sync.manual_installments", u"برنامه اقساط تراکنش سریع"},
    {u"api.cost.sync.manual_tx_update", u"ویرایش تراکنش سریع"},
    {u"api.cost.wallet.charge_init", u"شروع شارژ کیف‌پول"},
    {u"api.cost.wallet.charge_verify", u"تأیید شارژ کیف‌پول"},
    {u"api.cost.wallet.installments_create", u"ایجاد برنامه اقساط (کیف‌پول)"},
    {u"api.cost.wallet.installments_declare", u"اعلام پرداخت قسط (کیف‌پول)"},
    {u"api.cost.wallet.installments_confirm", u"تأیید قسط (کیف‌پول)"},
    {u"api.cost.wallet.installments_reject", u"رد قسط (کیف‌پول)"},
    {u"api.cost.chat.rooms_create", u"ایجاد اتاق گفتگو"},
    {u"api.cost.chat.rooms_message_send", u"ارسال پیام گفتگو"},
    {u"api.cost.chat.rooms_read", u"خوانده‌شده گفتگو (رایگان)"},
    {u"api.cost.file.upload", u"آپلود فایل (رایگان)"},
    {u"api.cost.file.download_url", u"دریافت لینک دانلود"},
    {u"api.cost.notification.preferences_put", u"ذخیره تنظیمات اعلان"},
    {u"api.cost.notification.bot_link", u"اتصال ربات"},
    {u"api.cost.notification.bot_message", u"ارسال پیام ربات"},
    {u"api.cost.notification.sms_reminder", u"ارسال یادآوری پیامک"},
    {u"api.cost.notification.sms_resend", u"ارسال مجدد پیامک"},
    {u"api.cost.credit.pdf_download", u"دانلود PDF گزارش اعتباری"},
    {u"api.cost.sync.products_write", u"افزودن / ویرایش / حذف کالا (پنل فروشنده)"},
    {u"api.cost.apiservice.keys_create", u"صدور کلید API برای فروشنده"},
    {u"api.cost.apiservice.users_link", u"اتصال / جستجوی خریدار (API خارجی)"},
    {u"api.cost.apiservice.transactions_create", u"ثبت تراکنش اعتباری (API خارجی)"},
    {u"api.cost.apiservice.installments_create", u"ایجاد برنامه اقساط (API خارجی)"},
    {u"api.cost.apiservice.products_write", u"افزودن / ویرایش / حذف کالا (API خارجی)"},
    {u"wallet.inquiry.person_data_cost", u"استعلام مشخصات هویتی"},
    {u"wallet.inquiry.shahkar_cost", u"احراز هویت شاهکار لایت"},
    {u"wallet.inquiry.unpaid_cheque_cost", u"استعلام تعداد چک برگشتی"},
    {u"wallet.inquiry.unpaid_cheque_lite_cost", u"استعلام تعداد چک برگشتی لایت"},
    {u"wallet.inquiry.unpaid_cheque_pro_cost", u"استعلام تعداد چک برگشتی پرو"},
    {u"wallet.inquiry.cheque_color_cost", u"استعلام رنگ چک صیادی"},
    {u"wallet.inquiry.cheque_info_cost", u"استعلام مشخصات چک صیادی"},
    {u"wallet.inquiry.license_cost", u"استعلام مجوز شغلی"},
    {u"wallet.inquiry.active_loans_cost", u"استعلام تسهیلات فعال بانکی"},
    {u"wallet.inquiry.iban_match_cost", u"تطبیق کد ملی با شبا"},
    {u"wallet.inquiry.iban_match_pro_cost", u"تطبیق کد ملی با شبا پرو"},
    {u"wallet.inquiry.enamad_cost", u"استعلام دارنده اینماد"},
    {u"wallet.inquiry.tax_records_cost", u"استعلام پرونده‌های مالیاتی"},
    {u"wallet.inquiry.bank_card_info_cost", u"استعلام مشخصات کارت بانکی"},
    {u"wallet.inquiry.card_info_cost", u"استعلام نام مالک کارت بانکی"},
    {u"wallet.inquiry.card_to_iban_cost", u"تبدیل کارت به شبا"},
}};

// Takes both arguments by value, because a coroutine's references could outlive what they refer to
// while it is suspended; the copied pointer also keeps the configuration alive until the answer is
// there. Without a configuration the text is empty, which the conversions below read as 0, or as
// the minimum for an inquiry.
QCoro::Task<QString> configValue(std::shared_ptr<RemoteConfig> config, QString key) {
    if (!config) co_return QString();
    co_return co_await config->get(std::move(key));
}

} // namespace

namespace wallet_prices {

// Built once and never changed afterwards, so references to its entries stay valid while a loader
// is suspended between two keys.
const QList<QPair<QString, QString>> &serviceFeeKeys() {
    static const QList<QPair<QString, QString>> list = [] {
        QList<QPair<QString, QString>> out;
        for (const auto &[key, label] : kFees) out.append({QString::fromUtf16(key), QString::fromUtf16(label)});
        return out;
    }();
    return list;
}

int tomanFromConfigText(const QString &text) {
    // Only an optional sign and ASCII digits pass, so an empty text, "12.5" and "1,000" all give
    // 0. Outer spaces are trimmed first: " 15000 " gives 1500 Toman.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!whole.match(trimmed).hasMatch()) return 0;
    bool ok = false;
    const qint64 rials = trimmed.toLongLong(&ok, 10);
    // The pattern sets no limit on length, so a number too large for 64 bits gets this far and
    // ends as 0 instead of a clamped price.
    if (!ok) return 0;
    return wallet_records::tomanFromRials(rials);
}

// The minimum also covers a missing or unreadable text, since that arrives here as 0. "15000" is
// 1500 Toman and becomes 2000, while "35000" stays at 3500.
int inquiryPriceFromConfigText(const QString &text) {
    const int toman = tomanFromConfigText(text);
    return toman < kMinimumInquiryToman ? kMinimumInquiryToman : toman;
}

// Used both to fetch a kind's price and to recognise its row in the fee table, so a change to the
// pattern has to be made in the keys of kFees too.
QString inquiryCostKey(AdvancedInquiryType type) {
    return QStringLiteral("wallet.inquiry.") + wireName(type) + QStringLiteral("_cost");
}

int feePriceFromConfigText(const QString &key, const QString &text) {
    // The key is compared with that of each kind, as the table does not mark which rows are
    // inquiries. The text "12000" gives 2000 for a kind's key, but 1200 for
    // "wallet.sms_cost_buyer". Keys outside the kinds have no lower limit, so they may come out as
    // 0.
    for (const AdvancedInquiryType type : allAdvancedInquiryTypes())
        if (key == inquiryCostKey(type)) return inquiryPriceFromConfigText(text);
    return tomanFromConfigText(text);
}

QCoro::Task<QList<ServiceFeeItem>> loadServiceFees(std::shared_ptr<RemoteConfig> config) {
    QList<ServiceFeeItem> items;
    for (const auto &[key, label] : serviceFeeKeys()) {
        // Each key is awaited before the next is asked for, which keeps the list in table order.
        // An exception from the configuration ends the whole load, and the rows gathered so far
        // are lost.
        const QString text = co_await configValue(config, key);
        items.append(ServiceFeeItem{label, feePriceFromConfigText(key, text)});
    }
    co_return items;
}

QCoro::Task<QMap<AdvancedInquiryType, int>> loadInquiryCosts(std::shared_ptr<RemoteConfig> config) {
    QMap<AdvancedInquiryType, int> costs;
    for (const AdvancedInquiryType type : allAdvancedInquiryTypes()) {
        const QString text = co_await configValue(config, inquiryCostKey(type));
        // A kind without a configured price still gets an entry, at the minimum. The map sorts by
        // the enum value, so its order does not depend on the order of insertion.
        costs.insert(type, inquiryPriceFromConfigText(text));
    }
    co_return costs;
}

} // namespace wallet_prices
