/*
 * Mirrors the guard's current step as at most one modal dialog and returns the user's answer to
 * it. Each change of the guard runs render(), which closes the dialog of the step before and opens
 * the one for the new step through open(). The question's buttons close their route with true or
 * false; its finished signal then leads to answer(), which may move the guard on and bring
 * render() round again. m_route and m_shownStep together keep a dialog from being answered twice
 * or reopened for the same step.
 */
#include "shared/widgets/unsent_work_prompt.h"

#include "core/account/unsent_work_guard.h"
#include "shared/theme/app_colors.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QVariant>

namespace {

using Step = UnsentWorkGuardState::Step;

constexpr QRgb kUnsentDanger = 0xFFE74C3C;

QString goOnLabel(AccountLeaving leaving) {
    switch (leaving) {
    case AccountLeaving::switchAccount: return S::unsentSwitch;
    case AccountLeaving::signOut: return S::unsentSignOut;
    case AccountLeaving::addAccount: return S::unsentAddAccount;
    case AccountLeaving::clearData: return S::unsentClear;
    case AccountLeaving::signOutAll: return S::unsentSignOutAll;
    // Quitting leaves the switch for the final return, which also covers a value outside the
    // listed cases.
    case AccountLeaving::quit: break;
    }
    return S::unsentQuit;
}

// The sending step: a ring beside what is being done.
QWidget *sendingContent() {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *ring = new GlassSpinner(QColor::fromRgba(AppPalette::primary), 22, 2);
    // The ring is hidden from assistive technologies because the text beside it and the dialog's
    // busy state already tell what it shows.
    KitAccessibility::setDecorative(ring);
    layout->addWidget(ring, 0, Qt::AlignTop);
    layout->addWidget(GlassAlertDialog::contentText(S::unsentSending), 1);
    auto *dialog = new GlassAlertDialog(GlassAlertDialog::titleText(S::unsentTitle), row, {});
    dialog->setObjectName(QStringLiteral("unsentWorkSending"));
    KitAccessibility::setBusy(dialog, true);
    return dialog;
}

// The question: what is left, "انصراف" (keep) and the road's own confirm, in red.
QWidget *questionContent(const UnsentWorkGuardState &state) {
    auto *keep = new TextActionButton(S::unsentKeep, std::nullopt, 44);
    keep->setObjectName(QStringLiteral("confirmCancel"));
    // The tap handler is set further down because it needs the dialog, and the dialog is built
    // from this button.
    auto *goOn = new GlassFilledButton({.onTap = {},
                                        .label = goOnLabel(state.leaving),
                                        .tooltip = std::nullopt,
                                        .icon = std::nullopt,
                                        .loading = false,
                                        .expand = false,
                                        .height = 44,
                                        .tone = GlassButtonTone::danger,
                                        .color = QColor::fromRgba(kUnsentDanger)});
    goOn->setObjectName(QStringLiteral("confirmOk"));
    auto *dialog = new GlassAlertDialog(
        S::unsentTitle, S::unsentQuestion(state.left.transactions, state.left.requests, state.elsewhere, state.unknown),
        {keep, goOn});
    dialog->setObjectName(QStringLiteral("unsentWorkQuestion"));
    QObject::connect(keep, &QAbstractButton::clicked, dialog, [dialog] {
        if (GlassModalRoute *route = GlassModalRoute::of(dialog)) route->close(false);
    });
    goOn->setOnTap([dialog] {
        if (GlassModalRoute *route = GlassModalRoute::of(dialog)) route->close(true);
    });
    return dialog;
}

} // namespace

UnsentWorkPrompt::UnsentWorkPrompt(QWidget *window) : QObject(window), m_window(window) {
    setObjectName(QStringLiteral("UnsentWorkPrompt"));
    UnsentWorkGuard &guard = UnsentWorkGuard::instance();
    // Registering comes before the first render(), which treats the step as idle unless the
    // guard's prompt is this one. That first call picks up a step the guard had already reached
    // before the prompt was made.
    guard.setPrompt(this);
    connect(&guard, &NotifierBase::changed, this, &UnsentWorkPrompt::render);
    render();
}

UnsentWorkPrompt::~UnsentWorkPrompt() {
    // The guard hears of it through destroyed() and keeps everything; the dialog goes with
    // the window, or now.
    if (m_route && m_route->isOpen()) m_route->dismiss();
}

void UnsentWorkPrompt::render() {
    const UnsentWorkGuard &guard = UnsentWorkGuard::instance();
    const UnsentWorkGuardState &state = guard.state();
    // Another window's prompt asks now.
    const Step step = guard.prompt() == this ? state.step : Step::idle;
    // Each step is shown once: a question the user answered stays closed until the next one.
    if (int(step) == m_shownStep) return;
    if (m_route && m_route->isOpen()) {
        // m_route is cleared before closing so that the finished handler of a question sees
        // another route and sends no answer. Otherwise a dialog closed because the guard moved on
        // would count as the user choosing to keep everything.
        QPointer<GlassModalRoute> shown = m_route;
        m_route = nullptr;
        shown->close(QVariant());
    }
    // Recorded even when nothing is opened: going idle here is what lets the same step be shown
    // again later.
    m_shownStep = int(step);
    if (!m_window || step == Step::idle) return;
    if (step == Step::sending)
        open(sendingContent(), false);
    else
        open(questionContent(state), true);
}

void UnsentWorkPrompt::open(QWidget *content, bool question) {
    GlassModalRoute *route = OverlayHost::of(m_window)->openDialog(content, {.barrierDismissible = question});
    // The sending dialog gets false for both the barrier and the route, so it stays until render()
    // closes it on the next step.
    route->setDismissible(question);
    m_route = route;
    if (!question) return;
    connect(route, &GlassModalRoute::finished, this, [this, route](const QVariant &result, bool dismissed) {
        // Closed by the guard moving on (m_route already cleared), or answered by the user.
        if (m_route != route) return;
        // Cleared before answering, so a render() set off by the answer finds no route left to
        // close.
        m_route = nullptr;
        // Only a close with true goes on; keep, a dismissal and an empty result all answer false.
        UnsentWorkGuard::instance().answer(!dismissed && result.toBool());
    });
}
