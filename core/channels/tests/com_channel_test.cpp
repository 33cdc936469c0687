// The byte channel base: channel error texts (byte for byte), the block
// helpers that turn short transfers into codes 264 and 266, draining
// pending input, the channel type codes and the handle life.
#include "core/channels/com_channel.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/os/last_error.h"

namespace core {
namespace {

// A channel whose reads and writes return scripted counts.
class ScriptedChannel : public TComChannel {
public:
    // Raised errors open with this name: the block tests expect the name, a colon and a space
    // before the StrError text.
    std::string DriverName() const override { return "Тестовый канал"; }
    // Uses up one scripted count per call. Once the script is empty it returns 0, which ends a
    // drain in ClearPendingInput and counts as no answer in ReadBuffer and ReadByte.
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t timeout) override
    {
        readSizes.push_back(count);
        readTimeouts.push_back(timeout);
        std::int32_t n = 0;
        if (!reads.empty()) {
            // The minimum keeps a scripted count from overrunning the caller's buffer: a script of
            // 4 against a request for 1 byte gives 1. The entry is dropped whole, so the other 3
            // bytes are not handed out later.
            n = std::min(reads.front(), count);
            reads.pop_front();
        }
        // Byte i is 0xA0 + i, so a one-byte read yields the 0xA0 that ByteHelpers expects. The
        // cast wraps for long blocks: at i = 96 the sum is 256 and the byte is 0.
        for (std::int32_t i = 0; i < n; ++i)
            static_cast<std::uint8_t*>(buffer)[i] = static_cast<std::uint8_t>(0xA0 + i);
        return n;
    }
    std::int32_t Write(const void*, std::int32_t count, std::int32_t) override
    {
        // A short write is reported by its count, with no exception: 5 bytes with writeShortBy 2
        // return 3, and turning that into an error is left to the caller.
        return writeShortBy > 0 ? count - writeShortBy : count;
    }
    // Counted so that a test can tell a write that was flushed from one that failed before the
    // flush.
    void Flush() override { ++flushes; }

    std::deque<std::int32_t> reads;
    std::vector<std::int32_t> readSizes;
    std::vector<std::int32_t> readTimeouts;
    int writeShortBy = 0;
    int flushes = 0;
};

// Each question answers from its own flag, so a test can make two of them true at once and see
// which one ChannelType asks first.
class TypedChannel : public ScriptedChannel {
public:
    bool vexa7 = false, vexa4 = false, pipe = false, socket = false, tapi = false;
    bool IsVexa7() const override { return vexa7; }
    bool IsVexa4() const override { return vexa4; }
    bool IsPipe() const override { return pipe; }
    bool IsSocket() const override { return socket; }
    bool IsTapiLine() const override { return tapi; }
};

// Hands the exception back by value so that code and message can be checked after one call. If
// nothing is raised, the test is marked failed and code -1 comes back, so the caller's next checks
// still run. Exceptions of other types pass through.
template <class F>
EDriverError Caught(F raise)
{
    try {
        raise();
    } catch (const EDriverError& e) {
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    return EDriverError("", -1);
}

TEST(ComChannel, ErrorTextsByteForByte)
{
    // Codes without a text of their own get the general message with the number in hexadecimal:
    // 265 shows as $109 and 256 as $100.
    struct Case {
        std::int32_t code;
        const char* text;
    };
    // 259 is "СОМ" in Cyrillic letters; 260 has a Latin "c" in "удалаcь"
    // and "СOM" with a Cyrillic С: the texts operators know.
    const Case cases[] = {
        {257, "\xD0\x9D\xD0\xB5\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xB8\xD0\xBB\xD1\x8C\xD0\xBD\xD1\x8B\xD0\xB9 "
              "\xD0\xBD\xD0\xBE\xD0\xBC\xD0\xB5\xD1\x80 COM-\xD0\xBF\xD0\xBE\xD1\x80\xD1\x82\xD0\xB0."},
        {258, "COM-\xD0\xBF\xD0\xBE\xD1\x80\xD1\x82 \xD0\xBD\xD0\xB5 \xD0\xBE\xD1\x82\xD0\xBA\xD1\x80\xD1\x8B\xD1\x82."},
        {259, "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 \xD0\xBE\xD1\x82\xD0\xBA\xD1\x80\xD1\x8B\xD1\x82\xD0\xB8"
              "\xD1\x8F \xD0\xA1\xD0\x9E\xD0\x9C-\xD0\xBF\xD0\xBE\xD1\x80\xD1\x82\xD0\xB0"},
        {260, "\xD0\x9D\xD0\xB5 \xD1\x83\xD0\xB4\xD0\xB0\xD0\xBB\xD0\xB0" "c\xD1\x8C "
              "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB8\xD0\xBD\xD0\xB8\xD1\x86\xD0\xB8\xD0\xB0\xD0\xBB\xD0\xB8\xD0\xB7\xD0\xB8"
              "\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x82\xD1\x8C \xD0\xA1OM-\xD0\xBF\xD0\xBE\xD1\x80\xD1\x82."},
        {261, "Не удалось очистить COM-порт."},
        {262, "Не удалось прочитать из COM-порта."},
        {263, "Не удалось записать в COM-порт."},
        {264, "Нет ответа от запрашиваемого устройства."},
        {265, "Неизвестный код ошибки $109. Сообщите, пожалуйста, разработчикам программы."},
        {266, "Не удалось передать данные"},
        {267, "COM-порт не проинициализирован"},
        {256, "Неизвестный код ошибки $100. Сообщите, пожалуйста, разработчикам программы."},
        {4, "Нет ответа от устройства"},
    };
    // StrError is asked directly, so neither the driver name nor a last error is part of the
    // compared text.
    ScriptedChannel channel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(channel.StrError(c.code), c.text);
    }
}

TEST(ComChannel, ReadBufferAndWriteBuffer)
{
    // Driver errors add a nonzero last error to their message. One left over from an earlier test
    // would break the exact comparison below.
    os::SetLastError(0);
    struct Case {
        const char* name;
        std::deque<std::int32_t> reads;
        int writeShortBy;
        bool write;
        std::int32_t count;
        std::int32_t expectedCode;  // -1: no error
        int expectedFlushes;
    };
    const Case cases[] = {
        {"full read", {4}, 0, false, 4, -1, 0},
        {"short read is 264", {3}, 0, false, 4, 264, 0},
        {"nothing read is 264", {}, 0, false, 1, 264, 0},
        {"full write flushes", {}, 0, true, 5, -1, 1},
        {"short write is 266, no flush", {}, 2, true, 5, 266, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new channel for each row, so the flush counter starts at 0 and no scripted count is
        // carried over.
        ScriptedChannel channel;
        channel.reads = c.reads;
        channel.writeShortBy = c.writeShortBy;
        std::uint8_t buffer[8] = {};
        auto op = [&] {
            if (c.write)
                channel.WriteBuffer(buffer, c.count, 100);
            else
                channel.ReadBuffer(buffer, c.count, 100);
        };
        if (c.expectedCode < 0) {
            EXPECT_NO_THROW(op());
        } else {
            // For the short read, 4 bytes are asked for and 3 arrive, so ReadBuffer raises 264.
            // For the short write, 5 are handed over and 3 accepted, which gives 266.
            const EDriverError e = Caught(op);
            EXPECT_EQ(e.ErrorCode(), c.expectedCode);
            EXPECT_EQ(e.Message(), "Тестовый канал: " + channel.StrError(c.expectedCode));
        }
        // Checked for failed rows too: the short write must stop before the flush, and reads must
        // not flush at all.
        EXPECT_EQ(channel.flushes, c.expectedFlushes);
    }
}

TEST(ComChannel, ByteHelpers)
{
    ScriptedChannel channel;
    // One count for two reads: the first ReadByte gets its byte, the second finds the script empty
    // and raises 264.
    channel.reads = {1};
    EXPECT_EQ(channel.ReadByte(50), 0xA0);
    EXPECT_EQ(channel.readTimeouts.back(), 50);
    EXPECT_EQ(Caught([&] { channel.ReadByte(50); }).ErrorCode(), 264);
    EXPECT_NO_THROW(channel.WriteByte(0x55, 10));
    EXPECT_EQ(channel.flushes, 1);
}

TEST(ComChannel, ClearPendingInputDrainsUntilEmpty)
{
    // expectedReads includes the last call, the one that returned 0. A block shorter than the
    // buffer does not end the drain: {10} takes 2 reads, and {2001, 2001, 7} takes 4 for a sum of
    // 4009.
    struct Case {
        const char* name;
        std::deque<std::int32_t> reads;
        std::int32_t expected;
        size_t expectedReads;
    };
    const Case cases[] = {
        {"nothing waiting", {}, 0, 1},
        {"one block", {10}, 10, 2},
        {"several blocks", {2001, 2001, 7}, 4009, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedChannel channel;
        channel.reads = c.reads;
        EXPECT_EQ(channel.ClearPendingInput(20), c.expected);
        EXPECT_EQ(channel.readSizes.size(), c.expectedReads);
        // Each read asks for a full block and gets the caller's time-out unchanged, the final
        // empty read included.
        for (std::int32_t size : channel.readSizes)
            EXPECT_EQ(size, 2001);
        for (std::int32_t timeout : channel.readTimeouts)
            EXPECT_EQ(timeout, 20);
    }
}

TEST(ComChannel, ChannelTypeByFirstTrueQuestion)
{
    // The rows fix the order of the questions: vexa7, vexa4, pipe, socket, tapi, and 0 if none is
    // true. The result does not follow the size of the codes: pipe (3) wins over socket (1), but
    // socket (1) wins over tapi (4).
    struct Case {
        const char* name;
        bool vexa7, vexa4, pipe, socket, tapi;
        int expected;
    };
    const Case cases[] = {
        {"plain", false, false, false, false, false, 0},
        {"socket", false, false, false, true, false, 1},
        {"pipe", false, false, true, false, false, 3},
        {"tapi line", false, false, false, false, true, 4},
        {"vexa4", false, true, false, false, false, 5},
        {"vexa7", true, false, false, false, false, 6},
        {"vexa7 before vexa4", true, true, false, false, false, 6},
        {"vexa4 before pipe", false, true, true, false, false, 5},
        {"pipe before socket", false, false, true, true, false, 3},
        {"socket before tapi", false, false, false, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypedChannel channel;
        channel.vexa7 = c.vexa7;
        channel.vexa4 = c.vexa4;
        channel.pipe = c.pipe;
        channel.socket = c.socket;
        channel.tapi = c.tapi;
        EXPECT_EQ(channel.ChannelType(), c.expected);
    }
}

TEST(ComChannel, BaseAnswersAndHandleLife)
{
    ScriptedChannel channel;
    EXPECT_EQ(channel.GetHandle(), -1);
    EXPECT_FALSE(channel.IsOpened());
    EXPECT_FALSE(channel.IsComPort() || channel.IsPipe() || channel.IsSocket() || channel.IsTapiLine() ||
                 channel.IsTCP() || channel.IsUDP() || channel.IsVexa4() || channel.IsVexa7());
    EXPECT_FALSE(channel.AutoRS485());
    EXPECT_FALSE(channel.IsReliableConnection());
    EXPECT_EQ(channel.Endpoint(), "");
    // The unsupported command is raised with code 0 and a bare text, so the last error has to be 0
    // for the message to match.
    os::SetLastError(0);
    const EDriverError e = Caught([&] { channel.BreakLink(); });
    EXPECT_EQ(e.ErrorCode(), 0);
    EXPECT_EQ(e.Message(), "Тестовый канал: Неподдерживаемая команда");

    // Real descriptors, so that the kernel can be asked whether the channel closed them: fcntl
    // with F_GETFD returns -1 on a closed one.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // From here the channel owns the descriptor. The test must not close it as well, or it could
    // hit a number that has been reused.
    channel.SetHandle(fds[0]);
    EXPECT_TRUE(channel.IsOpened());
    channel.CloseGracefully(100);
    EXPECT_FALSE(channel.IsOpened());
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);  // the descriptor was closed
    channel.Close();                          // closing a closed channel is harmless
    {
        ScriptedChannel owner;
        owner.SetHandle(fds[1]);
    }
    EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1);  // the destructor closed it
}

}  // namespace
}  // namespace core
