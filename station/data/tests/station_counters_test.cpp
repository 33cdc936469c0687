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

// Opens a new SQLite file named by the test and gives it the rows the tests count on: an empty
// counter table, three products and one configuration row. Tables that a single test needs are
// added by that test.
struct StationDb {
    std::unique_ptr<db::TSqliteDeskConnection> db;
    explicit StationDb(const char* name)
    {
        const char* root = std::getenv("NR_TEST_TMP");
        const std::string dir = std::string(root ? root : "/tmp/nrt-counters");
        std::filesystem::create_directories(dir);
        const std::string path = dir + "/" + name + ".db3";
        // The old file has to go before the connection opens it, or the tables left by an earlier
        // run would make create table fail. A missing file is no error here.
        std::filesystem::remove(path);
        db = std::make_unique<db::TSqliteDeskConnection>(path);
        db->Exec("create table Autoincrements (name varchar(40), incValue integer)");
        db->Exec("create table products (ProductCode integer, VAT float)");
        db->Exec("create table afscfg (VAT18Upgraded boolean)");
        db->Exec("insert into afscfg values (null)");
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
    // The local has the namespace's name. station:: below still means the namespace, because a
    // name before :: is looked up without regard to variables.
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
        // The call returns the value before the step and stores the next one: Check returns 0 and
        // stores 1, then CHECK returns 1 and stores 2 in the same row. The third counter gets a
        // row of its own, so Check stays at 2.
        EXPECT_EQ(station::NextAutoincrement(*station.db, s.counter), s.value) << s.name;
        EXPECT_EQ(station.Value("select incValue from Autoincrements where name = 'Check'"), s.stored) << s.name;
    }
    EXPECT_EQ(station.Value("select count(*) from Autoincrements"), "2");
}

TEST(TaxChange, OncePerDatabaseFrom2019)
{
    StationDb station("vat");
    // The steps share one database and build on one another: the third is refused because the
    // second has set the flag, though its date is past the limit.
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
        // The shop's wares change after the products and before the flag.
        int shopCalls = 0;
        const auto shop = [&] {
            ++shopCalls;
            // Runs inside the upgrade, so these checks see its middle state: the rate is already
            // 20 and the flag still unset.
            EXPECT_EQ(station.Value("select VAT from products where ProductCode = 92"), "20") << s.name;
            EXPECT_EQ(station.Value("select coalesce(VAT18Upgraded, 0) from afscfg"), "0") << s.name;
        };
        EXPECT_EQ(station::UpgradeVat18To20(*station.db, s.today, shop), s.ran) << s.name;
        EXPECT_EQ(shopCalls, s.ran ? 1 : 0) << s.name;
        EXPECT_EQ(station.Value("select VAT from products where ProductCode = 92"), s.vat92) << s.name;
    }
    EXPECT_EQ(station.Value("select VAT from products where ProductCode = 95"), "10");
}

// Lowest byte first whatever the machine's own order: 5 becomes 05 00 00 00.
std::string Le32(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// Builds a coupon file: four fixed bytes, the unpacked length in four bytes, then the zlib stream.
// Unpacked, a coupon takes six bytes, two of series and four of number, both lowest byte first.
std::string UcnFile(const std::vector<std::pair<std::uint16_t, std::int32_t>>& coupons, bool cutLast)
{
    std::string block;
    // The braces make a string of two characters. Parentheses would read the first as a count.
    for (const auto& [series, number] : coupons)
        block += std::string{static_cast<char>(series), static_cast<char>(series >> 8)} +
                 Le32(static_cast<std::uint32_t>(number));
    // Half a record goes: two coupons make 12 bytes, 9 are left, so the reader meets one whole
    // record and three bytes of the next. The list must hold at least one coupon.
    if (cutLast)
        block.resize(block.size() - 3);
    // size goes in as the room available and comes back as the bytes used, so the buffer is cut to
    // it afterwards.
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
        // False means the kind has one range for its series: 12 and 13 both lead to 3 * 65536 =
        // 196608. True means that the series numbers itself, so 20 stays 20.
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
        // Coupons newly entered by this file, compared when the read does not raise. In the first
        // row 13/5 falls together with 12/5, leaving 3 of 4.
        int added;
        bool raises;
        // Total in the table after the case. The cases share one database, so the figure carries
        // over: 3, 3, then 4 when 20/6 goes in ahead of the broken record.
        std::string rows;
    } cases[] = {
        // 13/5 repeats 12/5: both are kind 3's range 196608.
        {"kinds and a repeat", UcnFile({{12, 5}, {13, 5}, {20, 5}, {30, 7}}, false), 3, false, "3"},
        {"already entered", UcnFile({{20, 5}}, false), 0, false, "3"},
        {"partial record: the whole ones before it stay", UcnFile({{20, 6}, {20, 7}}, true), 1, true, "4"},
        {"wrong magic", "XXXX", 0, true, "4"},
    };
    for (const auto& c : cases) {
        // The temporary stream is closed at the end of this statement, so the contents are written
        // out before the reader opens the file.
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
        // A file that raised is gone too, so a broken one is not met again.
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
        // Blanks around the configured address are cut, and an empty setting passes without a
        // question. A cancelled question and a bad answer differ: the first sets abandon, the
        // second fills error, and both leave the sender empty.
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

namespace {

TEST(UsedCouponTable, ImportWalksTheInboxUnlessABackupRuns)
{
    StationDb station("import");
    station.db->Exec("create table UsedCoupons (NumberingID integer, CouponNumber integer)");
    const std::string inbox = std::filesystem::path(station.db->Path()).parent_path().string() + "/inbox";
    std::filesystem::remove_all(inbox);
    // A folder with the extension of a coupon file must be passed over, neither read nor deleted.
    std::filesystem::create_directories(inbox + "/folder.ucn");
    std::ofstream(inbox + "/a.ucn", std::ios::binary) << UcnFile({{1, 1}, {1, 2}}, false);
    std::ofstream(inbox + "/B.UCN", std::ios::binary) << UcnFile({{2, 1}}, false);
    std::ofstream(inbox + "/note.txt") << "not a coupon file";

    EXPECT_EQ(station::ImportUsedCouponFiles(*station.db, inbox, true, {}), 0) << "a backup runs";
    EXPECT_TRUE(std::filesystem::exists(inbox + "/a.ucn"));
    EXPECT_EQ(station.Value("select count(*) from UsedCoupons"), "0");

    // The result counts files and not coupons: two files bring three rows. B.UCN shows that the
    // extension's case makes no difference.
    EXPECT_EQ(station::ImportUsedCouponFiles(*station.db, inbox, false, {}), 2);
    EXPECT_EQ(station.Value("select count(*) from UsedCoupons"), "3");
    EXPECT_FALSE(std::filesystem::exists(inbox + "/a.ucn"));
    EXPECT_FALSE(std::filesystem::exists(inbox + "/B.UCN"));
    EXPECT_TRUE(std::filesystem::exists(inbox + "/note.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(inbox + "/folder.ucn"));

    // A corrupt file stops the walk with its error and is gone; the next
    // check takes the rest.
    std::ofstream(inbox + "/c.ucn", std::ios::binary) << "XXXXXXXX";
    std::ofstream(inbox + "/d.ucn", std::ios::binary) << UcnFile({{3, 1}}, false);
    EXPECT_THROW(station::ImportUsedCouponFiles(*station.db, inbox, false, {}), std::exception);
    EXPECT_FALSE(std::filesystem::exists(inbox + "/c.ucn"));
    // d.ucn is still waiting because the walk reached c.ucn first. In the other order it would
    // already be entered and this call would return 0.
    EXPECT_EQ(station::ImportUsedCouponFiles(*station.db, inbox, false, {}), 1);
    EXPECT_EQ(station.Value("select count(*) from UsedCoupons"), "4");
    EXPECT_EQ(station::ImportUsedCouponFiles(*station.db, inbox + "/missing", false, {}), 0);
}

TEST(TradeConfig, ShiftIdOnlyOnFirebirdAndErrorsSwallowed)
{
    struct Case {
        const char* name;
        bool firebird;
        std::optional<std::int32_t> relay;
        bool fails;
        // True when the statement went through. False covers both a storage that is not Firebird,
        // where nothing is sent, and a failed statement, whose exception does not get out.
        bool ran;
        std::string statement;
    } cases[] = {
        {"Firebird storage", true, 42, false, true, "UPDATE tradeConfig SET RELAY_ID = 42"},
        {"desktop tables: nothing", false, 42, false, false, ""},
        {"no shift row yet", true, std::nullopt, false, true, "UPDATE tradeConfig SET RELAY_ID = 0"},
        {"the storage fails", true, 42, true, false, "UPDATE tradeConfig SET RELAY_ID = 42"},
    };
    for (const auto& c : cases) {
        std::string statement;
        bool ran = false;
        EXPECT_NO_THROW(ran = station::UpdateTradeConfigRelayId(c.firebird, c.relay, [&](const std::string& sql) {
            // Kept before the throw, so the failing case can still show which statement was tried.
            statement = sql;
            if (c.fails)
                throw std::runtime_error("нет связи с базой");
        })) << c.name;
        EXPECT_EQ(ran, c.ran) << c.name;
        EXPECT_EQ(statement, c.statement) << c.name;
    }
}

TEST(OfficeAddress, ForeignAddressOnADevelopmentComputer)
{
    struct Case {
        const char* name;
        bool dev;
        std::string address;
        std::optional<bool> answer;  // nullopt: not asked
        station::TOfficeAddressCheck result;
        std::string stored;
    } cases[] = {
        {"not a development computer", false, "10.1.1.1", std::nullopt, station::TOfficeAddressCheck::untouched,
         "10.1.1.1"},
        {"a local address", true, " localhost:3050 ", std::nullopt, station::TOfficeAddressCheck::untouched,
         " localhost:3050 "},
        {"empty", true, "  ", std::nullopt, station::TOfficeAddressCheck::untouched, "  "},
        {"foreign, erased", true, "office.example.ru", true, station::TOfficeAddressCheck::cleared, ""},
        {"foreign, refused", true, "10.1.1.1", false, station::TOfficeAddressCheck::halt, "10.1.1.1"},
    };
    for (const auto& c : cases) {
        StationDb station("office");
        station.db->Exec("alter table afscfg add column OfficeServerAddress varchar(80)");
        station.db->Exec("update afscfg set OfficeServerAddress = ?", {rtl::Variant(c.address)});
        bool asked = false;
        const auto result = station::CheckOfficeAddress(*station.db, c.dev, [&](const std::string& question) {
            asked = true;
            EXPECT_NE(question.find("чужой IP адрес"), std::string::npos);
            return c.answer.value_or(false);
        });
        // The test for a local address ignores outer blanks and the port, while the stored text
        // stays exactly as it was, blanks included.
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(asked, c.answer.has_value()) << c.name;
        EXPECT_EQ(station.Value("select OfficeServerAddress from afscfg"), c.stored) << c.name;
    }
}

}  // namespace
