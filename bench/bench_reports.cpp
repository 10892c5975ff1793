// The reports page's heavy work against plain code doing the same job, each timed in the
// same run:
//   - the detail PDF of 1,000 entries (laid out and drawn on a worker) against the same
//     texts drawn line by line with QPainter::drawText on a QPdfWriter, with the longest
//     stall of the UI event loop while the PDF is made;
//   - the transactions CSV of 10,000 transactions with 5 installments each against a plain
//     loop writing the same values into a QByteArray;
//   - one explorer build (seven reports) and one search keystroke over 10,000 transactions
//     and 4,000 quick records (read page by page from a stand-in server) against plain
//     loops that filter, sum by month and sort the same rows (the explorer builds its
//     reports once per ledger and range and a keystroke searches the built entries);
//   - one keystroke of the ledger list's search over 10,000 rows against a plain loop over
//     the same texts normalised beforehand, with its time against the 50 ms goal.
// Prints seconds and "ratio N.NNx" per line.
//
// Usage: bench_reports [rounds]   (build it without sanitizers, in Release)

#include "bench_timing.h"
#include "core/export/pdf_fonts.h"
#include "core/export/report_detail_pdf.h"
#include "core/export/transactions_csv_export.h"
#include "core/network/dio_client.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "core/domain/ledger_order.h"
#include "core/profile/display_name_rules.h"
#include "features/seller/presentation/providers/contact_list_provider.h"
#include "features/seller/presentation/providers/ledger_search.h"
#include "features/seller/presentation/providers/report_exports.h"
#include "features/seller/presentation/providers/reports_page_state.h"
#include "plain_pdf.h"
#include "sample_ledger.h"
#include "threaded_stand_in.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

inline void initBenchAssets() { Q_INIT_RESOURCE(assets); }

using bench::median;
using bench::StallWatch;
using bench::timed;

namespace {

constexpr int kTransactions = 10000;
constexpr int kQuickRecords = 4000;
constexpr int kPdfEntries = 1000;
const QDateTime kNow(QDate(2024, 9, 1), QTime(12, 0));

QList<Transaction> ledger(int count, int installments) { return sampleLedger(count, installments, kNow); }

QByteArray quickPage(int page) {
    QJsonArray records;
    const int first = (page - 1) * 100;
    for (int i = first; i < std::min(first + 100, kQuickRecords); ++i)
        records.append(
            QJsonObject{{QStringLiteral("local_id"), 1700000000000.0 + i},
                        {QStringLiteral("manual_person_name"), QStringLiteral("شخص %1").arg(i % 150)},
                        {QStringLiteral("type"), i % 2 ? QStringLiteral("credit") : QStringLiteral("debit")},
                        {QStringLiteral("amount_rials"), 10000 + i},
                        {QStringLiteral("description"), QStringLiteral("یادداشت %1").arg(i)},
                        {QStringLiteral("transaction_date"), kNow.addSecs(-qint64(i) * 5000).toString(Qt::ISODate)}});
    return QJsonDocument(QJsonObject{{QStringLiteral("transactions"), records},
                                     {QStringLiteral("has_more"), first + 100 < kQuickRecords}})
        .toJson(QJsonDocument::Compact);
}

// ---- detail PDF ---------------------------------------------------------------------------

QByteArray plainPdf(const ReportSnapshot &report, const QString &family) {
    return bench::plainA4Pdf([&report, &family](QPdfWriter &writer, QPainter &p) {
        QFont font(family);
        font.setPointSizeF(9);
        p.setFont(font);
        const double lineHeight = QFontMetricsF(font, &writer).height();
        double y = 28;
        const auto line = [&](const QString &text) {
            if (y + lineHeight > 841.89 - 28) {
                writer.newPage();
                y = 28;
            }
            p.drawText(QRectF(28, y, 595.28 - 56, lineHeight), Qt::AlignRight | Qt::AlignAbsolute, text);
            y += lineHeight;
        };
        for (const ReportEntry &e : report.entries()) {
            line(e.party);
            line(formatAmount(e.amount) + QStringLiteral(" تومان • ") +
                 (e.isCredit ? QStringLiteral("بستانکار") : QStringLiteral("بدهکار")) + QStringLiteral(" • ") +
                 e.status);
            line(formatJalali(dateTimeToJalali(e.date)));
            if (!e.detail.trimmed().isEmpty()) line(e.detail);
        }
    });
}

// ---- CSV ----------------------------------------------------------------------------------

QByteArray plainCsv(const QList<Transaction> &transactions) {
    QByteArray out("\xEF\xBB\xBF");
    out += kTransactionsCsvHeader.toUtf8() + '\n';
    for (const Transaction &t : transactions) {
        QByteArray head = QByteArray::number(t.id) + ',' + t.counterpartyName.value_or(QString()).toUtf8() + ",,," +
                          (t.type == TransactionType::credit ? "بستانکار" : "بدهکار") + ',' +
                          QByteArray::number(qint64(t.amount)) + ',' +
                          formatJalali(JalaliDate::fromDate(t.transactionDate.date())).toUtf8() + ',' +
                          statusLabel(t.status).toUtf8();
        for (const Installment &i : t.installments) {
            out += head;
            out += ',' + QByteArray::number(i.number) + ',' + QByteArray::number(qint64(i.amount)) + ',' +
                   formatJalali(JalaliDate::fromDate(i.dueDate.toLocalTime().date())).toUtf8() + ',' +
                   i.statusLabel().toUtf8() + '\n';
        }
    }
    return out;
}

// ---- explorer -----------------------------------------------------------------------------

struct PlainRow {
    QDateTime date;
    double amount;
    bool credit;
    const QString *party;
};

// Filters the rows of the range (and the text), sums them by Jalali month and sorts them
// newest first: what every report of the explorer does, in plain loops. The rows are the
// report's own: transactions by their date, installments by their due date, receipts by
// their payment date, quick records by their date.
int plainReport(const QList<Transaction> &transactions, const QList<QuickTransaction> &quick, const DateRange &range,
                const QString &query, ReportKind kind) {
    std::vector<PlainRow> rows;
    QHash<int, std::pair<double, double>> months;
    const QDateTime from = range.startOfDay();
    const QDateTime to = range.endExclusive();
    const auto take = [&](const QDateTime &date, double amount, bool credit, const QString *party,
                          const QString &text) {
        if (date < from || date >= to) return;
        if (!query.isEmpty() && !party->contains(query, Qt::CaseInsensitive) &&
            !text.contains(query, Qt::CaseInsensitive))
            return;
        const JalaliDate j = JalaliDate::fromDate(date.toLocalTime().date());
        auto &m = months[j.year() * 100 + j.month()];
        (credit ? m.first : m.second) += amount;
        rows.push_back({date, amount, credit, party});
    };
    const QString none;
    if (kind == ReportKind::quick)
        for (const QuickTransaction &q : quick)
            take(q.transactionDate, q.amountRials / 10.0, q.isCredit(), &q.manualPersonName, q.description);
    else
        for (const Transaction &t : transactions) {
            const bool credit = t.type == TransactionType::credit;
            if (kind == ReportKind::installments)
                for (const Installment &i : t.installments) take(i.dueDate, i.amount, credit, &*t.counterpartyName, none);
            else if (kind == ReportKind::receipts)
                for (const InstallmentPaymentRecord &p : t.payments)
                    take(p.paidAt, p.amount, credit, &*t.counterpartyName, p.trackingNumber);
            else
                take(t.transactionDate, t.amount, credit, &*t.counterpartyName, t.description.value_or(QString()));
        }
    std::sort(rows.begin(), rows.end(), [](const PlainRow &a, const PlainRow &b) { return a.date > b.date; });
    return int(rows.size()) + int(months.size());
}

// What the explorer does when its ledger, quick records or range change: one set of reports,
// the six kind cards (entries and users of each), and the chosen kind's report with its
// figures, months, statuses and users.
int explorerShown(const ReportSnapshotSet &reports, const QString &query) {
    const ReportSnapshot shown = reports.search(ReportKind::summary, query);
    return int(shown.entries().size()) + int(shown.months().size()) + int(groupByParty(shown.entries()).size()) +
           int(shown.statuses().size()) + shown.parties() + int(shown.credit() - shown.debit() > 0);
}

int explorerBuild(const QList<Transaction> &transactions, const QList<QuickTransaction> &quick, const DateRange &range,
                  std::optional<ReportSnapshotSet> &reports) {
    // The screen first asks whether any name needs the contacts' names.
    const bool allUsable = std::all_of(transactions.begin(), transactions.end(), [](const Transaction &t) {
        return isUsableCounterpartyName(t.counterpartyName);
    });
    reports.emplace(range.start, range.end, withContactNames(transactions, {}), reportQuickRecords(quick));
    int sum = int(allUsable);
    for (ReportKind kind : {ReportKind::summary, ReportKind::transactions, ReportKind::quick, ReportKind::installments,
                            ReportKind::receipts, ReportKind::customers}) {
        const ReportSnapshot &card = reports->report(kind == ReportKind::customers ? ReportKind::summary : kind);
        sum += int(card.entries().size()) + card.parties();
    }
    return sum + explorerShown(*reports, {});
}

int plainExplorer(const QList<Transaction> &transactions, const QList<QuickTransaction> &quick, const DateRange &range,
                  const QString &query, bool cards) {
    int sum = 0;
    if (cards)
        for (ReportKind kind : {ReportKind::summary, ReportKind::transactions, ReportKind::quick,
                                ReportKind::installments, ReportKind::receipts, ReportKind::customers})
            sum += plainReport(transactions, quick, range, {}, kind);
    sum += plainReport(transactions, quick, range, query, ReportKind::summary);
    return sum;
}

// ---- ledger list search ------------------------------------------------------------------

QHash<QString, QString> ledgerPhones() {
    QHash<QString, QString> phones;
    for (int i = 0; i < 200; ++i)
        phones.insert(QStringLiteral("buyer-%1").arg(i, 4, 10, QLatin1Char('0')),
                      QStringLiteral("+98912%1").arg(1000000 + i));
    return phones;
}

struct PlainLedgerRow {
    QString text;
    QString phone;
};

// The rows' normalised texts in the list's order (newest first), made beforehand.
std::vector<PlainLedgerRow> plainLedgerRows(const QList<Transaction> &transactions,
                                            const QHash<QString, QString> &phones) {
    QList<Transaction> sorted = transactions;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Transaction &a, const Transaction &b) { return compareTransactionsNewestFirst(a, b) < 0; });
    std::vector<PlainLedgerRow> rows;
    rows.reserve(size_t(sorted.size()));
    for (const Transaction &t : sorted)
        rows.push_back({normalizeContactSearch(t.counterpartyName.value_or(QString()) + u' ' +
                                               QString::number(std::llround(t.amount)) + u' ' +
                                               t.description.value_or(QString())),
                        normalizePhoneSearch(phones.value(t.counterpartyHash))});
    return rows;
}

std::vector<qsizetype> plainLedgerSearch(const std::vector<PlainLedgerRow> &rows, const QString &typed) {
    const QString q = normalizeContactSearch(typed.trimmed());
    const QString phone = normalizePhoneSearch(typed);
    std::vector<qsizetype> found;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].text.contains(q) || rows[i].phone.contains(phone)) found.push_back(qsizetype(i));
    return found;
}

QCoro::Task<QList<QuickTransaction>> readQuick(ProviderContainer *container) {
    co_return co_await reportQuickRecordsProvider.future(*container);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    initBenchAssets();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    const ThreadedStandIn server([](StandInServer &s) {
        s.on("GET", "/api/v1/sync/manual/transactions", [](const RecordedRequest &r) {
            return ScriptedResponse::bytes(quickPage(r.query.queryItemValue(QStringLiteral("page")).toInt()),
                                           "application/json");
        });
    });
    if (!server.isListening()) return 1;
    auto client = std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl()));
    ProviderContainer container;
    container.overrideWith(dioProvider, [client](Ref &) { return client; });
    const QList<QuickTransaction> quick = QCoro::waitFor(readQuick(&container));
    if (quick.size() != kQuickRecords) {
        std::printf("quick records read: %lld\n", qint64(quick.size()));
        return 1;
    }

    const QList<Transaction> csvLedger = ledger(kTransactions, 5);
    const QList<Transaction> explorerLedger = ledger(kTransactions, 2);
    const DateRange year{QDateTime(QDate(2023, 9, 1), QTime(0, 0)), kNow};
    const ReportSnapshot pdfReport = ReportSnapshot::build(ReportKind::transactions, year.start, year.end,
                                                           ledger(kPdfEntries, 0), QList<ReportQuickRecord>());
    const QString family = PdfFonts::regular().family;
    const std::vector<PlainLedgerRow> ledgerTexts = plainLedgerRows(explorerLedger, ledgerPhones());

    std::vector<double> pdf, pdfPlain, csv, csvPlain, build, buildPlain, key, keyPlain, search, searchPlain;
    StallWatch watch;
    int sink = 0;
    for (int round = 0; round < rounds; ++round) {
        // The detail PDF, with a 5 ms ticker on the event loop meanwhile.
        pdfPlain.push_back(timed([&] { sink += int(plainPdf(pdfReport, family).size() > 0); }));
        pdf.push_back(watch.run([&] { sink += int(QCoro::waitFor(buildReportDetailPdf(pdfReport)).size() > 0); }));

        csvPlain.push_back(timed([&] { sink += int(plainCsv(csvLedger).size() > 0); }));
        csv.push_back(timed([&] { sink += int(buildTransactionsCsvBytes(csvLedger, {}, {}).size() > 0); }));

        std::optional<ReportSnapshotSet> reports;
        buildPlain.push_back(timed([&] { sink += plainExplorer(explorerLedger, quick, year, {}, true); }));
        build.push_back(timed([&] { sink += explorerBuild(explorerLedger, quick, year, reports); }));
        // A keystroke after the first: the first search of a kind lowers its texts once.
        sink += explorerShown(*reports, QStringLiteral("مشتری"));
        keyPlain.push_back(
            timed([&] { sink += plainExplorer(explorerLedger, quick, year, QStringLiteral("مشتری 1"), false); }));
        key.push_back(timed([&] { sink += explorerShown(*reports, QStringLiteral("مشتری 1")); }));

        // The ledger list: its search texts made when the list is built, then one keystroke
        // against a plain loop over the same normalised texts in the same order.
        const LedgerSearchIndex index(explorerLedger, ledgerPhones());
        const QString typed = QStringLiteral("مشتری ۱۲");
        searchPlain.push_back(timed([&] { sink += int(plainLedgerSearch(ledgerTexts, typed).size()); }));
        search.push_back(timed([&] { sink += int(index.matches(typed, true).size()); }));
    }
    Q_UNUSED(sink);
    const auto line = [](const char *what, const std::vector<double> &ours, const std::vector<double> &plain) {
        const double o = median(ours);
        const double b = median(plain);
        std::printf("%-44s %8.3f s   baseline %8.3f s   ratio %.2fx\n", what, o, b, o / b);
    };
    std::printf("median of %d rounds\n", rounds);
    line("detail PDF, 1,000 entries", pdf, pdfPlain);
    std::printf("%-44s %lld ms\n", "longest event-loop stall during the PDF", watch.longest);
    line("transactions CSV, 10,000 x 5 installments", csv, csvPlain);
    line("explorer build, seven reports", build, buildPlain);
    line("explorer search keystroke", key, keyPlain);
    line("ledger list search keystroke, 10,000 rows", search, searchPlain);
    std::printf("%-44s %8.1f ms\n", "ledger list keystroke (goal 50 ms)", median(search) * 1e3);
    return 0;
}
