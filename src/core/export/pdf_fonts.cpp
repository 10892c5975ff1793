#include "core/export/pdf_fonts.h"

#include "core/exceptions/app_exceptions.h"
#include "core/export/pdf_logo.h"

#include <QFile>
#include <QFontDatabase>
#include <QThread>

#include <mutex>
#include <optional>

namespace {

struct FontState {
    std::mutex mutex;
    QString regularPath = QStringLiteral(":/fonts/Vazirmatn-Regular.ttf");
    QString boldPath = QStringLiteral(":/fonts/Vazirmatn-Bold.ttf");
    std::optional<pdf::Font> regular;
    std::optional<pdf::Font> bold;
    QThread *loadedOn = nullptr;
    int reads = 0;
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

// Measures a line in each face, in the scripts and digits the documents use, on the document
// thread: that opens the faces there and fills the thread's shaping caches.
void warmShaping(const pdf::Font &regular, const pdf::Font &bold) {
    const QString sample = QStringLiteral("فاکتور فروش کالا ۱۲۳٬۴۵۶ تومان — Tessaro 0912");
    std::vector<pdf::Node> lines;
    lines.push_back(pdf::text(sample, {regular, 9}, pdf::HAlign::right, pdf::Direction::rtl));
    lines.push_back(pdf::text(sample, {bold, 12}, pdf::HAlign::right, pdf::Direction::rtl));
    pdf::layoutHeights(lines, pdf::kA4Width);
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
    PdfLogo::brand();
    warmShaping(regular(), bold());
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
    if (isLoaded()) return;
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
}

int PdfFonts::assetReads() {
    const std::lock_guard lock(state().mutex);
    return state().reads;
}
