/*
 * Checks the widgets that present a counterparty: the avatar derived from a key, the relation card
 * with its two forms, the collapsing page cover and the name that loads through a provider. The
 * widgets are built directly, in a window of chosen width where layout matters, and then read back
 * for size, colour, icon and text. Tests that look up names use a container of their own with
 * overridden providers. There is no shared setup, so each test stands alone.
 */
#include "core/profile/display_name_providers.h"
#include "core/providers/provider_container.h"
#include "rows_test_kit.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/counterparty_avatar.h"
#include "shared/widgets/counterparty_glass_cover.h"
#include "shared/widgets/counterparty_name_text.h"
#include "shared/widgets/counterparty_relation_card.h"
#include "shared/widgets/desktop_record_row.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/glass_surface.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/strings.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// Collects the texts that would show if the window did, leaving out those in hidden parts.
// Repeated texts stay in the list, because a caller counts the dashes.
QStringList textsIn(const QWidget *view) {
    QStringList out;
    for (const StyledText *text : view->findChildren<StyledText *>())
        if (text->isVisibleTo(view->window())) out.append(text->text());
    return out;
}

// Leaves subtitle, balance label and balance text unset, which the table row test relies on for
// its three dashes. The title is a function that makes a new widget on each call.
CounterpartyRelationCard::Options debtorOptions() {
    CounterpartyRelationCard::Options options;
    options.counterpartyKey = QStringLiteral("abc");
    options.title = [] { return static_cast<QWidget *>(new StyledText(QStringLiteral("علی رضایی"))); };
    options.onTap = [] {};
    options.initials = QStringLiteral("علی");
    options.isDebtor = true;
    return options;
}

} // namespace

class CounterpartyViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Keys are trimmed and lowered first: " X " gives 19 just as "x" does, and a blank key gives 0
    // like an empty one. The "abc" row has no icon name, which makes the test skip the icon check
    // for it.
    void avatarIndexAndColourFollowTheHash_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("empty") << QString() << 0 << "storefront_outlined" << QRgb(0xFF336BA3);
        QTest::newRow("blank") << QStringLiteral("   ") << 0 << "storefront_outlined" << QRgb(0xFF336BA3);
        QTest::newRow("x") << QStringLiteral("x") << 19 << "business_outlined" << QRgb(0xFFA3A333);
        QTest::newRow("capital with blanks") << QStringLiteral(" X ") << 19 << "business_outlined" << QRgb(0xFFA3A333);
        QTest::newRow("abc") << QStringLiteral("abc") << 182 << QString() << QRgb(0xFFA33387);
    }
    void avatarIndexAndColourFollowTheHash() {
        QFETCH(QString, key);
        QFETCH(int, index);
        QFETCH(QString, icon);
        QFETCH(QRgb, colour);
        QCOMPARE(counterpartyAvatarIndex(key), index);
        QCOMPARE(counterpartyAvatarColor(key).rgba(), colour);
        if (!icon.isEmpty()) QCOMPARE(counterpartyAvatarIcon(key).name(), icon);
        CounterpartyAvatar avatar(key, 26);
        // The second argument is a radius, so 26 makes a widget of 52 by 52.
        QCOMPARE(avatar.size(), QSize(52, 52));
        QCOMPARE(avatar.color().rgba(), colour);
    }

    void everyAvatarIconIsDrawable() {
        QSet<char32_t> seen;
        for (int i = 0; i < kCounterpartyAvatarIconCount; ++i) {
            const AppIcon icon = AppIcon::named(counterpartyAvatarIconName(i));
            // The message names the entry that failed, as the loop would otherwise not tell which
            // one it was.
            QVERIFY2(!icon.isNull(), qPrintable(counterpartyAvatarIconName(i)));
            seen.insert(icon.codepoint());
        }
        // Only the two person entries share a glyph in the single-style font.
        QVERIFY(seen.size() >= kCounterpartyAvatarIconCount - 2);
        // Pins one entry by its position. A change in the order of the names would pass the checks
        // above, yet give the same index another icon.
        QCOMPARE(counterpartyAvatarIconName(75), QStringLiteral("wifi_outlined"));
    }

    void relationCardIsACardBelow650AndARowFrom650() {
        auto *card = new CounterpartyRelationCard(debtorOptions());
        // A window with desktop space, the card 600 wide: the narrow card.
        auto window = showInWindow(card, 1000);
        // The form follows the card's own width here, as the window stays 1000 wide throughout:
        // 600 gives the card, and exactly 650 already gives the table row.
        card->setFixedWidth(600);
        QTRY_COMPARE(card->form(), int(CounterpartyRelationCard::card));
        auto *initials = card->currentView()->findChild<TessaroInitialAvatar *>();
        QVERIFY(initials);
        // Only the first letter of the initials "علی" is drawn.
        QCOMPARE(initials->glyph(), QStringLiteral("ع"));
        // Red for a debtor.
        QCOMPARE(initials->grab().toImage().pixel(26, 10), QRgb(0xFFE74C3C));
        QVERIFY(!card->currentView()->findChild<CounterpartyAvatar *>());

        card->setFixedWidth(650);
        QTRY_COMPARE(card->form(), int(CounterpartyRelationCard::tableRow));
        // Fetched again after the resize, because each form has its own view and the earlier one
        // no longer stands for the card.
        auto *row = qobject_cast<DesktopRecordRow *>(card->currentView());
        QVERIFY(row);
        QCOMPARE(row->cells().size(), 4);
        auto *avatar = row->findChild<CounterpartyAvatar *>();
        QVERIFY(avatar);
        QCOMPARE(avatar->radius(), 18.0);
        QVERIFY(!row->findChild<TessaroInitialAvatar *>());
        // No subtitle, balance label or balance text: a dash in each place.
        QCOMPARE(textsIn(row).count(S::dash), 3);
        auto *details = row->findChild<CompactIconButton *>(QStringLiteral("viewDetails"));
        QVERIFY(details);
        QCOMPARE(details->toolTip(), S::viewDetails);
        QCOMPARE(details->icon().name(), QStringLiteral("chevron_left_rounded"));
    }

    // At 800 the card is well past the 650 limit, yet stays a card: the window must have desktop
    // space as well.
    void relationCardWithoutDesktopSpaceStaysACard() {
        auto *card = new CounterpartyRelationCard(debtorOptions());
        auto window = showInWindow(card, 800);
        // Waits for the layout to give the card its full width, so that the form is judged at 800
        // and not at an earlier size.
        QTRY_COMPARE(card->width(), 800);
        QCOMPARE(card->form(), int(CounterpartyRelationCard::card));
        int taps = 0;
        auto options = debtorOptions();
        options.onTap = [&taps] { ++taps; };
        auto *tappable = new CounterpartyRelationCard(options);
        window->layout()->addWidget(tappable);
        QTRY_VERIFY(tappable->isVisible());
        auto *surface = tappable->currentView()->findChild<GlassSurface *>();
        QVERIFY(surface);
        surface->tap();
        QCOMPARE(taps, 1);
        // The more-options button has no action of its own and keeps its taps.
        auto *more = tappable->currentView()->findChild<CompactIconButton *>(QStringLiteral("moreOptions"));
        QVERIFY(more);
        QCOMPARE(more->toolTip(), S::moreContactOptions);
        // A real click rather than a call to tap(), because only event delivery can show whether
        // the button keeps the click or lets it reach the surface beneath. The count stays at 1.
        QTest::mouseClick(more, Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    void theCoverCollapsesWithThePageAndKeepsItsTabs() {
        auto *identity = new StyledText(QStringLiteral("علی رضایی"));
        auto *summary = new StyledText(QStringLiteral("مانده"));
        auto *tabs = new SoftUnderlineTabs({.labels = {QStringLiteral("تراکنشها"), QStringLiteral("اقساط")},
                                            .selectedIndex = 0,
                                            .onChanged = {},
                                            .keys = {}});
        auto *cover = new CounterpartyGlassCover(new CounterpartyHeaderRow(summary, identity), tabs, 240, {});
        // Wide enough for the tabs and the header to reach their maximum widths, which the checks
        // below compare with.
        auto window = showInWindow(cover, 1400);
        QCOMPARE(cover->height(), 240);
        QCOMPARE(tabs->look().selected, QColor(Qt::white));
        // An invalid colour means that no rule is set under the tabs on the cover.
        QVERIFY(!tabs->look().rule.isValid());
        QCOMPARE(tabs->width(), CounterpartyGlassCover::kTabBarMaxWidth);
        QCOMPARE(cover->header()->width(), CounterpartyGlassCover::kHeaderMaxWidth);
        // Whatever the reading direction, the identity stands at the right of the summary.
        QVERIFY(identity->mapTo(cover, QPoint(0, 0)).x() > summary->mapTo(cover, QPoint(0, 0)).x());
        const int headerTop = cover->header()->y();
        // Scrolling by 100 takes the same 100 off the height, 240 to 140, and moves the header up
        // by as much, while the tab strip stays on the bottom edge. QRect::bottom() is the last
        // row inside, hence 139 for a height of 140.
        cover->setScrollOffset(100);
        QCOMPARE(cover->height(), 140);
        QCOMPARE(cover->header()->y(), headerTop - 100);
        QCOMPARE(cover->tabStrip()->geometry().bottom(), cover->height() - 1);
        // Far more than the cover can give: the height stops at toolbar plus tab strip, so the
        // tabs stay in reach.
        cover->setScrollOffset(1000);
        QCOMPARE(cover->height(), CounterpartyGlassCover::kToolbarHeight + CounterpartyGlassCover::kTabStripHeight);
    }

    void nameTextLoadsFailsAndResolves() {
        ProviderContainer container;
        // A request is a key with a flag, and each override answers for one such pair. The widgets
        // below are therefore built with the same key and flag as the request they should meet.
        const CounterpartyNameRequest found{QStringLiteral("h-1"), false};
        const CounterpartyNameRequest failing{QStringLiteral("h-2"), true};
        container.overrideWith(counterpartyDisplayNameProvider(found), [](Ref &) {
            return readyValue(CounterpartyDisplayResult{QStringLiteral("مریم کریمی"), false});
        });
        container.overrideWith(counterpartyDisplayNameProvider(failing),
                               [](Ref &) { return failingValue<CounterpartyDisplayResult>(); });
        CounterpartyNameText resolved(found.key, false, {}, &container);
        QTRY_COMPARE(resolved.text(), QStringLiteral("مریم کریمی"));
        QCOMPARE(resolved.textStyle().fontSize, 14.0);
        QCOMPARE(resolved.textStyle().height, 1.6);
        // A failed lookup shows no error: with the flag set, the seller's role stands in for the
        // name.
        CounterpartyNameText failed(failing.key, true, {}, &container);
        QTRY_COMPARE(failed.text(), S::sellerRole);

        // Nothing resolves without a registry: the loading mark in the outline colour.
        CounterpartyNameText waiting(QStringLiteral("h-3"), false, {}, nullptr);
        QCOMPARE(waiting.text(), S::loadingEllipsis);
        QCOMPARE(waiting.effectiveColor(), AppTheme::current().colorScheme.outline);
    }

    void aDeletedCounterpartyIsAnnouncedOnce() {
        ManualClock clock; // holds the snack bar's timer still
        ProviderContainer container;
        // The time in the key makes it new on each run, so no earlier announcement for the same
        // counterparty can get in the way.
        const QString key = QStringLiteral("gone-%1").arg(QDateTime::currentMSecsSinceEpoch());
        container.overrideWith(counterpartyDisplayNameProvider({key, false}),
                               [](Ref &) { return readyValue(CounterpartyDisplayResult::deleted()); });
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        // Two texts for one key both learn of the deletion, as a page showing the name twice
        // would.
        auto *first = new CounterpartyNameText(key, false, {}, &container);
        auto *second = new CounterpartyNameText(key, false, {}, &container);
        layout->addWidget(first);
        layout->addWidget(second);
        auto window = showInWindow(page, 400);
        QTRY_COMPARE(first->text(), CounterpartyDisplayResult::deleted().name);
        QTRY_COMPARE(second->text(), CounterpartyDisplayResult::deleted().name);
        OverlayHost *host = OverlayHost::of(window.get());
        QTRY_VERIFY(host->currentSnackBar());
        QCOMPARE(host->currentSnackBar()->message(), S::userNoLongerExists);
        QCOMPARE(host->currentSnackBar()->data().duration, std::chrono::milliseconds(4000));
        // One bar on show and none waiting behind it: the second text added no announcement of its
        // own.
        QCOMPARE(host->queuedSnackBars(), 0);
        // With the clock held still the bar doesn't time out, so it is removed by hand while the
        // window and the clock still exist.
        host->clearSnackBars();
    }
};

// Registers the class with the shared test registry; the moc include below again serves a Q_OBJECT
// class defined in a .cpp.
TESSARO_TEST(CounterpartyViewsTest)
#include "counterparty_views_test.moc"
