/*
 * Checks the binary frame that carries one serialized object. A frame holds a magic, a length L, a
 * serial number, the object record, an inner CRC over serial and record, and an outer CRC that
 * also covers the inner one; L counts the bytes after itself. Small helpers write a frame into a
 * string, read it back or turn a read failure into its message, so tests can inspect or damage the
 * bytes in between. Later tests repeat this through a general stream and a file. Reading needs the
 * key the frame was written with.
 */
#include "core/streams/object_frame.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>

#include "core/checksums/rc4.h"
#include "core/streams/object_encoding.h"
#include "core/streams/tests/serialization_test_classes.h"
#include "platform/os/file_stream.h"

namespace core {
namespace {

constexpr std::uint64_t kKey = 0x0123456789ABCDEFull;

// The frame CRC is the standard CRC-32 without its final inversion; zlib
// computes the standard one independently of our code.
std::uint32_t FrameCrc(const std::string& bytes, size_t from, size_t count) {
    const auto* p = reinterpret_cast<const Bytef*>(bytes.data() + from);
    return ~static_cast<std::uint32_t>(crc32(0, p, static_cast<uInt>(count)));
}

std::string Frame(const rtl::TObject* obj, std::uint64_t key = 0, std::uint32_t* serial = nullptr) {
    TpsMemStream s;
    const std::uint32_t n = WriteFrame(s, obj, key);
    if (serial) *serial = n;
    return s.DataAsString();
}

std::unique_ptr<rtl::TObject> ReadBack(const std::string& bytes, std::uint64_t key = 0) {
    TReadOnlyMemStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return ReadFrame(s, key);
}

// Only ESerializationError becomes text; an exception of another type escapes and fails the test.
// A read that succeeds gives "no error", which matches none of the expected messages.
std::string ErrorOf(const std::string& bytes, std::uint64_t key = 0) {
    try {
        ReadBack(bytes, key);
    } catch (const ESerializationError& e) {
        return e.what();
    }
    return "no error";
}

std::string Record(const rtl::TObject* obj) {
    TpsMemStream s;
    WriteObject(s, obj);
    return s.DataAsString();
}

class ObjectFrame : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so the registration must bear being repeated in one
    // process.
    void SetUp() override { testing::RegisterTestClasses(); }
};

TEST_F(ObjectFrame, FrameOfNoObjectHasTheSmallestLengthAndReadsBack) {
    std::uint32_t serial = 0;
    const std::string f = Frame(nullptr, 0, &serial);
    // Magic 4, length 4, serial 4, a one-byte record for no object and two CRCs of 4 make 21; the
    // 13 bytes after the length field are what it counts.
    ASSERT_EQ(f.size(), 21u);
    EXPECT_EQ(rtl::GetU32LE(f.data()), kObjectFrameMagic);
    EXPECT_EQ(rtl::GetU32LE(f.data() + 4), 13u);
    EXPECT_EQ(rtl::GetU32LE(f.data() + 8), serial);
    EXPECT_EQ(f[12], 1);
    // Both CRCs start at the serial, offset 8. The inner one covers serial and record, 4 + 1 = 5
    // bytes; the outer one adds the inner CRC, 9 bytes. Neither covers magic or length.
    EXPECT_EQ(rtl::GetU32LE(f.data() + 13), FrameCrc(f, 8, 5));
    EXPECT_EQ(rtl::GetU32LE(f.data() + 17), FrameCrc(f, 8, 9));
    // The original refused L = 13 and could not read its own empty frame.
    TReadOnlyMemStream s(f.data(), static_cast<std::int64_t>(f.size()));
    EXPECT_EQ(ReadFrame(s), nullptr);
    EXPECT_EQ(s.Position(), 21);
}

TEST_F(ObjectFrame, SetFrameLayout) {
    TISetObject set;
    set.Add(1);
    set.Add(5);
    const std::string f = Frame(&set);
    const std::string record = Record(&set);
    ASSERT_EQ(f.size(), 8 + 4 + record.size() + 8);
    EXPECT_EQ(rtl::GetU32LE(f.data() + 4), 4 + record.size() + 8);
    EXPECT_EQ(f.substr(12, record.size()), record);
    EXPECT_EQ(rtl::GetU32LE(f.data() + 12 + record.size()), FrameCrc(f, 8, 4 + record.size()));
    EXPECT_EQ(rtl::GetU32LE(f.data() + 16 + record.size()), FrameCrc(f, 8, 8 + record.size()));
    auto back = ReadBack(f);
    auto* s = dynamic_cast<TISetObject*>(back.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Values(), (std::vector<std::int32_t>{1, 5}));
}

TEST_F(ObjectFrame, KeyEnciphersSerialRecordAndInnerCrcOnly) {
    TISetObject set;
    set.Add(7);
    std::uint32_t serial = 0;
    const std::string f = Frame(&set, kKey, &serial);
    const std::string record = Record(&set);
    const size_t body = 4 + record.size() + 4;
    EXPECT_EQ(rtl::GetU32LE(f.data()), kObjectFrameMagic);
    EXPECT_EQ(rtl::GetU32LE(f.data() + 4), body + 4);
    // The outer CRC is taken over the enciphered bytes, so it can be checked without the key.
    EXPECT_EQ(rtl::GetU32LE(f.data() + 8 + body), FrameCrc(f, 8, body));

    std::string plain = f.substr(8, body);
    // The key enters RC4 low byte first, so the last hex pair of kKey, EF, is the first key byte.
    const std::uint8_t key[8] = {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    TRc4 rc4;
    rc4.Init(key, sizeof key);
    // RC4 XORs a key stream onto the data, so the same call enciphers and deciphers. Serial,
    // record and inner CRC have to go through in one run, because the key stream moves on with
    // each byte.
    rc4.Crypt(plain.data(), plain.size());
    EXPECT_EQ(rtl::GetU32LE(plain.data()), serial);
    EXPECT_EQ(plain.substr(4, record.size()), record);
    EXPECT_EQ(rtl::GetU32LE(plain.data() + 4 + record.size()), FrameCrc(plain, 0, 4 + record.size()));

    auto back = ReadBack(f, kKey);
    ASSERT_NE(dynamic_cast<TISetObject*>(back.get()), nullptr);
}

// The outer CRC covers the stored bytes and matches whatever key the reader uses. It takes the
// inner CRC, made over the plain serial and record, to show that the bytes were deciphered with
// the wrong key or should not have been deciphered.
TEST_F(ObjectFrame, WrongKeyIsDetected) {
    TISetObject set;
    set.Add(3);
    struct Row {
        const char* name;
        std::uint64_t writeKey;
        std::uint64_t readKey;
    };
    const Row rows[] = {
        {"keyed frame read without a key", kKey, 0},
        {"keyed frame read with another key", kKey, kKey ^ 1},
        {"plain frame read with a key", 0, kKey},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ErrorOf(Frame(&set, row.writeKey), row.readKey), "corrupted serialized data");
    }
}

TEST_F(ObjectFrame, EveryChangedByteIsDetected) {
    testing::TItem item;
    item.name = "позиция";
    item.qty = 3;
    for (const std::uint64_t key : {std::uint64_t{0}, kKey}) {
        const std::string f = Frame(&item, key);
        for (size_t i = 0; i < f.size(); ++i) {
            SCOPED_TRACE(std::to_string(key) + " byte " + std::to_string(i));
            std::string bad = f;
            // XOR with a nonzero value is certain to change the byte. In the lowest length byte
            // this moves L by 16, in the highest by 0x10000000.
            bad[i] = static_cast<char>(bad[i] ^ 0x10);
            const std::string error = ErrorOf(bad, key);
            if (i < 4) {
                EXPECT_EQ(error, "corrupted serialized object");
            } else if (i < 8) {
                // A larger L runs past the end; a smaller one moves the CRC.
                EXPECT_TRUE(error == "invalid serialized data len" || error == "corrupted serialized data") << error;
            } else {
                EXPECT_EQ(error, "corrupted serialized data");
            }
        }
    }
}

TEST_F(ObjectFrame, MalformedFrames) {
    const std::string good = Frame(nullptr);
    auto withLength = [&](std::uint32_t l) {
        std::string f = good;
        rtl::PutU32LE(f.data() + 4, l);
        return f;
    };
    struct Row {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // The good frame has L = 13 and 13 bytes behind the length field. 12 is below that minimum,
    // 0xFFFFFFF0 is -16 when taken as signed, 14 asks for one byte too many, and the cut frame
    // still says 13 with 12 bytes left.
    const Row rows[] = {
        {"empty", "", "Stream read error"},
        {"magic only", good.substr(0, 4), "Stream read error"},
        {"length 12", withLength(12), "invalid serialized data len"},
        {"negative length", withLength(0xFFFFFFF0u), "invalid serialized data len"},
        {"length past the end", withLength(14), "invalid serialized data len"},
        {"frame cut short", good.substr(0, 20), "invalid serialized data len"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(ErrorOf(row.bytes).find(row.message), std::string::npos) << ErrorOf(row.bytes);
    }
}

TEST_F(ObjectFrame, FramesTakeConsecutiveSerialNumbers) {
    TpsMemStream s;
    const std::uint32_t first = WriteFrame(s, nullptr);
    const std::uint32_t second = WriteFrame(s, nullptr);
    // The numbers are compared with one another and not with a fixed start, since earlier tests in
    // the same process write frames too.
    EXPECT_EQ(second, first + 1);
    s.SetPosition(0);
    EXPECT_EQ(ReadFrame(s), nullptr);
    EXPECT_EQ(ReadFrame(s), nullptr);
    EXPECT_TRUE(s.AtEnd());
}

TEST_F(ObjectFrame, OtherStreamsCarryTheSameFrame) {
    TISetObject set;
    set.Add(42);
    rtl::TMemoryStream plain;
    const std::uint32_t serial = WriteObjectToStream(plain, &set, kKey);
    EXPECT_EQ(rtl::GetU32LE(plain.Data().data()), kObjectFrameMagic);
    // Write a second frame after it and read both back.
    WriteObjectToStream(plain, nullptr);
    plain.SetPosition(0);
    // The key belongs to the call and not to the stream: the first frame needs kKey, the second
    // was written plain and is read without a key.
    auto back = ReadObjectFromStream(plain, kKey);
    auto* s = dynamic_cast<TISetObject*>(back.get());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->Includes(42));
    EXPECT_EQ(ReadObjectFromStream(plain), nullptr);
    EXPECT_NE(serial, 0u);

    struct Row {
        const char* name;
        std::uint32_t length;
        const char* message;
    };
    // Here 0x10000000 is refused by the length check, while one less, 0x0FFFFFFF, passes it and
    // fails only when the stream runs out after 20 bytes. The memory stream in MalformedFrames
    // refuses a length past its end before reading on.
    const Row rows[] = {
        {"length 12", 12, "invalid serialized data len"},
        {"length at the stream limit", 0x10000000, "invalid serialized data len"},
        {"length beyond the data", 0x0FFFFFFF, "Stream read error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rtl::TMemoryStream bad;
        bad.WriteU32(kObjectFrameMagic);
        bad.WriteU32(row.length);
        bad.WriteBytes(std::string(20, '\0'));
        bad.SetPosition(0);
        try {
            ReadObjectFromStream(bad);
            ADD_FAILURE() << "no error";
        } catch (const ESerializationError& e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
        }
    }
}

TEST_F(ObjectFrame, FramedFileDetectsDamageAndAWrongKey) {
    const char* tmp = std::getenv("NR_TEST_TMP");
    const std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "object_frame";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "balances.dat").string();

    testing::TItems items;
    dynamic_cast<testing::TItem&>(items.Add()).name = "клиент";
    {
        // Each step has its own block, so the file is closed before the next step opens it with
        // another share mode.
        os::TFileStream f(path, os::fmCreate);
        WriteObjectToStream(f, &items, kKey);
    }
    {
        os::TFileStream f(path, os::fmOpenRead | os::fmShareDenyWrite);
        auto back = ReadObjectFromStream(f, kKey);
        auto* read = dynamic_cast<testing::TItems*>(back.get());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(dynamic_cast<testing::TItem&>(read->Item(0)).name, "клиент");
    }
    {
        os::TFileStream f(path, os::fmOpenRead | os::fmShareDenyWrite);
        EXPECT_THROW(ReadObjectFromStream(f, kKey + 1), ESerializationError);
    }
    {
        os::TFileStream f(path, os::fmOpenReadWrite | os::fmShareExclusive);
        // Offset 20 lies past magic, length and serial (12 bytes), inside the enciphered record.
        // ReadU8 moves the position to 21, so a second Seek must go back before the write.
        f.Seek(20, rtl::SeekOrigin::Begin);
        const std::uint8_t b = f.ReadU8();
        f.Seek(20, rtl::SeekOrigin::Begin);
        f.WriteU8(static_cast<std::uint8_t>(b ^ 0x80));
    }
    {
        os::TFileStream f(path, os::fmOpenRead | os::fmShareDenyWrite);
        try {
            ReadObjectFromStream(f, kKey);
            ADD_FAILURE() << "no error";
        } catch (const ESerializationError& e) {
            EXPECT_STREQ(e.what(), "corrupted serialized data");
        }
    }
    {
        // Cut short: the file ends inside the frame.
        os::TFileStream f(path, os::fmOpenReadWrite | os::fmShareExclusive);
        // Five bytes take away the outer CRC and the last byte of the inner one, while L still
        // tells the old size.
        f.SetSize(f.Size() - 5);
        f.SetPosition(0);
        EXPECT_THROW(ReadObjectFromStream(f, kKey), ESerializationError);
    }
}

}  // namespace
}  // namespace core
