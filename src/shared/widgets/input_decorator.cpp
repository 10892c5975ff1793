/*
 * Frames an editor in a painted box with a label, a border and a line for error and counter below.
 * Nothing about the look is stored: the box asks its owner at paint time for border, fill, label
 * place and colours, which follow from focus, content, error text and enabled state. So a change
 * of state ends in refresh(), which updates the hint and the accessible description and repaints.
 * Changes come in through the setters, the line edit's textChanged signal and an event filter on
 * the editor.
 */
#include "shared/widgets/input_decorator.h"

#include "shared/theme/color_math.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

namespace {
constexpr int kEditorHeight = 26;    // one line of 16-px text at line height 1.6
constexpr int kFloatingLabelTop = 6; // the floating label's line above the editor
constexpr int kFloatingLabelLine = 16;
// With the smallest editor a labelled box is 22 + 26 + 8 = 56 high, unless the prefix or suffix is
// taller.
constexpr int kBottomWithLabel = 8;
constexpr int kInputDecoratorGap = 10; // between the prefix, the editor and the suffix
} // namespace

// The filled box itself: paints the fill, the border and the label.
class InputDecorator::Box : public QWidget {
public:
    explicit Box(InputDecorator *owner) : QWidget(owner), m_owner(owner) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const InputBorderStyle border = m_owner->currentBorder();
        // A stroke is centred on its path, so the path moves in by half the width; a border 2 wide
        // moves in by 1 and its outer half is not clipped at the widget's edge.
        const qreal inset = border.none ? 0 : border.width / 2;
        const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        QPainterPath path;
        path.addRoundedRect(box, border.radius, border.radius);
        p.fillPath(path, m_owner->fillColor());
        if (!border.none && border.width > 0) {
            p.setPen(QPen(border.color, border.width));
            p.drawPath(path);
        }
        paintLabel(p);
    }

private:
    void paintLabel(QPainter &p) {
        const QString &label = m_owner->m_options.label;
        QWidget *editor = m_owner->m_editor;
        // The editor is held by a QPointer, which turns null if the editor is destroyed before the
        // box.
        if (label.isEmpty() || !editor) return;
        const InputStyle &input = AppTheme::current().input;
        const bool floating = m_owner->isLabelFloating();
        TextStyle style = input.label;
        if (floating) style.fontSize = kFloatingLabelSize;
        // The resting label takes the editor's own rectangle, so it stands where the typed text
        // will; floating, it keeps the same left edge and width but moves to the strip from 6 to
        // 22, which updateMargins() keeps free.
        const QRect area = editor->geometry();
        const QRectF line =
            floating ? QRectF(area.left(), kFloatingLabelTop, area.width(), kFloatingLabelLine) : QRectF(area);
        p.setFont(style.font());
        p.setPen(m_owner->labelColor());
        // This fixes the side from the box's layout direction as an absolute alignment, so the
        // text direction set below changes the reading order but not the side.
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter);
        QTextOption option(align);
        // The label reads in its own language's direction, also in a box laid out the other
        // way (a field of digits that stand left to right under a Persian label).
        option.setTextDirection(m_owner->labelDirection());
        option.setWrapMode(QTextOption::NoWrap);
        const QFontMetricsF fm(style.font());
        const QString shown = fm.elidedText(label, Qt::ElideRight, line.width());
        p.drawText(line, shown, option);
    }

    InputDecorator *m_owner;
};

InputDecorator::InputDecorator(QWidget *editor, Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_editor(editor) {
    const InputStyle &input = AppTheme::current().input;
    const int pad = qRound(input.contentPadding);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_box = new Box(this);
    m_row = new QHBoxLayout(m_box);
    QHBoxLayout *row = m_row;
    // Needs m_row, so it runs after the row is made; it reads only the options and the layout
    // direction.
    updateMargins();
    row->setSpacing(kInputDecoratorGap);
    if (m_options.prefix) row->addWidget(m_options.prefix, 0, Qt::AlignVCenter);
    editor->setParent(m_box);
    // An editor that needs more than one text line's height keeps it: a minimum hint of 30 gives
    // 30, one of 20 gives 26.
    editor->setFixedHeight(qMax(kEditorHeight, editor->minimumSizeHint().height()));
    row->addWidget(editor, 1, Qt::AlignVCenter);
    if (m_options.suffix) row->addWidget(m_options.suffix, 0, Qt::AlignVCenter);
    m_box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_box);

    m_errorLine = new StyledText(QString(), input.error);
    m_errorLine->setMaxLines(0);
    m_errorLine->hide();
    m_counterLine = new StyledText(QString(), input.hint.withSize(12).withHeight(0).withColor(input.label.color));
    m_counterLine->setMaxLines(1);
    m_counterLine->hide();
    auto *errorRow = new QHBoxLayout;
    errorRow->setContentsMargins(pad, 6, pad, 0);
    errorRow->setSpacing(16);
    errorRow->addWidget(m_errorLine, 1);
    // Aligned to the top, the counter stays beside the first line of an error that takes several.
    errorRow->addWidget(m_counterLine, 0, Qt::AlignTop);
    column->addLayout(errorRow);

    // Focus and enabled changes arrive at the editor, not here, so the filter is how the box
    // learns of them.
    editor->installEventFilter(this);
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setFrame(false);
        QPalette pal = line->palette();
        // A clear base lets the fill painted by the box show through the line edit.
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::PlaceholderText, input.hint.color);
        line->setPalette(pal);
        // Text set from code also emits this signal, so the label floats or rests correctly
        // without a call to setHasContent().
        connect(line, &QLineEdit::textChanged, this, &InputDecorator::refresh);
    }
    // Assistive technology reads the label as the field's name and the hint (or the error,
    // while one shows) as its description.
    if (editor->accessibleName().isEmpty()) editor->setAccessibleName(m_options.label);
    setFocusProxy(editor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refresh();
}

QWidget *InputDecorator::box() const { return m_box; }

void InputDecorator::updateMargins() {
    const int pad = m_options.isDense ? 10 : qRound(AppTheme::current().input.contentPadding);
    const int vertical = m_options.isDense ? 8 : pad;
    // A label sets the top to 22 and the bottom to 8, also in a dense box; without one, top and
    // bottom are equal.
    const bool labelled = !m_options.label.isEmpty();
    const int top = labelled ? kFloatingLabelTop + kFloatingLabelLine : vertical;
    const int bottom = labelled ? kBottomWithLabel : vertical;
    // Layout margins are absolute: the start side is the right one in right-to-left text.
    const int start = m_options.prefix ? 0 : pad;
    if (layoutDirection() == Qt::RightToLeft)
        m_row->setContentsMargins(pad, top, start, bottom);
    else
        m_row->setContentsMargins(start, top, pad, bottom);
}

void InputDecorator::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LayoutDirectionChange) {
        updateMargins();
        m_box->update();
    }
    QWidget::changeEvent(event);
}

void InputDecorator::setErrorText(const QString &text, bool showLine) {
    // Kept even when the line is hidden, because the borders, the label colour and the accessible
    // description are taken from it. An empty text clears the error state.
    m_errorText = text;
    m_errorLine->setText(showLine ? text : QString());
    m_errorLine->setVisible(showLine && !text.isEmpty());
    refresh();
}

void InputDecorator::setCounterText(const QString &text) {
    m_counterLine->setText(text);
    m_counterLine->setVisible(!text.isEmpty());
}

void InputDecorator::setHasContent(bool hasContent) {
    m_hasContent = hasContent;
    refresh();
}

void InputDecorator::setFocusShown(bool focused) {
    m_focusShown = focused;
    refresh();
}

bool InputDecorator::isFocused() const { return m_focusShown || (m_editor && m_editor->hasFocus()); }

bool InputDecorator::hasContent() const {
    // A line edit answers for itself, so the flag from setHasContent() counts only for other
    // editors.
    if (auto *line = qobject_cast<QLineEdit *>(m_editor.data())) return !line->text().isEmpty();
    return m_hasContent;
}

Qt::LayoutDirection InputDecorator::labelDirection() const {
    // The first character with a strong direction decides: "12 kg" reads left to right because of
    // the k, while "123" falls through to the box's direction.
    for (const QChar c : m_options.label) {
        const QChar::Direction direction = c.direction();
        if (direction == QChar::DirL) return Qt::LeftToRight;
        if (direction == QChar::DirR || direction == QChar::DirAL) return Qt::RightToLeft;
    }
    // Digits and signs alone read as the box does.
    return layoutDirection();
}

bool InputDecorator::isLabelFloating() const { return m_options.labelAlwaysFloats || isFocused() || hasContent(); }

InputBorderStyle InputDecorator::currentBorder() const {
    const InputStyle &input = AppTheme::current().input;
    // Disabled is tested first, so a disabled field shows no error or focus border even while an
    // error text is set.
    if (!isEnabled()) {
        InputBorderStyle base = input.base;
        if (base.stateColor) base.color = withOpacity(AppTheme::current().colorScheme.onSurface, 0.38);
        return base;
    }
    if (hasErrorBorders()) return isFocused() ? input.focusedError : input.errorBorder;
    return isFocused() ? input.focused : input.enabled;
}

QColor InputDecorator::fillColor() const {
    if (m_options.fill) return *m_options.fill;
    const QColor fill = AppTheme::current().input.fill;
    return fill.isValid() ? fill : QColor::fromRgba(0xFFEEF2F8);
}

QColor InputDecorator::labelColor() const {
    const InputStyle &input = AppTheme::current().input;
    // A resting label stands in for the hint and keeps its plain colour, even with an error; only
    // a floating one takes the error or focus colour, and error wins over focus.
    if (!isLabelFloating()) return input.label.color;
    if (hasErrorBorders()) return input.errorBorder.color;
    if (isFocused()) return input.focused.color;
    return input.label.color;
}

void InputDecorator::setLabel(const QString &label) {
    // Must run before the label is overwritten: the name is replaced only if it still equals the
    // old label, so a name the caller gave the editor survives.
    if (m_editor && m_editor->accessibleName() == m_options.label) m_editor->setAccessibleName(label);
    m_options.label = label;
    // Going between an empty and a non-empty label changes the margins, which refresh() does not
    // touch.
    updateMargins();
    refresh();
}

void InputDecorator::refresh() {
    if (auto *line = qobject_cast<QLineEdit *>(m_editor.data())) {
        // The hint shares the editor's place with the resting label, so it waits until the
        // label floats.
        const bool hintShown = m_options.label.isEmpty() || isLabelFloating();
        const QString placeholder = hintShown ? m_options.hint : QString();
        if (line->placeholderText() != placeholder) line->setPlaceholderText(placeholder);
    }
    if (m_editor) {
        const QString description = m_errorText.isEmpty() ? m_options.hint : m_errorText;
        // Written only when different, since refresh() runs on every keystroke and would otherwise
        // set the same text again.
        if (m_editor->accessibleDescription() != description) m_editor->setAccessibleDescription(description);
    }
    m_box->update();
}

bool InputDecorator::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_editor) {
        switch (event->type()) {
        // Qt moves the focus before it sends the focus events, so isFocused() already gives the
        // new state here.
        case QEvent::FocusIn:
            refresh();
            scrollIntoView();
            break;
        case QEvent::FocusOut:
        // Enabling or disabling the decorator passes down to its child editor, so this case also
        // repaints the box for the decorator's own change.
        case QEvent::EnabledChange: refresh(); break;
        default: break;
        }
    }
    // The event is only observed here; the editor still handles it.
    return QWidget::eventFilter(watched, event);
}

void InputDecorator::scrollIntoView() {
    // The nearest scroll view shows the whole field and some room below it.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(w);
        // Skips a scroll area that holds this field somewhere other than in its scrolled content.
        if (!area || !area->widget() || !area->widget()->isAncestorOf(this)) continue;
        QScrollBar *bar = area->verticalScrollBar();
        const int top = mapTo(area->widget(), QPoint(0, 0)).y();
        const int bottom = top + height() + kScrollPaddingBottom;
        const int view = area->viewport()->height();
        int value = bar->value();
        // Scrolls down just far enough: with a view of 400 at 0 and a field 56 high at 500, bottom
        // is 676 and the value becomes 276. In a view of 150 the limit is 500, so the field's top
        // is not pushed out of sight to make room below.
        if (bottom > value + view) value = qMin(top, bottom - view);
        // Scrolls up when the field starts above the view; a field already in view with its room
        // leaves the value as it was.
        if (top < value) value = top;
        bar->setValue(value);
        return;
    }
}
