// The ware-group tree over 5 000 groups with AutoRebuild on: one record
// change (a group renamed and posted, which rebuilds the whole tree and
// finds the record again) beside one build of the same tree. The peer is a
// bare QTreeWidget given the same 5 000 nodes from memory: the floor of
// showing them at all.
#include <QApplication>
#include <QTreeWidget>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "platform/db/data_source.h"
#include "platform/db/tests/vector_data_set.h"
#include "platform/ui/db_tree_view.h"

namespace {

constexpr int kGroups = 5000;
constexpr int kRuns = 20;

// Ten top groups, each group i above 10 under group i / 10: four levels.
std::int64_t ParentOf(int id) { return id <= 10 ? 0 : id / 10; }

void AddNodes(QTreeWidget& tree, QTreeWidgetItem* parent, const std::vector<ui::TTreeNodeSpec>& nodes)
{
    for (const ui::TTreeNodeSpec& n : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
        item->setText(0, QString::fromStdString(n.text));
        item->setData(0, Qt::UserRole, static_cast<qlonglong>(n.id));
        AddNodes(tree, item, n.children);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    db::testing::VectorDataSet groups;
    groups.CreateField("GroupCode", db::TFieldType::ftInteger);
    groups.CreateField("ParentGroupCode", db::TFieldType::ftInteger);
    groups.CreateField("GroupName", db::TFieldType::ftString, 60);
    groups.Open();
    std::vector<ui::TTreeRecord> records;
    for (int id = 1; id <= kGroups; ++id) {
        const std::string name = "Группа товаров " + std::to_string(id);
        groups.Append();
        groups.FieldByName("GroupCode").SetAsInteger(id);
        groups.FieldByName("ParentGroupCode").SetAsInteger(static_cast<int>(ParentOf(id)));
        groups.FieldByName("GroupName").SetAsString(name);
        groups.Post();
        records.push_back({id, ParentOf(id), name});
    }
    groups.First();
    db::TDataSource source(&groups);

    ui::TDBTreeView view;
    view.setObjectName("tvGroups");
    view.SetIDField("GroupCode");
    view.SetParentIDField("ParentGroupCode");
    view.SetDisplayField("GroupName");
    view.AutoRebuild = true;
    view.SetDataSource(&source);
    view.resize(400, 600);
    view.show();
    application.processEvents();

    // The record to change is found once, outside the timing: a window
    // renames the group its user stands on.
    groups.Locate("GroupCode", rtl::Variant(4321), {});
    const int buildsBefore = view.BuildCount();
    double change = 0;
    for (int run = 0; run < kRuns; ++run)
        change += bench::Millis([&] {
            groups.Edit();
            groups.FieldByName("GroupName").SetAsString("Переименована " + std::to_string(run));
            groups.Post();
        });
    const int changeBuilds = view.BuildCount() - buildsBefore;

    double build = 0;
    for (int run = 0; run < kRuns; ++run)
        build += bench::Millis([&] { view.RebuildTree(false, true); });

    double floor = 0;
    QTreeWidget bare;
    for (int run = 0; run < kRuns; ++run)
        floor += bench::Millis([&] {
            bare.clear();
            AddNodes(bare, nullptr, ui::BuildTree(records, {}));
        });

    std::printf("groups: %d, tree nodes: %d, rebuilds per change: %.1f\n", kGroups,
                static_cast<int>(ui::CountTreeNodes(ui::BuildTree(records, {}))),
                static_cast<double>(changeBuilds) / kRuns);
    std::printf("one record change with AutoRebuild:       %.2f ms\n", change / kRuns);
    std::printf("one build of the same tree:               %.2f ms\n", build / kRuns);
    std::printf("bare QTreeWidget, the same nodes (floor): %.2f ms\n", floor / kRuns);
    return 0;
}
