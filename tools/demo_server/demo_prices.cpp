/*
 * Holds the demo's prices in one static table and reads them in two forms. configValue gives the
 * rials as text for configuration answers, and toman gives the amount in the unit wallet charges
 * use. Both scan the same table by exact key, so a price changed there changes what is shown and
 * what is charged together. They differ on an unknown key: configValue reports that there is none,
 * while toman returns 0.
 */
#include "demo_prices.h"

namespace demo_prices {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. It is a list of pairs and not a hash because its order is part of what it offers.
// Keep each key once: the lookups stop at the first match, so a second row with the same key would
// have no effect on them.
const QList<QPair<QString, qint64>> &table() {
    // Rials. A Tolan is 10,000 rials: 5000 is half a Tolan, 500 a twentieth.
    static const QList<QPair<QString, qint64>> prices{
        {QStringLiteral("wallet.credit_report_cost"), 100000},
        {QStringLiteral("wallet.sms_cost_seller"), 5000},
        {QStringLiteral("wallet.sms_cost_buyer"), 4000},
        {QStringLiteral("wallet.sync_cost"), 500},
        {QStringLiteral("api.cost.sync.ledger_transactions"), 5000},
        {QStringLiteral("api.cost.sync.installments_create"), 2000},
        {QStringLiteral("api.cost.sync.metadata"), 3000},
        {QStringLiteral("api.cost.sync.installment_payment"), 2000},
        {QStringLiteral("api.cost.sync.installment_confirm"), 1000},
        {QStringLiteral("api.cost.sync.installment_reject"), 1000},
        {QStringLiteral("api.cost.sync.manual_tx_create"), 5000},
        {QStringLiteral("api.cost.sync.manual_installments"), 2000},
        {QStringLiteral("api.cost.sync.manual_tx_update"), 1000},
        {QStringLiteral("api.cost.wallet.charge_init"), 0},
        {QStringLiteral("api.cost.wallet.charge_verify"), 0},
        {QStringLiteral("api.cost.wallet.installments_create"), 2000},
        {QStringLiteral("api.cost.wallet.installments_declare"), 5000},
        {QStringLiteral("api.cost.wallet.installments_confirm"), 1000},
        {QStringLiteral("api.cost.wallet.installments_reject"), 1000},
        {QStringLiteral("api.cost.chat.rooms_create"), 1000},
        {QStringLiteral("api.cost.chat.rooms_message_send"), 250},
        {QStringLiteral("api.cost.chat.rooms_read"), 0},
        {QStringLiteral("api.cost.file.upload"), 0},
        {QStringLiteral("api.cost.file.download_url"), 500},
        {QStringLiteral("api.cost.notification.preferences_put"), 500},
        {QStringLiteral("api.cost.notification.bot_link"), 2000},
        {QStringLiteral("api.cost.notification.bot_message"), 1000},
        {QStringLiteral("api.cost.notification.sms_reminder"), 5000},
        {QStringLiteral("api.cost.notification.sms_resend"), 5000},
        {QStringLiteral("api.cost.credit.pdf_download"), 20000},
        {QStringLiteral("api.cost.sync.products_write"), 500},
        {QStringLiteral("api.cost.apiservice.keys_create"), 50000},
        {QStringLiteral("api.cost.apiservice.users_link"), 2000},
        {QStringLiteral("api.cost.apiservice.transactions_create"), 5000},
        {QStringLiteral("api.cost.apiservice.installments_create"), 2000},
        {QStringLiteral("api.cost.apiservice.products_write"), 500},
        {QStringLiteral("wallet.inquiry.person_data_cost"), 80000},
        {QStringLiteral("wallet.inquiry.shahkar_cost"), 15000},
        {QStringLiteral("wallet.inquiry.unpaid_cheque_cost"), 50000},
        {QStringLiteral("wallet.inquiry.unpaid_cheque_lite_cost"), 25000},
        {QStringLiteral("wallet.inquiry.unpaid_cheque_pro_cost"), 125000},
        {QStringLiteral("wallet.inquiry.cheque_color_cost"), 50000},
        {QStringLiteral("wallet.inquiry.cheque_info_cost"), 45000},
        {QStringLiteral("wallet.inquiry.license_cost"), 35000},
        {QStringLiteral("wallet.inquiry.active_loans_cost"), 150000},
        {QStringLiteral("wallet.inquiry.iban_match_cost"), 22500},
        {QStringLiteral("wallet.inquiry.iban_match_pro_cost"), 37500},
        {QStringLiteral("wallet.inquiry.enamad_cost"), 20000},
        {QStringLiteral("wallet.inquiry.tax_records_cost"), 60000},
        {QStringLiteral("wallet.inquiry.bank_card_info_cost"), 30000},
        {QStringLiteral("wallet.inquiry.card_info_cost"), 15000},
        {QStringLiteral("wallet.inquiry.card_to_iban_cost"), 27500},
    };
    return prices;
}

// A free service and an unpriced one stay distinct: "api.cost.file.upload" gives the text "0", an
// unlisted key gives nullopt. Callers have to test the optional and not compare the text with
// zero.
std::optional<QString> configValue(const QString &key) {
    for (const auto &[name, rials] : table())
        if (name == key) return QString::number(rials);
    return std::nullopt;
}

// Whole-number division: 250 rials give 25 and 22500 give 2250. Keep prices multiples of 10, since
// a remainder would be cut off and the charge would fall below the price configValue shows.
qint64 toman(const QString &key) {
    for (const auto &[name, rials] : table())
        if (name == key) return rials / 10;
    // Here an unknown key looks the same as a free service, so a misspelled key charges nothing
    // instead of failing. A key constant added to the header needs its row in the table as well.
    return 0;
}

} // namespace demo_prices
