#include "core/export/pdf_document.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextOption>

#include <algorithm>
#include <numeric>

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

class Painter {
public:
    explicit Painter(QPaintDevice *device) : m_device(device) {}

    QFont fontOf(const TextStyle &style) const {
        QFont font(style.font.family);
        font.setWeight(QFont::Weight(style.font.weight));
        font.setPointSizeF(style.size);
        font.setStyleStrategy(QFont::NoFontMerging);
        return font;
    }

    double width(const Node &node) const { return node.margin.left + node.margin.right + innerWidth(node); }

    double height(const Node &node, double available) const {
        return node.margin.top + node.margin.bottom +
               innerHeight(node, std::max(0.0, available - node.margin.left - node.margin.right));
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

    void paint(QPainter &p, const Node &node, const QRectF &outer) const {
        const QRectF rect = outer.adjusted(node.margin.left, node.margin.top, -node.margin.right, -node.margin.bottom);
        switch (node.kind) {
        case Kind::text: paintText(p, node, rect); break;
        case Kind::column: paintColumn(p, node, rect); break;
        case Kind::row: paintRow(p, node, rect); break;
        case Kind::box: paintBox(p, node, rect); break;
        case Kind::table: paintTableRows(p, node, rect, 0, int(node.children.size())); break;
        case Kind::image: paintImage(p, node, rect); break;
        case Kind::gap: break;
        }
    }

    // Draws rows [first, last) of a table from the rectangle's top; gives the height used.
    double paintTableRows(QPainter &p, const Node &node, const QRectF &rect, int first, int last) const {
        const std::vector<double> widths = tableWidths(node, rect.width());
        double y = rect.top();
        for (int r = first; r < last; ++r) {
            const Node &row = node.children[size_t(r)];
            const double h = tableRowHeight(row, widths);
            double x = rect.left();
            for (size_t c = 0; c < row.children.size() && c < widths.size(); ++c) {
                const QRectF cell(x, y, widths[c], h);
                paint(p, row.children[c], cell);
                if (node.gridWidth > 0) {
                    p.setPen(QPen(QColor::fromRgba(node.gridColor), node.gridWidth));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(cell);
                }
                x += widths[c];
            }
            y += h;
        }
        return y - rect.top();
    }

private:
    double innerWidth(const Node &node) const {
        switch (node.kind) {
        case Kind::text: {
            const QFontMetricsF metrics(fontOf(node.style), m_device);
            double w = 0;
            for (const QString &line : node.text.split(QLatin1Char('\n')))
                w = std::max(w, metrics.horizontalAdvance(line));
            return std::ceil(w) + 1;
        }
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
            const QFontMetricsF metrics(fontOf(node.style), m_device);
            if (node.text.isEmpty()) return metrics.height();
            const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(available, 1.0), kUnbounded),
                                                       Qt::TextWordWrap | Qt::AlignLeft, node.text);
            return std::max(bounds.height(), metrics.height());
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

    void paintText(QPainter &p, const Node &node, const QRectF &rect) const {
        p.setFont(fontOf(node.style));
        p.setPen(QColor::fromRgba(node.style.color));
        Qt::Alignment align = Qt::AlignTop | Qt::AlignAbsolute;
        align |= node.align == HAlign::left    ? Qt::AlignLeft
                 : node.align == HAlign::right ? Qt::AlignRight
                                               : Qt::AlignHCenter;
        QTextOption option(align);
        option.setTextDirection(node.direction == Direction::rtl ? Qt::RightToLeft : Qt::LeftToRight);
        option.setWrapMode(QTextOption::WordWrap);
        p.drawText(rect, node.text, option);
    }

    void paintColumn(QPainter &p, const Node &node, const QRectF &rect) const {
        double y = rect.top();
        const bool stretch = node.crossAxis == CrossAxis::stretch;
        for (const Node &child : node.children) {
            if (child.kind == Kind::gap) {
                y += child.extent;
                continue;
            }
            const double w = childWidthIn(child, rect.width(), stretch);
            const double h = height(child, w);
            double x = rect.left();
            if (node.crossAxis == CrossAxis::center) x += (rect.width() - w) / 2;
            if (node.crossAxis == CrossAxis::end) x = rect.right() - w;
            paint(p, child, QRectF(x, y, w, h));
            y += h;
        }
    }

    void paintRow(QPainter &p, const Node &node, const QRectF &rect) const {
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
                paint(p, child, QRectF(x, y, widths[i], h));
            }
            x += widths[i] + between;
        }
    }

    void paintBox(QPainter &p, const Node &node, const QRectF &rect) const {
        QPainterPath outline;
        if (node.radius > 0)
            outline.addRoundedRect(rect, node.radius, node.radius);
        else
            outline.addRect(rect);
        if (node.background) p.fillPath(outline, QColor::fromRgba(*node.background));
        if (node.borderColor && node.borderWidth > 0) {
            p.setPen(QPen(QColor::fromRgba(*node.borderColor), node.borderWidth));
            p.setBrush(Qt::NoBrush);
            const double half = node.borderWidth / 2;
            if (node.topBorderOnly) {
                p.drawLine(QPointF(rect.left(), rect.top() + half), QPointF(rect.right(), rect.top() + half));
            } else {
                const QRectF inset = rect.adjusted(half, half, -half, -half);
                if (node.radius > 0)
                    p.drawRoundedRect(inset, node.radius, node.radius);
                else
                    p.drawRect(inset);
            }
        }
        if (node.children.empty()) return;
        const double b = node.borderWidth;
        const QRectF inner = rect.adjusted(node.padding.left + b, node.padding.top + b, -node.padding.right - b,
                                           -node.padding.bottom - b);
        const Node &child = node.children.front();
        paint(p, child, QRectF(inner.topLeft(), QSizeF(inner.width(), height(child, inner.width()))));
    }

    void paintImage(QPainter &p, const Node &node, const QRectF &rect) const {
        if (node.image.isNull()) return;
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(rect, node.radius, node.radius);
        p.setClipPath(clip);
        QSizeF size = QSizeF(node.image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        const QRectF target(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                            size.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, node.image);
        p.restore();
    }

    QPaintDevice *m_device;
};

void paintFlowing(QPainter &p, const Painter &painter, QPdfWriter &writer, const Page &page, const QRectF &area) {
    double y = area.top();
    auto newPage = [&] {
        writer.newPage();
        y = area.top();
    };
    for (const Node &child : page.content) {
        if (child.kind == Kind::gap) {
            y += child.extent;
            continue;
        }
        const double w = painter.childWidthIn(child, area.width(), false);
        const double h = painter.height(child, w);
        if (y + h <= area.bottom() || y == area.top()) {
            painter.paint(p, child, QRectF(area.left(), y, w, h));
            y += h;
            continue;
        }
        if (child.kind != Kind::table) {
            newPage();
            painter.paint(p, child, QRectF(area.left(), y, w, h));
            y += h;
            continue;
        }
        // A table that does not fit goes on row by row.
        const std::vector<double> widths = painter.tableWidths(child, w);
        for (int r = 0; r < int(child.children.size()); ++r) {
            const double rowHeight = painter.tableRowHeight(child.children[size_t(r)], widths);
            if (y + rowHeight > area.bottom() && y > area.top()) newPage();
            y += painter.paintTableRows(p, child, QRectF(area.left(), y, w, rowHeight), r, r + 1);
        }
    }
}

} // namespace

QByteArray renderPdf(const Document &document) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Tessaro"));
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        writer.setResolution(72);
        QPainter p(&writer);
        p.setRenderHint(QPainter::Antialiasing);
        const Painter painter(&writer);
        bool first = true;
        for (const Page &page : document.pages) {
            if (!first) writer.newPage();
            first = false;
            const QRectF area(page.margins.left, page.margins.top, kA4Width - page.margins.left - page.margins.right,
                              kA4Height - page.margins.top - page.margins.bottom);
            if (page.multiPage) {
                paintFlowing(p, painter, writer, page, area);
                continue;
            }
            p.save();
            p.setClipRect(area);
            Node content = column(page.content, CrossAxis::start);
            painter.paint(p, content,
                          QRectF(area.topLeft(), QSizeF(area.width(), painter.height(content, area.width()))));
            p.restore();
        }
        p.end();
    }
    return bytes;
}

std::vector<double> layoutHeights(const std::vector<Node> &nodes, double width) {
    QBuffer sink;
    QPdfWriter writer(&sink);
    writer.setResolution(72);
    const Painter painter(&writer);
    std::vector<double> heights;
    heights.reserve(nodes.size());
    for (const Node &node : nodes)
        heights.push_back(node.kind == Kind::gap ? node.extent
                                                 : painter.height(node, painter.childWidthIn(node, width, false)));
    return heights;
}

} // namespace pdf
