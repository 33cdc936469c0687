// The office link over a modem: checking and initialising the modem with
// AT commands, recognising a call by its carrier, dialling the office (five
// attempts), and hanging up. It works on a serial port (or a TAPI line,
// which is one) and reads the modem lines through the port, so tests drive
// them through the serial layer's modem-line seam.
//
// Opening the modem (OpenModemPort) is the start's work, on the main
// thread: the port object by the modem's kind (a modem line by name for
// type 5), CTS flow control except on a null-modem cable, then RTS and DTR
// raised for DsrRiseTime to see whether the modem is switched on and ready.
// The driver buffers of 32768 bytes each way are the kernel's own on Linux
// (a tty keeps its buffers; there is nothing to size).
//
// A network link's dial-up is the office link thread's (TRasManager over
// the configured dial-up commands).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace core {

class TComPort;

struct TModemSettings {
    int type = 1;  // 1 external, 3 null-modem cable, 4 internal, 5 a modem line (TAPI)
    std::string phone;       // ControlCenterPhone
    std::string initString;  // ModemInitString, parts separated by "|"
    bool dontCheckCTS = false, dontCheckDSR = false;
    std::string lineName;        // TapiModemName: the modem line of type 5
    std::int32_t dsrRiseTimeMs = 250;  // the DsrRiseTime switch
};

// The port object of the modem's kind: a modem line (TTapiComPort) for
// type 5, a serial port otherwise.
std::unique_ptr<TComPort> MakeModemPort(const TModemSettings& settings);
// Sets the port up and opens it (the line by its name, the serial port by
// its number from 1), then, except on a null-modem cable, checks the modem
// with RTS and DTR raised for dsrRiseTimeMs: "Модем не готов" when it is on
// without CTS, "Модем не отвечает" when it is off (each in an error box,
// caption "Ошибка"); the lines are dropped again. False when a box was
// shown. A failure to open drops the lines, closes the port and raises.
// sleep: the wait (absent: the thread sleeps).
bool OpenModemPort(TComPort& port, const TModemSettings& settings, std::int32_t comPort, std::int32_t speed,
                   const std::function<void(int ms)>& sleep = {});
// The DsrRiseTime switch: its milliseconds, 250 when absent or no number.
std::int32_t DsrRiseTimeSwitch();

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
