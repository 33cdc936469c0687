// AZT request and answer bytes; see the header.
#include "devices/pumps/drivers/azt/azt_frame.h"

#include "core/base/system/crash_trace.h"
#include "platform/rtl/format.h"

namespace pumps::azt {

// The values are positional and must follow the field order of TAztVersion. TAztLink keeps a
// reference to its version, so the object has to outlive the link.
const TAztVersion kAzt10{"АЗТ 1.0", false, false, false, kAztErrOther, kAztErrOther, kAztErrOther, kAztErrOther, false, 500, 50, 10, 20};
const TAztVersion kAzt20{"АЗТ 2.0", true, true, true, 2, 3, 3, 5, true, 400, 50, 5, 10};

namespace {

// A character travels as its low 7 bits followed by its mate; Feed tests answers against the same
// PairMate.
void AddPair(std::string& out, char c)
{
    const auto b = static_cast<std::uint8_t>(c & 0x7F);
    out += static_cast<char>(b);
    out += static_cast<char>(PairMate(b));
}

}  // namespace

// Each character counts once, without its mate. For "!1" (unit 1, command 1): 0x21 ^ 0x31 = 0x10,
// with ETX (0x03) 0x13, with bit 0x40 set 0x53. That bit keeps the result within 0x40..0x7F.
std::uint8_t AztCheck(const std::string& characters)
{
    std::uint8_t x = 0;
    for (char c : characters) x ^= static_cast<std::uint8_t>(c & 0x7F);
    return static_cast<std::uint8_t>((x ^ kEtx) | 0x40);
}

// The plain limit is 94, whose address byte is 0x7E; 95 would give 0x7F. In groups of fifteen,
// unit 150 gets group byte 149 / 15 + 6 = 15.
int AztMaxUnit(const TAztVersion& version, bool plainAddress)
{
    // The address byte and the group byte stay 7-bit and above the
    // control characters.
    if (!version.groupsOfFifteen || plainAddress) return 0x7E - 0x20;
    return 150;
}

// Frame order: lead byte, STX or group byte, the paired characters, two ETX, check. For unit 20
// both groupings give group byte 7, but the address is 19 % 15 + 0x21 = 0x25 in groups of fifteen
// and 0x34 otherwise.
std::string AztRequest(const TAztVersion& version, int unit, char command, const std::string& data, bool plainAddress)
{
    if (unit < 0 || unit > AztMaxUnit(version, plainAddress)) core::Raise(core::EDriverError("Bad pump number", kAztErrOther));
    std::string characters;
    std::string out;
    out += static_cast<char>(kLead);
    if (unit <= 15) out += static_cast<char>(kStx);
    else if (version.groupsOfFifteen) out += static_cast<char>((unit - 1) / 15 + 6);
    else out += static_cast<char>((unit >> 4) + 6);
    // The broadcast carries no address, so its characters begin with the command.
    if (unit != 0) {
        char address = static_cast<char>(unit + 0x20);
        if (unit > 15 && version.groupsOfFifteen && !plainAddress) address = static_cast<char>((unit - 1) % 15 + 0x21);
        characters += address;
    }
    characters += command;
    characters += data;
    for (char c : characters) AddPair(out, c);
    out += static_cast<char>(kEtx);
    out += static_cast<char>(kEtx);
    out += static_cast<char>(AztCheck(characters));
    return out;
}

// Pads with zeros on the left: 250 at width 5 gives "00250". A number too long for the width
// raises instead of being cut, since a cut one would be a different amount. Width 0, as in a
// configuration not yet read, raises too.
std::string AztDigits(std::int64_t value, int width)
{
    std::string digits = value < 0 ? std::string() : std::to_string(value);
    if (value < 0 || width <= 0 || static_cast<int>(digits.size()) > width) core::Raise(core::EDriverError("Too many digits", kAztErrOther));
    return std::string(static_cast<size_t>(width) - digits.size(), '0') + digits;
}

// Leaves kind untouched, so AztResolve reaches its last branch and raises the message and code
// stored here.
TAztAnswerReader::Step TAztAnswerReader::Fail(std::string message, std::int32_t errorCode)
{
    error = std::move(message);
    code = errorCode;
    state_ = State::Finished;
    return Step::Failed;
}

// Takes one answer byte by byte: Hunting, Body, Etx, Check, Finished. Once finished, any further
// byte returns Failed, so each answer needs a fresh reader.
TAztAnswerReader::Step TAztAnswerReader::Feed(std::uint8_t byte)
{
    switch (state_) {
    case State::Hunting:
        switch (byte) {
        case kStx: state_ = State::Body; return Step::More;
        case kAck: kind = Kind::Ack; break;
        case kNak: kind = Kind::Nak; break;
        case kCan: kind = Kind::Can; break;
        default: return Step::More;  // line noise before the answer
        }
        state_ = State::Finished;
        return Step::Done;
    case State::Body:
        // ETX is accepted in either position of a pair, so a body of odd length can get through;
        // the Check state refuses it.
        if (byte == kEtx) {
            state_ = State::Etx;
            return Step::More;
        }
        // Bounds the body when the closing ETX is lost.
        if (static_cast<int>(body_.size()) >= kMaxAnswerBytes) return Fail("ОШИБКА - неправильная длина ответа", kAztErrLength);
        body_ += static_cast<char>(byte);
        // Pairs are tested as soon as their second byte arrives, so damage ends the reading
        // without waiting for the check byte.
        if (body_.size() % 2 == 0) {
            const auto first = static_cast<std::uint8_t>(body_[body_.size() - 2]);
            if (byte != PairMate(first) || (first & 0x80)) return Fail("ОШИБКА - приняты испорченные данные", kAztErrOther);
        }
        return Step::More;
    case State::Etx:
        if (byte != kEtx) return Fail(rtl::Format("ОШИБКА - принято %.2x вместо ETX", {int(byte)}), kAztErrOther);
        state_ = State::Check;
        return Step::More;
    case State::Check: {
        std::string characters;
        // Keeps the first byte of each pair. Writing i + 1 < size() also holds for an empty body,
        // where size() - 1 would wrap around.
        for (size_t i = 0; i + 1 < body_.size(); i += 2) characters += body_[i];
        if (byte != AztCheck(characters)) return Fail("ОШИБКА - несовпадение CRC", kAztErrCheck);
        if (body_.size() % 2 != 0) return Fail("ОШИБКА - неправильная длина ответа", kAztErrLength);
        text = characters;
        kind = Kind::Text;
        state_ = State::Finished;
        return Step::Done;
    }
    case State::Finished: break;
    }
    return Step::Failed;
}

// The cast cuts toward zero, so half a unit is added away from zero first: a scaled -2.6 becomes
// -3.1 and then -3.
TAztField AztNumber(double value)
{
    TAztField f;
    f.tag = kAztNumberTag;
    f.value = static_cast<std::int64_t>(value * kAztNumberScale + (value < 0 ? -0.5 : 0.5));
    return f;
}

// Numbers are held in ten-thousandths and written as sign letter, mantissa without trailing zeros,
// and exponent (C positive, D negative). 12500, which is 1.25, gives "A125D2"; 2000000, which is
// 200, gives "A2C2"; 50000 gives "A5".
std::string AztFieldsText(const std::vector<TAztField>& fields)
{
    std::string out;
    for (const TAztField& f : fields) {
        if (f.tag != kAztNumberTag) {
            out += static_cast<char>(f.tag);
            out += std::to_string(f.value);
            continue;
        }
        // Zero needs its own branch: the loop stripping trailing zeros would never end on it.
        if (f.value == 0) {
            out += "A0";
            continue;
        }
        out += f.value < 0 ? 'B' : 'A';
        // Negating as unsigned gives even the lowest int64 value a magnitude.
        std::uint64_t magnitude = f.value < 0 ? 0 - static_cast<std::uint64_t>(f.value) : static_cast<std::uint64_t>(f.value);
        int zeros = 0;
        while (magnitude % 10 == 0) {
            magnitude /= 10;
            ++zeros;
        }
        out += std::to_string(magnitude);
        const int exponent = zeros - 4;
        if (exponent > 0) out += "C" + std::to_string(exponent);
        else if (exponent < 0) out += "D" + std::to_string(-exponent);
    }
    return out;
}

namespace {

constexpr int kMaxFieldDigits = 18;

// Moves i past the digits it takes. No digit at all, or a nineteenth one, is refused; 18 digits
// fit an int64.
bool Digits(const std::string& text, size_t& i, std::int64_t& value)
{
    const size_t start = i;
    value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (i - start >= kMaxFieldDigits) return false;
        value = value * 10 + (text[i] - '0');
        ++i;
    }
    return i > start;
}

}  // namespace

// Fields are appended while parsing, so after false the list may hold the first part of a bad
// text. An empty text is valid and gives no fields.
bool AztParseFields(const std::string& text, std::vector<TAztField>& out)
{
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i++];
        if (static_cast<std::uint8_t>(c) <= 0x20 || static_cast<std::uint8_t>(c) >= 0x7F) return false;
        if (c == 'A' || c == 'B') {
            std::int64_t digits = 0;
            if (!Digits(text, i, digits)) return false;
            std::int64_t exponent = 0;
            if (i < text.size() && (text[i] == 'C' || text[i] == 'D')) {
                const bool negative = text[i] == 'D';
                ++i;
                if (!Digits(text, i, exponent)) return false;
                if (negative) exponent = -exponent;
            }
            // value x 10^(exponent + 4), inside 18 digits. The shift is
            // bounded before any loop runs on it: a zero mantissa never
            // overflows, so an exponent of 18 digits would otherwise be
            // counted down one by one.
            std::int64_t shift = exponent + 4;
            if (shift > kMaxFieldDigits || shift < -kMaxFieldDigits) return false;
            std::int64_t value = digits;
            for (; shift > 0; --shift) {
                // Tested before multiplying, so the product cannot overflow.
                if (value > 99999999999999999 / 10) return false;
                value *= 10;
            }
            // Digits below a ten-thousandth are cut, not rounded: "A12345D6" has shift -2 and
            // gives 123.
            for (; shift < 0 && value != 0; ++shift) value /= 10;
            out.push_back({kAztNumberTag, c == 'B' ? -value : value});
        } else if (c >= 'E' && c <= 'O') {
            // One letter stands for a run of zero numbers: E for one, up to O for eleven.
            // AztFieldsText does not use the short form and writes "A0" for each.
            for (int n = 0; n < c - 'D'; ++n) out.push_back({kAztNumberTag, 0});
        } else {
            std::int64_t value = 0;
            if (!Digits(text, i, value)) return false;
            out.push_back({static_cast<std::uint16_t>(static_cast<std::uint8_t>(c)), value});
        }
    }
    return true;
}

std::string AztText(const TAztVersion& version, int unit, const std::string& text)
{
    return version.numberedTexts ? rtl::Format("%d: %s", {unit, text}) : text;
}

// Turns the reader's result into a return value or an error. An allowed CAN comes back as an empty
// string unless the version reports refusals as answers; an allowed NAK still raises in such a
// version.
std::string AztResolve(const TAztVersion& version, const TAztAnswerReader& reader, const TAztAsk& ask, int unit)
{
    const std::string command(1, ask.command);
    switch (reader.kind) {
    case TAztAnswerReader::Kind::Ack:
        if (ask.expectAck) return std::string(1, static_cast<char>(kAck));
        core::Raise(core::EDriverError(AztText(version, unit, "ОШИБКА - неожиданное ACK"), version.unexpectedAckCode));
    case TAztAnswerReader::Kind::Nak:
        if (ask.allowNak && version.refusalsAsAnswers) return std::string(1, static_cast<char>(kNak));
        core::Raise(core::EDriverError(AztText(version, unit, "ОШИБКА - команда " + command + " отвергнута"), version.refusedNakCode));
    case TAztAnswerReader::Kind::Can:
        if (ask.allowCan) return version.refusalsAsAnswers ? std::string(1, static_cast<char>(kCan)) : std::string();
        core::Raise(core::EDriverError(AztText(version, unit, "ОШИБКА - команда " + command + " не может быть выполнена"),
                                       version.refusedCanCode));
    // Text is returned even when the command expected an ACK, so the caller has to look at what it
    // got.
    case TAztAnswerReader::Kind::Text: return reader.text;
    case TAztAnswerReader::Kind::None: break;
    }
    // No stored error means that Feed never failed, as when ReadAnswer stops at its byte limit;
    // that counts as a wrong length.
    core::Raise(core::EDriverError(AztText(version, unit, reader.error.empty() ? "ОШИБКА - неправильная длина ответа" : reader.error),
                                   reader.error.empty() ? kAztErrLength : reader.code));
}

}  // namespace pumps::azt
