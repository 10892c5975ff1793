// The invoice and the credit report, built and drawn as the application makes them (the
// document laid out and drawn on a worker), against a plain loop that draws the same
// strings in the same faces and sizes line by line with QPainter::drawText on a
// QPdfWriter, timed in the same run. Warm figures are medians of the rounds, each round
// making a batch of documents; the first document of each side is printed apart (cold).
// As in the application, the faces are loaded on the document thread before the first
// document is asked for (the application starts that after its first frame); that
// preparation is timed apart. While our documents are made (and while the faces load) a
// 5 ms timer on the event loop notes its longest wait, and the most processor time the
// loop's thread spent between two of its ticks.
// The detail report of 1,000 entries is timed the same way (bench_reports times it too,
// beside the other work of the reports page). Prints seconds and "ratio N.NNx" per line.
//
// Usage: bench_documents [rounds]   (build it without sanitizers, in Release)

#include "bench_timing.h"
#include "core/export/credit_report_pdf.h"
#include "core/export/pdf_fonts.h"
#include "core/export/pdf_logo.h"
#include "core/export/professional_bill_pdf.h"
#include "core/export/report_detail_pdf.h"
#include "plain_pdf.h"
#include "sample_documents.h"
#include "sample_ledger.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using bench::median;
using bench::StallWatch;
using bench::timed;

namespace {

constexpr int kBatch = 10;

struct PlainLine {
    QString text;
    pdf::TextStyle style;
    bool rtl;
};

// Every string the document draws (its content, the running header and the first footer)
// with its style.
std::vector<PlainLine> linesOf(const pdf::Document &document) {
    std::vector<PlainLine> out;
    const auto take = [&out](const pdf::Node &node) {
        for (const pdf::Node *text : node.texts())
            out.push_back({text->text, text->style, text->direction == pdf::Direction::rtl});
    };
    for (const pdf::Page &page : document.pages) {
        for (const pdf::Node &node : page.content) take(node);
        for (const pdf::Node &node : page.runningHeader) take(node);
        if (page.footer) take(page.footer(1));
    }
    return out;
}

QByteArray plainPdf(const std::vector<PlainLine> &lines) {
    return bench::plainA4Pdf([&lines](QPdfWriter &writer, QPainter &p) {
        struct Face {
            QFont font;
            double lineHeight;
        };
        std::map<std::tuple<QString, int, double>, Face> faces; // one font per style, as a plain writer keeps
        double y = 22;
        for (const PlainLine &line : lines) {
            const auto key = std::make_tuple(line.style.font.family, line.style.font.weight, line.style.size);
            auto found = faces.find(key);
            if (found == faces.end()) {
                QFont font(line.style.font.family);
                font.setWeight(QFont::Weight(line.style.font.weight));
                font.setPointSizeF(line.style.size);
                found = faces.emplace(key, Face{font, QFontMetricsF(font, &writer).height()}).first;
            }
            if (y + found->second.lineHeight > pdf::kA4Height - 22) {
                writer.newPage();
                y = 22;
            }
            p.setFont(found->second.font);
            p.setPen(QColor::fromRgba(line.style.color));
            p.drawText(QRectF(28, y, pdf::kA4Width - 56, found->second.lineHeight),
                       line.rtl ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft, line.text);
            y += found->second.lineHeight;
        }
    });
}

QCoro::Task<QByteArray> invoice() {
    return ProfessionalBillPdf::buildBytes(sample_documents::buyerNationalId(), sample_documents::buyerPhone(),
                                           QStringLiteral("فاکتور فروش"), sample_documents::sellerName(),
                                           sample_documents::sellerPhone(), sample_documents::creditSale());
}

// The detail report of 1,000 entries, as bench_reports makes it.
ReportSnapshot detailReport() {
    const QDateTime now(QDate(2024, 9, 1), QTime(12, 0));
    const QList<Transaction> list = sampleLedger(1000, 0, now);
    return ReportSnapshot::build(ReportKind::transactions, QDateTime(QDate(2023, 9, 1), QTime(0, 0)), now, list,
                                 QList<ReportQuickRecord>());
}

QCoro::Task<QByteArray> creditReport() { return CreditReportPdf::buildBytes(sample_documents::creditReport()); }

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    PdfFonts::setAssetPaths(QStringLiteral(TESSARO_ASSETS_DIR "/fonts/Vazirmatn-Regular.ttf"),
                            QStringLiteral(TESSARO_ASSETS_DIR "/fonts/Vazirmatn-Bold.ttf"));
    PdfLogo::setAssetPath(QStringLiteral(TESSARO_ASSETS_DIR "/icon/desktop_app_icon.png"));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    int sink = 0;
    StallWatch watch;
    // The faces load on the document thread, as the application has them loaded after its first frame.
    const double preparing = watch.run([] {
        PdfFonts::prepareInBackground();
        QCoro::waitFor(PdfFonts::ready());
    });
    const qint64 preparingStall = watch.longest;
    watch.reset();
    // Cold: the first document of each side.
    const double coldOurs = watch.run([&] { sink += int(QCoro::waitFor(invoice()).size() > 0); });
    const std::vector<PlainLine> invoiceLines = linesOf(ProfessionalBillPdf::buildDocument(
        sample_documents::buyerNationalId(), sample_documents::buyerPhone(), QStringLiteral("فاکتور فروش"),
        sample_documents::sellerName(), sample_documents::sellerPhone(), sample_documents::creditSale()));
    const std::vector<PlainLine> reportLines =
        linesOf(CreditReportPdf::buildDocument(sample_documents::creditReport()));
    const qint64 coldStall = watch.longest;
    const qint64 coldBusy = watch.longestBusy;
    watch.reset();
    const double coldPlain = timed([&] { sink += int(plainPdf(invoiceLines).size() > 0); });

    const ReportSnapshot detail = detailReport();
    const std::vector<PlainLine> detailLines = linesOf(buildReportDetailDocument(detail, PdfFonts::regular()));
    std::vector<double> inv, invPlain, rep, repPlain, det, detPlain;
    qint64 detailStall = 0;
    for (int round = 0; round < rounds; ++round) {
        invPlain.push_back(timed([&] {
            for (int i = 0; i < kBatch; ++i) sink += int(plainPdf(invoiceLines).size() > 0);
        }));
        inv.push_back(watch.run([&] {
            for (int i = 0; i < kBatch; ++i) sink += int(QCoro::waitFor(invoice()).size() > 0);
        }));
        repPlain.push_back(timed([&] {
            for (int i = 0; i < kBatch; ++i) sink += int(plainPdf(reportLines).size() > 0);
        }));
        rep.push_back(watch.run([&] {
            for (int i = 0; i < kBatch; ++i) sink += int(QCoro::waitFor(creditReport()).size() > 0);
        }));
    }
    const qint64 documentsStall = watch.longest;
    const qint64 documentsBusy = watch.longestBusy;
    qint64 detailBusy = 0;
    for (int round = 0; round < rounds; ++round) {
        detPlain.push_back(timed([&] { sink += int(plainPdf(detailLines).size() > 0); }));
        watch.reset();
        det.push_back(watch.run([&] { sink += int(QCoro::waitFor(buildReportDetailPdf(detail)).size() > 0); }));
        detailStall = std::max(detailStall, watch.longest);
        detailBusy = std::max(detailBusy, watch.longestBusy);
    }
    Q_UNUSED(sink);
    const auto line = [](const char *what, double ours, double plain) {
        std::printf("%-44s %8.4f s   baseline %8.4f s   ratio %.2fx\n", what, ours, plain, ours / plain);
    };
    std::printf("median of %d rounds, %d documents each; %zu, %zu and %zu strings\n", rounds, kBatch,
                invoiceLines.size(), reportLines.size(), detailLines.size());
    std::printf("%-44s %8.4f s   longest event-loop stall %lld ms\n", "faces loaded on the document thread", preparing,
                preparingStall);
    line("invoice, cold (first document)", coldOurs, coldPlain);
    line("invoice, warm", median(inv), median(invPlain));
    line("credit report, warm", median(rep), median(repPlain));
    const auto stall = [](const char *what, qint64 wall, qint64 busy) {
        std::printf("%-44s %lld ms   (%lld ms of it working on the loop)\n", what, wall, busy);
    };
    stall("longest event-loop stall, first document", coldStall, coldBusy);
    stall("longest event-loop stall, warm documents", documentsStall, documentsBusy);
    line("detail report, 1,000 entries (one document)", median(det), median(detPlain));
    stall("longest event-loop stall, detail report", detailStall, detailBusy);
    return 0;
}
