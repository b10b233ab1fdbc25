/*
 * Shortens label captions to a pixel width. EllipsizeCaption chooses between end shortening,
 * path-aware middle shortening and Qt's middle elision. TNvUOWNEllipsedStaticText stores the
 * chosen style and paints the shortened caption itself instead of QLabel's own text drawing.
 */
#include "common/ellipsis_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace common {

namespace {

const QString kDots = QStringLiteral("...");

// As much of `head` as fits before the dots and the whole of `tail`.
QString ShortenHead(const QString& head, const QString& tail, const QFontMetrics& metrics, int width) {
    // Starting at size() - 1 always removes at least one character. When not even one head
    // character plus the dots fits, the result is the dots and the tail, even if that is wider
    // than width.
    for (qsizetype n = head.size() - 1; n > 0; --n) {
        const QString candidate = head.left(n) + kDots + tail;
        if (metrics.horizontalAdvance(candidate) <= width) return candidate;
    }
    return kDots + tail;
}

}  // namespace

QString EllipsizeCaption(const QString& text, TNvUOWNEllipsedStyle style, const QFontMetrics& metrics, int width) {
    if (style == TNvUOWNEllipsedStyle::elNoEllipses || metrics.horizontalAdvance(text) <= width) return text;
    if (style == TNvUOWNEllipsedStyle::elAtEnd) return ShortenHead(text, {}, metrics, width);
    // Either separator counts, whichever comes last; both searches return -1 when absent, so slash
    // is -1 only when there is none.
    const qsizetype slash = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    if (slash < 0) {
        // No path: the middle goes, as much of both ends staying as fits.
        const QString elided = metrics.elidedText(text, Qt::ElideMiddle, width);
        // Qt's single-character ellipsis is replaced so every style shows the same three dots.
        return QString(elided).replace(QChar(0x2026), kDots);
    }
    // The tail keeps its leading separator, so "C:\dir\file.txt" can become "C:\d...\file.txt".
    return ShortenHead(text.left(slash), text.mid(slash), metrics, width);
}

TNvUOWNEllipsedStaticText::TNvUOWNEllipsedStaticText(QWidget* parent) : QLabel(parent) {}

void TNvUOWNEllipsedStaticText::setCaptionEllipseStyle(TNvUOWNEllipsedStyle style) {
    style_ = style;
    update();
}

QString TNvUOWNEllipsedStaticText::displayedText() const {
    // The width left for text is the contents rect less the margin on both sides, matching the
    // area paintEvent draws into.
    return EllipsizeCaption(text(), style_, fontMetrics(), contentsRect().width() - 2 * margin());
}

QSize TNvUOWNEllipsedStaticText::minimumSizeHint() const {
    if (style_ == TNvUOWNEllipsedStyle::elNoEllipses) return QLabel::minimumSizeHint();
    // The minimum width is only that of the dots, so layouts may shrink the label down to just
    // "...".
    return {fontMetrics().horizontalAdvance(kDots), QLabel::minimumSizeHint().height()};
}

void TNvUOWNEllipsedStaticText::paintEvent(QPaintEvent* event) {
    // Rich text is never shortened; QLabel paints it as usual.
    if (style_ == TNvUOWNEllipsedStyle::elNoEllipses || textFormat() == Qt::RichText) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), displayedText(),
                          foregroundRole());
}

}  // namespace common
