/*
 * Builds the widgets that show SMS log entries: the card in a list, the detail sheet and the
 * notice for an empty list. Card and sheet take a prepared view, let partiesOf() decide which side
 * is the user, and draw the other side through partyRow(), whose name label starts with a fallback
 * and changes when the lookup answers. openDetailSheet() puts the sheet on the host's overlay and
 * ties the resend button to closing it. Nothing is stored here between calls, and the widgets are
 * created without a parent, so the caller has to place them.
 */
#include "features/notifications/presentation/widgets/sms_log_widgets.h"

#include "core/domain/semantic_status.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "features/notifications/presentation/providers/sms_log_identity.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/status_badges.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QFrame>
#include <QScrollArea>

namespace D = sms_log_display;

namespace {

// A QRgb is 0xAARRGGBB and QColor::fromRgba keeps the alpha, so the leading FF is needed for an
// opaque colour.
constexpr QRgb kSmsLogRed = 0xFFE74C3C;
constexpr QRgb kSmsLogNavy = 0xFF0047AB;

SemanticStatusBadge *statusPill(const QString &status) {
    const SemanticStatus s = SemanticStatusStyles::smsDelivery(status);
    auto *badge = new SemanticStatusBadge(s.label, s.tone);
    badge->setObjectName(QStringLiteral("smsStatus"));
    return badge;
}

// Names the other party: the recipient when the user sent the message, else the sender. The
// returned layout has no owner until the caller adds it to one, so `context` is passed along as
// the widget the name lookup is bound to.
QHBoxLayout *partyRow(ProviderContainer *container, const sms_log_widgets::Parties &parties, QWidget *context,
                      qreal size) {
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(new QivMessageDirectionIcon(parties.sentByMe, 16, kitSecondaryTextColor()));
    row->addWidget(new StyledText((parties.sentByMe ? D::kRecipient : D::kSender) + QStringLiteral(": "),
                                  kitTextStyle(size, 400, kitSecondaryTextColor())));
    StyledText *name = sms_log_widgets::partyNameText(container, parties.otherHash, context);
    // partyNameText() makes the label without a text style, so size and weight are set here. The
    // stretch below gives the name the spare width, and a long one is elided.
    name->setTextStyle(kitTextStyle(size, 600, kitMainTextColor()));
    row->addWidget(name, 1);
    return row;
}

StyledText *timeText(const D::SmsLogView &view) {
    auto *time = new StyledText(D::timeLine(view.createdAt), kitTextStyle(11, 400, kitSecondaryTextColor()));
    time->setObjectName(QStringLiteral("smsTime"));
    return time;
}

// The card passes an empty prefix and the sheet a caption. Both callers leave the label out unless
// the cost is above zero.
StyledText *costText(const D::SmsLogView &view, const QString &prefix) {
    auto *cost = new StyledText(prefix + D::costText(view.costRials), kitTextStyle(11, 600, kitMainTextColor()));
    cost->setObjectName(QStringLiteral("smsCost"));
    return cost;
}

} // namespace

namespace sms_log_widgets {

// With sender A and recipient B, the other party is B if smsLogIsSentByMe() accepts A as the user,
// and A if not. There is no third case: whatever is not recognised as sent is shown as received,
// without looking at the recipient.
Parties partiesOf(const D::SmsLogView &view, const QSet<QString> &myHashes) {
    Parties p;
    p.sentByMe = smsLogIsSentByMe(view.senderHash, myHashes);
    p.otherHash = p.sentByMe ? view.recipientHash : view.senderHash;
    return p;
}

// Returns a label that is usable at once with the name partyName() gives for the bare hash, then
// keeps it up to date from the provider. A null container falls back to the application's own.
StyledText *partyNameText(ProviderContainer *container, const QString &hash, QWidget *context) {
    auto *text = new StyledText(D::partyName(hash, std::nullopt));
    text->setObjectName(QStringLiteral("smsParty"));
    text->setMaxLines(1);
    text->setElide(true);
    if (!container) container = AppContainer::instance().container;
    // These cases have nobody to look up, or nothing to look up with, so the first text stays for
    // good.
    if (!container || hash.isEmpty() || hash == QLatin1String("system")) return text;
    // The listener is bound to `context` when one is given, and that widget can outlive the label,
    // hence the guarded pointer and the check in the callback.
    QPointer<StyledText> label(text);
    container->listen(
        counterpartyDisplayNameProvider(CounterpartyNameRequest{hash, false}), context ? context : text,
        [label, hash](const AsyncValue<CounterpartyDisplayResult> &value) {
            if (!label) return;
            // An error or a missing value becomes nullopt, the same input as for the first text. A
            // lookup that fails after a success therefore puts the fallback name back.
            const std::optional<QString> resolved =
                value.hasValue() && !value.hasError() ? std::optional(value.value()->name) : std::nullopt;
            label->setText(D::partyName(hash, resolved));
        },
        true);
    return text;
}

// Rows from top to bottom: title with delivery status, other party, preview, time with cost,
// error. Preview, cost and error are left out when there is nothing to show, so they leave no
// blank row.
QWidget *card(ProviderContainer *container, const D::SmsLogView &view, const QSet<QString> &myHashes,
              std::function<void()> onTap, bool material) {
    const Parties parties = partiesOf(view, myHashes);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    auto *title = new StyledText(view.title, kitTextStyle(13, 600, kitMainTextColor()));
    title->setObjectName(QStringLiteral("smsTitle"));
    title->setMaxLines(1);
    title->setElide(true);
    top->addWidget(title, 1);
    top->addWidget(statusPill(view.status));
    column->addLayout(top);
    // `body` is the lookup's context, which ties the name's listener to this card's content rather
    // than to the whole screen.
    column->addLayout(partyRow(container, parties, body, 12));
    if (!view.preview.isEmpty()) {
        auto *preview = new StyledText(view.preview, kitTextStyle(12, 400, kitMainTextColor()));
        preview->setObjectName(QStringLiteral("smsPreview"));
        preview->setMaxLines(2);
        preview->setElide(true);
        column->addWidget(preview);
    }
    auto *bottom = new QHBoxLayout;
    // The stretch on the time pushes the cost to the far end of the row.
    bottom->addWidget(timeText(view), 1);
    if (view.costRials > 0) bottom->addWidget(costText(view, QString()));
    column->addLayout(bottom);
    if (view.errorText) {
        auto *error = new StyledText(*view.errorText, kitTextStyle(11, 500, QColor::fromRgba(kSmsLogRed)));
        error->setObjectName(QStringLiteral("smsError"));
        error->setMaxLines(1);
        error->setElide(true);
        column->addWidget(error);
    }
    QWidget *out = nullptr;
    // Both kinds of card take the same padding and radius, so a change to one belongs in the other
    // as well. onTap is moved in whichever branch runs and must not be used after it.
    if (material) {
        GlassMaterialCard::Options options;
        options.padding = QMargins(14, 12, 14, 12);
        options.radius = 18;
        options.onTap = std::move(onTap);
        out = new GlassMaterialCard(body, std::move(options));
    } else {
        out = new GlassCard(body, QMargins(14, 12, 14, 12), 18, std::nullopt, std::move(onTap));
    }
    // Read by everything it shows: the title, the delivery, the other party, the message,
    // the time, the cost and the error (a name resolved later with it).
    out->setObjectName(QStringLiteral("smsCard"));
    return out;
}

// Shows the same entry as card(), but with the full message text instead of the two-line preview,
// and title and error without the one-line limit.
QWidget *detailSheet(ProviderContainer *container, const D::SmsLogView &view, const QSet<QString> &myHashes,
                     std::function<void()> onResend) {
    const Parties parties = partiesOf(view, myHashes);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("smsDetailSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(new IconView(AppIcon::named(QStringLiteral("sms")), 22, QColor::fromRgba(kSmsLogNavy)));
    auto *title = new StyledText(view.title, kitTextStyle(15, 700, kitMainTextColor()));
    title->setObjectName(QStringLiteral("smsSheetTitle"));
    head->addWidget(title, 1);
    head->addWidget(statusPill(view.status));
    column->addLayout(head);
    column->addWidget(timeText(view));
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    // Without a border the frame's own line is gone; what is seen is the background colour, one
    // pixel high.
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #E2E8F0; border: none;"));
    column->addWidget(divider);
    column->addLayout(partyRow(container, parties, content, 13));
    column->addWidget(new StyledText(QStringLiteral("متن پیامک:"), kitTextStyle(13, 600, kitMainTextColor())));
    auto *message = new StyledText(view.messageText, kitTextStyle(13, 400, kitMainTextColor()));
    message->setObjectName(QStringLiteral("smsMessage"));
    auto *box = new QFrame;
    // Qt applies a type selector to child widgets too, so a QFrame added inside the box would take
    // on this background and radius unless it has a style of its own.
    box->setStyleSheet(QStringLiteral("QFrame { background: #F1F5F9; border-radius: 10px; }"));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 10, 12, 10);
    boxLayout->addWidget(message);
    column->addWidget(box);
    if (view.errorText) {
        auto *row = new QHBoxLayout;
        row->addWidget(new IconView(AppIcon::named(QStringLiteral("error_outline")), 18, QColor::fromRgba(kSmsLogRed)));
        auto *error = new StyledText(QStringLiteral("خطا: ") + *view.errorText,
                                     kitTextStyle(12, 500, QColor::fromRgba(kSmsLogRed)));
        error->setObjectName(QStringLiteral("smsError"));
        row->addWidget(error, 1);
        column->addLayout(row);
    }
    // Zero and negative costs get no row, as on the card.
    if (view.costRials > 0) {
        auto *row = new QHBoxLayout;
        row->addWidget(new IconView(AppIcon::named(QStringLiteral("payments")), 18, kitSecondaryTextColor()));
        row->addWidget(costText(view, QStringLiteral("هزینه: ")), 1);
        column->addLayout(row);
    }
    // An empty callback means no button. Whether the entry may be resent is decided by the caller,
    // and the sheet does not check it again.
    if (onResend) {
        GlassFilledButton::Options resend;
        resend.label = kResendLabel;
        resend.icon = AppIcon::named(QStringLiteral("refresh"));
        resend.color = QColor::fromRgba(kSmsLogNavy);
        resend.height = 48;
        resend.onTap = std::move(onResend);
        auto *button = new GlassFilledButton(std::move(resend));
        button->setObjectName(QStringLiteral("smsResend"));
        column->addWidget(button);
    }
    return content;
}

// An empty word gives the general sentence. Otherwise the word is set into the sentence and
// followed by U+200C, the zero-width non-joiner, which attaches the ending without joining its
// letters to the word or showing a space.
QString emptyText(const QString &scopeWord) {
    if (scopeWord.isEmpty()) return QStringLiteral("هیچ پیامکی یافت نشد");
    return QStringLiteral("هیچ پیامک ") + scopeWord + QStringLiteral("\u200Cای یافت نشد");
}

QWidget *emptyState(const QString &scopeWord, qreal gapShare) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("smsEmpty"));
    auto *column = new QVBoxLayout(box);
    // The share is taken of a fixed 480 pixels, not of the real height: 0.25 gives a gap of 120.
    // The cast drops any fraction.
    column->addSpacing(int(480 * gapShare));
    column->addWidget(new IconView(AppIcon::named(QStringLiteral("sms")), 64, QColor::fromRgba(0xFFADB5BD)), 0,
                      Qt::AlignHCenter);
    auto *text = new StyledText(emptyText(scopeWord), kitTextStyle(14, 400, kitSecondaryTextColor()));
    text->setObjectName(QStringLiteral("smsEmptyText"));
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

void openDetailSheet(QWidget *host, ProviderContainer *container, const D::SmsLogView &view,
                     const QSet<QString> &myHashes, std::function<void()> resend) {
    // The button's callback needs the route, but the route exists only after openSheet() has been
    // given the finished content. The shared cell breaks that circle: the callback captures it
    // empty and the last line fills it.
    auto route = std::make_shared<QPointer<GlassModalRoute>>();
    std::function<void()> onResend;
    // Wrapped only when there is something to call. A wrapper around an empty function would
    // itself count as set, so detailSheet() would show a button whose tap throws
    // std::bad_function_call.
    if (resend) {
        onResend = [route, resend = std::move(resend)] {
            // The sheet is told to close before the resend starts. The inner pointer is null if
            // the route has already been destroyed, and the resend then runs without the close.
            if (*route) (*route)->close();
            resend();
        };
    }
    GlassSheetOptions options;
    options.topRadius = 20;
    *route = OverlayHost::of(host)->openSheet(detailSheet(container, view, myHashes, std::move(onResend)), options);
}

} // namespace sms_log_widgets
