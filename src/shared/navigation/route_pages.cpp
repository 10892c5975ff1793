#include "shared/navigation/route_pages.h"

#include "shared/widgets/liquid_glass.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
bool g_animationsEnabled = true;

// The pale backdrop behind every routed page, at full strength and ignoring input.
QWidget *makeBackdrop(QWidget *parent) {
    auto *backdrop = new LiquidGlassBackground(parent);
    backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    return backdrop;
}
} // namespace

AppPageShell::AppPageShell(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child) {
    auto *stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *backdrop = makeBackdrop(this);
    stack->addWidget(backdrop);
    if (child) {
        stack->addWidget(child);
        stack->setCurrentWidget(child);
        child->raise();
    }
}

RoutePage::RoutePage(PageKind kind, RouterState state, QWidget *screen, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_state(std::move(state)), m_screen(screen) {
    // An application page is keyed by its route's page key.
    if (kind == PageKind::App) setObjectName(m_state.pageKey);
    auto *stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(0, 0, 0, 0);
    // The backdrop sits behind the screen at full strength; only the screen fades. A page
    // without transition gets its backdrop from its page shell.
    if (kind == PageKind::App) stack->addWidget(makeBackdrop(this));
    m_screenHolder = kind == PageKind::Plain ? static_cast<QWidget *>(new AppPageShell(screen, this)) : screen;
    if (!m_screenHolder) m_screenHolder = new QWidget(this);
    stack->addWidget(m_screenHolder);
    stack->setCurrentWidget(m_screenHolder);
    m_screenHolder->raise();
}

std::chrono::milliseconds RoutePage::transitionDuration() const {
    return m_kind == PageKind::App ? std::chrono::milliseconds(180) : std::chrono::milliseconds(0);
}

std::chrono::milliseconds RoutePage::reverseTransitionDuration() const {
    return m_kind == PageKind::App ? std::chrono::milliseconds(150) : std::chrono::milliseconds(0);
}

qreal RoutePage::screenOpacity() const {
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_screenHolder->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

RoutePage *buildAppPage(const RouterState &state, QWidget *child) { return new RoutePage(PageKind::App, state, child); }

RoutePage *buildNoTransitionPage(const RouterState &state, QWidget *child) {
    return new RoutePage(PageKind::Plain, state, child);
}

PageStackView::PageStackView(QWidget *parent) : QWidget(parent) {}

PageStackView::~PageStackView() = default;

void PageStackView::setAnimationsEnabled(bool enabled) { g_animationsEnabled = enabled; }
bool PageStackView::animationsEnabled() { return g_animationsEnabled; }

void PageStackView::push(RoutePage *page, bool animate) {
    page->setParent(this);
    m_pages.append(QPointer<RoutePage>(page));
    page->setGeometry(rect());
    page->show();
    page->raise();
    if (animate && g_animationsEnabled && page->transitionDuration().count() > 0 && m_pages.size() > 1) {
        // The page below stays visible until the new one is fully opaque.
        fade(page, 0.0, 1.0, page->transitionDuration(), true);
    } else {
        showTopOnly();
    }
}

void PageStackView::pop(bool animate) {
    if (m_pages.isEmpty()) return;
    QPointer<RoutePage> page = m_pages.takeLast();
    if (auto *below = top()) {
        below->setGeometry(rect());
        below->show();
    }
    if (!page) return;
    if (animate && g_animationsEnabled && page->reverseTransitionDuration().count() > 0) {
        m_leaving.append(page);
        page->raise();
        fade(page, 1.0, 0.0, page->reverseTransitionDuration(), false);
    } else {
        delete page.data();
        showTopOnly();
    }
}

void PageStackView::truncate(int index) {
    while (m_pages.size() > index) {
        QPointer<RoutePage> page = m_pages.takeLast();
        delete page.data();
    }
    showTopOnly();
}

RoutePage *PageStackView::take(int index) {
    if (index < 0 || index >= m_pages.size()) return nullptr;
    RoutePage *page = m_pages.takeAt(index);
    if (page) {
        page->hide();
        page->setParent(nullptr);
    }
    showTopOnly();
    return page;
}

void PageStackView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutPages();
}

void PageStackView::layoutPages() {
    // Only the pages on show follow the new size; a covered page takes it when it shows again
    // (pop, showTopOnly). A hidden page given a size keeps its resize pending, and Qt delivers
    // pending resizes throughout the window whenever a widget is drawn into a pixmap (the fade
    // of the next page pushed), with each widget's updates held off meanwhile: a view that
    // changes form in that resize (the workspace shell's sidebar and bottom bar) re-parents its
    // content under the held-off updates, and the content stays unpainted after the pop.
    for (const auto &p : m_pages)
        if (p && !p->isHidden()) p->setGeometry(rect());
    for (const auto &p : m_leaving)
        if (p) p->setGeometry(rect());
}

void PageStackView::showTopOnly() {
    m_pages.removeIf([](const QPointer<RoutePage> &p) { return p.isNull(); });
    for (int i = 0; i < m_pages.size(); ++i) m_pages[i]->setVisible(i == m_pages.size() - 1);
    if (auto *t = top()) {
        t->setGeometry(rect());
        t->raise();
    }
}

void PageStackView::fade(RoutePage *page, qreal from, qreal to, std::chrono::milliseconds d, bool entering) {
    auto *effect = new QGraphicsOpacityEffect(page->m_screenHolder);
    effect->setOpacity(from);
    page->m_screenHolder->setGraphicsEffect(effect);
    auto *animation = new QVariantAnimation(page);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(int(d.count()));
    animation->setEasingCurve(entering ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    QPointer<QGraphicsOpacityEffect> guard(effect);
    connect(animation, &QVariantAnimation::valueChanged, page, [guard](const QVariant &v) {
        if (guard) guard->setOpacity(v.toReal());
    });
    QPointer<RoutePage> pagePtr(page);
    connect(animation, &QVariantAnimation::finished, this, [this, pagePtr, entering] {
        if (!pagePtr) return;
        if (entering) {
            pagePtr->m_screenHolder->setGraphicsEffect(nullptr);
            if (top() == pagePtr) showTopOnly();
        } else {
            m_leaving.removeAll(pagePtr);
            pagePtr->deleteLater();
        }
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
