// Modem lines by name over a serial device; the states and rules are at the
// top of tapi_com_port.h.
#include "core/channels/tapi_com_port.h"

#include <algorithm>

#include "core/base/time/monotime.h"
#include "core/channels/modem_connection.h"
#include "platform/os/last_error.h"
#include "platform/os/registry.h"
#include "platform/os/serial_port.h"

namespace core {

namespace {

// Runs calls over a modem on a serial device, addressed by a line name whose settings are kept in
// the registry. OpenByName looks up the line, opens its device and sends the init string; then
// Dial or Answer starts a call, and both end in WaitForCall, which marks the call connected only
// on CONNECT with carrier present. The modem's answers all pass through WaitReply, which feeds
// reader_ byte by byte until a wanted reply appears. HangUp ends the call but leaves the device
// open for the next one.
constexpr std::string_view kTableKey = "\\Software\\Nirtek Systems\\ModemLines";

// The key of one line below the table.
std::string LineKey(std::string_view name)
{
    std::string key(kTableKey);
    key += '\\';
    key += name;
    return key;
}
constexpr std::string_view kNotFound = "устройство не найдено: ";
constexpr std::string_view kNoConnection = "не удалось создать соединение";
constexpr std::int32_t kReadSliceMs = 50;

// Error counts as an answer too, so a modem that rejects a command ends the wait at once instead
// of using up the time-out. Callers that need success must still compare the reply with Ok.
bool IsOk(THayesReply r) { return r == THayesReply::Ok || r == THayesReply::Error; }
bool IsRing(THayesReply r) { return r == THayesReply::Ring; }

// The fallback covers only a missing value; an exception from the read passes to the caller, and
// FindModemLine then reports the line as not found. ReadInteger differs: it also falls back when
// the read raises.
std::string ReadString(os::TRegistry& reg, std::string_view name, std::string fallback)
{
    return reg.ValueExists(name) ? reg.ReadString(name) : std::move(fallback);
}

std::int32_t ReadInteger(os::TRegistry& reg, std::string_view name, std::int32_t fallback)
{
    try {
        return reg.ValueExists(name) ? reg.ReadInteger(name) : fallback;
    } catch (const os::ERegistryException&) {
        return fallback;
    }
}

}  // namespace

std::vector<std::string> ModemLineNames()
{
    os::TRegistry reg(os::RegRoot::LocalMachine);
    if (!reg.OpenKeyReadOnly(kTableKey))
        return {};
    return reg.GetKeyNames();
}

bool FindModemLine(std::string_view name, TModemLineSettings& settings)
{
    // The store matches key names ignoring case; the settings name a line
    // exactly.
    const std::vector<std::string> names = ModemLineNames();
    if (name.empty() || std::find(names.begin(), names.end(), name) == names.end())
        return false;
    os::TRegistry reg(os::RegRoot::LocalMachine);
    if (!reg.OpenKeyReadOnly(LineKey(name))) return false;
    // Starts with the defaults of the structure, which serve as fallbacks for absent values. The
    // caller's settings are replaced only at the end, so a failed search leaves them as they were.
    TModemLineSettings found;
    found.name = std::string(name);
    try {
        found.device = ReadString(reg, "Device", {});
        found.initString = ReadString(reg, "Init", found.initString);
    } catch (const os::ERegistryException&) {
        return false;
    }
    found.baudRate = ReadInteger(reg, "BaudRate", found.baudRate);
    found.connectTimeoutMs = ReadInteger(reg, "ConnectTimeout", found.connectTimeoutMs);
    if (found.device.empty())
        return false;
    settings = std::move(found);
    return true;
}

bool SetModemLine(const TModemLineSettings& settings)
{
    // Without a name the key would have no line part below the table.
    if (settings.name.empty())
        return false;
    os::TRegistry reg(os::RegRoot::LocalMachine);
    try {
        if (!reg.OpenKey(LineKey(settings.name), true)) return false;
        reg.WriteString("Device", settings.device);
        reg.WriteString("Init", settings.initString);
        reg.WriteInteger("BaudRate", settings.baudRate);
        reg.WriteInteger("ConnectTimeout", settings.connectTimeoutMs);
    } catch (const os::ERegistryException&) {
        return false;
    }
    return true;
}

// Keeps out characters that would change the command itself: a carriage return would end ATD early
// and turn the rest into a second command, and a semicolon would send the modem back to command
// mode after dialling. "0,123-45" passes.
bool IsValidDialString(std::string_view number)
{
    if (number.empty())
        return false;
    constexpr std::string_view kAllowed = "0123456789*#+,PTW!@ptw -()";
    return std::all_of(number.begin(), number.end(),
                       [&](char c) { return kAllowed.find(c) != std::string_view::npos; });
}

TTapiComPort::~TTapiComPort()
{
    TTapiComPort::Close();
}

std::string TTapiComPort::DriverName() const
{
    return "Драйвер модемной линии";
}

std::string TTapiComPort::Endpoint() const
{
    return "tapi:" + settings_.name;
}

// The device comes from settings_, not from the number, which is merely recorded; settings_ must
// therefore be filled before the port is opened.
int TTapiComPort::CreateHandle(std::int32_t comNumber)
{
    SetComNumber(comNumber);
    if (IsOpened())
        FreeHandle();
    return os::SerialOpen(settings_.device);
}

void TTapiComPort::EnsureOpened()
{
    if (!IsOpened())
        RaiseException(kChErrNotOpened);
}

void TTapiComPort::Close()
{
    if (IsOpened()) {
        try {
            HangUp();
        } catch (const std::exception&) {
            // Closing the device ends the call in any case.
        }
        ClrDTR();
    }
    // Cleared after HangUp, which does nothing once the mark is gone.
    connected_ = false;
    TComPort::Close();
}

void TTapiComPort::OpenByName(const std::string& name)
{
    Close();
    TModemLineSettings found;
    if (!FindModemLine(name, found)) {
        os::SetLastError(0);
        RaiseException(kChErrOpen, std::string(kNotFound) + name, nullptr);
    }
    settings_ = std::move(found);
    SetBaudRate(settings_.baudRate);
    SetEnableDtrControl(true);
    Open(0);
    SetDTR();
    // Drops a half-read line of an earlier session, which would otherwise be joined to the first
    // answer.
    reader_.Reset();
    lastReply_ = THayesReply::None;
    MdmLog(1, "modem line " + settings_.name + " on " + settings_.device);
    SendCommand(settings_.initString);
    if (WaitReply(commandTimeoutMs_, IsOk) != THayesReply::Ok) {
        // Closed before raising, so that a modem that answers with an error or not at all does not
        // keep the device occupied.
        Close();
        FailConnection();
    }
}

void TTapiComPort::Dial(const std::string& number)
{
    EnsureOpened();
    if (connected_)
        return;
    if (!IsValidDialString(number)) {
        MdmLog(1, "modem line " + settings_.name + ": refused dial string");
        FailConnection();
    }
    SendCommand("ATD" + number);
    WaitForCall();
}

// The two waits are separate: up to waitMs for the ring, then up to the line's own connect
// time-out for the call. A waitMs of 0 or less fails without reading anything.
void TTapiComPort::Answer(std::int32_t waitMs)
{
    EnsureOpened();
    if (connected_)
        return;
    if (WaitReply(waitMs, IsRing) != THayesReply::Ring)
        FailConnection();
    SendCommand("ATA");
    WaitForCall();
}

void TTapiComPort::WaitForCall()
{
    const THayesReply reply = WaitReply(settings_.connectTimeoutMs, IsCallOutcome);
    if (reply != THayesReply::Connect) {
        MdmLog(1, "modem line " + settings_.name + ": " +
                      (reply == THayesReply::None ? std::string("no answer in time") : reader_.Text()));
        if (reply == THayesReply::None) {
            // A modem still dialling goes back to command mode on any byte.
            SendCommand("");
        }
        FailConnection();
    }
    if (!IsDCD()) {
        MdmLog(1, "modem line " + settings_.name + ": CONNECT without carrier");
        // Set just for the next line, since HangUp returns at once when no call is marked; it
        // clears the mark again.
        connected_ = true;
        HangUp();
        FailConnection();
    }
    connected_ = true;
    MdmLog(1, "modem line " + settings_.name + ": " + reader_.Text());
}

void TTapiComPort::HangUp()
{
    if (!connected_ || !IsOpened())
        return;
    // Cleared first, so that if a later step raises, the call is not still marked as connected.
    connected_ = false;
    ClrDTR();
    // Dropping DTR normally makes the modem end the call; the loop looks for the loss of carrier
    // every 20 ms and stops early once it is seen. DTR is then raised again for the next call.
    const std::int64_t until = monotime::Millis() + dtrDropMs_;
    while (IsDCD() && monotime::Millis() < until)
        Pause(20);
    SetDTR();
    if (IsDCD()) {
        // A modem set to ignore DTR: the escape sequence, with its guard
        // time of silence on either side, and ATH.
        Pause(guardMs_);
        // Written directly, because SendCommand would add a carriage return and break the silence
        // that must follow the escape sequence.
        WriteBuffer("+++", 3, -1);
        Pause(guardMs_);
        SendCommand("ATH0");
        WaitReply(commandTimeoutMs_, IsOk);
    }
    MdmLog(1, "modem line " + settings_.name + ": hung up");
}

// Only reports the loss and leaves connected_ set, so a HangUp afterwards still does its work.
bool TTapiComPort::CarrierLost()
{
    return connected_ && !IsDCD();
}

void TTapiComPort::SendCommand(const std::string& command)
{
    const std::string line = command + "\r";
    WriteBuffer(line.data(), static_cast<std::int32_t>(line.size()), -1);
}

// The time-out covers the whole wait and does not restart when an unwanted reply is skipped. With
// 120 ms allowed and a silent line, the reads wait about 50, 50 and 20 ms, and then None is
// returned; lastReply_ keeps the latest reply even if it was not wanted.
THayesReply TTapiComPort::WaitReply(std::int32_t timeoutMs, bool (*wanted)(THayesReply))
{
    const std::int64_t until = monotime::Millis() + std::max(timeoutMs, 0);
    for (;;) {
        const std::int64_t left = until - monotime::Millis();
        if (left <= 0)
            return THayesReply::None;
        std::uint8_t byte = 0;
        // One byte at a time: what follows CONNECT is the link's (rule 2).
        if (Read(&byte, 1, static_cast<std::int32_t>(std::min<std::int64_t>(left, kReadSliceMs))) != 1)
            continue;
        if (!reader_.Feed(byte))
            continue;
        lastReply_ = reader_.Reply();
        if (ModemLogLevel() >= 2)
            MdmLog(2, "modem line " + settings_.name + " < " + reader_.Text());
        if (wanted(lastReply_))
            return lastReply_;
    }
}

void TTapiComPort::FailConnection()
{
    // The modem's answer, not a system call, failed: no OS error in the text.
    os::SetLastError(0);
    RaiseException(kChErrOpen, kNoConnection, nullptr);
}

}  // namespace core
