// Named counters and the tax change on a station database file; the
// sender e-mail of an electronic receipt.
#include "station/data/station_counters.h"

#include <cstdlib>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/variant_convert.h"

namespace {

struct StationDb {
    std::unique_ptr<db::TSqliteDeskConnection> db;
    explicit StationDb(const char* name)
    {
        const char* root = std::getenv("NR_TEST_TMP");
        const std::string dir = std::string(root ? root : "/tmp/nrt-counters");
        std::filesystem::create_directories(dir);
        const std::string path = dir + "/" + name + ".db3";
        std::filesystem::remove(path);
        db = std::make_unique<db::TSqliteDeskConnection>(path);
        db->Exec("create table Autoincrements (name varchar(40), incValue integer)");
        db->Exec("create table products (ProductCode integer, VAT float)");
        db->Exec("create table RudCfg (VAT18Upgraded boolean)");
        db->Exec("insert into RudCfg values (null)");
        db->Exec("insert into products values (92, 18), (95, 10), (98, null)");
    }
    std::string Value(const std::string& sql)
    {
        const auto rows = db->Query(sql);
        return rows.Rows.empty() ? "<none>" : rtl::VarToStr(rows.Rows.front().front());
    }
};

TEST(NamedCounters, FirstValueZeroAndCaseInsensitive)
{
    StationDb station("counters");
    struct Step {
        const char* name;
        std::string counter;
        std::int64_t value;
        std::string stored;
    } steps[] = {
        {"a new counter starts at 0", "Check", 0, "1"},
        {"asked in capitals advances the same row", "CHECK", 1, "2"},
        {"a quote in the name is a value", "it's", 0, "2"},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(station::NextAutoincrement(*station.db, s.counter), s.value) << s.name;
        EXPECT_EQ(station.Value("select incValue from Autoincrements where name = 'Check'"), s.stored) << s.name;
    }
    EXPECT_EQ(station.Value("select count(*) from Autoincrements"), "2");
}

TEST(TaxChange, OncePerDatabaseFrom2019)
{
    StationDb station("vat");
    struct Step {
        const char* name;
        rtl::TDateTime today;
        bool ran;
        std::string vat92;
    } steps[] = {
        {"before 2019 nothing changes", rtl::EncodeDateTime(2018, 12, 31, 23, 59, 0, 0), false, "18"},
        {"first opening after it", rtl::EncodeDateTime(2019, 1, 1, 0, 0, 0, 0), true, "20"},
        {"the flag keeps it from running again", rtl::EncodeDateTime(2020, 5, 1, 0, 0, 0, 0), false, "20"},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(station::UpgradeVat18To20(*station.db, s.today), s.ran) << s.name;
        EXPECT_EQ(station.Value("select VAT from products where ProductCode = 92"), s.vat92) << s.name;
    }
    EXPECT_EQ(station.Value("select VAT from products where ProductCode = 95"), "10");
}

std::string Le32(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

std::string UcnFile(const std::vector<std::pair<std::uint16_t, std::int32_t>>& coupons, bool cutLast)
{
    std::string block;
    for (const auto& [series, number] : coupons)
        block += std::string{static_cast<char>(series), static_cast<char>(series >> 8)} +
                 Le32(static_cast<std::uint32_t>(number));
    if (cutLast)
        block.resize(block.size() - 3);
    uLongf size = compressBound(block.size());
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(block.data()),
             block.size());
    packed.resize(size);
    return "\x1f\x1f\x74\x50" + Le32(static_cast<std::uint32_t>(block.size())) + packed;
}

TEST(UsedCouponTable, FilesEnterCouponsOnceAndAreDeleted)
{
    StationDb station("coupons");
    station.db->Exec("create table UsedCoupons (NumberingID integer, CouponNumber integer)");
    station.db->Exec("create table CouponSeries (SeriesID integer, CouponCode integer)");
    station.db->Exec("insert into CouponSeries values (12, 3), (13, 3), (20, 4)");
    // Kind 3 shares one range, kind 4 numbers by series; series 30 has no row.
    const station::TCouponKindNumbering bySeries = [](std::int32_t code) -> std::optional<bool> {
        if (code == 3)
            return false;
        if (code == 4)
            return true;
        return std::nullopt;
    };
    const std::string path = std::filesystem::path(station.db->Path()).parent_path().string() + "/in.ucn";
    struct Case {
        const char* name;
        std::string file;
        int added;
        bool raises;
        std::string rows;
    } cases[] = {
        // 13/5 repeats 12/5: both are kind 3's range 196608.
        {"kinds and a repeat", UcnFile({{12, 5}, {13, 5}, {20, 5}, {30, 7}}, false), 3, false, "3"},
        {"already entered", UcnFile({{20, 5}}, false), 0, false, "3"},
        {"partial record: the whole ones before it stay", UcnFile({{20, 6}, {20, 7}}, true), 1, true, "4"},
        {"wrong magic", "XXXX", 0, true, "4"},
    };
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary) << c.file;
        int added = -1;
        bool raised = false;
        try {
            added = station::ReadUsedCouponFile(*station.db, path, bySeries);
        } catch (const std::exception&) {
            raised = true;
        }
        EXPECT_EQ(raised, c.raises) << c.name;
        if (!c.raises) {
            EXPECT_EQ(added, c.added) << c.name;
        }
        EXPECT_EQ(station.Value("select count(*) from UsedCoupons"), c.rows) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
    EXPECT_EQ(station.Value("select count(*) from UsedCoupons where NumberingID = 196608 and CouponNumber = 5"), "1");
    EXPECT_EQ(station.Value("select count(*) from UsedCoupons where NumberingID = 20"), "2");
    EXPECT_EQ(station.Value("select count(*) from UsedCoupons where NumberingID = 30"), "1");
}

TEST(SenderEmail, AskOnlyWhenNotAcceptable)
{
    struct Case {
        const char* name;
        std::string configured;
        std::optional<std::string> answer;
        bool asked;
        bool abandon;
        std::string sender;
        bool error;
    } cases[] = {
        {"well-formed is taken", " office@azs.ru ", std::nullopt, false, false, "office@azs.ru", false},
        {"empty is taken as empty", "", std::nullopt, false, false, "", false},
        {"no dot after the at-sign asks", "office@azs", std::string("op@azs.ru"), true, false, "op@azs.ru", false},
        {"cancelled abandons", "office@azs", std::nullopt, true, true, "", false},
        {"a bad answer is an error", "office@azs", std::string("nope"), true, false, "", true},
    };
    for (const auto& c : cases) {
        bool asked = false;
        const auto result = station::SenderEmail(c.configured, [&] {
            asked = true;
            return c.answer;
        });
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(result.abandon, c.abandon) << c.name;
        EXPECT_EQ(result.sender, c.sender) << c.name;
        EXPECT_EQ(!result.error.empty(), c.error) << c.name;
    }
}

}  // namespace
