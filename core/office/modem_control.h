// The office link over a modem: checking and initialising the modem with
// AT commands, recognising a call by its carrier, dialling the office (five
// attempts), and hanging up. It works on a serial port (or a TAPI line,
// which is one) and reads the modem lines through the port, so tests drive
// them through the serial layer's modem-line seam.
//
// Windows dial-up does not exist here: the dial-up calls of a network link
// answer -1 as with a missing remote access library, and the TCP connect
// goes on (see TRasManager).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace core {

class TComPort;

struct TModemSettings {
    int type = 1;  // 1 external, 3 null-modem cable, 4 internal, 5 TAPI
    std::string phone;       // ControlCenterPhone
    std::string initString;  // ModemInitString, parts separated by "|"
    bool dontCheckCTS = false, dontCheckDSR = false;
};

class TModemControl {
public:
    TModemControl(TComPort& port, TModemSettings settings);

    // The pauses of the modem dialogue (ms); tests count them instead of waiting.
    void SetSleep(std::function<void(int ms)> sleep) { sleep_ = std::move(sleep); }

    bool CarrierDetected();
    bool ModemTurnedOn();
    // Sends one command (with "at" in front when it lacks it) and reads
    // the answer; true for "OK" or "0".
    bool SendModemCmd(const std::string& command, int timeoutMs);
    const std::string& LastAnswer() const { return lastAnswer_; }
    // Re-initialises the modem unless a call is on; true when the link is ready.
    bool InitModem();
    bool LinkReady() const { return linkReady_; }
    // Dials the office up to five times; waitCarrier(seconds) waits for the
    // carrier, session() runs the session over the call, stop() says the
    // thread ends or the user cancelled. True when a session succeeded.
    bool SendDataThroughModem(const std::function<bool(int seconds)>& waitCarrier,
                              const std::function<bool()>& session, const std::function<bool()>& stop);
    // Ends the call: "+++", "ATH", then DTR dropped while the carrier stays.
    void HangUp();

private:
    void Sleep(int ms);
    void WriteText(const std::string& text);
    std::string ReadGapped(int firstMs, int gapMs);
    void DropLines();

    TComPort& port_;
    TModemSettings settings_;
    std::function<void(int)> sleep_;
    std::string lastAnswer_;
    bool linkReady_ = false;
};

}  // namespace core
