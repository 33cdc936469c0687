// CCNET bill validator driver; see ccnet_driver.h.
#include "devices/station/cash/ccnet_driver.h"

#include <thread>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "core/channels/com_port.h"
#include "core/drivers/parameters_string.h"
#include "devices/station/cash/ccnet_frame.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace devices {

namespace {

// Talks to the validator in requests and answers: Send writes one frame, Exchange also reads and
// decodes the reply. Make builds the object, fills the denominations and applies the parameters;
// Initialize then opens the port, which the other commands need. Poll hands the state byte to
// HandleState, which sets the error, reset and cash box flags and posts events. Enabling
// acceptance builds its bit masks from the denominations. Failures leave as exceptions, after
// which the acceptor thread starts again with Initialize.
constexpr std::int32_t kAnswerTimeoutMs = 400;
constexpr std::int64_t kHangMs = 5000;
constexpr std::uint8_t kStackedState = 0x81;

struct DenominationRow {
    std::int32_t value;
    std::uint8_t billType;
};
// The row number is the denomination index and also the N of the "bsN" parameter, so row 6 makes
// bs6 control the 200 note. Reordering rows would make existing parameters switch other notes. The
// second number is the bill type the validator reports for a stacked note.
constexpr DenominationRow kDenominations[8] = {{10, 2},  {50, 3},   {100, 4}, {500, 5},
                                               {1000, 6}, {5000, 7}, {200, 12}, {2000, 13}};

// Clips at the end of the data, so a short answer gives a shorter or empty text instead of reading
// past it. A field of blanks alone gives an empty string.
std::string Trimmed(const std::vector<std::uint8_t>& data, std::size_t from, std::size_t count)
{
    std::string text;
    for (std::size_t i = from; i < from + count && i < data.size(); ++i) text += static_cast<char>(data[i]);
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool ParseInt(const std::string& text, std::int32_t& value)
{
    try {
        std::size_t used = 0;
        value = std::stoi(text, &used);
        // stoi stops at the first character that is not part of the number, so "2x" would pass as
        // 2 without this check. Empty and overflowing text makes stoi throw and ends as false too.
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

TCCNETBillAcceptorDriver::TCCNETBillAcceptorDriver(std::unique_ptr<core::TComPort> port, std::int32_t portNumber,
                                                   const std::string& params)
    : TBillAcceptorDriver(std::move(port), portNumber, params)
{
    const core::TParametersString parsed(params);
    baud_ = parsed.GetIntParam("baud", 9600);
    Port().SetBaudRate(baud_);
    Port().SetDataBits(8);
    Port().SetParity(core::kParityNone);
    Port().SetStopBits(core::kStopBitsOne);
}

TCCNETBillAcceptorDriver::~TCCNETBillAcceptorDriver() = default;

std::unique_ptr<TBillAcceptorDriver> TCCNETBillAcceptorDriver::Make(std::unique_ptr<core::TComPort> port,
                                                                    std::int32_t portNumber, const std::string& params)
{
    auto driver = std::make_unique<TCCNETBillAcceptorDriver>(std::move(port), portNumber, params);
    driver->CreateDenominations();
    // Must follow CreateDenominations, because it writes into the objects made there. A bad
    // parameter throws, and no driver is returned.
    driver->ApplyDenominationParams();
    return driver;
}

// Each note has its own "bsN" parameter. A missing one means enabled with high security; 0 or less
// turns the note off, 2 enables it with high security, and other positive values enable it
// without. So "bs6=0" refuses the 200 note, and "bs6=1" takes it at normal security.
void TCCNETBillAcceptorDriver::ApplyDenominationParams()
{
    const core::TParametersString parsed(Params());
    for (std::int32_t i = 0; i < 8; ++i) {
        // The cast relies on CreateDenomination making this type for every index.
        auto& d = static_cast<TCCNETBillDenomination&>(Denomination(i));
        const std::string key = "bs" + std::to_string(i);
        if (!parsed.HasParam(key)) {
            d.Enable();
            d.HighSecurity = true;
            continue;
        }
        std::int32_t value = 0;
        if (!ParseInt(parsed.GetParam(key), value))
            throw rtl::Exception("Неверное значение параметра " + key + ": " + parsed.GetParam(key));
        d.Enable(value > 0);
        d.HighSecurity = value == 2;
    }
}

std::unique_ptr<TBillDenomination> TCCNETBillAcceptorDriver::CreateDenomination(std::int32_t index)
{
    if (index < 0 || index > 7) throw rtl::Exception("Неверный индекс купюры");
    return std::make_unique<TCCNETBillDenomination>(kDenominations[index].value, kDenominations[index].billType);
}

void TCCNETBillAcceptorDriver::GetDescription(std::string& text)
{
    text = "Bill acceptor, protocol: CCNET; Model name: " + model_ + "; Device number: " + serialNumber_ + ";";
}

void TCCNETBillAcceptorDriver::Log(int level, const std::string& text) const
{
    if (core::WillLog(level)) core::Log(level, "CCNETBillAcceptor", text);
}

void TCCNETBillAcceptorDriver::Delay(std::int32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TCCNETBillAcceptorDriver::Send(std::uint8_t command, const std::vector<std::uint8_t>& data)
{
    const std::vector<std::uint8_t> frame = EncodeCcnetRequest(command, data);
    // Purging the output right after an ACK could drop the ACK before it
    // is on the line, and the validator would keep the note unconfirmed.
    if (ackSent_) Port().ClearInputBuffer();
    else Port().PurgeComm();
    // Remembers just the latest command: the Send right after an ACK clears the input alone, and
    // the one after that purges the port fully again.
    ackSent_ = command == kCcnetAck;
    const auto count = static_cast<std::int32_t>(frame.size());
    if (Port().Write(frame.data(), count, -1) != count)
        throw rtl::Exception("Не удалось записать команду в порт до конца");
}

// Returns the decoded data, whose first byte the callers read as the state or result. Throws when
// fewer than 6 bytes arrive in time or the frame does not decode.
std::vector<std::uint8_t> TCCNETBillAcceptorDriver::Exchange(std::uint8_t command, const std::vector<std::uint8_t>& data)
{
    Send(command, data);
    std::uint8_t answer[kCcnetMaxFrame];
    std::int32_t received = 0;
    // One deadline covers the whole answer, so a reply arriving in pieces gets no fresh 400 ms for
    // each piece.
    const std::int64_t deadline = core::monotime::AfterMillis(kAnswerTimeoutMs);
    while (received < std::int32_t(kCcnetMaxFrame)) {
        std::int32_t want = std::int32_t(kCcnetMaxFrame) - received;
        // The third byte holds the length of the whole frame. With 7 there, the first read asks
        // for 3 bytes and the next for the remaining 4. A length below 6 cannot be a full frame,
        // so reading then goes on until the buffer is full or the time is up.
        if (received >= 3 && answer[2] >= 6) {
            if (received >= answer[2]) break;
            want = answer[2] - received;
        } else if (received < 3) {
            want = 3 - received;
        }
        const std::int32_t left = core::monotime::MillisRemainsInt(deadline);
        if (left <= 0) break;
        const std::int32_t n = Port().Read(answer + received, want, left);
        if (n <= 0) break;
        received += n;
    }
    if (received < 6) throw rtl::Exception("Неполный ответ");
    std::vector<std::uint8_t> out;
    if (DecodeCcnetAnswer(answer, std::size_t(received), out) != TCcnetDecode::Ok) {
        try {
            Send(kCcnetNak);
        } catch (const std::exception&) {
            // The NAK is a courtesy; the bad answer is what the caller hears.
        }
        throw rtl::Exception("Неверный CRC ответа");
    }
    return out;
}

// Strict check: the first byte must be 0x00. An empty answer gives false, while a missing or
// damaged one throws out of Exchange, so callers handle both.
bool TCCNETBillAcceptorDriver::CommandOk(std::uint8_t command, const std::vector<std::uint8_t>& data)
{
    const std::vector<std::uint8_t> answer = Exchange(command, data);
    return !answer.empty() && answer[0] == 0x00;
}

// Clears the bytes first because the bits are added with OR. MaskByte picks the byte for a
// denomination and TypeMask the bit in it.
void TCCNETBillAcceptorDriver::EnabledBitmap(std::uint8_t (&bitmap)[3])
{
    bitmap[0] = bitmap[1] = bitmap[2] = 0;
    for (std::int32_t i = 0; i < 8; ++i) {
        auto& d = static_cast<TCCNETBillDenomination&>(Denomination(i));
        if (d.Enabled) d.MaskByte(bitmap) |= d.TypeMask();
    }
}

void TCCNETBillAcceptorDriver::SecurityBitmap(std::uint8_t (&bitmap)[3])
{
    bitmap[0] = bitmap[1] = bitmap[2] = 0;
    for (std::int32_t i = 0; i < 8; ++i) {
        auto& d = static_cast<TCCNETBillDenomination&>(Denomination(i));
        // A disabled note gets no bit even when its HighSecurity is set, so this mask is always a
        // subset of the enabled one.
        if (d.Enabled && d.HighSecurity) d.MaskByte(bitmap) |= d.TypeMask();
    }
}

void TCCNETBillAcceptorDriver::Initialize()
{
    std::string description;
    GetDescription(description);
    Log(2, "Initializing " + description);
    Log(2, rtl::Format("Opening port %d with baud rate %d...", {PortNumber(), baud_}));
    try {
        Port().Open(PortNumber());
    } catch (const std::exception&) {
        Log(1, rtl::Format("Failed to open port %d with baud rate %d", {PortNumber() + 1, baud_}));
        throw;
    }
    try {
        const std::vector<std::uint8_t> id = Exchange(kCcnetIdentification);
        // The fields sit at fixed places: bytes 0 to 14 are the model, 15 to 26 the device number.
        model_ = Trimmed(id, 0, 15);
        serialNumber_ = Trimmed(id, 15, 12);
    } catch (const std::exception&) {
        Log(1, "Failed to request model name and device number");
        Port().Close();
        throw rtl::Exception("Купюроприемник не отвечает");
    }
    try {
        Exchange(kCcnetReset);
    } catch (const std::exception&) {
        // The reset's answer is not checked: the disabling below tells.
    }
    // Ready is set only after the validator has confirmed that acceptance is off; a throw here
    // skips it.
    DisableAcceptance();
    Ready = true;
}

void TCCNETBillAcceptorDriver::Finalize()
{
    Log(2, "Finalizing...");
    try {
        DisableAcceptance();
    } catch (const std::exception&) {
        // The port is closed and Ready cleared on this path as well; the caller still gets the
        // exception.
        Port().Close();
        Ready = false;
        throw;
    }
    Port().Close();
    Ready = false;
}

// Sends the enabled notes, then the high security ones; each command must be confirmed. The base
// method runs last, so it is not reached when either fails.
void TCCNETBillAcceptorDriver::EnableAcceptance()
{
    std::uint8_t enabled[3], security[3];
    EnabledBitmap(enabled);
    SecurityBitmap(security);
    bool ok = false;
    try {
        ok = CommandOk(kCcnetEnableBillTypes, {enabled[0], enabled[1], enabled[2], 0, 0, 0});
    } catch (const std::exception& e) {
        Log(1, e.what());
    }
    if (!ok) {
        Log(1, "Failed to enable bill types for bill acceptor");
        throw rtl::Exception("Failed to enable bill types for bill acceptor");
    }
    // Cleared again, or an exception in the second command would pass as success on the strength
    // of the first.
    ok = false;
    try {
        ok = CommandOk(kCcnetSetSecurity, {security[0], security[1], security[2]});
    } catch (const std::exception& e) {
        Log(1, e.what());
    }
    if (!ok) {
        Log(1, "Failed to set security for bill acceptor");
        throw rtl::Exception("Failed to set security for bill acceptor");
    }
    TBillAcceptorDriver::EnableAcceptance();
}

void TCCNETBillAcceptorDriver::DisableAcceptance()
{
    bool ok = false;
    try {
        // The validator may answer this poll with a note it stacked just
        // now; it is money in the cash box, so it is acknowledged and
        // counted like any poll's, never dropped with the answer.
        const std::vector<std::uint8_t> state = Exchange(kCcnetPoll);
        // A one-byte answer is passed on as type 0, which no denomination has. TakeStackedNote
        // then throws, the disabling command is not sent, and the call ends as a failed disabling.
        if (!state.empty() && state[0] == kStackedState) TakeStackedNote(state.size() > 1 ? state[1] : 0);
        const std::vector<std::uint8_t> answer = Exchange(kCcnetEnableBillTypes, {0, 0, 0, 0, 0, 0});
        // Looser than CommandOk: every non-empty answer that does not start with 0xFF counts as
        // success, not just 0x00.
        ok = !answer.empty() && answer[0] != 0xFF;
    } catch (const std::exception& e) {
        Log(1, e.what());
    }
    if (!ok) {
        Log(1, "Failed to disable bill acceptor");
        throw rtl::Exception("Failed to disable bill acceptor");
    }
    TBillAcceptorDriver::DisableAcceptance();
}

void TCCNETBillAcceptorDriver::Reset()
{
    Log(2, "Resetting bill acceptor...");
    bool ok = false;
    try {
        ok = CommandOk(kCcnetReset);
    } catch (const std::exception& e) {
        Log(1, e.what());
    }
    if (!ok) {
        Log(1, "Failed to reset bill acceptor");
        throw rtl::Exception("Failed to reset bill acceptor");
    }
    Log(2, "Bill acceptor reseted");
    // Both flags are cleared only after the validator confirms, so a failed reset leaves the
    // request standing.
    NeedsReset = false;
    ErrorActive = false;
}

void TCCNETBillAcceptorDriver::Poll(bool accepting)
{
    try {
        std::vector<std::uint8_t> answer;
        try {
            answer = Exchange(kCcnetPoll);
        } catch (const std::exception&) {
            Log(1, "Failed to poll bill acceptor");
            throw rtl::Exception("Failed to poll bill acceptor");
        }
        // Read before HandleState, which may change it: an error first seen in this poll does not
        // count for the hang check below, while one that this poll clears still does.
        const bool wasError = ErrorActive;
        // An empty answer becomes state 0, which HandleState reports as an unknown state.
        const std::uint8_t state = answer.empty() ? 0 : answer[0];
        const std::uint8_t subCode = answer.size() > 1 ? answer[1] : 0;
        HandleState(state, subCode, accepting);
        if (wasError && core::monotime::MillisSince(LastStateStamp()) > kHangMs) {
            ReportState("Купюроприемник не отвечает более " + std::to_string(kHangMs) + " миллисекунд", 2, 0, 0);
            NeedsReset = true;
        }
    } catch (const std::exception& e) {
        Log(1, e.what());
        throw;
    }
}

void TCCNETBillAcceptorDriver::TakeStackedNote(std::uint8_t billType)
{
    ErrorActive = false;
    SetCassetteState(false);
    std::int32_t value = -1;
    // Looks through all denominations, enabled or not, since the note is already in the cash box.
    // Type 12 gives 200; a type outside the table, such as 9, leaves -1 and throws before anything
    // is acknowledged or posted.
    for (std::int32_t i = 0; i < 8; ++i) {
        auto& d = static_cast<TCCNETBillDenomination&>(Denomination(i));
        if (d.BillType() == billType) value = d.Value();
    }
    if (value < 0) throw rtl::Exception("Неверный номер купюры");
    Log(1, "Купюроприемник принял купюру номиналом " + std::to_string(value) + " рублей");
    // Send is used because no reply to the ACK is read. It comes before the event: if the write
    // fails it throws, and the note is not announced as taken.
    Send(kCcnetAck);
    PostEvent(std::make_shared<TBillStackedEvent>(value));
}

// Maps one state byte to flags and events. Every state listed here except 0x42 is taken as proof
// that the cash box is in place. SetCassetteState can be called on every poll, as it posts only
// when the box state changes.
void TCCNETBillAcceptorDriver::HandleState(std::uint8_t state, std::uint8_t subCode, bool accepting)
{
    auto fault = [&](const std::string& text, std::uint8_t kind) {
        ErrorActive = true;
        SetCassetteState(false);
        ReportState(text, kind, state, subCode);
    };
    switch (state) {
    case kStackedState:
        TakeStackedNote(subCode);
        return;
    // States without a fault: the first of them after an error ends that error.
    case 0x10: case 0x13: case 0x14: case 0x15: case 0x17: case 0x18: case 0x1A: case 0x46: case 0x80:
    case 0x82: case 0x19:
        ErrorActive = false;
        SetCassetteState(false);
        return;
    case 0x11:
    case 0x12:
        ErrorActive = false;
        SetCassetteState(false);
        ReportState("Включение питания с купюрой в приемнике или ящике", bskPowerUpWithBill, state, 0);
        // The error flag stays off here; the request alone makes the acceptor thread reset the
        // device.
        NeedsReset = true;
        return;
    case 0x1B:
        ErrorActive = false;
        SetCassetteState(false);
        // The validator names its pause in tenths of a second, so a subcode of 5 waits 500 ms. The
        // wait blocks the polling thread.
        Delay(subCode * 100);
        return;
    case 0x1C: {
        const TCcnetStateText t = CcnetRejectionText(subCode);
        fault(t.text, t.kind);
        return;
    }
    case 0x41:
        ErrorActive = true;
        SetCassetteState(false);
        ReportState("Денежный ящик полон", bskCashBoxFull, state, 0);
        return;
    case 0x42:
        SetCassetteState(true);
        // The removal is recorded either way, but it is an error only while notes are being
        // accepted. With acceptance off, ErrorActive keeps its former value.
        if (accepting) {
            ErrorActive = true;
            ReportState("Обнаружено отсутствие денежного ящика", bskCashBoxMissing, state, 0);
        }
        return;
    case 0x43:
    case 0x44:
        ErrorActive = true;
        SetCassetteState(false);
        ReportState("Произошло замятие купюры", bskJammed, state, 0);
        return;
    case 0x45:
        ErrorActive = true;
        SetCassetteState(false);
        ReportState("Обнаружена попытка мошенничества с купюроприемником со стороны пользователя", bskCheated, state,
                    0);
        return;
    case 0x47: {
        const TCcnetStateText t = CcnetFailureText(subCode);
        fault(t.text, t.kind);
        return;
    }
    default:
        // An unknown state proves nothing about the device, so the error flag and the box state
        // stay as they were.
        ReportState(CcnetUnknownText(state), bskUnknown, state, subCode);
        return;
    }
}

}  // namespace devices
