// Packets and the block protocol; see the header.
#include "devices/pumps/drivers/bachmann/bachmann_packet.h"

#include <algorithm>
#include <cstring>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/drivers/bachmann/bachmann_frame.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"

namespace pumps::bachmann {

namespace {

// Turns pump commands into character packets and carries them over a select/poll block protocol
// with the dispenser. Transmit selects the dispenser, has SendBlocks cut the text into
// acknowledged blocks and ends with EOT; SendRaw adds check, parity and line direction below it.
// Its result says only that the packet was taken: a reply is fetched separately by PollDispenser,
// where ReceiveRaw joins and acknowledges the blocks and ParsePacket picks the packet class. Line
// faults are raised as exceptions, while a message that cannot be used comes back as the bad
// packet.
constexpr std::int32_t kFirstByteMs = 334;
constexpr std::int32_t kNextByteMs = 100;
constexpr std::int32_t kEchoMs = 500;
constexpr std::int32_t kBeforeSendMs = 10;
constexpr std::int32_t kNakPauseMs = 50;
constexpr std::int64_t kRtsRaiseMicros = 1500;
constexpr std::int64_t kRtsDropMicros = 3000;
constexpr std::int64_t kBytePacingMicros = 4170;
// Counts the first send too, so a NAK leads to at most two repeats.
constexpr int kSends = 3;

std::string HexBytes(const char* bytes, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        out += rtl::Format("%.2X", {int(static_cast<std::uint8_t>(bytes[i]))});
    }
    return out;
}

PacketPtr MakeSimple(int kind, std::initializer_list<int> bytes)
{
    std::string b;
    for (int v : bytes) b += static_cast<char>(v);
    return std::make_shared<TSimplePacket>(kind, b);
}

// Created once; users never free them.
struct SimplePackets {
    PacketPtr none = MakeSimple(pkNone, {});
    PacketPtr bad = MakeSimple(pkBad, {});
    PacketPtr eot = MakeSimple(pkEot, {kEOT});
    PacketPtr nak = MakeSimple(pkNak, {kNAK});
    PacketPtr poll = MakeSimple(pkPoll, {'0', kENQ});
    PacketPtr select = MakeSimple(pkSelect, {'1', kENQ});
    PacketPtr ack0 = MakeSimple(pkAck0, {kDLE, '0'});
    PacketPtr ack1 = MakeSimple(pkAck1, {kDLE, '1'});
};

const SimplePackets& Simple()
{
    // Built on the first call, so the packets exist whenever another file's code asks for them.
    // The accessors below hand out shared pointers to these same objects, so a change to one would
    // be seen by all users.
    static const SimplePackets packets;
    return packets;
}

// Gives the four-digit type written at characters 4-7. A request and its answer share one number,
// so the number alone does not tell the direction; ParsePacket reads 0, 2, 3 and 9999 as answers.
int TypeOfKind(int kind)
{
    switch (kind) {
    case pkMasterReset: return 9998;
    case pkIdentRequest:
    case pkIdentAnswer: return 9999;
    case pkMasterInit: return 9997;
    case pkStatusRequest:
    case pkStatusAnswer: return 0;
    case pkStartOutput: return 1;
    case pkOutputDataRequest:
    case pkOutputDataAnswer: return 2;
    case pkCounterRequest:
    case pkCounterAnswer: return 3;
    case pkControl: return 4;
    default: return 0;
    }
}

// Checks parity on the raw byte first and strips bit 7 afterwards, so callers compare plain 7-bit
// values. ENQ arrives as 0x05 and passes, having two ones; 0x85 raises.
std::uint8_t ReadParityByte(core::TComChannel& port, std::int32_t timeout)
{
    const std::uint8_t b = port.ReadByte(timeout);
    if (!HasEvenParity(b)) port.RaiseException(kErrCheck, "ОШИБКА E7: НЕПРАВИЛЬНАЯ ЧЕТНОСТЬ (%.2X)", {int(b)});
    return b & 0x7F;
}

std::int64_t ElapsedMs(std::int64_t since)
{
    return CurrentLineTiming().TickMs() - since;
}

}  // namespace

// ---- TPacket ----

TPacket::TPacket(const char* text, int length)
{
    Length = std::clamp(length, 0, kPacketBuffer);
    std::memcpy(Text.data(), text, static_cast<size_t>(Length));
}

void TPacket::Init(bool)
{
    Length = 0;
    SetChannel(0);
}

std::string TPacket::DescribeFull() const
{
    return std::string(ClassName()) + rtl::Format("(chn: %d): ", {Channel()}) + Describe();
}

// Returns -1000 if the field runs past Length or holds a character other than a digit. Valid
// fields are never negative, so callers need only test for a value below zero.
std::int64_t TPacket::GetDecimal(int pos, int width) const
{
    if (pos < 0 || width <= 0 || pos + width > Length) return -1000;
    std::int64_t v = 0;
    for (int i = pos; i < pos + width; ++i) {
        const char c = Text[static_cast<size_t>(i)];
        if (c < '0' || c > '9') return -1000;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Fills from the right with leading zeros and does not change Length. Digits that do not fit are
// lost: 12345 in a width of 4 is written as 2345. The value must not be negative, since its
// remainders would give characters below '0'.
void TPacket::SetDecimal(int pos, int width, std::int64_t value)
{
    for (int i = pos + width - 1; i >= pos; --i) {
        SetChar(i, static_cast<char>('0' + value % 10));
        value /= 10;
    }
}

// Expects digits or upper-case letters: 'A' is 65, and 65 - 55 gives 10. Unlike GetDecimal it does
// not look at Length, and positions beyond the buffer count as '0'.
int TPacket::GetHex(int pos, int width) const
{
    int v = 0;
    for (int i = pos; i < pos + width; ++i) {
        const char c = i < kPacketBuffer ? Text[static_cast<size_t>(i)] : '0';
        v = v * 16 + (c >= '0' && c <= '9' ? c - '0' : c - 55);
    }
    return v;
}

void TPacket::SetHex(int pos, int width, int value)
{
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = pos + width - 1; i >= pos; --i) {
        SetChar(i, kDigits[value & 0xF]);
        value >>= 4;
    }
}

// A position outside the buffer is ignored without an error, which also bounds SetDecimal and
// SetHex. Length stays as it is, so the builders set it themselves.
void TPacket::SetChar(int pos, char c)
{
    if (pos < 0 || pos >= kPacketBuffer) return;
    Text[static_cast<size_t>(pos)] = c;
}

std::string TSimplePacket::Describe() const
{
    switch (kind_) {
    case pkNone: return "<none>";
    case pkBad: return "<bad>";
    case pkEot: return "<eot>";
    case pkNak: return "<nak>";
    case pkPoll: return "<0enq>";
    case pkSelect: return "<1enq>";
    case pkAck0: return "<dl0>";
    case pkAck1: return "<dl1>";
    default: return "<unknown>";
    }
}

PacketPtr NonePacket() { return Simple().none; }
PacketPtr BadPacket() { return Simple().bad; }
PacketPtr EotPacket() { return Simple().eot; }
PacketPtr NakPacket() { return Simple().nak; }
PacketPtr PollPacket() { return Simple().poll; }
PacketPtr SelectPacket() { return Simple().select; }
PacketPtr Ack0Packet() { return Simple().ack0; }
PacketPtr Ack1Packet() { return Simple().ack1; }

// ---- Unnumbered and supervisory ----

TUPacket::TUPacket(bool request, int channel)
{
    Length = 6;
    SetChannel(channel);
    SetChar(2, request ? '?' : '<');
    SetChar(3, request ? '<' : '6');
    SetChar(4, '0');
    SetChar(5, '0');
}

// Accepts two request forms, "?<" and "?4", although the constructor writes only the first.
// ParsePacket tests for the same pairs, so the two places must change together.
int TUPacket::Kind() const
{
    if (At(2) == '?' && (At(3) == '<' || At(3) == '4')) return pkResetRequest;
    if (At(2) == '<' && At(3) == '6') return pkResetAck;
    return pkBad;
}

std::string TUPacket::Describe() const
{
    switch (Kind()) {
    case pkResetRequest: return "reset channel request";
    case pkResetAck: return "reset ack";
    default: return "unknown";
    }
}

TSpacket::TSpacket(int channel, int nr)
{
    Length = 4;
    SetChannel(channel);
    SetChar(2, '8');
    SetNR(nr);
}

int TSpacket::Kind() const
{
    switch (At(2)) {
    case '8': return pkRR;
    case '9': return pkReject;
    case 'A': return pkRNR;
    default: return pkBad;
    }
}

std::string TSpacket::Describe() const
{
    const char* name = "unknown";
    switch (Kind()) {
    case pkRR: name = "RR"; break;
    case pkRNR: name = "RNR"; break;
    case pkReject: name = "reject"; break;
    default: break;
    }
    return std::string(name) + " [AN: " + std::string(1, At(3)) + "]";
}

// ---- Information ----

TIPacket::TIPacket(int kind, bool variant) : kind_(kind), variant_(variant)
{
    Length = 14;
    std::fill(Text.begin(), Text.begin() + 14, '0');
    SetChannel(1);
    SetDecimal(4, 4, TypeOfKind(kind));
    SetChar(8, 'Z');
    SetChar(9, variant ? 'C' : 'D');
    switch (kind) {
    case pkIdentRequest:
        Length = 16;
        SetDecimal(14, 2, 2);
        break;
    case pkStatusRequest:
    case pkOutputDataRequest: SetDecimal(10, 2, 1); break;
    case pkCounterRequest:
        SetDecimal(10, 2, 1);
        SetDecimal(12, 2, 1);
        break;
    default: break;
    }
}

const char* TIPacket::ClassName() const
{
    switch (kind_) {
    case pkMasterReset: return "TMasterResetPacket";
    case pkIdentRequest: return "TIdentRequestPacket";
    case pkIdentAnswer: return "TIdentAnswerPacket";
    case pkStatusRequest: return "TStatusRequestPacket";
    case pkStatusAnswer: return "TStatusAnswerPacket";
    case pkMasterInit: return "TMasterInitPacket";
    case pkStartOutput: return "TStartOutputRequestPacket";
    case pkOutputDataRequest: return "TOutputDataRequestPacket";
    case pkOutputDataAnswer: return "TOutputDataAnswerPacket";
    case pkCounterRequest: return "TCounterRequestPacket";
    case pkCounterAnswer: return "TCounterAnswerPacket";
    default: return "TIPacket";
    }
}

// Joins characters 16 and 17 into one word, keeping the low six bits of each. Digits keep their
// codes, so "12" gives 0x3132, while letters lose bit 6: "AB" gives 0x0102. A status answer is
// accepted only with 18 characters, so both are present.
int TIPacket::ErrorWord() const
{
    return ((static_cast<std::uint8_t>(At(16)) << 8) & 0x3FFF) | (static_cast<std::uint8_t>(At(17)) & 0x3F);
}

// Totals are entries of 21 characters after a head of 46 in an ident answer and 14 otherwise. An
// ident answer of 67 characters holds (67 - 46) / 21 = 1; an incomplete last entry is not counted.
int TIPacket::TotalCount() const
{
    const int first = kind_ == pkIdentAnswer ? 46 : 14;
    return Length > first ? (Length - first) / 21 : 0;
}

// n counts from 1. The ten digits start at the second character of an entry: position 47 for the
// first in an ident answer (entry at 46), 15 in a counter answer (entry at 14). They count 10 ml
// units, hence the factor. A field that is missing or not numeric gives 0, the same as a real
// total of zero.
std::int64_t TIPacket::Total(int n) const
{
    const int pos = kind_ == pkIdentAnswer ? 26 + 21 * n : 21 * n - 6;
    const std::int64_t v = GetDecimal(pos, 10);
    return v < 0 ? 0 : v * 10;
}

std::string TIPacket::Describe() const
{
    std::string d;
    switch (kind_) {
    case pkMasterReset: d = "master reset"; break;
    case pkIdentRequest: d = "ident request"; break;
    case pkIdentAnswer: {
        const int count = TotalCount();
        d = rtl::Format("(Last doze: %d, nozzles: %d, ", {LastDose(), count});
        for (int n = 1; n <= count; ++n) d += rtl::Format("[%d:%d]", {n, Total(n)});
        d += ")";
        break;
    }
    case pkStatusRequest: d = "status request"; break;
    case pkStatusAnswer: d = rtl::Format("status answer, status = %d error = 0x%.4X", {Status(), ErrorWord()}); break;
    case pkMasterInit: d = "master init"; break;
    case pkStartOutput: {
        const int presetKind = At(26) - '0';
        d = rtl::Format("start output, preset = %d, ", {presetKind});
        const std::int64_t preset = GetDecimal(19, 6);
        // Preset kind 2 makes the six digits an amount of money in hundredths; with another kind
        // they are a volume in 10 ml units.
        if (presetKind == 2) d += rtl::Format("cost = %.2f р.", {double(preset) / 100.0});
        else d += rtl::Format("doze = %d", {preset * 10});
        break;
    }
    case pkOutputDataRequest: d = "output data request"; break;
    case pkOutputDataAnswer: d = rtl::Format("output data answer, doze = %d", {OutputVolume()}); break;
    case pkCounterRequest: d = "counter request"; break;
    case pkCounterAnswer: d = "counter answer"; break;
    case pkControl: d = "control"; break;
    default: d = rtl::Format("unknown (%d)", {Type()}); break;
    }
    return d + " [N(S): " + std::string(1, At(2)) + ", N(R): " + std::string(1, At(3)) + "]";
}

// Nozzle 1, price 5230, preset 2000, kind 1, flag 0 and light on give "0101J5230002000K10011" from
// character 10. The price has four digits and the preset six, and higher digits would be cut off
// silently, so the caller must keep both in range and pass the preset in the unit that presetKind
// implies.
std::unique_ptr<TIPacket> MakeStartOutput(bool variant, int nozzle, std::int64_t price, std::int64_t preset,
                                          int presetKind, int flag, int light)
{
    auto p = std::make_unique<TIPacket>(pkStartOutput, variant);
    p->Length = 31;
    // The constructor zeroed only the first 14 characters; this covers the rest, including
    // position 28, which no later call writes.
    std::fill(p->Text.begin() + 10, p->Text.begin() + 31, '0');
    p->SetDecimal(10, 2, 1);
    p->SetDecimal(12, 2, nozzle);
    p->SetChar(14, 'J');
    p->SetDecimal(15, 4, price);
    p->SetDecimal(19, 6, preset);
    p->SetChar(25, 'K');
    p->SetDecimal(26, 1, presetKind);
    p->SetDecimal(27, 1, flag);
    p->SetDecimal(29, 1, light ? 1 : 0);
    p->SetDecimal(30, 1, light ? 1 : 0);
    return p;
}

// Characters 14-17 lie beyond the zeroed head, so each is written even when it is '0'. A stop with
// the light on reads "01001011" from character 10.
std::unique_ptr<TIPacket> MakeControl(bool variant, bool stop, int light)
{
    auto p = std::make_unique<TIPacket>(pkControl, variant);
    p->Length = 18;
    p->SetDecimal(10, 2, 1);
    p->SetDecimal(12, 2, 0);
    p->SetChar(14, stop ? '1' : '0');
    p->SetChar(15, '0');
    p->SetDecimal(16, 1, light ? 1 : 0);
    p->SetDecimal(17, 1, light ? 1 : 0);
    return p;
}

std::unique_ptr<TIPacket> MakeMasterInit(bool variant, std::int64_t unitOne)
{
    auto p = std::make_unique<TIPacket>(pkMasterInit, variant);
    // Zeroes the longer form's range for both variants; Length then decides how much is sent.
    std::fill(p->Text.begin() + 10, p->Text.begin() + 78, '0');
    p->SetDecimal(10, 2, 1);
    p->SetChar(14, 'A');
    p->SetDecimal(41, 2, 1);
    p->SetChar(43, '1');
    // The short form ends at 44 characters and repeats unitOne three times. The long one repeats
    // it eight times from character 46, and 46 + 8 * 4 gives its length of 78. Only the low four
    // digits of unitOne fit each field.
    if (variant) {
        p->Length = 44;
        for (int pos : {26, 30, 34}) p->SetDecimal(pos, 4, unitOne);
    } else {
        p->Length = 78;
        p->SetChar(45, 'I');
        for (int i = 0; i < 8; ++i) p->SetDecimal(46 + 4 * i, 4, unitOne);
    }
    return p;
}

// Decides by characters 2 and 3 before looking at a type: '8', '9' or 'A' is supervisory, '<' or
// '?' unnumbered, the rest information. That order matters because the first two groups have no
// type field at 4-7. Text that fits none of them yields the bad packet rather than an exception.
PacketPtr ParsePacket(const char* text, int length)
{
    length = std::clamp(length, 0, kPacketBuffer);
    if (length <= 3) {
        core::Log(core::kLogLevelLog, "BHM", "Неправильный I-Packet, длина < 4. Данные: " + HexBytes(text, length));
        return BadPacket();
    }
    const char c2 = text[2];
    const char c3 = text[3];
    if (c2 == '8' || c2 == '9' || c2 == 'A') return std::make_shared<TSpacket>(text, length);
    if ((c2 == '<' && c3 == '6') || (c2 == '?' && (c3 == '<' || c3 == '4'))) return std::make_shared<TUPacket>(text, length);
    if (c2 == '<' || c2 == '?') return BadPacket();
    const TPacket probe(text, length);
    const std::int64_t type = probe.GetDecimal(4, 4);
    if (type < 0) {
        core::Log(core::kLogLevelLog, "BHM", "Неправильный тип I-Packet. Данные: " + HexBytes(text, length));
        return BadPacket();
    }
    // An answer shorter than the fields its type carries would be read
    // from characters that never came.
    int kind = pkBad;
    int needed = 0;
    // Only the four answer types are taken; the numbers of pure commands, such as 1 or 9998, end
    // as the bad packet. A counter answer may consist of the head alone, and TotalCount then
    // returns 0.
    switch (type) {
    case 0: kind = pkStatusAnswer, needed = 18; break;
    case 2: kind = pkOutputDataAnswer, needed = 35; break;
    case 3: kind = pkCounterAnswer, needed = 14; break;
    case 9999: kind = pkIdentAnswer, needed = 32; break;
    default: return BadPacket();
    }
    if (length < needed) return BadPacket();
    return std::make_shared<TIPacket>(kind, text, length);
}

// ---- Block protocol ----

std::uint8_t BlockCheck(const std::uint8_t* bytes, int count)
{
    std::uint8_t x = 0;
    for (int i = 0; i < count; ++i) x ^= bytes[i];
    return x & 0x7F;
}

// Only a block starting with STX gets a check, taken over everything after STX including the end
// character. It must be appended before parity is added, as it covers plain 7-bit values. STX 'A'
// ETX gives 0x41 ^ 0x03 = 0x42 and goes out as 82 41 03 42.
std::string RawImage(const std::string& bytes)
{
    std::string out = bytes;
    if (!out.empty() && static_cast<std::uint8_t>(out[0]) == kSTX)
        out += static_cast<char>(BlockCheck(reinterpret_cast<const std::uint8_t*>(out.data()) + 1, static_cast<int>(out.size()) - 1));
    for (char& c : out) c = static_cast<char>(EvenParity(static_cast<std::uint8_t>(c)));
    return out;
}

void SendRaw(core::TComChannel& port, const std::string& bytes, bool mirror)
{
    const std::string image = RawImage(bytes);
    const auto n = static_cast<std::int32_t>(image.size());
    LineTiming& timing = CurrentLineTiming();
    auto* com = dynamic_cast<core::TComPort*>(&port);
    const bool driveRts = !port.AutoRS485();
    timing.SleepMs(kBeforeSendMs);
    if (driveRts) {
        if (com != nullptr) com->SetRTS();
        timing.BusyWaitMicros(kRtsRaiseMicros);
    }
    const auto dropRts = [&] {
        if (!driveRts) return;
        if (com != nullptr) com->ClrRTS();
        timing.BusyWaitMicros(kRtsDropMicros);
    };
    try {
        // The purge has to stand before the first write; later it could remove the echo or the
        // beginning of the answer.
        if (com != nullptr) com->PurgeComm();
        if (mirror) {
            port.WriteBuffer(image.data(), n, -1);
            // The echo must be taken off the line here, or ReceiveRaw would read our own
            // characters as the dispenser's answer.
            std::string echo(image.size(), '\0');
            if (port.Read(echo.data(), n, kEchoMs) < n)
                port.RaiseException(kErrCheck, "ОШИБКА E2: ОШИБКА НА ЛИНИИ (НЕТ ЗЕРКАЛА ПРИ ОТКРЫТОМ КАНАЛЕ ТРК)");
        } else if (port.AutoRS485()) {
            port.WriteBuffer(image.data(), n, -1);
        } else {
            // Without echo or automatic direction the adapter needs each
            // byte apart.
            for (char c : image) {
                port.WriteByte(static_cast<std::uint8_t>(c), -1);
                timing.BusyWaitMicros(kBytePacingMicros);
            }
            port.Flush();
        }
    } catch (...) {
        dropRts();
        throw;
    }
    dropRts();
}

// Reads one complete reply. The first character may take 334 ms, each later one 100 ms. EOT, NAK
// and the DLE pairs return the shared simple packets; STX starts a text of one or more blocks,
// which are acknowledged here as they arrive.
PacketPtr ReceiveRaw(core::TComChannel& port, bool mirror)
{
    const std::uint8_t first = ReadParityByte(port, kFirstByteMs);
    switch (first) {
    case kEOT: return EotPacket();
    case kNAK: return NakPacket();
    case kDLE: {
        const std::uint8_t second = ReadParityByte(port, kNextByteMs);
        if (second == '0') return Ack0Packet();
        if (second == '1') return Ack1Packet();
        port.RaiseException(kErrCheck, "ОШИБКА E8: НЕПРАВИЛЬНЫЙ ОТВЕТ ТРК (%.2X)", {int(second)});
    }
    case kSTX: break;
    default: port.RaiseException(kErrCheck, "ОШИБКА E8: НЕПРАВИЛЬНЫЙ ОТВЕТ ТРК (%.2X)", {int(first)});
    }
    std::array<char, kPacketBuffer> text{};
    int length = 0;
    bool ack0 = true;
    for (;;) {
        std::uint8_t block[kPacketBuffer + 1];
        int count = 0;
        std::uint8_t b = 0;
        do {
            b = ReadParityByte(port, kNextByteMs);
            // The text and its end character must fit the packet buffer.
            if (length + count >= kPacketBuffer + 1 || count >= kPacketBuffer + 1)
                port.RaiseException(kErrBadData, "сообщение ТРК длиннее %d символов", {kPacketBuffer});
            block[count++] = b;
        } while (b != kETX && b != kETB);
        const std::uint8_t check = ReadParityByte(port, kNextByteMs);
        // The check covers the text and its end character but not STX, matching RawImage. A
        // mismatch raises before any acknowledgement is sent.
        if (BlockCheck(block, count) != check) port.RaiseException(kErrCheck, "НЕСОВПАДЕНИЕ BCC");
        if (length + count - 1 > kPacketBuffer)
            port.RaiseException(kErrBadData, "сообщение ТРК длиннее %d символов", {kPacketBuffer});
        // The end character is left out of the copy, so the texts of successive blocks join
        // without a gap.
        std::memcpy(text.data() + length, block, static_cast<size_t>(count - 1));
        length += count - 1;
        // Acknowledgements alternate from block to block, starting with DLE 0 for the first.
        SendRaw(port, std::string{static_cast<char>(kDLE), ack0 ? '0' : '1'}, mirror);
        ack0 = !ack0;
        const std::uint8_t next = ReadParityByte(port, kNextByteMs);
        // Whether more text follows is decided by this character, not by ETB or ETX: STX opens
        // another block and EOT completes the message. Another character, or EOT after empty text,
        // gives the bad packet.
        if (next == kSTX) continue;
        if (next == kEOT && length > 0) return ParsePacket(text.data(), length);
        return BadPacket();
    }
}

// Sends a control packet or a text and returns the last answer. Only a NAK is repeated; exceptions
// from the line pass straight through. complete becomes true only after each block got the
// acknowledgement expected for it, so the returned answer alone does not prove success.
PacketPtr SendBlocks(const TPacket& packet, core::TComChannel& port, bool mirror, int firstAck, bool* complete)
{
    if (complete != nullptr) *complete = false;
    LineTiming& timing = CurrentLineTiming();
    if (packet.IsControl()) {
        // The cast relies on IsControl being true for simple packets only.
        const auto& simple = static_cast<const TSimplePacket&>(packet);
        PacketPtr answer;
        for (int send = 1; send <= kSends; ++send) {
            SendRaw(port, simple.Bytes(), mirror);
            // EOT is not answered, so waiting for a reply would end in a timeout.
            if (simple.Kind() == pkEot) {
                timing.SleepMs(kBeforeSendMs);
                return NonePacket();
            }
            answer = ReceiveRaw(port, mirror);
            if (answer->Kind() != pkNak) return answer;
            if (send < kSends) timing.SleepMs(kNakPauseMs);
        }
        return answer;
    }
    // With firstAck 0 the first block must bring DLE 1, the second DLE 0 and so on, since the
    // select before it was answered with DLE 0.
    int expected = firstAck == 0 ? pkAck1 : pkAck0;
    PacketPtr answer = NonePacket();
    for (int pos = 0; pos < packet.Length; pos += kBlockText) {
        const int n = std::min(kBlockText, packet.Length - pos);
        std::string block(1, static_cast<char>(kSTX));
        block.append(packet.Text.data() + pos, static_cast<size_t>(n));
        // ETB marks a block with more text behind it, ETX the last one. A text of exactly
        // kBlockText characters is a single block ending in ETX.
        block += static_cast<char>(pos + n < packet.Length ? kETB : kETX);
        for (int send = 1;; ++send) {
            SendRaw(port, block, mirror);
            answer = ReceiveRaw(port, mirror);
            if (answer->Kind() == expected) break;
            // An answer other than NAK ends the transfer at once, even the opposite
            // acknowledgement; a NAK does so only after the third send. complete stays false in
            // both cases.
            if (answer->Kind() != pkNak || send == kSends) return answer;
            timing.SleepMs(kNakPauseMs);
        }
        expected = expected == pkAck1 ? pkAck0 : pkAck1;
    }
    if (complete != nullptr) *complete = true;
    return answer;
}

// Returns false when the dispenser refuses the select or a block, but line errors arrive as
// exceptions, so callers must handle both. On each path that returns, EOT is sent first to end the
// selection.
bool Transmit(const TPacket& packet, core::TComChannel& port, bool mirror)
{
    if (core::WillLog(core::kLogLevelFullLog)) core::Log(core::kLogLevelFullLog, "BHM", "s: " + packet.DescribeFull());
    PacketPtr answer = SendBlocks(*SelectPacket(), port, mirror, 0);
    if (answer->Kind() == pkNak) {
        core::Log(core::kLogLevelLog, "BHM", "send fail: NAK");
        SendBlocks(*EotPacket(), port, mirror, 0);
        return false;
    }
    bool ok = false;
    if (answer->Kind() == pkAck0) {
        // Only the acknowledgement each block expects counts: the other one
        // repeats an earlier block's and says nothing of this one.
        bool complete = false;
        answer = SendBlocks(packet, port, mirror, 0, &complete);
        // The test of the answer is needed besides complete: a packet with Length 0 sends no
        // block, leaves complete true and returns the none packet, which must not count as sent.
        ok = complete && (answer->Kind() == pkAck0 || answer->Kind() == pkAck1);
    }
    if (!ok) core::Log(core::kLogLevelLog, "BHM", "send fail: " + answer->DescribeFull());
    SendBlocks(*EotPacket(), port, mirror, 0);
    return ok;
}

// Makes a single attempt: unlike a control packet sent through SendBlocks, a NAK is not repeated
// but returned. The caller has to look at Kind, as EOT and the bad packet come back the same way
// as a real answer. The logged time includes sending the poll.
PacketPtr PollDispenser(core::TComChannel& port, bool mirror)
{
    const std::int64_t start = CurrentLineTiming().TickMs();
    SendRaw(port, static_cast<const TSimplePacket&>(*PollPacket()).Bytes(), mirror);
    PacketPtr answer = ReceiveRaw(port, mirror);
    if (core::WillLog(core::kLogLevelFullLog))
        core::Logf(core::kLogLevelFullLog, "BHM", "r[%d]: %s", {ElapsedMs(start), answer->DescribeFull()});
    return answer;
}

}  // namespace pumps::bachmann
