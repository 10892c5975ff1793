// The gallery's pages of the common controls (see controls_gallery.h).
#include "controls_gallery.h"
#include "gallery_kit.h"

#include "core/validation/text_input_formatters.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/action_button_stack.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/app_shimmer.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/glass_option_picker.h"
#include "shared/widgets/otp_input_row.h"
#include "shared/widgets/phone_text_field.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/soft_underline_tabs.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QPainter>

// Options are written with designated initializers that leave the defaults in place.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using gallery::caption;
using gallery::column;
using gallery::row;

// A white card with a caption, holding a placeholder page cut at `height`.
class SkeletonFrame : public QWidget {
public:
    // The layout makes the page a child of the frame, so the caller hands over ownership.
    SkeletonFrame(const QString &title, QWidget *page, int height) {
        auto *l = new QVBoxLayout(this);
        // One pixel at the sides and the bottom keeps the page from painting over the border line;
        // the caption gets its own wider inset below.
        l->setContentsMargins(1, 8, 1, 1);
        l->setSpacing(4);
        auto *captionRow = new QHBoxLayout;
        captionRow->setContentsMargins(12, 0, 12, 0);
        captionRow->addWidget(caption(title));
        l->addLayout(captionRow);
        // A fixed height gives cards with the same value an equal page area, however long their
        // placeholder would be.
        page->setFixedHeight(height);
        l->addWidget(page);
        // Leaves the corners outside the rounded card unfilled, so what lies behind the frame
        // shows there.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor::fromRgba(AppPalette::desktopBorder));
        p.setBrush(Qt::white);
        // The half-pixel inset centres the one-pixel line on whole pixels, which keeps the
        // straight edges sharp: a card 300 wide is outlined from 0.5 to 299.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// Puts the fields side by side in their different states: empty, filled, with an error, and the
// phone and one-time code inputs. Error texts are passed in ready-made; nothing is validated here,
// so a sample value and its error must be kept in agreement by hand.
QWidget *textFields() {
    auto *name = new AppTextField(
        {.labelText = QStringLiteral("نام و نام خانوادگی"), .hintText = QStringLiteral("مثلا علی رضایی")});
    // The length is given twice, to the field and to the formatter, and the two must stay equal.
    // Designated initializers must also follow the order in which the options struct declares its
    // members.
    auto *filled = new AppTextField({.labelText = QStringLiteral("کد ملی"),
                                     .text = QStringLiteral("0012345678"),
                                     .maxLength = 10,
                                     .inputFormatters = {std::make_shared<PersianDigitInputFormatter>(10)}});
    auto *wrong = new AppTextField({.labelText = QStringLiteral("توضیحات"),
                                    .errorText = QStringLiteral("توضیحات نمی‌تواند خالی باشد"),
                                    .suffixIcon = new IconView(AppIcon::named(QStringLiteral("edit_note_rounded")), 22,
                                                               AppTheme::current().input.iconColor)});
    auto *phone = new PhoneTextField;
    phone->setText(QStringLiteral("9123456789"));
    auto *badPhone = new PhoneTextField({.errorText = QStringLiteral("شماره موبایل معتبر نیست")});
    badPhone->setText(QStringLiteral("912"));
    auto *otp = new OtpInputRow({});
    // Persian digits on purpose of display: the row is filled with the four digits of 4827.
    otp->fill(QStringLiteral("۴۸۲۷"));
    return column({name, filled, wrong, phone, badPhone, caption(QStringLiteral("کد یک‌بار مصرف")), otp});
}

// Shows the controls with fixed states. The callbacks are empty, so a press reports to nobody and
// changes no data of the gallery.
QWidget *buttonsAndChips() {
    const auto button = [](AppButtonVariant variant, const QString &label, bool loading, const char *icon) {
        return new AppButton(
            {.label = label,
             .onPressed = [] {},
             .variant = variant,
             .loading = loading,
             .icon = icon ? std::optional<AppIcon>(AppIcon::named(QString::fromLatin1(icon))) : std::nullopt});
    };
    // The last button is built directly because the helper gives each of its buttons a handler,
    // and this one, labelled as disabled, must have none.
    auto *buttons = new ResponsiveGrid(
        {button(AppButtonVariant::primary, QStringLiteral("ذخیره تغییرات"), false, "check_rounded"),
         button(AppButtonVariant::outline, QStringLiteral("ادامه"), false, nullptr),
         button(AppButtonVariant::danger, QStringLiteral("حذف تراکنش"), false, "delete_outline_rounded"),
         button(AppButtonVariant::primary, QStringLiteral("در حال ارسال"), true, nullptr),
         button(AppButtonVariant::text, QStringLiteral("نمایش همه"), false, "list_rounded"),
         new AppButton({.label = QStringLiteral("غیرفعال"), .variant = AppButtonVariant::text})},
        260, 3);
    // Both kinds of chip appear once selected and once not, so the two looks can be compared in
    // one row.
    auto *chips =
        row({new AppChoiceChip({.label = QStringLiteral("همه"), .selected = true, .onSelected = [](bool) {}}),
             new AppChoiceChip({.label = QStringLiteral("این ماه"), .selected = false, .onSelected = [](bool) {}}),
             new AppFilterChip({.label = QStringLiteral("معوق"), .selected = true, .onSelected = [](bool) {}},
                               std::nullopt, true),
             new AppFilterChip({.label = QStringLiteral("پرداخت شده"), .selected = false, .onSelected = [](bool) {}},
                               AppIcon::named(QStringLiteral("check_circle_outline")))});
    auto *tabs = new SoftUnderlineTabs(
        {.labels = {S::ordinaryTransactions, S::quickTransactions}, .selectedIndex = 0, .onChanged = [](int) {}});

    // The depths run 0, 0, 1, 2, so the last three entries form a chain of nested folders and show
    // the indentation. The list serves both the field and the open tiles below.
    const QList<GlassOption> folders = {
        {.value = QString(),
         .label = QStringLiteral("همه دسته‌ها"),
         .icon = AppIcon::named(QStringLiteral("folder_open_rounded"))},
        {.value = 1, .label = QStringLiteral("خرید خانه"), .icon = AppIcon::named(QStringLiteral("folder_rounded"))},
        {.value = 2,
         .label = QStringLiteral("نان و لبنیات"),
         .icon = AppIcon::named(QStringLiteral("folder_rounded")),
         .depth = 1},
        {.value = 3,
         .label = QStringLiteral("نانوایی محل"),
         .icon = AppIcon::named(QStringLiteral("folder_rounded")),
         .depth = 2},
    };
    // The shown text and the selected value are separate: "valueText" repeats the label of the
    // option with value 2, so changing one calls for changing the other.
    auto *field = new GlassOptionField({.label = QStringLiteral("دسته"),
                                        .icon = AppIcon::named(QStringLiteral("folder_rounded")),
                                        .valueText = QStringLiteral("نان و لبنیات"),
                                        .hasValue = true,
                                        .sheetTitle = QStringLiteral("انتخاب دسته"),
                                        .options = folders,
                                        .selectedValue = QVariant(2),
                                        .onSelected = [](const QVariant &) {}});
    QList<QWidget *> tiles;
    // Lays the option rows out on the page itself, so they can be seen without opening the sheet.
    // Only the option with value 2 is marked, matching the field above.
    for (const GlassOption &o : folders) tiles.append(new GlassOptionTile(o, o.value == QVariant(2)));
    return column({buttons, chips, tabs, field, caption(QStringLiteral("گزینه های برگه انتخاب")), column(tiles, 6)},
                  14);
}

// Pairs the confirm and reject actions while a confirmation runs with the same two at rest, then
// adds the shimmer blocks and whole placeholder pages.
QWidget *busyAndSkeletons() {
    // While confirm is busy, reject is given no handler; in the idle stack below both have one.
    auto *stack = new ActionButtonStack(
        {new BusyFilledButton(
             {.label = S::confirmPayment, .tooltip = S::confirmPaymentTooltip, .onPressed = [] {}, .busy = true}),
         new BusyOutlinedButton({.label = S::rejectPayment, .tooltip = S::rejectPaymentTooltip})},
        true);
    // Set after construction, because the layout belongs to the stack and exists only once the
    // stack is built.
    stack->layout()->setSpacing(10);
    auto *idle = new ActionButtonStack(
        {new BusyFilledButton({.label = S::confirmPayment, .tooltip = S::confirmPaymentTooltip, .onPressed = [] {}}),
         new BusyOutlinedButton({.label = S::rejectPayment, .tooltip = S::rejectPaymentTooltip, .onPressed = [] {}})});
    idle->layout()->setSpacing(10);
    auto *shimmers = row({new SkeletonCircle(44), new SkeletonLine(130, 14), new SkeletonBox(90, 40, 12)}, 12);
    // Each page is cut to the same 330 pixels, so cards that share a grid row line up. The list
    // page appears twice, first with its defaults for the leading image and last with it turned
    // off.
    QList<QWidget *> pages = {
        new SkeletonFrame(QStringLiteral("فهرست با تصویر و جداکننده"), new SkeletonListPage({.itemCount = 8}), 330),
        new SkeletonFrame(QStringLiteral("فهرست کارتها"), new SkeletonCardList(4, 70), 330),
        new SkeletonFrame(QStringLiteral("جزئیات"), new SkeletonDetailPage, 330),
        new SkeletonFrame(QStringLiteral("امتیاز اعتباری"), new SkeletonCreditScore, 330),
        new SkeletonFrame(QStringLiteral("گزارش‌ها"), new SkeletonReportsPage, 330),
        new SkeletonFrame(QStringLiteral("کیف پول"), new SkeletonWalletPage, 330),
        new SkeletonFrame(QStringLiteral("اعتبار مشتری"), new SkeletonContactDetail, 330),
        new SkeletonFrame(QStringLiteral("خانه خریدار"), new SkeletonBuyerHome, 330),
        new SkeletonFrame(QStringLiteral("فهرست بدون تصویر"),
                          new SkeletonListPage({.itemCount = 8, .showLeading = false}), 330),
    };
    return column({new ResponsiveGrid({stack, idle}, 300, 2), shimmers, new ResponsiveGrid(pages, 300, 3)}, 14);
}

} // namespace

// Each call builds a fresh set of widgets and passes them no parent, so the caller must place each
// body in a layout or delete it. The sections keep the order written here.
QList<QPair<QString, QWidget *>> controlsGallerySections() {
    return {{QStringLiteral("فیلدهای متنی"), textFields()},
            {QStringLiteral("دکمه ها، تراشه ها و انتخاب گزینه"), buttonsAndChips()},
            {QStringLiteral("کارهای در حال اجرا و اسکلت ها"), busyAndSkeletons()}};
}
