#pragma once

#include <QString>

// Registers a font file compiled into the program's resources, as
// QFontDatabase::addApplicationFont does, but without copying it: Qt keeps an application
// font's bytes for as long as the program runs and reads a resource file into a copy of its
// own, then again into another copy for each face it opens. An uncompressed resource is
// handed over where it lies; a compressed one is read as before. The font's id, -1 when it
// cannot be loaded.
int addResourceFont(const QString &resourcePath);
