#pragma once

// Registers the bundled Vazirmatn faces and makes Vazirmatn the application font.
// Returns false when a face could not be loaded (the system font is used then).
bool registerApplicationFonts();
