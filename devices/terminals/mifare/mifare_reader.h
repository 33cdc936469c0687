// The contract of a desktop Mifare Classic reader as the card layer sees
// it, the RFR reader behind it, and the card file over a run of sector
// blocks. The card interface builds every card operation on these.
//
// What a caller must know:
//  1. RequestCard selects the card in the field; Authenticate opens one
//     sector of it with a key, and ReadBlock / WriteBlock work on the
//     blocks of that sector only. ReleaseCard halts the card.
//  2. Authenticate with quiet set answers false when the card refuses the
//     key; every other failure raises (card error 2 without a card, the
//     reader's error with its status text otherwise).
//  3. A TMifareFile authenticates anew before every block it reads or
//     writes, so a file survives a reselect between blocks.
//  4. IsCardPresent and CardUidText look at the field afresh and leave no
//     card selected: a card counts as present when it answers three rounds
//     in a row, and CardUidText names the card in the field (empty with
//     none). Work on a card begins with RequestCard.
//  5. The RFR reader's parameter text: "com" (COM number, 1 = COM1), "baud"
//     (57600), "ct" channel type ("usb" or none reopen a vanished port),
//     "rt" answer time-out (250 ms), "prdly" reopen delay, "em" encryption
//     mode 0/1/2 (1), "dpp" present: the PIN pad is not used.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/terminals/mifare/card_file.h"
#include "devices/terminals/mifare/card_layout.h"
#include "devices/terminals/shared/card_records.h"

namespace core {
class TComPort;
}

namespace terminals {

class TRfrSerialReaderDriver;

constexpr std::uint8_t kMifareKeyA = 1;
constexpr std::uint8_t kMifareKeyB = 2;
constexpr std::uint64_t kMifareFactoryKey = 0xFFFFFFFFFFFFull;

struct TMifareKey {
    std::uint8_t type = kMifareKeyA;
    std::uint64_t key = 0;  // low byte is key byte 0
};

struct TMifareReaderKeyPressInfo {
    std::uint8_t Key = 0;
    std::uint32_t Time = 0;
};

// The mark of sector 0 of a card this system erased: a fixed scramble of
// the UID's 4 bytes (as a little-endian number).
std::uint32_t CardCheckValue(std::uint32_t uid);

class TMifareReader {
public:
    virtual ~TMifareReader() = default;

    virtual void Open(const std::string& parameters) = 0;
    virtual void Close() = 0;
    virtual void GetInfo(bool& html, std::string& text) = 0;
    virtual bool IsCardPresent() = 0;
    // The UID (0 when no card and not raising); card error 2 when raising,
    // 18 when another card than the expected one (non-zero) is there.
    virtual std::uint32_t RequestCard(bool raiseIfNone, std::uint32_t expectedUid) = 0;
    virtual std::uint32_t CardUid() = 0;
    virtual void ReleaseCard() = 0;
    virtual bool CardSelected() = 0;
    virtual std::string CardUidText() = 0;
    // Every card in the field; the base adds CardUidText when not empty.
    virtual void ListCardUids(std::vector<std::string>& list)
    {
        std::string text = CardUidText();
        if (!text.empty()) list.push_back(std::move(text));
    }
    virtual bool Authenticate(std::uint8_t sector, const TMifareKey& key, bool quiet) = 0;
    virtual void ReadBlock(std::uint8_t block, std::uint8_t data[16]) = 0;
    virtual void WriteBlock(std::uint8_t block, const std::uint8_t data[16]) = 0;
    // Blocks 0..2 to FF (sector 0: block 0 kept, block 2 the check value
    // when asked) and the transport trailer; false when the key is refused.
    virtual bool EraseSector(std::uint8_t sector, const TMifareKey& key, bool writeCheckValue);
    virtual void Beep() {}
    virtual void ErrBeep() {}
    virtual bool HasPinPad() { return false; }
    virtual void ClearKeyboardBuffer(std::uint32_t& clock) { clock = 0; }
    virtual void ReadKeyboardBuffer(std::uint32_t& clock, std::vector<TMifareReaderKeyPressInfo>& presses)
    {
        clock = 0;
        presses.clear();
    }
    virtual void StartPinIndication() {}
    virtual void EndPinEntry() {}
    virtual bool HasPinPadAndIndicator() { return false; }
    virtual void StartCardWaitIndication() {}
    virtual void StopCardWaitIndication() {}

    // Opens with the factory key and finds the transport access bits.
    bool IsSectorBlank(std::uint8_t sector);
};

// A reader failure: card error 15 whose text names the reader and quotes
// its status text ("NACKxx" for a status without one), then the detail.
class ERfrReaderError : public ECardReaderError {
public:
    using ECardReaderError::ECardReaderError;
    static std::string ReaderErrorText(std::int32_t readerCode, std::string_view detail = {});
};

class TRfrMifareReader : public TMifareReader {
public:
    TRfrMifareReader();
    ~TRfrMifareReader() override;

    void Open(const std::string& parameters) override;
    void Close() override;
    void GetInfo(bool& html, std::string& text) override;
    bool IsCardPresent() override;
    std::uint32_t RequestCard(bool raiseIfNone, std::uint32_t expectedUid) override;
    std::uint32_t CardUid() override { return uid_; }
    void ReleaseCard() override;
    bool CardSelected() override { return uid_ != 0; }
    std::string CardUidText() override;
    bool Authenticate(std::uint8_t sector, const TMifareKey& key, bool quiet) override;
    void ReadBlock(std::uint8_t block, std::uint8_t data[16]) override;
    void WriteBlock(std::uint8_t block, const std::uint8_t data[16]) override;
    void Beep() override;
    void ErrBeep() override;
    bool HasPinPad() override;
    void ClearKeyboardBuffer(std::uint32_t& clock) override;
    void ReadKeyboardBuffer(std::uint32_t& clock, std::vector<TMifareReaderKeyPressInfo>& presses) override;
    bool HasPinPadAndIndicator() override;
    void StartCardWaitIndication() override;
    void StopCardWaitIndication() override;

    TRfrSerialReaderDriver& Driver() { return *driver_; }

    // The speed the driver's connection probe settles on for the reader of
    // the parameter string; -1 when it finds none (errors too).
    static std::int32_t DetectRfrSpeed(const std::string& parameters);
    // Probes each COM port (comNumbers; every port of the computer when
    // empty) with the connection type of the parameter string. A reader
    // found gives its port index (COM number - 1) and speed; found, when
    // given, is told of each and answers whether to go on. True when one
    // was found; a port that raises is skipped. trying, when given, is
    // told of each port before it is probed (its index, its place from 0
    // and the count of ports) and answers whether to go on, so that a
    // window shows the search and can cancel it.
    using TTryingPort = std::function<bool(std::int32_t portIndex, std::size_t place, std::size_t count)>;
    static bool FindRfrReaders(const std::string& parameters,
                               const std::function<bool(std::int32_t portIndex, std::int32_t speed)>& found,
                               std::int32_t& portIndex, std::int32_t& speed,
                               const std::vector<std::int32_t>& comNumbers = {}, const TTryingPort& trying = {});

private:
    void Check(std::int32_t status);
    // Halts a selected card, forgets it and resets the reader.
    void ResetReader();
    // Reset, indication on, a select: the card's identifier text or empty.
    std::string SelectAfterReset();

    std::unique_ptr<core::TComPort> port_;
    std::unique_ptr<TRfrSerialReaderDriver> driver_;
    bool pinPadDisabled_ = false;
    std::uint32_t uid_ = 0;
    int sector_ = -1;
};

class TMifareFile : public TCardFile {
public:
    TMifareFile(TMifareReader& reader, Mode mode, const TMifareKey& key, std::uint32_t descriptor);

protected:
    void ReadBlock(std::uint32_t index, std::uint8_t* buffer) override;
    void WriteBlock(std::uint32_t index, const std::uint8_t* buffer) override;

private:
    TMifareReader& reader_;
    TMifareKey key_;
    std::uint32_t descriptor_;
};

// A record stored twice in consecutive blocks: the first copy from
// firstBlock, the second from the next block when the first is damaged
// (card error 5 or 6). Both damaged: false, or the error when strict.
bool LoadMirrored(TCardRecord& record, TCardFile& file, bool strict, std::uint32_t firstBlock);
// Stores the record at the position, flushes with read-back, then stores
// and flushes the second copy in the next block: a card pulled mid-write
// leaves at least one good copy.
void WriteMirrored(TCardFile& file, const TCardRecord& record);

}  // namespace terminals
