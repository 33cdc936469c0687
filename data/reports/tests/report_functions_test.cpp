// The station's report functions as a template calls them: each case runs
// one expression through the report engine over a small station database
// and scripted program services, and reads the printed text.
#include "data/reports/report_functions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/runtime/program_options.h"
#include "data/events/event_values.h"
#include "data/report/report_engine.h"
#include "data/report/report_expr.h"
#include "data/report/report_xml.h"
#include "data/shop/shop_store.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace {

using rtl::Variant;
using station::ev::TModelObjectKind;
using station::ev::TRudFrFunctionLibrary;
using station::ev::TRudReportServices;

// The trade database as far as FBSQL reaches it.
class TScriptedShop final : public station::IShopStore {
public:
    // FBSQL runs only while this is true; tests clear it to stand for desktop trade tables.
    bool usesFB = true;
    // Statements that reach ExecSQL are kept here, so an empty list proves that no template
    // expression ran one.
    std::vector<std::string> executed;

    bool UsesFB() override { return usesFB; }
    std::unique_ptr<data::TArrayRecordSet> OpenRecordSet(std::string_view) override { return nullptr; }
    void ExecSQL(std::string_view sql) override { executed.emplace_back(sql); }
    // Echoes the statement, so a test sees that the query arrived, and in what form after
    // trimming.
    Variant SelectValue(std::string_view sql) override { return Variant("fb: " + std::string(sql)); }
    std::string ConvertBooleanForSQL(bool value) override { return value ? "1" : "0"; }
    std::string GetWareGroupName(std::int32_t) override { return {}; }
    std::string GetWareName(std::int32_t) override { return {}; }
};

// Each test gets a new fixture with its own database, scripted services and registered library. A
// test changes the scripted state through the fields and then calls Print or Check, which go
// through the real template reader and report engine.
class ReportFunctionsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // Program options are global, so they are cleared both before and after a test; otherwise
        // an option left on would change the answers of the next one.
        core::ResetProgramOptions();
        db.Exec("CREATE TABLE Coupons (ID INTEGER, Name CHAR(40))");
        db.Exec("INSERT INTO Coupons VALUES (5, 'Талон АИ-95'), (9, 'Газовый талон')");
        // Relay stays empty here, because the auxiliary shift test starts from the empty table and
        // adds its rows step by step.
        db.Exec("CREATE TABLE Relay (RelayID INTEGER, WSID SMALLINT)");
        db.Exec("CREATE TABLE PropsForWares (code INTEGER, name CHAR(40))");
        db.Exec("INSERT INTO PropsForWares VALUES (7, 'Цвет')");
        // Each terminal can name three payments, each with its own support flag, ID and name.
        // PAYMENTTYPENAME finds them by a code that is 0x50000001 plus the ID: ID 3 of terminal T1
        // answers to 0x50000004, which is 1342177284.
        db.Exec("CREATE TABLE CardTerms (TermID INTEGER, TermName CHAR(240), CashCardSupport BOOLEAN, "
                "CashCardPaymentId INTEGER, CashCardPaymentName CHAR(30), FuelCardSupport BOOLEAN, "
                "FuelPaymentName CHAR(30), FuelPaymentID INTEGER, CashCardDscSupport BOOLEAN, "
                "CashCardDscPaymentId INTEGER, CashCardDscPaymentName CHAR(30))");
        // Terminal 1 takes cash cards only, though it also names a fuel
        // payment; terminal 3 has no name and is skipped.
        db.Exec("INSERT INTO CardTerms VALUES (1, 'T1', 1, 3, 'Платёжная карта', 1, 'Не та', 4, NULL, NULL, NULL)");
        // The NULL flag and the 0 flag both leave a kind of payment off, so this terminal offers
        // its fuel payment alone: ID 6, code 0x50000007 or 1342177287.
        db.Exec("INSERT INTO CardTerms VALUES (2, 'T2', NULL, NULL, NULL, 1, 'Топливная карта', 6, 0, NULL, NULL)");
        db.Exec("INSERT INTO CardTerms VALUES (3, NULL, NULL, NULL, NULL, 1, 'Безымянная', 7, NULL, NULL, NULL)");
        // The cash card flag is 0 although an ID and a name are filled in; the discount payment
        // with ID 8 is the one in force, under code 0x50000009.
        db.Exec("INSERT INTO CardTerms VALUES (4, 'T4', 0, 9, 'Не та', 0, NULL, NULL, 1, 8, 'Скидочная карта')");
        db.Exec("CREATE TABLE T (a INTEGER)");
        db.Exec("INSERT INTO T VALUES (1)");

        // The services capture the fixture and read its fields when called, so a test can change
        // shopPresent or wareGain after the library is registered and the next Print sees it.
        services.stationDb = [this] { return &db; };
        services.wsid = [] { return 3; };
        services.shopStorage = [this]() -> station::IShopStore* { return shopPresent ? &shop : nullptr; };
        // Only ware 10 with property 7 has a value. An empty string means no value, and then the
        // template's default is printed.
        services.warePropValue = [](std::int32_t ware, std::int32_t prop) {
            return ware == 10 && prop == 7 ? std::string("красный") : std::string();
        };
        // Takes the whole payment code, not the number within the card range: 0x50000005 is the
        // 1342177285 that the tests pass.
        services.cardPaymentName = [](std::int32_t code) {
            return code == 0x50000005 ? std::string("Тройка") : std::string();
        };
        // Three outcomes are kept apart: a value is printed, nullopt means there is no such object
        // and gives a BAD_ mark with its number, and an exception for an unknown property becomes
        // an error of the expression that prints empty.
        services.modelProperty = [](TModelObjectKind kind, std::int32_t id,
                                    const std::string& prop) -> std::optional<Variant> {
            if (kind == TModelObjectKind::Tank && id == 1) {
                if (prop == "PipelineVolume") return Variant(120);
                throw rtl::Exception("Unknown property " + prop);
            }
            if (kind == TModelObjectKind::Pump && id == 2) return Variant(0.5);
            if (kind == TModelObjectKind::Product && id == 95) return Variant("АИ-95 " + prop);
            return std::nullopt;
        };
        services.wareGain = [this] { return wareGain; };
        library = std::make_unique<TRudFrFunctionLibrary>(services);
        // The engine finds functions by name in a shared registry, so the library must be
        // registered before the first Print and removed before another test registers its own.
        library->Register();
    }

    void TearDown() override
    {
        // Destroying the library takes its names out of the registry while the database and the
        // services it uses still exist.
        library.reset();
        core::ResetProgramOptions();
    }

    // The text the expression prints in a report.
    std::string Print(const std::string& expression)
    {
        // The expression becomes part of an XML attribute in double quotes, so these four
        // characters must be escaped: a < 0 goes in as a &lt; 0. Single quotes, which the
        // expressions use for strings, can stay.
        std::string escaped;
        for (char c : expression) {
            switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            default: escaped += c;
            }
        }
        // The braces stand outside the bracketed expression and are printed as plain text. An
        // empty result therefore still prints {} and can be told from a text that was not printed
        // at all, and blanks at either end of a result stay visible.
        report::TTemplateReadResult r = report::ReadTemplateXml(
            R"(<nr-report version="1" name="f"><band kind="title" height="100">)"
            R"(<text left="0" top="0" width="1900" height="50" text="{[)" + escaped + R"(]}"/></band></nr-report>)");
        EXPECT_EQ(r.status, report::TTemplateReadStatus::Ok) << r.message;
        report::TReportDataSources sources;
        // No data sets are offered, so an expression can draw only on literals, functions and the
        // services.
        report::TReportEngine engine(r.tmpl, sources);
        const std::vector<std::string> texts = engine.Prepare()->PageTexts(0);
        if (texts.size() != 1) return "no text printed";
        const std::string& t = texts[0];
        if (t.size() < 2 || t.front() != '{' || t.back() != '}') return "unexpected " + t;
        // Takes off the two braces; for {} the length is 0 and the result is the empty string.
        return t.substr(1, t.size() - 2);
    }

    struct TCase {
        const char* name;
        const char* expression;
        std::string expected;
    };

    // The expectations do not stop the loop, so one run reports every failing case with its name
    // and expression.
    void Check(const std::vector<TCase>& cases)
    {
        for (const TCase& c : cases) EXPECT_EQ(Print(c.expression), c.expected) << c.name << ": " << c.expression;
    }

    // The database lives in memory and is made anew with each fixture, so rows that a test inserts
    // do not reach the next test.
    db::TSqliteDeskConnection db{":memory:"};
    TScriptedShop shop;
    bool shopPresent = true;
    rtl::Currency wareGain;
    TRudReportServices services;
    // Declared after the database, the shop and the services, so it is also destroyed before them
    // if TearDown has not already released it.
    std::unique_ptr<TRudFrFunctionLibrary> library;
};

using ReportFunctions = ReportFunctionsTest;

TEST_F(ReportFunctions, QuantityInWords)
{
    // The number is read in groups of three digits: 2512345 is 2 million, 512 thousand and 345.
    // Thousands are feminine in Russian and millions and units masculine, hence две тысячи but два
    // миллиона. The noun follows the last two digits of its group: 21 takes тысяча, while 11, 12
    // and 111 take тысяч. Zero and negative numbers give an empty text.
    const std::vector<TCase> cases = {
        {"thousands take the feminine two", "QTYSTR(2001)", "две тысячи один"},
        {"teens take the plural form", "QTYSTR(12000)", "двенадцать тысяч"},
        {"one million", "QTYSTR(1000000)", "один миллион"},
        {"zero", "QTYSTR(0)", ""},
        {"negative", "QTYSTR(-5)", ""},
        {"one thousand eleven", "QTYSTR(1011)", "одна тысяча одиннадцать"},
        {"twenty-one thousand", "QTYSTR(21000)", "двадцать одна тысяча"},
        {"hundred eleven thousand", "QTYSTR(111000)", "сто одиннадцать тысяч"},
        {"millions with every part", "QTYSTR(2512345)", "два миллиона пятьсот двенадцать тысяч триста сорок пять"},
        {"five million", "QTYSTR(5000000)", "пять миллионов"},
        {"twenty-three million", "QTYSTR(23000004)", "двадцать три миллиона четыре"},
        {"a round ten", "QTYSTR(10)", "десять"},
        {"nine hundred ninety", "QTYSTR(990)", "девятьсот девяносто"},
        {"from a field-like expression", "QTYSTR(40 + 2)", "сорок два"},
        {"beyond the word tables keeps its figures", "QTYSTR(1000000000)", "1000000000"},
        {"the common tables' blanks trimmed", "QTYSTR(1000)", "одна тысяча"},
    };
    Check(cases);
}

TEST_F(ReportFunctions, PaymentNames)
{
    // The code's range decides which name is looked up. Small positive codes are coupons, and one
    // missing from the table still prints its number. 536870917 is 0x20000005, a statement
    // account, and 1073741825 is 0x40000001, a card below the smart cards. Smart cards start at
    // 0x50000001: 1342177289 is 0x50000009, and when the service has no name the text shows 8, its
    // distance from that start.
    const std::vector<TCase> cases = {
        {"cash", "PAYNAME(0)", "Наличные"},
        {"cash with discount", "PAYNAME(-3)", "Нал со скидкой"},
        {"LNR", "PAYNAME(-2)", "ЛНР"},
        {"overflow", "PAYNAME(-1)", "ПЕРЕЛИВ"},
        {"cashless overflow", "PAYNAME(65537)", "ПЕРЕЛИВ"},
        {"coupon of the table", "PAYNAME(5)", "Талон АИ-95"},
        {"coupon not in the table", "PAYNAME(7)", "Талон 7"},
        {"measurer is no payment name", "PAYNAME(65536)", "???"},
        {"beyond the coupons", "PAYNAME(70000)", "???"},
        {"statement account", "PAYNAME(536870917)", "По ведомости"},
        {"card payment below smart cards", "PAYNAME(1073741825)", "По карте"},
        {"Petrol+", "PAYNAME(1342177281)", "Petrol+"},
        {"smart card a terminal names", "PAYNAME(1342177285)", "Тройка"},
        {"smart card nobody names", "PAYNAME(1342177289)", "По карте (8)"},
        {"above the card range", "PAYNAME(2147483647)", "???"},
        {"negative unknown", "PAYNAME(-4)", "???"},
    };
    Check(cases);
}

TEST_F(ReportFunctions, PaymentTypeNamesFromCouponsAndTerminals)
{
    // Unlike PAYNAME, this function takes smart card names from CardTerms and does not use the
    // cardPaymentName service. So 1342177285, which PAYNAME prints as Тройка, gives the general
    // cashless name here: its ID 4 is the fuel payment of T1, and a terminal that takes cash cards
    // is not searched for fuel payments. A code below the smart cards that is no known coupon
    // prints its own number.
    const std::vector<TCase> cases = {
        {"LNR", "PAYMENTTYPENAME(-2)", "ЛНР"},
        {"cash with discount", "PAYMENTTYPENAME(-3)", "Нал со скидкой"},
        {"coupon", "PAYMENTTYPENAME(9)", "Газовый талон"},
        {"cash card of a cash-card terminal", "PAYMENTTYPENAME(1342177284)", "Платёжная карта"},
        {"fuel payment of a cash-card terminal is not tried", "PAYMENTTYPENAME(1342177285)", "Безналичный платеж"},
        {"fuel card terminal", "PAYMENTTYPENAME(1342177287)", "Топливная карта"},
        {"terminal without a name is skipped", "PAYMENTTYPENAME(1342177288)", "Безналичный платеж"},
        {"discount cash card", "PAYMENTTYPENAME(1342177289)", "Скидочная карта"},
        {"unknown below the smart cards", "PAYMENTTYPENAME(100)", "Неизвестный платеж (100)"},
        {"cash is no coupon", "PAYMENTTYPENAME(0)", "Неизвестный платеж (0)"},
    };
    Check(cases);
}

TEST_F(ReportFunctions, StatementsOnTheStationDatabase)
{
    // SQL and LOOKUP print the first field of the first row, or nothing when there is no row.
    // SQLNUMLITERAL gives a decimal point, so its text can be put into a statement, while a plain
    // number such as the 0.5 of PUMPPROP prints with a comma. GETACCCODE takes 536870917, that is
    // 0x20000005, to account 5 and leaves a coupon's code empty.
    const std::vector<TCase> cases = {
        {"select surrounded by spaces", "SQL('   select 1   ')", "1"},
        {"select in any case", "SQL('SeLeCt a * 10 from T')", "10"},
        {"select without rows", "SQL('select a from T where a < 0')", ""},
        {"lookup with an empty condition reads the first row", "LOOKUP('Coupons', 'Name', '')", "Талон АИ-95"},
        {"lookup with a blank condition", "LOOKUP('Coupons', 'Name', '   ')", "Талон АИ-95"},
        {"lookup with a condition", "LOOKUP('Coupons', 'Name', 'ID = 9')", "Газовый талон"},
        {"lookup of a missing row", "LOOKUP('Coupons', 'Name', 'ID = 1')", ""},
        {"lookup of several fields gives the first", "LOOKUP('Coupons', 'ID, Name', 'ID = 9')", "9"},
        {"workstation number", "WSID()", "3"},
        {"number literal", "SQLNUMLITERAL(2.5)", "2.5"},
        {"statement account number", "GETACCCODE(536870917)", "5"},
        {"no account number of a coupon", "GETACCCODE(5)", ""},
    };
    Check(cases);

}

// A template may come from outside: whatever would write is refused with an
// error of the expression, logged, and the table stays as it was.
TEST_F(ReportFunctions, TemplateStatementsOnlyRead)
{
    // Expected texts are all empty, but an empty text could also come from a query without rows,
    // so each case must find the reason for the refusal in the log as well.
    const std::vector<TCase> refused = {
        {"update", "SQL('update T set a = 5')", ""},
        {"insert after blanks", "SQL('  insert into T values (6)')", ""},
        {"too short to be a query", "SQL('selec')", ""},
        {"a second statement after a query", "SQL('select 1; delete from T')", ""},
        {"a writing common table expression", "SQL('with x as (select 1) delete from T')", ""},
        {"lookup with a statement in the condition", "LOOKUP('T', 'a', '1=1; delete from T')", ""},
        {"lookup with a statement in the field list", "LOOKUP('T', 'a; drop table T; select a', '')", ""},
        {"lookup into another table", "LOOKUP('T', 'a into U', '')", ""},
    };
    for (const TCase& c : refused) {
        std::vector<std::string> lines;
        // The handler refers to the local list, so the previous one is put back before this pass
        // of the loop ends and the list is gone.
        auto previous = core::SetOnLogLine([&lines](const std::string& line) { lines.push_back(line); });
        const std::string printed = Print(c.expression);
        core::SetOnLogLine(previous);
        EXPECT_EQ(printed, c.expected) << c.name;
        bool told = false;
        for (const std::string& l : lines) told = told || l.find("может только читать данные") != std::string::npos;
        EXPECT_TRUE(told) << c.name << ": the refusal is logged with its reason";
    }
    // Checked after all the refused cases: one row that still holds 1 rules out an insert, an
    // update, a delete and a drop together.
    const db::TDeskRows rows = db.Query("select a from T");
    ASSERT_EQ(rows.Rows.size(), 1u) << "nothing inserted, deleted or dropped";
    EXPECT_EQ(rtl::VarToInt(rows.Rows[0][0]), 1) << "nothing updated";
    // Doubled quotes are one quote inside an expression's string, so the database sees Name <>
    // 'update'. Neither coupon has that name, hence 2.
    EXPECT_EQ(Print("SQL('select count(*) from Coupons where Name <> ''update''')"), "2")
        << "a word inside a literal reads";
    // A semicolon is accepted when nothing follows it; the refused cases above have a second
    // statement after theirs.
    EXPECT_EQ(Print("SQL('select replace(Name, ''Талон'', ''T'') from Coupons where ID = 5;')"), "T АИ-95")
        << "the string function REPLACE and a trailing semicolon";
}

TEST_F(ReportFunctions, AuxiliaryShifts)
{
    // The printed form of true and false is taken from the engine itself. The two must differ,
    // otherwise an expression that failed and printed empty could pass for an answer.
    const std::string yes = Print("1 = 1");
    const std::string no = Print("1 = 2");
    ASSERT_NE(yes, no);
    EXPECT_EQ(Print("HASAUXRELAYS()"), no) << "empty Relay";
    // Row (10, 0) is a main shift, with workplace 0, and (9, 2) is a workplace shift that carries
    // another shift number, so it does not count for shift 10. The answer turns to yes once (10,
    // 1) is added.
    db.Exec("INSERT INTO Relay VALUES (10, 0), (9, 2)");
    EXPECT_EQ(Print("HASAUXRELAYS()"), no) << "a workplace shift of another main shift";
    db.Exec("INSERT INTO Relay VALUES (10, 1)");
    EXPECT_EQ(Print("HASAUXRELAYS()"), yes);
}

TEST_F(ReportFunctions, TradeDatabaseOnlyThroughAnInitialisedFirebirdStorage)
{
    // The blanks around the statement are trimmed before it reaches SelectValue, as the echo
    // shows.
    EXPECT_EQ(Print("FBSQL(' select name from wares ')"), "fb: select name from wares");
    EXPECT_EQ(Print("FBSQL('delete from wares')"), "") << "a template never writes";
    EXPECT_EQ(Print("FBSQL('execute procedure clear_wares')"), "");
    EXPECT_EQ(Print("FBSQL('select 1 from rdb$database; delete from wares')"), "");
    EXPECT_TRUE(shop.executed.empty());

    shop.usesFB = false;
    EXPECT_EQ(Print("FBSQL('select name from wares')"), "") << "desktop trade tables";
    EXPECT_EQ(Print("FBSQL('delete from wares')"), "");
    // Switched back on so that the missing storage is the only reason left for the empty results
    // below.
    shop.usesFB = true;
    shopPresent = false;
    EXPECT_EQ(Print("FBSQL('select name from wares')"), "") << "no initialised storage";
    EXPECT_EQ(Print("FBSQL('delete from wares')"), "");
    EXPECT_TRUE(shop.executed.empty()) << "nothing run without the Firebird storage";
}

TEST_F(ReportFunctions, WareProperties)
{
    // GETWAREPROPBYNAME first finds the code of the name in PropsForWares, Цвет being 7, and then
    // asks for the value by that code. The third argument may be any expression and is printed
    // when the ware is null, the name is unknown or the value is empty. In the last case the whole
    // text with its quotes is compared as a name, and no row has it.
    const std::vector<TCase> cases = {
        {"by code", "GETWAREPROP(10, 7, 'нет')", "красный"},
        {"empty value gives the default", "GETWAREPROP(10, 8, 'нет')", "нет"},
        {"the default is evaluated", "GETWAREPROP(11, 7, 'н' || 'ет')", "нет"},
        {"no ware code", "GETWAREPROP(NULL, 7, 'нет')", "нет"},
        {"by name", "GETWAREPROPBYNAME(10, 'Цвет', 'нет')", "красный"},
        {"unknown name", "GETWAREPROPBYNAME(10, 'Вес', 'нет')", "нет"},
        {"a quote in the name stays a literal", "GETWAREPROPBYNAME(10, 'Цвет'' or ''1''=''1', 'нет')", "нет"},
    };
    Check(cases);
    // The property service would still answer красный, so the default shows that the function
    // wants an initialised storage before it asks for a value.
    shopPresent = false;
    EXPECT_EQ(Print("GETWAREPROP(10, 7, 'нет')"), "нет") << "storage not initialised";
}

TEST_F(ReportFunctions, ForecourtModelProperties)
{
    // A null number prints empty, while a number the model does not know prints a mark with that
    // number in it. The property name goes to the model whole, with its colon, as the product case
    // shows.
    const std::vector<TCase> cases = {
        {"tank property", "TANKPROP(1, 'PipelineVolume')", "120"},
        {"no such tank", "TANKPROP(9, 'PipelineVolume')", "<BAD_TANK_NO:9>"},
        {"tank number null", "TANKPROP(NULL, 'PipelineVolume')", ""},
        {"unknown property is an error of the expression", "TANKPROP(1, 'Colour')", ""},
        {"pump property", "PUMPPROP(2, 'RelativeError')", "0,5"},
        {"no such pump", "PUMPPROP(4, 'RelativeError')", "<BAD_PUMP_ID:4>"},
        {"product property", "PRODPROP(95, 'TSUM:FinalWeight')", "АИ-95 TSUM:FinalWeight"},
        {"no such product", "PRODPROP(92, 'TSUM:FinalWeight')", "<BAD_PROD_CODE:92>"},
    };
    Check(cases);
}

TEST_F(ReportFunctions, DiscountsAndWareGain)
{
    const std::string yes = Print("1 = 1");
    const std::string no = Print("1 = 2");
    EXPECT_EQ(Print("DISCOUNTNAME(0, 5)"), data::DiscountDisplayString(0, 5));
    EXPECT_EQ(Print("DISCOUNTNAME(1, NULL)"), data::DiscountDisplayString(1, 0)) << "null value counts as 0";
    // Without this check the comparison above would also hold if both texts were empty.
    EXPECT_FALSE(Print("DISCOUNTNAME(0, 5)").empty());
    EXPECT_EQ(Print("ISZERODISCOUNT(0, 0)"), yes);
    EXPECT_EQ(Print("ISZERODISCOUNT(0, NULL)"), yes);
    EXPECT_EQ(Print("ISZERODISCOUNT(0, 5)"), no);

    EXPECT_EQ(Print("HASWAREGAIN()"), no);
    // An amount too small for one money unit counts as no gain, but -0.5 further down counts as
    // one: what matters is that the amount is not zero, not its sign.
    wareGain = rtl::Currency::FromDouble(0.00004);
    EXPECT_EQ(Print("HASWAREGAIN()"), no) << "below one money unit";
    wareGain = rtl::Currency::FromDouble(-0.5);
    EXPECT_EQ(Print("HASWAREGAIN()"), yes);
}

TEST_F(ReportFunctions, ProgramOptions)
{
    struct TOptionCase {
        const char* function;
        std::uint32_t option;
    };
    const TOptionCase options[] = {
        {"PRODRETENABLED", 0x00400000},      {"INTERNALSHOP", 0x00000002},
        {"PRINTOVERFLOWREPORT", 0x10001000}, {"WAREGROUPSINREPORT", 0x10002000},
        {"FIRSTLEVELWAREGROUPSSHOWN", 0x30000020}, {"SHOWWARESBYNDSINREPORT", 0x30008000},
        {"NOWARESTORE", 0x20000040},         {"NOWAREMOVINGREPORT", 0x20040000},
        {"INGREDIENTSINREPORT", 0x50002000},
    };
    const std::string yes = Print("1 = 1");
    const std::string no = Print("1 = 2");
    // Turns on one option at a time and asks all nine functions, so a function tied to the wrong
    // option fails, and so does one that answers to a second option as well.
    for (const TOptionCase& on : options) {
        // Enabling adds to the options already on, so each pass has to start from a clean set.
        core::ResetProgramOptions();
        core::EnableProgOpt(on.option);
        for (const TOptionCase& c : options)
            EXPECT_EQ(Print(std::string(c.function) + "()"), c.option == on.option ? yes : no)
                << c.function << " with " << on.function << " on";
    }
}

TEST_F(ReportFunctions, DebugOutputGoesToTheLog)
{
    std::vector<std::string> lines;
    // The log level and the handler are shared by the whole program, so both are saved and put
    // back before the first check; ASSERT_EQ leaves the test at once when it fails.
    const int level = core::GetLogLevel();
    core::SetLogLevel(core::kLogLevelFullLog);
    auto previous = core::SetOnLogLine([&lines](const std::string& line) { lines.push_back(line); });
    const std::string printed = Print("ODS('отладка ' || 42)");
    core::SetOnLogLine(previous);
    core::SetLogLevel(level);
    EXPECT_EQ(printed, "");
    // Must hold before lines[0] is read below. The text is then searched for within the line,
    // which may hold more than the message.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("отладка 42"), std::string::npos) << lines[0];
}

TEST_F(ReportFunctions, RegisteredInOrderAndTakenBack)
{
    const std::vector<std::string> names = TRudFrFunctionLibrary::FunctionNames();
    const std::vector<std::string> expected = {
        "PAYNAME", "PRODRETENABLED", "INTERNALSHOP", "PRINTOVERFLOWREPORT", "WAREGROUPSINREPORT",
        "FIRSTLEVELWAREGROUPSSHOWN", "SHOWWARESBYNDSINREPORT", "NOWARESTORE", "NOWAREMOVINGREPORT", "SQL",
        "FBSQL", "LOOKUP", "HASAUXRELAYS", "WSID", "GETWAREPROP", "GETWAREPROPBYNAME", "INGREDIENTSINREPORT",
        "TANKPROP", "PUMPPROP", "PRODPROP", "HASWAREGAIN", "QTYSTR", "DISCOUNTNAME", "SQLNUMLITERAL",
        "PAYMENTTYPENAME", "ODS", "GETACCCODE", "ISZERODISCOUNT"};
    // Compares the order too, so a new function has to be entered in this list at its own place.
    EXPECT_EQ(names, expected);
    for (const std::string& n : names) EXPECT_TRUE(report::FindReportFunction(n)) << n;
    EXPECT_EQ(Print("PayName(0)"), "Наличные") << "names ignore case";
    library->Unregister();
    for (const std::string& n : names) EXPECT_FALSE(report::FindReportFunction(n)) << n;
    for (const std::string& n : report::TCommonFrFunctionLibrary::FunctionNames())
        EXPECT_FALSE(report::FindReportFunction(n)) << "the common function goes with the library: " << n;
    EXPECT_EQ(Print("PAYNAME(0)"), "") << "an unknown function prints empty";
    // Registers once more so that the destructor, and not Unregister, has names to remove.
    // TearDown then finds an empty pointer, which it can reset without effect.
    library->Register();
    library.reset();
    EXPECT_FALSE(report::FindReportFunction("QTYSTR")) << "the library takes its names back when it goes";
}

TEST_F(ReportFunctions, CommonFunctionsComeWithTheLibrary)
{
    // The barcode is 2, the code as 000123, five zeros and the EAN-13 check digit: 2 + 1 + 3 in
    // the odd places plus three times the 2 in an even place makes 12, and 8 brings it to 20. In
    // the second case NULLIF gives null, SNVL turns it into x, and NVL has nothing left to
    // replace.
    const std::vector<TCase> cases = {
        {"shop barcode", "MAKEBARCODE(123)", "2000123000008"},
        {"null handling", "NVL(SNVL(NULLIF(2, 2), 'x'), 0)", "x"},
        {"money units", "CURRTOUNITS(1.5)", "150"},
    };
    Check(cases);
}

TEST_F(ReportFunctions, AbsentServicesReadAsAbsent)
{
    // The fixture's library goes first, because the bare one registers the same names and the
    // tests must reach that one.
    library.reset();
    TRudFrFunctionLibrary bare{TRudReportServices{}};
    bare.Register();
    // With no service set, each function falls back to what it prints when nothing is found.
    // Coupon 5 is in the fixture's table, but the library has no way to reach it and prints the
    // number; 1342177285 is 0x50000005, 4 above the first smart card code.
    const std::vector<TCase> cases = {
        {"coupon name needs the database", "PAYNAME(5)", "Талон 5"},
        {"smart card without the card manager", "PAYNAME(1342177285)", "По карте (4)"},
        {"no database", "SQL('select 1')", ""},
        {"main computer", "WSID()", "0"},
        {"no model", "TANKPROP(1, 'PipelineVolume')", "<BAD_TANK_NO:1>"},
        {"no storage", "GETWAREPROP(10, 7, 'нет')", "нет"},
        {"payment type without database", "PAYMENTTYPENAME(1342177284)", "Безналичный платеж"},
    };
    Check(cases);
}

}  // namespace
