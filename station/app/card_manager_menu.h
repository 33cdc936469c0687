// The card-reader manager as the card terminal submenu reaches it
// (ICardTerminalMenu): the ready terminals with what their drivers offer,
// and the commands this workstation can run on them without windows of
// their own yet: open and close the terminal's shift and the collection,
// each confirmed by the operator and queued as a card operation; the data
// module settles its result (TData::HandleCardOperationResult).
//
// The commands that need their own windows (card and device information,
// purse credits, refunds, pending operations, price setting, the driver's
// service and entries) are not offered until those windows exist.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "platform/rtl/ui_publisher.h"
#include "station/app/card_terminal_menu.h"

namespace db {
class IDeskConnection;
}
namespace rtl {
class UiDispatcher;
}

namespace station {

class TCardReaderManager;

struct TCardMenuHooks {
    // Large confirmation "Подтвердите".
    std::function<bool(const std::string& question)> confirm;
    // Error box "Ошибка".
    std::function<void(const std::string& text)> error;
    std::function<bool()> shiftOpen;
};

class TCardManagerMenu final : public ICardTerminalMenu {
public:
    TCardManagerMenu(TCardReaderManager& manager, db::IDeskConnection& db, std::int32_t wsId,
                     rtl::UiDispatcher& dispatcher, TCardMenuHooks hooks);
    ~TCardManagerMenu() override;
    TCardManagerMenu(const TCardManagerMenu&) = delete;
    TCardManagerMenu& operator=(const TCardManagerMenu&) = delete;

    std::vector<TCardTerminalInfo> Terminals() override;
    void Run(const TCardCommand& command) override;

    // Transactions queued here whose result has not come back.
    std::size_t Pending() const { return pending_.size(); }

private:
    TCardReaderManager& manager_;
    db::IDeskConnection& db_;
    std::int32_t wsId_;
    rtl::UiDispatcher& dispatcher_;
    TCardMenuHooks hooks_;
    std::set<std::int32_t> pending_;
    rtl::UiPublisher::SubscriptionId results_ = 0;
};

}  // namespace station
