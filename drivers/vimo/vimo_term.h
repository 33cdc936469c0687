// The terminal object the library keeps per terminal id: the host reaches
// it through the entries of its terminal record (TTerm turns each call into
// one request), and it owns the terminal's driver and driver thread between
// Start and ShutDown. It is also the driver's host: the five driver requests
// arrive through the callback object on the callback thread and become
// calls of the host table; fuelling point data, names and prices come from
// the host on the driver thread.
//
//   InitTerm -> TVimoTermClass (configuration, callback, card control)
//   Start    -> port (shared per line) + TVimoDriver + TVimoDriverThread
//   ShutDown -> thread joined (terminal on page 0), driver freed; the port
//               and the callback stay, a later Start builds a new driver
//
// What a reader must know before changing this:
//  1. Starts of all terminals are serialised by one lock; the opened ports
//     are shared by every terminal of the library under their own lock and
//     live until the library unloads.
//  2. Terminals on one line share one port object: the same channel and
//     either the same COM number without a network address or the same
//     network address. Two network terminals at different addresses never
//     share one, whatever COM number they carry.
//  3. The destructor joins the threads as ShutDown does: the host may free
//     the terminal (FiniTerm) or unload the library only after that.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/terminals/base/nr_term_callback_client.h"
#include "devices/terminals/base/term.h"
#include "drivers/vimo/nr_card_control.h"
#include "drivers/vimo/vimo_driver.h"
#include "drivers/vimo/vimo_term_config.h"

namespace core {
class TComPort;
}

namespace vimo {

// Version 1.44 and the capability flags: fuel cards, outdoor terminal, the
// maker's card reader.
constexpr std::uint32_t kVimoDriverVersion = 300;
constexpr std::int32_t kVimoDriverFlags = 0x1021;
constexpr std::int32_t kVimoNetworkPort = 3000;
// The node addresses a terminal may take (0 is for commands by UID, 255
// reaches every terminal on the line).
constexpr std::int32_t kMinNodeAddress = 1;
constexpr std::int32_t kMaxNodeAddress = 250;

// "Версия драйвера: 1.44".
std::string VimoVersionLine();

// The port of a line, opened once for every terminal on it. portIndex is
// the COM number counted from 0; a non-empty host text opens the network
// channel at that address instead. The host's port services carry the
// network and the second multiplexer's channels (above 3); a line of its
// own and the first multiplexer's channels the library opens itself, as it
// does everything without the services.
core::TComPort* FindOrCreatePort(std::int32_t portIndex, const std::string& host, std::int32_t channel,
                                 const NrPortServices* services);
// How many port objects the library holds (tests).
std::size_t OpenedPortCount();
// Closes and forgets them (tests; the library otherwise keeps them).
void CloseOpenedPorts();

class TVimoTermClass : public terminals::TTerm, public IVimoHost {
public:
    TVimoTermClass(NrCardInterface* pci, std::int32_t termId, std::unique_ptr<TVimoTermConfig> config,
                   const std::string& hostDir);
    ~TVimoTermClass() override;

    bool SupportsOperation(terminals::TTermOperation op) const override;
    bool SupportsCashCardTransaction(std::int32_t, std::int32_t) const override { return false; }

    // IVimoHost, called on the driver thread.
    bool GetFuelingPointInfo(std::int32_t pump, terminals::TFuelingPointInfo& info) override;
    std::string GetProductName(std::int32_t product) override;
    rtl::Currency GetProductPrice(std::int32_t product) override;
    bool QueryCardRefund(const std::string& cardNumber, std::uint32_t cardId, TVimoRefundCardParams& refund) override;
    void RefundPerformed(const TVimoRefundCardParams& refund, std::uint32_t cardId, const std::string& cardNumber,
                         std::int32_t accountNumber, std::int32_t clientCode, const std::string& receipt) override;

    const TVimoTermConfig& Config() const { return *config_; }
    bool Started() const { return driver_ != nullptr; }
    // The running driver (null while stopped); tests watch its stage.
    TVimoDriver* Driver() const { return driver_.get(); }
    // The port the running driver talks through.
    core::TComPort* Port() const { return port_; }
    // The driver's requests reach the host through it (tests hand it
    // requests as the callback thread does).
    TCustomVimoCallback& Callback() { return callback_; }
    // Joins the threads and frees the driver; nothing while stopped.
    void StopDriver();

protected:
    std::unique_ptr<terminals::TRudTermCallbackClient> CreateRudTermCallbackClient(NrCardInterface* pci) override;
    bool DoPerformRequest() override;
    // Logs the operation's failure, then answers it as the base does.
    void DoHandleException(const std::exception& e) override;

private:
    void StartDriver();
    std::string TermInfoText();
    terminals::TRudNrTermCallbackClient* Host() const;

    void OnOpenOrder(TVimoRequest& request);
    void OnOrderPayed(TVimoRequest& request);
    void OnOrderCancelled(TVimoRequest& request);
    void OnQueryCardStatus(TVimoRequest& request);
    void OnRefundPerformed(TVimoRequest& request);

    std::unique_ptr<TVimoTermConfig> config_;
    std::string hostDir_;
    TCustomVimoCallback callback_;
    std::unique_ptr<terminals::TRudNrTermCallbackClient> cardClient_;
    TNrCardControl cardControl_;
    std::unique_ptr<IVimoPendingRefunds> pendingRefunds_;
    core::TComPort* port_ = nullptr;
    std::unique_ptr<TVimoDriver> driver_;
    std::unique_ptr<TVimoDriverThread> thread_;
};

}  // namespace vimo
