/*
 * A modal chooser that lists the topics a keyword leads to, with Display and Cancel buttons, whose
 * rows are drawn by a fixed-height delegate. Display starts disabled. A click on a row enables it,
 * and a double-click presses it only when it is enabled. Display ends the dialog with ResultOk and
 * Cancel with ResultCancel. RunFoundTopics runs the dialog modally through exec unless
 * SetFoundTopicsRunner has installed a runner, which then answers in its place.
 */
#include "app/found_topics_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <utility>

namespace app {

namespace {

// Empty by default; while it is empty RunFoundTopics falls back to exec.
TFoundTopicsRunner foundTopicsRunner;

// Fixed rows of 14 pixels: the rectangle filled, the text at its top-left corner,
// blue for an item whose data is 1, and the focus rectangle on the focused item.
class TFoundTopicsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Keeps the base hint's width but forces the height to ItemHeight (14), which
        // setUniformItemSizes relies on.
        return {QStyledItemDelegate::sizeHint(option, index).width(), TFormFoundTopicsOnkeyword::ItemHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        painter->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        QColor text = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
        // Blue wins even over the selected text colour; items without UserRole data convert to 0
        // and keep the palette colours.
        if (index.data(Qt::UserRole).toInt() == 1) text = QColor(0, 0, 255);
        // Saved and restored so the pen and font set here do not carry into the focus rectangle or
        // the next item.
        painter->save();
        painter->setPen(text);
        painter->setFont(option.font);
        painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Copies only the QStyleOption part (rect, state, palette, widget) into the focus
            // option.
            focus.QStyleOption::operator=(option);
            focus.backgroundColor = selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base);
            option.widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
        }
    }
};

}  // namespace

TFoundTopicsRunner SetFoundTopicsRunner(TFoundTopicsRunner runner) {
    // After the swap, runner holds the previous value and is returned, so a caller can put it back
    // later.
    std::swap(foundTopicsRunner, runner);
    return runner;
}

int RunFoundTopics(TFormFoundTopicsOnkeyword& dialog) {
    return foundTopicsRunner ? foundTopicsRunner(dialog) : dialog.exec();
}

TFormFoundTopicsOnkeyword::TFormFoundTopicsOnkeyword(QWidget* owner) : QDialog(owner) {
    setObjectName("FormFoundTopicsOnkeyword");
    setWindowTitle("Found Topics on the Keyword");
    QFont f("Segoe UI");
    f.setPointSize(9);
    setFont(f);
    resize(326, 234);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QWidget(this);
    // The top and bottom strips have fixed heights (57 and 40), and the list takes stretch 1, so
    // resizing goes only to the list.
    top->setFixedHeight(57);
    auto* topLayout = new QVBoxLayout(top);
    Label1 = new QLabel("Click a topic then click Display or double-click", top);
    Label1->setObjectName("Label1");
    lblInvalidTarget = new QLabel("Invalid targets are shown in blue color.", top);
    lblInvalidTarget->setObjectName("lblInvalidTarget");
    QPalette blue = lblInvalidTarget->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    lblInvalidTarget->setPalette(blue);
    lblInvalidTarget->hide();
    topLayout->addWidget(Label1);
    topLayout->addWidget(lblInvalidTarget);
    topLayout->addStretch();
    layout->addWidget(top);

    ListBox = new QListWidget(this);
    ListBox->setObjectName("ListBox");
    ListBox->setUniformItemSizes(true);
    ListBox->setItemDelegate(new TFoundTopicsDelegate(ListBox));
    layout->addWidget(ListBox, 1);

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(40);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->addStretch();
    btDisplay = new QPushButton("&Display", bottom);
    btDisplay->setObjectName("btDisplay");
    // Stays disabled until a row is current; a caller that fills the list sets a current row and
    // enables it itself.
    btDisplay->setEnabled(false);
    // As the default button, Display is what Enter presses.
    btDisplay->setDefault(true);
    btCancel = new QPushButton("&Cancel", bottom);
    btCancel->setObjectName("btCancel");
    bottomLayout->addWidget(btDisplay);
    bottomLayout->addWidget(btCancel);
    layout->addWidget(bottom);

    // The lambdas drop the item argument; the handlers read the current row themselves.
    connect(ListBox, &QListWidget::itemClicked, this, [this] { ListBoxClick(); });
    connect(ListBox, &QListWidget::itemDoubleClicked, this, [this] { ListBoxDblClick(); });
    // exec returns these values; closing the dialog any other way, such as with Escape, gives
    // QDialog::Rejected (0) instead.
    connect(btDisplay, &QPushButton::clicked, this, [this] { done(ResultOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { done(ResultCancel); });
}

// currentRow is -1 when there is no current item, which keeps Display disabled.
void TFormFoundTopicsOnkeyword::ListBoxClick() { btDisplay->setEnabled(ListBox->currentRow() >= 0); }

void TFormFoundTopicsOnkeyword::ListBoxDblClick() {
    // click() emits clicked and so reaches done(ResultOk); a double-click therefore acts exactly
    // as Display does.
    if (btDisplay->isEnabled()) btDisplay->click();
}

}  // namespace app
