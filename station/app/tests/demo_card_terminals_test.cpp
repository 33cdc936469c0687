// The card terminals nr_demo_devices offers, on the demo station as
// docs/demo-station.md sets them up: the Petrol+ terminal of the demo
// devices behind COM28, libproccard.so in the station's drivers folder with
// the proccard.cfg of the page, and a card payment of a fuelling through it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "devices/station/fiscal/ecr_worker.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/build_paths.h"
#include "platform/rtl/codec.h"
#include "station/app/tests/services_test_support.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/card_reader_wrapper.h"
#include "tools/demo_devices/demo_devices.h"

namespace station {
namespace {

constexpr std::int32_t kDemoPetrolTerm = 3;
constexpr std::int32_t kDemoPetrolPayment = 5;

class DemoPetrolTerminal : public testing::ServicesFixture {
protected:
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        demo_devices::TDemoDeviceChoice choice;
        choice.petrolCom = demo_devices::kDefaultPetrolCom;
        devices = std::make_unique<demo_devices::TDemoDevices>(choice);
        const std::filesystem::path lib = nr_testing::BuildPath("NR_PROCCARD_LIBRARY");
        const std::filesystem::path drivers = station.StationFolder + "drivers";
        std::filesystem::create_directories(drivers);
        ::chmod(drivers.c_str(), 0755);
        for (const char* name : {"libproccard.so", "libproccard_base.so", "libproccard_ui.so"})
            std::filesystem::copy_file(lib.parent_path() / name, drivers / name,
                                       std::filesystem::copy_options::overwrite_existing);
        // The page's proccard.cfg, word for word.
        const std::string cfg = "[term_" + std::to_string(kDemoPetrolTerm) +
                                "]\r\nComNumber=27\r\nChannelNumber=0\r\nBaudRate=9600\r\nDataBits=7\r\nParity=4\r\n"
                                "StopBits=0\r\nShareProducts=1\r\nAddParams=rc;pcn\r\n\r\n[products_ex]\r\n"
                                "1=92,1,1,\"АИ-92\",0,0,0,0,0,0\r\n";
        std::ofstream(station.StationFolder + "data/proccard.cfg", std::ios::binary) << rtl::codec::FromUtf8(cfg);
        c.Exec("INSERT INTO CardTerms (TermID, TermName, UserTermName, FuelCardSupport, FuelPaymentName, FuelPaymentID, "
               "FuelLnrSupport, MoneyCardSupport, MoneyLnrSupport, CashCardSupport, CashCardDscSupport, EcrSection, "
               "WSID, Flags, TurnedOn) VALUES (?, 'Petrol+', 'Процессинг', 1, 'Топливная карта', ?, 0, 0, 0, 0, 0, "
               "1, 0, 0, 1)",
               {rtl::Variant(kDemoPetrolTerm), rtl::Variant(kDemoPetrolPayment)});
    }
    void SetUp() override
    {
        ServicesFixture::SetUp();
        resultsSub = dispatcher.Publisher().Subscribe(kMsgCardTranResult, [this](const rtl::UiMessage& m) {
            if (const auto* e = std::any_cast<TCardTranResultEvent>(&m.data)) results.push_back(*e);
        });
        ASSERT_TRUE(dispatcher.WaitUntil([&] { return services->Cards().IsTermReady(kDemoPetrolTerm); }, 20000))
            << "the card manager did not start the demo devices' Petrol+ terminal: " << boxes.Texts();
    }
    void TearDown() override
    {
        dispatcher.Publisher().Unsubscribe(resultsSub);
        ServicesFixture::TearDown();
        devices.reset();
    }
    TCardTranResultEvent ResultOf(std::int32_t tranId)
    {
        const auto find = [&]() -> const TCardTranResultEvent* {
            for (const TCardTranResultEvent& e : results)
                if (e.TranID == tranId) return &e;
            return nullptr;
        };
        EXPECT_TRUE(dispatcher.WaitUntil([&] { return find() != nullptr; }, 30000)) << "no result of " << tranId;
        const TCardTranResultEvent* e = find();
        return e ? *e : TCardTranResultEvent{};
    }

    std::unique_ptr<demo_devices::TDemoDevices> devices;
    std::vector<TCardTranResultEvent> results;
    rtl::UiPublisher::SubscriptionId resultsSub = 0;
};

// The station's register asks the station which card payments its
// terminals take: a receipt paid by the Petrol+ terminal's fuel card names
// the payment kind 4; a card payment no terminal takes stays kind 2.
TEST_F(DemoPetrolTerminal, TheRegisterNamesATerminalsCardPaymentKind4)
{
    devices::TEcr* ecr = services->Ecr();
    ASSERT_NE(ecr, nullptr);
    struct Case {
        const char* name;
        std::int32_t paymentType;
        std::uint8_t kind;
    } cases[] = {
        {"cash", 0, 1},
        {"the terminal's fuel card", 0x50000001 + kDemoPetrolPayment, 4},
        {"a card payment no terminal takes", 0x50000001 + kDemoPetrolPayment + 2, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ecr->GetReceiptPaymentKind(c.paymentType), c.kind) << c.name;
}

TEST_F(DemoPetrolTerminal, AFuellingIsPaidByTheDemoCard)
{
    TCardReaderManager& cards = services->Cards();
    terminals::TOpData op;
    op.TermID = kDemoPetrolTerm;
    op.ProductCode = 92;
    op.Quantity = 20000;
    op.Price = 52.40;
    op.Sum = 1048.0;
    const std::int32_t payment = terminals::kTermPaymentBase + kDemoPetrolPayment;
    TCardTranResultEvent e = ResultOf(cards.PreDebitFuel(false, kDemoPetrolTerm, op, nullptr, 1, payment));
    ASSERT_EQ(e.ResultCode, 0) << e.ErrorText;
    EXPECT_EQ(op.CardNumber, std::string(demo_devices::kDemoPetrolCard).substr(10)) << "the demo card is read";
    e = ResultOf(cards.DebitFuel(false, kDemoPetrolTerm, op, 0, 1, payment));
    ASSERT_EQ(e.ResultCode, 0) << e.ErrorText;
    EXPECT_NE(op.CheckLines.find(std::string("Карта №: ") + (demo_devices::kDemoPetrolCard + 10)), std::string::npos)
        << op.CheckLines;
    // What did not go into the tank goes back to the card.
    op.Quantity = 5000;
    e = ResultOf(cards.RefundFuelOnTerm(op));
    EXPECT_EQ(e.ResultCode, 0) << e.ErrorText;
}

}  // namespace
}  // namespace station
