#pragma once

#include "core/export/pdf_document.h"

#include <QString>

// The two Vazirmatn faces of every document, read from the application's assets once per
// process and kept for its life. Reading an asset is synchronous, so two documents built
// at the same moment never load twice.
class PdfFonts {
public:
    // The regular face; throws StateError("pdf_font_unavailable") when its asset cannot be
    // read or is not a font (nothing is kept, so the next call tries again).
    static pdf::Font regular();
    // The bold face, or the regular face when the bold asset cannot be used (final for the
    // process: bold texts then use the regular face, never a synthetic bold).
    static pdf::Font bold();
    // Makes sure both faces are loaded; nothing else.
    static void applyTheme();

    // Where the faces are read from (resource paths by default). Tests point them elsewhere.
    static void setAssetPaths(QString regularPath, QString boldPath);
    // Forgets the loaded faces and the read count (tests).
    static void resetForTests();
    // How many font files have been read since the start or the last reset.
    static int assetReads();

private:
    static void load();
};
