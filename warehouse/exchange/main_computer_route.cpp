#include "warehouse/exchange/main_computer_route.h"

#include "warehouse/exchange/skladar_link.h"

namespace warehouse {

namespace {

TMainComputerWareRoute* registered = nullptr;

data::TWareOpResult Refused(const std::string& text)
{
    data::TWareOpResult result;
    result.ok = false;
    result.errorText = text;
    return result;
}

}  // namespace

TMainComputerWareRoute::TMainComputerWareRoute(std::function<std::shared_ptr<TSkladarNetworkClient>()> client,
                                               std::function<bool(std::string& failure)> reconnect)
    : client_(client ? std::move(client) : std::function<std::shared_ptr<TSkladarNetworkClient>()>(NetworkClient)),
      reconnect_(reconnect ? std::move(reconnect)
                           : std::function<bool(std::string&)>([](std::string& failure) {
                                 return ReconnectToMainComputer(failure);
                             }))
{
}

template <class Request>
data::TWareOpResult TMainComputerWareRoute::Send(Request request)
{
    // Held for the request: a connection made anew in the background
    // replaces the unit's client, never one in use.
    std::shared_ptr<TSkladarNetworkClient> client = client_();
    // A link found lost before the request is sent (the main computer's
    // program restarted) is made anew first: the request never went out,
    // so sending it now cannot perform it twice.
    if ((!client || !client->Usable()) && reconnect_) {
        std::string failure;
        if (!reconnect_(failure))
            return Refused(failure.empty() ? std::string(kNoLinkToMainComputer)
                                           : std::string(kNoLinkToMainComputer) + ": " + failure);
        client = client_();
    }
    if (!client) return Refused(kNoLinkToMainComputer);
    try {
        return request(*client);
    } catch (const std::exception& e) {
        return Refused(std::string(kNoLinkToMainComputer) + ": " + e.what());
    }
}

data::TWareOpResult TMainComputerWareRoute::PerformWareOp(const data::TWareOp& op)
{
    return Send([&op](TSkladarNetworkClient& client) { return client.PerformWareOp(op); });
}

data::TWareOpResult TMainComputerWareRoute::SyncWare(const data::TWareDesc& desc)
{
    return Send([&desc](TSkladarNetworkClient& client) { return client.SyncWare(desc); });
}

void RegisterMainComputerWareRoute()
{
    static TMainComputerWareRoute route;
    registered = &route;
    data::SetWareOpRoute(&route);
}

void UnregisterMainComputerWareRoute()
{
    if (registered && data::WareOpRoute() == registered) data::SetWareOpRoute(nullptr);
    registered = nullptr;
}

data::IWareSyncClient* MainComputerWareSync() { return registered; }

}  // namespace warehouse
