/*
 * Shows a list of local file paths as a strip of thumbnails behind an add button, and offers a
 * sheet for choosing the next file. The widget does not change the list itself: the add box and
 * the remove badges call the owner's callbacks, and the owner passes the new list to setPaths(),
 * which rebuilds the thumbnails. Each thumbnail reads its picture once, on construction, and
 * paints from that copy. pickAttachment() is static and returns a path without adding it to a row.
 */
#include "features/seller/presentation/widgets/transaction_attachments_row.h"

#include "features/seller/presentation/new_transaction_texts.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/color_math.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/attachment_viewer.h"
#include "shared/widgets/desktop_file_dialogs.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/list_row.h"
#include "shared/widgets/tap_button.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Side of the add box and of the thumbnails. The row's fixed height follows from it: 64 plus
// margins of 4 above and below is 72, so a change here needs one there.
constexpr int kBox = 64;

// Gives the default picker a signature that fits PdfChooser, so that the first use and a later
// reset can both name it.
QCoro::Task<std::optional<QString>> desktopPdfChooser(QWidget *context) { return pickPdfFile(context); }

// One chooser for the whole process, created at first use. It is returned by reference because
// setPdfChooser() assigns through it.
TransactionAttachmentsRow::PdfChooser &pdfChooser() {
    static TransactionAttachmentsRow::PdfChooser chooser = desktopPdfChooser;
    return chooser;
}

// Decides by the file name's ending alone, in either case: "A.PDF" counts, while a PDF without the
// ending is tried as an image.
bool isPdf(const QString &path) { return path.toLower().endsWith(QLatin1String(".pdf")); }

// The add button: a 64 × 64 box with a grey plus.
class AddBox : public TapButton {
public:
    AddBox() {
        setFixedSize(kBox, kBox);
        setToolTip(NewTxTexts::addAttachment);
        setObjectName(QStringLiteral("attachment-add"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The inset is half of the 1.5 pen, so the outline's outer edge stays inside the widget
        // and isn't cut off.
        path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
        if (hasFocus() || isHovered()) p.fillPath(path, QColor(0, 0, 0, 10));
        p.setPen(QPen(fromArgb(AppPalette::border), 1.5));
        p.drawPath(path);
        if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 10);
        paintIcon(p, QRectF(rect()), AppIcon::named(QStringLiteral("add")), 28,
                  fromArgb(AppPalette::secondaryText), layoutDirection());
    }
};

// One file: its picture (or an icon) in a 64 × 64 box with the red remove badge.
class Thumb : public TapButton {
public:
    Thumb(const QString &path, std::function<void()> onRemove) : m_path(path), m_onRemove(std::move(onRemove)) {
        setFixedSize(kBox, kBox);
        setObjectName(QStringLiteral("attachment-thumb"));
        setToolTip(attachmentDisplayName(path));
        if (!isPdf(path)) {
            // Reading happens in the constructor, on the calling thread. If it fails, m_picture
            // stays null, and that is what paintEvent() and showsPicture() test.
            QImageReader reader(path);
            const QImage image = reader.read();
            if (!image.isNull())
                m_picture = QPixmap::fromImage(
                    image.scaled(QSize(kBox, kBox), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        }
        connect(this, &QAbstractButton::clicked, this, [this] { openLocalAttachmentViewer(this, m_path); });
    }
    bool showsPicture() const { return !m_picture.isNull(); }
    // Shared by a press on the badge and by pressRemove(), so both take the same path to the
    // owner.
    void remove() {
        if (m_onRemove) m_onRemove();
    }

protected:
    QRectF badge() const {
        // 2 in from the top and the right edge.
        return QRectF(width() - 2 - 18, 2, 18, 18);
    }
    void mousePressEvent(QMouseEvent *event) override {
        // The badge acts on the press and keeps it from TapButton; passed on, the press could end
        // in a click that opens the file being removed.
        if (badge().contains(event->position())) {
            remove();
            return;
        }
        TapButton::mousePressEvent(event);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outline;
        outline.addRoundedRect(box, 10, 10);
        const AppColorScheme &cs = AppTheme::current().colorScheme;
        p.fillPath(outline, cs.surfaceContainerHighest.isValid() ? cs.surfaceContainerHighest : cs.surface);
        if (!m_picture.isNull()) {
            QPainterPath clip;
            clip.addRoundedRect(box, 9, 9);
            // The clip rounds the picture's corners; restoring drops it again before the border
            // and the badge are drawn.
            p.save();
            p.setClipPath(clip);
            // Centres the picture: with a width of 128 the offset is (64 - 128) / 2 = -32, which
            // cuts 32 from each side.
            const QPointF at((width() - m_picture.width()) / 2.0, (height() - m_picture.height()) / 2.0);
            p.drawPixmap(at, m_picture);
            p.restore();
        } else {
            paintIcon(p, QRectF(rect()),
                      AppIcon::named(isPdf(m_path) ? QStringLiteral("picture_as_pdf") : QStringLiteral("image")), 28,
                      fromArgb(AppPalette::primary), layoutDirection());
        }
        p.setPen(QPen(fromArgb(AppPalette::border), 1));
        p.drawPath(outline);
        // Without this the badge would get the grey border pen as an outline.
        p.setPen(Qt::NoPen);
        p.setBrush(fromArgb(AppPalette::error));
        p.drawEllipse(badge());
        paintIcon(p, badge(), AppIcon::named(QStringLiteral("close")), 12, Qt::white, layoutDirection());
        if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 10);
    }

private:
    QString m_path;
    std::function<void()> m_onRemove;
    QPixmap m_picture;
};

} // namespace

TransactionAttachmentsRow::TransactionAttachmentsRow(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("attachments-row"));
    setFixedHeight(72);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The strip grows to the viewport's width, and the stretch at its end then keeps the boxes
    // together at the leading side.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *strip = new QWidget;
    m_row = new QHBoxLayout(strip);
    m_row->setContentsMargins(0, 4, 0, 4);
    m_row->setSpacing(8);
    auto *add = new AddBox;
    connect(add, &QAbstractButton::clicked, this, [this] {
        if (m_options.onAdd) m_options.onAdd();
    });
    m_add = add;
    m_row->addWidget(add);
    m_row->addStretch(1);
    scroll->setWidget(strip);
    outer->addWidget(scroll);
}

// Replaces the thumbnails as a whole, even when one path changed, because each closure below holds
// a position that a removal would shift. Neither callback is called from here.
void TransactionAttachmentsRow::setPaths(const QStringList &paths) {
    m_paths = paths;
    // This may run inside a press on one of these thumbnails, by way of onRemove, so they are
    // hidden now and deleted later, once that handler has returned.
    for (QWidget *thumb : std::as_const(m_thumbs)) {
        thumb->hide();
        thumb->deleteLater();
    }
    m_thumbs.clear();
    for (int i = 0; i < paths.size(); ++i) {
        QPointer<TransactionAttachmentsRow> self(this);
        auto *thumb = new Thumb(paths.at(i), [self, i] {
            if (self && self->m_options.onRemove) self->m_options.onRemove(i);
        });
        m_thumbs.append(thumb);
        // Position 0 is the add box, so file 0 goes to 1 and file 1 to 2, ahead of the stretch.
        // Old thumbnails still awaiting deletion are pushed behind the new ones and, being hidden,
        // take no room.
        m_row->insertWidget(1 + i, thumb);
    }
}

bool TransactionAttachmentsRow::showsPicture(QWidget *thumbnail) {
    // Thumb has no Q_OBJECT, which qobject_cast would need. A null or foreign widget gives false.
    auto *thumb = dynamic_cast<Thumb *>(thumbnail);
    return thumb && thumb->showsPicture();
}

void TransactionAttachmentsRow::pressRemove(QWidget *thumbnail) {
    if (auto *thumb = dynamic_cast<Thumb *>(thumbnail)) thumb->remove();
}

// An empty function restores the desktop dialog, so the stored chooser can be called without a
// test.
void TransactionAttachmentsRow::setPdfChooser(PdfChooser chooser) {
    pdfChooser() = chooser ? std::move(chooser) : PdfChooser(desktopPdfChooser);
}

QCoro::Task<std::optional<QString>> TransactionAttachmentsRow::pickAttachment(QWidget *context) {
    QPointer<QWidget> guard(context);
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("attachment-source-sheet"));
    sheet->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 8, 0, 16);
    // The order is part of the protocol: a row's index is the sheet's result, and 0 is tested
    // below as the gallery.
    const QList<std::pair<QString, QString>> choices{{NewTxTexts::fromGallery, QStringLiteral("photo_library")},
                                                     {NewTxTexts::pdfFile, QStringLiteral("picture_as_pdf")}};
    for (int i = 0; i < choices.size(); ++i) {
        ListRow::Options choice;
        choice.leading = AppIcon::named(choices.at(i).second);
        choice.title = choices.at(i).first;
        choice.onTap = [sheet, i] {
            if (GlassModalRoute *route = GlassModalRoute::of(sheet)) route->close(i);
        };
        auto *row = new ListRow(choice);
        row->setObjectName(i == 0 ? QStringLiteral("attachment-gallery") : QStringLiteral("attachment-pdf"));
        column->addWidget(row);
    }
    QCoro::Task<std::optional<int>> shown = showGlassModalBottomSheet<int>(context, sheet);
    const std::optional<int> choice = co_await std::move(shown);
    // Dismissing the sheet gives no choice. The guard covers a context destroyed while the sheet
    // was open, since both pickers need it.
    if (!choice || !guard) co_return std::nullopt;
    if (*choice == 0) {
        QCoro::Task<std::optional<QString>> picked = ImagePicker::instance().pickImage(guard, 0, 100);
        co_return co_await std::move(picked);
    }
    // A copy in the coroutine's own frame keeps the chooser alive through the await, even if
    // setPdfChooser() replaces the shared one meanwhile.
    PdfChooser chooser = pdfChooser();
    QCoro::Task<std::optional<QString>> chosen = chooser(guard);
    co_return co_await std::move(chosen);
}
