// The coupon numbers entry's checks over a station with numbered coupon
// kinds, their series, given ranges and redeemed numbers.
#include "station/data/coupon_numbers_entry.h"

#include <gtest/gtest.h>

#include "data/db/station_schema.h"
#include "data/db/tests/desk_store_fixture.h"
#include "devices/terminals/shared/coupons.h"
#include "platform/rtl/datetime.h"

namespace station {
namespace {

// Station store with two coupon kinds that number differently, a fixed date of 19 December 2026
// and a pump reservation the tests can set. Kind 2 counts numbers within a series, kind 3 across
// the whole kind. Entry builds a fresh entry over this store, so coupons taken in one never affect
// another.
class CouponEntryTest : public data::testing::DeskStoreTest {
protected:
    void SetUp() override
    {
        DeskStoreTest::SetUp();
        data::stationdb::CreateStationSchema(*connection);
        // Kind 2 numbers by series ("$$####"), kind 3 by kind; series 21 "AB"
        // and 22 "CD" of product 92, series 23 "EF" of product 95.
        Exec("INSERT INTO coupons (ID, Name, InLiters, InputByMask, ImManualInput, NumberingBySeries, InputMask, "
             "DontSearchInGivenCoupons) VALUES (2, 'Серийные', 1, 1, 1, 1, '$$####', 0), "
             "(3, 'Без серий', 0, 1, 0, 0, '$$####', 1)");
        // AB and CD exist under both kinds with different IDs and nominals, so a series name has a
        // meaning only together with its kind: AB is 21 worth 10 in kind 2, but 31 worth 500 in
        // kind 3.
        Exec("INSERT INTO CouponSeries (SeriesID, CouponCode, Series, ProductCode, Nominal) VALUES "
             "(21, 2, 'AB', 92, 10), (22, 2, 'CD', 92, 20), (23, 2, 'EF', 95, 10), (31, 3, 'AB', 92, 500), "
             "(32, 3, 'CD', 92, 100)");
        Exec("INSERT INTO Clients (ClientCode, ClientName, IsDisabled) VALUES (5, 'ООО Альфа', 0), (6, 'ООО Бета', 0), "
             "(7, 'Закрыт', 1)");
        // Ranges given: 1..9 of AB to client 5 for this year, 10..19 to
        // client 0, 20..29 to client 6, 30..39 expired yesterday, 40..49
        // ending today, 50..59 from tomorrow, 60..69 to the disabled client.
        Exec("INSERT INTO GivenCoupons (RecID, SeriesID, FirstNumber, LastNumber, ClientCode, StartDate, EndDate) VALUES "
             "(1, 21, 1, 9, 5, '2026-01-01', '2026-12-31'), (2, 21, 10, 19, 0, NULL, NULL), (3, 21, 20, 29, 6, NULL, NULL), "
             "(4, 21, 30, 39, 5, NULL, '2026-12-18'), (5, 21, 40, 49, 5, NULL, '2026-12-19'), "
             "(6, 21, 50, 59, 5, '2026-12-20', NULL), (7, 21, 60, 69, 7, NULL, NULL)");
        // The numbering ID is the series ID for a kind numbered by series, and the kind's code
        // shifted left by 16 otherwise: 3 << 16 is 196608. So number 8 of AB is redeemed in kind
        // 2, and number 7 of every series in kind 3.
        Exec("INSERT INTO UsedCoupons (NumberingID, CouponNumber) VALUES (21, 8), (" + std::to_string(3 << 16) +
             ", 7)");
        // The order matters: Entry finds a kind at index kind - 2, so kind 2 must be loaded first
        // and kind 3 second.
        for (int id : {2, 3}) {
            auto rows = adapter->OpenRecordSet("select * from coupons where ID=" + std::to_string(id));
            rows->Rewind();
            EXPECT_TRUE(rows->FetchNext());
            kinds.push_back(std::make_unique<terminals::TCouponRec>(*rows, *adapter));
        }
    }
    TCouponNumbersEntry Entry(int kind, std::int32_t product, bool redemption)
    {
        TCouponNumbersEntry::TServices s;
        s.CheckRedemption = redemption;
        // A fixed day keeps the ranges that end yesterday, end today or start tomorrow in place
        // whenever the tests run.
        s.Today = [] { return rtl::EncodeDate(2026, 12, 19); };
        // Reads the fixture's held triple when it is called, so a test may change it after the
        // entry is made. Kind, series and number must all match.
        s.HeldByPump = [this](std::int32_t k, std::int32_t series, std::int32_t number) {
            return k == held[0] && series == held[1] && number == held[2];
        };
        return TCouponNumbersEntry(*kinds[static_cast<std::size_t>(kind - 2)], product, connection.get(), s);
    }

    std::vector<std::unique_ptr<terminals::TCouponRec>> kinds;
    // Kind, series ID and number of the coupon another pump holds; -1 matches none of the test
    // coupons.
    std::array<std::int32_t, 3> held{-1, -1, -1};
};

TEST_F(CouponEntryTest, EachCouponIsCheckedAlone)
{
    // Series 22 is CD, so this reserves CD0005 of kind 2.
    held = {2, 22, 5};
    const struct {
        const char* name;
        const char* text;
        std::int32_t product;
        // Turns on the checks against redeemed and given coupons. AB0008 shows the difference: it
        // lies in the range given to client 5 and is refused only because its number is in the
        // used list.
        bool redemption;
        const char* refusal;  // "" taken
    } cases[] = {
        {"a number the mask does not read", "AB12", 0, false, "Неправильный номер талона"},
        {"another product's series", "EF0001", 92, false, "Неправильный нефтепродукт"},
        {"any product", "EF0001", 0, false, ""},
        {"held by another pump", "CD0005", 0, false, "Такой талон выбран на другой ТРК"},
        {"redeemed", "AB0008", 92, true, "ВНИМАНИЕ! Такой талон уже использован! ТАЛОН НУЖНО ИЗЪЯТЬ"},
        {"redeemed but not checked", "AB0008", 92, false, ""},
        {"never given", "AB0099", 92, true, "Не найдена запись о выдаче талона"},
        {"ended yesterday", "AB0031", 92, true, "Срок действия этого талона окончен"},
        {"ends today", "AB0041", 92, true, ""},
        {"starts tomorrow", "AB0051", 92, true, "Срок действия этого талона еще не наступил"},
        {"a disabled client's", "AB0061", 92, true, "Клиент не обслуживается на данной АЗС"},
        {"given for this year", "AB0001", 92, true, ""},
    };
    for (const auto& c : cases) {
        // A new entry for each row keeps duplicates and the holder of an earlier coupon out of the
        // result. A product of 0 accepts every product, and a refused coupon must leave no row.
        TCouponNumbersEntry entry = Entry(2, c.product, c.redemption);
        const TCouponEntryOutcome outcome = entry.Take(c.text, true);
        EXPECT_EQ(outcome.Message, c.refusal) << c.name;
        EXPECT_EQ(entry.Rows().size(), *c.refusal ? 0u : 1u) << c.name;
    }
    TCouponNumbersEntry entry = Entry(2, 92, true);
    // The kind of outcome is checked apart from the text, because a redeemed coupon has to come
    // back as a warning.
    EXPECT_EQ(entry.Take("AB0008", true).Kind, TCouponEntryOutcome::Warning);
}

TEST_F(CouponEntryTest, DuplicatesHoldersTotalsAndTheRecord)
{
    {
        // By series: the same number of two series is two coupons.
        TCouponNumbersEntry entry = Entry(2, 92, false);
        EXPECT_EQ(entry.Take("AB0003", true).Message, "");
        EXPECT_EQ(entry.Take("CD0003", true).Message, "");
        // Lower case letters are read as the same series, so this is AB0003 again.
        EXPECT_EQ(entry.Take("ab0003", true).Message, "Такой талон уже введен");
        EXPECT_EQ(entry.Total(), 30);
        EXPECT_EQ(entry.CountText(), "Талонов: 2");
        EXPECT_EQ(entry.TotalText(), "Всего: 30л");
        // Removes AB0003 worth 10 from the total of 30, which leaves CD0003 worth 20. The record
        // below then carries number 3 with series ID 22 as its tag.
        entry.Remove(0);
        EXPECT_EQ(entry.Total(), 20);
        terminals::TCouponNumbersRecord numbers;
        std::int32_t total = 0;
        ASSERT_TRUE(entry.Fill(numbers, total));
        EXPECT_EQ(numbers.Count, 1);
        EXPECT_EQ(numbers.GetNumber(0), 3);
        EXPECT_EQ(numbers.GetTag(0), 22u);
        EXPECT_EQ(total, 20);
        entry.Remove(0);
        EXPECT_EQ(entry.CountText(), "");
        EXPECT_FALSE(entry.Fill(numbers, total)) << "nothing to confirm";
    }
    {
        // By kind: the number alone counts; the redeemed numbers are the
        // kind's code shifted into the high half.
        TCouponNumbersEntry entry = Entry(3, 92, true);
        EXPECT_FALSE(entry.ManualInputAllowed());
        EXPECT_EQ(entry.Take("AB0003", true).Message, "");
        EXPECT_EQ(entry.Take("CD0003", true).Message, "Такой талон уже введен");
        EXPECT_EQ(entry.Take("CD0007", true).Message, "ВНИМАНИЕ! Такой талон уже использован! ТАЛОН НУЖНО ИЗЪЯТЬ");
        EXPECT_EQ(entry.Rows().front().Owner, "") << "the kind skips the given coupons";
        EXPECT_EQ(entry.TotalText().rfind("Всего: ", 0), 0u);
    }
    {
        // A private holder first fixes the holder.
        TCouponNumbersEntry entry = Entry(2, 92, true);
        EXPECT_EQ(entry.Take("AB0011", true).Message, "");
        EXPECT_EQ(entry.Rows().back().Owner, "<Частное лицо>");
        EXPECT_EQ(entry.Take("AB0012", true).Message, "");
        EXPECT_EQ(entry.Take("AB0002", true).Message, "Отпускать по талонам от разных организаций нельзя");
        EXPECT_EQ(entry.Rows().size(), 2u) << "the coupons taken stay";
    }
    {
        // The same rule between two organisations: AB0002 belongs to client 5 and AB0021 to client
        // 6.
        TCouponNumbersEntry entry = Entry(2, 92, true);
        EXPECT_EQ(entry.Take("AB0002", true).Message, "");
        EXPECT_EQ(entry.Rows().back().Owner, "ООО Альфа");
        EXPECT_EQ(entry.Take("AB0021", true).Message, "Отпускать по талонам от разных организаций нельзя");
    }
    EXPECT_EQ(TCouponNumbersEntry::Caption("Серийные", 3, "АИ-92"), "Ввод талонов \"Серийные\" для ТРК 3 / АИ-92");
}

}  // namespace
}  // namespace station
