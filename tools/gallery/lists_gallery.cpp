// Gallery sections of the paged list, the status indicators, detail rows, bank logos and
// the Jalali date picker.
#include "lists_gallery.h"

#include "gallery_kit.h"

#include "core/domain/iranian_banks.h"
#include "core/domain/semantic_status.h"
#include "core/providers/provider_container.h"
#include "core/utils/number_format.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/bank_icon.h"
#include "shared/widgets/connectivity_status_dot.h"
#include "shared/widgets/detail_label_value.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/jalali_date_picker_sheet.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/status_badges.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QGridLayout>
#include <QPainter>

namespace {

// Takes the alpha from the top byte, so colours need it set. The unnamed namespace keeps this
// helper apart from one of the same name in another source file.
QColor rgb(QRgb v) { return QColor::fromRgba(v); }

// For texts that must stay on one line, such as names in a row, so that a long one cannot make its
// row taller than the rest.
StyledText *label(const QString &s, const TextStyle &style) {
    auto *t = new StyledText(s, style);
    t->setMaxLines(1);
    return t;
}

// One sample record. It is filled by position from a braced list, so reordering the fields means
// changing `pagedList` as well. The amount is a whole number in 64 bits, shown with the toman
// unit.
struct Sale {
    QString customer;
    qint64 amount;
    TransactionStatus status;
};

// Handed to the paged list as the function that turns a record into a widget. It copies what it
// shows into new child widgets and keeps no reference to the record.
QWidget *saleRow(const Sale &sale) {
    const AppTextTheme &t = AppTheme::current().textTheme;
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(14, 10, 14, 10);
    l->setSpacing(12);
    l->addWidget(new TessaroInitialAvatar(sale.customer, 18, rgb(AppPalette::primary)));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(label(sale.customer, t.titleSmall.withColor(rgb(AppPalette::text))));
    names->addWidget(label(formatAmount(sale.amount) + QStringLiteral(" تومان"),
                           t.bodySmall.withColor(rgb(AppPalette::secondaryText))));
    // The names take the spare width, which pushes the status badge to the far end of every row.
    l->addLayout(names, 1);
    l->addWidget(new SemanticStatusBadge(statusLabel(sale.status), SemanticStatusStyles::transactionTone(sale.status)));
    return row;
}

// Makes 23 records by cycling through 12 names and 6 statuses. Record 13, for example, takes name
// 13 % 12 = 1, status 13 % 6 = 1 (pending) and the amount 250000 + 13 * 137500 = 2037500. The
// section's title says page 2 of 3, which fits 23 records only with 8 to 11 on a page, so the
// count and the title belong together.
QWidget *pagedList() {
    static const QStringList names = {
        QStringLiteral("علی رضایی"),  QStringLiteral("مریم کریمی"), QStringLiteral("سارا احمدی"),
        QStringLiteral("رضا محمدی"),  QStringLiteral("نگار حسینی"), QStringLiteral("حمید صادقی"),
        QStringLiteral("فاطمه نوری"), QStringLiteral("امیر جعفری"), QStringLiteral("زهرا موسوی"),
        QStringLiteral("کاوه شریفی"), QStringLiteral("لیلا رحیمی"), QStringLiteral("مهدی قاسمی"),
    };
    static const QList<TransactionStatus> statuses = {
        TransactionStatus::confirmed, TransactionStatus::pending, TransactionStatus::synced,
        TransactionStatus::disputed,  TransactionStatus::queued,  TransactionStatus::deletionRequested,
    };
    QList<Sale> sales;
    for (int i = 0; i < 23; ++i)
        sales.append({names.at(i % names.size()), 250000 + 137500LL * i, statuses.at(i % statuses.size())});
    PaginatedListViewBase::Options options;
    options.padding = QMargins(0, 4, 0, 4);
    auto *list = new PaginatedListView<Sale>(sales, saleRow, options);
    list->goToPage(2);
    // Tall enough for a whole page: the rows do not scroll in the rendered picture.
    int height = 56 + 8;
    // Adds up the rows of the page just chosen, so it has to follow `goToPage`. Each row counts
    // its preferred height plus 1: ten rows of 50 would add 510 to the starting 64, giving 574.
    for (QWidget *row : list->rowWidgets()) height += row->sizeHint().height() + 1;
    list->setFixedHeight(height);
    return new gallery::WhiteCard(list);
}

QWidget *indicators(ProviderContainer *container) {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    auto *sms = new QHBoxLayout;
    sms->setSpacing(8);
    // The same status mapping is tried with a lower-case word, an upper-case word and no text at
    // all. The label and the tone both come from the mapping, so the badges show how it treats
    // each.
    for (const char *status : {"sent", "FAILED", ""}) {
        const SemanticStatus s = SemanticStatusStyles::smsDelivery(QString::fromLatin1(status));
        sms->addWidget(new SemanticStatusBadge(s.label, s.tone));
    }
    sms->addWidget(new SemanticStatusBadge(statusLabel(TransactionStatus::synced), SemanticStatusTone::info));
    sms->addStretch(1);
    l->addLayout(sms);
    auto *more = new QHBoxLayout;
    more->setSpacing(12);
    // One count has four digits and the next a single one, to compare how the badge treats large
    // and small numbers.
    more->addWidget(
        new StatsBadge(QStringLiteral("فروشنده"), 1234, AppIcon::named(QStringLiteral("storefront_rounded"))));
    more->addWidget(new StatsBadge(QStringLiteral("فروشنده"), 7, AppIcon::named(QStringLiteral("storefront_rounded"))));
    more->addStretch(1);
    l->addLayout(more);
    // The first dot is given the provider container and the second a null pointer, which stands
    // for the case where no state has arrived. The texts beside them are fixed and do not follow
    // the dots.
    auto *dots = new QHBoxLayout;
    dots->setSpacing(4);
    dots->addWidget(new ConnectivityStatusDot(container));
    dots->addWidget(label(QStringLiteral("آنلاین"), AppTheme::current().textTheme.bodySmall));
    dots->addSpacing(12);
    dots->addWidget(new ConnectivityStatusDot(nullptr));
    dots->addWidget(label(QStringLiteral("آفلاین (هنوز وضعیتی نرسیده)"), AppTheme::current().textTheme.bodySmall));
    dots->addStretch(1);
    l->addLayout(dots);
    return box;
}

QWidget *detailRows() {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(new DetailLabelValue(QStringLiteral("مبلغ قسط"), QStringLiteral("۲٬۵۰۰٬۰۰۰ تومان")));
    l->addWidget(new DetailLabelValue(QStringLiteral("سررسید"), QStringLiteral("۱۴۰۳/۰۷/۱۵")));
    // The long description shows how a row lays out a value that does not fit on one line, after
    // two short ones.
    l->addWidget(new DetailLabelValue(
        QStringLiteral("توضیحات"),
        QStringLiteral("خرید لوازم خانگی شامل یخچال، ماشین لباسشویی و جاروبرقی با تحویل در محل و نصب رایگان؛ "
                       "پرداخت در شش قسط ماهانه از مهر تا اسفند و تسویه کامل پیش از پایان سال.")));
    return new gallery::WhiteCard(box);
}

QWidget *banks() {
    auto *box = new QWidget;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(12);
    const QList<BankInfo> &all = IranianBanks::all();
    const int columns = 6;
    // Fills the grid row by row, so the order of the bank list is the order on screen. With 6
    // columns, index 13 lands in row 13 / 6 = 2, column 13 % 6 = 1, both counted from zero. More
    // banks simply add rows.
    for (int i = 0; i < all.size(); ++i) {
        auto *cell = new QWidget;
        auto *c = new QVBoxLayout(cell);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(4);
        // The alignment keeps the icon at its own size in the middle of the cell; without it the
        // layout would give it the full cell width.
        c->addWidget(new BankIcon(all.at(i).code, 36), 0, Qt::AlignHCenter);
        auto *name = label(IranianBanks::pickerLabel(all.at(i)), AppTheme::current().textTheme.bodySmall);
        name->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        c->addWidget(name);
        grid->addWidget(cell, i / columns, i % columns);
    }
    return box;
}

// The date is dereferenced directly, so the three numbers must form a real Jalali date. Months 1
// to 6 have 31 days, which makes this the last day of month 6; day 31 of month 7 would not exist.
QWidget *datePicker() {
    auto *sheet = new JalaliDatePickerSheet(*JalaliDate::fromParts(1403, 6, 31), JalaliDateRange::standard());
    // Caps the sheet's width, while the stretch added below takes the rest of the line, so the
    // picker does not spread across a wide page.
    sheet->setMaximumWidth(440);
    auto *box = new QWidget;
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new gallery::WhiteCard(sheet));
    l->addStretch(1);
    return box;
}

} // namespace

// Must run after the application object exists, since the container takes it as parent. The
// sections are built anew on each call and belong to the caller, while the container is made once
// and shared: writing the three pictures calls this three times with one container.
QList<QPair<QString, QWidget *>> listsGallerySections() {
    // The registry that feeds the connectivity dot; it lives as long as the application.
    static ProviderContainer *container = new ProviderContainer(QCoreApplication::instance());
    return {
        {QStringLiteral("فهرست صفحه ای (صفحه ۲ از ۳)"), pagedList()},
        {QStringLiteral("نشانگرهای وضعیت"), indicators(container)},
        {QStringLiteral("ردیف های جزئیات"), detailRows()},
        {QStringLiteral("نشان بانک ها"), banks()},
        {QStringLiteral("انتخاب تاریخ شمسی"), datePicker()},
    };
}
