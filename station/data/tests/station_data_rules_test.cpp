/*
 * Checks the station's rules first as plain functions fed with stored values, and then through
 * TData on a freshly built demo database. In the second half the fixture's connection serves TData
 * and direct SQL alike, so what a table accepts or refuses can be compared with what is stored.
 * Message boxes land in a recorder, which shows a refusal's text or its silence. TData allows one
 * instance at a time, so its objects live in the scope of one test or one turn of a loop.
 */
#include <gtest/gtest.h>

#include <vector>

#include "devices/serial/tests/recording_kit.h"
#include "core/base/runtime/program_options.h"
#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_data.h"

namespace {

using rtl::TDateTime;
using rtl::Variant;
using station::TDispenseLock;

TEST(DispenseLock, FirstReasonWinsZeroClearsAndRestartStays)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> sets;
        // Set returns the reason in force afterwards, which may not be the one passed in: 3 then 4
        // gives 3 and 3. Reason 5 takes over from 3, and a later 0 does not remove it.
        std::vector<std::uint8_t> results;
    } cases[] = {
        {"measurement while power emergency keeps the emergency", {3, 4}, {3, 3}},
        {"zero clears a reason", {3, 4, 0}, {3, 3, 0}},
        {"a new reason after clearing is taken", {4, 0, 3}, {4, 0, 3}},
        {"restart is never cleared", {5, 0, 3}, {5, 5, 5}},
        {"restart after another reason is kept", {3, 5, 0}, {3, 5, 5}},
        {"the same reason again", {4, 4}, {4, 4}},
        {"clearing an empty lock", {0}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDispenseLock lock;
        std::vector<std::uint8_t> results;
        for (std::uint8_t r : c.sets)
            results.push_back(lock.Set(r));
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(lock.Get(), c.results.back());
    }
}

TEST(StationRules, DoseRoundType)
{
    struct Case {
        const char* name;
        std::optional<std::int32_t> stored;
        // Values 0 and 3 pass as they are and nothing stored gives 0; outside the range, as with 4
        // or -1, the result is 2.
        std::int32_t type;
    } cases[] = {
        {"not set", std::nullopt, 0}, {"zero", 0, 0},  {"three", 3, 3},
        {"four", 4, 2},               {"five", 5, 2},  {"negative", -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(station::DozeRoundTypeOf(c.stored), c.type);
    }
}

TEST(StationRules, RoundingAndDefaultPaymentTypes)
{
    const std::int32_t list = station::kListPaymentType;
    struct Case {
        const char* name;
        std::optional<std::int32_t> stored;
        bool disableCash;
        bool accountOutput;
        // Nothing stored falls back to the default in the next column: the list payment when cash
        // is disabled, else 0. The list payment needs account output; without it the result is 1
        // with cash disabled and 0 with cash allowed. Type 7 passes unchanged.
        std::int32_t rounding;
        std::int32_t defaultList;
    } cases[] = {
        {"not set, cash disabled, no account output", std::nullopt, true, false, 1, list},
        {"not set, cash allowed", std::nullopt, false, false, 0, 0},
        {"not set, cash disabled, account output", std::nullopt, true, true, list, list},
        {"list payment stored, no account output, cash allowed", list, false, false, 0, 0},
        {"list payment stored, account output", list, false, true, list, 0},
        {"a card payment stored", 7, true, false, 7, list},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(station::RoundingPaymentTypeOf(c.stored, c.disableCash, c.accountOutput), c.rounding);
        EXPECT_EQ(station::DefaultListPaymentTypeOf(c.disableCash), c.defaultList);
    }
}

TEST(StationRules, SafeRelayTime)
{
    const TDateTime start(46000.25);
    struct Case {
        const char* name;
        bool inProgress;
        std::optional<double> stored;
        // Days since the shift began. The limits are approached from both sides by 0.01 day, about
        // 14 minutes, so rounding in the date sum cannot decide a case. Nothing stored means 10
        // days.
        double elapsedDays;
        bool over;
    } cases[] = {
        {"not set: nine days in", true, std::nullopt, 9.99, false},
        {"not set: past ten days", true, std::nullopt, 10.01, true},
        {"half a day set: just before", true, 0.5, 0.49, false},
        {"half a day set: after", true, 0.5, 0.51, true},
        {"shift closed never over", false, 0.5, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(station::IsSafeRelayTimeOver(c.inProgress, start, station::SafeRelayTimeOf(c.stored),
                                               start + c.elapsedDays),
                  c.over);
    }
}

// The connection belongs to the fixture, and a TData works on it. One made in a test body ends
// with that body, before the members here are destroyed.
class StationDataTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        station_ = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("station_data"));
        connection_ = std::make_unique<db::TSqliteDeskConnection>(station_.DbPath);
    }
    void TearDown() override
    {
        // Takes back the option switched on by the settings test, which would otherwise reach the
        // tests run after it in this process.
        core::ResetProgramOptions();
    }
    int Count(const std::string& table)
    {
        return rtl::VarToInt(connection_->Query("SELECT count(*) FROM \"" + table + "\"").Rows[0][0]);
    }

    rtl::testing::ScopedDispatcher dispatcher_;
    serial::testing::RecordingKit dialogs_;
    data::stationdb::TDemoStation station_;
    std::unique_ptr<db::TSqliteDeskConnection> connection_;
};

TEST_F(StationDataTables, ShiftPriceIsCheckedAndRounded)
{
    struct Case {
        const char* name;
        Variant price;
        const char* box;  // empty: accepted
        // 0.001 itself is refused, so the price must be greater than it. Four decimals are kept:
        // 12.34567 is 123456.7 ten-thousandths and goes to 123457, 12.34564 goes to 123456.
        double stored;
    } cases[] = {
        {"no price", Variant::Null(), "Ошибка | Не задана цена.", 0},
        {"below the least price", Variant(0.0005), "Ошибка | Неправильная цена.", 0},
        {"exactly the least price", Variant(0.001), "Ошибка | Неправильная цена.", 0},
        {"negative", Variant(-52.4), "Ошибка | Неправильная цена.", 0},
        {"rounded up to 1/10000", Variant(12.34567), "", 12.3457},
        {"rounded down", Variant(12.34564), "", 12.3456},
    };
    station::TData data(*connection_);
    data.tblProdStat.Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.shown.clear();
        ASSERT_TRUE(data.tblProdStat.Locate("ProductCode", Variant(92), {}));
        const double before = data.tblProdStat.FieldByName("Price").AsFloat();
        data.tblProdStat.Edit();
        data.tblProdStat.FieldByName("Price").SetValue(c.price);
        if (*c.box) {
            // A refused Post shows one box and leaves by EAbort. Cancel then drops the bad price,
            // so the next case starts again from the stored row.
            EXPECT_THROW(data.tblProdStat.Post(), rtl::EAbort);
            data.tblProdStat.Cancel();
            ASSERT_EQ(dialogs_.shown.size(), 1u);
            EXPECT_EQ(dialogs_.shown[0].caption + " | " + dialogs_.shown[0].text, c.box);
            EXPECT_DOUBLE_EQ(rtl::VarToDouble(
                                 connection_->Query("SELECT Price FROM prodstat WHERE ProductCode = 92").Rows[0][0]),
                             before);
        } else {
            data.tblProdStat.Post();
            EXPECT_TRUE(dialogs_.shown.empty());
            EXPECT_DOUBLE_EQ(rtl::VarToDouble(
                                 connection_->Query("SELECT Price FROM prodstat WHERE ProductCode = 92").Rows[0][0]),
                             c.stored);
        }
    }
}

TEST_F(StationDataTables, ReadOnlyTablesRefuseAppendAndDeleteSilently)
{
    station::TData data(*connection_);
    struct Case {
        const char* name;
        db::TDeskTable* table;
        const char* stored;
    } cases[] = {
        {"pump counters", &data.tblPumpStat, "pumpstat"},
        {"product totals", &data.tblProdStat, "prodstat"},
        {"tank totals", &data.tblTankStat, "tankstat"},
        {"configuration", &data.tblRudCfg, "afscfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = Count(c.stored);
        c.table->Open();
        EXPECT_THROW(c.table->Append(), rtl::EAbort);
        // After the refusal the table must be browsing and not stuck in an insert, as Delete
        // follows on the same open table.
        EXPECT_EQ(c.table->State(), db::TDataSetState::dsBrowse);
        EXPECT_THROW(c.table->Delete(), rtl::EAbort);
        EXPECT_EQ(Count(c.stored), before);
        c.table->Close();
    }
    EXPECT_TRUE(dialogs_.shown.empty());

    // The shift's own tables take rows.
    data.tblCashIncomings.Open();
    data.tblCashIncomings.Append();
    data.tblCashIncomings.FieldByName("ID").SetAsInteger(2);
    data.tblCashIncomings.FieldByName("Name").SetAsString("Инкассация");
    data.tblCashIncomings.Post();
    EXPECT_EQ(Count("cashincom"), 2);
}

TEST_F(StationDataTables, SettingsComeFromTheConfigurationRow)
{
    struct Case {
        const char* name;
        const char* update;
        int doseRoundType;
        // In days: '12:00:00' is read as 0.5.
        double safeRelayTime;
        int creditSection;
        int roundingPayment;  // with cash payments disabled, no account output
    } cases[] = {
        {"demo station", "", 0, 10.0, 1, 1},
        {"rounding type out of range", "DozeRoundType = 5", 2, 10.0, 1, 1},
        {"safe relay time of twelve hours", "SafeRelayTime = '12:00:00'", 0, 0.5, 1, 1},
        {"credit section 0 is 1", "DefaultCreditEcrSection = 0", 0, 10.0, 1, 1},
        {"credit section 3", "DefaultCreditEcrSection = 3", 0, 10.0, 3, 1},
        {"rounding payment not set", "RoundingPaymentType = NULL", 0, 10.0, 1, 1},
        {"rounding payment to a card payment", "RoundingPaymentType = 7", 0, 10.0, 1, 7},
    };
    // Set before the first TData is made. It makes the list payment the default in each case, and
    // a rounding payment of 0 or NULL comes out as 1, as there is no account output.
    core::EnableProgOpt(0x00080000);  // cash payments disabled
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.update)
            connection_->Exec(std::string("UPDATE afscfg SET ") + c.update);
        // Created after the update, so it reads the changed row, and gone by the end of the turn,
        // since the next turn makes another.
        station::TData data(*connection_);
        EXPECT_EQ(data.GetDozeRoundType(), c.doseRoundType);
        EXPECT_NEAR(data.Settings().safeRelayTime, c.safeRelayTime, 1e-9);
        EXPECT_EQ(data.Settings().defaultCreditEcrSection, c.creditSection);
        EXPECT_EQ(data.GetRoundingPaymentType(), c.roundingPayment);
        EXPECT_EQ(data.GetDefaultListPaymentType(), station::kListPaymentType);
        // Puts back the columns that the cases change, so that no case sees the setting of the one
        // before.
        connection_->Exec("UPDATE afscfg SET DozeRoundType = 0, SafeRelayTime = NULL, DefaultCreditEcrSection = 1, "
                          "RoundingPaymentType = 0");
    }
}

TEST_F(StationDataTables, OneModuleAtATime)
{
    {
        station::TData data(*connection_);
        EXPECT_EQ(station::Data(), &data);
        // The failed constructor must not disturb the registration: the first instance is still
        // the one returned.
        EXPECT_THROW(station::TData second(*connection_), rtl::Exception);
        EXPECT_EQ(station::Data(), &data);
    }
    // The registration ends with the instance, so a later test can make its own.
    EXPECT_EQ(station::Data(), nullptr);
}

}  // namespace
