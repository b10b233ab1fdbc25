#include "app/popup_topic.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/viewer_frame.h"
#include "common/caption_panel.h"
#include "common/form_placement.h"
#include "common/sys_color.h"
#include "platform/codepage.h"
#include "viewer/my_rich_edit.h"
#include "viewer/nv_rich_edit.h"

namespace app {

namespace {

QColor ToQColor(platform::TColor colour) {
    const uint32_t rgb = common::SysColorToRGB(colour);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

}  // namespace

// No drop shadow is asked for: that is the window manager's (Qt has no portable
// request for one).
TFormPopupTopic::TFormPopupTopic(TImportFrame& owner)
    : QWidget(&owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), owner_(owner) {
    setObjectName("FormPopupTopic");
    setWindowTitle("Topic Popup");
    QFont f("Arial");
    f.setPointSize(8);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(platform::clInfoBk));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(DesignWidth, DesignHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    dragPanel = new common::TKelmCaptionPanel(this);
    dragPanel->setObjectName("dragPanel");
    // A thin edge: the drop shadow that would set the window apart is the window
    // manager's, and there may be none.
    dragPanel->setFrameShape(QFrame::Box);
    dragPanel->setLineWidth(1);
    layout->addWidget(dragPanel);
    auto* panelLayout = new QVBoxLayout(dragPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);

    // Outside the visible area: it holds the focus so that no caret shows.
    dummyEdit = new QLineEdit(dragPanel);
    dummyEdit->setObjectName("dummyEdit");
    dummyEdit->setGeometry(-700, 0, 20, 20);

    editPopupMenu = new QMenu(this);
    editPopupMenu->setObjectName("editPopupMenu");
    Copy1 = editPopupMenu->addAction("&Copy to Clipboard");
    Copy1->setObjectName("Copy1");
    N1 = editPopupMenu->addSeparator();
    CloseWindow1 = editPopupMenu->addAction("Close &Popup");
    CloseWindow1->setObjectName("CloseWindow1");
    AllowTextSelection1 = editPopupMenu->addAction("Allow Text &Selection");
    AllowTextSelection1->setObjectName("AllowTextSelection1");
    AllowTextSelection1->setCheckable(true);
    SelectAll1 = editPopupMenu->addAction("Select &All");
    SelectAll1->setObjectName("SelectAll1");
    connect(Copy1, &QAction::triggered, this, [this] { Copy1Click(); });
    connect(CloseWindow1, &QAction::triggered, this, [this] { CloseWindow1Click(); });

    SetupEditor();
    panelLayout->addWidget(topicText);
    // The height follows the content, however short; without a frame the 12
    // pixels added to the content's height are all the text's, so no scroll bar
    // comes and goes as the height is fitted.
    topicText->setMinimumSize(1, 1);
    topicText->Editor->setMinimumSize(1, 1);
    topicText->Editor->setFrameShape(QFrame::NoFrame);
    connect(AllowTextSelection1, &QAction::toggled, this,
            [this](bool on) { topicText->Editor->SetHideCaret(!on); });
    connect(SelectAll1, &QAction::triggered, this, [this] { topicText->Editor->selectAll(); });
}

TFormPopupTopic::~TFormPopupTopic() {
    if (watchingClicks_) qApp->removeEventFilter(this);
}

void TFormPopupTopic::SetupEditor() {
    topicText = new viewer::TNvRichEdit(dragPanel, true, false, true);
    topicText->setObjectName("topicText");
    topicText->OnLink = [this](viewer::TNvRichEdit* sender, const std::string& command, const std::string& linkText,
                               const std::string& whole, int pos, viewer::TShiftState shift, QPoint point) {
        owner_.JumpHandler(sender, command, linkText, whole, pos, shift, point);
    };
    topicText->OnPlainLink = topicText->OnLink;
    // Without it a click on a link would only place the caret.
    topicText->isLinkOnClick = true;
    topicText->SetReadOnly(true);
    topicText->SetShowHHMLJumps(true);
    topicText->SetShowPlainJumps(!topicText->ShowHHMLJumps());

    viewer::TMyRichEdit* editor = topicText->Editor;
    editor->OnResizeRequest = [this](common::TMyRxCustomRichEdit*, const QRect& requested) { FitToContent(requested); };
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor, &QWidget::customContextMenuRequested, this,
            [this, editor](const QPoint& pos) { editPopupMenu->popup(editor->viewport()->mapToGlobal(pos)); });
    editor->OnMouseDownEx = [this](viewer::TMyRichEdit*, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
        TextMouseDown(button);
    };
    editor->viewport()->installEventFilter(this);
    editor->SetHideCaret(true);
    editor->SetHideSelection(true);
}

void TFormPopupTopic::SetTransientMode(bool value) {
    transientMode_ = value;
    dragPanel->SetDragDisabled(value);
    SelectAll1->setVisible(!value);
    AllowTextSelection1->setVisible(!value);
}

void TFormPopupTopic::ShowTopic(const std::string& caption, const std::string& text, QWidget* /*anchor*/,
                                platform::TColor colour, QPoint point, int zoom, bool helpText) {
    setWindowTitle(platform::FromCodePage(caption));
    // Width and zoom first, so that the text is laid out once, as it will show.
    const int width = common::WorkAreaWidthDiv(this, 3);
    resize(width, height());
    if (!helpText) SetZoom(zoom);
    topicText->SetTopicText(text);
    // clWindow too is set, not skipped: else a topic in the window colour would
    // keep the colour of the topic shown before it.
    QPalette pal = topicText->Editor->palette();
    pal.setColor(QPalette::Base, ToQColor(colour));
    topicText->Editor->setPalette(pal);
    move(helpText ? point : point - QPoint(TopicOffset, TopicOffset));
    common::KeepFormInWorkArea(this, true, false, false, 0, 0);
}

void TFormPopupTopic::SetZoom(int percent) { topicText->SetZoom(percent); }

void TFormPopupTopic::FitToContent(const QRect& requested) {
    const int clientHeight = requested.height() + FitExtraHeight;
    // A text that fits gets no scroll bar, one that is cut gets one: decided here,
    // so that no scroll bar comes and goes (changing the text's width) as the
    // height follows the text. A new width lays the text out again, and the fit
    // made for that newer size stands.
    const int generation = ++fitGeneration_;
    const Qt::ScrollBarPolicy policy =
        clientHeight > common::RectHeight(common::GetFormWorkArea(this, true)) ? Qt::ScrollBarAsNeeded
                                                                                : Qt::ScrollBarAlwaysOff;
    if (topicText->Editor->verticalScrollBarPolicy() != policy) topicText->Editor->setVerticalScrollBarPolicy(policy);
    if (generation != fitGeneration_) return;
    if (clientHeight != height()) resize(width(), clientHeight);
    common::KeepFormInWorkArea(this, true, false, true, FitMarginX, FitMarginY);
}

void TFormPopupTopic::PostShowTopicPopup() {
    QMetaObject::invokeMethod(this, [this] { ShowTopicPopup(); }, Qt::QueuedConnection);
}

void TFormPopupTopic::ShowTopicPopup() {
    show();
    raise();
}

void TFormPopupTopic::Copy1Click() {
    viewer::TMyRichEdit* editor = topicText->Editor;
    editor->setUpdatesEnabled(false);
    editor->selectAll();
    topicText->CopyToClipboard();
    editor->setUpdatesEnabled(true);
    CloseWindow1Click();
}

// ---------------------------------------------------------------- transient-mode events

void TFormPopupTopic::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!transientMode_) return;
    topicText->Editor->SetHideCaret(true);
    dummyEdit->setFocus();
    // Without a window manager nothing moves the focus away on a click elsewhere:
    // the application's clicks are watched while the popup shows.
    if (!watchingClicks_) {
        qApp->installEventFilter(this);
        watchingClicks_ = true;
    }
}

void TFormPopupTopic::hideEvent(QHideEvent* event) {
    if (watchingClicks_) {
        qApp->removeEventFilter(this);
        watchingClicks_ = false;
    }
    QWidget::hideEvent(event);
}

void TFormPopupTopic::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Another window became active: the popup goes.
    if (event->type() == QEvent::ActivationChange && transientMode_ && isVisible() && !isActiveWindow() &&
        QApplication::activeWindow() && !OwnsWidget(QApplication::activeWindow()))
        hide();
}

bool TFormPopupTopic::OwnsWidget(const QWidget* widget) const {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == this) return true;
    return false;
}

bool TFormPopupTopic::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == topicText->Editor->viewport()) {
        if (type == QEvent::MouseButtonPress) {
            // A hit test, not the cursor's shape, tells a link.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            viewer::TMyRichEdit* editor = topicText->Editor;
            pressOnLink_ = editor->LinkRunAt(editor->CharIndexAt(mouse->position().toPoint())).kind !=
                           common::TLinkKind::None;
        } else if (type == QEvent::MouseMove && transientMode_) {
            TextMouseMove();
        } else if (type == QEvent::MouseButtonRelease && transientMode_) {
            TextMouseUp();
        }
        return false;
    }
    if (watchingClicks_ && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && !OwnsWidget(widget)) hide();
    }
    return false;
}

void TFormPopupTopic::TextMouseDown(Qt::MouseButton button) {
    if (transientMode_ && button == Qt::LeftButton && !pressOnLink_) hide();
}

void TFormPopupTopic::TextMouseMove() {
    viewer::TMyRichEdit* editor = topicText->Editor;
    if (editor->HideCaret() && editor->SelLength() != 0) editor->SetSelLength(0);
}

void TFormPopupTopic::TextMouseUp() {
    if (isVisible() && topicText->Editor->SelLength() == 0) dummyEdit->setFocus();
}

}  // namespace app
