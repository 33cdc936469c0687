#include "platform/ui/db_tree_view.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/text.h"
#include "platform/ui/db_grid_logic.h"

namespace ui {

namespace {

constexpr int kIdRole = Qt::UserRole;

bool SameName(const std::string& a, const std::string& b)
{
    return rtl::text::CompareText(a, b) == 0;
}

}  // namespace

class TDBTreeView::Link final : public db::TDataLink {
public:
    explicit Link(TDBTreeView& view) : view_(view) {}

protected:
    void ActiveChanged() override
    {
        if (Active())
            view_.RebuildTree(false, true);
        else
            view_.clear();
    }
    void DataSetScrolled(int) override
    {
        if (!view_.updating_)
            view_.UpdateByDataSet();
    }
    void RecordChanged(db::TField*) override { view_.RecordChanged(); }

private:
    TDBTreeView& view_;
};

TDBTreeView::TDBTreeView(QWidget* parent) : QTreeWidget(parent), link_(std::make_unique<Link>(*this))
{
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    ShowBox = [](MessageKind kind, const std::string& text) {
        MessageDialogSpec spec;
        spec.kind = kind;
        spec.message = text;
        spec.buttons = {"OK"};
        ShowMessageDialog(spec);
    };
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { NodeSelected(node); });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node) { TextEdited(node); });
}

TDBTreeView::~TDBTreeView() { link_->SetDataSource(nullptr); }

void TDBTreeView::SetDataSource(db::TDataSource* source)
{
    // A link becoming active builds through ActiveChanged; one that was
    // active already (another open data set) builds here.
    const bool wasActive = link_->Active();
    link_->SetDataSource(source);
    if (wasActive && ValidDataSet())
        RebuildTree(false, true);
    else if (!ValidDataSet())
        clear();
}

db::TDataSource* TDBTreeView::DataSource() const { return link_->DataSource(); }

db::TDataSet* TDBTreeView::DataSet() const { return link_->DataSet(); }

bool TDBTreeView::ValidDataSet() const
{
    db::TDataSet* ds = DataSet();
    return ds && ds->Active();
}

db::TField* TDBTreeView::Field(const std::string& name) const
{
    db::TDataSet* ds = DataSet();
    return ds && ds->Active() && !name.empty() ? ds->FindField(name) : nullptr;
}

std::int64_t TDBTreeView::NodeId(const QTreeWidgetItem* node)
{
    return node ? node->data(0, kIdRole).toLongLong() : 0;
}

void TDBTreeView::Warn(const std::string& text)
{
    if (ShowBox)
        ShowBox(MessageKind::Warning, objectName().toStdString() + text);
}

void TDBTreeView::SetRootID(std::int64_t id)
{
    rootId_ = id;
    if (ValidDataSet())
        RebuildTree(false, true);
}

bool TDBTreeView::SetIdFieldName(std::string& target, const std::string& other, const std::string& name)
{
    if (ValidDataSet() && !name.empty()) {
        db::TField* f = DataSet()->FindField(name);
        if (f && !IsIntegerField(f)) {
            Warn(": Incorrect field type");
            return false;
        }
        if (SameName(name, other)) {
            Warn(": IDField and ParendIDField cann't refer to the same field!");
            return false;
        }
    }
    target = name;
    if (ValidDataSet())
        RebuildTree(false, true);
    return true;
}

void TDBTreeView::SetIDField(const std::string& name) { SetIdFieldName(idField_, parentIdField_, name); }

void TDBTreeView::SetParentIDField(const std::string& name) { SetIdFieldName(parentIdField_, idField_, name); }

void TDBTreeView::SetDisplayField(const std::string& name)
{
    displayField_ = name;
    if (ValidDataSet())
        RebuildTree(true, true);
}

void TDBTreeView::SetBuildMethod(TBuildMethod method)
{
    buildMethod_ = method;
    if (ValidDataSet())
        RebuildTree(true, true);
}

bool TDBTreeView::ValidFields()
{
    if (!ValidDataSet())
        return false;
    // A view still being set up (no field named yet) is not misconfigured.
    if (idField_.empty() && parentIdField_.empty() && displayField_.empty())
        return false;
    if (!IsIntegerField(Field(idField_))) {
        Warn(": IDField not defined or of incorrect type");
        return false;
    }
    if (!IsIntegerField(Field(parentIdField_))) {
        Warn(": ParentIDField not defined or of incorrect type");
        return false;
    }
    if (!Field(displayField_)) {
        Warn(": DisplayField not defined");
        return false;
    }
    if (SameName(idField_, parentIdField_)) {
        Warn(": IDField and ParendIDField cann't refer to the same field!");
        return false;
    }
    return true;
}

void TDBTreeView::AddNodes(QTreeWidgetItem* parent, const std::vector<TTreeNodeSpec>& nodes)
{
    for (const TTreeNodeSpec& n : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(0, QString::fromStdString(n.text));
        item->setData(0, kIdRole, static_cast<qlonglong>(n.id));
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        AddNodes(item, n.children);
    }
}

void TDBTreeView::RebuildTree(bool keepPosition, bool selectFirst)
{
    if (updating_ || !ValidFields())
        return;
    db::TDataSet* ds = DataSet();
    updating_ = true;
    ds->DisableControls();
    bool hasPosition = keepPosition;
    std::int64_t position = rootId_;
    if (keepPosition && topLevelItemCount() > 0 && !ds->IsEmpty())
        position = Field(idField_)->AsLargeInt();
    bool found = false;
    try {
        setUpdatesEnabled(false);
        clear();
        if (!ds->IsEmpty()) {
            db::TField* id = Field(idField_);
            db::TField* parent = Field(parentIdField_);
            db::TField* text = Field(displayField_);
            std::vector<TTreeRecord> records;
            for (ds->First(); !ds->Eof(); ds->Next())
                records.push_back({id->AsLargeInt(), parent->AsLargeInt(), text->DisplayText()});
            AddNodes(nullptr, BuildTree(records, {rootId_, IncludeRoot, SortByText}));
            if (QTreeWidgetItem* first = topLevelItem(0))
                first->setExpanded(true);
            found = true;
        }
        setUpdatesEnabled(true);
        if (found) {
            QTreeWidgetItem* select = nullptr;
            const bool located = hasPosition && LocateId(position);
            if (located)
                select = FindNodeById(position);
            else if (selectFirst)
                select = topLevelItem(0);
            // The data set stands on the selected node's record, as after
            // any selection.
            if (!located && select && !LocateId(NodeId(select)))
                ds->First();
            if (select) {
                setCurrentItem(select);
                scrollToItem(select);
            }
        }
    } catch (...) {
        setUpdatesEnabled(true);
        ds->EnableControls();
        updating_ = false;
        throw;
    }
    ds->EnableControls();
    updating_ = false;
    if (found) {
        ++buildCount_;
        if (OnRebuildTree)
            OnRebuildTree();
    }
}

bool TDBTreeView::LocateId(std::int64_t id)
{
    db::TDataSet* ds = DataSet();
    return ds && ds->Locate(idField_, rtl::Variant(static_cast<long long>(id)), {});
}

QTreeWidgetItem* TDBTreeView::FindNodeById(std::int64_t id) const
{
    for (QTreeWidgetItemIterator it(const_cast<TDBTreeView*>(this)); *it; ++it)
        if (NodeId(*it) == id)
            return *it;
    return nullptr;
}

void TDBTreeView::EnsureVisible(QTreeWidgetItem* node)
{
    if (node)
        scrollToItem(node);
}

void TDBTreeView::UpdateByDataSet()
{
    db::TField* id = Field(idField_);
    if (!id || DataSet()->IsEmpty())
        return;
    QTreeWidgetItem* node = FindNodeById(id->AsLargeInt());
    if (!node || node == currentItem())
        return;
    updating_ = true;
    setCurrentItem(node);
    updating_ = false;
    EnsureVisible(node);
}

void TDBTreeView::RecordChanged()
{
    db::TDataSet* ds = DataSet();
    if (updating_ || !ds || !ds->Active())
        return;
    if (ds->State() == db::TDataSetState::dsEdit || ds->State() == db::TDataSetState::dsInsert)
        return;
    if (AutoRebuild)
        RebuildTree(true, true);
    else
        UpdateByDataSet();
}

void TDBTreeView::NodeSelected(QTreeWidgetItem* node)
{
    if (updating_ || !node || !ValidDataSet())
        return;
    updating_ = true;
    try {
        if (!LocateId(NodeId(node)))
            DataSet()->First();
    } catch (...) {
        // A move the data set refused (its rules showed why) keeps its record.
    }
    updating_ = false;
}

void TDBTreeView::TextEdited(QTreeWidgetItem* node)
{
    if (updating_ || !node || !ValidDataSet() || ReadOnly)
        return;
    db::TDataSet* ds = DataSet();
    updating_ = true;
    try {
        if (LocateId(NodeId(node))) {
            if (ds->State() != db::TDataSetState::dsEdit && ds->State() != db::TDataSetState::dsInsert)
                ds->Edit();
            Field(displayField_)->SetAsString(node->text(0).toStdString());
            ds->Post();
        }
    } catch (...) {
        if (ds->State() == db::TDataSetState::dsEdit)
            ds->Cancel();
        node->setText(0, QString::fromStdString(Field(displayField_) ? Field(displayField_)->DisplayText() : ""));
    }
    updating_ = false;
}

std::int64_t TDBTreeView::LargestId() const
{
    std::vector<TTreeNodeSpec> ids;
    for (QTreeWidgetItemIterator it(const_cast<TDBTreeView*>(this)); *it; ++it)
        ids.push_back({NodeId(*it), {}, {}});
    return NextTreeId(ids);
}

void TDBTreeView::InsertNew(QTreeWidgetItem* parentNode)
{
    if (!ValidFields() || ReadOnly)
        return;
    std::string caption = "New item";
    std::int64_t newId = rootId_;
    bool allow = true;
    if (OnInsertingNode)
        OnInsertingNode(caption, newId, allow);
    if (!allow)
        return;
    db::TDataSet* ds = DataSet();
    db::TField* id = Field(idField_);
    updating_ = true;
    try {
        ds->Append();
        Field(displayField_)->SetAsString(caption);
        Field(parentIdField_)->SetAsLargeInt(parentNode ? NodeId(parentNode) : rootId_);
        if (id->DataType() == db::TFieldType::ftAutoInc) {
            ds->Post();
            newId = id->AsLargeInt();
        } else {
            if (newId == rootId_)
                newId = LargestId();
            id->SetAsLargeInt(newId);
            ds->Post();
        }
    } catch (...) {
        if (ds->State() == db::TDataSetState::dsInsert)
            ds->Cancel();
        updating_ = false;
        throw;
    }
    auto* node = parentNode ? new QTreeWidgetItem(parentNode) : new QTreeWidgetItem(this);
    node->setText(0, QString::fromStdString(caption));
    node->setData(0, kIdRole, static_cast<qlonglong>(newId));
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    if (parentNode)
        parentNode->setExpanded(true);
    setCurrentItem(node);
    updating_ = false;
    EnsureVisible(node);
    editItem(node);
}

void TDBTreeView::DeleteNode(QTreeWidgetItem* node)
{
    if (ReadOnly || !node || !ValidDataSet())
        return;
    bool allow = true;
    if (OnDeletingNode)
        OnDeletingNode(allow);
    if (!allow)
        return;
    updating_ = true;
    try {
        if (LocateId(NodeId(node)))
            DataSet()->Delete();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
    RebuildTree(false, true);
}

void TDBTreeView::EditNode(QTreeWidgetItem* node)
{
    if (ReadOnly || !OnEditNode || !node || !ValidDataSet())
        return;
    db::TDataSet* ds = DataSet();
    const db::TBookmark mark = ds->GetBookmark();
    const std::int64_t id = NodeId(node);
    if (!LocateId(id)) {
        if (ShowBox)
            ShowBox(MessageKind::Error, "Impossible to synchronize data tree: possibly dataset have been changed!");
        return;
    }
    bool allow = true;
    if (OnEditingNode)
        OnEditingNode(allow);
    if (allow) {
        OnEditNode();
        if (db::TField* text = Field(displayField_); text && LocateId(id)) {
            updating_ = true;
            node->setText(0, QString::fromStdString(text->DisplayText()));
            updating_ = false;
        }
    }
    if (!mark.empty() && ds->BookmarkValid(mark))
        ds->GotoBookmark(mark);
    if (QTreeWidgetItem* again = FindNodeById(id))
        setCurrentItem(again);
}

void TDBTreeView::keyPressEvent(QKeyEvent* event)
{
    const bool bound = ValidDataSet() && !ReadOnly && state() != QAbstractItemView::EditingState;
    if (bound) {
        QTreeWidgetItem* node = currentItem();
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (node)
                node->setExpanded(!node->isExpanded());
            return;
        case Qt::Key_Space: EditNode(node); return;
        case Qt::Key_Insert: InsertNew(node); return;
        case Qt::Key_Delete: DeleteNode(node); return;
        default: break;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

void TDBTreeView::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        NodeSelected(currentItem());
}

}  // namespace ui
