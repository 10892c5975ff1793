/*
 * Shows attachments over the whole window, with zooming and panning. The open functions choose the
 * content: a local PDF gets a small dialog with its name, while a local image or a remote one is
 * put in an AttachmentViewerScaffold. The scaffold is a child of the window, follows its size and
 * deletes itself on closing. Inside it a ZoomPanArea sizes the content to the view times the zoom
 * and uses its hidden scroll bars as the pan position.
 */
#include "shared/widgets/attachment_viewer.h"

#include "core/files/attachment_image_loader.h"
#include "shared/navigation/nav_texts.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/payment_texts.h"
#include "shared/widgets/remote_attachment_image.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// ---- ZoomPanArea ----

ZoomPanArea::ZoomPanArea(QWidget *content, QWidget *parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignCenter);
    // fitContent() sets the content's size itself; a resizable widget would be stretched by the
    // scroll area instead.
    setWidgetResizable(false);
    // Hidden, yet still in use: their values hold the pan offset that dragging and zooming read
    // and write.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(content);
    // After setWidget, which turns the content's own fill on: the page's black shows through.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // Pointer events over the content reach the content first, while those beside it arrive in
    // viewportEvent(); both lead to handlePointer().
    content->installEventFilter(this);
    fitContent();
}

void ZoomPanArea::setZoom(qreal zoom) {
    const qreal next = std::clamp<qreal>(zoom, 1, kMaxZoom);
    // Also ends the call when the zoom is already at a limit and the clamped value equals the
    // current one.
    if (qFuzzyCompare(next, m_zoom)) return;
    // Keep the point at the middle of the view where it is.
    const QPointF middle(horizontalScrollBar()->value() + viewport()->width() / 2.0,
                         verticalScrollBar()->value() + viewport()->height() / 2.0);
    // With a view 400 wide at zoom 1 and scroll 0, the middle is 200. Going to zoom 2 gives ratio
    // 2 and a scroll of 200 * 2 - 200 = 200, the centre of the 0 to 400 range.
    const qreal ratio = next / m_zoom;
    m_zoom = next;
    // Must come before the scroll values are set: the ranges grow with the content, and a value
    // beyond the old range would be cut off.
    fitContent();
    horizontalScrollBar()->setValue(qRound(middle.x() * ratio - viewport()->width() / 2.0));
    verticalScrollBar()->setValue(qRound(middle.y() * ratio - viewport()->height() / 2.0));
}

void ZoomPanArea::fitContent() {
    if (!widget()) return;
    // At zoom 1 the content exactly fills the view; a 400 by 300 view at zoom 1.25 gives 500 by
    // 375.
    widget()->resize((QSizeF(viewport()->size()) * m_zoom).toSize());
}

void ZoomPanArea::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    fitContent();
}

bool ZoomPanArea::viewportEvent(QEvent *event) {
    if (handlePointer(event)) return true;
    return QScrollArea::viewportEvent(event);
}

bool ZoomPanArea::eventFilter(QObject *watched, QEvent *event) {
    if (watched == widget() && handlePointer(event)) return true;
    // The base filter has to see the remaining events, as it adjusts the scroll ranges when the
    // content is resized.
    return QScrollArea::eventFilter(watched, event);
}

bool ZoomPanArea::handlePointer(QEvent *event) {
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // A usual wheel notch is 120 units. A delta of 240 is two steps and multiplies the zoom by
        // 1.5625; -120 is one step back and multiplies it by 0.8.
        const int steps = wheel->angleDelta().y() / 120;
        if (steps != 0) setZoom(m_zoom * std::pow(1.25, steps));
        // Consumed even when the zoom did not change, so the scroll area does not scroll on the
        // wheel.
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        m_dragging = true;
        // Global coordinates, because the content moves under the pointer during a drag and local
        // ones would move with it.
        m_dragStart = mouse->globalPosition().toPoint();
        m_scrollStart = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragging) return false;
        const QPoint delta = static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_dragStart;
        // The content follows the pointer: a drag 30 to the right lowers a scroll value of 100 to
        // 70. The bar clamps values outside its range.
        horizontalScrollBar()->setValue(m_scrollStart.x() - delta.x());
        verticalScrollBar()->setValue(m_scrollStart.y() - delta.y());
        return true;
    }
    // Ends the drag but lets the event travel on.
    case QEvent::MouseButtonRelease: m_dragging = false; return false;
    case QEvent::MouseButtonDblClick: setZoom(1); return true;
    default: return false;
    }
}

// ---- AttachmentViewerScaffold ----

AttachmentViewerScaffold::AttachmentViewerScaffold(QWidget *content, const std::optional<QString> &title,
                                                   QWidget *window)
    : QWidget(window), m_content(content), m_title(title) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QColor white(Qt::white);
    m_back = new CompactIconButton(AppIcon::named(QStringLiteral("arrow_back")), NavTexts::back, 24, white,
                                   [this] { closePage(); });
    StyledText *titleView = nullptr;
    if (title) {
        TextStyle style;
        style.fontSize = 13;
        style.weight = 700;
        style.color = white;
        titleView = new StyledText(*title, style);
        titleView->setMaxLines(1);
    }
    m_bar = new GlassAppBar({.title = titleView,
                             .leading = m_back,
                             .automaticallyImplyLeading = false,
                             .backgroundColor = QColor(Qt::black),
                             .foregroundColor = white,
                             .iconColor = white});
    column->addWidget(m_bar);
    m_zoom = new ZoomPanArea(content);
    column->addWidget(m_zoom, 1);
    // Resize events of the window reach eventFilter() from here on, which keeps the page covering
    // it.
    if (window) {
        window->installEventFilter(this);
        setGeometry(window->rect());
    }
    // A child added to a window already on screen stays hidden until shown. It is raised above its
    // siblings and takes the focus so that Escape reaches keyPressEvent().
    raise();
    show();
    setFocus(Qt::OtherFocusReason);
}

void AttachmentViewerScaffold::closePage() {
    // Lets `closed` go out once only, even if Escape and the back button both arrive before the
    // deletion.
    if (m_closing) return;
    m_closing = true;
    Q_EMIT closed();
    hide();
    // Deferred because the back button, a child of this page, calls this from its own handler.
    deleteLater();
}

void AttachmentViewerScaffold::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The zoom area and its content have their fill turned off, so this black is what appears
    // around the image.
    p.fillRect(rect(), Qt::black);
}

void AttachmentViewerScaffold::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        closePage();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool AttachmentViewerScaffold::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// ---- viewers ----

QString attachmentDisplayName(const QString &path) {
    // `C:\a\b.pdf` has its last backslash at index 4 and yields `b.pdf`; a path without a
    // backslash comes back whole.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    return slash < 0 ? path : path.mid(slash + 1);
}

AttachmentViewerScaffold *showAttachmentFullscreen(QWidget *context, QWidget *view) {
    return new AttachmentViewerScaffold(view, std::nullopt, context->window());
}

void openLocalAttachmentViewer(QWidget *context, const QString &path) {
    const QString name = attachmentDisplayName(path);
    if (path.toLower().endsWith(QLatin1String(".pdf"))) {
        TextStyle titleStyle;
        titleStyle.fontSize = 13;
        titleStyle.weight = 700;
        auto *title = new StyledText(name, ThemedAppText::adaptToTheme(titleStyle));
        title->setMaxLines(0);
        auto *icon = new QWidget;
        auto *iconRow = new QHBoxLayout(icon);
        iconRow->setContentsMargins(0, 0, 0, 0);
        iconRow->addWidget(
            new IconView(AppIcon::named(QStringLiteral("picture_as_pdf")), 72, AppTheme::current().colorScheme.error),
            0, Qt::AlignCenter);
        auto *close = new GlassFilledButton({.label = PaymentTexts::close, .expand = false, .height = 44});
        auto *dialog = new GlassAlertDialog(title, icon, {close});
        GlassModalRoute *route = OverlayHost::of(context)->openDialog(dialog);
        QPointer<GlassModalRoute> guard(route);
        // Set after opening because the route exists only then; the weak pointer covers a tap that
        // arrives once the route is gone.
        close->setOnTap([guard] {
            if (guard) guard->close();
        });
        return;
    }
    QWidget *content = nullptr;
    try {
        content = new FittedImageView(readCappedImageFile(path), ImageFit::contain);
    } catch (const AttachmentImageException &) {
        // A file the loader rejects still opens the viewer, with this icon in place of the image;
        // other exceptions pass to the caller.
        content = new IconView(AppIcon::named(QStringLiteral("broken_image")), 64, QColor(255, 255, 255, 138));
    }
    // The pointer is not kept: the window owns the page, and closePage() deletes it.
    new AttachmentViewerScaffold(content, name, context->window());
}

void openPaymentAttachmentViewer(QWidget *context, const PaymentProofAttachment &attachment,
                                 ProviderContainer *container) {
    if (attachment.hasPreview()) {
        // Dereferenced directly, so hasPreview() must be true only when `localPath` is set.
        openLocalAttachmentViewer(context, *attachment.localPath);
        return;
    }
    QColor ring(Qt::white);
    ring.setAlphaF(0.70);
    QColor icon(Qt::white);
    icon.setAlphaF(0.54);
    auto *image = new RemoteAttachmentImage({.attachmentId = attachment.id,
                                             .fit = ImageFit::contain,
                                             .progressColor = ring,
                                             .errorIconColor = icon,
                                             .container = container});
    showAttachmentFullscreen(context, image);
}
