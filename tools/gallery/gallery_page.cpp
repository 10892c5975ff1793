// The UI kit gallery's page: the theme, glass surfaces, buttons, app bar, home kit, desktop
// record rows, the paged list, status indicators, detail rows, bank logos, the date picker,
// the common controls (text fields, buttons, chips, tabs, the option picker, busy actions
// and the loading skeletons), the dashboard and ledger pieces (counterparties, ledger rows
// and installment tiles, the account switcher, the home cards and header, the score gauge
// and the desktop dashboard summary) and the installment and payment views (schedule
// editor, payment sheet, receipt attachments, time picker), the quick record views (breadcrumb, folder
// tiles, record cards, organize rows, the form's banner and type selector), and the sample dialog, sheet and
// snack bar shown over it.
#include "gallery_page.h"
#include "controls_gallery.h"
#include "lists_gallery.h"
#include "payment_gallery.h"
#include "quick_records_gallery.h"
#include "rows_gallery.h"

#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/desktop_record_row.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Keeps the alpha byte, which the plain QColor(QRgb) constructor drops. Colours are therefore
// written as 0xAARRGGBB: 0xFF27AE60 gives alpha 255, red 39, green 174, blue 96. A literal without
// the leading FF would come out fully transparent.
QColor rgb(QRgb v) { return QColor::fromRgba(v); }

// Limits the text to one line unless told otherwise. The samples that hold a whole sentence pass 0
// for `lines` instead. The result has no parent until a layout takes it.
StyledText *text(const QString &s, const TextStyle &style, int lines = 1) {
    auto *t = new StyledText(s, style);
    t->setMaxLines(lines);
    return t;
}

// Stacks a heading over `body` and takes the body over: adding it to the layout makes it a child
// of the box. With the page's spacing of 6, the gap from one body to the next heading is 4 + 6 +
// 12 = 22 pixels.
QWidget *section(const QString &title, QWidget *body) {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 12, 0, 4);
    l->setSpacing(8);
    StyledText *heading =
        text(title, AppTheme::current().textTheme.titleMedium.withColor(rgb(AppPalette::secondaryText)));
    // The role tells assistive technology that this text is a heading, which its style alone shows
    // only to the eye.
    KitAccessibility::setRole(heading, QAccessible::Heading);
    l->addWidget(heading);
    l->addWidget(body);
    return box;
}

// Like `gallery::row`, but with a default spacing of 12 and an optional stretch. The stretch at
// the end takes the spare width, so the children gather at the start of the line, which is the
// right-hand side in a right-to-left layout. Without it the children share the spare width.
QWidget *row(const QList<QWidget *> &children, int spacing = 12, bool stretchEnd = true) {
    auto *box = new QWidget;
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *c : children) l->addWidget(c);
    if (stretchEnd) l->addStretch(1);
    return box;
}

// Shows four text styles under each other. The first and third lines keep the colour that the
// theme's style carries, while the second and fourth replace it through `withColor`, so a change
// of theme colours does not touch all four alike.
QWidget *typography() {
    const AppTextTheme &t = AppTheme::current().textTheme;
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(text(QStringLiteral("داشبورد فروشنده"), t.displayMedium));
    l->addWidget(text(QStringLiteral("خلاصه حساب مشتریان"), t.headlineMedium.withColor(rgb(AppPalette::text))));
    // A full sentence, so it passes 0 in place of the one-line limit that the lines around it use.
    l->addWidget(text(QStringLiteral("اقساط سررسید این هفته و پرداخت های ثبت شده در یک نگاه."), t.bodyMedium, 0));
    l->addWidget(text(QStringLiteral("آخرین به‌روزرسانی: ۱۴۰۳/۰۹/۲۴ ساعت ۱۰:۳۰"),
                      t.bodySmall.withColor(rgb(AppPalette::secondaryText))));
    return box;
}

// Stacks one sample of each glass surface. Each card is built the same way: a plain widget with a
// margin-free layout holds the texts, and the surface around it receives that widget together with
// its own padding, so spacing is changed on the surface and not in the inner layout.
QWidget *surfaces(QWidget *page) {
    const AppTextTheme &t = AppTheme::current().textTheme;
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(14);
    auto *tabs =
        new GlassSegmentTabBar({QStringLiteral("همه"), QStringLiteral("فعال"), QStringLiteral("تسویه شده")}, 0, {});
    QObject::connect(tabs, &QObject::destroyed, [] {});
    tabs->setProperty("gallery", true);
    l->addWidget(tabs);
    auto *cardBody = new QWidget;
    auto *cl = new QVBoxLayout(cardBody);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(text(QStringLiteral("کارت شیشه ای"), t.titleMedium.withColor(rgb(AppPalette::text))));
    cl->addWidget(text(QStringLiteral("گرادیان ملایم، حاشیه باریک و گوشه های گرد ۲۶."), t.bodySmall, 0));
    // The empty lambda is a real callback that does nothing, so the card is built as one that has
    // a tap action.
    l->addWidget(new GlassCard(cardBody, QMargins(16, 16, 16, 16), 26, std::nullopt, [] {}));
    l->addWidget(new GlassInfoBanner(
        QStringLiteral("برای ثبت تراکنش جدید باید به اینترنت متصل باشید. پس از اتصال دوباره تلاش کنید."),
        AppIcon::named(QStringLiteral("info_outline_rounded")), rgb(AppPalette::primary)));
    auto *navyBody = new QWidget;
    auto *nl = new QVBoxLayout(navyBody);
    nl->setContentsMargins(0, 0, 0, 0);
    // The text on the dark card uses white with alpha 200 of 255, about 78 percent, so the caption
    // stays weaker than the fully white amount below it.
    nl->addWidget(text(QStringLiteral("مانده کل طلب"), t.bodySmall.withColor(QColor(255, 255, 255, 200))));
    nl->addWidget(text(QStringLiteral("۱۲٬۵۰۰٬۰۰۰ تومان"), t.headlineLarge.withColor(Qt::white)));
    l->addWidget(new NavyGlassCard(navyBody, QMargins(20, 18, 20, 18), 24));
    auto *tileBody = new QWidget;
    auto *tl = new QVBoxLayout(tileBody);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(text(QStringLiteral("قسط بعدی: علی رضایی"), t.titleSmall.withColor(Qt::white)));
    tl->addWidget(
        text(QStringLiteral("۲٬۰۰۰٬۰۰۰ تومان — سررسید فردا"), t.bodySmall.withColor(QColor(255, 255, 255, 210))));
    l->addWidget(new GlassPrimaryTile(
        tileBody, [] {}, 20));
    Q_UNUSED(page);
    return box;
}

// Shows the buttons with differing settings: full width, danger tone, loading, a colour of its
// own, floating and outlined. The settings are designated initialisers, which C++ requires in the
// order the struct declares its members. A new field has to be slotted in at its declared place or
// the code does not compile.
QWidget *buttons() {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(16);
    l->addWidget(new GlassFilledButton({.onTap = [] {},
                                        .label = QStringLiteral("ثبت تراکنش"),
                                        .tooltip = std::nullopt,
                                        .icon = AppIcon::named(QStringLiteral("add_rounded")),
                                        .loading = false,
                                        .expand = true,
                                        .height = 52,
                                        .tone = GlassButtonTone::navy,
                                        .color = std::nullopt}));
    // These buttons set `expand` to false, unlike the one above, since they share a line. The
    // spacing of 16 given at the end of the call replaces the default of 12 in `row`.
    l->addWidget(row({new GlassFilledButton({.onTap = [] {},
                                             .label = QStringLiteral("حذف"),
                                             .tooltip = std::nullopt,
                                             .icon = AppIcon::named(QStringLiteral("delete_outline_rounded")),
                                             .loading = false,
                                             .expand = false,
                                             .height = 44,
                                             .tone = GlassButtonTone::danger,
                                             .color = std::nullopt}),
                      new GlassFilledButton({.onTap = [] {},
                                             .label = QStringLiteral("ذخیره"),
                                             .tooltip = std::nullopt,
                                             .icon = std::nullopt,
                                             .loading = true,
                                             .expand = false,
                                             .height = 44,
                                             .tone = GlassButtonTone::navy,
                                             .color = std::nullopt}),
                      new GlassFilledButton({.onTap = [] {},
                                             .label = QStringLiteral("تایید"),
                                             .tooltip = std::nullopt,
                                             .icon = AppIcon::named(QStringLiteral("check_rounded")),
                                             .loading = false,
                                             .expand = false,
                                             .height = 44,
                                             .tone = GlassButtonTone::navy,
                                             .color = rgb(0xFF27AE60)}),
                      new GlassFloatingActionButton({.onTap = [] {},
                                                     .icon = AppIcon::named(QStringLiteral("chat_rounded")),
                                                     .label = std::nullopt,
                                                     .tooltip = QStringLiteral("گفتگو"),
                                                     .heroTag = QStringLiteral("fab_chat"),
                                                     .color = std::nullopt})},
                     16));
    l->addWidget(new GlassOutlinedButton([] {}, S::createNewAccount, AppIcon::named(QStringLiteral("add"))));
    return box;
}

// Builds the home screen samples. The page is needed for its width, which is read once, here, to
// choose the tile height. The page must therefore have its final width before this runs, and a
// later resize leaves the tiles at the height chosen now.
QWidget *homeKit(QWidget *page) {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    QList<QWidget *> tiles;
    // One tile's data. The icon name is a plain Latin-1 string, turned into a QString when the
    // tile is built, and the accent is an ARGB value that needs its FF alpha byte.
    struct TileData {
        const char *icon;
        QString title, value, subtitle;
        QRgb accent;
    };
    // The values differ in length on purpose of the layout check: the first has two digits, while
    // the last has thirteen digits with separators and shows what a tile does with a value far
    // wider than the others.
    const QList<TileData> data = {
        {"people_alt_rounded", QStringLiteral("مشتریان"), QStringLiteral("۴۸"), QStringLiteral("۳ مشتری جدید"),
         0xFF0047AB},
        {"receipt_long_rounded", QStringLiteral("تراکنش ها"), QStringLiteral("۱۲۶"), QStringLiteral("این ماه"),
         0xFF27AE60},
        {"schedule_rounded", QStringLiteral("سررسید امروز"), QStringLiteral("۵"), QStringLiteral("۴٬۲۰۰٬۰۰۰ تومان"),
         0xFFF39C12},
        {"warning_amber_rounded", QStringLiteral("معوق"), QStringLiteral("۲٬۸۰۰٬۰۰۰٬۰۰۰٬۰۰۰"), QStringLiteral("۷ قسط"),
         0xFFE74C3C},
    };
    for (const TileData &d : data) {
        // The accent goes in twice because the tile takes two colours, and these samples use the
        // same one for both.
        auto *tile = new TessaroQuickTile(AppIcon::named(QString::fromLatin1(d.icon)), d.title, d.value, d.subtitle,
                                          rgb(d.accent), rgb(d.accent), [] {});
        // The height is fixed, so the tiles stay equal whatever their texts ask for: 112 where the
        // page is wide enough for side navigation, 104 otherwise.
        tile->setFixedHeight(Breakpoints::useSideNav(page->width()) ? 112 : 104);
        tiles.append(tile);
    }
    l->addWidget(new ResponsiveGrid(tiles, 180, 4));
    l->addWidget(new TessaroWalletStrip(QStringLiteral("۲۵۰ سکه"), [] {}));
    // Two status pills and one grade chip for each letter from A to E, so the colours of the
    // grades can be compared side by side.
    l->addWidget(row({new TessaroStatusPill(QStringLiteral("پرداخت شده"), rgb(0xFF27AE60)),
                      new TessaroStatusPill(QStringLiteral("سررسید گذشته"), rgb(0xFFE74C3C)),
                      new TessaroGradeChip(QStringLiteral("A1")), new TessaroGradeChip(QStringLiteral("B2")),
                      new TessaroGradeChip(QStringLiteral("C1")), new TessaroGradeChip(QStringLiteral("D3")),
                      new TessaroGradeChip(QStringLiteral("E1"))},
                     8));
    // The names cover the awkward inputs for an initial: one with leading spaces, one plain, and
    // one that is a null string with no letter to take.
    l->addWidget(row({new TessaroInitialAvatar(QStringLiteral("  علی رضایی"), 26, rgb(0xFF0047AB)),
                      new TessaroInitialAvatar(QStringLiteral("مریم"), 26, rgb(0xFF27AE60)),
                      new TessaroInitialAvatar(QString(), 26, rgb(0xFF6B7280)),
                      new TessaroSearchFilterButtons([] {}, [] {}, true, false, S::search, S::filter)},
                     10));
    auto *cardBody = new QWidget;
    auto *cb = new QHBoxLayout(cardBody);
    cb->setContentsMargins(0, 0, 0, 0);
    cb->setSpacing(12);
    cb->addWidget(new TessaroInitialAvatar(QStringLiteral("سارا احمدی"), 26, rgb(0xFF002B5B)));
    // This layout has no parent yet, and neither have the labels added to it. They become children
    // of `cardBody` only when `addLayout` puts the layout into the row, so that call must not be
    // dropped.
    auto *names = new QVBoxLayout;
    names->addWidget(
        text(QStringLiteral("سارا احمدی"), AppTheme::current().textTheme.titleMedium.withColor(rgb(AppPalette::text))));
    names->addWidget(text(QStringLiteral("مانده: ۳٬۴۰۰٬۰۰۰ تومان"),
                          AppTheme::current().textTheme.bodySmall.withColor(rgb(AppPalette::secondaryText))));
    // The stretch factor of 1 gives the names all the spare width and pushes the chip and the
    // chevron to the far end.
    cb->addLayout(names, 1);
    cb->addWidget(new TessaroGradeChip(QStringLiteral("B1")));
    cb->addWidget(new QivForwardChevron(20, rgb(AppPalette::mutedText)));
    // Two sets of margins are passed, both in left, top, right, bottom order: 14 and 12 on all
    // sides in the first, and only 10 at the bottom in the second.
    l->addWidget(new TessaroSurfaceCard(
        cardBody, [] {}, QMargins(14, 12, 14, 12), QMargins(0, 0, 0, 10), 18));
    l->addWidget(new TessaroPrimaryCta(
        S::newTransaction, [] {}, AppIcon::named(QStringLiteral("add_rounded"))));
    // This button gets an empty callback where the one above gets a lambda that does nothing, so
    // the two show the button with and without an action.
    l->addWidget(new TessaroPrimaryCta(S::addCustomer, {}, AppIcon::named(QStringLiteral("person_add_rounded"))));
    return box;
}

// Builds a table out of separate row widgets with no spacing between them. No grid ties the
// columns together, so each row has to supply the same number of cells, four here, in the order of
// the header: customer, amount, due date, status.
QWidget *recordTable() {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // Turns a list of texts into cells in the same order. The cells have no parent when they are
    // returned and are meant to go straight into a row.
    auto cells = [](const QStringList &texts, bool header) {
        QList<QWidget *> out;
        for (const QString &t : texts) out.append(DesktopRecordRow::textCell(t, header));
        return out;
    };
    // The header is marked twice, once for its cells and once for the row itself, and it gets no
    // callback, unlike the record rows below.
    l->addWidget(new DesktopRecordRow(
        cells({QStringLiteral("مشتری"), QStringLiteral("مبلغ"), QStringLiteral("سررسید"), QStringLiteral("وضعیت")},
              true),
        {}, true));
    l->addWidget(new DesktopRecordRow(
        cells({QStringLiteral("علی رضایی"), QStringLiteral("۲٬۰۰۰٬۰۰۰ تومان"), QStringLiteral("۱۴۰۳/۱۰/۰۱"),
               QStringLiteral("در انتظار")},
              false),
        [] {}, false));
    // A very long customer name beside ordinary values shows how a cell copes with text wider than
    // its column.
    l->addWidget(new DesktopRecordRow(
        cells({QStringLiteral("فروشگاه لوازم خانگی برادران محمدی و شرکای تجاری در بازار بزرگ"),
               QStringLiteral("۱۵٬۷۵۰٬۰۰۰ تومان"), QStringLiteral("۱۴۰۳/۰۹/۱۵"), QStringLiteral("سررسید گذشته")},
              false),
        [] {}, false));
    // Only three texts, because the status pill appended next is the fourth cell. It shows that a
    // row accepts other widgets besides text cells.
    QList<QWidget *> mixed =
        cells({QStringLiteral("مریم کریمی"), QStringLiteral("۹۰۰٬۰۰۰ تومان"), QStringLiteral("۱۴۰۳/۱۱/۲۰")}, false);
    mixed.append(new TessaroStatusPill(QStringLiteral("پرداخت شده"), rgb(0xFF27AE60)));
    l->addWidget(new DesktopRecordRow(
        mixed, [] {}, false));
    return box;
}

// The gallery page for a window `width` wide: app bar and the kit in a wide content column.
class GalleryPage : public QWidget {
public:
    // Builds the whole page in one go. The resize comes first because `homeKit` reads the page's
    // width while the sections are being made; without it that width would be Qt's default for a
    // new widget and not the one asked for. `scrolling` decides only how the finished content is
    // placed.
    explicit GalleryPage(int width, bool scrolling) {
        resize(width, 800);
        setAutoFillBackground(true);
        // The colour works together with `setAutoFillBackground`: Qt fills the widget with the
        // palette's Window colour before anything is drawn on top.
        QPalette pal = palette();
        pal.setColor(QPalette::Window, AppTheme::current().pageBackground);
        setPalette(pal);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *search = new IconView(AppIcon::named(QStringLiteral("notifications_none_rounded")));
        auto *gap = new QWidget;
        KitAccessibility::setDecorative(gap);
        auto *bar = new GlassAppBar({.title = GlassAppBar::titleText(QStringLiteral("گالری اجزای رابط")),
                                     .actions = {search, gap},
                                     .leading = new QivBackIcon,
                                     .bottom = nullptr,
                                     .bottomHeight = 0,
                                     .automaticallyImplyLeading = false,
                                     .backgroundColor = std::nullopt,
                                     .foregroundColor = std::nullopt,
                                     .elevation = 0,
                                     .iconSize = std::nullopt,
                                     .iconColor = std::nullopt});
        column->addWidget(bar);
        // Holds the sections in the order they are added, which is the order on the page. Its
        // layout margins of 16 above and 24 below count towards the height that `fullHeight`
        // measures.
        auto *body = new QWidget;
        auto *bl = new QVBoxLayout(body);
        bl->setContentsMargins(0, 16, 0, 24);
        bl->setSpacing(6);
        bl->addWidget(section(QStringLiteral("نوشته ها"), typography()));
        bl->addWidget(section(QStringLiteral("سطوح شیشه ای"), surfaces(this)));
        bl->addWidget(section(QStringLiteral("دکمه ها"), buttons()));
        bl->addWidget(section(QStringLiteral("کیت خانه"), homeKit(this)));
        bl->addWidget(section(QStringLiteral("ردیف های جدول"), recordTable()));
        // Each of these functions returns titles paired with new widgets that have no parent.
        // `section` adopts them one by one, so every pair has to be used or its widget would leak.
        for (const auto &[title, widget] : listsGallerySections()) bl->addWidget(section(title, widget));
        for (const auto &[title, widget] : controlsGallerySections()) bl->addWidget(section(title, widget));
        for (const auto &[title, widget] : rowsGallerySections()) bl->addWidget(section(title, widget));
        for (const auto &[title, widget] : paymentGallerySections()) bl->addWidget(section(title, widget));
        for (const auto &[title, widget] : quickRecordsGallerySections()) bl->addWidget(section(title, widget));
        // Takes any height left over, so that the sections stay packed at the top when the page is
        // taller than they are, instead of being spread out.
        bl->addStretch(1);
        // Holds the sections to the width limit for wide pages. `fullHeight` works with the same
        // `PageWidth::wide`, so the two have to be changed together.
        auto *content = new ResponsiveContent(body, PageWidth::wide);
        if (scrolling) {
            auto *scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            // The scroll view sizes its content by height for width only when told it has one.
            QSizePolicy policy = content->sizePolicy();
            policy.setHeightForWidth(true);
            content->setSizePolicy(policy);
            scroll->setWidget(content);
            // Keeps the viewport from painting its own background, so the page colour set above
            // shows through.
            scroll->viewport()->setAutoFillBackground(false);
            // Has to come after `setWidget`, because QScrollArea turns this property on for the
            // widget it is given. Set earlier, it would be undone and the content would cover the
            // page colour.
            content->setAutoFillBackground(false);
            column->addWidget(scroll, 1);
        } else {
            // The content fills the page directly, so the page itself must be made tall enough to
            // show everything. The two pointers are kept for that measurement and are set only in
            // this branch.
            column->addWidget(content, 1);
            m_content = content;
            m_body = body;
        }
    }
    // The height that shows everything at the current width.
    int fullHeight() const {
        // Requires a page built with `scrolling` false, since only that one sets `m_content` and
        // `m_body`. The width left for the sections is the page width, capped at the limit, less
        // the side padding: at 390 wide, with a larger cap and 16 on each side, it would be 358.
        // The body's layout then gives its height for that width, with wrapped text counted, and
        // the toolbar is added.
        const QMargins pad = m_content->effectivePadding();
        const int inner = int(qMin<qreal>(width(), maxContentWidth(PageWidth::wide))) - pad.left() - pad.right();
        return GlassAppBar::kToolbarHeight + m_body->layout()->totalHeightForWidth(inner);
    }

private:
    // Neither pointer owns anything: both widgets are children of the page and go with it. They
    // stay null in a scrolling page.
    ResponsiveContent *m_content = nullptr;
    QWidget *m_body = nullptr;
};

} // namespace

// The page has no parent, so the caller owns it; the main program keeps it in a unique_ptr. All
// sections are built before this returns.
QWidget *createGalleryPage(int width, bool scrolling) { return new GalleryPage(width, scrolling); }

// The page must not be null. A widget that is not a gallery page gives back its present height, so
// resizing it to the result changes nothing. `dynamic_cast` is used because the class has no
// Q_OBJECT macro, which `qobject_cast` needs.
int galleryFullHeight(QWidget *page) {
    auto *gallery = dynamic_cast<GalleryPage *>(page);
    return gallery ? gallery->fullHeight() : page->height();
}

// Both buttons start without a tap action, because their actions need the route, and the route
// exists only once the dialog is open. The order is therefore fixed: make the buttons, build the
// dialog from them, open it, then attach the actions.
GlassModalRoute *openGalleryDialog(QWidget *page) {
    auto *cancel = new GlassFilledButton({.onTap = {},
                                          .label = QStringLiteral("انصراف"),
                                          .tooltip = std::nullopt,
                                          .icon = std::nullopt,
                                          .loading = false,
                                          .expand = false,
                                          .height = 44,
                                          .tone = GlassButtonTone::danger,
                                          .color = std::nullopt});
    auto *ok = new GlassFilledButton({.onTap = {},
                                      .label = QStringLiteral("تایید"),
                                      .tooltip = std::nullopt,
                                      .icon = std::nullopt,
                                      .loading = false,
                                      .expand = false,
                                      .height = 44,
                                      .tone = GlassButtonTone::navy,
                                      .color = std::nullopt});
    auto *dialog = new GlassAlertDialog(
        QStringLiteral("حذف تراکنش"),
        QStringLiteral("آیا از حذف این تراکنش و همه اقساط آن مطمئن هستید؟ این کار بازگشت پذیر نیست."), {cancel, ok});
    // The overlay is looked up from the page, so the dialog appears over that page. The main
    // program calls this after `show`.
    GlassModalRoute *route = OverlayHost::of(page)->openDialog(dialog);
    // The route is captured as a plain pointer, which does not keep it alive. Both actions are set
    // before control returns to the event loop, so no click can arrive while they are still
    // missing.
    cancel->setOnTap([route] { route->dismiss(); });
    ok->setOnTap([route] { route->close(true); });
    return route;
}

// Opens a sheet with a title and one button whose action does nothing, so tapping the button does
// not close it from here. The returned route is the caller's handle for that.
GlassModalRoute *openGallerySheet(QWidget *page) {
    auto *body = new QWidget;
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(20, 4, 20, 20);
    l->addWidget(text(QStringLiteral("انتخاب حساب"),
                      AppTheme::current().textTheme.headlineSmall.withColor(rgb(AppPalette::text))));
    l->addWidget(new GlassOutlinedButton([] {}, S::createNewAccount, AppIcon::named(QStringLiteral("add"))));
    return OverlayHost::of(page)->openSheet(body);
}

// Sets only the message and the action's label; the other fields of the data keep their defaults.
// When several samples are asked for at once, the main program shows this one last, after the
// dialog and the sheet.
void showGallerySnackBar(QWidget *page) {
    SnackBarData data;
    data.message = QStringLiteral("تراکنش با موفقیت ثبت شد");
    data.actionLabel = QStringLiteral("مشاهده");
    OverlayHost::of(page)->showSnackBar(data);
}
