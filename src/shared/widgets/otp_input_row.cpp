/*
 * Paints a row of digit boxes while a child line edit holds the text and takes the input. Typed
 * text reaches notify() through the field's edited signal, and a code from outside reaches it
 * through fill(); notify() runs the callbacks and then followActiveBox(). Focus changes get to
 * followActiveBox() through the event filter. When the active box differs, the border animation
 * restarts, and paintEvent() blends its progress into the outlines. Both code() and paintEvent()
 * read the digits from the field's text.
 */
#include "shared/widgets/otp_input_row.h"

#include "core/utils/number_format.h"
#include "core/validation/persian_digits.h"
#include "shared/theme/color_math.h"
#include "shared/theme/text_style.h"
#include "shared/widgets/formatted_line_edit.h"
#include "shared/widgets/strings.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace {
const QColor kActiveBorder = QColor::fromRgba(0xFF0047AB);
const QColor kIdleBorder = QColor::fromRgba(0xFFE2E8F0);
} // namespace

// The length is raised to at least 1, so activeBox() can subtract one from it and still name a
// real box.
OtpInputRow::OtpInputRow(Options options, QWidget *parent)
    : QWidget(parent), m_length(qMax(1, options.length)), m_onCompleted(std::move(options.onCompleted)),
      m_onChanged(std::move(options.onChanged)), m_field(new FormattedLineEdit(this)),
      m_borderAnimation(new QVariantAnimation(this)) {
    // The first digit is always on the left.
    setLayoutDirection(Qt::LeftToRight);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // The hidden field covers the row: it takes the taps, the keys and pastes, and draws
    // nothing of its own (no frame, no text, no cursor).
    m_field->setObjectName(QStringLiteral("otp_input"));
    m_field->setFormatters({std::make_shared<PersianDigitInputFormatter>(m_length)});
    m_field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_field->setFrame(false);
    m_field->setContextMenuPolicy(Qt::DefaultContextMenu);
    QFont tiny = m_field->font();
    tiny.setPixelSize(1);
    m_field->setFont(tiny);
    QPalette pal = m_field->palette();
    for (QPalette::ColorRole role :
         {QPalette::Base, QPalette::Text, QPalette::Highlight, QPalette::HighlightedText, QPalette::PlaceholderText}) {
        pal.setColor(role, Qt::transparent);
    }
    m_field->setPalette(pal);
    m_field->setCursor(Qt::IBeamCursor);
    m_field->setAccessibleName(S::otpFieldName);
    // Focus events go to the field and not to the row, so the filter is how the row learns of
    // them.
    m_field->installEventFilter(this);
    setFocusProxy(m_field);
    connect(m_field, &FormattedLineEdit::edited, this, [this](const QString &text) { notify(asciiDigitsOnly(text)); });

    m_borderAnimation->setDuration(kBorderAnimationMs);
    m_borderAnimation->setStartValue(0.0);
    m_borderAnimation->setEndValue(1.0);
    connect(m_borderAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_borderProgress = v.toReal();
        update();
    });
}

// Digits past the length are cut: with a length of 6, 12345678 becomes 123456. notify() gets the
// cut text, so its size test can match.
void OtpInputRow::fill(const QString &code) {
    const QString digits = asciiDigitsOnly(code).left(m_length);
    m_field->setValue(TextEditingValue::collapsedAtEnd(digits));
    notify(digits);
}

QString OtpInputRow::code() const { return asciiDigitsOnly(m_field->text()); }

// Runs m_onChanged before m_onCompleted. With a length of 4, 1234 completes; deleting to 123
// clears the memory, so 1234 can complete again, while a direct change from 1234 to 1235 completes
// because the codes differ.
void OtpInputRow::notify(const QString &code) {
    update();
    if (m_onChanged) m_onChanged(code);
    if (code.size() == m_length) {
        m_field->clearFocus();
        if (code != m_lastCompleted) {
            // Stored before the callback runs, so a callback that fills in the same code again
            // does not complete it twice.
            m_lastCompleted = code;
            if (m_onCompleted) m_onCompleted(code);
        }
    } else {
        // A shorter code forgets the last completed one, so retyping it completes again.
        m_lastCompleted.reset();
    }
    followActiveBox();
}

// The 72 taken off is the padding of six boxes, 6 on both sides. A width of 360 gives 48; 300
// gives 38, raised to 40; 600 gives 88, lowered to 56.
int OtpInputRow::boxSide(int width) { return qBound(40, (width - 12 * 6) / 6, 56); }

// The number of digits is also the index of the next empty box. With all 6 digits in, index 6 is
// pulled back to 5, the last box.
std::optional<int> OtpInputRow::activeBox() const {
    if (!m_field->hasFocus()) return std::nullopt;
    return qMin(int(m_field->text().size()), m_length - 1);
}

// Centres the slots in the row. At width 600 with 6 boxes, the side is 56 and a slot 68, so the
// slots take 408, start at 96, and box 0 starts at 102.
QRect OtpInputRow::boxRect(int index) const {
    const int side = boxSide(width());
    const int slot = side + 2 * kBoxPadding;
    const int left = (width() - slot * m_length) / 2;
    return QRect(left + index * slot + kBoxPadding, 0, side, side);
}

QSize OtpInputRow::sizeHint() const { return QSize(m_length * (56 + 2 * kBoxPadding), 56); }

QSize OtpInputRow::minimumSizeHint() const { return QSize(m_length * (40 + 2 * kBoxPadding), 40); }

void OtpInputRow::resizeEvent(QResizeEvent *event) {
    // No layout manages the field, so it must be resized by hand to keep covering the boxes.
    m_field->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void OtpInputRow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The row takes the focus once, when it first shows.
    if (!m_autofocused) {
        m_autofocused = true;
        m_field->setFocus(Qt::OtherFocusReason);
    }
}

bool OtpInputRow::eventFilter(QObject *watched, QEvent *event) {
    // Qt has already moved the focus when these events arrive, so activeBox() sees the new state.
    // The event is then passed on for the field to handle.
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        followActiveBox();
    }
    return QWidget::eventFilter(watched, event);
}

void OtpInputRow::followActiveBox() {
    const std::optional<int> active = activeBox();
    // The same box again must not restart the animation, or its border would fade in anew. The
    // repaint is still needed for changed digits.
    if (active == m_shownActive) {
        update();
        return;
    }
    m_previousActive = m_shownActive;
    m_shownActive = active;
    m_borderAnimation->stop();
    // Reset before the start, so the new box cannot be painted with the full weight left from the
    // last run.
    m_borderProgress = 0;
    m_borderAnimation->start();
    update();
}

void OtpInputRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString text = m_field->text();
    TextStyle digitStyle;
    digitStyle.fontSize = 18;
    digitStyle.weight = 700;
    digitStyle.height = 1.4;
    const QFont font = digitStyle.font();
    for (int i = 0; i < m_length; ++i) {
        const QRectF box = boxRect(i);
        // The border moves from the box left behind to the new active one.
        qreal weight = 0;
        // An empty optional equals no index, so without an active box nothing is fading in. At
        // progress 0.25 the new box has a border 1.25 wide and the old one 1.75.
        if (m_shownActive == i)
            weight = m_borderProgress;
        else if (m_previousActive == i)
            weight = 1 - m_borderProgress;
        const qreal borderWidth = 1 + weight;
        const QColor border = lerpColor(kIdleBorder, kActiveBorder, weight);
        // A stroke is centred on its path, so insetting by half its width keeps the border inside
        // the box.
        const QRectF inner = box.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
        QPainterPath path;
        path.addRoundedRect(inner, 12, 12);
        p.fillPath(path, Qt::white);
        p.setPen(QPen(border, borderWidth));
        p.drawPath(path);
        if (i < text.size()) {
            p.setFont(font);
            p.setPen(QColor::fromRgba(0xFF0F1B33));
            // The code is kept in ASCII digits and shown in Persian ones.
            p.drawText(box, Qt::AlignCenter, toPersianNumeral(text.mid(i, 1)));
        }
    }
}
