/*
 * Builds a small form around one amount and one due date, and runs the coroutine that hands them
 * to the injected sender. The date tile and the send button start pickDate() and send() as
 * detached tasks, so a task can outlive the sheet; both look at a QPointer after their await
 * before they touch a member. m_dueDate is the state they share: setDueDate() changes it together
 * with its label, and send() reads it as it starts. m_sending and the button's loading look are
 * set and cleared as a pair around the await.
 */
#include "features/seller/presentation/widgets/sms_reminder_sheet.h"

#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/providers/provider_container.h"
#include "core/utils/number_format.h"
#include "core/wallet/wallet_refresh_coordinator.h"
#include "features/seller/presentation/screens/installment_detail_screen.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/jalali_date_picker_sheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

const QString SmsReminderSheet::title = QStringLiteral("ارسال یادآوری پیامکی");
const QString SmsReminderSheet::amountLabel = QStringLiteral("مبلغ (تومان)");
const QString SmsReminderSheet::dueLabel = QStringLiteral("سررسید");
const QString SmsReminderSheet::noAmount =
    QStringLiteral("مبلغ قسط مشخص نیست — ابتدا همگام‌سازی کنید");
const QString SmsReminderSheet::sent = QStringLiteral("پیامک یادآوری ارسال شد");

// The time zone step decides the day: an instant of 20:30 UTC on the 19th, read at UTC+3:30, is
// 00:00 on the 20th, so the 20th is shown.
SmsReminderSheet::SmsReminderSheet(Transaction transaction, double amount, QDateTime dueDate, Sender sender,
                                   QWidget *parent)
    : QWidget(parent), m_transaction(std::move(transaction)), m_amount(amount),
      // The local calendar day of the stored instant.
      m_dueDate(JalaliDate::fromDateTime(dueDate.toLocalTime())), m_sender(std::move(sender)) {
    setObjectName(QStringLiteral("sms-reminder-sheet"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(20, 8, 20, 20);
    v->setSpacing(14);
    auto *heading = new QLabel(title);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v->addWidget(heading);

    auto *amountBox = new QFrame;
    amountBox->setObjectName(QStringLiteral("sms-amount-box"));
    amountBox->setStyleSheet(
        QStringLiteral("QFrame#sms-amount-box { background: rgba(0, 71, 171, 15); border-radius: 12px; }"));
    auto *amountRow = new QHBoxLayout(amountBox);
    amountRow->setContentsMargins(14, 12, 14, 12);
    amountRow->addWidget(new QLabel(amountLabel));
    amountRow->addStretch();
    auto *amountValue = new QLabel(amountText());
    amountValue->setObjectName(QStringLiteral("sms-amount"));
    amountValue->setStyleSheet(QStringLiteral("font-weight: bold;"));
    amountRow->addWidget(amountValue);
    v->addWidget(amountBox);

    auto *dateTile = new QPushButton(dueLabel);
    dateTile->setObjectName(QStringLiteral("sms-due-tile"));
    dateTile->setFlat(true);
    m_dateText = new QLabel(formatJalali(m_dueDate));
    m_dateText->setObjectName(QStringLiteral("sms-due"));
    m_dateText->setStyleSheet(QStringLiteral("color: #0047AB;"));
    alignToReadingSide(m_dateText);
    // The click handlers hold this guard instead of a bare `this`; once the sheet is gone they
    // start nothing.
    QPointer<SmsReminderSheet> self(this);
    connect(dateTile, &QPushButton::clicked, this, [self] {
        if (self) runDetached(self->pickDate(), QStringLiteral("reminder date"));
    });
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(
        new IconView(AppIcon::named(QStringLiteral("calendar_today")), 22, QColor::fromRgba(0xFF0047AB)));
    auto *dateColumn = new QVBoxLayout;
    dateColumn->addWidget(dateTile, 0, Qt::AlignLeading);
    dateColumn->addWidget(m_dateText);
    dateRow->addLayout(dateColumn, 1);
    v->addLayout(dateRow);

    AppButton::Options send;
    send.label = title;
    send.icon = AppIcon::named(QStringLiteral("sms"));
    send.onPressed = [self] {
        if (self) runDetached(self->send(), QStringLiteral("sms reminder"));
    };
    m_button = new AppButton(std::move(send));
    m_button->setObjectName(QStringLiteral("sms-send"));
    v->addWidget(m_button);
}

QString SmsReminderSheet::amountText() const { return formatAmount(m_amount) + QStringLiteral(" تومان"); }

// The field and the label must change together, since send() posts the field while the seller
// reads the label.
void SmsReminderSheet::setDueDate(const JalaliDate &date) {
    m_dueDate = date;
    m_dateText->setText(formatJalali(date));
}

QCoro::Task<void> SmsReminderSheet::pickDate() {
    QPointer<SmsReminderSheet> self(this);
    const std::optional<JalaliDate> picked = co_await showJalaliDatePicker(this, m_dueDate);
    // A picker closed without a choice gives an empty optional and the old date stays.
    if (self && picked) setDueDate(*picked);
}

QCoro::Task<void> SmsReminderSheet::send() {
    // The flag is set before the await below, so a second press during a running send returns here
    // and no second reminder is posted.
    if (m_sending) co_return;
    if (m_amount <= 0) {
        showSnackBar(this, noAmount);
        co_return;
    }
    QPointer<SmsReminderSheet> self(this);
    // Taken before the await, because the success message appears after the sheet's route was
    // closed and needs a widget that outlasts it.
    QPointer<QWidget> host = window();
    m_sending = true;
    m_button->setLoading(true);
    // The exception is kept rather than handled in the catch block, so the guard check and the
    // reset of the loading state run once for both outcomes.
    std::exception_ptr failure;
    try {
        // The chosen day travels as local midnight at its start. The sender is called inside the
        // try, so an exception thrown before it returns a task is caught as well.
        QCoro::Task<void> task =
            m_sender(m_transaction.counterpartyHash, QDateTime(m_dueDate.toDate(), QTime(0, 0)), m_amount);
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    // From here on members are used again, which is allowed only while the sheet exists.
    if (!self) co_return;
    m_sending = false;
    m_button->setLoading(false);
    // A failed send leaves the sheet open with its date intact, so the seller can press again.
    if (failure) {
        showSnackBar(this, mutationErrorMessage(failure), QColor::fromRgba(0xFFE74C3C));
        co_return;
    }
    if (GlassModalRoute *route = GlassModalRoute::of(this)) route->close();
    if (host) showSnackBar(host, sent, QColor::fromRgba(0xFF22C55E));
    WalletRefreshCoordinator::instance().notifyWalletMaybeStale();
}
