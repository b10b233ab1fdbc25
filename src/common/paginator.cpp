/*
 * Builds a table of laid-out lines from a private clone of the source document, then cuts that
 * table into page bands and paints them. The constructor records each line's top, height,
 * character range, block, line index and the position of its block's layout. TakeBand works on
 * this table alone and never touches the layout. DrawBand uses the stored block and line numbers
 * to paint just those lines from the clone. A caller passes each band's next as the following
 * call's from.
 */
#include "common/paginator.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace common {

// Trimming lets blanks around the marker still match, and the comparison ignores case, so "
// <<PAGE>> " counts too.
bool IsPageMarkerText(const QString& lineText) {
    return lineText.trimmed().compare(QLatin1String("<<page>>"), Qt::CaseInsensitive) == 0;
}

TPaginator::TPaginator(const QTextDocument& source, QPaintDevice* device, double width, bool pageMarkers)
    : document_(source.clone()), width_(std::max(1.0, width)) {
    QTextDocument& doc = *document_;
    doc.setUndoRedoEnabled(false);
    // The layout measures against the output device, so line breaks and heights match the printed
    // result.
    doc.documentLayout()->setPaintDevice(device);
    // With no margin, line tops are measured from the text itself.
    doc.setDocumentMargin(0);
    doc.setTextWidth(width_);
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);  // lays the block out
        const QTextLayout* textLayout = block.layout();
        // A block whose layout has no lines adds no entry to the table.
        if (!textLayout || textLayout->lineCount() == 0) {
            continue;  // nothing to draw
        }
        const QString text = block.text();
        // Line positions are relative to the block's layout; the rectangle is where
        // that layout sits in the document (frames included).
        const double origin = rect.top() - textLayout->boundingRect().top();
        const double originX = rect.left() - textLayout->boundingRect().left();
        for (int i = 0; i < textLayout->lineCount(); ++i) {
            const QTextLine line = textLayout->lineAt(i);
            const int start = line.textStart();
            // Clamped to the block's text, so start plus length stays inside it and never goes
            // negative.
            const int length = std::max(0, std::min(line.textLength(), int(text.size()) - start));
            TPrintLine printLine;
            printLine.top = origin + line.y();
            printLine.height = line.height();
            printLine.start = block.position() + start;
            printLine.length = length;
            // Only this line's own text is tested, so a marker must fill a wrapped line by itself.
            printLine.pageMarker = pageMarkers && IsPageMarkerText(text.mid(start, length));
            printLine.block = block.blockNumber();
            printLine.lineInBlock = i;
            printLine.originX = originX;
            printLine.originY = origin;
            lines_.push_back(printLine);
        }
    }
}

TPaginator::~TPaginator() = default;

TPrintBand TPaginator::TakeBand(int from, double available, bool freshPage) const {
    TPrintBand band;
    const int count = LineCount();
    band.first = band.end = band.next = std::clamp(from, 0, count);
    if (band.first >= count) return band;
    const double top = lines_[size_t(band.first)].top;
    int i = band.first;
    for (; i < count; ++i) {
        const TPrintLine& line = lines_[size_t(i)];
        // A marker ends the band without being measured; next steps past it, so it is never drawn.
        if (line.pageMarker) {
            band.pageBreak = true;
            band.next = i + 1;
            return band;
        }
        // Heights run from the first line's top, so gaps between lines count. With top 100 and 300
        // available, a line whose bottom is 420 needs 320 and stops the band.
        const double height = line.Bottom() - top;
        if (height > available) break;
        band.end = i + 1;
        band.height = height;
    }
    // Only on a fresh page is a line taller than the body taken alone; DrawBand then clips it.
    if (band.Empty() && freshPage) {
        band.end = band.first + 1;
        band.height = lines_[size_t(band.first)].height;
    }
    band.next = band.end;
    // The page is full anyway: a marker here would only give an empty page.
    if (band.next < count && !band.Empty() && lines_[size_t(band.next)].pageMarker) {
        band.next += 1;
        band.pageBreak = true;
    }
    return band;
}

void TPaginator::DrawBand(QPainter& painter, const TPrintBand& band, QPointF at, const QRectF& clip) const {
    if (band.Empty()) return;
    const double top = lines_[size_t(band.first)].top;
    const QRectF area(at.x(), at.y(), width_, band.height);
    painter.save();
    // IntersectClip keeps any clip the caller already set.
    painter.setClipRect(area.intersected(clip), Qt::IntersectClip);
    // After this translation, document coordinates of the band's lines land at `at`. Save and
    // restore keep the caller's clip and transform.
    painter.translate(at.x(), at.y() - top);
    painter.setPen(Qt::black);
    // Line by line: a whole-document draw would also put the neighbouring lines into
    // the output, hidden only by the clip (and still there for text extraction).
    for (int i = band.first; i < band.end; ++i) {
        const TPrintLine& line = lines_[size_t(i)];
        // Each line is found again in the clone by block number and line index; the constructor
        // already laid it out.
        const QTextBlock block = document_->findBlockByNumber(line.block);
        if (QTextLayout* layout = block.layout())
            layout->lineAt(line.lineInBlock).draw(&painter, QPointF(line.originX, line.originY));
    }
    painter.restore();
}

}  // namespace common
