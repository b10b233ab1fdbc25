#pragma once
// Qt item model over a node tree. Indexes carry node handles, never addresses,
// so an index that outlives its node resolves to nothing instead of a dangling
// pointer (the tree may change while a long operation lets the view repaint).
#include <QAbstractItemModel>
#include <functional>

#include "topics/model/node_tree.h"

namespace topics {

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
    // For a walk that counts rows itself: no lookup of the node's row.
    QModelIndex IndexAt(int row, const TTopicNode* node) const {
        return createIndex(row, 0, static_cast<quintptr>(node->Handle()));
    }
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
    void scrollRequested(const QModelIndex& index);

private:
    TNodeTree& tree_;
};

// Document bytes (Windows-1252) to and from Qt text.
QString FromDocumentText(const std::string& bytes);
std::string ToDocumentText(const QString& text);

}  // namespace topics
