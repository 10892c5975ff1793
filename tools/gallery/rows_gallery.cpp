// Gallery sections of the dashboard and ledger pieces, fed by a registry of their own with
// made-up accounts and names.
#include "rows_gallery.h"

#include "gallery_kit.h"

#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/domain/ledger_models.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/provider_container.h"
#include "core/storage/key_value_store.h"
#include "core/utils/number_format.h"
#include "features/seller/presentation/widgets/duty_installment_tile.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/account_switcher.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/counterparty_avatar.h"
#include "shared/widgets/counterparty_glass_cover.h"
#include "shared/widgets/counterparty_name_text.h"
#include "shared/widgets/counterparty_relation_card.h"
#include "shared/widgets/desktop_dashboard_summary.h"
#include "shared/widgets/home_cards.h"
#include "shared/widgets/home_header.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/ledger_amount_badge.h"
#include "shared/widgets/ledger_transaction_list_tile.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/priority_installment_card.h"
#include "shared/widgets/score_gauge.h"
#include "shared/widgets/soft_underline_tabs.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QTemporaryDir>
#include <QVariantAnimation>

namespace {

// Keeps the alpha byte of the value, which the QColor constructor taking a QRgb would ignore.
// Constants passed here therefore need their leading FF: 0xFFE74C3C is an opaque red, while
// 0x00E74C3C would be fully transparent.
QColor rgb(QRgb v) { return QColor::fromRgba(v); }

// Made-up keys that tie the samples together: the same key names an account, a name override in
// galleryRegistry and the counterparty of a card, ledger row or tile. A key used with a name
// lookup needs an override there. kGone is registered as deleted and kUnknown as a failing lookup.
const QString kAli = QStringLiteral("a1f3c9e2-ali");
const QString kMaryam = QStringLiteral("b7d04e11-maryam");
const QString kShop = QStringLiteral("c3e9aa70-shop");
const QString kGone = QStringLiteral("d000beef-gone");
const QString kUnknown = QStringLiteral("e5a1d2c3-unknown");

using gallery::caption;
using gallery::column;

// Fixes the alignment to the top, so children of different heights share their upper edge. The
// installment variable inside dutyTiles has the same name and hides this helper there.
QWidget *row(const QList<QWidget *> &children, int spacing) { return gallery::row(children, spacing, Qt::AlignTop); }

// The ready helpers wrap a value that is already known in the task type a provider override has to
// return. They contain no co_await, so nothing is waited for. The parameters are taken by value,
// which keeps them in the coroutine's own frame instead of pointing at a caller's variable.
QCoro::Task<CounterpartyDisplayResult> readyName(CounterpartyDisplayResult result) { co_return result; }
// The exception is stored in the task and thrown again where the task is awaited, so the failure
// reaches the reader of the provider like that of a real lookup.
QCoro::Task<CounterpartyDisplayResult> failedName() {
    throw std::runtime_error("name not found");
    // Control does not get here, but the keyword makes this function a coroutine. Without it the
    // exception would leave the call itself instead of travelling inside the returned task.
    co_return CounterpartyDisplayResult{};
}
QCoro::Task<std::optional<LocalAccount>> readyAccount(std::optional<LocalAccount> account) { co_return account; }
QCoro::Task<QList<LocalAccount>> readyAccounts(QList<LocalAccount> accounts) { co_return accounts; }
QCoro::Task<QString> readyText(QString text) { co_return text; }

// Builds one account from the values that differ between the samples; the last phone digits are
// the same for both.
LocalAccount account(const QString &hash, const QString &role, const QString &name, int minutesAgo, bool signedIn) {
    LocalAccount a;
    a.hashId = hash;
    a.role = role;
    a.displayName = name;
    a.phoneLast4 = QStringLiteral("4521");
    a.isLoggedIn = signedIn;
    // The login time is counted back from now, so its age stays the same whenever the gallery is
    // opened. With 60 * 26 minutes the offset is -93,600 seconds, which is 26 hours ago.
    a.lastLoginAt = QDateTime::currentDateTime().addSecs(-60LL * minutesAgo);
    return a;
}

// A registry whose names and accounts are made up for the pictures. The account store's
// box lives in a temporary folder, so the sheet can tell the active account.
ProviderContainer *galleryRegistry(bool singleSeller) {
    // Static, because the folder is deleted together with this object, while the store goes on
    // using its path after the function returns. Both registries share the one folder.
    static QTemporaryDir home;
    // The home has to be set before openBox below, so that the accounts box is opened in the
    // temporary folder.
    KeyValueStore::instance().setHome(home.path());
    // The application object must exist before the first call, since instance() returns null until
    // then.
    auto *container = new ProviderContainer(QCoreApplication::instance());
    // The order matters. The shop comes first, so mid(0, 1) leaves the seller alone for the single
    // case, and first() gives the shop in both cases, in agreement with the active key written to
    // the box.
    const QList<LocalAccount> both = {
        account(kShop, QStringLiteral("seller"), QStringLiteral("فروشگاه نور"), 3, true),
        account(kAli, QStringLiteral("buyer"), QStringLiteral("علی رضایی"), 60 * 26, false)};
    const QList<LocalAccount> accounts = singleSeller ? both.mid(0, 1) : both;
    auto box = KeyValueStore::instance().openBox(AccountManager::boxName);
    QJsonArray list;
    // The box gets both accounts even for the single seller registry. The two registries write to
    // the same store, so what makes one of them single is its override of the accounts list and
    // not the stored data.
    for (const LocalAccount &a : both) list.append(a.toJson().toJsonValue());
    box->put(AccountManager::accountsKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    box->put(AccountManager::activeAccountKey, kShop);
    // The manager is a shared instance and may already be running from the previous registry. It
    // is closed and started again after the box is filled, so its start comes after the data is in
    // place.
    AccountManager::instance().closeForTesting();
    AccountManager::instance().init();
    // The list is captured by value because the override can run after this function has returned.
    // It holds one or two accounts, so first() has an element to return.
    container->overrideWith(activeAccountProvider, [accounts](Ref &) { return readyAccount(accounts.first()); });
    container->overrideWith(accountsListProvider, [accounts](Ref &) { return readyAccounts(accounts); });
    container->overrideWith(currentDisplayNameProvider, [](Ref &) { return readyText(QStringLiteral("فروشگاه نور")); });
    // Each entry pairs a request, made of a key and a flag, with its answer. The shop is
    // registered with true, the flag relationCards passes for it, and the others with false. A new
    // sample must be registered with the same flag that its view asks with.
    const QList<QPair<CounterpartyNameRequest, CounterpartyDisplayResult>> names = {
        {{kAli, false}, {QStringLiteral("علی رضایی"), false}},
        {{kMaryam, false}, {QStringLiteral("مریم کریمی"), false}},
        {{kShop, true}, {QStringLiteral("فروشگاه نور"), false}},
        {{kGone, false}, CounterpartyDisplayResult::deleted()},
    };
    for (const auto &[request, result] : names) {
        // The loop variable refers into the local list, which is gone once the function returns.
        // The lambda therefore captures this copy by value.
        CounterpartyDisplayResult value = result;
        container->overrideWith(counterpartyDisplayNameProvider(request), [value](Ref &) { return readyName(value); });
    }
    // A name that cannot be found: the neutral fallback.
    container->overrideWith(counterpartyDisplayNameProvider({kUnknown, false}), [](Ref &) { return failedName(); });
    return container;
}

// The first row covers key lengths: an empty key, one character, three characters and a full key.
// The second has more full keys and ends with kAli again at 18 instead of 26, which shows the same
// key in two sizes.
QWidget *avatars() {
    QList<QWidget *> first;
    QList<QWidget *> second;
    for (const QString &key : {QString(), QStringLiteral("x"), QStringLiteral("abc"), kAli})
        first.append(new CounterpartyAvatar(key, 26));
    for (const QString &key : {kMaryam, kShop, kGone}) second.append(new CounterpartyAvatar(key, 26));
    second.append(new CounterpartyAvatar(kAli, 18));
    return column({row(first, 10), row(second, 10)}, 8);
}

// Centres a view of fixed size in a grid cell.
QWidget *centred(QWidget *child) {
    auto *box = new QWidget;
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(child, 0, Qt::AlignCenter);
    // The height is taken from the child's size hint once, here, and does not follow later
    // changes. The width stays free, so the layout can centre the child in whatever width the cell
    // has.
    box->setFixedHeight(child->sizeHint().height());
    return box;
}

// Shows four states of the card: a settled customer with a typed name, a debtor whose name is
// looked up, a seller looked up with the true flag, and a key whose lookup fails. The last sets
// just its key, title and tap action.
QWidget *relationCards(ProviderContainer *container) {
    // Titles are handed over as builders that make a new widget on each call. The key and the
    // container pointer are captured by value, so a builder still works after this function
    // returns, as long as the container lives.
    auto nameOf = [container](const QString &key) {
        return [container, key]() -> QWidget * { return new CounterpartyNameText(key, false, {}, container); };
    };
    auto text = [](const QString &s) { return [s]() -> QWidget * { return new StyledText(s); }; };
    CounterpartyRelationCard::Options customer;
    customer.counterpartyKey = kAli;
    customer.title = text(QStringLiteral("علی رضایی"));
    customer.subtitle = [] {
        auto *phone = new StyledText(toPersianNumeral(QStringLiteral("09121234567")));
        // The direction is forced because the number stands in a right-to-left page, where it must
        // still read from its first digit on the left.
        phone->setTextDirection(Qt::LeftToRight);
        return static_cast<QWidget *>(phone);
    };
    customer.onTap = [] {};
    customer.grade = QStringLiteral("A2");
    customer.initials = QStringLiteral("علی رضایی");
    customer.balanceLabel = QStringLiteral("تسویه");
    CounterpartyRelationCard::Options resolved;
    resolved.counterpartyKey = kMaryam;
    resolved.title = nameOf(kMaryam);
    resolved.onTap = [] {};
    resolved.grade = QStringLiteral("C1");
    resolved.balanceLabel = QStringLiteral("مانده بدهی");
    resolved.balanceText = QStringLiteral("۱۲٬۸۵۰٬۰۰۰٬۰۰۰ تومان");
    resolved.balanceColor = rgb(0xFFE74C3C);
    resolved.isDebtor = true;
    CounterpartyRelationCard::Options seller;
    seller.counterpartyKey = kShop;
    seller.title = [container]() -> QWidget * { return new CounterpartyNameText(kShop, true, {}, container); };
    seller.subtitle = text(QStringLiteral("تراکنش‌ها و اقساط"));
    seller.onTap = [] {};
    CounterpartyRelationCard::Options unknown;
    unknown.counterpartyKey = kUnknown;
    unknown.title = nameOf(kUnknown);
    unknown.onTap = [] {};
    return column({new CounterpartyRelationCard(customer), new CounterpartyRelationCard(resolved),
                   new CounterpartyRelationCard(seller), new CounterpartyRelationCard(unknown)},
                  0);
}

// Two blocks are built first, the identity with avatar and two lines of text, and the summary with
// label and amount. Both go into the header row, which then goes into the cover with the tabs and
// the menu button.
QWidget *cover() {
    auto *identity = new QWidget;
    auto *il = new QHBoxLayout(identity);
    il->setContentsMargins(0, 0, 0, 0);
    il->setSpacing(12);
    il->addWidget(new CounterpartyAvatar(kAli, 26));
    auto *names = new QVBoxLayout;
    auto *name =
        new StyledText(QStringLiteral("علی رضایی"),
                       TextStyle{.fontSize = 18, .weight = 800, .height = 0, .letterSpacing = 0, .color = Qt::white});
    names->addWidget(name);
    // An alpha of 180 out of 255 is about 71 percent opacity, so this line is dimmer than the
    // solid white name above it.
    names->addWidget(new StyledText(
        QStringLiteral("مشتری از ۱۴۰۲/۰۳/۱۲"),
        TextStyle{
            .fontSize = 12, .weight = 400, .height = 0, .letterSpacing = 0, .color = QColor(255, 255, 255, 180)}));
    il->addLayout(names);
    auto *summary = new QWidget;
    auto *sl = new QVBoxLayout(summary);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(new StyledText(
        QStringLiteral("مانده طلب"),
        TextStyle{
            .fontSize = 12, .weight = 400, .height = 0, .letterSpacing = 0, .color = QColor(255, 255, 255, 190)}));
    sl->addWidget(amountText(
        QStringLiteral("۴٬۲۰۰٬۰۰۰ تومان"),
        TextStyle{.fontSize = 20, .weight = 800, .height = 0, .letterSpacing = 0, .color = rgb(0xFF2ECC71)}));
    auto *header = new CounterpartyHeaderRow(summary, identity);
    auto *tabs = new SoftUnderlineTabs({.labels = {QStringLiteral("تراکنش‌ها"), QStringLiteral("اقساط"),
                                                   QStringLiteral("اعتبار"), QStringLiteral("گفتگو")},
                                        .selectedIndex = 0,
                                        .onChanged = {},
                                        .keys = {}});
    auto *more = new CompactIconButton(AppIcon::named(QStringLiteral("more_vert_rounded")), QStringLiteral("گزینه‌ها"),
                                       24, Qt::white);
    // Inside this function the variable hides the function of the same name.
    auto *cover = new CounterpartyGlassCover(header, tabs, 240, {more});
    return cover;
}

Transaction transaction(qint64 id, TransactionType type, double amount, const QString &name, const QString &hash,
                        TransactionStatus status, int daysAgo, TransactionBusinessType business) {
    Transaction t;
    t.id = id;
    t.type = type;
    t.amount = amount;
    // Tests for null and not for empty: QString() leaves the name unset, as for transaction 121,
    // while an empty but non-null string would be stored as a name.
    if (!name.isNull()) t.counterpartyName = name;
    t.counterpartyHash = hash;
    t.status = status;
    t.businessType = business;
    // Dates are counted back from now in UTC, so the rows keep their age but show other dates on
    // another day.
    t.transactionDate = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    return t;
}

QWidget *ledgerRows(ProviderContainer *container) {
    // The rows vary name, key, status and amount: a plain sale, a debit without a stored name but
    // with a key that can be looked up, a generic name with no key, and a long name beside
    // 128,450,000,000 to strain the width.
    const QList<Transaction> sales = {
        transaction(120, TransactionType::credit, 1250000, QStringLiteral("علی رضایی"), kAli, TransactionStatus::synced,
                    1, TransactionBusinessType::goods),
        transaction(121, TransactionType::debit, 480000, QString(), kMaryam, TransactionStatus::disputed, 3,
                    TransactionBusinessType::service),
        transaction(122, TransactionType::credit, 37500000, QStringLiteral("کاربر"), QString(),
                    TransactionStatus::confirmed, 9, TransactionBusinessType::goods),
        transaction(123, TransactionType::credit, 128450000000,
                    QStringLiteral("شرکت بازرگانی آفتاب شرق و همکاران تجاری در بازار بزرگ"), kShop,
                    TransactionStatus::pending, 15, TransactionBusinessType::goods),
    };
    // The table gets a function that builds its list, not the list itself, and both arguments are
    // ignored here. The sales are captured by value, so the function can be called after
    // ledgerRows has returned, and each call makes new tiles.
    auto *table = new DesktopLedgerTable([sales, container](QWidget *, bool) {
        auto *list = new QWidget;
        auto *l = new QVBoxLayout(list);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        for (const Transaction &t : sales) {
            // The trailing buttons also come from a function, which makes a new button whenever it
            // is called, so tiles do not share one widget.
            l->addWidget(new LedgerTransactionListTile(
                t, BalancePerspective::seller,
                [] {
                    return QList<QWidget *>{
                        new CompactIconButton(AppIcon::named(QStringLiteral("receipt_long_rounded")),
                                              QStringLiteral("رسید"), 20, rgb(AppPalette::secondaryText))};
                },
                container));
        }
        return list;
    });
    // The first sale again, now from the buyer's side, so the two perspectives can be compared on
    // the same data. It gets no trailing buttons.
    auto *buyerView = new LedgerTransactionListTile(sales.first(), BalancePerspective::buyer, {}, container);
    return column({table, caption(QStringLiteral("همان فروش از دید خریدار")), buyerView}, 6);
}

QWidget *dutyTiles(ProviderContainer *container) {
    // Read once, so the four due dates are measured from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    // The number serves both as id and as installment number, so it must differ from tile to tile.
    // Amounts are in rials: 25000000 is 2,500,000 toman.
    auto tile = [container](int number, qint64 rials, const QDateTime &due, const QString &status, qint64 tx) {
        ServerInstallment row;
        row.id = number;
        row.installmentNumber = number;
        row.amountRials = rials;
        // The moment stays the same but its calendar day can change. At an offset of +03:30, 01:00
        // on the 10th becomes 21:30 on the 9th in UTC, so days must be compared in local time.
        row.dueDate = due.toUTC();
        row.status = status;
        row.localTransactionId = tx;
        row.transactionIsCredit = true;
        return new DutyInstallmentTile({.installment = row,
                                        .perspective = BalancePerspective::seller,
                                        .routePrefix = QStringLiteral("/seller/installment/"),
                                        .counterpartyKey = kAli,
                                        .counterpartyIsSeller = false},
                                       container);
    };
    // The dates put the tiles on each side of today: settled and 20 days past, pending and due
    // now, pending and one day late, and 30 days ahead with a very large amount. The first three
    // carry 120, the id of the first sale in ledgerRows; the last carries 0.
    return column({tile(1, 25000000, now.addDays(-20), QStringLiteral("SETTLED"), 120),
                   tile(2, 25000000, now, QStringLiteral("pending"), 120),
                   tile(3, 25000000, now.addDays(-1), QStringLiteral("pending"), 120),
                   tile(4, 125000000000, now.addDays(30), QStringLiteral("pending"), 0)},
                  0);
}

QWidget *priorityCards() {
    AppButton::Options declare;
    declare.label = QStringLiteral("اعلام پرداخت");
    declare.onPressed = [] {};
    // Belongs to the outgoing card alone. The incoming card has a null footer, so the two show the
    // card with and without a button.
    auto *footer = new AppButton(declare);
    auto *in = new PriorityInstallmentCard({.title = QStringLiteral("علی رضایی"),
                                            .titleView = nullptr,
                                            .subtitle = QStringLiteral("قسط ۲ از ۶ · سررسید امروز"),
                                            .amount = 2500000,
                                            .sideText = QStringLiteral("بستانکاری"),
                                            .sideTint = rgb(0xFF22C55E),
                                            .hintText = QStringLiteral("بستانکاری — مشتری باید این قسط را بپردازد"),
                                            .statusText = QStringLiteral("پرداخت نشده"),
                                            .isInflow = true,
                                            .onTap = [] {},
                                            .footer = nullptr});
    auto *out = new PriorityInstallmentCard({.title = QStringLiteral("فروشگاه نور"),
                                             .titleView = nullptr,
                                             .subtitle = QStringLiteral("قسط ۴ از ۴ · ۱۴۰۳/۰۹/۲۸"),
                                             .amount = 18000000,
                                             .sideText = QStringLiteral("بدهکاری"),
                                             .sideTint = rgb(0xFFE74C3C),
                                             .hintText = QStringLiteral("بدهکاری — شما باید این قسط را بپردازید"),
                                             .statusText = QStringLiteral("اعلام پرداخت"),
                                             .isInflow = false,
                                             .onTap = [] {},
                                             .footer = footer});
    auto *badges = row(
        {new LedgerAmountBadge(2500, true), new LedgerAmountBadge(3000, false), new LedgerAmountBadge(1250000, true)},
        8);
    return column({in, out, caption(QStringLiteral("نشان مبلغ کیف پول (تولان)")), badges}, 6);
}

// The same widget and sheet are shown for each registry, so differences between the pairs come
// from the registry passed in. Both registries must already be filled when this is called.
QWidget *accountSwitcher(ProviderContainer *both, ProviderContainer *single) {
    auto sheetCard = [](QWidget *sheet) {
        auto *card = new GlassCard(sheet, QMargins(0, 16, 0, 0), 20);
        return card;
    };
    return column({row({new AccountSwitcherWidget(both), new AccountSwitcherWidget(single)}, 16),
                   caption(QStringLiteral("فروشنده و خریدار: بدون دکمه ساخت حساب")),
                   sheetCard(new AccountSwitcherSheet(both, nullptr)), caption(QStringLiteral("تنها یک حساب فروشنده")),
                   sheetCard(new AccountSwitcherSheet(single, nullptr))},
                  8);
}

QWidget *homeCards(ProviderContainer *container) {
    // The pairs of figures cover the edge cases: both positive, both zero, the second one zero,
    // and a negative value beside 8,750,000,000.
    auto *heroes =
        new ResponsiveGrid({new TessaroHeroBalanceCard(300000, 100000, S::thisMonth, S::financialSummary),
                            new TessaroHeroBalanceCard(0, 0, S::thisMonth, S::financialSummary),
                            new TessaroHeroBalanceCard(500000, 0, S::thisMonth, S::financialSummary),
                            new TessaroHeroBalanceCard(-40000, 8750000000, S::thisMonth, S::financialSummary)},
                           300, 2);
    // This name is looked up through the container and depends on the kAli override with the false
    // flag. It is limited to one line and elided, and is then handed to the activity row below.
    auto *name = new CounterpartyNameText(
        kAli, false,
        {.style =
             TextStyle{.fontSize = 13, .weight = 700, .height = 0, .letterSpacing = 0, .color = rgb(AppPalette::text)},
         .maxLines = 1,
         .elide = true},
        container);
    auto *activity =
        new GlassActivityRow({.icon = AppIcon::named(QStringLiteral("south_west_rounded")),
                              .iconColor = rgb(0xFF22C55E),
                              .name = name,
                              .subtitle = QStringLiteral("۱۴۰۳/۰۹/۲۴"),
                              .amountText = QStringLiteral("+۱٬۲۵۰٬۰۰۰"),
                              .amountColor = rgb(0xFF22C55E),
                              .statusBadge = new TessaroStatusPill(QStringLiteral("ثبت شده"), rgb(0xFF0047AB)),
                              .onTap = [] {}});
    auto *greeting =
        new GlassGreetingHeader(S::helloWave, QStringLiteral("فروشگاه نور"),
                                new TessaroInitialAvatar(QStringLiteral("فروشگاه نور"), 28, rgb(AppPalette::primary)),
                                QStringLiteral("فروشنده"));
    auto *quick = new BuyerHomeQuickActions([] {}, [] {}, [] {}, S::declarePayment, S::mySellers, S::quickTransactions);
    auto *header = new HomeHeaderBar(
        HomeHeaderPrimaryAction{S::newTransaction, AppIcon::named(QStringLiteral("add_rounded")), [] {}}, container);
    return column({header, heroes, quick, activity, greeting}, 12);
}

QWidget *scoreGauges() {
    QList<QWidget *> gauges;
    struct Case {
        int score;
        const char *grade;
        int size;
    };
    // The scores cover zero, two high values and a very low one, and just the 700 case has a
    // grade. The sizes differ too, which is why the gauges are centred in their cells afterwards.
    for (const Case &c : {Case{0, "", 220}, Case{700, "A1", 260}, Case{950, "", 240}, Case{5, "", 220}}) {
        // The lookup below finds the animation among the gauge's children and moves it to its full
        // duration, so the picture does not depend on when it is taken. A gauge without such a
        // child is left as it was built.
        auto *gauge = new ScoreGauge(c.score, QString::fromLatin1(c.grade), c.size);
        // Shown as after the opening animation.
        if (auto *animation = gauge->findChild<QVariantAnimation *>())
            animation->setCurrentTime(ScoreGauge::kAnimationMs);
        gauges.append(gauge);
    }
    QList<QWidget *> cells;
    for (QWidget *gauge : gauges) cells.append(centred(gauge));
    return new ResponsiveGrid(cells, 290, 2);
}

// The buyer's four home figures beside the hero card.
QWidget *dashboardSummary() {
    const QColor navy = rgb(0xFF0047AB);
    const QColor amber = rgb(0xFFF39C12);
    const QColor red = rgb(0xFFE74C3C);
    const QColor green = rgb(0xFF27AE60);
    // The figures are typed in as text and not worked out from the other samples, so changing the
    // ledger or installment samples does not change them. The overdue tile carries a 13-digit
    // amount to strain the width.
    const QList<QWidget *> tiles = {
        new TessaroQuickTile(AppIcon::named(QStringLiteral("storefront_rounded")), QStringLiteral("فروشندگان"),
                             QStringLiteral("۶"), QStringLiteral("۲ فروشنده فعال"), navy, navy, [] {}),
        new TessaroQuickTile(AppIcon::named(QStringLiteral("event_rounded")), QStringLiteral("اقساط این ماه"),
                             QStringLiteral("۴٬۲۰۰٬۰۰۰"), QStringLiteral("۳ قسط"), amber, amber, [] {}),
        new TessaroQuickTile(AppIcon::named(QStringLiteral("error_outline_rounded")), QStringLiteral("معوق"),
                             QStringLiteral("۲٬۸۰۰٬۰۰۰٬۰۰۰٬۰۰۰"), QStringLiteral("۷ قسط"), red, red, [] {}),
        new TessaroQuickTile(AppIcon::named(QStringLiteral("verified_rounded")), QStringLiteral("امتیاز اعتباری"),
                             QStringLiteral("۷۱۰"), QStringLiteral("خوب"), green, green, [] {}),
    };
    return new DesktopDashboardSummary(12500000, 3400000, QStringLiteral("۲۵۰ تولان"), tiles);
}

} // namespace

// The registries are built on the first call and reused by later ones, while the section widgets
// are made anew each time. The returned list holds plain pointers and deletes no widget itself.
QList<QPair<QString, QWidget *>> rowsGallerySections() {
    // Registries that live as long as the application: seller and buyer kept, or one seller.
    static ProviderContainer *both = galleryRegistry(false);
    // Built after the first registry, so it fills the shared box and restarts the account manager
    // a second time. The shop is again the active account, which keeps the first registry's
    // override in agreement with the store.
    static ProviderContainer *single = galleryRegistry(true);
    return {
        {QStringLiteral("آواتار و کارت طرف حساب"), column({avatars(), relationCards(both)}, 12)},
        {QStringLiteral("سربرگ جزئیات طرف حساب"), cover()},
        {QStringLiteral("ردیف های دفتر"), ledgerRows(both)},
        {QStringLiteral("اقساط سررسید"), dutyTiles(both)},
        {QStringLiteral("قسط های مهم و نشان مبلغ"), priorityCards()},
        {QStringLiteral("انتخاب حساب"), accountSwitcher(both, single)},
        {QStringLiteral("کارت های خانه و سربرگ"), homeCards(both)},
        {QStringLiteral("نمودار امتیاز اعتباری"), scoreGauges()},
        {QStringLiteral("خلاصه داشبورد دسکتاپ"), dashboardSummary()},
    };
}
