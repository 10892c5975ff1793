/*
 * Builds the payment declaration form once and then keeps it in step with the notifier's state.
 * Edits go from a field's callback into PaymentDeclarationNotifier, whose changed signal leads
 * back to render(), so widgets do not update each other directly. The installment list is the one
 * part that is torn down and rebuilt, guarded by the seller and installment it was last drawn for.
 * Picking a seller and submitting are coroutines that can outlive the screen, so they check a
 * QPointer after every wait.
 */
#include "features/buyer/presentation/screens/payment_declaration_screen.h"

#include "core/async/detached.h"
#include "core/config/remote_config.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/utils/number_format.h"
#include "core/utils/price_format.h"
#include "core/validation/app_text_limits.h"
#include "core/validation/text_input_formatters.h"
#include "features/buyer/presentation/buyer_texts.h"
#include "features/buyer/presentation/widgets/buyer_installment_list_tile.h"
#include "shared/navigation/app_back_button.h"
#include "shared/navigation/router.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/bank_strip.h"
#include "shared/widgets/formatted_text_edit.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_confirm_dialog.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/horizontal_strip.h"
#include "shared/widgets/installment_payment_sheet.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/length_counter.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/list_row.h"
#include "shared/widgets/payment_proof_picker.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/rebuilt_layout.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Opaque ARGB, shared by the selection frame and the SMS cost notice.
constexpr QRgb kBlue = 0xFF0047AB;

StyledText *heading(const QString &text) { return new StyledText(text, kitTextStyle(14, 700, kitMainTextColor())); }

// The line under a choice that is missing, in the fields' error style; hidden while empty.
StyledText *choiceErrorLine(const QString &name) {
    auto *line = new StyledText(QString(), AppTheme::current().input.error);
    line->setObjectName(name);
    line->setMaxLines(0);
    line->hide();
    return line;
}

// A missing error both empties and hides the line, so it takes no room in the column. Visibility
// follows whether the optional is set, not whether its text is empty.
void showChoiceError(StyledText *line, const std::optional<QString> &error) {
    line->setText(error.value_or(QString()));
    line->setVisible(error.has_value());
}

// The frame of one installment row: 2 points of blue around the chosen one.
class SelectionFrame : public QWidget {
public:
    // The margins are the same for a chosen and an unchosen row, so choosing one does not shift or
    // resize the tile inside.
    SelectionFrame(QWidget *child, bool selected) : m_selected(selected) {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(2, 2, 2, 2);
        l->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!m_selected) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The pen is centred on the path, so the inset of 1 keeps the whole 2 point stroke inside
        // the widget. In a frame 100 wide the path runs from 1 to 99 and the stroke covers 0 to 2
        // and 98 to 100, just the margins left free around the child.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
        p.strokePath(path, QPen(QColor::fromRgba(kBlue), 2));
    }

private:
    bool m_selected;
};

// Falls back to the notifier's default cost at each step: no container, no remote config object,
// or no value under the key.
qint64 smsCostToman(ProviderContainer *container) {
    if (!container) return PaymentDeclarationNotifier::kDefaultSmsCostToman;
    const std::shared_ptr<RemoteConfig> config = container->read(remoteConfigProvider);
    return config ? config->getInt(QStringLiteral("payment.declaration_sms_cost"),
                                   PaymentDeclarationNotifier::kDefaultSmsCostToman)
                  : PaymentDeclarationNotifier::kDefaultSmsCostToman;
}

} // namespace

// A null container is replaced by the application's, and the result is still tested for null
// before use. The notifier is made first because the field callbacks capture it, and the listeners
// are attached last because render() touches nearly every widget created here.
PaymentDeclarationScreen::PaymentDeclarationScreen(ProviderContainer *container, Options options, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container),
      m_options(std::move(options)) {
    setObjectName(QStringLiteral("PaymentDeclarationScreen"));
    m_notifier = std::make_shared<PaymentDeclarationNotifier>(m_container);
    // The callbacks hold this shared pointer instead of the screen, so the notifier stays valid
    // for as long as a widget can still call it.
    const std::shared_ptr<PaymentDeclarationNotifier> n = m_notifier;

    GlassAppBar::Options bar;
    bar.title = new StyledText(BuyerTexts::declarationTitle, kitTextStyle(16, 700, kitMainTextColor()));
    bar.leading = new AppBackButton();

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    // Type.
    column->addWidget(heading(BuyerTexts::paymentType));
    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    const QList<DeclaredPaymentType> &types = declaredPaymentTypes();
    for (int i = 0; i < types.size(); ++i) {
        // The chip's position is the type index the notifier stores: a tap on the third chip calls
        // setType(2), and render() then selects the chip whose position equals that index. The
        // order of m_typeChips must therefore stay that of declaredPaymentTypes().
        auto *chip = new AppChoiceChip({types.at(i).label, i == 0, [n, i](bool) { n->setType(i); }});
        chip->setObjectName(QStringLiteral("declarationType%1").arg(i));
        chipRow->addWidget(chip);
        m_typeChips.append(chip);
    }
    chipRow->addStretch(1);
    // The strip's height comes from the chips' size hint, so it has to be taken after the chips
    // are in the row.
    column->addWidget(horizontalStrip(chips, chips->sizeHint().height()));

    // Bank.
    column->addSpacing(8);
    column->addWidget(heading(BuyerTexts::bank));
    m_banks = new BankStrip([n](const QString &code) { n->setBank(code); });
    column->addWidget(m_banks);
    m_bankError = choiceErrorLine(QStringLiteral("declarationBankError"));
    column->addWidget(m_bankError);

    // Seller.
    column->addSpacing(8);
    auto *suffix = new QWidget;
    auto *suffixRow = new QHBoxLayout(suffix);
    suffixRow->setContentsMargins(0, 0, 8, 0);
    m_sellerBusy = new ProgressRing(kitMainTextColor(), 18);
    suffixRow->addWidget(m_sellerBusy);
    auto *arrow = new IconView(AppIcon::named(QStringLiteral("arrow_drop_down")), 24, kitMainTextColor());
    arrow->setObjectName(QStringLiteral("sellerArrow"));
    suffixRow->addWidget(arrow);
    QPointer<PaymentDeclarationScreen> self(this);
    // The field is read only and works as a button: a tap opens the picker, and its text is
    // written by render() alone. The ring and the arrow share the suffix, and render() shows one
    // of them at a time.
    auto *seller = new AppTextField({.labelText = BuyerTexts::chooseSeller,
                                     .hintText = BuyerTexts::choose,
                                     .readOnly = true,
                                     .suffixIcon = suffix,
                                     .onTap = [self] {
                                         if (self) runDetached(self->pickSeller(), QStringLiteral("seller picker"));
                                     }});
    seller->setObjectName(QStringLiteral("declarationSeller"));
    m_sellerField = seller;
    column->addWidget(seller);

    // Amount, reference, description.
    m_amount = new AppTextField(
        {.labelText = BuyerTexts::amountLabel,
         .keyboardType = Qt::ImhDigitsOnly,
         .suffixIcon = new StyledText(BuyerTexts::toman, kitTextStyle(14, 400, kitSecondaryTextColor())),
         .onChanged = [n](const QString &text) { n->setAmountText(text); },
         .inputFormatters = {std::make_shared<PersianDigitInputFormatter>()},
         .digitDisplay = DigitDisplay::persianGrouped,
         .textDirection = Qt::LeftToRight});
    m_amount->setObjectName(QStringLiteral("declarationAmount"));
    column->addWidget(m_amount);
    m_reference =
        new AppTextField({.labelText = BuyerTexts::referenceLabel,
                          .hintText = BuyerTexts::referenceHint,
                          .onChanged =
                              [this, n](const QString &text) {
                                  // render() does not touch the counters, so each edit has to
                                  // refresh its own here. The limit is the one given to the
                                  // formatter below, which keeps the count shown and the length
                                  // accepted in agreement.
                                  m_reference->setCounterText(lengthCounterText(text, AppTextLimits::kNameMax));
                                  n->setReference(text);
                              },
                          .inputFormatters = {std::make_shared<RuneLengthFormatter>(AppTextLimits::kNameMax)},
                          .digitDisplay = DigitDisplay::persian,
                          .textDirection = Qt::LeftToRight});
    m_reference->setObjectName(QStringLiteral("declarationReference"));
    // Shows the counter for the empty field before any edit has happened.
    m_reference->setCounterText(lengthCounterText(QString(), AppTextLimits::kNameMax));
    column->addWidget(m_reference);
    m_descriptionEdit = new FormattedTextEdit(std::make_shared<RuneLengthFormatter>(AppTextLimits::kDescMax), 3);
    m_descriptionEdit->setFont(AppTextField::editorStyle().font());
    setRightToLeftText(m_descriptionEdit);
    m_description = new InputDecorator(m_descriptionEdit,
                                       {.label = BuyerTexts::descriptionLabel, .hint = BuyerTexts::descriptionHint});
    m_description->setObjectName(QStringLiteral("declarationDescription"));
    m_description->setCounterText(lengthCounterText(QString(), AppTextLimits::kDescMax));
    // The decorator wraps a separate multi-line editor, so its content flag and counter are pushed
    // from here on each change, along with the text for the notifier.
    connect(m_descriptionEdit, &QPlainTextEdit::textChanged, this, [this, n] {
        const QString text = m_descriptionEdit->toPlainText();
        m_description->setHasContent(!text.isEmpty());
        m_description->setCounterText(lengthCounterText(text, AppTextLimits::kDescMax));
        n->setDescription(text);
    });
    column->addWidget(m_description);

    // The proof images are uploaded at once; their ids go with the recorded payment.
    m_picker = new PaymentProofPicker(
        {}, [n](const QList<qint64> &ids) { n->setProofFileIds(ids); }, m_container);
    column->addWidget(m_picker);

    auto *card = new GlassCard(form, QMargins(), 20);

    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(16, 16, 16, 24);
    pageColumn->setSpacing(16);
    pageColumn->addWidget(card);

    m_installmentsBox = new QWidget;
    m_installmentsBox->setObjectName(QStringLiteral("declarationInstallments"));
    m_installmentsLayout = new QVBoxLayout(m_installmentsBox);
    m_installmentsLayout->setContentsMargins(0, 0, 0, 0);
    m_installmentsLayout->setSpacing(8);
    // Stays hidden until renderInstallments() finds a chosen seller.
    m_installmentsBox->hide();
    pageColumn->addWidget(m_installmentsBox);
    m_installmentError = choiceErrorLine(QStringLiteral("declarationInstallmentError"));
    pageColumn->addWidget(m_installmentError);

    // The cost is read once, while the form is built; a later change of the remote config does not
    // alter the notice of an open form.
    const QString cost = BuyerTexts::smsCostNotice + QStringLiteral(" (") +
                         formatPriceCoinsFromToman(smsCostToman(m_container)) + QStringLiteral(")");
    auto *notice = new GlassInfoBanner(cost, AppIcon::named(QStringLiteral("info_outline")), QColor::fromRgba(kBlue));
    notice->setObjectName(QStringLiteral("declarationSmsNotice"));
    pageColumn->addWidget(notice);

    GlassFilledButton::Options submit;
    submit.label = BuyerTexts::submitDeclaration;
    submit.icon = AppIcon::named(QStringLiteral("send"));
    // The button keeps a guarded pointer, and the coroutine runs detached because a tap handler
    // cannot wait for it.
    submit.onTap = [self] {
        if (self) runDetached(self->submit(), QStringLiteral("payment declaration"));
    };
    m_submit = new GlassFilledButton(submit);
    m_submit->setObjectName(QStringLiteral("declarationSubmit"));
    pageColumn->addWidget(m_submit);
    pageColumn->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new ResponsiveContent(page, PageWidth::form, QMargins()));
    scroll->viewport()->setAutoFillBackground(false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new GlassAppBar(bar));
    outer->addWidget(scroll, 1);

    // The screen is the context object, so the connection ends with it even when a running
    // submission keeps the notifier alive longer.
    connect(m_notifier.get(), &NotifierBase::changed, this, [this] { render(); });
    if (m_container) {
        m_container->listen(
            buyerSellerListProvider, this,
            [this](const AsyncValue<QList<BuyerSellerEntry>> &value) {
                // A reload that still carries the earlier list does not count as loading, so the
                // seller field stays usable during a refresh.
                m_sellersLoading = value.isLoading() && !value.hasValue();
                render();
            },
            true);
        // The sellers are read afresh every time the form opens.
        QPointer<ProviderContainer> guard(m_container);
        // Runs on a later turn of the event loop, once the constructor has returned. The timer is
        // dropped if the screen goes first, and the guard covers a container that is already gone.
        QTimer::singleShot(0, this, [guard] {
            if (guard) guard->invalidate(buyerSellerListProvider);
        });
    }
    // Draws the starting state, since the changed signal only reports what happens from now on.
    render();
}

QList<QWidget *> PaymentDeclarationScreen::installmentRows() const { return m_installmentRows; }

// Copies the whole state into the widgets and may run at any time, after an edit or when the
// sellers' list changes. The repeated calls are cheap for the installments because
// renderInstallments() returns early when nothing it shows has changed.
void PaymentDeclarationScreen::render() {
    const PaymentDeclarationState &s = m_notifier->state();
    for (int i = 0; i < m_typeChips.size(); ++i) m_typeChips.at(i)->setSelected(i == s.typeIndex);
    m_banks->setSelectedCode(s.bankCode);
    m_sellerBusy->setVisible(m_sellersLoading);
    m_sellerField->setEnabled(!m_sellersLoading);
    // The arrow is not kept as a member, so it is found by the object name given in the
    // constructor; the two names must stay equal.
    m_sellerField->findChild<QWidget *>(QStringLiteral("sellerArrow"))->setVisible(!m_sellersLoading);
    // A chosen seller's name wins over the loading text, and with neither the field is left empty
    // so that its hint can serve.
    m_sellerField->setText(s.seller ? s.seller->displayName : (m_sellersLoading ? BuyerTexts::loading : QString()));
    // Written back only when it differs. Typing calls setAmountText(), which can lead straight
    // back here, and the field being edited should not be rewritten with the text it already has.
    if (m_amount->text() != s.amountText) m_amount->setText(s.amountText);
    m_amount->setErrorText(s.amountError.value_or(QString()));
    m_sellerField->setErrorText(s.sellerError.value_or(QString()));
    showChoiceError(m_bankError, s.bankError);
    showChoiceError(m_installmentError, s.installmentError);
    m_submit->setLoading(s.submitting);
    renderInstallments();
}

// Redraws only when the seller, his data or the chosen installment changed. With a new seller and
// nothing chosen, the shown key is "-" and the wanted key is empty, so the rows are built. Typing
// an amount then compares empty with empty and returns, keeping the rows. Tapping a row makes the
// wanted key that installment's, which differs, so the rows are built again with its frame drawn.
void PaymentDeclarationScreen::renderInstallments() {
    const PaymentDeclarationState &s = m_notifier->state();
    if (!s.seller) {
        m_installmentsBox->hide();
        // Forgetting the seller matters when the same one is chosen again. Otherwise both the hash
        // and the key could match the last drawing, the early return would be taken and the box
        // would remain hidden.
        m_shownSeller.clear();
        return;
    }
    const QString hash = s.seller->sellerHash;
    if (hash != m_shownSeller && m_container) {
        m_shownSeller = hash;
        // The listener belongs to the box, not to one seller, so one registered for an earlier
        // seller may still fire; the hash test ignores it. It discards the value it is given and
        // marks the drawing as stale, leaving the reading to the one path below.
        m_container->listen(
            buyerSellerInstallmentsProvider(hash), m_installmentsBox,
            [this, hash](const AsyncValue<QList<InstallmentWithTransaction>> &) {
                if (m_shownSeller == hash) {
                    m_shownKey = QStringLiteral("-");
                    renderInstallments();
                }
            },
            false);
        m_shownKey = QStringLiteral("-");
    }
    // An empty key stands for no chosen installment. It differs from the "-" marker, so a marked
    // drawing is rebuilt in that case too.
    const QString key = s.installment ? PaymentDeclarationNotifier::installmentKey(*s.installment) : QString();
    if (key == m_shownKey) return;
    m_shownKey = key;
    m_installmentsBox->show();
    clearRebuiltLayout(m_installmentsLayout);
    // Cleared together with the layout, so that installmentRows() does not hand out rows of the
    // previous drawing.
    m_installmentRows.clear();
    m_installmentsLayout->addWidget(heading(BuyerTexts::chooseInstallment));
    if (!m_container) return;
    const AsyncValue<QList<InstallmentWithTransaction>> value =
        m_container->read(buyerSellerInstallmentsProvider(hash));
    const auto note = [this](const QString &text, const QString &name) {
        auto *label = new StyledText(text, kitTextStyle(14, 400, kitSecondaryTextColor()));
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        m_installmentsLayout->addWidget(label);
    };
    // The order of these tests matters: no value while loading shows the ring, no value otherwise
    // means the read failed, and only after both is the value dereferenced. A refresh that still
    // has a value goes on to draw its rows.
    if (value.isLoading() && !value.hasValue()) {
        m_installmentsLayout->addWidget(new ProgressRing(kitMainTextColor(), 28), 0, Qt::AlignHCenter);
        return;
    }
    if (!value.hasValue()) return note(BuyerTexts::installmentsFailed, QStringLiteral("declarationInstallmentsError"));
    if (value.value()->isEmpty()) return note(BuyerTexts::noInstallments, QStringLiteral("declarationNoInstallments"));
    const std::shared_ptr<PaymentDeclarationNotifier> n = m_notifier;
    for (const InstallmentWithTransaction &item : *value.value()) {
        InstallmentListTile::Options o;
        o.item = item;
        o.perspective = BalancePerspective::buyer;
        o.showCounterpartyName = false;
        o.counterpartyIsSeller = false;
        o.showPurchase = true; // one seller's installments often share an amount
        // The row does not mark itself. It stores a copy of the item, passes it to the notifier,
        // and the new state brings the redraw that frames it.
        o.open = [n, item](const QString &) { n->chooseInstallment(item); };
        auto *frame = new SelectionFrame(new InstallmentListTile(o, m_container),
                                         PaymentDeclarationNotifier::installmentKey(item) == key);
        frame->setObjectName(QStringLiteral("declarationInstallmentRow"));
        m_installmentsLayout->addWidget(frame);
        m_installmentRows.append(frame);
    }
}

// Shows the sellers in a bottom sheet and passes the tapped one to the notifier. The sheet's
// content listens to the same provider as the form, so it moves from the ring to the list, or to
// the error with its retry button, while it is open.
QCoro::Task<void> PaymentDeclarationScreen::pickSeller() {
    QPointer<PaymentDeclarationScreen> self(this);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("declarationSellerSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new GlassSheetHandle);
    column->addWidget(body);
    // A local copy keeps the screen itself out of the callbacks stored in the sheet.
    ProviderContainer *container = m_container;
    // Rebuilds the sheet's body from scratch for each value: ring, error with retry, empty notice
    // or the rows.
    const auto fill = [body, bodyLayout, container](const AsyncValue<QList<BuyerSellerEntry>> &value) {
        clearRebuiltLayout(bodyLayout);
        if (value.isLoading() && !value.hasValue()) {
            bodyLayout->addSpacing(48);
            bodyLayout->addWidget(new ProgressRing(kitMainTextColor(), 28), 0, Qt::AlignHCenter);
            bodyLayout->addSpacing(48);
            return;
        }
        if (!value.hasValue()) {
            bodyLayout->addWidget(
                new StyledText(BuyerTexts::connectionError, kitTextStyle(14, 400, kitMainTextColor())), 0,
                Qt::AlignHCenter);
            auto *retry = new TextActionButton(BuyerTexts::retry, std::nullopt, 40);
            // Invalidating the provider is all the retry does; the listener on the body then calls
            // fill again with the new value.
            QObject::connect(retry, &QAbstractButton::clicked, body, [container] {
                if (container) container->invalidate(buyerSellerListProvider);
            });
            bodyLayout->addWidget(retry, 0, Qt::AlignHCenter);
            return;
        }
        if (value.value()->isEmpty()) {
            bodyLayout->addWidget(new StyledText(BuyerTexts::noSellersYet, kitTextStyle(14, 400, kitMainTextColor())),
                                  0, Qt::AlignHCenter);
            return;
        }
        bodyLayout->addWidget(heading(BuyerTexts::chooseSeller));
        for (const BuyerSellerEntry &entry : *value.value()) {
            ListRow::Options o;
            o.title = entry.displayName;
            // Closing the route with the entry is what delivers it to the co_await below. The
            // entry is captured by copy, as the list it came from may be replaced while the sheet
            // is open.
            o.onTap = [body, entry] {
                if (GlassModalRoute *route = GlassModalRoute::of(body)) route->close(QVariant::fromValue(entry));
            };
            auto *row = new ListRow(o);
            row->setObjectName(QStringLiteral("declarationSellerRow"));
            bodyLayout->addWidget(row);
        }
    };
    if (m_container) m_container->listen(buyerSellerListProvider, body, fill, true);
    auto open = showGlassModalBottomSheet<BuyerSellerEntry>(this, content);
    const std::optional<BuyerSellerEntry> chosen = co_await std::move(open);
    // The screen may have been destroyed while the sheet was open, and a sheet left without a
    // choice gives no entry; in both cases the notifier's state is left as it was.
    if (!self || !chosen) co_return;
    self->m_notifier->chooseSeller(*chosen);
}

// Not a coroutine itself: it hands a guarded pointer and a share of the notifier to the static
// task, which therefore never relies on a raw this after a wait.
QCoro::Task<void> PaymentDeclarationScreen::submit() {
    return submitTask(QPointer<PaymentDeclarationScreen>(this), m_notifier);
}

// Both parameters are taken by value and so live in the coroutine's frame. The notifier survives
// until the submission ends even if the screen is closed meanwhile, while self turns null and
// stops the part that touches the interface.
QCoro::Task<void> PaymentDeclarationScreen::submitTask(QPointer<PaymentDeclarationScreen> self,
                                                       std::shared_ptr<PaymentDeclarationNotifier> notifier) {
    using Kind = PaymentDeclarationOutcome::Kind;
    auto run = notifier->submit();
    PaymentDeclarationOutcome outcome = co_await std::move(run);
    if (!self) co_return;
    if (outcome.kind == Kind::askSendAgain) {
        // An earlier sending lost its answer and the server still does not show it: sent again
        // only when the user, told of the risk of paying twice, asks for it.
        GlassConfirmOptions question = InstallmentPaymentSheet::sendAgainQuestion();
        QCoro::Task<bool> asking = showGlassConfirm(self, std::move(question));
        const bool again = co_await std::move(asking);
        // Declining ends the task here with the form still open and its entries untouched.
        if (!self || !again) co_return;
        auto sending = notifier->submit(true);
        // The second answer replaces the first and goes through the same handling below. The
        // question is asked at most once per tap, since this branch is not entered again.
        outcome = co_await std::move(sending);
        if (!self) co_return;
    }
    // Shown before leaving, because the steps below may take the screen away.
    if (!outcome.message.isEmpty()) showSnackBar(self, outcome.message);
    if (outcome.kind == Kind::closed) {
        // A callback from the options takes precedence over the router. An outcome that is neither
        // closed nor openTransaction leaves the form where it is, with just the message if there
        // is one.
        if (self->m_options.close)
            self->m_options.close();
        else if (Router *router = Router::of(self))
            router->pop();
    } else if (outcome.kind == Kind::openTransaction) {
        // Without a transaction in the outcome an invalid QVariant is passed, and the location
        // alone tells the next screen what to open.
        const QVariant extra = outcome.transaction ? QVariant::fromValue(*outcome.transaction) : QVariant();
        if (self->m_options.replace)
            self->m_options.replace(outcome.location, extra);
        else if (Router *router = Router::of(self))
            router->replace(outcome.location, extra);
    }
}
