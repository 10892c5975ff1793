#pragma once

#include <QCoro/QCoroTask>

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

class AccountWork;
class FilesApi;
class GlassSpinner;
class IconView;
class ProviderContainer;

// How an image fills its box.
enum class ImageFit {
    contain, // whole image inside the box, centred
    cover,   // the box filled, the image cut at the sides
};

// Paints one image in `box` with `fit`, its corners rounded by `radius`.
void paintFittedImage(QPainter &painter, const QRectF &box, const QImage &image, ImageFit fit, qreal radius);

// A decoded image drawn with a fit; an empty image draws nothing.
class FittedImageView : public QWidget {
    Q_OBJECT
public:
    explicit FittedImageView(QImage image = {}, ImageFit fit = ImageFit::contain, qreal radius = 0,
                             QWidget *parent = nullptr);
    void setImage(QImage image);
    const QImage &image() const { return m_image; }
    ImageFit fit() const { return m_fit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    ImageFit m_fit;
    qreal m_radius;
};

// Shows a server-stored image given its file id: it exchanges the id for a view address
// through the files API of the registry, then loads the image from that address, both as the
// account active when it was made. While it waits a progress ring turns; a failure shows the
// error builder's view (or a broken-image icon), never a message. Once another account is
// active, what is left is dropped (the failure view, as for an image that did not load).
class RemoteAttachmentImage : public QWidget {
    Q_OBJECT
public:
    // Builds the view shown for a failure: the error of the address request, or a null
    // pointer when the image itself could not be loaded.
    using ErrorBuilder = std::function<QWidget *(std::exception_ptr error)>;
    enum class State { loading, image, error };

    struct Options {
        qint64 attachmentId = 0;
        ImageFit fit = ImageFit::contain;
        QColor progressColor;  // the primary colour when invalid
        QColor errorIconColor; // grey when invalid
        ErrorBuilder errorBuilder;
        qreal radius = 0;
        // The registry with the files API (the application's when null).
        ProviderContainer *container = nullptr;
    };

    explicit RemoteAttachmentImage(Options options, QWidget *parent = nullptr);

    qint64 attachmentId() const { return m_options.attachmentId; }
    State state() const { return m_state; }
    const QImage &image() const;
    GlassSpinner *progress() const { return m_progress; }
    // The view shown for the failure (nullptr before one).
    QWidget *errorView() const { return m_errorView; }

Q_SIGNALS:
    void stateChanged(RemoteAttachmentImage::State state);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static QCoro::Task<void> load(QPointer<RemoteAttachmentImage> self, std::shared_ptr<FilesApi> files,
                                  AccountWork work, qint64 attachmentId);
    void showImage(QImage image);
    void showError(std::exception_ptr error);
    void layoutChildren();

    Options m_options;
    State m_state = State::loading;
    GlassSpinner *m_progress = nullptr;
    FittedImageView *m_imageView = nullptr;
    QWidget *m_errorView = nullptr;
};
