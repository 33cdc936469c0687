// The workstation's card reader manager started over a card driver manager
// whose terminals the test has set, as the workstation starts it; the test
// then waits for the first terminal to be announced (Started). However the
// test ends, the manager is shut down and the driver manager let go, so a
// failed assertion leaves nothing running into the next test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "devices/terminals/card_driver_manager.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/ui_publisher.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/card_reader_wrapper.h"
#include "station/cards/tests/card_test_doubles.h"

namespace station::testing {

class TStartedCardManager {
public:
    TStartedCardManager(rtl::UiDispatcher& dispatcher, terminals::TCardReaderDriverManager& drivers,
                        const std::string& dbFolder, const std::string& hostFolder)
        : dispatcher_(dispatcher)
    {
        terminals::SetCardDriverManager(&drivers);
        sub_ = dispatcher.Publisher().Subscribe(kMsgCardTerminalAdded, [this](const rtl::UiMessage&) { ++added_; });
        manager_ = std::make_unique<TCardReaderManager>(dispatcher);
        TCardManagerStart start;
        start.dbFolder = dbFolder;
        start.hostFolder = hostFolder;
        start.relayId = 1;
        manager_->Init(&log_, start);
        started_ = dispatcher.WaitUntil([this] { return added_ >= 1; }, 20000);
    }
    ~TStartedCardManager()
    {
        manager_->Shutdown();
        manager_.reset();
        dispatcher_.Publisher().Unsubscribe(sub_);
        dispatcher_.ProcessPending();
        terminals::SetCardDriverManager(nullptr);
    }
    TStartedCardManager(const TStartedCardManager&) = delete;
    TStartedCardManager& operator=(const TStartedCardManager&) = delete;

    bool Started() const { return started_; }
    TCardReaderManager& Manager() { return *manager_; }

private:
    rtl::UiDispatcher& dispatcher_;
    InfoShopLog log_;
    std::unique_ptr<TCardReaderManager> manager_;
    rtl::UiPublisher::SubscriptionId sub_{};
    int added_ = 0;
    bool started_ = false;
};

}  // namespace station::testing
