// Bench frames; see the header.
#include "devices/pumps/drivers/bench/bench_frame.h"

#include "core/base/system/crash_trace.h"
#include "core/drivers/nirt_driver.h"
#include "platform/rtl/format.h"

namespace pumps::bench {

namespace {

bool Digits(const std::string& text, size_t from, size_t count, std::int64_t& value)
{
    if (text.size() < from + count) return false;
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::string BenchControl(int address, std::uint8_t control)
{
    std::string out;
    out += static_cast<char>(kSyn);
    out += static_cast<char>(kSyn);
    out += static_cast<char>(address + 0x20);
    out += static_cast<char>(control);
    return out;
}

std::string BenchSum(const std::string& stxToEtx)
{
    std::uint16_t s = 0;
    for (char c : stxToEtx) s = static_cast<std::uint16_t>(s + static_cast<std::uint8_t>(c));
    std::string out;
    out += static_cast<char>((s >> 8) & 0x7F);
    out += static_cast<char>(s & 0x7F);
    return out;
}

std::string BenchMessage(int address, const std::string& text)
{
    std::string body;
    body += static_cast<char>(kStx);
    body += text;
    body += static_cast<char>(kEtx);
    std::string out;
    out += static_cast<char>(kSyn);
    out += static_cast<char>(kSyn);
    out += static_cast<char>(address + 0x20);
    return out + body + BenchSum(body);
}

std::string BenchIdentAnswer(int address, bool pdex, const std::string& challenge)
{
    std::uint16_t k = static_cast<std::uint16_t>(address + 32);
    if (pdex) k &= 0xFF;
    std::uint16_t v = static_cast<std::uint16_t>(k + 1);
    std::string out;
    for (char c : challenge.substr(0, 8)) {
        v = static_cast<std::uint16_t>(v * static_cast<std::uint8_t>(c));
        v &= static_cast<std::uint16_t>(~0x80);
        if ((v & 0xFF) < 0x20) v = static_cast<std::uint16_t>(v + 0x20);
        out += static_cast<char>(v & 0xFF);
        v = static_cast<std::uint16_t>((v >> 8) + k);
    }
    return out;
}

TBenchReader::Step TBenchReader::Fail(std::string message, std::int32_t errorCode)
{
    error = std::move(message);
    code = errorCode;
    return Step::Failed;
}

TBenchReader::Step TBenchReader::Feed(std::uint8_t byte)
{
    switch (stage_) {
    case Stage::Sync:
        if (byte == kSyn) return Step::More;
        if (byte != static_cast<std::uint8_t>(address_ + 0x20))
            return Fail(rtl::Format("Неверный адрес: %.2x", {int(byte)}), kBenchErrBadData);
        stage_ = Stage::Control;
        return Step::More;
    case Stage::Control:
        switch (byte) {
        case kStx:
        case kSoh:
            body_ = std::string(1, static_cast<char>(byte));
            stage_ = Stage::Body;
            return Step::More;
        case kAck: kind = Kind::Ack; return Step::Done;
        case kNak: kind = Kind::Nak; return Step::Done;
        case kCan: kind = Kind::Can; return Step::Done;
        default: return Fail(rtl::Format("Вместо CC получен %.2x", {int(byte)}), kBenchErrBadData);
        }
    case Stage::Body:
        body_ += static_cast<char>(byte);
        if (byte == kEtx) {
            stage_ = Stage::Sum;
            return Step::More;
        }
        // A frame that never ends is noise, not a message to wait for.
        if (static_cast<int>(body_.size()) > kMaxText + 1) return Fail("Не получен ETX", kBenchErrNoAnswer);
        return Step::More;
    case Stage::Sum:
        sum_ += static_cast<char>(byte);
        if (sum_.size() < 2) return Step::More;
        if (sum_ == BenchSum(body_)) {
            kind = Kind::Text;
            text = body_.substr(1, body_.size() - 2);
        } else {
            kind = Kind::BadSum;
        }
        return Step::Done;
    }
    return Step::Failed;
}

bool BenchReadState(const std::string& text, TBenchState& out)
{
    std::int64_t state = 0;
    std::int64_t nozzle = 0;
    if (text.empty() || text[0] != 's' || !Digits(text, 3, 1, state) || !Digits(text, 4, 1, nozzle)) return false;
    out.state = static_cast<int>(state);
    out.nozzle = static_cast<int>(nozzle);
    return true;
}

bool BenchReadDelivery(const std::string& text, TBenchDelivery& out)
{
    std::int64_t field = 0;
    std::int64_t volume = 0;
    if (text.empty() || text[0] != 'd' || !Digits(text, 1, 3, field) || !Digits(text, 11, 6, volume)) return false;
    out.field = static_cast<int>(field);
    out.saleVolume = volume;
    return true;
}

bool BenchReadError(const std::string& text, int& out)
{
    std::int64_t code = 0;
    if (text.empty() || text[0] != 'e' || !Digits(text, 1, 2, code)) return false;
    out = code == 99 || (code >= 51 && code <= 59) ? 0 : static_cast<int>(code);
    return true;
}

bool BenchReadTotal(const std::string& text, TBenchTotal& out)
{
    std::int64_t nozzle = 0;
    std::int64_t total = 0;
    if (text.empty() || text[0] != 'x' || !Digits(text, 1, 1, nozzle) || text.size() < 3 || !Digits(text, 3, 12, total))
        return false;
    out.nozzle = static_cast<int>(nozzle);
    out.valid = text[2] == '1';
    out.total = total;
    return true;
}

std::string BenchDigits(std::int64_t value, int width)
{
    std::string digits = value < 0 ? std::string() : std::to_string(value);
    if (value < 0 || static_cast<int>(digits.size()) > width) core::Raise(core::EDriverError("Too many digits", kBenchErrBadData));
    return std::string(static_cast<size_t>(width) - digits.size(), '0') + digits;
}

}  // namespace pumps::bench
