/*
 * Asks for free text about a seller in a modal dialog, sends it as a report and shows the outcome
 * in a snack bar. The buttons close the modal route, the route's result resumes the waiting
 * coroutine, and that coroutine builds and sends the report. No value means the dialog was
 * cancelled while an empty string is a real answer, and this difference decides whether anything
 * is sent. The page may be destroyed during either wait, so it is held by a guarded pointer and
 * checked after each one.
 */
#include "features/buyer/presentation/widgets/report_seller_dialog.h"

#include "core/errors/error_messages.h"
#include "core/providers/provider_container.h"
#include "core/utils/number_format.h"
#include "core/validation/app_text_limits.h"
#include "core/validation/text_input_formatters.h"
#include "features/buyer/presentation/buyer_texts.h"
#include "features/buyer/presentation/providers/report_seller_support.h"
#include "shared/navigation/router.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/formatted_text_edit.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/input_decorator.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/length_counter.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QPointer>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using Ask = std::function<QCoro::Task<std::optional<QString>>(QWidget *, std::optional<QString>)>;

// One process-wide slot, created on first use. While it holds no function, the real dialog is
// shown.
Ask &askOverride() {
    static Ask ask;
    return ask;
}

} // namespace

// The replacement stays in force until the next call; passing an empty function brings the real
// dialog back.
void setReportSellerDialogForTesting(Ask ask) { askOverride() = std::move(ask); }

ReportSellerDialog::ReportSellerDialog(const std::optional<QString> &sellerName, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reportSellerDialog"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(GlassAlertDialog::contentText(BuyerTexts::reportIntro));
    // A missing name and one made of spaces are treated alike: the seller line is left out.
    const QString name = sellerName.value_or(QString()).trimmed();
    if (!name.isEmpty()) {
        auto *seller =
            new StyledText(BuyerTexts::reportSellerPrefix + name, kitTextStyle(12, 400, kitSecondaryTextColor()));
        seller->setObjectName(QStringLiteral("reportSellerName"));
        column->addWidget(seller);
    }
    // The formatter and both counter texts below take the same kDescMax; change them together, or
    // the counter will show another limit than the one the editor was given.
    m_editor = new FormattedTextEdit(std::make_shared<RuneLengthFormatter>(AppTextLimits::kDescMax), 3);
    m_editor->setFont(AppTextField::editorStyle().font());
    setRightToLeftText(m_editor);
    auto *field =
        new InputDecorator(m_editor, {.label = BuyerTexts::reportFieldLabel, .hint = BuyerTexts::reportFieldHint});
    field->setObjectName(QStringLiteral("reportSellerText"));
    // Set by hand once, because textChanged does not fire until the buyer edits something.
    field->setCounterText(lengthCounterText(QString(), AppTextLimits::kDescMax));
    // The field is the connection's context object, so the handler is dropped when the field is
    // destroyed.
    connect(m_editor, &QPlainTextEdit::textChanged, field, [this, field] {
        field->setHasContent(!m_editor->toPlainText().isEmpty());
        field->setCounterText(lengthCounterText(m_editor->toPlainText(), AppTextLimits::kDescMax));
    });
    column->addWidget(field);

    auto *cancel = new TextActionButton(BuyerTexts::cancel, std::nullopt, 40);
    cancel->setObjectName(QStringLiteral("reportCancel"));
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        // The route is looked up at the click, since the dialog is built before it is placed
        // inside one. Closing without a value is what ask() reports as no answer.
        if (GlassModalRoute *route = GlassModalRoute::of(this)) route->close();
    });
    auto *send = new TextActionButton(BuyerTexts::sendReport, std::nullopt, 40);
    send->setObjectName(QStringLiteral("reportSend"));
    connect(send, &QAbstractButton::clicked, this, [this] {
        // Passes the text on untrimmed, even when empty, so that sending stays distinct from
        // cancelling.
        if (GlassModalRoute *route = GlassModalRoute::of(this)) route->close(m_editor->toPlainText());
    });
    auto *dialog = new GlassAlertDialog(GlassAlertDialog::titleText(BuyerTexts::reportTitle), content, {cancel, send});
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(dialog);
}

QCoro::Task<std::optional<QString>> ReportSellerDialog::ask(QWidget *context, std::optional<QString> sellerName) {
    if (askOverride()) {
        auto answer = askOverride()(context, std::move(sellerName));
        co_return co_await std::move(answer);
    }
    auto *dialog = new ReportSellerDialog(sellerName);
    GlassDialogOptions options;
    options.maxWidth = 420;
    auto shown = showGlassDialog<QString>(context, dialog, options);
    co_return co_await std::move(shown);
}

QCoro::Task<void> reportSellerNotUpdatingStatus(QWidget *context, ProviderContainer *container, QString sellerHash,
                                                std::optional<QString> sellerName, std::optional<qint64> transactionId,
                                                std::optional<qint64> installmentId) {
    // Both guards are taken before the first wait, as the raw pointers may dangle once the
    // coroutine resumes.
    QPointer<QWidget> page(context);
    QPointer<ProviderContainer> registry(container);
    auto asking = ReportSellerDialog::ask(context, sellerName);
    const std::optional<QString> text = co_await std::move(asking);
    // Tests whether there is an answer, not whether it has words: an empty text still goes on to
    // be sent.
    if (!text || !page) co_return;
    SellerReport report{sellerHash, sellerName, transactionId, installmentId, *text};
    // Stays empty when the sending succeeds. The error is only turned into text in the handler and
    // shown further down, after the page has been checked again.
    QString failure;
    try {
        auto sending = sendSellerReport(registry.data(), report);
        co_await std::move(sending);
    } catch (const std::exception &error) {
        failure = mutationErrorMessage(error);
    }
    // If the page went away during the sending, the outcome is not shown, though the report may
    // well have been sent.
    if (!page) co_return;
    if (!failure.isEmpty()) {
        showSnackBar(page, failure);
        co_return;
    }
    SnackBarData data;
    data.message = BuyerTexts::reportSent;
    data.actionLabel = BuyerTexts::viewSupportChat;
    // The action can be pressed long after this coroutine has ended, so it carries its own guarded
    // pointer and looks up the router only then.
    data.onAction = [page] {
        if (page)
            if (Router *router = Router::of(page)) router->push(QStringLiteral("/support?topic=report"));
    };
    OverlayHost::of(page)->showSnackBar(data);
}
