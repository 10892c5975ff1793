/*
 * Opens bot links and fills birth-date fields, each through a coroutine that holds its widget
 * weakly and tests it again after waiting. For a birth date, pickBirthDateInto() starts a detached
 * pick seeded with the field's text, and applyBirthDate() then writes the outcome and notifies the
 * caller's callback.
 */
#include "shared/widgets/app_utility_actions.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/utils/birth_date.h"
#include "core/utils/bot_link.h"
#include "core/utils/url_launcher.h"
#include "core/validation/text_input_formatters.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/jalali_date_picker_sheet.h"
#include "shared/widgets/strings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

QCoro::Task<void> openBotLink(QPointer<QWidget> context, QString baseLink, QString botUserName) {
    const std::optional<QUrl> link = botLinkUri(baseLink, botUserName);
    if (link) {
        bool opened = false;
        try {
            opened = co_await UrlLauncher::instance().open(*link);
        } catch (...) {
        }
        if (opened) co_return;
    }
    if (!context) co_return;
    SnackBarData data;
    if (!link) {
        data.message = S::botLinkUnavailable;
    } else {
        const QString text = link->toString(QUrl::FullyEncoded);
        data.message = S::botLinkNotOpened;
        data.actionLabel = S::copyLink;
        // The text is captured by value because the action can run long after this coroutine has
        // finished.
        data.onAction = [text] { QGuiApplication::clipboard()->setText(text); };
    }
    OverlayHost::of(context)->showSnackBar(data);
}

QCoro::Task<std::optional<QString>> pickBirthDate(QPointer<QWidget> context, QString currentText) {
    if (!context) co_return std::nullopt;
    const BirthDatePickerSetup setup = birthDatePickerSetup(currentText, dateTimeToJalali(Clock::instance().now()));
    const std::optional<JalaliDate> picked =
        co_await showJalaliDatePicker(context, setup.initial, setup.first, setup.last);
    if (!picked) co_return std::nullopt;
    co_return formatJalali(*picked);
}

AppTextField::Options birthDateFieldOptions(const QString &label, const QString &hint) {
    AppTextField::Options options;
    options.labelText = label;
    options.hintText = hint;
    options.readOnly = true;
    options.suffixIcon =
        new IconView(AppIcon::named(QStringLiteral("calendar_today")), 20, QColor(AppPalette::secondaryText));
    options.inputFormatters = {
        std::make_shared<PersianDigitAllowFormatter>(QRegularExpression(QStringLiteral("[\\d/]")))};
    options.digitDisplay = DigitDisplay::persian;
    options.textAlign = Qt::AlignHCenter;
    options.textDirection = Qt::LeftToRight;
    return options;
}

namespace {

QCoro::Task<void> runPickBirthDateInto(QPointer<AppTextField> field, std::function<void(const QString &)> picked) {
    // Read without a null test: pickBirthDateInto() has already checked the field, and nothing has
    // suspended since.
    const QString current = field->text();
    QCoro::Task<std::optional<QString>> pick = pickBirthDate(QPointer<QWidget>(field.data()), current);
    const std::optional<QString> date = co_await std::move(pick);
    // Either the field was destroyed while the picker was open or the picker closed without a
    // date.
    if (!field || !date) co_return;
    applyBirthDate(field, *date, picked);
}

} // namespace

void applyBirthDate(AppTextField *field, const QString &date, const std::function<void(const QString &)> &picked) {
    // Picking the date already shown changes nothing, so `picked` is not called for it.
    if (!field || date == field->text()) return;
    field->setText(date);
    // Called after setText(), so a callback that reads the field sees the new date.
    if (picked) picked(date);
}

void pickBirthDateInto(AppTextField *field, std::function<void(const QString &)> picked) {
    if (!field) return;
    runDetached(runPickBirthDateInto(QPointer<AppTextField>(field), std::move(picked)), QStringLiteral("birth date"));
}
