// The local store's way to the main computer's shop storage. A store that
// runs as a client of the station's main computer has its ware operations
// (the postings of its documents) and its ware descriptions (the wares of
// an imported transfer) carried out there, over the station link client of
// skladar_link.h; this adapter gives the document storage and the transfer
// import that one road.
//
// A failure on the line reaches the caller as a refused operation with the
// link's text, so the document's storage refuses the posting with its own
// message and changes nothing locally. An answer lost after the main
// computer performed the operation cannot be told from one never sent: the
// document's stored state (which the main computer wrote in the same
// transaction as the stock) is then ahead of the one in memory, and a
// second posting is refused by the storage as already done.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "data/tradedocs/import/transfer_import.h"
#include "data/tradedocs/storage/para_docs.h"

namespace warehouse {

class TSkladarNetworkClient;

inline constexpr char kNoLinkToMainComputer[] = "Нет связи с главным компьютером";

class TMainComputerWareRoute final : public data::IWareOpRoute, public data::IWareSyncClient {
public:
    // client: the connected client at the moment of a request (none: the
    // request is refused); by default the unit's one client. reconnect:
    // makes a lost link anew before a request (true when connected then);
    // by default the unit's ReconnectToMainComputer.
    explicit TMainComputerWareRoute(std::function<std::shared_ptr<TSkladarNetworkClient>()> client = {},
                                    std::function<bool(std::string& failure)> reconnect = {});

    data::TWareOpResult PerformWareOp(const data::TWareOp& op) override;
    data::TWareOpResult SyncWare(const data::TWareDesc& desc) override;

private:
    template <class Request>
    data::TWareOpResult Send(Request request);

    std::function<std::shared_ptr<TSkladarNetworkClient>()> client_;
    std::function<bool(std::string& failure)> reconnect_;
};

// A local store's start: the document storage's ware operations go to the
// main computer from now on. Unregister gives them back to the local shop
// storage.
void RegisterMainComputerWareRoute();
void UnregisterMainComputerWareRoute();
// The route as the transfer import takes it; nullptr while none is
// registered (the wares are then written locally).
data::IWareSyncClient* MainComputerWareSync();

}  // namespace warehouse
