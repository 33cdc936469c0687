// Price display drivers: the own modules' five positions, the TKC-2 lines,
// and the QR code display's text lines.
#include "devices/station/prices/price_display_driver.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/serial/port_address.h"

namespace devices {
namespace {

// Turns price items into frames for two kinds of price display, and texts into lines for a QR
// display. Both ShowPrices methods hold the output lock and the port's access lock for the whole
// series, reuse one request frame, and send the clock first unless a TKC-2 has "ndt". Clock and
// prices go through retrying sends built on Exchange. The own modules get a frame for each of
// their five positions, blank ones included; the TKC-2 gets one only for items in state 2 or 7.
// The parameter text sets grouping, waits and error handling.
constexpr const char* kLogTag = "PD";
constexpr std::int32_t kNoAnswerChannel = serial::kFrameErrNoEcho;

void LogLine(int level, const std::string& text)
{
    if (core::WillLog(level)) core::Log(level, kLogTag, text);
}

// One decimal digit in each half of the byte: 29 becomes 0x29. Hundreds are dropped.
std::uint8_t Bcd(int value)
{
    return static_cast<std::uint8_t>(((value / 10) % 10) << 4 | (value % 10));
}

// Both the channel's and the frame reader's "no answer".
bool IsNoAnswer(const core::EDriverError& e)
{
    // True lets SendClock and the TKC-2 Send try again, up to their third attempt; with another
    // code they give up at once.
    return e.ErrorCode() == kNoAnswerChannel || e.ErrorCode() == core::kDrvErrNoAnswer;
}

char32_t Upper(char32_t c)
{
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c >= U'а' && c <= U'я') return c - 0x20;
    if (c == U'ё') return U'Ё';
    return c;
}

// The port's access lock, released on every way out.
class TPortAccess {
public:
    explicit TPortAccess(core::TComPort& port) : port_(port) { port_.AcquireAccess(false); }
    ~TPortAccess() { port_.ReleaseAccess(); }
    TPortAccess(const TPortAccess&) = delete;
    TPortAccess& operator=(const TPortAccess&) = delete;

private:
    core::TComPort& port_;
};

// The digit group (module or line) that shows item k: the first group j
// whose "n<j>" names k, else k itself. The configurator's price display
// editor writes "n<group>:<position>", and both display kinds read it so.
std::int32_t GroupOfItem(const serial::TParametersString& params, int k)
{
    // The default -1 never equals an item number, so a missing entry cannot match. To swap two
    // items both need an entry: with "n1:3;n3:1" item 3 goes to group 1 and item 1 to group 3,
    // while item 2 stays on 2.
    for (int j = 1; j <= 10; ++j)
        if (params.GetIntParam("n" + std::to_string(j), -1) == k)
            return j;
    return k;
}

}  // namespace

// Accepts either letter case through Upper. A character without an entry shows as blank, so a new
// word in BuildPosition needs each of its letters here.
std::uint8_t SegmentCode(char32_t c)
{
    switch (Upper(c)) {
    case U'0': return 0xFC;
    case U'1': return 0x60;
    case U'2': return 0xDA;
    case U'3': return 0xF2;
    case U'4': return 0x66;
    case U'5': return 0xB6;
    case U'6': return 0xBE;
    case U'7': return 0xE0;
    case U'8': return 0xFE;
    case U'9': return 0xF6;
    case U'П': return 0xEC;
    case U'Е': return 0x9E;
    case U'Р': return 0xCE;
    case U'-': return 0x02;
    case U'Н': return 0x6E;
    case U'С': return 0x9C;
    case U'У': return 0x76;
    default: return 0x00;
    }
}

// The price 49.99 sent to module 1 of address 1 reads "01: <<01,7 01 34 39 2D 39 39 00": address,
// direction, command, length, then the data in hex.
std::string PriceDisplayFrameLog(const serial::TNirtFrame& frame, bool sent)
{
    char head[32];
    std::snprintf(head, sizeof head, "%.2X: %s%.2X,%d", frame.GetAddress(), sent ? "<<" : ">>", frame.GetCommand(),
                  frame.GetDataLength());
    std::string line = head;
    // The length may come from a received frame, so it is held between 0 and the frame's capacity
    // before it bounds the loop.
    const std::int32_t n = std::max(0, std::min<std::int32_t>(frame.GetDataLength(), serial::kMaxFrameLength));
    for (std::int32_t i = 0; i < n; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, " %.2X", frame.GetDataByteAt(i));
        line += b;
    }
    return line;
}

// ---- Base ----

TPriceDisplayDriver::TPriceDisplayDriver(std::int32_t address, std::unique_ptr<core::TComPort> port,
                                         std::string params)
    : address_(address), port_(std::move(port)), params_(std::move(params))
{
}

TPriceDisplayDriver::~TPriceDisplayDriver() = default;

void TPriceDisplayDriver::Open(std::int32_t portNumber)
{
    if (!port_) RaiseException(258, "COM-порт не открыт.");
    port_->Open(portNumber);
}

// Takes the output lock, so it waits for a running ShowPrices instead of pulling the port from
// under it. Afterwards Open and ShowPrices raise error 258.
void TPriceDisplayDriver::Close()
{
    std::lock_guard<std::mutex> guard(outputLock_);
    port_.reset();
}

std::tm TPriceDisplayDriver::Now() const
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

void TPriceDisplayDriver::Delay(std::int32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Hour, minute, day and month go as BCD, the year only as its remainder by 4. Noon on 29 December
// 2026 gives 12 00 29 12 02 00 00 in hex; tm_mon counts from 0, hence the 1 added.
void TPriceDisplayDriver::FillClock(serial::TNirtFrame& frame) const
{
    const std::tm now = Now();
    frame.SetCommand(3);
    frame.SetDataLength(7);
    frame.SetDataByteAt(0, Bcd(now.tm_hour));
    frame.SetDataByteAt(1, Bcd(now.tm_min));
    frame.SetDataByteAt(2, Bcd(now.tm_mday));
    frame.SetDataByteAt(3, Bcd(now.tm_mon + 1));
    frame.SetDataByteAt(4, Bcd((now.tm_year + 1900) % 4));
    frame.SetDataByteAt(5, 0);
    frame.SetDataByteAt(6, 0);
}

void TPriceDisplayDriver::Exchange(serial::TNirtFrame& request, serial::TNirtFrame& answer, std::int32_t timeout)
{
    // Asked once, so the frame texts are built only when they will be logged. If the exchange
    // throws, the log holds the sent line without an answer line.
    const bool logFrames = core::WillLog(core::kLogLevelExtraLog);
    if (logFrames) {
        request.SetCRC();
        LogLine(core::kLogLevelExtraLog, PriceDisplayFrameLog(request, true));
    }
    serial::SendFrameAndReceive(*port_, request, answer, timeout);
    if (logFrames) LogLine(core::kLogLevelExtraLog, PriceDisplayFrameLog(answer, false));
}

// ---- Own modules ----

TNrPriceDisplayDriver::TNrPriceDisplayDriver(std::int32_t address, std::unique_ptr<core::TComPort> port,
                                             std::string params)
    : TPriceDisplayDriver(address, std::move(port), std::move(params))
{
    ignoreAnswerErrors_ = params_.HasParam("ia");
    for (int k = 1; k <= 10; ++k) modules_[k - 1] = GroupOfItem(params_, k);
}

void TNrPriceDisplayDriver::Open(std::int32_t portNumber)
{
    if (!port_) RaiseException(258, "COM-порт не открыт.");
    port_->SetBaudRate(9600);
    // The channel number is read from the port here, so it has to be set before Open; "nm" turns
    // the mirror off even on channel 1.
    port_->SetHasMirror(!params_.HasParam("nm") && port_->GetChannelNumber() == 1);
    port_->Open(portNumber);
}

std::string TNrPriceDisplayDriver::PriceText(double price, int decimals)
{
    // Zero, negative and sub-kopeck prices show as five dashes rather than as a number.
    if (price < 0.009) return "-----";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, price);
    std::string s = text;
    const auto dot = s.find('.');
    if (dot != std::string::npos && dot > 0) s[dot] = '-';
    return s;
}

std::string TNrPriceDisplayDriver::NumberText(std::int32_t number)
{
    return std::to_string(number);
}

// Command 1 carries five characters and command 7 five segment codes; byte 0 names the module in
// both. An absent item, or one in state 0, still yields a frame, a blank one, so that an earlier
// price does not stay lit.
TNrPriceDisplayDriver::TPositionFrame TNrPriceDisplayDriver::BuildPosition(std::int32_t position,
                                                                           std::int32_t module,
                                                                           const PriceDisplayItem* item,
                                                                           int decimals)
{
    TPositionFrame f;
    auto segments = [&f](std::u32string_view text) {
        f.command = 7;
        for (int i = 0; i < 5; ++i)
            f.data[1 + i] = SegmentCode(i < static_cast<int>(text.size()) ? text[i] : U' ');
    };
    if (item == nullptr || item->state == 0 || module == 0) {
        f.data[0] = static_cast<std::uint8_t>(position + 1);
        segments(U"     ");
        return f;
    }
    f.data[0] = static_cast<std::uint8_t>(module);
    switch (item->state) {
    case 2:
    case 5: {
        std::string text = item->state == 2 ? PriceText(item->price, decimals) : NumberText(item->number);
        // Five characters are copied below, so shorter text must be filled up first: 9.99 becomes
        // "9-99" and then "09-99", and number 7 becomes "00007".
        if (text.size() < 5) text.insert(0, 5 - text.size(), '0');
        f.command = 1;
        for (int i = 0; i < 5; ++i) f.data[1 + i] = static_cast<std::uint8_t>(text[i]);
        break;
    }
    case 1:
        f.command = 1;
        for (int i = 0; i < 5; ++i) f.data[1 + i] = 0x20;
        break;
    case 3: {
        std::string digits = std::to_string(item->number);
        // Two digits are left for the number after the three letters: 7 shows as 07, and 123 as
        // 23.
        if (digits.size() < 2) digits.insert(0, 1, '0');
        digits = digits.substr(digits.size() - 2);
        std::u32string text = U"ПРР";
        text += static_cast<char32_t>(digits[0]);
        text += static_cast<char32_t>(digits[1]);
        segments(text);
        f.data[6] = 3;
        break;
    }
    case 4: segments(U"ПЕРЕР"); break;
    case 6: segments(U"ПЕРЕС"); break;
    default: segments(U"     "); break;
    }
    return f;
}

// A failed clock is logged and reported as false, never thrown for a driver error, so ShowPrices
// goes on to the prices without it.
bool TNrPriceDisplayDriver::SendClock(TMyFrame& request, TMyFrame& answer)
{
    for (int attempt = 1; attempt <= 3; ++attempt) {
        try {
            Exchange(request, answer, answerTimeoutMs_);
            Delay(100);
            return true;
        } catch (const core::EDriverError& e) {
            LogLine(core::kLogLevelLog, rtl::Format("rc %d, %s", {attempt, std::string(e.what())}));
            if (!IsNoAnswer(e)) return false;
        }
    }
    return false;
}

// Unlike SendClock, retries after any driver error, with 100 ms after each failure. The third
// failure is rethrown and ends ShowPrices, leaving the later positions unsent; with "ia" it
// returns false and the next position gets its turn.
bool TNrPriceDisplayDriver::SendPosition(TMyFrame& request, TMyFrame& answer)
{
    for (int attempt = 1;; ++attempt) {
        try {
            Exchange(request, answer, answerTimeoutMs_);
            Delay(50);
            return true;
        } catch (const core::EDriverError& e) {
            LogLine(core::kLogLevelLog, rtl::Format("rc %d, %s", {attempt, std::string(e.what())}));
            Delay(100);
            if (attempt >= 3) {
                if (ignoreAnswerErrors_) return false;
                throw;
            }
        }
    }
}

void TNrPriceDisplayDriver::ShowPrices(const PriceDisplayItems& items, std::int32_t highest)
{
    // The mutex is taken before the port access, and the port is checked in between, since Close
    // may have dropped it. On the way out the access is released first.
    std::lock_guard<std::mutex> output(outputLock_);
    if (!port_) RaiseException(258, "COM-порт не открыт.");
    TPortAccess access(*port_);
    const int decimals = core::ucy::CurrencyDecimals();
    TMyFrame request;
    TMyFrame answer;
    request.SetAddress(static_cast<std::uint8_t>(address_));
    request.SetDataLength(7);

    LogLine(core::kLogLevelLog, "collision");
    const std::uint8_t clearing[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    port_->Write(clearing, 8, -1);

    LogLine(core::kLogLevelLog, "set time");
    FillClock(request);
    SendClock(request, answer);

    // highest is an index and counts as included. With one item and highest 0, position 0 shows it
    // and the other four are sent as blanks.
    for (std::int32_t p = 0; p < 5; ++p) {
        const PriceDisplayItem* item =
            p <= highest && p < static_cast<std::int32_t>(items.size()) ? &items[p] : nullptr;
        const TPositionFrame f = BuildPosition(p, modules_[p], item, decimals);
        request.SetCommand(f.command);
        request.SetDataLength(7);
        for (int i = 0; i < 7; ++i) request.SetDataByteAt(i, f.data[i]);
        SendPosition(request, answer);
    }
}

// ---- TKC-2 ----

TTKC2PriceDisplayDriver::TTKC2PriceDisplayDriver(std::int32_t address, std::unique_ptr<core::TComPort> port,
                                                 std::string params)
    : TPriceDisplayDriver(address, std::move(port), std::move(params))
{
    for (int i = 1; i <= 10; ++i) {
        lines_[i - 1] = GroupOfItem(params_, i);
        stars_[i - 1] = params_.HasParam("*" + std::to_string(i));
    }
    noClock_ = params_.HasParam("ndt");
    raiseLineErrors_ = params_.HasParam("rle");
    answerTimeout_ = params_.GetIntParam("rt", 50);
}

void TTKC2PriceDisplayDriver::Open(std::int32_t portNumber)
{
    if (!port_) RaiseException(258, "COM-порт не открыт.");
    port_->SetBaudRate(9600);
    port_->SetDataBits(8);
    port_->SetParity(core::kParityNone);
    port_->SetStopBits(core::kStopBitsOne);
    // Comes after the defaults, so that a port setting in the parameter text has the last word,
    // and before Open.
    serial::SetComPortParamsStr(*port_, params_.Text, false);
    port_->Open(portNumber);
    Delay(300);
}

// With "rle" the first driver error goes straight to the caller, without a log line or a retry.
// Otherwise the result is just false, and ShowPrices carries on with the next line.
bool TTKC2PriceDisplayDriver::Send(TMyFrame& request, TMyFrame& answer)
{
    for (int attempt = 1; attempt <= 3; ++attempt) {
        try {
            Exchange(request, answer, answerTimeout_);
            Delay(50);
            return true;
        } catch (const core::EDriverError& e) {
            if (raiseLineErrors_) throw;
            LogLine(core::kLogLevelLog, rtl::Format("rc %d, %s", {attempt, std::string(e.what())}));
            if (!IsNoAnswer(e)) return false;
        }
    }
    return false;
}

void TTKC2PriceDisplayDriver::ShowPrices(const PriceDisplayItems& items, std::int32_t highest)
{
    std::lock_guard<std::mutex> output(outputLock_);
    if (!port_) RaiseException(258, "COM-порт не открыт.");
    TPortAccess access(*port_);
    TMyFrame request;
    TMyFrame answer;
    request.SetAddress(static_cast<std::uint8_t>(address_));
    if (!noClock_) {
        FillClock(request);
        Send(request, answer);
    }
    // Clamped to the last item; an empty list gives -1 and the loop sends nothing.
    const std::int32_t last = std::min<std::int32_t>(highest, static_cast<std::int32_t>(items.size()) - 1);
    for (std::int32_t p = 0; p <= last; ++p) {
        const PriceDisplayItem& item = items[p];
        if (item.state == 0) continue;
        const std::int32_t k = p + 1;
        if (k > 10) break;
        if (item.state != 2 && item.state != 7) continue;
        const std::int32_t line = LineOfItem(k);
        request.SetCommand(8);
        request.SetDataLength(9);
        request.SetDataByteAt(0, static_cast<std::uint8_t>(line));
        if (item.state == 2) {
            // The star is looked up by line, not by item, so moving an item with an "n" entry
            // changes which "*" entry applies to it.
            const bool star = Starred(line);
            request.SetDataByteAt(1, star ? 1 : 0);
            request.SetDataByteAt(2, item.fuelClass >= 1 ? static_cast<std::uint8_t>('0' + item.fuelClass % 10) : ' ');
            // Kopecks of the price, rounded as money is.
            const auto kopecks = static_cast<long long>(item.price * 100 + (item.price < 0 ? -0.5 : 0.5));
            char digits[32];
            // Padding to four digits gives the loop below enough to copy: 9.50 is 950 kopecks and
            // goes out as 0950.
            std::snprintf(digits, sizeof digits, "%.4lld", kopecks);
            for (int i = 0; i < 4; ++i) request.SetDataByteAt(3 + i, static_cast<std::uint8_t>(digits[i]));
            if (core::WillLog(core::kLogLevelLog))
                core::Log(core::kLogLevelLog, kLogTag,
                          rtl::Format("P%d/L%d -> %s%s", {k, line, std::string(digits, 4), std::string(star ? "*" : "")}));
        } else {
            request.SetDataByteAt(1, 0);
            request.SetDataByteAt(2, ' ');
            for (int i = 0; i < 4; ++i) request.SetDataByteAt(3 + i, '-');
        }
        request.SetDataByteAt(7, 2);
        request.SetDataByteAt(8, 0);
        Send(request, answer);
    }
}

// ---- QR code display ----

std::string QrDisplayTypeName(std::int32_t type)
{
    return type == kQrDisplayTelemetron ? "Telemetron" : "<Нет>";
}

// The port object lives only for this call, so each line opens the port anew and nothing holds it
// between lines.
void TTelemetronQrDisplayDriver::SendLine(const std::string& line)
{
    auto port = std::make_unique<core::TComPort>();
    port->SetBaudRate(2400);
    port->Open(portNumber_);
    port->Write(line.data(), static_cast<std::int32_t>(line.size()), -1);
}

void TTelemetronQrDisplayDriver::ShowQr(const std::string& text)
{
    SendLine("qr=" + text + "\r\n");
}

void TTelemetronQrDisplayDriver::Clear()
{
    SendLine("img=\r\n");
}

// Any other type gives null, which stands for no display, so callers must test the result before
// using it.
std::unique_ptr<TQrDisplayDriver> CreateQrDisplay(std::int32_t type, std::int32_t portNumber, std::string params)
{
    if (type == kQrDisplayTelemetron) return std::make_unique<TTelemetronQrDisplayDriver>(portNumber, std::move(params));
    return nullptr;
}

}  // namespace devices
