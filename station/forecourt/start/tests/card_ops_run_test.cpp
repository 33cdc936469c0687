// The card-operations terminal's office item on the running station: it is
// offered only while the station's office link runs and may start a session
// to the office.
#include "station/forecourt/start/card_ops_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/os/tests/test_folder.h"
#include "station/app/office_link_host.h"
#include "station/app/tests/services_test_support.h"

namespace {

class CardOpsOffice : public station::testing::ServicesFixture {
protected:
    // The station's office link over TCP, calling out to serverHost when
    // one is given.
    std::unique_ptr<station::TOfficeLinkHost> StartedOffice(const std::string& serverHost)
    {
        station::TOfficeLinkHostOptions options;
        options.installDir = os::testing::FreshTestFolder("card_ops_office_install");
        options.dataDir = station.StationFolder;
        options.link.bindAddress = "127.0.0.1";
        options.link.listenPort = 0;
        options.link.serverHost = serverHost;
        options.warn = [](const std::string&, const std::string&) {};  // the built-in key is fine here
        auto office = std::make_unique<station::TOfficeLinkHost>(*data, services->EventLog(), options);
        office->Start();
        return office;
    }
};

TEST_F(CardOpsOffice, TheOfficeItemFollowsTheStationsOfficeLink)
{
    std::unique_ptr<station::TOfficeLinkHost> office;
    const station::TCardOpsStationHooks hooks = forecourt::CardOpsStationHooks(office, *timers);
    ASSERT_TRUE(hooks.officeLinkOffersExchange);
    ASSERT_TRUE(hooks.requestOfficeExchange);
    EXPECT_FALSE(hooks.officeLinkOffersExchange()) << "no office link: no item";
    hooks.requestOfficeExchange();  // nothing to ask, nothing breaks

    office = StartedOffice("");
    EXPECT_FALSE(hooks.officeLinkOffersExchange()) << "the link only waits for the office's calls";
    office->Stop();
    office.reset();

    office = StartedOffice("127.0.0.1");
    EXPECT_TRUE(hooks.officeLinkOffersExchange()) << "the link may call the office";
    office->Stop();
    office.reset();
}

}  // namespace
