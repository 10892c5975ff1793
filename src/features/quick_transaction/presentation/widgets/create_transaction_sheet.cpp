#include "features/quick_transaction/presentation/widgets/create_transaction_sheet.h"

#include "shared/navigation/router.h"
#include "shared/theme/app_colors.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

StyledText *text(const QString &value, qreal size, QRgb color, int weight = 400) {
    auto *label = new StyledText(value, kitTextStyle(size, weight, QColor::fromRgba(color)));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A card tinted with its accent: title over text, the whole card one button.
QPushButton *choiceCard(const QString &key, QRgb accent, const QString &title, const QString &body) {
    auto *card = new QPushButton;
    card->setObjectName(key);
    card->setAccessibleName(title);
    card->setAccessibleDescription(body);
    const QColor c = QColor::fromRgba(accent);
    card->setStyleSheet(QStringLiteral("QPushButton#%1{background:rgba(%2,%3,%4,20);border:1px solid rgba(%2,%3,%4,89);"
                                       "border-radius:14px;padding:14px;text-align:right;}")
                            .arg(key).arg(c.red()).arg(c.green()).arg(c.blue()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->addWidget(text(title, 14, AppPalette::text, 700));
    column->addWidget(text(body, 12, AppPalette::secondaryText));
    card->setMinimumHeight(card->sizeHint().height() + 40);
    return card;
}

} // namespace

QCoro::Task<void> showCreateTransactionSheet(QWidget *context) {
    QPointer<QWidget> where = context;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 24);
    column->addWidget(text(QStringLiteral("ثبت تراکنش جدید"), 16, AppPalette::text, 700));
    column->addWidget(text(QStringLiteral("نوع تراکنش را انتخاب کنید"), 12, AppPalette::secondaryText));
    column->addSpacing(12);
    QPushButton *normal = choiceCard(QStringLiteral("create-normal-transaction"), 0xFF0047AB, QStringLiteral("تراکنش عادی"),
                                     QStringLiteral("ثبت برای یک مشتری/طرف حساب ثبتشده — همگامسازی و اعلان"));
    QPushButton *quick = choiceCard(QStringLiteral("create-quick-transaction"), 0xFFF59E0B,
                                    QStringLiteral("تراکنش سریع (بدون پروفایل)"),
                                    QStringLiteral("ثبت شخصی و سریع بدون نیاز به اطلاعات طرف مقابل — بدون اعلان"));
    column->addWidget(normal);
    column->addSpacing(12);
    column->addWidget(quick);
    QObject::connect(normal, &QPushButton::clicked, content, [content] {
        if (GlassModalRoute *route = GlassModalRoute::of(content)) route->close(QStringLiteral("/seller/new-transaction"));
    });
    QObject::connect(quick, &QPushButton::clicked, content, [content] {
        if (GlassModalRoute *route = GlassModalRoute::of(content)) route->close(QStringLiteral("/quick-transactions"));
    });
    const std::optional<QString> location = co_await showGlassModalBottomSheet<QString>(context, content);
    if (!where || !location) co_return;
    if (Router *router = Router::of(where)) router->push(*location);
}
