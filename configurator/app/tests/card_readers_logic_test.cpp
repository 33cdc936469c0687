// The card readers sheet's rules over two driver libraries: the checks of
// a row against itself and the other terminals, what a stored row writes
// back, and the remarks of the driver.
#include "configurator/app/card_readers_logic.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "configurator/app/tests/config_test_support.h"
#include "data/db/station_demo.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/build_paths.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

using terminals::TCardTermDescriptor;
using F = TCardReaderRefusal::TFocus;

// Puts terminals into a driver manager, edits copies of their rows and looks at what the sheet's
// logic accepts, refuses and stores. Term fills a descriptor, RowOf turns a descriptor into an
// editable row, and Validate answers with a refusal that carries a message, a payment kind and a
// focus, or with nothing. Post takes the same kind of row and, when it is accepted, writes it
// through the manager to the database, from which LoadTerminals reads it again. The validation
// cases need no database, as the fixture hands its terminals straight to the manager.
TCardTermDescriptor Term(std::int32_t id, const char* device, const char* user, std::int32_t ws, std::int32_t flags)
{
    TCardTermDescriptor t;
    t.termID = id;
    t.termName = device;
    t.userTermName = user;
    t.wsID = ws;
    // The low bits switch payment kinds on: 0x1 is fuel, 0x2 the fuel discount and 0x4 money, so
    // 0x5 means fuel and money.
    t.flags = flags;
    return t;
}

// Three terminals are set up so that each rule has a neighbour to clash with. A1 and A2 belong to
// one library but stand on workstations 0 and 1; B1 belongs to the other library and shares
// workstation 0 with A1.
class CardReaderRows : public ::testing::Test {
protected:
    CardReaderRows()
    {
        // With the built-in drivers emptied, the two libraries loaded next are the only source of
        // terminals.
        drivers.SetBuiltinDrivers({});
        // LoadDriverFile returns an error text, so an empty string means that the library was
        // loaded.
        EXPECT_EQ(drivers.LoadDriverFile(nr_testing::BuildPath("NR_TEST_HOST_DRIVER_A")), "");
        EXPECT_EQ(drivers.LoadDriverFile(nr_testing::BuildPath("NR_TEST_HOST_DRIVER_B")), "");
        TCardTermDescriptor a1 = Term(1, "Альфа", "A1", 0, 0x5);
        a1.fuelPaymentName = "Топливо";
        a1.fuelPaymentID = 10;
        a1.moneyPaymentName = "Деньги";
        a1.moneyPaymentID = 20;
        // A2 repeats the fuel name and code of A1. That is allowed only while the two are on
        // different workstations, and moving A2 to workstation 0 is one of the cases below.
        TCardTermDescriptor a2 = Term(2, "Альфа", "A2", 1, 0x1);
        a2.fuelPaymentName = "Топливо";
        a2.fuelPaymentID = 10;
        TCardTermDescriptor b1 = Term(3, "Бета", "B1", 0, 0x4);
        b1.moneyPaymentName = "Б-деньги";
        b1.moneyPaymentID = 30;
        drivers.SetTerminals({a1, a2, b1});
    }
    terminals::TCardReaderDriverManager drivers;
    // Members are built in order and before the constructor body, so the page is created while the
    // manager is still empty. It works because the page looks the terminals up when it is called.
    // The manager has to stay declared first.
    TCardReadersLogic page{drivers, "/s/", false, {{0, "Основное"}, {1, "POS1 (АЗС)"}}};
};

TEST_F(CardReaderRows, ChecksWithinTheRowAndAcrossTerminals)
{
    // A kind of -1 with focus None marks a refusal that concerns the row as a whole. Otherwise the
    // two tell which payment kind, and which of its boxes, the message is about.
    struct Case {
        const char* name;
        std::function<void(TCardReaderRow&)> edit;
        std::string message;  // empty: stored
        int kind;
        F focus;
    } cases[] = {
        {"as loaded", [](TCardReaderRow&) {}, "", -1, F::None},
        {"no section", [](TCardReaderRow& r) { r.ecrSection.reset(); }, "Не указана секция ККМ", -1, F::None},
        {"section 0", [](TCardReaderRow& r) { r.ecrSection = 0; },
         "Неверное значение секции ККМ. Секция ККМ должна быть больше 0.", -1, F::None},
        {"no user name", [](TCardReaderRow& r) { r.userTermName.clear(); }, "Не задано пользовательское имя терминала",
         -1, F::None},
        {"no payment name", [](TCardReaderRow& r) { r.kinds[kFuelKind].name.clear(); },
         "Не задано наименование типа оплаты", kFuelKind, F::Name},
        {"no payment code", [](TCardReaderRow& r) { r.kinds[kFuelKind].code.reset(); }, "Не задан код типа оплаты",
         kFuelKind, F::Code},
        {"a switched-off kind is not checked",
         [](TCardReaderRow& r) {
             // An empty name and a missing code would each be refused on a kind that is switched
             // on.
             r.kinds[kMoneyKind] = {false, "", std::nullopt};
         },
         "", -1, F::None},
        {"two kinds of one name",
         [](TCardReaderRow& r) { r.kinds[kMoneyKind] = {true, "Топливо", 11}; },
         "Наименования типов оплат не должны совпадать", kFuelKind, F::Name},
        {"two kinds of one code", [](TCardReaderRow& r) { r.kinds[kMoneyKind] = {true, "М", 10}; },
         "Коды типа оплаты не должны совпадать", kFuelKind, F::Code},
        {"a discount kind keeps its card type code out of the code rules",
         [](TCardReaderRow& r) { r.kinds[kFuelLnrKind] = {true, "Скидка", 10}; }, "", -1, F::None},
        {"the user name of a terminal on the same workstation",
         [](TCardReaderRow& r) {
             // The payment name is changed as well, because on workstation 0 the shared "Топливо"
             // would be a second reason to refuse the row.
             r.userTermName = "A1";
             r.wsID = 0;
             r.kinds[kFuelKind].name = "Другое";
         },
         "Пользовательское имя уже закреплено за терминалом \"A1\".", -1, F::None},
        {"the same user name on another workstation", [](TCardReaderRow& r) { r.userTermName = "A1"; }, "", -1,
         F::None},
        {"the same kind of one library on another workstation shares the name", [](TCardReaderRow&) {}, "", -1,
         F::None},
        {"the same kind of one library on the same workstation",
         [](TCardReaderRow& r) { r.wsID = 0; },
         "Наименование типа оплаты уже закреплено за Топливными картами терминала \"A1\"", kFuelKind, F::Name},
        {"another kind's name always clashes", [](TCardReaderRow& r) { r.kinds[kFuelKind].name = "Деньги"; },
         "Наименование типа оплаты уже закреплено за Денежными картами терминала \"A1\"", kFuelKind, F::Name},
        {"another library's name of another kind", [](TCardReaderRow& r) { r.kinds[kFuelKind].name = "Б-деньги"; },
         "Наименование типа оплаты уже закреплено за Денежными картами терминала \"B1\"", kFuelKind, F::Name},
        {"another library's code of another kind", [](TCardReaderRow& r) { r.kinds[kFuelKind].code = 30; },
         "Код типа оплаты уже закреплен за Денежными картами терминала \"B1\"", kFuelKind, F::Code},
        {"the same library's code of another kind", [](TCardReaderRow& r) { r.kinds[kFuelKind].code = 20; }, "", -1,
         F::None},
        {"another library's code of the same kind",
         [](TCardReaderRow& r) { r.kinds[kMoneyKind] = {true, "Мои деньги", 30}; }, "", -1, F::None},
        {"an outdoor terminal skips the names and codes of the others",
         [](TCardReaderRow& r) {
             // On workstation 0 the name "Топливо" clashes with A1 and the code 30 with B1's money
             // cards. Both would be refused for an indoor terminal.
             r.outdoorTerm = true;
             r.wsID = 0;
             r.kinds[kFuelKind].code = 30;
         },
         "", -1, F::None},
        {"but not the user name rule",
         [](TCardReaderRow& r) {
             // B1 stands on workstation 0, so the row has to move there for the user names to
             // meet.
             r.outdoorTerm = true;
             r.userTermName = "B1";
             r.wsID = 0;
         },
         "Пользовательское имя уже закреплено за терминалом \"B1\"", -1, F::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case edits a new copy of terminal 2. The unedited row passes although the manager
        // holds the same names under the same workstation, so a terminal is not compared with
        // itself.
        TCardReaderRow row = page.RowOf(*drivers.FindTerminal(2));
        c.edit(row);
        const auto refusal = page.Validate(row);
        if (c.message.empty()) {
            EXPECT_FALSE(refusal) << refusal->message;
            continue;
        }
        // An assertion is needed here rather than an expectation, as the lines below dereference
        // the refusal.
        ASSERT_TRUE(refusal);
        EXPECT_EQ(testing::Closed(refusal->message), testing::Closed(c.message));
        EXPECT_EQ(refusal->kind, c.kind);
        EXPECT_EQ(refusal->focus, c.focus);
    }
}

TEST_F(CardReaderRows, ARowShowsWhatItsDriverOffers)
{
    const TCardReaderRow a2 = page.RowOf(*drivers.FindTerminal(2));
    EXPECT_EQ(a2.wsAlias, "POS1 (АЗС)");
    EXPECT_EQ(a2.kinds[kFuelKind].support, std::optional<bool>(true));
    // The support value has three states: true is switched on, false is offered but off, and empty
    // is not offered. The comparison with an optional is deliberate, since testing the optional
    // itself would only ask whether it holds a value.
    EXPECT_EQ(a2.kinds[kMoneyKind].support, std::optional<bool>(false)) << "offered, not switched on";
    EXPECT_FALSE(a2.kinds[kCashDscKind].support) << "the driver does not offer it";
    EXPECT_EQ(a2.driverRemarks, "") << "the driver answers no remark for terminal 2";
    const TCardReaderRow a1 = page.RowOf(*drivers.FindTerminal(1));
    EXPECT_EQ(a1.driverRemarks.size(), 64u) << "cut at 64 characters";
    const TCardReaderRow b1 = page.RowOf(*drivers.FindTerminal(3));
    EXPECT_FALSE(b1.kinds[kFuelLnrKind].support);
    const TCardReaderControls c = page.Controls(&a2);
    EXPECT_TRUE(c.kindEnabled[kFuelKind]);
    // The box of a kind is enabled only if the driver offers it, so the empty support of this kind
    // disables it.
    EXPECT_FALSE(c.kindEnabled[kCashDscKind]);
    EXPECT_FALSE(c.cashDscShown);
    EXPECT_TRUE(c.setupEnabled) << "the driver offers SetupTerm2";
    // The third argument makes the page view-only. The row and the drivers are the same as above,
    // so the disabled buttons come from that flag alone.
    TCardReadersLogic viewOnly{drivers, "/s/", true, {}};
    EXPECT_FALSE(viewOnly.Controls(&a2).setupEnabled);
    EXPECT_FALSE(viewOnly.Controls(&a2).addEnabled);
}

// A stored row goes back into CardTerms through its descriptor.
TEST(CardReaderPost, TheRowIsWrittenBackAndThePaymentListRebuilt)
{
    data::stationdb::TDemoStation station =
        data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("card_reader_post"));
    // Declared before the manager, which gets only a pointer to it, so the connection is destroyed
    // after its user.
    db::TSqliteDeskConnection db(station.DbPath);
    const std::string hostDir = station.StationFolder + "data/";
    const std::string folder = hostDir + "drivers";
    std::filesystem::create_directories(folder);
    // The modes of the folder and the library are set outright, so they do not depend on the umask
    // or on the build tree.
    chmod(folder.c_str(), 0755);
    std::filesystem::copy_file(nr_testing::BuildPath("NR_TEST_HOST_DRIVER_A"), folder + "/libhost_driver_a.so");
    chmod((folder + "/libhost_driver_a.so").c_str(), 0755);
    terminals::TCardReaderDriverManager drivers;
    drivers.SetBuiltinDrivers({});
    drivers.SetConnection(&db);
    drivers.LoadDrivers(folder);
    // The count is asserted first because a library that failed to load would make every later
    // step fail for an unrelated reason.
    ASSERT_EQ(drivers.DriverCount(), 1);
    const std::int32_t id = drivers.AddTerminal(0, "Колонка");
    TCardReadersLogic page{drivers, hostDir, false, {{0, "Основное"}}};
    int rebuilt = 0;
    page.Posted = [&] { ++rebuilt; };
    // Enter fills Rows from the manager, so it comes after the terminal has been added.
    page.Enter();
    ASSERT_EQ(page.Rows().size(), 1u);
    // The edits go into a copy, and nothing reaches the manager until Post.
    TCardReaderRow row = page.Rows()[0];
    row.kinds[kFuelKind] = {true, "Топливная карта", 77};
    row.kinds[kMoneyKind] = {false, "Деньги", 78};
    // A discount kind may be switched on without a code. The missing code is stored as -1.
    row.kinds[kFuelLnrKind] = {true, "Скидка", std::nullopt};
    row.ecrSection = 3;
    row.checkCopyNeeded = true;
    row.options = 0x4;  // ControlFuelDebits
    // Post returns the refusal, so a false result means that the row was stored.
    ASSERT_FALSE(page.Post(row));
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(drivers.FindTerminal(id)->fuelLnrCardTypeID, -1) << "an empty card type code";
    // Rereading the terminals makes the checks below look at what the database holds, not at the
    // descriptor Post left in memory. The descriptor is looked up again for the same reason.
    drivers.LoadTerminals();
    const TCardTermDescriptor& t = *drivers.FindTerminal(id);
    EXPECT_EQ(t.fuelPaymentName, "Топливная карта");
    EXPECT_EQ(t.fuelPaymentID, 77);
    // The mask keeps only the bits of the payment kinds: 0x1 for fuel plus 0x2 for its discount
    // gives 0x3, with 0x4 for money clear.
    EXPECT_EQ(t.flags & terminals::kTermSupportBits, 0x3) << "fuel and its discount kind on, money off";
    EXPECT_EQ(t.ecrSection, 3);
    EXPECT_TRUE(t.checkCopyNeeded);
    EXPECT_TRUE(t.ControlFuelDebits);
    row.ecrSection.reset();
    EXPECT_TRUE(page.Post(row));
    EXPECT_EQ(rebuilt, 1) << "a refused row rebuilds nothing";
}

TEST(CardReaderWorkstations, MarksByTradeObjectType)
{
    // 0x81 gets the mark of type 1, so the bit 0x80 takes no part in the choice. A type without a
    // mark, such as 5, gives an empty text.
    const std::pair<int, const char*> cases[] = {{0, " (АЗС)"}, {1, " (АЗС+МАГ)"}, {2, " (СКЛАД)"},
                                                 {3, " (МАГ)"}, {4, " (ТСА)"},     {7, " (Терм. карт)"},
                                                 {0x81, " (АЗС+МАГ)"}, {5, ""}};
    for (const auto& [type, mark] : cases)
        EXPECT_EQ(WorkstationTypeMark(type), mark) << type;
}

}  // namespace
}  // namespace configurator
