// Modem lines by name. The office link may reach the office through a
// modem; there is no telephony service to hand us a connected data call, so
// a modem line is a name in the workstation's modem-line table mapped to a
// serial device, and this port drives the modem itself with AT commands:
//
//   OpenByName --> device open, DTR up, init string answered OK  (command mode)
//   Dial(number) / Answer() --> CONNECT and DCD up                (data mode)
//   HangUp --> DTR dropped until DCD falls, then raised again     (command mode)
//   Close --> hang-up when connected, DTR down, device closed
//
// The block protocol then runs over the port unchanged. The table is
// HKLM "Software\Nirtek Systems\ModemLines", one subkey a line, named as
// the office-link settings name the modem: string "Device" (the device
// path), string "Init" (default "ATZ"), integers "BaudRate" (default
// 115200) and "ConnectTimeout" (ms to wait for the call, default 60000).
//
// What a reader must know before changing this:
//  1. Names match exactly, case included, as the settings store them.
//  2. Command-mode replies are read one byte at a time, so the data the far
//     end sends right behind its CONNECT stays in the port for the link.
//  3. The number to dial comes from settings that travel with the office
//     link's configuration: only dial-string characters are sent, so a
//     number cannot carry a command of its own (";", CR, "+++").
//  4. A lost connection is not reopened: the call is gone. A call on the
//     port after the device failed raises 258 instead.
//  5. "Connected" means CONNECT was answered and DCD is up; the owner of a
//     transfer checks CarrierLost from its termination check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/channels/com_port.h"
#include "core/channels/hayes_reply.h"

namespace core {

struct TModemLineSettings {
    std::string name;
    std::string device;
    std::string initString = "ATZ";
    std::int32_t baudRate = 115200;
    std::int32_t connectTimeoutMs = 60000;
};

// The names in the modem-line table, for the configuration's device list.
std::vector<std::string> ModemLineNames();
// The line of exactly this name; false when there is none or it names no
// device.
bool FindModemLine(std::string_view name, TModemLineSettings& settings);
// Writes (or replaces) a line; false when the table cannot be written.
bool SetModemLine(const TModemLineSettings& settings);
// The number holds only what a dial string may (digits, "*#+,", the dial
// modifiers "PTW!@", spaces, "-", "(" and ")") and is not empty.
bool IsValidDialString(std::string_view number);

class TTapiComPort : public TComPort {
public:
    using TComPort::TComPort;
    ~TTapiComPort() override;

    std::string DriverName() const override;
    bool IsTapiLine() const override { return true; }
    // "tapi:" and the line name.
    std::string Endpoint() const override;
    void Close() override;
    void EnsureOpened() override;
    int CreateHandle(std::int32_t comNumber) override;

    // Opens the line of that name and puts the modem in command mode:
    // 259 "устройство не найдено: <name>" for a name not in the table
    // (before the device is touched), 259 for a device that cannot be
    // opened, 259 "не удалось создать соединение" when the modem does not
    // answer its init string with OK (the port is closed again).
    void OpenByName(const std::string& name);
    // Dials and waits for the call: 259 "не удалось создать соединение"
    // on any other outcome or no outcome in time (LastReply tells which);
    // the line stays open in command mode.
    void Dial(const std::string& number);
    // Waits up to waitMs for RING, answers and waits for the call as Dial.
    void Answer(std::int32_t waitMs);
    // Ends the call; nothing when not connected.
    void HangUp();

    bool Connected() const { return connected_; }
    // Connected, and the modem no longer reports the carrier.
    bool CarrierLost();
    THayesReply LastReply() const { return lastReply_; }
    const std::string& LineName() const { return settings_.name; }
    // Shortens the modem's command time-out (tests of a silent modem).
    void SetCommandTimeout(std::int32_t ms) { commandTimeoutMs_ = ms; }
    void SetConnectTimeout(std::int32_t ms) { settings_.connectTimeoutMs = ms; }
    // The wait for DCD to fall after DTR and the escape sequence's guard
    // time are the modem's own (2 s, 1.1 s); tests of a modem that ignores
    // DTR shorten them.
    void SetHangUpTimingForTests(std::int32_t dtrDropMs, std::int32_t guardMs)
    {
        dtrDropMs_ = dtrDropMs;
        guardMs_ = guardMs;
    }

private:
    void SendCommand(const std::string& command);
    // Reads replies until one that matches wanted (or any call outcome when
    // outcome is set) or the time runs out; None on time-out.
    THayesReply WaitReply(std::int32_t timeoutMs, bool (*wanted)(THayesReply));
    void WaitForCall();
    [[noreturn]] void FailConnection();

    TModemLineSettings settings_;
    THayesReplyReader reader_;
    THayesReply lastReply_ = THayesReply::None;
    std::int32_t commandTimeoutMs_ = 5000;
    std::int32_t dtrDropMs_ = 2000;
    std::int32_t guardMs_ = 1100;
    bool connected_ = false;
};

}  // namespace core
