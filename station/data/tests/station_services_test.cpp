// Used-coupon files, saved report names and purge, lottery tickets, coupon
// numbering and the output-block cache.
#include "station/data/station_services.h"

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lowest byte first: each cast keeps only the low eight bits of the shifted value, so 12 becomes
// 0C 00 00 00. The braces build the string from four chars, so zero bytes stay in it.
std::string LittleEndian32(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// Six bytes: the series in two, then the number in four, both lowest byte first. A negative number
// goes in as its two's complement, so -5 is stored as FB FF FF FF.
std::string Record(std::uint16_t series, std::int32_t number)
{
    return std::string{static_cast<char>(series), static_cast<char>(series >> 8)} +
           LittleEndian32(static_cast<std::uint32_t>(number));
}

// Makes a complete zlib stream. The buffer starts at the worst-case size, compress() sets size to
// the bytes really written, and the resize cuts the unused tail, which would otherwise follow the
// stream as zeros.
std::string Deflate(const std::string& block)
{
    uLongf size = compressBound(block.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(block.data()), block.size());
    out.resize(size);
    return out;
}

// Layout: four magic bytes, the length of the inflated block, then the zlib stream. The length is
// a separate argument so that a case can declare one that disagrees with the block.
std::string UcnFile(const std::string& block, std::int32_t declared)
{
    return "\x1f\x1f\x74\x50" + LittleEndian32(static_cast<std::uint32_t>(declared)) + Deflate(block);
}

TEST(UsedCouponFiles, ReadsRecordsAndRefusesMalformedInput)
{
    // Twelve bytes in all. Series 65535 shows that the series is read unsigned, and -5 that the
    // number is read signed.
    const std::string two = Record(7, 1001) + Record(65535, -5);
    using Coupons = std::vector<std::pair<int, int>>;
    // Records are handed over as they are read, so a late error does not take back the earlier
    // ones: eight of the twelve bytes give one whole record and then the error. A declared 18
    // still delivers both records before the read fails, while 0x7fffffff is refused before the
    // first one. The truncated file keeps the eight header bytes and four bytes of the stream, too
    // few for a record.
    struct Case {
        const char* name;
        std::string file;
        Coupons records;   // handed over before any error
        const char* error; // nullptr: none
    } cases[] = {
        {"two records", UcnFile(two, 12), {{7, 1001}, {65535, -5}}, nullptr},
        {"empty block", UcnFile("", 0), {}, nullptr},
        {"wrong magic", "PK\x03\x04" + LittleEndian32(12) + Deflate(two), {}, "Corrupted used coupons file"},
        {"only the magic", "\x1f\x1f\x74\x50", {}, "Stream read error"},
        {"shorter than four bytes", "\x1f\x1f", {}, "Corrupted used coupons file"},
        {"partial record after a whole one", UcnFile(two.substr(0, 8), 8), {{7, 1001}}, "Stream read error"},
        {"block shorter than declared", UcnFile(two, 18), {{7, 1001}, {65535, -5}}, "Stream read error"},
        {"negative length", UcnFile(two, -1), {}, "Corrupted used coupons file"},
        {"length beyond what the stream can inflate to", UcnFile(two, 0x7fffffff), {}, "Corrupted used coupons file"},
        {"not a zlib stream", "\x1f\x1f\x74\x50" + LittleEndian32(12) + std::string(20, 'x'), {}, "Stream read error"},
        {"truncated stream", UcnFile(two, 12).substr(0, 12), {}, "Stream read error"},
    };
    for (const auto& c : cases) {
        // Declared outside the try block so that the records collected before an exception can
        // still be compared.
        Coupons got;
        std::string error;
        try {
            station::ReadUsedCoupons(c.file, [&](std::uint16_t s, std::int32_t n) { got.emplace_back(s, n); });
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(got, c.records) << c.name;
        // An empty text stands for "no exception" on both sides, so a case that expects success
        // also fails on an unexpected error.
        EXPECT_EQ(error, c.error ? c.error : "") << c.name;
    }
}

TEST(UsedCouponFiles, NumberingId)
{
    // A shared range takes its id from the kind's code shifted above the 16 bits of a series: 3 *
    // 65536 = 196608, whatever the series. Such an id cannot equal a series, which ends at 65535.
    // With code -1 the series itself is the id.
    struct Case {
        const char* name;
        std::uint16_t series;
        std::int32_t code;
        bool bySeries;
        std::int32_t id;
    } cases[] = {
        {"kind numbers by series", 12, 3, true, 12},
        {"kind 3 shares one range", 12, 3, false, 196608},
        {"another series of kind 3", 13, 3, false, 196608},
        {"no kind found", 12, -1, false, 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(station::CouponNumberingId(c.series, c.code, c.bySeries), c.id) << c.name;
}

// An emptied data folder for one test. It does not create the "reports" subfolder, because the
// tests check that the station functions make it. Nothing is removed at the end; the next run with
// the same name clears it.
struct ReportFolder {
    std::string data;
    explicit ReportFolder(const char* name)
    {
        const char* root = std::getenv("NR_TEST_TMP");
        data = std::string(root ? root : "/tmp/nrt-services") + "/" + name;
        // Deletes whatever an earlier run left under this name, so two folders in use at the same
        // time need different names.
        fs::remove_all(data);
        fs::create_directories(data);
    }
    // Needs the "reports" folder to exist, since a stream does not create directories. The
    // temporary stream is closed at the end of the statement, so the file is complete on return.
    void Add(const std::string& name) const { std::ofstream(data + "/reports/" + name) << "x"; }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(data + "/reports"))
            names.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(SavedReports, NameAndPurgeKeepTheNewest)
{
    ReportFolder folder("reports");
    // The 59 seconds are dropped, not rounded up, and each part is padded with zeros. That padding
    // makes the text order of the names equal to their time order.
    const std::string name =
        station::MakeReportFileName(folder.data, ".frp", rtl::EncodeDateTime(2024, 3, 5, 7, 9, 59, 0));
    EXPECT_EQ(name, folder.data + "/reports/2024-03-05-07-09.frp");
    EXPECT_TRUE(fs::is_directory(folder.data + "/reports"));

    struct Case {
        const char* name;
        int files;
        int deleted;
    } cases[] = {{"seven of five", 7, 2}, {"exactly five", 5, 0}, {"four", 4, 0}};
    for (const auto& c : cases) {
        fs::remove_all(folder.data + "/reports");
        fs::create_directories(folder.data + "/reports");
        std::vector<std::string> all;
        for (int i = c.files; i >= 1; --i) {  // created newest first: order comes from the names
            // Inserting at the front leaves the list oldest first although the files are created
            // newest first. The fixed "0" before the day holds for single-digit days only.
            all.insert(all.begin(), "2024-03-0" + std::to_string(i) + "-07-09.frp");
            folder.Add(all.front());
        }
        // A file that is no report must neither be deleted nor count towards the limit: with five
        // reports the folder holds six files, and still nothing goes.
        folder.Add("notes.txt");
        EXPECT_EQ(station::PurgeOldReports(folder.data, 5), c.deleted) << c.name;
        // The deleted files are the first names of the ascending list: of seven reports, those of
        // 1 and 2 March go.
        std::vector<std::string> left(all.begin() + c.deleted, all.end());
        left.push_back("notes.txt");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(folder.Names(), left) << c.name;
    }
    ReportFolder fresh("reports-missing");
    EXPECT_EQ(station::PurgeOldReports(fresh.data, 5), 0);
    EXPECT_TRUE(fs::is_directory(fresh.data + "/reports")) << "a missing folder is made";
}

TEST(Lottery, TicketRules)
{
    // As the cases use them, the flags are: shift in progress, lottery on, tickets for cashless
    // sales, and judging by cost instead of volume. The cost and volume thresholds follow, and a
    // value equal to the threshold earns a ticket. The last two cases set both thresholds to 0, so
    // that only the switched-off flag can refuse the ticket.
    station::TLotteryRules bySum{true, true, false, true, 5000000, 0};
    station::TLotteryRules byVolume{true, true, true, false, 0, 20000};
    struct Case {
        const char* name;
        station::TLotteryRules rules;
        bool cash;
        std::int64_t cost;
        std::int32_t volume;
        bool earns;
    } cases[] = {
        {"sum equal to the cost", bySum, true, 5000000, 0, true},
        {"one unit below", bySum, true, 4999999, 0, false},
        {"cashless without cashless tickets", bySum, false, 9000000, 0, false},
        {"volume equal", byVolume, false, 0, 20000, true},
        {"volume below", byVolume, true, 0, 19999, false},
        {"shift not in progress", {false, true, true, false, 0, 0}, true, 1, 1, false},
        {"lottery off", {true, false, true, false, 0, 0}, true, 1, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(station::EarnsLotteryTicket(c.rules, c.cash, c.cost, c.volume), c.earns) << c.name;
    // The argument holds the number of the next ticket. A zero counter starts at ticket 1 and
    // moves on to 2; after that, each call returns the stored number and adds one.
    std::int32_t next = 0;
    EXPECT_EQ(station::TakeLotteryTicket(next), 1);
    EXPECT_EQ(next, 2);
    EXPECT_EQ(station::TakeLotteryTicket(next), 2);
    EXPECT_EQ(next, 3);
}

TEST(OutputBlock, AuxiliaryWorkstationAsksAtMostEvery500Ms)
{
    // The steps share one cache, so their order matters. At 1499 only 499 ms have passed and the
    // cached "blocked" wins over the new answer; the forced question at 1499 fetches that answer,
    // and at 1999 the full 500 ms are over. After the wrap, 10 - 1999 in unsigned 32-bit
    // arithmetic is 4294965307, far above 500, so a request is due.
    struct Step {
        const char* name;
        int reason;
        bool force;
        std::uint32_t now;
        bool answer;  // the main computer's
        bool blocked;
        int asked;    // requests so far
    } steps[] = {
        {"first question asks", 0, false, 1000, true, true, 1},
        {"within 500 ms the cache answers", 0, false, 1499, false, true, 1},
        {"forced asks again", 0, true, 1499, false, false, 2},
        {"500 ms later asks", 0, false, 1999, true, true, 3},
        {"local reason 5 without a request", 5, false, 5000, false, true, 3},
        {"local reason 3 without a request", 3, true, 5000, false, true, 3},
        {"the tick count wrapped", 0, false, 10, false, false, 4},
    };
    station::TOutputBlockCache cache;
    int asked = 0;
    for (const auto& s : steps) {
        // The callback plays the main computer. It counts the requests, which shows whether a
        // result came from the cache, from a local reason or from a real question.
        const bool blocked = station::AuxOutputBlocked(s.reason, s.force, cache, s.now, [&] {
            ++asked;
            return s.answer;
        });
        EXPECT_EQ(blocked, s.blocked) << s.name;
        EXPECT_EQ(asked, s.asked) << s.name;
    }
}

}  // namespace

namespace {

TEST(ShiftMenu, WhoMayChangeItsShift)
{
    // The station shift is number 7 in each case. An own shift last opened in 7 and closed again
    // may not be reopened, while one from 6, or none at all, may be opened. An own shift that is
    // still open may be closed even though its number is 7.
    struct Case {
        const char* name;
        bool main;
        bool stationOpen;
        bool ownOpen;
        std::optional<std::int32_t> ownRelay;
        bool allowed;
    } cases[] = {
        {"the main computer always", true, false, false, std::nullopt, true},
        {"no station shift: no own shift either", false, false, false, std::nullopt, false},
        {"own shift open: it may be closed", false, true, true, 7, true},
        {"closed in an earlier station shift: may open", false, true, false, 6, true},
        {"never opened: may open", false, true, false, std::nullopt, true},
        {"closed already within this station shift", false, true, false, 7, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(station::CanChangeRelayState(c.main, c.stationOpen, c.ownOpen, c.ownRelay, 7), c.allowed) << c.name;
}

}  // namespace
