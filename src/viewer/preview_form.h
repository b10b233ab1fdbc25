#pragma once
// The print preview window: the recorded pages one or two at a time, zoomed, with
// page buttons, the zoom list and tool, and printing of all or the shown pages.
#include <QDialog>
#include <QWidget>
#include <functional>

#include "viewer/preview_layout.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace viewer {

class TPreviewPrinter;
class TGoPageForm;

// Paints one recorded page scaled to its size (the first or the second shown page).
class TPreviewPaintBox : public QWidget {
    Q_OBJECT
public:
    TPreviewPaintBox(QWidget* parent, std::function<int()> pageIndex, const TPreviewPrinter& pages);
    std::function<void(QMouseEvent*)> onMousePress;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<int()> pageIndex_;
    const TPreviewPrinter& pages_;
};

class TPreviewForm : public QDialog {
    Q_OBJECT
public:
    TPreviewForm(TPreviewPrinter& printer, QWidget* owner = nullptr);
    ~TPreviewForm() override;

    QPushButton *PrevPageBut, *NextPageBut, *PrintBut, *btPrintThis, *CloseBut;
    QComboBox* ZoomBox;
    QToolButton *FitPageBut, *FitWidthBut, *ZoomCursorBut, *OnePageBut, *TwoPageBut;
    QToolButton *FirstPageSpeed, *PrevPageSpeed, *NextPageSpeed, *LastPageSpeed, *PageNumSpeed;
    QLabel *CurPageLabel, *ZoomLabel, *HintLabel;
    QScrollArea* ScrollBox1;
    QWidget* ContainPanel;
    QFrame *PagePanel, *PagePanel2;
    TPreviewPaintBox *PB1, *PB2;

    void SetPage(int index);
    int CurrentPage() const { return current_; }
    double Zoom() const { return zoom_; }
    bool TwoPageView() const;
    void UpdatePageButtons();
    void ScrollBox1Resize();
    void SelectZoom(const QString& choice);
    void ZoomToolClick(QPointF relative, bool zoomIn);
    void PrintAll();
    void PrintThisPage();
    void GoToPageNumber();
    // Tests answer the go-to-page dialog here; unset: it is shown modally.
    std::function<bool(TGoPageForm&)> runGoPage;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Guarded(const std::function<void()>& action);
    void Print(std::pair<int, int> range);

    TPreviewPrinter& printer_;
    int current_ = 0;
    double zoom_ = 1.0;
    bool layingOut_ = false;
};

}  // namespace viewer
