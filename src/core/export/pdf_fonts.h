#pragma once

#include "core/export/pdf_document.h"

#include <QCoro/QCoroTask>
#include <QString>

class QThread;

// The two Vazirmatn faces of every document, read from the application's assets once per
// process and kept for its life. Loading them (reading, registering with the documents'
// renderer and with Qt) takes tens of milliseconds, so it happens on the document thread:
// the application starts it after its first frame (prepareInBackground) and the documents'
// builders wait for it without blocking (ready). Any thread may read the faces; two threads
// asking at the same moment never load twice.
class PdfFonts {
public:
    // The regular face; throws StateError("pdf_font_unavailable") when its asset cannot be
    // read or is not a font (nothing is kept, so the next call tries again). Loads on the
    // calling thread when nothing has loaded the faces yet.
    static pdf::Font regular();
    // The bold face, or the regular face when the bold asset cannot be used (final for the
    // process: bold texts then use the regular face, never a synthetic bold).
    static pdf::Font bold();
    // Makes sure both faces are loaded; nothing else.
    static void applyTheme();

    // Starts loading the faces (and the documents' logo) on the document thread, where a
    // small document is then drawn once in every face and size the documents use, so the
    // thread's font, shaping and drawing caches are warm for the first document.
    // Returns at once; does nothing when they are loaded or being loaded. The pages that make
    // documents call it when they open.
    static void prepareInBackground();
    // Waits, with the calling thread's event loop running, until the faces are loaded on the
    // document thread (starting that when nothing has). Throws what regular() throws.
    static QCoro::Task<void> ready();
    // Whether the faces are loaded, and the thread that loaded them (tests).
    static bool isLoaded();
    static QThread *loadedOn();

    // Where the faces are read from (resource paths by default). Tests point them elsewhere.
    static void setAssetPaths(QString regularPath, QString boldPath);
    // Forgets the loaded faces and the read count (tests).
    static void resetForTests();
    // How many font files have been read since the start or the last reset.
    static int assetReads();

private:
    static void load();
    static void loadAndWarm();
};
