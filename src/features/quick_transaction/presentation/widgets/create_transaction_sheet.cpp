/*
 * Builds the two-card chooser for a new transaction and takes the user on to the page picked. Each
 * card closes the surrounding modal route with a path string, and that string comes back as the
 * result the coroutine is waiting for. Navigation therefore happens after the sheet has finished,
 * through the router of the widget that opened it, and is skipped if that widget has gone in the
 * meantime.
 */
#include "features/quick_transaction/presentation/widgets/create_transaction_sheet.h"

#include "shared/navigation/router.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

StyledText *createTransactionText(const QString &value, qreal size, QRgb color, int weight = 400) {
    auto *label = new StyledText(value, kitTextStyle(size, weight, QColor::fromRgba(color)));
    // Lets a press on the words fall through to the card beneath, so that the label does not take
    // the tap.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A card tinted with its accent: an icon tile, title over text and a forward chevron; the
// whole card reacts to a tap.
GlassCard *choiceCard(const QString &key, QRgb accent, const QString &iconName, const QString &title,
                      const QString &body, std::function<void()> onTap) {
    const QColor c = QColor::fromRgba(accent);
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(FilledBox::iconBox(AppIcon::named(iconName), 24, c, withOpacity(c, 0.16), 44, 12));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(createTransactionText(title, 14, AppPalette::text, 700));
    StyledText *line = createTransactionText(body, 12, AppPalette::secondaryText);
    line->setMaxLines(0);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    auto *chevron = new QivForwardChevron(22, QColor::fromRgba(AppPalette::mutedText));
    // The chevron adds nothing to the card's accessible name and description, so it is marked as
    // decoration.
    KitAccessibility::setDecorative(chevron);
    row->addWidget(chevron);
    auto *card = new GlassCard(inner, QMargins(14, 14, 14, 14), 14, withOpacity(c, 0.08), std::move(onTap));
    card->setObjectName(key);
    card->setAccessibleName(title);
    card->setAccessibleDescription(body);
    return card;
}

} // namespace

QCoro::Task<void> showCreateTransactionSheet(QWidget *context) {
    // Guards against the opener being destroyed while the coroutine is suspended; the raw pointer
    // is not used again after the await.
    QPointer<QWidget> where = context;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 24);
    column->addWidget(createTransactionText(QStringLiteral("ثبت تراکنش جدید"), 16, AppPalette::text, 700));
    column->addWidget(
        createTransactionText(QStringLiteral("نوع تراکنش را انتخاب کنید"), 12, AppPalette::secondaryText));
    column->addSpacing(12);
    GlassCard *normal = choiceCard(
        QStringLiteral("create-normal-transaction"), 0xFF0047AB, QStringLiteral("badge"), QStringLiteral("تراکنش عادی"),
        QStringLiteral(
            "ثبت برای یک مشتری/طرف حساب ثبت‌شده — همگام‌سازی و اعلان"),
        [content] {
            // The route is looked up at the moment of the tap, because the content has not been
            // put into a route yet when this callback is made.
            if (GlassModalRoute *route = GlassModalRoute::of(content))
                route->close(QStringLiteral("/seller/new-transaction"));
        });
    GlassCard *quick =
        choiceCard(QStringLiteral("create-quick-transaction"), 0xFFF59E0B, QStringLiteral("person_off"),
                   QStringLiteral("تراکنش سریع (بدون پروفایل)"),
                   QStringLiteral("ثبت شخصی و سریع بدون نیاز به اطلاعات طرف مقابل — بدون اعلان"), [content] {
                       if (GlassModalRoute *route = GlassModalRoute::of(content))
                           route->close(QStringLiteral("/quick-transactions"));
                   });
    column->addWidget(normal);
    column->addSpacing(12);
    column->addWidget(quick);
    // Suspends here until the sheet completes; an empty result means that no card supplied a path.
    const std::optional<QString> location = co_await showGlassModalBottomSheet<QString>(context, content);
    if (!where || !location) co_return;
    // The router is searched for from the opener, not from the sheet's content, whose work is over
    // by now.
    if (Router *router = Router::of(where)) router->push(*location);
}
