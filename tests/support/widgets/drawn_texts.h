#pragma once

// The texts a widget draws: its painting replayed onto a device that keeps each run of text
// handed to it (a painted chart's labels and bubbles, which no child widget holds).

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QStringList>
#include <QTextItem>
#include <QWidget>

namespace drawntexts {

class TextKeepingEngine final : public QPaintEngine {
public:
    TextKeepingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawRects(const QRectF *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override { runs.append(item.text()); }
    Type type() const override { return QPaintEngine::User; }

    QStringList runs;
};

class TextKeepingDevice final : public QPaintDevice {
public:
    explicit TextKeepingDevice(QSize size) : m_size(size) {}
    ~TextKeepingDevice() override = default;
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QStringList &runs() const { return m_engine.runs; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    mutable TextKeepingEngine m_engine;
};

// Every run of text `w` draws now, in the order drawn (a line of mixed scripts may come in
// several runs).
inline QStringList drawnRuns(QWidget *w) {
    TextKeepingDevice device(w->size());
    w->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.runs();
}

// Whether `w` draws `parts` one after another as runs of their own (the words of one line, in
// whichever order the line's directions put them), each run trimmed of its spaces.
inline bool drawsTogether(QWidget *w, const QStringList &parts) {
    const QStringList runs = drawnRuns(w);
    for (int i = 0; i + parts.size() <= runs.size(); ++i) {
        QStringList window;
        for (int j = i; j < i + parts.size(); ++j) window.append(runs.at(j).trimmed());
        QStringList wanted = parts;
        window.sort();
        wanted.sort();
        if (window == wanted) return true;
    }
    return false;
}

} // namespace drawntexts
