// The register driver registry and its one table.
#include "devices/station/fiscal/ecr_driver_registry.h"

#include <gtest/gtest.h>

#include "core/base/money/fiscal_defs.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/ecr_driver_table.h"
#include "devices/station/fiscal/tests/fiscal_test_support.h"

namespace devices {
namespace {

// The factory ignores the channel and the parameter text, which lets a test call Create with a
// null channel and an empty string.
TEcrDriverFactory RecordingFactory()
{
    return [](core::TComChannel*, std::string_view) -> std::unique_ptr<TEcrDriver> {
        return std::make_unique<testing::RecordingEcrDriver>();
    };
}

TEST(EcrDriverRegistryTest, KindsThatCannotBeRegistered)
{
    struct Case {
        const char* name;
        int kind;
        bool added;
    };
    // Registration is refused for kind 0, for the retired kinds and for a kind past the last name.
    // Kinds 20 and 21 mark that upper edge: the first is accepted, the second is not.
    const Case cases[] = {
        {"no register", 0, false},       {"demo", 1, true},          {"retired 2", 2, false},
        {"retired 7", 7, false},         {"live 8", 8, true},        {"retired 10", 10, false},
        {"retired 14", 14, false},       {"Windows printer", 20, true}, {"beyond the names", 21, false},
    };
    for (const Case& c : cases) {
        // The registry is shared by the whole program, so it is emptied before each case. A kind
        // left from an earlier case or test could otherwise be found here.
        FreeEcrDriverRegistry();
        EXPECT_EQ(RegisterEcrDriver(static_cast<std::uint8_t>(c.kind), RecordingFactory(), false), c.added)
            << c.name;
        EXPECT_EQ(FindEcrDriver(c.kind).has_value(), c.added && c.kind != 0) << c.name;
    }
    FreeEcrDriverRegistry();
}

TEST(EcrDriverRegistryTest, FindGivesTheFirstRecordOfAKind)
{
    FreeEcrDriverRegistry();
    EXPECT_FALSE(FindEcrDriver(1).has_value());
    RegisterEcrDriver(8, RecordingFactory(), false);
    // The second record of kind 8 differs from the first in its flag alone, so the false
    // CreateInCaller read below shows that the earlier record is the one returned.
    RegisterEcrDriver(8, RecordingFactory(), true);
    EXPECT_FALSE(FindEcrDriver(0).has_value());
    EXPECT_FALSE(FindEcrDriver(9).has_value());
    const auto found = FindEcrDriver(8);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Kind, 8);
    // RegisterEcrDriver is given no name, so the name in the record has to come from the kind.
    EXPECT_EQ(found->Name, "Азимут-Эпсон");
    EXPECT_FALSE(found->CreateInCaller);
    EXPECT_EQ(found->OwnsConnection, nullptr);
    EXPECT_NE(found->Create(nullptr, ""), nullptr);
    FreeEcrDriverRegistry();
    EXPECT_FALSE(FindEcrDriver(8).has_value());
}

TEST(EcrDriverRegistryTest, TableRowsAreSortedLiveAndRegistered)
{
    const auto rows = EcrDriverTable();
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_FALSE(core::EcrTypeName(rows[i].kind).empty()) << "kind " << int(rows[i].kind);
        EXPECT_NE(rows[i].kind, 0);
        if (i > 0) {
            // A strict comparison checks the order and rules out duplicates at once, since two
            // equal neighbours fail it too.
            EXPECT_LT(rows[i - 1].kind, rows[i].kind) << "kinds sorted and unique";
        }
    }
    FreeEcrDriverRegistry();
    RegisterEcrDrivers();
    RegisterEcrDrivers();  // a second start-up call adds nothing
    for (const TEcrDriverRow& row : rows) {
        const auto found = FindEcrDriver(row.kind);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->Name, core::EcrTypeName(row.kind));
        EXPECT_EQ(found->CreateInCaller, row.createInCaller);
    }
    const auto demo = FindEcrDriver(kDemoEcrKind);
    ASSERT_TRUE(demo.has_value());
    EXPECT_EQ(demo->Name, "<Эмуляция>");
    EXPECT_TRUE(demo->CreateInCaller);

    // The demo row builds a demo register on the parameters it is given.
    const std::string dir = testing::FreshFolder("registry");
    // The demo register is built without a channel. Its parameters are one text of name:value
    // pairs parted by semicolons, and the folder goes last.
    auto driver = demo->Create(nullptr, "wsid:0;ecrid:1;dir:" + dir);
    ASSERT_NE(driver, nullptr);
    EXPECT_TRUE(driver->IsDemo());
    FreeEcrDriverRegistry();
}

}  // namespace
}  // namespace devices
