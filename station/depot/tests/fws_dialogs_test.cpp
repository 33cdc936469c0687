// The loading dialogs' decisions: the dispensers offered and the volume's
// range, the measurement sheet's rows and its refusal of a missing
// density, and the kinds of a new order.
#include "station/depot/fws_dialogs.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "station/depot/tests/depot_fixture.h"

namespace depot {
namespace {

using rtl::Variant;
using testing::DepotTest;

TEST(FwsDialogs, TheStartOffersTheDispensersByNameAndKeepsTheVolumeInItsRange)
{
    TLoadingStart start;
    start.minVolume = 50;
    start.maxVolume = 1500;
    TFwsStartChoice choice(start, {12, 3, 1});
    // The names are sorted as text, so ТРК12 comes before ТРК3 whatever order the numbers were
    // given in.
    EXPECT_EQ(choice.Items(), (std::vector<std::string>{"ТРК1", "ТРК12", "ТРК3"}));
    EXPECT_EQ(choice.Prompt(), "Объем (50-1500л):");
    // The volume starts at the upper end of the range.
    EXPECT_EQ(choice.volume, 1500);
    EXPECT_FALSE(choice.OkEnabled()) << "no dispenser chosen";
    EXPECT_THROW(choice.Accept(), rtl::Exception);
    // Both ends of the range are allowed: 50 and 1500 pass, 49 and 1501 do not. A null error marks
    // a volume that Accept must take.
    struct {
        std::int32_t volume;
        bool ok;
        const char* error;
    } const cases[] = {{50, true, nullptr},
                       {1500, true, nullptr},
                       {49, false, "Введнный объем меньше допустимого"},
                       {1501, false, "Введенный объем больше допустимого"}};
    // An index into the sorted names: 2 is ТРК3, so Accept returns the dispenser's number 3,
    // neither the index nor a place in the list {12, 3, 1}.
    choice.chosen = 2;
    for (const auto& c : cases) {
        choice.volume = c.volume;
        EXPECT_EQ(choice.OkEnabled(), c.ok) << c.volume;
        if (c.error) {
            try {
                choice.Accept();
                ADD_FAILURE() << c.volume;
            } catch (const rtl::Exception& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
        } else {
            EXPECT_EQ(choice.Accept(), 3);
        }
    }
}

TEST(FwsDialogs, OrderKindsAndTheStartQuestion)
{
    ASSERT_EQ(FwsOrderKindItems().size(), 3u);
    EXPECT_EQ(FwsOrderKindItems()[0], "На отгрузку с хранения");
    EXPECT_TRUE(FwsOrderKindOf(0).fromHold);
    EXPECT_FALSE(FwsOrderKindOf(0).transfer);
    EXPECT_FALSE(FwsOrderKindOf(1).fromHold);
    EXPECT_TRUE(FwsOrderKindOf(2).fromHold && FwsOrderKindOf(2).transfer);
    // The lines are joined with a break between them and none at the end; no lines give an empty
    // text, not a lone break.
    EXPECT_EQ(FwsStartQuestion({}), "");
    EXPECT_EQ(FwsStartQuestion({"a", "b", "c"}), "a\r\nb\r\nc");
}

// The sheet takes its product names from the stored Products, so these tests need the station
// database, unlike the two above.
class MeasureSheet : public DepotTest {};

TEST_F(MeasureSheet, OnlyLoadedSectionsAndEveryOneNeedsADensity)
{
    // Section ids of a trailer start after 100, so 103 is the trailer's section 3.
    auto order = Order(1000009, fsFilling, {{1, 1, 1000}, {2, 2, 500}, {103, 1, 700}});
    order->Details().FindSection(1)->Volume = Variant(1000);
    order->Details().FindSection(1)->Density = Variant(0.74);
    // Volume without a density: the section gets a row, and Accept refuses the sheet until the
    // density is typed. Section 2 has no volume and gets no row at all.
    order->Details().FindSection(103)->Volume = Variant(700);
    TFwsMeasureSheet sheet(*order);
    ASSERT_EQ(sheet.Rows().size(), 2u) << "section 2 is empty";
    EXPECT_EQ(sheet.Rows()[0].productName, "АИ-95");
    EXPECT_TRUE(sheet.Rows()[1].trailer);
    EXPECT_EQ(sheet.Rows()[1].sectionNumber, 3);
    EXPECT_FALSE(sheet.Edited());
    try {
        sheet.Accept();
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Не введена плотность секции прицепа№3");
    }
    // The first argument is the row, not the section id: row 1 is section 103.
    sheet.SetDensity(1, Variant(0.75));
    sheet.SetTemperature(1, Variant(9.5));
    EXPECT_TRUE(sheet.Edited());
    const std::vector<TSectionMeasure> m = sheet.Accept();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].sectionId, 103);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(m[1].density), 0.75);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(m[0].density), 0.74) << "prefilled from the order";
}

}  // namespace
}  // namespace depot
