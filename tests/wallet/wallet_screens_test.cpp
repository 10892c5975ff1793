#include "wallet_kit.h"

#include "core/export/file_save_share.h"
#include "features/wallet/presentation/providers/charge_result_notifier.h"
#include "features/wallet/presentation/providers/wallet_charge_flow.h"
#include "features/wallet/presentation/screens/charge_result_screen.h"
#include "features/wallet/presentation/screens/tolan_info_screen.h"
#include "features/wallet/presentation/screens/wallet_screen.h"
#include "features/wallet/presentation/screens/wallet_transactions_screen.h"
#include "features/wallet/presentation/wallet_texts.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace wallettest;
namespace T = WalletTexts;

namespace {

// The save dialog, answering with a path in a temporary folder.
class SaveDialogStub final : public FileDialogs {
public:
    // Registered for as long as the stub lives, so a test declares it before it starts an export.
    SaveDialogStub() { FileDialogs::setInstance(this); }
    ~SaveDialogStub() override { FileDialogs::setInstance(nullptr); }
    QCoro::Task<std::optional<QString>> savePath(SaveDialogRequest request) override {
        requests.append(request);
        // The path lies in a temporary folder that goes with the stub, so a saved file has to be
        // read back while the stub is alive.
        co_return std::optional<QString>(dir.filePath(request.suggestedName));
    }
    QCoro::Task<std::optional<QString>> folderPath(QString) override { co_return std::nullopt; }

    QTemporaryDir dir;
    QList<SaveDialogRequest> requests;
};

// An absent bar reads as an empty string, so this can be polled before any message has appeared.
QString snackText(QWidget *window) {
    GlassSnackBar *bar = OverlayHost::of(window)->currentSnackBar();
    return bar ? bar->message() : QString();
}

bool shows(QWidget *root, const QString &text) { return KitAccessibility::visibleText(root).contains(text); }

// Gives the first match that is not hidden, by itself or through a parent below root. A widget
// that stays in the tree but is hidden counts as absent, and the result is then null.
template<typename W>
W *visibleChild(QWidget *root, const QString &name) {
    for (W *w : root->findChildren<W *>(name))
        if (w->isVisibleTo(root)) return w;
    return nullptr;
}

// Adds one screen to the kit. It belongs to the derived part, so it is gone before the container
// and the server it works with.
struct ScreenKit : WalletKit {
    std::unique_ptr<QWidget> screen;

    // Deletes a screen opened earlier and takes its place. The returned pointer stays owned by the
    // kit. Tests pass 390 for a narrow window and 1280 for a wide one.
    template<typename S, typename... A>
    S *open(int width, A &&...args) {
        screen = std::make_unique<S>(std::forward<A>(args)...);
        screen->resize(width, 900);
        screen->show();
        return static_cast<S *>(screen.get());
    }
    ~ScreenKit() {
        // Snack bars are cleared first, while the screen's overlay host can still be looked up.
        if (screen) OverlayHost::of(screen.get())->clearSnackBars();
        screen.reset();
        // The condition cannot become true, so this pumps events for its whole time limit and lets
        // work left by the closed screen run while the kit's members still exist.
        processEventsUntil([] { return false; }, 20);
    }
};

} // namespace

// The wallet's screens over the stand-in server.
class WalletScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // 9999 and 10000 sit on either side of the limit, and a balance equal to it is enough. The
    // last row's body holds 50000, far above the limit, so its warning comes from the failed read
    // and not from the number.
    void lowBalanceWarning_data() {
        QTest::addColumn<int>("balance");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("warned");
        QTest::newRow("just below") << 9999 << 200 << true;
        QTest::newRow("at the threshold") << 10000 << 200 << false;
        QTest::newRow("balance unreadable") << 50000 << 500 << true;
    }
    void lowBalanceWarning() {
        QFETCH(int, balance);
        QFETCH(int, status);
        QFETCH(bool, warned);
        ScreenKit kit;
        kit.balance = QJsonObject{{QStringLiteral("balance_toman"), balance}};
        kit.balanceStatus = status;
        auto *screen = kit.open<WalletScreen>(1280, &kit.container);
        // A balance that cannot be read does not keep the screen from its data state, so the same
        // wait serves the failing row too.
        QVERIFY(processEventsUntil([&] { return screen->shownState() == QLatin1String("data"); }));
        QCOMPARE(visibleChild<QWidget>(screen, QStringLiteral("walletLowBalance")) != nullptr, warned);
    }

    // With no rows a text takes the place of the list. The link to the full history and the count
    // may be hidden or not built at all; visibleChild accepts both.
    void emptyHistory() {
        ScreenKit kit;
        auto *screen = kit.open<WalletScreen>(390, &kit.container);
        QVERIFY(processEventsUntil([&] { return screen->shownState() == QLatin1String("data"); }));
        QVERIFY2(shows(screen, T::noTransactions), qPrintable(KitAccessibility::visibleText(screen)));
        QVERIFY(!visibleChild<QWidget>(screen, QStringLiteral("walletViewAll")));
        QVERIFY(!visibleChild<QWidget>(screen, QStringLiteral("walletTxCount")));
    }

    // Fourteen rows are served, one inquiry and thirteen resent messages. The screen lists ten of
    // them, yet the count must read ۱۴, so it cannot be taken from the rows on show.
    void rowsAndCount() {
        ScreenKit kit;
        kit.config.insert(QStringLiteral("wallet.inquiry.card_info_cost"), QStringLiteral("15000"));
        kit.config.insert(QStringLiteral("api.cost.chat.rooms_message_send"), QStringLiteral("250"));
        kit.rows.append(txRow(QStringLiteral("deduct"), 2000, QStringLiteral("advanced-inquiry.card_info")));
        for (int i = 0; i < 13; ++i)
            kit.rows.append(txRow(QStringLiteral("deduct"), 500, QStringLiteral("sms_resend")));
        auto *screen = kit.open<WalletScreen>(1280, &kit.container);
        QVERIFY(processEventsUntil([&] { return screen->shownState() == QLatin1String("data"); }));
        QVERIFY(processEventsUntil([&] { return visibleChild<QWidget>(screen, QStringLiteral("walletViewAll")); }));
        QCOMPARE(screen->findChildren<QWidget *>(QStringLiteral("walletTxRow")).size(), 10);
        QVERIFY(shows(screen, QStringLiteral("۱۴ ") + T::transactionWord));
        QVERIFY(shows(screen, QStringLiteral("ارسال مجدد پیامک")));
        // An inquiry's row reads as the inquiry page names it, not as its code.
        QVERIFY(shows(screen, QStringLiteral("استعلام نام مالک کارت بانکی")));
        QVERIFY(!shows(screen, QStringLiteral("advanced-inquiry")));
        // The fee card lists its rows once the configuration is read, each at the price
        // charged, to the Toman.
        QVERIFY(processEventsUntil(
            [&] { return screen->findChildren<QWidget *>(QStringLiteral("walletPricingRow")).size() == 52; }));
        // The wait above wants exactly 52 rows, so a fee added to or dropped from the card has to
        // change that number too.
        QStringList pricing;
        for (QWidget *row : screen->findChildren<QWidget *>(QStringLiteral("walletPricingRow")))
            pricing.append(KitAccessibility::visibleText(row));
        // The list is searched for a whole entry, so name, separator and price must all match. The
        // 250 set for a chat message shows as 0.025, a division by 10000. The same division of
        // 15000 gives 1.5, but the inquiry must show 2, in step with the 2000 toman deducted in
        // the first history row.
        QVERIFY2(pricing.contains(QStringLiteral("استعلام نام مالک کارت بانکی، ۲ تولان")),
                 qPrintable(pricing.join(u'|')));
        QVERIFY2(pricing.contains(QStringLiteral("ارسال پیام گفتگو، ۰٫۰۲۵ تولان")), qPrintable(pricing.join(u'|')));
    }

    void chargeDialog() {
        ScreenKit kit;
        kit.server.on("POST", kChargePath,
                      ScriptedResponse::json(QJsonObject{
                          {QStringLiteral("redirect_url"), QStringLiteral("https://pay.example.ir/start?o=5")}}));
        auto *screen = kit.open<WalletScreen>(390, &kit.container);
        QVERIFY(processEventsUntil([&] { return screen->chargeButton() != nullptr; }));
        OverlayHost *host = OverlayHost::of(screen);

        // A tap outside closes the dialog and sends nothing.
        screen->chargeButton()->tap();
        QVERIFY(processEventsUntil([&] { return host->topRoute() != nullptr; }));
        QVERIFY(host->dismissTop());
        QVERIFY(processEventsUntil([&] { return host->topRoute() == nullptr; }));
        // Having no request at this point also means that the first one read further down belongs
        // to the second dialog.
        QCOMPARE(kit.requestsTo(kChargePath), 0);

        screen->chargeButton()->tap();
        QVERIFY(processEventsUntil([&] { return host->topRoute() != nullptr; }));
        QWidget *dialog = host->topRoute()->content();
        auto *proceed = dialog->findChild<GlassFilledButton *>(QStringLiteral("walletChargeProceed"));
        // Proceed stays blocked until a package is chosen.
        QVERIFY(!proceed->isTappable());
        dialog->findChild<QAbstractButton *>(QStringLiteral("walletPackage-TS-WC-50K"))->click();
        QVERIFY(shows(dialog, QStringLiteral("با این مبلغ ۵۰ تولان دریافت می‌کنید")));
        // A second choice replaces the first: the text, and later the request, carry the 200K
        // package alone.
        dialog->findChild<QAbstractButton *>(QStringLiteral("walletPackage-TS-WC-200K"))->click();
        QVERIFY(shows(dialog, QStringLiteral("با این مبلغ ۲۰۰ تولان دریافت می‌کنید")));
        QVERIFY(proceed->isTappable());
        proceed->tap();
        QVERIFY(processEventsUntil([&] { return kit.launcher.opened.size() == 1; }));
        QCOMPARE(kit.launcher.opened.first(), QUrl(QStringLiteral("https://pay.example.ir/start?o=5")));
        const RecordedRequest sent = kit.server.requestsTo(kChargePath).first();
        // Compared byte for byte, so key order and spacing matter. 200 tolan are 200000 toman,
        // sent as 2000000 rials.
        QCOMPARE(sent.body, QByteArray("{\"amount_rials\":2000000,\"product_id\":\"TS-WC-200K\"}"));
        // The launcher records the link before it answers, so the flow may still be finishing
        // here. Waiting for the button's normal label sees it through.
        QVERIFY(processEventsUntil([&] { return screen->chargeButton()->label() == T::chargeWallet; }));
    }

    // Every outcome of "ادامه" is told once the dialog has closed.
    void everyChargeOutcomeIsTold_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("browserOpens");
        // Counts links handed to the browser, not pages shown: a browser that refuses still gives
        // 1, while an answer without an acceptable link gives 0.
        QTest::addColumn<int>("opened");
        QTest::addColumn<QString>("message");
        QTest::newRow("no redirect") << QByteArray("{}") << 200 << true << 0 << T::chargeFailed;
        QTest::newRow("empty redirect") << QByteArray("{\"redirect_url\":\"\"}") << 200 << true << 0 << T::chargeFailed;
        QTest::newRow("server error") << QByteArray("{}") << 500 << true << 0 << T::chargeFailed;
        // Plain http is turned down because the host is not the API's own;
        // paymentPageOnTheApiOrigin has the accepted case.
        QTest::newRow("plain http elsewhere")
            << QByteArray("{\"redirect_url\":\"http://pay.example.ir/x\"}") << 200 << true << 0 << T::chargeFailed;
        QTest::newRow("another scheme") << QByteArray("{\"redirect_url\":\"file:///etc/passwd\"}") << 200 << true << 0
                                        << T::chargeFailed;
        QTest::newRow("browser refuses") << QByteArray("{\"redirect_url\":\"https://pay.example.ir/x\"}") << 200
                                         << false << 1 << T::paymentPageFailed;
        QTest::newRow("payment page opened") << QByteArray("{\"redirect_url\":\"https://pay.example.ir/x\"}") << 200
                                             << true << 1 << T::paymentPageOpened;
    }
    void everyChargeOutcomeIsTold() {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(bool, browserOpens);
        QFETCH(int, opened);
        QFETCH(QString, message);
        ScreenKit kit;
        kit.launcher.answer = browserOpens;
        kit.server.on("POST", kChargePath, ScriptedResponse::bytes(answer, "application/json", status));
        auto *screen = kit.open<WalletScreen>(390, &kit.container);
        QVERIFY(processEventsUntil([&] { return screen->chargeButton() != nullptr; }));
        screen->chargeButton()->tap();
        OverlayHost *host = OverlayHost::of(screen);
        QVERIFY(processEventsUntil([&] { return host->topRoute() != nullptr; }));
        QWidget *dialog = host->topRoute()->content();
        dialog->findChild<QAbstractButton *>(QStringLiteral("walletPackage-TS-WC-1M"))->click();
        dialog->findChild<GlassFilledButton *>(QStringLiteral("walletChargeProceed"))->tap();
        // Compares the whole message, so the text of another outcome lets the wait run out and
        // fails the row.
        QVERIFY(processEventsUntil([&] { return snackText(screen) == message; }));
        QCOMPARE(kit.launcher.opened.size(), opened);
        // The request is the same in all seven rows, whatever the answer: 1M toman make 10000000
        // rials.
        QCOMPARE(kit.server.requestsTo(kChargePath).first().json().toObject().value(QStringLiteral("amount_rials")),
                 QJsonValue(10000000));
        // The button can be tapped again after a failure as after a success, so the user may
        // retry.
        QVERIFY(screen->chargeButton()->isTappable());
    }

    // Works on the flow without a screen. The first charge runs up to its first wait inside the
    // call, so busy is already set when the call returns and the second charge meets it.
    void aSecondChargeWhileBusySendsNothing() {
        WalletKit kit;
        kit.server.on(
            "POST", kChargePath,
            ScriptedResponse::json(QJsonObject{{QStringLiteral("redirect_url"), QStringLiteral("https://p.ir/1")}})
                .after(std::chrono::milliseconds(2000)));
        WalletChargeFlow flow(kit.client);
        auto first = flow.charge(walletChargePackages().at(0));
        QVERIFY(flow.state().busy);
        // The second package is turned away with ignored. The final count of one request shows
        // that it was not queued for later either.
        QCOMPARE(awaitTask(flow.charge(walletChargePackages().at(1))), WalletChargeFlow::Result::ignored);
        // The clock is manual, so the two seconds pass when advance is called. Waiting for the
        // request first makes sure that the server is holding its answer by then.
        QVERIFY(processEventsUntil([&] { return kit.requestsTo(kChargePath) == 1; }));
        kit.clock.advance(std::chrono::milliseconds(2000));
        QCOMPARE(awaitTask(std::move(first)), WalletChargeFlow::Result::opened);
        QCOMPARE(kit.requestsTo(kChargePath), 1);
        QVERIFY(!flow.state().busy);
    }

    // The rule for payment links: https may lead to another host, while plain http is accepted on
    // the API's own origin. The port is part of that origin, so 9999 is refused against 8765. A
    // javascript link gives no page.
    void paymentPageOnTheApiOrigin() {
        const QUrl api(QStringLiteral("http://127.0.0.1:8765"));
        QVERIFY(WalletChargeFlow::paymentPageOf(QStringLiteral("http://127.0.0.1:8765/demo-bank/pay?order=1"), api));
        QVERIFY(!WalletChargeFlow::paymentPageOf(QStringLiteral("http://127.0.0.1:9999/pay"), api));
        QVERIFY(!WalletChargeFlow::paymentPageOf(QStringLiteral("javascript:alert(1)"), api));
        // Spaces around the link do not make it unacceptable.
        QVERIFY(WalletChargeFlow::paymentPageOf(QStringLiteral(" https://bank.ir/p "), api));
    }

    void historyWithoutPager() {
        ScreenKit kit;
        // Twenty rows fill one page exactly, so there is nothing to page through; one more would
        // need a second page.
        for (int i = 0; i < 20; ++i) kit.rows.append(txRow(QStringLiteral("charge"), 1000));
        auto *screen = kit.open<WalletTransactionsScreen>(1280, &kit.container);
        QVERIFY(processEventsUntil([&] { return screen->shownState() == QLatin1String("data"); }));
        QCOMPARE(screen->findChildren<QWidget *>(QStringLiteral("walletTxRow")).size(), 20);
        QVERIFY(!visibleChild<QWidget>(screen, QStringLiteral("walletHistoryPager")));
    }

    void historyPager() {
        ScreenKit kit;
        // At 20 rows a page, 45 rows make pages of 20, 20 and 5.
        for (int i = 0; i < 45; ++i) kit.rows.append(txRow(QStringLiteral("deduct"), i + 1));
        auto *screen = kit.open<WalletTransactionsScreen>(390, &kit.container);
        QVERIFY(
            processEventsUntil([&] { return visibleChild<QWidget>(screen, QStringLiteral("walletHistoryPager")); }));
        // Looks the button up anew at each use, so a pager rebuilt between pages leaves no stale
        // pointer.
        auto button = [&](const char *name) { return visibleChild<QAbstractButton>(screen, QLatin1String(name)); };
        QVERIFY(!button("walletHistoryPrev")->isEnabled());
        QVERIFY(shows(screen, QStringLiteral("صفحه ۱ از ۳ (۴۵ مورد)")));
        button("walletHistoryNext")->click();
        // Waiting for the new page text keeps the clicks apart: the second one starts from page 2
        // and leads to page 3.
        QVERIFY(processEventsUntil([&] { return shows(screen, QStringLiteral("صفحه ۲ از ۳ (۴۵ مورد)")); }));
        // The count stays that of the whole history, not of the twenty rows on this page.
        QVERIFY(shows(screen, QStringLiteral("۴۵ ") + T::transactionWord));
        button("walletHistoryNext")->click();
        QVERIFY(processEventsUntil([&] { return shows(screen, QStringLiteral("صفحه ۳ از ۳ (۴۵ مورد)")); }));
        QVERIFY(!button("walletHistoryNext")->isEnabled());
        // Counts rows in the widget tree, hidden ones included, so those of the earlier pages must
        // be gone and not merely hidden.
        QCOMPARE(screen->findChildren<QWidget *>(QStringLiteral("walletTxRow")).size(), 5);
    }

    void exportCsv_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("dialogs");
        // An answer without bytes is told as a failed export, and the user is not asked where to
        // save it.
        QTest::newRow("zero bytes") << QByteArray() << T::exportFailed << 0;
        QTest::newRow("a file") << QByteArray("id,type\n1,charge\n") << T::csvReady << 1;
    }
    void exportCsv() {
        QFETCH(QByteArray, csv);
        QFETCH(QString, message);
        QFETCH(int, dialogs);
        ScreenKit kit;
        SaveDialogStub save;
        kit.server.on("GET", kExportPath, ScriptedResponse::bytes(csv, "text/csv"));
        auto *screen = kit.open<WalletTransactionsScreen>(1280, &kit.container);
        QVERIFY(processEventsUntil([&] { return screen->shownState() == QLatin1String("data"); }));
        // The export runs up to its first wait inside the call, so the flag can be read at once.
        // The task is kept and awaited; when it has finished, the flag is down and the message is
        // on show.
        auto run = screen->exportCsv();
        QVERIFY(screen->isExporting());
        awaitTask(std::move(run));
        QVERIFY(!screen->isExporting());
        QCOMPARE(snackText(screen), message);
        QCOMPARE(save.requests.size(), dialogs);
        if (dialogs) {
            QCOMPARE(save.requests.first().suggestedName, QStringLiteral("wallet_transactions.csv"));
            // Reads back the path the stub answered with, which compares the server's bytes with
            // what reached the disk.
            QFile file(save.dir.filePath(QStringLiteral("wallet_transactions.csv")));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), csv);
        }
    }

    // A section without bullets creates no bullet widgets, and its title and text still appear.
    // The widgets here are not shown on screen: object names and texts can be checked on the tree
    // as built.
    void tolanSectionWithoutBullets() {
        std::unique_ptr<QWidget> card(TolanInfoScreen::sectionCard(
            AppIcon::named(QStringLiteral("info")), Qt::blue, QStringLiteral("عنوان"), QStringLiteral("متن بخش"), {}));
        QVERIFY(card->findChildren<QWidget *>(QStringLiteral("tolanBullet")).isEmpty());
        QCOMPARE(KitAccessibility::visibleText(card.get()).trimmed().isEmpty(), false);
        QVERIFY(KitAccessibility::visibleText(card.get()).contains(QStringLiteral("عنوان")));
        QVERIFY(KitAccessibility::visibleText(card.get()).contains(QStringLiteral("متن بخش")));
        std::unique_ptr<QWidget> full(TolanInfoScreen::sectionCard(AppIcon::named(QStringLiteral("info")), Qt::blue,
                                                                   QStringLiteral("عنوان"), QStringLiteral("متن"),
                                                                   {QStringLiteral("یک"), QStringLiteral("دو")}));
        QCOMPARE(full->findChildren<QWidget *>(QStringLiteral("tolanBullet")).size(), 2);
        TolanInfoScreen screen;
        QCOMPARE(screen.findChildren<QWidget *>(QStringLiteral("tolanSection")).size(), 3);
        QVERIFY(KitAccessibility::visibleText(&screen).contains(T::whatBullet4));
    }

    // The link's status is a claim, and an order read from the server overrules it: in the first
    // row failed gives way to paid. Without a readable order a claimed success gets the pending
    // title, while a claimed failure or an empty status is shown as a failure.
    void chargeResult_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("orderId");   // 0: none
        QTest::addColumn<QByteArray>("order"); // empty: the order cannot be read
        QTest::addColumn<QString>("title");
        // Tells whether the balance is asked for. The rows expect it when the order is paid or the
        // link claims success, even if the title stays pending, and not after a failure or a plain
        // pending.
        QTest::addColumn<bool>("walletRead");
        QTest::newRow("order says paid") << "failed" << qint64(7)
                                         << QByteArray("{\"status\":\"paid\",\"order_id\":7,\"amount_toman\":200000,"
                                                       "\"ref_id\":\"RX9\",\"balance_rials_after\":2500000,"
                                                       "\"created_at\":\"2024-03-19T22:00:00Z\"}")
                                         << T::successTitle << true;
        QTest::newRow("success claimed, no order") << "paid" << qint64(0) << QByteArray() << T::pendingTitle << true;
        QTest::newRow("OK claimed, no order") << "OK" << qint64(0) << QByteArray() << T::pendingTitle << true;
        QTest::newRow("success claimed, order unreadable")
            << "paid" << qint64(8) << QByteArray() << T::pendingTitle << true;
        QTest::newRow("failure, order unreadable") << "failed" << qint64(8) << QByteArray() << T::failureTitle << false;
        QTest::newRow("order still pending")
            << "paid" << qint64(9) << QByteArray("{\"status\":\"pending\"}") << T::pendingTitle << true;
        QTest::newRow("empty status") << "" << qint64(0) << QByteArray() << T::failureTitle << false;
        QTest::newRow("no query") << "pending" << qint64(0) << QByteArray() << T::pendingTitle << false;
    }
    void chargeResult() {
        QFETCH(QString, status);
        QFETCH(qint64, orderId);
        QFETCH(QByteArray, order);
        QFETCH(QString, title);
        QFETCH(bool, walletRead);
        ScreenKit kit;
        // With an id of 0 the handler is registered but must stay unused: the screen is given
        // nullopt and the expected count of order requests is 0.
        const QString orderPath = QStringLiteral("/api/v1/wallet/charge/order/") + QString::number(orderId);
        kit.server.on("GET", orderPath,
                      order.isEmpty()
                          ? ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("x")}}, 404)
                          : ScriptedResponse::bytes(order, "application/json"));
        auto *screen = kit.open<ChargeResultScreen>(390, &kit.container, status,
                                                    orderId ? std::optional<qint64>(orderId) : std::nullopt,
                                                    std::optional<QString>());
        QVERIFY(processEventsUntil([&] { return !screen->result()->state().loading; }));
        QCOMPARE(kit.requestsTo(orderPath), orderId ? 1 : 0);
        QVERIFY2(shows(screen, title), qPrintable(KitAccessibility::visibleText(screen)));
        // Searches the whole page, so a pending or failed result cannot carry the success title
        // beside its own.
        if (title != T::successTitle) QVERIFY(!shows(screen, T::successTitle));
        if (walletRead)
            QVERIFY(processEventsUntil([&] { return kit.requestsTo(kBalancePath) >= 1; }));
        else {
            // An absence cannot be waited for, so events run for a fixed time to give a late
            // balance request the chance to show up.
            processEventsUntil([] { return false; }, 50);
            QCOMPARE(kit.requestsTo(kBalancePath), 0);
        }
        // 200000 toman are 200 tolan, and 2500000 rials are 250. The date follows Iranian time:
        // 22:00 UTC on 19 March is 01:30 on the 20th at +3:30, the first day of 1403, while the
        // UTC day is still the last of 1402.
        if (title == T::successTitle) {
            const QString text = KitAccessibility::visibleText(screen);
            // The bank's tracking code in Persian digits, as every figure shown.
            for (const QString &line : {QStringLiteral("#۷"), QStringLiteral("۲۰۰ تولان"), QStringLiteral("RX۹"),
                                        QStringLiteral("۲۵۰ تولان"), QStringLiteral("۱۴۰۳/۰۱/۰۱")})
                QVERIFY2(text.contains(line), qPrintable(line));
        }
    }

    void hintWithoutQuery() {
        ScreenKit kit;
        auto *screen = kit.open<ChargeResultScreen>(390, &kit.container, QStringLiteral("pending"),
                                                    std::optional<qint64>(), std::optional<QString>());
        const auto lines = screen->result()->lines();
        // With neither an order nor a tracking code, the status is all there is to list.
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first(), (QPair<QString, QString>(T::status, T::statusPending)));
    }

    // The link's tracking code, shown while no order is loaded, reads in Persian digits.
    void hintWithTheLinksTrackingCode() {
        ScreenKit kit;
        auto *screen =
            kit.open<ChargeResultScreen>(390, &kit.container, QStringLiteral("pending"), std::optional<qint64>(),
                                         std::optional<QString>(QStringLiteral("RX92")));
        // The digits change and the letters stay. The list may hold other lines as well, such as
        // the status, so the pair is searched for.
        QVERIFY(screen->result()->lines().contains(QPair<QString, QString>(T::trackingCode, QStringLiteral("RX۹۲"))));
    }

    void backToWalletSignedOut() {
        // The kit starts with an empty accounts box, so nobody is signed in and the way back to
        // the wallet ends at the landing page.
        ScreenKit kit;
        auto *screen = kit.open<ChargeResultScreen>(390, &kit.container, QStringLiteral("failed"),
                                                    std::optional<qint64>(), std::optional<QString>());
        QStringList went;
        // Set before the first tap, so that both buttons report their target here instead of
        // leaving the screen.
        screen->setNavigate([&went](const QString &location) { went.append(location); });
        visibleChild<GlassFilledButton>(screen, QStringLiteral("chargeResultBack"))->tap();
        // The back button may reach its target after the tap has returned, hence the wait; the
        // home button below must navigate within the click.
        QVERIFY(processEventsUntil([&] { return !went.isEmpty(); }));
        QCOMPARE(went, QStringList{QStringLiteral("/landing")});
        visibleChild<QAbstractButton>(screen, QStringLiteral("chargeResultHome"))->click();
        QCOMPARE(went.last(), QStringLiteral("/"));
    }
};

// The class uses Q_OBJECT inside a .cpp, so the output of moc is included below, after the
// complete class definition it refers to.
TESSARO_TEST(WalletScreensTest)
#include "wallet_screens_test.moc"
