/*
 * Builds the print preview dialog over a TPreviewPrinter's recorded pages, with a toolbar, a
 * scrolling page area and a status row. Every zoom, resize or page-mode change goes through
 * ScrollBox1Resize, which passes the window's state to ComputePreviewLayout and applies the
 * resulting sizes, positions, scroll policy and zoom. Page moves go through SetPage, which clamps
 * the index, and then UpdatePageButtons, so the enabled buttons match the new page. Two
 * TPreviewPaintBox widgets paint the current page and, in two-page view, the next one. They read
 * the index through callbacks, so a repaint is all a page change needs. Hover hints reach
 * HintLabel as status tip events.
 */
#include "viewer/preview_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/app_color.h"
#include "platform/core/ui_port.h"
#include "viewer/go_page_form.h"
#include "viewer/preview_printer.h"

// Q_INIT_RESOURCE must run outside any namespace, so this wrapper registers the preview resources
// before the cursor pixmap is loaded.
static void InitPreviewResources() { Q_INIT_RESOURCE(preview); }

namespace viewer {

namespace {

const char* const kPageViewHint =
    "Page View.  With Zoom Tool, left or right click to zoom in/out.  Click && drag with Hand Tool to pan.";

QCursor ZoomCursor() {
    // The ":/" path below resolves only once the resource is registered, so registration comes
    // first.
    InitPreviewResources();
    const QPixmap pixmap(":/viewer/ZOOM_CURSOR");
    // If the pixmap is missing, the plain arrow is used instead of an empty cursor.
    if (pixmap.isNull()) return QCursor(Qt::ArrowCursor);
    return QCursor(pixmap, 12, 12);
}

// Sets both the tool tip and the status tip. The status tip is what event() later shows in
// HintLabel.
void SetHint(QWidget* w, const QString& hint) {
    w->setToolTip(hint);
    w->setStatusTip(hint);
}

}  // namespace

TPreviewPaintBox::TPreviewPaintBox(QWidget* parent, std::function<int()> pageIndex, const TPreviewPrinter& pages)
    : QWidget(parent), pageIndex_(std::move(pageIndex)), pages_(pages) {}

// Paints nothing when the index is out of range. PB2 relies on this: its callback gives -1 in
// one-page view, and past the last page the index is count, so the second panel stays blank.
void TPreviewPaintBox::paintEvent(QPaintEvent*) {
    const int index = pageIndex_();
    if (index < 0 || index >= pages_.PageCount()) return;
    const TPreviewMetrics& m = pages_.Metrics();
    if (m.paper.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scales so one paper pixel maps to the widget's share of the sheet. For example, an
    // 850-pixel-wide paper in a 425-wide box draws at 0.5.
    painter.scale(double(width()) / m.paper.width(), double(height()) / m.paper.height());
    // Pages are recorded in printable-area coordinates, so the origin moves to the printable
    // area's corner on the sheet.
    painter.translate(m.offset);
    PlayPage(painter, pages_.Pages(index));
}

void TPreviewPaintBox::mousePressEvent(QMouseEvent* event) {
    if (onMousePress) onMousePress(event);
}

TPreviewForm::TPreviewForm(TPreviewPrinter& printer, QWidget* owner) : QDialog(owner), printer_(printer) {
    setObjectName("PreviewForm");
    new common::TMyAppColor(this);
    setWindowTitle("Preview Form");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(4, 4, 4, 4);
    auto button = [this, top](const char* name, const QString& caption, const QString& hint) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        SetHint(b, hint);
        top->addWidget(b);
        return b;
    };
    auto speed = [this, top](const char* name, const QString& caption, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(caption);
        b->setAutoRaise(true);
        SetHint(b, hint);
        top->addWidget(b);
        return b;
    };
    PrevPageBut = button("PrevPageBut", "Pre&v", "Move to Previous Page in Document");
    NextPageBut = button("NextPageBut", "&Next", "Advance to Next Page in Document");
    ZoomBox = new QComboBox(this);
    ZoomBox->setObjectName("ZoomBox");
    ZoomBox->addItems(ZoomChoices());
    ZoomBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    top->addWidget(ZoomBox);
    FitPageBut = speed("FitPageBut", "Page", "Fit to Page");
    FitWidthBut = speed("FitWidthBut", "Width", "Fit to Width");
    FitPageBut->setCheckable(true);
    FitWidthBut->setCheckable(true);
    ZoomCursorBut = speed("ZoomCursorBut", "Zoom", "Selects the Zoom Tool to zoom in or out");
    ZoomCursorBut->setCheckable(true);
    ZoomCursorBut->setChecked(true);
    OnePageBut = speed("OnePageBut", "&1", "Display One page at a time");
    TwoPageBut = speed("TwoPageBut", "&2", "Display Two pages side by side");
    OnePageBut->setCheckable(true);
    TwoPageBut->setCheckable(true);
    auto* pageGroup = new QButtonGroup(this);
    pageGroup->addButton(OnePageBut);
    pageGroup->addButton(TwoPageBut);
    OnePageBut->setChecked(true);
    PrintBut = button("PrintBut", "&Print All", "Print the Current Document");
    btPrintThis = button("btPrintThis", "Print &This Page", "Print the Current Document");
    FirstPageSpeed = speed("FirstPageSpeed", "|<", "Go to First Page in Document");
    PrevPageSpeed = speed("PrevPageSpeed", "<", "Move to Previous Page in Document");
    NextPageSpeed = speed("NextPageSpeed", ">", "Advance to Next Page in Document");
    LastPageSpeed = speed("LastPageSpeed", ">|", "Go to Last Page in Document");
    PageNumSpeed = speed("PageNumSpeed", "#", "Go to Page by Page Number");
    top->addStretch(1);
    CloseBut = button("CloseBut", "&Close", "Close the Print Preview window");
    outer->addLayout(top);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setWidgetResizable(false);
    ContainPanel = new QWidget;
    ContainPanel->setObjectName("ContainPanel");
    // The container fills with the palette's Dark colour, so the white page panels stand out
    // against it.
    ContainPanel->setAutoFillBackground(true);
    QPalette shadow = ContainPanel->palette();
    shadow.setColor(QPalette::Window, palette().color(QPalette::Dark));
    ContainPanel->setPalette(shadow);
    auto makePanel = [this](const char* name) {
        auto* panel = new QFrame(ContainPanel);
        panel->setObjectName(name);
        panel->setFrameStyle(QFrame::Box | QFrame::Plain);
        panel->setAutoFillBackground(true);
        QPalette white = panel->palette();
        white.setColor(QPalette::Window, Qt::white);
        panel->setPalette(white);
        return panel;
    };
    PagePanel = makePanel("PagePanel");
    PagePanel2 = makePanel("PagePanel2");
    PagePanel2->hide();
    // PB1 shows the page at current_. PB2, below, shows current_ + 1, but only in two-page view.
    PB1 = new TPreviewPaintBox(PagePanel, [this] { return current_; }, printer_);
    PB1->setObjectName("PB1");
    PB2 = new TPreviewPaintBox(PagePanel2, [this] { return TwoPageView() ? current_ + 1 : -1; }, printer_);
    PB2->setObjectName("PB2");
    const QCursor zoomCursor = ZoomCursor();
    for (TPreviewPaintBox* box : {PB1, PB2}) {
        SetHint(box, kPageViewHint);
        box->setCursor(zoomCursor);
    }
    // Only PB1 answers the zoom tool. The click is passed on as a fraction of the page panel's
    // size, so ZoomToolClick can find the same spot after the panel grows or shrinks.
    PB1->onMousePress = [this](QMouseEvent* event) {
        if (!ZoomCursorBut->isChecked()) return;
        if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
        const QPointF p = event->position();
        ZoomToolClick(QPointF(p.x() / std::max(1, PagePanel->width()), p.y() / std::max(1, PagePanel->height())),
                      event->button() == Qt::LeftButton);
    };
    ScrollBox1->setWidget(ContainPanel);
    // Watching the viewport lets scroll bar changes, which resize the viewport, trigger a new
    // layout.
    ScrollBox1->viewport()->installEventFilter(this);
    outer->addWidget(ScrollBox1, 1);

    auto* bottom = new QHBoxLayout;
    // A width of 0 gives a label that stretches; any other width fixes the label at that width.
    auto panel = [this, bottom](const char* name, const QString& hint, int width) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        SetHint(label, hint);
        if (width > 0) label->setFixedWidth(width);
        bottom->addWidget(label, width > 0 ? 0 : 1);
        return label;
    };
    CurPageLabel = panel("CurPageLabel", "Displays the Current Page of the Document", 120);
    ZoomLabel = panel("ZoomLabel", "Displays the Current Zoom Level (100% = normal)", 80);
    HintLabel = panel("HintLabel", "Displays Help for the object beneath the mouse", 0);
    outer->addLayout(bottom);

    // Each page move clamps through SetPage and then refreshes which page buttons are enabled.
    connect(PrevPageBut, &QPushButton::clicked, this, [this] { SetPage(current_ - 1); UpdatePageButtons(); });
    connect(PrevPageSpeed, &QToolButton::clicked, this, [this] { SetPage(current_ - 1); UpdatePageButtons(); });
    connect(NextPageBut, &QPushButton::clicked, this, [this] { SetPage(current_ + 1); UpdatePageButtons(); });
    connect(NextPageSpeed, &QToolButton::clicked, this, [this] { SetPage(current_ + 1); UpdatePageButtons(); });
    connect(FirstPageSpeed, &QToolButton::clicked, this, [this] { SetPage(0); UpdatePageButtons(); });
    connect(LastPageSpeed, &QToolButton::clicked, this,
            [this] { SetPage(printer_.PageCount() - 1); UpdatePageButtons(); });
    connect(PageNumSpeed, &QToolButton::clicked, this, [this] { GoToPageNumber(); });
    // The second pass lays out again against the viewport size the first pass may have changed by
    // turning the scroll bars on or off.
    connect(ZoomBox, &QComboBox::activated, this, [this] { ScrollBox1Resize(); ScrollBox1Resize(); });
    connect(FitPageBut, &QToolButton::clicked, this, [this] { SelectZoom("Fit To Page"); ScrollBox1Resize(); });
    connect(FitWidthBut, &QToolButton::clicked, this, [this] { SelectZoom("Fit To Width"); ScrollBox1Resize(); });
    // Two-page view is only kept under Fit To Page (see ComputePreviewLayout), so both page-mode
    // buttons switch to it.
    connect(TwoPageBut, &QToolButton::clicked, this, [this] { SelectZoom("Fit To Page"); });
    connect(OnePageBut, &QToolButton::clicked, this, [this] { SelectZoom("Fit To Page"); });
    connect(PrintBut, &QPushButton::clicked, this, [this] { PrintAll(); });
    connect(btPrintThis, &QPushButton::clicked, this, [this] { PrintThisPage(); });
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);

    // Sets the starting state: fit to page, maximized, first page. The maximize resize also
    // triggers another layout through resizeEvent.
    ZoomBox->setCurrentText("Fit To Page");
    setWindowState(windowState() | Qt::WindowMaximized);
    ScrollBox1Resize();
    SetPage(0);
    UpdatePageButtons();
}

TPreviewForm::~TPreviewForm() = default;

bool TPreviewForm::TwoPageView() const { return TwoPageBut->isChecked(); }

// Clamps to 0..count-1, or to 0 when nothing was recorded. For example, asking for index 7 with 5
// pages shows index 4. Both boxes repaint, since each reads current_ through its callback.
void TPreviewForm::SetPage(int index) {
    const int count = printer_.PageCount();
    current_ = std::clamp(index, 0, std::max(0, count - 1));
    CurPageLabel->setText(PageOfText(current_, count));
    PB1->update();
    PB2->update();
}

// With 3 pages on index 2, Next and Last are disabled and Previous and First are enabled.
// Go-to-page needs at least two pages.
void TPreviewForm::UpdatePageButtons() {
    const int count = printer_.PageCount();
    const bool next = count > current_ + 1;
    const bool previous = current_ >= 1;
    NextPageBut->setEnabled(next);
    NextPageSpeed->setEnabled(next);
    LastPageSpeed->setEnabled(next);
    PrevPageBut->setEnabled(previous);
    PrevPageSpeed->setEnabled(previous);
    FirstPageSpeed->setEnabled(previous);
    PageNumSpeed->setEnabled(count > 1);
}

void TPreviewForm::SelectZoom(const QString& choice) {
    ZoomBox->setCurrentText(choice);
    ScrollBox1Resize();
}

void TPreviewForm::ScrollBox1Resize() {
    // Changing the scroll bars resizes the viewport, which lays out again.
    if (layingOut_) return;
    layingOut_ = true;
    // The guard object clears layingOut_ on every exit, including an exception thrown from the
    // layout code.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{layingOut_};
    const TPreviewMetrics& m = printer_.Metrics();
    const QSize client = ScrollBox1->viewport()->size();
    TPreviewLayoutInput in;
    in.choice = ZoomBox->currentText();
    in.currentZoom = zoom_;
    in.twoPage = TwoPageBut->isChecked();
    in.clientWidth = client.width();
    in.clientHeight = client.height();
    in.formPpi = logicalDpiY();
    in.pageWidth = m.paper.width();
    in.pageHeight = m.paper.height();
    in.ppiX = m.ppiX;
    in.ppiY = m.ppiY;
    // The layout reads the zoom list's text. For "Custom" it keeps zoom_ as it is, which is how
    // zoom tool steps survive a relayout.
    const TPreviewLayout l = ComputePreviewLayout(in);
    FitPageBut->setChecked(l.fitPageDown);
    FitWidthBut->setChecked(l.fitWidthDown);
    // When the layout drops two-page view (any zoom other than Fit To Page), the buttons fall back
    // to one page.
    if (!l.twoPage) OnePageBut->setChecked(true);
    const Qt::ScrollBarPolicy policy = l.scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    ScrollBox1->setHorizontalScrollBarPolicy(policy);
    ScrollBox1->setVerticalScrollBarPolicy(policy);
    ContainPanel->resize(l.containerWidth, l.containerHeight);
    PagePanel->setGeometry(l.panelLeft, l.panelTop, l.panelWidth, l.panelHeight);
    // The paint boxes fill their frames' contents rectangles, so the one-pixel box border stays
    // visible.
    PB1->setGeometry(PagePanel->contentsRect());
    PagePanel2->setGeometry(l.panel2Left, l.panelTop, l.panelWidth, l.panelHeight);
    PB2->setGeometry(PagePanel2->contentsRect());
    PagePanel2->setVisible(l.twoPage);
    // zoom_ stores the clamped value that was actually used, so the next Custom layout starts from
    // it.
    zoom_ = l.zoom;
    ZoomLabel->setText(l.zoomLabel);
    PB1->update();
    PB2->update();
}

// Steps the zoom, lays out at that zoom, then scrolls so the clicked point sits at the centre. For
// example, a click at 0.5 of a 300-wide panel, zoomed from 1 to 1.5, gives a 450-wide panel; the
// horizontal bar goes to 225 minus half the scroll box's width.
void TPreviewForm::ZoomToolClick(QPointF relative, bool zoomIn) {
    zoom_ = ZoomToolStep(zoom_, zoomIn);
    // "Custom" makes the layout keep the stepped zoom_ rather than recompute it from a fit choice.
    ZoomBox->setCurrentText("Custom");
    ScrollBox1Resize();
    ScrollBox1->horizontalScrollBar()->setValue(int(PagePanel->width() * relative.x()) - ScrollBox1->width() / 2);
    ScrollBox1->verticalScrollBar()->setValue(int(PagePanel->height() * relative.y()) - ScrollBox1->height() / 2);
}

// Exceptions derived from std::exception are shown as an error message instead of leaving the
// dialog. Any other exception passes through.
void TPreviewForm::Guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        platform::TellError(e.what());
    }
}

void TPreviewForm::Print(std::pair<int, int> range) {
    Guarded([&] { printer_.PrintPages(range.first, range.second); });
}

// Passes 1 to count as the range. PrintPages clamps the range again.
void TPreviewForm::PrintAll() { Print({1, printer_.PageCount()}); }

// For two-page view, see PrintThisPageRange: the pair is printed unless the current page is the
// last one.
void TPreviewForm::PrintThisPage() { Print(PrintThisPageRange(current_, printer_.PageCount(), TwoPageView())); }

void TPreviewForm::GoToPageNumber() {
    TGoPageForm form(this);
    // The spin box is 1-based, and its maximum is at least 1 even when no pages were recorded.
    form.PageNum->setMaximum(std::max(1, printer_.PageCount()));
    form.PageNum->setValue(current_ + 1);
    // runGoPage, when set, answers in place of the modal dialog.
    const bool ok = runGoPage ? runGoPage(form) : form.exec() == QDialog::Accepted;
    if (!ok) return;
    // Converts the 1-based page number back to an index; SetPage clamps it.
    SetPage(form.PageNum->value() - 1);
    UpdatePageButtons();
}

void TPreviewForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    ScrollBox1Resize();
}

bool TPreviewForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ScrollBox1->viewport() && event->type() == QEvent::Resize) ScrollBox1Resize();
    return QDialog::eventFilter(watched, event);
}

bool TPreviewForm::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        // Child widgets raise status tip events when hovered. Returning true shows the tip here
        // instead of passing the event on.
        HintLabel->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

}  // namespace viewer
