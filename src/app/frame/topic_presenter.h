#pragma once
// The shown topic of the viewer frame: which one it is, its caption and colours in
// the viewer, and the hidden work editor through which stored texts are printed
// or turned into plain text. It works on the frame's widgets; the frame forwards.
#include <QColor>
#include <QString>
#include <string>

namespace topics {
struct TTopicNode;
}
namespace viewer {
class TNvRichEdit;
}

namespace app {

class TImportFrame;

class TTopicPresenter {
public:
    explicit TTopicPresenter(TImportFrame& frame) : frame_(frame) {}

    topics::TTopicNode* ShownTopic() const { return shownTopic_; }
    void ShowTopic(topics::TTopicNode* node);
    void DisplayShownTopic();
    void ClearTopicDisplay();
    void SetTopicCaption(topics::TTopicNode* node);
    QString CaptionText() const;
    QColor TopicColor(topics::TTopicNode* node);
    QString TopicListGetHint(topics::TTopicNode* node);
    void CopyItem();
    void SelectAll();
    void PrintSelectedTopic(bool preview);
    viewer::TNvRichEdit* GetWorkEditor();
    std::string RtfToPlainText(const std::string& rtf);
    std::string GetJumpText(topics::TTopicNode* node);

private:
    TImportFrame& frame_;
    topics::TTopicNode* shownTopic_ = nullptr;
    viewer::TNvRichEdit* workEditor_ = nullptr;  // a child of the viewer panel
};

}  // namespace app
