/*
 * Shows a TVTTopicList as an editable, draggable Qt tree. The constructor fills the model's
 * callbacks (text, editability, rename, icons, colours) from the list, and hooks view signals so
 * that expansion, selection and focus are written back onto the list's nodes. It also gives the
 * list callbacks that start editing, recolour the view and re-indent it. After every structure
 * reset, ApplyStates walks the tree and replays each node's stored state into the view; the
 * applying_ flag stops the view's own signals from echoing that state back. Clipboard and drag
 * data carry the process id, the tree id and node handles as text, and SourceFromMime resolves
 * them back to live nodes.
 */
#include "topics/topic_tree_view.h"

#include <unistd.h>

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QPainter>
#include <QSignalBlocker>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QStyledItemDelegate>
#include <QTimer>
#include <vector>

#include "common/core/colour_utils.h"
#include "common/core/text_utils.h"
#include "common/sys_color.h"
#include "platform/core/colors.h"
#include "platform/core/exception.h"
#include "platform/core/ui_port.h"

namespace topics {

namespace {

// The colour packs red in its low byte, green in the next and blue in the third, so 0x0000FF gives
// pure red; the top byte is dropped here, so callers filter it first.
QColor ToQColor(int32_t colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// Each colour below is set in all three groups, so a row looks the same whether the window is
// active, inactive or disabled.
constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// The in-place editor: F4 types today's date, F5 the date and time, each with a blank.
class TopicNameDelegate : public QStyledItemDelegate {
public:
    TopicNameDelegate(const TVTTopicList& list, QObject* parent) : QStyledItemDelegate(parent), list_(list) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Installing the delegate as the editor's event filter is what routes the editor's keys to
        // eventFilter below; the const_cast is needed only because createEditor is const. A
        // maxEditLength of zero or less leaves Qt's default limit.
        editor->installEventFilter(const_cast<TopicNameDelegate*>(this));
        // Older-format names are at most 255 characters.
        if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && list_.maxEditLength > 0)
            edit->setMaxLength(list_.maxEditLength);
        return editor;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* edit = qobject_cast<QLineEdit*>(object);
            const int key = static_cast<QKeyEvent*>(event)->key();
            // F4 inserts the date and F5 the date and time, in the locale's short format, at the
            // cursor. Returning true consumes the key; every other key goes to the base filter,
            // which commits or cancels the edit.
            if (edit && (key == Qt::Key_F4 || key == Qt::Key_F5)) {
                const QLocale locale;
                const QString stamp = key == Qt::Key_F4
                                          ? locale.toString(QDate::currentDate(), QLocale::ShortFormat)
                                          : locale.toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
                edit->insert(stamp + QLatin1Char(' '));
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    const TVTTopicList& list_;
};

}  // namespace

// The model callbacks are filled in before setModel, so the view's first questions find them set.
TTopicTreeView::TTopicTreeView(TVTTopicList& list, QWidget* parent)
    : TTreeViewBase(parent), list_(list), model_(new TNodeTreeModel(list.Tree(), this)) {
    model_->displayText = [this](TTopicNode* n) {
        return FromDocumentText(list_.GetDisplayText(n, false, kShownNameLength));
    };
    model_->editText = [this](TTopicNode* n) { return FromDocumentText(list_.GetTopicName(n)); };
    // Asked anew for every row, so a list that turns read-only stops in-place editing at once.
    model_->editable = [this](TTopicNode*) { return list_.Active() && !list_.IsReadOnly(); };
    // Errors are shown to the user instead of being thrown through Qt's event handling; true is
    // returned even then.
    model_->rename = [this](TTopicNode* n, const QString& text) {
        try {
            list_.TopicRenamed(n, ToDocumentText(text));
        } catch (const std::exception& e) {
            platform::TellError(e.what());
        }
        return true;
    };
    model_->extraData = [this](TTopicNode* n, int role) -> QVariant {
        if (role == Qt::DecorationRole) return NodeIcon(n);
        if (role == Qt::ToolTipRole) return OnGetHint ? QVariant(OnGetHint(n)) : QVariant();
        // Only the background and foreground roles read the node's colour; any other role gets an
        // empty value and keeps the view's default.
        if (role != Qt::BackgroundRole && role != Qt::ForegroundRole) return {};
        int32_t colour = platform::clNone;
        try {
            colour = list_.NodeColor(n);
        } catch (const std::exception&) {
            return {};
        }
        // With no colour, or with any bit set in the top byte, the value is not used as RGB and
        // the row keeps its palette. Otherwise the text colour is the contrast colour of that
        // background.
        if (colour == platform::clNone || (static_cast<uint32_t>(colour) & 0xFF000000u) != 0) return {};
        if (role == Qt::BackgroundRole) return ToQColor(colour);
        return ToQColor(static_cast<int32_t>(common::ContrastTextColor(static_cast<uint32_t>(colour))));
    };
    // A check change only marks the list as having changed checks.
    model_->checked = [this](TTopicNode*) { list_.checksChanged = true; };
    setModel(model_);
    setItemDelegate(new TopicNameDelegate(list_, this));
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    SetUpSidewaysScrolling();

    // Every model reset puts the list's stored states back into the view.
    connect(model_, &TNodeTreeModel::structureReset, this, &TTopicTreeView::ApplyStates);
    // A scroll request is skipped while the list is busy. The handle is resolved only when the
    // request arrives, so a node deleted in between is simply ignored.
    connect(model_, &TNodeTreeModel::scrollRequested, this, [this](TNodeHandle h) {
        if (list_.BusyCount() != 0) return;
        if (TTopicNode* n = list_.Tree().FromHandle(h)) scrollTo(model_->IndexOf(n));
    });
    // The node's expansion is recorded, except while ApplyStates is replaying it.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        if (TTopicNode* n = model_->NodeOf(i); n && !applying_) n->expanded = true;
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        if (TTopicNode* n = model_->NodeOf(i); n && !applying_) n->expanded = false;
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SyncSelection(); });
    // The current row becomes the tree's focused node, except during ApplyStates.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        if (!applying_) list_.Tree().SetFocusedNode(model_->NodeOf(i));
    });

    OnKeyAction = [this](QKeyEvent* event) { return KeyAction(event); };
    // Editing is deferred by a zero timer until control is back in the event loop. The handle is
    // captured rather than the pointer, so a node removed by then is skipped.
    list_.OnReEditRequested = [this](TTopicNode* n) {
        const TNodeHandle h = n->Handle();
        QTimer::singleShot(0, this, [this, h] {
            if (TTopicNode* node = list_.Tree().FromHandle(h)) {
                const QModelIndex i = model_->IndexOf(node);
                setCurrentIndex(i);
                edit(i);
            }
        });
    };
    list_.OnListColorChanged = [this] { ApplyListColor(); };
    ApplyListColor();
    // AllEditTriggers lets the list start editing whatever the view's own triggers are; the result
    // tells whether an editor opened.
    list_.OnStartEditing = [this](TTopicNode* n) {
        const QModelIndex i = model_->IndexOf(n);
        setCurrentIndex(i);
        return edit(i, QAbstractItemView::AllEditTriggers, nullptr);
    };
    // The indent is worked out after the tree's own structure notification (while a
    // document loads, after the last one) and only once the count is told, so the
    // view takes it when control is back in the event loop.
    list_.OnUpdateTopicsCount = [this, next = std::move(list_.OnUpdateTopicsCount)](uint32_t count) {
        QMetaObject::invokeMethod(this, &TTopicTreeView::ApplyIndent, Qt::QueuedConnection);
        if (next) next(count);
    };
    // The model was built over an already filled tree, so its current states are applied at once.
    ApplyStates();
}

// These callbacks capture this; the list outlives the view, so they are cleared to keep it from
// calling into a deleted view.
TTopicTreeView::~TTopicTreeView() {
    list_.OnReEditRequested = nullptr;
    list_.OnStartEditing = nullptr;
    list_.OnUpdateTopicsCount = nullptr;
    list_.OnListColorChanged = nullptr;
}

// A selected row of a tree without the focus, its branch area too, takes the list's
// unfocused selection colour, with text that reads on it.
void TTopicTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (hasFocus()) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // A copy of the option gets the list's unfocused selection colour in every group, so only rows
    // painted without focus change.
    QStyleOptionViewItem unfocused(option);
    const uint32_t rgb = common::SysColorToRGB(list_.unfocusedSelectionColor);
    const QColor text = ToQColor(static_cast<int32_t>(common::ContrastTextColor(rgb)));
    for (QPalette::ColorGroup group : kGroups) {
        unfocused.palette.setColor(group, QPalette::Highlight, ToQColor(static_cast<int32_t>(rgb)));
        unfocused.palette.setColor(group, QPalette::HighlightedText, text);
    }
    QTreeView::drawRow(painter, unfocused, index);
}

void TTopicTreeView::ApplyListColor() {
    const QColor colour = ToQColor(static_cast<int32_t>(common::SysColorToRGB(list_.listColor)));
    QPalette p = palette();
    // Base is the row background, so the whole list area takes the list colour.
    for (QPalette::ColorGroup group : kGroups) p.setColor(group, QPalette::Base, colour);
    setPalette(p);
}

void TTopicTreeView::ApplyIndent() {
    setIndentation(list_.indent);
    // An indent of zero also hides the expand marks of top-level rows.
    setRootIsDecorated(list_.indent != 0);
}

void TTopicTreeView::ApplyStates() {
    // While this is true, the view's signals do not write back to the nodes, SyncSelection does
    // nothing, and FitColumn does not measure.
    applying_ = true;
    ApplyIndent();
    TNodeTree& tree = list_.Tree();
    const TTopicNode* focusedNode = tree.FocusedNode();
    QItemSelection selection;
    QModelIndex focused;
    // One walk in tree order that counts rows as it goes. It follows a model reset
    // (or the model's setting), after which no row is hidden or expanded, so only
    // the nodes that differ from that are passed to the view.
    struct Level {
        QModelIndex parent;
        int row;
    };
    std::vector<Level> path;
    QModelIndex parent;
    int row = 0;
    // The path stack keeps the parent index and row to resume at on the way back up. Example: top
    // node A with children B and C: A is row 0 under the root; the walk descends, pushing {root,
    // 0}; B is row 0 under A and C row 1; C has no next sibling, so the walk pops back to A (row
    // 0), and A's next sibling, if any, becomes row 1.
    for (TTopicNode* n = tree.GetFirstTop(); n;) {
        const bool folded = TNodeTreeModel::IsFolded(n);
        // A folded node's row under its ancestor is not its count among siblings, so its index is
        // looked up. A nested node uses the counted row.
        const QModelIndex index = folded ? model_->IndexOf(n) : model_->IndexAt(row, n);
        // A folded row is hidden under the parent it is shown under, which is its index's parent,
        // not the walk's parent.
        if (!n->visible) setRowHidden(index.row(), folded ? index.parent() : parent, true);
        // Folded rows are never expanded, since they have no nested children in the view.
        if (n->expanded && !folded) setExpanded(index, true);
        if (n->selected) selection.select(index, index);
        if (n == focusedNode) focused = index;
        if (TTopicNode* child = n->FirstChild()) {
            path.push_back({parent, row});
            parent = index;
            row = 0;
            n = child;
            continue;
        }
        // The walk climbs until it reaches a node with a next sibling, or the top level, where the
        // next sibling ends the walk when there is none.
        while (!n->NextSibling() && !path.empty()) {
            n = n->Parent();
            parent = path.back().parent;
            row = path.back().row;
            path.pop_back();
        }
        n = n->NextSibling();
        ++row;
    }
    // ClearAndSelect drops whatever the view had selected. NoUpdate sets the current row without
    // touching that selection.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (focused.isValid()) selectionModel()->setCurrentIndex(focused, QItemSelectionModel::NoUpdate);
    applying_ = false;
    // An empty font name keeps the current font, and a size of zero or less keeps the size. The
    // font is set only when it actually differs.
    if (!list_.fontName.empty()) {
        QFont f = font();
        f.setFamily(FromDocumentText(list_.fontName));
        if (list_.fontSize > 0) f.setPointSize(list_.fontSize);
        if (f != font()) {
            // The header would tell of its new size at once, and the view would lay
            // out every row for it; the reset has one layout coming anyway, which
            // takes the new font and fits the header and the column.
            const QSignalBlocker quiet(header());
            setFont(f);
        }
    }
}

void TTopicTreeView::SetNodeExpanded(TTopicNode* node, bool expand) {
    const QModelIndex index = model_->IndexOf(node);
    // A row the model marks as never having children is skipped before the view looks it up.
    if (index.flags() & Qt::ItemNeverHasChildren) return;
    setExpanded(index, expand);
}

QVariant TTopicTreeView::Image(int index) const {
    // An index outside the images, such as the -1 left when OnNeedImageIndex gives nothing, shows
    // no icon.
    if (index < 0 || static_cast<size_t>(index) >= images_.size()) return {};
    return images_[static_cast<size_t>(index)];
}

// A node shows the image of its index; a link topic shows its target file's icon
// with a link arrow instead, looked up once (imageIndex above 0), or the link
// image for good when there is none (-1).
QVariant TTopicTreeView::NodeIcon(TTopicNode* n) {
    // imageIndex 0 means not looked up yet, a value from 1 up to the icon count is a 1-based place
    // in icons_, and any other value shows image 2.
    if (n->imageIndex > 0 && static_cast<size_t>(n->imageIndex) <= icons_.size())
        return icons_[static_cast<size_t>(n->imageIndex) - 1];
    if (n->imageIndex != 0) return Image(2);
    int index = -1;
    if (list_.OnNeedImageIndex) list_.OnNeedImageIndex(n, index);
    // Only image 2 with a jump-text callback leads to a file lookup. Other images keep imageIndex
    // 0, so they are asked for on every paint.
    if (index != 2 || !list_.onNeedJumpText) return Image(index);
    std::string target;
    try {
        target = list_.onNeedJumpText(n);
    } catch (const platform::Exception&) {
        // Painting goes on; choosing the topic tells why its text cannot be read.
        n->imageIndex = -1;
        return Image(2);
    }
    // An empty target is not cached, so it is asked for again on the next paint.
    if (target.empty()) return Image(2);
    // Targets with this scheme, in any letter case, are not looked up as files.
    if (common::AsciiStartsWithNoCase(target, "varnook://")) return Image(2);
    // Only the text before "::" is taken as the path: "C:\notes.txt::Intro" gives "C:\notes.txt".
    if (const size_t sep = target.find("::"); sep != std::string::npos) target.resize(sep);
    const QFileInfo info(FromDocumentText(target));
    const QIcon icon = info.exists() ? QFileIconProvider().icon(info) : QIcon();
    // A missing file, or a file without an icon, is cached as -1, so it is never looked up again.
    if (icon.isNull()) {
        n->imageIndex = -1;
        return Image(2);
    }
    // Three strokes at the lower left of the 16 by 16 icon draw the link arrow: a shaft from
    // (2,14) to (7,9) and a head along the top and right edges.
    QPixmap pixmap = icon.pixmap(16, 16);
    QPainter painter(&pixmap);
    painter.setPen(QPen(Qt::black, 1.5));
    painter.drawLine(QPointF(2, 14), QPointF(7, 9));
    painter.drawLine(QPointF(4, 9), QPointF(7, 9));
    painter.drawLine(QPointF(7, 9), QPointF(7, 12));
    painter.end();
    icons_.emplace_back(pixmap);
    // The new icon's 1-based place is its count after appending, which keeps it matching the rule
    // above.
    n->imageIndex = static_cast<int32_t>(icons_.size());
    return icons_.back();
}

void TTopicTreeView::keyboardSearch(const QString& search) {
    // Typed text jumps only to nodes the tree shows that match the list's incremental search.
    GoToTyped(search, *model_, [this](TTopicNode* n, const std::string& typed) {
        return list_.Tree().IsShown(n) && list_.MatchesIncrementalSearch(n, typed);
    });
}

void TTopicTreeView::SyncSelection() {
    // The list's whole selection is rebuilt from the view's, except during ApplyStates, which
    // copies the other way.
    if (applying_) return;
    TNodeTree& tree = list_.Tree();
    tree.ClearSelection();
    for (const QModelIndex& i : selectionModel()->selectedIndexes())
        if (TTopicNode* n = model_->NodeOf(i)) tree.SetSelected(n, true);
}

void TTopicTreeView::keyPressEvent(QKeyEvent* event) {
    // Keys reach OnKeyAction only outside name editing; when it is unset or returns false, Qt's
    // default handling runs.
    if (state() != QAbstractItemView::EditingState && OnKeyAction && OnKeyAction(event)) return;
    QTreeView::keyPressEvent(event);
}

bool TTopicTreeView::KeyAction(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Insert:
            try {
                // Insert, Enter and Delete are consumed even when the call fails or no handler is
                // set.
                list_.NewTopic(false);
            } catch (const std::exception& e) {
                platform::TellError(e.what());
            }
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (OnEnter) OnEnter();
            return true;
        case Qt::Key_Delete:
            if (list_.OnDeleteTopics) list_.OnDeleteTopics(list_);
            return true;
        default: return false;
    }
}

QMimeData* TTopicTreeView::MimeForSelection(bool forClipboard) const {
    auto* mime = new QMimeData;
    // The handle data is "pid treeId handle handle ...", for example "4321 7 15 16". The caller
    // owns the returned QMimeData.
    QByteArray handles = QByteArray::number(static_cast<qlonglong>(::getpid())) + ' ' +
                         QByteArray::number(static_cast<qulonglong>(list_.Tree().TreeId()));
    std::string names;
    for (TTopicNode* n : list_.Tree().SelectedNodes()) {
        handles += ' ' + QByteArray::number(static_cast<qulonglong>(n->Handle()));
        names += const_cast<TVTTopicList&>(list_).GetTopicName(n) + "\r\n";
    }
    mime->setData(TopicHandlesMimeType, handles);
    std::string rtf, text;
    // byDefault is true without a callback, or when the callback asks for the default. The
    // clipboard then gets the names, one per line with CRLF. A drag gets the names only without
    // any callback; otherwise it gets the callback's text and RTF, each only when not empty.
    const bool byDefault = !OnGetTextSelected || OnGetTextSelected(forClipboard, rtf, text);
    if (byDefault && (forClipboard || !OnGetTextSelected)) {
        mime->setText(FromDocumentText(names));
    } else {
        if (!text.empty()) mime->setText(FromDocumentText(text));
        if (!rtf.empty()) mime->setData("text/rtf", QByteArray::fromStdString(rtf));
    }
    return mime;
}

TVTTopicList* TTopicTreeView::SourceFromMime(const QMimeData* data, std::vector<TTopicNode*>& nodes) {
    nodes.clear();
    if (!data || !data->hasFormat(TopicHandlesMimeType)) return nullptr;
    const QList<QByteArray> parts = data->data(TopicHandlesMimeType).split(' ');
    if (parts.size() < 2) return nullptr;
    bool ok = false;
    // Data from another process is rejected, because its handles belong to trees of that process.
    if (parts[0].toLongLong(&ok) != static_cast<qlonglong>(::getpid()) || !ok) return nullptr;
    const qulonglong treeId = parts[1].toULongLong(&ok);
    TVTTopicList* source = ok ? TVTTopicList::FromTreeId(treeId) : nullptr;
    if (!source) return nullptr;
    // Handles that do not parse, or no longer resolve, are skipped: "4321 7 15 x 16" with node 15
    // deleted gives just 16. When no node is left, the data counts as not ours.
    for (qsizetype i = 2; i < parts.size(); ++i) {
        const qulonglong h = parts[i].toULongLong(&ok);
        if (!ok) continue;
        if (TTopicNode* n = source->Tree().FromHandle(static_cast<TNodeHandle>(h))) nodes.push_back(n);
    }
    return nodes.empty() ? nullptr : source;
}

std::vector<TTopicNode*> TTopicTreeView::NodesFromMime(const QMimeData* data) const {
    std::vector<TTopicNode*> nodes;
    // Nodes from another list, even of this process, give an empty result.
    if (SourceFromMime(data, nodes) != &list_) nodes.clear();
    return nodes;
}

// The clipboard takes ownership of the data.
void TTopicTreeView::CopySelection() { QApplication::clipboard()->setMimeData(MimeForSelection(true)); }

// The requested actions are ignored; the drag offers move and copy, with move as the default.
// Nothing starts without a selection.
void TTopicTreeView::startDrag(Qt::DropActions) {
    if (list_.Tree().SelectedCount() == 0) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(MimeForSelection(false));
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void TTopicTreeView::dragEnterEvent(QDragEnterEvent* event) {
    std::vector<TTopicNode*> nodes;
    // A drag is accepted only when its data resolves to live nodes and this list can be changed.
    if (SourceFromMime(event->mimeData(), nodes) && !list_.IsReadOnly()) event->acceptProposedAction();
    else event->ignore();
}

void TTopicTreeView::dragMoveEvent(QDragMoveEvent* event) {
    // The base call places the drop indicator; the acceptance below then replaces its decision.
    QTreeView::dragMoveEvent(event);
    std::vector<TTopicNode*> nodes;
    if (SourceFromMime(event->mimeData(), nodes) && !list_.IsReadOnly()) event->acceptProposedAction();
    else event->ignore();
}

void TTopicTreeView::dropEvent(QDropEvent* event) {
    std::vector<TTopicNode*> nodes;
    TVTTopicList* source = SourceFromMime(event->mimeData(), nodes);
    if (!source) {
        event->ignore();
        return;
    }
    TTopicNode* target = model_->NodeOf(indexAt(event->position().toPoint()));
    // A drop on a row attaches as its last child, and above or below it as its sibling. A drop on
    // empty viewport has no target.
    TAttachMode mode = TAttachMode::LastChild;
    switch (dropIndicatorPosition()) {
        case QAbstractItemView::AboveItem: mode = TAttachMode::Before; break;
        case QAbstractItemView::BelowItem: mode = TAttachMode::After; break;
        case QAbstractItemView::OnViewport:
            target = nullptr;
            mode = TAttachMode::LastChild;
            break;
        default: break;
    }
    try {
        // Within the same list the nodes move; from another list they are copied. Errors are
        // shown, and the drop is accepted anyway.
        if (source == &list_) list_.MoveTopicNodes(nodes, target, mode);
        else list_.CopyTopicsFrom(*source, nodes, target, mode);
    } catch (const std::exception& e) {
        platform::TellError(e.what());
    }
    event->acceptProposedAction();
}

}  // namespace topics
