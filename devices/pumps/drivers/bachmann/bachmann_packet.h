// The dispenser side of the Scheidt&Bachmann line: the basic-mode block
// protocol across the adapter's open channel and the packets of the
// HDLC-like procedure its messages carry.
//
// Block protocol (every character 7 bits with even parity in bit 7):
//   poll "0" ENQ -> EOT | NAK | STX text ETB/ETX BCC ... (we DLE "0", DLE
//                   "1" alternately after each block) ... EOT
//   select "1" ENQ -> DLE "0" -> our blocks of at most 21 characters, each
//                   acknowledged DLE "1", DLE "0", ... (NAK: the block
//                   again, three sends at most) -> EOT
//   BCC = XOR of the characters after STX through ETB/ETX, bit 7 clear.
//
// Packet texts (ASCII; decimal fields zero-filled, hex in upper case):
//   0-1 channel (hex)
//   unnumbered  2-3 "?<" reset channel request (also "?4"), "<6" reset ack
//   supervisory 2 "8" RR, "9" reject, "A" RNR; 3 N(R)
//   information 2 N(S), 3 N(R), 4-7 type, 8 "Z", 9 "D" ("C" on T10/3
//               dispensers), then the type's fields
//
// A received message longer than the 260-character packet buffer is
// refused with driver error 3 (counted by the connection as a failed
// exchange) and nothing past the buffer is stored. An answer too short
// for the fields its type carries parses as the bad packet.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace core {
class TComChannel;
}

namespace pumps::bachmann {

constexpr int kPacketBuffer = 260;
constexpr int kBlockText = 21;

constexpr std::uint8_t kSTX = 0x02;
constexpr std::uint8_t kETX = 0x03;
constexpr std::uint8_t kEOT = 0x04;
constexpr std::uint8_t kENQ = 0x05;
constexpr std::uint8_t kDLE = 0x10;
constexpr std::uint8_t kNAK = 0x15;
constexpr std::uint8_t kETB = 0x17;

// Kind codes.
enum PacketKind : int {
    pkNone = 0,
    pkBad = 1,
    pkEot = 2,
    pkNak = 3,
    pkPoll = 4,
    pkSelect = 5,
    pkAck0 = 6,
    pkAck1 = 7,
    pkResetRequest = 8,
    pkResetAck = 9,
    pkRR = 10,
    pkRNR = 11,
    pkReject = 12,
    pkMasterReset = 13,
    pkIdentRequest = 15,
    pkIdentAnswer = 16,
    pkStatusRequest = 17,
    pkStatusAnswer = 18,
    pkMasterInit = 19,
    pkStartOutput = 20,
    pkOutputDataRequest = 21,
    pkOutputDataAnswer = 22,
    pkCounterRequest = 23,
    pkCounterAnswer = 24,
    pkControl = 25,
};

class TPacket;
// Control packets are shared instances; data packets belong to whoever
// holds them.
using PacketPtr = std::shared_ptr<TPacket>;

class TPacket {
public:
    explicit TPacket(bool variant = false) { Init(variant); }
    TPacket(const char* text, int length);
    virtual ~TPacket() = default;

    virtual std::string Describe() const { return {}; }
    virtual int Kind() const { return pkBad; }
    virtual void SetKind(int) {}
    virtual bool IsSupervisory() const { return false; }
    virtual bool IsInformation() const { return false; }
    virtual bool IsUnnumbered() const { return false; }
    virtual bool IsControl() const { return false; }
    virtual const char* ClassName() const { return "TPacket"; }
    // Length 0, channel "00".
    virtual void Init(bool variant);
    // Class name, "(chn: %d): " and the description.
    std::string DescribeFull() const;

    int Channel() const { return GetHex(0, 2); }
    void SetChannel(int channel) { SetHex(0, 2, channel); }
    // Characters of a width as a decimal number; -1000 when one is not a
    // digit or lies beyond the text.
    std::int64_t GetDecimal(int pos, int width) const;
    void SetDecimal(int pos, int width, std::int64_t value);
    int GetHex(int pos, int width) const;
    void SetHex(int pos, int width, int value);
    void SetChar(int pos, char c);
    char At(int pos) const { return pos >= 0 && pos < Length ? Text[static_cast<size_t>(pos)] : '\0'; }
    std::string Str() const { return std::string(Text.data(), static_cast<size_t>(Length)); }

    std::array<char, kPacketBuffer> Text{};
    int Length = 0;
};

// The control characters.
class TSimplePacket : public TPacket {
public:
    TSimplePacket(int kind, std::string bytes) : kind_(kind), bytes_(std::move(bytes)) {}
    int Kind() const override { return kind_; }
    bool IsControl() const override { return kind_ >= pkEot && kind_ <= pkAck1; }
    const char* ClassName() const override { return "TSimplePacket"; }
    std::string Describe() const override;
    const std::string& Bytes() const { return bytes_; }

private:
    int kind_;
    std::string bytes_;
};

PacketPtr NonePacket();
PacketPtr BadPacket();
PacketPtr EotPacket();
PacketPtr NakPacket();
PacketPtr PollPacket();
PacketPtr SelectPacket();
PacketPtr Ack0Packet();
PacketPtr Ack1Packet();

class TUPacket : public TPacket {
public:
    // A reset channel request (true) or a reset ack on the channel.
    TUPacket(bool request, int channel);
    TUPacket(const char* text, int length) : TPacket(text, length) {}
    int Kind() const override;
    bool IsUnnumbered() const override { return true; }
    const char* ClassName() const override { return "TUPacket"; }
    std::string Describe() const override;
};

class TSpacket : public TPacket {
public:
    // An RR on the channel with N(R).
    TSpacket(int channel, int nr);
    TSpacket(const char* text, int length) : TPacket(text, length) {}
    int Kind() const override;
    bool IsSupervisory() const override { return true; }
    const char* ClassName() const override { return "TSpacket"; }
    std::string Describe() const override;
    int NR() const { return At(3) - '0'; }
    void SetNR(int nr) { SetChar(3, static_cast<char>('0' + (nr & 1))); }
};

class TIPacket : public TPacket {
public:
    // A request of the kind, with its type and layout (channel 1).
    TIPacket(int kind, bool variant);
    TIPacket(int kind, const char* text, int length) : TPacket(text, length), kind_(kind) {}
    int Kind() const override { return kind_; }
    bool IsInformation() const override { return true; }
    const char* ClassName() const override;
    std::string Describe() const override;
    int NS() const { return At(2) - '0'; }
    int NR() const { return At(3) - '0'; }
    int Type() const { return static_cast<int>(GetDecimal(4, 4)); }

    // Status answer.
    int StatusNozzle() const { return static_cast<int>(GetDecimal(12, 2)); }
    int Status() const { return static_cast<int>(GetDecimal(14, 2)); }
    int ErrorWord() const;
    // Output data answer: volume in ml and the nozzle digit.
    std::int32_t OutputVolume() const { return static_cast<std::int32_t>(GetDecimal(15, 6) * 10); }
    int OutputNozzle() const { return static_cast<int>(GetDecimal(34, 1)); }
    // Counter and ident answers: nozzle count and totals in ml (n from 1).
    int TotalCount() const;
    std::int64_t Total(int n) const;
    std::int32_t LastDose() const { return static_cast<std::int32_t>(GetDecimal(26, 6) * 10); }

private:
    int kind_;
    bool variant_ = false;
};

// The start request of a nozzle: price and preset already in the units of
// the line (currency units; a volume preset in units of 10 ml).
std::unique_ptr<TIPacket> MakeStartOutput(bool variant, int nozzle, std::int64_t price, std::int64_t preset,
                                          int presetKind, int flag, int light);
std::unique_ptr<TIPacket> MakeControl(bool variant, bool stop, int light);
// Master init: prices of 1.0000 in currency units (unitOne).
std::unique_ptr<TIPacket> MakeMasterInit(bool variant, std::int64_t unitOne);

// The packet class the text names.
PacketPtr ParsePacket(const char* text, int length);

// Block check of bytes (XOR, bit 7 clear).
std::uint8_t BlockCheck(const std::uint8_t* bytes, int count);
// The wire bytes of a control sequence or a block (STX gets its check);
// every byte with even parity.
std::string RawImage(const std::string& bytes);

// Sends one block or control sequence (see the header's timing).
void SendRaw(core::TComChannel& port, const std::string& bytes, bool mirror);
// The dispenser's answer: a shared control packet or a new data packet.
PacketPtr ReceiveRaw(core::TComChannel& port, bool mirror);
// firstAck 0: the blocks expect DLE "1" first. complete tells whether
// every block got the acknowledgement it expected (a data packet).
PacketPtr SendBlocks(const TPacket& packet, core::TComChannel& port, bool mirror, int firstAck, bool* complete = nullptr);
bool Transmit(const TPacket& packet, core::TComChannel& port, bool mirror);
PacketPtr PollDispenser(core::TComChannel& port, bool mirror);

}  // namespace pumps::bachmann
