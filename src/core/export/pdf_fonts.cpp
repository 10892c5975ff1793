#include "core/export/pdf_fonts.h"

#include "core/exceptions/app_exceptions.h"

#include <QFile>
#include <QFontDatabase>

#include <optional>

namespace {

struct FontState {
    QString regularPath = QStringLiteral(":/fonts/Vazirmatn-Regular.ttf");
    QString boldPath = QStringLiteral(":/fonts/Vazirmatn-Bold.ttf");
    std::optional<pdf::Font> regular;
    std::optional<pdf::Font> bold;
    int reads = 0;
};

FontState &state() {
    static FontState s;
    return s;
}

// Registers the file's face; none when it cannot be read or holds no font.
std::optional<pdf::Font> registerFace(const QString &path, int weight) {
    ++state().reads;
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

} // namespace

void PdfFonts::load() {
    FontState &s = state();
    if (s.regular) return;
    std::optional<pdf::Font> regular = registerFace(s.regularPath, QFont::Normal);
    if (!regular) throw StateError(QStringLiteral("pdf_font_unavailable"));
    s.regular = regular;
    s.bold = registerFace(s.boldPath, QFont::Bold).value_or(*regular);
}

pdf::Font PdfFonts::regular() {
    load();
    return *state().regular;
}

pdf::Font PdfFonts::bold() {
    load();
    return *state().bold;
}

void PdfFonts::applyTheme() { load(); }

void PdfFonts::setAssetPaths(QString regularPath, QString boldPath) {
    state().regularPath = std::move(regularPath);
    state().boldPath = std::move(boldPath);
}

void PdfFonts::resetForTests() {
    FontState &s = state();
    s.regular.reset();
    s.bold.reset();
    s.reads = 0;
}

int PdfFonts::assetReads() { return state().reads; }
