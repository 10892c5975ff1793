/*
 * Shows the buyer's sellers under a title with their count, and above them a frame with the
 * deletion requests waiting for an answer. Three providers feed it separately: the relation stats
 * the title, the pending deletions the frame, and the seller list the area below. The count is
 * also drawn as a badge inside the list, so a new count redraws the list too. An answer to a
 * request goes through the notifier, whose set of keys under way disables the buttons of the
 * matching row.
 */
#include "features/buyer/presentation/screens/buyer_seller_list_screen.h"

#include "core/async/detached.h"
#include "core/profile/display_name_rules.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "core/relations/relation_providers.h"
#include "core/utils/number_format.h"
#include "features/buyer/presentation/buyer_texts.h"
#include "shared/navigation/router.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/cached_async_view.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/counterparty_name_text.h"
#include "shared/widgets/counterparty_relation_card.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/page_auto_sync.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/rebuilt_layout.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/status_badges.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>

namespace {

constexpr QRgb kBuyerSellerListAmber = 0xFFF59E0B;
constexpr QRgb kBuyerSellerListGrey = 0xFF6B7280;
constexpr QRgb kBuyerSellerListRed = 0xFFE74C3C;

// The opacity replaces the alpha held in the colour instead of multiplying it. The constants above
// start with FF, fully opaque, so at 0.08 the alpha becomes about 20 of 255.
QColor faded(QRgb rgb, qreal opacity) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(opacity);
    return c;
}

// The amber frame of the deletion requests.
class AmberBox : public QWidget {
public:
    AmberBox() { setObjectName(QStringLiteral("sellerDeletionRequests")); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A one-pixel line is drawn half on each side of its path. Moved in by 0.5, the path of a
        // box 100 wide runs from 0.5 to 99.5 and the line covers 0 to 100, so its edge isn't
        // clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, faded(kBuyerSellerListAmber, 0.08));
        p.strokePath(path, QPen(faded(kBuyerSellerListAmber, 0.4), 1));
    }
};

// Shows the entry's own name if it is usable, else a widget that finds the name by the entry's
// counterparty key. Both the cards of the list and the deletion rows rely on this fallback.
QWidget *nameView(const BuyerSellerEntry &entry, ProviderContainer *container) {
    if (isUsableCounterpartyName(entry.displayName)) {
        auto *text = new StyledText(entry.displayName, kitTextStyle(14, 500, kitMainTextColor()));
        text->setMaxLines(1);
        return text;
    }
    return new CounterpartyNameText(BuyerSellerListNotifier::counterpartyKey(entry), true, {}, container);
}

// A deletion request names its seller: the relation's name, else its phone, else the name
// known for the seller. A relation waiting for deletion is no longer among the active ones
// the name lookup reads.
QWidget *requesterView(const BuyerSellerEntry &entry, ProviderContainer *container) {
    // nameView covers two cases here: a usable name is shown as it is, and an entry without a
    // phone falls through to the lookup.
    if (isUsableCounterpartyName(entry.displayName) || entry.phone.isEmpty()) return nameView(entry, container);
    // The characters U+2066 and U+2069 isolate the phone as left-to-right text, so its digits and
    // any plus sign keep their order within the Persian line.
    auto *text = new StyledText(BuyerTexts::sellerBadge + QLatin1Char(' ') + QChar(0x2066) +
                                    toPersianNumeral(entry.phone) + QChar(0x2069),
                                kitTextStyle(14, 500, kitMainTextColor()));
    text->setObjectName(QStringLiteral("sellerDeletionPhone"));
    text->setMaxLines(1);
    return text;
}

// A text centred in a box of `share` of the window's height, in a list that can always be
// pulled.
QWidget *pullable(QWidget *content, int minHeight, const QString &name, std::function<QCoro::Task<void>()> refresh,
                  QWidget *scope) {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->addStretch(1);
    l->addWidget(content, 0, Qt::AlignHCenter);
    l->addStretch(1);
    // The stretches above and below centre the content in at least this height. As the scroll area
    // resizes its widget, the box grows with a taller viewport and the content stays in the
    // middle.
    box->setMinimumHeight(minHeight);
    auto *area = new QScrollArea;
    area->setObjectName(name);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(box);
    // Must come after setWidget, which turns the background filling of its widget on. Set earlier,
    // it would be undone and the box would cover the page's background.
    box->setAutoFillBackground(false);
    auto *pull = new PullToRefresh(area, scope, std::move(refresh));
    // Owned by the scroll area, so the pull handler goes when renderList replaces this view.
    pull->setParent(area);
    return area;
}

} // namespace

// Builds the route of a seller's page with both parts percent-encoded, so that a "&" or a space in
// a name can't break the query: hash "h1" and name "A&B" give "/buyer/seller/h1?name=A%26B". An
// empty name leaves "?name=" with nothing after it.
QString BuyerSellerListScreen::sellerLocation(const BuyerSellerEntry &entry) {
    return QStringLiteral("/buyer/seller/") + QString::fromUtf8(QUrl::toPercentEncoding(entry.sellerHash)) +
           QStringLiteral("?name=") + QString::fromUtf8(QUrl::toPercentEncoding(entry.displayName));
}

BuyerSellerListScreen::BuyerSellerListScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("BuyerSellerListScreen"));
    // Shared, because an answer or a refresh under way holds its own copy and may end after the
    // page is closed.
    m_notifier = std::make_shared<BuyerSellerListNotifier>(m_container);

    m_title = new StyledText(BuyerTexts::mySellers, kitTextStyle(16, 700, kitMainTextColor()));
    m_title->setObjectName(QStringLiteral("sellerListTitle"));
    auto *search = new CompactIconButton(AppIcon::named(QStringLiteral("search")), BuyerTexts::advancedSearch, 24,
                                         kitMainTextColor(), [this] {
                                             if (Router *router = Router::of(this))
                                                 router->push(QStringLiteral("/buyer/search"));
                                         });
    search->setObjectName(QStringLiteral("sellerListSearch"));
    GlassAppBar::Options bar;
    bar.title = m_title;
    bar.actions = {search};

    auto *body = new QWidget;
    // The list area takes the page's height (the page limits only the width).
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(8);
    m_deletions = new AmberBox;
    m_deletionsLayout = new QVBoxLayout(m_deletions);
    m_deletionsLayout->setContentsMargins(12, 10, 12, 10);
    m_deletionsLayout->setSpacing(4);
    // Hidden until renderDeletions finds requests, or an empty amber frame would stand above the
    // list.
    m_deletions->hide();
    column->addWidget(m_deletions);
    auto *area = new QWidget;
    m_areaLayout = new QVBoxLayout(area);
    m_areaLayout->setContentsMargins(0, 0, 0, 0);
    // The list area gets all the height the deletion frame leaves. renderList swaps the single
    // view inside it.
    column->addWidget(area, 1);

    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    pageColumn->addWidget(new GlassAppBar(bar));
    pageColumn->addWidget(new ResponsiveContent(body, PageWidth::wide, QMargins()), 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageAutoSync(page));

    // The listeners and the reading of requests below need a container; without one the page keeps
    // its bare frame.
    if (!m_container) return;
    // An answer starting or ending changes just whether buttons are enabled, so the rows are kept
    // and not built again.
    connect(m_notifier.get(), &NotifierBase::changed, this, [this] { renderActing(); });
    m_container->listen(
        myRelationStatsProvider, this,
        [this](const AsyncValue<std::optional<UserRelationStats>> &stats) { renderTitle(stats); }, true);
    m_container->listen(
        buyerPendingDeletionsProvider, this, [this](const AsyncValue<QList<BuyerSellerEntry>> &) { renderDeletions(); },
        true);
    m_container->listen(
        buyerSellerListProvider, this, [this](const AsyncValue<QList<BuyerSellerEntry>> &v) { renderList(v); }, true);
    // The requests are read afresh on every visit.
    QPointer<ProviderContainer> guard(m_container);
    // Invalidating is put off until the constructor has returned. The timer dies with the page,
    // and the container has its own guard since it is not owned here.
    QTimer::singleShot(0, this, [guard] {
        if (guard) guard->invalidate(buyerPendingDeletionsProvider);
    });
}

QString BuyerSellerListScreen::title() const { return m_title->text(); }

// A settled value sets the count, and no value at all clears it. While a reload still carries the
// old value, neither branch runs, so a title with 3 sellers keeps its 3 instead of flickering.
void BuyerSellerListScreen::renderTitle(const AsyncValue<std::optional<UserRelationStats>> &stats) {
    if (stats.hasValue() && !stats.isLoading()) {
        const std::optional<UserRelationStats> &s = *stats.value();
        // Stats that arrived empty mean a count of 0, which is still shown as a number. An unset
        // m_count means the count is unknown, and the badge is then left out.
        m_count = s ? s->oppositeCount() : 0;
        m_title->setText(buyerSellerListTitle(m_count));
    } else if (!stats.hasValue()) {
        m_count.reset();
        m_title->setText(buyerSellerListTitle(std::nullopt));
    }
    const AsyncValue<QList<BuyerSellerEntry>> list = m_container->read(buyerSellerListProvider);
    // The badge is part of the list view, so a changed count needs that view built again. The
    // skeleton, error and empty views don't use the count.
    if (m_shown == QLatin1String("list")) renderList(list);
}

QList<QWidget *> BuyerSellerListScreen::deletionRows() const {
    QList<QWidget *> rows;
    for (QWidget *w : m_deletions->findChildren<QWidget *>(QStringLiteral("sellerDeletionRow")))
        if (!w->isHidden()) rows.append(w);
    return rows;
}

// Builds the frame's rows from scratch on each change of the requests. The old rows are cleared
// first, also when nothing follows, so that none remain behind the hidden frame.
void BuyerSellerListScreen::renderDeletions() {
    const AsyncValue<QList<BuyerSellerEntry>> value = m_container->read(buyerPendingDeletionsProvider);
    clearRebuiltLayout(m_deletionsLayout);
    // A reload counts as no requests even if it carries old ones, so a request already answered
    // can't be tapped again from stale data. A failure without a value gives an empty list too.
    const QList<BuyerSellerEntry> entries = value.isLoading() ? QList<BuyerSellerEntry>() : value.valueOr({});
    m_deletions->setVisible(!entries.isEmpty());
    if (entries.isEmpty()) return;
    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 4);
    headRow->setSpacing(6);
    headRow->addWidget(
        new IconView(AppIcon::named(QStringLiteral("person_remove")), 18, QColor::fromRgba(kBuyerSellerListAmber)));
    headRow->addWidget(
        new StyledText(BuyerTexts::deletionRequests, kitTextStyle(14, 700, QColor::fromRgba(kBuyerSellerListAmber))),
        1);
    m_deletionsLayout->addWidget(head);
    QPointer<BuyerSellerListScreen> self(this);
    for (const BuyerSellerEntry &entry : entries) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("sellerDeletionRow"));
        // The key ties the row to the notifier's state: renderActing reads it back to see whether
        // this request is being answered.
        row->setProperty("counterpartyKey", BuyerSellerListNotifier::counterpartyKey(entry));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(requesterView(entry, m_container), 1);
        auto *reject = new TextActionButton(BuyerTexts::reject, std::nullopt, 36);
        reject->setObjectName(QStringLiteral("reject"));
        reject->setForeground(QColor::fromRgba(kBuyerSellerListGrey));
        auto *approve = new TextActionButton(BuyerTexts::approveDeletion, std::nullopt, 36);
        approve->setObjectName(QStringLiteral("approve"));
        approve->setForeground(QColor::fromRgba(kBuyerSellerListRed));
        // The entry is captured by copy, because the list it comes from ends with this render
        // while the button waits for a tap.
        connect(reject, &QAbstractButton::clicked, this, [self, entry] {
            if (self) runDetached(self->act(entry, false), QStringLiteral("deletion answer"));
        });
        connect(approve, &QAbstractButton::clicked, this, [self, entry] {
            if (self) runDetached(self->act(entry, true), QStringLiteral("deletion answer"));
        });
        h->addWidget(reject);
        h->addWidget(approve);
        m_deletionsLayout->addWidget(row);
    }
    renderActing();
}

// Disables both buttons of a row while its key is among those under way, so approve can't follow a
// reject that is still running. Rows with other keys stay usable, and a row is enabled again once
// its key has left the set.
void BuyerSellerListScreen::renderActing() {
    const BuyerSellerListState &s = m_notifier->state();
    for (QWidget *row : deletionRows()) {
        const bool busy = s.acting.contains(row->property("counterpartyKey").toString());
        for (QAbstractButton *button : row->findChildren<QAbstractButton *>()) button->setEnabled(!busy);
    }
}

// Takes the entry by value so that the coroutine owns it: the row and the button's copy may be
// deleted while the answer is on its way.
QCoro::Task<void> BuyerSellerListScreen::act(BuyerSellerEntry entry, bool approve) {
    QPointer<BuyerSellerListScreen> self(this);
    std::shared_ptr<BuyerSellerListNotifier> notifier = m_notifier;
    auto run = notifier->act(std::move(entry), approve);
    const std::optional<QString> message = co_await std::move(run);
    // An answer without a message ends silently, and so does one that comes after the page is
    // closed.
    if (self && message) showSnackBar(self, *message);
}

// Chooses one of four views for the value, then swaps it in for the old one at the end. Every path
// that doesn't return early must set both view and shown, as renderTitle depends on the state
// recorded here.
void BuyerSellerListScreen::renderList(const AsyncValue<QList<BuyerSellerEntry>> &value) {
    std::shared_ptr<BuyerSellerListNotifier> notifier = m_notifier;
    // The pull's refresh holds the notifier instead of the page, so it can finish after the view
    // that started it has been replaced.
    const auto refresh = [notifier]() -> QCoro::Task<void> { return notifier->refresh(); };
    QWidget *view = nullptr;
    QString shown;
    switch (cachedViewKind(value)) {
    case AsyncViewKind::loading:
        // The skeleton is for the first load only. Once some view is in place, a later loading
        // state leaves it on screen.
        if (m_areaView) return;
        view = new SkeletonListPage(SkeletonListPage::Options{8, true, true});
        shown = QStringLiteral("skeleton");
        break;
    case AsyncViewKind::error: {
        auto *text = new StyledText(BuyerTexts::connectionError, kitTextStyle(14, 400, kitMainTextColor()));
        // The text is centred in 40 percent of the window's height, counted as at least 300: a
        // window of 800 gives 320, one of 200 gives 120.
        view =
            pullable(text, int(qMax(300, window()->height()) * 0.4), QStringLiteral("sellerListError"), refresh, this);
        shown = QStringLiteral("error");
        break;
    }
    case AsyncViewKind::data:
        // An empty list is a proper answer and not an error, so it gets its own view, which can
        // also be pulled.
        if (value.value()->isEmpty()) {
            auto *empty = new QWidget;
            auto *l = new QVBoxLayout(empty);
            l->setSpacing(8);
            l->addWidget(new IconView(AppIcon::named(QStringLiteral("storefront")), 64, QColor::fromRgba(0xFFADB5BD)),
                         0, Qt::AlignHCenter);
            l->addWidget(new StyledText(BuyerTexts::mySellers, kitTextStyle(16, 700, kitMainTextColor())), 0,
                         Qt::AlignHCenter);
            l->addWidget(new StyledText(BuyerTexts::noSellersYet, kitTextStyle(14, 400, kitSecondaryTextColor())), 0,
                         Qt::AlignHCenter);
            view = pullable(empty, int(qMax(300, window()->height()) * 0.5), QStringLiteral("sellerListEmpty"), refresh,
                            this);
            shown = QStringLiteral("empty");
        } else {
            auto *box = new QWidget;
            auto *l = new QVBoxLayout(box);
            l->setContentsMargins(0, 0, 0, 0);
            if (m_count) {
                auto *badge =
                    new StatsBadge(BuyerTexts::sellerBadge, *m_count, AppIcon::named(QStringLiteral("storefront")));
                badge->setObjectName(QStringLiteral("sellerCountBadge"));
                l->addWidget(badge, 0, Qt::AlignRight);
            }
            PaginatedListViewBase::Options o;
            o.pageSize = 10;
            o.padding = QMargins(0, 8, 0, 12);
            // The separator has no height, so the cards follow each other without an added gap.
            o.separator = [] {
                auto *gap = new QWidget;
                gap->setFixedHeight(0);
                return gap;
            };
            ProviderContainer *c = m_container;
            auto *list = new PaginatedListView<BuyerSellerEntry>(
                *value.value(),
                [c](const BuyerSellerEntry &entry) -> QWidget * {
                    CounterpartyRelationCard::Options card;
                    card.counterpartyKey = entry.sellerHash;
                    // The card takes a builder for its title, so the entry is copied into it. An
                    // entry without a usable name still gets a title through the lookup in
                    // nameView.
                    card.title = [entry, c] { return nameView(entry, c); };
                    card.subtitle = [] {
                        return new StyledText(BuyerTexts::sellerCardSubtitle,
                                              kitTextStyle(12, 400, kitSecondaryTextColor()));
                    };
                    // Initials come from a usable name alone; otherwise the card's own default is
                    // left as it is.
                    if (isUsableCounterpartyName(entry.displayName)) card.initials = entry.displayName;
                    // The tap handler must be in the options before the card exists, yet it needs
                    // the card to find the router. This shared holder is filled once the card is
                    // made, and turns null when the card is deleted, after which a tap does
                    // nothing.
                    auto holder = std::make_shared<QPointer<QWidget>>();
                    card.onTap = [holder, entry] {
                        if (*holder)
                            if (Router *router = Router::of(*holder))
                                router->push(BuyerSellerListScreen::sellerLocation(entry));
                    };
                    auto *w = new CounterpartyRelationCard(card);
                    w->setObjectName(QStringLiteral("seller-") + entry.sellerHash);
                    *holder = w;
                    return w;
                },
                o);
            list->setObjectName(QStringLiteral("sellerList"));
            auto *pull = new PullToRefresh(list->scrollArea(), this, refresh);
            pull->setParent(list);
            l->addWidget(list, 1);
            m_list = list;
            view = box;
            shown = QStringLiteral("list");
        }
        break;
    }
    // The old view is hidden at once, so that the two never show together, but deleted later: this
    // render may have been started by a pull inside that very view.
    if (m_areaView) {
        m_areaLayout->removeWidget(m_areaView);
        m_areaView->hide();
        m_areaView->deleteLater();
    }
    // The old list is about to be deleted, so the pointer must not outlast it. In the list case
    // m_list already points to the new one.
    if (shown != QLatin1String("list")) m_list = nullptr;
    m_areaView = view;
    m_shown = shown;
    m_areaLayout->addWidget(view, 1);
}
