#pragma once
// The popup topic window of the viewer frame: made on first use, it shows a
// referenced topic (or a help text) over the viewer and follows the frame's zoom.
#include <QPoint>
#include <QPointer>
#include <string>

namespace topics {
struct TTopicNode;
}

namespace app {

class TImportFrame;
class TFormPopupTopic;

class TPopupHost {
public:
    explicit TPopupHost(TImportFrame& frame) : frame_(frame) {}

    // A topic (node) or a help text (rtf, with helpText true) at the point;
    // false when nothing could be shown (no document open, or nothing to show).
    bool ShowPopupTopic(topics::TTopicNode* node, QPoint point, bool helpText, const std::string& rtf);
    void SetZoom(int percent);
    // nullptr until first used.
    TFormPopupTopic* Popup() const;

private:
    TImportFrame& frame_;
    QPointer<TFormPopupTopic> popup_;
};

}  // namespace app
