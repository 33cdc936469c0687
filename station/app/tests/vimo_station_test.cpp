// The Vimo card terminal on the demo station, as the forecourt program runs
// it: libVimo.so (and the work library beside it) in the station's
// "drivers" folder, a CardTerms row of the device "Вимо-1", Vimo.xml in the
// data folder and the simulated terminal on a pseudo-terminal behind a COM
// number. The card manager loads the library, initialises the terminal
// while it loads its terminals and starts it on the station's open shift;
// stopping the services shuts the terminal down to page 0 and frees it
// before the library goes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "devices/pumps/forecourt.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/shared/card_records.h"
#include "devices/terminals/simulators/sample_cards.h"
#include "devices/terminals/simulators/vimo_simulator.h"
#include "devices/terminals/vimo/vimo_texts.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/build_paths.h"
#include "platform/rtl/codec.h"
#include "station/app/tests/services_test_support.h"
#include "station/cards/card_debit_record.h"
#include "station/cards/card_reader_manager.h"
#include "tools/demo_devices/demo_devices.h"

namespace station {
namespace {

constexpr std::int32_t kVimoTerm = 12;
constexpr int kVimoCom = 46;  // zero-based: COM47
// The operator card's PIN is the key of its codes sector; its code 3 is
// the key of the client cards' sectors.
constexpr std::uint64_t kOperatorKey = 0x00112233445566ull;
constexpr std::uint64_t kClientKey = 0x0102030405A6ull;

using vimo::testing::PutCardBytes;

vimo::TVimoSimCard OperatorCard() { return vimo::testing::OperatorCard(0x0A0B0C01, kOperatorKey, kClientKey); }

// A client card of account 4321 with one 20-litre purse of АИ-92.
vimo::TVimoSimCard ClientCard() { return vimo::testing::PurseCard(0x0A0B0C0D, kClientKey, 92); }

// The purse's data as the card holds it now.
terminals::TPurseDataRec PurseData(const vimo::TVimoSimCard& card)
{
    std::string bytes;
    for (int b = 1; b < 3; ++b) bytes.append(reinterpret_cast<const char*>(card.blocks[5 * 4 + b]), 16);
    terminals::TPurseDataRec d;
    rtl::TMemoryStream stream(bytes);
    d.LoadFrom(stream);
    return d;
}

class VimoStation : public testing::ServicesFixture {
protected:
    // onDemoDevices: the terminal is the one nr_demo_devices runs behind
    // its COM number, its cards and keys worked by the program's control
    // lines as docs/demo-station.md tells; otherwise a simulator of the
    // test's own behind COM47.
    explicit VimoStation(bool onDemoDevices = false)
        : demo_(onDemoDevices ? MakeDemoDevices() : nullptr),
          own_(onDemoDevices ? nullptr : std::make_unique<vimo::TVimoSimulator>(1)),
          sim(demo_ ? *demo_->VimoSimulator() : *own_),
          port_(demo_ ? demo_devices::kDefaultVimoCom : kVimoCom + 1)
    {
    }
    static std::unique_ptr<demo_devices::TDemoDevices> MakeDemoDevices()
    {
        demo_devices::TDemoDeviceChoice choice;
        choice.vimoCom = demo_devices::kDefaultVimoCom;
        return std::make_unique<demo_devices::TDemoDevices>(choice);
    }
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        const std::filesystem::path lib = nr_testing::BuildPath("NR_VIMO_LIBRARY");
        const std::filesystem::path drivers = station.StationFolder + "drivers";
        std::filesystem::create_directories(drivers);
        ::chmod(drivers.c_str(), 0755);
        for (const char* name : {"libVimo.so", "libvimo_base.so"})
            std::filesystem::copy_file(lib.parent_path() / name, drivers / name,
                                       std::filesystem::copy_options::overwrite_existing);
        if (!demo_) os::SetComPortDevicePath(port_, sim.SlavePath());
        const std::string xml =
            "<Vimo><common><version>1</version><params/></common><terminals>"
            "<terminal id=\"" +
            std::to_string(kVimoTerm) + "\"><Port>" + std::to_string(port_) +
            "</Port><IP/><Channel>0</Channel><Address>1</Address>"
            "<KeyMap><AvailPumps>1,2</AvailPumps><PresetType>1</PresetType>"
            "<PrintCardCheckWhenOrderFinished>1</PrintCardCheckWhenOrderFinished><SilentRefund>" +
            std::string(silentRefund_ ? "1" : "0") +
            "</SilentRefund><KeyMap>"
            "<Record><ProductCode>92</ProductCode><ProductName>АИ-92</ProductName>"
            "<KeyCode>1</KeyCode></Record></KeyMap></KeyMap></terminal></terminals></Vimo>";
        std::ofstream(station.StationFolder + "data/Vimo.xml", std::ios::binary) << xml;
        // The second dispenser's pumps stop every output at 3 l.
        c.Exec("UPDATE pumps SET DriverParams = 'sd:3000' WHERE SideNumber = 2");
        c.Exec(
            "INSERT INTO CardTerms (TermID, TermName, UserTermName, FuelCardSupport, FuelPaymentName, FuelPaymentID, "
            "FuelLnrSupport, MoneyCardSupport, MoneyLnrSupport, CashCardSupport, CashCardDscSupport, EcrSection, "
            "WSID, Flags, TurnedOn) VALUES (?, ?, ?, 1, ?, ?, 0, 0, 0, 0, 0, 1, 0, 0, 1)",
            {rtl::Variant(kVimoTerm), rtl::Variant("Вимо-1"), rtl::Variant("Терминал у ТРК"),
             rtl::Variant("Карта Нирт"), rtl::Variant(6)});
    }
    void TearDown() override
    {
        if (services) ServicesFixture::TearDown();
        if (!demo_) os::SetComPortDevicePath(port_, "");
        demo_.reset();
    }
    // The customer's hands: on the test's own simulator directly, on the
    // demo devices through the control lines.
    virtual void LayOperatorCard() { sim.PresentCard(OperatorCard()); }
    virtual void LayClientCard() { sim.PresentCard(ClientCard()); }
    virtual void TakeCardOff() { sim.RemoveCard(); }
    virtual void Key(const std::string& text, bool secured)
    {
        sim.SetInput(rtl::codec::FromUtf8(text), secured);
        sim.SetStatus(0, 1, 2, 4, 1);
    }
    virtual void KeyTaken() { sim.SetStatus(0, 1, 2, 2, 1); }
    // Pages the simulated terminal was asked to show, in order.
    std::vector<int> Pages()
    {
        std::vector<int> out;
        for (const auto& r : sim.Requests())
            if (r.Command == vimo::kCmdMenu && r.Data.size() >= 2 && r.Data[0] == vimo::kMenuDisplayPage)
                out.push_back(r.Data[1]);
        return out;
    }
    // Texts of the pages shown since the mark.
    std::vector<std::pair<int, std::string>> ShownSince(std::size_t mark)
    {
        std::vector<std::pair<int, std::string>> out;
        const auto all = sim.Requests();
        for (std::size_t i = mark; i < all.size(); ++i) {
            const auto& r = all[i];
            if (r.Command != vimo::kCmdMenu || r.Data.size() < 4 || r.Data[0] != vimo::kMenuDisplayPage) continue;
            const std::size_t n = std::min<std::size_t>(r.Data[3], r.Data.size() - 4);
            out.emplace_back(r.Data[1], rtl::codec::ToUtf8(std::string(r.Data.begin() + 4, r.Data.begin() + 4 + n)));
        }
        return out;
    }
    bool PageShown(std::size_t mark, int page)
    {
        for (const auto& p : ShownSince(mark))
            if (p.first == page) return true;
        return false;
    }
    // The customer waits for the page, types the text on the terminal's
    // keys and confirms it; the menu goes idle again once another page
    // follows.
    ::testing::AssertionResult TypeOn(int page, const std::string& text, bool secured = false)
    {
        if (!Until([&] { return PageShown(mark_, page); }))
            return ::testing::AssertionFailure() << "page " << page << " not shown; " << Shown();
        const std::size_t at = sim.Requests().size();
        Key(text, secured);
        const bool moved = Until([&] { return !ShownSince(at).empty(); });
        KeyTaken();
        mark_ = at;
        if (!moved) return ::testing::AssertionFailure() << "no page after " << text << "; " << Shown();
        return ::testing::AssertionSuccess();
    }
    std::string Shown()
    {
        std::string out;
        for (const auto& p : ShownSince(0)) out += "{" + std::to_string(p.first) + " " + p.second + "}";
        return out;
    }
    // The forecourt's pollers and timers turn as the workstation's would.
    bool Pumping(const std::function<bool()>& done)
    {
        for (int i = 0; i < 3000; ++i) {
            for (pumps::TPumpPoller* poller : pumps::PumpPollers()) poller->RunOnce();
            dispatcher.ProcessPending();
            timers->PollTimerTimer();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool Until(const std::function<bool()>& done)
    {
        for (int i = 0; i < 4000; ++i) {
            dispatcher.ProcessPending();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The text of the last page shown since the mark.
    bool TextShown(std::size_t mark, int page, const std::string& text)
    {
        for (const auto& p : ShownSince(mark))
            if (p.first == page && p.second == text) return true;
        return false;
    }
    // The host's deferred refund of the order: its litres, 0 once paid.
    std::int32_t HostRefundMl(std::int32_t orderId)
    {
        auto lock = services->Cards().Debits().Lock();
        const TDebitAndRefundData* debit = services->Cards().Debits().Find(orderId);
        return debit && debit->RefundState > 0 ? debit->RefundState : 0;
    }
    // An operator card registers the issuer; a client card of that issuer
    // picks pump 2 and ten litres on the terminal's keys, the forecourt
    // opens and starts the order on the demo pump and the card's purse
    // carries the debit; the pump stops at 3 l and the finished order's
    // receipt names the 7 l the card is owed. The card stays on the reader.
    void RegisterTheIssuerAndFinishAnOrderShort()
    {
        ASSERT_TRUE(Until([&] { return services->Cards().IsTermReady(kVimoTerm); }));
        LayOperatorCard();
        ASSERT_TRUE(TypeOn(5, std::to_string(kOperatorKey), true));
        ASSERT_TRUE(Until([&] { return TextShown(mark_, 28, "РЕГИСТРАЦИЯ         ЗАВЕРШЕНА"); })) << Shown();
        TakeCardOff();
        ASSERT_TRUE(Until([&] { return PageShown(mark_, 1); })) << "no client page; " << Shown();

        before_ = PurseData(ClientCard());
        mark_ = sim.Requests().size();
        LayClientCard();
        ASSERT_TRUE(TypeOn(6, "2"));
        ASSERT_TRUE(TypeOn(10, "10"));
        ASSERT_TRUE(Until([&] { return PageShown(mark_, 16); })) << Shown() << "\n" << boxes.Texts();
        EXPECT_EQ(DebitedToday(), 10000);

        // The order runs on the demo pump, which stops at 3 l; the finished
        // order's receipt tells the shortfall left to refund.
        pumps::TPump* pump = data->Forecourt().fuelingPoints.Find(2)->FindByProduct(92);
        ASSERT_TRUE(pump);
        ASSERT_TRUE(Pumping([&] { return pump->HasJob(); })) << boxes.Texts();
        // The order's debit, which the host keeps for the refund.
        services->Cards().Debits().ForEach([&](TDebitAndRefundData& r) {
            if (r.TermID == kVimoTerm) orderId_ = r.TranID;
            return true;
        });
        ASSERT_GT(orderId_, 0) << "no debit kept for the order";
        for (int i = 0; i < 3000 && pump->GetCtlState() != pumps::psStopped; ++i) Turn();
        ASSERT_EQ(pump->GetOutputSoFar(), 3000);
        // The operator ends the job.
        pump->CancelStart();
        for (int i = 0; i < 3000 && (pump->HasJob() || pump->GetCtlState() != pumps::psIdle); ++i) {
            Turn();
            if (i % 20 == 0) SettleRegister();
        }
        SettleRegister();
        ASSERT_FALSE(pump->HasJob()) << boxes.Texts();
        EXPECT_EQ(boxes.Texts().find("Отсутствует информация по карте"), std::string::npos) << boxes.Texts();
        // The finished order's receipt: what was filled and the refund the
        // card is owed, 7 l at the pump's price.
        std::string tape;
        for (const std::string& l :
             dynamic_cast<devices::TDemoEcrDriver*>(services->Ecr()->Driver())->Tape()->TapeLines())
            tape += l + "\n";
        for (const char* line : {"Заправлено:", "  Кол-во: 3.00л.", "Отложложенный ворзварт:", "  Кол-во: 7.00л.",
                                 "  Сумма:  157.20", "  Сумма:  366.80"})
            EXPECT_NE(tape.find(line), std::string::npos) << line << "\n" << tape;
        // The card keeps the ten-litre debit until its refund is paid on it;
        // the host holds the refund of the rest.
        EXPECT_EQ(DebitedToday(), 10000);
        EXPECT_EQ(HostRefundMl(orderId_), 7000);
    }
    // The client card leaves the reader and is laid on it again as it is
    // now.
    void PresentTheCardAgain()
    {
        const vimo::TVimoSimCard card = sim.Card();
        mark_ = sim.Requests().size();
        sim.RemoveCard();
        ASSERT_TRUE(Until([&] { return PageShown(mark_, 1); })) << "no client page; " << Shown();
        mark_ = sim.Requests().size();
        sim.PresentCard(card);
    }
    // What the card's purse counts as debited today, since the card was
    // issued (in ml).
    std::int64_t DebitedToday() { return PurseData(sim.Card()).GetDailyDebit() - before_.GetDailyDebit(); }

    std::unique_ptr<demo_devices::TDemoDevices> demo_;
    std::unique_ptr<vimo::TVimoSimulator> own_;
    vimo::TVimoSimulator& sim;
    const int port_;
    std::size_t mark_ = 0;
    bool silentRefund_ = false;
    terminals::TPurseDataRec before_;
    std::int32_t orderId_ = 0;

private:
    // The fixture's clock stands still unless moved; the terminal's pauses
    // and answer waits are measured on it, so it moves with the real time
    // from before the start to after the stop.
    struct TTicker {
        TTicker()
            : thread([this] {
                  while (!stop) {
                      pumps::testing::FakeTime::AdvanceMs(5);
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  }
              })
        {
        }
        ~TTicker()
        {
            stop = true;
            thread.join();
        }
        std::atomic<bool> stop{false};
        std::thread thread;
    } ticker_;
};

TEST_F(VimoStation, TheCardManagerLoadsAndStartsTheTerminalAndItsStopLeavesPageZero)
{
    terminals::TCardReaderDriverManager* drivers = terminals::CardDriverManager();
    ASSERT_NE(drivers, nullptr);
    const terminals::TCardTermDescriptor* term = drivers->FindTerminal(kVimoTerm);
    ASSERT_NE(term, nullptr);
    EXPECT_EQ(term->driverPath, station.StationFolder + "drivers/libVimo.so");
    EXPECT_EQ(term->driverVersion, 300u);
    EXPECT_EQ(boxes.Texts().find("libvimo_base"), std::string::npos) << boxes.Texts();
    ASSERT_TRUE(Until([&] { return services->Cards().IsTermReady(kVimoTerm); }))
        << "the card manager did not start the Vimo terminal";
    // The started terminal talks to the simulated one and shows its pages.
    ASSERT_TRUE(Until([&] { return !Pages().empty(); })) << "no page shown; " << sim.Requests().size() << " requests";

    sim.ClearRequests();
    ServicesFixture::TearDown();
    const std::vector<int> pages = Pages();
    ASSERT_FALSE(pages.empty()) << "the stop showed no page";
    EXPECT_EQ(pages.back(), 0);
    // Nothing talks to the terminal once the library is through.
    sim.ClearRequests();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(sim.Requests().empty());
}

// The customer's path on the demo station, up to the order that the demo
// pump finishes short.
TEST_F(VimoStation, AnOperatorCardRegistersTheIssuerAndAClientCardsOrderFinishesShortOnTheDemoPump)
{
    RegisterTheIssuerAndFinishAnOrderShort();
}

// The card's next presentation pays the host's refund on the card in a
// stage of its own and closes the host's deferred refund.
TEST_F(VimoStation, TheCardsNextPresentationRefundsTheRestOnTheCardAndClosesTheHostsRefund)
{
    RegisterTheIssuerAndFinishAnOrderShort();
    if (HasFatalFailure()) return;
    PresentTheCardAgain();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Until([&] { return TextShown(mark_, 28, "ВОЗВРАТ ВЫПОЛНЕН"); })) << Shown() << "\n" << boxes.Texts();
    EXPECT_TRUE(TextShown(mark_, 28, "ВОЗВРАТ НА КАРТУ    ЖДИТЕ...")) << Shown();
    EXPECT_FALSE(PageShown(mark_, 6)) << "no order before the refund; " << Shown();
    // The card now carries only the 3 l filled; the host's refund is paid.
    EXPECT_EQ(DebitedToday(), 3000);
    ASSERT_TRUE(Until([&] { return HostRefundMl(orderId_) == 0; })) << boxes.Texts();

    // Once more: nothing is owed, so the card goes on to an order.
    PresentTheCardAgain();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Until([&] { return PageShown(mark_, 6); })) << Shown();
    EXPECT_FALSE(TextShown(mark_, 28, "ВОЗВРАТ ВЫПОЛНЕН")) << Shown();
    EXPECT_EQ(DebitedToday(), 3000);
}

class VimoStationSilentRefund : public VimoStation {
protected:
    VimoStationSilentRefund() { silentRefund_ = true; }
};

// With SilentRefund the next order goes ahead, and its debit first pays
// the host's refund back on the card.
TEST_F(VimoStationSilentRefund, TheNextDebitAppliesTheRefundAndClosesTheHostsRefund)
{
    RegisterTheIssuerAndFinishAnOrderShort();
    if (HasFatalFailure()) return;
    PresentTheCardAgain();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(TypeOn(6, "2"));
    EXPECT_EQ(DebitedToday(), 10000) << "nothing paid before the debit";
    EXPECT_EQ(HostRefundMl(orderId_), 7000);
    ASSERT_TRUE(TypeOn(10, "5"));
    ASSERT_TRUE(Until([&] { return PageShown(mark_, 16); })) << Shown() << "\n" << boxes.Texts();
    EXPECT_FALSE(TextShown(0, 28, "ВОЗВРАТ ВЫПОЛНЕН")) << "no refund stage; " << Shown();
    // 10 l debited, 7 l of it given back, then 5 l debited.
    EXPECT_EQ(DebitedToday(), 8000);
    ASSERT_TRUE(Until([&] { return HostRefundMl(orderId_) == 0; })) << boxes.Texts();
}

// The Vimo terminal nr_demo_devices runs on COM29, worked as the demo
// station's notes tell: "vimo operator", "vimo pin" and "vimo remove"
// register the issuer, "vimo client", "vimo type 2" and "vimo type 10"
// order ten litres on pump 2, and the card's purse carries the debit of the
// fuelling the demo pump finishes short.
class VimoOnDemoDevices : public VimoStation {
protected:
    VimoOnDemoDevices() : VimoStation(true) {}
    void Say(const std::string& line)
    {
        std::string answer;
        EXPECT_TRUE(demo_->Control(line, answer)) << line << ": " << answer;
    }
    void LayOperatorCard() override { Say("vimo operator"); }
    void LayClientCard() override { Say("vimo client"); }
    void TakeCardOff() override { Say("vimo remove"); }
    void Key(const std::string& text, bool secured) override
    {
        Say(secured && text == std::to_string(demo_devices::kDemoVimoOperatorPin) ? "vimo pin" : "vimo type " + text);
    }
    void KeyTaken() override {}
};

TEST_F(VimoOnDemoDevices, TheDemoTerminalsControlLinesRegisterTheIssuerAndPayAFuellingByTheClientCard)
{
    static_assert(demo_devices::kDemoVimoOperatorPin == kOperatorKey && demo_devices::kDemoVimoClientKey == kClientKey,
                  "the demo cards are the test's own");
    RegisterTheIssuerAndFinishAnOrderShort();
}

}  // namespace
}  // namespace station
