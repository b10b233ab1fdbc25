#pragma once
// The popup topic window: a small window without a frame that shows a referenced
// topic (or a help text) over the viewer. In the transient mode the viewer uses, a
// click on its plain text or anywhere outside it hides it, a click on a link
// follows the link, and no caret or selection shows. It is hidden, never closed,
// and kept for the next use.
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <string>

#include "platform/core/colors.h"

class QAction;
class QLineEdit;
class QMenu;

namespace common {
class TKelmCaptionPanel;
}
namespace viewer {
class TNvRichEdit;
}

namespace app {

class TImportFrame;

class TFormPopupTopic : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 484;
    static constexpr int DesignHeight = 295;
    // A topic stands this far up and left of the point it is shown for.
    static constexpr int TopicOffset = 50;
    // Added to the content's height for the window's client height.
    static constexpr int FitExtraHeight = 12;
    static constexpr int FitMarginX = 100;
    static constexpr int FitMarginY = 200;

    // The frame owns the popup; the popup's links go to its JumpHandler.
    explicit TFormPopupTopic(TImportFrame& owner);
    ~TFormPopupTopic() override;

    void SetTransientMode(bool value);
    bool TransientMode() const { return transientMode_; }
    // Fills and places the popup; the caller shows it. colour: a system colour or
    // an RGB value; the text's background takes it unless it is clWindow. The
    // anchor is not used for the placement in the transient mode.
    void ShowTopic(const std::string& caption, const std::string& text, QWidget* anchor, platform::TColor colour,
                   QPoint point, int zoom, bool helpText);
    void SetZoom(int percent);
    // The text's resize request: the client height follows the requested height,
    // kept inside the work area.
    void FitToContent(const QRect& requested);
    // Shows the popup once pending events are handled (it is visible already and
    // gets a new topic).
    void PostShowTopicPopup();
    // The show that PostShowTopicPopup asks for.
    void ShowTopicPopup();

    common::TKelmCaptionPanel* dragPanel = nullptr;
    QLineEdit* dummyEdit = nullptr;
    QMenu* editPopupMenu = nullptr;
    QAction* Copy1 = nullptr;
    QAction* N1 = nullptr;
    QAction* CloseWindow1 = nullptr;
    QAction* AllowTextSelection1 = nullptr;
    QAction* SelectAll1 = nullptr;
    viewer::TNvRichEdit* topicText = nullptr;

    void Copy1Click();
    void CloseWindow1Click() { hide(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetupEditor();
    bool OwnsWidget(const QWidget* widget) const;
    void TextMouseDown(Qt::MouseButton button);
    void TextMouseMove();
    void TextMouseUp();

    TImportFrame& owner_;
    bool transientMode_ = false;
    bool pressOnLink_ = false;  // the last press on the text hit a link
    bool watchingClicks_ = false;
    int fitGeneration_ = 0;
};

}  // namespace app
