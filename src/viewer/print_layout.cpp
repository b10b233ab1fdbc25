/*
 * Computes the pixel layout of a printed page and the text around it. ComputePrintLayout turns
 * inch margins into page edges, then stacks the header text, header rule, body, footer rule and
 * footer text between them. The other functions clean up settings, shorten text with "..." to fit
 * a width, and build the page-number and status texts.
 */
#include "viewer/print_layout.h"

#include <cmath>

namespace viewer {

namespace {
int Pixels(int ppi, double inches) { return int(std::lround(ppi * inches)); }
}  // namespace

TPrintLayout ComputePrintLayout(const TPrintLayoutInput& in) {
    TPrintLayout l;
    l.ppiY = in.ppiY;
    // With 100 ppi, 0.5-inch margins, an 1100-high page, a 0.05-inch gap (barGap 10, half 5) and
    // 20-high text: the header is at 50, its rule at 75, the body from 80 to 1000, the footer rule
    // at 1025 and the footer text at 1030.
    l.left = Pixels(in.ppiX, in.marginLeftInches);
    l.top = Pixels(in.ppiY, in.marginTopInches);
    l.right = in.pageWidth - Pixels(in.ppiX, in.marginRightInches);
    l.bottom = in.pageHeight - Pixels(in.ppiY, in.marginBottomInches);
    l.barGap = 2 * Pixels(in.ppiY, in.barGapInches);
    const int half = l.barGap / 2;
    l.headerTop = l.top;
    l.headerRule = l.headerTop + in.textHeight + half;
    l.bodyTop = l.headerRule + half;
    l.footerTop = l.bottom - in.textHeight;
    l.footerRule = l.footerTop - half;
    l.bodyBottom = l.footerRule - half - in.textHeight;
    l.rightTextX = l.right - in.ppiX / 4;
    return l;
}

int TitleWidth(const TPrintLayout& layout, int headerRightWidth, int ppiX) {
    // With right-hand header text, the title gets what is left after that text and one inch;
    // otherwise it gets two thirds of the width.
    if (headerRightWidth > 0) return layout.Width() - headerRightWidth - ppiX;
    return layout.Width() * 2 / 3;
}

void NormalisePrintSettings(TPrintSettings& s) {
    // A prefix gets a trailing space so it stays apart from the number.
    if (!s.pagePrefix.isEmpty() && !s.pagePrefix.endsWith(u' ')) s.pagePrefix += u' ';
    for (double* margin : {&s.marginLeftInches, &s.marginTopInches, &s.marginRightInches, &s.marginBottomInches})
        if (*margin < 0) *margin = 0;
    if (s.barGapInches <= 0) s.barGapInches = 0.1;
    if (s.startPage < 0) s.startPage = 0;
    if (s.endPage < 0) s.endPage = 0;
    // An end page below the start is raised to the start, so 5 and 3 become 5 and 5. An end page
    // of 0 is kept as it is.
    if (s.endPage != 0 && s.endPage < s.startPage) s.endPage = s.startPage;
}

QString FitTextToWidth(const QString& text, int width, const std::function<int(const QString&)>& measure) {
    QString s = text;
    while (!s.isEmpty() && s.back() == u' ') s.chop(1);
    if (measure(s) <= width) return s;
    // The longest start of the text that fits with "..." after it, found by halving
    // (a long name would take one measure per character otherwise).
    qsizetype fits = 0, tooLong = s.size();
    // s.left(tooLong) + "..." never fits. fits starts at 0 without a check, so "..." alone is
    // returned when not even one character fits. If measure counts characters and width is 8,
    // "abcdefghijk" becomes "abcde...".
    while (tooLong - fits > 1) {
        const qsizetype middle = fits + (tooLong - fits) / 2;
        if (measure(s.left(middle) + "...") <= width) fits = middle;
        else tooLong = middle;
    }
    return s.left(fits) + "...";
}

QString PageNumberText(const QString& prefix, int page) { return prefix + QString::number(page); }

QString PrintStatusText(int page, bool skipped, bool preview, const QString& printerName) {
    // Skipping takes precedence over preview. For example, page 3 in preview reads "Now paginating
    // page 3" and then "on the print preview for" and the printer's name.
    const QString verb = skipped ? "skipping" : preview ? "paginating" : "printing";
    const QString place = preview ? "on the print preview for" : "on the printer";
    return QString("\r\nNow %1 page %2\r\n\r\n%3 \r\n\r\n%4").arg(verb).arg(page).arg(place, printerName);
}

}  // namespace viewer
