/*
 * Implements TPrintDevice over a private QPaintDevice (Surface). Its paint engine (Engine) appends
 * every text item, line, pixmap and image the painter draws to the public vectors, tagged with the
 * current page number. BeginDoc starts painter_ on the surface and sets pages to 1. NewPage only
 * bumps the counter, so one painter spans the whole job and records are told apart by their page
 * field. Surface answers metrics from the given ppi and pixel size. Polygons and rects are
 * accepted and dropped.
 */
#pragma once
// A print device for tests: it reports the metrics it is given and records, page by
// page, the texts, lines and pictures drawn on it (in device pixels), and the job
// calls. It can be told to refuse to begin.
#include <QPaintEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QTextItem>
#include <string>
#include <vector>

#include "common/print_device.h"

namespace testing_support {

struct RecordedText {
    int page;
    QString text;
    QPointF at;  // baseline start
};
struct RecordedLine {
    int page;
    QLineF line;
};
struct RecordedPicture {
    int page;
    QRectF rect;
    QRectF visible;  // the part inside the clip
};

class TRecordingPrintDevice : public common::TPrintDevice {
public:
    // Members are built in declaration order, so surface_ gets a reference to this before ppi_ and
    // page_ are set. Surface's metric reads them only when asked later.
    TRecordingPrintDevice(int ppi, QSize page) : surface_(*this), ppi_(ppi), page_(page) {}
    ~TRecordingPrintDevice() override {
        // Ends a job left open without EndDoc or Abort, so the painter does not stay active on the
        // engine.
        if (painter_.isActive()) painter_.end();
    }

    QString Name() const override { return "Test Printer"; }
    void BeginDoc(const QString& title) override {
        calls.push_back("begin " + title.toStdString());
        // The begin is recorded before the refusal is thrown, so calls shows it. A refused job
        // leaves pages and the painter untouched.
        if (refuseBegin) throw common::EPrintDeviceError("refused");
        pages = 1;
        painter_.begin(&surface_);
    }
    void NewPage() override {
        calls.push_back("new page");
        ++pages;
    }
    void EndDoc() override {
        calls.push_back("end");
        if (painter_.isActive()) painter_.end();
    }
    void Abort() override {
        calls.push_back("abort");
        if (painter_.isActive()) painter_.end();
    }
    QPainter& Canvas() override { return painter_; }
    int PpiX() const override { return ppi_; }
    int PpiY() const override { return ppi_; }
    QSize PageSize() const override { return page_; }
    QPaintDevice* LayoutDevice() override { return &surface_; }

    // Texts of one page (1-based), in drawing order.
    std::vector<QString> TextsOn(int page) const {
        std::vector<QString> out;
        for (const RecordedText& t : texts)
            if (t.page == page) out.push_back(t.text);
        return out;
    }
    QString JoinedTextOn(int page) const {
        // Each text is followed by "|", e.g. texts "A" and "B" give "A|B|", and an empty page
        // gives "".
        QString out;
        for (const QString& t : TextsOn(page)) out += t + "|";
        return out;
    }

    bool refuseBegin = false;
    int pages = 0;
    std::vector<std::string> calls;
    std::vector<RecordedText> texts;
    std::vector<RecordedLine> lines;
    std::vector<RecordedPicture> pictures;

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TRecordingPrintDevice& owner) : QPaintEngine(AllFeatures), owner_(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override {
            // Keeps the last transform Qt passes down. Text, line and picture coordinates are
            // mapped through it into device pixels.
            if (state.state() & DirtyTransform) transform_ = state.transform();
        }
        // What a clip hides is not recorded, as a printer would not show it.
        QRectF Clip() const {
            // With no clip, a rectangle far larger than any page stands for "all visible".
            if (!painter() || !painter()->hasClipping()) return QRectF(-1e9, -1e9, 2e9, 2e9);
            // clipBoundingRect is in the painter's logical coordinates, so it is mapped through
            // the painter's transform into device pixels.
            return painter()->transform().mapRect(painter()->clipBoundingRect());
        }
        void drawTextItem(const QPointF& p, const QTextItem& item) override {
            const QPointF at = transform_.map(p);
            // Only the baseline start is tested against the clip, so a text starting inside it is
            // recorded whole.
            if (Clip().contains(at)) owner_.texts.push_back({owner_.pages, item.text(), at});
        }
        void drawLines(const QLineF* lines, int count) override {
            // Lines are recorded whatever the clip.
            for (int i = 0; i < count; ++i) owner_.lines.push_back({owner_.pages, transform_.map(lines[i])});
        }
        void Picture(const QRectF& r) {
            const QRectF rect = transform_.mapRect(r);
            const QRectF visible = rect.intersected(Clip());
            // The full rect and its clipped part are both kept. A picture wholly outside the clip
            // is dropped.
            if (!visible.isEmpty()) owner_.pictures.push_back({owner_.pages, rect, visible});
        }
        void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { Picture(r); }
        void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
            Picture(r);
        }
        // Polygons and rects are ignored, so fills and frames leave no records.
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        Type type() const override { return User; }

    private:
        TRecordingPrintDevice& owner_;
        QTransform transform_;
    };
    class Surface : public QPaintDevice {
    public:
        explicit Surface(TRecordingPrintDevice& owner) : owner_(owner), engine_(owner) {}
        ~Surface() override = default;
        QPaintEngine* paintEngine() const override { return &engine_; }

    protected:
        int metric(PaintDeviceMetric m) const override {
            switch (m) {
            case PdmWidth: return owner_.page_.width();
            case PdmHeight: return owner_.page_.height();
            // Integer millimetres: a 2480 px width at 300 ppi gives 2480*254/3000 = 209.
            case PdmWidthMM: return owner_.page_.width() * 254 / (10 * owner_.ppi_);
            case PdmHeightMM: return owner_.page_.height() * 254 / (10 * owner_.ppi_);
            case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return owner_.ppi_;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
            case PdmNumColors: return INT_MAX;
            case PdmDepth: return 32;
            default: return 0;
            }
        }

    private:
        TRecordingPrintDevice& owner_;
        // mutable because paintEngine() is const yet hands out a non-const engine pointer.
        mutable Engine engine_;
    };

    Surface surface_;
    QPainter painter_;
    int ppi_;
    QSize page_;
};

}  // namespace testing_support
