/*
 * Shows one transaction as a scrolling page and lets the viewer act on it. A notifier, held as
 * m_flow, owns the data and does the work; the page only draws its state and turns presses into
 * calls on it. Each change of that state goes to render, which refreshes the busy marks and builds
 * a new body only when the read counter has moved. Actions run detached, many after a yes/no
 * dialog, and hold the page through a QPointer because it may close before they end. Results come
 * back as signals for notices, closing the page or opening the reminder sheet.
 */
#include "features/seller/presentation/screens/transaction_detail_screen.h"

#include "core/async/detached.h"
#include "core/domain/balance_perspective.h"
#include "core/domain/iranian_banks.h"
#include "core/ledger/ledger_arithmetic.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "features/seller/presentation/screens/installment_detail_screen.h"
#include "shared/navigation/router.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/action_button_stack.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/bank_icon.h"
#include "shared/widgets/block_layout.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_confirm_dialog.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/installment_payment_sheet.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/page_auto_sync.h"
#include "shared/widgets/payment_attachments.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The switch has no default, so a compiler can warn when a status is added and not handled here. A
// dispute and a requested deletion share the same red.
QColor statusColor(TransactionStatus status) {
    switch (status) {
    case TransactionStatus::pending: return QColor::fromRgba(0xFF6B7280);
    case TransactionStatus::queued: return QColor::fromRgba(0xFFF59E0B);
    case TransactionStatus::synced: return QColor::fromRgba(0xFF0047AB);
    case TransactionStatus::confirmed: return QColor::fromRgba(0xFF22C55E);
    case TransactionStatus::disputed:
    case TransactionStatus::deletionRequested: return QColor::fromRgba(0xFFE74C3C);
    }
    // Reached only by a value outside the cases above; it falls back to the grey of a pending
    // transaction.
    return QColor::fromRgba(0xFF6B7280);
}

// The description, the line items and the payments' details come from the server and from
// the other side of the sale: shown as they are, never read as markup.
QLabel *transactionDetailText(const QString &value, const QString &style = {}) {
    QLabel *label = plainLabel(value);
    // Wrapping is on for every text made here; a caller that needs a single line turns it off
    // again, as the status chip does.
    label->setWordWrap(true);
    if (!style.isEmpty()) label->setStyleSheet(style);
    alignToReadingSide(label);
    return label;
}

// The status as this page names it.
QString pageStatusLabel(TransactionStatus status) {
    switch (status) {
    case TransactionStatus::pending: return QStringLiteral("در انتظار");
    case TransactionStatus::queued: return QStringLiteral("در صف");
    case TransactionStatus::synced: return QStringLiteral("همگام‌شده");
    case TransactionStatus::confirmed: return QStringLiteral("تأیید شده");
    case TransactionStatus::disputed: return QStringLiteral("مغایرت");
    case TransactionStatus::deletionRequested: return QStringLiteral("در انتظار تأیید حذف");
    }
    // A status without a case gives a null string, so the chip would be drawn without text.
    return {};
}

// Each declaration ends with a semicolon so that callers can append more, as the amount and the
// chip do. Red 0xFFE74C3C in bold gives "color: #e74c3c; font-weight: bold;". QColor::name() drops
// the alpha, so the text colour comes out opaque.
QString colourStyle(const QColor &c, bool bold = false) {
    return QStringLiteral("color: %1;%2").arg(c.name(), bold ? QStringLiteral(" font-weight: bold;") : QString());
}

// The stretch factors 2 and 3 give the caption two fifths of the width and the value three fifths,
// which lines up the columns of rows stacked in one card.
QWidget *detailRow(const QString &label, const QString &value) {
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 6);
    h->addWidget(transactionDetailText(label), 2);
    h->addWidget(transactionDetailText(value, QStringLiteral("font-weight: 500;")), 3);
    return row;
}

// A payment on an installment's tile: the bank, the method and the tracking number, its
// figures in Persian digits as every number the page shows. A part the payment lacks (no
// bank, no tracking number) is left out with its separator.
QString paymentLine(const QString &bank, const InstallmentPaymentRecord &payment) {
    // With a bank and a method but an empty tracking number the result is "bank · method", with no
    // trailing separator. Trimming serves only the test for emptiness; a part that passes is added
    // as it came.
    QStringList parts;
    for (const QString &part :
         {bank, paymentMethodLabel(payment.paymentMethod), toPersianNumeral(payment.trackingNumber)})
        if (!part.trimmed().isEmpty()) parts << part;
    return parts.join(QStringLiteral(" · "));
}

// One installment per number, in ascending order of number.
QList<Installment> byNumber(const QList<Installment> &installments) {
    // The map sorts by number and the contains test lets the first entry of a number win: 2, 1, 2
    // becomes 1 and the first 2. The tiles rely on this, since their object names and review keys
    // are built from the number.
    QMap<int, Installment> out;
    for (const Installment &i : installments)
        if (!out.contains(i.number)) out.insert(i.number, i);
    return out.values();
}

} // namespace

namespace {

// A free coroutine with the QPointer as a value parameter: the copy lives in the coroutine's own
// frame, so it does not depend on the lambda that started it. A page already gone makes this a
// no-op.
QCoro::Task<void> reloadShownTransaction(QPointer<TransactionDetailScreen> page) {
    if (page) co_await page->reload();
}

// The same guard for the pull gesture; the task is handed to PullToRefresh, so the gesture can
// follow the refresh to its end.
QCoro::Task<void> refreshShownTransaction(QPointer<TransactionDetailScreen> page) {
    if (page) co_await page->refresh();
}

} // namespace

TransactionDetailScreen::TransactionDetailScreen(qint64 id, QString counterpartyHash,
                                                 std::optional<Transaction> handedOver, bool sellerView,
                                                 std::optional<QString> viewerHash, RepoSource repo,
                                                 SmsReminderSheet::Sender smsSender, QWidget *parent)
    : QWidget(parent), m_flow(std::make_shared<TransactionDetailNotifier>(std::move(repo))),
      m_smsSender(std::move(smsSender)) {
    // The notifier gets its transaction before any widget is made, because the first rebuild below
    // already reads its state. A transaction handed over by the caller can then be shown without
    // waiting for the read.
    m_flow->start(id, counterpartyHash, std::move(handedOver), sellerView, std::move(viewerHash));
    setObjectName(QStringLiteral("transaction-detail"));
    auto *outer = columnLayout(this);
    // The invoice and the receipt of the shown transaction, side by side in the bar.
    QPointer<TransactionDetailScreen> self(this);
    // Kept as a member because rebuild hides both buttons together while there is no transaction
    // to make a document from.
    m_documents = new QWidget;
    auto *documents = rowLayout(m_documents);
    const QColor ink = QColor::fromRgba(0xFF0F1B33);
    // One loop makes both buttons, the invoice first; the flag is captured by value, so each
    // handler keeps its own kind of document.
    for (const bool invoice : {true, false}) {
        auto *button = new CompactIconButton(
            AppIcon::named(invoice ? QStringLiteral("description") : QStringLiteral("receipt_long")),
            invoice ? TxDetailTexts::invoiceTip : TxDetailTexts::receiptTip, 24, ink, [self, invoice] {
                if (self) runDetached(self->shareDocument(invoice), QStringLiteral("transaction document"));
            });
        button->setObjectName(invoice ? QStringLiteral("tx-invoice") : QStringLiteral("tx-receipt"));
        documents->addWidget(button);
    }
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(TxDetailTexts::title);
    bar.actions = QList<QWidget *>{m_documents};
    outer->addWidget(new GlassAppBar(bar));

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("tx-detail-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    m_layout = new QVBoxLayout(inner);
    m_layout->setContentsMargins(0, 16, 0, 16);
    scroll->setWidget(new ResponsiveContent(inner, PageWidth::standard));
    contentLayout->addWidget(scroll, 1);
    new PullToRefresh(scroll, this, [self] { return refreshShownTransaction(self); });
    // Transaction 42 gets the key "tx.42". The statusSaved handler below builds the same string to
    // reset it, so the two must be changed together.
    outer->addWidget(new PageAutoSync(content, QStringLiteral("tx.") + QString::number(id)), 1);

    // The skeleton and the message stay in this layout for the page's whole life and are only
    // shown or hidden. The body is the part that is replaced, appended below them on each rebuild.
    m_skeleton = new SkeletonDetailPage;
    m_layout->addWidget(m_skeleton);
    m_message = transactionDetailText({});
    m_message->setObjectName(QStringLiteral("tx-detail-message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_layout->addWidget(m_message);

    // The signals are connected before the first reload starts, so that nothing the notifier emits
    // during that read is missed.
    TransactionDetailNotifier *flow = m_flow.get();
    connect(flow, &NotifierBase::changed, this, &TransactionDetailScreen::render);
    // An invalid colour means the notice has no tint of its own, and the snack bar is then called
    // without one to use its default.
    connect(flow, &TransactionDetailNotifier::notice, this, [this](const QString &text, const QColor &tint) {
        if (tint.isValid())
            showSnackBar(this, text, tint);
        else
            showSnackBar(this, text);
    });
    // Captures only the id, which is all the key needs.
    connect(flow, &TransactionDetailNotifier::statusSaved, this,
            [id] { PageAutoSync::resetPageKey(QStringLiteral("tx.") + QString::number(id)); });
    connect(flow, &TransactionDetailNotifier::leave, this, &TransactionDetailScreen::closePage);
    connect(flow, &TransactionDetailNotifier::smsReminderReady, this, &TransactionDetailScreen::openSmsReminder);
    // Draws the state as it stands, either the transaction handed over or the skeleton, so the
    // page has content before the read answers.
    rebuild();
    runDetached(reload(), QStringLiteral("transaction detail"));
    // The container is optional. Without one the page still loads and can be refreshed by hand,
    // but it is not bound to silent syncs.
    if (ProviderContainer *container = AppContainer::instance().container)
        bindSilentSyncGeneration(*container, this, [self] { return reloadShownTransaction(self); });
}

TransactionDetailScreen::~TransactionDetailScreen() {
    // Answers still to come belong to a page that is gone.
    disconnect(m_flow.get(), nullptr, this, nullptr);
    // The notifier is shared: an open payment sheet holds a reference of its own, so dropping
    // m_flow here need not destroy it. It is therefore told explicitly that its page has ended.
    m_flow->dispose();
}

// isHidden() reports whether the label itself was hidden, where isVisible() would also be false
// while the page is not on screen. The text can thus be read before the page is shown.
QString TransactionDetailScreen::message() const { return m_message->isHidden() ? QString() : m_message->text(); }

QCoro::Task<void> TransactionDetailScreen::reload() { return m_flow->reload(); }

QCoro::Task<void> TransactionDetailScreen::refresh() { return m_flow->refresh(); }

QCoro::Task<void> TransactionDetailScreen::shareDocument(bool invoice) { return m_flow->shareDocument(invoice); }

// Runs on every change of the notifier. When an action merely starts or ends, the read counter
// stays the same, say 3 against a shown 3, and the existing buttons are updated in place, which
// keeps the widgets and the scroll position. A counter of 4 means new data and a new body.
void TransactionDetailScreen::render() {
    const TransactionDetailState &s = m_flow->state();
    showBusyActions(s.busy);
    if (s.reads != m_shownReads) rebuild();
}

void TransactionDetailScreen::rebuild() {
    const TransactionDetailState &s = m_flow->state();
    // Recorded before anything is drawn, so a later change with the same count does not build the
    // body a second time.
    m_shownReads = s.reads;
    if (m_body) {
        m_body->hide();
        m_body->setParent(nullptr); // out of the tree at once; deleted once its events are done
        m_body->deleteLater();
        m_body = nullptr;
    }
    const std::optional<Transaction> tx = s.shown();
    m_documents->setVisible(tx.has_value());
    // There are three exclusive views. A transaction to show wins, even before the first read has
    // ended; with none, a finished read shows its message; before that the skeleton stands in.
    m_skeleton->setVisible(!tx && !s.readOnce);
    if (tx) {
        m_message->hide();
        m_body = buildBody(*tx);
        m_layout->addWidget(m_body);
    } else if (s.readOnce) {
        m_message->setText(s.message());
        m_message->show();
    } else {
        m_message->hide(); // first load: the skeleton's place
    }
    // Emitted once the new widgets are in place. The first emission comes from the constructor,
    // before a caller has the page to connect to.
    Q_EMIT rebuilt();
}

namespace {

// An empty name leaves the card unnamed and an empty onTap gives it no tap handler, as with the
// facts and the line items.
QWidget *card(QWidget *content, const QString &objectName = {}, std::function<void()> onTap = {}) {
    GlassMaterialCard::Options look;
    look.padding = QMargins(16, 10, 16, 10);
    look.radius = 20;
    look.onTap = std::move(onTap);
    auto *c = new GlassMaterialCard(content, look);
    if (!objectName.isEmpty()) c->setObjectName(objectName);
    return c;
}

// The rule is tied to the object name because QLabel derives from QFrame: a plain QFrame selector
// would draw the border around each label inside as well. The name must therefore be usable in a
// style sheet selector. Alpha 20 of 255 gives a fill of about 8% and 64 a border of about 25%.
QWidget *tinted(QWidget *content, const QColor &colour, const QString &objectName) {
    auto *box = new QFrame;
    box->setObjectName(objectName);
    box->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: rgba(%2, %3, %4, 20); border: 1px solid rgba(%2, %3, %4, 64); "
                       "border-radius: 16px; }")
            .arg(objectName)
            .arg(colour.red())
            .arg(colour.green())
            .arg(colour.blue()));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(16, 16, 16, 16);
    v->addWidget(content);
    return box;
}

// rowBlock sets h to the new row's layout, so it has to run before anything is added. The icon is
// aligned to the top to stay beside the first line when the text wraps.
QWidget *iconBeside(const QString &icon, const QColor &colour, QWidget *content) {
    QHBoxLayout *h = nullptr;
    auto *row = rowBlock(h, 10);
    h->addWidget(new IconView(AppIcon::named(icon), 22, colour), 0, Qt::AlignTop);
    h->addWidget(content, 1);
    return row;
}

} // namespace

// Builds a complete new widget tree from one transaction and returns it without a parent; rebuild
// places it in the page's layout. Nothing in it is updated later except the busy marks of the
// actions, so any other change needs another rebuild.
QWidget *TransactionDetailScreen::buildBody(const Transaction &tx) {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("tx-detail-body"));
    auto *v = columnLayout(body, 14);
    const bool sellerView = m_flow->state().sellerView;
    const BalancePerspective perspective = sellerView ? BalancePerspective::seller : BalancePerspective::buyer;
    const QColor side = BalancePerspectiveX::sideColor(perspective, tx);

    // The amount box in the side's colour.
    const double amount = transactionEffectiveAmount(tx);
    auto *heroContent = new QWidget;
    auto *heroColumn = new QVBoxLayout(heroContent);
    heroColumn->setContentsMargins(0, 0, 0, 0);
    // Both downward variants map to the same arrow, and every other icon of the perspective is
    // drawn as the upward one.
    const LedgerListIcon arrow = BalancePerspectiveX::listIcon(perspective, tx);
    const bool down = arrow == LedgerListIcon::arrowDownward || arrow == LedgerListIcon::arrowDownwardRounded;
    heroColumn->addWidget(
        new IconView(AppIcon::named(down ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward")), 32,
                     side),
        0, Qt::AlignHCenter);
    auto *hero = transactionDetailText(withToman(formatAmount(amount)),
                                       colourStyle(side, true) + QStringLiteral(" font-size: 24px;"));
    hero->setObjectName(QStringLiteral("tx-amount"));
    hero->setAlignment(Qt::AlignCenter);
    heroColumn->addWidget(hero);
    // The cast drops any fraction, so 1500.75 is spelled out as 1500.
    auto *words = transactionDetailText(amountToWords(qint64(amount)));
    words->setObjectName(QStringLiteral("tx-amount-words"));
    words->setAlignment(Qt::AlignCenter);
    heroColumn->addWidget(words);
    v->addWidget(tinted(heroContent, side, QStringLiteral("tx-amount-hero")));

    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(
        new IconView(AppIcon::named(QStringLiteral("info_outline")), 18, QColor::fromRgba(0xFF6B7280)));
    statusRow->addWidget(transactionDetailText(TxDetailTexts::statusPrefix));
    const QColor statusTint = statusColor(tx.status);
    auto *chip = transactionDetailText(pageStatusLabel(tx.status), colourStyle(statusTint, true));
    chip->setObjectName(QStringLiteral("tx-status"));
    // Appended to the existing sheet, because setStyleSheet replaces the whole text and the colour
    // and bold set above would be lost. Each of %1 to %3 occurs twice, and one arg() call fills
    // both places.
    chip->setStyleSheet(chip->styleSheet() +
                        QStringLiteral(" background: rgba(%1, %2, %3, 26); border: 1px solid rgba(%1, %2, %3, 77);"
                                       " border-radius: 10px; padding: 2px 10px;")
                            .arg(statusTint.red())
                            .arg(statusTint.green())
                            .arg(statusTint.blue()));
    // Undoes the wrapping set by transactionDetailText, so the chip stays a single-line pill.
    chip->setWordWrap(false);
    statusRow->addWidget(chip);
    statusRow->addStretch();
    v->addLayout(statusRow);

    // The local calendar day of the stored instant.
    auto *facts = new QWidget;
    auto *factRows = new QVBoxLayout(facts);
    factRows->setContentsMargins(0, 0, 0, 0);
    // Without the conversion the day could be wrong: 21:00 UTC is already 00:30 of the next day at
    // an offset of +03:30.
    factRows->addWidget(
        detailRow(TxDetailTexts::dateLabel, formatJalali(JalaliDate::fromDateTime(tx.transactionDate.toLocalTime()))));
    factRows->addWidget(detailDivider());
    factRows->addWidget(detailRow(TxDetailTexts::kindLabel, BalancePerspectiveX::rolePrefix(perspective, tx)));
    factRows->addWidget(detailDivider());
    factRows->addWidget(detailRow(TxDetailTexts::businessLabel, tx.businessTypeLabel()));
    // A caption shows only with its value.
    if (tx.description && !tx.description->trimmed().isEmpty()) {
        // The divider is added together with the optional row, so a card without a description
        // does not end in a stray line.
        factRows->addWidget(detailDivider());
        factRows->addWidget(detailRow(TxDetailTexts::noteLabel, *tx.description));
    }
    v->addWidget(card(facts, QStringLiteral("tx-facts")));

    // Only a sale of goods has this section; there, an empty list gets a sentence in place of the
    // rows.
    if (tx.businessType == TransactionBusinessType::goods) {
        v->addWidget(transactionDetailText(TxDetailTexts::lineItemsTitle, QStringLiteral("font-weight: bold;")));
        auto *items = new QWidget;
        auto *itemRows = new QVBoxLayout(items);
        itemRows->setContentsMargins(0, 0, 0, 0);
        if (tx.lineItems.isEmpty()) itemRows->addWidget(transactionDetailText(TxDetailTexts::noLineItems));
        for (qsizetype i = 0; i < tx.lineItems.size(); ++i) {
            const TransactionLineItem &item = tx.lineItems.at(i);
            QStringList lines;
            if (item.variation && !item.variation->isEmpty())
                lines << TxDetailTexts::variationPrefix + QStringLiteral(": ") + *item.variation;
            // Shows the count and the price of one unit, not their product: 3 pieces at 20 appear
            // as 3 and 20.
            lines << QStringLiteral("تعداد: ") + formatPersianInt(item.quantity) + QStringLiteral(" — واحد: ") +
                         withToman(formatAmount(item.unitPrice));
            itemRows->addWidget(transactionDetailText(item.title, QStringLiteral("font-weight: 500;")));
            itemRows->addWidget(transactionDetailText(lines.join(QLatin1Char('\n')),
                                                      QStringLiteral("font-size: 12px; color: #6B7280;")));
            // Dividers go between items only, so three items get two.
            if (i + 1 < tx.lineItems.size()) itemRows->addWidget(detailDivider());
        }
        v->addWidget(card(items, QStringLiteral("tx-line-items")));
    }

    v->addWidget(transactionDetailText(TxDetailTexts::installmentsTitle, QStringLiteral("font-weight: bold;")));
    // Sorted and reduced to one per number before any tile is made. The heading above stays even
    // when there are none, followed by a sentence saying so.
    const QList<Installment> installments = byNumber(tx.installments);
    if (installments.isEmpty()) v->addWidget(transactionDetailText(TxDetailTexts::noInstallments));
    for (const Installment &inst : installments) addInstallmentRow(v, tx, inst);

    // Both sides see the banner while a deletion awaits an answer, each with its own wording. The
    // same status also takes recording a payment off the tiles.
    if (tx.status == TransactionStatus::deletionRequested) {
        const QColor red = QColor::fromRgba(0xFFE74C3C);
        auto *bannerText = transactionDetailText(
            sellerView ? TxDetailTexts::sellerDeletionBanner : TxDetailTexts::buyerDeletionBanner, colourStyle(red));
        v->addWidget(tinted(iconBeside(QStringLiteral("warning_amber"), red, bannerText), red,
                            QStringLiteral("tx-deletion-banner")));
    }
    addActions(v, tx);
    v->addStretch();
    return body;
}

// Adds one installment as a card and, when its payment can be answered, a row of two buttons below
// it. The handlers outlive this call, so they copy the number, amount, location or installment
// they need and do not refer to tx or inst.
void TransactionDetailScreen::addInstallmentRow(QVBoxLayout *layout, const Transaction &tx, const Installment &inst) {
    QPointer<TransactionDetailScreen> self(this);
    const bool deletionPending = tx.status == TransactionStatus::deletionRequested;
    QList<InstallmentPaymentRecord> payments;
    // Payments are tied to an installment by its number alone and keep the order they have in the
    // transaction.
    for (const InstallmentPaymentRecord &p : tx.payments)
        if (p.installmentNumber == inst.number) payments << p;
    // Open means a payment can still be declared. An overdue installment counts as open; one that
    // is paid or awaits approval does not.
    const bool open = inst.status != InstallmentStatus::paid && inst.status != InstallmentStatus::awaitingApproval;
    const bool sellerView = m_flow->state().sellerView;
    // Decides two things below: whether the payments are listed with logos and receipts, and
    // whether the reject and confirm buttons appear.
    const bool canReview = canAnswerInstallmentPayment(inst, payments, sellerView, deletionPending);

    auto *tile = new QWidget;
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    // Green for paid, red for overdue and blue for everything else, including an installment that
    // awaits approval.
    const QColor colour = inst.status == InstallmentStatus::paid      ? QColor::fromRgba(0xFF22C55E)
                          : inst.status == InstallmentStatus::overdue ? QColor::fromRgba(0xFFE74C3C)
                                                                      : QColor::fromRgba(0xFF0047AB);
    head->addWidget(
        new IconView(AppIcon::named(inst.status == InstallmentStatus::paid ? QStringLiteral("check_circle")
                                                                           : QStringLiteral("radio_button_unchecked")),
                     24, colour),
        0, Qt::AlignTop);
    const QString title = QStringLiteral("قسط ") + formatPersianInt(inst.number) + QStringLiteral(" — ") +
                          withToman(formatAmount(inst.amount));
    const QString due = TxDetailTexts::dueLabel + QStringLiteral(": ") +
                        formatJalali(JalaliDate::fromDateTime(inst.dueDate.toLocalTime()));
    QStringList lines{title, due, inst.statusLabel()};
    // Tells the seller that the other side has not declared a payment yet. It applies only to a
    // credit transaction with no deletion pending, and goes away once a payment with this number
    // exists.
    if (sellerView && !deletionPending && tx.type == TransactionType::credit && open && payments.isEmpty())
        lines << TxDetailTexts::awaitingDeclaration;
    // Outside a review, one line per payment of a declared or paid installment: bank,
    // method and tracking number (the review lists them with the banks' logos).
    if (!canReview && !open)
        for (const InstallmentPaymentRecord &p : std::as_const(payments)) {
            // A code that is not in the list gives an empty name here, which paymentLine leaves
            // out; the review below shows the code itself.
            const std::optional<BankInfo> bank = IranianBanks::byCode(p.bankCode);
            lines << paymentLine(bank ? bank->name : QString(), p);
        }
    auto *row = transactionDetailText(lines.join(QLatin1Char('\n')));
    row->setObjectName(QStringLiteral("tx-installment-%1").arg(inst.number));
    head->addWidget(row, 1);
    // The end of the tile has one of three things: a check for a paid installment, the record
    // button when the seller can enter a payment, or a chevron for the rest.
    if (inst.status == InstallmentStatus::paid) {
        head->addWidget(new IconView(AppIcon::named(QStringLiteral("check")), 22, QColor::fromRgba(0xFF22C55E)));
    } else if (sellerView && !deletionPending && open && payments.isEmpty()) {
        auto *record = new AppButton({.label = InstallmentDetailTexts::recordPayment,
                                      .tooltip = std::nullopt,
                                      .onPressed = {},
                                      .variant = AppButtonVariant::text,
                                      .loading = false,
                                      .icon = std::nullopt});
        record->setObjectName(QStringLiteral("record_payment_%1").arg(inst.number));
        record->setMaximumWidth(120);
        // Plain copies for the handler, since inst is a reference into a list that is gone once
        // the body is built.
        const int number = inst.number;
        const double amount = inst.amount;
        // No test of self is needed here: openPaymentSheet takes the QPointer and checks it first.
        record->setOnPressed([self, number, amount] {
            runDetached(openPaymentSheet(self, number, amount), QStringLiteral("installment payment"));
        });
        head->addWidget(record, 0, Qt::AlignVCenter);
    } else {
        head->addWidget(new IconView(AppIcon::named(QStringLiteral("chevron_left")), 22, QColor::fromRgba(0xFF6B7280)));
    }
    column->addLayout(head);

    // The payments under review: each bank's logo with its name, method and tracking number,
    // and the receipts sent with it.
    if (canReview && !payments.isEmpty()) {
        for (const InstallmentPaymentRecord &p : std::as_const(payments)) {
            auto *entry = new QHBoxLayout;
            entry->addWidget(new BankIcon(p.bankCode, 28));
            const std::optional<BankInfo> bank = IranianBanks::byCode(p.bankCode);
            // Falls back to the raw code, so the reviewer still sees which bank was given when its
            // name is not known.
            entry->addWidget(transactionDetailText(paymentLine(bank ? bank->name : p.bankCode, p)), 1);
            column->addLayout(entry);
            if (!p.attachmentFileIds.isEmpty())
                column->addWidget(
                    new PaymentAttachmentGallery(p.attachmentFileIds, AppContainer::instance().container));
        }
    }
    // Worked out while tx is at hand; the tap handler then carries only the finished string.
    const QString location = installmentDetailLocation(inst.number, tx.key(), sellerView);
    layout->addWidget(card(tile, QStringLiteral("tx-installment-tile-%1").arg(inst.number), [self, location] {
        if (self) self->openLocation(location);
    }));
    // The review buttons go into the page's layout and not the tile, so pressing one is not also a
    // tap on the card that would open the installment.
    if (!canReview) return;
    auto *reviewRow = new QHBoxLayout;
    // The order of the list is the order on screen: reject first, then confirm.
    for (const bool confirm : {false, true}) {
        // One key serves as object name and as the name under which the button is bound. It
        // includes the number and the answer, so two installments under review do not share a key.
        const QString key = TransactionDetailNotifier::reviewKey(inst.number, confirm);
        auto *button = new AppButton(
            {.label = confirm ? InstallmentDetailTexts::confirmPayment : InstallmentDetailTexts::rejectPayment,
             .tooltip = confirm ? InstallmentDetailTexts::confirmPaymentTip : InstallmentDetailTexts::rejectPaymentTip,
             .onPressed = {},
             .variant = confirm ? AppButtonVariant::primary : AppButtonVariant::danger,
             .loading = false,
             .icon = AppIcon::named(confirm ? QStringLiteral("check") : QStringLiteral("close"))});
        button->setObjectName(key);
        // Copies the whole installment, so the answer goes to the one that was drawn even if a
        // rebuild replaces the tile meanwhile.
        bindActionButton(button, key, [self, inst, confirm] {
            if (self) runDetached(self->m_flow->reviewPayment(inst, confirm), QStringLiteral("installment review"));
        });
        reviewRow->addWidget(button);
    }
    layout->addLayout(reviewRow);
}

// The signal goes out in any case; the push follows only when the page sits inside a Router.
// Elsewhere a listener has to do the navigation.
void TransactionDetailScreen::openLocation(const QString &location) {
    Q_EMIT openRequested(location);
    if (Router *router = Router::of(this)) router->push(location);
}

// Chooses the buttons from the status and the side. Either side may confirm or dispute a synced
// transaction it did not create; the seller may ask for deletion or send a reminder; the buyer
// answers a deletion request. Pending and queued transactions offer neither confirmation nor
// deletion.
void TransactionDetailScreen::addActions(QVBoxLayout *layout, const Transaction &tx) {
    QPointer<TransactionDetailScreen> self(this);
    QList<QWidget *> buttons;
    auto add = [&](const QString &label, const QString &tip, AppButtonVariant variant, const QString &key,
                   std::optional<QString> icon, std::function<void()> onPressed) {
        auto *button = new AppButton({.label = label,
                                      .tooltip = tip,
                                      .onPressed = {},
                                      .variant = variant,
                                      .loading = false,
                                      .icon = icon ? std::optional<AppIcon>(AppIcon::named(*icon)) : std::nullopt});
        button->setObjectName(key);
        // The reminder button gets a plain press handler, while the others are bound under their
        // key as the page's busy actions.
        if (key == QLatin1String("sms_reminder"))
            button->setOnPressed(std::move(onPressed));
        else
            bindActionButton(button, key, std::move(onPressed));
        buttons << button;
    };
    // Returns a handler and sends nothing itself: status(confirmed) is only the action that
    // confirmThen runs after a "yes".
    auto status = [self](TransactionStatus s) {
        return [self, s] {
            if (self) runDetached(self->m_flow->updateStatus(s), QStringLiteral("transaction status"));
        };
    };
    // The side that created the transaction does not acknowledge it itself.
    const std::optional<QString> viewerHash = m_flow->state().viewerHash;
    // Counts as the viewer's own only when both hashes are known and equal. With the creator
    // missing, or the viewer's hash missing or empty, the result is false and a synced transaction
    // still offers confirm and dispute.
    const bool ownRecord = viewerHash && tx.createdByHash && !viewerHash->isEmpty() && *tx.createdByHash == *viewerHash;
    const bool synced = tx.status == TransactionStatus::synced;
    if (synced && !ownRecord) {
        // The empty title makes askConfirm use its general question, with the button's label as
        // the message. Capturing this is enough because the button is a descendant of the page and
        // does not outlive it.
        add(TxDetailTexts::confirmTx, TxDetailTexts::confirmTxTip, AppButtonVariant::primary,
            TransactionDetailNotifier::confirmKey, std::nullopt,
            [this, ok = status(TransactionStatus::confirmed)] { confirmThen({}, TxDetailTexts::confirmTx, ok); });
        add(TxDetailTexts::disputeTx, TxDetailTexts::disputeTxTip, AppButtonVariant::danger,
            TransactionDetailNotifier::disputeKey, std::nullopt,
            [this, ok = status(TransactionStatus::disputed)] { confirmThen({}, TxDetailTexts::disputeTx, ok); });
    }
    if (m_flow->state().sellerView) {
        // Deletion can be requested from these three statuses. Once requested, the status is
        // deletionRequested, so the button is gone after the next rebuild.
        if (synced || tx.status == TransactionStatus::confirmed || tx.status == TransactionStatus::disputed)
            add(TxDetailTexts::requestDelete, TxDetailTexts::requestDeleteTip, AppButtonVariant::danger,
                TransactionDetailNotifier::requestDeleteKey, QStringLiteral("delete_outline"), [this, self] {
                    confirmThen(TxDetailTexts::requestDelete, TxDetailTexts::requestDeleteMessage, [self] {
                        if (self) runDetached(self->m_flow->requestDeletion(), QStringLiteral("deletion request"));
                    });
                });
        // A paid reminder only where something is still owed on a credit transaction.
        if (offersSmsReminder(tx))
            add(TxDetailTexts::smsReminder, TxDetailTexts::smsReminderTip, AppButtonVariant::primary,
                QStringLiteral("sms_reminder"), QStringLiteral("sms"), [self] {
                    // The press only starts the preparation; the sheet opens when the notifier
                    // emits smsReminderReady, which carries the amount and the due date.
                    if (self) runDetached(self->m_flow->prepareSmsReminder(), QStringLiteral("sms reminder"));
                });
    } else if (tx.status == TransactionStatus::deletionRequested) {
        // Only the side that is not the seller gets these two answers, and only while the request
        // stands. Each has its own question before anything is sent.
        add(TxDetailTexts::approveDelete, TxDetailTexts::approveDeleteTip, AppButtonVariant::danger,
            TransactionDetailNotifier::approveDeleteKey, std::nullopt, [this, self] {
                confirmThen(TxDetailTexts::approveDeleteTitle, TxDetailTexts::approveDeleteMessage, [self] {
                    if (self) runDetached(self->m_flow->approveDeletion(), QStringLiteral("deletion approval"));
                });
            });
        add(TxDetailTexts::rejectDelete, TxDetailTexts::rejectDeleteTip, AppButtonVariant::primary,
            TransactionDetailNotifier::rejectDeleteKey, std::nullopt, [this, self] {
                confirmThen(TxDetailTexts::rejectDelete, TxDetailTexts::rejectDeleteMessage, [self] {
                    if (self) runDetached(self->m_flow->rejectDeletion(), QStringLiteral("deletion rejection"));
                });
            });
    }
    // Without this an empty stack would still take a place and its spacing in the column.
    if (buttons.isEmpty()) return;
    // The current busy state is passed in because a rebuild can happen while an action runs; the
    // new buttons then start out busy and not pressable anew.
    auto *stack = new ActionButtonStack(buttons, isActionBusy());
    stack->setObjectName(QStringLiteral("tx-actions"));
    bindActionStack(stack);
    layout->addWidget(stack);
}

namespace {

// The kit's alert with "انصراف" and "بله"; true when "بله" closed it.
QCoro::Task<bool> askConfirm(QWidget *context, QString title, QString message) {
    return showGlassConfirm(context, {.title = title.isEmpty() ? TxDetailTexts::areYouSure : title,
                                      .message = std::move(message),
                                      .cancelLabel = TxDetailTexts::cancel,
                                      .confirmLabel = TxDetailTexts::yes,
                                      .tone = GlassButtonTone::navy,
                                      .confirmColor = std::nullopt,
                                      .cancelName = QStringLiteral("tx-dialog-cancel"),
                                      .confirmName = QStringLiteral("tx-dialog-yes")});
}

// All parameters are values because the coroutine goes on after confirmThen has returned, when
// references to the caller's strings could be dangling.
QCoro::Task<void> confirmAndRun(QPointer<QWidget> context, QString title, QString message,
                                std::function<void()> action) {
    // The page can be destroyed while the dialog is open, so context is tested again after the
    // wait. A "no" or a vanished page drops the action.
    const bool yes = co_await askConfirm(context, title, message);
    if (yes && context) action(); // started after the dialog closed, not awaited
}

} // namespace

// Returns at once, with the dialog still open; code after a call to it must not assume that the
// action has run.
void TransactionDetailScreen::confirmThen(const QString &title, const QString &message, std::function<void()> action) {
    runDetached(confirmAndRun(QPointer<QWidget>(this), title, message, std::move(action)),
                QStringLiteral("confirm dialog"));
}

// The counterpart of openLocation: listeners are told first, then the Router, if there is one,
// removes the page.
void TransactionDetailScreen::closePage() {
    Q_EMIT closeRequested();
    if (Router *router = Router::of(this)) router->pop();
}

void TransactionDetailScreen::openSmsReminder(const Transaction &tx, double amount, const QDateTime &dueDate) {
    // The sender is passed on without being moved out, so the page still has it for another
    // reminder.
    auto *sheet = new SmsReminderSheet(tx, amount, dueDate, m_smsSender);
    runDetached(showGlassModalBottomSheet<QVariant>(this, sheet), QStringLiteral("sms reminder sheet"));
}

// Static, with the page as a QPointer value, so the coroutine can outlast it. It ends without a
// sheet when the page is gone or the notifier does not allow recording.
QCoro::Task<void> TransactionDetailScreen::openPaymentSheet(QPointer<TransactionDetailScreen> self,
                                                            int installmentNumber, double amount) {
    if (!self || !self->m_flow->canRecordPayments()) co_return;
    // A shared reference of its own keeps the notifier alive for onSubmit, even if the page closes
    // while the sheet is open.
    const std::shared_ptr<TransactionDetailNotifier> flow = self->m_flow;
    InstallmentPaymentSheet::Options options;
    options.installmentAmount = amount;
    options.recordedBySeller = flow->state().sellerView;
    // Captures the notifier and the number but not the page. The task goes back to the sheet,
    // which can wait for the outcome of the submission.
    options.onSubmit = [flow, installmentNumber](InstallmentPaymentDraft draft) {
        return flow->recordPayment(std::move(draft), installmentNumber);
    };
    co_await InstallmentPaymentSheet::show(self, std::move(options));
}
