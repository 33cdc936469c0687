// The office link's block protocol: messages of every size over a socket
// pair, the frame bytes, a lossy and damaging line (a socket pair and a
// pseudo-terminal), stamps and message ids wrapping, the window and its
// acknowledgements against a scripted peer, DES, and malformed blocks.
#include "core/channels/modem_connection.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/base/time/monotime.h"
#include "core/channels/com_channel.h"
#include "core/checksums/crc32.h"
#include "core/checksums/des_coder.h"

namespace core {
namespace {

// One end of a socket pair as a byte channel. Every frame is one write, so
// a filter sees whole frames: it may drop, damage or cut them.
class PairChannel : public TComChannel {
public:
    explicit PairChannel(int fd) : fd_(fd) {}
    ~PairChannel() override { ::close(fd_); }
    std::string DriverName() const override { return "pair"; }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t timeout) override
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeout < 0 ? -1 : timeout) <= 0)
            return 0;
        const ssize_t n = ::read(fd_, buffer, static_cast<std::size_t>(count));
        return n > 0 ? static_cast<std::int32_t>(n) : 0;
    }
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t) override
    {
        std::string frame(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
        {
            std::lock_guard<std::mutex> lock(tapLock);
            tap.push_back(frame);
        }
        if (filter && !filter(frame))
            return count;
        for (std::size_t at = 0; at < frame.size();) {
            const ssize_t n = ::write(fd_, frame.data() + at, frame.size() - at);
            if (n <= 0)
                return static_cast<std::int32_t>(at);
            at += static_cast<std::size_t>(n);
        }
        return count;
    }

    std::function<bool(std::string&)> filter;  // false: the frame is lost
    std::mutex tapLock;
    std::vector<std::string> tap;  // every frame written

private:
    int fd_;
};

struct Pair {
    Pair()
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        a = std::make_unique<PairChannel>(fds[0]);
        b = std::make_unique<PairChannel>(fds[1]);
    }
    std::unique_ptr<PairChannel> a, b;
};

// The two ends of a pseudo-terminal in raw mode, as a serial line between
// two computers would carry the frames.
struct PtyPair {
    PtyPair()
    {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
        termios raw{};
        EXPECT_EQ(::tcgetattr(slave, &raw), 0);
        ::cfmakeraw(&raw);
        EXPECT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
        a = std::make_unique<PairChannel>(master);
        b = std::make_unique<PairChannel>(slave);
    }
    std::unique_ptr<PairChannel> a, b;
};

// Ends a transfer that runs past its time: a hung test fails instead.
std::function<void()> Deadline(std::int64_t ms)
{
    const std::int64_t end = monotime::Millis() + ms;
    return [end] {
        if (monotime::Millis() > end)
            throw rtl::Exception("transfer took too long");
    };
}

// The unstuffed bytes of a frame (without its STX STX and ETX).
std::string Unstuff(const std::string& frame)
{
    std::string out;
    for (std::size_t i = 2; i + 1 < frame.size(); ++i) {
        if (frame[i] == 0x10)
            ++i;
        out += frame[i];
    }
    return out;
}

std::string Le(std::uint64_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A framed block: header fields, optional data part, CRC, stuffing.
std::string Frame(std::uint8_t marker, std::uint16_t sts, std::uint16_t rts, std::uint8_t ackMsg,
                  std::uint8_t ackBlock, std::uint32_t bitmap, int message = -1, int block = 0,
                  const std::string& data = {})
{
    std::string b;
    b += static_cast<char>(marker);
    b += Le(sts, 2) + Le(rts, 2);
    b += static_cast<char>(ackMsg);
    b += static_cast<char>(ackBlock);
    b += Le(bitmap, 4);
    if (message >= 0) {
        b += static_cast<char>(message);
        b += static_cast<char>(block);
        b += data;
    }
    b += Le(UpdateCRC32(b.data(), static_cast<std::int64_t>(b.size()), 0xFFFFFFFFu), 4);
    std::string f = "\x02\x02";
    for (char c : b) {
        if (c == 0x02 || c == 0x03 || c == 0x10)
            f += '\x10';
        f += c;
    }
    return f + "\x03";
}

std::string Pattern(std::size_t size)
{
    std::string s(size, '\0');
    std::mt19937 random(static_cast<unsigned>(size));
    for (char& c : s)
        c = static_cast<char>(random() % 7 == 0 ? 0x10 : random());  // plenty of bytes to stuff
    return s;
}

// Sends the message from a thread while the other end receives it.
std::string Transfer(TModemConnection& sender, TModemConnection& receiver, const std::string& message)
{
    std::string error;
    std::thread send([&] {
        try {
            rtl::TMemoryStream source(message);
            sender.SendStream(source, -1);
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    rtl::TMemoryStream got;
    std::int32_t length = -1;
    try {
        length = receiver.ReceiveStream(got, true);
    } catch (...) {
        send.join();
        throw;
    }
    send.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(length, static_cast<std::int32_t>(message.size()));
    return std::string(got.Memory(), static_cast<std::size_t>(got.Size()));
}

std::vector<std::string> DataBlocks(PairChannel& channel)
{
    std::vector<std::string> out;
    for (const std::string& f : channel.tap) {
        const std::string b = Unstuff(f);
        if (b.size() >= 17)
            out.push_back(b);
    }
    return out;
}

TEST(ModemConnection, MessagesOfEverySizeArriveWhole)
{
    const struct {
        const char* name;
        std::size_t size;
        std::size_t blocks;
    } rows[] = {
        {"empty: one empty block", 0, 1},      {"one byte", 1, 1},
        {"1023 bytes: one block", 1023, 1},    {"1024 bytes: a full and an empty block", 1024, 2},
        {"1025 bytes", 1025, 2},               {"eleven blocks, beyond the window", 10 * 1024 + 5, 11},
        {"300 blocks: block numbers wrap", 300 * 1024, 301},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Pair pair;
        TModemConnection sender(pair.a.get()), receiver(pair.b.get());
        sender.SetOnCheckTerm(Deadline(20000));
        receiver.SetOnCheckTerm(Deadline(20000));
        const std::string message = Pattern(row.size);
        EXPECT_EQ(Transfer(sender, receiver, message), message);
        const auto blocks = DataBlocks(*pair.a);
        ASSERT_EQ(blocks.size(), row.blocks) << "one frame per block, none resent";
        EXPECT_EQ(blocks.back().size(), 17 + row.size % 1024) << "the last block holds the rest";
        if (row.size == 0) {
            EXPECT_EQ(blocks[0].size(), 17u);
        }
        EXPECT_EQ(static_cast<std::uint8_t>(blocks.back()[12]), static_cast<std::uint8_t>(row.blocks - 1));
        EXPECT_EQ(sender.DroppedBlocks() + receiver.DroppedBlocks(), 0);
    }
}

// Field by field, an empty message's block and its acknowledgement; 02, 03
// and 10 travel stuffed; the answer carries the request's acknowledgement.
TEST(ModemConnection, FrameBytes)
{
    Pair pair;
    TModemConnection sender(pair.a.get()), receiver(pair.b.get());
    sender.SetOnCheckTerm(Deadline(10000));
    receiver.SetOnCheckTerm(Deadline(10000));
    EXPECT_EQ(Transfer(sender, receiver, ""), "");
    const std::string frame = pair.a->tap.at(0);
    EXPECT_EQ(frame.substr(0, 2), "\x02\x02");
    EXPECT_EQ(frame.back(), '\x03');
    const std::string block = Unstuff(frame);
    ASSERT_EQ(block.size(), 17u);
    EXPECT_EQ(static_cast<std::uint8_t>(block[0]), 0xAA);
    EXPECT_EQ(block.substr(1, 2), Le(1, 2)) << "the first stamp is 1";
    EXPECT_EQ(block.substr(3, 2), Le(0, 2)) << "nothing accepted yet";
    const auto message = static_cast<std::uint8_t>(block[11]);
    EXPECT_NE(message, 0) << "message ids run 1..255";
    EXPECT_EQ(block[12], 0);
    EXPECT_EQ(block.substr(13), Le(UpdateCRC32(block.data(), 13, 0xFFFFFFFFu), 4)) << "raw register, not inverted";
    // The receiver's acknowledgement: 11 bytes, our stamp echoed, all ones.
    const std::string ack = Unstuff(pair.b->tap.at(0));
    ASSERT_EQ(ack.size(), 15u);
    EXPECT_EQ(ack.substr(3, 2), Le(1, 2));
    EXPECT_EQ(static_cast<std::uint8_t>(ack[5]), message);
    EXPECT_EQ(ack.substr(7, 4), Le(0xFFFFFFFFu, 4));

    pair.a->tap.clear();
    EXPECT_EQ(Transfer(sender, receiver, std::string("\x02\x03\x10x", 4)), std::string("\x02\x03\x10x", 4));
    const std::string stuffed = pair.a->tap.at(0);
    EXPECT_NE(stuffed.find(std::string("\x10\x02\x10\x03\x10\x10x", 7)), std::string::npos) << "stuffed data";
    EXPECT_EQ(static_cast<std::uint8_t>(Unstuff(stuffed)[11]), message == 255 ? 1 : message + 1)
        << "the next message's id";
}

// A lossy line that also damages and cuts frames: everything still arrives
// byte for byte, repaired by resends.
template <class Line>
void AMegabyteThrough(Line& pair)
{
    static unsigned seed = 20261218;
    std::mt19937 random(seed++);
    std::mutex randomLock;
    int lost = 0, damaged = 0, cut = 0;
    auto line = [&](std::string& frame) {
        std::lock_guard<std::mutex> lock(randomLock);
        const unsigned roll = random() % 1000;
        if (roll < 50) {  // 5 % of frames never arrive
            ++lost;
            return false;
        }
        if (roll < 60 && frame.size() > 8) {  // 1 % arrive with a changed byte
            frame[2 + random() % (frame.size() - 3)] ^= 0x5A;
            ++damaged;
        } else if (roll < 70 && frame.size() > 8) {  // 1 % arrive cut short
            frame.resize(frame.size() / 2);
            ++cut;
        }
        return true;
    };
    pair.a->filter = line;
    pair.b->filter = line;
    TModemConnection sender(pair.a.get()), receiver(pair.b.get());
    for (TModemConnection* c : {&sender, &receiver})
        c->SetTimingForTests(150, 250);
    sender.SetOnCheckTerm(Deadline(120000));
    const std::string message = Pattern(1 << 20);
    std::atomic<bool> sent{false};
    std::string error;
    std::thread send([&] {
        try {
            rtl::TMemoryStream source(message);
            sender.SendStream(source, -1);
        } catch (const std::exception& e) {
            error = e.what();
        }
        sent = true;
    });
    const auto overall = Deadline(120000);
    receiver.SetOnCheckTerm(overall);
    rtl::TMemoryStream got;
    try {
        EXPECT_EQ(receiver.ReceiveStream(got, true), 1 << 20);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        sender.SetOnCheckTerm([] { throw rtl::Exception("receiver gave up"); });
        send.join();
        return;
    }
    EXPECT_TRUE(std::string(got.Memory(), static_cast<std::size_t>(got.Size())) == message) << "byte for byte";
    // The last acknowledgement may be lost too: as in a session, the
    // receiver goes on reading (for the next request), which answers the
    // sender's resends, until the sender is through.
    receiver.SetOnCheckTerm([&] {
        overall();
        if (sent)
            throw rtl::Exception("sender through");
    });
    rtl::TMemoryStream next;
    EXPECT_THROW(receiver.ReceiveStream(next, true), rtl::Exception);
    send.join();
    EXPECT_EQ(error, "");
    EXPECT_GT(lost, 20);
    EXPECT_GT(damaged + cut, 0);
    EXPECT_GT(receiver.DroppedBlocks() + sender.DroppedBlocks(), 0) << "damaged frames are counted";
}

TEST(ModemConnection, AMegabyteThroughALossyLine)
{
    Pair pair;
    AMegabyteThrough(pair);
}

TEST(ModemConnection, AMegabyteThroughALossySerialLine)
{
    PtyPair pair;
    AMegabyteThrough(pair);
}

// The block stamp skips 0 when it wraps, message ids run 255 then 1.
TEST(ModemConnection, StampsAndMessageIdsWrap)
{
    Pair pair;
    TModemConnection sender(pair.a.get()), receiver(pair.b.get());
    sender.SetOnCheckTerm(Deadline(20000));
    receiver.SetOnCheckTerm(Deadline(20000));
    sender.SetCountersForTests(65532, 254);
    const std::string message = Pattern(5 * 1024 + 3);  // six blocks
    EXPECT_EQ(Transfer(sender, receiver, message), message);
    EXPECT_EQ(Transfer(sender, receiver, "next"), "next");
    std::vector<unsigned> stamps, ids;
    for (const std::string& b : DataBlocks(*pair.a)) {
        stamps.push_back(static_cast<std::uint8_t>(b[1]) | static_cast<std::uint8_t>(b[2]) << 8);
        ids.push_back(static_cast<std::uint8_t>(b[11]));
    }
    EXPECT_EQ(stamps, (std::vector<unsigned>{65533, 65534, 65535, 1, 2, 3, 4}));
    EXPECT_EQ(ids, (std::vector<unsigned>{255, 255, 255, 255, 255, 255, 1}));
}

// The window against a scripted peer: eight blocks out, an acknowledgement
// without block 0 slides nothing and resends block 0 as lost, one with
// block 0 slides over everything held at once.
TEST(ModemConnection, WindowAndAcknowledgements)
{
    Pair pair;
    TModemConnection sender(pair.a.get());
    sender.SetOnCheckTerm(Deadline(20000));
    const std::string message = Pattern(9 * 1024 + 5);  // ten blocks
    std::string error;
    std::thread send([&] {
        try {
            rtl::TMemoryStream source(message);
            sender.SendStream(source, -1);
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    auto framesSoFar = [&](std::size_t n) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> lock(pair.a->tapLock);
                if (pair.a->tap.size() >= n)
                    return pair.a->tap.size();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::lock_guard<std::mutex> lock(pair.a->tapLock);
        return pair.a->tap.size();
    };
    ASSERT_EQ(framesSoFar(8), 8u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::string> blocks;
    {
        std::lock_guard<std::mutex> lock(pair.a->tapLock);
        EXPECT_EQ(pair.a->tap.size(), 8u) << "no more than the window unacknowledged";
        for (const auto& f : pair.a->tap)
            blocks.push_back(Unstuff(f));
    }
    const auto id = static_cast<std::uint8_t>(blocks[0][11]);
    auto stamp = [&](int i) {
        const std::string& b = blocks[static_cast<std::size_t>(i)];
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[1]) | (static_cast<std::uint8_t>(b[2]) << 8));
    };
    // Blocks 1..7 held, block 0 missing; the peer names block 7, the last
    // that came, and echoes its stamp. Regression: the sender took the named
    // block for the bitmap's start and everything before it as delivered,
    // so block 0 never went again to a peer that acknowledges this way.
    const std::string missingFirst = Frame(0xAA, 1, stamp(7), id, 7, 0xFE);
    PairChannel& peer = *pair.b;
    peer.Write(missingFirst.data(), static_cast<std::int32_t>(missingFirst.size()), 0);
    ASSERT_EQ(framesSoFar(9), 9u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard<std::mutex> lock(pair.a->tapLock);
        ASSERT_EQ(pair.a->tap.size(), 9u) << "only the lost block goes again";
        const std::string again = Unstuff(pair.a->tap[8]);
        EXPECT_EQ(again[12], 0) << "block 0 resent";
        EXPECT_EQ(again.substr(13, again.size() - 17), blocks[0].substr(13, blocks[0].size() - 17)) << "the same data";
    }
    // Now all eight held: the window slides over them and the last blocks go.
    const std::string all = Frame(0xAA, 2, stamp(7), id, 0, 0xFF);
    peer.Write(all.data(), static_cast<std::int32_t>(all.size()), 0);
    ASSERT_EQ(framesSoFar(11), 11u);
    {
        std::lock_guard<std::mutex> lock(pair.a->tapLock);
        EXPECT_EQ(Unstuff(pair.a->tap[9])[12], 8);
        EXPECT_EQ(Unstuff(pair.a->tap[10])[12], 9);
        EXPECT_EQ(Unstuff(pair.a->tap[10]).size(), 17u + 5);
    }
    const std::string done = Frame(0xAA, 3, 0, id, 9, 0xFFFFFFFFu);
    peer.Write(done.data(), static_cast<std::int32_t>(done.size()), 0);
    send.join();
    EXPECT_EQ(error, "");
}

// A sender of a ten-block message on its own thread, its frames tapped on
// the line; the test plays the peer's acknowledgements. Frames(n) waits
// (up to 2.5 s) for n frames and gives the block numbers sent so far.
struct TTappedSend {
    explicit TTappedSend(std::int32_t resendMs = TModemConnection::kResendMs) : resendMs(resendMs) {}
    const std::int32_t resendMs;
    Pair pair;
    TModemConnection sender{pair.a.get()};
    const std::string message = Pattern(9 * 1024 + 5);
    std::atomic<bool> stop{false};
    std::thread send{[this] {
        sender.SetTimingForTests(TModemConnection::kIdleAckMs, resendMs);
        sender.SetOnCheckTerm([this] {
            if (stop)
                throw rtl::Exception("stopped");
        });
        try {
            rtl::TMemoryStream source(message);
            sender.SendStream(source, -1);
        } catch (const std::exception&) {
        }
    }};
    ~TTappedSend()
    {
        stop = true;
        send.join();
    }
    std::vector<int> Frames(std::size_t n)
    {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> lock(pair.a->tapLock);
                if (pair.a->tap.size() >= n)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> lock(pair.a->tapLock);
        std::vector<int> numbers;
        for (const auto& f : pair.a->tap)
            numbers.push_back(static_cast<std::uint8_t>(Unstuff(f)[12]));
        return numbers;
    }
    std::string Sent(std::size_t i)
    {
        std::lock_guard<std::mutex> lock(pair.a->tapLock);
        return Unstuff(pair.a->tap.at(i));
    }
    std::uint16_t Stamp(std::size_t i)
    {
        const std::string b = Sent(i);
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[1]) | (static_cast<std::uint8_t>(b[2]) << 8));
    }
    void Ack(std::uint16_t sts, std::uint16_t rts, std::uint8_t named, std::uint32_t bitmap)
    {
        const std::string ack = Frame(0xAA, sts, rts, static_cast<std::uint8_t>(Sent(0)[11]), named, bitmap);
        pair.b->Write(ack.data(), static_cast<std::int32_t>(ack.size()), 0);
    }
};

// An acknowledgement read under every base its bitmap may come from: the
// blocks held under all of them (sure) and under any (maybe). Eight blocks
// out, first sent with stamps 1..8 unless said.
TEST(ModemConnection, AcknowledgementsAreReadUnderEveryBaseTheyMayComeFrom)
{
    const std::vector<std::uint32_t> inOrder{1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* what;
        std::vector<std::uint32_t> first;
        std::int32_t past;
        std::uint32_t echoed;
        std::int32_t named;
        std::uint32_t bitmap;
        std::uint32_t sure, maybe;
    };
    const Case cases[] = {
        {"block 0 lost, 1..7 held: only the base reads it", inOrder, 0, 8, 7, 0xFE, 0xFE, 0xFE},
        {"blocks 0 and 1 acknowledged unseen, 2 and 3 lost: the block named puts the base at 2", inOrder, 0, 5, 4,
         0b100, 0b10011, 0b10011},
        {"a gapless bitmap naming block 3: everything up to it", inOrder, 0, 4, 3, 0b1, 0b1111, 0b1111},
        // Regression: the sender read this from its own base as blocks 1
        // and 2 held; block 1 never went again and the link stalled.
        {"the peer's base one ahead, blocks 2 and 3 held", inOrder, 5, 4, 3, 0b110, 0b1101, 0b1101},
        {"an idle repeat after the window moved past what it named", {10, 11, 12, 13, 14, 15, 16, 17}, 8, 8, -1,
         0xFF, 0, 0},
        // Named behind the window, a bitmap may be the older one the sender
        // took already, or one from a base far ahead: nothing is sure, and
        // nothing goes again on it.
        {"an older bitmap with a repeated block from behind the window", {4, 5, 6, 7, 8, 9, 10, 11}, 3, 12, -1,
         0b111, 0, 0xFF},
        {"a bitmap of one block naming a repeated one", inOrder, 5, 9, -1, 0b1, 0, 0xFF},
        {"the same with only blocks 0..2 sent before the one echoed", inOrder, 5, 3, -1, 0b1, 0, 0b111},
        {"block 0 came again after 1..7: from the message's start all eight", {1, 2, 3, 4, 5, 6, 7, 8}, 0, 9, 0,
         0xFF, 0xFF, 0xFF},
        {"the same later in the message: block 0 for sure, the rest maybe", inOrder, 20, 9, 0, 0xFF, 0b1, 0xFF},
        {"nothing stored yet", inOrder, 0, 8, 7, 0, 0, 0},
        {"the message whole", {1, 2, 3}, 9, 3, 2, 0xFFFFFFFFu, 0b111, 0b111},
        {"a block never sent", inOrder, 0, 8, 9, 0b1, 0, 0},
        {"a bitmap that fits no base (a held block first sent after the one echoed)", inOrder, 0, 3, 2, 0b10000111,
         0, 0},
    };
    for (const Case& c : cases) {
        const TPeerHolds got = PeerHolds(c.first.data(), static_cast<std::int32_t>(c.first.size()), c.past, c.echoed,
                                         c.named, c.bitmap);
        EXPECT_EQ(got.sure, c.sure) << c.what;
        EXPECT_EQ(got.maybe, c.maybe) << c.what;
    }
}

// The stall of a lossy line, played by a scripted peer: block 0 arrived and
// was acknowledged, its resend after the time-out came again with block 1
// in one burst (blocks 2..7 lost), so the peer named the repeated block 0
// with its bitmap from base 1; then block 8 came. The sender cannot tell
// the second acknowledgement's base and sends nothing on it; the third names
// block 8, which only base 2 holds, so block 1 and block 8 are held and
// exactly blocks 2..7 go again. Regression: the sender passed over the
// acknowledgement that named a block behind its window, resent everything
// from block 1 on, read the next bitmap from its own base 1 and took block
// 7 for held, so when a resend of block 7 was lost it never went again.
TEST(ModemConnection, AnAcknowledgementNamingARepeatedBlockLeavesNoBlockMistaken)
{
    TTappedSend tapped(300);
    ASSERT_EQ(tapped.Frames(9), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0})) << "block 0 again on the time-out";
    tapped.Ack(1, tapped.Stamp(0), 0, 0b1);
    ASSERT_EQ(tapped.Frames(10), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 8}));
    tapped.Ack(2, tapped.Stamp(8), 0, 0b1);
    tapped.Ack(3, tapped.Stamp(9), 8, 0b1000000);
    EXPECT_EQ(tapped.Frames(17), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 8, 2, 3, 4, 5, 6, 7, 9}));
}

// The resend time runs while blocks that move nothing keep coming: a peer
// repeating an acknowledgement of another message every 100 ms. Regression:
// the time-out was looked at only after a quarter of a second of silence,
// so a peer speaking more often than that held the oldest block back for
// ever (with a test's short idle time, the peer's idle acknowledgement did).
TEST(ModemConnection, TheResendTimeRunsWhileBlocksThatMoveNothingArrive)
{
    TTappedSend tapped(300);
    ASSERT_EQ(tapped.Frames(8).size(), 8u);
    const auto other = static_cast<std::uint8_t>(tapped.Sent(0)[11] + 1);
    const std::string chatter = Frame(0xAA, 1, tapped.Stamp(7), other, 7, 0xFF);
    for (int i = 0; i < 10; ++i) {
        tapped.pair.b->Write(chatter.data(), static_cast<std::int32_t>(chatter.size()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::vector<int> sent = tapped.Frames(0);  // while the peer still speaks
    ASSERT_GE(sent.size(), 9u) << "the time-out resent nothing in a second";
    EXPECT_EQ(sent[8], 0) << "the oldest block goes again";
}

// The sender against a scripted peer that lost blocks 2 and 3 and whose
// acknowledgement of blocks 0 and 1 never came (its stamps jump from 0 to
// 2): the next one names block 4, the last that came, with the bitmap from
// the peer's base 2 (only block 4 held). Read from the sender's own base 0
// that bitmap would name block 2 held, and block 2 would never go again.
// Only base 2 holds block 4 with nothing sent after it, so blocks 0, 1 and
// 4 are held, blocks 2 and 3 go again and the window moves on. The same
// acknowledgement again (an idle repeat) moves nothing.
TEST(ModemConnection, AfterALostAcknowledgementTheBitmapIsReadFromThePeersBase)
{
    TTappedSend tapped;
    ASSERT_EQ(tapped.Frames(8).size(), 8u);
    tapped.Ack(2, tapped.Stamp(4), 4, 0b100);
    EXPECT_EQ(tapped.Frames(12), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 2, 3, 8, 9}))
        << "blocks 2 and 3 go again, then the last two";
    tapped.Ack(2, tapped.Stamp(4), 4, 0b100);
    EXPECT_EQ(tapped.Frames(13).size(), 12u) << "a repeat moves nothing";
}

// After a lost acknowledgement the sender need not fall back to one block
// per acknowledgement. Here the peer's stamps jump (one acknowledgement
// lost), and it names block 3 with bit 0 set from its own base 3: blocks
// 0..3 are held and the window slides over them at once. The next bitmap
// names blocks 5 and 6 held and block 4 missing, and only block 4 goes again.
// Regression: the sender slid one block per acknowledgement from then on
// and resent blocks the peer held, so every lost acknowledgement later
// stalled the line for the idle or resend time.
TEST(ModemConnection, AGaplessAcknowledgementMovesTheWindowOverEveryBlockItCovers)
{
    TTappedSend tapped;  // ten blocks
    ASSERT_EQ(tapped.Frames(8).size(), 8u);
    tapped.Ack(2, tapped.Stamp(3), 3, 0b1);
    EXPECT_EQ(tapped.Frames(10), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}))
        << "blocks 0..3 acknowledged at once: the last two blocks go";
    tapped.Ack(3, tapped.Stamp(6), 6, 0b110);
    EXPECT_EQ(tapped.Frames(12), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4}))
        << "blocks 5 and 6 held, only block 4 goes again";
}

// The receiver's acknowledgements of a message whose block 0 was lost, byte
// for byte: the block named is the last that came, the bitmap is read from
// the window's base, the stamp echoed is the last block's.
TEST(ModemConnection, AcknowledgementsOfALostBlockOnTheWire)
{
    Pair pair;
    TModemConnection receiver(pair.b.get());
    receiver.SetOnCheckTerm(Deadline(20000));
    const std::string message = Pattern(9 * 1024 + 5);  // ten blocks
    std::string got;
    std::thread receive([&] {
        rtl::TMemoryStream into;
        try {
            receiver.ReceiveStream(into, true);
        } catch (const std::exception&) {
        }
        got.assign(into.Memory(), static_cast<std::size_t>(into.Size()));
    });
    constexpr std::uint8_t id = 40;
    auto block = [&](int n) {
        const std::size_t at = static_cast<std::size_t>(n) * 1024;
        return message.substr(at, std::min<std::size_t>(1024, message.size() - at));
    };
    auto acks = [&](std::size_t n) {
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard<std::mutex> lock(pair.b->tapLock);
                if (pair.b->tap.size() >= n)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::lock_guard<std::mutex> lock(pair.b->tapLock);
        std::vector<std::string> out;
        for (const auto& f : pair.b->tap)
            out.push_back(Unstuff(f));
        return out;
    };
    auto lastAck = [&](std::uint8_t named) {
        for (int i = 0; i < 1000; ++i) {
            const auto all = acks(0);
            if (!all.empty() && static_cast<std::uint8_t>(all.back()[6]) == named)
                return all.back();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::string();
    };
    // Blocks 1..7 (stamps 11..17); block 0 never arrives.
    std::string burst;
    for (int n = 1; n <= 7; ++n)
        burst += Frame(0xAA, static_cast<std::uint16_t>(10 + n), 0, 0, 0, 0, id, n, block(n));
    pair.a->Write(burst.data(), static_cast<std::int32_t>(burst.size()), 0);
    const std::string missing = lastAck(7);
    ASSERT_EQ(missing.size(), 15u) << "an acknowledgement naming block 7";
    EXPECT_EQ(missing.substr(3, 2), Le(17, 2)) << "block 7's stamp echoed";
    EXPECT_EQ(static_cast<std::uint8_t>(missing[5]), id);
    EXPECT_EQ(missing.substr(7, 4), Le(0xFE, 4)) << "blocks 1..7 held from base 0";
    // Block 0 comes again: the bitmap before the window moves names all
    // eight, and the block named is 0.
    const std::string zero = Frame(0xAA, 18, 0, 0, 0, 0, id, 0, block(0));
    pair.a->Write(zero.data(), static_cast<std::int32_t>(zero.size()), 0);
    const std::string all = lastAck(0);
    ASSERT_EQ(all.size(), 15u);
    EXPECT_EQ(all.substr(3, 2), Le(18, 2));
    EXPECT_EQ(all.substr(7, 4), Le(0xFF, 4));
    std::string rest = Frame(0xAA, 19, 0, 0, 0, 0, id, 8, block(8)) + Frame(0xAA, 20, 0, 0, 0, 0, id, 9, block(9));
    pair.a->Write(rest.data(), static_cast<std::int32_t>(rest.size()), 0);
    receive.join();
    EXPECT_TRUE(got == message) << "byte for byte";
    const std::string done = acks(0).back();
    EXPECT_EQ(static_cast<std::uint8_t>(done[6]), 9);
    EXPECT_EQ(done.substr(7, 4), Le(0xFFFFFFFFu, 4)) << "complete";
}

// Both ends send at once, as the station's refusal crosses the office's
// first request: each send takes the other's message in, and each receive
// then hands it over; nobody waits for ever.
TEST(ModemConnection, BothEndsSendAtOnce)
{
    const struct {
        const char* name;
        std::size_t one, other;
    } rows[] = {
        {"two bytes against one byte", 2, 1},
        {"a refusal against a long request", 2, 12 * 1024 + 7},
        {"two long messages", 20 * 1024, 11 * 1024 + 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Pair pair;
        TModemConnection a(pair.a.get()), b(pair.b.get());
        a.SetOnCheckTerm(Deadline(20000));
        b.SetOnCheckTerm(Deadline(20000));
        const std::string fromA = Pattern(row.one), fromB = Pattern(row.other) + "b";
        std::string error;
        std::thread other([&] {
            try {
                b.Send(fromB.data(), static_cast<std::int32_t>(fromB.size()));
                rtl::TMemoryStream in;
                b.ReceiveStream(in, true);
                error = std::string(in.Memory(), static_cast<std::size_t>(in.Size())) == fromA ? "" : "a's message damaged";
            } catch (const std::exception& e) {
                error = e.what();
            }
        });
        std::string gotByB;
        try {
            a.Send(fromA.data(), static_cast<std::int32_t>(fromA.size()));
            rtl::TMemoryStream in;
            a.ReceiveStream(in, true);
            gotByB.assign(in.Memory(), static_cast<std::size_t>(in.Size()));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        other.join();
        EXPECT_EQ(error, "");
        EXPECT_TRUE(gotByB == fromB) << "b's message";
    }
}

// Every wait has a deadline: a peer that never acknowledges ends a send, a
// peer that sends nothing, or only what stores nothing, ends a receive.
TEST(ModemConnection, EveryWaitHasADeadline)
{
    {
        SCOPED_TRACE("a send nobody acknowledges");
        Pair pair;
        TModemConnection sender(pair.a.get());
        sender.SetWaitLimits(1000, 1000);
        sender.SetTimingForTests(100, 200);
        sender.SetOnCheckTerm(Deadline(20000));
        try {
            sender.Send("x", 1);
            ADD_FAILURE() << "the send returned";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), "Нет подтверждения от другой стороны в течение 1 с");
        }
    }
    {
        SCOPED_TRACE("a receive of a peer that only repeats its acknowledgements");
        Pair pair;
        TModemConnection receiver(pair.b.get());
        receiver.SetWaitLimits(1000, 1000);
        receiver.SetOnCheckTerm(Deadline(20000));
        std::atomic<bool> done{false};
        std::thread noise([&] {
            for (std::uint16_t sts = 1; !done; ++sts) {
                const std::string ack = Frame(0xAA, sts, 0, 0, 0, 0);
                pair.a->Write(ack.data(), static_cast<std::int32_t>(ack.size()), 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        rtl::TMemoryStream into;
        try {
            receiver.ReceiveStream(into, true);
            ADD_FAILURE() << "the receive returned";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), "Нет данных от другой стороны в течение 1 с");
        }
        done = true;
        noise.join();
    }
}

// Half a data header: the message id and no block number.
std::string TwelveByteBlock()
{
    std::string b = "\xAA" + Le(1, 2) + Le(0, 2) + std::string(6, '\x01') + "\x07";
    b += Le(UpdateCRC32(b.data(), 12, 0xFFFFFFFFu), 4);
    std::string f = "\x02\x02";
    for (char c : b) {
        if (c == 0x02 || c == 0x03 || c == 0x10)
            f += '\x10';
        f += c;
    }
    return f + "\x03";
}

// Blocks no sender of ours makes are dropped and counted, a duplicate is
// not stored twice, a foreign marker is ignored; the message still arrives.
TEST(ModemConnection, MalformedBlocksAreDroppedAndCounted)
{
    const std::uint8_t id = 7;
    const std::string first(1024, 'a'), second = "tail";
    std::string badCrc = Frame(0xAA, 1, 0, 0, 0, 0, id, 0, first);
    badCrc[20] ^= 0x01;
    std::string controls;
    for (int i = 0; i < 300; ++i) controls += "\x02\x03\x10q"[i % 4];
    std::string stuffedBadCrc = Frame(0xAA, 1, 0, 0, 0, 0, id, 0, controls);
    stuffedBadCrc[stuffedBadCrc.find('q')] ^= 0x01;
    const struct {
        const char* name;
        std::string bytes;
        int dropped;
    } rows[] = {
        {"bad CRC", badCrc, 1},
        {"14 bytes before ETX", std::string("\x02\x02") + std::string(14, 'x') + "\x03", 1},
        {"a block of 12 bytes", TwelveByteBlock(), 1},
        {"more than 1024 data bytes", Frame(0xAA, 1, 0, 0, 0, 0, id, 0, std::string(1030, 'z')), 1},
        {"a secure marker on a plain line", Frame(0xBB, 1, 0, 0, 0, 0, id, 0, std::string(1024, 'z')), 0},
        {"noise between frames", std::string("noise"), 0},
        // The receive buffer holds 1089 unstuffed bytes: a frame that fills
        // it exactly fails its CRC, one byte more is dropped as too large
        // and the rest of it is noise up to the next frame.
        {"a frame that fills the buffer exactly", std::string("\x02\x02") + std::string(1089, 'y') + "\x03", 1},
        {"a frame one byte longer than the buffer", std::string("\x02\x02") + std::string(1090, 'y') + "\x03", 1},
        {"a frame far longer than the buffer", std::string("\x02\x02") + std::string(5000, 'y') + "\x03", 1},
        {"stuffed control bytes and a bad CRC", stuffedBadCrc, 1},
        {"an escaped control byte right after the start", std::string("\x02\x02\x10\x02\x10\x03\x10\x10xyz\x03"), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Pair pair;
        TModemConnection receiver(pair.b.get());
        receiver.SetOnCheckTerm(Deadline(10000));
        std::string line = row.bytes;
        line += Frame(0xAA, 2, 0, 0, 0, 0, id, 0, first);
        line += Frame(0xAA, 3, 0, 0, 0, 0, id, 0, first);  // the same block again
        line += Frame(0xAA, 4, 0, 0, 0, 0, id, 1, second);
        pair.a->Write(line.data(), static_cast<std::int32_t>(line.size()), 0);
        rtl::TMemoryStream got;
        EXPECT_EQ(receiver.ReceiveStream(got, true), 1028);
        EXPECT_EQ(std::string(got.Memory(), static_cast<std::size_t>(got.Size())), first + second);
        EXPECT_EQ(receiver.DroppedBlocks(), row.dropped);
    }
}

TEST(ModemConnection, DesOnBothSidesAndAWrongKey)
{
    TDESCoder key, sameKey, otherKey;
    key.SetKey("пароль1");
    sameKey.SetKey("пароль1");
    otherKey.SetKey("пароль2");
    {
        Pair pair;
        TSecureModemConnection sender(pair.a.get()), receiver(pair.b.get());
        sender.SetCoder(&key);
        receiver.SetCoder(&sameKey);
        sender.SetOnCheckTerm(Deadline(20000));
        receiver.SetOnCheckTerm(Deadline(20000));
        const std::string message = "Накладная №17 " + Pattern(3000);
        EXPECT_EQ(Transfer(sender, receiver, message), message);
        for (const std::string& block : DataBlocks(*pair.a)) {
            EXPECT_EQ(static_cast<std::uint8_t>(block[0]), 0xBB);
            EXPECT_EQ((block.size() - 17 - 4) % 8, 0u) << "padded to 8, with the plain data's CRC";
            EXPECT_EQ(block.find("Накладная"), std::string::npos) << "data enciphered";
        }
    }
    Pair pair;
    TSecureModemConnection sender(pair.a.get()), receiver(pair.b.get());
    sender.SetCoder(&key);
    receiver.SetCoder(&otherKey);
    sender.SetOnCheckTerm(Deadline(500));
    receiver.SetOnCheckTerm(Deadline(10000));
    std::thread send([&] {
        try {
            sender.Send("секрет", 12);
        } catch (...) {
        }
    });
    char buffer[64];
    try {
        receiver.Receive(buffer, sizeof buffer, true);
        ADD_FAILURE() << "a wrong key was taken";
    } catch (const EWrongLinkPassword& e) {
        EXPECT_STREQ(e.what(), "Неправильный пароль");
    }
    send.join();
}

// The answer that turns the cipher on travels in the clear. When the
// office's plain acknowledgement of it is lost, the office's first
// enciphered request is what acknowledges it. Regression: the station
// deciphered that request with its receive coder and then dropped it for its
// marker, so it resent its answer and the office its request until both
// deadlines (the office link over a lossy line failed at its first request).
TEST(ModemConnection, AnEncipheredRequestAcknowledgesAClearAnswerWhoseAcknowledgementWasLost)
{
    TDESCoder stationKey, officeKey;
    stationKey.SetKey("ключ сеанса");
    officeKey.SetKey("ключ сеанса");
    Pair pair;
    TSecureModemConnection station(pair.a.get()), office(pair.b.get());
    for (TSecureModemConnection* c : {&station, &office}) {
        c->SetTimingForTests(50, 100);
        c->SetWaitLimits(4000, 4000);
        c->SetOnCheckTerm(Deadline(20000));
    }
    std::atomic<bool> lost{false};
    pair.b->filter = [&](std::string& frame) {
        if (!lost && Unstuff(frame).size() == 15) {
            lost = true;  // the office's acknowledgement of the answer
            return false;
        }
        return true;
    };
    const std::string answer = "ключ " + Pattern(600), request = Pattern(5000), reply = "готово";
    std::string stationError, officeError, gotRequest, gotAnswer, gotReply;
    std::thread stationSide([&] {
        try {
            station.SetReceiveCoder(&stationKey);
            station.Send(answer.data(), static_cast<std::int32_t>(answer.size()));
            station.SetCoder(&stationKey);
            rtl::TMemoryStream in;
            station.ReceiveStream(in, true);
            gotRequest.assign(in.Memory(), static_cast<std::size_t>(in.Size()));
            station.Send(reply.data(), static_cast<std::int32_t>(reply.size()));
        } catch (const std::exception& e) {
            stationError = e.what();
        }
    });
    try {
        rtl::TMemoryStream in;
        office.ReceiveStream(in, true);
        gotAnswer.assign(in.Memory(), static_cast<std::size_t>(in.Size()));
        office.SetCoder(&officeKey);
        office.Send(request.data(), static_cast<std::int32_t>(request.size()));
        rtl::TMemoryStream back;
        office.ReceiveStream(back, true);
        gotReply.assign(back.Memory(), static_cast<std::size_t>(back.Size()));
    } catch (const std::exception& e) {
        officeError = e.what();
    }
    stationSide.join();
    EXPECT_TRUE(lost) << "the office's acknowledgement of the answer went missing";
    EXPECT_EQ(stationError, "");
    EXPECT_EQ(officeError, "");
    EXPECT_TRUE(gotAnswer == answer);
    EXPECT_TRUE(gotRequest == request) << "the request the station took in while it still sent";
    EXPECT_EQ(gotReply, reply);
}

// A secure block that deciphers, with a good CRC, to more than 1024 data
// bytes is dropped and counted, not taken for a wrong key nor stored.
TEST(ModemConnection, SecureBlocksTooLargeAfterDecipheringAreDropped)
{
    TDESCoder key, sameKey;
    key.SetKey("пароль1");
    sameKey.SetKey("пароль1");
    const std::uint8_t id = 9;
    auto sealed = [&](const std::string& plain) {
        std::string data = plain;
        data.resize((plain.size() + 7) / 8 * 8, '\0');
        key.Encrypt(data.data(), static_cast<std::int32_t>(data.size()));
        return data + Le(UpdateCRC32(plain.data(), static_cast<std::int64_t>(plain.size()), 0xFFFFFFFFu), 4);
    };
    const std::string first(1024, 'a'), second = "tail";
    std::string line = Frame(0xBB, 1, 0, 0, 0, 0, id, 0, sealed(std::string(1030, 'z')));
    line += Frame(0xBB, 2, 0, 0, 0, 0, id, 0, sealed(first));
    line += Frame(0xBB, 3, 0, 0, 0, 0, id, 1, sealed(second));
    Pair pair;
    TSecureModemConnection receiver(pair.b.get());
    receiver.SetCoder(&sameKey);
    receiver.SetOnCheckTerm(Deadline(10000));
    pair.a->Write(line.data(), static_cast<std::int32_t>(line.size()), 0);
    rtl::TMemoryStream got;
    EXPECT_EQ(receiver.ReceiveStream(got, true), 1028);
    EXPECT_EQ(std::string(got.Memory(), static_cast<std::size_t>(got.Size())), first + second);
    EXPECT_EQ(receiver.DroppedBlocks(), 1);
}

TEST(ModemConnection, RequestsAndRejectReasons)
{
    const struct {
        std::uint8_t code;
        const char* name;
    } requests[] = {{0, "Reject"}, {1, "EstablishConnection"}, {2, "SyncTimeAndSendRudState"}, {9, "ReceiveFile"},
                    {10, "Disconnect"}, {16, "ExchangePsdData"}, {17, ""}};
    for (const auto& r : requests)
        EXPECT_EQ(LinkRequestName(r.code), r.name) << static_cast<int>(r.code);
    const struct {
        std::uint8_t code;
        const char* text;
    } reasons[] = {{0, "<не указано>"}, {1, "неправильная версия протокола"}, {4, "неправильный пароль"},
                   {6, "несовместимые структуры данных"}, {7, "неизвестный код отказа (7)"},
                   {255, "неизвестный код отказа (255)"}};
    for (const auto& r : reasons)
        EXPECT_EQ(RejectReasonDescription(r.code), r.text) << static_cast<int>(r.code);
}

}  // namespace
}  // namespace core
