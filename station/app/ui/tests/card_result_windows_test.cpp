// The workstation's takers of card results on a started demo station with
// the scripted driver behind a CardTerms row: the card information window
// that a terminal's answer opens prints the terminal's receipt lines, the
// refund display "Возврат на смарт-карту" shows a refund and its result,
// a printed fiscal receipt reaches the terminal that paid it, and a record
// of another workstation reaches the terminals' debit control.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <QApplication>
#include <gtest/gtest.h>

#include "data/events/pump_records.h"
#include "devices/pumps/forecourt.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/ecr_events.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/tests/card_driver/test_card_control.h"
#include "platform/os/folders.h"
#include "platform/os/tests/build_paths.h"
#include "station/app/card_manager_menu.h"
#include "station/app/card_terminal_menu.h"
#include "station/app/tests/services_test_support.h"
#include "station/app/ui/card_menu_station.h"
#include "station/cards/card_operation.h"
#include "station/cards/cash_card_record.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/ui/card_info_form.h"
#include "station/cards/ui/card_payment_forms.h"
#include "station/cards/ui/purse_credit_window.h"
#include "station/data/app_mode.h"

#include <QTimer>

#include <QPushButton>
#include <QTableWidget>

namespace station::ui {
namespace {

constexpr std::int32_t kResultTerm = 8;
constexpr std::int32_t kResultFuelPayment = 5;

class CardResultWindowsRun : public station::testing::ServicesFixture {
protected:
    terminals::testing::TestCardDriver driver{NR_TEST_CARD_DRIVER};

    void Options(TStationServicesOptions& o) override
    {
        driver.Script("QueryCardInfo", 0, "CARD 7788: 120 l");
        driver.Script("QueryCardInfoCheckLines", 0, "CARD 7788\r\nBALANCE 120 l");
        driver.Script("RegisterFiscalReceipts", 0);
        const std::string drivers = o.installFolder + "drivers";
        ASSERT_TRUE(os::ForceFolders(drivers));
        // A hard link: the station loads the very library the test scripts.
        ASSERT_EQ(link(NR_TEST_CARD_DRIVER, (drivers + "/libtestcard.so").c_str()), 0)
            << "the drivers folder must be on the build folder's file system: " << strerror(errno);
        connection->Exec("INSERT INTO \"CardTerms\" (\"TermID\", \"TermName\", \"UserTermName\", \"FuelCardSupport\", "
                         "\"FuelPaymentID\", \"TurnedOn\") VALUES (?, 'TestCardDriver', 'Остров', 1, ?, 1)",
                         {rtl::Variant(kResultTerm), rtl::Variant(kResultFuelPayment)});
    }
    void SetUp() override
    {
        ServicesFixture::SetUp();
        ASSERT_TRUE(dispatcher.WaitUntil([&] { return services->Cards().IsTermReady(kResultTerm); }, 20000))
            << boxes.Texts();
        // As the windowed program: the menu's windows and the result takers.
        menuStation = std::make_unique<TQtCardMenuStation>(*data);
        previousStation = SetCardMenuStation(menuStation.get());
        windows = std::make_unique<TCardResultWindows>(*data);
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TCardInfoForm*>(w) || qobject_cast<TCardRefundDisplay*>(w)) delete w;
        windows.reset();
        SetCardMenuStation(previousStation);
        menuStation.reset();
        driver.Release();
        ServicesFixture::TearDown();
    }
    // The driver's notes of the entry, served until one came.
    std::string CallsOf(const std::string& entry)
    {
        dispatcher.WaitUntil([&] { return driver.Calls().find(entry + "(") != std::string::npos; }, 20000);
        std::string out;
        const std::string calls = driver.Calls();
        for (std::size_t at = calls.find(entry + "("); at != std::string::npos; at = calls.find(entry + "(", at + 1))
            out += calls.substr(at, calls.find(')', at) - at + 1) + ";";
        return out;
    }
    devices::TEcrEvent Printed(std::int32_t tid, core::TEcrOperation op, std::int32_t doc)
    {
        devices::TEcrEvent e;
        e.Tid = tid;
        e.Op = op;
        e.Result = core::TEcrOperationResult::EorCheckPrinted;
        auto printed = std::make_unique<devices::TEtnCheckPrinted>();
        printed->Op = op;
        printed->Tid = tid;
        printed->DocumentNumber = doc;
        printed->DocTime = rtl::Now();
        devices::TEtnCheckLine line;
        line.Section = 1;
        line.Price = 50;
        line.Quantity = 20;
        line.Amount = 1000;
        line.ProductCode = 95;
        printed->Lines.push_back(line);
        e.Data = std::move(printed);
        return e;
    }

    std::unique_ptr<TQtCardMenuStation> menuStation;
    ICardMenuStation* previousStation = nullptr;
    std::unique_ptr<TCardResultWindows> windows;
};

// The terminal's card information opens its window; "Печать в чек" asks the
// terminal for receipt lines, which come back to that window and are
// printed on the register.
TEST_F(CardResultWindowsRun, TheCardInformationWindowPrintsTheTerminalsReceiptLines)
{
    TCardCommand command;
    command.terminal = kResultTerm;
    command.code = cardcmd::kCardInfo;
    CardTerminalMenu().Run(command);
    ASSERT_TRUE(dispatcher.WaitUntil([&] { return menuStation->LastInformation() != nullptr; }, 20000))
        << boxes.Texts();
    TCardInfoForm* form = menuStation->LastInformation();
    EXPECT_TRUE(form->Box()->toPlainText().contains("CARD 7788: 120 l"));
    ASSERT_TRUE(form->PrintButton()->isVisibleTo(form)) << "the driver gives receipt lines";
    form->PrintButton()->click();
    EXPECT_EQ(form->StatusText(), "Запрашиваем у терминала строки для печати в чеке...");
    ASSERT_TRUE(dispatcher.WaitUntil(
        [&] { return form->StatusText() == "Строки для чека получены и отправлены на печать"; }, 20000))
        << form->StatusText().toStdString() << boxes.Texts();
    EXPECT_TRUE(form->PrintButton()->isEnabled());
    EXPECT_NE(CallsOf("QueryCardInfoCheckLines"), "");
    const std::int32_t tag = form->Tag();
    EXPECT_EQ(services->Cards().Operations().Find(tag), nullptr) << "the operation is done";
    SettleRegister();
    // The register printed the lines under the terminal's title.
    auto* demo = dynamic_cast<devices::TDemoEcrDriver*>(services->Ecr()->Driver());
    ASSERT_NE(demo, nullptr);
    const std::vector<std::string> tape = demo->Tape()->RingEntries();
    const std::vector<std::string> document = {"Терминал Остров, информация", "CARD 7788", "BALANCE 120 l"};
    EXPECT_NE(std::search(tape.begin(), tape.end(), document.begin(), document.end(), [](const std::string& entry, const std::string& line) {
                  return entry.find(line) != std::string::npos;
              }),
              tape.end());

    // A failure says so in the window.
    driver.Script("QueryCardInfoCheckLines", -6, "no link");
    form->PrintButton()->click();
    ASSERT_TRUE(dispatcher.WaitUntil(
        [&] { return form->StatusText().startsWith("Ошибка: не удалось получить строки для печати в чеке: "); },
        20000))
        << form->StatusText().toStdString();
    EXPECT_TRUE(form->PrintButton()->isEnabled());
}

// A refund the manager queues is shown in "Возврат на смарт-карту"; its
// result, routed by the data module, sets the row's state.
TEST_F(CardResultWindowsRun, TheRefundDisplayShowsARefundAndItsResult)
{
    TCardReaderManager& cards = services->Cards();
    ASSERT_TRUE(data->cardResultTakers == windows.get());
    const TCardRefundProgress progress = data->cardResultTakers->OpenRefundDisplay();
    ASSERT_TRUE(progress) << "the program's takers open the display";
    struct Case {
        const char* name;
        std::int32_t tran;
        std::int32_t code;
        const char* state;
    } cases[] = {
        {"a refund done", 9001, 0, "Ок"},
        {"a refund the terminal refused", 9002, -6, "Ошибка"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto op = cards.NewCardOperation(kResultTerm, terminals::kTranRefundFuel);
        op->Params().Price = 50;
        cards.Operations().SetTranID(op, c.tran);
        progress(kResultTerm, c.tran, 20, 50, 4000, "7788");
        TCardRefundDisplay* display = GetCardRefundDisplay();
        EXPECT_EQ(display->windowTitle(), "Возврат на смарт-карту");
        EXPECT_TRUE(display->isVisible());
        TCardTranResultEvent e;
        e.TermID = kResultTerm;
        e.TranID = c.tran;
        e.Kind = terminals::kTranRefundFuel;
        e.ResultCode = c.code;
        e.ErrorText = c.code ? "refused" : "";
        dispatcher.Publisher().Publish(rtl::UiMessage{kMsgCardTranResult, e});
        dispatcher.ProcessPending();
        const TCardRefundRow* row = nullptr;
        for (const TCardRefundRow& r : display->List().Rows())
            if (r.tranID == c.tran) row = &r;
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->state, c.state);
        EXPECT_EQ(row->cardNo, "7788");
    }
}

// The shift's close runs the refunds its terminals still owe the cards:
// with the operator at the screen the refund display comes up modally and
// OK closes it once the refund came back; in automatic mode the refund
// runs while the close waits; with nothing owed no display comes up.
TEST_F(CardResultWindowsRun, TheShiftsCloseRunsThePendingRefunds)
{
    TCardReaderManager& cards = services->Cards();
    driver.Script("RefundFuelWithoutCard", 0);
    driver.Script("RefundFuelLnrWithoutCard", 0);
    // No return receipt after a refund: the register's cash drawer is not
    // what this is about.
    data->Forecourt().config.retCheckKind = 1;
    const auto RefundCalls = [this](const std::string& entry) {
        const std::string calls = driver.Calls();
        std::size_t n = 0;
        for (std::size_t at = calls.find(entry + "("); at != std::string::npos; at = calls.find(entry + "(", at + 1))
            ++n;
        return n;
    };
    struct Case {
        const char* name;
        bool owed;
        bool lnr;
        bool automatic;
        bool modal;
    } cases[] = {
        {"owed, the operator at the screen", true, false, false, true},
        {"owed, automatic mode", true, false, true, false},
        // Its result once never reached the display, which then could not
        // be closed.
        {"owed on an LNR card, the operator at the screen", true, true, false, true},
        {"nothing owed", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!data->IsRelayInProgress()) {
            data->OpenRelay();
            SettleRegister();
        }
        ASSERT_TRUE(data->IsRelayInProgress()) << boxes.Texts();
        const std::int32_t debit = cards.NewTranId();
        if (c.owed) {
            auto d = std::make_unique<TDebitAndRefundData>();
            d->TermID = kResultTerm;
            d->TranID = debit;
            d->FuelingPointID = 1;
            d->ProductCode = 92;
            d->Flags = kPurseByQuantity | (c.lnr ? kPurseDiscountCard : 0);
            d->Quantity = 10000;
            d->Sum = rtl::Currency::FromDouble(500.0);
            d->GrantedValue = rtl::Currency::FromDouble(50.0);
            d->RequestedValue = rtl::Currency::FromDouble(50.0);
            std::string error;
            ASSERT_TRUE(cards.Debits().Record(std::move(d), error)) << error;
            cards.SetDebitRefundQty(debit, 4000);
            ASSERT_EQ(cards.CountAllPendingDebits(0), 1);
        }
        const char* entry = c.lnr ? "RefundFuelLnrWithoutCard" : "RefundFuelWithoutCard";
        const std::size_t refundsBefore = RefundCalls(entry);
        SetAutomaticMode(c.automatic);
        // The operator's side: the modal display is served and, once its
        // refund came back, closed with OK.
        bool sawModal = false;
        bool gaveUp = false;
        int waited = 0;
        std::string modalState;
        QTimer operatorHand;
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            dispatcher.ProcessPending();
            auto* display = qobject_cast<TCardRefundDisplay*>(QApplication::activeModalWidget());
            if (!display) return;
            sawModal = true;
            // A result that never comes: the test ends the display itself.
            if (++waited > 500) {
                gaveUp = true;
                display->done(QDialog::Rejected);
                return;
            }
            if (display->List().Rows().empty() || display->List().Running() > 0) return;
            modalState = display->List().Rows().front().state;
            for (QPushButton* b : display->findChildren<QPushButton*>())
                if (b->text() == "OK") b->click();
        });
        operatorHand.start(20);
        data->CloseRelay();
        SettleRegister();
        operatorHand.stop();
        SetAutomaticMode(false);
        EXPECT_FALSE(data->IsRelayInProgress()) << boxes.Texts();
        EXPECT_EQ(sawModal, c.modal);
        EXPECT_FALSE(gaveUp) << "the refund's result reached the display";
        if (c.modal) {
            EXPECT_EQ(modalState, "Ок");
        }
        EXPECT_EQ(RefundCalls(entry), refundsBefore + (c.owed ? 1 : 0)) << driver.Calls();
        if (c.owed) {
            EXPECT_EQ(cards.Debits().Find(debit), nullptr) << "the refund closed the debit";
            EXPECT_EQ(cards.CountAllPendingDebits(0), 0);
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* display = qobject_cast<TCardRefundDisplay*>(w)) {
                EXPECT_FALSE(display->isVisible()) << "the display is gone with the close";
                delete display;
            }
    }
}

// The register printed the receipt of a fuelling the terminal paid: the
// terminal gets it, or hears that it failed.
TEST_F(CardResultWindowsRun, APrintedFiscalReceiptReachesTheTerminalThatPaid)
{
    data->AddPendingCardOp(kResultTerm, 900, 31);
    data->AddPendingCardOp(kResultTerm, 901, 32);
    data->HandleEcrEvent(Printed(31, core::TEcrOperation::EcrOpRegister, 17));
    devices::TEcrEvent aborted;
    aborted.Tid = 32;
    aborted.Op = core::TEcrOperation::EcrOpRegister;
    aborted.Result = core::TEcrOperationResult::EorCheckAborted;
    data->HandleEcrEvent(aborted);
    ASSERT_TRUE(dispatcher.WaitUntil(
        [&] { return driver.Calls().find("RegisterFiscalReceipts(901,") != std::string::npos; }, 20000))
        << driver.Calls();
    EXPECT_EQ(CallsOf("RegisterFiscalReceipts"), "RegisterFiscalReceipts(900,1);RegisterFiscalReceipts(901,0);");
    EXPECT_TRUE(data->PendingCardOps().empty());
}

// A fuelling another workstation started with a card of this terminal
// counts against the card's debits here.
TEST_F(CardResultWindowsRun, AnotherWorkstationsCardFuellingReachesTheDebitControl)
{
    TCardReaderManager& cards = services->Cards();
    terminals::CardDriverManager()->FindTerminal(kResultTerm)->ControlFuelDebits = true;
    cards.DebitControl().Configure(0, 3);
    EXPECT_EQ(cards.GetCardDebitCount(kResultFuelPayment, "7788"), 0);
    data::TPumpStartRec start;
    start.paymentType = terminals::kTermPaymentBase + kResultFuelPayment;
    start.cn = "7788";
    start.SetTime(rtl::Now());
    data->ApplyRemoteEvent(2, start);
    EXPECT_EQ(cards.GetCardDebitCount(kResultFuelPayment, "7788"), 1);
}

// "Операции по платежным картам" from the terminal's menu: a refund left
// undone is shown with both repetitions offered; "Выполнить без карты"
// repeats it on the terminal without the card and the row follows its
// result.
class PaymentCardOperationsRun : public CardResultWindowsRun {
protected:
    // The driver takes payment cards (its entry is filled at the start).
    void Options(TStationServicesOptions& o) override
    {
        driver.Script("DoCashCardTransaction", 0);
        CardResultWindowsRun::Options(o);
    }
};

TEST_F(PaymentCardOperationsRun, TheWindowRepeatsAnOperationLeftUndone)
{
    TCardReaderManager& cards = services->Cards();
    TCashCardTranData chain;
    chain.TermID = kResultTerm;
    chain.TranID = 9501;
    chain.Quantity = 2000;
    chain.Price = rtl::Currency::FromDouble(50);
    chain.Sum = rtl::Currency::FromDouble(100);
    chain.CardNumber = "4000123";
    cards.RegisterCashCardTran(chain);
    cards.UpdateCashCardTran(9501, 4, 0, 50, 2000, 100);  // its refund failed

    TCardCommand command;
    command.terminal = kResultTerm;
    command.code = cardcmd::kPendingOperations;
    CardTerminalMenu().Run(command);
    TCashCardTranDisplay* shown = menuStation->CardTransactions();
    ASSERT_NE(shown, nullptr) << boxes.Texts();
    ASSERT_EQ(shown->Grid()->rowCount(), 1);
    EXPECT_TRUE(shown->WithoutCardButton()->isVisibleTo(shown)) << "the repetitions are offered";
    EXPECT_TRUE(shown->WithCardButton()->isVisibleTo(shown));
    shown->Grid()->setCurrentCell(0, 0);
    ASSERT_TRUE(shown->WithoutCardButton()->isEnabled()) << "the terminal takes it without the card";
    EXPECT_TRUE(shown->WithCardButton()->isEnabled()) << "and with it";
    // As the main window: the forecourt's notices of the repetition reach
    // the card terminal menu.
    struct TForward final : pumps::IJobNotices {
        void CardTransactionNotice(std::int32_t reader, const pumps::TCashCardTranRecord& record,
                                   pumps::TCardTranNotice notice) override
        {
            if (auto* menu = dynamic_cast<TCardManagerMenu*>(&CardTerminalMenu()))
                menu->CardTransactionNotice(reader, record, notice);
        }
    } forward;
    pumps::IJobNotices* previousNotices = data->Forecourt().services.notices;
    data->Forecourt().services.notices = &forward;
    const std::string before = driver.Calls();
    shown->WithoutCardButton()->click();
    ASSERT_TRUE(dispatcher.WaitUntil(
        [&] {
            const auto& rows = shown->List().Rows();
            return !rows.empty() && rows[0].TranStatus && *rows[0].TranStatus == 3;
        },
        20000))
        << boxes.Texts();
    const std::string calls = driver.Calls().substr(before.size());
    EXPECT_NE(calls.find("DoCashCardTransaction(9501,"), std::string::npos) << calls;
    EXPECT_NE(calls.find(",op=4,"), std::string::npos) << "the refund again: " << calls;
    EXPECT_TRUE(shown->OkButton()->isEnabled()) << "nothing left running";
    EXPECT_FALSE(shown->WithoutCardButton()->isEnabled()) << "done: not offered again";
    data->Forecourt().services.notices = previousNotices;
    shown->hide();
    delete shown;
}

}  // namespace
}  // namespace station::ui
