/*
 * Lays out a legal document as a scrolling page of glass cards: a header, one numbered card per
 * section and a closing notice. The constructor reads the document once and builds everything from
 * it; the two subclasses only choose the document and set an object name. Wrapped text drives the
 * layout: each card's column raises its minimum height to fit its lines at the current width, and
 * the page declares height-for-width so the scroll area gives it enough room.
 */
#include "features/settings/presentation/screens/legal_document_screen.h"

#include "core/utils/number_format.h"
#include "shared/navigation/app_back_button.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/tessaro_theme_colors.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>

namespace {

// A card's column of texts that asks for the height its wrapped lines take at its width:
// the glass card around it passes on a fixed height, which at a phone's width cut the
// paragraphs and let headings and list items overlap.
class LegalTextColumn : public QWidget {
protected:
    // Narrowing a column so that its text grows from 80 to 160 pixels raises the minimum to 160,
    // and widening it lowers the minimum again. The comparison stops the cycle, as a new minimum
    // can cause another resize. A result of zero or less means there is no usable wrapped height
    // and is ignored.
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        const int wrapped = layout() ? layout()->totalHeightForWidth(width()) : 0;
        if (wrapped > 0 && minimumHeight() != wrapped) setMinimumHeight(wrapped);
    }
};

// Body text without a line limit, shared by the intro, the section paragraphs and the bullet
// texts.
StyledText *paragraph(const QString &text) {
    auto *t = new StyledText(text, kitTextStyle(14, 400, kitMainTextColor(), 1.8));
    t->setMaxLines(0);
    return t;
}

// The small square that carries a section's number.
class NumberBadge : public QWidget {
public:
    // The number is formatted once and kept as text for painting. Since it is painted and not held
    // in a label, the accessible name and role are what let a screen reader announce it.
    explicit NumberBadge(int number) : m_text(formatPersianInt(number)) {
        setFixedSize(28, 28);
        setAccessibleName(m_text);
        KitAccessibility::setRole(this, QAccessible::StaticText);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor wash = QColor::fromRgba(AppPalette::primary);
        // The square uses the primary colour at 12% opacity, so the number drawn later in the full
        // colour stays readable on it.
        wash.setAlphaF(0.12);
        // No pen while the square is filled, or it would get an outline; the pen is set again
        // before the text, which is drawn with it.
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        QFont f = font();
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor::fromRgba(AppPalette::primary));
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// Uses LegalTextColumn as the card's content so that a wrapped title or intro makes the card
// taller instead of being clipped.
QWidget *headerCard(const LegalDocument &d) {
    auto *box = new LegalTextColumn;
    auto *c = new QVBoxLayout(box);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(8);
    auto *title = new StyledText(d.title, kitTextStyle(20, 800, kitMainTextColor()));
    title->setMaxLines(0); // headings wrap at a phone's width instead of losing their end
    c->addWidget(title);
    c->addWidget(new StyledText(QStringLiteral("آخرین بازنگری: ") + d.revised,
                                kitTextStyle(12, 500, QColor::fromRgba(AppPalette::primary))));
    c->addWidget(paragraph(d.intro));
    auto *card = new GlassCard(box, QMargins(20, 20, 20, 20), 20);
    card->setObjectName(QStringLiteral("legalHeader"));
    return card;
}

// The number is shown as given, so the caller passes it counted from one.
QWidget *sectionCard(int number, const LegalSection &s) {
    auto *box = new LegalTextColumn;
    auto *c = new QVBoxLayout(box);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *badge = new NumberBadge(number);
    badge->setObjectName(QStringLiteral("legalNumber"));
    titleRow->addWidget(badge, 0, Qt::AlignVCenter);
    auto *title = new StyledText(s.title, kitTextStyle(15, 700, kitMainTextColor()));
    title->setObjectName(QStringLiteral("legalSectionTitle"));
    title->setMaxLines(0);
    // The stretch gives the title all the width beside the fixed badge, which sets where it wraps.
    titleRow->addWidget(title, 1);
    c->addLayout(titleRow);
    // All paragraphs come before all bullets, whatever their order in the source text; an empty
    // list adds nothing.
    for (const QString &text : s.paragraphs) c->addWidget(paragraph(text));
    for (const QString &text : s.bullets) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *dot = new QWidget;
        // A side of 6 with a corner radius of 3 makes a full circle; changing one without the
        // other loses the round shape.
        dot->setFixedSize(6, 6);
        dot->setStyleSheet(QStringLiteral("background: #0047AB; border-radius: 3px;"));
        // Aligned to the top so the dot stays by the first line when the bullet wraps.
        row->addWidget(dot, 0, Qt::AlignTop);
        row->addSpacing(0);
        auto *text_ = paragraph(text);
        text_->setObjectName(QStringLiteral("legalBullet"));
        row->addWidget(text_, 1);
        c->addLayout(row);
    }
    auto *card = new GlassCard(box, QMargins(18, 16, 18, 16), 20);
    card->setObjectName(QStringLiteral("legalSection"));
    return card;
}

} // namespace

// The document is only read during construction and no reference to it is kept, so the screen does
// not show later changes to it.
LegalDocumentScreen::LegalDocumentScreen(const LegalDocument &document, QWidget *parent) : QWidget(parent) {
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(document.title);
    bar.leading = new AppBackButton();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new GlassAppBar(bar));

    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(BuildContextBreakpoints::pageScrollInsets(40));
    column->setSpacing(12);
    column->addWidget(headerCard(document));
    // Indexes start at 0 and badges at 1, so the first section is numbered 1.
    for (qsizetype i = 0; i < document.sections.size(); ++i)
        column->addWidget(sectionCard(int(i + 1), document.sections[i]));
    auto *footer = new StyledText(LegalDocuments::rightsNotice(),
                                  kitTextStyle(12, 400, TessaroThemeColors::light().textSecondary));
    footer->setObjectName(QStringLiteral("legalFooter"));
    footer->setAlignment(Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(footer);
    // Absorbs leftover height when a document is shorter than the window, keeping the cards
    // together at the top.
    column->addStretch(1);

    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("legalList"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The scroll area sizes its page by the height for its width only when the page says it
    // has one: the texts wrap, so it does.
    auto *page = new ResponsiveContent(list, PageWidth::standard);
    // sizePolicy() returns a copy, so the changed policy has to be set back on the page to take
    // effect.
    QSizePolicy policy = page->sizePolicy();
    policy.setHeightForWidth(true);
    page->setSizePolicy(policy);
    area->setWidget(page);
    layout->addWidget(area, 1);
}

TermsOfServiceScreen::TermsOfServiceScreen(QWidget *parent)
    : LegalDocumentScreen(LegalDocuments::termsOfService(), parent) {
    // Set after the base constructor has built the page, giving this document's screen its own
    // name.
    setObjectName(QStringLiteral("TermsOfServiceScreen"));
}

PrivacyPolicyScreen::PrivacyPolicyScreen(QWidget *parent)
    : LegalDocumentScreen(LegalDocuments::privacyPolicy(), parent) {
    setObjectName(QStringLiteral("PrivacyPolicyScreen"));
}
