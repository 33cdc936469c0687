// An RFR contactless reader on the far side of a pseudo-terminal, holding
// Mifare Classic 1K cards: the driver tests, the benchmark and a demo
// station open its slave as the COM port. It answers the driver's command
// set: version, indication, reset, select and reselect, auth against the
// sector trailer's keys, block read and write (a trailer's key A reads back
// as zeros, block 0 refuses writes), the session key exchange with
// encrypted card data, and the PIN pad's key buffer with a reader clock.
//
// Scripting: cards presented, swapped and pulled (also after a number of
// further writes, to pull one mid-update), statuses forced for the next
// answers of a command, a raw answer in place of the next one, a corrupt
// inner CRC, a session the reader forgets (E10), silence, a baud rate it
// listens at, and unplugging (the pty goes away) and plugging back in.
//
// It reuses the codec to check requests and build answers; the codec's
// own tests pin literal bytes, so a fault mirrored on both sides cannot
// pass. Scripting calls take the simulator's lock and may come from any
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/terminals/mifare/rfr_frame.h"

namespace terminals {

struct TMifareSimCard {
    std::uint8_t uid[4] = {};
    std::uint8_t blocks[64][16] = {};

    // A card as shipped: trailers FF*6, FF 07 80 69, FF*6; block 0 the UID.
    static TMifareSimCard Blank(std::uint32_t uid);
    // An access card of the kind for the issuer: signature and common header
    // in sector 0, the security codes 1..3 in sector 2 under key A = pinKey
    // and key B = code 1.
    static TMifareSimCard AccessCard(std::uint32_t uid, std::uint32_t issuer, std::int16_t kind, std::uint64_t pinKey,
                                     std::uint64_t code1, std::uint64_t code2, std::uint64_t code3);
    // The 8 upper-case hex digits the reader reports.
    std::string UidText() const;
};

class TRfrSimulator {
public:
    TRfrSimulator(std::int32_t protocolVersion = 0x101, std::uint32_t flags = 0x0C, int baud = 57600);
    ~TRfrSimulator();
    TRfrSimulator(const TRfrSimulator&) = delete;
    TRfrSimulator& operator=(const TRfrSimulator&) = delete;

    // The device path the port opens: a name of the simulator's own for
    // its pseudo-terminal, gone while unplugged and back after Replug, as a
    // USB reader's device node comes and goes. A port reopening it while
    // unplugged never lands on another program's pseudo-terminal that took
    // the freed number.
    std::string SlavePath();

    void PresentCard(const TMifareSimCard& card);
    void RemoveCard();
    bool CardPresent();
    // The card in the field, or the last one pulled.
    TMifareSimCard Card();
    // The card leaves the field after this many further accepted writes.
    void PullAfterWrites(int writes);

    // The next `times` requests with this command are answered by a status.
    void ForceStatus(std::uint8_t command, std::uint8_t status, int times = 1);
    // The next answer is these bytes instead (any request).
    void QueueRawAnswer(const std::string& bytes);
    void CorruptNextInnerCrc();
    // The reader loses its session key: encrypted requests then give E10.
    void ForgetSession();
    void SetSilent(bool silent) { silent_ = silent; }
    void SetBaud(int baud) { baud_ = baud; }
    // The pty goes away, as a USB reader pulled out; Replug makes a new one.
    void Unplug();
    void Replug();

    // The buffer keeps presses until clr_kbd_buff.
    void PressKey(char key, std::uint32_t time);
    void SetClock(std::uint32_t clock);

    struct Received {
        std::uint8_t id;
        std::uint8_t command;
        bool encrypted;                  // deciphered with the session key
        std::vector<std::uint8_t> data;  // plain data
        std::int32_t baud;
    };
    std::vector<Received> Requests();
    // The commands received, as names, blank-separated ("get_version auth ...").
    std::string CommandTrail();
    void ClearRequests();
    int SessionsOpened();

private:
    void Run();
    void Handle(TRfrReaderFrame& request);
    void Answer(const TRfrReaderFrame& request, std::uint8_t command, const std::uint8_t* data, int length);
    void AnswerStatus(const TRfrReaderFrame& request, std::uint8_t status);
    void WriteRaw(const std::string& bytes);
    void OpenPty();
    std::int32_t LineBaud() const;

    std::mutex lock_;
    int master_ = -1;
    std::string slavePath_;
    std::string linkDir_, link_;
    std::atomic<int> baud_;
    std::atomic<bool> silent_{false};
    std::atomic<bool> stop_{false};
    std::int32_t protocolVersion_;
    std::uint32_t flags_;
    bool present_ = false;
    TMifareSimCard card_;
    int pullAfterWrites_ = -1;
    bool selected_ = false;
    int authSector_ = -1;
    bool sessionOpen_ = false;
    // The reader lost its key (ForgetSession): every enciphered command is
    // a protection error until a new session, never one that deciphers by
    // chance to a right inner CRC (one in 65536) under a zero key.
    bool keyForgotten_ = false;
    std::uint8_t sessionKey_[kRfrSessionKeySize] = {};
    int sessionsOpened_ = 0;
    bool corruptInnerCrc_ = false;
    std::map<std::uint8_t, std::deque<std::uint8_t>> forced_;
    std::deque<std::string> rawAnswers_;
    std::uint32_t clock_ = 100000;
    std::vector<std::pair<char, std::uint32_t>> presses_;
    std::vector<Received> requests_;
    std::thread worker_;
};

}  // namespace terminals
