/*
 * Shows the peer assessment as a modal sheet, from the gate check to the submitted answers. show()
 * asks the gate first and opens the sheet only when assessment is possible; the constructor then
 * lets a cached view switch between loading, message and question list. Answers live in the form
 * notifier, not in the chips: a tap writes to the form, whose change signal runs updateSave() to
 * bring chips and button back in line. save() starts submitFlow(), which closes the sheet or
 * reports a failure. Much of this runs after a suspension or from a callback, so the sheet and its
 * context are held through QPointer and checked again before use.
 */
#include "features/credit/presentation/widgets/peer_assessment_sheet.h"

#include "core/async/detached.h"
#include "core/exceptions/app_exceptions.h"
#include "core/providers/provider_container.h"
#include "features/credit/presentation/credit_texts.h"
#include "features/credit/presentation/providers/credit_flows.h"
#include "features/credit/presentation/providers/credit_providers.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/cached_async_view.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/wrap_layout.h"

#include <QBoxLayout>
#include <QScrollArea>

namespace {

// Wraps content in a frameless scroll area that takes ownership of it; with the resizable flag the
// content follows the viewport's width, so only what doesn't fit has to scroll.
QScrollArea *scrolling(QWidget *content, const QString &name) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

// Whether the failure's text form names the missing question list.
bool isNoQuestions(const std::exception_ptr &error) {
    try {
        // Rethrowing is the only way to look inside an exception_ptr. A null pointer or an
        // exception of an unknown type ends in false, which gives the general failure message.
        if (error) std::rethrow_exception(error);
    } catch (const TessaroException &e) {
        return e.toString().contains(QLatin1String("no_questions"));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what()).contains(QLatin1String("no_questions"));
    } catch (...) {
    }
    return false;
}

// One question: its text and a choice chip per option; a tap on any chip chooses it.
QWidget *questionCard(const AssessmentQuestion &question, const std::optional<QString> &chosen,
                      std::function<void(const QString &)> onChoose) {
    QColor fill = AppTheme::current().colorScheme.surfaceContainerHighest;
    // A theme that leaves the container colour unset would give an invalid fill, so the plain
    // surface colour steps in.
    if (!fill.isValid()) fill = AppTheme::current().colorScheme.surface;
    auto *card = new FilledBox(fill, 14, QMargins(14, 12, 14, 12));
    card->setObjectName(QStringLiteral("question-") + QString::number(question.id));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *text = new StyledText(question.text, kitTextStyle(14, 600, kitMainTextColor()));
    text->setMaxLines(0);
    column->addWidget(text);
    auto *chips = new QWidget;
    auto *wrap = new WrapLayout(chips, 8, 8);
    for (const QString &option : question.options) {
        AppChip::Options o;
        o.label = option;
        o.selected = chosen && *chosen == option;
        // The callback and the option text are captured by value, since the chip outlives both
        // this loop and the function's arguments. The bool is ignored, so tapping a chosen chip
        // chooses it again instead of clearing it.
        o.onSelected = [onChoose, option](bool) { onChoose(option); };
        auto *chip = new AppChoiceChip(o);
        chip->setObjectName(QStringLiteral("option"));
        // updateSave() finds the chips by the object name "option" and reads these two properties
        // to match each with its answer; renaming one here has to be repeated there.
        chip->setProperty("questionId", question.id);
        chip->setProperty("option", option);
        wrap->addWidget(chip);
    }
    column->addWidget(chips);
    card->row()->addWidget(content, 1);
    return card;
}

} // namespace

void PeerAssessmentSheet::showAlreadyAssessed(QWidget *context) {
    if (context) showSnackBar(context, CreditTexts::alreadyAssessed, QColor::fromRgba(CreditTexts::kAmber));
}

QCoro::Task<bool> PeerAssessmentSheet::show(QWidget *context, qint64 localTransactionId, QString nationalIdHash,
                                            ProviderContainer *container) {
    // These checks come before the first suspension, so a bad call returns false without asking
    // the gate.
    if (localTransactionId < 1 || !context || !container) co_return false;
    // The gate check suspends, and the context widget may be destroyed meanwhile; the raw pointer
    // must not be used after this point, only the guard.
    QPointer<QWidget> guard(context);
    const AssessmentGate gate = co_await checkAssessmentGate(container, localTransactionId);
    if (!guard || gate == AssessmentGate::invalidId) co_return false;
    if (gate == AssessmentGate::alreadyAssessed) {
        showAlreadyAssessed(guard);
        co_return false;
    }
    auto *sheet = new PeerAssessmentSheet(container, nationalIdHash, localTransactionId);
    // The limit is a share of the window's height, cut to whole pixels: a window 1000 high allows
    // a sheet of 880.
    if (QWidget *window = guard->window()) sheet->setMaximumHeight(int(window->height() * kMaxHeightShare));
    co_await showGlassModalBottomSheet(guard, sheet);
    // True means the sheet was shown and has closed, not that an assessment was sent.
    co_return true;
}

// The form is given m_hash because the parameter has already been moved from. That relies on
// m_hash being declared before m_form in the class, since members are initialised in declaration
// order.
PeerAssessmentSheet::PeerAssessmentSheet(ProviderContainer *container, QString nationalIdHash,
                                         qint64 localTransactionId, QWidget *parent)
    : QWidget(parent), m_container(container), m_hash(std::move(nationalIdHash)),
      m_localTransactionId(localTransactionId),
      m_form(new PeerAssessmentForm(container, localTransactionId, m_hash, this)) {
    setObjectName(QStringLiteral("PeerAssessmentSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(8);
    column->addWidget(new GlassSheetHandle, 0, Qt::AlignHCenter);
    auto *title = new StyledText(CreditTexts::assessmentTitle, kitTextStyle(16, 700, kitMainTextColor()));
    title->setObjectName(QStringLiteral("assessmentTitle"));
    column->addWidget(title);
    auto *note = new StyledText(CreditTexts::assessmentNote, kitTextStyle(12, 400, kitSecondaryTextColor()));
    note->setMaxLines(0);
    column->addWidget(note);
    // Without a container there is nothing to read the questions from, so the sheet stays at its
    // title and note.
    if (!m_container) return;
    QPointer<PeerAssessmentSheet> self(this);
    // The three builders cover data, failure and loading. The first two need the sheet itself and
    // return an empty widget if it is gone; the loading one uses nothing of it. An empty list is
    // an ordinary answer, shown in the main text colour, whereas a failure is shown in red.
    auto *area = new CachedAsyncView<QList<AssessmentQuestion>>(
        m_container, assessmentQuestionsProvider,
        [self](const QList<AssessmentQuestion> &questions) -> QWidget * {
            if (!self) return new QWidget;
            if (questions.isEmpty()) return self->message(CreditTexts::noQuestionsForRole, false);
            return self->questionsView(questions);
        },
        [self](std::exception_ptr error) -> QWidget * {
            if (!self) return new QWidget;
            return self->message(isNoQuestions(error) ? CreditTexts::noQuestionsDefined : CreditTexts::questionsFailed,
                                 true);
        },
        [] {
            auto *box = new QWidget;
            box->setObjectName(QStringLiteral("questionsLoading"));
            auto *l = new QVBoxLayout(box);
            l->addWidget(new ProgressRing(kitMainTextColor(), 28), 0, Qt::AlignCenter);
            return box;
        });
    area->setObjectName(QStringLiteral("questionsArea"));
    column->addWidget(area, 1);
}

QWidget *PeerAssessmentSheet::message(const QString &text, bool error) {
    auto *label =
        new StyledText(text, kitTextStyle(14, 400, error ? QColor::fromRgba(CreditTexts::kRed) : kitMainTextColor()));
    label->setObjectName(QStringLiteral("questionsMessage"));
    label->setMaxLines(0);
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(0, 12, 0, 12);
    l->addWidget(label);
    // The stretch takes the spare height, keeping a short message at the top of the area.
    l->addStretch(1);
    return scrolling(content, QStringLiteral("questionsMessageArea"));
}

QWidget *PeerAssessmentSheet::questionsView(const QList<AssessmentQuestion> &questions) {
    // Must be set before updateSave() runs below, because canSave() is asked with this count.
    m_questionCount = int(questions.size());
    auto *box = new QWidget;
    auto *outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(10);
    QPointer<PeerAssessmentSheet> self(this);
    for (const AssessmentQuestion &question : questions) {
        const int id = question.id;
        // The current answer comes from the form, so choices already made reappear when the view
        // builds this list again. The id is copied because the callback outlives the loop
        // variable.
        column->addWidget(questionCard(question, m_form->state().answerOf(id), [self, id](const QString &option) {
            if (self) self->m_form->choose(id, option);
        }));
    }
    column->addStretch(1);
    outer->addWidget(scrolling(list, QStringLiteral("questionsList")), 1);
    AppButton::Options o;
    o.label = CreditTexts::save;
    o.tooltip = CreditTexts::saveTooltip;
    o.variant = AppButtonVariant::primary;
    auto *save = new AppButton(o);
    save->setObjectName(QStringLiteral("assessmentSave"));
    m_save = save;
    // The button is the connection's context object, so the connection ends with it and a rebuilt
    // list doesn't leave the old button's connection behind.
    connect(m_form, &NotifierBase::changed, save, [this] { updateSave(); });
    // Sets the button's first state. The new box has no parent yet, so the chip search in
    // updateSave() can't reach its chips; they already got their selection in questionCard().
    updateSave();
    outer->addWidget(save);
    return box;
}

void PeerAssessmentSheet::updateSave() {
    // The search covers the whole subtree of the sheet. Each chip is compared with the answer to
    // its own question, so choosing one option also clears the one chosen before, and a question
    // without an answer has no selected chip.
    for (AppChoiceChip *chip : findChildren<AppChoiceChip *>(QStringLiteral("option"))) {
        const std::optional<QString> answer = m_form->state().answerOf(chip->property("questionId").toInt());
        chip->setSelected(answer && *answer == chip->property("option").toString());
    }
    if (!m_save) return;
    m_save->setLoading(m_form->state().submitting);
    // Without a press callback the button shows disabled.
    QPointer<PeerAssessmentSheet> self(this);
    // The callback is replaced on each form change, so the button becomes pressable as soon as
    // canSave() accepts the answers and stops being so when it no longer does.
    m_save->setOnPressed(m_form->canSave(m_questionCount) ? std::function<void()>([self] {
        if (self) self->save();
    })
                                                          : std::function<void()>());
}

void PeerAssessmentSheet::save() {
    // save() is public and can be called without the button, so the condition is checked again
    // here.
    if (!m_save || !m_form->canSave(m_questionCount)) return;
    runDetached(submitFlow(QPointer(this)), QStringLiteral("peer assessment"));
}

// Static with a QPointer parameter, because the coroutine may outlast the sheet: the user can
// close it while the request is running. In that case the flow ends after the await without a
// notice.
QCoro::Task<void> PeerAssessmentSheet::submitFlow(QPointer<PeerAssessmentSheet> self) {
    if (!self) co_return;
    auto task = self->m_form->submit();
    const AssessmentSubmitResult result = co_await std::move(task);
    if (!self) co_return;
    // Route and window are looked up before the route is closed, so the notice is shown on the
    // window and doesn't depend on the sheet still being there.
    GlassModalRoute *route = GlassModalRoute::of(self);
    QWidget *window = self->window();
    switch (result.kind) {
    case AssessmentSubmitResult::Kind::sent:
        if (route) route->close(true);
        showSnackBar(window, CreditTexts::sent);
        break;
    case AssessmentSubmitResult::Kind::alreadyAssessed:
        // Someone who is found to have assessed already gets the same amber notice as at the gate,
        // and the route closes with false rather than true.
        if (route) route->close(false);
        showAlreadyAssessed(window);
        break;
    case AssessmentSubmitResult::Kind::failed:
        // A failure leaves the route open, so the sheet and its chosen answers remain.
        showSnackBar(window, result.message, QColor::fromRgba(CreditTexts::kRed));
        break;
    }
}
