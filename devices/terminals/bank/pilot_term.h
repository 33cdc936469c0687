// The bank terminal driver: one TTermRecord per initialised terminal, kept
// in the terminal record's driver place. PilotInitTerm (the "pilot.dll" row
// of the built-in drivers) reads the terminal's "pilot<N>.ini", loads the
// bank library or the emulator through TPilotNTWrapper, starts the
// business-card bridge when the "DNB" section asks for it, and fills the
// record's entries: day close, card number and description, terminal
// information, last error, service menu and product discount.
//
// Every entry runs under one handler: an ETermError gives its code, any
// other failure -21; the text is kept for GetLastErrorDescription (the
// host's standard text when empty) and logged. Library results other than
// success become ETermError -6 with the library's text.
//
// Process-wide: the first terminal initialised is the primary one and the
// only one that closes the bank day; the PIN-pad message lines the library
// sends through the GUI callback; the rounding type of fuel doses.
//
// The emulator stays a deliberate choice ("ForceEMU" or the switch
// "sber_emul") but every start on it logs a warning: card payments made on
// it never reach a bank.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/terminals/bank/dnb_bridge.h"
#include "devices/terminals/bank/pcx_control.h"
#include "devices/terminals/bank/pilot_config.h"
#include "devices/terminals/bank/pilot_refund_data.h"
#include "devices/terminals/bank/pilot_wrapper.h"
#include "devices/terminals/base/term.h"
#include "devices/terminals/base/term_callback_client.h"
#include "devices/terminals/shared/plugin_host_db.h"
#include "platform/abi/card_terminal_abi.h"

namespace terminals {

struct TProductRecord {
    std::int32_t code = 0;
    std::string name;
    std::string unitName;
    std::string subUnitName;
    std::int32_t vat = 0;  // thousandths of a per cent
};

class TTermRecord {
public:
    TTermRecord(NrCardInterface* record);
    ~TTermRecord();
    TTermRecord(const TTermRecord&) = delete;
    TTermRecord& operator=(const TTermRecord&) = delete;

    NrCardInterface* record;
    bool emulator = false;
    std::unique_ptr<TRudTermCallbackClient> client;
    IPluginHostDatabase* hostDb = nullptr;
    bool loyalty = false;
    // The loyalty control while loyalty is on (pcx_client.h).
    std::unique_ptr<TPcxControl> pcx;
    std::unique_ptr<TPilotPcxConfig> config;
    std::unique_ptr<TPilotNTWrapper> wrapper;
    std::string termInfo, cardNumber, bonusCardNumber, cardInfo, cardInfoLines, checkLines, lastError;
    // The texts above as handed to the host (1251), each alive until the
    // next call that fills it.
    std::string hostCardNumber, hostCardInfo, hostCardInfoLines, hostTermInfo, hostBonusCardNumber, hostRefundBlob;
    TRefundData refundData;
    std::vector<TProductRecord> products;
    std::unique_ptr<TDnbBridge> bridge;
    // Business-card transactions of finished debits waiting for their
    // order's fiscal receipts, by host transaction id (CBOR, as in the
    // refund data).
    std::map<std::int32_t, std::string> orders;

    std::int32_t TermId() const { return record ? record->termId : 0; }
    void LoadProducts();
    std::int32_t FindProduct(std::int32_t code) const;
    void SetBridgeShift();
    void SetInterface();
    // "<terminal id>: <text>" under "SBP" at that level.
    void Log(int level, const std::string& text) const;
    // The common error exit of the entries: keeps and logs the text.
    std::int32_t HandleError(std::int32_t code, const std::string& text);
    // Prints a bank slip through the host by the slip settings.
    void PrintBankSlip(const std::string& text);
};

// Reads a card through the library: a result other than 0 and 4180 raises
// ETermError -6; isBankCard is false for 4180.
void ReadBankCard(TTermRecord& driver, bool& isBankCard, std::string& cardTail, std::string& hash);

// The driver's InitTerm: 0, -16 (settings or library not loaded) or -21.
std::int32_t PilotInitTerm(std::int32_t terminalId, NrCardInterface* record, const char* hostDirectory,
                           char* errorBuffer, std::int32_t errorBufferSize);
// The host's end of a terminal: a record a start that failed (-16) left
// in the interface, which no ShutDown frees, is freed here; after a run's
// ShutDown there is none.
void PilotFiniTerm(std::int32_t terminalId, NrCardInterface* record);
// "СБЕРКАРТ", version 2.025, capability flags 0xDA; -1 (filled).
std::int32_t PilotGetCardDriverInfo(std::int32_t size, NrCardDriverInfo* info);
// The terminal's settings file stays: -1 without touching it.
std::int32_t PilotRemoveTerm(std::int32_t terminalId, const char* hostDirectory);

// The GUI event callback handed to the library and the emulator.
extern "C" void PilotGuiCallback(std::int32_t kind, const char* text, std::int32_t value);
// Clears the PIN-pad lines (before and after each payment or refund).
void ClearGuiText();
// The terminal whose operation runs on this thread, for the GUI callback.
class TCurrentPilotOperation {
public:
    explicit TCurrentPilotOperation(TTermRecord& driver);
    ~TCurrentPilotOperation();

private:
    TTermRecord* previous_;
};

// The driver of a terminal record, or nullptr.
TTermRecord* PilotDriver(NrCardInterface* record);

// The common guard of the record's entries: clears the check lines, runs
// the work and turns a failure into its code (ETermError) or -21, keeping
// the text for GetLastErrorDescription.
template <class F>
std::int32_t RunPilotEntry(NrCardInterface* record, F work)
{
    TTermRecord* t = PilotDriver(record);
    if (!t) return -21;
    t->checkLines.clear();
    try {
        return work(*t);
    } catch (const ETermError& e) {
        return t->HandleError(e.ErrorCode, e.what());
    } catch (const std::exception& e) {
        return t->HandleError(-21, e.what());
    } catch (...) {
        return t->HandleError(-21, {});
    }
}

// The service form, installed by programs with windows; the menu entry
// queues it to the main thread.
using TBankServiceFormShower = std::function<void(TTermRecord&)>;
void SetBankServiceFormShower(TBankServiceFormShower shower);
void ShowServiceForm(NrCardInterface* record);

// Tests: forget the primary terminal and the PIN-pad lines.
void ResetPilotDriverState();

}  // namespace terminals
