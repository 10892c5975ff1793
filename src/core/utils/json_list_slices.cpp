#include "core/utils/json_list_slices.h"

namespace {

// Deeper elements are left to the whole-text decoder, which knows its own nesting limit.
constexpr int kSliceDepthLimit = 512;

// A forward reader over the text; every step reports false when the text ends too early or
// holds what the cut does not expect.
class SliceReader {
public:
    explicit SliceReader(QByteArrayView text) : m_text(text) {}

    qsizetype at() const { return m_at; }
    bool atEnd() const { return m_at >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[m_at]; }

    void skipBlanks() {
        while (!atEnd() && isBlank(m_text[m_at])) ++m_at;
    }

    bool take(char c) {
        if (atEnd() || m_text[m_at] != c) return false;
        ++m_at;
        return true;
    }

    enum class Next { item, closed, wrong };

    // What follows an item of a list or object: a comma and another item, the closing
    // bracket (left to be taken), or anything else.
    Next afterItem(char closing) {
        skipBlanks();
        if (take(',')) {
            skipBlanks();
            return Next::item;
        }
        return peek() == closing ? Next::closed : Next::wrong;
    }

    // A string from its opening quote; `escaped` tells whether it held a backslash.
    bool skipString(bool *escaped = nullptr) {
        if (!take('"')) return false;
        while (!atEnd()) {
            const char c = m_text[m_at++];
            if (c == '"') return true;
            if (c == '\\') {
                if (escaped) *escaped = true;
                if (atEnd()) return false;
                ++m_at;
            }
        }
        return false;
    }

    // One value: a string, an object or list with all it holds, or a bare word or number.
    bool skipValue() {
        const char first = peek();
        if (first == '"') return skipString();
        if (first == '{' || first == '[') return skipNested();
        const qsizetype start = m_at;
        while (!atEnd() && !isBlank(m_text[m_at]) && !isDelimiter(m_text[m_at])) ++m_at;
        return m_at > start;
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isDelimiter(char c) { return c == ',' || c == ']' || c == '}' || c == ':'; }

    // Brackets are only counted here; whether they pair up is the element decoder's to say.
    bool skipNested() {
        int depth = 0;
        while (!atEnd()) {
            const char c = m_text[m_at];
            if (c == '"') {
                if (!skipString()) return false;
                continue;
            }
            ++m_at;
            if (c == '{' || c == '[') {
                if (++depth > kSliceDepthLimit) return false;
            } else if (c == '}' || c == ']') {
                if (--depth == 0) return true;
            }
        }
        return false;
    }

    QByteArrayView m_text;
    qsizetype m_at = 0;
};

// The elements of the list the reader stands at, from its '[' up to and past its ']'.
bool sliceElements(SliceReader &reader, QByteArrayView text, QList<QByteArrayView> *elements) {
    reader.take('[');
    reader.skipBlanks();
    if (reader.take(']')) return true;
    for (;;) {
        const qsizetype start = reader.at();
        if (!reader.skipValue()) return false;
        elements->append(text.sliced(start, reader.at() - start));
        const auto next = reader.afterItem(']');
        if (next == SliceReader::Next::wrong) return false;
        if (next == SliceReader::Next::closed) return reader.take(']');
    }
}

} // namespace

std::optional<JsonListSlices> sliceJsonList(QByteArrayView text, QLatin1String key) {
    SliceReader reader(text);
    reader.skipBlanks();
    if (!reader.take('{')) return std::nullopt;
    reader.skipBlanks();

    JsonListSlices slices;
    qsizetype listOpen = -1;  // the list's '['
    qsizetype listClose = -1; // its ']'
    if (reader.peek() != '}') {
        for (;;) {
            const qsizetype keyStart = reader.at();
            bool escaped = false;
            if (!reader.skipString(&escaped) || escaped) return std::nullopt;
            const QByteArrayView name = text.sliced(keyStart + 1, reader.at() - keyStart - 2);
            reader.skipBlanks();
            if (!reader.take(':')) return std::nullopt;
            reader.skipBlanks();
            if (name == QByteArrayView(key.data(), key.size())) {
                if (listOpen >= 0 || reader.peek() != '[') return std::nullopt;
                listOpen = reader.at();
                if (!sliceElements(reader, text, &slices.elements)) return std::nullopt;
                listClose = reader.at() - 1;
            } else if (!reader.skipValue()) {
                return std::nullopt;
            }
            const auto next = reader.afterItem('}');
            if (next == SliceReader::Next::wrong) return std::nullopt;
            if (next == SliceReader::Next::closed) break;
        }
    }
    if (listOpen < 0) return std::nullopt;
    slices.outline.reserve(text.size() - (listClose - listOpen - 1));
    slices.outline.append(text.first(listOpen + 1));
    slices.outline.append(text.sliced(listClose));
    return slices;
}
