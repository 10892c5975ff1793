// The gallery's sections of the quick record screens, filled with sample records.
#include "quick_records_gallery.h"

#include "gallery_kit.h"

#include "features/quick_transaction/presentation/widgets/quick_list_widgets.h"
#include "features/quick_transaction/presentation/widgets/quick_reminder_sheet.h"
#include "shared/widgets/reorderable_list.h"

#include <QTimeZone>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <QVBoxLayout>

namespace {

// Sets the fields that both sample records share; the caller adds the rest afterwards. The amount
// is in rials, so 12500000 stands for 1,250,000 toman, and the date is a fixed UTC moment that
// does not move with the day of the run.
QuickTransaction sampleRecord(qint64 localId, const QString &name, const QString &type, qint64 rials) {
    QuickTransaction r;
    r.localId = localId;
    r.manualPersonName = name;
    r.type = type;
    r.amountRials = rials;
    r.transactionDate = QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);
    return r;
}

// Each sample reminder gets id 1 and the same time, 05:30 UTC on the day after the sample records'
// date, so status and attempts are what set one apart from another.
QuickReminder sampleReminder(const QString &status, int attempts) {
    QuickReminder reminder;
    reminder.id = 1;
    reminder.status = status;
    reminder.attempts = attempts;
    reminder.remindAt = QDateTime(QDate(2024, 3, 6), QTime(5, 30), Qt::UTC);
    return reminder;
}

// The callbacks are set but do nothing, so using a card's actions changes no data. With sms false,
// onSms keeps its default value; the debit record, which is given no phone number, is built that
// way.
QuickRecordCardActions noActions(bool sms) {
    QuickRecordCardActions actions;
    actions.onEdit = [] {};
    actions.onDelete = [] {};
    actions.onReminder = [] {};
    if (sms) actions.onSms = [] {};
    return actions;
}

// The cards one below the other, at most 560 wide.
QWidget *stack(const QList<QWidget *> &children) {
    for (QWidget *c : children) c->setMaximumWidth(560);
    return gallery::column(children, 10);
}

} // namespace

QList<QPair<QString, QWidget *>> quickRecordsGallerySections() {
    QuickFolder home{.id = 1, .name = QStringLiteral("خانه")};
    // The parent id 1 is the id of home, which makes home then bills a real path for the
    // breadcrumb and agrees with the path text given to the credit card.
    QuickFolder bills{.id = 2, .parentId = 1, .name = QStringLiteral("قبوض")};

    QuickTransaction credit = sampleRecord(101, QStringLiteral("رضا کاظمی"), QStringLiteral("credit"), 12500000);
    credit.manualCompanyName = QStringLiteral("لوازم خانگی کاظمی");
    credit.phone = QStringLiteral("+989121234567");
    // Three default-built installments give the record a count of three without setting amounts or
    // dates.
    credit.installments = {QuickInstallment{}, QuickInstallment{}, QuickInstallment{}};
    credit.folderId = 2;
    // A null name and no company leave the description as the text that identifies this record.
    QuickTransaction debit = sampleRecord(102, QString(), QStringLiteral("debit"), 4800000);
    debit.description = QStringLiteral("خرید مصالح ساختمانی برای تعمیر آشپزخانه؛ پرداخت در دو نوبت.");

    QList<QPair<QString, QWidget *>> sections;
    sections.append({QStringLiteral("تراکنش های سریع: مسیر و پوشه"), stack({quickBreadcrumbBar(
                                                                                {home, bills}, [] {}, [](qint64) {}),
                                                                            quickContentHeader(1, 2, true),
                                                                            new QuickFolderTile(
                                                                                home, false, [] {}, [] {}, [] {})})});
    sections.append({QStringLiteral("تراکنش های سریع: کارت ها"),
                     stack({new QuickRecordCard(credit, sampleReminder(QStringLiteral("pending"), 0),
                                                QStringLiteral("خانه / قبوض"), false, noActions(true)),
                            new QuickRecordCard(debit, sampleReminder(QStringLiteral("failed"), 1), std::nullopt, false,
                                                noActions(false))})});
    auto *organize = new ReorderableList([](int, int) {});
    // These rows need widgets of their own, because a widget has one parent at a time and the
    // earlier ones already belong to their sections.
    organize->setRows({{new QuickFolderTile(bills, true, {}, {}, {}), QStringLiteral("جابجایی پوشه قبوض")},
                       {new QuickRecordCard(credit, std::nullopt, std::nullopt, true, {}),
                        QStringLiteral("جابجایی تراکنش رضا کاظمی")}});
    sections.append({QStringLiteral("تراکنش های سریع: چینش"), stack({organize})});
    sections.append(
        {QStringLiteral("تراکنش های سریع: فرم و فهرست خالی"),
         stack({quickUnlinkedWarningBanner(), new QuickTypeSelector(QStringLiteral("credit"), {}), quickEmptyView()})});
    sections.append(
        {QStringLiteral("تراکنش های سریع: یادآور پیامکی"),
         stack({new gallery::WhiteCard(new QuickReminderSheet(credit, sampleReminder(QStringLiteral("pending"), 2)),
                                       QMargins(0, 16, 0, 0), 28)})});
    return sections;
}
