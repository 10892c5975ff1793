/*
 * Opens two dialogs on the overlay found from the caller's widget: the bulk import for one
 * customer, and a read-only guide to its format. Both functions return once the dialog is handed
 * to the overlay; no result comes back through them. The guide is put together by buildGuide()
 * from wrapping right-to-left text lines and left-to-right sample boxes, inside a scroll area that
 * moves only vertically.
 */
#include "features/seller/presentation/widgets/transaction_import_dialogs.h"

#include "core/async/detached.h"
#include "core/providers/app_container.h"
#include "features/seller/presentation/import_texts.h"
#include "features/seller/presentation/widgets/add_transaction_dialog.h"
#include "shared/theme/app_colors.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Greatest width of the guide; the import dialog keeps the default options.
constexpr qreal kGuideWidth = 520;

// A sample in its grey box, left to right in 11-point type; long lines scroll sideways
// inside the box, so the guide itself keeps the dialog's width.
QWidget *sampleBox(const QString &text, const QString &key) {
    auto *sample = new QPlainTextEdit(text);
    sample->setObjectName(key);
    sample->setReadOnly(true);
    sample->setLineWrapMode(QPlainTextEdit::NoWrap);
    sample->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sample->setLayoutDirection(Qt::LeftToRight);
    sample->setFrameShape(QFrame::NoFrame);
    QFont font = sample->font();
    font.setPointSizeF(11);
    sample->setFont(font);
    sample->document()->setDocumentMargin(10);
    sample->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #E2E8F0; border-radius: 6px; }"));
    // A text with 12 line breaks has 13 lines. NoWrap makes this count equal to the lines on
    // screen.
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    // The 20 is the document margin of 10 above and below. With 13 lines of 15 and a scroll bar of
    // 15 the box is 195 + 20 + 15 = 230 high; its vertical scroll bar is off, so the height has to
    // hold the whole text.
    sample->setFixedHeight(QFontMetrics(font).lineSpacing() * lines + 20 +
                           sample->horizontalScrollBar()->sizeHint().height());
    sample->setMinimumWidth(0);
    return sample;
}

QLabel *guideLine(const QString &text, qreal size, int weight, const QColor &color) {
    auto *line = new QLabel(text);
    line->setWordWrap(true);
    line->setLayoutDirection(Qt::RightToLeft);
    // In a right-to-left widget Qt mirrors a plain AlignRight to the left; AlignAbsolute keeps it
    // at the right.
    line->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    QFont font = kitTextStyle(size, weight, color).font();
    line->setFont(font);
    // A QFont carries no colour, so the colour is set separately through the palette.
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, color);
    line->setPalette(palette);
    return line;
}

QWidget *buildGuide() {
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(guideLine(ImportTexts::guideIntro, 12, 400, kitMainTextColor()));
    column->addWidget(guideLine(ImportTexts::guideFields, 12, 400, kitSecondaryTextColor()));
    column->addWidget(guideLine(ImportTexts::guideJsonHeading, 14, 400, kitMainTextColor()));
    column->addWidget(sampleBox(ImportTexts::guideJsonSample, QStringLiteral("import-guide-json")));
    column->addWidget(guideLine(ImportTexts::guideCsvHeading, 14, 400, kitMainTextColor()));
    column->addWidget(sampleBox(ImportTexts::guideCsvSample, QStringLiteral("import-guide-csv")));
    auto *scroll = new QScrollArea;
    // Ties the body to the viewport's width, which makes the lines wrap there instead of widening
    // the guide.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    // Keeps a readable part of the guide visible; the rest is reached by scrolling.
    scroll->setMinimumHeight(360);
    return scroll;
}

} // namespace

void showAddTransactionDialog(QWidget *context, const domain::Contact &customer) {
    // The dialog gets the application's shared provider container, so it works on the same
    // providers as other users of that container.
    auto *dialog = new AddTransactionDialog(AppContainer::instance().container, customer);
    OverlayHost::of(context)->openDialog(dialog, GlassDialogOptions{});
}

void showTransactionImportSchemaDialog(QWidget *context) {
    auto *close = new TextActionButton(ImportTexts::guideClose, std::nullopt, 40);
    close->setObjectName(QStringLiteral("import-guide-close"));
    auto *dialog = new GlassAlertDialog(GlassAlertDialog::titleText(ImportTexts::guideTitle), buildGuide(), {close});
    dialog->setObjectName(QStringLiteral("import-guide"));
    QPointer<GlassAlertDialog> guard(dialog);
    // Using the dialog as the connection's context ends the connection with it. The route is
    // looked up at the click, because the dialog is not on the overlay yet at this point.
    QObject::connect(close, &QAbstractButton::clicked, dialog, [guard] {
        if (!guard) return;
        if (GlassModalRoute *route = GlassModalRoute::of(guard)) route->close();
    });
    GlassDialogOptions options;
    options.maxWidth = kGuideWidth;
    OverlayHost::of(context)->openDialog(dialog, options);
}
