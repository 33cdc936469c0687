// The value combo box: the item a field selects and the value an item
// stores, with and without a list of values; and the box on the offscreen
// platform writing its choice into the field.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/db/data_source.h"
#include "platform/db/tests/vector_data_set.h"
#include "platform/ui/db_val_combo_box.h"

namespace {

using namespace ui;
using db::TFieldType;

// One record with Kind 1 and Code "B". As a number Kind can select an item by index, while Code
// can match just a value or a text. The source must stay declared after ds, whose address it
// takes.
struct ValComboFixture {
    db::testing::VectorDataSet ds;
    db::TDataSource source{&ds};
    ValComboFixture()
    {
        ds.CreateField("Kind", TFieldType::ftInteger);
        ds.CreateField("Code", TFieldType::ftString, 10);
        ds.Open();
        ds.Append();
        ds.FieldByName("Kind").SetAsInteger(1);
        ds.FieldByName("Code").SetAsString("B");
        ds.Post();
        ds.First();
    }
};

TEST(ValComboMap, ItemsAndValues)
{
    ValComboFixture f;
    // The first list holds the item texts and the second their stored values. With no values, an
    // item stands for its index.
    const TValComboMap indexes{{"Нет", "Один", "Два"}, {}};
    // An empty entry in the value list means that the item stores its own text, so the three items
    // store A, Бета and C.
    const TValComboMap coded{{"Альфа", "Бета", "Гамма"}, {"A", "", "C"}};
    EXPECT_EQ(indexes.ItemOfField(&f.ds.FieldByName("Kind")), 1);
    EXPECT_EQ(indexes.ItemOfField(&f.ds.FieldByName("Code")), -1) << "a text that is no index";
    EXPECT_EQ(indexes.ItemOfField(nullptr), -1);
    EXPECT_EQ(coded.ItemOfField(&f.ds.FieldByName("Code")), -1) << "B is no value: the empty one is Бета's text";
    // Code becomes "C" for one check and is then cancelled, which leaves the record as the fixture
    // made it.
    f.ds.Edit();
    f.ds.FieldByName("Code").SetAsString("C");
    EXPECT_EQ(coded.ItemOfField(&f.ds.FieldByName("Code")), 2);
    f.ds.Cancel();
    // Indexes outside the list, 3 and -1, give an empty text instead of failing.
    const struct {
        int index;
        const char* value;
    } values[] = {{0, "A"}, {1, "Бета"}, {2, "C"}, {3, ""}, {-1, ""}};
    for (const auto& v : values)
        EXPECT_EQ(coded.ValueOfItem(v.index), v.value) << v.index;
    std::string text;
    EXPECT_TRUE(indexes.FieldTextOfBoxText("Два", text));
    EXPECT_EQ(text, "2") << "without values the third item stores 2";
    EXPECT_TRUE(coded.FieldTextOfBoxText("Гамма", text));
    EXPECT_EQ(text, "C");
    EXPECT_FALSE(coded.FieldTextOfBoxText("Дельта", text));
    // The lookup by value follows the same rule for an empty entry: item 1 is found by its text.
    EXPECT_EQ(coded.ItemOfValue("Бета"), 1);
    EXPECT_EQ(coded.ItemOfValue("Z"), -1);
}

TEST(DBValComboBoxWidget, FollowsAndWritesTheField)
{
    ValComboFixture f;
    TDBValComboBox box;
    box.SetItems({"Нет", "Один", "Два"});
    box.SetDataField("Kind");
    box.SetDataSource(&f.source);
    EXPECT_EQ(box.currentIndex(), 1);
    int changes = 0;
    box.OnChange = [&] { ++changes; };
    // Raising the signal directly plays a user's pick from the list, which setCurrentIndex alone
    // would not report.
    box.activated(2);
    EXPECT_EQ(f.ds.FieldByName("Kind").AsInteger(), 2) << "a choice is written at once";
    // The choice left the record in edit, so it is posted here before the next steps.
    f.ds.Post();
    EXPECT_EQ(changes, 1);
    box.SetValue("Два");
    EXPECT_EQ(changes, 1) << "the selected item already has the value";
    // SetValue takes the item's text here and selects item 0, which counts as a change.
    box.SetValue("Нет");
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(changes, 2);
    box.SetReadOnly(true);
    box.activated(1);
    // Kind still holds the 2 of the first choice: SetValue moved the selection above without
    // storing 0, and the read-only box did not store 1.
    EXPECT_EQ(f.ds.FieldByName("Kind").AsInteger(), 2) << "a read-only box writes nothing";
}

}  // namespace
