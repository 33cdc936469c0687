// The card terminals of the demo station hear of every office session: the
// station's services load the scripted card driver from the station's
// "drivers" folder for a CardTerms row, the office link of the main
// computer is started as the workstation starts it, and a test office
// calls in. The driver sees the session begin, end and fail, with the
// session's number, peer and user folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "core/office/office_keys.h"
#include "core/office/exchange_files.h"
#include "core/office/tests/test_office.h"
#include "devices/terminals/tests/card_driver/test_card_control.h"
#include "platform/os/tests/build_paths.h"
#include "station/app/office_link_host.h"
#include "station/app/tests/services_test_support.h"
#include "station/cards/card_reader_manager.h"

namespace station {
namespace {

constexpr std::int32_t kIslandTerm = 4;

struct SessionStillClock : IComputerClock {
    rtl::TDateTime Now() override { return rtl::TDateTime(46000.5); }
    void Set(rtl::TDateTime) override {}
};

class OfficeLinkCards : public testing::ServicesFixture {
protected:
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        // The driver library as an installer leaves it in the drivers folder;
        // the test's control opens that copy, so it reaches the very library
        // the card manager loads.
        const std::filesystem::path drivers = station.StationFolder + "drivers";
        std::filesystem::create_directories(drivers);
        ::chmod(drivers.c_str(), 0755);
        std::filesystem::copy_file(nr_testing::BuildPath("NR_TEST_CARD_DRIVER"), drivers / "libtest_card_driver.so",
                                   std::filesystem::copy_options::overwrite_existing);
        driver = std::make_unique<terminals::testing::TestCardDriver>(
            (drivers / "libtest_card_driver.so").c_str());
        driver->Script("HandleLinkSessionEvent", 0);
        c.Exec("INSERT INTO CardTerms (TermID, TermName, UserTermName, FuelCardSupport, FuelPaymentName, FuelPaymentID, "
               "FuelLnrSupport, MoneyCardSupport, MoneyLnrSupport, CashCardSupport, CashCardDscSupport, EcrSection, "
               "WSID, Flags, TurnedOn) VALUES (?, 'TestCardDriver', 'Остров', 1, 'Топливная карта', 5, 0, 0, 0, 0, "
               "0, 1, 0, 0, 1)",
               {rtl::Variant(kIslandTerm)});
    }
    void SetUp() override
    {
        ServicesFixture::SetUp();
        ASSERT_TRUE(dispatcher.WaitUntil([&] { return services->Cards().IsTermReady(kIslandTerm); }, 20000))
            << "the card manager did not start the terminal: " << driver->Calls() << boxes.Texts();
    }
    void TearDown() override
    {
        host.reset();
        ServicesFixture::TearDown();
        driver.reset();
    }
    // The office link as the main computer starts it, listening on loopback.
    void StartLink()
    {
        TOfficeLinkHostOptions options;
        options.installDir = station.StationFolder;
        core::TOfficeKeyStore(options.installDir).SetKey(5, office.pub);
        options.dataDir = station.StationFolder;
        options.link.bindAddress = "127.0.0.1";
        options.link.listenPort = 0;
        options.clock = &clock;
        options.warn = [](const std::string&, const std::string&) {};
        host = std::make_unique<TOfficeLinkHost>(*data, services->EventLog(), options);
        host->Start();
    }
    // The driver's notes of the session events, served until count came.
    std::vector<std::string> SessionEvents(std::size_t count)
    {
        std::vector<std::string> events;
        const auto read = [&] {
            events.clear();
            const std::string calls = driver->Calls();
            for (std::size_t at = calls.find("HandleLinkSessionEvent("); at != std::string::npos;
                 at = calls.find("HandleLinkSessionEvent(", at + 1))
                events.push_back(calls.substr(at + 23, calls.find(')', at) - at - 23));
            return events.size() >= count;
        };
        EXPECT_TRUE(dispatcher.WaitUntil(read, 30000)) << driver->Calls();
        return events;
    }
    std::string Block(int state, int session) const
    {
        return "size=" + std::to_string(sizeof(NrLinkSessionEvent)) + "," + std::to_string(state) + "," +
               std::to_string(session) + ",0," + host->Folders().UserInboundDirName() + "," +
               host->Folders().UserOutboundDirName();
    }
    // One call of the office, run beside the dispatcher the station serves.
    void Call(const std::function<void()>& talk)
    {
        auto call = std::async(std::launch::async, talk);
        ASSERT_TRUE(dispatcher.WaitUntil(
            [&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000));
        call.get();
    }

    std::unique_ptr<terminals::testing::TestCardDriver> driver;
    core::testing::TestOffice office;
    SessionStillClock clock;
    std::unique_ptr<TOfficeLinkHost> host;
};

TEST_F(OfficeLinkCards, TheTerminalHearsASessionBeginAndEnd)
{
    StartLink();
    EXPECT_TRUE(SessionEvents(0).empty()) << "no session, no event";
    Call([&] {
        office.Connect(host->ListenPort());
        office.Establish(5);
        EXPECT_EQ(office.Transact(std::string(1, '\x0a')), "\x0a");  // Disconnect
        office.Close();
    });
    EXPECT_EQ(SessionEvents(2), (std::vector<std::string>{Block(NR_LINK_SESSION_BEGINS, 1),
                                                          Block(NR_LINK_SESSION_ENDED, 1)}));
}

TEST_F(OfficeLinkCards, AFailedSessionIsToldAsFailed)
{
    StartLink();
    // The office hangs up before its first request.
    Call([&] {
        office.Connect(host->ListenPort());
        office.Close();
    });
    EXPECT_EQ(SessionEvents(2), (std::vector<std::string>{Block(NR_LINK_SESSION_BEGINS, 1),
                                                          Block(NR_LINK_SESSION_FAILED, 1)}));
    // The next session counts on.
    Call([&] {
        office.Connect(host->ListenPort());
        office.Establish(5);
        EXPECT_EQ(office.Transact(std::string(1, '\x0a')), "\x0a");
        office.Close();
    });
    const std::vector<std::string> events = SessionEvents(4);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2], Block(NR_LINK_SESSION_BEGINS, 2));
    EXPECT_EQ(events[3], Block(NR_LINK_SESSION_ENDED, 2));
}

}  // namespace
}  // namespace station
