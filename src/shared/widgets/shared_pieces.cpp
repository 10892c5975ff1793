/*
 * Draws the logo, chooses the glyphs of direction-dependent icons and scrolls home pages back to
 * the top. Each concrete icon calls refresh when constructed; refresh clears the glyph direction
 * and hands the layout direction to the subclass's choose, and a later direction change takes the
 * same path. The scroll controller holds guarded pointers to its areas, and the scroll animation
 * collects their bars once, at its start.
 */
#include "shared/widgets/shared_pieces.h"

#include "core/async/completion_signal.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethod>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>

#include <QCoro/QCoroSignal>

// ---- AppLogo ----

AppLogo::AppLogo(qreal size, QWidget *parent) : AppLogo(size, kPrimaryImage, kFallbackImage, parent) {}

AppLogo::AppLogo(qreal size, const QString &primary, const QString &fallback, QWidget *parent)
    : QWidget(parent), m_size(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The first path that loads wins. If both fail, m_path stays empty and paintEvent draws
    // nothing, though the widget keeps its size.
    for (const QString &path : {primary, fallback}) {
        // Read as an image: a pixmap read from a file stays in the pixmap cache after the logo
        // is gone (a megabyte for the 512 px icon).
        const QImage image(path);
        if (!image.isNull()) {
            m_image = QPixmap::fromImage(image);
            m_path = path;
            break;
        }
    }
    setFixedSize(sizeHint());
}

QSize AppLogo::sizeHint() const {
    // Rounds up so that a fractional size is not cut off: 40.5 gives a 41 px widget, in which
    // paintEvent fills a 40.5 square.
    const int s = qCeil(m_size);
    return QSize(s, s);
}

void AppLogo::paintEvent(QPaintEvent *) {
    if (m_image.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, m_size, m_size);
    QPainterPath clip;
    clip.addRoundedRect(box, cornerRadius(), cornerRadius());
    p.setClipPath(clip);
    // Cover: scale to fill the square, centred, cutting the longer side.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    // A 200×100 image in a 50 px box scales to 100×50, so the target starts at x = 25 − 50 = −25
    // and 25 px fall outside on either side.
    const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2, scaled.width(),
                        scaled.height());
    p.drawPixmap(target, m_image, QRectF(m_image.rect()));
}

// ---- direction-aware icons ----

namespace {
AppIcon namedIcon(const char *name) { return AppIcon::named(QString::fromLatin1(name)); }
// Prefixes are compared so that the plain and the "_rounded" glyph names both match.
bool basePointsRight(const AppIcon &i) {
    return i.name().startsWith(QLatin1String("chevron_right")) || i.name().startsWith(QLatin1String("arrow_forward"));
}
} // namespace

// Does not call refresh, because choose is still pure virtual while this constructor runs; the
// subclasses call it once the state that choose reads is set.
DirectionalIcon::DirectionalIcon(qreal size, const QColor &color, QWidget *parent)
    : IconView({}, size, color, parent) {}

void DirectionalIcon::refresh() {
    // Must come before choose: the page icons pin the glyph direction there, and clearing it
    // afterwards would undo that.
    setGlyphDirection(std::nullopt);
    choose(layoutDirection());
}

void DirectionalIcon::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LayoutDirectionChange) refresh();
    IconView::changeEvent(event);
}

// Mirroring flips the base direction: a mirrored chevron_right gives true != true, so left, and a
// mirrored arrow_back gives false != true, so right.
bool DirectionalIcon::pointsRight() const { return basePointsRight(this->icon()) != isMirrored(); }

QivBackIcon::QivBackIcon(const QColor &color, QWidget *parent) : DirectionalIcon(24, color, parent) { refresh(); }

// Ignores the direction, since refresh leaves the glyph direction unset and the mirroring turns
// the arrow.
void QivBackIcon::choose(Qt::LayoutDirection) { setIcon(namedIcon("arrow_back_rounded")); }

QivForwardChevron::QivForwardChevron(qreal size, const QColor &color, QWidget *parent)
    : DirectionalIcon(size, color, parent) {
    refresh();
}

void QivForwardChevron::choose(Qt::LayoutDirection) { setIcon(namedIcon("chevron_right_rounded")); }

QivForwardChevronPlain::QivForwardChevronPlain(qreal size, const QColor &color, QWidget *parent)
    : DirectionalIcon(size, color, parent) {
    refresh();
}

void QivForwardChevronPlain::choose(Qt::LayoutDirection) { setIcon(namedIcon("chevron_right")); }

QivPagePrevIcon::QivPagePrevIcon(bool rounded, QWidget *parent) : DirectionalIcon(24, QColor(), parent) {
    // Set before refresh, because choose reads it; a missing property reads as false and would
    // select the plain glyph.
    setProperty("rounded", rounded);
    refresh();
}

void QivPagePrevIcon::choose(Qt::LayoutDirection ambient) {
    const bool rounded = property("rounded").toBool();
    const bool rtl = ambient == Qt::RightToLeft;
    setIcon(namedIcon(rtl ? (rounded ? "chevron_right_rounded" : "chevron_right")
                          : (rounded ? "chevron_left_rounded" : "chevron_left")));
    setGlyphDirection(Qt::LeftToRight); // chosen for the direction: not mirrored again
}

QivPageNextIcon::QivPageNextIcon(bool rounded, QWidget *parent) : DirectionalIcon(24, QColor(), parent) {
    setProperty("rounded", rounded);
    refresh();
}

// The opposite choice to QivPagePrevIcon: the left chevron in right-to-left text, pinned against
// mirroring in the same way.
void QivPageNextIcon::choose(Qt::LayoutDirection ambient) {
    const bool rounded = property("rounded").toBool();
    const bool rtl = ambient == Qt::RightToLeft;
    setIcon(namedIcon(rtl ? (rounded ? "chevron_left_rounded" : "chevron_left")
                          : (rounded ? "chevron_right_rounded" : "chevron_right")));
    setGlyphDirection(Qt::LeftToRight);
}

QivMessageDirectionIcon::QivMessageDirectionIcon(bool outgoing, qreal size, const QColor &color, QWidget *parent)
    : DirectionalIcon(size, color, parent), m_outgoing(outgoing) {
    refresh();
}

void QivMessageDirectionIcon::choose(Qt::LayoutDirection ambient) {
    const bool rtl = ambient == Qt::RightToLeft;
    // Compensates for mirroring. Outgoing in right-to-left text takes the back arrow, which
    // mirrored points right; incoming there takes the forward arrow, which mirrored points left.
    // In left-to-right text the glyphs are used as they are.
    const bool back = m_outgoing == rtl;
    setIcon(namedIcon(back ? "arrow_back_rounded" : "arrow_forward_rounded"));
}

// ---- keyboard inset ----

int modalKeyboardBottom(const QWidget *) {
    int keyboard = 0;
    // With no input method, or a hidden one, the result is 16; a visible keyboard 300.4 high gives
    // 300 + 16 = 316.
    if (QInputMethod *im = QGuiApplication::inputMethod(); im && im->isVisible()) {
        keyboard = qRound(im->keyboardRectangle().height());
    }
    return keyboard + 16;
}

// ---- home scroll ----

void HomeScrollController::attach(QAbstractScrollArea *area) {
    // Attaching the same area twice keeps one entry, and null is ignored.
    if (area && !m_areas.contains(area)) m_areas.append(area);
}

void HomeScrollController::detach(QAbstractScrollArea *area) { m_areas.removeAll(QPointer<QAbstractScrollArea>(area)); }

QList<QAbstractScrollArea *> HomeScrollController::attachedAreas() const {
    QList<QAbstractScrollArea *> out;
    for (const auto &a : m_areas) {
        // An area destroyed without detach leaves a null entry; skipping it keeps hasClients true
        // only while a live area remains.
        if (a) out.append(a);
    }
    return out;
}

namespace {

std::shared_ptr<HomeScrollController> newHomeScrollController() {
    // Dropped entries may go while a scroll animation's signal is being delivered.
    return std::shared_ptr<HomeScrollController>(new HomeScrollController,
                                                 [](HomeScrollController *c) { c->deleteLater(); });
}

} // namespace

Provider<std::shared_ptr<HomeScrollController>> sellerHomeScrollControllerProvider(
    "sellerHomeScrollControllerProvider", [](Ref &) { return newHomeScrollController(); },
    ProviderBase::Lifetime::AutoDispose);
Provider<std::shared_ptr<HomeScrollController>> buyerHomeScrollControllerProvider(
    "buyerHomeScrollControllerProvider", [](Ref &) { return newHomeScrollController(); },
    ProviderBase::Lifetime::AutoDispose);

QCoro::Task<void> animateHomeScrollToTop(QPointer<HomeScrollController> controller) {
    if (!controller || !controller->hasClients()) co_return;
    // Lives in the coroutine frame, so it is still there when the animation's destroyed signal
    // arrives during the wait.
    CompletionSignal done;
    auto *animation = new QVariantAnimation(controller);
    animation->setDuration(320);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Animates a factor, not an offset, so that bars at different positions reach 0 together: at
    // factor 0.5 a bar that began at 600 stands at 300 and one from 200 at 100.
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    QList<QPair<QPointer<QScrollBar>, int>> bars;
    for (QAbstractScrollArea *area : controller->attachedAreas()) {
        bars.append({area->verticalScrollBar(), area->verticalScrollBar()->value()});
    }
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation, [bars](const QVariant &v) {
        for (const auto &[bar, from] : bars) {
            if (bar) bar->setValue(qRound(from * v.toReal()));
        }
    });
    // The animation deletes itself when it stops; whether it ends or its controller goes
    // away first, that is the one moment the wait is over.
    QObject::connect(animation, &QObject::destroyed, &done, &CompletionSignal::fire);
    // Deletion on stop is what emits destroyed at a normal end; without it the wait would last
    // until the controller itself was destroyed.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    co_await qCoro(&done, &CompletionSignal::fired);
}
