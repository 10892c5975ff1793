/*
 * Decodes the brand image on the first successful request and hands out the kept copy after that,
 * with one mutex guarding both path and image. A new path has no effect while an image is kept,
 * until resetForTests drops it.
 */
#include "core/export/pdf_logo.h"

#include <QFile>

#include <mutex>

namespace {

struct LogoState {
    std::mutex mutex;
    QString path = QStringLiteral(":/icon/desktop_app_icon.png");
    std::optional<QImage> logo;
};

LogoState &state() {
    static LogoState s;
    return s;
}

} // namespace

std::optional<QImage> PdfLogo::brand() {
    LogoState &s = state();
    const std::lock_guard lock(s.mutex);
    if (s.logo) return s.logo;
    QFile file(s.path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QImage image;
    if (!image.loadFromData(file.readAll()) || image.isNull()) return std::nullopt;
    s.logo = image;
    return s.logo;
}

void PdfLogo::setAssetPath(QString path) {
    const std::lock_guard lock(state().mutex);
    state().path = std::move(path);
}

void PdfLogo::resetForTests() {
    const std::lock_guard lock(state().mutex);
    state().logo.reset();
}
