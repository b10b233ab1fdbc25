/*
 * Presents a TNodeTree to Qt views as an item model. Each index carries a node's handle, which the
 * tree turns back into the node on every call. Below a fold anchor, all descendants appear as one
 * flat list of rows. That list is built when first asked for and cached until the tree's structure
 * stamp changes. Folded nodes report no children, and their parent index is the anchor. The tree
 * reports changes through observer calls: a structure change resets the model, and a node change
 * emits dataChanged. Text, editing, renaming, checking and extra roles come from optional
 * callbacks.
 */
#include "topics/topic_tree_model.h"

#include "platform/core/codepage.h"

namespace topics {

// Document text is bytes in the code page; the views work with QString through UTF-8.
QString FromDocumentText(const std::string& bytes) {
    return QString::fromStdString(platform::CodePageToUtf8(bytes));
}

std::string ToDocumentText(const QString& text) { return platform::Utf8ToCodePage(text.toStdString()); }

// Model indexes carry a node's handle whole.
static_assert(sizeof(quintptr) >= sizeof(TNodeHandle));

TNodeTreeModel::TNodeTreeModel(TNodeTree& tree, QObject* parent) : QAbstractItemModel(parent), tree_(tree) {
    tree_.AddObserver(this);
}

TNodeTreeModel::~TNodeTreeModel() { tree_.RemoveObserver(this); }

TTopicNode* TNodeTreeModel::NodeOf(const QModelIndex& index) const {
    // An index of another model gives null, so callers need not check which model it came from.
    if (!index.isValid() || index.model() != this) return nullptr;
    return tree_.FromHandle(static_cast<TNodeHandle>(index.internalId()));
}

const std::vector<TTopicNode*>& TNodeTreeModel::FoldedRows(const TTopicNode* anchor) const {
    // Rows and places are built together, so a structural change clears both at once.
    if (foldStamp_ != tree_.StructureStamp()) {
        folds_.clear();
        foldedPlaces_.clear();
        foldStamp_ = tree_.StructureStamp();
    }
    auto [it, made] = folds_.try_emplace(anchor);
    if (made) {
        // Everything below the anchor, in tree order.
        std::vector<TTopicNode*>& rows = it->second;
        // Preorder walk without recursion: go down to the first child, else climb until a next
        // sibling exists or the anchor is reached. With anchor A over B(C, D) and E, the rows are
        // B, C, D, E at places 0 to 3.
        for (TTopicNode* n = anchor->FirstChild(); n;) {
            foldedPlaces_[n] = {anchor, static_cast<uint32_t>(rows.size())};
            rows.push_back(n);
            if (n->FirstChild()) {
                n = n->FirstChild();
                continue;
            }
            while (!n->NextSibling() && n->Parent() != anchor) n = n->Parent();
            n = n->NextSibling();
        }
    }
    return it->second;
}

std::pair<const TTopicNode*, uint32_t> TNodeTreeModel::FoldedPlace(const TTopicNode* node) const {
    // Cached places are used only while the stamp matches. Otherwise the code climbs to the fold
    // anchor and builds its rows, which records the node's place; it expects a folded node.
    if (foldStamp_ == tree_.StructureStamp())
        if (auto it = foldedPlaces_.find(node); it != foldedPlaces_.end()) return it->second;
    const TTopicNode* anchor = node;
    while (!IsFoldAnchor(anchor)) anchor = anchor->Parent();
    FoldedRows(anchor);
    return foldedPlaces_.at(node);
}

QModelIndex TNodeTreeModel::IndexOf(const TTopicNode* node) const {
    if (!node) return {};
    // A folded node's row is its place in the anchor's flat list, not its sibling index.
    if (IsFolded(node))
        return createIndex(static_cast<int>(FoldedPlace(node).second), 0, static_cast<quintptr>(node->Handle()));
    return createIndex(static_cast<int>(tree_.SiblingIndex(node)), 0, static_cast<quintptr>(node->Handle()));
}

QModelIndex TNodeTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0) return {};
    TTopicNode* n = parent.isValid() ? NodeOf(parent) : nullptr;
    if (parent.isValid() && !n) return {};
    // Folded nodes have no rows of their own; an anchor's rows are its flattened descendants.
    if (n && IsFolded(n)) return {};
    if (n && IsFoldAnchor(n)) {
        const auto& rows = FoldedRows(n);
        if (static_cast<size_t>(row) >= rows.size()) return {};
        return createIndex(row, 0, static_cast<quintptr>(rows[static_cast<size_t>(row)]->Handle()));
    }
    TTopicNode* child = tree_.ChildAt(n, static_cast<uint32_t>(row));
    return child ? createIndex(row, 0, static_cast<quintptr>(child->Handle())) : QModelIndex();
}

QModelIndex TNodeTreeModel::parent(const QModelIndex& child) const {
    TTopicNode* n = NodeOf(child);
    if (!n) return {};
    return IndexOf(IsFolded(n) ? FoldedPlace(n).first : n->Parent());
}

int TNodeTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(tree_.TopCount());
    TTopicNode* n = NodeOf(parent);
    if (!n || IsFolded(n)) return 0;
    // An anchor without children needs no fold built.
    if (IsFoldAnchor(n)) return n->ChildCount() == 0 ? 0 : static_cast<int>(FoldedRows(n).size());
    return static_cast<int>(n->ChildCount());
}

QVariant TNodeTreeModel::data(const QModelIndex& index, int role) const {
    TTopicNode* n = NodeOf(index);
    if (!n) return {};
    switch (role) {
        case Qt::DisplayRole: return displayText ? displayText(n) : QVariant();
        // Falls back to the display text when no edit-text callback is set.
        case Qt::EditRole: return editText ? editText(n) : (displayText ? displayText(n) : QVariant());
        case Qt::CheckStateRole:
            if (n->checkType == TCheckType::None) return {};
            return n->checkState == TCheckState::Checked ? Qt::Checked : Qt::Unchecked;
        default: return extraData ? extraData(n, role) : QVariant();
    }
}

Qt::ItemFlags TNodeTreeModel::flags(const QModelIndex& index) const {
    TTopicNode* n = NodeOf(index);
    if (!n) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // Leaves say so: the view then skips its expansion and child lookups for
    // them when it lays out every row. A node that gains children resets the
    // model, which asks again.
    if (n->ChildCount() == 0 || IsFolded(n)) f |= Qt::ItemNeverHasChildren;
    if (editable && editable(n)) f |= Qt::ItemIsEditable;
    if (n->checkType == TCheckType::CheckBox) f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TNodeTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TTopicNode* n = NodeOf(index);
    if (!n) return false;
    if (role == Qt::CheckStateRole) {
        // Any value other than Qt::Checked unchecks, including partially checked.
        n->checkState = value.toInt() == Qt::Checked ? TCheckState::Checked : TCheckState::Unchecked;
        if (checked) checked(n);
        emit dataChanged(index, index);
        return true;
    }
    // The rename callback decides whether the edit is taken.
    if (role == Qt::EditRole && rename) return rename(n, value.toString());
    return false;
}

void TNodeTreeModel::StructureChanged() {
    // An empty reset pair: the tree has already changed, and views rebuild every row from the
    // model afterwards.
    beginResetModel();
    endResetModel();
    emit structureReset();
}

void TNodeTreeModel::NodeChanged(TTopicNode* node) {
    const QModelIndex i = IndexOf(node);
    emit dataChanged(i, i);
}

void TNodeTreeModel::ScrollRequested(TTopicNode* node) { emit scrollRequested(node->Handle()); }

}  // namespace topics
