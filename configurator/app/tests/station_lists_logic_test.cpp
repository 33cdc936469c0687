// The report choice, its appendix file and the payment type order on a
// station database.
#include "configurator/app/station_lists_logic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "configurator/app/tests/config_test_support.h"
#include "data/db/db_adapter.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

namespace dbx = data::dbx;
namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the file is on disk when the
// function returns. The parent folder must exist already: a stream creates no folders, and a
// failed open passes silently.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// Binary mode keeps CR LF visible to the comparison. A file that cannot be opened reads as an
// empty string.
std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The report list is built from file names alone, so one-byte files serve as templates. The
// appendix half then follows one ini file from absent, through adding and removing lines, to
// absent again.
TEST(ShiftReport, ChoiceAndAppendix)
{
    const std::string program = os::testing::FreshTestFolder("report_program");
    const std::string station = os::testing::FreshTestFolder("report_station");
    Touch(station + "/Смена.frf");
    Touch(station + "/Акт.FRF");
    Touch(station + "/<Подробный>.frf");
    Touch(station + "/readme.txt");
    // The extension matches in either case and is cut from the name, readme.txt is passed over,
    // and the standard report leads the list although no file stands for it.
    EXPECT_EQ(ReportItems(program, station),
              (std::vector<std::string>{"<Стандартный>", "<Подробный>", "Акт", "Смена"}));
    // A template the template editor made goes to the program folder's
    // ReportTemplates, where the workstation finds it by name: the list
    // offers it, once, beside one of the station folder's ReportTemplates.
    fs::create_directories(program + "/ReportTemplates");
    fs::create_directories(station + "/ReportTemplates");
    Touch(program + "/ReportTemplates/НовыйОтчет.frf");
    // This differs from the station's Смена.frf only in the case of its first letter, so the two
    // make one entry, shown in the station file's spelling.
    Touch(program + "/ReportTemplates/смена.frf");
    Touch(station + "/ReportTemplates/Итоги.frf");
    EXPECT_EQ(ReportItems(program, station),
              (std::vector<std::string>{"<Стандартный>", "<Подробный>", "Акт", "Итоги", "НовыйОтчет", "Смена"}));
    Touch(program + "/libCustRep2.so");
    // The library's presence adds the client report at index 2, after the two other bracketed
    // names and ahead of the plain ones.
    EXPECT_EQ(ReportItems(program, station).at(2), "<Клиентский>");
    EXPECT_EQ(ReportParamsRefusal("<Подробный>"), "У выбранного отчета нет изменяемых параметров");
    EXPECT_EQ(ReportParamsRefusal("<Клиентский>"), "");

    const std::string file = station + "/AddReport.ini";
    TReportAppendix appendix(file);
    EXPECT_TRUE(appendix.Lines().empty());
    // A template inside the program folder is written relative to it, while one from elsewhere
    // keeps its full path.
    appendix.Add({program + "/Акт.frf", "/elsewhere/Чек.frf"}, program);
    EXPECT_EQ(Bytes(file), rtl::codec::FromUtf8("Акт.frf\r\n/elsewhere/Чек.frf\r\n")) << "1251, CR LF";
    appendix.Add({program + "/Акт.frf"}, program);
    EXPECT_EQ(appendix.Lines().size(), 2u) << "a listed template adds nothing";
    appendix.Remove(0);
    EXPECT_EQ(appendix.Lines(), std::vector<std::string>{"/elsewhere/Чек.frf"});
    appendix.Remove(0);
    EXPECT_FALSE(fs::exists(file)) << "the last appendix removed deletes the file";
}

// Builds a terminal whose payment codes follow from its id: terminal 1 gets fuel code 11 and money
// code 21. The money name is the same for every terminal, so entries of different terminals can
// share a row.
terminals::TCardTermDescriptor Term(std::int32_t id, std::int32_t ws, std::int32_t flags, const char* fuelName)
{
    terminals::TCardTermDescriptor t;
    t.termID = id;
    t.termName = "Терм" + std::to_string(id);
    t.userTermName = t.termName;
    t.wsID = ws;
    t.flags = flags;
    t.fuelPaymentName = fuelName;
    t.fuelPaymentID = 10 + id;
    t.moneyPaymentName = "Деньги";
    t.moneyPaymentID = 20 + id;
    return t;
}

// A station with one workstation, one visible and one hidden coupon, and four terminals. Members
// are built in the order declared, so the drivers and the station must stay above the order logic
// made from them. The two lambdas read the flags through this when they are called, so a test can
// change a flag and load again, but the object must not be copied or moved.
struct OrderStation {
    OrderStation() : station("payment_order")
    {
        dbx::ExecSQL("insert into Wkst (WSID, ComputerName) values (1, 'POS1')");
        dbx::ExecSQL("insert into coupons (ID, Name, isCard, IsHidden) values (5, 'Талон 20', FALSE, FALSE)");
        dbx::ExecSQL("insert into coupons (ID, Name, isCard, IsHidden) values (6, 'Скрытый', FALSE, TRUE)");
        drivers.SetBuiltinDrivers({});
        auto outdoor = Term(3, 0, 0x1 | terminals::kTermOutdoor, "Улица");
        auto off = Term(4, 0, 0x1, "Выключен");
        off.turnedOn = false;
        // Terminal 1 belongs to workplace 0, shown as Основное, and terminal 2 to workstation 1,
        // shown as POS1. With flags 0x1 a terminal gives only its fuel entry; with 0x5 it gives
        // fuel and money.
        drivers.SetTerminals({Term(1, 0, 0x1, "Топливо"), Term(2, 1, 0x5, "Топливо"), outdoor, off});
    }
    testing::ScriptedDialogs dialogs;
    testing::ConfigStation station;
    terminals::TCardReaderDriverManager drivers;
    bool terminalsFirst = true, coupons = true;
    TPaymentOrderLogic order{drivers, station.Station(),
                             {[this] { return terminalsFirst; }, [this] { return coupons; }}};
};

// Puts the numbered caption and the workplaces of each row into one string, so that a single
// comparison covers order, numbering and merging.
std::vector<std::string> Names(const TPaymentOrderLogic& o)
{
    std::vector<std::string> n;
    for (std::size_t i = 0; i < o.Rows().size(); ++i)
        n.push_back(o.Caption(i) + " | " + o.Rows()[i].WorkPlaces);
    return n;
}

TEST(PaymentOrder, ListMovedSavedAndReset)
{
    OrderStation s;
    s.order.Load();
    EXPECT_EQ(Names(s.order), (std::vector<std::string>{"1: Топливо | Основное, POS1", "2: Деньги | POS1",
                                                        "3: Талон 20 | все"}))
        << "one row per name; outdoor, switched-off and hidden entries left out";
    EXPECT_EQ(s.order.Rows()[0].Description, "Терм1: Топливный, Код оплаты: 11");
    EXPECT_EQ(s.order.MoveUp(0), 0u);
    EXPECT_FALSE(s.order.Changed()) << "the first item up changes nothing";
    // Both move calls return the index where the row ends up, which lets a caller keep it
    // selected; here Топливо goes from 0 to 1.
    EXPECT_EQ(s.order.MoveDown(0), 1u);
    EXPECT_TRUE(s.order.Changed());
    EXPECT_EQ(s.order.LeaveRefusal(), kPaymentOrderUnsaved);
    s.order.Save();
    EXPECT_FALSE(s.order.Changed());
    s.order.Load();
    EXPECT_EQ(s.order.Rows()[0].Name, "Деньги") << "the stored order";
    EXPECT_EQ(s.order.Rows()[1].Name, "Топливо");
    rtl::Variant v;
    dbx::SelectValue("select count(*) from PaymentTypeListOrder", v);
    // The four are the fuel entries of terminals 1 and 2, the money entry of terminal 2 and coupon
    // 5, although the list shows three rows.
    EXPECT_EQ(rtl::VarToInt(v), 4) << "every entry, the two of one name included";
    s.order.Reset();
    EXPECT_TRUE(s.order.Changed());
    EXPECT_EQ(s.order.Rows()[0].Name, "Топливо") << "the default order";
    // The reset was not saved, so cancelling brings back the order stored earlier, with Деньги
    // first.
    s.order.Cancel();
    EXPECT_EQ(s.order.Rows()[0].Name, "Деньги");
    EXPECT_FALSE(s.order.Changed());

    s.coupons = false;
    s.terminalsFirst = false;
    s.order.Load(true);
    // What remains is Топливо and Деньги.
    EXPECT_EQ(s.order.Rows().size(), 2u) << "no coupons without coupon sales";
}

// Captions carry the numbers 1 to 9 only; from index 9 on the caption is the bare name.
TEST(PaymentOrder, TheTenthItemHasNoNumber)
{
    OrderStation s;
    for (int i = 0; i < 10; ++i)
        dbx::ExecSQL("insert into coupons (ID, Name, isCard) values (" + std::to_string(100 + i) + ", 'К" +
                     std::to_string(i) + "', TRUE)");
    s.order.Load();
    ASSERT_GE(s.order.Rows().size(), 10u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(s.order.Caption(8).rfind("9: ", 0), 0u);
    EXPECT_EQ(s.order.Caption(9), s.order.Rows()[9].Name);
}

}  // namespace
}  // namespace configurator
