#include "core/export/pdf_fonts.h"

#include "core/exceptions/app_exceptions.h"
#include "core/export/document_parts.h"
#include "core/export/pdf_logo.h"
#include "core/utils/number_format.h"

#include <QFile>
#include <QFontDatabase>
#include <QThread>

#include <mutex>
#include <optional>
#include <utility>

namespace {

struct FontState {
    std::mutex mutex;
    QString regularPath = QStringLiteral(":/fonts/Vazirmatn-Regular.ttf");
    QString boldPath = QStringLiteral(":/fonts/Vazirmatn-Bold.ttf");
    std::optional<pdf::Font> regular;
    std::optional<pdf::Font> bold;
    QThread *loadedOn = nullptr;
    int reads = 0;
    bool warmStarted = false; // a warm-up is on its way or done: later asks start none
    bool warmed = false;      // the small document has been drawn once
};

FontState &state() {
    static FontState s;
    return s;
}

// Registers the file's face; none when it cannot be read or holds no font. Called with the
// state's lock held.
std::optional<pdf::Font> registerFace(FontState &s, const QString &path, int weight) {
    ++s.reads;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray data = file.readAll();
    // The documents draw with the face through Pango; Qt knows it too, for measuring on screen.
    if (!pdf::registerFont(data)) return std::nullopt;
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0) return std::nullopt;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return std::nullopt;
    return pdf::Font{families.front(), weight};
}

// Draws a small document on the document thread in the documents' own pieces: both faces at
// every size they use, Persian and Latin digits, a header band with the logo, a strip of
// chips, boxes with borders and a table with its grid. That opens each face and size there
// and fills the thread's shaping and glyph caches, scales the logo to its drawn size (kept
// for later documents) and runs the PDF writer's font subsetting and compression once, so
// the first document asked for pays none of it.
void warmDocuments(const pdf::Font &regular, const pdf::Font &bold, const std::optional<QImage> &logo) {
    using namespace document_parts;
    const Faces f{regular, bold, true};
    const QString sample = QStringLiteral("فاکتور فروش کالا ۱۲۳٬۴۵۶ تومان — Tessaro 0912"); // not shown to the user
    const QString amount = formatAmount(1234567.0);
    std::vector<pdf::Node> content;
    content.push_back(headerBand(f, f.rtl(sample, f.style(14, true, kWhite), pdf::HAlign::left), sample, logo));
    content.push_back(metaStrip({metaChip(f, sample, amount), metaChip(f, sample, QStringLiteral("+۱۲"))}));
    for (const double size : {7.0, 8.0, 8.5, 9.0, 10.0, 12.0, 14.0, 16.0, 18.0}) {
        content.push_back(f.rtl(sample + QLatin1Char(' ') + amount, f.style(size)));
        content.push_back(f.rtl(sample + QLatin1Char(' ') + amount, f.style(size, true, kNavy)));
    }
    std::vector<pdf::Node> rows;
    for (int r = 0; r < 3; ++r) {
        std::vector<pdf::Node> cells;
        for (int c = 0; c < 3; ++c) {
            pdf::Node cell = pdf::box(f.rtl(sample, f.style(r == 0 ? 9 : 8.5, r == 0)));
            cell.background = r == 0 ? kHeaderCell : kTint;
            cell.padding = pdf::Edges::symmetric(6, 5);
            cells.push_back(std::move(cell));
        }
        rows.push_back(pdf::row(std::move(cells)));
    }
    pdf::Node grid = pdf::table({1, 1, 1}, std::move(rows), kBorder, 0.5);
    grid.direction = pdf::Direction::rtl;
    grid.headerRows = 1;
    content.push_back(std::move(grid));
    pdf::Node framed = pdf::box(f.rtl(sample, f.style(10, true)));
    framed.borderColor = kBorder;
    framed.borderWidth = 1;
    framed.radius = 4;
    framed.padding = pdf::Edges::all(10);
    content.push_back(std::move(framed));
    pdf::Page page;
    page.margins = pdf::Edges::all(28);
    page.baseDirection = pdf::Direction::rtl;
    page.multiPage = true;
    page.content = std::move(content);
    page.footer = pageFooter(f);
    pdf::Document document;
    document.pages.push_back(std::move(page));
    pdf::renderPdf(document);
}

} // namespace

void PdfFonts::load() {
    FontState &s = state();
    const std::lock_guard lock(s.mutex);
    if (s.regular) return;
    std::optional<pdf::Font> regular = registerFace(s, s.regularPath, QFont::Normal);
    if (!regular) throw StateError(QStringLiteral("pdf_font_unavailable"));
    s.regular = regular;
    s.bold = registerFace(s, s.boldPath, QFont::Bold).value_or(*regular);
    s.loadedOn = QThread::currentThread();
}

void PdfFonts::loadAndWarm() {
    load();
    {
        const std::lock_guard lock(state().mutex);
        if (std::exchange(state().warmed, true)) return;
    }
    warmDocuments(regular(), bold(), PdfLogo::brand());
}

pdf::Font PdfFonts::regular() {
    load();
    const std::lock_guard lock(state().mutex);
    return *state().regular;
}

pdf::Font PdfFonts::bold() {
    load();
    const std::lock_guard lock(state().mutex);
    return *state().bold;
}

void PdfFonts::applyTheme() { load(); }

void PdfFonts::prepareInBackground() {
    {
        FontState &s = state();
        const std::lock_guard lock(s.mutex);
        if (s.regular || std::exchange(s.warmStarted, true)) return;
    }
    pdf::startOnDocumentThread([] {
        try {
            loadAndWarm();
        } catch (...) {
            // A face that cannot be loaded fails the first document that asks for it.
        }
    });
}

QCoro::Task<void> PdfFonts::ready() {
    if (isLoaded()) co_return;
    co_await pdf::runOnDocumentThread(&PdfFonts::loadAndWarm);
}

bool PdfFonts::isLoaded() {
    const std::lock_guard lock(state().mutex);
    return state().regular.has_value();
}

QThread *PdfFonts::loadedOn() {
    const std::lock_guard lock(state().mutex);
    return state().loadedOn;
}

void PdfFonts::setAssetPaths(QString regularPath, QString boldPath) {
    const std::lock_guard lock(state().mutex);
    state().regularPath = std::move(regularPath);
    state().boldPath = std::move(boldPath);
}

void PdfFonts::resetForTests() {
    FontState &s = state();
    const std::lock_guard lock(s.mutex);
    s.regular.reset();
    s.bold.reset();
    s.loadedOn = nullptr;
    s.reads = 0;
    s.warmStarted = false;
    s.warmed = false;
}

int PdfFonts::assetReads() {
    const std::lock_guard lock(state().mutex);
    return state().reads;
}
