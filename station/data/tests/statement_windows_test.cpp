// The two statement payment windows without widgets: the selector's
// organizations, number field and acceptance, and the choice by client's
// three typed steps.
#include "station/data/statement_windows.h"

#include <gtest/gtest.h>

#include <deque>

#include "data/db/station_schema.h"
#include "data/db/tests/desk_store_fixture.h"

namespace station {
namespace {

// Answers prompts from two queues filled beforehand and writes every call to log in order, so a
// test can compare the whole conversation with one expected list. An empty queue answers no, and
// the log still shows that the question was put.
class ScriptedDialogs : public IStatementDialogs {
public:
    void Bell() override { log.push_back("bell"); }
    void Error(const std::string& text) override { log.push_back("error " + text); }
    bool Confirm(const std::string& text, const std::string& caption, bool large) override
    {
        log.push_back("ask " + text);
        if (answers.empty()) return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    bool InputWaybill(std::string& waybill) override
    {
        log.push_back("waybill?");
        // An empty queue stands for a cancelled input: the caller's string is left as it was. A
        // queued empty string is different, an input accepted with nothing typed.
        if (waybills.empty()) return false;
        waybill = waybills.front();
        waybills.pop_front();
        return true;
    }
    std::vector<std::string> log;
    std::deque<bool> answers;
    std::deque<std::string> waybills;
};

class StatementSelectorTest : public data::testing::DeskStoreTest {
protected:
    void SetUp() override
    {
        DeskStoreTest::SetUp();
        data::stationdb::CreateStationSchema(*connection);
        // The configuration row is replaced so that the station's number is known to be 7. Clients
        // with 7 in TradeObjectID count as its own; client 1 has 9 and counts as foreign.
        Exec("DELETE FROM afscfg");
        Exec("INSERT INTO afscfg (RudID) VALUES (7)");
        Exec("INSERT INTO Clients (ClientCode, ClientName, IsDisabled, TradeObjectID) VALUES "
             "(1, 'Чужая', 0, 9), (2, 'Своя', 0, 7), (3, 'Закрыта', 1, 7)");
        // Account 0 is the one that needs a confirmation on acceptance, 22 is blocked, and 30
        // belongs to the disabled client. Account 10 is under the foreign client, 21 and 22 under
        // the own one, so a typed number can move the organization cursor too.
        Exec("INSERT INTO accounts (AccountNumber, ClientCode, AccountType, ProductCode, ByCard, IsBlocked, "
             "AccountName, CarNumber) VALUES "
             "(0, 2, 0, 0, 0, 0, 'Новый', ''), (10, 1, 0, 0, 0, 0, 'Петров', 'В222ВВ'), "
             "(21, 2, 0, 0, 0, 0, 'Иванов', 'А111АА'), (22, 2, 0, 0, 0, 1, 'Сидоров', 'С333СС'), "
             "(30, 3, 0, 0, 0, 0, 'Закрыт', '')");
    }
    TListPaymentSelection Loaded(bool waybill, TStatementStep step = {})
    {
        TListPaymentSelection s(step, TStatementOptions{}, waybill);
        s.Load(*connection);
        return s;
    }
};

TEST_F(StatementSelectorTest, OwnClientsFirstAndTheNumberMovesTheCursors)
{
    TListPaymentSelection s = Loaded(false);
    EXPECT_EQ(s.Caption(), "Выбор водителя");
    ASSERT_EQ(s.Clients().size(), 2u) << "the disabled client is left out";
    EXPECT_EQ(s.Clients()[0].name, "Своя");
    EXPECT_TRUE(s.Clients()[1].notOurClient);
    // The account number sits in the low part of the value: 0x20000000 | 10 presets "10" and also
    // puts the cursors on client index 1, the foreign one, and on account 10.
    EXPECT_EQ(s.Preset(0x20000000 | 10), "10");
    EXPECT_EQ(s.CurrentClient(), 1);
    EXPECT_EQ(s.Accounts().at(static_cast<std::size_t>(s.CurrentAccount())).number, 10);
    s.NumberTyped("22");
    EXPECT_EQ(s.CurrentClient(), 0);
    EXPECT_EQ(s.Accounts().at(static_cast<std::size_t>(s.CurrentAccount())).number, 22);
    s.NumberTyped("2x");  // ignored
    s.NumberTyped("99");  // no such account: ignored
    EXPECT_EQ(s.Accounts().at(static_cast<std::size_t>(s.CurrentAccount())).number, 22);
    EXPECT_EQ(s.Preset(0), "") << "no statement payment: nothing preset";
}

TEST_F(StatementSelectorTest, Accepting)
{
    // The typed number places the cursors, and field is what the number box holds on OK, so the
    // two can disagree: with the cursor on 21 and "2" in the box, acceptance rings and the window
    // stays open. The chosen account is compared in the rows that close.
    static const struct {
        const char* name;
        const char* typed;      // moves the cursors
        const char* field;      // the number field on OK
        bool waybillOption;
        std::deque<bool> answers;
        std::deque<std::string> waybills;
        bool closes;
        std::int32_t chosen;
        const char* waybill;
        std::vector<std::string> log;
    } cases[] = {
        {"plain account", "21", "21", false, {}, {}, true, 21, "", {}},
        {"field differs from the row", "21", "2", false, {}, {}, false, -1, "", {"bell"}},
        {"empty field", "21", "", false, {}, {}, false, -1, "", {"bell"}},
        {"blocked account", "22", "22", false, {}, {}, false, -1, "", {"error Счет заблокирован", "bell"}},
        {"new account refused", "0", "0", false, {false}, {}, false, -1, "",
         {"ask Вы желаете произвести отпуск по новому счету?"}},
        {"new account confirmed", "0", "0", false, {true}, {}, true, 0, "",
         {"ask Вы желаете произвести отпуск по новому счету?"}},
        {"waybill given", "21", "21", true, {}, {" ПЛ-7 "}, true, 21, "ПЛ-7", {"waybill?"}},
        {"waybill cancelled", "21", "21", true, {}, {}, false, 21, "", {"waybill?"}},
        {"empty waybill, choose again", "21", "21", true, {true}, {""}, false, 21, "",
         {"waybill?", "ask Повторить выбор счета?"}},
        {"empty waybill, no: closes without one", "21", "21", true, {false}, {""}, true, 21, "",
         {"waybill?", "ask Повторить выбор счета?"}},
    };
    for (const auto& c : cases) {
        TListPaymentSelection s = Loaded(c.waybillOption);
        s.NumberTyped(c.typed);
        ScriptedDialogs dialogs;
        // Copied, because the dialogs take answers off the front while the table is constant.
        dialogs.answers = c.answers;
        dialogs.waybills = c.waybills;
        // The waybill's outer blanks are cut: " ПЛ-7 " becomes "ПЛ-7". An empty one leads to the
        // question of choosing again; yes keeps the window open, no closes it with an empty
        // waybill.
        EXPECT_EQ(s.Accept(c.field, dialogs), c.closes) << c.name;
        if (c.closes) {
            EXPECT_EQ(s.Chosen(), c.chosen) << c.name;
        }
        EXPECT_EQ(s.Waybill(), c.waybill) << c.name;
        EXPECT_EQ(dialogs.log, c.log) << c.name;
    }
}

TEST_F(StatementSelectorTest, VehicleStepAsksNoWaybillAndStartsAtTheDriversOrganization)
{
    TStatementStep vehicle;
    vehicle.vehicle = true;
    vehicle.driverAccount = 21;
    vehicle.driverClient = 1;
    TListPaymentSelection s = Loaded(true, vehicle);
    EXPECT_EQ(s.Caption(), "Выбор автомобиля");
    // 0x20000015 holds account 21, which exists, yet the vehicle step presets nothing.
    EXPECT_EQ(s.Preset(0x20000015), "");
    EXPECT_EQ(s.Clients().at(static_cast<std::size_t>(s.CurrentClient())).code, 1);
    ScriptedDialogs dialogs;
    // The selection was loaded with the waybill option on, so the empty log proves that the
    // vehicle step passes over that question.
    EXPECT_TRUE(s.Accept("10", dialogs));
    EXPECT_TRUE(dialogs.log.empty());
}

// The choice by client over fixed rows: each key sequence, where it ends.
TEST(StatementByClient, TypedSteps)
{
    // Альфа and Альтаир share their first three letters: "аль" fits both and "альт" just one. Бета
    // has the stop flag set, and Гамма gets no accounts from the function below.
    const std::vector<TStatementClient> clients = {
        {1, "Альфа", false, false}, {2, "Альтаир", false, false}, {3, "Бета", true, false}, {4, "Гамма", false, false}};
    auto accountsOf = [](std::int32_t client) {
        if (client == 1) return std::vector<TStatementAccount>{{11, 1, "Иванов", "А111АА"}, {12, 1, "Петров", "А112ВВ"}};
        if (client == 2) return std::vector<TStatementAccount>{{21, 2, "Сидоров", "К777КК"}};
        return std::vector<TStatementAccount>{};
    };
    using R = TListByClientSelection::TResult;
    // Keys: a character, "<" Backspace, "\n" Enter, "^" Escape.
    static const struct {
        const char* name;
        std::vector<std::string> keys;
        bool waybillOption;
        std::deque<bool> answers;
        R result;
        // 0 is the organization, 1 the plate, 2 the waybill. Enter can move one forward when the
        // typed text leaves a single match; Escape goes from the plate back to the organization,
        // and from there cancels.
        int step;
        std::int32_t account;
        const char* waybill;
        // Rings come from a letter that no name continues, and from Enter when the text fits
        // several rows or a client without plates. In "backspace" two letters are taken off
        // "альт", and "ал" fits two organizations again.
        int bells;
    } cases[] = {
        {"organization and plate", {"г", "\n"}, false, {}, R::Stay, 0, -1, "", 1},
        {"one organization, one plate", {"а", "л", "ь", "т", "\n", "к", "\n"}, false, {}, R::Ok, 1, 21, "", 0},
        {"letter nobody continues rings", {"а", "я"}, false, {}, R::Stay, 0, -1, "", 1},
        {"several: the exact name", {"А", "л", "ь", "ф", "а", "\n", "А", "1", "1", "1", "\n"}, false, {}, R::Ok, 1, 11, "",
         0},
        {"several plates, none exact", {"а", "л", "ь", "ф", "\n", "А", "\n"}, false, {}, R::Stay, 1, -1, "", 1},
        {"stop list", {"б", "\n"}, false, {}, R::Stay, 0, -1, "", 0},
        {"escape back and cancel", {"а", "л", "ь", "т", "\n", "^", "^"}, false, {}, R::Cancel, 0, -1, "", 0},
        {"backspace", {"а", "л", "ь", "т", "<", "<", "\n"}, false, {}, R::Stay, 0, -1, "", 1},
        {"waybill typed", {"а", "л", "ь", "т", "\n", "К", "\n", "1", "2", "\n"}, true, {}, R::Ok, 2, 21, "12", 0},
        {"no waybill, confirmed", {"а", "л", "ь", "т", "\n", "К", "\n", "\n"}, true, {true}, R::Ok, 2, 21, "", 0},
        {"no waybill, refused", {"а", "л", "ь", "т", "\n", "К", "\n", "\n"}, true, {false}, R::Stay, 2, 21, "", 0},
    };
    for (const auto& c : cases) {
        TListByClientSelection s(TStatementStep{92}, TStatementOptions{}, c.waybillOption);
        s.SetRows(clients, accountsOf);
        ScriptedDialogs dialogs;
        dialogs.answers = c.answers;
        R result = R::Stay;
        for (const std::string& k : c.keys) {
            if (k == "\n")
                result = s.Advance(dialogs);
            else if (k == "^")
                result = s.Escape();
            else if (k == "<")
                s.Backspace();
            else
                s.Type(k, dialogs);
            // Stops at the first Ok or Cancel, as a closed window takes no more keys. Typing and
            // Backspace leave result alone; it is still Stay then, because anything else would
            // have ended the loop.
            if (result != R::Stay) break;
        }
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(s.Step(), c.step) << c.name;
        if (c.account >= 0) {
            EXPECT_EQ(s.ChosenAccount(), c.account) << c.name;
        }
        EXPECT_EQ(s.WaybillText(), c.waybill) << c.name;
        EXPECT_EQ(std::count(dialogs.log.begin(), dialogs.log.end(), "bell"), c.bells) << c.name;
    }
    // The table counts bells alone and the stop list rings none, so its error text is checked
    // here. The letter itself is accepted; the refusal comes with Enter.
    TListByClientSelection stop(TStatementStep{92}, TStatementOptions{}, false);
    stop.SetRows(clients, accountsOf);
    ScriptedDialogs dialogs;
    stop.Type("Б", dialogs);
    stop.Advance(dialogs);
    EXPECT_EQ(dialogs.log, std::vector<std::string>{"error Организация заблокирована и временно не обслуживается"});
    EXPECT_EQ(TListByClientSelection::Caption(92, "АИ-92"), "Отпуск АИ-92");
    EXPECT_EQ(TListByClientSelection::Caption(0, ""), "Продажа товаров");
}

TEST(StatementByClient, VehicleOfTheDriversOrganizationStartsAtThePlate)
{
    TStatementStep vehicle{92, true, 11, 1};
    // With this option the vehicle's organization is taken from the driver's, client 1, so the
    // first step is already done once the rows are set.
    TStatementOptions same;
    same.sameOrganization = true;
    TListByClientSelection s(vehicle, same, true);
    s.SetRows({{1, "Альфа", false, false}},
              [](std::int32_t) { return std::vector<TStatementAccount>{{13, 1, "Грузовик", "Т500ТТ"}}; });
    EXPECT_EQ(s.Step(), 1);
    EXPECT_EQ(s.OrgText(), "Альфа");
    ScriptedDialogs dialogs;
    EXPECT_EQ(s.Advance(dialogs), TListByClientSelection::TResult::Ok) << "no waybill in the vehicle step";
    EXPECT_EQ(s.ChosenAccount(), 13);
}

}  // namespace
}  // namespace station
