#pragma once

#include <QImage>
#include <QString>

#include <optional>

// The brand image drawn in the documents' headers, read from the assets once per process
// (by any thread: the document thread reads it ahead of the first document).
class PdfLogo {
public:
    // The logo; none when its asset cannot be read or decoded (nothing is kept, so the next
    // call tries again).
    static std::optional<QImage> brand();

    // Where the logo is read from (the application's icon by default). Tests point it elsewhere.
    static void setAssetPath(QString path);
    static void resetForTests();
};
