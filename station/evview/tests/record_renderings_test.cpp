// The renderings of every record type against their expected texts, kept
// as UTF-8 files beside the tests (golden/<family>.txt): one block per
// sample record,
//
//   === <sample name>
//   <text, CR LF shown as line breaks>
//   === end
//
// so that a field added to a record or a changed form fails its row by
// name. A sample without a block fails and prints the block to add, after
// checking it by hand; NR_WRITE_GOLDEN=1 rewrites the files from the
// printer (for review with git diff, never to make a failure go away).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/events/record_types.h"
#include "platform/os/tests/build_paths.h"
#include "platform/rtl/text.h"
#include "record_samples.h"

namespace station::ev::testing {
namespace {

std::string GoldenPath(const std::string& family)
{
    return std::string(::nr_testing::BuildPath("NR_EVVIEW_TESTS_DIR")) + "/golden/" + family + ".txt";
}

std::string Unix(const std::string& text) { return rtl::text::ReplaceAll(text, "\r\n", "\n"); }

std::map<std::string, std::string> ReadGolden(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string file = buffer.str();
    std::map<std::string, std::string> blocks;
    std::size_t pos = 0;
    while ((pos = file.find("=== ", pos)) != std::string::npos) {
        const std::size_t nameEnd = file.find('\n', pos);
        if (nameEnd == std::string::npos) break;
        const std::string name = file.substr(pos + 4, nameEnd - pos - 4);
        const std::size_t end = file.find("\n=== end\n", nameEnd);
        if (end == std::string::npos) break;
        // The text is what lies between the name line and the end line.
        blocks[name] = end > nameEnd ? file.substr(nameEnd + 1, end - nameEnd - 1) : std::string();
        pos = end + 9;
    }
    return blocks;
}

std::string Block(const std::string& name, const std::string& text)
{
    return "=== " + name + "\n" + text + "\n=== end\n";
}

void CheckFamily(const std::string& family, const std::vector<TSample>& samples)
{
    const std::string path = GoldenPath(family);
    const auto golden = ReadGolden(path);
    std::string rewritten;
    std::set<std::string> names;
    TNamesPrinter printer;
    for (const auto& s : samples) {
        EXPECT_TRUE(names.insert(s.name).second) << "two samples named " << s.name;
        auto rec = s.make();
        ASSERT_NE(rec, nullptr) << s.name;
        std::string text;
        try {
            text = Unix(PrintText(printer, *rec));
        } catch (const std::exception& e) {
            ADD_FAILURE() << s.name << ": " << e.what();
            continue;
        }
        rewritten += Block(s.name, text);
        const auto it = golden.find(s.name);
        if (it == golden.end()) {
            ADD_FAILURE() << "no expected text for \"" << s.name << "\" in " << path << "; printed:\n"
                          << Block(s.name, text);
            continue;
        }
        EXPECT_EQ(text, it->second) << s.name;
    }
    for (const auto& [name, text] : golden)
        EXPECT_TRUE(names.count(name)) << "expected text without a sample: " << name;
    if (const char* write = std::getenv("NR_WRITE_GOLDEN"); write && *write == '1') {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << rewritten;
    }
}

TEST(RecordRenderings, PumpFuelAndTank) { CheckFamily("pump_records", PumpSamples()); }
TEST(RecordRenderings, ShiftAndStationState) { CheckFamily("shift_records", ShiftSamples()); }
TEST(RecordRenderings, CashFiscalAndService) { CheckFamily("service_records", ServiceSamples()); }
TEST(RecordRenderings, CardsAccountsAndSelfService) { CheckFamily("card_records", CardSamples()); }
TEST(RecordRenderings, ShopWaresAndDirectories) { CheckFamily("shop_records", ShopSamples()); }

TEST(RecordRenderings, EveryTypeWithARenderingHasASample)
{
    // Types that print nothing or are refused need no text of their own.
    const std::set<int> without = {7, 46, 53, 67, 87, 95, 116, 121};
    std::set<int> covered;
    for (const auto& family : {PumpSamples(), ShiftSamples(), ServiceSamples(), CardSamples(), ShopSamples()})
        for (const auto& s : family) covered.insert(s.make()->RecType());
    for (int code = data::kMinRecType; code <= data::kMaxRecType; ++code) {
        if (without.count(code)) continue;
        EXPECT_TRUE(covered.count(code)) << "no sample of type " << code << " (" << data::RecTypeDescr(code) << ")";
    }
}

}  // namespace
}  // namespace station::ev::testing
