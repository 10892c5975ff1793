#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1String>
#include <QList>

#include <optional>

// One list member of a JSON object, cut out of its text without decoding it, so that a long
// list can be decoded one element at a time instead of as one document.
struct JsonListSlices {
    // The text with the list's elements left out (the list itself reads "[]").
    QByteArray outline;
    // Each element's text, in order, viewing the text that was cut.
    QList<QByteArrayView> elements;
};

// The slices of the list under `key` in the top-level object of `text`. None when the text
// does not start with an object, when the key is missing, met twice or not a list, when a
// top-level key holds an escape, when an element nests very deep, or when the text ends
// early or is out of order where the cut looks. The cut trusts nothing it skipped: the
// outline and each element are still to be decoded, and only when all of them decode is the
// whole text well-formed.
std::optional<JsonListSlices> sliceJsonList(QByteArrayView text, QLatin1String key);
