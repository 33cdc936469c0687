// Frames of the ADAST dispenser line: the binary envelope with its two sync
// bytes, address, length, CRC and end mark, the ASCII fields inside the
// data, and sending and receiving a frame on a port (RS-485 direction and
// echo). The controller (adast_controller.h) decides what to send.
//
// Frame on the line (L = 1 + data bytes, the code counts):
//   | 16 16 | addr | L | code | data (L-1) | crc lo | crc hi | FF |
// CRC-16/KERMIT (reflected 0x1021, initial 0, no final XOR) over address
// through the last data byte. Example, a status request to address 1:
//   16 16 01 02 4A 00 <crc lo> <crc hi> FF
// A received L above 128 (or 0, which leaves no room for the code) is
// refused before any further byte is read.
//
// Fields inside the data have fixed offsets and widths: decimal integers
// left-padded with '0', hex digits in upper case, fractions as "0.00" with
// '.' whatever the regional settings. A value too wide for its field is
// refused (FieldTooWide), never cut to its first digits: a cut price or
// dose would reach the dispenser as another number.
//
// Money travels in minor units of the process-wide currency decimals
// (rtl::DefaultFormatSettings), never the C locale's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/exceptions.h"

namespace core {
class TComChannel;
}

namespace pumps::adast {

constexpr std::uint8_t kSync = 0x16;
constexpr std::uint8_t kEndMark = 0xFF;
constexpr int kMaxLength = 128;
// The bytes of the largest frame accepted.
constexpr int kMaxFrame = 2 + 1 + 1 + kMaxLength + 2 + 1;
// How long the first byte of an answer may take: the dispenser answers
// within a few milliseconds of the request's last byte.
constexpr std::int32_t kFirstByteMs = 21;

// Codes.
constexpr char kCodeEnable = '1';
constexpr char kCodeSetParam = '2';
constexpr char kCodeParam = '3';
constexpr char kCodeSetPrices = '4';
constexpr char kCodeStop = '5';
constexpr char kCodePEnable = '9';
constexpr char kCodeCounter = 'A';
constexpr char kCodeStatus = 'J';
constexpr char kCodeConfirm = 'L';
constexpr char kCodeTransEnable = 'Q';
constexpr char kCodeTransInfo = 'R';
constexpr char kCodeTransEnd = 'a';

// The CRC of bytes (CRC-16/KERMIT: "123456789" gives 0x2189).
std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count);

// A field that cannot carry its value.
class EFieldTooWide : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

class TAdastFrame {
public:
    TAdastFrame() { InitFrame(); }
    virtual ~TAdastFrame() = default;

    virtual bool IsResponse() const { return false; }
    virtual char DefaultCode() const { return kCodeStop; }
    virtual int DefaultDataLength() const { return 0; }
    void InitFrame();
    virtual std::string LogStr() const;

    void SetAddress(std::uint8_t address) { address_ = address; }
    std::uint8_t Address() const { return address_; }
    char Code() const { return code_; }
    void SetCode(char code) { code_ = code; }
    int DataLength() const { return static_cast<int>(data_.size()); }
    void SetDataLength(int n) { data_.resize(static_cast<std::size_t>(n), '0'); }
    std::uint8_t DataByte(int i) const { return static_cast<std::uint8_t>(data_.at(static_cast<std::size_t>(i))); }
    const std::string& Data() const { return data_; }
    void SetData(std::string data) { data_ = std::move(data); }

    // The bytes on the line (sync to end mark).
    std::string Encode() const;
    // Writes the frame: RTS and its waits unless the port switches the
    // direction itself, the echo read back and dropped when hasEcho.
    void Send(core::TComChannel& port, bool hasEcho) const;
    // Reads one frame into this object, waiting firstByteMs for its first
    // byte; false for a refused length or a CRC mismatch (after a 50 ms
    // pause); a read that times out raises.
    bool Receive(core::TComChannel& port, std::int32_t firstByteMs = kFirstByteMs);
    // The answer object of the received code, or nullptr for an unknown
    // code.
    std::unique_ptr<TAdastFrame> CreateTyped() const;

    // Field coding at a data offset.
    void PutDecimal(int offset, int width, std::int64_t value);
    void PutHex(int offset, int width, std::int64_t value);
    void PutChar(int offset, char c);
    std::int64_t GetDecimal(int offset, int width) const;
    std::int64_t GetHex(int offset, int width) const;
    // A fraction with '.' before the decimals.
    double GetFraction(int offset, int width) const;

    // The name of a code as the log prints it.
    static std::string CodeName(char code, bool response);

protected:
    std::string Head(const char* fields) const;

private:
    std::uint8_t address_ = 0;
    char code_ = kCodeStop;
    std::string data_;
};

// Money to the field's minor units (round half away from zero at the
// currency decimals).
std::int64_t MoneyUnits(rtl::Currency value);

// ---- Requests ----

class TStatusRequestFrame : public TAdastFrame {
public:
    TStatusRequestFrame()
    {
        InitFrame();
        SetData(std::string(1, '\0'));
    }
    char DefaultCode() const override { return kCodeStatus; }
    int DefaultDataLength() const override { return 1; }
};

class TStopRequestFrame : public TAdastFrame {
public:
    TStopRequestFrame() { InitFrame(); }
};

class TCounterRequestFrame : public TAdastFrame {
public:
    TCounterRequestFrame() { InitFrame(); }
    char DefaultCode() const override { return kCodeCounter; }
    int DefaultDataLength() const override { return 1; }
    void SetNozzle(int n) { PutDecimal(0, 1, n); }
};

// An entry: the dispenser's code of a nozzle and its unit price.
struct PriceEntry {
    int code;
    rtl::Currency price;
};

class TTransEnableRequestFrame : public TAdastFrame {
public:
    TTransEnableRequestFrame();
    char DefaultCode() const override { return kCodeEnable; }
    int DefaultDataLength() const override { return 15; }
    std::string LogStr() const override;
    void SetNozzle(int n) { PutDecimal(0, 1, n); }
    void SetPrepay(bool fixed) { PutChar(1, fixed ? 'P' : 'N'); }
    void SetMaxMoney(std::int64_t units) { PutDecimal(2, 4, units); }
    void SetMaxVolume(std::int64_t litres) { PutDecimal(6, 4, litres); }
    void SetEntries(const std::vector<PriceEntry>& entries);
};

class TTransPEnableRequestFrame : public TAdastFrame {
public:
    TTransPEnableRequestFrame();
    char DefaultCode() const override { return kCodePEnable; }
    int DefaultDataLength() const override { return 13; }
    std::string LogStr() const override;
    void SetNozzle(int n) { PutDecimal(0, 1, n); }
    void SetVolumeDose(std::int32_t ml);
    void SetMoneyDose(rtl::Currency amount);
    bool IsVolumeDose() const { return Data().size() > 1 && Data()[1] == 'V'; }
    void SetEntries(const std::vector<PriceEntry>& entries);
};

class TSetPricesFrame : public TAdastFrame {
public:
    TSetPricesFrame() { InitFrame(); }
    char DefaultCode() const override { return kCodeSetPrices; }
    void SetEntries(const std::vector<PriceEntry>& entries);
};

class TConfirmTransactionRequestFrame : public TAdastFrame {
public:
    TConfirmTransactionRequestFrame() { InitFrame(); }
    char DefaultCode() const override { return kCodeConfirm; }
    int DefaultDataLength() const override { return 2; }
    std::string LogStr() const override;
    void SetTransactionId(std::uint16_t id);
};

// ---- Answers ----

class TStatusResponseFrame : public TAdastFrame {
public:
    bool IsResponse() const override { return true; }
    char DefaultCode() const override { return kCodeStatus; }
    int DefaultDataLength() const override { return 6; }
    std::string LogStr() const override;
    bool IsGlobal() const { return DataLength() > 0 && Data()[0] == 'F'; }
    // The hex digit of nozzle k (1..6), -1 for a global status.
    int NozzleStatus(int k) const;
    int GlobalStatus() const;
};

class TCounterResponseFrame : public TAdastFrame {
public:
    bool IsResponse() const override { return true; }
    char DefaultCode() const override { return kCodeCounter; }
    // The totaliser in ml: litres with optional two decimals.
    std::int64_t TotaliserMl() const;
};

class TTransEnableResponseFrame : public TAdastFrame {
public:
    bool IsResponse() const override { return true; }
    char DefaultCode() const override { return kCodeTransEnable; }
    int DefaultDataLength() const override { return 2; }
    std::string LogStr() const override;
    int Nozzle() const { return static_cast<int>(GetHex(0, 1)); }
    int EntryCount() const { return DataLength() - 1; }
    int EntryCode(int i) const { return static_cast<int>(GetHex(i, 1)); }
};

class TTransInfoResponseFrame : public TAdastFrame {
public:
    bool IsResponse() const override { return true; }
    char DefaultCode() const override { return kCodeTransInfo; }
    int DefaultDataLength() const override { return 24; }
    std::string LogStr() const override;
    std::uint16_t TransactionId() const;
    int Nozzle() const { return static_cast<int>(GetDecimal(2, 1)); }
    bool Prepay() const { return DataLength() > 4 && Data()[4] == 'P'; }
    double Money() const { return GetFraction(5, 7); }
    double Volume() const { return GetFraction(12, 7); }
    double UnitPrice() const { return GetFraction(19, 5); }
};

class TTransEndResponseFrame : public TTransInfoResponseFrame {
public:
    char DefaultCode() const override { return kCodeTransEnd; }
};

// Receiving, byte by byte: the part of the frame the reader waits for.
class TAdastFrameReader {
public:
    enum class Step { More, Done, BadLength, BadCrc };
    // Sync bytes skipped before a frame (a line that keeps talking without
    // a frame is refused after this many).
    static constexpr int kMaxSkipped = 2 * kMaxFrame;

    void Start();
    // Feeds the next byte; Done or BadCrc come after the end mark's place.
    Step Feed(std::uint8_t byte);
    // The end mark did not come: the frame is checked without it.
    Step EndMissing();
    bool InSync() const { return syncs_ >= 2; }
    bool AtEndMark() const { return part_ == Part::End; }
    int Skipped() const { return skipped_; }
    bool EndMarkSeen() const { return endSeen_; }
    std::uint8_t BadEndByte() const { return badEnd_; }
    const TAdastFrame& Frame() const { return frame_; }

private:
    enum class Part { Sync, Address, Length, Body, End, Finished };
    Step Check();
    Part part_ = Part::Sync;
    int syncs_ = 0;
    int skipped_ = 0;
    std::vector<std::uint8_t> bytes_;
    int length_ = 0;
    bool endSeen_ = false;
    std::uint8_t badEnd_ = 0;
    TAdastFrame frame_;
};

}  // namespace pumps::adast
