// The card-operations terminal workplace on a started demo station: its
// window comes up over the station's card manager, finds the terminal of
// table "CardTerms" (the scripted driver), runs its timers, and the
// manager's transaction results reach it through the dispatcher.
#include "station/app/ui/card_ops_workplace.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/rtl/variant_convert.h"
#include "devices/terminals/tests/card_driver/test_card_control.h"
#include "platform/os/folders.h"
#include "platform/os/tests/build_paths.h"
#include "station/app/tests/services_test_support.h"
#include "station/cards/card_ops_keypad.h"
#include "station/cards/card_reader_manager.h"
#include "station/app/card_manager_menu.h"
#include "station/app/card_terminal_menu.h"
#include "station/cards/ui/card_ops_forms.h"
#include "station/cards/ui/card_info_form.h"
#include "station/cards/ui/card_payment_forms.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include <QTextEdit>
#include <QPushButton>
#include <algorithm>
#include "station/cards/ui/purse_credit_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace station::ui {
namespace {

constexpr std::int32_t kTerm = 7;

class CardOpsWorkplace : public station::testing::ServicesFixture {
protected:
    terminals::testing::TestCardDriver driver{NR_TEST_CARD_DRIVER};

    // The scripted driver lies in the station's drivers folder and the
    // terminal row names its device; its card information query fails.
    void Options(TStationServicesOptions& o) override
    {
        driver.Script("QueryCardInfo", -3);
        const std::string drivers = o.installFolder + "drivers";
        ASSERT_TRUE(os::ForceFolders(drivers));
        // A hard link, so that the station loads the very library the test
        // scripts (the loader knows a library by its file, not its name);
        // a symbolic link is refused before it is loaded.
        ASSERT_EQ(link(NR_TEST_CARD_DRIVER, (drivers + "/libtestcard.so").c_str()), 0)
            << "the drivers folder must be on the build folder's file system: " << strerror(errno);
        connection->Exec("INSERT INTO \"CardTerms\" (\"TermID\", \"TermName\", \"UserTermName\", \"FuelCardSupport\", "
                         "\"FuelPaymentID\", \"TurnedOn\") VALUES (?, 'TestCardDriver', 'Нирт', 1, 5, 1)",
                         {rtl::Variant(kTerm)});
    }
    void TearDown() override
    {
        driver.Release();
        ServicesFixture::TearDown();
    }

    TCardOpsWorkplaceParts Parts()
    {
        TCardOpsWorkplaceParts parts;
        parts.data = data.get();
        parts.prices = connection.get();
        parts.cards = &services->Cards();
        parts.dispatcher = &dispatcher;
        parts.hooks.processMessages = [this] { dispatcher.ProcessPending(); };
        return parts;
    }
};

// Presses the item of the code on the menu that the next modal loop shows.
void PressOnTheMenu(std::uint8_t code, const std::vector<TTermMenuItem>& items)
{
    int index = -1;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].code == code) index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    QTimer::singleShot(0, [index] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<TAppTermMenuForm*>(w); menu && menu->isVisible()) {
                menu->Press(index);
                return;
            }
        ADD_FAILURE() << "no menu shown";
    });
}

TEST_F(CardOpsWorkplace, TheWindowStartsOnTheStationsTerminalAndTakesTheManagersResults)
{
    TCardReaderManager& cards = services->Cards();
    ASSERT_TRUE(dispatcher.WaitUntil([&] { return cards.IsTermReady(kTerm); }, 20000)) << boxes.Texts();
    // The maker's driver reports its bonus cards; the scripted one does not.
    terminals::CardDriverManager()->FindTerminal(kTerm)->flags |= terminals::kTermBonusCards;

    TCardOpsWorkplace workplace(Parts());
    TAppTermMainForm& form = workplace.Form();
    EXPECT_EQ(form.windowTitle(), "Нирт Терминал карт");
    EXPECT_FALSE(form.PollTimer()->isActive()) << "nothing runs before the start";
    workplace.Show(false);
    workplace.Start();
    TCardOpsTerminal& terminal = form.Terminal();
    EXPECT_EQ(terminal.TermId(), kTerm);
    EXPECT_EQ(terminal.WantedState(), kOpsMenu);
    EXPECT_TRUE(form.PollTimer()->isActive());
    EXPECT_TRUE(form.SendToBackTimer()->isActive());
    EXPECT_TRUE(form.ConfigTimer()->isActive());
    form.PollTimer()->stop();  // the test runs the poll itself

    // The main menu with the station's open shift: card information.
    ASSERT_TRUE(workplace.Station().ShiftOpen());
    PressOnTheMenu(8, MainMenuItems(true, false, false));
    terminal.Poll();
    ASSERT_EQ(terminal.WantedState(), kOpsCardInfo);
    terminal.Poll();
    const std::int32_t id = terminal.TranId();
    EXPECT_GT(id, 0) << "the query is queued on the station's manager";
    // The failed query comes back through the dispatcher: the menu again.
    EXPECT_TRUE(dispatcher.WaitUntil([&] { return terminal.WantedState() == kOpsMenu; }, 20000)) << boxes.Texts();
}

// The card information the terminal gives opens its window over the
// terminal's screens; "Печать в чек" prints the terminal's lines as the
// receipt "Информация по карте", and closing the window brings the menu
// back.
class CardOpsWorkplaceInformation : public CardOpsWorkplace {
protected:
    void Options(TStationServicesOptions& o) override
    {
        CardOpsWorkplace::Options(o);
        driver.Script("QueryCardInfo", 0, "CARD 3344: 80 l");
        driver.Script("QueryCardInfoCheckLines", 0, "CARD 3344\r\nBALANCE 80 l");
    }
};

TEST_F(CardOpsWorkplaceInformation, TheCardInformationOpensItsWindowAndItsClosingBringsTheMenu)
{
    TCardReaderManager& cards = services->Cards();
    ASSERT_TRUE(dispatcher.WaitUntil([&] { return cards.IsTermReady(kTerm); }, 20000)) << boxes.Texts();
    terminals::CardDriverManager()->FindTerminal(kTerm)->flags |= terminals::kTermBonusCards;  // the maker's
    TCardOpsWorkplace workplace(Parts());
    workplace.Show(false);
    workplace.Start();
    TCardOpsTerminal& terminal = workplace.Form().Terminal();
    workplace.Form().PollTimer()->stop();  // the test runs the poll itself
    PressOnTheMenu(8, MainMenuItems(true, false, false));
    terminal.Poll();
    ASSERT_EQ(terminal.WantedState(), kOpsCardInfo);
    terminal.Poll();
    ASSERT_TRUE(dispatcher.WaitUntil([&] { return workplace.LastInformation() != nullptr; }, 20000))
        << "the answer opens the card information window " << boxes.Texts();
    TCardInfoForm* info = workplace.LastInformation();
    EXPECT_EQ(info->windowTitle(), "Информация о карте в терминале");
    EXPECT_TRUE(info->Box()->toPlainText().contains("CARD 3344")) << info->Box()->toPlainText().toStdString();
    EXPECT_EQ(terminal.WantedState(), kOpsCardInfo) << "the menu waits for the window";

    ASSERT_TRUE(info->PrintButton()->isVisibleTo(info));
    info->PrintButton()->click();
    ASSERT_TRUE(dispatcher.WaitUntil(
        [&] { return info->StatusText() == "Строки для чека получены и отправлены на печать"; }, 20000))
        << info->StatusText().toStdString() << boxes.Texts();
    SettleRegister();
    auto* demo = dynamic_cast<devices::TDemoEcrDriver*>(services->Ecr()->Driver());
    ASSERT_NE(demo, nullptr);
    const std::vector<std::string> tape = demo->Tape()->RingEntries();
    const std::vector<std::string> receipt = {"Информация по карте", "CARD 3344", "BALANCE 80 l"};
    EXPECT_NE(std::search(tape.begin(), tape.end(), receipt.begin(), receipt.end(),
                          [](const std::string& entry, const std::string& line) {
                              return entry.find(line) != std::string::npos;
                          }),
              tape.end())
        << "the terminal's receipt: " << ::testing::PrintToString(tape);

    info->close();
    EXPECT_EQ(terminal.WantedState(), kOpsMenu) << "the menu again";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(workplace.LastInformation(), nullptr) << "the window is freed";
    EXPECT_EQ(cards.Operations().Find(terminal.TranId()), nullptr) << "the operation is done";
}

// The card terminal submenu opens the fuel purse credit window of the
// station's terminal; a credit by quantity runs on the card manager and its
// result is registered: the shift's card credit sum grows by its cost.
TEST_F(CardOpsWorkplace, TheCardMenuOpensTheFuelPurseCreditWindowAndItsCreditIsRegistered)
{
    auto* menu = dynamic_cast<TCardManagerMenu*>(&CardTerminalMenu());
    ASSERT_TRUE(menu);
    ASSERT_TRUE(dispatcher.WaitUntil([&] { return services->Cards().IsTermReady(kTerm); }, 20000)) << boxes.Texts();
    auto offered = [&] {
        for (const TCardTerminalInfo& t : menu->Terminals())
            if (t.code == kTerm) return t.fuelPurseCredit;
        return false;
    };
    EXPECT_FALSE(offered()) << "no window to open: not offered";
    // As the program: the data module hands the credit's result to the window.
    TCardResultWindows resultWindows(*data);
    TCreditCardFuelPurseForm* opened = nullptr;
    std::string caption;
    menu->SetFuelPurseCreditWindow([&](std::int32_t terminal, const std::string& text) {
        caption = text;
        opened = ShowCreditCardFuelPurse(services->Cards(), *data, terminal, text);
    });
    EXPECT_TRUE(offered()) << "the driver credits fuel by quantity";
    TCardCommand command;
    command.code = cardcmd::kFuelPurseCredit;
    command.terminal = 99;
    menu->Run(command);
    EXPECT_EQ(opened, nullptr) << "a terminal the drivers do not know: nothing";
    command.terminal = kTerm;
    menu->Run(command);
    ASSERT_TRUE(opened);
    EXPECT_EQ(caption, "Терминал Нирт: кредитование");
    EXPECT_EQ(opened->windowTitle().toStdString(), caption);

    auto creditSum = [&] {
        const db::TDeskRows r = connection->Query("SELECT \"CardCreditSum\" FROM \"Relay\" WHERE \"WSID\" = ?",
                                                  {rtl::Variant(data->Wsid())});
        return r.Rows.empty() || r.Rows[0][0].IsNull() ? 0.0 : rtl::VarToDouble(r.Rows[0][0]);
    };
    const double before = creditSum();
    // The window's first product (the grid is sorted by name).
    rtl::Currency price;
    for (pumps::TProductState* p : data->Forecourt().products.Items())
        if (QString::fromStdString(p->GetProductName()) == opened->ProductGrid()->item(0, 1)->text()) price = p->GetPrice();
    ASSERT_GT(price.Raw(), 0);
    opened->QuantityEdit()->setText("10");
    emit opened->QuantityEdit()->textEdited("10");
    opened->Ok();  // confirmed
    const std::int32_t id = opened->Tag();
    ASSERT_GT(id, 0) << boxes.Texts();
    // Closed while the credit runs: it stays for its result.
    opened->close();
    opened->reject();
    EXPECT_TRUE(opened->isVisible()) << "minimized, not closed";
    ASSERT_TRUE(dispatcher.WaitUntil(
        [&] { return opened->InfoLabel()->text().startsWith(QString("Кредитование выполнено")); }, 20000))
        << boxes.Texts() << opened->InfoLabel()->text().toStdString();
    EXPECT_EQ(boxes.Texts().find("Невозможно отобразить"), std::string::npos) << "the window took the result";
    SettleRegister();
    EXPECT_NEAR(creditSum() - before, price.ToDouble() * 10, 0.005) << boxes.Texts();
    EXPECT_EQ(services->Cards().Operations().Find(id), nullptr) << "the operation is done";
    delete opened;  // before the dispatcher it listens to
}

// Without a terminal of its kind the workplace does not start: the program
// ends with the configuration message.
TEST(CardOpsWorkplaceAlone, WithoutTheTerminalTheStartEndsTheProgram)
{
    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&dispatcher);
    const auto demo = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("CardOpsWorkplaceAlone"));
    {
        db::TSqliteDeskConnection connection(demo.DbPath);
        TData data(connection);
        station::testing::StartDemoData(data);
        TCardReaderManager cards(dispatcher);
        std::string halted;
        TCardOpsWorkplaceParts parts;
        parts.data = &data;
        parts.prices = &connection;
        parts.cards = &cards;
        parts.dispatcher = &dispatcher;
        parts.hooks.fatalHalt = [&](const std::string& text) { halted = text; };
        TCardOpsWorkplace workplace(std::move(parts));
        EXPECT_THROW(workplace.Start(), rtl::Exception);
        EXPECT_EQ(halted, "Неправильная конфигурация: не найден терминал Нирт или произошла ошибка инициализации");
        EXPECT_FALSE(workplace.Form().PollTimer()->isActive());
        station::testing::DetachPollers();
    }
    rtl::SetUiDispatcher(previous);
}

}  // namespace
}  // namespace station::ui
