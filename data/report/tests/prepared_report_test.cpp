/*
 * Saves prepared reports to their binary form, reads them back, and feeds the loader damaged
 * variants. The form is an 8-byte signature, a 2-byte version and then the compressed page model.
 * Saved goes through the real writer, while Framed wraps hand-made model bytes in a valid header
 * and compression, so that damage inside the model gets past the outer checks.
 */
#include "data/report/prepared_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/streams/report_compressor.h"
#include "data/report/report_engine.h"
#include "data/report/report_xml.h"
#include "data/report/tests/shift_report_fixture.h"

namespace report {
namespace {

// Inside namespace report, the name testing finds report::testing with its fixtures; the gtest
// namespace has to be written ::testing.
std::unique_ptr<TPreparedReport> PreparedShiftReport() { return testing::PrepareShiftReport(120, "АЗС"); }

std::string Saved(const TPreparedReport& r)
{
    rtl::TMemoryStream out;
    SavePrepared(r, out);
    return out.Data();
}

TEST(PreparedReport, SavedAndReopenedGivesTheSamePageModel)
{
    const auto report = PreparedShiftReport();
    // One page would not show whether page order and page boundaries survive the round trip.
    ASSERT_GT(report->pages.size(), 1u);
    const char* root = std::getenv("NR_TEST_TMP");
    const std::filesystem::path dir = std::filesystem::path(root ? root : "/tmp") / "prepared";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / ("shift" + std::string(kPreparedExtension))).string();
    SavePreparedFile(*report, file);
    const TPreparedReport reopened = LoadPreparedFile(file);
    EXPECT_TRUE(reopened == *report);
    for (std::size_t p = 0; p < report->pages.size(); ++p) EXPECT_EQ(reopened.PageTexts(p), report->PageTexts(p));
    // Saving the reopened report gives the same bytes.
    EXPECT_EQ(Saved(reopened), Saved(*report));
}

TEST(PreparedReport, FileStartsWithItsSignatureAndVersion)
{
    TPreparedReport empty;
    const std::string bytes = Saved(empty);
    // Stops the test here if the header is short, because substr throws when its start lies past
    // the end.
    ASSERT_GE(bytes.size(), 10u);
    // The length is given because the signature ends in a NUL, at which a plain C string would
    // stop.
    EXPECT_EQ(bytes.substr(0, 8), std::string("NRPREP\x1A\0", 8));
    EXPECT_EQ(bytes.substr(8, 2), std::string("\x01\x00", 2));
    // Title "" and no pages: 8 plain bytes, compressed as report files are.
    rtl::TMemoryStream packed(bytes.substr(10));
    rtl::TMemoryStream plain;
    core::DeCompress(packed, plain);
    EXPECT_EQ(plain.Data(), std::string(8, '\0'));
}

struct DamagedCase {
    const char* name;
    std::string bytes;
};

// An index past the end returns the text unchanged.
std::string WithByte(std::string s, std::size_t at, char value)
{
    if (at < s.size()) s[at] = value;
    return s;
}

std::string Framed(const std::string& plain)
{
    rtl::TMemoryStream in(plain);
    rtl::TMemoryStream packed;
    core::Compress(in, packed);
    return std::string("NRPREP\x1A\0\x01\x00", 10) + packed.Data();
}

TEST(PreparedReport, DamagedOrForeignFileIsFormatNotSupported)
{
    const auto report = PreparedShiftReport();
    const std::string good = Saved(*report);
    const std::string plain = EncodePageModel(*report);
    // Offsets follow the layout: byte 8 is the low version byte, and bytes 12 and 13 are the high
    // half of the plain length that opens the compressed part. The false page count claims
    // 2147483647 pages with no data behind it. The unknown kind is written past the title length,
    // the title, the page count and 12 more bytes.
    const DamagedCase cases[] = {
        {"empty", ""},
        {"foreign file", "%PDF-1.4 some pdf"},
        {"template instead of a prepared report", testing::kShiftLayout},
        {"signature only", good.substr(0, 8)},
        {"newer version", WithByte(good, 8, '\x02')},
        {"cut in the compressed data", good.substr(0, good.size() / 2)},
        {"flipped compressed byte", WithByte(good, good.size() / 2, static_cast<char>(good[good.size() / 2] ^ 0x55))},
        {"plain length beyond the limit", WithByte(WithByte(good, 13, '\x7F'), 12, '\xFF')},
        {"trailing bytes in the model", Framed(plain + "x")},
        {"model cut short", Framed(plain.substr(0, plain.size() - 3))},
        {"page count beyond the data", Framed(std::string("\0\0\0\0\xFF\xFF\xFF\x7F", 8))},
        {"text longer than the data", Framed(std::string("\xFF\xFF\xFF\x0F", 4))},
        {"unknown item kind", Framed(WithByte(plain, 4 + report->title.size() + 4 + 12, '\x09'))},
    };
    for (const DamagedCase& c : cases) {
        rtl::TMemoryStream in(c.bytes);
        // Damage of whatever sort must surface as this one exception type with this one message.
        // Another type escapes the handler and fails the test.
        try {
            LoadPrepared(in);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const EReportFormatError& e) {
            EXPECT_EQ(e.Message(), kFormatNotSupported) << c.name;
        }
    }
}

}  // namespace
}  // namespace report
