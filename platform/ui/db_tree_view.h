// TDBTreeView: a tree view over a data set whose records carry an id, a
// parent id and a text (the ware-group tree binds GroupCode,
// ParentGroupCode, GroupName). It keeps the tree and the data set's current
// record in step and lets the user add (Insert), rename (in place), edit
// (Space, through the owner's dialog) and delete (Delete) records.
//
// Which node goes where is BuildTree's (db_tree_build.h); this class reads
// the records, shows the nodes and follows the data set.
//
// What a reader must know before changing this:
//  1. Each node carries its record's id (NodeId). While the view builds or
//     writes, its own change handlers do nothing (the updating flag).
//  2. With AutoRebuild every change of the data set's records rebuilds the
//     whole tree, keeping the current record; without it the node of the
//     current record is selected. A scroll only selects the node: the
//     records are the same.
//  3. No rebuild runs while the data set is being edited or inserted into:
//     a build walks the records, and moving would post a half-typed record.
//     Posting brings the rebuild.
//  4. Field checks show warning boxes that begin with the view's object
//     name; ShowBox is the seam tests catch them through.
#pragma once

#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/db_tree_build.h"
#include "platform/ui/message_dialog.h"

namespace db {
class TDataSource;
class TDataSet;
class TField;
}  // namespace db

namespace ui {

enum class TBuildMethod { bmFilter, bmRaw };

class TDBTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TDBTreeView(QWidget* parent = nullptr);
    ~TDBTreeView() override;

    void SetDataSource(db::TDataSource* source);
    db::TDataSource* DataSource() const;
    std::int64_t RootID() const { return rootId_; }
    void SetRootID(std::int64_t id);
    const std::string& IDField() const { return idField_; }
    void SetIDField(const std::string& name);
    const std::string& ParentIDField() const { return parentIdField_; }
    void SetParentIDField(const std::string& name);
    const std::string& DisplayField() const { return displayField_; }
    void SetDisplayField(const std::string& name);
    // Kept for the forms that set it; both build the same tree.
    TBuildMethod BuildMethod() const { return buildMethod_; }
    void SetBuildMethod(TBuildMethod method);
    bool IncludeRoot = true;
    bool AutoRebuild = true;
    bool ReadOnly = false;
    // Sorts every level by text after each build.
    bool SortByText = false;

    std::function<void(bool& allow)> OnEditingNode;
    std::function<void(std::string& caption, std::int64_t& id, bool& allow)> OnInsertingNode;
    std::function<void(bool& allow)> OnDeletingNode;
    std::function<void()> OnEditNode;
    std::function<void()> OnRebuildTree;
    // The warning and error boxes; a message dialog unless replaced.
    std::function<void(MessageKind kind, const std::string& text)> ShowBox;

    void RebuildTree(bool keepPosition, bool selectFirst);
    void UpdateByDataSet();
    QTreeWidgetItem* FindNodeById(std::int64_t id) const;
    void EnsureVisible(QTreeWidgetItem* node);
    // Appends a record under the node (the top when null) and starts
    // editing its text.
    void InsertNew(QTreeWidgetItem* parentNode);
    void EditNode(QTreeWidgetItem* node);
    void DeleteNode(QTreeWidgetItem* node);
    void RecordChanged();
    bool ValidFields();
    bool ValidDataSet() const;

    static std::int64_t NodeId(const QTreeWidgetItem* node);
    // How many builds found records (the benchmark and tests count them).
    int BuildCount() const { return buildCount_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    class Link;
    db::TDataSet* DataSet() const;
    db::TField* Field(const std::string& name) const;
    bool SetIdFieldName(std::string& target, const std::string& other, const std::string& name);
    void Warn(const std::string& text);
    void AddNodes(QTreeWidgetItem* parent, const std::vector<TTreeNodeSpec>& nodes);
    bool LocateId(std::int64_t id);
    void NodeSelected(QTreeWidgetItem* node);
    void TextEdited(QTreeWidgetItem* node);
    std::int64_t LargestId() const;

    std::unique_ptr<Link> link_;
    std::int64_t rootId_ = 0;
    std::string idField_, parentIdField_, displayField_;
    TBuildMethod buildMethod_ = TBuildMethod::bmFilter;
    bool updating_ = false;
    int buildCount_ = 0;
};

}  // namespace ui
