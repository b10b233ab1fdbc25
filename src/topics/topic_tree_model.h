#pragma once
// Qt item model over a node tree. Indexes carry node handles, never addresses,
// so an index that outlives its node resolves to nothing instead of a dangling
// pointer (the tree may change while a long operation lets the view repaint).
#include <QAbstractItemModel>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "topics/model/node_tree.h"

namespace topics {

// The view nests this many levels at most. Qt's tree view lays out an expanded
// branch by recursing once per level on the main thread's stack: a chain of
// 100,000 topics overflowed it. Measured with Qt 6.4 (the least stack with which
// Expand All and going to the deepest topic from a collapsed tree still ran:
// 111 KB at 100 levels, 342 KB at 1,000), a nested level costs about 260 bytes,
// so these levels stay far inside the usual 8 MB (about 24 times over).
// A topic below them shows as a row under its ancestor on the last nested level,
// in tree order with the other topics below that ancestor; the tree itself keeps
// every level.
inline constexpr uint32_t kNestedLevels = 1000;

// What a view shows of a topic's name, in bytes: far more than any row or caption
// holds, and no layout of a name of megabytes (the stored name stays whole).
inline constexpr size_t kShownNameLength = 1024;

class TNodeTreeModel : public QAbstractItemModel, public TNodeTreeObserver {
    Q_OBJECT
public:
    explicit TNodeTreeModel(TNodeTree& tree, QObject* parent = nullptr);
    ~TNodeTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override { return 1; }
    // One look at the node (the view asks for every row it lays out).
    bool hasChildren(const QModelIndex& parent = {}) const override { return rowCount(parent) > 0; }
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    TTopicNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TTopicNode* node) const;
    // For a walk that counts rows itself: no lookup of the node's row (a node on
    // the nested levels only).
    QModelIndex IndexAt(int row, const TTopicNode* node) const {
        return createIndex(row, 0, static_cast<quintptr>(node->Handle()));
    }
    // Below the nested levels: shown under its ancestor on the last nested level.
    static bool IsFolded(const TTopicNode* node) { return node->Level() >= kNestedLevels; }
    TNodeTree& Tree() { return tree_; }

    // What each row shows; the owner fills these in.
    std::function<QString(TTopicNode*)> displayText;
    std::function<QString(TTopicNode*)> editText;
    std::function<QVariant(TTopicNode*, int role)> extraData;
    std::function<bool(TTopicNode*, const QString&)> rename;
    std::function<bool(TTopicNode*)> editable;
    std::function<void(TTopicNode*)> checked;

    // TNodeTreeObserver
    void StructureChanged() override;
    void NodeChanged(TTopicNode* node) override;
    void ScrollRequested(TTopicNode* node) override;

signals:
    // After a reset the view puts expansion, hidden rows, selection and focus back.
    void structureReset();
    // The view looks the node up only when it scrolls (an import asks for every
    // topic it makes and scrolls once at its end).
    void scrollRequested(TNodeHandle node);

private:
    static bool IsFoldAnchor(const TTopicNode* node) { return node->Level() + 1 == kNestedLevels; }
    // The folded rows under an ancestor on the last nested level, listed once per
    // structure and each with its place.
    const std::vector<TTopicNode*>& FoldedRows(const TTopicNode* anchor) const;
    std::pair<const TTopicNode*, uint32_t> FoldedPlace(const TTopicNode* node) const;

    TNodeTree& tree_;
    mutable uint64_t foldStamp_ = ~uint64_t{0};
    mutable std::unordered_map<const TTopicNode*, std::vector<TTopicNode*>> folds_;
    mutable std::unordered_map<const TTopicNode*, std::pair<const TTopicNode*, uint32_t>> foldedPlaces_;
};

// Document bytes (Windows-1252) to and from Qt text.
QString FromDocumentText(const std::string& bytes);
std::string ToDocumentText(const QString& text);

}  // namespace topics
