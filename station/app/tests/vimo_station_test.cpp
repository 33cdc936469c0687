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

#include "devices/terminals/card_driver_manager.h"
#include "drivers/vimo/simulator/vimo_simulator.h"
#include "drivers/vimo/vimo_texts.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/build_paths.h"
#include "platform/rtl/codec.h"
#include "station/app/tests/services_test_support.h"
#include "station/cards/card_reader_manager.h"

namespace station {
namespace {

constexpr std::int32_t kVimoTerm = 12;
constexpr int kVimoCom = 46;  // zero-based: COM47

class VimoStation : public testing::ServicesFixture {
protected:
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        const std::filesystem::path lib = nr_testing::BuildPath("NR_VIMO_LIBRARY");
        const std::filesystem::path drivers = station.StationFolder + "data/drivers";
        std::filesystem::create_directories(drivers);
        ::chmod(drivers.c_str(), 0755);
        for (const char* name : {"libVimo.so", "libvimo_base.so"})
            std::filesystem::copy_file(lib.parent_path() / name, drivers / name,
                                       std::filesystem::copy_options::overwrite_existing);
        os::SetComPortDevicePath(kVimoCom + 1, sim.SlavePath());
        const std::string xml = "<Vimo><common><version>1</version><params/></common><terminals>"
                                "<terminal id=\"" + std::to_string(kVimoTerm) + "\"><Port>" +
                                std::to_string(kVimoCom + 1) +
                                "</Port><IP/><Channel>0</Channel><Address>1</Address>"
                                "<KeyMap><AvailPumps>1</AvailPumps></KeyMap></terminal></terminals></Vimo>";
        std::ofstream(station.StationFolder + "data/Vimo.xml", std::ios::binary) << xml;
        c.Exec("INSERT INTO CardTerms (TermID, TermName, UserTermName, FuelCardSupport, FuelPaymentName, FuelPaymentID, "
               "FuelLnrSupport, MoneyCardSupport, MoneyLnrSupport, CashCardSupport, CashCardDscSupport, EcrSection, "
               "WSID, Flags, TurnedOn) VALUES (?, ?, ?, 1, ?, ?, 0, 0, 0, 0, 0, 1, 0, 0, 1)",
               {rtl::Variant(kVimoTerm), rtl::Variant("Вимо-1"), rtl::Variant("Терминал у ТРК"),
                rtl::Variant("Карта Нирт"), rtl::Variant(6)});
    }
    void TearDown() override
    {
        if (services) ServicesFixture::TearDown();
        os::SetComPortDevicePath(kVimoCom + 1, "");
    }
    // Pages the simulated terminal was asked to show, in order.
    std::vector<int> Pages()
    {
        std::vector<int> out;
        for (const auto& r : sim.Requests())
            if (r.Command == vimo::kCmdMenu && r.Data.size() >= 2 && r.Data[0] == vimo::kMenuDisplayPage)
                out.push_back(r.Data[1]);
        return out;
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

    vimo::TVimoSimulator sim{1};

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
    EXPECT_EQ(term->driverPath, station.StationFolder + "data/drivers/libVimo.so");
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

}  // namespace
}  // namespace station
