#pragma once

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;

// The documents' layout model: boxes, rows, columns, tables, images and text blocks on A4
// pages, in points. Builders make the model; tests read it; renderPdf draws it through
// cairo's PDF surface with Pango (HarfBuzz) shaping, so the text a reader copies out of a
// document is the text that was drawn, letter for letter and in logical order. Rows lay
// their children out from left to right; a table from left to right, or from right to left
// when its direction is rtl.
namespace pdf {

inline constexpr double kA4Width = 595.28;
inline constexpr double kA4Height = 841.89;

// One face of an embedded font: the family registered from the font file and the weight
// under which that file was registered.
struct Font {
    QString family;
    int weight = QFont::Normal;

    bool operator==(const Font &) const = default;
};

struct TextStyle {
    Font font;
    double size = 10;
    QRgb color = 0xFF000000;

    bool operator==(const TextStyle &) const = default;
};

enum class HAlign { left, center, right };
enum class Direction { ltr, rtl };
enum class Kind { text, column, row, box, table, image, gap };
// Along a row: children packed at the left, at the right, or spread with equal space
// between (the first at the left edge, the last at the right edge).
enum class MainAxis { start, end, spaceBetween };
// Across: top/left, centre, bottom/right, or the full extent.
enum class CrossAxis { start, center, end, stretch };

struct Edges {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    static Edges all(double v) { return {v, v, v, v}; }
    static Edges symmetric(double horizontal, double vertical) { return {horizontal, vertical, horizontal, vertical}; }
};

struct Node {
    Kind kind = Kind::column;
    QString key; // a name the tests look for; never drawn

    // text
    QString text;     // the drawn string
    QStringList runs; // where the text is cut for shaping (one run for plain text)
    TextStyle style;
    HAlign align = HAlign::left;
    Direction direction = Direction::ltr;

    // column, row, box (one child), table (its rows: row nodes of cell boxes)
    std::vector<Node> children;
    std::vector<double> flex; // row: a share of the free width per child, 0 for its own width
    MainAxis mainAxis = MainAxis::start;
    CrossAxis crossAxis = CrossAxis::start;
    bool fill = false; // takes the full width its column gives

    // box
    std::optional<QRgb> background;
    std::optional<QRgb> borderColor;
    double borderWidth = 0;
    bool topBorderOnly = false;
    double radius = 0;
    Edges padding;
    Edges margin;
    std::optional<double> width;
    std::optional<double> height;

    // table (its direction: rtl puts the first column at the right)
    std::vector<double> columnWidths;
    QRgb gridColor = 0xFF000000;
    double gridWidth = 0;
    int headerRows = 0; // rows repeated at the top of every page the table continues on

    // On a page that flows: the block stays on the same page as the block after it (a
    // section title with the start of its table).
    bool keepWithNext = false;

    // image
    QImage image;

    // gap
    double extent = 0;

    // Depth-first search by key (the node itself first); null when none.
    const Node *find(const QString &nodeKey) const;
    // Every text block inside, in depth-first order.
    QList<const Node *> texts() const;
    // The drawn strings of every text block inside, in depth-first order.
    QStringList textStrings() const;
};

Node text(QString text, TextStyle style, HAlign align, Direction direction);
Node column(std::vector<Node> children, CrossAxis cross = CrossAxis::start);
Node row(std::vector<Node> children, MainAxis main = MainAxis::start, CrossAxis cross = CrossAxis::start);
Node box(Node child);
Node gap(double extent);
// A filled box with nothing in it, as wide as its column lets it be: a rule or a band of colour.
Node rule(double height, QRgb color);
Node image(QImage image, double width, double height, double radius);
Node table(std::vector<double> columnWidths, std::vector<Node> rows, QRgb gridColor, double gridWidth);
Node keyed(Node node, QString key);

struct Page {
    Edges margins;
    Direction baseDirection = Direction::ltr;
    bool multiPage = false;    // the content flows over as many pages as it needs
    std::vector<Node> content; // one column filling the width between the margins
    // A flowing page's furniture: a header drawn at the top of every page after the first,
    // and a footer (given the page's number, from 1) at the foot of every page.
    std::vector<Node> runningHeader;
    std::function<Node(int)> footer;
};

struct Document {
    std::vector<Page> pages;
};

// What measuring shaped: the font of each face and size and each text's layouts per width,
// kept for the measurements and renders given it (a document's measuring and its drawing
// share one). Made and used on one thread.
class LayoutCache {
public:
    LayoutCache();
    ~LayoutCache();
    LayoutCache(const LayoutCache &) = delete;
    LayoutCache &operator=(const LayoutCache &) = delete;

    struct Texts; // where documents are drawn
    Texts &texts() const { return *m_texts; }

private:
    std::unique_ptr<Texts> m_texts;
};

// The PDF of the document (A4 portrait, fonts embedded). A single page whose content is
// longer than the page is cut at the page's end; a flowing page goes on to new pages,
// a table row by row with its header rows repeated. Safe to call from any thread; a cache
// given must have been made on the calling thread.
QByteArray renderPdf(const Document &document, LayoutCache *cache = nullptr);

// Draws the document on a worker thread: the calling thread's event loop runs meanwhile.
QCoro::Task<QByteArray> renderPdfOnWorker(Document document);
// Builds the document on a worker thread (with the cache its drawing then uses, for
// builders that measure) and draws it there. What the build throws is thrown here.
QCoro::Task<QByteArray> renderPdfOnWorker(std::function<Document(LayoutCache &)> build);

// Runs the work on the thread documents are drawn on, after the documents already asked for:
// start... returns at once; run... waits with the calling thread's event loop running and
// throws what the work threw.
void startOnDocumentThread(std::function<void()> work);
QCoro::Task<void> runOnDocumentThread(std::function<void()> work);

// Makes a TrueType face (the file's bytes) available to renderPdf under the family its
// file names. Documents draw with registered faces only: a glyph they lack is not taken
// from any other font. False when the bytes hold no font.
bool registerFont(const QByteArray &fontData);

// The height each node takes in a column `width` points wide, measured as renderPdf draws
// it: for builders that place their content on pages of their own.
std::vector<double> layoutHeights(const std::vector<Node> &nodes, double width, LayoutCache *cache = nullptr);

// What one renderPdf call worked out, for tests.
struct RenderStats {
    QThread *thread = nullptr; // where it ran
    int measures = 0;          // node widths and node heights (per width) worked out
    int repeatedMeasures = 0;  // of them, a node's width or its height at one width worked out again
    int fonts = 0;             // font descriptions made
    int layouts = 0;           // text layouts shaped
};
// Called on the rendering thread at the end of every renderPdf; an empty function stops it.
void setRenderObserver(std::function<void(const RenderStats &)> observer);

} // namespace pdf
