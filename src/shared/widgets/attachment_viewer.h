#pragma once

#include "shared/widgets/payment_attachments.h"

#include <QScrollArea>
#include <QWidget>

#include <optional>

class CompactIconButton;
class GlassAppBar;
class ProviderContainer;

// Holds one view that the user can zoom with the mouse wheel (1× to 4×), pan by dragging
// and bring back to its fitted size by a double click. The view is stretched to the area
// times the zoom and draws itself fitted inside that.
class ZoomPanArea : public QScrollArea {
    Q_OBJECT
public:
    static constexpr qreal kMaxZoom = 4;

    explicit ZoomPanArea(QWidget *content, QWidget *parent = nullptr);
    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitContent();
    bool handlePointer(QEvent *event);

    qreal m_zoom = 1;
    QPoint m_dragStart;
    QPoint m_scrollStart;
    bool m_dragging = false;
};

// A full-screen page on black over the whole window: a black app bar with white text and
// icons (the title when given, and a back control that closes the page) above the content,
// centred in a zoomable, pannable area. Escape closes it as well.
class AttachmentViewerScaffold : public QWidget {
    Q_OBJECT
public:
    AttachmentViewerScaffold(QWidget *content, const std::optional<QString> &title, QWidget *window);

    QWidget *content() const { return m_content; }
    GlassAppBar *appBar() const { return m_bar; }
    CompactIconButton *backButton() const { return m_back; }
    ZoomPanArea *zoomArea() const { return m_zoom; }
    std::optional<QString> title() const { return m_title; }
    // Closes the page (as the back control does).
    void closePage();

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_content;
    std::optional<QString> m_title;
    GlassAppBar *m_bar;
    CompactIconButton *m_back;
    ZoomPanArea *m_zoom;
    bool m_closing = false;
};

// Opens an attachment of a payment: its local file when it has one, else the server's image
// on the full-screen page (fitted inside, white progress ring and error icon).
void openPaymentAttachmentViewer(QWidget *context, const PaymentProofAttachment &attachment,
                                 ProviderContainer *container = nullptr);
// Opens a file of this device: a PDF (by its ending, in any letter case) as a dialog with
// its name and a document icon; any other file as its image on the full-screen page under
// its name (the part after the last back-slash).
void openLocalAttachmentViewer(QWidget *context, const QString &path);
// Shows `view` on the full-screen page without a title.
AttachmentViewerScaffold *showAttachmentFullscreen(QWidget *context, QWidget *view);

// The name the viewers show for a local path: the part after its last back-slash.
QString attachmentDisplayName(const QString &path);
