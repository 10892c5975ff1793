/*
 * Builds fixed sample invoices, a receipt and a credit report in memory and saves them as PDF
 * files. write() drives the whole path: it takes name and document pairs from models(), renders
 * each with pdf::renderPdf and stores the bytes. models() fills the documents from creditSale(),
 * longInvoice() and creditReport(), whose contents are hard-coded. No state is kept between calls;
 * the samples are tied together by repeated literals, such as the buyer's name and the sale number
 * 1042, which have to be changed in step.
 */
#include "sample_documents.h"

#include "core/export/credit_report_pdf.h"
#include "core/export/document_texts.h"
#include "core/export/professional_bill_pdf.h"
#include "core/utils/number_format.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

namespace sample_documents {

namespace {

// Succeeds only if the file opens and write() accepts the full byte count; a write error gives -1
// and so compares unequal. WriteOnly truncates a file that already exists, and the QFile
// destructor closes it on return.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One entry of the report's score_factors. The delta is a double because one sample uses 3.6,
// while points stay whole.
QJsonObject factor(const QString &name, const QString &description, double delta, int points) {
    return {{"name", name}, {"description", description}, {"delta", delta}, {"points", points}};
}

} // namespace

// The strings are taken by value so that they can be moved into the item. Without a variation the
// field is set to nullopt, not to an empty string.
TransactionLineItem line(QString title, int quantity, double unitPrice, std::optional<QString> variation) {
    TransactionLineItem item;
    item.title = std::move(title);
    item.quantity = quantity;
    item.unitPrice = unitPrice;
    item.variation = std::move(variation);
    return item;
}

Transaction creditSale() {
    Transaction tx;
    tx.id = 1042;
    tx.type = TransactionType::credit;
    // Must equal both the goods and the installments: 2 × 4,500,000 + 3 × 1,800,000 + 4 × 750,000
    // = 17,400,000, and 6 × 2,900,000 gives the same. Nothing computes it here, so a changed
    // price, quantity or installment needs a new figure.
    tx.amount = 17'400'000;
    tx.counterpartyHash = QStringLiteral("cp-ali");
    tx.counterpartyName = QStringLiteral("علي رضايي"); // Arabic yeh, as some keyboards type it
    tx.description = QStringLiteral("فروش اقساطی پوشاک زمستانی");
    tx.businessType = TransactionBusinessType::goods;
    tx.transactionDate = QDateTime(QDate(2026, 10, 3), QTime(11, 30));
    tx.status = TransactionStatus::confirmed;
    tx.lineItems = {line(QStringLiteral("کاپشن مردانه"), 2, 4'500'000, QStringLiteral("مشكي، سایز ۴۲")),
                    line(QStringLiteral("شلوار جین"), 3, 1'800'000), line(QStringLiteral("شال گردن پشمی"), 4, 750'000)};
    for (int i = 1; i <= 6; ++i) {
        Installment inst;
        inst.number = i;
        inst.transactionId = tx.id;
        inst.amount = 2'900'000;
        // Counted from the sale date each time, not from the previous installment: the first falls
        // on 3 November 2026, the sixth on 3 April 2027.
        inst.dueDate = QDateTime(QDate(2026, 10, 3).addMonths(i), QTime(9, 0));
        inst.status = i <= 2 ? InstallmentStatus::paid : InstallmentStatus::pending;
        tx.installments.append(inst);
    }
    return tx;
}

// The amount is summed from the generated lines, so it fits any count; zero lines give an empty
// list and an amount of 0.
Transaction longInvoice(int lines) {
    Transaction tx;
    tx.id = 2077;
    tx.type = TransactionType::credit;
    tx.counterpartyHash = QStringLiteral("cp-long");
    tx.counterpartyName = QStringLiteral("شرکت بازرگانی و توزیع لوازم خانگی و صوتی تصویری ستاره درخشان شمال");
    tx.description = QStringLiteral("تأمین کالای فروشگاه برای فصل پاییز");
    tx.transactionDate = QDateTime(QDate(2026, 11, 20), QTime(16, 0));
    tx.status = TransactionStatus::synced;
    const QStringList names{
        QStringLiteral("یخچال فریزر دوقلوی کم‌مصرف با کلید لمسی و نمایشگر "
                       "دیجیتال"),
        QStringLiteral("ماشین لباسشویی درب از جلو با برنامه شستشوی سریع"),
        QStringLiteral("جاروبرقی بی‌سیم شارژی"), QStringLiteral("اتوی بخار"),
        QStringLiteral("تلویزیون هوشمند ۵۵ اینچ با کنترل صوتی و پایه دیواری")};
    double total = 0;
    for (int i = 0; i < lines; ++i) {
        // Quantity cycles through 1 to 4, price through seven steps from 350,000 to 1,100,000, and
        // the name through five entries. For i = 5 that is 2 pieces at 975,000 of the first name,
        // adding 1,950,000 to the total.
        const int quantity = 1 + i % 4;
        const double price = 350'000 + 125'000 * (i % 7);
        // The running number, starting at 1, keeps titles distinct although the names repeat after
        // five lines.
        tx.lineItems.append(
            line(QStringLiteral("جنس ") + formatPersianInt(i + 1) + QStringLiteral(" — ") + names[i % names.size()],
                 quantity, price));
        total += quantity * price;
    }
    tx.amount = total;
    return tx;
}

QJsonObject creditReport() {
    const QString longText = QStringLiteral("این شاخص بر پایه سوابق پرداخت اقساط در دوازده ماه گذشته و "
                                            "گزارش‌های "
                                            "فروشندگان همکار محاسبه شده و "
                                            "هر تأخیر بیش از پانزده روز یک بار در آن لحاظ می‌شود؛ پرداخت "
                                            "زودتر "
                                            "از "
                                            "سررسید اثر مثبت دارد.");
    QJsonArray deductions;
    const QStringList reasons{
        QStringLiteral("تأخیر مکرر در پرداخت اقساط ماهانه"), QStringLiteral("برگشت خوردن یک فقره چک در شش ماه اخیر"),
        QStringLiteral("بدهی معوق نزد دو فروشنده"), QStringLiteral("افزایش ناگهانی تعداد خریدهای اعتباری"),
        QStringLiteral("سابقه کوتاه خرید اعتباری")};
    // Each description carries the long text twice to make tall rows, which push the tables past
    // the first page. Codes run from PAY-101 to PAY-105, priorities from 1 to 5.
    for (int i = 0; i < reasons.size(); ++i)
        deductions.append(
            QJsonObject{{"code", QStringLiteral("PAY-%1").arg(101 + i)},
                        {"description", reasons[i] + QStringLiteral("؛ ") + longText + QStringLiteral(" ") + longText},
                        {"priority", i + 1}});
    const QString shortText = QStringLiteral("بر پایه سوابق دوازده ماه گذشته");
    // Covers gains, losses, a fraction and a zero delta; only the last entry has the long text, so
    // short and tall rows meet in one table.
    QJsonArray factors{factor(QStringLiteral("پرداخت به موقع"), shortText, 12, 310),
                       factor(QStringLiteral("تأخیر در پرداخت"), shortText, -8, -45),
                       factor(QStringLiteral("تنوع فروشندگان"), shortText, 3.6, 40),
                       factor(QStringLiteral("سابقه حساب"), shortText, 0, 120),
                       factor(QStringLiteral("چک برگشتی"), shortText, -2, -30),
                       factor(QStringLiteral("نظر همتایان"), longText, 5, 60)};
    QJsonArray events;
    const QStringList kinds{QStringLiteral("پرداخت"), QStringLiteral("تأخیر"), QStringLiteral("پرداخت"),
                            QStringLiteral("بررسی همتا"), QStringLiteral("تأخیر")};
    // Read by the index of kinds, so it needs at least as many entries as that list.
    const int deltas[] = {4, -6, 3, 0, -2};
    // Runs backwards in time, from 1405/08/12 to 1405/04/12, while the installment number falls
    // from 6 to 2. The zero before %1 is part of the pattern, so months must stay single-digit.
    for (int i = 0; i < kinds.size(); ++i)
        events.append(QJsonObject{
            {"date", QStringLiteral("1405/0%1/12").arg(8 - i)},
            {"event_type", kinds[i]},
            {"delta", deltas[i]},
            {"reason", QStringLiteral("قسط شماره ") + formatPersianInt(6 - i) + QStringLiteral(" فاکتور ۱۰۴۲")}});
    QJsonArray negative;
    QJsonArray positive;
    // Counts fall with each entry: 3, 2, 1 for the negative answers and 7, 6, 5 for the positive
    // ones.
    for (int i = 0; i < 3; ++i) {
        negative.append(QJsonObject{
            {"question", QStringLiteral("آیا خریدار اقساط را سر موعد پرداخت کرده است؟")},
            {"negative_count", 3 - i},
            {"seller_names", QJsonArray{QStringLiteral("فروشگاه آفتاب"), QStringLiteral("پخش كالای مهتاب")}}});
        positive.append(QJsonObject{
            {"question",
             QStringLiteral(
                 "آیا خریدار در برخورد با فروشنده خوش‌قول بوده است؟")},
            {"positive_count", 7 - i},
            {"seller_names", QJsonArray{QStringLiteral("بازرگانی ستاره")}}});
    }
    // The identity and phone literals repeat buyerNationalId() and buyerPhone(). In month_summary
    // the net is the sum of its parts, 12 − 8 = 4, and those two match the deltas of the first two
    // score factors.
    return {{"national_id", "0012345678"},
            {"national_id_hash", "9f2c4e1ab7d03c55e6f18a2b9c0d4e7f61a2b3c4d5e6f708192a3b4c5d6e7f80"},
            {"display_name", QStringLiteral("علي رضايي")},
            {"phone", "09351234567"},
            {"score", 612},
            {"grade", "B2"},
            {"grade_label", QStringLiteral("خوب")},
            {"report_date_jalali", "1405/09/24"},
            {"generated_at", "1405/09/24 10:42"},
            {"subject_type", "natural"},
            {"percent_low", 55.4},
            {"percent_high", 68.6},
            {"peer_review_count", 14},
            {"inquiries_last_year", 6},
            {"score_factors", factors},
            {"deduction_reasons", deductions},
            {"events", events},
            {"month_summary", QJsonObject{{"on_time_count", 2},
                                          {"on_time_points", 12},
                                          {"delay_count", 1},
                                          {"delay_points", -8},
                                          {"net_points", 4}}},
            {"exceptions", QJsonArray{QStringLiteral("یک فقره چک برگشتی در حال پیگیری است.")}},
            {"top_negative_peer_comments", negative},
            {"top_positive_peer_comments", positive}};
}

QList<std::pair<QString, pdf::Document>> models() {
    // Shared by invoice and receipt, which go through the same builder and differ only in the
    // title passed. The long invoice passes nullopt to cover a buyer without a national ID.
    const Transaction sale = creditSale();
    return {
        {QStringLiteral("invoice_credit_sale.pdf"),
         ProfessionalBillPdf::buildDocument(buyerNationalId(), buyerPhone(), DocumentTexts::invoiceTitle(),
                                            sellerName(), sellerPhone(), sale)},
        {QStringLiteral("receipt_installment.pdf"),
         ProfessionalBillPdf::buildDocument(buyerNationalId(), buyerPhone(), DocumentTexts::receiptTitle(),
                                            sellerName(), sellerPhone(), sale)},
        {QStringLiteral("credit_report.pdf"), CreditReportPdf::buildDocument(creditReport())},
        {QStringLiteral("invoice_25_lines.pdf"),
         ProfessionalBillPdf::buildDocument(std::nullopt, QStringLiteral("02188776655"), DocumentTexts::invoiceTitle(),
                                            sellerName(), sellerPhone(), longInvoice(25))},
    };
}

QStringList write(const QString &folder) {
    // Creates missing parent folders too; if that fails, the first file cannot be opened and the
    // result is empty.
    QDir().mkpath(folder);
    const QDir dir(folder);
    QStringList paths;
    for (const auto &[name, document] : models()) {
        // Stops at the first failure and drops the paths collected so far, but files already
        // written stay on disk.
        if (!writeFile(dir.filePath(name), pdf::renderPdf(document))) return {};
        paths.append(dir.filePath(name));
    }
    return paths;
}

} // namespace sample_documents
