/*
 * Picks between two Qt registration calls by whether the resource exists, lies uncompressed and
 * has data.
 */
#include "shared/theme/resource_font.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>

int addResourceFont(const QString &resourcePath) {
    const QResource resource(resourcePath);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data()) {
        // The resource's bytes stay mapped for the life of the program.
        const QByteArray bytes =
            QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()));
        return QFontDatabase::addApplicationFontFromData(bytes);
    }
    // Also reached for a missing resource, which Qt then reports as -1.
    return QFontDatabase::addApplicationFont(resourcePath);
}
