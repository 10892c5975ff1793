/*
 * Builds the pieces the sign-in pages have in common and the frame that holds them. A page makes
 * its app bar, title, subtitle and buttons here, stacks them in a plain column with an AuthCard
 * for the controls, and finally hands column and bar to installAuthPage. The builders return
 * widgets without a parent, so the caller has to place them in a layout or lose track of them.
 */
#include "features/auth/presentation/screens/auth_page_frame.h"

#include "shared/responsive/responsive_content.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/styled_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

// The page must not have a layout yet, since a QWidget accepts a single one and this call installs
// it.
void installAuthPage(QWidget *page, QWidget *column, QWidget *appBar) {
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (appBar) outer->addWidget(appBar);
    auto *scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(new ResponsiveContent(column, PageWidth::narrow));
    // QScrollArea::setWidget turns the background fill on, so it has to be switched off after that
    // call, not before it.
    scroll->widget()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
}

AppButton *authButton(const QString &label, std::function<void()> onPressed, AppButtonVariant variant,
                      std::optional<AppIcon> icon) {
    AppButton::Options options;
    options.label = label;
    options.onPressed = std::move(onPressed);
    options.variant = variant;
    options.icon = std::move(icon);
    return new AppButton(options);
}

GlassAppBar *authAppBar(const QString &title, QWidget *leading) {
    TextStyle style;
    style.fontSize = 17;
    style.weight = 700;
    GlassAppBar::Options options;
    options.title = new StyledText(title, style);
    options.leading = leading;
    return new GlassAppBar(options);
}

StyledText *authTitle(const QString &text) {
    TextStyle style;
    style.fontSize = 22;
    style.weight = 800;
    auto *title = new StyledText(text, style);
    title->setObjectName(QStringLiteral("authTitle"));
    title->setAlignment(Qt::AlignHCenter);
    return title;
}

StyledText *authSubtitle(const QString &text) {
    TextStyle style;
    style.fontSize = 14;
    style.color = QColor(0xFF6B7280);
    auto *subtitle = new StyledText(text, style);
    subtitle->setObjectName(QStringLiteral("authSubtitle"));
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setMaxLines(0);
    return subtitle;
}

AuthCard::AuthCard(QWidget *parent) : QWidget(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(20, 20, 20, 20);
    m_layout->setSpacing(0);
}

void AuthCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel inward on each side keeps the 1-pixel outline inside the widget: at width 100
    // the path runs from 0.5 to 99.5 and its stroke covers 0 to 100 without being clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    p.fillPath(path, Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 18), 1));
    p.drawPath(path);
}
