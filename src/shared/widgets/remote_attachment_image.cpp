/*
 * Paints images fitted into rounded boxes, and fills such a view from the server in two requests.
 * The constructor creates the child views and starts the coroutine load, which fetches an address
 * and then the image. Unless the widget is gone by then, each path through load ends in one call
 * of showImage or showError. Both hide the ring, set m_state, place the children and emit
 * stateChanged last.
 */
#include "shared/widgets/remote_attachment_image.h"

#include "core/account/account_work.h"
#include "core/async/detached.h"
#include "core/files/files_api.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/glass_buttons.h"

#include <QPainter>
#include <QPainterPath>

// For an image of 200 x 100 in a box of 100 x 100, contain draws it 100 x 50, starting at y = 25;
// cover draws it 200 x 100 from x = -50, and the clip cuts 50 off each side.
void paintFittedImage(QPainter &painter, const QRectF &box, const QImage &image, ImageFit fit, qreal radius) {
    if (image.isNull() || box.isEmpty()) return;
    const QSizeF source = image.size();
    QSizeF shown =
        source.scaled(box.size(), fit == ImageFit::contain ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    QRectF target(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2, shown.width(),
                  shown.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // The intersection puts the rounding on what is visible: the image's own corners when it is
    // smaller than the box, the box's corners when the image runs over it.
    clip.addRoundedRect(box.intersected(target), radius, radius);
    painter.setClipPath(clip);
    painter.drawImage(target, image);
    painter.restore();
}

FittedImageView::FittedImageView(QImage image, ImageFit fit, qreal radius, QWidget *parent)
    : QWidget(parent), m_image(std::move(image)), m_fit(fit), m_radius(radius) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void FittedImageView::setImage(QImage image) {
    m_image = std::move(image);
    update();
}

void FittedImageView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintFittedImage(p, QRectF(rect()), m_image, m_fit, m_radius);
}

RemoteAttachmentImage::RemoteAttachmentImage(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)) {
    setAttribute(Qt::WA_TranslucentBackground);
    const QColor ring =
        m_options.progressColor.isValid() ? m_options.progressColor : AppTheme::current().colorScheme.primary;
    m_progress = new GlassSpinner(ring, 24, 2, this);
    // Made before load starts and hidden until an image comes, so image() can be called at any
    // time and gives a null image until then.
    m_imageView = new FittedImageView({}, m_options.fit, m_options.radius, this);
    m_imageView->hide();
    ProviderContainer *container = m_options.container ? m_options.container : AppContainer::instance().container;
    // Both requests belong to the account shown now.
    const AccountWork work = AccountWork::ofActive();
    std::shared_ptr<FilesApi> files = container ? container->read(filesApiProvider)->boundTo(work) : nullptr;
    // load runs at once up to its first suspension. With no files API it reaches showError before
    // this constructor returns, so the children must already exist here.
    runDetached(load(this, std::move(files), work, m_options.attachmentId), QStringLiteral("attachment image"));
}

const QImage &RemoteAttachmentImage::image() const { return m_imageView->image(); }

// What is needed after a suspension travels as parameters: the shared pointer keeps the files API
// alive, and self turns null when the widget dies, so it is tested after every co_await before
// use.
QCoro::Task<void> RemoteAttachmentImage::load(QPointer<RemoteAttachmentImage> self, std::shared_ptr<FilesApi> files,
                                              AccountWork work, qint64 attachmentId) {
    if (!files) {
        if (self) self->showError(std::make_exception_ptr(StateError(QStringLiteral("file_download_url_failed"))));
        co_return;
    }
    QString url;
    try {
        url = co_await files->fetchFileViewUrl(attachmentId);
    } catch (...) {
        if (self) self->showError(std::current_exception());
        co_return;
    }
    if (!self) co_return;
    // Another account became active meanwhile: this account's image is neither asked for nor
    // shown (the request would not be sent anyway).
    if (!work.isCurrent()) {
        self->showError(nullptr);
        co_return;
    }
    if (url.isEmpty()) {
        self->showError(std::make_exception_ptr(StateError(QStringLiteral("file_download_url_failed"))));
        co_return;
    }
    QImage image;
    try {
        const QUrl address(url);
        image = co_await files->loadViewImage(address);
    } catch (...) {
        // The image itself failed: the address request had no error to pass on.
        if (self) self->showError(nullptr);
        co_return;
    }
    if (!self) co_return;
    // The account can also change during the download, so it is checked a second time before the
    // image is shown.
    if (work.isCurrent())
        self->showImage(std::move(image));
    else
        self->showError(nullptr);
}

void RemoteAttachmentImage::showImage(QImage image) {
    m_state = State::image;
    m_progress->hide();
    m_imageView->setImage(std::move(image));
    m_imageView->show();
    layoutChildren();
    Q_EMIT stateChanged(m_state);
}

// The error may be null. The builder may return null too: the state is then error with no view to
// show.
void RemoteAttachmentImage::showError(std::exception_ptr error) {
    m_state = State::error;
    m_progress->hide();
    if (m_options.errorBuilder) {
        m_errorView = m_options.errorBuilder(error);
    } else {
        const QColor color = m_options.errorIconColor.isValid() ? m_options.errorIconColor : QColor(Qt::gray);
        m_errorView = new IconView(AppIcon::named(QStringLiteral("broken_image")), 64, color);
    }
    if (m_errorView) {
        // setParent hides a widget, so show has to follow it.
        m_errorView->setParent(this);
        m_errorView->show();
    }
    layoutChildren();
    Q_EMIT stateChanged(m_state);
}

void RemoteAttachmentImage::resizeEvent(QResizeEvent *) { layoutChildren(); }

// Runs on each resize and after each change of state. A hint of 64 in a width of 200 gives x = 68;
// a hint larger than the box sticks out equally on both sides.
void RemoteAttachmentImage::layoutChildren() {
    const QSize ring = m_progress->sizeHint();
    m_progress->setGeometry(QRect(QPoint((width() - ring.width()) / 2, (height() - ring.height()) / 2), ring));
    m_imageView->setGeometry(rect());
    if (m_errorView) {
        // A placeholder fills the box; an icon keeps its own size, centred.
        const QSize hint = m_errorView->sizeHint();
        // Only the horizontal policy decides: Expanding and MinimumExpanding carry this flag. A
        // view without a valid size hint fills the box as well.
        const bool fills = m_errorView->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
        if (fills || !hint.isValid())
            m_errorView->setGeometry(rect());
        else
            m_errorView->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
    }
}
