// The Petrol+ processing terminal on the demo station, as the forecourt
// program runs it: libproccard.so in the station's "drivers" folder, a
// CardTerms row of the device "Petrol+", proccard.cfg in the data folder
// and the simulated terminal on a pseudo-terminal behind a COM number. The
// card manager loads the library and starts its worker; a prepaid card pays
// for a fuelling on the demo pump and gets back what did not go into the
// tank (by the refund command on the stored block, or as a credit), an
// abort ends the wait for the terminal, and a terminal switched off
// mid-exchange fails the debit once. A discount (LNR) card fuels and gets
// the under-fill back, and a bank card's pre-authorisation is completed for
// what was delivered from the block kept in cctran.dat.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/simulators/petrol_simulator.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/build_paths.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/stream.h"
#include "station/app/tests/services_test_support.h"
#include "station/cards/card_debit_record.h"
#include "station/cards/cash_card_record.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/card_reader_wrapper.h"

namespace station {
namespace {

constexpr std::int32_t kPetrolTerm = 7;
constexpr std::int32_t kPetrolFuelPayment = 5;
constexpr int kPetrolCom = 41;  // zero-based: COM42
constexpr std::int32_t kDemoFp = 1;
constexpr std::int32_t kDemoProduct = 95;
const std::string kPetrolCard = "00000000001234567890";

class PetrolPlusStation : public testing::ServicesFixture {
protected:
    // The terminal's options in proccard.cfg: refunds by the refund command
    // on the stored block, the card number on the receipt.
    virtual std::string AddParams() const { return "rc;pcn"; }
    // Whether the terminal row offers discount (LNR) and bank cards.
    virtual bool LnrAndBank() const { return false; }
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        // The library (and the work library beside it) as an installer
        // leaves them in the station's drivers folder.
        const std::filesystem::path lib = nr_testing::BuildPath("NR_PROCCARD_LIBRARY");
        const std::filesystem::path drivers = station.StationFolder + "drivers";
        std::filesystem::create_directories(drivers);
        ::chmod(drivers.c_str(), 0755);
        for (const char* name : {"libproccard.so", "libproccard_base.so", "libproccard_ui.so"})
            std::filesystem::copy_file(lib.parent_path() / name, drivers / name,
                                       std::filesystem::copy_options::overwrite_existing);
        // The terminal's line: COM42 is the simulator's pseudo-terminal.
        os::SetComPortDevicePath(kPetrolCom + 1, sim.SlavePath());
        const std::string cfg = "[term_" + std::to_string(kPetrolTerm) + "]\r\nComNumber=" + std::to_string(kPetrolCom) +
                                "\r\nChannelNumber=0\r\nBaudRate=9600\r\nDataBits=7\r\nParity=4\r\nStopBits=0\r\n"
                                "ShareProducts=1\r\nAddParams=" + AddParams() + "\r\n\r\n[products_ex]\r\n1=" +
                                std::to_string(kDemoProduct) + ",1,1,\"АИ-95\",0,0,0,0,0,0\r\n";
        std::ofstream(station.StationFolder + "data/proccard.cfg", std::ios::binary) << rtl::codec::FromUtf8(cfg);
        c.Exec("INSERT INTO CardTerms (TermID, TermName, UserTermName, FuelCardSupport, FuelPaymentName, FuelPaymentID, "
               "FuelLnrSupport, MoneyCardSupport, MoneyLnrSupport, CashCardSupport, CashCardDscSupport, EcrSection, "
               "WSID, Flags, TurnedOn) VALUES (?, ?, ?, 1, ?, ?, ?, 0, 0, ?, 0, 1, 0, 0, 1)",
               {rtl::Variant(kPetrolTerm), rtl::Variant("Petrol+"), rtl::Variant("Процессинг"),
                rtl::Variant("Топливная карта"), rtl::Variant(kPetrolFuelPayment), rtl::Variant(LnrAndBank() ? 1 : 0),
                rtl::Variant(LnrAndBank() ? 1 : 0)});
        sim.InsertCard(kPetrolCard);
        sim.SetPurse({1, 1, true, 10000, 0, 99999999});  // 100 l
        sim.Start();
    }
    void SetUp() override
    {
        ServicesFixture::SetUp();
        resultsSub = dispatcher.Publisher().Subscribe(kMsgCardTranResult, [this](const rtl::UiMessage& m) {
            if (const auto* e = std::any_cast<TCardTranResultEvent>(&m.data)) results.push_back(*e);
        });
        ASSERT_TRUE(dispatcher.WaitUntil([&] { return services->Cards().IsTermReady(kPetrolTerm); }, 20000))
            << "the card manager did not start the Petrol+ terminal";
    }
    void TearDown() override
    {
        dispatcher.Publisher().Unsubscribe(resultsSub);
        ServicesFixture::TearDown();
        sim.Stop();
        os::SetComPortDevicePath(kPetrolCom + 1, "");
    }
    // The result of the transaction, the dispatcher served until it came.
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
    // The 20 l order of the demo pump's fuelling point, its card read.
    terminals::TOpData Order()
    {
        terminals::TOpData op;
        op.TermID = kPetrolTerm;
        op.ProductCode = kDemoProduct;
        op.Quantity = 20000;
        op.Price = 57.15;
        op.Sum = 1143.0;
        return op;
    }
    // The simulated terminal's side moves without the dispatcher: served
    // while its state is looked at.
    bool Until(const std::function<bool()>& done)
    {
        for (int i = 0; i < 4000; ++i) {
            dispatcher.ProcessPending();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::int32_t Payment() const { return terminals::kTermPaymentBase + kPetrolFuelPayment; }
    // The records of cardrefs.dat as the next start reads them.
    std::vector<std::unique_ptr<TDebitAndRefundData>> StoredDebits()
    {
        std::ifstream in(station.DbFolder + kDebitFileName, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        rtl::TMemoryStream stream(bytes);
        std::vector<std::unique_ptr<TDebitAndRefundData>> out;
        while (stream.Position() < stream.Size()) out.push_back(TDebitAndRefundData::Load(stream));
        return out;
    }
    std::vector<std::string> Letters() const
    {
        std::vector<std::string> out;
        for (const std::string& r : sim.Requests())
            if (!r.empty()) out.push_back(r.substr(0, 1));
        return out;
    }

    proccard::sim::TPetrolSimulator sim;
    std::vector<TCardTranResultEvent> results;
    rtl::UiPublisher::SubscriptionId resultsSub = 0;
};

TEST_F(PetrolPlusStation, TheCardManagerLoadsTheLibraryFromTheStationsDriversFolder)
{
    terminals::TCardReaderDriverManager* drivers = terminals::CardDriverManager();
    ASSERT_NE(drivers, nullptr);
    const terminals::TCardTermDescriptor* term = drivers->FindTerminal(kPetrolTerm);
    ASSERT_NE(term, nullptr);
    EXPECT_EQ(term->driverPath, station.StationFolder + "drivers/libproccard.so");
    EXPECT_EQ(term->driverVersion, 298u);
    // The work library beside it is no driver and no problem.
    std::int32_t petrol = 0;
    for (std::int32_t i = 0; i < drivers->DriverCount(); ++i) petrol += drivers->GetDriver(i).name == "Petrol+";
    EXPECT_EQ(petrol, 1);
    EXPECT_EQ(boxes.Texts().find("libproccard_base"), std::string::npos) << boxes.Texts();
}

// The terminal's fuel card payment is a card payment to the station's
// payment rules and the forecourt: category 4, read from a card, on a fiscal
// receipt (the demo register prints non-cash receipts) in the terminal's
// register section.
TEST_F(PetrolPlusStation, TheTerminalsPaymentTypeIsACardPayment)
{
    const TPaymentRules& rules = data->PaymentRules();
    EXPECT_EQ(rules.GetPaymentCategory(Payment(), -1), kPayCategoryCard)
        << "regression: the terminal's payment type counted as another non-cash payment";
    EXPECT_EQ(rules.GetPaymentCategory(Payment(), kPetrolTerm), kPayCategoryCard);
    EXPECT_TRUE(rules.IsCardPaymentWithCard(Payment(), -1));
    EXPECT_TRUE(rules.IsProportionalDiscountAllowed(Payment(), -1));
    EXPECT_TRUE(data->IsFiscalPaymentType(Payment())) << "a card payment goes on a fiscal receipt";
    EXPECT_EQ(data->CardEcrSection(Payment(), kPetrolTerm), 1);
    // Another terminal's code is nobody's.
    EXPECT_EQ(rules.GetPaymentCategory(Payment() + 1, -1), kPayCategoryNonCash);
    EXPECT_FALSE(data->IsFiscalPaymentType(Payment() + 1));
    EXPECT_EQ(data->CardEcrSection(Payment() + 1, kPetrolTerm), -1);
}

TEST_F(PetrolPlusStation, PrepaidFuellingAndUnderFillRefundFromTheStoredBlock)
{
    TCardReaderManager& cards = services->Cards();
    ASSERT_NE(data->Forecourt().fuelingPoints.Find(kDemoFp), nullptr);
    ASSERT_NE(data->Forecourt().fuelingPoints.Find(kDemoFp)->FindByProduct(kDemoProduct), nullptr)
        << "the demo pump sells the product";
    terminals::TOpData op = Order();
    TCardTranResultEvent e = ResultOf(cards.PreDebitFuel(false, kPetrolTerm, op, nullptr, kDemoFp, Payment()));
    ASSERT_EQ(e.ResultCode, 0) << e.ErrorText;
    EXPECT_EQ(op.CardNumber, "1234567890");
    EXPECT_EQ(sim.Purse(1).balance, 10000) << "a card read debits nothing";
    ASSERT_EQ(Letters(), (std::vector<std::string>{"K"}));

    e = ResultOf(cards.DebitFuel(false, kPetrolTerm, op, 0, kDemoFp, Payment()));
    ASSERT_EQ(e.ResultCode, 0) << e.ErrorText;
    const std::int32_t debitId = op.TranID;
    EXPECT_EQ(sim.Purse(1).balance, 8000) << "20 l debited";
    EXPECT_NE(op.CheckLines.find("Карта №: 1234567890"), std::string::npos) << op.CheckLines;
    // The debit reads the card again before it debits.
    EXPECT_EQ(Letters(), (std::vector<std::string>{"K", "K", "A"}));
    // The debit's 36-byte block is in cardrefs.dat, as the refund needs it.
    std::string block;
    for (const auto& r : StoredDebits())
        if (r->TranID == debitId) block = r->DataBlock();
    ASSERT_EQ(block.size(), 36u) << "the debit is stored with the terminal's block";

    // Only 14.5 l went into the tank: 5.5 l go back to the card.
    sim.ClearRequests();
    op.Quantity = 5500;
    e = ResultOf(cards.RefundFuelOnTerm(op));
    ASSERT_EQ(e.ResultCode, 0) << e.ErrorText;
    EXPECT_EQ(sim.Purse(1).balance, 8550);
    // With "rc" the refund is the terminal's refund command on the block
    // (without it, a credit "H").
    EXPECT_EQ(Letters(), (std::vector<std::string>{"K", "R"}));
    bool blockSent = false;
    for (const std::string& r : sim.Requests()) blockSent |= r[0] == 'R' && r.size() >= 36;
    EXPECT_TRUE(blockSent) << "the refund carries the stored block";
    EXPECT_EQ(cards.Debits().Find(debitId), nullptr) << "the debit is settled";
    for (const auto& r : StoredDebits()) {
        if (r->TranID == debitId) {
            EXPECT_EQ(r->RefundState, -1) << "refunded in the file too";
        }
    }
}

TEST_F(PetrolPlusStation, AbortInTheWaitEndsTheDebitWithItsCode)
{
    TCardReaderManager& cards = services->Cards();
    terminals::TOpData op = Order();
    ASSERT_EQ(ResultOf(cards.PreDebitFuel(false, kPetrolTerm, op, nullptr, kDemoFp, Payment())).ResultCode, 0);
    sim.SetFault(proccard::sim::Fault::Silent, 1);
    const std::size_t before = sim.Requests().size();
    const std::int32_t id = cards.DebitFuel(false, kPetrolTerm, op, 0, kDemoFp, Payment());
    ASSERT_TRUE(Until([&] { return sim.Requests().size() > before; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the driver is in its wait
    const auto start = std::chrono::steady_clock::now();
    cards.AbortTransaction(kPetrolTerm, id);
    const TCardTranResultEvent e = ResultOf(id);
    std::printf("the debit ended %lld ms after the abort\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count()));
    EXPECT_EQ(e.ResultCode, -25) << e.ErrorText;
    EXPECT_EQ(sim.Purse(1).balance, 10000);
    EXPECT_EQ(cards.Debits().Find(id), nullptr) << "nothing to refund";
}

TEST_F(PetrolPlusStation, TerminalSwitchedOffMidExchangeFailsTheDebitOnce)
{
    TCardReaderManager& cards = services->Cards();
    terminals::TOpData op = Order();
    ASSERT_EQ(ResultOf(cards.PreDebitFuel(false, kPetrolTerm, op, nullptr, kDemoFp, Payment())).ResultCode, 0);
    // The terminal answers a second after each request; it goes off once
    // it has taken the debit, before the debit's answer.
    sim.ClearRequests();
    sim.SetAnswerDelay(1000);
    const std::int32_t id = cards.DebitFuel(false, kPetrolTerm, op, 0, kDemoFp, Payment());
    ASSERT_TRUE(Until([&] { return Letters().size() == 2; })) << "the debit was not sent";
    ASSERT_EQ(Letters(), (std::vector<std::string>{"K", "A"}));
    sim.PowerOff();
    const TCardTranResultEvent e = ResultOf(id);
    EXPECT_EQ(e.ResultCode, -1) << e.ErrorText;
    // The terminal took the debit once; the station neither sends it again
    // nor keeps a debit it has no answer for.
    EXPECT_EQ(Letters(), (std::vector<std::string>{"K", "A"}));
    EXPECT_EQ(sim.Purse(1).balance, 8000) << "debited once, by the terminal that took it";
    EXPECT_EQ(cards.Debits().Find(id), nullptr) << "no debit registered for a refund";
    for (const auto& r : StoredDebits()) EXPECT_NE(r->TranID, id);
}

// Without "rc" the under-fill goes back as a credit of the purse.
class PetrolPlusStationCredit : public PetrolPlusStation {
protected:
    std::string AddParams() const override { return "pcn"; }
};

TEST_F(PetrolPlusStationCredit, UnderFillGoesBackAsACredit)
{
    TCardReaderManager& cards = services->Cards();
    terminals::TOpData op = Order();
    ASSERT_EQ(ResultOf(cards.PreDebitFuel(false, kPetrolTerm, op, nullptr, kDemoFp, Payment())).ResultCode, 0);
    ASSERT_EQ(ResultOf(cards.DebitFuel(false, kPetrolTerm, op, 0, kDemoFp, Payment())).ResultCode, 0);
    EXPECT_EQ(sim.Purse(1).balance, 8000);
    sim.ClearRequests();
    op.Quantity = 5500;
    const TCardTranResultEvent e = ResultOf(cards.RefundFuelOnTerm(op));
    ASSERT_EQ(e.ResultCode, 0) << e.ErrorText;
    EXPECT_EQ(sim.Purse(1).balance, 8550);
    EXPECT_EQ(Letters(), (std::vector<std::string>{"K", "H"}));
}

// The terminal row offers discount and bank cards too.
class PetrolPlusStationLnrAndBank : public PetrolPlusStation {
protected:
    bool LnrAndBank() const override { return true; }
    std::vector<TCashCardTranDataRecord> StoredBankOperations()
    {
        std::ifstream in(station.DbFolder + kCashCardFileName, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        rtl::TMemoryStream stream(bytes);
        std::vector<TCashCardTranDataRecord> out;
        while (stream.Position() < stream.Size()) {
            out.emplace_back();
            out.back().Load(stream);
        }
        return out;
    }
    std::vector<std::string> LnrSteps() const
    {
        std::vector<std::string> out;
        for (const std::string& r : sim.Requests())
            if (r.size() > 6 && r[0] == 'N') out.push_back(r.substr(5, 2));
        return out;
    }
};

TEST_F(PetrolPlusStationLnrAndBank, DiscountCardFuellingAndUnderFillRefund)
{
    TCardReaderManager& cards = services->Cards();
    terminals::TOpData op = Order();
    TCardTranResultEvent e = ResultOf(cards.PreDebitFuelLnr(false, kPetrolTerm, op, nullptr, kDemoFp));
    ASSERT_EQ(e.ResultCode, 0) << e.ErrorText;
    EXPECT_EQ(op.CardNumber, "12345678");
    EXPECT_EQ(sim.LnrTaken(), 0) << "a pre-debit takes nothing";
    e = ResultOf(cards.DebitFuelLnr(false, kPetrolTerm, op, 0, kDemoFp));
    ASSERT_EQ(e.ResultCode, 0) << e.ErrorText;
    const std::int32_t debitId = op.TranID;
    EXPECT_EQ(sim.LnrTaken(), 2000) << "20 l";
    EXPECT_EQ(LnrSteps(), (std::vector<std::string>{"1M", "2M", "1M", "2-"}));
    std::string block;
    for (const auto& r : StoredDebits())
        if (r->TranID == debitId) block = r->DataBlock();
    ASSERT_EQ(block.size(), 54u) << "the discount card's block is stored for the refund";

    // 14.5 l delivered: the whole 20 l go back and 14.5 l are debited again.
    sim.ClearRequests();
    op.Quantity = 5500;
    e = ResultOf(cards.RefundFuelLnrOnTerm(op));
    ASSERT_EQ(e.ResultCode, 0) << e.ErrorText;
    EXPECT_EQ(LnrSteps(), (std::vector<std::string>{"1+", "2-"}));
    EXPECT_EQ(sim.LnrTaken(), 1450);
    EXPECT_EQ(cards.Debits().Find(debitId), nullptr) << "the debit is settled";
}

TEST_F(PetrolPlusStationLnrAndBank, BankPreAuthorisationCompletedForTheVolumeDelivered)
{
    TCardReaderManager& cards = services->Cards();
    terminals::TOpData op = Order();
    TCardTranResultEvent e = ResultOf(cards.DoCashCardTransaction(kPetrolTerm, 0, op, 0));
    ASSERT_EQ(e.ResultCode, 0) << e.ErrorText;
    const std::int32_t preAuth = op.OrigTranID;
    ASSERT_NE(preAuth, 0);
    ASSERT_EQ(sim.Requests().size(), 1u);
    EXPECT_EQ(sim.Requests()[0].substr(5, 3), "301") << "a pre-authorisation";
    // Between the two the block is in cctran.dat, its PAN digits hidden.
    std::string kept;
    for (const auto& r : StoredBankOperations())
        if (r.TranID == preAuth) kept = r.Data;
    ASSERT_EQ(kept.size(), 71u + 11u) << "the bank block with the holder's name";
    EXPECT_EQ(kept.find("4276123456789012"), std::string::npos) << "no PAN in clear in the file";
    EXPECT_EQ(kept.substr(22, 7), "0000427");

    sim.ClearRequests();
    terminals::TOpData done = Order();
    done.OrigTranID = preAuth;
    done.Quantity = 14500;
    done.Sum = 828.68;
    e = ResultOf(cards.DoCashCardTransaction(kPetrolTerm, 1, done, 0));
    ASSERT_EQ(e.ResultCode, 0) << e.ErrorText;
    ASSERT_EQ(sim.Requests().size(), 1u);
    const std::string c = sim.Requests()[0];
    EXPECT_EQ(c.substr(5), "0" "02" "002" "00004276123456789012" "0000082868" "00001450" "01" "810" "REF000000042"
                           "TREF000001" "00")
        << "the completion names the card and the references of the pre-authorisation";
    TCashCardTranData chain;
    EXPECT_FALSE(cards.FindCashCardTran(preAuth, chain)) << "the completion closes the chain";
}

}  // namespace
}  // namespace station
