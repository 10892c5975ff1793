/*
 * Checks the wallet's data layer from the bottom up: amounts and captions parsed from JSON, page
 * counts, the holders that load and refresh the data, and the price lists. The parser tests call
 * the functions directly, while the others go through a WalletKit, whose balance, rows and config
 * stand for what the server will answer and must be set before the load that reads them. Amounts
 * are whole Toman; values that come in rials are divided by ten and lose their fraction.
 */
#include "wallet_kit.h"

#include "core/providers/cached_views.h"
#include "core/utils/number_format.h"
#include "core/utils/price_format.h"
#include "core/wallet/wallet_caches.h"
#include "features/wallet/data/wallet_captions.h"
#include "features/wallet/data/wallet_records.h"
#include "features/wallet/data/wallet_service_fees.h"
#include "features/wallet/presentation/providers/wallet_data_notifier.h"
#include "features/wallet/presentation/providers/wallet_history_notifier.h"
#include "features/wallet/presentation/providers/wallet_providers.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QTest>

using namespace wallettest;

namespace {

// Handed to the parsers as the time of reading. A row without a time of its own takes it as
// createdAt, so a fixed value makes that fallback comparable.
const QDateTime kParsedAt(QDate(2024, 3, 20), QTime(10, 0));

// The holder's data once its load has settled.
template<typename N>
std::optional<typename N::State> settled(const std::shared_ptr<N> &notifier) {
    // Loading also ends when the load fails, so a returned state may hold an error.
    // QVERIFY(settled(x)) proves just that the load is over; a test that needs the data must also
    // look at value(). Nothing is returned if the wait gives up first.
    if (!processEventsUntil([&] { return !notifier->state().isLoading(); })) return std::nullopt;
    return notifier->state();
}

} // namespace

// The wallet's records read from the server, its captions, its prices and its holders.
class WalletDataTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The keys are tried in the order balance_toman, balance, balance_rials, and the first two are
    // both Toman. Fractions are cut, not rounded: 777.9 gives 777, and 123456 rials give 12345. A
    // missing balance is a plain 0, whereas a balance sent as text makes the whole read fail.
    void balanceReadsTomanThenRials_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("toman");
        QTest::newRow("toman first") << QByteArray("{\"balance_toman\":777.9,\"balance\":1}") << 777;
        QTest::newRow("decimal Toman over rials") << QByteArray("{\"balance\":5000.9,\"balance_rials\":1}") << 5000;
        QTest::newRow("only rials") << QByteArray("{\"balance_rials\":123456}") << 12345;
        QTest::newRow("nothing") << QByteArray("{}") << 0;
        QTest::newRow("not a number") << QByteArray("{\"balance\":\"12\"}") << 0;
    }
    void balanceReadsTomanThenRials() {
        QFETCH(QByteArray, body);
        QFETCH(int, toman);
        WalletKit kit;
        kit.balance = QJsonDocument::fromJson(body).object();
        kit.rows = {txRow(QStringLiteral("charge"), 10)};
        // No remote config is passed, so the low-balance threshold checked below is the built-in
        // 10000.
        const WalletData data = awaitTask(WalletDataNotifier::load(kit.client, nullptr));
        QCOMPARE(data.balanceToman, toman);
        // A balance that cannot be read gives no rows either.
        QCOMPARE(data.items.size(), body.contains("\"12\"") ? 0 : 1);
        QCOMPARE(data.pricing.lowBalanceThreshold, 10000);
    }

    void rowFields_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("amount");
        QTest::addColumn<int>("after");
        QTest::newRow("amount in Toman") << QByteArray("{\"type\":\"deduct\",\"amount\":2500}") << "deduct" << 2500
                                         << 0;
        // The two bare names differ in unit: balance_after is in rials, so 70000 becomes 7000,
        // while amount in the row above is already Toman. The row has no type, which reads as
        // "deduct".
        QTest::newRow("amount in rials") << QByteArray("{\"amount_rials\":25000,\"balance_after\":70000}") << "deduct"
                                         << 2500 << 7000;
        QTest::newRow("Toman wins") << QByteArray("{\"amount_toman\":3,\"amount\":4,\"balance_after_toman\":9}")
                                    << "deduct" << 3 << 9;
        // The match on CREDIT is case-sensitive; the next row shows "credit" falling back to
        // "deduct". tx_type counts only when type is missing, as the last row shows.
        QTest::newRow("CREDIT is a charge")
            << QByteArray("{\"tx_type\":\"CREDIT\",\"amount\":1.9}") << "charge" << 1 << 0;
        QTest::newRow("credit in small letters") << QByteArray("{\"tx_type\":\"credit\"}") << "deduct" << 0 << 0;
        QTest::newRow("type wins") << QByteArray("{\"type\":\"charge\",\"tx_type\":\"DEBIT\"}") << "charge" << 0 << 0;
    }
    void rowFields() {
        QFETCH(QByteArray, row);
        QFETCH(QString, type);
        QFETCH(int, amount);
        QFETCH(int, after);
        const WalletTx tx = wallet_records::parseTx(QJsonDocument::fromJson(row).object(), kParsedAt);
        QCOMPARE(tx.type, type);
        QCOMPARE(tx.amountToman, amount);
        QCOMPARE(tx.balanceAfterToman, after);
        QCOMPARE(tx.createdAt, kParsedAt); // no time given
    }

    void rowCaption_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("cause");
        QTest::newRow("code translated") << QByteArray("{\"description\":\" api.cost.sync.metadata \"}")
                                         << QStringLiteral("به‌روزرسانی تراکنش") << QString();
        // The key is matched without regard to case. The caption is a known but general one, so
        // the more precise cause from the key replaces it, and the cause line stays empty because
        // the caption already says it.
        QTest::newRow("generic SMS caption gives way")
            << QByteArray(
                   "{\"description\":\"ارسال پیامک\",\"idempotency_key\":\"SMS-Notification:LEDGER-TX-PUSH-77\"}")
            << QStringLiteral("بابت پیامک تراکنش دفتر") << QString();
        QTest::newRow("untranslated reason gives way")
            << QByteArray("{\"reason\":\"gateway\",\"idempotency_key\":\"charge:991\"}")
            << QStringLiteral("بابت شارژ درگاه پرداخت") << QString();
        // Here the caption is specific enough to stay, so the cause found in the key goes to a
        // line of its own. This is the one row that expects a cause.
        QTest::newRow("translated caption stays, cause below")
            << QByteArray("{\"description\":\"sms_reminder\",\"idempotency_key\":\"due-today-5\"}")
            << QStringLiteral("ارسال یادآوری پیامک") << QStringLiteral("بابت پیامک سررسید قسط");
        QTest::newRow("unknown text unchanged")
            << QByteArray("{\"description\":\"هزینه ویژه\"}") << QStringLiteral("هزینه ویژه") << QString();
        QTest::newRow("inquiry kind by the inquiry page's name")
            << QByteArray("{\"description\":\"advanced-inquiry.card_info\"}")
            << QStringLiteral("استعلام نام مالک کارت بانکی") << QString();
        // An unknown text in dotted code form must not be shown to the user and becomes the
        // generic caption. The free text "هزینه ویژه" above is unknown too, but it is readable and
        // stays as it is.
        QTest::newRow("unknown code reads generic")
            << QByteArray("{\"description\":\"api.cost.future_service\"}") << kWalletGenericCaption << QString();
        QTest::newRow("unknown inquiry kind reads generic")
            << QByteArray("{\"description\":\"advanced-inquiry.new_kind\"}") << kWalletGenericCaption << QString();
        QTest::newRow("unknown code gives way to its cause")
            << QByteArray("{\"description\":\"sms.v2\",\"idempotency_key\":\"due-today-5\"}")
            << QStringLiteral("بابت پیامک سررسید قسط") << QString();
    }

    // Every service the application can be charged for reads in Persian in the history.
    void everyChargedServiceHasACaption() {
        // Looks at the first character: it must lie in the Arabic block, U+0600 to U+06FF, so an
        // untranslated Latin code fails. The generic caption is Persian as well and has to be
        // ruled out separately, or a missing translation would pass. The empty check comes first
        // because at(0) needs a character.
        const auto persian = [](const QString &caption) {
            return !caption.isEmpty() && caption.at(0).unicode() >= 0x0600 && caption.at(0).unicode() <= 0x06FF &&
                   caption != kWalletGenericCaption;
        };
        for (const AdvancedInquiryType type : allAdvancedInquiryTypes()) {
            const QString code = QStringLiteral("advanced-inquiry.") + wireName(type);
            QVERIFY2(persian(walletDescFa(code)), qPrintable(code));
        }
        // The key list also holds wallet.* settings, which are names of prices and not codes found
        // in history rows, so the check keeps to the api.cost. keys.
        for (const auto &[key, label] : wallet_prices::serviceFeeKeys())
            if (key.startsWith(QLatin1String("api.cost."))) QVERIFY2(persian(walletDescFa(key)), qPrintable(key));
        // These codes are covered by neither of the two loops above, so they are listed by hand.
        for (const char *code : {"inquiry.person_data", "inquiry.shahkar", "credit_query", "sms_reminder", "deduct"})
            QVERIFY2(persian(walletDescFa(QString::fromLatin1(code))), code);
    }
    void rowCaption() {
        QFETCH(QByteArray, row);
        QFETCH(QString, caption);
        QFETCH(QString, cause);
        const WalletTx tx = wallet_records::parseTx(QJsonDocument::fromJson(row).object(), kParsedAt);
        QCOMPARE(tx.description, caption);
        QCOMPARE(walletCauseDetail(tx).value_or(QString()), cause);
    }

    void causeFromKey_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("cause");
        // In an api-bill key the part between the colons is the billed code, and its own
        // translation becomes the cause. If that code is unknown, as in the next row, there is no
        // cause at all and no generic text.
        QTest::newRow("billed code") << "api-bill:api.cost.file.upload:12" << QStringLiteral("آپلود فایل (رایگان)");
        QTest::newRow("billed code unknown") << "api-bill:api.cost.other:3" << QString();
        QTest::newRow("inside the key") << "x-wallet-payment_rejected-4" << QStringLiteral("بابت پیامک رد پرداخت");
        // The key contains both "due" and "reminder". The expected text is the one due-today-5
        // gives, so the order of the lookup table decides, and reordering its entries can change
        // captions.
        QTest::newRow("table order: due before reminder")
            << "installment-due-reminder-1" << QStringLiteral("بابت پیامک سررسید قسط");
        QTest::newRow("blank") << "   " << QString();
        QTest::newRow("unknown") << "misc-1" << QString();
    }
    void causeFromKey() {
        QFETCH(QString, key);
        QFETCH(QString, cause);
        QCOMPARE(walletEventFromIdempotency(key).value_or(QString()), cause);
    }

    // The cause for this key is "بابت استعلام اعتباری". The first caption contains that whole
    // phrase, so repeating it below would add nothing. The second caption has just one word of it,
    // so the cause is still shown.
    void causeDetailHiddenWhenTheCaptionSaysIt() {
        WalletTx tx;
        tx.idempotencyKey = QStringLiteral("credit-report:1");
        tx.description = QStringLiteral("هزینه بابت استعلام اعتباری مشتری");
        QVERIFY(!walletCauseDetail(tx));
        tx.description = QStringLiteral("استعلام");
        QCOMPARE(*walletCauseDetail(tx), QStringLiteral("بابت استعلام اعتباری"));
    }

    void pageCount_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("pageSize");
        QTest::newRow("41 of 20") << QByteArray("{\"total\":41,\"page_size\":20}") << 3 << 20;
        QTest::newRow("nothing") << QByteArray("{\"total\":0}") << 1 << 20;
        // A total_pages sent by the server takes precedence over the division: 0 is raised to 1
        // and not replaced by the 3 that 41 rows would give, and 7 is taken as it is.
        QTest::newRow("server pages 0") << QByteArray("{\"total\":41,\"total_pages\":0}") << 1 << 20;
        QTest::newRow("server pages win") << QByteArray("{\"total\":41,\"total_pages\":7}") << 7 << 20;
        // A page size of 0 must not be used as a divisor. The 3 pages match 41 rows at the default
        // 20 a page, yet the state still reports the 0 the server sent. With a negative size the
        // count stays at least 1.
        QTest::newRow("page size 0") << QByteArray("{\"total\":41,\"page_size\":0}") << 3 << 0;
        QTest::newRow("page size negative") << QByteArray("{\"total\":5,\"page_size\":-4}") << 1 << -4;
    }
    void pageCount() {
        QFETCH(QByteArray, body);
        QFETCH(int, pages);
        QFETCH(int, pageSize);
        const WalletHistoryState state =
            wallet_records::parseHistoryPage(QJsonDocument::fromJson(body).object(), 2, kParsedAt);
        QCOMPARE(state.totalPages, pages);
        QCOMPARE(state.pageSize, pageSize);
        // The page number comes from the caller's argument, since none of these bodies names a
        // page.
        QCOMPARE(state.page, 2);
        QVERIFY(!state.loading);
    }

    void historyBodiesThatDoNotFit_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a row that is no object") << QByteArray("{\"items\":[1]}");
        QTest::newRow("an amount that is text") << QByteArray("{\"items\":[{\"amount\":\"5\"}]}");
        QTest::newRow("a time that is a number") << QByteArray("{\"items\":[{\"created_at\":5}]}");
        QTest::newRow("a list") << QByteArray("[]");
    }
    void historyBodiesThatDoNotFit() {
        QFETCH(QByteArray, body);
        WalletKit kit;
        // Replaces the kit's own history answer, while the balance route keeps answering with the
        // kit's 25000. That lets the test see whether a bad history body also damages the balance.
        kit.server.on("GET", kHistoryPath, ScriptedResponse::bytes(body, "application/json"));
        // The wallet screen keeps the balance with no rows; a history page fails.
        const WalletData data = awaitTask(WalletDataNotifier::load(kit.client, nullptr));
        QCOMPARE(data.balanceToman, 25000);
        QVERIFY(data.items.isEmpty());
        QCOMPARE(data.total, 0);
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(WalletHistoryNotifier::fetchPage(kit.client, 1)));
    }

    void dataTakesThresholdAndTotal() {
        WalletKit kit;
        kit.config.insert(QStringLiteral("wallet.low_balance_threshold"), QStringLiteral("20000"));
        // Twelve rows are two more than the ten the wallet screen asks for, so items.size() and
        // total differ and the test can tell the two apart.
        for (int i = 0; i < 12; ++i) kit.rows.append(txRow(QStringLiteral("deduct"), 100 + i));
        auto config = kit.container.read(remoteConfigProvider);
        // The threshold is read from the cache only: not cached yet, the built-in 10,000.
        QCOMPARE(awaitTask(WalletDataNotifier::load(kit.client, config)).pricing.lowBalanceThreshold, 10000);
        // Fetching the key once puts it into the config's cache. The load itself does not wait for
        // the config, which is why the same call gives 10000 before this line and 20000 after it.
        awaitTask(config->get(QStringLiteral("wallet.low_balance_threshold")));
        const WalletData data = awaitTask(WalletDataNotifier::load(kit.client, config));
        QCOMPARE(data.pricing.lowBalanceThreshold, 20000);
        QCOMPARE(data.items.size(), 10);
        QCOMPARE(data.total, 12);
        const RecordedRequest last = kit.server.requestsTo(kHistoryPath).last();
        QCOMPARE(last.rawPath, QByteArray("/api/v1/wallet/history?page=1&page_size=10"));
    }

    void refreshDropsTheDashboardBalance() {
        WalletKit kit;
        // Loads the dashboard's balance first, so that there is an older value for refresh() to
        // drop. Without it the read at the end would fetch anew in any case and prove nothing.
        awaitTask(walletOverviewProvider.future(kit.container));
        auto notifier = walletDataProvider.notifier(kit.container);
        QVERIFY(settled(notifier));
        const int before = kit.requestsTo(kBalancePath); // the overview's and the data's
        QCOMPARE(before, 2);
        kit.balance = QJsonObject{{QStringLiteral("balance_toman"), 900}};
        awaitTask(notifier->refresh());
        QCOMPARE(notifier->state().value()->balanceToman, 900);
        QCOMPARE(awaitTask(walletBalanceProvider.future(kit.container)), 900);
        // Two more requests: one from the refresh itself and one from the dashboard balance read
        // after it. Had the old value survived, that read would have added no request and would
        // not have given 900.
        QCOMPARE(kit.requestsTo(kBalancePath), before + 2);
    }

    void walletCachesDropDataAndHistory() {
        WalletKit kit;
        auto data = walletDataProvider.notifier(kit.container);
        auto history = walletHistoryProvider.notifier(kit.container);
        QVERIFY(settled(data));
        QVERIFY(settled(history));
        invalidateWalletCaches(kit.container);
        // The test still holds the old holders through data and history, so their memory cannot be
        // reused and a different pointer really means a new object.
        QVERIFY(walletDataProvider.notifier(kit.container) != data);
        QVERIFY(walletHistoryProvider.notifier(kit.container) != history);
        // The dropped holders set nothing more.
        QVERIFY(settled(walletDataProvider.notifier(kit.container)));
    }

    void historyPages() {
        WalletKit kit;
        for (int i = 0; i < 45; ++i) kit.rows.append(txRow(QStringLiteral("deduct"), i + 1));
        auto history = walletHistoryProvider.notifier(kit.container);
        const auto first = settled(history);
        QVERIFY(first && first->value());
        QCOMPARE(first->value()->totalPages, 3);
        QCOMPARE(first->value()->items.size(), 20);
        // Remembers the count after the first load. The checks below compare against it, so they
        // don't depend on how many requests that load took.
        const int requests = kit.requestsTo(kHistoryPath);
        // The page shown, 0 and a page past the end change nothing and send nothing.
        for (int page : {1, 0, 4}) awaitTask(history->goToPage(page));
        QCOMPARE(kit.requestsTo(kHistoryPath), requests);
        QCOMPARE(history->state().value()->page, 1);

        // This answer waits for 1000 ms on the kit's clock, which stands still until the test
        // advances it. The page change therefore stays half done for as long as the checks need.
        kit.server.enqueue(
            "GET", kHistoryPath,
            ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), QJsonArray()}, {QStringLiteral("total"), 45}})
                .after(std::chrono::milliseconds(1000)));
        // The task is kept and not awaited: waiting here would block, because the answer comes
        // only after the clock is advanced below. The wait on the next line makes sure the request
        // has arrived before the state is looked at.
        auto move = history->goToPage(3);
        QVERIFY(processEventsUntil([&] { return kit.requestsTo(kHistoryPath) == requests + 1; }));
        // The rows stay while the page loads; a second change meanwhile is ignored.
        QVERIFY(history->state().value()->loading);
        QCOMPARE(history->state().value()->page, 1);
        awaitTask(history->goToPage(2));
        kit.clock.advance(std::chrono::milliseconds(1000));
        awaitTask(std::move(move));
        // One request for two page changes: the change to page 2 made during loading was dropped,
        // not queued, and the holder ends on page 3.
        QCOMPARE(kit.requestsTo(kHistoryPath), requests + 1);
        QCOMPARE(history->state().value()->page, 3);

        kit.server.enqueue("GET", kHistoryPath, ScriptedResponse::json(QJsonObject(), 500));
        // A failed page change does not throw to the caller; the error ends up in the state.
        // refresh() leads out of it and starts again at page 1, not at the page that failed.
        awaitTask(history->goToPage(2));
        QVERIFY(history->state().hasError());
        awaitTask(history->refresh());
        QCOMPARE(history->state().value()->page, 1);
        QCOMPARE(kit.server.requestsTo(kHistoryPath).last().rawPath,
                 QByteArray("/api/v1/wallet/history?page=1&page_size=20"));
    }

    void exportBytes() {
        WalletKit kit;
        kit.server.on("GET", kExportPath, ScriptedResponse::bytes("a,b\n1,2\n", "text/csv"));
        auto history = walletHistoryProvider.notifier(kit.container);
        QCOMPARE(awaitTask(history->downloadExport()), QByteArray("a,b\n1,2\n"));
        kit.server.on("GET", kExportPath, ScriptedResponse::json(QJsonObject(), 503));
        // Unlike a failed page change, a failed export reaches the caller as an exception, so
        // whoever calls downloadExport() has to handle it.
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(history->downloadExport()));
    }

    void serviceFees() {
        WalletKit kit;
        // The configured prices are texts in rials. 5009 becomes 500 Toman and 27509 becomes 2750,
        // with the rest cut off, and a text that is no number, such as "free", gives 0 for this
        // kind of service.
        kit.config.insert(QStringLiteral("wallet.sms_cost_seller"), QStringLiteral("5009"));
        kit.config.insert(QStringLiteral("api.cost.sync.metadata"), QStringLiteral("free"));
        kit.config.insert(QStringLiteral("wallet.inquiry.card_to_iban_cost"), QStringLiteral("27509"));
        kit.config.insert(QStringLiteral("wallet.inquiry.card_info_cost"), QStringLiteral("15000"));
        kit.config.insert(QStringLiteral("api.cost.chat.rooms_message_send"), QStringLiteral("250"));
        const QList<ServiceFeeItem> fees = awaitTask(walletServiceFeesProvider.future(kit.container));
        // The list has its full length although just five prices are configured, so a service
        // without a setting still gets a row. The positions checked below follow the order of
        // serviceFeeKeys().
        QCOMPARE(fees.size(), 52);
        QCOMPARE(fees.at(1), (ServiceFeeItem{QStringLiteral("هزینه هر پیامک (فروشنده)"), 500}));
        QCOMPARE(fees.at(6),
                 (ServiceFeeItem{QStringLiteral("به‌روزرسانی متادیتای تراکنش"), 0}));
        QCOMPARE(fees.last(), (ServiceFeeItem{QStringLiteral("تبدیل کارت به شبا"), 2750}));
        QCOMPARE(fees.first().label, QStringLiteral("هزینه استعلام اعتباری"));
        // One price per service: an inquiry's row is the price its page shows and charges.
        const QMap<AdvancedInquiryType, int> inquiries = awaitTask(inquiryCostMapProvider.future(kit.container));
        for (const AdvancedInquiryType type : allAdvancedInquiryTypes()) {
            const QString key = wallet_prices::inquiryCostKey(type);
            // Finds the place of the key in serviceFeeKeys(), which is also the row in the fee
            // list. -1 stands for not found and must be ruled out before the lookup by index.
            qsizetype row = -1;
            for (qsizetype i = 0; i < wallet_prices::serviceFeeKeys().size(); ++i)
                if (wallet_prices::serviceFeeKeys().at(i).first == key) row = i;
            QVERIFY2(row >= 0, qPrintable(key));
            QCOMPARE(fees.at(row).costToman, inquiries.value(type));
        }
        // 15000 rials would be 1500 Toman, but inquiries have a floor of 2000. The floor does not
        // apply to other services: the SMS price above stays at 500. One coin is 1000 Toman, hence
        // the 2 on the next line.
        QCOMPARE(fees.at(50), (ServiceFeeItem{QStringLiteral("استعلام نام مالک کارت بانکی"), 2000}));
        QCOMPARE(formatPriceCoinsFromToman(fees.at(50).costToman), QStringLiteral("۲ تولان"));
        // A chat message, 250 rials: 25 Toman, shown to the Toman.
        QCOMPARE(fees.at(20).costToman, 25);
        QCOMPARE(formatPriceCoinsFromToman(fees.at(20).costToman), QStringLiteral("۰٫۰۲۵ تولان"));
    }

    void inquiryPrices_data() {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<int>("toman");
        QTest::newRow("below the floor") << "15000" << 2000;
        QTest::newRow("above") << "50000" << 5000;
        // "5e4" would be 50000 as a floating-point number, but the setting is not read that way.
        // Text that cannot be used, zero and low prices all end at the floor of 2000 Toman.
        QTest::newRow("not a number") << "5e4" << 2000;
        QTest::newRow("zero") << "0" << 2000;
    }
    void inquiryPrices() {
        QFETCH(QString, configured);
        QFETCH(int, toman);
        WalletKit kit;
        kit.config.insert(QStringLiteral("wallet.inquiry.unpaid_cheque_cost"), configured);
        const QMap<AdvancedInquiryType, int> prices = awaitTask(inquiryCostMapProvider.future(kit.container));
        // QMap returns its keys in ascending order, so this also requires
        // allAdvancedInquiryTypes() to list the kinds in the order of their enum values. It shows
        // too that kinds without a configured price are in the map.
        QVERIFY(prices.keys() == allAdvancedInquiryTypes());
        QCOMPARE(prices.value(AdvancedInquiryType::unpaidCheque), toman);
        QCOMPARE(prices.value(AdvancedInquiryType::activeLoans), 2000); // not configured
    }

    void inquiryKinds() {
        // A new kind changes this count. It also needs a Persian caption and a row in the service
        // fee list, which the loops over the kinds in the tests above check.
        QCOMPARE(allAdvancedInquiryTypes().size(), 14);
        QCOMPARE(wallet_prices::inquiryCostKey(AdvancedInquiryType::ibanMatchPro),
                 QStringLiteral("wallet.inquiry.iban_match_pro_cost"));
        QVERIFY(advancedInquiryTypeFromWire(QStringLiteral("card_to_iban")) == AdvancedInquiryType::cardToIban);
        // Wire names are matched with their exact case, and an unknown name gives an empty result
        // instead of a default kind.
        QVERIFY(!advancedInquiryTypeFromWire(QStringLiteral("CARD_TO_IBAN")));
        QCOMPARE(advancedInquiryTypeText(AdvancedInquiryType::license), QStringLiteral("AdvancedInquiryType.license"));
        QCOMPARE(label(AdvancedInquiryType::license), QStringLiteral("استعلام اعتبار مجوز شغلی"));
    }
};

TESSARO_TEST(WalletDataTest)
#include "wallet_data_test.moc"
