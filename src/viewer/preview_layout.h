#pragma once
// The preview window's arithmetic: zoom factor, page panel sizes and places, the
// zoom label, the zoom tool's steps and Print This Page's range.
#include <QString>
#include <QStringList>
#include <utility>

namespace viewer {

// The zoom choices, in the list's order.
QStringList ZoomChoices();
inline constexpr double MinPreviewZoom = 0.05;
inline constexpr double MaxPreviewZoom = 10.0;

struct TPreviewLayoutInput {
    QString choice;         // the zoom list's text; empty counts as "Fit To Page"
    double currentZoom = 1.0;
    bool twoPage = false;
    int clientWidth = 0;    // of the scroll box
    int clientHeight = 0;
    int formPpi = 96;
    int pageWidth = 0;      // the recorded paper, reference device pixels
    int pageHeight = 0;
    int ppiX = 96;
    int ppiY = 96;
};

struct TPreviewLayout {
    double zoom = 1.0;
    bool twoPage = false;
    bool fitPageDown = false;
    bool fitWidthDown = false;
    int panelWidth = 0, panelHeight = 0;
    int panelTop = 0, panelLeft = 0, panel2Left = 0;
    int containerWidth = 0, containerHeight = 0;
    bool scrolls = true;
    QString zoomLabel;
};

TPreviewLayout ComputePreviewLayout(const TPreviewLayoutInput& in);
double ClampPreviewZoom(double zoom);
QString ZoomLabelText(double zoom);
// One click of the zoom tool: left zooms in by 1.5, right out.
double ZoomToolStep(double zoom, bool zoomIn);
// The pages Print This Page prints (1-based, inclusive).
std::pair<int, int> PrintThisPageRange(int currentIndex, int pageCount, bool twoPage);
QString PageOfText(int currentIndex, int pageCount);

}  // namespace viewer
