/*
 * Holds the preview's arithmetic as free functions with no widget state. Given the zoom choice,
 * the viewport size and the page's size and resolution, ComputePreviewLayout picks a zoom and
 * places one or two page panels in the scroll container. The other helpers supply the zoom list,
 * clamping, the label text, zoom tool steps and page ranges.
 */
#include "viewer/preview_layout.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace viewer {

QStringList ZoomChoices() {
    return {"Fit To Page", "Fit To Width", "Custom", "25%", "50%", "75%",
            "100%",        "125%",         "150%",   "200%", "300%", "400%"};
}

double ClampPreviewZoom(double zoom) {
    // Any value that is not at least the minimum, NaN included, becomes 0.05; anything above 10
    // becomes 10.
    if (!(zoom >= MinPreviewZoom)) return MinPreviewZoom;  // NaN too
    return std::min(zoom, MaxPreviewZoom);
}

QString ZoomLabelText(double zoom) {
    // The fixed English locale gives stable digits and grouping. For example, 0.5 gives "50%" and
    // 10 gives "1,000%".
    QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(zoom * 100, 'f', 0) + "%";
}

// From 1.0, zooming in gives 1.5 and then 2.25; zooming out gives about 0.667. The result is
// clamped to 0.05..10.
double ZoomToolStep(double zoom, bool zoomIn) { return ClampPreviewZoom(zoomIn ? zoom * 1.5 : zoom / 1.5); }

TPreviewLayout ComputePreviewLayout(const TPreviewLayoutInput& in) {
    TPreviewLayout l;
    const QString choice = in.choice.isEmpty() ? QString("Fit To Page") : in.choice;
    l.fitPageDown = choice == "Fit To Page";
    l.fitWidthDown = choice == "Fit To Width";
    // Page size in inches, falling back to 1 when the resolution is 0 so the division stays
    // defined.
    const double pageInchesH = in.ppiY > 0 ? double(in.pageHeight) / in.ppiY : 1;
    const double pageInchesW = in.ppiX > 0 ? double(in.pageWidth) / in.ppiX : 1;
    double zoom = in.currentZoom;
    // Both fit choices keep a 20-pixel margin. For example, a 548-high client at 96 ppi with an
    // 11-inch page gives (528 / 96) / 11 = 0.5. Percent entries parse, so "125%" gives 1.25;
    // unparseable text gives 0, which the clamp raises.
    if (l.fitPageDown)
        zoom = (double(in.clientHeight - 20) / in.formPpi) / pageInchesH;
    else if (l.fitWidthDown)
        zoom = (double(in.clientWidth - 20) / in.formPpi) / pageInchesW;
    else if (choice != "Custom")
        zoom = QString(choice).remove('%').toDouble() / 100.0;
    l.zoom = ClampPreviewZoom(zoom);
    // Two-page view is kept only under Fit To Page, and then there are no scroll bars.
    l.twoPage = l.fitPageDown && in.twoPage;

    l.panelHeight = int(std::trunc(in.formPpi * l.zoom * pageInchesH));
    l.panelWidth = int(std::trunc(in.formPpi * l.zoom * pageInchesW));
    l.scrolls = !l.twoPage;
    // Each panel takes 20 pixels of gap. With the 0.5 example, an 8.5-inch page gives 408-wide
    // panels, so the total is 428, or 856 for two.
    const int total = l.panelWidth + 20 + (l.twoPage ? l.panelWidth + 20 : 0);
    l.containerHeight = std::max(l.panelHeight + 20, in.clientHeight - 1);
    l.containerWidth = std::max(total, in.clientWidth - 1);
    // Panels are centred when the container is larger than needed, and otherwise sit 10 pixels in.
    // With a 1000-wide client, the container is 999 wide; one panel starts at 499 - 204 = 295, and
    // two panels start at 81 and 509.
    l.panelTop = l.containerHeight > l.panelHeight + 20 ? l.containerHeight / 2 - l.panelHeight / 2 : 10;
    l.panelLeft = total < l.containerWidth ? l.containerWidth / 2 - (total - 20) / 2 : 10;
    l.panel2Left = l.panelLeft + l.panelWidth + 20;
    l.zoomLabel = ZoomLabelText(l.zoom);
    return l;
}

std::pair<int, int> PrintThisPageRange(int currentIndex, int pageCount, bool twoPage) {
    const int n = currentIndex + 1;
    // Page numbers are 1-based. Index 2 with 5 pages in two-page view prints 3 to 4; on the last
    // page only that page is printed.
    if (twoPage && n < pageCount) return {n, n + 1};
    return {n, n};
}

QString PageOfText(int currentIndex, int pageCount) {
    return QString::asprintf("Page %d of %d", currentIndex + 1, pageCount);
}

}  // namespace viewer
