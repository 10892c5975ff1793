/*
 * Shows one installment and lets the seller or the buyer act on it. A reading starts in reload,
 * which fetches the bundle by key; rebuild then turns the bundle held in m_bundle into widgets
 * through buildBody, or falls back to the message or the skeleton. Buttons start coroutines that
 * copy what they need before their first wait and check that the screen still exists before
 * touching it again. A successful payment, confirmation or rejection is followed by another read
 * from the server, so the page does not patch its own data.
 */
#include "features/seller/presentation/screens/installment_detail_screen.h"

#include "core/async/detached.h"
#include "core/domain/balance_perspective.h"
#include "core/domain/iranian_banks.h"
#include "core/errors/error_messages.h"
#include "core/network/network_error.h"
#include "core/sync/user_refresh.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/buyer/presentation/widgets/report_seller_dialog.h"
#include "features/notifications/domain/sms_log_display.h"
#include "features/seller/domain/transaction_repository.h"
#include "features/seller/presentation/providers/seller_ledger_reads.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "shared/navigation/router.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/action_button_stack.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/bank_icon.h"
#include "shared/widgets/block_layout.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/installment_payment_sheet.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/page_auto_sync.h"
#include "shared/widgets/payment_attachments.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

// These are objects built at program start, so another file's static initialisers must not use
// them: the order across files is not fixed.
const QString InstallmentDetailTexts::title = QStringLiteral("جزئیات قسط");
const QString InstallmentDetailTexts::notFound = QStringLiteral("اطلاعات یافت نشد");
const QString InstallmentDetailTexts::openTransaction = QStringLiteral("جزئیات تراکنش");
const QString InstallmentDetailTexts::amountLabel = QStringLiteral("مبلغ قسط");
const QString InstallmentDetailTexts::dueLabel = QStringLiteral("سررسید");
const QString InstallmentDetailTexts::numberLabel = QStringLiteral("شماره قسط");
const QString InstallmentDetailTexts::statusLabel = QStringLiteral("وضعیت");
const QString InstallmentDetailTexts::declaredAwaiting =
    QStringLiteral("پرداخت شما اعلام شد و در انتظار تأیید فروشنده است.");
const QString InstallmentDetailTexts::reportToSupport = QStringLiteral("گزارش به پشتیبانی");
// Quotes the label of declarePayment word for word, so the two have to change together.
const QString InstallmentDetailTexts::buyerDeclareHint =
    QStringLiteral("برای اعلام پرداخت این قسط، دکمه «اعلام پرداخت» را بزنید. پس از تأیید فروشنده، قسط تسویه "
                   "می‌شود.");
const QString InstallmentDetailTexts::relatedTransaction = QStringLiteral("تراکنش مرتبط");
const QString InstallmentDetailTexts::kindLabel = QStringLiteral("نوع");
const QString InstallmentDetailTexts::businessLabel = QStringLiteral("نوع معامله");
const QString InstallmentDetailTexts::transactionDateLabel = QStringLiteral("تاریخ تراکنش");
const QString InstallmentDetailTexts::transactionAmountLabel = QStringLiteral("مبلغ (تومان)");
const QString InstallmentDetailTexts::noteLabel = QStringLiteral("یادداشت");
const QString InstallmentDetailTexts::paymentDetails = QStringLiteral("جزئیات پرداخت");
const QString InstallmentDetailTexts::bankLabel = QStringLiteral("بانک");
const QString InstallmentDetailTexts::methodAndTracking = QStringLiteral("روش و پیگیری");
// Brings its own spaces and dash, since paymentRow appends it straight after the method's name.
const QString InstallmentDetailTexts::trackingPrefix = QStringLiteral(" — پیگیری: ");
const QString InstallmentDetailTexts::paidAtLabel = QStringLiteral("تاریخ پرداخت");
const QString InstallmentDetailTexts::bankSmsTitle = QStringLiteral("پیامک بانکی (مدرک خریدار)");
const QString InstallmentDetailTexts::smsTrackingPrefix = QStringLiteral("پیگیری: ");
// The same button carries this label for the seller and the next one for the buyer; buildBody
// picks by m_sellerView.
const QString InstallmentDetailTexts::recordPayment = QStringLiteral("ثبت پرداخت");
const QString InstallmentDetailTexts::declarePayment = QStringLiteral("اعلام پرداخت");
const QString InstallmentDetailTexts::confirmPayment = QStringLiteral("تأیید پرداخت");
const QString InstallmentDetailTexts::confirmPaymentTip =
    QStringLiteral("تأیید دریافت مبلغ این قسط پس از بررسی اطلاعات پرداخت");
const QString InstallmentDetailTexts::rejectPayment = QStringLiteral("رد پرداخت");
const QString InstallmentDetailTexts::rejectPaymentTip =
    QStringLiteral("رد اعلام پرداخت این قسط پس از بررسی اطلاعات پرداخت");
const QString InstallmentDetailTexts::saved = QStringLiteral("ذخیره شد");

// A declared payment is answered by the side that did not record it. If the buyer recorded it, the
// seller view gets true and the buyer view false; one record from the viewer's own side is enough
// to refuse, even among records of the other side. An empty list gives true as long as the
// installment awaits approval.
bool canAnswerInstallmentPayment(const Installment &installment, const QList<InstallmentPaymentRecord> &payments,
                                 bool sellerView, bool deletionPending) {
    // A pending deletion of the transaction blocks the answer whatever the installment's status
    // is.
    if (deletionPending || installment.status != InstallmentStatus::awaitingApproval) return false;
    const QString ownRole = sellerView ? QStringLiteral("seller") : QStringLiteral("buyer");
    // The role is trimmed and lowered before comparing, so " Seller " still counts as the seller's
    // own record.
    for (const InstallmentPaymentRecord &p : payments)
        if (p.recordedByRole.trimmed().toLower() == ownRole) return false;
    return true;
}

// Call this after the text is set, because the choice depends on it. In a right-to-left layout,
// text that does not read right to left, including digits alone or an empty string, would
// otherwise sit on the left, apart from the Persian rows around it.
void alignToReadingSide(QLabel *label) {
    if (label->text().isRightToLeft() || QGuiApplication::layoutDirection() != Qt::RightToLeft) return;
    // AlignAbsolute stops Qt from mirroring AlignRight for the text's direction. The vertical bits
    // of the old alignment are carried over, the horizontal ones replaced.
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | (label->alignment() & Qt::AlignVertical_Mask));
}

// Returned without a parent; the layout it is added to takes it over.
QFrame *detailDivider() {
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgba(15, 27, 51, 0.08);"));
    return line;
}

// The arguments are taken by value so that they live in the coroutine's frame: references could
// dangle while the server's answer is awaited. A failure of the repository passes through to
// whoever awaits this task.
QCoro::Task<void> answerInstallmentPayment(std::shared_ptr<TransactionRepository> repo, LedgerKey transaction,
                                           Installment installment, bool confirm, QString buyerHash) {
    if (confirm)
        co_await repo->confirmInstallmentPayment(std::move(transaction), std::move(installment), std::move(buyerHash));
    else
        co_await repo->rejectInstallmentPayment(std::move(transaction), std::move(installment), std::move(buyerHash));
}

namespace {

QColor statusColour(InstallmentStatus status) {
    // There is no default label, so a compiler that warns about switches points here when a status
    // is added. Until it gets its own case, such a status takes the blue shared by pending and
    // awaitingApproval.
    switch (status) {
    case InstallmentStatus::paid: return QColor::fromRgba(0xFF22C55E);
    case InstallmentStatus::overdue: return QColor::fromRgba(0xFFE74C3C);
    case InstallmentStatus::pending:
    case InstallmentStatus::awaitingApproval: break;
    }
    return QColor::fromRgba(0xFF0047AB);
}

QString statusIconName(InstallmentStatus status) {
    switch (status) {
    case InstallmentStatus::paid: return QStringLiteral("check_circle");
    case InstallmentStatus::awaitingApproval: return QStringLiteral("hourglass_top");
    case InstallmentStatus::pending:
    // Overdue shares the clock with pending; only the red from statusColour tells the two apart in
    // the hero.
    case InstallmentStatus::overdue: break;
    }
    return QStringLiteral("schedule");
}

// Notes, descriptions and the bank's message come from the server and from the other side
// of the sale: shown as they are, never read as markup.
QLabel *installmentDetailLabel(const QString &value, qreal points = 0, bool bold = false, const QColor &colour = {}) {
    QLabel *l = plainLabel(value);
    l->setWordWrap(true);
    QStringList style;
    // Zero points means no size rule at all, so the label keeps the inherited font size.
    if (points > 0) style << QStringLiteral("font-size: %1pt;").arg(points);
    if (bold) style << QStringLiteral("font-weight: bold;");
    // name() gives #RRGGBB and so drops any transparency of the colour.
    if (colour.isValid()) style << QStringLiteral("color: %1;").arg(colour.name());
    if (!style.isEmpty()) l->setStyleSheet(style.join(QLatin1Char(' ')));
    alignToReadingSide(l);
    return l;
}

// A label over its value, the rows of the page's cards.
QWidget *labelValue(const QString &name, const QString &value, const QString &objectName = {}) {
    auto *row = new QWidget;
    auto *v = new QVBoxLayout(row);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(6);
    v->addWidget(installmentDetailLabel(name));
    QLabel *valueText = installmentDetailLabel(value, 0, true);
    // The name goes on the value's label, not on the row, so a lookup by name reaches the text
    // itself.
    if (!objectName.isEmpty()) valueText->setObjectName(objectName);
    v->addWidget(valueText);
    return row;
}

// A card holding `rows` with dividers between them.
QWidget *rowsCard(const QList<QWidget *> &rows, const QString &objectName = {}) {
    auto *inner = new QWidget;
    auto *v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 4, 0, 4);
    v->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Dividers go before each row but the first: four rows get three lines, a single row none.
        if (i > 0) v->addWidget(detailDivider());
        v->addWidget(rows.at(i));
    }
    GlassMaterialCard::Options look;
    look.radius = 26;
    // The rows already belong to `inner` through its layout, so handing over `inner` hands over
    // the whole tree.
    auto *card = new GlassMaterialCard(inner, look);
    if (!objectName.isEmpty()) card->setObjectName(objectName);
    return card;
}

QWidget *textCard(QWidget *content, const QString &objectName) {
    GlassMaterialCard::Options look;
    look.padding = QMargins(16, 14, 16, 14);
    look.radius = 26;
    auto *card = new GlassMaterialCard(content, look);
    card->setObjectName(objectName);
    return card;
}

QWidget *statusHero(const Installment &inst) {
    const QColor colour = statusColour(inst.status);
    auto *hero = new QFrame;
    hero->setObjectName(QStringLiteral("installment-status-hero"));
    // The selector names this frame because QLabel is itself a QFrame: a bare QFrame rule would
    // draw the border around the labels inside too. The alpha values count to 255, so 20 is about
    // 8 percent and 64 about 25. For a paid installment the colour becomes 34, 197, 94; each
    // placeholder occurs twice and one arg call fills both.
    hero->setStyleSheet(
        QStringLiteral("QFrame#installment-status-hero { background: rgba(%1, %2, %3, 20); border: 1px solid "
                       "rgba(%1, %2, %3, 64); border-radius: 16px; }")
            .arg(colour.red())
            .arg(colour.green())
            .arg(colour.blue()));
    auto *row = new QHBoxLayout(hero);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);
    auto *icon = new IconView(AppIcon::named(statusIconName(inst.status)), 40, colour);
    row->addWidget(icon);
    auto *column = new QVBoxLayout;
    QLabel *amount = installmentDetailLabel(withToman(formatAmount(inst.amount)), 16, true);
    amount->setObjectName(QStringLiteral("installment-amount"));
    column->addWidget(amount);
    QLabel *status = installmentDetailLabel(inst.statusLabel(), 0, true, colour);
    status->setObjectName(QStringLiteral("installment-status"));
    column->addWidget(status);
    row->addLayout(column, 1);
    return hero;
}

// One payment record: the bank's logo beside the amount, bank, method and tracking number,
// the payment's day, its note and its receipts.
QWidget *paymentRow(const InstallmentPaymentRecord &p, ProviderContainer *container) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("installment-payment"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(14, 14, 14, 14);
    h->setSpacing(12);
    // Pinned to the top so the logo stays level with the amount when notes and receipts make the
    // column tall.
    h->addWidget(new BankIcon(p.bankCode, 36), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(installmentDetailLabel(withToman(formatAmount(p.amount)), 14, true));
    // A caption shows only with its value: a payment recorded without a bank has no bank line.
    auto field = [column](const QString &name, const QString &value) {
        if (value.trimmed().isEmpty()) return;
        column->addWidget(installmentDetailLabel(name, 11));
        QLabel *v = installmentDetailLabel(value, 12);
        v->setContentsMargins(0, 0, 0, 8);
        column->addWidget(v);
    };
    // A code the bank table does not know is shown as it was recorded, and a blank one makes
    // `field` drop the line with its caption.
    const std::optional<BankInfo> bank = IranianBanks::byCode(p.bankCode);
    field(InstallmentDetailTexts::bankLabel, bank ? bank->name : p.bankCode);
    QString method = paymentMethodLabel(p.paymentMethod);
    // Without a tracking number the line holds the method alone; with one, the number follows in
    // Persian digits.
    if (!p.trackingNumber.trimmed().isEmpty())
        method += InstallmentDetailTexts::trackingPrefix + toPersianNumeral(p.trackingNumber);
    field(InstallmentDetailTexts::methodAndTracking, method);
    // The day is taken after changing to local time, since the calendar day can differ: 21:00 UTC
    // is already 00:30 of the next day at an offset of +03:30. The other dates on this page are
    // converted in the same order.
    field(InstallmentDetailTexts::paidAtLabel, formatJalali(JalaliDate::fromDateTime(p.paidAt.toLocalTime())));
    field(InstallmentDetailTexts::noteLabel, p.note);
    if (!p.attachmentFileIds.isEmpty()) column->addWidget(new PaymentAttachmentGallery(p.attachmentFileIds, container));
    h->addLayout(column, 1);
    return row;
}

// The text a failed confirmation or rejection shows: the server's "error" entry when its
// answer carries one, else the failure's own message.
QString installmentApiError(const std::exception &error) {
    // Only a NetworkError carries an answer from the server; other exceptions go straight to their
    // what() text at the end.
    if (const auto *failure = dynamic_cast<const NetworkError *>(&error)) {
        // An answer that is not a JSON object turns into an empty object here, so the entry is
        // then undefined and the failure's message is used.
        const QJsonValue entry = failure->responseData().toObject().value(QStringLiteral("error"));
        // An explicit null counts as no entry. An entry that is not a string is turned into one
        // first, so the number 42 is passed on as "42".
        if (!entry.isUndefined() && !entry.isNull())
            return mapApiError(entry.isString() ? entry.toString() : entry.toVariant().toString());
        return mapApiError(failure->message());
    }
    return mapApiError(QString::fromUtf8(error.what()));
}

// Static to the file and fed with copies, so a read in progress does not reach into the screen.
// The result is null when the container is already gone, which the caller has to accept as a
// possible outcome.
QCoro::Task<std::shared_ptr<const InstallmentDetailBundle>> readBundle(QPointer<ProviderContainer> container,
                                                                       InstallmentDetailKey key) {
    std::shared_ptr<const InstallmentDetailBundle> bundle;
    if (container) bundle = co_await loadInstallmentDetailBundle(*container, key);
    co_return bundle;
}

} // namespace

// The base class is initialised before the members, so services.repo is read before the move into
// m_services empties `services`. Keep the repository out of any expression that runs after that
// move.
InstallmentDetailScreen::InstallmentDetailScreen(InstallmentDetailKey key, bool sellerView, Services services,
                                                 QWidget *parent)
    : LedgerDetailPage(services.repo, parent), m_key(key), m_sellerView(sellerView), m_services(std::move(services)) {
    setObjectName(QStringLiteral("installment-detail"));
    auto *outer = columnLayout(this);
    // The app bar receives this slot once and keeps it; rebuild only changes what is inside. At
    // size zero it takes no room in the bar until there is a transaction to open.
    m_barActionSlot = new QWidget;
    m_barActionSlot->setFixedSize(0, 0);
    auto *barTitle = GlassAppBar::titleText(InstallmentDetailTexts::title);
    GlassAppBar::Options bar;
    bar.title = barTitle;
    bar.actions = QList<QWidget *>{m_barActionSlot};
    outer->addWidget(new GlassAppBar(bar));

    auto *page = new QWidget;
    m_stack = new QStackedLayout(page);
    m_skeleton = new SkeletonDetailPage;
    // The first widget added to a stacked layout becomes its current one, so the skeleton is what
    // shows before anything has been read.
    m_stack->addWidget(m_skeleton);
    m_message = installmentDetailLabel({});
    m_message->setObjectName(QStringLiteral("installment-detail-message"));
    // Has to follow installmentDetailLabel, which may already have set an absolute right
    // alignment. Later setText calls leave the centring alone.
    m_message->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_message);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget;
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 16, 0, 16);
    m_scroll->setWidget(new ResponsiveContent(column, PageWidth::standard));
    m_stack->addWidget(m_scroll);
    followPulls(m_scroll);
    outer->addWidget(page, 1);
    // Kept last because rebuild uses the slot, the stack, the message and the column without
    // checking them, so they must exist before a reading can finish.
    startReading(QStringLiteral("installment detail"));
}

InstallmentDetailScreen::~InstallmentDetailScreen() = default;

// Returned by value, so the caller's transaction stays valid when a later reading replaces
// m_bundle.
std::optional<Transaction> InstallmentDetailScreen::refreshedTransaction() const {
    if (!m_bundle) return std::nullopt;
    return m_bundle->transaction();
}

QString InstallmentDetailScreen::message() const {
    // The label keeps its last text while another page of the stack is in front, so the text
    // counts only when the label is the current page.
    return m_stack->currentWidget() == m_message ? m_message->text() : QString();
}

QCoro::Task<void> InstallmentDetailScreen::reload() {
    return readAndShow(readBundle(m_services.container, m_key), &InstallmentDetailScreen::keepLoaded);
}

// The signal goes out even when no router is found above this widget. With a router, the shown
// transaction travels along as the extra value, or an empty variant when no bundle is held.
void InstallmentDetailScreen::navigate(const QString &location, bool replace) {
    Q_EMIT navigationRequested(location, replace);
    const std::shared_ptr<const InstallmentDetailBundle> shown = m_bundle;
    if (Router *router = Router::of(this)) {
        const QVariant extra = shown ? QVariant::fromValue(shown->transaction()) : QVariant();
        // Replacing drops this page from the way back, while pushing leaves it underneath;
        // recordPayment uses the first, the bar's button the second.
        if (replace)
            router->replace(location, extra);
        else
            router->push(location, extra);
    }
}

void InstallmentDetailScreen::rebuild() {
    // Detaching takes the old body out of the column at once, so it does not share the space with
    // the new one. Its destruction waits for the event loop, because a rebuild may be reached
    // while one of its own buttons is still handling a click.
    if (m_body) {
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    // The bar's transaction button while a bundle is shown, an empty box otherwise.
    for (QWidget *old : m_barActionSlot->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) old->deleteLater();
    // A widget accepts only one layout, so the old one must go before a new one can be installed
    // on the slot. On the first run there is none, and deleting null does nothing.
    delete m_barActionSlot->layout();
    if (m_bundle) {
        auto *h = new QHBoxLayout(m_barActionSlot);
        h->setContentsMargins(0, 0, 0, 0);
        // The button's handler holds a guarded pointer and its own copy of the location, so it
        // needs neither the bundle nor a living screen when it runs.
        QPointer<InstallmentDetailScreen> self(this);
        const QString location = transactionDetailLocation(m_bundle->transaction().key(), m_sellerView);
        auto *open = new CompactIconButton(AppIcon::named(QStringLiteral("receipt_long")),
                                           InstallmentDetailTexts::openTransaction, 24, QColor::fromRgba(0xFF0F1B33),
                                           [self, location] {
                                               if (self) self->navigate(location, false);
                                           });
        open->setObjectName(QStringLiteral("installment-open-transaction"));
        h->addWidget(open);
        // The slot's size is fixed, so it has to be opened to the button's size here and closed
        // again in the branch without a bundle.
        m_barActionSlot->setFixedSize(open->sizeHint());
        m_body = buildBody(*m_bundle);
        m_column->addWidget(m_body);
        m_stack->setCurrentWidget(m_scroll);
    } else {
        m_barActionSlot->setFixedSize(0, 0);
        // Separates a reading that ended with nothing, which gets the message, from one that has
        // not ended yet, which keeps the skeleton.
        if (hasReadOnce()) {
            m_message->setText(emptyText(InstallmentDetailTexts::notFound));
            m_stack->setCurrentWidget(m_message);
        } else {
            m_stack->setCurrentWidget(m_skeleton);
        }
    }
    // Sent after the stack has switched, in all three outcomes, so a listener sees the finished
    // page.
    Q_EMIT rebuilt();
}

// Builds a fresh tree on each call from the bundle alone. The references below are good only
// during this call, so the button handlers capture `self` and plain values and read m_bundle again
// when they run.
QWidget *InstallmentDetailScreen::buildBody(const InstallmentDetailBundle &bundle) {
    const Transaction &tx = bundle.transaction();
    const Installment &inst = bundle.installment();
    const QList<InstallmentPaymentRecord> &payments = bundle.payments();
    const bool S = m_sellerView;
    const bool awaiting = inst.status == InstallmentStatus::awaitingApproval;
    const bool paid = inst.status == InstallmentStatus::paid;
    const bool credit = tx.type == TransactionType::credit;
    const bool hasPayments = !payments.isEmpty();
    // A requested deletion removes the pay, confirm and reject buttons but leaves the facts and
    // the payment details in place.
    const bool deletionPending = tx.status == TransactionStatus::deletionRequested;
    QPointer<InstallmentDetailScreen> self(this);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("installment-detail-body"));
    auto *v = columnLayout(body, 16);
    v->addWidget(statusHero(inst));

    v->addWidget(rowsCard({labelValue(InstallmentDetailTexts::amountLabel, withToman(formatAmount(inst.amount))),
                           labelValue(InstallmentDetailTexts::dueLabel,
                                      formatJalali(JalaliDate::fromDateTime(inst.dueDate.toLocalTime())),
                                      QStringLiteral("installment-due")),
                           labelValue(InstallmentDetailTexts::numberLabel, formatPersianInt(inst.number)),
                           labelValue(InstallmentDetailTexts::statusLabel, inst.statusLabel())},
                          QStringLiteral("installment-facts")));

    if (!S && awaiting) {
        auto *content = new QWidget;
        auto *c = new QVBoxLayout(content);
        c->setContentsMargins(0, 0, 0, 0);
        c->addWidget(installmentDetailLabel(InstallmentDetailTexts::declaredAwaiting, 12));
        // The buyer reports the seller to support, naming this transaction and installment.
        auto *report =
            new TextActionButton(InstallmentDetailTexts::reportToSupport, AppIcon::named(QStringLiteral("flag")), 40);
        report->setObjectName(QStringLiteral("installment-report-support"));
        // A click handler cannot wait for a coroutine, so the work is started detached, with a
        // name for it.
        connect(report, &QAbstractButton::clicked, this, [self] {
            if (self) runDetached(self->reportSeller(), QStringLiteral("installment seller report"));
        });
        c->addWidget(report, 0, Qt::AlignLeading);
        v->addWidget(textCard(content, QStringLiteral("installment-declared-card")));
    }
    if (!S && !paid && !awaiting && credit)
        v->addWidget(textCard(installmentDetailLabel(InstallmentDetailTexts::buyerDeclareHint, 12),
                              QStringLiteral("installment-declare-hint")));

    v->addWidget(installmentDetailLabel(InstallmentDetailTexts::relatedTransaction, 14, true));
    // The same transaction is worded from the viewer's side, so the kind row can differ between
    // seller and buyer.
    const BalancePerspective perspective = S ? BalancePerspective::seller : BalancePerspective::buyer;
    QList<QWidget *> txRows{
        labelValue(InstallmentDetailTexts::kindLabel, BalancePerspectiveX::rolePrefix(perspective, tx)),
        labelValue(InstallmentDetailTexts::businessLabel, tx.businessTypeLabel()),
        labelValue(InstallmentDetailTexts::transactionDateLabel,
                   formatJalali(JalaliDate::fromDateTime(tx.transactionDate.toLocalTime()))),
        labelValue(InstallmentDetailTexts::transactionAmountLabel, withToman(formatAmount(tx.amount)))};
    // The description is optional, and one made of spaces counts as missing; otherwise it is shown
    // untrimmed.
    if (tx.description && !tx.description->trimmed().isEmpty())
        txRows << labelValue(InstallmentDetailTexts::noteLabel, *tx.description);
    v->addWidget(rowsCard(txRows, QStringLiteral("installment-transaction")));

    // A buyer sees the payment details once the installment awaits approval or is paid.
    const bool showProof = hasPayments && (awaiting || paid || S);
    // For a pending or overdue installment that already has a record, the seller sees this section
    // and the buyer does not. Without records neither side gets the heading or the card.
    if (showProof) {
        v->addWidget(installmentDetailLabel(InstallmentDetailTexts::paymentDetails, 14, true));
        QList<QWidget *> rows;
        for (const InstallmentPaymentRecord &p : payments) rows << paymentRow(p, m_services.container);
        v->addWidget(rowsCard(rows, QStringLiteral("installment-payments")));
    }

    // The message is evidence for a decision still open, so it leaves the page once the
    // installment is no longer awaiting approval, even if the bundle still holds it.
    if (bundle.bankSmsReceipt() && awaiting) {
        const LocalBankSmsReceipt &sms = *bundle.bankSmsReceipt();
        v->addWidget(installmentDetailLabel(InstallmentDetailTexts::bankSmsTitle, 14, true));
        auto *content = new QWidget;
        auto *c = new QVBoxLayout(content);
        c->setContentsMargins(0, 0, 0, 0);
        c->addWidget(installmentDetailLabel(sms.senderAddress, 11));
        c->addWidget(installmentDetailLabel(formatJalali(JalaliDate::fromDateTime(sms.smsDate.toLocalTime())), 12));
        c->addWidget(installmentDetailLabel(sms_log_display::smsText(sms.smsBody), 14));
        if (!sms.trackingNumber.isEmpty())
            c->addWidget(installmentDetailLabel(InstallmentDetailTexts::smsTrackingPrefix +
                                                toPersianNumeral(sms.trackingNumber)));
        v->addWidget(textCard(content, QStringLiteral("installment-bank-sms")));
    }

    QList<QWidget *> buttons;
    // An overdue installment with one record still lets the seller add another, while the buyer is
    // refused because a record exists. With no records, the buyer may declare a payment only on a
    // credit transaction. Paid, awaiting or deletion pending rules it out for both.
    const bool mayPay = !paid && !awaiting && !deletionPending && (S || (!hasPayments && credit));
    if (mayPay) {
        auto *pay =
            new AppButton({.label = S ? InstallmentDetailTexts::recordPayment : InstallmentDetailTexts::declarePayment,
                           .tooltip = std::nullopt,
                           .onPressed = {},
                           .variant = AppButtonVariant::primary,
                           .loading = false,
                           .icon = AppIcon::named(QStringLiteral("payments"))});
        pay->setObjectName(QStringLiteral("installment-pay"));
        // Never in its own loading state: only disabled while another action runs.
        bindActionButton(pay, QStringLiteral("pay"), [self] {
            if (self) runDetached(self->recordPayment(), QStringLiteral("installment payment"));
        });
        buttons << pay;
    }
    // This needs the awaiting status, which mayPay excludes, so the pay button and the answer pair
    // do not appear together: the stack holds one button or two.
    if (canAnswerInstallmentPayment(inst, payments, S, deletionPending)) {
        for (const bool confirm : {true, false}) {
            auto *b = new AppButton(
                {.label = confirm ? InstallmentDetailTexts::confirmPayment : InstallmentDetailTexts::rejectPayment,
                 .tooltip =
                     confirm ? InstallmentDetailTexts::confirmPaymentTip : InstallmentDetailTexts::rejectPaymentTip,
                 .onPressed = {},
                 .variant = confirm ? AppButtonVariant::primary : AppButtonVariant::danger,
                 .loading = false,
                 .icon = AppIcon::named(confirm ? QStringLiteral("check_circle_outline") : QStringLiteral("cancel"))});
            // review passes the same two strings to runShowingFailure, so a key changed here must
            // change there as well.
            const QString key = confirm ? QStringLiteral("confirm") : QStringLiteral("reject");
            b->setObjectName(QStringLiteral("installment-") + key);
            // `confirm` is captured by value because the loop variable is gone by the time of a
            // click.
            bindActionButton(b, key, [self, confirm] {
                if (self) runDetached(self->review(confirm), QStringLiteral("installment review"));
            });
            buttons << b;
        }
    }
    // With nothing to do there is no stack at all, rather than an empty one taking up spacing.
    if (!buttons.isEmpty()) {
        auto *stack = new ActionButtonStack(buttons, isActionBusy());
        stack->setObjectName(QStringLiteral("installment-actions"));
        bindActionStack(stack);
        v->addWidget(stack);
    }
    // Takes up the spare height, so a short page keeps its cards at the top instead of spreading
    // them.
    v->addStretch();
    return body;
}

namespace {

// The sheet waits for the payment's answer only: what follows it (the wallet's schedule, the
// ledger pulled, the views read again) goes on after the sheet has closed.
QCoro::Task<void> recordPaymentOnly(std::shared_ptr<TransactionRepository> repo, std::shared_ptr<bool> saved,
                                    InstallmentPaymentDraft draft, int number, LedgerKey key) {
    // If this throws, the flag below stays false, and recordPayment treats the closed sheet as one
    // without a payment. The flag is shared, so it stays valid for whichever of the two coroutines
    // ends last.
    co_await repo->recordInstallmentPayment(std::move(draft), number, std::move(key), PaymentFollowUps::afterwards);
    *saved = true;
}

// Runs on its own after the sheet has closed, possibly after the screen is gone, hence the guarded
// pointers and a transaction of its own.
QCoro::Task<void> refreshAfterPayment(QPointer<InstallmentDetailScreen> screen, QPointer<ProviderContainer> container,
                                      Transaction tx) {
    try {
        // Without a container the refresh of the transaction's scope is skipped, but the reload
        // below is still tried.
        if (ProviderContainer *registry = container.data()) {
            auto refreshing = refreshTransactionScope(registry, std::move(tx));
            co_await std::move(refreshing);
        }
    } catch (...) {
        // the pages still read what the server has
    }
    // Placed after the catch so that a failed refresh does not keep a living screen from reading
    // again.
    if (screen) runDetached(screen->reload(), QStringLiteral("installment detail"));
}

} // namespace

// Opens the payment sheet and acts only if a payment was saved: the refresh starts in the
// background and the page gives way to its transaction's page.
QCoro::Task<void> InstallmentDetailScreen::recordPayment() {
    QPointer<InstallmentDetailScreen> self(this);
    // Holding the bundle here fixes which installment is being paid: a reading that finishes while
    // the sheet is open may replace m_bundle, but not this copy.
    const std::shared_ptr<const InstallmentDetailBundle> shown = m_bundle;
    const std::shared_ptr<TransactionRepository> repo = repository();
    if (!shown || !repo) co_return;
    auto saved = std::make_shared<bool>(false);
    const Transaction tx = shown->transaction();
    const int number = shown->installment().number;
    QPointer<ProviderContainer> container(m_services.container);
    InstallmentPaymentSheet::Options options;
    options.installmentAmount = shown->installment().amount;
    options.recordedBySeller = m_sellerView;
    options.container = m_services.container;
    // Captures values and not `this`, so a submission still under way does not depend on the
    // screen. The key is copied when the sheet opens.
    options.onSubmit = [repo, saved, number, key = tx.key()](InstallmentPaymentDraft draft) {
        return recordPaymentOnly(repo, saved, std::move(draft), number, key);
    };
    co_await InstallmentPaymentSheet::show(this, std::move(options));
    // The sheet closes in the same way after a payment and after a cancel; the flag is what tells
    // them apart.
    if (!*saved) co_return;
    // Started before the check on `self`, so a recorded payment is followed by a refresh even when
    // the user has already left the screen.
    runDetached(refreshAfterPayment(self, container, tx), QStringLiteral("installment detail"));
    if (!self) co_return;
    // Replaces this page, so going back from the transaction does not return to the installment as
    // it was before the payment.
    navigate(transactionDetailLocation(tx.key(), m_sellerView), true);
}

QCoro::Task<void> InstallmentDetailScreen::reportSeller() {
    QPointer<InstallmentDetailScreen> self(this);
    QPointer<ProviderContainer> container(m_services.container);
    const std::shared_ptr<const InstallmentDetailBundle> shown = m_bundle;
    if (!shown || !container) co_return;
    const Transaction tx = shown->transaction();
    // The installment's local id; one built from the server's record has none of its own, and
    // the local row that holds it names it.
    std::optional<qint64> installmentId;
    // An id of 7 is used as it is, while 0 leads to the lookup by transaction key and installment
    // number.
    if (shown->installment().id > 0) {
        installmentId = shown->installment().id;
    } else {
        auto finding = seller_reads::localInstallmentId(*container, tx.key(), shown->installment().number);
        installmentId = co_await std::move(finding);
    }
    // The lookup may have waited, and both the screen and the container can vanish in that time;
    // both are used directly in the next call.
    if (!self || !container) co_return;
    auto reporting = reportSellerNotUpdatingStatus(this, container.data(), tx.counterpartyHash, tx.counterpartyName,
                                                   tx.id, installmentId);
    co_await std::move(reporting);
}

QCoro::Task<void> InstallmentDetailScreen::review(bool confirm) {
    QPointer<InstallmentDetailScreen> self(this);
    const std::shared_ptr<const InstallmentDetailBundle> shown = m_bundle;
    const std::shared_ptr<TransactionRepository> repo = repository();
    if (!shown || !repo) co_return;
    // A reference into the bundle, valid across the wait below because `shown` stays in this
    // coroutine's frame.
    const Transaction &tx = shown->transaction();
    const QString buyer = walletBuyerHashFor(tx, m_services.viewerHash, m_sellerView);
    // The lambda is not a coroutine itself: it passes its captures by value to
    // answerInstallmentPayment, whose frame then owns them. Written with co_await inside, it would
    // read its captures from the closure, which may be destroyed while the request is still
    // running.
    std::function<QCoro::Task<void>()> action = [repo, inst = shown->installment(), confirm, record = tx.key(), buyer] {
        return answerInstallmentPayment(repo, record, inst, confirm, buyer);
    };
    const QString key = confirm ? QStringLiteral("confirm") : QStringLiteral("reject");
    // installmentApiError is handed over as the function that turns a failure into text, so the
    // server's own "error" entry is preferred to the general message.
    QCoro::Task<bool> running = runShowingFailure(key, std::move(action), installmentApiError, mapApiError(QString()));
    const bool succeeded = co_await std::move(running);
    // A failed answer ends here, leaving the page as it was, with neither a new reading nor the
    // saved notice.
    if (!self || !succeeded) co_return;
    // Detached, so the notice below appears at once instead of waiting for the list of payments to
    // be read again.
    runDetached(refresh(), QStringLiteral("installment detail"));
    showSnackBar(this, InstallmentDetailTexts::saved);
}
