/*
 * Drives the station tables held by a TDM the way an editing form would (append, set fields, post,
 * delete) and checks the refusal text, the rows left in the database and what the rules object
 * reports. Each test builds a Dm, which seeds one product, tank and pump and two calibration
 * points through SQL before the TDM is created over them. Dialog answers are scripted beforehand
 * in answerFor, keyed by the question's full text, and read back through Shown. Most tests are
 * tables of cases in which an empty refusal means that the post succeeds, so one loop body covers
 * both outcomes.
 */
#include "configurator/app/forecourt_rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "configurator/app/config_dm.h"
#include "configurator/app/tests/config_test_support.h"
#include "data/db/db_adapter.h"
#include "platform/db/field.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

namespace dbx = data::dbx;
using testing::ConfigStation;
using testing::Closed;
using testing::PostOutcome;
using testing::ScriptedDialogs;

using Setter = std::function<void(TConfigTable&)>;

// Returns a setter that only fills the fields of a row already in insert or edit state; the caller
// appends before and posts after. The lambda copies the pointers, not the text, so name and choice
// must outlive it, which string literals do.
Setter Product(int code, const char* name, const char* choice)
{
    return [=](TConfigTable& t) {
        t.FieldByName("ProductCode").SetAsInteger(code);
        t.FieldByName("ProductName").SetAsString(name);
        t.FieldByName("ChoiceChar").SetAsString(choice);
    };
}

// The seed forms a chain that the tests lean on: product 92 is in tank 1, pump 1 draws from tank
// 1, and tank 1 has the points 100/1000 and 200/3000. A new row therefore starts from number 2,
// and deleting or recoding the product or the tank has dependants to deal with. Changing a seed
// value changes the expectations in nearly all the tests below.
struct Dm {
    explicit Dm(const char* name, bool shiftOpen = false) : station(name)
    {
        dbx::ExecSQL("insert into products (ProductCode, ProductName, ChoiceChar) values (92, 'АИ-92', 'A')");
        dbx::ExecSQL("insert into tanks (TankNo, ProductCode, CCDChannel) values (1, 92, 3)");
        dbx::ExecSQL("insert into pumps (PumpNo, NozzleNo, TankNo) values (1, 1, 1)");
        dbx::ExecSQL("insert into ctbl (TankNo, Level, Volume) values (1, 100, 1000)");
        dbx::ExecSQL("insert into ctbl (TankNo, Level, Volume) values (1, 200, 3000)");
        // The open shift is a relay row with InProgress true. It goes in before the TDM exists, so
        // the rules meet it from the start.
        if (shiftOpen)
            dbx::ExecSQL("insert into relay (RelayID, WSID, InProgress) values (1, 0, true)");
        dm = std::make_unique<TDM>(station.Station(), TDMSettings{});
        dm->DMCreate();
    }
    // The pointer is dereferenced at once, so component has to be a name that the TDM knows.
    TConfigTable& T(const char* component) { return *dm->Table(component); }
    TForecourtRules& Rules() { return *dm->ForecourtRules(); }

    // Declaration order matters: the dialogs are in place before the station and the TDM are
    // built, and destruction runs backwards, so the TDM goes first, while its database and the
    // dialogs still exist.
    ScriptedDialogs dialogs;
    ConfigStation station;
    std::unique_ptr<TDM> dm;
};

// Each refused case breaks one field of an otherwise acceptable row, so the message can be traced
// to a single rule. The limits are tried on both sides: 255 is stored while 0 and 256 are refused.
// The duplicate cases clash with the seeded product 92, 'АИ-92', 'A'; the key "a" clashes too,
// which shows that the comparison is made without regard to case.
TEST(ForecourtRules, ProductPosts)
{
    const struct {
        const char* name;
        Setter set;
        const char* refusal;  // "" when the post goes through
        const char* storedChoice;
    } cases[] = {
        {"a lower-case choice key is stored upper-cased", Product(95, "АИ-95", "b"), "", "B"},
        {"code 255 passes", Product(255, "ДТ", "D"), "", "D"},
        {"code 0", Product(0, "ДТ", "D"), "Код нефтепродукта должен быть целым числом от 1 до 255", ""},
        {"code 256", Product(256, "ДТ", "D"), "Код нефтепродукта должен быть целым числом от 1 до 255", ""},
        {"choice key not a Latin letter", Product(95, "АИ-95", "1"),
         "Клавиша выбора должна быть буквой латинского алфавита", ""},
        {"choice key of another product in lower case", Product(95, "АИ-95", "a"), "Повторяющаяся клавиша выбора НП.",
         ""},
        {"code of another product", Product(92, "АИ-95", "B"), "Повторяющийся код нефтепродукта", ""},
        {"name of another product", Product(95, "АИ-92", "B"), "Повторяющееся наименование НП.", ""},
        {"no name", Product(95, "", "B"), "Введите значение для поля \"Наименование\"", ""},
        {"VAT above 100",
         [](TConfigTable& t) {
             // Fills a valid product first, so that the VAT of 100.5 is the sole reason for the
             // refusal.
             Product(95, "АИ-95", "B")(t);
             t.FieldByName("VAT").SetAsFloat(100.5);
         },
         "Неправильное значение НДС", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new station for each case: several of them use code 95 or key B, and a row stored by
        // one would turn the next into a duplicate.
        Dm dm("rules_products");
        std::vector<std::string> pages;
        dm.Rules().ShowPage = [&](std::string_view p) { pages.emplace_back(p); };
        TConfigTable& t = dm.T("tblProducts");
        t.Append();
        EXPECT_EQ(t.FieldByName("FuelType").AsInteger(), 1) << "a new product is a fuel";
        c.set(t);
        EXPECT_EQ(PostOutcome(dm.dialogs, t), Closed(c.refusal));
        // Tests the first character, so "" means that the post went through.
        if (*c.refusal) {
            // A refusal is expected to ask once for the page with the faulty field; the whole
            // vector is compared, so a second request would fail too.
            EXPECT_EQ(pages, std::vector<std::string>{"&НП"});
            // The refused row is still being inserted. Cancel drops it, and the count of 1 is then
            // the seeded product alone.
            t.Cancel();
            EXPECT_EQ(dbx::SelectInt("select count(*) from products", -1), 1) << "nothing stored";
        } else {
            rtl::Variant choice;
            // Reads the key back from the database by product code instead of from t, so the value
            // checked is the stored one: "b" went in and "B" must come out.
            dbx::SelectTableValue("products", "ChoiceChar",
                                  "ProductCode = " + std::to_string(t.FieldByName("ProductCode").AsInteger()), choice);
            EXPECT_EQ(rtl::VarToStr(choice), c.storedChoice);
        }
    }
}

// Changing a product's code has to carry its tanks along, since they refer to it by that code.
// With no shift open, 92 becomes 93 in both products and tank 1, and ProductRecoded receives the
// old code and then the new one. With a shift open the same edit is refused and the tank keeps 92.
// The two blocks keep the stations apart: the first is gone before the second is built.
TEST(ForecourtRules, ProductRecodeMovesTanksAndIsGuardedInAnOpenShift)
{
    {
        Dm dm("rules_recode");
        std::pair<int, int> recoded;
        dm.Rules().ProductRecoded = [&](int a, int b) { recoded = {a, b}; };
        TConfigTable& t = dm.T("tblProducts");
        t.First();
        t.Edit();
        t.FieldByName("ProductCode").SetAsInteger(93);
        EXPECT_EQ(PostOutcome(dm.dialogs, t), Closed(""));
        EXPECT_EQ(dbx::SelectInt("select ProductCode from tanks where TankNo = 1", -1), 93);
        EXPECT_EQ(recoded, std::make_pair(92, 93));
    }
    {
        Dm dm("rules_recode_open", true);
        TConfigTable& t = dm.T("tblProducts");
        t.First();
        t.Edit();
        t.FieldByName("ProductCode").SetAsInteger(93);
        EXPECT_EQ(PostOutcome(dm.dialogs, t), Closed("Изменять код этого НП при открытой смене нельзя."));
        EXPECT_EQ(dbx::SelectInt("select ProductCode from tanks where TankNo = 1", -1), 92);
    }
}

// With a shift open, products, tanks and pumps can neither gain nor lose rows. Both refusals come
// as EAbort from Append and Delete themselves, before there is anything to post.
TEST(ForecourtRules, OpenShiftRefusesNewAndDeletedRows)
{
    for (const char* component : {"tblProducts", "tblTanks", "tblPumps"}) {
        SCOPED_TRACE(component);
        Dm dm("rules_shift", true);
        TConfigTable& t = dm.T(component);
        const int rows = t.RecordCount();
        EXPECT_THROW(t.Append(), rtl::EAbort);
        // The aborted Append must not leave a half-made row behind; the table is back in browse
        // state, so First below moves without a pending insert.
        EXPECT_EQ(t.State(), db::TDataSetState::dsBrowse);
        t.First();
        EXPECT_THROW(t.Delete(), rtl::EAbort);
        // Reloads the rows before counting, so that the count does not rest on what the table held
        // before the refused delete.
        t.Refresh();
        EXPECT_EQ(t.RecordCount(), rows) << "nothing deleted";
    }
}

// Goes through the deletion in three stages on one station: blocked while a tank holds the
// product, declined by the user, then confirmed. Each stage relies on the previous one having left
// the product in place.
TEST(ForecourtRules, ProductDeletion)
{
    Dm dm("rules_product_delete");
    TConfigTable& t = dm.T("tblProducts");
    t.First();
    EXPECT_THROW(t.Delete(), rtl::EAbort);
    EXPECT_TRUE(dm.dialogs.Shown("Удаление нефтепродукта невозможно. Нефтепродукт АИ-92 выбран для резервуара №1."));
    // Frees product 92 by pointing the tank at another code. No product 95 exists; what counts
    // here is that no tank refers to 92 any more.
    dbx::ExecSQL("update tanks set ProductCode = 95");
    // A dependant that does not block the deletion, unlike the tank: the coupon series is removed
    // together with the product.
    dbx::ExecSQL("insert into CouponSeries (SeriesID, ProductCode) values (1, 92)");
    // Answer 2 is the "Нет" button and 1 confirms. The text is the lookup key and has to match the
    // question exactly.
    dm.dialogs.answerFor["Удалить нефтепродукт?"] = 2;
    EXPECT_THROW(t.Delete(), rtl::EAbort) << "\"Нет\" keeps the product";
    dm.dialogs.answerFor["Удалить нефтепродукт?"] = 1;
    t.Delete();
    EXPECT_TRUE(dbx::TableIsEmpty("products"));
    EXPECT_FALSE(dbx::ExistsInTable("CouponSeries", "ProductCode = 92"));
    // Deleting a product also withdraws the mark that the shift sales are valid.
    EXPECT_FALSE(dm.dm->Marks().ShiftSalesValid());
}

// Every case sets main channel 3, and the list of further channels is checked against it: "3;4"
// repeats the main one, "4;4" repeats itself. Gaps are told apart by place: "4;;5" yields an empty
// item, while "4;" is reported as a surplus separator. Channel 3 is also the main channel of the
// seeded tank 1, and the sound cases still pass, so sharing a main channel between tanks is no
// ground for refusal here.
TEST(ForecourtRules, TankPosts)
{
    const struct {
        const char* name;
        const char* channels;  // nullptr: null
        int tankNo;
        bool product;
        const char* refusal;
    } cases[] = {
        {"sound further channels", "4;5", 2, true, ""},
        {"no further channels", nullptr, 2, true, ""},
        {"a further channel is the main one", "3;4", 2, true,
         "Дополнительный № канала УУЗК совпадает с основным номером"},
        {"an empty item", "4;;5", 2, true, "Некорректный дополнительный № канала УУЗК: \"\""},
        {"a word", "4;x", 2, true, "Некорректный дополнительный № канала УУЗК: \"x\""},
        {"a negative channel", "-4", 2, true, "Некорректный дополнительный № канала УУЗК: \"-4\""},
        {"a trailing separator", "4;", 2, true, "Лишний разделитель в списке дополнительных №№ каналов УУЗК"},
        {"a repeated channel", "4;4", 2, true, "Дублирующийся дополнительный № канала УУЗК: 4"},
        {"tank number 0", nullptr, 0, true, "Номер резервуара должен быть целым числом от 1 до 255"},
        {"tank number 256", nullptr, 256, true, "Номер резервуара должен быть целым числом от 1 до 255"},
        {"no product", nullptr, 2, false, "Не выбран НП"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dm dm("rules_tanks");
        TConfigTable& t = dm.T("tblTanks");
        t.Append();
        EXPECT_EQ(t.FieldByName("TankNo").AsInteger(), 2) << "the next free number";
        EXPECT_EQ(t.FieldByName("LmDelta").AsInteger(), 5);
        // Overwrites the proposed number, which lets the cases with 0 and 256 reach the range
        // check at post time.
        t.FieldByName("TankNo").SetAsInteger(c.tankNo);
        if (c.product)
            t.FieldByName("ProductCode").SetAsInteger(92);
        t.FieldByName("CCDChannel").SetAsInteger(3);
        if (c.channels)
            t.FieldByName("AdditionalCCDChannels").SetAsString(c.channels);
        EXPECT_EQ(PostOutcome(dm.dialogs, t), Closed(c.refusal));
        if (*c.refusal)
            t.Cancel();
        // Holds in both directions: the row exists when the post was accepted and is absent when
        // it was refused.
        EXPECT_EQ(dbx::ExistsInTable("tanks", "TankNo = 2"), !*c.refusal);
    }
}

// A tank owns its calibration points but not its pumps. Confirming the deletion removes the ctbl
// rows, while pump 1 stays with its TankNo set to null. Declining first shows that the points are
// not touched before the answer is known.
TEST(ForecourtRules, TankDeletionTakesItsPointsAndPumps)
{
    Dm dm("rules_tank_delete");
    TConfigTable& t = dm.T("tblTanks");
    t.First();
    dm.dialogs.answerFor["Удалить резервуар?"] = 2;
    EXPECT_THROW(t.Delete(), rtl::EAbort);
    EXPECT_TRUE(dbx::ExistsInTable("ctbl", "TankNo = 1"));
    dm.dialogs.answerFor["Удалить резервуар?"] = 1;
    t.Delete();
    EXPECT_FALSE(dbx::ExistsInTable("ctbl", "TankNo = 1"));
    EXPECT_TRUE(dbx::ExistsInTable("pumps", "PumpNo = 1 and TankNo is null"));
    // The calibration table held in memory has to be emptied as well as the rows in ctbl.
    EXPECT_EQ(dm.Rules().CalTable().Count(), 0);
}

// Two posts are made on the same tank, one changing the flag and one changing only LmDelta, and a
// single log line is expected for both.
TEST(ForecourtRules, ManualInputFlagChangesAreLogged)
{
    Dm dm("rules_tank_log");
    const std::string folder = os::testing::FreshTestFolder("rules_tank_log_files");
    // Set before the first edit, so that the log is written into the test's own fresh folder.
    dm.Rules().tanksLogFolder = folder;
    TConfigTable& t = dm.T("tblTanks");
    t.First();
    t.Edit();
    t.FieldByName("DisableManualInput").SetAsBoolean(true);
    EXPECT_EQ(PostOutcome(dm.dialogs, t), Closed(""));
    t.Edit();
    t.FieldByName("LmDelta").SetAsInteger(7);
    EXPECT_EQ(PostOutcome(dm.dialogs, t), Closed(""));
    std::ifstream in(folder + "/TanksChanges.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    const std::string line = "Значение флага \"Запретить ручной ввод\" для резервуара 1 установлено в True";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // The first and the last occurrence being the same position proves that the line was written
    // once.
    EXPECT_EQ(log.find(line), log.rfind(line)) << "an edit that leaves the flag logs nothing";
    EXPECT_NE(std::find(dm.dm->Marks().ChangedVersionFields().begin(), dm.dm->Marks().ChangedVersionFields().end(),
                        "TankParamsVer"),
              dm.dm->Marks().ChangedVersionFields().end());
}

// The counter width is checked against the pump's initial counter. Seven digits reach 9999999 and
// hold 1234567; six reach only 999999, so the user is asked. Confirming stores the row and
// declining stops the post, with "(silent)" as the expected outcome instead of a refusal text. The
// list "1;2,3" passes, so a comma separates as well as a semicolon, and tanks 2 and 3 need not
// exist.
TEST(ForecourtRules, PumpPosts)
{
    const struct {
        const char* name;
        int pumpNo;
        const char* extraTanks;
        int counterDigits;  // 0: null
        int answer;         // the large question's button, 0 when none is expected
        const char* refusal;
    } cases[] = {
        {"seven digits hold the counter", 2, nullptr, 7, 0, ""},
        {"no digits given count as seven", 2, nullptr, 0, 0, ""},
        {"six digits, confirmed", 2, nullptr, 6, 1, ""},
        {"six digits, declined", 2, nullptr, 6, 2, "(silent)"},
        {"a list of further tanks", 2, "1;2,3", 7, 0, ""},
        {"a bad list of further tanks", 2, "1;x", 7, 0,
         "Неправильный список дополнительных резервуаров. Введите номера дополнительных резервуаров через точку с "
         "запятой, например: 1;2;3"},
        {"pump number 0", 0, nullptr, 7, 0, "Номер ТРК должен быть целым числом от 1 до 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dm dm("rules_pumps");
        // Belongs to pump 2, the number the new row will receive, and so is in place before the
        // pump itself is added.
        dbx::ExecSQL("insert into PumpStat (PumpNo, InitialCounter) values (2, 1234567)");
        TConfigTable& t = dm.T("tblPumps");
        t.Append();
        EXPECT_EQ(t.FieldByName("PumpNo").AsInteger(), 2);
        EXPECT_EQ(t.FieldByName("ComChannel").AsInteger(), 4);
        t.FieldByName("PumpNo").SetAsInteger(c.pumpNo);
        if (c.extraTanks)
            t.FieldByName("ExtraTankNumbersEx").SetAsString(c.extraTanks);
        if (c.counterDigits)
            t.FieldByName("CounterDigits").SetAsInteger(c.counterDigits);
        // Serves both as the key of the scripted answer and as the text looked for afterwards, so
        // it must equal the dialog's wording to the letter. The 6 and the 999999 in it fit the
        // six-digit cases.
        const std::string question =
            "Введено неправильное количество разрядов счетчика ТРК: начальный счетчик 1234567 больше максимального "
            "значения счетчика 999999. Действительно установить количество разрядов счетчика в 6?";
        if (c.answer)
            dm.dialogs.answerFor[question] = c.answer;
        EXPECT_EQ(PostOutcome(dm.dialogs, t), Closed(c.refusal));
        // Also proves the opposite: with seven digits, or none given, the question must not
        // appear.
        EXPECT_EQ(dm.dialogs.Shown(question), c.answer != 0);
        if (*c.refusal)
            t.Cancel();
        EXPECT_EQ(dbx::ExistsInTable("pumps", "PumpNo = 2"), !*c.refusal);
    }
}

// The points in memory must match ctbl after each accepted change and stay as they were after a
// refused one. Unlike the other case tables, this one runs on a single station, so the point
// 150/2000 stored by the first case is still there for the later cases and the final comparison.
TEST(ForecourtRules, CalibrationPointsFollowTheTable)
{
    Dm dm("rules_points");
    const TForecourtRules& rules = dm.Rules();
    EXPECT_EQ(rules.CalTable().Points(), (std::vector<devices::TCalibrationPoint>{{100, 1000}, {200, 3000}}));
    TConfigTable& cal = dm.T("tblCalTab");
    const struct {
        const char* name;
        int level, volume;
        const char* refusal;
    } cases[] = {
        {"a point between", 150, 2000, ""},
        {"more than the next point", 160, 3500, "Объем для высоты 160 мм больше или равен объему для высоты 200 мм."},
        {"a repeated level", 200, 4000, "Повторяющееся значение высоты 200 мм."},
        {"a negative volume", 300, -1, "Неправильное значение объема."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cal.Append();
        EXPECT_EQ(cal.FieldByName("TankNo").AsInteger(), 1);
        cal.FieldByName("Level").SetAsInteger(c.level);
        cal.FieldByName("Volume").SetAsInteger(c.volume);
        EXPECT_EQ(PostOutcome(dm.dialogs, cal), Closed(c.refusal));
        if (*c.refusal)
            cal.Cancel();
    }
    EXPECT_EQ(rules.CalTable().Points(),
              (std::vector<devices::TCalibrationPoint>{{100, 1000}, {150, 2000}, {200, 3000}}));
    cal.Append();
    EXPECT_EQ(cal.FieldByName("Level").AsInteger(), 210) << "a new point goes 10 mm above the top";
    // Level is set but Volume stays null. The post then ends in an abort and the row is discarded
    // without a Cancel.
    cal.FieldByName("Level").SetAsInteger(210);
    EXPECT_THROW(cal.Post(), rtl::EAbort) << "a new point without a volume is dropped";
    EXPECT_EQ(cal.State(), db::TDataSetState::dsBrowse);
    // Editing point 1 in place.
    cal.First();
    // Rows are ordered by level, so First and Next land on 150, which has index 1 in CalTable,
    // counted from 0. The new volume 2500 still lies between 1000 and 3000.
    cal.Next();
    cal.Edit();
    cal.FieldByName("Volume").SetAsInteger(2500);
    EXPECT_EQ(PostOutcome(dm.dialogs, cal), Closed(""));
    EXPECT_EQ(rules.CalTable().Point(1), (devices::TCalibrationPoint{150, 2500}));
    // Removes the edited point at 150, leaving 100 and 200 both in memory and in ctbl.
    cal.Delete();
    EXPECT_EQ(rules.CalTable().Count(), 2);
    EXPECT_EQ(dbx::SelectInt("select count(*) from ctbl where TankNo = 1", -1), 2);
}

// An import replaces the whole table or changes nothing: a file with falling volumes, a missing
// file and a cancelled units dialog all return false. The final export is read back to show that
// the imported points survive the round trip.
TEST(ForecourtRules, CalibrationImportAndExport)
{
    Dm dm("rules_import");
    TForecourtRules& rules = dm.Rules();
    const std::string folder = os::testing::FreshTestFolder("rules_import_files");
    const auto write = [&](const char* name, const char* text) {
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
        return folder + "/" + name;
    };
    // Stands in for the units dialog: heights in the file are multiplied by 10 and volumes by 1,
    // so "20 50" means 50 at 200 mm. Returning true accepts the units.
    rules.AskCalibrationUnits = [](double& h, double& v) {
        h = 10;
        v = 1;
        return true;
    };
    EXPECT_FALSE(rules.ImportCalibrationTable(write("bad.txt", "10 100\n20 50\n")));
    EXPECT_TRUE(dm.dialogs.Shown("Ошибка в загружаемой таблице: Объем для уровня 100 мм больше или равен объему для "
                                 "уровня 200 мм"));
    EXPECT_EQ(dbx::SelectInt("select count(*) from ctbl where TankNo = 1", -1), 2) << "the stored points stay";
    EXPECT_EQ(rules.CalTable().Count(), 2);
    EXPECT_FALSE(rules.ImportCalibrationTable(folder + "/missing.txt"));
    // The lines are deliberately out of order, and one volume has a decimal comma. The import
    // sorts by height and stores whole volumes, so "10 1000,5" becomes 1000 at 100 mm.
    EXPECT_TRUE(rules.ImportCalibrationTable(write("good.txt", "30 3000\n10 1000,5\n20 2000\n")));
    const std::vector<devices::TCalibrationPoint> imported{{100, 1000}, {200, 2000}, {300, 3000}};
    EXPECT_EQ(rules.CalTable().Points(), imported);
    EXPECT_EQ(dbx::SelectInt("select count(*) from ctbl where TankNo = 1", -1), 3);
    EXPECT_EQ(dbx::SelectInt("select Volume from ctbl where TankNo = 1 and Level = 300", -1), 3000);
    rules.AskCalibrationUnits = [](double&, double&) { return false; };
    EXPECT_FALSE(rules.ImportCalibrationTable(write("other.txt", "1 1\n"))) << "the units dialog cancelled";
    const std::string exported = folder + "/export.txt";
    rules.ExportCalibrationTable(exported);
    // Read with factors of 1, unlike the import above, because the export writes heights and
    // volumes in the table's own units.
    EXPECT_EQ(devices::TCalibratingTable::CreateFromFile(exported, 1, 1).Points(), imported);
}

}  // namespace
}  // namespace configurator
