/*
 * Lays out a form row and decides once, at construction, from the tap callback whether it acts as
 * a button or as plain text. The layout's height, never below 56, drives all the size methods, so
 * wrapped texts make the row taller. Painting adds only the hover, press and focus feedback
 * beneath the child widgets.
 */
#include "shared/widgets/list_row.h"

#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

ListRow::ListRow(Options options, QWidget *parent) : TapButton(parent), m_options(std::move(options)) {
    const ThemeData &theme = AppTheme::current();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(m_options.padding);
    row->setSpacing(16);
    if (m_options.leadingView) {
        // Mouse events pass through to the row, so a press on the view counts as a press on the
        // button; the texts and icons below do the same.
        m_options.leadingView->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_options.leadingView, 0, Qt::AlignVCenter);
    } else if (m_options.leading) {
        auto *icon = new IconView(*m_options.leading, 24, theme.listTile.icon);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 6, 0, 6);
    texts->setSpacing(2);
    m_title = new StyledText(m_options.title, theme.textTheme.bodyLarge.withColor(theme.listTile.text));
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setMaxLines(0); // a narrow row wraps its texts rather than cut them
    texts->addWidget(m_title);
    // Only a null subtitle leaves the label out; an empty but non-null string still creates one.
    if (!m_options.subtitle.isNull()) {
        TextStyle subtitle = theme.listTile.subtitle;
        if (m_options.subtitleColor.isValid()) subtitle = subtitle.withColor(m_options.subtitleColor);
        // Keeps the subtitle readable: a theme size of 12 is raised to 13, while 14 stays.
        subtitle.fontSize = qMax<qreal>(subtitle.fontSize, 13);
        m_subtitle = new StyledText(m_options.subtitle, subtitle);
        m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_subtitle->setMaxLines(0);
        texts->addWidget(m_subtitle);
    }
    row->addLayout(texts, 1);
    if (m_options.trailing) {
        // A supplied view keeps its own mouse handling, so a control placed there can be clicked
        // separately from the row; the plain icon below lets clicks through.
        m_trailing = m_options.trailing;
    } else if (m_options.trailingIcon) {
        auto *icon = new IconView(*m_options.trailingIcon, 24, theme.listTile.icon);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_trailing = icon;
    }
    if (m_trailing) row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    setAccessibleName(m_options.title);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes the parent layout ask heightForWidth(), without which wrapped lines would not add
    // height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (m_options.onTap) {
        connect(this, &QAbstractButton::clicked, this, [this] { m_options.onTap(); });
    } else {
        // A row without a tap is text, not a control.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        KitAccessibility::setRole(this, QAccessible::StaticText);
    }
}

void ListRow::setSubtitle(const QString &subtitle) {
    // A row built without a subtitle has no label to update; then only the accessible description
    // changes.
    if (m_subtitle) m_subtitle->setText(subtitle);
    setAccessibleDescription(subtitle);
}

QSize ListRow::sizeHint() const { return QSize(layout()->sizeHint().width(), qMax(56, layout()->sizeHint().height())); }

// The zero width lets a parent squeeze the row below the natural width of its texts, which then
// wrap.
QSize ListRow::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

// Content needing 40 at this width still gives 56, while 72 gives 72.
int ListRow::heightForWidth(int width) const { return qMax(56, layout()->totalHeightForWidth(width)); }

void ListRow::paintEvent(QPaintEvent *) {
    // A row without a tap never shows feedback, even under the pointer.
    if (!m_options.onTap || !(isDown() || isHovered() || hasFocus())) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // Pressing takes precedence at 12 %; hover or focus alone gives 6 %, and focus adds the ring
    // on top.
    p.fillPath(path, withOpacity(AppTheme::current().colorScheme.primary, isDown() ? 0.12 : 0.06));
    if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 8);
}
