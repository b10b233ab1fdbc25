#pragma once
// Cuts a rich-text document into page bands. The document is cloned and laid out
// once, against the output device's metrics and at the body's width; a band is a run
// of whole lines (pictures and objects sit in their lines) that fits the height left
// on a page, so no line is ever cut between pages. A line taller than a whole body
// gets a band of its own and is drawn clipped. A line that reads "<<page>>" (blanks
// around it and letter case do not matter) ends its band and is never drawn.
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;
class QTextDocument;

namespace common {

struct TPrintLine {
    double top = 0;     // device pixels from the top of the laid-out text
    double height = 0;
    int start = 0;      // first character (document positions)
    int length = 0;
    bool pageMarker = false;
    int block = 0;      // the block and its line
    int lineInBlock = 0;
    double originX = 0;  // where the block's layout sits
    double originY = 0;
    double Bottom() const { return top + height; }
};

struct TPrintBand {
    int first = 0;   // lines [first, end) are drawn
    int end = 0;
    int next = 0;    // the line the text continues at
    double height = 0;  // from the first line's top to the last one's bottom
    bool pageBreak = false;  // ended by a "<<page>>" line
    bool Empty() const { return end == first; }
};

bool IsPageMarkerText(const QString& lineText);

class TPaginator {
public:
    // device: the metrics to lay out against (not kept beyond the paginator's life).
    // pageMarkers false: "<<page>>" lines are ordinary text.
    TPaginator(const QTextDocument& source, QPaintDevice* device, double width, bool pageMarkers = true);
    ~TPaginator();
    TPaginator(const TPaginator&) = delete;
    TPaginator& operator=(const TPaginator&) = delete;

    int LineCount() const { return int(lines_.size()); }
    const TPrintLine& Line(int index) const { return lines_[size_t(index)]; }
    const std::vector<TPrintLine>& Lines() const { return lines_; }
    double Width() const { return width_; }

    // The band that starts at line `from` within `available` pixels. On a fresh page
    // (nothing drawn in the body yet) a band always advances: a line that is too tall
    // comes alone. Elsewhere a band may be empty, which means: start a new page. A
    // band that fills its page also takes a "<<page>>" line right after it, so that
    // the page does not break twice.
    TPrintBand TakeBand(int from, double available, bool freshPage) const;

    // Draws the band with its first line's top at `at`, clipped to `clip` as well.
    void DrawBand(QPainter& painter, const TPrintBand& band, QPointF at, const QRectF& clip) const;

private:
    std::unique_ptr<QTextDocument> document_;
    std::vector<TPrintLine> lines_;
    double width_ = 0;
};

}  // namespace common
