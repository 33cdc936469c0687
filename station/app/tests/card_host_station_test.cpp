// The host table bound to the workstation on the demo station: what a
// driver reads of the products, shift and clients, the terminal receipt on
// the demo register and without one, the message box it asks, and the
// outdoor terminal's orders on the demo pumps, refused and run end to end.
#include "station/app/card_host_station.h"

#include <gtest/gtest.h>

#include "data/shop/shop_storage.h"
#include "devices/pumps/forecourt.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/rtl/codec.h"
#include "station/app/external_order_forecourt.h"
#include "station/app/pump_grid.h"
#include "station/app/tests/services_test_support.h"
#include "station/cards/card_debit_record.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/external_orders.h"

namespace station {
namespace {

constexpr std::int32_t kTerm = 1;

class CardHostRun : public testing::ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        const NrHostInterface* intf = GetRudTermInterface();
        table = intf->callbacks;
        // One outdoor terminal whose fuel cards pay with payment 5.
        terminals::TCardTermDescriptor d;
        d.termID = kTerm;
        d.termName = "Улица";
        d.fuelPaymentID = 5;
        drivers.SetTerminals({d});
        previousDrivers = terminals::CardDriverManager();
        terminals::SetCardDriverManager(&drivers);
        for (pumps::TPump* p : data->Forecourt().pumps.Items())
            for (int i = 0; i < 50 && p->GetCtlState() != pumps::psIdle; ++i) Turn();
    }
    void TearDown() override
    {
        // The services' own manager goes with their cards' stop.
        terminals::SetCardDriverManager(services && services->CardHost() ? previousDrivers : nullptr);
        ServicesFixture::TearDown();
    }
    pumps::TPump* PumpOf(std::int32_t fp, std::int32_t product)
    {
        return data->Forecourt().fuelingPoints.Find(fp)->FindByProduct(product);
    }
    std::int32_t Open(std::int32_t fp, std::int32_t product, std::int32_t doseMl, std::int32_t flags,
                      std::int32_t& orderId)
    {
        NrOrder order{};
        order.fuelingPointId = fp;
        order.productCode = product;
        order.doseMl = doseMl;
        NrOrderCard card{};
        card.header.level = 4;
        card.paymentFlags = flags;
        card.cardNumber = "7788";
        std::int32_t refusal = -1;
        orderId = -1;
        const std::int32_t answer = table->OpenOrder(kTerm, &order, &card, &refusal, &orderId);
        return answer == 0 ? 0 : refusal;
    }

    const NrHostCallbacks* table = nullptr;
    terminals::TCardReaderDriverManager drivers;
    terminals::TCardReaderDriverManager* previousDrivers = nullptr;
};

std::string Utf(const char* text) { return rtl::codec::ToUtf8(text); }

TEST_F(CardHostRun, TheStartBindsTheWorkstationAndTheCardsStopTakesItBack)
{
    ASSERT_TRUE(services->CardHost());
    ASSERT_TRUE(services->ExternalOrders());
    EXPECT_EQ(&ExternalOrderForecourt(), services->ExternalOrders());
    char name[32] = {};
    EXPECT_EQ(table->GetFuelOrWareName(nullptr, nullptr, 0, 95, name, sizeof name), 0);
    EXPECT_EQ(Utf(name), "АИ-95") << "the station's product through the bound workstation";
    NrFuelingPointInfo info{};
    info.header.level = 1;
    EXPECT_EQ(table->GetFuelingPointInfoByNumber(2, &info), 0) << "the demo's second dispenser";

    services->ShutdownCards();
    EXPECT_FALSE(services->CardHost());
    EXPECT_NE(&ExternalOrderForecourt(), services->ExternalOrders());
    // The stop leaves the table closed: a driver thread left behind is
    // answered at once and reaches nothing of the station.
    EXPECT_TRUE(CardHostClosing());
    EXPECT_EQ(table->GetFuelOrWareName(nullptr, nullptr, 0, 95, name, sizeof name), NR_CT_REJECTED)
        << "the table closed with the cards";
    SetCardHostClosing(false);
    EXPECT_EQ(table->GetFuelOrWareName(nullptr, nullptr, 0, 95, name, sizeof name), -32)
        << "no workstation bound: no names";
    EXPECT_EQ(table->GetFuelingPointInfoByNumber(2, &info), NR_CT_REJECTED) << "no forecourt: no points";
}

TEST_F(CardHostRun, NamesPricesShiftTanksAndBalances)
{
    TDataCardHostStation& host = *services->CardHost();
    const struct {
        const char* name;
        std::int32_t code;
        bool known;
        const char* product;
        double price;
    } products[] = {
        {"АИ-92", 92, true, "АИ-92", 52.40},
        {"ДТ", 50, true, "ДТ", 63.80},
        {"a code the station lacks", 77, false, "", 0},
    };
    for (const auto& row : products) {
        std::string name;
        double price = -1;
        EXPECT_EQ(host.ProductName(row.code, name), row.known) << row.name;
        EXPECT_EQ(host.ProductPrice(row.code, price), row.known) << row.name;
        if (!row.known) continue;
        EXPECT_EQ(name, row.product) << row.name;
        EXPECT_NEAR(price, row.price, 1e-9) << row.name;
    }
    // Through the table: prices in 1/10000, a missing product marked.
    char first[128] = {}, second[128] = {};
    NrProductInfoEntry entries[2] = {};
    entries[0].productCode = 95;
    entries[0].name = first;
    entries[0].nameCapacity = sizeof first;
    entries[1].productCode = 77;
    entries[1].name = second;
    entries[1].nameCapacity = sizeof second;
    EXPECT_EQ(table->GetProductInfo(0, 2, entries), 0);
    EXPECT_EQ(entries[0].status, 0);
    EXPECT_EQ(entries[0].price, 571500);
    EXPECT_EQ(entries[1].status, -1);

    const TCardHostShift shift = host.Shift();
    EXPECT_TRUE(shift.open);
    EXPECT_EQ(shift.number, data->Shift().relayOrder);
    EXPECT_EQ(shift.id, data->Shift().relayId.value_or(-2));
    EXPECT_FALSE(shift.closing);
    EXPECT_GT(shift.start, 0);

    EXPECT_EQ(host.TankOfProduct(2, 95), PumpOf(2, 95)->TankNo());
    EXPECT_EQ(host.TankOfProduct(9, 95), 0) << "no such fuelling point";
    EXPECT_EQ(host.TankOfProduct(1, 77), 0) << "no such product";

    // A client the office sent nothing about: unknown, and no refusal.
    std::int32_t inMoney = -1;
    EXPECT_EQ(host.ClientBalance(55, 95, inMoney), 2147483647.0);
    EXPECT_EQ(inMoney, 0);
    EXPECT_TRUE(host.DebitClientBalance(55, 95, 10));
    EXPECT_EQ(host.PinWorkplace(), TPinWorkplace::Plain);
    // The demo workstation's shop started on its desktop tables.
    ASSERT_TRUE(services->Shop() && services->Shop()->IsInitialized());
    EXPECT_TRUE(host.ShopInitialised());
}

TEST_F(CardHostRun, TerminalReceiptsOnTheRegisterAndWithoutOne)
{
    // The services' register, waited for no longer than a test may.
    TCardHostStationParts parts;
    parts.ecr = [this] { return services->Ecr(); };
    parts.qrDisplay = [] { return static_cast<devices::TQrDisplayDriver*>(nullptr); };
    parts.receiptWaitMs = 20000;
    TDataCardHostStation host(*data, std::move(parts));
    devices::TEcr* ecr = services->Ecr();
    ASSERT_TRUE(ecr && ecr->IsPresent());
    auto* demo = dynamic_cast<devices::TDemoEcrDriver*>(ecr->Driver());
    ASSERT_TRUE(demo);
    // The tape's lines holding the text.
    auto onTape = [demo](const char* text) {
        int n = 0;
        for (const std::string& line : demo->Tape()->TapeLines()) n += line.find(text) != std::string::npos;
        return n;
    };
    const int receiptsBefore = onTape("ЧЕК ТЕРМИНАЛА");
    const std::int32_t fiscalBefore = demo->DocCounter();
    EXPECT_EQ(host.PrintTerminalReceipt({"ОПЛАТА КАРТОЙ", "СУММА 100.00"}, true, false), 0);
    SettleRegister();
    EXPECT_EQ(onTape("ЧЕК ТЕРМИНАЛА"), receiptsBefore + 1) << "one document on the register";
    EXPECT_EQ(onTape("СУММА 100.00"), 1);
    EXPECT_EQ(demo->DocCounter(), fiscalBefore) << "a non-fiscal document takes no fiscal number";
    EXPECT_EQ(host.PrintTerminalReceipt({"ВОЗВРАТ"}, false, true), 0) << "waited for and printed";
    dispatcher.ProcessPending();  // the tape takes its lines in the main thread
    EXPECT_EQ(onTape("ВОЗВРАТ"), 1) << "printed once the wait is over";

    // The same for the QR code: the register prints it when no display is there.
    const std::uint8_t options[3] = {0, 0, 0};
    EXPECT_EQ(host.ShowQrCode("QR-код СБП", "Отсканируйте для оплаты", "https://qr.nspk.ru/x", options), 0);
    SettleRegister();

    ASSERT_TRUE(services->WaitRegister(20000));
    EXPECT_EQ(host.PrintTerminalReceipt({"ОПЛАТА КАРТОЙ"}, true, true), -42) << "no register";
    EXPECT_EQ(services->CardHost()->PrintTerminalReceipt({"ОПЛАТА КАРТОЙ"}, true, true), -42)
        << "the services' host station after the register's stop";
    EXPECT_EQ(host.ShowQrCode("QR-код СБП", "", "x", options), -15) << "neither display nor register";
}

TEST_F(CardHostRun, MessageBoxesAnswerTheButtonsIndex)
{
    TDataCardHostStation& host = *services->CardHost();
    // An operator who presses the last button, and notes what was shown.
    class TPressLast final : public core::IDialogService {
    public:
        int ShowMessage(const core::TMessageDialogRequest& r) override
        {
            shown.push_back(r);
            return static_cast<int>(r.buttons.size());
        }
        bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
        bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
        std::vector<core::TMessageDialogRequest> shown;
    } operatorAnswers;
    core::SetDialogService(&operatorAnswers);
    EXPECT_EQ(host.MessageBox("Повторить?", "Терминал", 0x23), 2) << "Отмена, the third";
    EXPECT_EQ(host.MessageBox("Готово", "Терминал", 0x40), 0) << "OK, the only one";
    EXPECT_EQ(host.MessageBox("Сбой", "Терминал", 0x15), 1);
    core::SetDialogService(&boxes);
    ASSERT_EQ(operatorAnswers.shown.size(), 3u);
    EXPECT_EQ(operatorAnswers.shown[0].kind, core::TMsgDlgKind::Confirmation);
    EXPECT_EQ(operatorAnswers.shown[0].caption, "Терминал");
    EXPECT_EQ(operatorAnswers.shown[0].message, "Повторить?");
    EXPECT_FALSE(operatorAnswers.shown[0].hasCancel) << "every answer is a button of the driver's";
    EXPECT_EQ(operatorAnswers.shown[1].kind, core::TMsgDlgKind::Information);
    EXPECT_EQ(operatorAnswers.shown[2].kind, core::TMsgDlgKind::Error);
    const struct {
        std::uint8_t style;
        std::vector<std::string> buttons;
    } rows[] = {
        {0, {"OK"}},
        {1, {"ОК", "Отмена"}},
        {2, {"Отмена", "Повтор", "Пропустить"}},
        {3, {"Да", "Нет", "Отмена"}},
        {4, {"Да", "Нет"}},
        {5, {"Повтор", "Отмена"}},
        {9, {"OK"}},
    };
    for (const auto& row : rows) EXPECT_EQ(TermMessageButtons(row.style), row.buttons) << int(row.style);
    EXPECT_EQ(TransientScheme(0x101), 2) << "information";
    EXPECT_EQ(TransientScheme(2), 1) << "warning";
    EXPECT_EQ(TransientScheme(3), 0) << "anything else is an error";
    // Without the program's windows the questions are declined.
    std::string text;
    EXPECT_FALSE(host.InputString({}, text));
    EXPECT_FALSE(host.ReadBarcode(false, "Считайте штрихкод", text));
    EXPECT_FALSE(host.MessageCancelled(kTerm));
}

TEST_F(CardHostRun, OrdersAreRefusedByTheForecourtsOwnChecks)
{
    TForecourtExternalOrders& fc = *services->ExternalOrders();
    std::int32_t id = 0;
    EXPECT_EQ(Open(1, 77, 5000, 1, id), 49) << "no such product";
    EXPECT_EQ(Open(9, 95, 5000, 1, id), 35) << "no such fuelling point";
    EXPECT_EQ(Open(1, 95, 5000, 0x20, id), 17) << "no payment type for the card";

    // The second nozzle of dispenser 1, refused for what holds it.
    pumps::TPump* pump = PumpOf(1, 95);
    ASSERT_TRUE(pump);
    pump->DisabledByOperator = true;
    EXPECT_EQ(Open(1, 95, 5000, 1, id), 37) << "disabled";
    pump->DisabledByOperator = false;
    ASSERT_TRUE(pump->CaptureFor(7));
    EXPECT_EQ(Open(1, 95, 5000, 1, id), 34) << "held for another terminal";
    pump->ReleaseFor(7);
    ASSERT_TRUE(pump->Controller()->Capture(5));
    pump->UpdateStatus();
    EXPECT_EQ(Open(1, 95, 5000, 1, id), 34) << "held by another workstation";
    pump->Controller()->Release(5);
    pump->UpdateStatus();

    // A cash fuelling runs on another nozzle of the dispenser: the point is busy.
    ASSERT_EQ(StartCashFuelling(data->Forecourt(), 1, 2.0, false), "");
    EXPECT_EQ(Open(1, 95, 5000, 1, id), 34) << "a job on the fuelling point";
    EXPECT_EQ(fc.PumpStateText(pump->ID()).rfind(" (", 0), 0u);
    EXPECT_NE(fc.PumpStateText(pump->ID()).find(" !"), std::string::npos) << "the busy nozzle named";

    // The panels of the program with windows.
    TOrderPanelHooks panels;
    std::int32_t panelState = 3;
    bool free = false;
    panels.panelState = [&](std::int32_t) { return panelState; };
    panels.panelFree = [&](std::int32_t) { return free; };
    fc.SetPanels(panels);
    EXPECT_EQ(Open(2, 95, 5000, 1, id), 54) << "its panel waits for a card, the driver does not take it";
    TOrderPump chosen;
    EXPECT_EQ(fc.ChoosePump(kTerm, 2, 95, true, chosen), 0) << "a driver that takes the card panel";
    panelState = 8;
    EXPECT_EQ(Open(2, 95, 5000, 1, id), 34) << "the operator works on the panel";
    free = true;
    EXPECT_EQ(fc.ChoosePump(kTerm, 2, 95, false, chosen), 0);
    EXPECT_EQ(chosen.pumpId, PumpOf(2, 95)->ID());
    EXPECT_NEAR(chosen.price, 57.15, 1e-9);
    fc.SetPanels({});
    EXPECT_EQ(ExternalOrders().Count(), 0u) << "no refused order is kept";
}

TEST_F(CardHostRun, AnOrderRunsOnTheDemoPumpAndIsStoppedByTheTerminal)
{
    pumps::TPump* pump = PumpOf(2, 92);
    ASSERT_TRUE(pump);
    std::int32_t id = 0;
    // A loyalty fuel card: paid on the terminal, the pump starts with no
    // card operation of its own.
    ASSERT_EQ(Open(2, 92, 20000, 2, id), 0);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(pump->IsCapturedBy(kTerm)) << "reserved for the terminal";
    EXPECT_EQ(ExternalOrders().PumpOf(id), pump->ID());
    NrOrderState state{};
    state.header.level = 2;
    EXPECT_EQ(table->GetOrderState(kTerm, id, &state), -32) << "not started yet";

    NrOrder order{};
    order.fuelingPointId = 2;
    order.productCode = 92;
    order.doseMl = 20000;
    NrOrderCard card{};
    card.header.level = 4;
    card.paymentFlags = 2;
    card.cardNumber = "7788";
    NrCardTranParams params{};
    std::int32_t refusal = -1;
    ASSERT_EQ(table->StartOrder(kTerm, id, &order, &card, &params, &refusal), 0) << refusal << "\n" << boxes.Texts();
    EXPECT_EQ(refusal, 0);
    EXPECT_NEAR(order.sum, 1048.0, 1e-9) << "20 l at 52.40";
    {
        auto lock = services->Cards().Debits().Lock();
        const TDebitAndRefundData* debit = services->Cards().Debits().Find(id);
        ASSERT_TRUE(debit) << "the order's debit is kept for its refund";
        EXPECT_EQ(debit->GrantedValue, rtl::Currency::FromDouble(52.40)) << "the refund is valued at the litre's price";
    }
    ASSERT_TRUE(pump->HasJob());
    EXPECT_TRUE(services->ExternalOrders()->PumpRunsOrder(pump->ID(), id));
    EXPECT_EQ(pump->Job.OpCardData.CardNumber, "7788");
    int turns = 0;
    for (; turns < 300 && pump->GetOutputSoFar() <= 0; ++turns) Turn();
    ASSERT_GT(pump->GetOutputSoFar(), 0) << "the demo pump delivers";
    ASSERT_EQ(table->GetOrderState(kTerm, id, &state), 0);
    EXPECT_EQ(state.state, 3) << "fuelling";
    EXPECT_EQ(state.fuelingPointId, 2);
    EXPECT_EQ(state.productCode, 92);
    EXPECT_GT(state.volumeMl, 0);
    EXPECT_NEAR(state.price, 52.40, 1e-9);
    EXPECT_EQ(state.jobNumber, static_cast<std::int32_t>(pump->Job.JobId));
    EXPECT_GT(state.answerTime, 0);

    // The customer stops it on the terminal.
    EXPECT_EQ(table->StopOrder(kTerm, id), 0);
    EXPECT_EQ(ExternalOrders().PumpOf(id), 0) << "the order is gone";
    EXPECT_EQ(table->StopOrder(kTerm, id), NR_CT_REJECTED) << "a second stop finds nothing";
    for (turns = 0; turns < 300 && pump->GetCtlState() == pumps::psOutput; ++turns) Turn();
    EXPECT_NE(pump->GetCtlState(), pumps::psOutput) << "the output stopped";
    EXPECT_LT(pump->GetOutputSoFar(), 20000);
}

// The refund a short order leaves on its card: the host answers 0 when the
// card has one, as the drivers' client reads it, and a query that names
// the card gets the refund itself; RefundPerformed closes it.
TEST_F(CardHostRun, ACardsDeferredRefundIsNamedToTheDriverAndClosedByItsRefund)
{
    TCardReaderManager& m = services->Cards();
    const std::int32_t orderId = m.NewTranId();
    {
        auto debit = std::make_unique<TDebitAndRefundData>();
        debit->TermID = kTerm;
        debit->TranID = orderId;
        debit->FuelingPointID = 2;
        debit->ProductCode = 92;
        debit->Flags = kPurseByQuantity;
        debit->Quantity = 10000;
        debit->Sum = rtl::Currency::FromDouble(524.0);
        debit->GrantedValue = rtl::Currency::FromDouble(52.40);
        std::string number = "0077-004321";
        std::string block = "debit-data-block";
        NrCardTranResult data{};
        data.cardNumber = number.data();
        data.data = block.data();
        data.dataLength = static_cast<std::int32_t>(block.size());
        debit->SetCardData(data);
        std::string error;
        ASSERT_TRUE(m.Debits().Record(std::move(debit), error)) << error;
    }
    m.SetDebitRefundQty(orderId, 7000);

    struct Row {
        const char* name;
        std::uint32_t level;
        const char* card;
        std::uint8_t kind;
        std::int32_t capacity;
        std::int32_t answer;
        bool filled;
    } rows[] = {
        {"named, fuel", 2, "0077-004321", 1, 64, 0, true},
        {"named, any kind", 2, "0077-004321", 0, 64, 0, true},
        {"named, loyalty", 2, "0077-004321", 2, 64, NR_CT_REJECTED, false},
        {"named, another card", 2, "0077-004322", 1, 64, NR_CT_REJECTED, false},
        {"named, no card", 2, nullptr, 1, 64, NR_CT_REJECTED, false},
        {"named, the data does not fit", 2, "0077-004321", 1, 4, -36, false},
        {"level 1, the card in the refund record", 1, "0077-004321", 1, 64, 0, false},
        {"level 1, another card", 1, "0077-004322", 1, 64, NR_CT_REJECTED, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        char buffer[64] = {};
        NrPendingCardRefund out{};
        out.header.size = sizeof out;
        out.header.level = 1;
        out.data = buffer;
        out.dataCapacity = row.capacity;
        NrCardRefundQuery query{};
        query.header.size = sizeof query;
        query.header.level = row.level;
        query.flag = row.kind;
        NrCardTranResult card{};
        std::string number = row.card ? row.card : "";
        if (row.level >= 2) {
            query.cardNumber = row.card ? number.c_str() : nullptr;
            query.refund = &out;
        } else {
            card.cardNumber = number.data();
        }
        EXPECT_EQ(table->QueryCardRefund(kTerm, &query, row.level >= 2 ? nullptr : &card, 0, 0, 0, 0), row.answer);
        if (row.answer == -36) {
            EXPECT_EQ(out.dataCapacity, 16) << "the block's length";
        }
        if (!row.filled) continue;
        EXPECT_EQ(out.orderId, orderId);
        EXPECT_GT(out.refundId, orderId) << "a transaction of its own";
        EXPECT_EQ(out.productCode, 92);
        EXPECT_EQ(out.paidByMoney, 0);
        EXPECT_NEAR(out.price, 52.40, 1e-9);
        EXPECT_EQ(out.volumeMl, 7000);
        EXPECT_NEAR(out.sum, 366.80, 1e-9);
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(out.dataCapacity)), "debit-data-block");
    }

    NrRefundRecord done{};
    done.header.size = sizeof done;
    done.header.level = 4;
    done.value1 = orderId;
    EXPECT_EQ(table->RefundPerformed(kTerm, &done, nullptr, 0, 0), 0);
    NrCardRefundQuery query{};
    query.header.size = sizeof query;
    query.header.level = 2;
    query.flag = 1;
    query.cardNumber = "0077-004321";
    NrPendingCardRefund out{};
    query.refund = &out;
    EXPECT_EQ(table->QueryCardRefund(kTerm, &query, nullptr, 0, 0, 0, 0), NR_CT_REJECTED) << "the refund is closed";
}

// The terminal's refund of an order: its receipt text is printed as the
// refund's slip on the register before the debit is closed; without a text
// nothing is printed; a debit closed already changes nothing.
TEST_F(CardHostRun, APerformedRefundPrintsTheTerminalsSlipAndClosesTheDebit)
{
    TCardReaderManager& m = services->Cards();
    devices::TEcr* ecr = services->Ecr();
    ASSERT_TRUE(ecr && ecr->IsPresent());
    auto* demo = dynamic_cast<devices::TDemoEcrDriver*>(ecr->Driver());
    ASSERT_TRUE(demo);
    auto onTape = [demo](const std::string& text) {
        int n = 0;
        for (const std::string& line : demo->Tape()->TapeLines()) n += line.find(text) != std::string::npos;
        return n;
    };
    struct Case {
        const char* name;
        const char* slip;  // the terminal's receipt text; null: no result record
        bool closedBefore;
        int printed;
    } cases[] = {
        {"with the terminal's receipt text", "ВОЗВРАТ НА КАРТУ\r\nКАРТА 0077-004321 ЛИТРОВ 7.000", false, 1},
        {"without a result record", nullptr, false, 0},
        {"with an empty receipt text", "", false, 0},
        {"a debit refunded already", "ВОЗВРАТ НА КАРТУ\r\nКАРТА 0077-004321 ЛИТРОВ 7.000", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t orderId = m.NewTranId();
        auto debit = std::make_unique<TDebitAndRefundData>();
        debit->TermID = kTerm;
        debit->TranID = orderId;
        debit->FuelingPointID = 2;
        debit->ProductCode = 92;
        debit->Flags = kPurseByQuantity;
        debit->Quantity = 10000;
        debit->Sum = rtl::Currency::FromDouble(524.0);
        debit->GrantedValue = rtl::Currency::FromDouble(52.40);
        std::string error;
        ASSERT_TRUE(m.Debits().Record(std::move(debit), error)) << error;
        m.SetDebitRefundQty(orderId, 7000);
        if (c.closedBefore) m.RemoveDebit(orderId);

        const std::string number = rtl::codec::FromUtf8("0077-004321");
        NrRefundRecord done{};
        done.header.size = sizeof done;
        done.header.level = 4;
        done.value1 = orderId;
        done.text1 = number.c_str();
        const std::string slip = c.slip ? rtl::codec::FromUtf8(c.slip) : std::string();
        NrRefundResult result{};
        result.header.size = sizeof result;
        result.header.level = 4;
        result.value1 = 92;
        result.price = 52.40;
        result.value2 = 7000;
        result.checkLines = slip.c_str();
        const int before = onTape("КАРТА 0077-004321 ЛИТРОВ 7.000");
        EXPECT_EQ(table->RefundPerformed(kTerm, &done, c.slip ? &result : nullptr, 0, 0), 0);
        SettleRegister();
        EXPECT_EQ(onTape("КАРТА 0077-004321 ЛИТРОВ 7.000"), before + c.printed);
        EXPECT_EQ(m.Debits().Find(orderId), nullptr) << "the debit is closed";
        EXPECT_EQ(m.CountAllPendingDebits(0), 0);
    }
}

TEST(OrderStates, ControllerStatesAsTheDriverSeesThem)
{
    const struct {
        std::uint8_t state;
        std::int32_t order;
    } rows[] = {
        {pumps::psOutput, 3},  {pumps::psStopping, 3}, {pumps::psPausing, 3}, {pumps::psPendingOverflow, 3},
        {pumps::psOverflow, 3}, {pumps::psStarting, 2}, {pumps::psPaused, 4}, {pumps::psResuming, 4},
        {pumps::psIdle, 5},    {pumps::psStopped, 5},  {pumps::psError, 5},
    };
    for (const auto& row : rows) EXPECT_EQ(OrderStateOfPumpState(row.state), row.order) << int(row.state);
}

}  // namespace
}  // namespace station
