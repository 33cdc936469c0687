// Electronic waybills: the attribute format, its faults as a table, the
// date-time and decimal forms, and the choice of the waybill for a tank.
#include <gtest/gtest.h>

#include <fstream>

#include "core/base/runtime/message_dialogs.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "station/logistics/waybill_file.h"

namespace {

using logistics::TTtnFile;

// These two attributes are the ones a waybill cannot do without. Keeping them in one place lets
// each test write just the attributes it is about.
constexpr const char* kGuid = "GUID=\"00A1B2C3D4E5F607\" CreationDate=\"19.12.2026 10:15:30.250\"";

// Gives a complete root element around the attributes. A repeated GUID or CreationDate in the
// argument would make the XML invalid, since an attribute may occur once in an element.
std::string Ftn(const std::string& attributes) { return std::string("<FTN ") + kGuid + " " + attributes + "/>"; }

// The text is turned into the code page its header names, so the names come out right only if the
// reader follows the declared encoding. The numbers mix commas and dots on purpose, and the
// document number has blanks around it that must be gone after reading.
TEST(WaybillFile, ReadsEveryAttribute)
{
    // Written in the Cyrillic code page, as the office makes them.
    const TTtnFile f = TTtnFile::FromText(rtl::codec::FromUtf8(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n" +
        Ftn("DocDate=\"18.12.2026 0:0:0.0\" DocNumber=\"  ТТН-7 \" TankNo=\"2\" FuelCode=\"92\" FuelName=\"АИ-92\" "
            "ProviderCode=\"5\" ProviderName=\"Нефтебаза\" DriverCode=\"8\" DriverName=\"Иванов\" TruckCode=\"3\" "
            "TruckNumber=\"А123ВС\" Volume=\"5000,5\" Weight=\"3725.4\" Density=\"0,745\" Temperature=\"-3.5\"")));
    // The GUID is read as one hexadecimal number; its 16 digits fill 64 bits exactly.
    EXPECT_EQ(f.Guid, 0x00A1B2C3D4E5F607ull);
    EXPECT_DOUBLE_EQ(f.CreationDate.Value(), rtl::EncodeDateTime(2026, 12, 19, 10, 15, 30, 250).Value());
    ASSERT_TRUE(f.DocDate);
    // A time of 0:0:0.0 adds nothing to the day, so the value equals the date alone.
    EXPECT_DOUBLE_EQ(f.DocDate->Value(), rtl::EncodeDate(2026, 12, 18).Value());
    EXPECT_EQ(f.DocNumber, "ТТН-7");
    EXPECT_EQ(f.TankNo, 2);
    EXPECT_EQ(f.FuelCode, 92);
    EXPECT_EQ(f.ProviderCode, 5);
    EXPECT_EQ(f.DriverCode, 8);
    EXPECT_EQ(f.TruckCode, 3);
    EXPECT_EQ(f.FuelName, "АИ-92");
    EXPECT_EQ(f.ProviderName, "Нефтебаза");
    EXPECT_EQ(f.DriverName, "Иванов");
    EXPECT_EQ(f.TruckNumber, "А123ВС");
    EXPECT_DOUBLE_EQ(*f.Volume, 5000.5);
    EXPECT_DOUBLE_EQ(*f.Weight, 3725.4);
    EXPECT_DOUBLE_EQ(*f.Density, 0.745);
    EXPECT_DOUBLE_EQ(*f.Temperature, -3.5);
    // There is no IsReturn attribute in this text, and its absence means goods coming in.
    EXPECT_TRUE(f.IsInput);
}

// TankNo and Volume are present but empty, the others checked here are absent, and both cases must
// read as no value. A zero in their place would look like a real tank number or quantity.
TEST(WaybillFile, AbsentAndEmptyValuesAreNull)
{
    const TTtnFile f = TTtnFile::FromText(Ftn("TankNo=\"\" Volume=\"\" IsReturn=\"YES\""));
    EXPECT_FALSE(f.DocDate);
    EXPECT_FALSE(f.TankNo);
    EXPECT_FALSE(f.FuelCode);
    EXPECT_FALSE(f.Volume);
    EXPECT_FALSE(f.Weight);
    EXPECT_TRUE(f.DocNumber.empty());
    EXPECT_TRUE(f.FuelName.empty());
    EXPECT_FALSE(f.IsInput) << "\"yes\" in any case marks a return";
    // The Russian word for yes does not count, so this waybill is still an incoming one.
    EXPECT_TRUE(TTtnFile::FromText(Ftn("IsReturn=\"да\"")).IsInput);
}

// Each fault must end in an exception and not in a half-filled waybill. Where the case gives a
// message, the error text has to begin with it; the others accept whatever std::exception comes.
TEST(WaybillFile, MalformedInputRaises)
{
    struct Case {
        const char* what;
        std::string text;
        const char* message;  // the start of the error text; nullptr: any error
    };
    // Some cases sit just past a limit. The long GUID has 17 hexadecimal digits where 64 bits hold
    // 16, the fuel code 99999999999 does not fit in 32 bits, and the date without milliseconds has
    // six numbers where seven are needed.
    const Case cases[] = {
        {"not XML", "FTN GUID", nullptr},
        {"empty", "", nullptr},
        {"unclosed root", "<FTN GUID=\"1\"", nullptr},
        {"lower-case root", "<ftn GUID=\"00A1B2C3D4E5F607\" CreationDate=\"1.1.2020 1:1:1.0\"/>",
         "Направильный формат накладной"},
        {"other root", "<Waybill/>", "Направильный формат накладной"},
        {"no GUID", "<FTN CreationDate=\"1.1.2020 1:1:1.0\"/>", "Направильный формат накладной"},
        {"GUID not hexadecimal", "<FTN GUID=\"00G1\" CreationDate=\"1.1.2020 1:1:1.0\"/>",
         "Направильный формат накладной"},
        {"GUID longer than 64 bits", "<FTN GUID=\"100A1B2C3D4E5F607\" CreationDate=\"1.1.2020 1:1:1.0\"/>",
         "Направильный формат накладной"},
        {"GUID empty", "<FTN GUID=\"\" CreationDate=\"1.1.2020 1:1:1.0\"/>", "Направильный формат накладной"},
        {"no creation date", "<FTN GUID=\"00A1B2C3D4E5F607\"/>", "Направильный формат накладной"},
        {"six date numbers", "<FTN GUID=\"00A1B2C3D4E5F607\" CreationDate=\"19.12.2026 10:15:30\"/>",
         "Failed to parse XML datetime from 19.12.2026 10:15:30: only 6 elements(s) parsed instead of 7"},
        {"month 13", "<FTN GUID=\"00A1B2C3D4E5F607\" CreationDate=\"1.13.2020 1:1:1.0\"/>",
         "Invalid argument to date encode"},
        {"hour 24", "<FTN GUID=\"00A1B2C3D4E5F607\" CreationDate=\"1.12.2020 24:1:1.0\"/>",
         "Invalid argument to time encode"},
        {"bad document date", Ftn("DocDate=\"вчера\""), "Failed to parse XML datetime from вчера: only 0"},
        {"tank not a number", Ftn("TankNo=\"2a\""), nullptr},
        {"fuel code too large", Ftn("FuelCode=\"99999999999\""), nullptr},
        {"volume with two separators", Ftn("Volume=\"1,5.5\""), nullptr},
        {"volume a word", Ftn("Volume=\"много\""), nullptr},
        {"density with thousands", Ftn("Density=\"1 000\""), nullptr},
    };
    for (const Case& c : cases) {
        // A text that is read without an error is recorded as a failure and the loop goes on, so
        // one run names every case that slipped through.
        try {
            TTtnFile::FromText(c.text);
            ADD_FAILURE() << c.what << ": read";
        } catch (const std::exception& e) {
            if (c.message) {
                EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.what << ": " << e.what();
            }
        }
    }
}

// A date and time is seven numbers. Leading zeros and extra blanks between the date and the time
// make no difference. The last number is a count of milliseconds and not a decimal fraction: .6 is
// 6 ms, where a fraction would be 600 ms.
TEST(WaybillFile, DateTimeForms)
{
    const auto at = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return rtl::EncodeDateTime(y, mo, d, h, mi, s, ms).Value();
    };
    EXPECT_DOUBLE_EQ(logistics::ParseWaybillDateTime("19.12.2026 10:15:30.0").Value(), at(2026, 12, 19, 10, 15, 30, 0));
    EXPECT_DOUBLE_EQ(logistics::ParseWaybillDateTime("1.2.2026   3:4:5.6").Value(), at(2026, 2, 1, 3, 4, 5, 6));
    EXPECT_DOUBLE_EQ(logistics::ParseWaybillDateTime("01.02.2026 03:04:05.999").Value(), at(2026, 2, 1, 3, 4, 5, 999));
    // The first text has five numbers out of seven. The second is complete, but 2025 is not a leap
    // year, so the day does not exist. Both end in the same type of error.
    EXPECT_THROW(logistics::ParseWaybillDateTime("1.2.2026 3:4"), rtl::EConvertError);
    EXPECT_THROW(logistics::ParseWaybillDateTime("29.2.2025 0:0:0.0"), rtl::EConvertError);
}

// Comma and dot are equal as decimal separators, blanks around the number are dropped, and a minus
// is accepted. A second separator is refused and not taken for a thousands mark. An empty text is
// an error here, so a caller that allows empty values has to test for them first.
TEST(WaybillFile, DecimalsReadWithEitherSeparator)
{
    EXPECT_DOUBLE_EQ(logistics::ParseWaybillDecimal("0,745"), 0.745);
    EXPECT_DOUBLE_EQ(logistics::ParseWaybillDecimal("0.745"), 0.745);
    EXPECT_DOUBLE_EQ(logistics::ParseWaybillDecimal(" 5000 "), 5000);
    EXPECT_DOUBLE_EQ(logistics::ParseWaybillDecimal("-12,5"), -12.5);
    EXPECT_THROW(logistics::ParseWaybillDecimal("1,2,3"), rtl::EConvertError);
    EXPECT_THROW(logistics::ParseWaybillDecimal(""), rtl::EConvertError);
}

// Gives each test a fresh folder for its waybills and stands in for the operator: shown keeps
// every list that was offered, and answer is the index given back as the choice.
class WaybillChoice : public ::testing::Test {
protected:
    std::string folder;
    std::vector<std::vector<std::string>> shown;
    int answer = 0;

    void SetUp() override
    {
        folder = os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    std::string Put(const std::string& name, const std::string& text)
    {
        const std::string path = folder + "/" + name;
        // Binary mode writes the text byte for byte. The stream is a temporary, so it is closed at
        // the end of this statement and the file is complete when the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The question's caption and prompt are checked on each call, so the tests need to look at the
    // offered items only.
    std::string Choose(std::int32_t tank, std::int32_t product, bool isInput)
    {
        return logistics::SelectWaybill(folder, tank, product, isInput,
                                        [this](const std::string& caption, const std::vector<std::string>& items,
                                               const std::string& prompt) {
                                            EXPECT_EQ(caption, "Выбор накладной");
                                            EXPECT_EQ(prompt, "Выберите накладную из списка:");
                                            shown.push_back(items);
                                            return answer;
                                        });
    }
};

TEST_F(WaybillChoice, OffersOnlyTheWaybillsOfTheTank)
{
    // Each file is left out of the first choice, for tank 1 and product 92 coming in, for a reason
    // of its own: a names another tank, b another product, c is a return. Only g is offered,
    // through its tank number, although its fuel code is 50.
    Put("a.ftn", Ftn("DocNumber=\"1\" TankNo=\"3\" FuelCode=\"92\" Volume=\"100\""));
    Put("b.ftn", Ftn("DocNumber=\"2\" FuelCode=\"95\" Volume=\"100\""));
    Put("c.ftn", Ftn("DocNumber=\"3\" FuelCode=\"92\" Volume=\"200\" IsReturn=\"YES\""));
    Put("d.ftn", Ftn("DocNumber=\"4\" FuelCode=\"92\""));          // no volume
    Put("e.ftn", "<FTN/>");                                       // unreadable
    Put("f.txt", Ftn("DocNumber=\"5\" FuelCode=\"92\" Volume=\"1\""));  // not a waybill's name
    const std::string third = Put("g.ftn", Ftn("DocNumber=\"6\" TankNo=\"1\" FuelCode=\"50\" Volume=\"4000,25\" "
                                               "DocDate=\"18.12.2026 9:30:0.0\""));
    EXPECT_EQ(Choose(1, 92, true), third) << "the tank number wins over the product";
    ASSERT_EQ(shown.size(), 1u);
    // The line is made of the document number, its date and time, and the volume in litres. The
    // next expected line, 3(200л), shows that the date part drops out when the waybill has none.
    EXPECT_EQ(shown[0], std::vector<std::string>{"6 от 18.12.2026 9:30:00(4000,25л)"});

    // The list is emptied before each further choice so that shown[0] is the question just asked.
    shown.clear();
    EXPECT_EQ(Choose(2, 92, false), folder + "/c.ftn") << "a return's waybill for a return of the product";
    EXPECT_EQ(shown[0], std::vector<std::string>{"3(200л)"});
    shown.clear();
    // File b has no tank number, so its product 95 decides.
    EXPECT_EQ(Choose(2, 95, true), folder + "/b.ftn");
    shown.clear();
    // A negative index means the operator closed the list without a choice, and the result is then
    // an empty path, the same as when there was nothing to offer.
    answer = -1;
    EXPECT_EQ(Choose(2, 95, true), "") << "nothing chosen";
    shown.clear();
    EXPECT_EQ(Choose(5, 80, true), "");
    EXPECT_TRUE(shown.empty()) << "no question without a waybill to offer";
    EXPECT_TRUE(logistics::HasWaybillFiles(folder));
    // A folder that does not exist counts as one without waybills and raises no error.
    EXPECT_FALSE(logistics::HasWaybillFiles(folder + "/none"));
}

// Reading a summary reports trouble through its result and the error text, not through an
// exception. The first file has no fuel code, the second path does not exist, and the third has
// the product and volume but no tank number, which is enough.
TEST_F(WaybillChoice, SummaryNamesWhyAFileIsLeftOut)
{
    logistics::TWaybillSummary s;
    std::string error;
    EXPECT_FALSE(logistics::ReadWaybillSummary(Put("x.ftn", Ftn("Volume=\"1\"")), s, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(logistics::ReadWaybillSummary(folder + "/missing.ftn", s, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(logistics::ReadWaybillSummary(Put("y.ftn", Ftn("FuelCode=\"92\" Volume=\"1.5\"")), s, error));
    EXPECT_EQ(s.fuelCode, 92);
    EXPECT_DOUBLE_EQ(s.volume, 1.5);
}

}  // namespace
