/*
 * Builds small shared widgets, text builders and icon lookups and reads back their state: pixels
 * of a drawn logo, directions of icons, finished strings, code points. Table tests pair a slot
 * ending in _data with one of the same name; Qt Test runs the first to fill the rows, then the
 * second once per row. The scroll tests go through a small coroutine that raises a flag when the
 * awaited animation ends, so they can tell an immediate finish from a delayed one.
 */
#include "core/utils/number_format.h"
#include "features/auth/presentation/auth_texts.h"
#include "features/credit/domain/advanced_inquiry_texts.h"
#include "shared/widgets/payment_texts.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/update_texts.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The flag is written through a raw pointer after the awaited call returns, so the caller's bool
// must outlive the coroutine. The task starts running at the call, not when it is awaited, which
// lets a test look at the flag straight away.
QCoro::Task<void> scrollTop(QPointer<HomeScrollController> controller, bool *done) {
    co_await animateHomeScrollToTop(controller);
    *done = true;
}
} // namespace

class SharedPiecesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void iconDirections() {
        QWidget rtl;
        rtl.setLayoutDirection(Qt::RightToLeft);
        auto *next = new QivPageNextIcon(true, &rtl);
        auto *prev = new QivPagePrevIcon(true, &rtl);
        auto *back = new QivBackIcon(QColor(), &rtl);
        auto *chevron = new QivForwardChevron(20, QColor(), &rtl);
        auto *plain = new QivForwardChevronPlain(20, QColor(), &rtl);
        auto *outgoing = new QivMessageDirectionIcon(true, 16, QColor(), &rtl);
        auto *incoming = new QivMessageDirectionIcon(false, 16, QColor(), &rtl);
        QVERIFY(!next->pointsRight());
        QVERIFY(prev->pointsRight());
        QVERIFY(back->pointsRight());
        QVERIFY(!chevron->pointsRight());
        QVERIFY(!plain->pointsRight());
        // Outgoing points right here and again in the left-to-right island below: this arrow does
        // not follow the layout.
        QVERIFY(outgoing->pointsRight());
        QVERIFY(!incoming->pointsRight());
        QCOMPARE(back->iconSize(), 24.0);

        // Inside a left-to-right island the reverse, except for message arrows.
        auto *island = new QWidget(&rtl);
        island->setLayoutDirection(Qt::LeftToRight);
        auto *ltrNext = new QivPageNextIcon(false, island);
        auto *ltrPrev = new QivPagePrevIcon(false, island);
        auto *ltrBack = new QivBackIcon(QColor(), island);
        auto *ltrOutgoing = new QivMessageDirectionIcon(true, 16, QColor(), island);
        QVERIFY(ltrNext->pointsRight());
        QVERIFY(!ltrPrev->pointsRight());
        QVERIFY(!ltrBack->pointsRight());
        QVERIFY(ltrOutgoing->pointsRight());
        // A direction change later follows too.
        island->setLayoutDirection(Qt::RightToLeft);
        // The same icon objects are asked again, so a direction worked out once in the constructor
        // would fail here.
        QVERIFY(!ltrNext->pointsRight());
        QVERIFY(ltrPrev->pointsRight());
    }

    void logoCornersAndFallback() {
        QTemporaryDir dir;
        const QString fallback = dir.filePath(QStringLiteral("app_icon.png"));
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(fallback));
        // The first path does not exist, so the logo has to settle on the second one, written just
        // above.
        AppLogo logo(72, dir.filePath(QStringLiteral("missing.png")), fallback);
        // The radius is 0.22 of the side: 0.22 * 72 = 15.84. The tolerance absorbs the rounding of
        // the floating-point product.
        QVERIFY(qAbs(logo.cornerRadius() - 15.84) < 1e-9);
        QCOMPARE(logo.imagePath(), fallback);
        QCOMPARE(logo.size(), QSize(72, 72));
        const QImage drawn = logo.grab().toImage();
        QCOMPARE(drawn.pixel(36, 36), QRgb(0xFFFF0000));
        QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0); // the rounded corner is clear
        QCOMPARE(AppLogo(44).cornerRadius(), 0.22 * 44);
    }

    // The shipped application icon: navy ground, white tiles, corners that match the logo's.
    void theApplicationIconShips() {
        AppLogo logo(112);
        QCOMPARE(logo.imagePath(), AppLogo::kPrimaryImage);
        const QImage icon(AppLogo::kPrimaryImage);
        // Three pixels of the file for each logical one: a logo of 112 needs at least 336, enough
        // to stay sharp at a screen scale of 3.
        QVERIFY(icon.width() >= 3 * 112);
        QCOMPARE(icon.width(), icon.height());
        const QColor ground = icon.pixelColor(icon.width() / 2, icon.height() - 20);
        QVERIFY(ground.blue() > ground.red() && ground.blue() > 80 && ground.red() < 40);
        QCOMPARE(icon.pixelColor(icon.width() * 30 / 100, icon.height() * 30 / 100), QColor(Qt::white));
        QCOMPARE(qAlpha(icon.pixel(2, 2)), 0);
    }

    void keyboardInsetWithoutKeyboardIs16() { QCOMPARE(modalKeyboardBottom(nullptr), 16); }

    // Covers both ways of having no view: a null controller, and a controller to which no scroll
    // area was attached. The flag is read without running the event loop, so the coroutine must
    // finish without suspending.
    void scrollToTopCompletesAtOnceWithoutAView() {
        bool done = false;
        auto t1 = scrollTop(nullptr, &done);
        QVERIFY(done);
        HomeScrollController unused;
        done = false;
        auto t2 = scrollTop(&unused, &done);
        QVERIFY(done);
    }

    void scrollToTopAnimatesToZero() {
        QScrollArea area;
        auto *content = new QWidget;
        // Content 3000 high in an area 300 high leaves a scroll range of about 2700, so the value
        // 1200 set below is kept and not cut to the maximum.
        content->setMinimumSize(100, 3000);
        area.setWidget(content);
        area.resize(200, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        area.verticalScrollBar()->setValue(1200);
        HomeScrollController controller;
        controller.attach(&area);
        bool done = false;
        auto task = scrollTop(&controller, &done);
        // Still false right after the call: the coroutine is suspended and needs the event loop,
        // which is then run for up to 3000 ms.
        QVERIFY(!done);
        QVERIFY(processEventsUntil([&] { return done; }, 3000));
        QCOMPARE(area.verticalScrollBar()->value(), 0);
    }

    void textBuilders() {
        QCOMPARE(S::botLinkTitle(QStringLiteral("بله")), QStringLiteral("اتصال به بله"));
        QCOMPARE(S::botOpenInMessenger(QStringLiteral("ایتا")), QStringLiteral("باز کردن ربات در ایتا"));
        // The server's version reads in Persian figures.
        QCOMPARE(S::softUpdateBody(QStringLiteral("1.3.0")),
                 QStringLiteral("نسخه ۱.۳.۰ آماده دانلود است. می‌توانید الان به‌روزرسانی کنید یا بعداً ادامه "
                                "دهید."));
        QCOMPARE(S::forceUpdateBody(QStringLiteral("2.0.0")),
                 QStringLiteral("برای ادامه کار باید برنامه را به نسخه ۲.۰.۰ به‌روزرسانی "
                                "کنید."));
        QCOMPARE(UpdateTexts::upToDate(QStringLiteral("1.2.0")),
                 QStringLiteral("برنامه شما به‌روز است (نسخه ۱.۲.۰)."));
    }

    // Hints of number fields carry no letter to be checked by: their figures are Persian too.
    void numberHintsArePersian_data() {
        QTest::addColumn<QString>("hint");
        QTest::newRow("phone") << S::phoneHint;
        QTest::newRow("interest rate") << PaymentTexts::rateHint;
        QTest::newRow("national id, profile") << AuthTexts::nationalIdHint;
        QTest::newRow("national id, inquiry") << AdvancedInquiryTexts::nationalIdHint;
    }
    void numberHintsArePersian() {
        QFETCH(QString, hint);
        QVERIFY(!hint.isEmpty());
        // Converting a text already in Persian figures changes nothing, so a single Latin digit in
        // the hint makes the two sides differ. An empty hint would pass this too, hence the check
        // before it.
        QCOMPARE(toPersianNumeral(hint), hint);
    }

    void iconNamesResolve_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("codepoint");
        QTest::newRow("search") << QStringLiteral("search") << 0xe8b6u;
        QTest::newRow("search_rounded") << QStringLiteral("search_rounded") << 0xe8b6u;
        QTest::newRow("filter_alt_rounded") << QStringLiteral("filter_alt_rounded") << 0xef4fu;
        QTest::newRow("wallet") << QStringLiteral("account_balance_wallet_rounded") << 0xe850u;
        QTest::newRow("payments_outlined") << QStringLiteral("payments_outlined") << 0xef63u;
        // An unknown name gives code point 0 and a null icon; the test slot ties the two together.
        QTest::newRow("unknown") << QStringLiteral("no_such_icon") << 0u;
    }
    void iconNamesResolve() {
        QFETCH(QString, name);
        QFETCH(uint, codepoint);
        QCOMPARE(uint(AppIcon::named(name).codepoint()), codepoint);
        QCOMPARE(AppIcon::named(name).isNull(), codepoint == 0);
    }

    void iconFontHasTheGlyphs() {
        const QFontMetrics fm(MaterialIcons::font(24));
        QCOMPARE(MaterialIcons::family(), QStringLiteral("Material Icons"));
        for (const char *name : {"search", "filter_alt", "account_balance_wallet", "arrow_back", "chevron_right",
                                 "check", "add", "info", "payments"}) {
            QVERIFY2(fm.inFontUcs4(AppIcon::named(QString::fromLatin1(name)).codepoint()), name);
        }
    }
};

TESSARO_TEST(SharedPiecesTest)
#include "shared_pieces_test.moc"
