/*
 * Draws the top of a customer's page: the identity block, fixed when the header is built, beside a
 * slot for the balance, which changes. ContactHeader listens to the customer's outstanding totals
 * and passes each state to showTotals(), which puts a progress ring, a HeaderLedgerSummary with
 * figures or one with an error hint into the slot. The slot holds one such widget at a time, and
 * summary() finds it by searching the slot's direct children, so a replaced widget has to leave
 * the slot at once. Throughout, the net is debit minus credit: above zero the customer owes.
 */
#include "features/seller/presentation/widgets/contact_detail_header.h"

#include "core/credit/credit_defaults.h"
#include "core/errors/error_messages.h"
#include "core/providers/provider_container.h"
#include "core/utils/number_format.h"
#include "features/seller/presentation/contact_detail_texts.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "shared/theme/app_colors.h"
#include "shared/widgets/counterparty_glass_cover.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QPointer>

#include <cmath>

namespace {

// The opacity is a fraction from 0 to 1, as setAlphaF() expects; 0.18 gives a faint white, 1 a
// solid one.
QColor contactHeaderWhite(qreal opacity) {
    QColor c(Qt::white);
    c.setAlphaF(opacity);
    return c;
}

TextStyle captionStyle(qreal height = 0) {
    TextStyle style = kitTextStyle(12, 400, contactHeaderWhite(0.75), height);
    style.letterSpacing = 0.2;
    return style;
}

// The initial on a white circle at 18 %, with the grade's badge on its bottom-right edge.
class ContactInitialAvatar : public QWidget {
public:
    static constexpr int kRadius = 40;

    ContactInitialAvatar(const domain::Contact &contact, QWidget *parent = nullptr) : QWidget(parent) {
        // A radius of 40 gives a square of 80 by 80, and the same value as corner radius rounds
        // the box into a full circle.
        setFixedSize(2 * kRadius, 2 * kRadius);
        m_circle = new FilledBox(contactHeaderWhite(0.18), kRadius, {}, this);
        m_circle->setGeometry(rect());
        // Trimmed first, so that a leading space does not become the initial: "  Sara" gives "S",
        // and a blank name gives "?".
        const QString name = contact.name.trimmed();
        auto *initial = new StyledText(name.isEmpty() ? QStringLiteral("?") : name.left(1),
                                       kitTextStyle(28, 700, Qt::white), m_circle);
        initial->setObjectName(QStringLiteral("contactInitial"));
        initial->setAlignment(Qt::AlignCenter);
        m_circle->row()->addWidget(initial, 1, Qt::AlignCenter);
        if (contact.hasCredit()) {
            // The grade is dereferenced without a check of its own; hasCredit() above is what
            // vouches for it.
            const QString grade = contact.creditGrade->trimmed();
            m_badge = new FilledBox(AppColors::gradeColor(grade), 8, QMargins(5, 2, 5, 2), this);
            m_badge->setBorder(QColor(Qt::white));
            m_badge->setObjectName(QStringLiteral("contactGradeBadge"));
            m_badge->row()->addWidget(new StyledText(grade, kitTextStyle(10, 700, Qt::white)));
            // The badge is in no layout, so it must be sized by hand before its place can be
            // worked out from its size. A badge of 24 by 18 on the 80 by 80 avatar lands at (56,
            // 62).
            m_badge->adjustSize();
            // The badge's outer corner sits on the circle's bottom-right edge.
            m_badge->move(width() - m_badge->width(), height() - m_badge->height());
            m_badge->raise();
        }
    }

private:
    FilledBox *m_circle;
    FilledBox *m_badge = nullptr;
};

// An amount of the breakdown: 132 wide where there is room, so that the rows' labels line
// up; on a narrow header it gives way, scaled down whole if it must.
class BreakdownAmount : public StyledText {
public:
    using StyledText::StyledText;
    // Only the width is fixed; the height still follows the text, so the row fits the font.
    QSize sizeHint() const override { return QSize(132, StyledText::sizeHint().height()); }
};

// The summary's column, bottom-aligned, opening with the net figure's caption and 2 px.
QVBoxLayout *captionColumn(QWidget *summary) {
    auto *column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    auto *caption = new StyledText(ContactDetailTexts::netCaption, captionStyle());
    caption->setAlignment(Qt::AlignTrailing);
    caption->setMaxLines(2);
    column->addWidget(caption);
    column->addSpacing(2);
    return column;
}

} // namespace

// ---- the balance summary -------------------------------------------------------------------

HeaderLedgerSummary::HeaderLedgerSummary(QWidget *parent) : QWidget(parent) {
    // Sets the name alone. The constructor with totals and unknown() both start from here and then
    // build their own column.
    setObjectName(QStringLiteral("headerLedgerSummary"));
}

// The net is shown without a sign, so colour and accessible name carry the side: 500 debit and 200
// credit show 300 in red, while 200 and 500 show the same 300 in green.
HeaderLedgerSummary::HeaderLedgerSummary(double totalDebit, double totalCredit, QWidget *parent)
    : HeaderLedgerSummary(parent) {
    const double net = totalDebit - totalCredit;
    QVBoxLayout *column = captionColumn(this);
    m_net = new StyledText(formatAmount(std::abs(net)) + QLatin1Char(' ') + ContactDetailTexts::toman,
                           kitTextStyle(22, 700, netColor(net), 1.2));
    m_net->setObjectName(QStringLiteral("headerNet"));
    m_net->setAlignment(Qt::AlignTrailing);
    m_net->setScaleDownToFit(true);
    // The colour alone says who owes: a screen reader hears the side in words.
    if (net != 0)
        m_net->setAccessibleName(m_net->text() + QLatin1Char(' ') +
                                 (net > 0 ? ContactDetailTexts::netDebtor : ContactDetailTexts::netCreditor));
    column->addWidget(m_net);
    // One positive total is enough to show both rows. With 500 on each side the net is 0, yet the
    // rows still tell that there were transactions; with both at zero only the net remains.
    if (totalDebit > 0 || totalCredit > 0) {
        column->addSpacing(8);
        m_debitRow =
            breakdownRow(ContactDetailTexts::debitRow, formatAmount(totalDebit), QStringLiteral("headerDebitRow"));
        column->addWidget(m_debitRow);
        column->addSpacing(2);
        m_creditRow =
            breakdownRow(ContactDetailTexts::creditRow, formatAmount(totalCredit), QStringLiteral("headerCreditRow"));
        column->addWidget(m_creditRow);
    }
}

// For totals that could not be read. It shows a placeholder instead of 0, which would look like a
// settled account, and puts the hint where the breakdown rows would be.
HeaderLedgerSummary *HeaderLedgerSummary::unknown(const QString &hint, QWidget *parent) {
    auto *summary = new HeaderLedgerSummary(parent);
    QVBoxLayout *column = captionColumn(summary);
    summary->m_net =
        new StyledText(ContactDetailTexts::unknownAmount, kitTextStyle(22, 700, contactHeaderWhite(0.7), 1.2));
    summary->m_net->setObjectName(QStringLiteral("headerNet"));
    summary->m_net->setAlignment(Qt::AlignTrailing);
    column->addWidget(summary->m_net);
    column->addSpacing(4);
    auto *hintText = new StyledText(hint, captionStyle(1.35));
    hintText->setObjectName(QStringLiteral("headerTotalsError"));
    hintText->setAlignment(Qt::AlignTrailing);
    hintText->setMaxLines(2);
    column->addWidget(hintText);
    return summary;
}

// Red for a customer who owes, green for one in credit, and a dimmed white at exactly zero, which
// belongs to neither side.
QColor HeaderLedgerSummary::netColor(double net) {
    if (net > 0) return QColor::fromRgba(0xFFE74C3C);
    if (net < 0) return QColor::fromRgba(0xFF22C55E);
    return contactHeaderWhite(0.7);
}

// The given name goes on the row itself, while the amount inside is called "value" in both rows,
// so look it up from its row and not from the summary.
QWidget *HeaderLedgerSummary::breakdownRow(const QString &label, const QString &value, const QString &name) {
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto *labelText = new StyledText(label, captionStyle(1.35));
    labelText->setMaxLines(1);
    labelText->setElide(true);
    labelText->setAlignment(Qt::AlignRight);
    // The label may not shrink below its own text, so on a narrow header the amount gives way
    // first.
    labelText->setMinimumWidth(labelText->sizeHint().width());
    auto *valueText = new BreakdownAmount(value, captionStyle(1.35));
    valueText->setObjectName(QStringLiteral("value"));
    // Left-to-right keeps the digits and separators in order on a right-to-left page.
    // AlignAbsolute stops Qt from mirroring the alignment there, so the amounts of both rows end
    // at the same right edge.
    valueText->setTextDirection(Qt::LeftToRight);
    valueText->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    valueText->setScaleDownToFit(true);
    h->addStretch(1);
    h->addWidget(labelText);
    h->addWidget(valueText);
    return row;
}

// ---- the header ------------------------------------------------------------------------------

QString ContactHeader::contactCreditLabel(const domain::Contact &contact) {
    if (!contact.hasCredit()) return ContactDetailTexts::noCredit;
    const CreditDefaults::Effective effective =
        CreditDefaults::effective(contact.creditScore.value_or(0), *contact.creditGrade);
    return effective.grade + QStringLiteral(" (") + formatPersianInt(effective.score) + QLatin1Char(')');
}

ContactHeader::ContactHeader(ProviderContainer *container, const domain::Contact &contact, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("contactHeader"));
    // The identity block: avatar, 16, then name and credit at most 240 wide.
    auto *identity = new QWidget;
    identity->setObjectName(QStringLiteral("contactIdentity"));
    auto *row = new QHBoxLayout(identity);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(new ContactInitialAvatar(contact), 0, Qt::AlignTop);
    auto *texts = new QWidget;
    texts->setMaximumWidth(240);
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_name = new StyledText(contact.name, kitTextStyle(20, 700, Qt::white, 1.15));
    m_name->setObjectName(QStringLiteral("contactName"));
    m_name->setMaxLines(2);
    m_name->setElide(true);
    // The name keeps its words on one line where it fits in the column's 240.
    m_name->setMinimumWidth(qMin(240, m_name->sizeHint().width()));
    column->addWidget(m_name);
    column->addSpacing(6);
    column->addWidget(
        new StyledText(ContactDetailTexts::creditCaption, kitTextStyle(12, 400, contactHeaderWhite(0.7))));
    m_creditLine =
        new StyledText(contactCreditLabel(contact),
                       kitTextStyle(13, 600, contact.hasCredit() ? QColor(Qt::white) : contactHeaderWhite(0.6)));
    m_creditLine->setObjectName(QStringLiteral("contactCreditLine"));
    m_creditLine->setMaxLines(3);
    column->addWidget(m_creditLine);
    column->addStretch(1);
    row->addWidget(texts, 1);

    m_summarySlot = new QWidget;
    m_summarySlot->setObjectName(QStringLiteral("contactSummarySlot"));
    // Room for the whole summary from the start: the cover lays its header out by the first
    // size it gives, before the totals arrive.
    m_summarySlot->setMinimumHeight(104);
    auto *slot = new QVBoxLayout(m_summarySlot);
    slot->setContentsMargins(0, 0, 0, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CounterpartyHeaderRow(m_summarySlot, identity));

    // Without a container nothing feeds the slot: it stays empty while the identity block still
    // shows.
    if (container)
        container->listen(
            contactOutstandingProvider(contact.hashId), this,
            [this](const AsyncValue<LedgerTotals> &value) { showTotals(value); }, true);
}

// Null until the first totals or error arrive, as the ring is no HeaderLedgerSummary. showTotals()
// uses this to learn whether there is already something worth keeping.
HeaderLedgerSummary *ContactHeader::summary() const {
    return m_summarySlot->findChild<HeaderLedgerSummary *>(QString(), Qt::FindDirectChildrenOnly);
}

// An error is looked at first and replaces figures already shown. The two early returns leave the
// slot untouched; past them, next is set and takes the place of whatever the slot holds.
void ContactHeader::showTotals(const AsyncValue<LedgerTotals> &value) {
    QWidget *next = nullptr;
    bool ring = false;
    if (value.hasError()) {
        next = HeaderLedgerSummary::unknown(userFacingErrorMessage(value.error()));
    } else if (value.hasValue()) {
        // If only the ring is showing, the earlier value is used at once instead of waiting for
        // the new one.
        if (value.isReloading() && summary()) return; // the last figures stay while read again
        next = new HeaderLedgerSummary(value.value()->totalDebit, value.value()->totalCredit);
    } else {
        // Still loading and without a value: a summary or a ring already in place stays, so
        // repeated loading states do not restart the ring.
        if (summary() || m_summarySlot->findChild<QWidget *>(QStringLiteral("contactSummaryLoading"))) return;
        next = new ProgressRing(contactHeaderWhite(0.54), 24);
        next->setObjectName(QStringLiteral("contactSummaryLoading"));
        ring = true;
    }
    QLayout *slot = m_summarySlot->layout();
    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately.
    while (QLayoutItem *item = slot->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
            // deleteLater() leaves the widget alive until the event loop runs again; without a
            // parent it is no longer found by summary() or by the search for the ring in the
            // meantime.
            w->setParent(nullptr);
        }
        delete item;
    }
    // The ring keeps its own size in the bottom-left corner. A summary gets no alignment, so it
    // fills the slot and its leading stretch can push the figures to the bottom. The cast holds
    // because the constructor gave the slot a QVBoxLayout.
    static_cast<QVBoxLayout *>(slot)->addWidget(next, 0, ring ? Qt::AlignLeft | Qt::AlignBottom : Qt::Alignment());
}
