// The terminals' module: reading records, the choice among open terminals,
// loading the ware table and clearing, through the demo terminal's library.
#include "warehouse/stock/scales/dct_module.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/rtl/codec.h"
#include "warehouse/stock/scales/tests/dct_test_support.h"
#include "warehouse/stock/scales/tests/scales_test_support.h"

namespace warehouse {
namespace {

using testing::DctDriversFolder;
using testing::DctTables;
using testing::DemoDctLibrary;
using testing::RecordedBoxes;
using testing::TestDctLibrary;

// Stands in for the ware tables with one barcode, worth six units of ware 7, and three existing
// wares. On an unknown barcode the output arguments stay untouched, so a caller may use them only
// after true.
class FakeLookup final : public IDctWareLookup {
public:
    bool FindBarcode(const std::string& barcode, std::int32_t& wareCode, double& multiplier) override
    {
        auto it = barcodes.find(barcode);
        if (it == barcodes.end())
            return false;
        wareCode = it->second.first;
        multiplier = it->second.second;
        return true;
    }
    bool WareExists(std::int32_t wareCode) override { return wares.count(wareCode) != 0; }
    std::map<std::string, std::pair<std::int32_t, double>> barcodes{{"4600000000015", {7, 6.0}}};
    // The cases for wares that do not exist rely on 77 and 999 being absent here.
    std::set<std::int32_t> wares{5, 7, 123};
};

// Each text goes through both collectors with quantity 2, and the factor is what one unit counts
// for. In 2200123012500 the prefix 22 is followed by ware 00123, weight 01250 (1.25 kg) and check
// digit 0, so quantity 2 becomes 2.5. The label with prefix 19 has a correct check digit, so its
// prefix alone rules it out.
TEST(DctRecords, WhatARecordTextCountsFor)
{
    const struct {
        const char* name;
        std::string text;
        int basicWare;  // -1: unrecognised
        double basicFactor;
        int extendedWare;
        double extendedFactor;
    } cases[] = {
        {"a known barcode: its multiplier", "4600000000015", 7, 6, 7, 6},
        {"a weight label: 1.25 kg of ware 123", "2200123012500", 123, 1.25, 123, 1.25},
        {"a weight label with no weight: the quantity itself", "2200123000002", 123, 1, 123, 1},
        {"a bad check digit", "2200123012501", -1, 0, -1, 0},
        {"a weight label of no ware", "2200999012505", -1, 0, -1, 0},
        {"prefix 19 is no weight label", "1900123012500", -1, 0, -1, 0},
        {"14 characters", "22001230125000", -1, 0, -1, 0},
        {"a letter inside", "22x0123012500", -1, 0, -1, 0},
        {"empty", "", -1, 0, -1, 0},
        {"two characters", "22", -1, 0, -1, 0},
        {"barcode, colon, an existing ware: factor 1 in the basic reading only", "abc:5", 5, 1, -1, 0},
        {"blanks around both parts", " abc : 5 ", 5, 1, -1, 0},
        {"an empty barcode part", ":123", 123, 1, -1, 0},
        {"a ware that does not exist", "abc:77", -1, 0, -1, 0},
        {"no code after the colon", "abc:", -1, 0, -1, 0},
        {"a code beyond 32 bits", "abc:99999999999", -1, 0, -1, 0},
        {"a negative code", "abc:-5", -1, 0, -1, 0},
        {"a colon without a code: the whole text is looked up as a barcode",
         "4600000000015:x", -1, 0, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLookup lookup;
        TDctDataCollector basic(lookup);
        basic.EnumerationProc(c.text, 2);
        if (c.basicWare < 0) {
            EXPECT_TRUE(basic.Data().empty());
            // An unrecognised text is kept exactly as it came, blanks and colon included, and adds
            // nothing to the totals.
            EXPECT_EQ(basic.Unrecognised().count(c.text), 1u);
        } else {
            ASSERT_EQ(basic.Data().count(c.basicWare), 1u);
            EXPECT_DOUBLE_EQ(basic.Data().at(c.basicWare), 2 * c.basicFactor);
        }
        TDctDataCollectorEx extended(lookup);
        extended.EnumerationProc(c.text, 2, 30);
        if (c.extendedWare < 0) {
            EXPECT_TRUE(extended.Data().empty());
            EXPECT_EQ(extended.Unrecognised().count(c.text), 1u);
        } else {
            ASSERT_EQ(extended.Data().count(c.extendedWare), 1u);
            EXPECT_DOUBLE_EQ(extended.Data().at(c.extendedWare).quantity, 2 * c.extendedFactor);
            // The sum is taken as it is, without the factor: the known barcode turns quantity 2
            // into 12, but the sum stays 30.
            EXPECT_DOUBLE_EQ(extended.Data().at(c.extendedWare).sum, 30);
        }
    }
}

// Each text arrives with quantity 3, which gives 3 * 6 = 18 for ware 7, 3 * 1 for ware 5 and 3 *
// 1.25 = 3.75 for ware 123. The unrecognised texts come out sorted, with "zzz" listed once though
// it was read three times.
TEST(DctRecords, TotalsAndTheUnrecognisedList)
{
    FakeLookup lookup;
    TDctDataCollector c(lookup);
    for (const char* t : {"zzz", "4600000000015", "zzz", "abc:5", "zzz", "2200123012500", "aaa"})
        c.EnumerationProc(t, 3);
    EXPECT_DOUBLE_EQ(c.Data().at(7), 18);
    EXPECT_DOUBLE_EQ(c.Data().at(5), 3);
    EXPECT_DOUBLE_EQ(c.Data().at(123), 3.75);
    EXPECT_EQ(std::vector<std::string>(c.Unrecognised().begin(), c.Unrecognised().end()),
              (std::vector<std::string>{"aaa", "zzz"}));
    std::string barcode;
    std::int32_t code = 0;
    // Without a colon there is nothing to split and the answer is false; with one, the blanks
    // around the barcode are dropped.
    EXPECT_FALSE(GetBarcodeAndWareCodeFromBarcodePtr("4600000000015", barcode, code));
    EXPECT_TRUE(GetBarcodeAndWareCodeFromBarcodePtr(" 46 :12", barcode, code));
    EXPECT_EQ(barcode, "46");
    EXPECT_EQ(code, 12);
}

// The demo terminal's files in the data folder.
std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the bytes as the library wrote them. A file that cannot be opened reads as
    // an empty string, so the tests check for absence with good() instead.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces earlier contents. The stream closes on return, so the text is on disk before the module
// reads it.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The module is a single instance shared by the tests, so each test resets it before installing
// its own environment and again at the end. The callbacks capture this and reach into the
// fixture's members, so the environment must not be used after the fixture is gone.
class DctOnTheDemoTerminal : public ::testing::Test {
protected:
    DctOnTheDemoTerminal()
        : drivers_(DctDriversFolder("dct_module_drivers", {DemoDctLibrary(), TestDctLibrary("plain")})),
          dataFolder_(os::testing::FreshTestFolder("dct_module_data")), tables_("dct_module_tables")
    {
        TDctEnvironment env;
        env.dataFolder = [this] { return dataFolder_; };
        env.driversFolder = [this] { return drivers_; };
        // Terminals stored with another number than 2 are not opened here.
        env.wsid = [] { return 2; };
        env.db = [this] { return &tables_.adapter; };
        // Records what was offered and replies with answer_; an empty answer means that the user
        // chose nothing.
        env.choose = [this](const std::vector<std::string>& names, std::size_t selected) {
            offered_ = names;
            offeredSelected_ = selected;
            return answer_;
        };
        env.lastUse = [this] { return lastUse_; };
        env.setLastUse = [this](std::int32_t v) { lastUse_ = v; };
        module().Reset();
        module().SetEnvironment(env);
        tables_.AddWare(5, "Хлеб");
        tables_.AddWare(7, "Молоко");
        tables_.AddWare(123, "Колбаса");
        tables_.AddWare(9, "Без штрихкодов");
        tables_.AddBarcode("4600000000015", 7, 6);
        tables_.AddBarcode("bc", 5, 1);
        tables_.AddBarcode("bc", 5, 6);
        // An empty barcode counts as none, so ware 9 has nothing to be sent with.
        tables_.AddBarcode("", 9, 1);
    }
    // Runs before the members are destroyed, so the folders, tables and callbacks still exist
    // while the module resets.
    ~DctOnTheDemoTerminal() override { module().Reset(); }
    static TDctModule& module() { return TDctModule::Instance(); }

    std::string drivers_;
    std::string dataFolder_;
    DctTables tables_;
    std::optional<std::size_t> answer_ = 0;
    std::optional<std::int32_t> lastUse_;
    std::vector<std::string> offered_;
    // Starts beyond the lists these tests offer, so a 0 seen later must have come from the choice
    // callback.
    std::size_t offeredSelected_ = 99;
};

// Three reasons for a terminal not to open: it is inactive, it belongs to number 3, or its library
// is not in the folder. None of them shows a box, and each operation then ends in the silent abort
// before the choice is offered.
TEST_F(DctOnTheDemoTerminal, NoOpenTerminalDoesNothingAndShowsNothing)
{
    tables_.AddTerm(1, "libdct_demo.so", "Склад", false, 2);
    tables_.AddTerm(2, "libdct_demo.so", "Чужой", true, 3);
    tables_.AddTerm(3, "libmissing.so", "Нет такого", true, 2);
    RecordedBoxes boxes;
    module().CheckInitDct();
    EXPECT_FALSE(module().IsDctAvailable());
    std::vector<std::string> unknown;
    TDctDriver* terminal = nullptr;
    EXPECT_THROW(module().ReadDctData(unknown, terminal), rtl::EAbort);
    EXPECT_THROW(module().ClearDctData(), rtl::EAbort);
    EXPECT_THROW(module().AddWaresToDct({{5, "Хлеб", 1}}, {}), rtl::EAbort);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.Texts();
    EXPECT_TRUE(offered_.empty());
}

TEST_F(DctOnTheDemoTerminal, OneTerminalIsTakenWithoutAsking)
{
    tables_.AddTerm(4, "LIBDCT_DEMO", "Склад", true, 2);
    module().CheckInitDct();
    ASSERT_TRUE(module().IsDctAvailable());
    // The name carries the terminal's number, 4, and each line holds text, quantity and sum. The
    // totals follow from this: 2 * 1.25 = 2.5 for ware 123, 3 for ware 5 and 1 * 6 for ware 7.
    WriteFile(dataFolder_ + "/dct_demo_4_records.txt",
              "2200123012500\t2\t100\nabc:5\t3\t30\n4600000000015\t1\t60\nnope\t1\t1\nnope\t1\t1\nnope\t1\t1\n");
    std::vector<std::string> unknown;
    TDctDriver* terminal = nullptr;
    const auto data = module().ReadDctData(unknown, terminal);
    EXPECT_TRUE(offered_.empty());
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(terminal->Id(), 4);
    EXPECT_DOUBLE_EQ(data.at(123), 2.5);
    EXPECT_DOUBLE_EQ(data.at(5), 3);
    EXPECT_DOUBLE_EQ(data.at(7), 6);
    EXPECT_EQ(unknown, (std::vector<std::string>{"nope"}));
    // The extended reading does not accept the "barcode:code" form, so abc:5 moves from the totals
    // to the unrecognised list. That list still held "nope" from the first reading, and the new
    // result does not repeat it.
    const auto ex = module().ReadDctDataEx(unknown, terminal);
    EXPECT_DOUBLE_EQ(ex.at(123).quantity, 2.5);
    EXPECT_DOUBLE_EQ(ex.at(123).sum, 100);
    EXPECT_EQ(ex.count(5), 0u);
    EXPECT_EQ(unknown, (std::vector<std::string>{"abc:5", "nope"}));
}

TEST_F(DctOnTheDemoTerminal, LoadingTheWareTable)
{
    tables_.AddTerm(1, "libdct_demo.so", "Склад", true, 2);
    module().CheckInitDct();
    {
        // Answering the confirmation with 2 ends the loading quietly: no exception and no file.
        // The inner block ends this recorder before the next one is created.
        RecordedBoxes refuse(2);
        module().AddWaresToDct({{5, "Хлеб", 1}}, {});
        EXPECT_FALSE(std::ifstream(dataFolder_ + "/dct_demo_1_wares.txt").good());
    }
    RecordedBoxes boxes;
    std::vector<std::size_t> progress;
    module().AddWaresToDct({{5, "Хлеб", 2.5}, {9, "Без штрихкодов", 1}, {7, "Молоко", 4}},
                           [&](std::size_t n) { progress.push_back(n); });
    // Progress counts the wares handled, not those written: ware 9 is skipped for want of a
    // barcode and still moves it to 2.
    EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3}));
    const std::string wares = rtl::codec::ToUtf8(ReadFile(dataFolder_ + "/dct_demo_1_wares.txt"));
    // Both rows of "bc" go out with their own multipliers, and quantities have three decimals.
    EXPECT_EQ(wares, "5\tХлеб\t2.500\tbc:1|bc:6\n7\tМолоко\t4.000\t4600000000015:6\n");
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].message.find("ВНИМАНИЕ: Существующие данные в ТСД будут очищены!"), 0u);
    EXPECT_EQ(boxes.shown[0].caption, "Подтвердите");
    EXPECT_EQ(boxes.shown[1].caption, "Информация");
    EXPECT_EQ(boxes.shown[1].message.find("Операция завершена"), 0u);
}

TEST_F(DctOnTheDemoTerminal, ClearingAndChoosingAmongSeveral)
{
    tables_.AddTerm(1, "libdct_demo.so", "Первый", true, 2);
    tables_.AddTerm(2, "libdct_test_plain.so", "Второй", true, 2);
    module().CheckInitDct();
    ASSERT_EQ(module().OpenCount(), 2u);
    WriteFile(dataFolder_ + "/dct_demo_1_records.txt", "bc\t1\n");
    RecordedBoxes boxes;
    module().ClearDctData();
    EXPECT_EQ(offered_, (std::vector<std::string>{"Первый", "Второй"}));
    EXPECT_EQ(offeredSelected_, 0u);
    // What is stored is the position in the offered list, not the terminal's number: terminal 1
    // sits at position 0. An unset value would fail here, since an empty optional does not equal
    // 0.
    EXPECT_EQ(lastUse_, 0);
    EXPECT_FALSE(std::ifstream(dataFolder_ + "/dct_demo_1_records.txt").good());
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].message.find("Очистить данные в ТСД?"), 0u);
    EXPECT_EQ(boxes.shown[1].message.find("Данные из ТСД успешно удалены"), 0u);
    // The stored position is offered next time; one beyond the list offers
    // the first line.
    answer_ = 1;
    std::vector<std::string> unknown;
    TDctDriver* terminal = nullptr;
    module().ReadDctData(unknown, terminal);
    EXPECT_EQ(terminal->Id(), 2);
    EXPECT_EQ(lastUse_, 1);
    module().ReadDctData(unknown, terminal);
    EXPECT_EQ(offeredSelected_, 1u);
    // The list has only two lines, so 7 points past its end.
    lastUse_ = 7;
    module().ReadDctData(unknown, terminal);
    EXPECT_EQ(offeredSelected_, 0u);
    // With no choice made, reading aborts instead of falling back to the stored position.
    answer_.reset();
    EXPECT_THROW(module().ReadDctData(unknown, terminal), rtl::EAbort);
}

// Despite its name the first terminal opens; the one that fails is number 99, for which the test
// library's DctInit returns -4. CheckInitDct shows that in one box and goes on, so 1 and 100 are
// both open.
TEST_F(DctOnTheDemoTerminal, AnOpeningFailureIsShownAndTheNextStillOpens)
{
    tables_.AddTerm(1, "libdct_test_plain", "Плохой", true, 2);
    tables_.AddTerm(99, "libdct_test_plain", "Сбой", true, 2);
    tables_.AddTerm(100, "libdct_demo", "Хороший", true, 2);
    RecordedBoxes boxes;
    module().CheckInitDct();
    EXPECT_EQ(module().OpenCount(), 2u);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message.find("Ошибка при инициализации терминала сбора данных: Неизвестный код ошибки "
                                          "терминала сбора данных: -4"),
              0u);
}

TEST_F(DctOnTheDemoTerminal, TheTerminalsTable)
{
    TDctTermsTable table(tables_.adapter);
    EXPECT_EQ(table.NewId(), 1);
    table.Insert({3, "libdct_demo.so", "Склад", true, "Демонстрационный ТСД", 2});
    table.Insert({8, "libdct_demo.so", "Зал", true, "", 5});
    // One above the highest number in use, whatever wsid it belongs to; the gaps below 8 are not
    // filled.
    EXPECT_EQ(table.NewId(), 9);
    // Names compare without regard to case. The second argument is the row to leave out, so that a
    // terminal can keep its own name: 3 may stay "склад", 8 may not take it. Rows of another wsid
    // count too, as "зал" shows.
    EXPECT_TRUE(table.NameTaken("СКЛАД", -1));
    EXPECT_TRUE(table.NameTaken("склад", 8));
    EXPECT_FALSE(table.NameTaken("склад", 3));
    EXPECT_TRUE(table.NameTaken("зал", 3));
    table.Update({3, "libdct_test_plain.so", "Склад 2", true, "", 2});
    // Update has just stored the row as active, so the false read below comes from this call.
    table.SaveActive({{3, false}});
    auto rows = table.Read(2, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Склад 2");
    EXPECT_EQ(rows[0].dll, "libdct_test_plain.so");
    EXPECT_FALSE(rows[0].active);
    // With true only active rows are returned, and the one row of number 2 is now inactive.
    EXPECT_TRUE(table.Read(2, true).empty());
    table.Remove(3);
    EXPECT_TRUE(table.Read(2, false).empty());
    // Found by its number alone although its wsid is 5, and untouched by the removal of row 3.
    EXPECT_EQ(table.NameOf(8), "Зал");
}

}  // namespace
}  // namespace warehouse
