// The office link's block protocol; see modem_connection.h.
#include "core/channels/modem_connection.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>

#include "core/base/runtime/log_file.h"
#include "core/base/time/monotime.h"
#include "core/channels/com_channel.h"
#include "core/checksums/crc32.h"
#include "core/checksums/des_coder.h"
#include "platform/rtl/format.h"

namespace core {

namespace {

// Carries messages over a byte channel as numbered blocks in a sliding window, each block framed,
// byte-stuffed and closed by a CRC. SendStream fills the window from a stream and slides it as
// acknowledgements come in; ReceiveStream collects blocks in a ring and writes them out in order.
// Both get their input through ReadPoll, which feeds InputByte and passes whole blocks to
// BlockReceived. Every block sent also carries the current acknowledgement, so the two directions
// share the receive state. The secure connection overrides the block steps to encipher the data,
// and leaves the window logic as it is.
constexpr std::uint8_t kStx = 0x02, kEtx = 0x03, kDle = 0x10;
constexpr std::uint8_t kPlainMarker = 0xAA, kSecureMarker = 0xBB;
// Marker 1, own stamp 2, echoed stamp 2, message 1, block 1 and bitmap 4 make 11 bytes. A data
// block adds its own message and block numbers, which gives 13; the shortest frame is the 11 plus
// a CRC of 4.
constexpr std::int32_t kAckBlock = 11;   // an acknowledgement without data
constexpr std::int32_t kDataHeader = 13;  // a data block's header
constexpr std::int32_t kShortestFrame = 15;
constexpr std::int32_t kWriteTimeoutMs = 30000;
constexpr std::int32_t kModemLogLimit = 32 * 1024 * 1024;

std::atomic<int> g_level{0};
std::mutex g_logLock;
std::unique_ptr<TLogFile> g_log;

std::uint32_t Crc(const std::uint8_t* data, std::int32_t count)
{
    return UpdateCRC32(data, count, 0xFFFFFFFFu);
}

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string Text(std::string_view format, std::initializer_list<rtl::FormatArg> args)
{
    return rtl::Format(format, args);
}

// A stream over a caller's memory: reading what was given, or writing up to
// a capacity with the excess dropped, as Receive's buffer needs.
class TDataStream final : public rtl::TStream {
public:
    void InitForReading(const void* buffer, std::int64_t size)
    {
        // The const is cast away only to share one pointer with the writing mode; a capacity of 0
        // keeps Write from copying anything here.
        data_ = static_cast<std::uint8_t*>(const_cast<void*>(buffer));
        size_ = size;
        capacity_ = 0;
        position_ = 0;
    }
    void InitForWriting(void* buffer, std::int64_t capacity)
    {
        data_ = static_cast<std::uint8_t*>(buffer);
        size_ = 0;
        capacity_ = capacity;
        position_ = 0;
    }
    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        const std::int64_t n = std::max<std::int64_t>(0, std::min(count, size_ - position_));
        if (n > 0)
            std::memcpy(buffer, data_ + position_, static_cast<std::size_t>(n));
        position_ += n;
        return n;
    }
    std::int64_t Write(const void* buffer, std::int64_t count) override
    {
        // With a capacity of 1000 and a message of 1500 bytes, 1000 are copied while Receive still
        // returns 1500, since DeliverHeld adds up block lengths and not what was stored.
        const std::int64_t n = std::max<std::int64_t>(0, std::min(count, capacity_ - position_));
        if (n > 0)
            std::memcpy(data_ + position_, buffer, static_cast<std::size_t>(n));
        position_ += n;
        size_ = std::max(size_, position_);
        // The excess is dropped silently: the caller learns the whole length.
        return count;
    }
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override
    {
        std::int64_t to = origin == rtl::SeekOrigin::Begin ? offset
                          : origin == rtl::SeekOrigin::Current ? position_ + offset
                                                                : size_ + offset;
        position_ = std::clamp<std::int64_t>(to, 0, size_);
        return position_;
    }

private:
    std::uint8_t* data_ = nullptr;
    std::int64_t size_ = 0, capacity_ = 0, position_ = 0;
};

}  // namespace

void SetModemLogLevel(int level) { g_level = level; }
int ModemLogLevel() { return g_level; }

void MdmLog(int level, std::string_view text)
{
    // The level is tested before the lock, so messages above it cost no more than an atomic read.
    // The file is opened on the first message that passes.
    if (level > g_level.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> lock(g_logLock);
    try {
        if (!g_log)
            g_log = TLogFile::Open("modem.log", kModemLogLimit, true, true, false);
        g_log->Log("MDM", text);
    } catch (...) {
        // A log that cannot be opened never stops a transfer.
    }
}

std::string_view LinkRequestName(std::uint8_t code)
{
    static constexpr std::string_view kNames[] = {
        "Reject",       "EstablishConnection", "SyncTimeAndSendRudState", "DataExchange", "SendFile",
        "DeleteFile",   "ReceiveConfig",       "SetKey",                  "SetRudID",     "ReceiveFile",
        "Disconnect",   "PeerRudConnect",      "Retry",                   "SendCurrentEvents",
        "SetDynamicData", "SendConfigChanges", "ExchangePsdData",
    };
    // The code is the index into the table, so the order of the names is part of the protocol; a
    // code past the end gives an empty name.
    return code < std::size(kNames) ? kNames[code] : std::string_view();
}

std::string RejectReasonDescription(std::uint8_t code)
{
    static constexpr std::string_view kReasons[] = {
        "<не указано>",
        "неправильная версия протокола",
        "неизвестная команда",
        "неправильный код торгового объекта",
        "неправильный пароль",
        "установка новой конфигурации",
        "несовместимые структуры данных",
    };
    if (code < std::size(kReasons))
        return std::string(kReasons[code]);
    return Text("неизвестный код отказа (%d)", {static_cast<int>(code)});
}

TModemConnection::TModemConnection(TComChannel* channel)
    : rxData_(static_cast<std::size_t>(kRingSlots) * kBlockData),
      txData_(static_cast<std::size_t>(kRingSlots) * kBlockData),
      frame_(2 * (kMaxBlock + 4) + 3)
{
    SetChannel(channel);
}

TModemConnection::~TModemConnection() = default;

void TModemConnection::SetChannel(TComChannel* channel)
{
    channel_ = channel;
    Reset();
}

void TModemConnection::Reset()
{
    // Zero stands for no message: SendStream numbers its messages 1 to 255, so the first block
    // from such a peer differs from rxMsg_ and makes BlockReceived restart the receive window. In
    // the same way peerAckMsg_ 0 matches no message sent here until an acknowledgement arrives.
    rxMsg_ = rxDone_ = 0;
    ackToSend_ = 0;
    lastRxBlock_ = 0;
    lastAccept_ = 0;
    static thread_local std::mt19937 random{std::random_device{}()};
    // A random start makes it unlikely that the first message after a reset bears the number the
    // peer finished last, which it would take for a repeat. The value is 0 to 254 and SendStream
    // adds one before use.
    sendMsg_ = static_cast<std::uint8_t>(random() % 255);
    peerAckMsg_ = peerAckBlock_ = 0;
    inputLen_ = inputPos_ = 0;
    blockLen_ = 0;
    inBlock_ = escape_ = false;
    lastHadData_ = false;
    held_.Clear();
    heldLength_ = 0;
    heldComplete_ = false;
}

void TModemConnection::ForwardAheadBufferTo(TComChannel& channel)
{
    // ReadPoll reads ahead of the block it returns, so bytes meant for whoever uses the line next
    // may already be in input_. They are passed on raw, and the buffer is emptied so that they are
    // not parsed here as well.
    if (inputPos_ < inputLen_)
        channel.WriteBuffer(input_ + inputPos_, inputLen_ - inputPos_, kWriteTimeoutMs);
    inputLen_ = inputPos_ = 0;
}

void TModemConnection::CheckTerm()
{
    if (onCheckTerm_)
        onCheckTerm_();
}

void TModemConnection::Progress(std::uint8_t kind, std::int32_t bytes)
{
    if (onProgress_ && bytes != 0)
        onProgress_(kind, static_cast<std::uint16_t>(bytes));
}

void TModemConnection::CountDropped(const char* why)
{
    ++dropped_;
    MdmLog(2, why);
}

// ---- sending ----

void TModemConnection::SendBlock(std::uint8_t blockNo, const std::uint8_t* data, std::int32_t count, bool withData)
{
    CheckTerm();
    // Each sending gets a new stamp, a repeat too, and the peer echoes the latest it saw. After
    // 65535 comes 1, so the count never returns to 0.
    sts_ = sts_ == 0xFFFF ? 1 : static_cast<std::uint16_t>(sts_ + 1);
    std::size_t n = 0;
    std::uint32_t crc = 0xFFFFFFFFu;
    // InputByte starts afresh at each STX, so the second one does no harm. If a torn frame left a
    // DLE open, the first STX is swallowed as an escaped byte and the second still opens the
    // block.
    frame_[n++] = kStx;
    frame_[n++] = kStx;
    auto emit = [&](std::uint8_t b) {
        // The CRC covers the byte itself and not the DLE put before it, because the receiver
        // removes the stuffing before it checks. A data byte 0x03 travels as 0x10 0x03 and counts
        // once.
        crc = UpdateCRC32(b, crc);
        if (b == kStx || b == kEtx || b == kDle)
            frame_[n++] = kDle;
        frame_[n++] = b;
    };
    auto emit16 = [&](std::uint16_t v) {
        emit(static_cast<std::uint8_t>(v));
        emit(static_cast<std::uint8_t>(v >> 8));
    };
    emit(SecureConnection() ? kSecureMarker : kPlainMarker);
    emit16(sts_);
    emit16(peerSts_);
    emit(rxMsg_);
    emit(lastRxBlock_);
    for (int i = 0; i < 4; ++i)
        emit(static_cast<std::uint8_t>(ackToSend_ >> (8 * i)));
    // A message of exactly 2048 bytes ends with an empty block. withData gives that block its
    // message and block numbers; without them it would read as a bare acknowledgement and the
    // message would never end.
    const bool dataPart = count > 0 || withData;
    if (dataPart) {
        emit(sendMsg_);
        emit(blockNo);
        if (count > 0) {
            // The data in one CRC call, then stuffed as emit would.
            crc = UpdateCRC32(data, count, crc);
            for (std::int32_t i = 0; i < count; ++i) {
                const std::uint8_t b = data[i];
                if (b == kStx || b == kEtx || b == kDle)
                    frame_[n++] = kDle;
                frame_[n++] = b;
            }
        }
    }
    const std::uint32_t sent = crc;
    // The CRC goes out low byte first, as Get32 reads it, and is stuffed like the rest because its
    // bytes can equal a control byte too.
    for (int i = 0; i < 4; ++i) {
        const auto b = static_cast<std::uint8_t>(sent >> (8 * i));
        if (b == kStx || b == kEtx || b == kDle)
            frame_[n++] = kDle;
        frame_[n++] = b;
    }
    frame_[n++] = kEtx;
    channel_->WriteBuffer(frame_.data(), static_cast<std::int32_t>(n), kWriteTimeoutMs);
    if (ModemLogLevel() >= 3) {
        if (count > 0)
            MdmLog(3, Text("tx (sts %d) (rts %d) (ack %d:%d) (data %d:%d)",
                           {static_cast<int>(sts_), static_cast<int>(peerSts_), static_cast<int>(rxMsg_), static_cast<int>(lastRxBlock_), static_cast<int>(sendMsg_), static_cast<int>(blockNo)}));
        else
            MdmLog(3, Text("tx (sts %d) (rts %d) (ack %d:%d)", {static_cast<int>(sts_), static_cast<int>(peerSts_), static_cast<int>(rxMsg_), static_cast<int>(lastRxBlock_)}));
    }
    CheckTerm();
}

void TModemConnection::ConfirmLastDataBlock()
{
    // Only a block with data is answered. If bare acknowledgements were confirmed as well, the two
    // sides would answer each other without end.
    if (lastHadData_)
        SendBlock(0, nullptr, 0, false);
}

std::uint32_t TModemConnection::StampValue(std::uint16_t stamp) const
{
    // Puts stamps of one message in sending order across the wrap. With startSts_ 65530, stamp
    // 65535 stays as it is and the next one, 1, becomes 65537.
    return stamp > startSts_ ? stamp : stamp + 65536u;
}

// Works out which window blocks the peer has from a bitmap whose base is not sent along. It tries
// each base that fits the other facts: a block is sure when every fitting base has it, and maybe
// when at least one does. Take window 4, all sent, past 0, named 2 and bitmap 0101: base 0 gives
// blocks 0 and 2, base 1 would lack block 2 and is skipped, so 0 and 2 are sure and 1 and 3 are
// not held.
TPeerHolds PeerHolds(const std::uint32_t* first, std::int32_t window, std::int32_t past, std::uint32_t echoed,
                     std::int32_t named, std::uint32_t bitmap)
{
    // A shift by 32 is undefined for a 32-bit value, so a full window gets its mask directly.
    const std::uint32_t all = window >= 32 ? 0xFFFFFFFFu : (1u << window) - 1;
    if (bitmap == 0xFFFFFFFFu)
        return {all, all};  // the message is whole
    // Nothing stored yet, or a block this side never sent: nothing held.
    if (bitmap == 0 || named >= window)
        return {};
    // The last of the window's blocks first sent no later than the sending
    // echoed; the peer can hold none after it.
    std::int32_t sent = -1;
    while (sent + 1 < window && first[sent + 1] <= echoed)
        ++sent;
    // The bitmap is neither 0 nor all ones here, so run is at most 31 and top lies between 0 and
    // 31.
    const int run = std::countr_one(bitmap);
    const int top = 31 - std::countl_zero(bitmap);
    // d: the base the bitmap was taken at less this side's base. Below -run
    // the receiver would be behind this side's base, below -past before the
    // message; above sent - top it would hold a block not yet sent.
    auto holds = [&](std::int32_t d, std::int32_t i) {
        return i < d || (i - d < 32 && ((bitmap >> (i - d)) & 1u) != 0);
    };
    // sure starts full and is narrowed by AND, maybe starts empty and grows by OR.
    TPeerHolds view{all, 0};
    bool any = false;
    for (std::int32_t d = -std::min(run, past); d <= sent - top; ++d) {
        if (named >= 0 && !holds(d, named))
            continue;
        std::uint32_t mask = 0;
        for (std::int32_t i = 0; i < window; ++i)
            if (holds(d, i))
                mask |= 1u << i;
        view.sure &= mask;
        view.maybe |= mask;
        any = true;
    }
    // When no base fits, sure would still be full; the empty view keeps blocks from being marked
    // as received on a contradictory acknowledgement.
    return any ? view : TPeerHolds{};
}

// Sends the block at this place in the window, for the first time or again. The stamp is taken
// afterwards because SendBlock is what advances sts_. The block number on the line wraps at 256.
void TModemConnection::SendSlot(std::int32_t index)
{
    const std::int32_t slot = (txRing_ + index) % kRingSlots;
    SendBlock(static_cast<std::uint8_t>(txBase_ + index), txData_.data() + slot * kBlockData, tx_[slot].length, true);
    tx_[slot].stamp = sts_;
}

void TModemConnection::SendStream(rtl::TStream& stream, std::int64_t count)
{
    const std::int64_t left = std::max<std::int64_t>(0, stream.Size() - stream.Position());
    // A count of -1 turns into the largest unsigned value, so the minimum is whatever is left in
    // the stream.
    const std::int64_t bytes =
        static_cast<std::int64_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(count), left));
    sendMsg_ = sendMsg_ == 255 ? 1 : static_cast<std::uint8_t>(sendMsg_ + 1);
    // StampValue measures from here, so this must be set before the first block of the message
    // goes out.
    startSts_ = sts_;
    // The last block must be shorter than kBlockData, as that is how the receiver sees the end:
    // 1500 bytes make 2 blocks, 2048 make 3 with the last one empty.
    const std::int64_t blocks = bytes / kBlockData + 1;
    std::int32_t window = static_cast<std::int32_t>(std::min<std::int64_t>(blocks, kWindowSize));
    txBase_ = 0;
    txRing_ = 0;
    tx_ = {};
    bool lastQueued = false;
    std::int64_t read = 0;
    // Loads the next piece of the stream into a free slot and sends it at once. The data stays in
    // the slot until acknowledged, so a repeat does not need the stream again. first keeps the
    // stamp of the first sending, which tells PeerHolds what the peer can have seen, while stamp
    // moves on with each repeat.
    auto fill = [&](std::int32_t index) {
        const std::int32_t slot = (txRing_ + index) % kRingSlots;
        const auto want = static_cast<std::int32_t>(std::min<std::int64_t>(kBlockData, bytes - read));
        const std::int64_t got = want > 0 ? stream.Read(txData_.data() + slot * kBlockData, want) : 0;
        read += got;
        tx_[slot].length = static_cast<std::uint16_t>(got);
        tx_[slot].pending = true;
        if (got < kBlockData)
            lastQueued = true;
        SendSlot(index);
        tx_[slot].first = tx_[slot].stamp;
    };
    for (std::int32_t i = 0; i < window; ++i)
        fill(i);

    std::int64_t deadline = monotime::Millis() + resendMs_;
    // Two clocks run: deadline brings a repeat of one block, ackDeadline gives the message up. The
    // second is renewed only when the window moves, so repeats alone cannot keep a dead link
    // going.
    std::int64_t ackDeadline = monotime::Millis() + ackLimitMs_;
    std::array<std::uint32_t, kWindowSize> first{};
    std::int64_t past = 0;  // blocks the window has moved past
    for (;;) {
        if (monotime::Millis() >= ackDeadline) {
            MdmLog(2, "no acknowledgement");
            throw rtl::Exception(Text("Нет подтверждения от другой стороны в течение %d с", {ackLimitMs_ / 1000}));
        }
        // The time-out counts whatever arrives meanwhile: blocks that move
        // nothing (the peer's idle acknowledgements, a message it sends
        // at the same time) must not hold the oldest block back for ever.
        if (monotime::Millis() >= deadline) {
            // Only the block whose last sending lies furthest back is repeated. Its new stamp puts
            // it behind the others, so successive time-outs go round the pending blocks.
            std::int32_t oldest = -1;
            for (std::int32_t i = 0; i < window; ++i) {
                const TSendSlot& s = tx_[(txRing_ + i) % kRingSlots];
                if (s.pending && (oldest < 0 || StampValue(s.stamp) <
                                                    StampValue(tx_[(txRing_ + oldest) % kRingSlots].stamp)))
                    oldest = i;
            }
            if (oldest >= 0) {
                MdmLog(2, Text("timeout, send %d", {static_cast<int>(static_cast<std::uint8_t>(txBase_ + oldest))}));
                SendSlot(oldest);
            }
            deadline = monotime::Millis() + resendMs_;
        }
        if (!ReadPoll(250)) {
            // This is done only on a serial line with no input left to parse. A peer outside a
            // block ignores the ETX; one stuck inside a cut frame closes it, and the length or CRC
            // check drops it.
            if (monotime::Millis() < deadline && inputPos_ >= inputLen_ && channel_->IsComPort()) {
                // The peer's byte input closes any frame cut short on the line.
                MdmLog(3, "sending ETX");
                const std::uint8_t etx = kEtx;
                channel_->WriteBuffer(&etx, 1, kWriteTimeoutMs);
            }
            continue;
        }
        // A message the peer sends meanwhile is taken in and acknowledged
        // as a receive would (rule 6); the next receive hands it over.
        if (lastHadData_ && rxMsg_ != rxDone_ && !heldComplete_) {
            if (DeliverHeld(held_, heldLength_, true))
                heldComplete_ = true;
            else
                ConfirmLastDataBlock();
        }
        // Acknowledgements of an earlier message say nothing about this one. Without this test its
        // all-ones bitmap would complete the new message before it arrived.
        if (peerAckMsg_ != sendMsg_)
            continue;
        for (std::int32_t i = 0; i < window; ++i)
            first[static_cast<std::size_t>(i)] = StampValue(tx_[(txRing_ + i) % kRingSlots].first);
        // The difference wraps at 256 and is then read as signed. With txBase_ 2 and acknowledged
        // block 255 it is 253, so -3: a block the window has already passed.
        const auto offset = static_cast<std::uint8_t>(peerAckBlock_ - txBase_);
        const TPeerHolds holds =
            PeerHolds(first.data(), window, static_cast<std::int32_t>(std::min<std::int64_t>(past, 32)),
                      StampValue(peerRts_), offset < 128 ? offset : offset - 256, peerAckBitmap_);
        // Only sure blocks are released. A slot freed on a mere maybe would be overwritten, and
        // the block could not be sent again.
        for (std::int32_t i = 0; i < window; ++i)
            if (holds.sure & (1u << i))
                tx_[(txRing_ + i) % kRingSlots].pending = false;
        // Every block sent before the one the peer echoes that it cannot
        // hold was lost on the way; it goes again before the window moves
        // on, so that it reaches the peer ahead of the new blocks. One that
        // it may hold waits for the next acknowledgement or the time-out.
        const std::uint32_t limit = StampValue(peerRts_);
        for (;;) {
            // Lost blocks go out in the order of their last sending. SendSlot gives each a new
            // stamp, which for an echo of a sending already made lies past limit, so the block
            // drops out and the loop ends.
            std::int32_t lost = -1;
            for (std::int32_t i = 0; i < window; ++i) {
                const TSendSlot& s = tx_[(txRing_ + i) % kRingSlots];
                if (s.pending && !(holds.maybe & (1u << i)) && StampValue(s.stamp) < limit &&
                    (lost < 0 || StampValue(s.stamp) < StampValue(tx_[(txRing_ + lost) % kRingSlots].stamp)))
                    lost = i;
            }
            if (lost < 0)
                break;
            MdmLog(2, Text("%d lost, resend", {static_cast<int>(static_cast<std::uint8_t>(txBase_ + lost))}));
            SendSlot(lost);
            deadline = monotime::Millis() + resendMs_;
        }
        // The window moves only from its oldest block; later ones already held wait in the ring
        // until it is acknowledged.
        if (tx_[txRing_].pending)
            continue;
        while (window > 0 && !tx_[txRing_].pending) {
            Progress(0, tx_[txRing_].length);
            ++txBase_;
            ++past;
            txRing_ = (txRing_ + 1) % kRingSlots;
            // Before the end of the data is queued, each block released makes room for a new one
            // at the far end, and the window keeps its size. Afterwards it shrinks, and at 0 the
            // peer has the whole message.
            if (lastQueued) {
                if (--window == 0)
                    return;
            } else {
                fill(window - 1);
            }
        }
        deadline = monotime::Millis() + resendMs_;
        ackDeadline = monotime::Millis() + ackLimitMs_;
    }
}

void TModemConnection::Send(const void* buffer, std::int32_t count)
{
    TDataStream data;
    // A negative count is sent as an empty message, which is still one block.
    data.InitForReading(buffer, std::max(0, count));
    SendStream(data, -1);
}

// ---- receiving ----

bool TModemConnection::InputByte(std::uint8_t byte)
{
    auto store = [&](std::uint8_t b) {
        // Byte kMaxBlock + 1 ends the block without storing it; what follows counts as noise until
        // the next STX.
        if (blockLen_ >= kMaxBlock) {
            inBlock_ = false;
            MdmLog(2, Text("discarding %d bytes -- too large block", {kMaxBlock + 1}));
            ++dropped_;
            return;
        }
        block_[blockLen_++] = b;
    };
    // The byte after a DLE is plain data even when it is an STX or ETX. Outside a block it is
    // dropped, so an escaped STX in noise opens nothing.
    if (escape_) {
        escape_ = false;
        if (inBlock_)
            store(byte);
        return false;
    }
    switch (byte) {
    case kDle:
        escape_ = true;
        return false;
    // An unescaped STX occurs only at the start of a frame, so whatever was collected before it is
    // abandoned and the reader is in step again.
    case kStx:
        if (inBlock_ && blockLen_ > 0)
            MdmLog(2, Text("discarding %d bytes of incomplete block", {blockLen_}));
        if (noise_ > 0)
            MdmLog(2, Text("noise (%d bytes)", {noise_}));
        noise_ = 0;
        inBlock_ = true;
        blockLen_ = 0;
        return false;
    case kEtx: {
        if (!inBlock_)
            return false;
        inBlock_ = false;
        if (blockLen_ < kShortestFrame) {
            MdmLog(2, Text("Discarding %d bytes of block due to misplaced ETX", {blockLen_}));
            ++dropped_;
            blockLen_ = 0;
            return false;
        }
        // From here on blockLen_ leaves out the CRC, which is the length BlockReceived and the
        // header constants expect.
        blockLen_ -= 4;
        if (Crc(block_, blockLen_) != Get32(block_ + blockLen_)) {
            CountDropped("Block CRC error");
            return false;
        }
        return true;
    }
    default:
        if (inBlock_)
            store(byte);
        else
            ++noise_;
        return false;
    }
}

// Takes a run of ordinary bytes in one copy, with the same outcome as InputByte. It stops in front
// of a control byte, which ReadPoll then passes to InputByte.
void TModemConnection::TakePlainRun()
{
    // After a DLE the next byte is data whatever its value, and only InputByte clears the escape.
    if (escape_)
        return;
    // The bytes up to the next control byte are what InputByte's default
    // branch would take one by one: stored, or noise outside a block.
    const std::uint8_t* from = input_ + inputPos_;
    const std::uint8_t* end = input_ + inputLen_;
    const std::uint8_t* at = from;
    while (at < end && *at != kStx && *at != kEtx && *at != kDle)
        ++at;
    const auto run = static_cast<std::int32_t>(at - from);
    if (run == 0)
        return;
    inputPos_ += run;
    if (!inBlock_) {
        noise_ += run;
        return;
    }
    const std::int32_t room = kMaxBlock - blockLen_;
    if (run <= room) {
        std::memcpy(block_ + blockLen_, from, static_cast<std::size_t>(run));
        blockLen_ += run;
        return;
    }
    // The byte after the room overflows the block, as in InputByte; the
    // rest of the run is noise.
    std::memcpy(block_ + blockLen_, from, static_cast<std::size_t>(room));
    // With room for 10 and a run of 15, 10 bytes are stored, the 11th drops the block and the last
    // 4 are noise.
    blockLen_ = kMaxBlock;
    inBlock_ = false;
    MdmLog(2, Text("discarding %d bytes -- too large block", {kMaxBlock + 1}));
    ++dropped_;
    noise_ += run - room - 1;
}

// Returns true for each block BlockReceived accepts and false once the line stays silent. Damaged
// or foreign blocks do not end the call. Bytes after the accepted block stay in input_ for the
// next call, so one read can serve several blocks.
bool TModemConnection::ReadPoll(std::int32_t timeoutMs)
{
    CheckTerm();
    std::int32_t wait = timeoutMs;
    for (;;) {
        if (inputPos_ >= inputLen_) {
            inputPos_ = inputLen_ = 0;
            // Waiting for a single byte lets the call return to work as soon as anything arrives.
            // Only the first wait uses the full time-out; later ones are 50 ms at most.
            const std::int32_t first = channel_->Read(input_, 1, wait);
            wait = std::min(50, timeoutMs);
            if (first <= 0)
                return false;
            // A socket's timed read waits until the whole buffer is filled;
            // what has arrived already is enough here, or every block of a
            // long message waits out the time-out.
            const std::int32_t more = channel_->Read(input_ + 1, kRawInput - 1, channel_->IsSocket() ? 0 : wait);
            inputLen_ = 1 + std::max(0, more);
            CheckTerm();
        }
        while (inputPos_ < inputLen_) {
            TakePlainRun();
            if (inputPos_ < inputLen_ && InputByte(input_[inputPos_++]) && BlockReceived())
                return true;
        }
    }
}

bool TModemConnection::TakesMarker(std::uint8_t marker) const
{
    return marker == (SecureConnection() ? kSecureMarker : kPlainMarker);
}

bool TModemConnection::BlockReceived()
{
    // A block with the other marker changes nothing, not even the stamps, so it cannot acknowledge
    // anything.
    if (!TakesMarker(block_[0]))
        return false;
    // Twelve bytes carry half a data header, and more than a slot of data
    // would overrun it: neither means anything.
    if (blockLen_ == kAckBlock + 1) {
        CountDropped("dropping a block of 12 bytes");
        return false;
    }
    if (blockLen_ > kDataHeader + kBlockData) {
        CountDropped("dropping a block of more than 1024 data bytes");
        return false;
    }
    lastAccept_ = monotime::Millis();
    // The peer's stamp is echoed in the next block sent here. peerRts_ is this side's own stamp
    // coming back, which dates the acknowledgement for SendStream.
    peerSts_ = Get16(block_ + 1);
    peerRts_ = Get16(block_ + 3);
    peerAckMsg_ = block_[5];
    peerAckBlock_ = block_[6];
    peerAckBitmap_ = Get32(block_ + 7);
    if (blockLen_ == kAckBlock) {
        MdmLog(3, Text("rx (sts %d) (rts %d) (ack %d:%d)", {static_cast<int>(peerSts_), static_cast<int>(peerRts_), static_cast<int>(peerAckMsg_), static_cast<int>(peerAckBlock_)}));
        lastHadData_ = false;
        return true;
    }
    lastHadData_ = true;
    const std::uint8_t message = block_[11];
    const std::uint8_t number = block_[12];
    // A new message number starts the window again at block 0. The bitmap to send must be cleared
    // too, or blocks of the old message would be acknowledged as blocks of the new one.
    if (message != rxMsg_) {
        rxMsg_ = message;
        rxBase_ = 0;
        rxBitmap_ = 0;
        rxRing_ = 0;
        ackToSend_ = 0;
    }
    // This is set for a repeat as well, so the acknowledgement names the block that has just come.
    lastRxBlock_ = number;
    MdmLog(3, Text("rx (sts %d) (rts %d) (ack %d:%d) (data %d:%d)",
                   {static_cast<int>(peerSts_), static_cast<int>(peerRts_), static_cast<int>(peerAckMsg_), static_cast<int>(peerAckBlock_), static_cast<int>(message), static_cast<int>(number)}));
    const std::int32_t length = blockLen_ - kDataHeader;
    lastDataLen_ = static_cast<std::uint16_t>(length);
    // The distance from the base wraps at 256: base 254 and number 1 give 3. A block before the
    // base, number 253, gives 255 and fails the window test, so a repeat is not stored twice but
    // still returns true and gets acknowledged.
    const auto bit = static_cast<std::uint8_t>(number - rxBase_);
    if (bit < kWindowSize && !(rxBitmap_ & (1u << bit))) {
        rxBitmap_ |= 1u << bit;
        const std::int32_t slot = (rxRing_ + bit) % kRingSlots;
        rxLength_[static_cast<std::size_t>(slot)] = static_cast<std::uint16_t>(length);
        std::memcpy(rxData_.data() + slot * kBlockData, block_ + kDataHeader, static_cast<std::size_t>(length));
        // Only blocks new to the window are counted; ReceiveStream watches this counter to tell
        // real progress from repeats.
        ++rxStored_;
        Progress(1, length);
    }
    return true;
}

// Writes out the blocks that follow on without a gap and returns true after the short one that
// ends the message. Blocks behind a gap stay in the ring until it is filled.
bool TModemConnection::DeliverHeld(rtl::TStream& stream, std::int32_t& total, bool confirm)
{
    // The bitmap is saved before the loop shifts it, so the peer sees it at the old base. With
    // 1011, blocks 0 and 1 are written, 1011 is acknowledged, and 10 remains at a base two further
    // on. PeerHolds allows for a base that lags like this.
    if (rxBitmap_ != 0)
        ackToSend_ = rxBitmap_;
    while (rxBitmap_ & 1u) {
        const std::uint16_t length = rxLength_[static_cast<std::size_t>(rxRing_)];
        stream.WriteBuffer(rxData_.data() + rxRing_ * kBlockData, length);
        total += length;
        if (length < kBlockData) {
            rxDone_ = rxMsg_;
            // All ones tells the sender the message is whole. It stays set, so late repeats get
            // the same answer. Without confirm nothing is sent now, and the next block from this
            // side carries it.
            ackToSend_ = 0xFFFFFFFFu;
            if (confirm)
                ConfirmLastDataBlock();
            return true;
        }
        rxBitmap_ >>= 1;
        ++rxBase_;
        rxRing_ = (rxRing_ + 1) % kRingSlots;
    }
    return false;
}

std::int32_t TModemConnection::ReceiveStream(rtl::TStream& stream, bool confirm)
{
    std::int32_t total = 0;
    // What came while this side was sending goes first (rule 6).
    if (heldLength_ > 0 || heldComplete_) {
        // A message held in part is written out here, and the loop below then goes on with its
        // remaining blocks; total already includes the held bytes.
        stream.WriteBuffer(held_.Memory(), held_.Size());
        total = heldLength_;
        held_.Clear();
        heldLength_ = 0;
        if (heldComplete_) {
            heldComplete_ = false;
            return total;
        }
    }
    std::int64_t deadline = 0;
    // When part of a message is already in, the first pass skips the wait and tries to deliver
    // from the ring.
    bool waiting = rxMsg_ == rxDone_;
    std::uint64_t stored = rxStored_;
    std::int64_t dataDeadline = monotime::Millis() + dataLimitMs_;
    for (;;) {
        while (waiting) {
            // Blocks that store nothing (repeats, acknowledgements) do not
            // keep a receive alive.
            if (rxStored_ != stored) {
                stored = rxStored_;
                dataDeadline = monotime::Millis() + dataLimitMs_;
            } else if (monotime::Millis() >= dataDeadline) {
                MdmLog(2, "no data");
                throw rtl::Exception(Text("Нет данных от другой стороны в течение %d с", {dataLimitMs_ / 1000}));
            }
            if (ReadPoll(250)) {
                waiting = false;
                break;
            }
            const std::int64_t now = monotime::Millis();
            // The first silent poll only starts the idle timer. Once it has run out, the last
            // acknowledgement is repeated in case it was lost and the peer is waiting for it.
            if (deadline == 0) {
                deadline = now + idleAckMs_;
            } else if (now >= deadline) {
                MdmLog(3, "idle");
                ConfirmLastDataBlock();
                deadline = now + idleAckMs_;
            }
        }
        if (rxMsg_ != rxDone_ && lastHadData_) {
            // After a full block more may already wait on the line: one
            // acknowledgement then covers the whole burst.
            if (lastDataLen_ == kBlockData)
                while (inputPos_ < inputLen_ && ReadPoll(50)) {
                }
            if (DeliverHeld(stream, total, confirm))
                return total;
        }
        // This also answers repeats of a message already finished: the peer missed the final
        // acknowledgement and would go on sending without it. After a bare acknowledgement nothing
        // goes out.
        ConfirmLastDataBlock();
        deadline = monotime::Millis() + idleAckMs_;
        waiting = true;
    }
}

std::int32_t TModemConnection::Receive(void* buffer, std::int32_t capacity, bool confirm)
{
    TDataStream data;
    data.InitForWriting(buffer, std::max(0, capacity));
    return ReceiveStream(data, confirm);
}

std::int32_t TModemConnection::Transact(const void* request, std::int32_t requestCount, void* answer,
                                        std::int32_t capacity)
{
    Send(request, requestCount);
    // The answer is confirmed explicitly, because no further block may follow from this side to
    // carry the acknowledgement.
    return Receive(answer, capacity, true);
}

// ---- the secure form ----

void TSecureModemConnection::SendBlock(std::uint8_t blockNo, const std::uint8_t* data, std::int32_t count,
                                       bool withData)
{
    // An empty block has nothing to encipher and goes out with its header only; the base still
    // gives it the secure marker if the connection is secure.
    if (!coder_ || count <= 0) {
        TModemConnection::SendBlock(blockNo, data, count, withData);
        return;
    }
    // Working on a copy keeps the slot in the clear, so a repeat enciphers the original data again
    // and not its own output.
    std::uint8_t sealed[kBlockData + 8 + 4] = {};
    const std::uint32_t crc = Crc(data, count);
    std::memcpy(sealed, data, static_cast<std::size_t>(count));
    // The cipher works on 8 bytes at a time: 5 data bytes are padded with zeros to 8, and the CRC
    // of the 5 follows unenciphered, 12 bytes in all.
    const std::int32_t padded = TDESCoder::RoundUp8(count);
    coder_->Encrypt(sealed, padded);
    for (int i = 0; i < 4; ++i)
        sealed[padded + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    TModemConnection::SendBlock(blockNo, sealed, padded + 4, withData);
}

bool TSecureModemConnection::TakesMarker(std::uint8_t marker) const
{
    // While this side still sends in the clear with a receive coder, the
    // peer's enciphered blocks count as well: their acknowledgements may be
    // the only ones of this side's answer that ever come.
    if (!coder_ && receiveCoder_ && marker == kSecureMarker)
        return true;
    return TModemConnection::TakesMarker(marker);
}

bool TSecureModemConnection::BlockReceived()
{
    // A plain block is the base's to ignore: deciphering it would only
    // find a wrong key.
    TDESCoder* coder = coder_ ? coder_ : receiveCoder_;
    // A block of 13 bytes or fewer has no data to decipher. The length limit for slots is applied
    // by the base after the padding is off, so a full block passes it.
    if (!coder || block_[0] != 0xBB || blockLen_ <= 13)
        return TModemConnection::BlockReceived();
    const std::int32_t sealed = blockLen_ - 13 - 4;
    if (sealed < 0 || sealed % 8 != 0) {
        CountDropped("invalid encrypted block size");
        return false;
    }
    const std::uint32_t crc = Get32(block_ + 13 + sealed);
    coder->Decrypt(block_ + 13, sealed);
    // The true length is not sent, so each possible padding is tried until the CRC of the clear
    // data fits. For 5 data bytes sealed as 8, padding 3 matches and blockLen_ becomes 18, as if
    // the block had come in the clear.
    for (std::int32_t pad = 0; pad < 8 && pad <= sealed; ++pad) {
        if (Crc(block_ + 13, sealed - pad) == crc) {
            blockLen_ = 13 + sealed - pad;
            return TModemConnection::BlockReceived();
        }
    }
    // The frame's own CRC has already matched, so damage on the line is an unlikely cause and the
    // key is taken to be wrong. The base has not seen the block, so the window and the
    // acknowledgement are unchanged when this leaves through ReadPoll.
    throw EWrongLinkPassword("Неправильный пароль");
}

}  // namespace core
