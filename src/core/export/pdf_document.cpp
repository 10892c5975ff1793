#include "core/export/pdf_document.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRectF>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

namespace pdf {

const Node *Node::find(const QString &nodeKey) const {
    if (key == nodeKey) return this;
    for (const Node &child : children)
        if (const Node *found = child.find(nodeKey)) return found;
    return nullptr;
}

QList<const Node *> Node::texts() const {
    QList<const Node *> out;
    if (kind == Kind::text) out.append(this);
    for (const Node &child : children) out.append(child.texts());
    return out;
}

QStringList Node::textStrings() const {
    QStringList out;
    for (const Node *node : texts()) out.append(node->text);
    return out;
}

Node text(QString text, TextStyle style, HAlign align, Direction direction) {
    Node node;
    node.kind = Kind::text;
    node.runs = QStringList{text};
    node.text = std::move(text);
    node.style = std::move(style);
    node.align = align;
    node.direction = direction;
    return node;
}

Node column(std::vector<Node> children, CrossAxis cross) {
    Node node;
    node.kind = Kind::column;
    node.children = std::move(children);
    node.crossAxis = cross;
    return node;
}

Node row(std::vector<Node> children, MainAxis main, CrossAxis cross) {
    Node node;
    node.kind = Kind::row;
    node.flex.assign(children.size(), 0);
    node.children = std::move(children);
    node.mainAxis = main;
    node.crossAxis = cross;
    return node;
}

Node box(Node child) {
    Node node;
    node.kind = Kind::box;
    node.children.push_back(std::move(child));
    return node;
}

Node gap(double extent) {
    Node node;
    node.kind = Kind::gap;
    node.extent = extent;
    return node;
}

Node rule(double height, QRgb color) {
    Node node = box(gap(0));
    node.children.clear();
    node.height = height;
    node.background = color;
    node.fill = true;
    return node;
}

Node image(QImage picture, double width, double height, double radius) {
    Node node;
    node.kind = Kind::image;
    node.image = std::move(picture);
    node.width = width;
    node.height = height;
    node.radius = radius;
    return node;
}

Node table(std::vector<double> columnWidths, std::vector<Node> rows, QRgb gridColor, double gridWidth) {
    Node node;
    node.kind = Kind::table;
    node.columnWidths = std::move(columnWidths);
    node.children = std::move(rows);
    node.gridColor = gridColor;
    node.gridWidth = gridWidth;
    node.fill = true;
    return node;
}

Node keyed(Node node, QString key) {
    node.key = std::move(key);
    return node;
}

namespace {

constexpr double kUnbounded = 1e6;

// The faces documents may use: a fontconfig configuration of their own that holds only the
// registered files, so no system font ever stands in for a missing glyph.
struct FontRegistry {
    std::mutex mutex;
    FcConfig *config = nullptr;
    std::unique_ptr<QTemporaryDir> folder;
    QSet<QByteArray> registered;
    int generation = 0;
};

FontRegistry &fontRegistry() {
    static FontRegistry *registry = new FontRegistry; // lives as long as the process
    return *registry;
}

// Pango's font maps are not shared between threads: each thread keeps its own, made again
// when a face is registered.
struct ThreadFontMap {
    PangoFontMap *map = nullptr;
    int generation = -1;

    ~ThreadFontMap() {
        if (map) g_object_unref(map);
    }
};

PangoFontMap *threadFontMap() {
    thread_local ThreadFontMap local;
    FontRegistry &registry = fontRegistry();
    const std::lock_guard lock(registry.mutex);
    if (!local.map || local.generation != registry.generation) {
        if (local.map) g_object_unref(local.map);
        local.map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (registry.config) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(local.map), registry.config);
        local.generation = registry.generation;
    }
    return local.map;
}

void unrefLayout(PangoLayout *layout) { g_object_unref(layout); }
void unrefContext(PangoContext *context) { g_object_unref(context); }

template<typename T, void (*Free)(T *)>
struct Deleter {
    void operator()(T *p) const { Free(p); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, Deleter<PangoLayout, unrefLayout>>;
using ContextPtr = std::unique_ptr<PangoContext, Deleter<PangoContext, unrefContext>>;
using FontPtr = std::unique_ptr<PangoFontDescription, Deleter<PangoFontDescription, pango_font_description_free>>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;

void setColor(cairo_t *cr, QRgb color) {
    cairo_set_source_rgba(cr, qRed(color) / 255.0, qGreen(color) / 255.0, qBlue(color) / 255.0, qAlpha(color) / 255.0);
}

void roundedRect(cairo_t *cr, const QRectF &r, double radius) {
    const double rad = std::min({radius, r.width() / 2, r.height() / 2});
    if (rad <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.right() - rad, r.top() + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, r.right() - rad, r.bottom() - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, r.left() + rad, r.bottom() - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, r.left() + rad, r.top() + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Whether the run's text reads from right to left (its glyphs still stand from the left).
bool rightToLeft(const PangoGlyphItem *run) { return run->item->analysis.level & 1; }

// How far overlapNeighbours moves a glyph per glyph or run on its left (pango units), and
// how many such steps a run counts for.
double overlapStep(double size) { return 0.002 * size * PANGO_SCALE; }

int overlapStepsOf(const PangoGlyphItem *run) { return rightToLeft(run) ? run->glyphs->num_glyphs : 1; }

// Draws each glyph of a right-to-left run a hair (two thousandths of the size per glyph,
// counted from the right end of the line) to the right of its place, so that neighbouring glyph
// boxes overlap instead of leaving the rounding gaps of the PDF's glyph widths. Text extractors
// join the letters of a right-to-left word by whether their boxes touch; with gaps they cut
// words apart. A left-to-right run (digits, Latin) moves as one: its glyphs follow on from
// their widths in the PDF and touch already.
void overlapNeighbours(PangoLayout *layout, double size) {
    const double step = overlapStep(size);
    for (GSList *l = pango_layout_get_lines(layout); l; l = l->next) {
        const auto *line = static_cast<PangoLayoutLine *>(l->data);
        int count = 0;
        for (GSList *r = line->runs; r; r = r->next) count += overlapStepsOf(static_cast<PangoGlyphItem *>(r->data));
        int k = 0; // runs and glyphs of a line stand in visual order, from the left
        for (GSList *r = line->runs; r; r = r->next) {
            const auto *run = static_cast<PangoGlyphItem *>(r->data);
            const bool backwards = rightToLeft(run);
            PangoGlyphString *glyphs = run->glyphs;
            for (int i = 0; i < glyphs->num_glyphs; ++i) {
                glyphs->glyphs[i].geometry.x_offset += int((count - 1 - k) * step);
                if (backwards) ++k;
            }
            if (!backwards) ++k;
        }
    }
}

// A stretch of a text at one bidi level, from its first character.
struct LevelSpan {
    QString text;
    int level = 0;
    qsizetype start = 0; // in the text's characters
};

// Whether the character's script is its own, not taken from the characters around it (spaces,
// punctuation, digits and marks take it as pango itemizes).
bool ownScript(char32_t c) {
    const QChar::Script script = QChar::script(c);
    return script != QChar::Script_Common && script != QChar::Script_Inherited;
}

// Whether each stretch, shaped alone, gives the characters it opens with (spaces and
// punctuation, before its first letter) the script they take in the whole line: pango gives
// them the script of the letters before them, or alone those after them. «Tessaro • تراکنش»
// shapes its « • » as Latin, a run of its own, and alone as part of the Persian run.
bool scriptsHoldApart(const QList<uint> &characters, const std::vector<LevelSpan> &spans) {
    for (size_t k = 1; k < spans.size(); ++k) {
        const qsizetype from = spans[k].start;
        const qsizetype to = k + 1 < spans.size() ? spans[k + 1].start : characters.size();
        if (ownScript(characters[from])) continue;
        qsizetype first = from;
        while (first < to && !ownScript(characters[first])) ++first;
        if (first == to) continue; // all of it takes its script from around it, one run either way
        qsizetype before = from - 1;
        while (before >= 0 && !ownScript(characters[before])) --before;
        if (before >= 0 && QChar::script(characters[before]) != QChar::script(characters[first])) return false;
    }
    return true;
}

// The stretches of a line of text at each bidi level, in reading order, as a paragraph of the
// given direction resolves them; none unless the line mixes right-to-left letters with digits
// or Latin. The line stays whole when a stretch begins or ends with a joiner (or another sign
// of format), and with tabs (their stops count from the line's start), brackets (pango pairs
// them across the line) or a stretch whose opening spaces or punctuation would shape in
// another script alone.
std::vector<LevelSpan> levelSpans(const QString &text, Direction direction) {
    bool rightToLeftLetters = false;
    bool others = false;
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return {};
        if (c.category() == QChar::Punctuation_Open || c.category() == QChar::Punctuation_Close) return {};
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL: rightToLeftLetters = true; break;
        case QChar::DirL:
        case QChar::DirEN:
        case QChar::DirAN: others = true; break;
        default: break;
        }
    }
    if (!rightToLeftLetters || !others) return {};
    const QByteArray utf8 = text.toUtf8();
    PangoDirection base = direction == Direction::rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR;
    guint8 *levels = pango_log2vis_get_embedding_levels(utf8.constData(), int(utf8.size()), &base);
    if (!levels) return {};
    const QList<uint> characters = text.toUcs4();
    std::vector<LevelSpan> spans;
    for (qsizetype i = 0; i < characters.size(); ++i)
        if (spans.empty() || spans.back().level != levels[i]) spans.push_back({QString(), levels[i], i});
    g_free(levels);
    for (size_t k = 0; k < spans.size(); ++k) {
        const qsizetype end = k + 1 < spans.size() ? spans[k + 1].start : characters.size();
        spans[k].text = QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData()) + spans[k].start,
                                          end - spans[k].start);
    }
    const auto format = [](QChar c) { return c.category() == QChar::Other_Format; };
    for (const LevelSpan &span : spans)
        if (format(span.text.front()) || format(span.text.back())) return {};
    if (!scriptsHoldApart(characters, spans)) return {};
    return spans;
}

// Shaping leaves the joiners of a text (the zero-width non-joiner of «می‌شود», the joiner)
// without a glyph, and a character without a glyph is lost to text extractors: a reader
// copied «میشود». Each joiner is made part of the cluster of the character before it, so the
// glyph of that character is labelled with both (nothing drawn changes).
void keepJoiners(PangoLayout *layout) {
    const char *text = pango_layout_get_text(layout);
    for (GSList *l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
        const auto *line = static_cast<PangoLayoutLine *>(l->data);
        for (GSList *r = line->runs; r; r = r->next) {
            const auto *run = static_cast<PangoGlyphItem *>(r->data);
            PangoGlyphString *glyphs = run->glyphs;
            // Glyphs stand in visual order: the character before is on the right in a
            // right-to-left run.
            const int before = rightToLeft(run) ? 1 : -1;
            for (int i = 0; i < glyphs->num_glyphs; ++i) {
                if (glyphs->glyphs[i].glyph != PANGO_GLYPH_EMPTY) continue;
                const gunichar character = g_utf8_get_char(text + run->item->offset + glyphs->log_clusters[i]);
                const int neighbour = i + before;
                if ((character != 0x200C && character != 0x200D) || neighbour < 0 || neighbour >= glyphs->num_glyphs ||
                    glyphs->log_clusters[neighbour] > glyphs->log_clusters[i])
                    continue;
                glyphs->log_clusters[i] = glyphs->log_clusters[neighbour];
            }
        }
    }
}

// The characters of bytes [from, to) of UTF-8 text in reverse order, in place.
void reverseCharacters(QByteArray &utf8, int from, int to) {
    const QString characters = QString::fromUtf8(utf8.constData() + from, to - from);
    QList<uint> codes = characters.toUcs4();
    std::reverse(codes.begin(), codes.end());
    const QByteArray reversed =
        QString::fromUcs4(reinterpret_cast<const char32_t *>(codes.constData()), codes.size()).toUtf8();
    if (reversed.size() == to - from) std::memcpy(utf8.data() + from, reversed.constData(), size_t(reversed.size()));
}

// The text a layout's glyphs are labelled with in the PDF. A glyph that stands for several
// characters (the lam-alef ligature, a letter with its marks) is labelled with all of them,
// and text extractors spread those over the glyph's width from left to right before they read
// a right-to-left word from right to left: poppler read «کالا» as «کاال». In right-to-left runs, such a glyph's characters are therefore given in the
// order they stand on the page (from the left), which reads back as typed. Glyphs of one
// character each, the shapes drawn and the ToUnicode map of each glyph stay as they are.
QByteArray extractionText(PangoLayout *layout) {
    const char *text = pango_layout_get_text(layout);
    QByteArray out(text);
    for (GSList *l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
        const auto *line = static_cast<PangoLayoutLine *>(l->data);
        for (GSList *r = line->runs; r; r = r->next) {
            auto *run = static_cast<PangoGlyphItem *>(r->data);
            if (!rightToLeft(run)) continue;
            PangoGlyphItemIter cluster;
            for (gboolean more = pango_glyph_item_iter_init_start(&cluster, run, text); more;
                 more = pango_glyph_item_iter_next_cluster(&cluster))
                if (cluster.end_char - cluster.start_char > 1)
                    reverseCharacters(out, cluster.start_index, cluster.end_index);
        }
    }
    return out;
}

// A layout's text as cairo is handed it: pieces in one font each, their glyphs placed from the
// layout's top left corner in reading order and each cluster labelled with its characters (from
// extractionText). Worked out once per layout, which the cache keeps for every copy of a text.
struct PreparedText {
    struct Piece {
        cairo_scaled_font_t *font = nullptr; // the run's, which lives as long as the layout
        std::vector<cairo_glyph_t> glyphs;
        std::vector<cairo_text_cluster_t> clusters;
        QByteArray labels;
        // A run pango draws itself (a hex box for a missing character): its glyphs and origin.
        PangoGlyphItem *run = nullptr;
        double x = 0;
        double y = 0;
    };
    QByteArray text;
    std::vector<Piece> pieces;
};

// The run's glyphs in the order they are read, as pango hands them to cairo: readers that take
// glyphs in the order they come (MuPDF) read the text as typed. False when the run is not one
// that can be handed over this way (pango's hex box for a missing character, clusters out of
// order).
bool appendRun(PreparedText::Piece &piece, const char *text, const PangoGlyphItem *run, double x, double y) {
    struct Group {
        int firstGlyph; // in the run's glyphs, from the left
        int start;      // its first byte in the run's text
        int advance;    // from the run's left edge
    };
    const PangoGlyphString *glyphs = run->glyphs;
    const bool backwards = rightToLeft(run);
    // The run's clusters from the left. A cluster's glyphs share its first byte, and its text
    // ends where the next cluster's begins in reading order: on its right in a left-to-right
    // run, on its left in a right-to-left one. The last cluster read ends with the run.
    std::vector<Group> groups;
    int advance = 0;
    for (int i = 0; i < glyphs->num_glyphs; ++i) {
        if (glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) return false;
        const int start = glyphs->log_clusters[i];
        if (groups.empty() || start != groups.back().start) {
            if (!groups.empty() && (start > groups.back().start) == backwards) return false;
            groups.push_back({i, start, advance});
        }
        advance += glyphs->glyphs[i].geometry.width;
    }
    if (groups.empty()) return true;
    const int count = int(groups.size());
    const int length = run->item->length;
    for (int k = 0; k < count; ++k) {
        const int g = backwards ? count - 1 - k : k;
        const Group &group = groups[size_t(g)];
        const int end = backwards ? (g == 0 ? length : groups[size_t(g) - 1].start)
                                  : (g + 1 == count ? length : groups[size_t(g) + 1].start);
        const int last = g + 1 == count ? glyphs->num_glyphs : groups[size_t(g) + 1].firstGlyph;
        int drawn = 0;
        int at = group.advance;
        for (int i = group.firstGlyph; i < last; ++i) {
            const PangoGlyphInfo &info = glyphs->glyphs[i];
            if (info.glyph != PANGO_GLYPH_EMPTY) {
                piece.glyphs.push_back({info.glyph, x + double(at + info.geometry.x_offset) / PANGO_SCALE,
                                        y + double(info.geometry.y_offset) / PANGO_SCALE});
                ++drawn;
            }
            at += info.geometry.width;
        }
        piece.clusters.push_back({end - group.start, drawn});
    }
    // The clusters read one after the other cover the run's text from the first one's start.
    const int first = groups[backwards ? size_t(count - 1) : 0].start;
    piece.labels.append(text + run->item->offset + first, length - first);
    return true;
}

PreparedText prepare(PangoLayout *layout) {
    PreparedText prepared;
    prepared.text = extractionText(layout);
    PangoLayoutIter *iter = pango_layout_get_iter(layout);
    do {
        PangoLayoutRun *run = pango_layout_iter_get_run_readonly(iter);
        if (!run) continue; // the end of a line
        PangoRectangle logical;
        pango_layout_iter_get_run_extents(iter, nullptr, &logical);
        const double x = double(logical.x) / PANGO_SCALE;
        const double baseline = double(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE;
        cairo_scaled_font_t *font = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run->item->analysis.font));
        if (!font || prepared.pieces.empty() || prepared.pieces.back().font != font) {
            prepared.pieces.emplace_back().font = font;
        }
        if (font && appendRun(prepared.pieces.back(), prepared.text.constData(), run, x, baseline)) continue;
        // Pango draws this run itself, as a piece of its own; appendRun added nothing of it.
        if (!prepared.pieces.back().clusters.empty()) prepared.pieces.emplace_back();
        PreparedText::Piece &own = prepared.pieces.back();
        own.font = nullptr;
        own.run = run;
        own.x = x;
        own.y = baseline;
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    return prepared;
}

void freePrepared(gpointer prepared) { delete static_cast<PreparedText *>(prepared); }

// The layout's prepared text, worked out on first use and kept with the layout.
const PreparedText &preparedOf(PangoLayout *layout) {
    static const GQuark key = g_quark_from_static_string("tessaro-prepared-text");
    if (auto *known = static_cast<const PreparedText *>(g_object_get_qdata(G_OBJECT(layout), key))) return *known;
    auto *prepared = new PreparedText(prepare(layout));
    g_object_set_qdata_full(G_OBJECT(layout), key, prepared, freePrepared);
    return *prepared;
}

// The text of a page, held until the page ends and then drawn above the page's shapes, in as
// few calls as its fonts and colours allow: texts in one font and colour one after the other
// are one drawing operation. pango_cairo_show_layout hands cairo one run at a time, and each
// call is an operation that cairo's page analysis tracks and the PDF wraps in a clip of its own.
class PageText {
public:
    // Holds the layout's text, with its top left corner at (x, y); drawn as
    // pango_cairo_show_layout draws it, with the glyphs labelled by extractionText.
    void add(PangoLayout *layout, double x, double y, QRgb color) {
        const PreparedText &prepared = preparedOf(layout);
        for (const PreparedText::Piece &piece : prepared.pieces) {
            if (piece.run) {
                Part &own = m_parts.emplace_back(Part{color, &prepared.text, {}});
                own.drawn.run = piece.run;
                own.drawn.x = x + piece.x;
                own.drawn.y = y + piece.y;
                continue;
            }
            if (piece.clusters.empty()) continue;
            if (m_parts.empty() || m_parts.back().drawn.run || m_parts.back().color != color ||
                m_parts.back().drawn.font != piece.font)
                m_parts.emplace_back(Part{color, nullptr, {}}).drawn.font = piece.font;
            PreparedText::Piece &drawn = m_parts.back().drawn;
            for (const cairo_glyph_t &g : piece.glyphs) drawn.glyphs.push_back({g.index, g.x + x, g.y + y});
            drawn.clusters.insert(drawn.clusters.end(), piece.clusters.begin(), piece.clusters.end());
            drawn.labels.append(piece.labels);
        }
    }

    // Draws the text held, in the order it was added, and lets go of it.
    void draw(cairo_t *cr) {
        for (const Part &part : m_parts) {
            cairo_save(cr);
            setColor(cr, part.color);
            const PreparedText::Piece &drawn = part.drawn;
            if (drawn.run) {
                cairo_new_path(cr);
                cairo_move_to(cr, drawn.x, drawn.y);
                pango_cairo_show_glyph_item(cr, part.text->constData(), drawn.run);
                cairo_new_path(cr);
            } else {
                cairo_set_scaled_font(cr, drawn.font);
                cairo_show_text_glyphs(cr, drawn.labels.constData(), int(drawn.labels.size()), drawn.glyphs.data(),
                                       int(drawn.glyphs.size()), drawn.clusters.data(), int(drawn.clusters.size()),
                                       cairo_text_cluster_flags_t(0));
            }
            cairo_restore(cr);
        }
        m_parts.clear();
    }

private:
    // One call to cairo, in one colour: a piece of glyphs placed on the page, or a run pango
    // draws itself from the layout's text; both of layouts that outlive the page.
    struct Part {
        QRgb color = 0;
        const QByteArray *text = nullptr; // for a run pango draws
        PreparedText::Piece drawn;
    };
    std::vector<Part> m_parts;
};

// Pictures are embedded at print resolution: a larger picture is scaled down to 300 dots per
// inch of the size it is drawn at, so a 512-pixel logo drawn half an inch wide does not make every
// document carry (and compress) a megabyte of pixels. The scaled pixels of the last few
// pictures are kept for the next documents.
constexpr double kImageDotsPerInch = 300;

QImage printPixels(const QImage &image, const QSizeF &drawn) {
    const QSize wanted(std::max(1, int(std::ceil(drawn.width() * kImageDotsPerInch / 72))),
                       std::max(1, int(std::ceil(drawn.height() * kImageDotsPerInch / 72))));
    const bool smaller = image.width() > wanted.width() || image.height() > wanted.height();
    struct Scaled {
        qint64 source;
        QSize wanted;
        QImage pixels;
    };
    struct Recent {
        std::mutex mutex;
        std::deque<Scaled> pictures;
    };
    // Lives as long as the process: a document may still be drawn while statics are destroyed.
    static Recent *recent = new Recent;
    const std::lock_guard lock(recent->mutex);
    for (const Scaled &known : recent->pictures)
        if (known.source == image.cacheKey() && known.wanted == wanted) return known.pixels;
    QImage pixels = (smaller ? image.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation) : image)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    recent->pictures.push_back({image.cacheKey(), wanted, pixels});
    if (recent->pictures.size() > 8) recent->pictures.pop_front();
    return pixels;
}

void releasePixels(void *pixels) { delete static_cast<QImage *>(pixels); }

// A surface that reads the picture's pixels in place, holding them for as long as it lives.
SurfacePtr surfaceOf(const QImage &pixels) {
    auto *held = new QImage(pixels);
    cairo_surface_t *surface =
        cairo_image_surface_create_for_data(const_cast<uchar *>(held->constBits()), CAIRO_FORMAT_ARGB32, held->width(),
                                            held->height(), int(held->bytesPerLine()));
    static cairo_user_data_key_t key;
    if (cairo_surface_set_user_data(surface, &key, held, releasePixels) != CAIRO_STATUS_SUCCESS) delete held;
    return SurfacePtr(surface);
}

} // namespace

// The text side of measuring: the contexts of one thread, one font description per face
// and size, and each text's layouts, found by what they draw (the text, its face, size,
// alignment and direction), so copies of a block and the same words elsewhere share them.
struct LayoutCache::Texts {
    struct Key {
        QString text;
        QString family;
        int weight = 0;
        double size = 0;
        HAlign align = HAlign::left;
        Direction direction = Direction::ltr;

        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const {
            return qHashMulti(0, k.text, k.family, k.weight, k.size, int(k.align), int(k.direction));
        }
    };
    // A text shaped once: its lines as written (broken only at line breaks) and their
    // extent, and the layouts wrapped at the widths it was given that it does not fit.
    //
    // A line that mixes right-to-left words with digits or Latin is instead made of the texts
    // of each direction in it, each an entry of its own (so that words that repeat around
    // changing figures are shaped once), placed as the line's own layout places them; it has
    // no natural layout of its own.
    struct Entry {
        struct Placed {
            const Entry *text;
            double x; // from the line's left edge
            double y; // from the line's top
        };
        LayoutPtr natural;
        std::vector<Placed> pieces;
        PangoRectangle logical{};
        std::vector<std::pair<double, LayoutPtr>> wrapped;
    };

    Texts() {
        PangoFontMap *map = threadFontMap();
        cairo_font_options_t *options = cairo_font_options_create();
        // Unhinted outlines at exact positions: what is measured is what is drawn, and
        // glyph boxes touch, so text extraction finds whole words.
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        for (int i = 0; i < 2; ++i) {
            contexts[i].reset(pango_font_map_create_context(map));
            pango_cairo_context_set_resolution(contexts[i].get(), 72);
            pango_cairo_context_set_font_options(contexts[i].get(), options);
            pango_context_set_round_glyph_positions(contexts[i].get(), FALSE);
            pango_context_set_base_dir(contexts[i].get(), i == 0 ? PANGO_DIRECTION_LTR : PANGO_DIRECTION_RTL);
        }
        cairo_font_options_destroy(options);
    }

    ContextPtr contexts[2];
    std::map<std::tuple<QString, int, double>, FontPtr> fonts;
    std::unordered_map<Key, Entry, KeyHash> entries;
    int fontsMade = 0;
    int layoutsMade = 0;
};

LayoutCache::LayoutCache() : m_texts(std::make_unique<Texts>()) {}
LayoutCache::~LayoutCache() = default;

namespace {

std::mutex &observerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const RenderStats &)> &renderObserver() {
    static std::function<void(const RenderStats &)> observer;
    return observer;
}

bool hasRenderObserver() {
    const std::lock_guard lock(observerMutex());
    return bool(renderObserver());
}

void reportRender(const RenderStats &stats) {
    const std::lock_guard lock(observerMutex());
    if (renderObserver()) renderObserver()(stats);
}

// Measures and draws the model. Each text is laid out once per width it is given (the
// layout that measured it is the one drawn), each face and size has one font description,
// and every node's width and its height per width are worked out once, so a document costs
// one shaping pass per text and one measuring pass per node.
class Painter {
public:
    // With stats, counts what is worked out and notes any node measured twice.
    explicit Painter(LayoutCache::Texts &texts, RenderStats *stats = nullptr) : m_texts(texts), m_stats(stats) {
        if (m_stats) {
            m_fontsBefore = texts.fontsMade;
            m_layoutsBefore = texts.layoutsMade;
        }
    }

    ~Painter() {
        if (!m_stats) return;
        m_stats->fonts += m_texts.fontsMade - m_fontsBefore;
        m_stats->layouts += m_texts.layoutsMade - m_layoutsBefore;
    }

    Painter(const Painter &) = delete;
    Painter &operator=(const Painter &) = delete;

    double width(const Node &node) const {
        if (node.kind == Kind::gap || node.kind == Kind::image)
            return node.margin.left + node.margin.right + innerWidth(node);
        const auto found = m_widths.find(&node);
        if (found != m_widths.end()) return found->second;
        if (m_stats) {
            ++m_stats->measures;
            if (!m_widthsSeen.insert(&node).second) ++m_stats->repeatedMeasures;
        }
        const double w = node.margin.left + node.margin.right + innerWidth(node);
        m_widths.emplace(&node, w);
        return w;
    }

    double height(const Node &node, double available) const {
        const double inner = std::max(0.0, available - node.margin.left - node.margin.right);
        if (node.kind == Kind::gap || node.kind == Kind::image)
            return node.margin.top + node.margin.bottom + innerHeight(node, inner);
        auto &known = m_heights[&node];
        for (const auto &[w, h] : known)
            if (w == inner) return h;
        if (m_stats) {
            ++m_stats->measures;
            if (!m_heightsSeen.emplace(&node, inner).second) ++m_stats->repeatedMeasures;
        }
        const double h = node.margin.top + node.margin.bottom + innerHeight(node, inner);
        known.emplace_back(inner, h);
        return h;
    }

    // The width a column gives its child.
    double childWidthIn(const Node &child, double available, bool stretch) const {
        if (stretch || child.fill || child.kind == Kind::table) return available;
        return std::min(width(child), available);
    }

    std::vector<double> rowWidths(const Node &node, double available) const {
        std::vector<double> widths(node.children.size(), 0);
        double used = 0;
        double shares = 0;
        for (size_t i = 0; i < node.children.size(); ++i) {
            const double share = i < node.flex.size() ? node.flex[i] : 0;
            if (share > 0) {
                shares += share;
            } else {
                widths[i] = width(node.children[i]);
                used += widths[i];
            }
        }
        const double free = std::max(0.0, available - used);
        for (size_t i = 0; i < node.children.size(); ++i) {
            const double share = i < node.flex.size() ? node.flex[i] : 0;
            if (share > 0) widths[i] = free * share / shares;
        }
        if (shares == 0 && used > available && used > 0) // too wide: shrink every child alike
            for (double &w : widths) w *= available / used;
        return widths;
    }

    std::vector<double> tableWidths(const Node &node, double available) const {
        const double total = std::accumulate(node.columnWidths.begin(), node.columnWidths.end(), 0.0);
        std::vector<double> widths;
        for (double w : node.columnWidths) widths.push_back(total > 0 ? available * w / total : 0);
        return widths;
    }

    double tableRowHeight(const Node &row, const std::vector<double> &widths) const {
        double h = 0;
        for (size_t i = 0; i < row.children.size() && i < widths.size(); ++i)
            h = std::max(h, height(row.children[i], widths[i]));
        return h;
    }

    // Draws what is held back, the page's text last: before the page ends.
    void flush(cairo_t *cr) const {
        flushFills(cr);
        m_text.draw(cr);
    }

    void paint(cairo_t *cr, const Node &node, const QRectF &outer) const {
        const QRectF rect = outer.adjusted(node.margin.left, node.margin.top, -node.margin.right, -node.margin.bottom);
        switch (node.kind) {
        case Kind::text: paintText(cr, node, rect); break;
        case Kind::column: paintColumn(cr, node, rect); break;
        case Kind::row: paintRow(cr, node, rect); break;
        case Kind::box: paintBox(cr, node, rect); break;
        case Kind::table: paintTableRows(cr, node, rect, 0, int(node.children.size())); break;
        case Kind::image: paintImage(cr, node, rect); break;
        case Kind::gap: break;
        }
    }

    // Draws rows [first, last) of a table from the rectangle's top; gives the height used.
    double paintTableRows(cairo_t *cr, const Node &node, const QRectF &rect, int first, int last) const {
        const std::vector<double> widths = tableWidths(node, rect.width());
        const bool rtl = node.direction == Direction::rtl;
        double y = rect.top();
        for (int r = first; r < last; ++r) {
            const Node &row = node.children[size_t(r)];
            const double h = tableRowHeight(row, widths);
            double x = rtl ? rect.right() : rect.left();
            for (size_t c = 0; c < row.children.size() && c < widths.size(); ++c) {
                if (rtl) x -= widths[c];
                const QRectF cell(x, y, widths[c], h);
                paint(cr, row.children[c], cell);
                if (node.gridWidth > 0) {
                    flushFills(cr);
                    setColor(cr, node.gridColor);
                    cairo_set_line_width(cr, node.gridWidth);
                    cairo_rectangle(cr, cell.x(), cell.y(), cell.width(), cell.height());
                    cairo_stroke(cr);
                }
                if (!rtl) x += widths[c];
            }
            y += h;
        }
        return y - rect.top();
    }

private:
    PangoFontDescription *fontOf(const TextStyle &style) const {
        const auto key = std::make_tuple(style.font.family, style.font.weight, style.size);
        auto found = m_texts.fonts.find(key);
        if (found != m_texts.fonts.end()) return found->second.get();
        PangoFontDescription *font = pango_font_description_new();
        pango_font_description_set_family(font, style.font.family.toUtf8().constData());
        pango_font_description_set_weight(font, PangoWeight(style.font.weight));
        pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
        m_texts.fonts.emplace(key, FontPtr(font));
        ++m_texts.fontsMade;
        return font;
    }

    using Entry = LayoutCache::Texts::Entry;

    // The shaped text of a text block, shaped on first use.
    Entry &entryOf(const Node &node) const {
        Entry *&known = m_entries[&node];
        if (!known) known = &entryFor(node.text, node, true);
        return *known;
    }

    // The entry of the text in the block's style; a line of mixed directions may be made of
    // pieces.
    Entry &entryFor(const QString &text, const Node &node, bool pieces) const {
        LayoutCache::Texts::Key key{text,       node.style.font.family, node.style.font.weight, node.style.size,
                                    node.align, node.direction};
        auto [found, added] = m_texts.entries.try_emplace(std::move(key));
        Entry &entry = found->second;
        if (added && !(pieces && placePieces(text, node, entry))) {
            entry.natural.reset(makeLayout(text, node, kUnbounded));
            pango_layout_get_extents(entry.natural.get(), nullptr, &entry.logical);
        }
        return entry;
    }

    // Makes the line of the text from its pieces of one bidi level each, shaped on their own,
    // and places them where the text's own layout would: side by side in visual order, on one
    // baseline, each right-to-left glyph moved by overlapNeighbours as counted over the whole
    // line. False, with the entry untouched, when the text is not such a line or a piece does
    // not lay out alone as it does in the line (on one line, at its level).
    bool placePieces(const QString &text, const Node &node, Entry &entry) const {
        const std::vector<LevelSpan> spans = levelSpans(text, node.direction);
        if (spans.size() < 2) return false;
        struct Piece {
            const Entry *text;
            int level;
            int baseline;
            int overlapSteps;
        };
        std::vector<Piece> pieces;
        for (const LevelSpan &span : spans) {
            const Entry &piece = entryFor(span.text, node, false);
            if (!piece.natural || piece.logical.x != 0 || piece.logical.y != 0 ||
                pango_layout_get_line_count(piece.natural.get()) != 1)
                return false;
            int steps = 0;
            for (GSList *r = pango_layout_get_line_readonly(piece.natural.get(), 0)->runs; r; r = r->next) {
                const auto *run = static_cast<PangoGlyphItem *>(r->data);
                if (run->item->analysis.level != span.level) return false;
                steps += overlapStepsOf(run);
            }
            pieces.push_back({&piece, span.level, pango_layout_get_baseline(piece.natural.get()), steps});
        }
        // Visual order: from the highest level down to the lowest odd one, every stretch of
        // pieces at that level or above reads backwards.
        const auto [lowest, highest] = std::minmax_element(
            pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) { return a.level < b.level; });
        const int lowestOdd = lowest->level | 1;
        for (int level = highest->level; level >= lowestOdd; --level)
            for (auto from = pieces.begin(); from != pieces.end();) {
                if (from->level < level) {
                    ++from;
                    continue;
                }
                auto to = std::find_if(from, pieces.end(), [level](const Piece &p) { return p.level < level; });
                std::reverse(from, to);
                from = to;
            }
        int ascent = 0;
        int descent = 0;
        int width = 0;
        int steps = 0;
        for (const Piece &piece : pieces) {
            ascent = std::max(ascent, piece.baseline);
            descent = std::max(descent, piece.text->logical.height - piece.baseline);
            width += piece.text->logical.width;
            steps += piece.overlapSteps;
        }
        const double step = overlapStep(node.style.size) / PANGO_SCALE;
        int x = 0;
        for (const Piece &piece : pieces) {
            steps -= piece.overlapSteps; // those of the pieces on its right
            entry.pieces.push_back(
                {piece.text, double(x) / PANGO_SCALE + steps * step, double(ascent - piece.baseline) / PANGO_SCALE});
            x += piece.text->logical.width;
        }
        entry.logical = PangoRectangle{0, 0, width, ascent + descent};
        return true;
    }

    // Whether the block's natural line fits the width.
    static bool fits(const Entry &entry, double available) {
        return double(entry.logical.width) / PANGO_SCALE <= available;
    }

    // The block's layout at a width it does not fit: wrapped at that width.
    PangoLayout *wrappedLayoutOf(const Node &node, double available) const {
        Entry &entry = entryOf(node);
        for (const auto &[w, layout] : entry.wrapped)
            if (w == available) return layout.get();
        PangoLayout *layout = makeLayout(node.text, node, available);
        entry.wrapped.emplace_back(available, LayoutPtr(layout));
        return layout;
    }

    PangoLayout *makeLayout(const QString &text, const Node &node, double available) const {
        ++m_texts.layoutsMade;
        PangoLayout *layout = pango_layout_new(m_texts.contexts[node.direction == Direction::rtl ? 1 : 0].get());
        pango_layout_set_auto_dir(layout, FALSE); // the block's direction, and absolute alignment
        pango_layout_set_font_description(layout, fontOf(node.style));
        const QByteArray utf8 = text.toUtf8();
        pango_layout_set_text(layout, utf8.constData(), int(utf8.size()));
        if (available < kUnbounded) {
            pango_layout_set_width(layout, int(available * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        }
        pango_layout_set_alignment(layout, node.align == HAlign::left    ? PANGO_ALIGN_LEFT
                                           : node.align == HAlign::right ? PANGO_ALIGN_RIGHT
                                                                         : PANGO_ALIGN_CENTER);
        overlapNeighbours(layout, node.style.size);
        keepJoiners(layout);
        return layout;
    }

    double innerWidth(const Node &node) const {
        switch (node.kind) {
        case Kind::text: return std::ceil(double(entryOf(node).logical.width) / PANGO_SCALE) + 1;
        case Kind::column: {
            double w = 0;
            for (const Node &child : node.children)
                if (child.kind != Kind::gap) w = std::max(w, width(child));
            return w;
        }
        case Kind::row: {
            double w = 0;
            for (const Node &child : node.children) w += width(child);
            return w;
        }
        case Kind::box:
            if (node.width) return *node.width;
            return node.padding.left + node.padding.right + 2 * node.borderWidth +
                   (node.children.empty() ? 0 : width(node.children.front()));
        case Kind::table: return kUnbounded;
        case Kind::image: return node.width.value_or(0);
        case Kind::gap: return node.extent;
        }
        return 0;
    }

    double innerHeight(const Node &node, double available) const {
        switch (node.kind) {
        case Kind::text: {
            const double within = std::max(available, 1.0);
            const Entry &entry = entryOf(node);
            PangoRectangle logical = entry.logical;
            if (!fits(entry, within)) pango_layout_get_extents(wrappedLayoutOf(node, within), nullptr, &logical);
            return double(logical.height) / PANGO_SCALE;
        }
        case Kind::column: {
            double h = 0;
            const bool stretch = node.crossAxis == CrossAxis::stretch;
            for (const Node &child : node.children)
                h += child.kind == Kind::gap ? child.extent : height(child, childWidthIn(child, available, stretch));
            return h;
        }
        case Kind::row: {
            const std::vector<double> widths = rowWidths(node, available);
            double h = 0;
            for (size_t i = 0; i < node.children.size(); ++i)
                if (node.children[i].kind != Kind::gap) h = std::max(h, height(node.children[i], widths[i]));
            return h;
        }
        case Kind::box: {
            if (node.height) return *node.height;
            const double inner = available - node.padding.left - node.padding.right - 2 * node.borderWidth;
            return node.padding.top + node.padding.bottom + 2 * node.borderWidth +
                   (node.children.empty() ? 0 : height(node.children.front(), inner));
        }
        case Kind::table: {
            const std::vector<double> widths = tableWidths(node, available);
            double h = 0;
            for (const Node &row : node.children) h += tableRowHeight(row, widths);
            return h;
        }
        case Kind::image: return node.height.value_or(0);
        case Kind::gap: return node.extent;
        }
        return 0;
    }

    void paintText(cairo_t *cr, const Node &node, const QRectF &rect) const {
        const double within = std::max(rect.width(), 1.0);
        const Entry &entry = entryOf(node);
        if (!fits(entry, within)) {
            m_text.add(wrappedLayoutOf(node, within), rect.x(), rect.y(), node.style.color);
            return;
        }
        // Not wrapped: aligned here, in the block's rectangle.
        const double spare = rect.width() - double(entry.logical.width) / PANGO_SCALE;
        const double x = rect.x() - double(entry.logical.x) / PANGO_SCALE +
                         (node.align == HAlign::right    ? spare
                          : node.align == HAlign::center ? spare / 2
                                                         : 0);
        if (entry.natural) m_text.add(entry.natural.get(), x, rect.y(), node.style.color);
        for (const Entry::Placed &piece : entry.pieces)
            m_text.add(piece.text->natural.get(), x + piece.x, rect.y() + piece.y, node.style.color);
    }

    void paintColumn(cairo_t *cr, const Node &node, const QRectF &rect) const {
        paintBlocks(cr, node.children, node.crossAxis, rect);
    }

public:
    // Blocks one under the other from the rectangle's top, as a column draws its children.
    void paintBlocks(cairo_t *cr, const std::vector<Node> &blocks, CrossAxis crossAxis, const QRectF &rect) const {
        double y = rect.top();
        const bool stretch = crossAxis == CrossAxis::stretch;
        for (const Node &child : blocks) {
            if (child.kind == Kind::gap) {
                y += child.extent;
                continue;
            }
            const double w = childWidthIn(child, rect.width(), stretch);
            const double h = height(child, w);
            double x = rect.left();
            if (crossAxis == CrossAxis::center) x += (rect.width() - w) / 2;
            if (crossAxis == CrossAxis::end) x = rect.right() - w;
            paint(cr, child, QRectF(x, y, w, h));
            y += h;
        }
    }

private:
    void paintRow(cairo_t *cr, const Node &node, const QRectF &rect) const {
        const std::vector<double> widths = rowWidths(node, rect.width());
        const double used = std::accumulate(widths.begin(), widths.end(), 0.0);
        const double free = std::max(0.0, rect.width() - used);
        double x = rect.left();
        double between = 0;
        if (node.mainAxis == MainAxis::end) x += free;
        if (node.mainAxis == MainAxis::spaceBetween && node.children.size() > 1)
            between = free / double(node.children.size() - 1);
        for (size_t i = 0; i < node.children.size(); ++i) {
            const Node &child = node.children[i];
            if (child.kind != Kind::gap) {
                double h = node.crossAxis == CrossAxis::stretch ? rect.height() : height(child, widths[i]);
                double y = rect.top();
                if (node.crossAxis == CrossAxis::center) y += (rect.height() - h) / 2;
                if (node.crossAxis == CrossAxis::end) y = rect.bottom() - h;
                paint(cr, child, QRectF(x, y, widths[i], h));
            }
            x += widths[i] + between;
        }
    }

    void paintBox(cairo_t *cr, const Node &node, const QRectF &rect) const {
        if (node.background) {
            // Opaque fills of one colour in a row are one path: one drawing operation.
            const QRgb color = *node.background;
            if (m_fill && (*m_fill != color || qAlpha(color) != 255)) flushFills(cr);
            roundedRect(cr, rect, node.radius);
            if (qAlpha(color) == 255) {
                m_fill = color;
            } else {
                setColor(cr, color);
                cairo_fill(cr);
            }
        }
        if (node.borderColor && node.borderWidth > 0) {
            flushFills(cr);
            setColor(cr, *node.borderColor);
            cairo_set_line_width(cr, node.borderWidth);
            const double half = node.borderWidth / 2;
            if (node.topBorderOnly) {
                cairo_move_to(cr, rect.left(), rect.top() + half);
                cairo_line_to(cr, rect.right(), rect.top() + half);
            } else {
                roundedRect(cr, rect.adjusted(half, half, -half, -half), node.radius);
            }
            cairo_stroke(cr);
        }
        if (node.children.empty()) return;
        const double b = node.borderWidth;
        const QRectF inner = rect.adjusted(node.padding.left + b, node.padding.top + b, -node.padding.right - b,
                                           -node.padding.bottom - b);
        const Node &child = node.children.front();
        paint(cr, child, QRectF(inner.topLeft(), QSizeF(inner.width(), height(child, inner.width()))));
    }

    void paintImage(cairo_t *cr, const Node &node, const QRectF &rect) const {
        if (node.image.isNull()) return;
        const QSizeF size = QSizeF(node.image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        auto found = m_images.find(&node);
        if (found == m_images.end()) {
            found = m_images.emplace(&node, surfaceOf(printPixels(node.image, size))).first;
        }
        cairo_surface_t *surface = found->second.get();
        flushFills(cr);
        const int pixelWidth = cairo_image_surface_get_width(surface);
        const int pixelHeight = cairo_image_surface_get_height(surface);
        cairo_save(cr);
        roundedRect(cr, rect, node.radius);
        cairo_clip(cr);
        cairo_translate(cr, rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2);
        cairo_scale(cr, size.width() / pixelWidth, size.height() / pixelHeight);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
    }

    void flushFills(cairo_t *cr) const {
        if (!m_fill) return;
        setColor(cr, *m_fill);
        cairo_fill(cr);
        m_fill.reset();
    }

    LayoutCache::Texts &m_texts;
    RenderStats *m_stats;
    // Drawn at the end of the page, above its shapes, in as few operations as it can be.
    mutable PageText m_text;
    // The colour of the fills whose path is held back, if any.
    mutable std::optional<QRgb> m_fill;
    int m_fontsBefore = 0;
    int m_layoutsBefore = 0;
    // By node address: the nodes measured outlive the painter.
    mutable std::unordered_map<const Node *, LayoutCache::Texts::Entry *> m_entries;
    mutable std::unordered_map<const Node *, double> m_widths;
    mutable std::unordered_map<const Node *, std::vector<std::pair<double, double>>> m_heights;
    mutable std::set<std::pair<const Node *, double>> m_heightsSeen;
    mutable std::set<const Node *> m_widthsSeen;
    mutable std::unordered_map<const Node *, SurfacePtr> m_images;
};

// Lays a flowing page's blocks out over as many pages as they need, with the page's
// furniture on each.
class Flow {
public:
    // Nodes made while drawing go to `owned`, which outlives the painter's caches (they are
    // keyed by node address).
    Flow(cairo_t *cr, const Painter &painter, const Page &page, const QRectF &area, std::deque<Node> &owned)
        : m_cr(cr), m_painter(painter), m_page(page), m_area(area), m_owned(owned) {
        if (!page.runningHeader.empty()) m_header = &owned.emplace_back(column(page.runningHeader, CrossAxis::stretch));
    }

    void run() {
        startPage();
        const std::vector<Node> &blocks = m_page.content;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const Node &block = blocks[i];
            if (block.kind == Kind::gap) {
                if (m_y > m_top) m_y += block.extent; // no gap opens a page
                continue;
            }
            const double w = m_painter.childWidthIn(block, m_area.width(), false);
            const double h = m_painter.height(block, w);
            double needed = block.kind == Kind::table ? firstPiece(block, w) : h;
            if (block.keepWithNext) needed = h + nextPiece(i);
            if (m_y + needed > m_bottom && m_y > m_top) newPage();
            if (block.kind == Kind::table && m_y + h > m_bottom) {
                flowTable(block, w);
                continue;
            }
            m_painter.paint(m_cr, block, QRectF(m_area.left(), m_y, w, h));
            m_y += h;
        }
        finishPage();
    }

private:
    // The height a table needs on a page to begin there: its header rows and one row more.
    double firstPiece(const Node &table, double w) const {
        const std::vector<double> widths = m_painter.tableWidths(table, w);
        double h = 0;
        const int rows = std::min(int(table.children.size()), table.headerRows + 1);
        for (int r = 0; r < rows; ++r) h += m_painter.tableRowHeight(table.children[size_t(r)], widths);
        return h;
    }

    // The gaps after block i and the first piece of the block after them.
    double nextPiece(size_t i) const {
        double h = 0;
        for (size_t j = i + 1; j < m_page.content.size(); ++j) {
            const Node &next = m_page.content[j];
            if (next.kind == Kind::gap) {
                h += next.extent;
                continue;
            }
            const double w = m_painter.childWidthIn(next, m_area.width(), false);
            return h + (next.kind == Kind::table ? firstPiece(next, w) : m_painter.height(next, w));
        }
        return h;
    }

    void flowTable(const Node &table, double w) {
        const std::vector<double> widths = m_painter.tableWidths(table, w);
        const int headers = std::min(int(table.children.size()), table.headerRows);
        double headerHeight = 0;
        for (int r = 0; r < headers; ++r) headerHeight += m_painter.tableRowHeight(table.children[size_t(r)], widths);
        int rowsOnPage = 0; // rows below the header drawn on this page
        for (int r = 0; r < int(table.children.size()); ++r) {
            const double rowHeight = m_painter.tableRowHeight(table.children[size_t(r)], widths);
            if (r >= headers && rowsOnPage > 0 && m_y + rowHeight > m_bottom) {
                newPage();
                rowsOnPage = 0;
                if (headers > 0)
                    m_y +=
                        m_painter.paintTableRows(m_cr, table, QRectF(m_area.left(), m_y, w, headerHeight), 0, headers);
            }
            m_y += m_painter.paintTableRows(m_cr, table, QRectF(m_area.left(), m_y, w, rowHeight), r, r + 1);
            if (r >= headers) ++rowsOnPage;
        }
    }

    void startPage() {
        m_y = m_area.top();
        m_bottom = m_area.bottom();
        if (m_page.footer) {
            m_footer = &m_owned.emplace_back(m_page.footer(m_number));
            m_footerHeight = m_painter.height(*m_footer, m_area.width());
            m_bottom -= m_footerHeight;
        }
        if (m_number > 1 && m_header) {
            const double h = m_painter.height(*m_header, m_area.width());
            m_painter.paint(m_cr, *m_header, QRectF(m_area.left(), m_y, m_area.width(), h));
            m_y += h;
        }
        m_top = m_y;
    }

    void finishPage() {
        if (!m_page.footer) return;
        m_painter.paint(m_cr, *m_footer, QRectF(m_area.left(), m_bottom, m_area.width(), m_footerHeight));
    }

    void newPage() {
        finishPage();
        m_painter.flush(m_cr);
        cairo_show_page(m_cr);
        ++m_number;
        startPage();
    }

    cairo_t *m_cr;
    const Painter &m_painter;
    const Page &m_page;
    QRectF m_area;
    std::deque<Node> &m_owned;
    const Node *m_header = nullptr;
    const Node *m_footer = nullptr;
    double m_footerHeight = 0;
    int m_number = 1;
    double m_y = 0;
    double m_top = 0;
    double m_bottom = 0;
};

cairo_status_t appendBytes(void *closure, const unsigned char *data, unsigned int length) {
    static_cast<QByteArray *>(closure)->append(reinterpret_cast<const char *>(data), qsizetype(length));
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

bool registerFont(const QByteArray &fontData) {
    FontRegistry &registry = fontRegistry();
    const std::lock_guard lock(registry.mutex);
    const QByteArray digest = QCryptographicHash::hash(fontData, QCryptographicHash::Sha256);
    if (registry.registered.contains(digest)) return true;
    if (!registry.folder) registry.folder = std::make_unique<QTemporaryDir>();
    if (!registry.folder->isValid()) return false;
    // fontconfig reads faces from files: the bytes go to a file of this process's own.
    const QString path =
        registry.folder->filePath(QString::fromLatin1(digest.toHex().left(16)) + QStringLiteral(".ttf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(fontData) != fontData.size()) return false;
    file.close();
    int faces = 0;
    FcPattern *pattern =
        FcFreeTypeQuery(reinterpret_cast<const FcChar8 *>(QFile::encodeName(path).constData()), 0, nullptr, &faces);
    if (!pattern) {
        QFile::remove(path);
        return false;
    }
    FcPatternDestroy(pattern);
    if (!registry.config) registry.config = FcConfigCreate();
    if (!FcConfigAppFontAddFile(registry.config,
                                reinterpret_cast<const FcChar8 *>(QFile::encodeName(path).constData())))
        return false;
    registry.registered.insert(digest);
    ++registry.generation;
    return true;
}

QByteArray renderPdf(const Document &document, LayoutCache *cache) {
    std::optional<LayoutCache> own;
    if (!cache) cache = &own.emplace();
    std::optional<RenderStats> stats;
    if (hasRenderObserver()) stats.emplace().thread = QThread::currentThread();
    QByteArray bytes;
    {
        SurfacePtr surface(cairo_pdf_surface_create_for_stream(appendBytes, &bytes, kA4Width, kA4Height));
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Tessaro");
        cairo_t *cr = cairo_create(surface.get());
        {
            std::deque<Node> owned; // declared before the painter: its nodes outlive the caches
            const Painter painter(cache->texts(), stats ? &*stats : nullptr);
            for (const Page &page : document.pages) {
                const QRectF area(page.margins.left, page.margins.top,
                                  kA4Width - page.margins.left - page.margins.right,
                                  kA4Height - page.margins.top - page.margins.bottom);
                if (page.multiPage) {
                    Flow(cr, painter, page, area, owned).run();
                    painter.flush(cr);
                } else {
                    cairo_save(cr);
                    cairo_rectangle(cr, area.x(), area.y(), area.width(), area.height());
                    cairo_clip(cr);
                    painter.paintBlocks(cr, page.content, CrossAxis::start, area);
                    painter.flush(cr);
                    cairo_restore(cr);
                }
                cairo_show_page(cr);
            }
        }
        cairo_destroy(cr);
        cairo_surface_finish(surface.get());
    }
    if (stats) reportRender(*stats);
    return bytes;
}

std::vector<double> layoutHeights(const std::vector<Node> &nodes, double width, LayoutCache *cache) {
    std::optional<LayoutCache> own;
    if (!cache) cache = &own.emplace();
    const Painter painter(cache->texts());
    std::vector<double> heights;
    heights.reserve(nodes.size());
    for (const Node &node : nodes)
        heights.push_back(node.kind == Kind::gap ? node.extent
                                                 : painter.height(node, painter.childWidthIn(node, width, false)));
    return heights;
}

namespace {

struct Rendered {
    QByteArray bytes;
    std::exception_ptr error;
};

Rendered buildAndRender(const std::function<Document(LayoutCache &)> &build) {
    try {
        LayoutCache cache; // made on the worker: its shaping contexts belong to this thread
        const Document document = build(cache);
        return {renderPdf(document, &cache), nullptr};
    } catch (...) {
        return {{}, std::current_exception()};
    }
}

// Documents are drawn on one thread kept for the process: its font map, the fonts' glyph
// caches and fontconfig's matches stay warm from one document to the next, where a thread of
// the shared pool would build them again whenever a document lands on a thread new to it.
class DocumentThread {
public:
    DocumentThread() {
        m_pool.setMaxThreadCount(1);
        m_pool.setExpiryTimeout(-1);
        // The thread ends with the application, while Qt's storage per thread still stands:
        // what Qt keeps for it (the font cache registering the faces made there) is freed.
        if (QCoreApplication::instance()) qAddPostRoutine(&DocumentThread::stop);
    }
    QThreadPool *pool() { return &m_pool; }
    static void stop();

private:
    QThreadPool m_pool;
};

QThreadPool *documentThread() {
    static DocumentThread thread;
    return thread.pool();
}

void DocumentThread::stop() { documentThread()->waitForDone(); }

} // namespace

QCoro::Task<QByteArray> renderPdfOnWorker(std::function<Document(LayoutCache &)> build) {
    QFuture<Rendered> work = QtConcurrent::run(documentThread(), buildAndRender, std::move(build));
    Rendered rendered = co_await work;
    if (rendered.error) std::rethrow_exception(rendered.error);
    co_return std::move(rendered.bytes);
}

QCoro::Task<QByteArray> renderPdfOnWorker(Document document) {
    auto shared = std::make_shared<Document>(std::move(document));
    std::function<Document(LayoutCache &)> build = [shared](LayoutCache &) { return std::move(*shared); };
    co_return co_await renderPdfOnWorker(std::move(build));
}

void startOnDocumentThread(std::function<void()> work) { documentThread()->start(std::move(work)); }

namespace {

std::exception_ptr runCatching(const std::function<void()> &work) {
    try {
        work();
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

QCoro::Task<void> runOnDocumentThread(std::function<void()> work) {
    QFuture<std::exception_ptr> done = QtConcurrent::run(documentThread(), runCatching, std::move(work));
    const std::exception_ptr error = co_await done;
    if (error) std::rethrow_exception(error);
}

void setRenderObserver(std::function<void(const RenderStats &)> observer) {
    const std::lock_guard lock(observerMutex());
    renderObserver() = std::move(observer);
}

} // namespace pdf
