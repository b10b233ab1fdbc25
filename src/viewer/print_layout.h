#pragma once
// The arithmetic of a printed page and of the print job's texts, kept apart from
// any device so that it can be checked by itself. Quantities are device pixels
// (integers, halves truncated toward zero) unless said otherwise.
#include <QString>
#include <functional>

namespace viewer {

struct TPrintLayoutInput {
    int ppiX = 0;
    int ppiY = 0;
    double marginLeftInches = 0, marginTopInches = 0, marginRightInches = 0, marginBottomInches = 0;
    double barGapInches = 0.1;
    int textHeight = 0;   // of "X" in the header font
    int pageWidth = 0;    // printable area
    int pageHeight = 0;
};

struct TPrintLayout {
    int left = 0, top = 0, right = 0, bottom = 0;  // the page rectangle
    int barGap = 0;                                 // doubled
    int headerTop = 0, headerRule = 0, bodyTop = 0;
    int footerTop = 0, footerRule = 0, bodyBottom = 0;
    int rightTextX = 0;
    int ppiY = 0;
    int Width() const { return right - left; }
    int BodyBottomTwips() const { return ppiY > 0 ? bodyBottom * 1440 / ppiY : 0; }
};

TPrintLayout ComputePrintLayout(const TPrintLayoutInput& in);
// The width the title may take beside a header text of the given width (0: none).
int TitleWidth(const TPrintLayout& layout, int headerRightWidth, int ppiX);

// The settings a job starts from, as BeginDoc puts them right.
struct TPrintSettings {
    double marginLeftInches = 0, marginTopInches = 0, marginRightInches = 0, marginBottomInches = 0;
    double barGapInches = 0;
    int startPage = 0;
    int endPage = 0;
    QString pagePrefix;
};
void NormalisePrintSettings(TPrintSettings& settings);

inline constexpr int MaxTitleLength = 256;
// Cuts trailing blanks; a text wider than `width` loses characters from its end
// until it fits with "..." appended.
QString FitTextToWidth(const QString& text, int width, const std::function<int(const QString&)>& measure);
// The page number as printed after the (normalised) prefix.
QString PageNumberText(const QString& prefix, int page);
QString PrintStatusText(int page, bool skipped, bool preview, const QString& printerName);

}  // namespace viewer
