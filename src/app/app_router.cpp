/*
 * Builds the application's route table and keeps the one router that uses it. A route pairs a path
 * with a function that turns the router state (path parameters, query, extra) into a map of named
 * arguments, and a builder that makes the screen from that map, so the keys written by the one
 * must match the keys read by the other. Builders look up the provider container when a page is
 * opened, which lets the table be built before the container exists. The router itself is created
 * on first use and lives in a function-local slot until it is destroyed explicitly or the program
 * ends.
 */
#include "app/app_router.h"

#include "app/not_found_screen.h"
#include "core/account/account_providers.h"
#include "core/domain/ledger_models.h"
#include "core/domain/ledger_record_location.h"
#include "core/exceptions/app_exceptions.h"
#include "core/export/pdf_fonts.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "features/auth/presentation/screens/landing_screen.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/auth/presentation/screens/otp_screen.h"
#include "features/auth/presentation/screens/profile_setup_screen.h"
#include "features/auth/presentation/screens/role_selection_screen.h"
#include "features/auth/presentation/screens/splash_screen.h"
#include "features/buyer/presentation/screens/buyer_home_screen.h"
#include "features/buyer/presentation/screens/buyer_installments_screen.h"
#include "features/buyer/presentation/screens/buyer_seller_detail_screen.h"
#include "features/buyer/presentation/screens/buyer_seller_list_screen.h"
#include "features/buyer/presentation/screens/buyer_shell_screen.h"
#include "features/buyer/presentation/screens/buyer_transactions_hub_screen.h"
#include "features/buyer/presentation/screens/payment_declaration_screen.h"
#include "features/chat/presentation/screens/chat_detail_screen.h"
#include "features/chat/presentation/screens/chat_list_screen.h"
#include "features/chat/presentation/screens/sms_log_screen.h"
#include "features/chat/presentation/screens/support_chat_screen.h"
#include "features/credit/presentation/screens/advanced_credit_inquiry_screen.h"
#include "features/credit/presentation/screens/credit_events_screen.h"
#include "features/credit/presentation/screens/credit_score_screen.h"
#include "features/credit/presentation/screens/credit_scoring_policy_screen.h"
#include "features/notifications/presentation/screens/notification_settings_screen.h"
#include "features/notifications/presentation/screens/sms_logs_screen.h"
#include "features/party_search/presentation/screens/advanced_search_screen.h"
#include "features/quick_transaction/presentation/providers/quick_transaction_providers.h"
#include "features/quick_transaction/presentation/screens/quick_transaction_ai_analysis_screen.h"
#include "features/quick_transaction/presentation/screens/quick_transaction_list_screen.h"
#include "features/quick_transaction/presentation/screens/quick_transaction_report_screen.h"
#include "features/seller/data/datasources/remote_ds.h"
#include "features/seller/presentation/providers/seller_data_providers.h"
#include "features/seller/presentation/providers/seller_view_context.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"
#include "features/seller/presentation/screens/add_contact_screen.h"
#include "features/seller/presentation/screens/contact_detail_screen.h"
#include "features/seller/presentation/screens/contact_list_screen.h"
#include "features/seller/presentation/screens/installment_detail_screen.h"
#include "features/seller/presentation/screens/new_transaction_screen.h"
#include "features/seller/presentation/screens/product_catalog_screen.h"
#include "features/seller/presentation/screens/reports_screen.h"
#include "features/seller/presentation/screens/seller_dashboard_screen.h"
#include "features/seller/presentation/screens/seller_duty_installments_screen.h"
#include "features/seller/presentation/screens/seller_shell_screen.h"
#include "features/seller/presentation/screens/seller_transactions_screen.h"
#include "features/seller/presentation/screens/transaction_detail_screen.h"
#include "features/settings/presentation/screens/bot_connection_screen.h"
#include "features/settings/presentation/screens/export_import_screen.h"
#include "features/settings/presentation/screens/legal_document_screen.h"
#include "features/settings/presentation/screens/offline_queue_screen.h"
#include "features/settings/presentation/screens/settings_screen.h"
#include "features/wallet/presentation/screens/charge_result_screen.h"
#include "features/wallet/presentation/screens/tolan_info_screen.h"
#include "features/wallet/presentation/screens/wallet_screen.h"
#include "features/wallet/presentation/screens/wallet_transactions_screen.h"
#include "shared/navigation/placeholder_screen.h"
#include "shared/navigation/router.h"

#include <QRegularExpression>
#include <QTimer>

namespace {

using Args = QVariantMap;

// The screen name is captured by value because the builder is stored in the route and runs long
// after this call has returned.
RouteDefinition::Builder placeholder(const QString &screen) {
    return [screen](const RouterState &, const QVariantMap &args) -> QWidget * {
        return new PlaceholderScreen(screen, args);
    };
}

// The common start of the page routes: it sets a placeholder builder, which the callers below
// replace with the real screen. A page added with page() alone would therefore still open, but
// show the placeholder with its name and arguments.
RouteDefinition page(const QString &path, const QString &screen, PageKind kind = PageKind::App,
                     RouteDefinition::Arguments arguments = {}) {
    RouteDefinition r;
    r.path = path;
    r.screen = screen;
    r.page = kind;
    // Calling an empty std::function throws, so a page without arguments gets a function that
    // returns an empty map. The route's arguments can then be called without checking for one.
    r.arguments = arguments ? std::move(arguments) : [](const RouterState &) { return QVariantMap(); };
    r.builder = placeholder(screen);
    return r;
}

// A page whose screen is built without arguments.
template<typename Screen>
RouteDefinition screenPage(const QString &path, const QString &screen, PageKind kind = PageKind::App) {
    // The builder ignores both state and arguments, so the screen type needs a constructor that
    // can be called with none. Query values and the extra given to such a page are not passed to
    // the screen.
    RouteDefinition r = page(path, screen, kind);
    r.builder = [](const RouterState &, const QVariantMap &) -> QWidget * { return new Screen(); };
    return r;
}

// A page from which a document (invoice, receipt, report, credit report) can be asked for.
// Opening one starts loading the documents' faces and warming their caches on the document
// thread, so the first document does not wait for them; until then the homes and the other
// pages hold none of the documents' fonts, shaping caches or logo.
RouteDefinition makesDocuments(RouteDefinition r) {
    // The existing builder is moved into the wrapper's capture before the wrapper takes its place,
    // so the wrapper does not call itself. This has to be the last step on a route: a builder
    // assigned afterwards would replace the wrapper, and the page would open without preparing the
    // fonts.
    r.builder = [build = std::move(r.builder)](const RouterState &s, const QVariantMap &args) -> QWidget * {
        PdfFonts::prepareInBackground();
        return build(s, args);
    };
    return r;
}

// The route gets neither a screen nor a builder, so its redirect has to name another path; an
// empty result would leave nothing to show.
RouteDefinition redirectOnly(const QString &path, RouteDefinition::Redirect redirect) {
    RouteDefinition r;
    r.path = path;
    r.redirect = std::move(redirect);
    return r;
}

// An invalid QVariant stands for "not given" in the argument maps. A parameter that is present but
// empty stays a valid empty string, so the builders can tell the two apart with isValid().
QVariant optionalValue(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); }

// Absent and malformed text both come out as "not given": "42" gives 42, while "4x" and an empty
// string give an invalid value. For numbers the page cannot do without, requiredNumber throws
// instead.
QVariant optionalNumber(const std::optional<QString> &v) {
    if (!v) return {};
    const auto n = parseWholeNumber(*v);
    return n ? QVariant(*n) : QVariant();
}

// A missing parameter is read as an empty string, which parseWholeNumber refuses, so it ends in
// the same exception as "abc" or a number too large for qint64. The message names the parameter
// and the whole location.
qint64 requiredNumber(const RouterState &s, const QString &name) {
    const auto n = parseWholeNumber(s.pathParameter(name).value_or(QString()));
    if (!n) throw RouteArgumentError{QStringLiteral("invalid %1 in %2").arg(name, s.location)};
    return *n;
}

// Tests the stored type and not whether a conversion is possible: a QVariant holding the number 5
// would convert to "5", but it is not taken as text here.
bool isText(const QVariant &v) { return v.isValid() && v.typeId() == QMetaType::QString; }

// The extra when it holds a value of type T, else nothing.
template<typename T>
QVariant extraOfType(const QVariant &extra) {
    // The type must match exactly and nothing is converted, so value<T>() on a valid result gives
    // back the stored object. An extra of another type is dropped without an error, and the page
    // opens as if none had been handed over.
    if (!extra.isValid() || extra.metaType() != QMetaType::fromType<T>()) return {};
    return extra;
}

// A text extra wins over the "phone" query value, which is how AppRedirect hands over the number;
// with neither the phone is empty. The two flags are set only by the exact value "1", so "true" or
// a missing parameter counts as false.
Args otpArguments(const RouterState &s) {
    const QString phone =
        isText(s.extra) ? s.extra.toString() : s.queryValue(QStringLiteral("phone")).value_or(QString());
    return {{QStringLiteral("phone"), phone},
            {QStringLiteral("signup"), s.queryValue(QStringLiteral("signup")) == QStringLiteral("1")},
            {QStringLiteral("secondAccount"), s.queryValue(QStringLiteral("secondAccount")) == QStringLiteral("1")}};
}

// The default "buyer" applies only when there is no text extra and no "role" parameter. An empty
// text in either place is passed on as it is.
Args profileSetupArguments(const RouterState &s) {
    QString role =
        isText(s.extra) ? s.extra.toString() : s.queryValue(QStringLiteral("role")).value_or(QStringLiteral("buyer"));
    return {{QStringLiteral("role"), role}};
}

// Only the id can fail the page, by throwing. The transaction handed over as the extra is
// optional: a link typed or restored without it still opens the page, with the id and the
// counterparty found in the location.
Args transactionDetailArguments(const RouterState &s) {
    return {{QStringLiteral("transactionId"), requiredNumber(s, QStringLiteral("id"))},
            {QStringLiteral("counterpartyHash"), ledger_location::counterpartyOf(s.location)},
            {QStringLiteral("initialTransaction"), extraOfType<Transaction>(s.extra)}};
}

// The reminder through the active account's seller data source.
QCoro::Task<void> sendSmsReminderNow(QString buyerHash, QDateTime dueDate, double amount) {
    // The container is looked up when the reminder is sent, not when the page was built. Without a
    // container or a data source the coroutine fails with StateError, which the awaiting caller
    // receives. The local shared pointer keeps the data source alive until the request has
    // finished.
    ProviderContainer *c = AppContainer::instance().container;
    const std::shared_ptr<SellerRemoteDataSource> remote = c ? c->read(sellerRemoteDsProvider) : nullptr;
    if (!remote) throw StateError(QStringLiteral("ledger_sync_unavailable"));
    co_await remote->sendSmsReminder(std::move(buyerHash), std::move(dueDate), amount);
}

// The side a transaction or installment page is seen from: the active account's, else the path's.
bool viewerIsSeller(const RouterState &s) {
    // With a container the path is not consulted, so "/buyer/transaction/5" can show the seller's
    // side if the active account is a seller's. Only without one does the prefix decide:
    // "/seller/transaction/5" gives true and "/buyer/transaction/5" gives false.
    if (ProviderContainer *container = AppContainer::instance().container)
        return isSellerView(*container, TransactionParties{});
    return s.location.startsWith(QLatin1String("/seller"));
}

// The transaction page: the active account decides the side; the active account's hash keeps its own
// records from being acknowledged by itself.
RouteDefinition transactionDetailPage(const QString &path) {
    // Serves both the seller's and the buyer's path, which differ only in the pattern given here.
    // The builder below unpacks what transactionDetailArguments put under the same keys, so a
    // renamed key has to change in both.
    RouteDefinition r =
        page(path, QStringLiteral("TransactionDetailScreen"), PageKind::App, transactionDetailArguments);
    r.builder = [](const RouterState &s, const QVariantMap &args) -> QWidget * {
        // An invalid value means that no usable transaction was handed over. It has to become an
        // empty optional, because value<Transaction>() on it would give a default-made transaction
        // that looks like a real one.
        const QVariant handed = args.value(QStringLiteral("initialTransaction"));
        std::optional<Transaction> initial;
        if (handed.isValid()) initial = handed.value<Transaction>();
        ProviderContainer *container = AppContainer::instance().container;
        std::optional<QString> viewer = container ? container->read(activeAccountHashProvider) : std::nullopt;
        return new TransactionDetailScreen(
            args.value(QStringLiteral("transactionId")).toLongLong(),
            args.value(QStringLiteral("counterpartyHash")).toString(), std::move(initial), viewerIsSeller(s),
            std::move(viewer),
            [] {
                // The screen gets a function and not the repository itself, so each call reads the
                // provider from the container of that moment. Without a container the result is
                // null, which the screen has to expect.
                ProviderContainer *c = AppContainer::instance().container;
                return c ? c->read(transactionRepoProvider) : nullptr;
            },
            sendSmsReminderNow);
    };
    // Wrapped after the builder is set, since makesDocuments keeps the builder it finds at that
    // moment.
    return makesDocuments(std::move(r));
}

// "/seller/installment/7?tx=42" gives installment 7 of transaction 42. With "?tx=x", or without
// "tx", the transaction stays unset and the page still opens, whereas an installment id that is
// not a number throws.
Args installmentDetailArguments(const RouterState &s) {
    return {{QStringLiteral("installmentId"), requiredNumber(s, QStringLiteral("id"))},
            {QStringLiteral("transactionId"), optionalNumber(s.queryValue(QStringLiteral("tx")))},
            {QStringLiteral("counterpartyHash"), ledger_location::counterpartyOf(s.location)}};
}

// The installment page: "tx" read leniently; without it the number is a local installment id.
// The counterparty names, with "tx", the ledger transaction.
RouteDefinition installmentDetailPage(const QString &path) {
    RouteDefinition r =
        page(path, QStringLiteral("InstallmentDetailScreen"), PageKind::App, installmentDetailArguments);
    r.builder = [](const RouterState &s, const QVariantMap &args) -> QWidget * {
        ProviderContainer *container = AppContainer::instance().container;
        const QVariant tx = args.value(QStringLiteral("transactionId"));
        // The missing transaction stays an empty optional instead of becoming 0, because
        // toLongLong() on an invalid value returns 0 and that would read as a transaction number.
        InstallmentDetailKey key{args.value(QStringLiteral("installmentId")).toLongLong(),
                                 tx.isValid() ? std::optional<qint64>(tx.toLongLong()) : std::nullopt,
                                 args.value(QStringLiteral("counterpartyHash")).toString()};
        InstallmentDetailScreen::Services services;
        services.container = container;
        services.viewerHash = container ? container->read(activeAccountHashProvider) : std::nullopt;
        // Handed over as a function for the same reason as on the transaction page: the repository
        // is read from the current container at each call and is null when there is none.
        services.repo = [] {
            ProviderContainer *c = AppContainer::instance().container;
            return c ? c->read(transactionRepoProvider) : nullptr;
        };
        return new InstallmentDetailScreen(key, viewerIsSeller(s), std::move(services));
    };
    return r;
}

// The advanced inquiry: for a customer (its hash and name) or, on the buyer's side, with a
// national id typed in.
RouteDefinition advancedInquiryPage(const QString &path, PageKind kind, RouteDefinition::Arguments arguments) {
    // The caller's arguments function has to fill the three keys read below. A key left out would
    // give an empty text or false, not an error.
    RouteDefinition r = page(path, QStringLiteral("AdvancedCreditInquiryScreen"), kind, std::move(arguments));
    r.builder = [](const RouterState &, const QVariantMap &args) -> QWidget * {
        return new AdvancedCreditInquiryScreen(args.value(QStringLiteral("counterpartyHash")).toString(),
                                               args.value(QStringLiteral("counterpartyName")).toString(),
                                               args.value(QStringLiteral("buyerSide")).toBool());
    };
    return makesDocuments(std::move(r));
}

Args chatDetailArguments(const RouterState &s) {
    QVariant peerName;
    QVariant peerHash;
    // Two kinds of extra are understood: a map with the peer's name and hash, and a plain text
    // that is the name alone. Any other kind leaves both unset, and the room is still opened by
    // its id.
    if (s.extra.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = s.extra.toMap();
        // Gives the entry only when it holds text; a missing key yields an invalid QVariant, which
        // fails the same test.
        auto textAt = [&m](const QString &key) -> QVariant {
            const QVariant v = m.value(key);
            return isText(v) ? v : QVariant();
        };
        // The longer key decides by being present, not by being usable: with "peerName" set to a
        // number and "name" set to a text, the name stays unset. The shorter key is read only when
        // the longer one is absent. The hash below follows the same rule.
        peerName = m.contains(QStringLiteral("peerName")) ? textAt(QStringLiteral("peerName"))
                                                          : textAt(QStringLiteral("name"));
        peerHash = m.contains(QStringLiteral("peerHash")) ? textAt(QStringLiteral("peerHash"))
                                                          : textAt(QStringLiteral("hash"));
    } else if (isText(s.extra)) {
        // A text extra carries no hash, so the peer hash stays unset for a room opened this way.
        peerName = s.extra;
    }
    // The support screen marks the room it opens: that room talks in plain text, and no other
    // room without a peer hash is taken for it.
    const bool support = s.extra.typeId() == QMetaType::QVariantMap &&
                         s.extra.toMap().value(QStringLiteral("support")).typeId() == QMetaType::Bool &&
                         s.extra.toMap().value(QStringLiteral("support")).toBool();
    // The room id stays text here and is not checked, unlike the ids read with requiredNumber; the
    // screen receives it through roomIdText.
    return {{QStringLiteral("roomId"), s.pathParameter(QStringLiteral("id")).value_or(QString())},
            {QStringLiteral("peerName"), peerName},
            {QStringLiteral("peerHash"), peerHash},
            {QStringLiteral("support"), support}};
}

// A return without a status is shown as "pending" and so claims neither success nor failure. The
// order id must be a whole number to count, while the reference is kept as text, so leading zeros
// or letters in it survive.
Args chargeResultArguments(const RouterState &s) {
    return {{QStringLiteral("status"), s.queryValue(QStringLiteral("status")).value_or(QStringLiteral("pending"))},
            {QStringLiteral("orderId"), optionalNumber(s.queryValue(QStringLiteral("order_id")))},
            {QStringLiteral("refId"), optionalValue(s.queryValue(QStringLiteral("ref_id")))}};
}

std::optional<QString> chargeResultRedirect(const RouterState &s) {
    // The raw query is copied without being parsed, so its encoding and its unknown parameters
    // reach the target unchanged. "/charge-result?status=ok&ref_id=9#x" has its "?" at index 14;
    // the rest is cut at "#", and the result is "/wallet/charge-result?status=ok&ref_id=9".
    const int q = s.location.indexOf(QLatin1Char('?'));
    QString query = q >= 0 ? s.location.mid(q + 1) : QString();
    const int h = query.indexOf(QLatin1Char('#'));
    if (h >= 0) query = query.left(h);
    // An address ending in a bare "?" counts as having no query, so no lone "?" is added to the
    // target.
    return query.isEmpty() ? QStringLiteral("/wallet/charge-result") : QStringLiteral("/wallet/charge-result?") + query;
}

// Makes the one-entry argument map for pages that share a screen and differ in a single switch,
// such as the two search pages.
Args flag(const QString &name, bool value) { return {{name, value}}; }

// The wallet, its history, the Tolan page and the payment's return.
void addWalletPages(RouteTable &t) {
    // The three pages under "/settings/wallet" are added as separate routes with full paths, not
    // as children of the first one.
    RouteDefinition wallet = page(QStringLiteral("/settings/wallet"), QStringLiteral("WalletScreen"));
    wallet.builder = [](const RouterState &, const QVariantMap &) -> QWidget * { return new WalletScreen(); };
    t.add(std::move(wallet));
    RouteDefinition history =
        page(QStringLiteral("/settings/wallet/transactions"), QStringLiteral("WalletTransactionsScreen"));
    history.builder = [](const RouterState &, const QVariantMap &) -> QWidget * {
        return new WalletTransactionsScreen();
    };
    t.add(std::move(history));
    RouteDefinition tolan = page(QStringLiteral("/settings/wallet/tolan"), QStringLiteral("TolanInfoScreen"));
    tolan.builder = [](const RouterState &, const QVariantMap &) -> QWidget * { return new TolanInfoScreen(); };
    t.add(std::move(tolan));
    RouteDefinition result = page(QStringLiteral("/wallet/charge-result"), QStringLiteral("ChargeResultScreen"),
                                  PageKind::App, chargeResultArguments);
    result.builder = [](const RouterState &, const QVariantMap &a) -> QWidget * {
        // Both values are tested with isValid() before use, so a missing order is an empty
        // optional and not order 0, and an empty "ref_id=" is still told apart from a missing one.
        const QVariant order = a.value(QStringLiteral("orderId"));
        const QVariant ref = a.value(QStringLiteral("refId"));
        return new ChargeResultScreen(AppContainer::instance().container, a.value(QStringLiteral("status")).toString(),
                                      order.isValid() ? std::optional<qint64>(order.toLongLong()) : std::nullopt,
                                      ref.isValid() ? std::optional<QString>(ref.toString()) : std::nullopt);
    };
    t.add(std::move(result));
}

} // namespace

std::optional<qint64> parseWholeNumber(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    // The pattern is stricter than toLongLong, which also accepts spaces around the number: " 12"
    // is refused here. One sign is allowed, so "+12" gives 12 and "-5" gives -5, while an empty
    // text, "1.5" and Persian digits give nothing. Being static, it is compiled once.
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    // Reached by text that looks like a number but does not fit: "9223372036854775808" passes the
    // pattern and is one above the largest qint64, so it is refused instead of being cut.
    if (!ok) return std::nullopt;
    return v;
}

// Returns a new table at each call and keeps nothing between calls. Screens are not made here;
// only the builders stored in the table make them. When a path is added, kPublicPaths decides
// separately whether it opens without a session.
RouteTable buildAppRouteTable() {
    RouteTable t;
    const auto plain = PageKind::Plain;
    const auto app = PageKind::App;

    RouteDefinition splash = page(QStringLiteral("/"), QStringLiteral("SplashScreen"), plain);
    splash.builder = [](const RouterState &, const QVariantMap &) -> QWidget * {
        // The container is fetched inside the builder, so the screen gets the one in place when
        // the page opens. Captured outside, the pointer would be fixed at the moment the table was
        // built.
        return new SplashScreen(AppContainer::instance().container);
    };
    t.add(splash);
    RouteDefinition landing = page(QStringLiteral("/landing"), QStringLiteral("LandingScreen"));
    landing.builder = [](const RouterState &, const QVariantMap &) -> QWidget * { return new LandingScreen(); };
    t.add(landing);
    RouteDefinition network = page(QStringLiteral("/network-required"), QStringLiteral("NetworkRequiredScreen"), plain);
    network.builder = [](const RouterState &, const QVariantMap &) -> QWidget * {
        return new NetworkRequiredScreen(AppContainer::instance().container);
    };
    t.add(network);
    RouteDefinition login = page(QStringLiteral("/login"), QStringLiteral("LoginScreen"));
    // Reads its two flags straight from the query instead of through an arguments function. As on
    // the code page, only "1" turns them on.
    login.builder = [](const RouterState &s, const QVariantMap &) -> QWidget * {
        return new LoginScreen(AppContainer::instance().container,
                               s.queryValue(QStringLiteral("signup")) == QStringLiteral("1"),
                               s.queryValue(QStringLiteral("secondAccount")) == QStringLiteral("1"));
    };
    t.add(login);
    // Sign-up is the login page in another mode, so this path has no screen of its own. The target
    // is built from fixed texts: "/signup?secondAccount=1" becomes
    // "/login?signup=1&secondAccount=1", and any other parameter is dropped.
    t.add(redirectOnly(QStringLiteral("/signup"), [](const RouterState &s) -> std::optional<QString> {
        if (s.queryValue(QStringLiteral("secondAccount")) == QStringLiteral("1"))
            return QStringLiteral("/login?signup=1&secondAccount=1");
        return QStringLiteral("/login?signup=1");
    }));
    RouteDefinition otp = page(QStringLiteral("/otp"), QStringLiteral("OtpScreen"), app, otpArguments);
    otp.builder = [](const RouterState &, const QVariantMap &a) -> QWidget * {
        return new OtpScreen(AppContainer::instance().container, a.value(QStringLiteral("phone")).toString(),
                             a.value(QStringLiteral("signup")).toBool(),
                             a.value(QStringLiteral("secondAccount")).toBool());
    };
    t.add(otp);
    RouteDefinition roles = page(QStringLiteral("/role-selection"), QStringLiteral("RoleSelectionScreen"));
    roles.builder = [](const RouterState &, const QVariantMap &) -> QWidget * { return new RoleSelectionScreen(); };
    t.add(roles);
    RouteDefinition profile =
        page(QStringLiteral("/profile-setup"), QStringLiteral("ProfileSetupScreen"), app, profileSetupArguments);
    // The role arrives already settled by profileSetupArguments, so a navigation that names none
    // builds the screen for a buyer.
    profile.builder = [](const RouterState &, const QVariantMap &a) -> QWidget * {
        return new ProfileSetupScreen(AppContainer::instance().container, a.value(QStringLiteral("role")).toString());
    };
    t.add(profile);

    {
        // The seller's shell: one frame screen around five branches, each starting with a single
        // root page. The root pages are plain, while the pages opened below contacts are of the
        // app kind.
        ShellRouteDefinition seller;
        seller.screen = QStringLiteral("SellerShellScreen");
        seller.builder = [](NavigationShell *shell) -> QWidget * { return new SellerShellScreen(shell); };
        RouteDefinition contacts = page(QStringLiteral("/seller/contacts"), QStringLiteral("ContactListScreen"), plain);
        contacts.builder = [](const RouterState &, const QVariantMap &) -> QWidget * {
            return new ContactListScreen();
        };
        // The path has no leading slash because it is relative to its parent: the page opens at
        // "/seller/contacts/add".
        RouteDefinition addContact = page(QStringLiteral("add"), QStringLiteral("AddContactScreen"));
        addContact.builder = [](const RouterState &, const QVariantMap &) -> QWidget * {
            return new AddContactScreen(AppContainer::instance().container);
        };
        // Added before ":hash", a pattern that would accept "add" as a hash too. A lookup that
        // takes the first match depends on this order.
        contacts.children.append(std::move(addContact));
        RouteDefinition contactDetail =
            page(QStringLiteral(":hash"), QStringLiteral("ContactDetailScreen"), app, [](const RouterState &s) {
                return Args{
                    {QStringLiteral("counterpartyHash"), s.pathParameter(QStringLiteral("hash")).value_or(QString())}};
            });
        contactDetail.builder = [](const RouterState &, const QVariantMap &a) -> QWidget * {
            return new ContactDetailScreen(a.value(QStringLiteral("counterpartyHash")).toString());
        };
        // The customer's page is wrapped here, after its builder is set. The contact list around
        // it is not, so opening the list alone does not load the documents' fonts.
        contacts.children.append(makesDocuments(std::move(contactDetail)));
        RouteDefinition home = page(QStringLiteral("/seller/home"), QStringLiteral("SellerHomeTab"), plain);
        home.builder = [](const RouterState &, const QVariantMap &) -> QWidget * { return new SellerHomeTab(); };
        RouteDefinition hub =
            page(QStringLiteral("/seller/transactions"), QStringLiteral("SellerTransactionsHubScreen"), plain);
        hub.builder = [](const RouterState &, const QVariantMap &) -> QWidget * {
            return new SellerTransactionsHubScreen();
        };
        RouteDefinition reports = page(QStringLiteral("/seller/reports"), QStringLiteral("ReportsScreen"), plain);
        reports.builder = [](const RouterState &, const QVariantMap &) -> QWidget * { return new ReportsScreen(); };
        // The routes are copied or moved into the branches at this point, so the children of
        // contacts and the builders must be complete by now; a later change to the local variables
        // would not reach the shell. A branch has no name or number of its own, so its place in
        // this list is the only thing that tells it from the others.
        seller.branches = {
            ShellBranch{{home}},
            ShellBranch{{contacts}},
            ShellBranch{{makesDocuments(std::move(hub))}},
            ShellBranch{{makesDocuments(std::move(reports))}},
            ShellBranch{{screenPage<SettingsScreen>(QStringLiteral("/seller/settings"),
                                                    QStringLiteral("SettingsScreen"), plain)}},
        };
        t.addShell(std::move(seller));
    }

    {
        // The side is fixed by the path: this page passes true and "/buyer/search" passes false to
        // the same screen.
        RouteDefinition search = page(QStringLiteral("/seller/search"), QStringLiteral("AdvancedSearchScreen"), app,
                                      [](const RouterState &) { return flag(QStringLiteral("sellerSide"), true); });
        search.builder = [](const RouterState &, const QVariantMap &args) -> QWidget * {
            return new AdvancedSearchScreen(args.value(QStringLiteral("sellerSide")).toBool());
        };
        t.add(std::move(search));
    }
    {
        // The contact to start with can come only through the extra, since the path and the query
        // carry none. Opened by a plain link, or with an extra of another type, the form starts
        // without a chosen customer.
        RouteDefinition newTx =
            page(QStringLiteral("/seller/new-transaction"), QStringLiteral("NewTransactionScreen"), app,
                 [](const RouterState &s) {
                     return Args{{QStringLiteral("preselectedCounterparty"), extraOfType<domain::Contact>(s.extra)}};
                 });
        newTx.builder = [](const RouterState &, const QVariantMap &args) -> QWidget * {
            const QVariant handed = args.value(QStringLiteral("preselectedCounterparty"));
            std::optional<domain::Contact> contact;
            // Unpacked only when valid, because an invalid value would turn into a default-made
            // contact and look like a real choice.
            if (handed.isValid()) contact = handed.value<domain::Contact>();
            return new NewTransactionScreen(std::move(contact), AppContainer::instance().container);
        };
        t.add(std::move(newTx));
    }
    // The seller's paths to the transaction and the installment use the same functions as the
    // buyer's paths further down, so a change in those functions reaches both sides.
    t.add(transactionDetailPage(QStringLiteral("/seller/transaction/:id")));
    t.add(installmentDetailPage(QStringLiteral("/seller/installment/:id")));
    RouteDefinition products = page(QStringLiteral("/seller/products"), QStringLiteral("ProductCatalogScreen"));
    products.builder = [](const RouterState &, const QVariantMap &) -> QWidget * { return new ProductCatalogScreen(); };
    t.add(std::move(products));
    // One screen under two paths. AppRedirect::areaOf puts the first into the "/seller" area and
    // treats the second as an area of its own, so moving from a seller page to
    // "/quick-transactions" leads to a new session check.
    for (const QString &path : {QStringLiteral("/seller/quick-transactions"), QStringLiteral("/quick-transactions")}) {
        RouteDefinition quick = page(path, QStringLiteral("QuickTransactionListScreen"), app,
                                     [](const RouterState &) { return flag(QStringLiteral("embedded"), false); });
        // The API is passed as a function that reads the provider at each call. It uses the
        // container without testing it, so a container must be in place whenever the screen calls
        // it.
        quick.builder = [](const RouterState &, const QVariantMap &args) -> QWidget * {
            return new QuickTransactionListScreen(
                [] { return AppContainer::instance().container->read(quickTransactionApiProvider); },
                args.value(QStringLiteral("embedded")).toBool());
        };
        t.add(std::move(quick));
    }
    {
        // Shared by the two pages below, which copy it into their builders. It captures nothing,
        // so it may outlive this block; like the one above, it needs a container at the time of
        // the call.
        const auto quickApi = [] { return AppContainer::instance().container->read(quickTransactionApiProvider); };
        RouteDefinition ai =
            page(QStringLiteral("/quick-transactions/ai-analysis"), QStringLiteral("QuickTransactionAIAnalysisScreen"));
        ai.builder = [quickApi](const RouterState &, const QVariantMap &) -> QWidget * {
            return new QuickTransactionAIAnalysisScreen(quickApi);
        };
        t.add(std::move(ai));
        RouteDefinition report = page(
            QStringLiteral("/quick-transactions/report"), QStringLiteral("QuickTransactionReportScreen"), app,
            [](const RouterState &s) {
                return Args{{QStringLiteral("folderId"), optionalNumber(s.queryValue(QStringLiteral("folder_id")))}};
            });
        // "?folder_id=12" gives the report of folder 12. A missing or malformed id gives an empty
        // optional, never folder 0, so the screen can tell "no folder given" from a real one.
        report.builder = [quickApi](const RouterState &, const QVariantMap &args) -> QWidget * {
            const QVariant folder = args.value(QStringLiteral("folderId"));
            std::optional<qint64> folderId;
            if (folder.isValid()) folderId = folder.toLongLong();
            return new QuickTransactionReportScreen(quickApi, folderId);
        };
        t.add(std::move(report));
    }
    RouteDefinition duty =
        page(QStringLiteral("/seller/duty-installments"), QStringLiteral("SellerDutyInstallmentsScreen"));
    duty.builder = [](const RouterState &, const QVariantMap &) -> QWidget * {
        return new SellerDutyInstallmentsScreen();
    };
    t.add(std::move(duty));
    // SmsLogsScreen, from the notifications feature, is used here for the seller and the buyer
    // alike. SmsLogScreen, one letter shorter, is another class from the chat feature and belongs
    // to "/chat/sms-logs".
    t.add(screenPage<SmsLogsScreen>(QStringLiteral("/seller/sms-logs"), QStringLiteral("SmsLogsScreen")));
    t.add(screenPage<SmsLogsScreen>(QStringLiteral("/buyer/sms-logs"), QStringLiteral("SmsLogsScreen")));

    {
        // The buyer's shell is built like the seller's: five branches with one plain root page
        // each. None of these pages has children, so the pages opened from them are separate
        // routes outside the shell.
        ShellRouteDefinition buyer;
        buyer.screen = QStringLiteral("BuyerShellScreen");
        buyer.builder = [](NavigationShell *shell) -> QWidget * { return new BuyerShellScreen(shell); };
        RouteDefinition buyerHome = page(QStringLiteral("/buyer/home"), QStringLiteral("BuyerHomeTab"), plain);
        buyerHome.builder = [](const RouterState &, const QVariantMap &) -> QWidget * { return new BuyerHomeTab(); };
        // The hub holds more than its path says: "?kind=quick" passes true to the screen, and a
        // missing or different kind passes false.
        RouteDefinition buyerHub = page(QStringLiteral("/buyer/quick-transactions"),
                                        QStringLiteral("BuyerTransactionsHubScreen"), plain, [](const RouterState &s) {
                                            return flag(QStringLiteral("quick"), s.queryValue(QStringLiteral("kind")) ==
                                                                                     QStringLiteral("quick"));
                                        });
        buyerHub.builder = [](const RouterState &, const QVariantMap &args) -> QWidget * {
            return new BuyerTransactionsHubScreen(args.value(QStringLiteral("quick")).toBool());
        };
        // Of the five branches only the credit page is wrapped for documents. CreditScoreScreen
        // and SettingsScreen also stand outside the shells, at "/credit" and "/settings", as pages
        // of the app kind.
        buyer.branches = {
            ShellBranch{{buyerHome}},
            ShellBranch{{screenPage<BuyerSellerListScreen>(QStringLiteral("/buyer/sellers"),
                                                           QStringLiteral("BuyerSellerListScreen"), plain)}},
            ShellBranch{{buyerHub}},
            ShellBranch{{makesDocuments(screenPage<CreditScoreScreen>(QStringLiteral("/buyer/credit"),
                                                                      QStringLiteral("CreditScoreScreen"), plain))}},
            ShellBranch{{screenPage<SettingsScreen>(QStringLiteral("/buyer/settings"), QStringLiteral("SettingsScreen"),
                                                    plain)}},
        };
        // The shell is moved into the table, so the local variable must not be used after this
        // line.
        t.addShell(std::move(buyer));
    }

    {
        RouteDefinition search = page(QStringLiteral("/buyer/search"), QStringLiteral("AdvancedSearchScreen"), app,
                                      [](const RouterState &) { return flag(QStringLiteral("sellerSide"), false); });
        search.builder = [](const RouterState &, const QVariantMap &args) -> QWidget * {
            return new AdvancedSearchScreen(args.value(QStringLiteral("sellerSide")).toBool());
        };
        t.add(std::move(search));
    }
    // The advanced inquiry of a seller's customer, opened from the customer's credit tab.
    t.add(advancedInquiryPage(QStringLiteral("/seller/advanced-inquiry"), app, [](const RouterState &s) {
        // toMap() gives an empty map when the extra is missing or of another kind, so the hash and
        // name become empty texts and the page opens without an error. buyerSide stays false in
        // that case, so it does not turn into the buyer's form.
        const QVariantMap m = s.extra.toMap();
        return Args{{QStringLiteral("counterpartyHash"), m.value(QStringLiteral("hash")).toString()},
                    {QStringLiteral("counterpartyName"), m.value(QStringLiteral("name")).toString()},
                    {QStringLiteral("buyerSide"), false}};
    }));
    t.add(screenPage<PaymentDeclarationScreen>(QStringLiteral("/buyer/payment-declaration"),
                                               QStringLiteral("PaymentDeclarationScreen")));
    // An extra is ignored here: the hash and the name are always empty, and the true flag is what
    // tells the screen that it stands on the buyer's side.
    t.add(advancedInquiryPage(QStringLiteral("/buyer/advanced-inquiry"), app, [](const RouterState &) {
        return Args{{QStringLiteral("counterpartyHash"), QString()},
                    {QStringLiteral("counterpartyName"), QString()},
                    {QStringLiteral("buyerSide"), true}};
    }));
    {
        RouteDefinition installments =
            page(QStringLiteral("/buyer/installments"), QStringLiteral("BuyerInstallmentsScreen"));
        installments.builder = [](const RouterState &, const QVariantMap &) -> QWidget * {
            return new BuyerInstallmentsScreen();
        };
        t.add(std::move(installments));
        RouteDefinition buyerDuty =
            page(QStringLiteral("/buyer/duty-installments"), QStringLiteral("BuyerDutyInstallmentsScreen"));
        buyerDuty.builder = [](const RouterState &, const QVariantMap &) -> QWidget * {
            return new BuyerDutyInstallmentsScreen();
        };
        t.add(std::move(buyerDuty));
    }
    {
        RouteDefinition seller = page(
            QStringLiteral("/buyer/seller/:hash"), QStringLiteral("BuyerSellerDetailScreen"), app,
            [](const RouterState &s) {
                // The hash comes from the path and the name from the query, so
                // "/buyer/seller/abc?name=X" is enough to open the page. Without "name" the value
                // stays invalid and reaches the screen as an empty optional, not as an empty name.
                return Args{{QStringLiteral("sellerHash"), s.pathParameter(QStringLiteral("hash")).value_or(QString())},
                            {QStringLiteral("sellerName"), optionalValue(s.queryValue(QStringLiteral("name")))}};
            });
        seller.builder = [](const RouterState &, const QVariantMap &args) -> QWidget * {
            const QVariant name = args.value(QStringLiteral("sellerName"));
            return new BuyerSellerDetailScreen(args.value(QStringLiteral("sellerHash")).toString(),
                                               name.isValid() ? std::optional<QString>(name.toString()) : std::nullopt);
        };
        t.add(std::move(seller));
    }
    // The prefix "/buyer" does not by itself make this the buyer's view: viewerIsSeller asks the
    // active account first and falls back on the path only without a container.
    t.add(transactionDetailPage(QStringLiteral("/buyer/transaction/:id")));
    t.add(installmentDetailPage(QStringLiteral("/buyer/installment/:id")));
    t.add(
        makesDocuments(screenPage<CreditScoreScreen>(QStringLiteral("/credit"), QStringLiteral("CreditScoreScreen"))));
    t.add(screenPage<CreditEventsScreen>(QStringLiteral("/credit/events"), QStringLiteral("CreditEventsScreen")));
    t.add(screenPage<ChatListScreen>(QStringLiteral("/chat"), QStringLiteral("ChatListScreen")));
    {
        // "/support?topic=report" opens that topic's room at once (after a report to support).
        RouteDefinition support = page(QStringLiteral("/support"), QStringLiteral("SupportChatScreen"));
        // The topic is read from the state in the builder, so it takes effect when the screen is
        // made. Without "topic" the screen opens as it is, with no room chosen for it.
        support.builder = [](const RouterState &s, const QVariantMap &) -> QWidget * {
            auto *screen = new SupportChatScreen();
            if (const std::optional<QString> topic = s.queryValue(QStringLiteral("topic"))) {
                // The text is copied because the call runs from the event loop, after this
                // function and its optional are gone. The screen is also the timer's context
                // object, so the call is dropped if the screen is deleted before it runs.
                const QString id = *topic;
                // Once the screen stands in the router's stack, so that it can be replaced.
                QTimer::singleShot(0, screen, [screen, id] { screen->openTopic(id); });
            }
            return screen;
        };
        t.add(std::move(support));
    }
    // The conversation's SMS history (every party's SMS, not only this room's).
    t.add(screenPage<SmsLogScreen>(QStringLiteral("/chat/sms-logs"), QStringLiteral("SmsLogScreen")));
    {
        // This pattern would also match "/chat/sms-logs", with "sms-logs" as the room id. The
        // fixed path is added before it, so a lookup that takes the first match finds the SMS
        // history.
        RouteDefinition chat = page(QStringLiteral("/chat/:id"), QStringLiteral("ChatDetailScreen"), app,
                                    chatDetailArguments);
        chat.builder = [](const RouterState &, const QVariantMap &args) -> QWidget * {
            // Turns the invalid values left by chatDetailArguments into empty optionals, so the
            // screen can tell an unknown peer from one with an empty name. It holds the arguments
            // by reference and must not be kept beyond this builder.
            const auto text = [&args](const char *key) {
                const QVariant v = args.value(QLatin1String(key));
                return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
            };
            ChatConversationArgs conversation;
            conversation.roomIdText = args.value(QStringLiteral("roomId")).toString();
            conversation.peerName = text("peerName");
            conversation.peerHash = text("peerHash");
            // True only when the extra was a map with "support" set to a real boolean true, as
            // chatDetailArguments checks. A text "true" does not mark the room.
            conversation.supportMarked = args.value(QStringLiteral("support")).toBool();
            return new ChatDetailScreen(std::move(conversation));
        };
        t.add(std::move(chat));
    }
    t.add(screenPage<SettingsScreen>(QStringLiteral("/settings"), QStringLiteral("SettingsScreen")));
    addWalletPages(t);
    // Both short forms lead to "/wallet/charge-result" with their query kept. The two and their
    // target are in kPublicPaths, so AppRedirect lets someone returning from a payment see the
    // result without a session; a renamed path has to change there as well.
    t.add(redirectOnly(QStringLiteral("/charge-result"), chargeResultRedirect));
    t.add(redirectOnly(QStringLiteral("/fa/wallet/charge-result"), chargeResultRedirect));
    t.add(screenPage<NotificationSettingsScreen>(QStringLiteral("/settings/notifications"),
                                                 QStringLiteral("NotificationSettingsScreen")));
    t.add(screenPage<BotConnectionScreen>(QStringLiteral("/settings/bots"), QStringLiteral("BotConnectionScreen")));
    t.add(screenPage<ExportImportScreen>(QStringLiteral("/settings/export-import"),
                                         QStringLiteral("ExportImportScreen")));
    t.add(screenPage<OfflineQueueScreen>(QStringLiteral("/settings/offline-queue"),
                                         QStringLiteral("OfflineQueueScreen")));
    // The terms and the privacy policy are in kPublicPaths too, since they must be readable before
    // signing in. The other pages under "/settings" are not, and need a session.
    t.add(screenPage<TermsOfServiceScreen>(QStringLiteral("/settings/terms"), QStringLiteral("TermsOfServiceScreen")));
    t.add(screenPage<PrivacyPolicyScreen>(QStringLiteral("/settings/privacy"), QStringLiteral("PrivacyPolicyScreen")));
    // The scoring policy has two addresses, one below the settings and one below the credit pages,
    // and both build the same screen.
    t.add(screenPage<CreditScoringPolicyScreen>(QStringLiteral("/settings/credit-policy"),
                                                QStringLiteral("CreditScoringPolicyScreen")));
    t.add(screenPage<CreditScoringPolicyScreen>(QStringLiteral("/credit/policy"),
                                                QStringLiteral("CreditScoringPolicyScreen")));
    return t;
}

std::unique_ptr<Router> createAppRouter() {
    auto router = std::make_unique<Router>(buildAppRouteTable());
    Router *self = router.get();
    // Bounds a chain of redirects, so that two routes pointing at each other end in a failure and
    // not in an endless loop. A normal chain is short: "/signup" needs a single step to reach
    // "/login?signup=1".
    self->setRedirectLimit(5);
    // The router keeps this function, so the captured plain pointer lives as long as the function
    // does. It stays right after the return as well: moving the unique_ptr hands over ownership
    // without moving the router itself. Capturing the local unique_ptr by reference would leave a
    // dangling reference.
    self->setErrorBuilder(
        [self](const RouterState &state) -> QWidget * { return new NotFoundScreen(state.location, self); });
    return router;
}

namespace {
// A function-local static is made at the first call, so the slot does not depend on the order in
// which the globals of different source files are set up. It starts empty; appRouter fills it.
std::unique_ptr<Router> &routerSlot() {
    static std::unique_ptr<Router> router;
    return router;
}
} // namespace

// Creates the router on the first call and returns the same one until destroyAppRouter. The test
// and the assignment are not guarded by a lock, so calls belong on one thread, the one that runs
// the widgets.
Router &appRouter() {
    auto &slot = routerSlot();
    if (!slot) slot = createAppRouter();
    return *slot;
}

// Lets the caller choose when the router goes, instead of leaving it to the destruction of statics
// at the end of the program. References from appRouter() are dangling afterwards, and a later call
// to it builds a new router with a new table. Calling this with no router in the slot does
// nothing.
void destroyAppRouter() { routerSlot().reset(); }
