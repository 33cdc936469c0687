// A Vimo card terminal on the far side of a pseudo-terminal, for the
// driver's tests and a demo station: the program opens its slave as the COM
// port. It answers the line frames at its address: UID, node address by
// UID, device information, protocol, menu and sound versions, status with
// the busy and power-on flags, the data-protection key (secured commands
// are deciphered and answered under it), host data, temperature, page
// display and menu input (enciphered when asked), and a MIFARE Classic
// card in the field: key slots, block reads with the UID trailer, block
// writes (trailers and the manufacturer block refused), the reader busy
// for a number of status polls, and a card pulled mid-write.
//
// Faults on demand: silence, a corrupted CRC, noise in place of the answer, an
// error answer (0x54) or a foreign answer command for the next requests,
// and a number of busy answers.
//
// It reuses the frame and payload codecs to read requests and build
// answers; their own tests pin literal bytes, so a fault mirrored on both
// sides cannot pass. Scripting calls take the simulator's lock and may come
// from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/terminals/vimo/nirt_frame_ext.h"

namespace serial {
class TPtyDevice;
}

namespace vimo {

// A MIFARE Classic 1K card in the terminal's field.
struct TVimoSimCard {
    std::uint32_t uid = 0;
    std::uint8_t blocks[64][16] = {};

    // Trailers with key A = the six low bytes of key, lowest first.
    static TVimoSimCard Blank(std::uint32_t uid, std::uint64_t key = 0xFFFFFFFFFFFFull);
    void SetSectorKey(int sector, std::uint64_t key);
};

struct TVimoSimRequest {
    std::uint8_t Address = 0;
    std::uint8_t Command = 0;
    // Data as the terminal understood it (deciphered when secured).
    std::vector<std::uint8_t> Data;
};

class TVimoSimulator {
public:
    TVimoSimulator(std::uint8_t address = 1, std::uint32_t uid = 0x12345678);
    ~TVimoSimulator();
    TVimoSimulator(const TVimoSimulator&) = delete;
    TVimoSimulator& operator=(const TVimoSimulator&) = delete;

    std::string SlavePath() const;

    // The answer frame bytes to a request on the line; empty when the
    // terminal stays silent. The pty calls it; tests may call it directly.
    std::string Handle(const std::string& request);

    void SetKey(const std::array<std::uint8_t, 16>& key);
    std::array<std::uint8_t, 16> Key();
    void SetStatus(std::uint8_t flags, std::uint8_t mifare, std::uint8_t sound, std::uint8_t menu,
                   std::uint8_t keyboard);
    void SetEMarine(int state);  // -1: no E-Marine reader
    void SetVersions(std::uint32_t protocol, std::uint32_t menu, std::uint32_t sound);
    void SetDeviceInfo(std::uint8_t type, std::uint8_t model, std::uint32_t hardware, std::uint32_t software,
                       const std::string& text);
    void SetTemperature(std::int16_t temperature, bool heating);
    // What the customer typed (1251 bytes), and whether the answer carries it
    // enciphered (method 2).
    void SetInput(const std::string& text, bool secured);
    // A customer typing it: the input as above, the menu reports it ready
    // until the host has read it, then waits again.
    void TypeOnKeypad(const std::string& text, bool secured);
    std::vector<std::uint8_t> HostData();
    std::uint8_t Address();

    // The card in the field (one at a time) and the terminal's key slots.
    void PresentCard(const TVimoSimCard& card);
    void RemoveCard();
    TVimoSimCard Card();
    void SetKeySlot(int slot, std::uint64_t key);
    // Status polls that still see the reader busy after READ_CARD and
    // WRITE_CARD.
    void SetReaderPolls(int readPolls, int writePolls);
    // The card leaves the field after this many further blocks written.
    void PullAfterBlockWrites(int blocks);
    // Blocks written since the card was presented, as sector*4+block.
    std::vector<int> WrittenBlocks();

    // Faults for the next requests.
    void SilenceNext(int count);
    void CorruptCrcNext(int count);
    void NoiseBeforeNext(int count);
    void ErrorAnswerNext(std::uint16_t code, int count = 1);
    void ForeignAnswerNext(std::uint8_t command, int count = 1);
    // The next answers go out under another terminal's address.
    void ForeignAddressNext(int count);
    // The next requests of any kind get a busy status.
    void BusyNext(int count);

    std::vector<TVimoSimRequest> Requests();
    void ClearRequests();

private:
    std::string HandleFrame(const TNirtFrameExt& request);
    void CardReader(TNirtFrameExt& answer, const TNirtFrameExt& request);
    bool KeyFits(int slot, int sector) const;
    std::uint8_t ReaderState() const;
    void Answer(TNirtFrameExt& answer, const TNirtFrameExt& request, bool& secured, bool& secureInput);

    std::mutex lock_;
    std::uint8_t address_;
    std::uint32_t uid_;
    std::array<std::uint8_t, 16> key_{};
    std::array<std::uint8_t, 5> status_{0, 1, 2, 2, 1};
    int emarine_ = -1;
    std::uint32_t protocol_ = 0x01000200;
    std::uint32_t menuVersion_ = 0x00000001;
    std::uint32_t soundVersion_ = 0x00000002;
    std::uint8_t type_ = 3;
    std::uint8_t model_ = 1;
    std::uint32_t hardware_ = 0x01020304;
    std::uint32_t software_ = 0x02000105;
    std::string infoText_ = "VIMO-SIM";
    std::int16_t temperature_ = 0;
    bool heating_ = false;
    std::string input_;
    bool inputSecured_ = false;
    bool typed_ = false;
    std::array<std::uint8_t, 48> hostData_{};
    int silence_ = 0;
    int corruptCrc_ = 0;
    int noise_ = 0;
    int errorCount_ = 0;
    std::uint16_t errorCode_ = 0;
    int foreignCount_ = 0;
    std::uint8_t foreignCommand_ = 0;
    int busy_ = 0;
    int foreignAddress_ = 0;
    std::vector<TVimoSimRequest> requests_;
    bool cardPresent_ = false;
    TVimoSimCard card_;
    std::uint64_t keySlots_[16] = {};
    bool keySet_[16] = {};
    int readPolls_ = 2;
    int writePolls_ = 2;
    int readPollsLeft_ = 0;
    int writePollsLeft_ = 0;
    bool readDone_ = false;
    bool writeDone_ = false;
    // Result of the last READ_CARD per sector: -1 not asked, else the
    // reader's result code; the block mask asked.
    int readResult_[16] = {};
    std::uint8_t readMask_[16] = {};
    bool readNoCard_ = false;
    int writeResult_ = 0;
    int writeExtra_ = 0;
    int pullAfter_ = -1;
    std::vector<int> written_;
    std::unique_ptr<serial::TPtyDevice> pty_;
};

}  // namespace vimo
