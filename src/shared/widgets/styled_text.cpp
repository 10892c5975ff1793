/*
 * Draws a text that can wrap, be cut with an ellipsis or be shrunk to fit one line. The function
 * lines() is the shared core: heightForWidth counts its result, isElided looks for its cut flag
 * and paintEvent draws it, so measuring and drawing break the text alike. Setters that affect the
 * size refresh the geometry before repainting; the others only repaint. A text that has to shrink
 * skips lines() when painted and is scaled as a whole.
 */
#include "shared/widgets/styled_text.h"

#include "shared/theme/app_theme.h"
#include "shared/widgets/kit_accessibility.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

StyledText::StyledText(const QString &text, const TextStyle &style, QWidget *parent)
    : QWidget(parent), m_text(text), m_style(style) {
    setAttribute(Qt::WA_TranslucentBackground);
    updatePolicy();
}

void StyledText::setText(const QString &text) {
    // An unchanged text returns early, so listeners hear textChanged only for a real change.
    if (text == m_text) return;
    m_text = text;
    updateGeometry();
    update();
    KitAccessibility::notifyNameChanged(this);
    Q_EMIT textChanged(m_text);
}

void StyledText::setTextStyle(const TextStyle &style) {
    m_style = style;
    updateGeometry();
    update();
}

void StyledText::setMaxLines(int lines) {
    // 0 means no limit, and negative values become 0.
    m_maxLines = qMax(0, lines);
    updatePolicy();
    updateGeometry();
    update();
}

void StyledText::setElide(bool elide) {
    m_elide = elide;
    update();
}

void StyledText::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void StyledText::setTextDirection(std::optional<Qt::LayoutDirection> direction) {
    m_textDirection = direction;
    update();
}

void StyledText::setScaleDownToFit(bool on) {
    m_scaleDown = on;
    // Shrinking works on a single line. Turning it off again leaves the limit at 1.
    if (on) m_maxLines = 1;
    updatePolicy();
    updateGeometry();
    update();
}

qreal StyledText::fitScale() const {
    if (!m_scaleDown) return 1;
    const qreal natural = naturalWidth();
    if (natural <= 0 || natural <= width()) return 1;
    // A text of 200 in a width of 150 gives 0.75; the floor of 0.01 keeps the scale above zero
    // when the widget has no width.
    return qMax<qreal>(0.01, width() / natural);
}

void StyledText::updatePolicy() {
    // A wrapping text takes the height its width needs, so its height is not fixed.
    QSizePolicy policy(QSizePolicy::Preferred, m_maxLines == 1 ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    policy.setHeightForWidth(m_maxLines != 1);
    setSizePolicy(policy);
}

QColor StyledText::effectiveColor() const {
    return m_style.hasColor() ? m_style.color : AppTheme::current().colorScheme.onSurface;
}

qreal StyledText::naturalWidth() const {
    const QFont font = m_style.font();
    qreal widest = 0;
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    if (m_maxLines == 1) {
        const QFontMetricsF fm(font);
        for (const QString &p : paragraphs) widest = qMax(widest, fm.horizontalAdvance(p));
        // Rounded up, since a hint cut down from 80.3 to 80 would be too narrow for the text.
        return std::ceil(widest);
    }
    // A text that wraps is measured by the layout that wraps it: its line can need more than
    // the font's advance (a pixel more for «علی رضایی» in bold Vazirmatn), and given only the
    // advance it would break a line it was meant to keep whole.
    for (const QString &p : paragraphs) {
        QTextLayout layout(p, font);
        QTextOption option;
        option.setTextDirection(textDirection());
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(QWIDGETSIZE_MAX);
            widest = qMax(widest, line.naturalTextWidth());
        }
        layout.endLayout();
    }
    return std::ceil(widest);
}

QList<StyledText::Line> StyledText::lines(qreal width) const {
    QList<Line> result;
    const QFont font = m_style.font();
    const QFontMetricsF fm(font);
    const int cap = m_maxLines == 0 ? INT_MAX : m_maxLines;
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    // Each paragraph is laid out by itself, and an empty one still yields a line, so a blank line
    // in the text keeps its height.
    for (int pi = 0; pi < paragraphs.size() && result.size() < cap; ++pi) {
        const QString &paragraph = paragraphs[pi];
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setTextDirection(textDirection());
        option.setWrapMode(m_maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            // The width must be set before the line's start and length are read, because it
            // decides where the line breaks.
            line.setLineWidth(width);
            const QString piece = paragraph.mid(line.textStart(), line.textLength());
            if (int(result.size()) == cap - 1) {
                // The last line allowed: everything left goes on it, cut when too wide.
                const QString rest = paragraph.mid(line.textStart()).trimmed();
                const bool moreParagraphs = pi + 1 < paragraphs.size();
                // Half a pixel of slack stops rounding from cutting a text that fits: 100.4 passes
                // in a width of 100.
                const bool tooWide = fm.horizontalAdvance(rest) > width + 0.5;
                if (m_elide && !m_scaleDown && (tooWide || moreParagraphs)) {
                    QString cut = fm.elidedText(rest, Qt::ElideRight, width);
                    // A text that fits comes back whole from elidedText, so the ellipsis for the
                    // paragraphs left out is added by hand.
                    if (!tooWide && moreParagraphs) cut = rest + QChar(0x2026);
                    result.append(Line{cut, true});
                } else {
                    result.append(Line{rest, false});
                }
                break;
            }
            result.append(Line{piece.trimmed(), false});
        }
        layout.endLayout();
    }
    if (result.isEmpty()) result.append(Line{});
    return result;
}

QStringList StyledText::layoutLines(qreal width) const {
    QStringList out;
    const auto ls = lines(width);
    for (const Line &l : ls) out.append(l.text);
    return out;
}

bool StyledText::isElided() const {
    const auto ls = lines(width());
    for (const Line &l : ls) {
        if (l.elided) return true;
    }
    return false;
}

QSize StyledText::sizeHint() const {
    const qreal lineHeight = m_style.lineHeight();
    if (m_maxLines == 1) return QSize(int(naturalWidth()), int(std::ceil(lineHeight)));
    const int w = int(naturalWidth());
    // Wrapped at its natural width, each paragraph is meant to stay on one line, so the height
    // counts paragraphs up to the limit.
    return QSize(w, heightForWidth(w));
}

// A minimum width of 0 lets a layout squeeze the text, which then wraps, is cut or shrinks.
QSize StyledText::minimumSizeHint() const { return QSize(0, int(std::ceil(m_style.lineHeight()))); }

int StyledText::heightForWidth(int width) const {
    // Three lines of 19.2 make 57.6, rounded up to 58; a width below 1 is measured as 1.
    return int(std::ceil(m_style.lineHeight() * lines(qMax(1, width)).size()));
}

void StyledText::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = m_style.font();
    p.setFont(font);
    p.setPen(effectiveColor());
    const QFontMetricsF fm(font);
    const qreal lineHeight = m_style.lineHeight();
    // In a right-to-left layout left and right swap here, unless the alignment is absolute.
    const Qt::Alignment visual = QStyle::visualAlignment(layoutDirection(), m_alignment);
    QTextOption option(visual & Qt::AlignHorizontal_Mask);
    option.setTextDirection(textDirection());
    option.setWrapMode(QTextOption::NoWrap);
    const qreal scale = fitScale();
    if (scale < 1) {
        // The whole text at its natural width, shrunk into the widget around its vertical
        // centre; the free height stays shared above and below.
        const qreal natural = naturalWidth();
        const qreal y = (height() - fm.height() * scale) / 2;
        // Moved before scaling, so y counts in widget pixels: height 20, font height 16 and scale
        // 0.75 give (20 - 12) / 2 = 4.
        p.translate(0, y);
        p.scale(scale, scale);
        p.drawText(QRectF(0, 0, natural, fm.height()), m_text, option);
        return;
    }
    const auto ls = lines(width());
    // A block taller than the widget gets a negative top when centred, so it overflows equally at
    // both ends: 60 in 50 starts at -5.
    const qreal blockHeight = lineHeight * ls.size();
    qreal top = 0;
    if (visual & Qt::AlignVCenter)
        top = (height() - blockHeight) / 2;
    else if (visual & Qt::AlignBottom)
        top = height() - blockHeight;
    for (int i = 0; i < ls.size(); ++i) {
        // The extra line height is shared evenly above and below the glyphs.
        const qreal y = top + i * lineHeight + (lineHeight - fm.height()) / 2;
        p.drawText(QRectF(0, y, width(), fm.height()), ls[i].text, option);
    }
}

void StyledText::changeEvent(QEvent *event) {
    // The visual alignment taken in paintEvent depends on the layout direction.
    if (event->type() == QEvent::LayoutDirectionChange) update();
    QWidget::changeEvent(event);
}
