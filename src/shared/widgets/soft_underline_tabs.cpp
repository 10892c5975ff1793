/*
 * Builds a row of equal-width tabs whose selection the owner drives. A click calls the owner's
 * callback with the tab's index; the owner answers with setSelectedIndex, which starts the
 * animation of the tabs that change. Each tab keeps its own progress from 0 to 1, and painting
 * derives text colour, font and underline from it. Tabs read the look through their owner pointer,
 * so a new look needs fresh geometry and a repaint but no copying.
 */
#include "shared/widgets/soft_underline_tabs.h"

#include "shared/theme/color_math.h"
#include "shared/theme/text_style.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/tap_button.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

class SoftUnderlineTabs::Tab : public TapButton {
public:
    // Progress starts at its end value, so the tab selected at first shows at once without an
    // animation.
    Tab(const QString &label, bool selected, SoftUnderlineTabs *parent)
        : TapButton(parent), m_owner(parent), m_progress(selected ? 1 : 0), m_animation(new QVariantAnimation(this)) {
        setText(label);
        setCheckable(true);
        setChecked(selected);
        KitAccessibility::setSelectable(this); // a button announced as selected or not
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_animation->setDuration(kAnimationMs);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_progress = v.toReal();
            update();
        });
    }

    void select(bool selected) {
        if (selected == isChecked()) return;
        setChecked(selected);
        // Starting from the progress now shown keeps a quick change back from jumping: a tab
        // stopped at 0.4 runs from 0.4 to 0, again over the full duration.
        m_animation->stop();
        m_animation->setStartValue(m_progress);
        m_animation->setEndValue(selected ? 1.0 : 0.0);
        m_animation->start();
    }

    qreal progress() const { return m_progress; }

    TextStyle style(bool selected) const {
        const Look &look = m_owner->look();
        TextStyle s;
        s.fontSize = selected ? look.selectedSize : look.unselectedSize;
        s.weight = selected ? look.selectedWeight : look.unselectedWeight;
        return s;
    }

    QSize sizeHint() const override {
        // Measured in the selected style whatever the state, so a change of selection leaves the
        // row's height alone. The extras are 8 at each side, 12 above and below, and 3 for the
        // underline; paintEvent insets by the same numbers.
        const QFontMetricsF fm(style(true).font());
        return QSize(qCeil(fm.horizontalAdvance(text())) + 16, qCeil(fm.height()) + 24 + 3);
    }
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const Look &look = m_owner->look();
        const QColor color = lerpColor(look.unselected, look.selected, m_progress);
        if (isHovered() || hasFocus())
            p.fillRect(rect(), look.overlay.isValid() ? look.overlay : withOpacity(look.selected, 0.05));
        // The font isn't blended: size and weight switch at the halfway point, while the colour
        // and the underline move smoothly.
        const QFont font = style(m_progress >= 0.5).font();
        p.setFont(font);
        p.setPen(color);
        const QFontMetricsF fm(font);
        const QRectF line(8, 12, width() - 16, height() - 24 - 3);
        QTextOption option(Qt::AlignCenter);
        option.setTextDirection(layoutDirection());
        option.setWrapMode(QTextOption::NoWrap);
        p.drawText(line, fm.elidedText(text(), Qt::ElideRight, line.width()), option);
        // The underline fades in with the selection.
        p.fillRect(QRectF(0, height() - 3, width(), 3),
                   withOpacity(look.indicator, look.indicator.alphaF() * m_progress));
    }

private:
    SoftUnderlineTabs *m_owner;
    qreal m_progress;
    QVariantAnimation *m_animation;
};

SoftUnderlineTabs::SoftUnderlineTabs(Options options, QWidget *parent)
    : QWidget(parent), m_selected(options.selectedIndex), m_onChanged(std::move(options.onChanged)) {
    auto *row = new QHBoxLayout(this);
    // The bottom pixel stays free of tabs, because children paint over their parent and would
    // cover the rule.
    row->setContentsMargins(0, 0, 0, 1);
    row->setSpacing(0);
    for (int i = 0; i < options.labels.size(); ++i) {
        auto *tab = new Tab(options.labels[i], i == m_selected, this);
        // The list of keys may be shorter than the labels; tabs past its end get no object name.
        if (i < options.keys.size()) tab->setObjectName(options.keys[i]);
        connect(tab, &QAbstractButton::clicked, this, [this, i] {
            if (m_onChanged) m_onChanged(i);
        });
        row->addWidget(tab, 1);
        m_tabs.append(tab);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SoftUnderlineTabs::setLook(const Look &look) {
    m_look = look;
    for (QAbstractButton *tab : m_tabs) {
        tab->updateGeometry();
        tab->update();
    }
    if (auto *row = layout()) row->setContentsMargins(0, 0, 0, m_look.rule.isValid() ? 1 : 0);
    update();
}

void SoftUnderlineTabs::setSelectedIndex(int index) {
    // An index outside the row is kept as given and deselects every tab. The callback isn't called
    // from here, so an owner can call this inside it without a loop.
    m_selected = index;
    for (int i = 0; i < m_tabs.size(); ++i) static_cast<Tab *>(m_tabs[i])->select(i == index);
}

qreal SoftUnderlineTabs::selection(int index) const {
    if (index < 0 || index >= m_tabs.size()) return 0;
    return static_cast<Tab *>(m_tabs[index])->progress();
}

void SoftUnderlineTabs::paintEvent(QPaintEvent *) {
    if (!m_look.rule.isValid()) return;
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), m_look.rule);
}
