#pragma once

#include "core/export/pdf_document.h"

#include <QString>
#include <QStringList>

// Persian text prepared for a document: letters normalised and the invisible format
// characters that spoil shaping removed.

// Arabic yeh and alef maksura become Persian yeh, Arabic kaf Persian kaf, teh marbuta heh;
// a zero width space becomes a ZWNJ; joiners, direction marks, embeddings, overrides,
// isolates, the word joiner and the byte-order mark are dropped. Digits stay as they are.
QString normalizePersianForPdf(const QString &text);
// The normalised text cut at every ZWNJ (the ZWNJ themselves dropped); an empty text gives
// one empty run.
QStringList persianPdfShapingRuns(const QString &text);
// A right-to-left text block of the normalised text. The drawn string keeps each ZWNJ:
// the shaper then gives the letters on both sides their word-end and word-start forms and
// draws nothing for it. The runs are kept with the block.
pdf::Node persianPdfText(const QString &text, const pdf::TextStyle &style, pdf::HAlign align = pdf::HAlign::right);
