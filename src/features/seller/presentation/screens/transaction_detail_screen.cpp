#include "features/seller/presentation/screens/transaction_detail_screen.h"

#include "core/async/detached.h"
#include "core/domain/balance_perspective.h"
#include "core/domain/iranian_banks.h"
#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "core/export/invoice_party_resolver.h"
#include "core/export/invoice_service.h"
#include "core/export/transaction_receipt_service.h"
#include "core/ledger/ledger_arithmetic.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/user_refresh.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/seller/domain/transaction_repository.h"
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

const QString TxDetailTexts::title = QStringLiteral("جزئیات تراکنش");
const QString TxDetailTexts::notFound = QStringLiteral("اطلاعات یافت نشد");
const QString TxDetailTexts::statusPrefix = QStringLiteral("وضعیت:");
const QString TxDetailTexts::dateLabel = QStringLiteral("تاریخ تراکنش");
const QString TxDetailTexts::kindLabel = QStringLiteral("نوع");
const QString TxDetailTexts::businessLabel = QStringLiteral("نوع معامله");
const QString TxDetailTexts::noteLabel = QStringLiteral("یادداشت");
const QString TxDetailTexts::lineItemsTitle = QStringLiteral("جزئیات اقلام");
const QString TxDetailTexts::noLineItems = QStringLiteral("اقلامی ثبت نشده است");
const QString TxDetailTexts::variationPrefix = QStringLiteral("نوع / ویژگی");
const QString TxDetailTexts::installmentsTitle = QStringLiteral("اقساط");
const QString TxDetailTexts::noInstallments = QStringLiteral("قسطی ثبت نشده");
const QString TxDetailTexts::dueLabel = QStringLiteral("سررسید");
const QString TxDetailTexts::sellerDeletionBanner =
    QStringLiteral("درخواست حذف ارسال شده — در انتظار تأیید خریدار است.");
const QString TxDetailTexts::buyerDeletionBanner =
    QStringLiteral("فروشنده درخواست حذف این تراکنش را ارسال کرده است.\n"
                   "در صورت تأیید، تراکنش و همه اقساط آن برای همیشه حذف خواهند شد.");
const QString TxDetailTexts::confirmTx = QStringLiteral("تأیید تراکنش");
const QString TxDetailTexts::confirmTxTip = QStringLiteral("تأیید صحت اطلاعات این تراکنش و ثبت وضعیت تأییدشده");
const QString TxDetailTexts::disputeTx = QStringLiteral("اعلام مغایرت");
const QString TxDetailTexts::disputeTxTip = QStringLiteral("ثبت مخالفت با اطلاعات این تراکنش برای پیگیری اختلاف");
const QString TxDetailTexts::requestDelete = QStringLiteral("درخواست حذف تراکنش");
const QString TxDetailTexts::requestDeleteTip = QStringLiteral("ارسال درخواست حذف این تراکنش برای تأیید طرف مقابل");
const QString TxDetailTexts::smsReminder = QStringLiteral("ارسال یادآوری پیامکی");
const QString TxDetailTexts::smsReminderTip = QStringLiteral("باز کردن فرم ارسال پیامک یادآوری به طرف معامله");
const QString TxDetailTexts::approveDelete = QStringLiteral("تأیید حذف");
const QString TxDetailTexts::approveDeleteTip = QStringLiteral("پذیرش درخواست طرف مقابل و حذف این تراکنش");
const QString TxDetailTexts::rejectDelete = QStringLiteral("رد درخواست حذف");
const QString TxDetailTexts::rejectDeleteTip = QStringLiteral("رد درخواست حذف و نگهداشتن این تراکنش");
const QString TxDetailTexts::areYouSure = QStringLiteral("آیا مطمئنید؟");
const QString TxDetailTexts::cancel = QStringLiteral("انصراف");
const QString TxDetailTexts::yes = QStringLiteral("بله");
const QString TxDetailTexts::approveDeleteTitle = QStringLiteral("تأیید حذف تراکنش");
const QString TxDetailTexts::approveDeleteMessage = QStringLiteral("با تأیید، این تراکنش و تمام اقساط آن برای همیشه "
                                                                   "حذف می‌شوند.\nاین عمل قابل "
                                                                   "بازگشت "
                                                                   "نیست.");
const QString TxDetailTexts::rejectDeleteMessage =
    QStringLiteral("درخواست حذف رد می‌شود و تراکنش به حالت عادی برمیگردد.");
const QString TxDetailTexts::requestDeleteMessage = QStringLiteral(
    "با ارسال این درخواست، خریدار یک پیام تأیید دریافت می‌کند.\n"
    "اگر خریدار تأیید کند، تراکنش و تمام اقساط آن بهطور دائمی حذف خواهند شد\n"
    "و در هیچ گزارش یا صورتحسابی نمایش داده نخواهند شد.");
const QString TxDetailTexts::saved = QStringLiteral("ذخیره شد");
const QString TxDetailTexts::deletionRequested = QStringLiteral("درخواست حذف ارسال شد — منتظر تأیید خریدار");
const QString TxDetailTexts::deleted = QStringLiteral("تراکنش و اقساط آن با موفقیت حذف شدند");
const QString TxDetailTexts::deletionRejected = QStringLiteral("درخواست حذف رد شد — تراکنش در حالت عادی است");
const QString TxDetailTexts::awaitingDeclaration = QStringLiteral("خریدار هنوز پرداخت این قسط را اعلام نکرده است");
const QString TxDetailTexts::invoiceTip = QStringLiteral("ساخت و اشتراک‌گذاری فاکتور این تراکنش");
const QString TxDetailTexts::receiptTip = QStringLiteral("دریافت و اشتراک‌گذاری رسید این تراکنش");
const QString TxDetailTexts::invoiceFailed = QStringLiteral("خطای سرور — لطفاً دوباره تلاش کنید");
const QString TxDetailTexts::receiptFailed = QStringLiteral("دریافت رسید ناموفق بود");

namespace {

QColor statusColor(TransactionStatus status) {
    switch (status) {
    case TransactionStatus::pending: return QColor::fromRgba(0xFF6B7280);
    case TransactionStatus::queued: return QColor::fromRgba(0xFFF59E0B);
    case TransactionStatus::synced: return QColor::fromRgba(0xFF0047AB);
    case TransactionStatus::confirmed: return QColor::fromRgba(0xFF22C55E);
    case TransactionStatus::disputed:
    case TransactionStatus::deletionRequested: return QColor::fromRgba(0xFFE74C3C);
    }
    return QColor::fromRgba(0xFF6B7280);
}

QLabel *transactionDetailText(const QString &value, const QString &style = {}) {
    auto *label = new QLabel(value);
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
    return {};
}

QString colourStyle(const QColor &c, bool bold = false) {
    return QStringLiteral("color: %1;%2").arg(c.name(), bold ? QStringLiteral(" font-weight: bold;") : QString());
}

QWidget *detailRow(const QString &label, const QString &value) {
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 6);
    h->addWidget(transactionDetailText(label), 2);
    h->addWidget(transactionDetailText(value, QStringLiteral("font-weight: 500;")), 3);
    return row;
}

// One installment per number, in ascending order of number.
QList<Installment> byNumber(const QList<Installment> &installments) {
    QMap<int, Installment> out;
    for (const Installment &i : installments)
        if (!out.contains(i.number)) out.insert(i.number, i);
    return out.values();
}

} // namespace

namespace {

QCoro::Task<std::optional<Transaction>> readTransaction(std::shared_ptr<TransactionRepository> repo, LedgerKey key) {
    if (!repo) co_return std::nullopt;
    co_return co_await repo->fetchDetailFromServer(key);
}

} // namespace

TransactionDetailScreen::TransactionDetailScreen(qint64 id, QString counterpartyHash,
                                                 std::optional<Transaction> handedOver, bool sellerView,
                                                 std::optional<QString> viewerHash, RepoSource repo,
                                                 SmsReminderSheet::Sender smsSender, QWidget *parent)
    : LedgerDetailPage(std::move(repo), parent), m_id(id), m_counterparty(counterpartyHash.trimmed()),
      m_handedOver(std::move(handedOver)), m_sellerView(sellerView), m_viewerHash(std::move(viewerHash)),
      m_smsSender(std::move(smsSender)) {
    if (m_counterparty.isEmpty() && m_handedOver) m_counterparty = m_handedOver->counterpartyHash.trimmed();
    setObjectName(QStringLiteral("transaction-detail"));
    auto *outer = columnLayout(this);
    // The invoice and the receipt of the shown transaction, side by side in the bar.
    QPointer<TransactionDetailScreen> self(this);
    m_documents = new QWidget;
    auto *documents = rowLayout(m_documents);
    const QColor ink = QColor::fromRgba(0xFF0F1B33);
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
    followPulls(scroll);
    outer->addWidget(new PageAutoSync(content, QStringLiteral("tx.") + QString::number(m_id)), 1);

    m_skeleton = new SkeletonDetailPage;
    m_layout->addWidget(m_skeleton);
    m_message = transactionDetailText({});
    m_message->setObjectName(QStringLiteral("tx-detail-message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_layout->addWidget(m_message);
    startReading(QStringLiteral("transaction detail"));
}

TransactionDetailScreen::~TransactionDetailScreen() = default;

ProviderContainer *TransactionDetailScreen::registry() const { return AppContainer::instance().container; }

std::optional<Transaction> TransactionDetailScreen::shownTransaction() const {
    return m_loaded ? m_loaded : m_handedOver;
}

QString TransactionDetailScreen::message() const { return m_message->isHidden() ? QString() : m_message->text(); }

QCoro::Task<void> TransactionDetailScreen::reload() {
    return readAndShow(readTransaction(repository(), this->key()), &TransactionDetailScreen::keepLoaded);
}

QCoro::Task<void> TransactionDetailScreen::shareDocument(bool invoice) {
    QPointer<TransactionDetailScreen> self(this);
    QPointer<ProviderContainer> container(AppContainer::instance().container);
    const std::optional<Transaction> tx = shownTransaction();
    if (!tx) co_return;
    bool failed = false;
    try {
        if (!container) throw StateError(QStringLiteral("ledger_sync_unavailable"));
        auto name = currentDisplayNameProvider.future(*container);
        const QString sellerName = co_await std::move(name);
        InvoicePartyDetails details;
        if (!container) throw StateError(QStringLiteral("ledger_sync_unavailable"));
        if (const std::shared_ptr<InvoicePartyResolver> resolver = container->read(invoicePartyResolverProvider)) {
            auto resolve = resolver->resolve(tx->counterpartyHash);
            details = co_await std::move(resolve);
        }
        if (invoice) {
            InvoiceService service;
            co_await service.shareInvoice(*tx, details, sellerName);
        } else {
            if (!container) throw StateError(QStringLiteral("ledger_sync_unavailable"));
            TransactionReceiptService service(container->read(dioProvider));
            co_await service.shareReceipt(details, sellerName, *tx);
        }
    } catch (const std::exception &) {
        failed = true;
    }
    if (self && failed) showSnackBar(this, invoice ? TxDetailTexts::invoiceFailed : TxDetailTexts::receiptFailed);
}

void TransactionDetailScreen::rebuild() {
    if (m_body) {
        m_body->hide();
        m_body->setParent(nullptr); // out of the tree at once; deleted once its events are done
        m_body->deleteLater();
        m_body = nullptr;
    }
    const std::optional<Transaction> tx = shownTransaction();
    m_documents->setVisible(tx.has_value());
    m_skeleton->setVisible(!tx && !hasReadOnce());
    if (tx) {
        m_message->hide();
        m_body = buildBody(*tx);
        m_layout->addWidget(m_body);
    } else if (hasReadOnce()) {
        m_message->setText(emptyText(TxDetailTexts::notFound));
        m_message->show();
    } else {
        m_message->hide(); // first load: the skeleton's place
    }
    Q_EMIT rebuilt();
}

namespace {

QWidget *card(QWidget *content, const QString &objectName = {}, std::function<void()> onTap = {}) {
    GlassMaterialCard::Options look;
    look.padding = QMargins(16, 10, 16, 10);
    look.radius = 20;
    look.onTap = std::move(onTap);
    auto *c = new GlassMaterialCard(content, look);
    if (!objectName.isEmpty()) c->setObjectName(objectName);
    return c;
}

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

QWidget *iconBeside(const QString &icon, const QColor &colour, QWidget *content) {
    QHBoxLayout *h = nullptr;
    auto *row = rowBlock(h, 10);
    h->addWidget(new IconView(AppIcon::named(icon), 22, colour), 0, Qt::AlignTop);
    h->addWidget(content, 1);
    return row;
}

} // namespace

QWidget *TransactionDetailScreen::buildBody(const Transaction &tx) {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("tx-detail-body"));
    auto *v = columnLayout(body, 14);
    const BalancePerspective perspective = m_sellerView ? BalancePerspective::seller : BalancePerspective::buyer;
    const QColor side = BalancePerspectiveX::sideColor(perspective, tx);

    // The amount box in the side's colour.
    const double amount = transactionEffectiveAmount(tx);
    auto *heroContent = new QWidget;
    auto *heroColumn = new QVBoxLayout(heroContent);
    heroColumn->setContentsMargins(0, 0, 0, 0);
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
    chip->setStyleSheet(chip->styleSheet() +
                        QStringLiteral(" background: rgba(%1, %2, %3, 26); border: 1px solid rgba(%1, %2, %3, 77);"
                                       " border-radius: 10px; padding: 2px 10px;")
                            .arg(statusTint.red())
                            .arg(statusTint.green())
                            .arg(statusTint.blue()));
    chip->setWordWrap(false);
    statusRow->addWidget(chip);
    statusRow->addStretch();
    v->addLayout(statusRow);

    // The local calendar day of the stored instant.
    auto *facts = new QWidget;
    auto *factRows = new QVBoxLayout(facts);
    factRows->setContentsMargins(0, 0, 0, 0);
    factRows->addWidget(
        detailRow(TxDetailTexts::dateLabel, formatJalali(JalaliDate::fromDateTime(tx.transactionDate.toLocalTime()))));
    factRows->addWidget(detailDivider());
    factRows->addWidget(detailRow(TxDetailTexts::kindLabel, BalancePerspectiveX::rolePrefix(perspective, tx)));
    factRows->addWidget(detailDivider());
    factRows->addWidget(detailRow(TxDetailTexts::businessLabel, tx.businessTypeLabel()));
    if (tx.description) {
        factRows->addWidget(detailDivider());
        factRows->addWidget(detailRow(TxDetailTexts::noteLabel, *tx.description));
    }
    v->addWidget(card(facts, QStringLiteral("tx-facts")));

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
            lines << QStringLiteral("تعداد: ") + formatPersianInt(item.quantity) + QStringLiteral(" — واحد: ") +
                         withToman(formatAmount(item.unitPrice));
            itemRows->addWidget(transactionDetailText(item.title, QStringLiteral("font-weight: 500;")));
            itemRows->addWidget(transactionDetailText(lines.join(QLatin1Char('\n')),
                                                      QStringLiteral("font-size: 12px; color: #6B7280;")));
            if (i + 1 < tx.lineItems.size()) itemRows->addWidget(detailDivider());
        }
        v->addWidget(card(items, QStringLiteral("tx-line-items")));
    }

    v->addWidget(transactionDetailText(TxDetailTexts::installmentsTitle, QStringLiteral("font-weight: bold;")));
    const QList<Installment> installments = byNumber(tx.installments);
    if (installments.isEmpty()) v->addWidget(transactionDetailText(TxDetailTexts::noInstallments));
    for (const Installment &inst : installments) addInstallmentRow(v, tx, inst);

    if (tx.status == TransactionStatus::deletionRequested) {
        const QColor red = QColor::fromRgba(0xFFE74C3C);
        auto *bannerText = transactionDetailText(
            m_sellerView ? TxDetailTexts::sellerDeletionBanner : TxDetailTexts::buyerDeletionBanner, colourStyle(red));
        v->addWidget(tinted(iconBeside(QStringLiteral("warning_amber"), red, bannerText), red,
                            QStringLiteral("tx-deletion-banner")));
    }
    addActions(v, tx);
    v->addStretch();
    return body;
}

void TransactionDetailScreen::addInstallmentRow(QVBoxLayout *layout, const Transaction &tx, const Installment &inst) {
    QPointer<TransactionDetailScreen> self(this);
    const bool deletionPending = tx.status == TransactionStatus::deletionRequested;
    QList<InstallmentPaymentRecord> payments;
    for (const InstallmentPaymentRecord &p : tx.payments)
        if (p.installmentNumber == inst.number) payments << p;
    const bool open = inst.status != InstallmentStatus::paid && inst.status != InstallmentStatus::awaitingApproval;
    const bool canReview = canAnswerInstallmentPayment(inst, payments, m_sellerView, deletionPending);

    auto *tile = new QWidget;
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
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
    if (m_sellerView && !deletionPending && tx.type == TransactionType::credit && open && payments.isEmpty())
        lines << TxDetailTexts::awaitingDeclaration;
    // Outside a review, one line per payment of a declared or paid installment: bank,
    // method and tracking number (the review lists them with the banks' logos).
    if (!canReview && !open)
        for (const InstallmentPaymentRecord &p : std::as_const(payments)) {
            const std::optional<BankInfo> bank = IranianBanks::byCode(p.bankCode);
            lines << (bank ? bank->name : QString()) + QStringLiteral(" · ") + paymentMethodLabel(p.paymentMethod) +
                         QStringLiteral(" · ") + p.trackingNumber;
        }
    auto *row = transactionDetailText(lines.join(QLatin1Char('\n')));
    row->setObjectName(QStringLiteral("tx-installment-%1").arg(inst.number));
    head->addWidget(row, 1);
    if (inst.status == InstallmentStatus::paid) {
        head->addWidget(new IconView(AppIcon::named(QStringLiteral("check")), 22, QColor::fromRgba(0xFF22C55E)));
    } else if (m_sellerView && !deletionPending && open && payments.isEmpty()) {
        auto *record = new AppButton({.label = InstallmentDetailTexts::recordPayment,
                                      .tooltip = std::nullopt,
                                      .onPressed = {},
                                      .variant = AppButtonVariant::text,
                                      .loading = false,
                                      .icon = std::nullopt});
        record->setObjectName(QStringLiteral("record_payment_%1").arg(inst.number));
        record->setMaximumWidth(120);
        const int number = inst.number;
        const double amount = inst.amount;
        record->setOnPressed([self, number, amount] {
            if (self) runDetached(self->openPaymentSheet(number, amount), QStringLiteral("installment payment"));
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
            entry->addWidget(transactionDetailText((bank ? bank->name : p.bankCode) + QStringLiteral(" · ") +
                                                   paymentMethodLabel(p.paymentMethod) + QStringLiteral(" · ") +
                                                   p.trackingNumber),
                             1);
            column->addLayout(entry);
            if (!p.attachmentFileIds.isEmpty())
                column->addWidget(
                    new PaymentAttachmentGallery(p.attachmentFileIds, AppContainer::instance().container));
        }
    }
    const QString location = installmentDetailLocation(inst.number, tx.key(), m_sellerView);
    layout->addWidget(card(tile, QStringLiteral("tx-installment-tile-%1").arg(inst.number), [self, location] {
        if (self) self->openLocation(location);
    }));
    if (!canReview) return;
    auto *reviewRow = new QHBoxLayout;
    for (const bool confirm : {false, true}) {
        const QString key = QStringLiteral("%1_payment_%2")
                                .arg(confirm ? QStringLiteral("confirm") : QStringLiteral("reject"))
                                .arg(inst.number);
        auto *button = new AppButton(
            {.label = confirm ? InstallmentDetailTexts::confirmPayment : InstallmentDetailTexts::rejectPayment,
             .tooltip = confirm ? InstallmentDetailTexts::confirmPaymentTip : InstallmentDetailTexts::rejectPaymentTip,
             .onPressed = {},
             .variant = confirm ? AppButtonVariant::primary : AppButtonVariant::danger,
             .loading = false,
             .icon = AppIcon::named(confirm ? QStringLiteral("check") : QStringLiteral("close"))});
        button->setObjectName(key);
        bindActionButton(button, key, [self, inst, confirm, key] {
            if (self) runDetached(self->reviewPayment(inst, confirm, key), QStringLiteral("installment review"));
        });
        reviewRow->addWidget(button);
    }
    layout->addLayout(reviewRow);
}

void TransactionDetailScreen::openLocation(const QString &location) {
    Q_EMIT openRequested(location);
    if (Router *router = Router::of(this)) router->push(location);
}

bool offersSmsReminder(const Transaction &tx) {
    if (tx.type != TransactionType::credit || tx.status == TransactionStatus::deletionRequested) return false;
    for (const Installment &i : tx.installments)
        if (i.status != InstallmentStatus::paid) return true;
    return false;
}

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
        if (key == QLatin1String("sms_reminder"))
            button->setOnPressed(std::move(onPressed));
        else
            bindActionButton(button, key, std::move(onPressed));
        buttons << button;
    };
    auto status = [self](TransactionStatus s) {
        return [self, s] {
            if (self) runDetached(self->updateStatus(s), QStringLiteral("transaction status"));
        };
    };
    // The side that created the transaction does not acknowledge it itself.
    const bool ownRecord =
        m_viewerHash && tx.createdByHash && !m_viewerHash->isEmpty() && *tx.createdByHash == *m_viewerHash;
    const bool synced = tx.status == TransactionStatus::synced;
    if (synced && !ownRecord) {
        add(TxDetailTexts::confirmTx, TxDetailTexts::confirmTxTip, AppButtonVariant::primary,
            QStringLiteral("confirm_tx"), std::nullopt,
            [this, ok = status(TransactionStatus::confirmed)] { confirmThen({}, TxDetailTexts::confirmTx, ok); });
        add(TxDetailTexts::disputeTx, TxDetailTexts::disputeTxTip, AppButtonVariant::danger,
            QStringLiteral("dispute_tx"), std::nullopt,
            [this, ok = status(TransactionStatus::disputed)] { confirmThen({}, TxDetailTexts::disputeTx, ok); });
    }
    if (m_sellerView) {
        if (synced || tx.status == TransactionStatus::confirmed || tx.status == TransactionStatus::disputed)
            add(TxDetailTexts::requestDelete, TxDetailTexts::requestDeleteTip, AppButtonVariant::danger,
                QStringLiteral("request_delete"), QStringLiteral("delete_outline"), [this, self] {
                    confirmThen(TxDetailTexts::requestDelete, TxDetailTexts::requestDeleteMessage, [self] {
                        if (self) runDetached(self->requestDeletion(), QStringLiteral("deletion request"));
                    });
                });
        // A paid reminder only where something is still owed on a credit transaction.
        if (offersSmsReminder(tx))
            add(TxDetailTexts::smsReminder, TxDetailTexts::smsReminderTip, AppButtonVariant::primary,
                QStringLiteral("sms_reminder"), QStringLiteral("sms"), [self] {
                    if (self) runDetached(self->openSmsReminder(), QStringLiteral("sms reminder"));
                });
    } else if (tx.status == TransactionStatus::deletionRequested) {
        add(TxDetailTexts::approveDelete, TxDetailTexts::approveDeleteTip, AppButtonVariant::danger,
            QStringLiteral("approve_delete"), std::nullopt, [this, self] {
                confirmThen(TxDetailTexts::approveDeleteTitle, TxDetailTexts::approveDeleteMessage, [self] {
                    if (self) runDetached(self->approveDeletion(), QStringLiteral("deletion approval"));
                });
            });
        add(TxDetailTexts::rejectDelete, TxDetailTexts::rejectDeleteTip, AppButtonVariant::primary,
            QStringLiteral("reject_delete"), std::nullopt, [this, self] {
                confirmThen(TxDetailTexts::rejectDelete, TxDetailTexts::rejectDeleteMessage, [self] {
                    if (self) runDetached(self->rejectDeletion(), QStringLiteral("deletion rejection"));
                });
            });
    }
    if (buttons.isEmpty()) return;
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

QCoro::Task<void> confirmAndRun(QPointer<QWidget> context, QString title, QString message,
                                std::function<void()> action) {
    const bool yes = co_await askConfirm(context, title, message);
    if (yes && context) action(); // started after the dialog closed, not awaited
}

} // namespace

void TransactionDetailScreen::confirmThen(const QString &title, const QString &message, std::function<void()> action) {
    runDetached(confirmAndRun(QPointer<QWidget>(this), title, message, std::move(action)),
                QStringLiteral("confirm dialog"));
}

void TransactionDetailScreen::closePage() {
    Q_EMIT closeRequested();
    if (Router *router = Router::of(this)) router->pop();
}

QCoro::Task<bool> TransactionDetailScreen::runKeyed(QString key, std::function<QCoro::Task<void>()> action) {
    return runShowingFailure(std::move(key), std::move(action),
                             [](const std::exception &error) { return mutationErrorMessage(error); });
}

QCoro::Task<void> TransactionDetailScreen::updateStatus(TransactionStatus status) {
    QPointer<TransactionDetailScreen> self(this);
    const QString key =
        status == TransactionStatus::confirmed ? QStringLiteral("confirm_tx") : QStringLiteral("dispute_tx");
    const std::shared_ptr<TransactionRepository> repo = repository();
    if (!repo) co_return;
    std::function<QCoro::Task<void>()> action = [repo, status, record = this->key()] {
        return repo->updateStatus(record, status);
    };
    const bool succeeded = co_await runKeyed(key, std::move(action));
    if (!self || !succeeded) co_return;
    PageAutoSync::resetPageKey(QStringLiteral("tx.") + QString::number(m_id));
    showSnackBar(this, TxDetailTexts::saved);
    if (m_sellerView)
        closePage();
    else
        co_await reload();
}

namespace {

enum class DeletionStep { request, approve, reject };

QCoro::Task<void> runDeletionStep(std::shared_ptr<TransactionRepository> repo, DeletionStep step, LedgerKey key) {
    switch (step) {
    case DeletionStep::request: co_await repo->requestTransactionDeletion(key); break;
    case DeletionStep::approve: co_await repo->approveTransactionDeletion(key); break;
    case DeletionStep::reject: co_await repo->rejectTransactionDeletion(key); break;
    }
}

} // namespace

// The three deletion steps share one road: run under the key, then a snack bar and either
// a fresh read or the page's close.
QCoro::Task<void> TransactionDetailScreen::runDeletion(int step, QString key, QString done, QRgb tint, bool closes) {
    QPointer<TransactionDetailScreen> self(this);
    const std::shared_ptr<TransactionRepository> repo = repository();
    const std::optional<Transaction> tx = shownTransaction();
    if (!repo || !tx) co_return;
    std::function<QCoro::Task<void>()> action = [repo, step, record = LedgerKey(m_id, tx->counterpartyHash)] {
        return runDeletionStep(repo, DeletionStep(step), record);
    };
    const bool succeeded = co_await runKeyed(key, std::move(action));
    if (!self || !succeeded) co_return;
    showSnackBar(this, done, QColor::fromRgba(tint));
    if (closes)
        closePage();
    else
        co_await reload();
}

QCoro::Task<void> TransactionDetailScreen::requestDeletion() {
    return runDeletion(int(DeletionStep::request), QStringLiteral("request_delete"), TxDetailTexts::deletionRequested,
                       0xFFF59E0B, false);
}

QCoro::Task<void> TransactionDetailScreen::approveDeletion() {
    return runDeletion(int(DeletionStep::approve), QStringLiteral("approve_delete"), TxDetailTexts::deleted, 0xFFE74C3C,
                       true);
}

QCoro::Task<void> TransactionDetailScreen::rejectDeletion() {
    return runDeletion(int(DeletionStep::reject), QStringLiteral("reject_delete"), TxDetailTexts::deletionRejected,
                       0xFF22C55E, false);
}

QCoro::Task<void> TransactionDetailScreen::openSmsReminder() {
    QPointer<TransactionDetailScreen> self(this);
    const std::shared_ptr<TransactionRepository> repo = repository();
    std::optional<Transaction> fresh;
    if (repo) {
        try {
            const LedgerKey shownKey = key();
            fresh = co_await repo->getById(shownKey);
        } catch (const std::exception &) {
            // the page's own copy stands in
        }
    }
    if (!self) co_return;
    if (!fresh) fresh = shownTransaction();
    if (!fresh) co_return;
    // Nothing owed any more (or a deletion asked meanwhile): no paid reminder; the page
    // reads again and drops the button.
    if (!offersSmsReminder(*fresh)) {
        co_await reload();
        co_return;
    }
    const InstallmentReminderTarget target = resolveInstallmentReminder(*fresh);
    auto *sheet = new SmsReminderSheet(*fresh, target.amount, target.dueDate, m_smsSender);
    runDetached(showGlassModalBottomSheet<QVariant>(this, sheet), QStringLiteral("sms reminder sheet"));
}

namespace {

QCoro::Task<void> recordPaymentThenRead(QPointer<TransactionDetailScreen> screen,
                                        std::shared_ptr<TransactionRepository> repo, InstallmentPaymentDraft draft,
                                        int number, LedgerKey key) {
    co_await repo->recordInstallmentPayment(std::move(draft), number, key);
    if (screen) co_await screen->reload();
}

} // namespace

QCoro::Task<void> TransactionDetailScreen::openPaymentSheet(int installmentNumber, double amount) {
    const std::shared_ptr<TransactionRepository> repo = repository();
    if (!repo) co_return;
    QPointer<TransactionDetailScreen> self(this);
    const std::optional<Transaction> shown = shownTransaction();
    const LedgerKey key(m_id, shown ? shown->counterpartyHash : m_counterparty);
    InstallmentPaymentSheet::Options options;
    options.installmentAmount = amount;
    options.recordedBySeller = m_sellerView;
    options.onSubmit = [self, repo, installmentNumber, key](InstallmentPaymentDraft draft) {
        return recordPaymentThenRead(self, repo, std::move(draft), installmentNumber, key);
    };
    co_await InstallmentPaymentSheet::show(this, std::move(options));
}

QCoro::Task<void> TransactionDetailScreen::reviewPayment(Installment installment, bool confirm, QString key) {
    QPointer<TransactionDetailScreen> self(this);
    const std::shared_ptr<TransactionRepository> repo = repository();
    const std::optional<Transaction> tx = shownTransaction();
    if (!repo || !tx) co_return;
    const QString buyer = walletBuyerHashFor(*tx, m_viewerHash, m_sellerView);
    std::function<QCoro::Task<void>()> action = [repo, installment, confirm,
                                                 record = LedgerKey(m_id, tx->counterpartyHash), buyer] {
        return answerInstallmentPayment(repo, record, installment, confirm, buyer);
    };
    const bool succeeded = co_await runKeyed(key, std::move(action));
    if (!self || !succeeded) co_return;
    showSnackBar(this, TxDetailTexts::saved);
    co_await reload();
}
