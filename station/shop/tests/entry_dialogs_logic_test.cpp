// The rules of the fuel price and reserve remainder dialogs on a station
// database: typed prices checked and rounded as the shift's rows are, the
// product left without a price found, reserves typed and stored together.
#include "station/shop/entry_dialogs_logic.h"

#include <gtest/gtest.h>

#include "core/base/runtime/message_dialogs.h"
#include "data/shop/tests/shop_storage_fixture.h"
#include "platform/rtl/exceptions.h"

namespace station {
namespace {

// Gives the station database two products and two tanks, one of each with a value and one with
// NULL. The NULL rows go in first, so finding number 1 at index 0 in the tests does not follow
// from the order of insertion.
class EntryDialogsLogic : public data::testing::ShopStorageTest {
protected:
    void SetUp() override
    {
        ShopStorageTest::SetUp();
        Exec("INSERT INTO products (ProductCode, ProductName) VALUES (1, 'АИ-92'), (2, 'ДТ')");
        Exec("INSERT INTO prodstat (ProductCode, Price) VALUES (2, NULL), (1, 51.5)");
        Exec("INSERT INTO tankstat (TankNo, ReserveRemainder) VALUES (2, NULL), (1, 500)");
    }
};

TEST_F(EntryDialogsLogic, TypedPricesAndTheProductWithoutOne)
{
    std::vector<TPriceRow> rows = ReadPriceRows(*connection);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].productName, "АИ-92");
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(rows[0].price), 51.5);
    EXPECT_TRUE(rows[1].price.IsNull());
    // Product 2 is the one stored with NULL. Once it gets a price below, the answer becomes -1,
    // which means that no product lacks one.
    EXPECT_EQ(ProductWithoutPrice(rows), 2);

    // Comma and point both work as the decimal separator, and the price is rounded to four
    // decimals, so 52.34567 becomes 52.3457. 0.001 is refused although four decimals could hold
    // it, so being above zero is not enough.
    struct Row {
        const char* typed;
        bool ok;
        double price;
    } cases[] = {
        {"52,345", true, 52.345}, {"52.34567", true, 52.3457}, {" 60 ", true, 60},
        {"", false, 0},          {"0", false, 0},         {"0.001", false, 0},
        {"-5", false, 0},        {"abc", false, 0},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.typed);
        if (c.ok) {
            EXPECT_EQ(CheckedTypedPrice(c.typed), rtl::Currency::FromDouble(c.price));
        } else {
            EXPECT_THROW(CheckedTypedPrice(c.typed), rtl::EAbort);
        }
    }
    StorePrice(*connection, 2, CheckedTypedPrice("48,9"));
    rows = ReadPriceRows(*connection);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(rows[1].price), 48.9);
    EXPECT_EQ(ProductWithoutPrice(rows), -1);
}

TEST_F(EntryDialogsLogic, TypedReservesAreStoredTogether)
{
    std::vector<TReserveRow> rows = ReadReserveRows(*connection);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].tankNo, 1);
    EXPECT_DOUBLE_EQ(rows[0].reserve, 500);
    EXPECT_DOUBLE_EQ(rows[1].reserve, 0) << "none stored reads as 0";
    // Unlike a price, an empty text is accepted here and means 0, as does a typed 0.
    struct Row {
        const char* typed;
        bool ok;
        double reserve;
    } cases[] = {
        {"", true, 0}, {"1200,5", true, 1200.5}, {"0", true, 0}, {"-1", false, 0}, {"много", false, 0},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.typed);
        // No case expects -7, so a call that returned true without writing the reserve would show.
        double reserve = -7;
        std::string error;
        EXPECT_EQ(CheckedTypedReserve(c.typed, reserve, error), c.ok);
        if (c.ok)
            EXPECT_DOUBLE_EQ(reserve, c.reserve);
        else
            EXPECT_EQ(error, "Неправильное значение лимита");
    }
    // Both rows are changed before the single store and read back by tank number, so values
    // swapped between the tanks would be noticed.
    rows[0].reserve = 750;
    rows[1].reserve = 100;
    StoreReserves(*connection, rows);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT ReserveRemainder FROM tankstat WHERE TankNo = 2")), 100);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT ReserveRemainder FROM tankstat WHERE TankNo = 1")), 750);
}

}  // namespace
}  // namespace station
