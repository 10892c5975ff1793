/*
 * Builds the form for paying one installment and carries its entries to the caller's callback. The
 * constructor lays out the column and sets the starting values; small handlers then write the
 * choices into members, while the tracking number and the note stay in their fields until they are
 * sent. submit() checks the tracking number, copies the entries into a draft and starts
 * runSubmit(), a coroutine that awaits the callback, may ask about a second sending, and ends with
 * a message and, on success, by closing the sheet. The coroutines hold the sheet through a
 * QPointer and test isShown() after a wait, because it may have closed meanwhile.
 */
#include "shared/widgets/installment_payment_sheet.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/domain/iranian_banks.h"
#include "core/errors/error_messages.h"
#include "core/utils/number_format.h"
#include "core/validation/app_text_limits.h"
#include "core/validation/text_input_formatters.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/bank_strip.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/formatted_text_edit.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/horizontal_strip.h"
#include "shared/widgets/jalali_date_picker_sheet.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/length_counter.h"
#include "shared/widgets/list_row.h"
#include "shared/widgets/payment_proof_picker.h"
#include "shared/widgets/payment_texts.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/tap_button.h"
#include "shared/widgets/time_picker_sheet.h"
#include "shared/widgets/wrap_layout.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Each limit feeds both the formatter that cuts the input and the counter under the field, so the
// number shown is the one enforced.
constexpr int kTrackingMax = AppTextLimits::kNameMax;
constexpr int kNoteMax = AppTextLimits::kDescMax;

const ThemeData &installmentPaymentTheme() { return AppTheme::current(); }

TextStyle installmentPaymentStyled(qreal size, int weight) {
    TextStyle style;
    style.fontSize = size;
    style.weight = weight;
    return ThemedAppText::adaptToTheme(style);
}

StyledText *installmentPaymentHeading(const QString &text) {
    return new StyledText(text, installmentPaymentStyled(12, 700));
}

// The sheet's scrolling column: as tall as its content for the width it is given, so the
// sheet sizes itself to the content until the window is too low.
class SheetScrollArea : public QScrollArea {
public:
    explicit SheetScrollArea(QWidget *content) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(content);
        // After setWidget, which turns the content's own fill on.
        viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        // Layout requests are posted to the content, not to this area, so a filter is needed to
        // learn of them.
        content->installEventFilter(this);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures through the content's layout, so the content must have its layout before it is put
    // in the area.
    int heightForWidth(int width) const override { return widget()->layout()->totalHeightForWidth(width); }
    // Without a given width, the height is worked out for a width of 390.
    QSize sizeHint() const override { return QSize(390, heightForWidth(390)); }

protected:
    // A change inside (an error line, a new strip) reaches the sheet, which grows with it.
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Tells the parent layout that the size hints are out of date; otherwise the sheet would
        // keep its old height and the content would scroll instead of growing.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        // The base class still gets the event, since QScrollArea follows its content through the
        // same filter.
        return QScrollArea::eventFilter(watched, event);
    }
};

} // namespace

InstallmentPaymentSheet::InstallmentPaymentSheet(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)) {
    // Date and time come from one reading of the clock, so they cannot fall on two sides of
    // midnight.
    const QDateTime now = Clock::instance().now();
    m_paidDate = dateTimeToJalali(now);
    // Seconds are dropped because the row shows minutes only: 14:37:52 is kept as 14:37.
    m_paidTime = QTime(now.time().hour(), now.time().minute());

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, modalKeyboardBottom(this));
    column->setSpacing(0);

    auto *title = new StyledText(PaymentTexts::paymentSheetTitle, installmentPaymentStyled(14, 700));
    title->setMaxLines(0);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(title);
    if (m_options.recordedBySeller) {
        column->addSpacing(8);
        auto *notice = new StyledText(PaymentTexts::sellerRecordsNotice, installmentPaymentStyled(12, 400));
        notice->setMaxLines(0);
        notice->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        column->addWidget(notice);
    }

    column->addSpacing(12);
    const AppColorScheme &cs = installmentPaymentTheme().colorScheme;
    // A theme may leave the container colour unset; the plain surface colour then takes its place.
    auto *amountBox = new FilledBox(cs.surfaceContainerHighest.isValid() ? cs.surfaceContainerHighest : cs.surface, 10,
                                    QMargins(12, 12, 12, 12));
    auto *amount =
        new StyledText(PaymentTexts::installmentAmount(m_options.installmentAmount), installmentPaymentStyled(16, 700));
    amount->setMaxLines(0);
    amountBox->row()->addWidget(amount);
    column->addWidget(amountBox);

    column->addSpacing(16);
    column->addWidget(installmentPaymentHeading(PaymentTexts::paymentMethod));
    column->addSpacing(8);
    auto *chips = new QWidget;
    auto *wrap = new WrapLayout(chips, 8, 8);
    // The seller records any method; the buyer declares with the types every declaration offers.
    QList<DeclaredPaymentType> choices;
    if (m_options.recordedBySeller) {
        for (const PaymentMethod method :
             {PaymentMethod::cardToCard, PaymentMethod::paya, PaymentMethod::satna, PaymentMethod::cheque,
              PaymentMethod::cash, PaymentMethod::pos, PaymentMethod::other})
            choices.append({paymentMethodLabel(method), method});
    } else {
        choices = declaredPaymentTypes();
    }
    // Marks that a chip has been selected. Where two choices carry the same method, only the first
    // one matching m_method starts out selected.
    bool chosen = false;
    for (int i = 0; i < choices.size(); ++i) {
        const PaymentMethod method = choices.at(i).method;
        const bool selected = !chosen && method == m_method;
        chosen = chosen || selected;
        // The chip passes on its index as well as its method, because the method alone would not
        // tell apart two chips that share it.
        auto *chip = new AppChoiceChip({.label = choices.at(i).label,
                                        .selected = selected,
                                        .onSelected = [this, i, method](bool) { selectMethod(i, method); }});
        chip->setProperty("paymentMethod", int(method));
        wrap->addWidget(chip);
        m_methodChips.append(chip);
    }
    column->addWidget(chips);

    column->addSpacing(16);
    column->addWidget(installmentPaymentHeading(PaymentTexts::bank));
    column->addSpacing(8);
    column->addWidget(buildBankStrip());

    column->addSpacing(12);
    // The field holds the tracking number itself; there is no member copy, and submit() reads it
    // from here. Edits reach trackingEdited() for the counter and the error line.
    m_tracking = new AppTextField({.labelText = PaymentTexts::trackingLabel,
                                   .onChanged = [this](const QString &text) { trackingEdited(text); },
                                   .inputFormatters = {std::make_shared<RuneLengthFormatter>(kTrackingMax)},
                                   .digitDisplay = DigitDisplay::persian,
                                   .textDirection = Qt::LeftToRight});
    m_tracking->errorLine()->setMaxLines(2);
    m_tracking->setCounterText(lengthCounterText(QString(), kTrackingMax));
    column->addWidget(m_tracking);

    column->addSpacing(8);
    // The tap starts the two pickers as a detached coroutine. The row keeps no date of its own:
    // refreshPaidAt() rewrites its subtitle from m_paidDate and m_paidTime.
    m_paidAtRow = new ListRow({.title = PaymentTexts::paidDateTime,
                               .subtitle = paidAtLabel(m_paidDate, m_paidTime),
                               .trailingIcon = AppIcon::named(QStringLiteral("calendar_today")),
                               .onTap = [this] { runDetached(pickPaidAt(this), QStringLiteral("payment time")); },
                               .padding = QMargins(0, 0, 0, 0)});
    column->addWidget(m_paidAtRow);

    m_noteEdit = new FormattedTextEdit(std::make_shared<RuneLengthFormatter>(kNoteMax), 2);
    m_noteEdit->setFont(AppTextField::editorStyle().font());
    setRightToLeftText(m_noteEdit);
    m_note = new InputDecorator(m_noteEdit, {.label = PaymentTexts::noteLabel});
    m_note->setCounterText(lengthCounterText(QString(), kNoteMax));
    // The note is a bare editor inside a decorator, so the decorator has to be told on each change
    // whether there is text and how long it is.
    connect(m_noteEdit, &QPlainTextEdit::textChanged, this, [this] {
        m_note->setHasContent(!m_noteEdit->toPlainText().isEmpty());
        m_note->setCounterText(lengthCounterText(m_noteEdit->toPlainText(), kNoteMax));
    });
    column->addWidget(m_note);

    column->addSpacing(16);
    // The picker reports the whole list each time, which replaces m_attachmentIds, so a removed
    // photo leaves the draft as well.
    m_picker = new PaymentProofPicker(
        m_attachmentIds, [this](const QList<qint64> &ids) { m_attachmentIds = ids; }, m_options.container);
    column->addWidget(m_picker);

    column->addSpacing(16);
    m_submit = new AppButton({.label = PaymentTexts::submitPayment,
                              .onPressed = [this] { submit(); },
                              .variant = AppButtonVariant::primary});
    column->addWidget(m_submit);
    // The line and its wrapper below both start hidden, and setSubmitting() has to switch both:
    // showing one alone would leave the text invisible.
    m_working = new StyledText(PaymentTexts::paymentWorking, installmentPaymentStyled(12, 400));
    m_working->setObjectName(QStringLiteral("paymentWorking"));
    m_working->setMaxLines(0);
    m_working->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_working->hide();
    // Its own top gap, so that nothing is left between the button and the sheet's edge while
    // it is hidden.
    auto *working = new QWidget;
    auto *workingColumn = new QVBoxLayout(working);
    workingColumn->setContentsMargins(0, 8, 0, 0);
    workingColumn->addWidget(m_working);
    working->hide();
    column->addWidget(working);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // This area is a direct child of the sheet, which setSubmitting() relies on when it looks for
    // it.
    outer->addWidget(new SheetScrollArea(content));
    setAttribute(Qt::WA_TranslucentBackground);
}

QWidget *InstallmentPaymentSheet::buildBankStrip() {
    auto *strip = new BankStrip([this](const QString &code) { selectBank(code); });
    m_bankStrip = strip;
    // Kept so that bankTiles() can hand out the tiles without knowing the strip.
    m_bankTiles = strip->tiles();
    return strip;
}

QString InstallmentPaymentSheet::paidAtLabel(const JalaliDate &date, const QTime &time) {
    // Hours and minutes are padded to two places, so 9:05 is laid out as 09:05 before its digits
    // are converted.
    return formatJalali(date) + QStringLiteral(" — ") +
           toPersianNumeral(QStringLiteral("%1:%2")
                                .arg(time.hour(), 2, 10, QLatin1Char('0'))
                                .arg(time.minute(), 2, 10, QLatin1Char('0')));
}

void InstallmentPaymentSheet::selectMethod(int chipIndex, PaymentMethod method) {
    m_method = method;
    // Goes by index and touches every chip, so exactly the tapped one ends up selected even when
    // another has the same method.
    for (int i = 0; i < m_methodChips.size(); ++i) m_methodChips.at(i)->setSelected(i == chipIndex);
}

void InstallmentPaymentSheet::selectBank(const QString &code) {
    // Until the first call the code is nullopt. submit() does not require a bank, so a draft can
    // go out without one.
    m_bankCode = code;
    m_bankStrip->setSelectedCode(code);
}

void InstallmentPaymentSheet::trackingEdited(const QString &text) {
    m_tracking->setCounterText(lengthCounterText(text, kTrackingMax));
    // The error goes as soon as the text would pass the check in submit(). Both trim first, so
    // typing only spaces leaves it standing.
    if (m_trackingError && !text.trimmed().isEmpty()) {
        m_trackingError = false;
        m_tracking->setErrorText(QString());
    }
}

void InstallmentPaymentSheet::refreshPaidAt() { m_paidAtRow->setSubtitle(paidAtLabel(m_paidDate, m_paidTime)); }

bool InstallmentPaymentSheet::isShown() const {
    // In a modal route the route's own state decides, so a sheet that still exists after its route
    // has closed counts as gone. Outside a route, plain visibility is used.
    const GlassModalRoute *route = GlassModalRoute::of(this);
    return route ? route->isOpen() : isVisible();
}

QCoro::Task<void> InstallmentPaymentSheet::pickPaidAt(QPointer<InstallmentPaymentSheet> self) {
    // A payment cannot have been made after today.
    const JalaliDate today = dateTimeToJalali(Clock::instance().now());
    // The coroutine is static and takes a QPointer by value, so it can find out after the wait
    // that the sheet was deleted. Today is the upper limit and there is no lower one.
    const std::optional<JalaliDate> date = co_await showJalaliDatePicker(self, self->m_paidDate, std::nullopt, today);
    if (!self || !self->isShown()) co_return;
    // A chosen date is kept at once, even if the time picker is then cancelled. Cancelling the
    // date leaves the old one and still goes on to the time.
    if (date) {
        self->m_paidDate = *date;
        self->refreshPaidAt();
    }
    const std::optional<QTime> time = co_await showTimePicker(self, self->m_paidTime);
    if (!self || !self->isShown()) co_return;
    if (time) {
        self->m_paidTime = QTime(time->hour(), time->minute());
        self->refreshPaidAt();
    }
}

void InstallmentPaymentSheet::submit() {
    // submit() is public and can be called without the button, so the button's loading state alone
    // would not stop a second sending while the first one runs.
    if (m_submitting) return;
    const QString reference = m_tracking->text().trimmed();
    // The tracking number is the only entry checked here. A text of spaces counts as empty, and
    // nothing is sent or locked in that case.
    if (reference.isEmpty()) {
        m_trackingError = true;
        m_tracking->setErrorText(PaymentTexts::trackingRequired);
        return;
    }
    m_trackingError = false;
    m_tracking->setErrorText(QString());
    // Locks the form before the coroutine starts; runSubmit() unlocks it on the paths where the
    // sheet is still shown.
    setSubmitting(true);
    InstallmentPaymentDraft draft;
    draft.method = m_method;
    draft.bankCode = m_bankCode;
    draft.reference = reference;
    // The Jalali date is turned into a QDate and joined with the chosen minute, with the seconds
    // at zero.
    draft.paidAt = QDateTime(m_paidDate.toDate(), QTime(m_paidTime.hour(), m_paidTime.minute(), 0));
    draft.note = m_noteEdit->toPlainText().trimmed();
    draft.attachmentIds = m_attachmentIds;
    // The callback and the draft are passed by value, so they live in the coroutine and stay valid
    // even if the sheet is deleted while the payment is being sent.
    runDetached(runSubmit(this, m_options.onSubmit, std::move(draft)), QStringLiteral("installment payment"));
}

GlassConfirmOptions InstallmentPaymentSheet::sendAgainQuestion() {
    GlassConfirmOptions options;
    options.title = PaymentTexts::sendAgainTitle;
    options.message = PaymentTexts::sendAgainMessage;
    options.cancelLabel = PaymentTexts::sendAgainCancel;
    options.confirmLabel = PaymentTexts::sendAgainConfirm;
    options.tone = GlassButtonTone::danger;
    options.cancelName = QStringLiteral("paymentSendAgainCancel");
    options.confirmName = QStringLiteral("paymentSendAgain");
    return options;
}

QCoro::Task<void> InstallmentPaymentSheet::runSubmit(QPointer<InstallmentPaymentSheet> self, SubmitCallback onSubmit,
                                                     InstallmentPaymentDraft draft) {
    // Holds the outcome of the latest attempt, with null for success. It is stored because
    // co_await is not allowed inside a catch handler, and the question below has to be awaited.
    std::exception_ptr failure;
    // Runs at most twice: the second pass has sendAgainConfirmed set, which ends the loop whatever
    // the outcome.
    for (;;) {
        failure = nullptr;
        try {
            // An empty callback sends nothing and counts as success. The callback receives a copy
            // of the draft, so the same entries are still here for a second pass.
            if (onSubmit) {
                QCoro::Task<void> sending = onSubmit(draft);
                co_await std::move(sending);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // With the sheet gone there is nothing to unlock, so the coroutine ends without a message.
        if (!self || !self->isShown()) co_return;
        if (draft.sendAgainConfirmed || !asksToSendPaymentAgain(failure)) break;
        // An earlier sending lost its answer and the server still does not show it: nothing
        // goes again unless the user, told of the risk of paying twice, asks for it.
        GlassConfirmOptions question = sendAgainQuestion();
        QCoro::Task<bool> asking = showGlassConfirm(self, std::move(question));
        const bool again = co_await std::move(asking);
        if (!self || !self->isShown()) co_return;
        // A "no" unlocks the form with the entries in place and shows no error. Up to this point
        // the form stayed locked, also while the question was open.
        if (!again) {
            self->setSubmitting(false);
            co_return;
        }
        draft.sendAgainConfirmed = true;
    }
    // Reached after success and after failure alike; it also lets the route be dismissed again.
    self->setSubmitting(false);
    if (failure) {
        showSnackBar(self, mutationErrorMessage(failure));
        co_return;
    }
    // The message belongs to the window, so it stays once the sheet has closed.
    showSnackBar(self, PaymentTexts::paymentRecorded);
    if (GlassModalRoute *route = GlassModalRoute::of(self)) route->close();
}

void InstallmentPaymentSheet::setSubmitting(bool submitting) {
    // Flag, button, working line and the route's dismissibility change together here, so they
    // cannot disagree.
    m_submitting = submitting;
    m_submit->setLoading(submitting);
    m_working->parentWidget()->setVisible(submitting);
    m_working->setVisible(submitting);
    // The line stands under the button, where a tall form leaves it below the fold: it is
    // brought into view, as the button was pressed there.
    if (submitting)
        if (auto *area = findChild<QScrollArea *>()) {
            // The line was shown only just now and its layout is still pending. Handling the
            // layout requests here gives it its real position before the scroll is worked out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            area->ensureWidgetVisible(m_working, 0, 16);
        }
    // A running submission must reach the user: the sheet stays until it ends.
    if (GlassModalRoute *route = GlassModalRoute::of(this)) route->setDismissible(!submitting);
}

QCoro::Task<void> InstallmentPaymentSheet::show(QWidget *context, Options options) {
    auto *sheet = new InstallmentPaymentSheet(std::move(options));
    co_await showGlassModalBottomSheet(context, sheet);
}
