/*
 * Supplies the building blocks of the quick transaction list: record cards, folder tiles, the
 * breadcrumb, the header, empty and error views, and small form and dialog pieces. They hold no
 * records of their own: a caller passes in the data and callbacks, the widgets are built once from
 * them, and taps run the callbacks or close the modal route around them. An organizing flag turns
 * cards and tiles into things to drag, replacing their menus with a handle. Credit and debit keep
 * the same colours and arrows wherever they appear, and the reminder's text, colour and icon come
 * from three parallel functions.
 */
#include "features/quick_transaction/presentation/widgets/quick_list_widgets.h"

#include "core/errors/error_messages.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/quick_transaction/presentation/quick_texts.h"
#include "features/quick_transaction/presentation/widgets/quick_view_kit.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/length_counter.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"
#include "shared/widgets/wrap_layout.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace QuickViewKit;

// A meta chip of the card: an icon and one line of text at most 180 wide.
QWidget *metaChip(const QString &iconName, const QString &value, bool leftToRight = false) {
    auto *chip = new FilledBox(rgb(AppPalette::fieldFill), 8, QMargins(8, 4, 8, 4));
    chip->row()->setSpacing(4);
    chip->row()->addWidget(icon(iconName, 14, rgb(AppPalette::secondaryText)));
    StyledText *t = text(value, 12, rgb(AppPalette::secondaryText));
    t->setObjectName(QStringLiteral("quick-meta"));
    // Keeps the value reading from left to right on a right-to-left page; the phone chip asks for
    // this so that the parts of a number stay in order.
    if (leftToRight) t->setTextDirection(Qt::LeftToRight);
    chip->row()->addWidget(t);
    chip->setMaximumWidth(180);
    return chip;
}

// Makes a button that tolerates a missing callback: calling an empty std::function would throw, so
// the press is checked first and then does nothing.
TextActionButton *actionButton(const QString &label, const QString &iconName, const QString &tooltip,
                               std::function<void()> onPressed) {
    auto *b = new TextActionButton(label, AppIcon::named(iconName), 36);
    b->setToolTip(tooltip);
    // The button is its own receiver, so the connection and the copied callback go away together
    // with it.
    QObject::connect(b, &QAbstractButton::clicked, b, [onPressed] {
        if (onPressed) onPressed();
    });
    return b;
}

// The red delete mark of a destructive menu item (0xFFE74C3C).
QPixmap destructiveMark() {
    QPixmap pixmap(18, 18);
    // A new pixmap starts with undefined contents, so it has to be cleared before the icon is
    // painted over it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintIcon(p, QRectF(0, 0, 18, 18), AppIcon::named(QStringLiteral("delete_outline")), 18, rgb(QuickViewKit::debit),
              Qt::LeftToRight);
    return pixmap;
}

} // namespace

// Converts to local time itself, so callers may pass a time in any zone. Both parts are padded to
// two places: five past nine becomes 09:05, written in Persian digits.
QString quickPersianTime(const QDateTime &time) {
    const QDateTime local = time.toLocalTime();
    return toPersianNumeral(QStringLiteral("%1:%2")
                                .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
                                .arg(local.time().minute(), 2, 10, QLatin1Char('0')));
}

// Opens a popup menu under the anchor and returns at once, without waiting for a choice. Each item
// is a label, a flag for the destructive look, and the action to run; an empty action leaves the
// item without effect.
void showQuickMenu(QWidget *anchor, const QList<std::tuple<QString, bool, std::function<void()>>> &items) {
    auto *menu = new QMenu(anchor);
    // Nothing keeps a pointer to the menu, so it deletes itself on closing; otherwise one more
    // menu would pile up under the anchor with each opening.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A menu is a window of its own and would take the application's direction instead of its
    // parent's, so the anchor's direction is copied over.
    menu->setLayoutDirection(anchor->layoutDirection());
    for (const auto &[label, destructive, action] : items) {
        QAction *a = menu->addAction(label);
        if (destructive) a->setIcon(QIcon(destructiveMark()));
        // A copy by name: clang 14 cannot capture a structured binding itself.
        QObject::connect(a, &QAction::triggered, anchor, [run = action] {
            if (run) run();
        });
    }
    menu->setStyleSheet(
        QStringLiteral("QMenu{background:white;border:1px solid #E2E8F0;border-radius:10px;padding:4px;}"
                       "QMenu::item{padding:8px 18px;color:#0F1B33;border-radius:6px;}"
                       "QMenu::item:selected{background:#EEF2F8;}"));
    // The popup position is in screen coordinates, hence the mapping from the anchor's own lower
    // left corner.
    menu->popup(anchor->mapToGlobal(anchor->rect().bottomLeft()));
}

// ---- QuickRecordCard ----

QString QuickRecordCard::accessibleLabel(const QuickTransaction &record) {
    // Joins the name, amount, type and date into one sentence for screen readers. The amount is
    // stored in rials and spoken in toman, so 1,250,000 rials is read as 125,000 toman. An empty
    // name is replaced by the same placeholder that the card shows.
    const QString name = record.manualPersonName.isEmpty() ? QuickTexts::noName : record.manualPersonName;
    return QStringLiteral("تراکنش ") + name + QStringLiteral("، ") + formatAmount(record.amountRials / 10) +
           QStringLiteral(" تومان، ") + (record.isCredit() ? QuickTexts::credit : QuickTexts::debit) +
           QStringLiteral("، ") + formatJalali(JalaliDate::fromDateTime(record.transactionDate));
}

// The tests run from the special cases to the general one: no reminder, then failed, then sent.
// Whatever is left, such as one still waiting, gets the edit label.
QString QuickRecordCard::reminderActionLabel(const std::optional<QuickReminder> &reminder) {
    if (!reminder) return QStringLiteral("یادآور");
    if (reminder->isFailed()) return QStringLiteral("بررسی یادآور");
    if (reminder->isSent()) return QStringLiteral("یادآور جدید");
    return QStringLiteral("ویرایش یادآور");
}

// Only a failed reminder has a tooltip of its own; the other states, and no reminder, share the
// general one. The optional is tested before it is read.
QString QuickRecordCard::reminderActionTooltip(const std::optional<QuickReminder> &reminder) {
    if (reminder && reminder->isFailed()) return QStringLiteral("بررسی علت ارسال نشدن یادآور و تنظیم دوباره آن");
    return QStringLiteral("تنظیم زمان ارسال پیامک یادآوری این تراکنش به خودتان");
}

// Assembles the card from top to bottom: header, amount band, meta chips, description, reminder
// badge, action row. While organizing, the menu and the whole action row are left out, so m_menu,
// m_reminder, m_sms and m_edit are not assigned here; code that uses them has to allow for that
// mode.
QuickRecordCard::QuickRecordCard(const QuickTransaction &record, const std::optional<QuickReminder> &reminder,
                                 const std::optional<QString> &folderPath, bool organizing,
                                 QuickRecordCardActions actions, QWidget *parent)
    : QWidget(parent) {
    const bool credit = record.isCredit();
    // Kept as a member because paintEvent needs the type's colour again for the strip.
    m_color = rgb(credit ? QuickViewKit::credit : QuickViewKit::debit);
    const QString side = credit ? QuickTexts::credit : QuickTexts::debit;
    const QString name = record.manualPersonName.isEmpty() ? QuickTexts::noName : record.manualPersonName;
    // The local id makes the object name distinct for each record, so that a card can be found by
    // name.
    setObjectName(QStringLiteral("transaction-") + QString::number(record.localId));
    // The card paints its own rounded shape, so the corners outside it have to let the page show
    // through.
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(accessibleLabel(record));

    auto *column = new QVBoxLayout(this);
    // Room for the strip at the start edge, then the padding.
    column->setContentsMargins(18, 12, 18, 12);
    column->setSpacing(10);

    // Header: person icon, name, company and the no-profile tag, then the menu or the handle.
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(FilledBox::iconBox(AppIcon::named(QStringLiteral("person")), 20, rgb(AppPalette::primary),
                                         withOpacity(rgb(AppPalette::primary), 0.10), 40, 12),
                      0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    who->setSpacing(4);
    who->addWidget(text(name, 15, rgb(AppPalette::text), 700));
    auto *tagsBox = new QWidget;
    // The company and the tag move to a second line when the card is too narrow for both.
    auto *tags = new WrapLayout(tagsBox, 6, 4);
    tags->setContentsMargins(0, 0, 0, 0);
    if (!record.manualCompanyName.isEmpty())
        tags->addWidget(text(record.manualCompanyName, 12, rgb(AppPalette::secondaryText)));
    auto *noProfile = new FilledBox(withOpacity(rgb(QuickViewKit::amber), 0.12), 8, QMargins(6, 2, 8, 2));
    noProfile->row()->setSpacing(4);
    noProfile->row()->addWidget(icon(QStringLiteral("person_off"), 13, rgb(QuickViewKit::amber)));
    noProfile->row()->addWidget(text(QuickTexts::noProfile, 11, rgb(QuickViewKit::amber), 700));
    noProfile->setMaximumWidth(150);
    tags->addWidget(noProfile);
    who->addWidget(tagsBox);
    header->addLayout(who, 1);
    if (organizing) {
        header->addWidget(icon(QStringLiteral("drag_indicator"), 22, rgb(AppPalette::secondaryText)), 0, Qt::AlignTop);
    } else {
        // The actions parameter ends with the constructor, so the click handler takes its own copy
        // of the delete callback.
        std::function<void()> onDelete = actions.onDelete;
        m_menu = new CompactIconButton(AppIcon::named(QStringLiteral("more_vert")),
                                       QStringLiteral("گزینه‌های تراکنش"), 20,
                                       rgb(AppPalette::secondaryText));
        m_menu->setObjectName(QStringLiteral("quick-record-menu"));
        CompactIconButton *anchor = m_menu;
        QObject::connect(m_menu, &QAbstractButton::clicked, this, [anchor, onDelete] {
            showQuickMenu(anchor, {{QuickTexts::deleteRecord, true, onDelete}});
        });
        header->addWidget(m_menu, 0, Qt::AlignTop);
    }
    column->addLayout(header);

    // Amount band.
    auto *band = new FilledBox(withOpacity(m_color, 0.08), 12, QMargins(12, 8, 12, 8));
    band->row()->setSpacing(8);
    // Credit points down and inward, debit up and outward; QuickTypeSelector uses the same pair of
    // arrows, and the two should change together.
    band->row()->addWidget(icon(credit ? QStringLiteral("south_west") : QStringLiteral("north_east"), 20, m_color));
    // The same division by ten as in accessibleLabel, so that the amount seen and the amount read
    // aloud agree.
    StyledText *amount = text(formatAmount(record.amountRials / 10) + QuickTexts::toman, 17, m_color, 800);
    amount->setObjectName(QStringLiteral("quick-amount"));
    band->row()->addWidget(amount, 1);
    band->row()->addWidget(new TessaroStatusPill(side, m_color));
    column->addWidget(band);

    // Meta chips.
    auto *metaBox = new QWidget;
    auto *meta = new WrapLayout(metaBox, 6, 6);
    meta->setContentsMargins(0, 0, 0, 0);
    meta->addWidget(
        metaChip(QStringLiteral("calendar_today"), formatJalali(JalaliDate::fromDateTime(record.transactionDate))));
    // The folder chip depends on the caller passing a path; without one the card says nothing
    // about where the record lies.
    if (folderPath) meta->addWidget(metaChip(QStringLiteral("folder"), *folderPath));
    if (record.hasPhone()) meta->addWidget(metaChip(QStringLiteral("phone"), toPersianNumeral(record.phone.trimmed()), true));
    // A single installment is not worth a chip; from two upwards the count is shown with its
    // suffix.
    if (record.installments.size() > 1)
        meta->addWidget(metaChip(QStringLiteral("event"),
                                 formatPersianInt(record.installments.size()) + QuickTexts::installmentsSuffix));
    column->addWidget(metaBox);

    if (!record.description.isEmpty()) {
        auto *box = new FilledBox(rgb(AppPalette::pageBackground), 10, QMargins(10, 8, 10, 8));
        box->row()->addWidget(text(record.description, 12, rgb(AppPalette::secondaryText), 400, 3), 1);
        column->addWidget(box);
    }
    if (reminder) column->addWidget(new QuickReminderBadge(*reminder));

    if (!organizing) {
        column->addWidget(FilledBox::block(rgb(AppPalette::divider), QSize(1, 1), 0));
        auto *actionsBox = new QWidget;
        auto *row = new WrapLayout(actionsBox, 4, 4);
        row->setContentsMargins(0, 0, 0, 0);
        m_reminder = actionButton(reminderActionLabel(reminder), QStringLiteral("notifications_none"),
                                  reminderActionTooltip(reminder), actions.onReminder);
        m_reminder->setObjectName(QStringLiteral("quick-reminder"));
        // Without a callback the reminder button stays visible but disabled, whereas the SMS
        // button below is left out altogether.
        m_reminder->setEnabled(bool(actions.onReminder));
        row->addWidget(m_reminder);
        // Both conditions are needed: a number to send to and a caller that can open the form.
        if (record.hasPhone() && actions.onSms) {
            m_sms = actionButton(QuickTexts::sms, QStringLiteral("message"),
                                 QStringLiteral("باز کردن فرم ارسال پیامک به شماره ثبت‌شده در این "
                                                "تراکنش"),
                                 actions.onSms);
            m_sms->setObjectName(QStringLiteral("quick-sms"));
            row->addWidget(m_sms);
        }
        // The edit button is added in either case; if its callback is empty, the check in
        // actionButton makes the press do nothing.
        m_edit = actionButton(QuickTexts::edit, QStringLiteral("edit"),
                              QStringLiteral("ویرایش مبلغ، تاریخ و مشخصات این تراکنش سریع"), actions.onEdit);
        m_edit->setObjectName(QStringLiteral("quick-edit"));
        row->addWidget(m_edit);
        column->addWidget(actionsBox);
    }
}

// Paints the white body, then the strip, then the border. The border comes last so that its line
// runs unbroken over the strip's outer edge.
void QuickRecordCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path, so the half-pixel inset makes the line fill
    // whole pixels. A card 300 wide gets a shape from 0.5 to 299.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 16, 16);
    p.fillPath(shape, Qt::white);
    // The strip of the type's colour along the start edge.
    p.save();
    // The clip cuts the plain rectangle of the strip to the rounded corners. It is lifted again
    // before the border, half of whose width lies outside the shape and would be cut away.
    p.setClipPath(shape);
    // The start edge depends on the direction: in a card 300 wide the strip begins at 295.5 from
    // right to left, and at 0.5 from left to right.
    const qreal x = layoutDirection() == Qt::RightToLeft ? box.right() - 4 : box.left();
    p.fillRect(QRectF(x, box.top(), 4, box.height()), m_color);
    p.restore();
    p.setPen(QPen(rgb(AppPalette::border), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

// ---- QuickReminderBadge ----

QString QuickReminderBadge::textFor(const QuickReminder &reminder) {
    // The date is taken from the local time, as quickPersianTime does for the hour. Otherwise the
    // two could disagree: 21:30 UTC is 01:00 on the next day at an offset of three and a half
    // hours.
    const QString when = formatJalali(JalaliDate::fromDateTime(reminder.remindAt.toLocalTime())) +
                         QStringLiteral("، ") + quickPersianTime(reminder.remindAt);
    // The order of these tests is repeated in colorFor and iconFor. A state added or moved here
    // has to be changed there too, or the badge would show the words of one state with the colour
    // or icon of another.
    if (reminder.status == QStringLiteral("processing")) return QStringLiteral("در حال ارسال پیامک یادآور…");
    if (reminder.isSent()) return QStringLiteral("پیامک یادآور ارسال شد");
    if (reminder.isFailed()) return QStringLiteral("ارسال یادآور ناموفق بود؛ برای بررسی باز کنید");
    // A pending reminder with two attempts behind it reads as a retry with its time; with no
    // attempts it falls through to the plain scheduled text.
    if (reminder.isPending() && reminder.attempts > 0) return QStringLiteral("تلاش مجدد: ") + when;
    return QStringLiteral("یادآور: ") + when;
}

// Amber covers both sending and waiting for a retry, as neither is settled; blue is left for a
// reminder that matches none of the tests.
QColor QuickReminderBadge::colorFor(const QuickReminder &reminder) {
    if (reminder.status == QStringLiteral("processing")) return rgb(QuickViewKit::amber);
    if (reminder.isSent()) return rgb(QuickViewKit::credit);
    if (reminder.isFailed()) return rgb(QuickViewKit::debit);
    if (reminder.isPending() && reminder.attempts > 0) return rgb(QuickViewKit::amber);
    return rgb(QuickViewKit::blue);
}

// The caller chooses the icon of the plain scheduled state through the last parameter; the other
// states have fixed icons.
QString QuickReminderBadge::iconFor(const QuickReminder &reminder, const QString &scheduled) {
    if (reminder.status == QStringLiteral("processing")) return QStringLiteral("sync");
    if (reminder.isSent()) return QStringLiteral("check_circle");
    if (reminder.isFailed()) return QStringLiteral("error");
    if (reminder.isPending() && reminder.attempts > 0) return QStringLiteral("refresh");
    return scheduled;
}

// Takes its text, colour and icon from the three functions above at construction, so a changed
// reminder needs a new badge.
QuickReminderBadge::QuickReminderBadge(const QuickReminder &reminder, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("quick-reminder-badge"));
    const QColor color = colorFor(reminder);
    const QString iconName = iconFor(reminder, QStringLiteral("notifications_active"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *box = new FilledBox(withOpacity(color, 0.10), 10, QMargins(10, 6, 10, 6));
    box->row()->setSpacing(6);
    box->row()->addWidget(icon(iconName, 16, color));
    StyledText *label = text(textFor(reminder), 12, color, 600, 2);
    box->row()->addWidget(label, 1);
    layout->addWidget(box);
    // Presents the badge to assistive tools as one piece of text, named with the same words that
    // it displays.
    KitAccessibility::setRole(this, QAccessible::StaticText);
    setAccessibleName(textFor(reminder));
}

// ---- QuickFolderTile ----

QuickFolderTile::QuickFolderTile(const QuickFolder &folder, bool organizing, std::function<void()> onOpen,
                                 std::function<void()> onRename, std::function<void()> onDelete, QWidget *parent)
    : QWidget(parent) {
    // The folder's id is part of the object name, so tiles with equal folder names can still be
    // told apart.
    setObjectName(QStringLiteral("folder-") + QString::number(folder.id));
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(FilledBox::iconBox(AppIcon::named(QStringLiteral("folder")), 22, rgb(QuickViewKit::amber),
                                      withOpacity(rgb(QuickViewKit::amber), 0.14), 44, 12));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(folder.name, 15, rgb(AppPalette::text), 700));
    texts->addWidget(text(QuickTexts::folderSubtitle, 12, rgb(AppPalette::secondaryText)));
    row->addLayout(texts, 1);
    // While organizing, the handle takes the place of both the menu and the chevron, and m_menu is
    // not assigned here.
    if (organizing) {
        row->addWidget(icon(QStringLiteral("drag_indicator"), 22, rgb(AppPalette::secondaryText)));
    } else {
        m_menu =
            new CompactIconButton(AppIcon::named(QStringLiteral("more_vert")),
                                  QStringLiteral("گزینه‌های پوشه"), 20, rgb(AppPalette::secondaryText));
        m_menu->setObjectName(QStringLiteral("quick-folder-menu"));
        CompactIconButton *anchor = m_menu;
        // The handler keeps copies of both callbacks, since the constructor's parameters are gone
        // by the time the menu is opened.
        QObject::connect(m_menu, &QAbstractButton::clicked, this, [anchor, onRename, onDelete] {
            showQuickMenu(anchor,
                          {{QuickTexts::renameFolder, false, onRename}, {QuickTexts::deleteFolder, true, onDelete}});
        });
        row->addWidget(m_menu);
        auto *chevron = new QivForwardChevron(20, rgb(AppPalette::mutedText));
        KitAccessibility::setDecorative(chevron);
        row->addWidget(chevron);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // An organizing tile hands over an empty callback, so a press meant to start a drag does not
    // open the folder. The move is fine here because onOpen is not used afterwards.
    auto *card = new TessaroSurfaceCard(body, organizing ? KitCallback{} : KitCallback(std::move(onOpen)),
                                        QMargins(14, 12, 10, 12), QMargins(0, 0, 0, 0), 16);
    // The surface inside the card receives the tap, so the accessible name and hint are put there
    // and not on the tile around it.
    m_surface = card->surface();
    m_surface->setObjectName(QStringLiteral("quick-folder-open"));
    m_surface->setAccessibleName(QStringLiteral("پوشه ") + folder.name);
    // The hint follows the mode: hold to move while organizing, touch to open otherwise.
    m_surface->setAccessibleDescription(organizing ? QStringLiteral("برای جابهجایی نگه دارید")
                                                   : QStringLiteral("برای باز کردن لمس کنید"));
    layout->addWidget(card);
}

// ---- Breadcrumb ----

namespace {

// The separator of the path: a chevron that points right, toward the open folder, in
// either text direction.
class RightChevron : public QWidget {
public:
    RightChevron() {
        // As tall as a breadcrumb step, so that the arrow sits level with the middle of the
        // labels.
        setFixedSize(16, 34);
        KitAccessibility::setDecorative(this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(rgb(AppPalette::mutedText), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = QRectF(rect()).center();
        // The points are set out from the centre without regard to the layout direction. With the
        // size of 16 by 34 they are (5.5, 12), (10.5, 17) and (5.5, 22), which puts the tip on the
        // right.
        p.drawPolyline(QList<QPointF>{c + QPointF(-2.5, -5), c + QPointF(2.5, 0), c + QPointF(-2.5, 5)});
    }
};

// A row whose children always stand from left to right. It keeps the page's direction (so
// the keyboard visits it as it visits the rest of the page) and, right to left, takes the
// children in reverse order.
class LeftToRightRow : public QWidget {
public:
    // Takes the children in the order in which they should appear from left to right; adding them
    // to the layout also makes this row their parent.
    explicit LeftToRightRow(QList<QWidget *> children) : m_children(std::move(children)) {
        setAutoFillBackground(false);
        m_row = new QHBoxLayout(this);
        m_row->setContentsMargins(0, 0, 0, 0);
        m_row->setSpacing(2);
        arrange();
    }

protected:
    void changeEvent(QEvent *event) override {
        // The direction can change after construction, for instance when the row is put into a
        // page that runs the other way, so the order is worked out again.
        if (event->type() == QEvent::LayoutDirectionChange) arrange();
        QWidget::changeEvent(event);
    }

private:
    // Empties the layout and fills it anew. Deleting a layout item frees the item and not the
    // widget it holds, so the children survive and can be added again; the old stretch goes with
    // its item.
    void arrange() {
        while (QLayoutItem *item = m_row->takeAt(0)) delete item;
        // A right-to-left layout puts its first item at the right. The children A, chevron, B are
        // therefore added as B, chevron, A, which leaves A at the far left.
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        // Added first here and last in the other case, the stretch lands on the right both times
        // and keeps the steps packed to the left.
        if (rightToLeft) m_row->addStretch(1);
        for (qsizetype i = 0; i < m_children.size(); ++i)
            m_row->addWidget(m_children[rightToLeft ? m_children.size() - 1 - i : i]);
        if (!rightToLeft) m_row->addStretch(1);
    }

    QList<QWidget *> m_children;
    QHBoxLayout *m_row;
};

} // namespace

// The checked state stands for the open folder: paintEvent reads it for the colours, and the
// button is made selectable for assistive tools.
QuickBreadcrumbStep::QuickBreadcrumbStep(const QString &label, bool isRoot, bool current, QWidget *parent)
    : TapButton(parent), m_root(isRoot) {
    setText(label);
    setCheckable(true);
    setChecked(current);
    KitAccessibility::setSelectable(this);
    // With a fixed policy the layout gives the step exactly its sizeHint, so the label's width has
    // to be computed correctly there.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Adds 10 of padding on either side, and for the root 22 more: an icon of 18 and a gap of 4. A
// label 50 wide gives 70, or 92 for the root.
QSize QuickBreadcrumbStep::sizeHint() const {
    // Must be the font that paintEvent uses; a lighter or smaller one here would leave too little
    // room for the drawn label.
    const QFontMetrics fm(kitTextStyle(13, 700, Qt::black).font());
    return QSize(fm.horizontalAdvance(text()) + 20 + (m_root ? 22 : 0), 34);
}

void QuickBreadcrumbStep::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = isChecked() ? rgb(AppPalette::primary) : rgb(AppPalette::secondaryText);
    // The current step keeps a stronger tint, and hovering gives the others a fainter one; a step
    // that is neither gets no background.
    if (isChecked() || isHovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(rgb(AppPalette::primary), isChecked() ? 0.12 : 0.06));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 2, -1, -2), 10, 10);
    }
    // The insets mirror sizeHint. For a root 92 wide the box runs from 10 to 82, and moving its
    // left edge past the icon to 32 leaves the 50 that the label needs.
    QRectF box = QRectF(rect()).adjusted(10, 0, -10, 0);
    if (m_root) {
        paintIcon(p, QRectF(box.left(), box.top(), 18, box.height()), AppIcon::named(QStringLiteral("home")), 18, color,
                  Qt::LeftToRight);
        box.setLeft(box.left() + 22);
    }
    p.setFont(kitTextStyle(13, 700, color).font());
    p.setPen(color);
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, text());
    // Painted last, so that neither the tint nor the label covers the ring that marks keyboard
    // focus.
    if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 10);
}

// Expects the path ordered from the outermost folder to the open one. Two folders give five
// widgets: root, chevron, first, chevron, second. Both callbacks have to be set, since the clicks
// call them without a check.
QWidget *quickBreadcrumbBar(const QList<QuickFolder> &path, std::function<void()> onRoot,
                            std::function<void(qint64)> onFolder) {
    auto *strip = new FilledBox(withOpacity(rgb(AppPalette::primary), 0.06), 14, QMargins(6, 0, 6, 0));
    strip->setObjectName(QStringLiteral("quick-breadcrumb"));
    strip->setFixedHeight(46);
    auto *scroll = new QScrollArea;
    // Keeps the scroll area itself out of the tab order, so that the keyboard goes straight to the
    // steps.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the row grow to the width of the viewport when the path is short; a long path keeps its
    // own width and scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    // The viewport would otherwise paint its own background over the tint of the strip.
    scroll->viewport()->setAutoFillBackground(false);
    QList<QWidget *> steps;
    // With an empty path no folder is open, so the root itself is the current step.
    auto *root = new QuickBreadcrumbStep(QuickTexts::root, true, path.isEmpty());
    root->setObjectName(QStringLiteral("quick-breadcrumb-root"));
    QObject::connect(root, &QAbstractButton::clicked, root, [onRoot] { onRoot(); });
    steps.append(root);
    for (int i = 0; i < path.size(); ++i) {
        steps.append(new RightChevron);
        // The last folder of the path is the open one: with three folders that is index 2.
        auto *step = new QuickBreadcrumbStep(path[i].name, false, i == path.size() - 1);
        step->setObjectName(QStringLiteral("quick-breadcrumb-") + QString::number(path[i].id));
        // The id is copied out because the handler runs later, when the list passed by reference
        // may be gone.
        const qint64 id = path[i].id;
        QObject::connect(step, &QAbstractButton::clicked, step, [onFolder, id] { onFolder(id); });
        steps.append(step);
    }
    auto *inner = new LeftToRightRow(steps);
    scroll->setWidget(inner);
    strip->row()->addWidget(scroll, 1);
    return strip;
}

// ---- Header, empty and error views ----

QString quickContentSummary(int folders, int records, bool wide) {
    // With 2 folders and 5 records the narrow form gives the sum, 7 items, while the wide form
    // names both counts with a bullet between them. The wide form leaves out a count of zero, so
    // it is an empty string when both are zero.
    if (!wide) return formatPersianInt(folders + records) + QStringLiteral(" مورد");
    QStringList parts;
    if (folders > 0) parts.append(formatPersianInt(folders) + QStringLiteral(" پوشه"));
    if (records > 0) parts.append(formatPersianInt(records) + QStringLiteral(" تراکنش"));
    return parts.join(QStringLiteral("  •  "));
}

QWidget *quickContentHeader(int folders, int records, bool wide) {
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(8);
    row->addWidget(icon(QStringLiteral("format_list_bulleted"), 20, rgb(AppPalette::primary)));
    StyledText *title = text(QuickTexts::contentTitle, 15, rgb(AppPalette::text), 700);
    // Marked as a heading, so that a screen reader can jump to the start of the list.
    KitAccessibility::setRole(title, QAccessible::Heading);
    row->addWidget(title);
    row->addStretch(1);
    StyledText *count = text(quickContentSummary(folders, records, wide), 12, rgb(AppPalette::secondaryText));
    count->setObjectName(QStringLiteral("quick-summary"));
    row->addWidget(count);
    return header;
}

QWidget *quickEmptyView() {
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("quick-empty"));
    auto *col = new QVBoxLayout(empty);
    col->setContentsMargins(24, 48, 24, 24);
    col->setSpacing(10);
    col->addWidget(icon(QStringLiteral("receipt_long"), 64, rgb(AppPalette::mutedText)), 0, Qt::AlignHCenter);
    StyledText *title = text(QuickTexts::emptyTitle, 16, rgb(AppPalette::text), 700);
    title->setAlignment(Qt::AlignHCenter);
    col->addWidget(title, 0, Qt::AlignHCenter);
    StyledText *line = text(QuickTexts::emptyText, 13, rgb(AppPalette::secondaryText), 400, 0);
    line->setAlignment(Qt::AlignHCenter);
    // Added without an alignment, so the line gets the full width of the column and centres its
    // text inside it, whereas the title above is centred as a widget.
    col->addWidget(line);
    return empty;
}

QWidget *quickErrorView(const QString &message, std::function<void()> onRetry) {
    auto *error = new QWidget;
    error->setObjectName(QStringLiteral("quick-error"));
    auto *col = new QVBoxLayout(error);
    col->setContentsMargins(24, 48, 24, 24);
    col->setSpacing(12);
    col->addWidget(icon(QStringLiteral("cloud_off"), 56, rgb(AppPalette::mutedText)), 0, Qt::AlignHCenter);
    // The raw message goes through mapApiError before it is shown; the accessible description
    // below uses the same result, so both carry the same explanation.
    StyledText *line = text(mapApiError(message), 14, rgb(AppPalette::secondaryText), 400, 0);
    line->setAlignment(Qt::AlignHCenter);
    // Announced as a live region with the offline label.
    line->setAccessibleName(
        QStringLiteral("اطلاعات آفلاین است. امکان به‌روزرسانی وجود ندارد."));
    line->setAccessibleDescription(mapApiError(message));
    col->addWidget(line);
    // Designated initializers have to follow the order in which the fields are declared, so keep
    // this sequence when changing the options.
    auto *retry = new GlassFilledButton({.onTap = std::move(onRetry),
                                         .label = QuickTexts::retry,
                                         .tooltip = std::nullopt,
                                         .icon = AppIcon::named(QStringLiteral("refresh")),
                                         .loading = false,
                                         .expand = false,
                                         .height = 44,
                                         .tone = GlassButtonTone::navy,
                                         .color = std::nullopt});
    // A fixed object name lets the button be found without relying on its translated label.
    retry->setObjectName(QStringLiteral("quick-retry"));
    col->addWidget(retry, 0, Qt::AlignHCenter);
    return error;
}

// ---- Form pieces ----

void showRuneCounter(AppTextField *field, int max) {
    QLineEdit *edit = field->lineEdit();
    // Takes the text as a parameter so that one function serves both the first call and the
    // signal. It refers to the field by pointer, which holds because the connection below ends
    // with the field.
    const auto count = [field, max](const QString &value) {
        field->setCounterText(lengthCounterText(value, max));
    };
    // Connecting does not emit textChanged, so without this call a field that already has text
    // would show no count until the first edit.
    count(edit->text());
    QObject::connect(edit, &QLineEdit::textChanged, field, count);
}

QWidget *quickUnlinkedWarningBanner() {
    auto *panel = new FilledBox(withOpacity(rgb(QuickViewKit::amber), 0.10), 12, QMargins(14, 14, 14, 14));
    panel->setBorder(withOpacity(rgb(QuickViewKit::amber), 0.40));
    panel->setObjectName(QStringLiteral("quick-unlinked-banner"));
    panel->row()->setSpacing(10);
    panel->row()->addWidget(icon(QStringLiteral("info_outline"), 20, rgb(QuickViewKit::amber)), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(text(QuickTexts::bannerTitle, 13, rgb(QuickViewKit::amber), 700));
    // The three sentences are separate labels, so each wraps on its own and the column's spacing
    // sets them apart.
    for (const QString &line : {QuickTexts::bannerLine1, QuickTexts::bannerLine2, QuickTexts::bannerLine3})
        column->addWidget(text(line, 12, rgb(AppPalette::text), 400, 0));
    panel->row()->addLayout(column, 1);
    return panel;
}

// Stores the type and the callback, then builds one chip per type; the callback is not called
// during construction.
QuickTypeSelector::QuickTypeSelector(const QString &type, std::function<void(const QString &)> onChanged,
                                     QWidget *parent)
    : QWidget(parent), m_type(type), m_onChanged(std::move(onChanged)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The order is part of the contract with setType, which takes position 0 as credit and
    // position 1 as debit.
    const QList<std::tuple<QString, QString, QString>> segments{
        {QStringLiteral("credit"), QuickTexts::credit, QStringLiteral("south_west")},
        {QStringLiteral("debit"), QuickTexts::debit, QStringLiteral("north_east")}};
    for (const auto &[value, label, iconName] : segments) {
        // A plain copy for the handler to capture, for the same reason as in showQuickMenu.
        const QString v = value;
        auto *chip =
            new AppFilterChip({.label = label,
                               .selected = (v == QStringLiteral("credit")) == (type == QStringLiteral("credit")),
                               .onSelected =
                                   [this, v](bool) {
                                       // The chips and m_type are updated before the callback
                                       // runs, so the listener finds the new state in place. The
                                       // chip's own flag is ignored: tapping the selected type
                                       // again leaves it selected and reports it once more.
                                       setType(v);
                                       if (m_onChanged) m_onChanged(v);
                                   }},
                              AppIcon::named(iconName), false);
        chip->setObjectName(QStringLiteral("quick-type-") + v);
        KitAccessibility::setSelectable(chip);
        // Together with the equal stretch below, this lets the two chips share the row's width
        // evenly.
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(chip, 1);
        m_segments.append(chip);
    }
}

// Changes the selection without calling m_onChanged, so an owner can set the type from outside
// without hearing its own change back. A value other than credit selects the debit chip, just as
// in the constructor, though m_type keeps the string as given.
void QuickTypeSelector::setType(const QString &type) {
    m_type = type;
    const bool credit = type == QStringLiteral("credit");
    // Relies on both chips having been appended already, so it may not be called before the
    // constructor's loop has finished.
    static_cast<AppChip *>(m_segments[0])->setSelected(credit);
    static_cast<AppChip *>(m_segments[1])->setSelected(!credit);
}

// ---- Sheet and dialog header ----

QWidget *quickSheetHeader(const QString &iconName, const QString &title, const QString &subtitle,
                          const QString &closeKey, std::function<void()> onClose) {
    auto *box = new QWidget;
    auto *header = new QHBoxLayout(box);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    header->addWidget(FilledBox::iconBox(AppIcon::named(iconName), 24, rgb(AppPalette::primary),
                                         withOpacity(rgb(AppPalette::primary), 0.12), 46, 14),
                      0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    StyledText *heading = text(title, 17, rgb(AppPalette::text), 800);
    // Gives assistive tools the title as a heading, so the sheet or dialog announces its subject
    // before its controls.
    KitAccessibility::setRole(heading, QAccessible::Heading);
    titles->addWidget(heading);
    titles->addWidget(text(subtitle, 12.5, rgb(AppPalette::secondaryText), 400, 0));
    header->addLayout(titles, 1);
    auto *close = new CompactIconButton(AppIcon::named(QStringLiteral("close")), QuickTexts::close, 20,
                                        rgb(AppPalette::secondaryText), std::move(onClose));
    // The caller supplies the object name, which keeps the close buttons of different sheets
    // apart.
    close->setObjectName(closeKey);
    header->addWidget(close, 0, Qt::AlignTop);
    return box;
}

// ---- AI introduction ----

namespace {
// Ends the dialog with an answer for whoever opened it: true to start the analysis, false to leave
// it. Outside a modal route there is nothing to close and the call has no effect.
void quickListRowCloseRouteOf(QWidget *inside, bool value) {
    if (GlassModalRoute *route = GlassModalRoute::of(inside)) route->close(value);
}
} // namespace

// Builds the introduction shown ahead of the analysis. The close icon and the dismiss button both
// answer false and the start button answers true; the dialog itself does not start the analysis.
QuickAIIntroDialog::QuickAIIntroDialog(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("quick-ai-intro-dialog"));
    // As with the record card, the rounded panel is painted by the widget itself, so its corners
    // must stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(440);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    column->addWidget(quickSheetHeader(
        QStringLiteral("auto_awesome"), QStringLiteral("تحلیل هوشمند هزینه‌ها"),
        QStringLiteral(
            "الگوی هزینه‌ها و فرصت‌های پسانداز را از تراکنش‌های "
            "ثبت‌شده پیدا کنید."),
        QStringLiteral("quick-ai-close-icon"), [this] { quickListRowCloseRouteOf(this, false); }));

    auto *note = new FilledBox(rgb(AppPalette::pageBackground), 12, QMargins(12, 10, 12, 10));
    note->setBorder(rgb(AppPalette::border));
    note->row()->setSpacing(8);
    note->row()->addWidget(icon(QStringLiteral("shield"), 20, rgb(AppPalette::primary)), 0, Qt::AlignTop);
    note->row()->addWidget(
        text(QStringLiteral("مبلغ، تاریخ، دسته‌بندی، نام طرف حساب و توضیحات برای تحلیل بررسی "
                            "می‌شوند. "
                            "شماره تماس و شناسه‌های داخلی ارسال نمی‌شوند."),
             12, rgb(AppPalette::text), 400, 0),
        1);
    column->addWidget(note);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // The box around the dismiss button exists for its border, which gives the plain text button
    // an outline; zero margins let the button fill it.
    auto *outline = new FilledBox(Qt::transparent, 14, QMargins(0, 0, 0, 0));
    outline->setBorder(rgb(AppPalette::primary));
    auto *dismiss = new TextActionButton(QStringLiteral("بستن"), std::nullopt, 48);
    dismiss->setObjectName(QStringLiteral("quick-ai-close"));
    connect(dismiss, &QAbstractButton::clicked, this, [this] { quickListRowCloseRouteOf(this, false); });
    outline->row()->addWidget(dismiss, 1);
    buttons->addWidget(outline, 1);
    auto *start = new GlassFilledButton({.onTap = [this] { quickListRowCloseRouteOf(this, true); },
                                         .label = QStringLiteral("شروع تحلیل"),
                                         .tooltip = std::nullopt,
                                         .icon = AppIcon::named(QStringLiteral("auto_awesome")),
                                         .loading = false,
                                         .expand = true,
                                         .height = 48,
                                         .tone = GlassButtonTone::navy,
                                         .color = std::nullopt});
    start->setObjectName(QStringLiteral("quick-ai-start"));
    // Twice the stretch of the dismiss button. At the full width of 440 the margins leave 400 and
    // the gap 390, so the two get about 130 and 260 if their minimum sizes allow.
    buttons->addWidget(start, 2);
    column->addLayout(buttons);
}

void QuickAIIntroDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(rgb(AppPalette::border), 1));
    p.setBrush(Qt::white);
    // The same half-pixel inset as in the record card keeps the thin border sharp and inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
}
