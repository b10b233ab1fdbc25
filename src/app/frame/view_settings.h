#pragma once
// How the viewer frame looks: zoom, the list and viewer fonts, the list's share of
// the width and the auto-expanded branch. It works on the frame's widgets; the
// frame forwards its commands here.
#include <QString>
#include <string>
#include <vector>

namespace topics {
struct TTopicNode;
}

namespace app {

class TImportFrame;

class TViewSettings {
public:
    explicit TViewSettings(TImportFrame& frame) : frame_(frame) {}

    void SetListVisible(bool visible);
    void SetViewerFont(const QString& name, int size);
    void SetTabSize(int size);
    void SplitterMoved();
    // Gives the list its share of the frame's width after a resize.
    void KeepListShare();
    void SetAutoExpand(bool on) { autoExpand_ = on; }
    void ApplyAutoExpand();
    // The shown topic's branch opens; the branch opened before closes.
    void AutoExpandTo(topics::TTopicNode* node);
    void ForgetAutoExpanded() { autoExpanded_.clear(); }
    void ZoomBy(int step);
    void ResetZoom();
    void ApplyZoom();
    void ApplyListFont(const QString& name, int size, bool bold);
    // The list font of a freshly opened document is what zoom scales.
    void RememberBaseFontSize();
    int ListFontSize() const;
    int ListWidth() const;
    int ZoomPercent() const { return zoomPercent_; }
    double ListWidthRatio() const { return listWidthRatio_; }

private:
    TImportFrame& frame_;
    int zoomPercent_ = 0;
    int hiddenListWidth_ = 0;  // the list's width when it was hidden
    double listWidthRatio_ = 0;  // 0 until the splitter is first placed
    int baseFontSize_ = 8;
    bool autoExpand_ = true;
    std::vector<topics::TTopicNode*> autoExpanded_;  // the branch auto-expand opened
};

}  // namespace app
