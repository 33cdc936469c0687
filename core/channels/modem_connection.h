// The office link's block protocol: a reliable, full-duplex message link
// over any byte channel (serial port, modem line, TCP socket, pipe). Both
// the station's and the warehouse's office links speak it, so its bytes are
// fixed; the secure form enciphers the data of every data block with DES
// once the session has agreed a key.
//
// A message of any length travels as blocks of at most 1024 data bytes
// (a shorter block ends the message, so a multiple of 1024 ends with an
// empty block), numbered from 0 modulo 256, eight of them unacknowledged at
// most. Every block carries the acknowledgement state of the other
// direction, so an answer acknowledges its request.
//
//   block   AA (BB secure) | sts u16 | rts u16 | ack message u8 | ack block u8
//           | ack bitmap u32 | [message u8 | block u8 | 0..1024 data bytes]
//           (ack block: the last data block that came; the bitmap: bit k =
//           block base + k held, base being the receiver's window base when
//           it last delivered; all ones once the message is whole)
//           | CRC-32 u32 (raw register from 0xFFFFFFFF, not inverted)
//   frame   02 02, the block and CRC with 02, 03 and 10 stuffed as 10 xx, 03
//   secure  data padded to 8 and enciphered (ECB), + the CRC-32 of the
//           plain data; acknowledgements and empty blocks stay plain
//
// What a reader must know before changing this:
//  1. The receiver tells blocks apart by length: 11 bytes is an
//     acknowledgement, 13 and more a data block. A block of 12 bytes, or one
//     that holds more than 1024 data bytes before or after deciphering, has
//     no meaning; it is dropped and counted (DroppedBlocks), never stored.
//  2. Loss is found without waiting: the channel keeps order, so a block
//     sent before the one whose stamp the peer echoes and still not
//     acknowledged is resent at once; the 5 s time-out resends the oldest.
//  3. Every wait has a deadline: a send whose window no acknowledgement
//     moves for the acknowledgement limit, and a receive that gets no new
//     data block for the data limit, raise (SetWaitLimits). The owner's
//     check (SetOnCheckTerm) may end a transfer sooner.
//  4. A secure connection ignores a plain-marked block before deciphering
//     it, so a peer that has not switched yet is not taken for a wrong key;
//     a block whose data deciphers to no valid CRC raises EWrongLinkPassword.
//  5. The office is outside this system, so the acknowledgement's bytes are
//     the protocol's own: the last block that came and the bitmap from the
//     receiver's base at its last delivery check, a base the block does not
//     name. That base is not always the sender's: after a lost or passed-over
//     acknowledgement the receiver's is ahead, and an acknowledgement that
//     repeats an older bitmap (an idle one, or one for a repeated block)
//     reads from a base behind it. Read from the wrong base, a bitmap names
//     a missing block as held; the sender then never sends it again and the
//     link stalls until its deadline. So the sender reads an acknowledgement
//     under every base it may come from (PeerHolds) and takes only the
//     blocks held under all of them. What rules a base out: the receiver
//     is never behind the sender's base; it holds the block it names; and it
//     holds no block this side first sent after the sending whose stamp it
//     echoes. Mostly one base is left, and the bitmap is read exactly.
//  6. A send takes in and acknowledges, as a receive would, a message the
//     peer sends meanwhile (both ends may speak at once: a refusal the
//     station sends unasked crosses the office's first request); without
//     it each side would wait for the other's acknowledgement for ever.
//     The next receive hands that message over.
//  7. One thread uses a connection; the callbacks run on it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace core {

class TComChannel;
class TDESCoder;

NR_DECLARE_EXCEPTION(EWrongLinkPassword, rtl::Exception);

// The block trace "modem.log" (tag MDM): 0 off, 1 the session's own lines,
// 2 line trouble as well, 3 every block.
void SetModemLogLevel(int level);
int ModemLogLevel();
void MdmLog(int level, std::string_view text);

// The office-link session's requests: a request begins with its code; an
// answer with the same code when done, or 0 and an optional reason.
enum TLinkRequestCode : std::uint8_t {
    lrReject = 0,
    lrEstablishConnection = 1,
    lrSyncTimeAndSendRudState = 2,
    lrDataExchange = 3,
    lrSendFile = 4,
    lrDeleteFile = 5,
    lrReceiveConfig = 6,
    lrSetKey = 7,
    lrSetRudID = 8,
    lrReceiveFile = 9,
    lrDisconnect = 10,
    lrPeerRudConnect = 11,
    lrRetry = 12,
    lrSendCurrentEvents = 13,
    lrSetDynamicData = 14,
    lrSendConfigChanges = 15,
    lrExchangePsdData = 16,
};
// "Reject", "EstablishConnection", …; "" for a code beyond the table.
std::string_view LinkRequestName(std::uint8_t code);
// The reason's text; "неизвестный код отказа (N)" beyond the table.
std::string RejectReasonDescription(std::uint8_t code);

// What an acknowledgement shows of the peer's hold on a sender's window
// (bit i: the window's base + i), read under every base its bitmap may come
// from (rule 5 above): the blocks held under all of them, and those held
// under any. first: the stamp values of the window's blocks' first sendings,
// in order; past: the blocks of the message before the window (at most 32);
// echoed: the stamp value the peer echoes; named: the block it names less
// the window's base (negative: behind it); bitmap: the acknowledgement's.
// With no base left, nothing is held.
struct TPeerHolds {
    std::uint32_t sure = 0;
    std::uint32_t maybe = 0;
};
TPeerHolds PeerHolds(const std::uint32_t* first, std::int32_t window, std::int32_t past, std::uint32_t echoed,
                     std::int32_t named, std::uint32_t bitmap);

class TModemConnection {
public:
    static constexpr std::int32_t kBlockData = 1024;
    static constexpr std::int32_t kWindowSize = 8;
    static constexpr std::int32_t kRingSlots = 32;
    static constexpr std::int32_t kMaxBlock = 1089;  // unstuffed block with its CRC
    static constexpr std::int32_t kRawInput = 2113;
    static constexpr std::int32_t kIdleAckMs = 3000;
    static constexpr std::int32_t kResendMs = 5000;
    // The deadlines of rule 3: a line too slow to move a window of eight
    // blocks in two minutes is as good as dead.
    static constexpr std::int32_t kAckLimitMs = 120000;
    static constexpr std::int32_t kDataLimitMs = 120000;

    // kind 0: bytes the peer acknowledged; 1: data bytes received.
    using TProgress = std::function<void(std::uint8_t kind, std::uint16_t bytes)>;

    // The channel is not owned.
    explicit TModemConnection(TComChannel* channel);
    virtual ~TModemConnection();
    TModemConnection(const TModemConnection&) = delete;
    TModemConnection& operator=(const TModemConnection&) = delete;

    virtual bool SecureConnection() const { return false; }

    // Receives the next whole message into the stream at its position and
    // returns its length. With confirm the last block is acknowledged at
    // once; without, the acknowledgement rides on this side's next block.
    std::int32_t ReceiveStream(rtl::TStream& stream, bool confirm);
    // Sends count bytes (-1: all that is left) from the stream's position as
    // one message; returns when the peer has acknowledged every block.
    void SendStream(rtl::TStream& stream, std::int64_t count);
    // The same over memory; Receive answers the message's length, which may
    // exceed the capacity (the rest is dropped).
    void Send(const void* buffer, std::int32_t count);
    std::int32_t Receive(void* buffer, std::int32_t capacity, bool confirm);
    std::int32_t Transact(const void* request, std::int32_t requestCount, void* answer, std::int32_t capacity);
    // An acknowledgement-only block when the last accepted block held data.
    void ConfirmLastDataBlock();

    // Attaches another channel (a redial, a new socket) and resets.
    void SetChannel(TComChannel* channel);
    // Clears the session: message ids (a random send id), acknowledgements,
    // the input. The block stamp keeps counting.
    void Reset();
    // Hands the bytes still waiting in the input to another channel.
    void ForwardAheadBufferTo(TComChannel& channel);

    // Raised from to end a transfer (thread stopped, carrier lost, idle).
    void SetOnCheckTerm(std::function<void()> check) { onCheckTerm_ = std::move(check); }
    void SetOnProgress(TProgress progress) { onProgress_ = std::move(progress); }
    // The idle acknowledgement and the resend time are the protocol's own
    // (3 s and 5 s); tests of a lossy line shorten them to finish quickly.
    void SetTimingForTests(std::int32_t idleAckMs, std::int32_t resendMs)
    {
        idleAckMs_ = idleAckMs;
        resendMs_ = resendMs;
    }
    // The deadlines of rule 3: how long a send waits for an acknowledgement
    // that moves its window, and a receive for a new data block (the first
    // one of the message included).
    void SetWaitLimits(std::int32_t ackLimitMs, std::int32_t dataLimitMs)
    {
        ackLimitMs_ = ackLimitMs;
        dataLimitMs_ = dataLimitMs;
    }
    // The block stamp and the send message id run far before they wrap;
    // tests start them near the top.
    void SetCountersForTests(std::uint16_t stamp, std::uint8_t sendMessage)
    {
        sts_ = stamp;
        sendMsg_ = sendMessage;
    }
    // Monotonic milliseconds of the last accepted block (0: none yet).
    std::int64_t LastAcceptTime() const { return lastAccept_; }
    // Blocks dropped for a bad CRC, a bad size or a meaningless length.
    std::int64_t DroppedBlocks() const { return dropped_; }

protected:
    // Frames and writes one block: an acknowledgement without data (count 0,
    // withData false) or data block number blockNo.
    virtual void SendBlock(std::uint8_t blockNo, const std::uint8_t* data, std::int32_t count, bool withData);
    // Examines the block in block_ (CRC removed); true when accepted.
    virtual bool BlockReceived();
    // Whether a block with this marker is this connection's to take.
    virtual bool TakesMarker(std::uint8_t marker) const;
    // Takes the input's bytes up to the next control byte at once.
    void TakePlainRun();
    void CountDropped(const char* why);

    std::uint8_t block_[kMaxBlock] = {};
    std::int32_t blockLen_ = 0;

private:
    struct TSendSlot {
        bool pending = false;  // sent and not yet acknowledged
        std::uint16_t first = 0;  // the stamp of its first sending
        std::uint16_t stamp = 0;  // of its latest
        std::uint16_t length = 0;
    };

    void CheckTerm();
    void Progress(std::uint8_t kind, std::int32_t bytes);
    bool InputByte(std::uint8_t byte);
    bool ReadPoll(std::int32_t timeoutMs);
    std::uint32_t StampValue(std::uint16_t stamp) const;
    void SendSlot(std::int32_t index);
    // The delivery check of a receive: the bitmap to acknowledge, then the
    // held blocks from the window's base into the stream. True when that
    // completed the message (acknowledged at once with confirm).
    bool DeliverHeld(rtl::TStream& stream, std::int32_t& total, bool confirm);

    TComChannel* channel_ = nullptr;
    std::int32_t idleAckMs_ = kIdleAckMs, resendMs_ = kResendMs;
    std::int32_t ackLimitMs_ = kAckLimitMs, dataLimitMs_ = kDataLimitMs;
    std::function<void()> onCheckTerm_;
    TProgress onProgress_;

    std::uint16_t sts_ = 0;
    std::uint8_t sendMsg_ = 0;
    std::uint16_t peerSts_ = 0, peerRts_ = 0;
    std::uint8_t peerAckMsg_ = 0, peerAckBlock_ = 0;
    std::uint32_t peerAckBitmap_ = 0;
    std::int64_t lastAccept_ = 0;

    bool escape_ = false, inBlock_ = false;
    std::uint8_t input_[kRawInput] = {};
    std::int32_t inputLen_ = 0, inputPos_ = 0;
    std::int32_t noise_ = 0;
    std::int64_t dropped_ = 0;

    std::uint8_t rxMsg_ = 0, rxDone_ = 0;
    bool lastHadData_ = false;
    std::uint16_t lastDataLen_ = 0;
    std::uint8_t rxBase_ = 0;
    std::uint32_t rxBitmap_ = 0;
    std::int32_t rxRing_ = 0;
    std::vector<std::uint8_t> rxData_;  // kRingSlots slots of kBlockData
    std::array<std::uint16_t, kRingSlots> rxLength_{};
    std::uint32_t ackToSend_ = 0;
    std::uint8_t lastRxBlock_ = 0;   // the last data block that came
    std::uint64_t rxStored_ = 0;     // data blocks stored, for the data limit

    // The send side of one SendStream call (kept here so a block costs no
    // allocation).
    std::vector<std::uint8_t> txData_;
    std::array<TSendSlot, kRingSlots> tx_{};
    std::uint8_t txBase_ = 0;
    std::int32_t txRing_ = 0;
    std::uint16_t startSts_ = 0;

    std::vector<std::uint8_t> frame_;

    // A message of the peer taken in while this side was sending (rule 6).
    rtl::TMemoryStream held_;
    std::int32_t heldLength_ = 0;
    bool heldComplete_ = false;
};

class TSecureModemConnection : public TModemConnection {
public:
    using TModemConnection::TModemConnection;
    // The coder is the session's (not owned); null makes the link plain.
    void SetCoder(TDESCoder* coder)
    {
        coder_ = coder;
        receiveCoder_ = nullptr;
    }
    // Deciphers arriving secure blocks with this coder while this side
    // still sends in the clear: the answer that hands the peer the session
    // key travels plain, and the peer's first enciphered request may come
    // in before that answer's acknowledgement has been read, and when the
    // peer's plain acknowledgement was lost, its enciphered blocks are the
    // only ones that acknowledge the answer. SetCoder ends it.
    void SetReceiveCoder(TDESCoder* coder) { receiveCoder_ = coder; }
    bool SecureConnection() const override { return coder_ != nullptr; }

protected:
    void SendBlock(std::uint8_t blockNo, const std::uint8_t* data, std::int32_t count, bool withData) override;
    bool BlockReceived() override;
    bool TakesMarker(std::uint8_t marker) const override;

private:
    TDESCoder* coder_ = nullptr;
    TDESCoder* receiveCoder_ = nullptr;
};

}  // namespace core
