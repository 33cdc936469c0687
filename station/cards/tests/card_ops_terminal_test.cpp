// The card-operations terminal against the scripted test card driver:
// fuel payment, bonus payment with a wrong PIN repeated, cancelling the last
// operation, card information, prices, shift opening and closing, and the
// receipt on the page model; then the menu, layout and keypad tables.
#include "station/cards/card_ops_terminal.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "core/base/runtime/message_dialogs.h"
#include "data/events/shop_event_log.h"
#include "platform/os/tests/build_paths.h"
#include "platform/rtl/codec.h"
#include "station/cards/tests/card_test_doubles.h"
#include "data/events/event_values.h"
#include "devices/terminals/tests/card_driver/test_card_control.h"
#include "platform/rtl/ui_publisher.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/tests/accounts_fixture.h"

namespace station {
namespace {

namespace t = terminals;

using testing::Boxes;
using testing::NullShopLog;

// Presses what the test queued: menu items by the start of their caption
// ("" is the back item), keypad texts (nullopt cancels), answers.
class ScriptedScreens final : public ICardOpsScreens {
public:
    // The three queues are used up from the front. Asking when the matching queue is empty throws,
    // so a dialog the test did not foresee fails it instead of getting a default answer.
    std::deque<std::string> presses;
    std::deque<std::optional<std::string>> keypad;
    std::deque<bool> answers;
    std::vector<std::string> menus, errors, infos, labels, results, prompts;

    // Records the menu first, so that even an unexpected one is on record, then returns the index
    // of the chosen item in items, not its code.
    int ShowTermMenu(const std::string& caption, const std::vector<TTermMenuItem>& items, bool,
                     const std::string&) override
    {
        std::string shown = caption + ":";
        // Only the first line of a caption is kept. Without a '\r' find gives npos, and substr
        // takes the whole caption.
        for (const auto& i : items) shown += " " + i.caption.substr(0, i.caption.find('\r'));
        menus.push_back(shown);
        if (presses.empty()) throw std::logic_error("unexpected menu " + shown);
        const std::string press = presses.front();
        presses.pop_front();
        // Must come before the search: every caption starts with the empty string, so the loop
        // would pick item 0 instead of going back.
        if (press.empty()) return -1;
        // rfind with position 0 matches only at the start of the caption, and the first match
        // wins. A queued text must therefore be long enough to tell its item from those before it.
        for (std::size_t k = 0; k < items.size(); ++k)
            if (items[k].caption.rfind(press, 0) == 0) return static_cast<int>(k);
        throw std::logic_error("no item " + press + " in " + shown);
    }
    // Feeds the queued characters to a real TTermKeypad, so its input rules and conversions apply
    // here too. ',' presses the separator, '$' the switch between litres and money, and the rest
    // count as digits. The return value is the pad's own Ok.
    bool AskTermValue(TKeypadMode mode, const std::string& text, TTermValue& result, rtl::Currency price) override
    {
        prompts.push_back(std::to_string(static_cast<int>(mode)) + ":" + text);
        if (keypad.empty()) throw std::logic_error("unexpected keypad " + text);
        auto typed = keypad.front();
        keypad.pop_front();
        // A cancelled entry leaves result untouched.
        if (!typed) return false;
        TTermKeypad pad(mode, price);
        for (char c : *typed) {
            if (c == ',') pad.Separator();
            else if (c == '$') pad.Switch();
            else pad.Digit(c);
        }
        result = pad.Result();
        return pad.Ok();
    }
    void ShowError(const std::string& text, const std::string&) override { errors.push_back(text); }
    void ShowInfo(const std::string& text, const std::string&) override { infos.push_back(text); }
    bool Confirm(const std::string& text, const std::string&) override
    {
        if (answers.empty()) throw std::logic_error("unexpected question " + text);
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void SetInfoLabel(const std::string& text) override { labels.push_back(text); }
    void ShowDebitResult(const std::string& markup) override { results.push_back(markup); }
};

// Most actions go into one list, calls, so a test can compare what happened and in which order
// with a single check. Printed documents and reports are kept apart with their contents.
class FakeStation final : public ICardOpsStation {
public:
    // OpenShift and CloseShift change this as well as recording the call, so the next menu is
    // built for the new state.
    bool shiftOpen = true;
    bool shell = false;
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, std::vector<std::string>>> documents;
    std::vector<report::TPreparedReport> reports;

    std::vector<TCardOpsProduct> Products() override
    {
        // The same codes and prices that SetUp writes to prodstat.
        return {{92, "АИ-92", rtl::Currency::FromInt(50)}, {95, "АИ-95", rtl::Currency::FromInt(60)}};
    }
    bool ShiftOpen() override { return shiftOpen; }
    void OpenShift() override
    {
        calls.push_back("OpenShift");
        shiftOpen = true;
    }
    void CloseShift() override
    {
        calls.push_back("CloseShift");
        shiftOpen = false;
    }
    void ShowRelayReport() override { calls.push_back("ShowRelayReport"); }
    void LoadProductPrices() override { calls.push_back("LoadProductPrices"); }
    bool RunsAsShell() override { return shell; }
    void CloseMainWindow() override { calls.push_back("CloseMainWindow"); }
    // The kind is recorded as its number, hence "EndSession 1" in the shell test.
    void EndSession(TCardOpsSessionEnd kind) override { calls.push_back("EndSession " + std::to_string(int(kind))); }
    void Log(const std::string& tag, const std::string& line) override { calls.push_back(tag + " " + line); }
    void ProcessMessages() override {}
    // A noreturn function may not come back, so it throws. That also lets a test catch the halt
    // and read its text.
    [[noreturn]] void FatalHalt(const std::string& text) override { throw std::runtime_error("halt: " + text); }
    void PrintNonFiscalDoc(const std::string& title, const std::vector<std::string>& lines) override
    {
        documents.emplace_back(title, lines);
    }
    void PrintReport(const report::TPreparedReport& prepared) override { reports.push_back(prepared); }
    // A fixed moment; adding half a day to the date makes it noon, which the receipt test looks
    // for as 12:00.
    rtl::TDateTime Now() override { return rtl::EncodeDate(2026, 3, 5) + rtl::TDateTime(0.5).Value(); }
};

// Runs a real manager and terminal on the test driver, with only the screens and the station
// replaced. Transaction results arrive as messages on the dispatcher and are collected in results;
// PollAndDeliver then hands the right one to the terminal. The terminal acts only when a test
// polls it, so each step can be checked on its own.
class CardOpsTest : public testing::AccountsStoreTest {
protected:
    void SetUp() override
    {
        AccountsStoreTest::SetUp();
        previousDialogs_ = core::SetDialogService(&boxes);
        // Subscribed before the manager exists, so no result or terminal message can be missed.
        dispatcher.Publisher().Subscribe(kMsgCardTranResult, [this](const rtl::UiMessage& m) {
            results.push_back(std::any_cast<TCardTranResultEvent>(m.data));
        });
        dispatcher.Publisher().Subscribe(kMsgCardTerminalAdded, [this](const rtl::UiMessage&) { ++added; });
        Sql("INSERT INTO prodstat (ProductCode, Price) VALUES (92, 50), (95, 60)");
        // Default answers that any test may replace later by scripting the same function again.
        // The check lines are the same for every operation, so a refund prints PAYMENT too.
        driver.Script("QueryCheckLines", 0, "PAYMENT\r\nSUM 500.00");
        driver.Script("QueryCardNumber", 0, "7000111122223333");
        driver.Script("QueryCardInfo", 0, "<b>CARD</b>");
        manager = std::make_unique<TCardReaderManager>(dispatcher);
    }
    // Takes things down in dependency order. Pending messages are delivered while the terminal and
    // manager still exist; the terminal was built on the manager and goes first; the global driver
    // manager pointer is cleared once the manager is gone and before the member it points to is
    // destroyed.
    void TearDown() override
    {
        driver.Release();
        dispatcher.ProcessPending();
        terminal.reset();
        manager.reset();
        t::SetCardDriverManager(nullptr);
        core::SetDialogService(previousDialogs_);
        AccountsStoreTest::TearDown();
    }

    // Called by each test and not by SetUp, because the shift state, the shell flag, the card
    // flags and the settings have to be chosen before the terminal starts.
    void Start(std::int32_t flags = t::kTermFuelCard | t::kTermFuelLnrCard | t::kTermBonusCards,
               TCardOpsSettings settings = {})
    {
        t::TCardTermDescriptor d;
        // Appears on the printed receipt as "Терминал 7".
        d.termID = 7;
        d.termName = "T7";
        // The start of the main menu's caption, "Нирт Терминал".
        d.userTermName = "Нирт";
        d.driverIndex = 0;  // the test driver
        d.flags = flags;
        d.fuelPaymentID = 5;
        // The bonus payment test finds this value again in OpData().LnrCardTypeID.
        d.fuelLnrCardTypeID = 3;
        d.checkCopyNeeded = true;
        // The driver, its terminal and the global pointer are all in place before Init, which
        // reports the terminals it finds by message.
        drivers.LoadDriverFile(NR_TEST_CARD_DRIVER);
        drivers.SetTerminals({d});
        t::SetCardDriverManager(&drivers);
        TCardManagerStart start;
        start.dbFolder = folder;
        start.hostFolder = folder;
        start.relayId = 1;
        manager->Init(&eventLog, start);
        // WaitUntil keeps the dispatcher running while it waits. The terminal object is built only
        // once the manager has announced its card terminal.
        ASSERT_TRUE(dispatcher.WaitUntil([&] { return added >= 1; }, 20000));
        terminal = std::make_unique<TCardOpsTerminal>(*manager, screens, station, *connection, settings);
        terminal->Start();
    }

    // Runs the poll timer until the terminal waits for a transaction, then
    // hands it its result; returns that result.
    TCardTranResultEvent PollAndDeliver()
    {
        terminal->Poll();
        // Read after Poll, because it is Poll that starts the transaction. The number is needed to
        // find the right result, since results keeps those of all earlier operations in the test.
        const std::int32_t id = terminal->TranId();
        // EXPECT and not ASSERT: the fatal macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(dispatcher.WaitUntil(
            [&] {
                for (const auto& r : results)
                    if (r.TranID == id) return true;
                return false;
            },
            20000));
        dispatcher.ProcessPending();
        for (const auto& r : results)
            if (r.TranID == id) {
                terminal->HandleTranResult(r);
                return r;
            }
        // Reached only when no result came in time. The empty event lets the caller's own checks
        // run and fail.
        return {};
    }

    Boxes boxes;
    NullShopLog eventLog;
    // Opens the same driver file that Start loads, so Script and Calls steer and observe the
    // driver the manager is using.
    t::testing::TestCardDriver driver{NR_TEST_CARD_DRIVER};
    t::TCardReaderDriverManager drivers;
    std::unique_ptr<TCardReaderManager> manager;
    std::vector<TCardTranResultEvent> results;
    int added = 0;
    // screens and station are handed to the terminal, so they are declared before it and outlive
    // it.
    ScriptedScreens screens;
    FakeStation station;
    std::unique_ptr<TCardOpsTerminal> terminal;

private:
    core::IDialogService* previousDialogs_ = nullptr;
};

// One step per poll: the menu, the product and the quantity each take one, and the poll inside
// PollAndDeliver sends the debit.
TEST_F(CardOpsTest, AFuelPaymentDebitsTheCardAndPrintsTheReceiptAndItsCopy)
{
    Start();
    EXPECT_EQ(terminal->WantedState(), kOpsMenu);
    screens.presses = {"Оплата", "АИ-95"};
    // Ten litres at 60. The driver is expected to get the quantity as 10000, just as 5 litres
    // appear as 5000 in the cancelling test.
    screens.keypad = {"10"};
    terminal->Poll();  // the menu
    EXPECT_EQ(terminal->WantedState(), kOpsProduct);
    terminal->Poll();  // the product
    terminal->Poll();  // the quantity
    EXPECT_EQ(screens.prompts, std::vector<std::string>{"0:АИ-95\r\n" + data::CurrStr(true, rtl::Currency::FromInt(60))});
    const auto r = PollAndDeliver();
    EXPECT_EQ(r.ResultCode, 0) << r.ErrorText;
    EXPECT_EQ(r.Kind, t::kTranDebitFuelByQty);
    // The searched text stops after the quantity, so the arguments behind it are not checked.
    EXPECT_NE(driver.Calls().find("DebitFuelByQty(" + std::to_string(r.TranID) + ",95,10,10000,"), std::string::npos)
        << driver.Calls();
    EXPECT_EQ(terminal->WantedState(), kOpsMenu);
    ASSERT_EQ(station.documents.size(), 2u) << "the receipt and its copy on the register";
    EXPECT_EQ(station.documents[0].first, "Чек терминала");
    // The scripted check text, split at its line break.
    EXPECT_EQ(station.documents[0].second, (std::vector<std::string>{"PAYMENT", "SUM 500.00"}));
    EXPECT_EQ(station.documents[1].first, "Копия чека терминала");
    EXPECT_TRUE(screens.results.empty()) << "the debit result is for loyalty payments";
    EXPECT_TRUE(screens.infos.empty()) << "no tear-off prompt without the printer";
}

// After the refusal the wanted state is still the debit while nothing is running, so the next poll
// sends it again under a new transaction number. The keypad queue is empty by then: a second
// question about the quantity would throw.
TEST_F(CardOpsTest, ABonusPaymentWithAWrongPinIsQueuedAgainWithoutAskingTheQuantity)
{
    Start();
    driver.Script("DebitFuelLnrByQty", -2);
    screens.presses = {"Бонус", "АИ-92"};
    screens.keypad = {"20"};
    terminal->Poll();
    terminal->Poll();
    terminal->Poll();
    const auto first = PollAndDeliver();
    EXPECT_EQ(first.ResultCode, -2);
    EXPECT_EQ(terminal->WantedState(), kOpsDebit);
    EXPECT_EQ(terminal->StateRun(), kOpsIdle);
    EXPECT_EQ(screens.errors.size(), 1u) << "the wrong PIN is shown";

    driver.Script("DebitFuelLnrByQty", 0);
    const auto second = PollAndDeliver();
    EXPECT_EQ(second.ResultCode, 0) << second.ErrorText;
    EXPECT_NE(second.TranID, first.TranID);
    EXPECT_EQ(screens.prompts.size(), 1u) << "the quantity was asked once";
    ASSERT_EQ(screens.results.size(), 1u);
    // The result is in the card information markup, with unquoted attribute values. The quantity
    // is the 20 typed on the keypad.
    EXPECT_NE(screens.results[0].find("ЛИТРЫ к отпуску: <b><font size=64 color=navy>20</font></b> л."),
              std::string::npos)
        << screens.results[0];
    EXPECT_NE(screens.results[0].find("Бонусов начислено:"), std::string::npos);
    // Not the descriptor's fuelPaymentID of 5: a loyalty payment goes under its own payment type.
    EXPECT_EQ(terminal->OpData().PaymentType, t::kLnrPaymentId);
    EXPECT_EQ(terminal->OpData().LnrCardTypeID, 3);
}

// Three rounds: a cancellation that refunds the debit, a second one refused because the refund is
// done, and one with a card that has no operations. Each first queries the card number, since the
// last operation is looked up for the card presented.
TEST_F(CardOpsTest, CancellingTheLastOperationRefundsItOnceOnly)
{
    Start();
    screens.presses = {"Оплата", "АИ-92"};
    screens.keypad = {"5"};
    terminal->Poll();
    terminal->Poll();
    terminal->Poll();
    const auto debit = PollAndDeliver();
    ASSERT_EQ(debit.ResultCode, 0);

    screens.presses = {"Отмена операции"};
    terminal->Poll();  // the menu
    EXPECT_EQ(terminal->WantedState(), kOpsCancelQuery);
    const auto query = PollAndDeliver();
    EXPECT_EQ(query.Kind, t::kTranQueryCardNumber);
    EXPECT_EQ(terminal->WantedState(), kOpsCancelRefund);
    const auto refund = PollAndDeliver();
    EXPECT_EQ(refund.Kind, t::kTranRefundFuel);
    EXPECT_EQ(refund.ResultCode, 0) << refund.ErrorText;
    // The refund names the transaction number of the debit it undoes and repeats its quantity, 5
    // litres as 5000.
    EXPECT_NE(driver.Calls().find("RefundFuel(" + std::to_string(refund.TranID) + "," + std::to_string(debit.TranID) +
                                  ",5000,"),
              std::string::npos)
        << driver.Calls();
    EXPECT_EQ(station.documents.size(), 4u) << "the debit's and the refund's receipts with copies";

    screens.presses = {"Отмена операции"};
    terminal->Poll();
    PollAndDeliver();
    // The query itself succeeded again; the refusal comes only in the step after it, which is why
    // one more poll is needed.
    terminal->Poll();  // state 7 with the debit refunded already
    EXPECT_EQ(screens.errors.back(), "Для предъявленной карты отмена последней операции уже выполнена");
    EXPECT_EQ(terminal->WantedState(), kOpsMenu);

    // From here on the driver reports another card. Reading it still succeeds, so it is the lookup
    // of its last operation that comes up empty.
    driver.Script("QueryCardNumber", 0, "7000999999999999");
    screens.presses = {"Отмена операции"};
    terminal->Poll();
    terminal->Poll();
    PollAndDeliver();
    terminal->Poll();
    EXPECT_EQ(screens.errors.back(), "Для предъявленной карты не найдено операций");
}

// Success and failure leave different states behind. After a success the terminal stays in the
// information state until ShowMenuAgain is called; after a failure it shows the error and wants
// the menu by itself.
TEST_F(CardOpsTest, CardInformationStaysUntilTheWindowClosesAndFailuresReturnToTheMenu)
{
    Start();
    screens.presses = {"Информация"};
    terminal->Poll();
    const auto ok = PollAndDeliver();
    EXPECT_EQ(ok.Kind, t::kTranQueryCardInfo);
    EXPECT_EQ(ok.ResultCode, 0);
    EXPECT_EQ(terminal->WantedState(), kOpsCardInfo) << "the information window is up";
    terminal->ShowMenuAgain();
    driver.Script("QueryCardInfo", -3);
    screens.presses = {"Информация"};
    terminal->Poll();
    const auto failed = PollAndDeliver();
    EXPECT_NE(failed.ResultCode, 0);
    EXPECT_EQ(terminal->WantedState(), kOpsMenu);
    EXPECT_EQ(screens.errors.size(), 1u);
}

TEST_F(CardOpsTest, PricesAreWrittenAndReloadedOnLeaving)
{
    Start();
    // One poll runs through all four presses: the price item of the main menu, the product, then
    // back out of the price menu and back out of the main menu.
    screens.presses = {"Установка", "АИ-92", "", ""};
    screens.keypad = {"52,5"};
    terminal->Poll();
    EXPECT_DOUBLE_EQ(Number("SELECT Price FROM prodstat WHERE ProductCode = 92"), 52.5);
    // Only the chosen product's price changes.
    EXPECT_DOUBLE_EQ(Number("SELECT Price FROM prodstat WHERE ProductCode = 95"), 60);
    ASSERT_GE(screens.menus.size(), 3u);
    // Menu 0 is the main one and menu 1 the price list; menu 2 is the price list shown again after
    // the entry, still starting with the first product.
    EXPECT_EQ(screens.menus[2].rfind("Установка цен: АИ-92", 0), 0u);
    // A single reload, made on leaving the price list and before the window closes.
    EXPECT_EQ(station.calls, (std::vector<std::string>{"LoadProductPrices", "CloseMainWindow"}));
}

TEST_F(CardOpsTest, TheShiftOpensAndClosesFromTheMenu)
{
    station.shiftOpen = false;
    Start();
    // Opening asks nothing. The first closing is refused by the answer false, so the menu comes
    // back unchanged and the second is confirmed by true. That makes four menus in one poll, and
    // only one CloseShift.
    screens.presses = {"Открыть", "Закрыть", "Закрыть", ""};
    screens.answers = {false, true};
    terminal->Poll();
    ASSERT_EQ(screens.menus.size(), 4u);
    EXPECT_EQ(screens.menus[0], "Нирт Терминал: Информация Открыть");
    EXPECT_EQ(screens.menus[1],
              "Нирт Терминал: Оплата Бонус Установка Информация Отмена операции Промежуточный Закрыть");
    EXPECT_EQ(station.calls, (std::vector<std::string>{"OpenShift", "CloseShift", "CloseMainWindow"}));
    // Each operation sets the label and clears it again; the refused closing leaves no trace in
    // it.
    EXPECT_EQ(screens.labels, (std::vector<std::string>{"Открытие смены...", "", "Закрытие смены...", ""}));
}

TEST_F(CardOpsTest, TheExitMenuOfTheShellEndsTheSessionThroughItsLayer)
{
    station.shell = true;
    Start();
    // Running as the shell, the back item leads to an exit menu instead of closing the main
    // window, and CloseMainWindow is absent from the calls.
    screens.presses = {"", "Перезагрузить"};
    screens.answers = {true};
    terminal->Poll();
    // The log line is written before the session ends.
    EXPECT_EQ(station.calls, (std::vector<std::string>{"APP Перезагрузка...", "EndSession 1"}));
}

TEST_F(CardOpsTest, ATerminalWithoutFuelCardsStopsTheProgram)
{
    EXPECT_THROW(
        {
            try {
                // Bonus cards alone, without either fuel flag.
                Start(t::kTermBonusCards);
            } catch (const std::runtime_error& e) {
                // EXPECT_THROW checks only the type, so the text is compared here and the
                // exception is thrown on.
                EXPECT_STREQ(e.what(), "halt: Не настроена поддержка топливных карт");
                throw;
            }
        },
        std::runtime_error);
}

TEST_F(CardOpsTest, WithTheWindowsPrinterTheReceiptIsLaidOutFromTheTemplate)
{
    // The doubled backslash puts a typed \n, two characters, into the file. Reading turns it into
    // a line break and trims the blanks around the value. The stream is a temporary, so the file
    // is closed before the settings are read.
    std::ofstream(std::filesystem::path(folder) / "termapp.ini")
        << "UseWinPrinter=1\r\nReceiptHeader=  AZS 7\\nLenina 1  \r\nReceiptFooter=Thank you\r\n";
    std::filesystem::create_directories(std::filesystem::path(folder) / "ReportTemplates");
    std::ofstream(std::filesystem::path(folder) / "ReportTemplates" / "TermAppReceipt.fr3") << "<?xml?><TfrxReport/>";
    const TCardOpsSettings settings = ReadCardOpsSettings(folder, folder);
    EXPECT_TRUE(settings.useWinPrinter);
    EXPECT_EQ(settings.receiptHeader, "AZS 7\r\nLenina 1");
    // The template is listed as a file although its format is not accepted; that is found out only
    // when the receipt is laid out, which then works without it.
    ASSERT_EQ(settings.templateFiles.size(), 1u);
    Start(t::kTermFuelCard | t::kTermFuelLnrCard | t::kTermBonusCards, settings);
    terminal->AddReceipt("Чек терминала", {"PAYMENT  ", "SUM 500.00"});
    ASSERT_EQ(station.reports.size(), 1u) << "a template of the original engine counts as absent";
    const auto texts = station.reports[0].PageTexts(0);
    // Texts are joined with a bar after each, so a searched text ending in a bar also proves that
    // nothing follows it. The header and the title are expected in one text, and the blanks after
    // PAYMENT are gone.
    std::string all;
    for (const auto& s : texts) all += s + "|";
    EXPECT_NE(all.find("AZS 7\nLenina 1\nЧек терминала|"), std::string::npos) << all;
    EXPECT_NE(all.find("PAYMENT\nSUM 500.00|"), std::string::npos) << all;
    EXPECT_NE(all.find("Thank you|"), std::string::npos) << all;
    EXPECT_NE(all.find("Терминал 7  05.03.2026 12:00"), std::string::npos) << all;
    // The report takes the place of the document on the register.
    EXPECT_TRUE(station.documents.empty());

    // A folder that does not exist gives the default settings, not an exception.
    const TCardOpsSettings none = ReadCardOpsSettings(folder + "/nowhere", folder + "/nowhere");
    EXPECT_FALSE(none.useWinPrinter);
    EXPECT_EQ(none.receiptHeader, "");
}

// The settings file's lines as an installation may have them: names in any
// case and with blanks, sections, lines without "=", 1251 text, a name
// given twice (the last one counts).
TEST(CardOpsSettings, TheLinesOfTheFile)
{
    struct Case {
        const char* name;
        const char* bytes;
        // Only the value 1 turns the printer on; the row with 2 leaves it off.
        bool useWinPrinter;
        // Expected in UTF-8, whatever the encoding of the file. The value starts after the first
        // "=", so "a=b" keeps its own.
        const char* header;
    };
    static constexpr Case cases[] = {
        {"nothing", "", false, ""},
        {"the printer", "UseWinPrinter=1", true, ""},
        {"a name in another case, with blanks", "  usewinprinter = 1 \r\n", true, ""},
        {"another value", "UseWinPrinter=2", false, ""},
        {"no =", "UseWinPrinter\r\nReceiptHeader", false, ""},
        {"no name", "=1\n=АЗС", false, ""},
        {"a section line", "[Receipt]\nUseWinPrinter=1", true, ""},
        {"line breaks typed", "ReceiptHeader=  АЗС 7\\nЛенина 1  ", false, "АЗС 7\r\nЛенина 1"},
        {"1251 text", "ReceiptHeader=\xc0\xc7\xd1 7", false, "АЗС 7"},
        {"the last of two", "ReceiptHeader=первый\nReceiptHeader=второй", false, "второй"},
        {"a value holding =", "ReceiptHeader=a=b", false, "a=b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table's Cyrillic is UTF-8 but for the 1251 case: the file is
        // 1251.
        const std::string bytes = std::string(c.name) == "1251 text" ? c.bytes : rtl::codec::FromUtf8(c.bytes);
        const TCardOpsSettings s = ParseCardOpsSettings(bytes);
        EXPECT_EQ(s.useWinPrinter, c.useWinPrinter);
        EXPECT_EQ(s.receiptHeader, c.header);
        // Templates come from a folder, which only ReadCardOpsSettings is given; the text of the
        // file cannot add any.
        EXPECT_TRUE(s.templateFiles.empty());
    }
}

// ---- menu, layout and keypad ----

TEST(CardOpsMenu, ItemsFollowTheShiftTheLoyaltyAndTheOfficeLink)
{
    // Reduces the items to their codes in menu order, so a row checks both the choice and the
    // order.
    auto codes = [](const std::vector<TTermMenuItem>& items) {
        std::vector<int> out;
        for (const auto& i : items) out.push_back(i.code);
        return out;
    };
    const struct {
        const char* name;
        bool shift, loyalty, office;
        // Loyalty adds code 3 right after 2, but only with the shift open: the closed rows have
        // loyalty on and still lack it. The office link adds 15 at the end of the closed menu.
        std::vector<int> codes;
    } rows[] = {
        {"shift open, loyalty", true, true, false, {2, 3, 7, 8, 5, 16, 10}},
        {"shift open, no loyalty", true, false, false, {2, 7, 8, 5, 16, 10}},
        {"shift closed: information and opening", false, true, false, {8, 11}},
        {"shift closed with the office link", false, true, true, {8, 11, 15}},
    };
    for (const auto& row : rows) EXPECT_EQ(codes(MainMenuItems(row.shift, row.loyalty, row.office)), row.codes) << row.name;
}

TEST(CardOpsMenu, LayoutPlacesItemsInThreeColumnsAndTheBackItemInSlotNine)
{
    const auto places = MenuLayout(1024, 768, 4, true);
    ASSERT_EQ(places.size(), 5u);
    // w = (1024 - 48) / 3 = 325, h = (768 - 60) / 4 = 177
    EXPECT_EQ(places[0], (TTermRect{12, 12, 325, 177}));
    // One column to the right: 12 + 325 + 12 = 349. The fourth item starts the second row at 12 +
    // 177 + 12 = 201.
    EXPECT_EQ(places[1], (TTermRect{349, 12, 325, 177}));
    EXPECT_EQ(places[3], (TTermRect{12, 201, 325, 177}));
    // Slot nine counted from zero is the first column of the fourth row: 12 + 3 * (177 + 12) =
    // 579. It stays there although slots 4 to 8 are empty.
    EXPECT_EQ(places[4], (TTermRect{12, 579, 325, 177})) << "the back item";
    // Twelve items fill the three columns by four rows exactly, so the limit is reached only
    // together with a back item.
    EXPECT_NO_THROW(MenuLayout(1024, 768, 12, false));
    try {
        MenuLayout(1024, 768, 12, true);
        ADD_FAILURE() << "12 items and a back item fit no 12 slots";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "too many items");
    }
    const TKeypadGeometry pad = KeypadLayout(700, 80);
    EXPECT_EQ(pad.button, 140);
    // Three buttons and four gaps of 12: 420 + 48.
    EXPECT_EQ(pad.paneWidth, 468);
    // Column 2, row 3, both from zero, one step being 140 + 12 = 152: 12 + 2 * 152 = 316 and 12 +
    // 3 * 152 = 468.
    EXPECT_EQ(pad.Key(2, 3), (TTermRect{316, 468, 140, 140}));
}

TEST(CardOpsKeypad, KeysTable)
{
    const struct {
        const char* name;
        TKeypadMode mode;
        const char* keys;  // digits, ',' separator, '<' backspace, '$' switch
        // What the pad shows while typing, so a trailing separator stays in it and is dropped only
        // from the result.
        const char* value;
        const char* result;
        // The amount in the other unit: at 50 a litre "12," gives 600 and "1,25" gives 62,5. After
        // the switch the value is the money, 500, the counterpart the litres, and the result text
        // still the litres. Modes without a price have none.
        const char* counterpart;
    } rows[] = {
        {"12 and a separator gives 12", TKeypadMode::Litres, "12,", "12,", "12", "600"},
        {"a third decimal is refused", TKeypadMode::Litres, "1,257", "1,25", "1,25", "62,5"},
        {"a second separator is refused", TKeypadMode::Sum, "1,,5", "1,5", "1,5", ""},
        {"a separator on an empty value is refused", TKeypadMode::Price, ",5", "5", "5", ""},
        {"backspace", TKeypadMode::Price, "12<3", "13", "13", ""},
        {"no separator in a PIN", TKeypadMode::Pin, "12,34", "1234", "1234", ""},
        {"switching to money", TKeypadMode::Litres, "10$", "500", "10", "10"},
    };
    for (const auto& row : rows) {
        TTermKeypad pad(row.mode, row.mode == TKeypadMode::Litres ? rtl::Currency::FromInt(50) : rtl::Currency());
        for (const char* k = row.keys; *k; ++k) {
            if (*k == ',') pad.Separator();
            else if (*k == '<') pad.Backspace();
            else if (*k == '$') pad.Switch();
            else pad.Digit(*k);
        }
        EXPECT_EQ(pad.Value(), row.value) << row.name;
        EXPECT_EQ(pad.Result().text, row.result) << row.name;
        EXPECT_EQ(pad.Counterpart(), row.counterpart) << row.name;
    }
    TTermKeypad money(TKeypadMode::Litres, rtl::Currency::FromInt(50));
    EXPECT_FALSE(money.Ok()) << "OK needs a value";
    money.Switch();
    EXPECT_EQ(money.Prompt(""), "Введите сумму");
    // The caption names the unit the switch would lead to, litres here, since money is being
    // typed.
    EXPECT_EQ(money.SwitchCaption("р."), "Л");
    for (char c : std::string("480")) money.Digit(c);
    const TTermValue v = money.Result();
    EXPECT_TRUE(v.byMoney);
    EXPECT_EQ(v.moneyText, "480");
    // 480 / 50 = 9.6 litres, while moneyText keeps the sum as typed.
    EXPECT_DOUBLE_EQ(v.litres, 9.6);
    EXPECT_EQ(TTermKeypad(TKeypadMode::Pin, {}).Prompt(""), "Введите PIN-код");
    // The separator key is hidden for a PIN, and the table shows that pressing it there has no
    // effect either.
    EXPECT_FALSE(TTermKeypad(TKeypadMode::Pin, {}).SeparatorVisible());
}

}  // namespace
}  // namespace station
