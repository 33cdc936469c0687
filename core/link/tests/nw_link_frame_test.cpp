// The station link's bytes pinned as literal frames: lengths, requests,
// answers, hellos, welcomes, refusals and trace texts, and the malformed
// bytes each decoder refuses.
#include "core/link/nw_link_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/system/keyed_link.h"

namespace {

using namespace core;

std::string B(std::initializer_list<int> bytes)
{
    // Bytes are given as numbers so that zeros and values above 127 can stand in a frame; a string
    // made from a plain literal would stop at the first zero.
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

TEST(LinkLength, EncodesLiteralBytes)
{
    struct Case {
        const char* name;
        std::uint32_t value;
        // Seven bits go into each byte, the lowest first, and the high bit says that another byte
        // follows. 300 is 2 * 128 + 44: 44 with the high bit is 0xAC, then comes 0x02. The largest
        // length, 2^24 - 1, fills three groups of seven bits and leaves 7 for the fourth byte.
        std::string bytes;
    } cases[] = {
        {"zero is one zero byte", 0, B({0x00})},
        {"127 fits one byte", 127, B({0x7F})},
        {"128 takes a second group", 128, B({0x80, 0x01})},
        {"300", 300, B({0xAC, 0x02})},
        {"largest length", 16777215, B({0xFF, 0xFF, 0xFF, 0x07})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeLength(c.value), c.bytes);
        // Starts at 99 so that the case of value zero shows whether the decoder wrote its result.
        std::uint32_t value = 99;
        std::size_t used = 0;
        // The added text must not be touched: the decoder stops at the byte without the high bit
        // and reports through used how far it came.
        ASSERT_TRUE(DecodeLength(c.bytes + "tail", value, used));
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(used, c.bytes.size());
    }
}

TEST(LinkLength, MalformedLengths)
{
    struct Case {
        const char* name;
        std::string bytes;
        // False asks the caller for more bytes, an exception gives the stream up. The range is
        // judged only when the last group is in: four 0xFF bytes are already past the largest
        // length but still count as incomplete, while 80 80 80 08 is 8 * 2^21 = 16777216 and is
        // refused.
        const char* error;  // nullptr: incomplete, false
    } cases[] = {
        {"empty", "", nullptr},
        {"continuation without its next byte", B({0x80}), nullptr},
        {"four continuations", B({0xFF, 0xFF, 0xFF, 0xFF}), nullptr},
        {"one past the largest", B({0x80, 0x80, 0x80, 0x08}), "invalid length received: 16777216"},
        {"fifth byte small but value large", B({0x80, 0x80, 0x80, 0x80, 0x01}), "invalid length received: 268435456"},
        {"five continuation bytes", B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "invalid encoded length: too many bits"},
        {"five continuations then more", B({0x80, 0x80, 0x80, 0x80, 0x80, 0x00}), "invalid encoded length: too many bits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t value = 0;
        std::size_t used = 0;
        if (!c.error) {
            EXPECT_FALSE(DecodeLength(c.bytes, value, used));
            continue;
        }
        try {
            DecodeLength(c.bytes, value, used);
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
    }
}

TEST(LinkFrame, LiteralFrames)
{
    struct Case {
        const char* name;
        std::string frame;
        // A request is 0xFF, the command, the length and the payload; an answer has no command
        // byte. Header and data count as one payload: the header 03 and "ab" give the length 3.
        std::string bytes;
    } cases[] = {
        {"request with empty payload", RequestFrame(ncPing, {}, {}), B({0xFF, 0x01, 0x00})},
        {"request header before data", RequestFrame(ncDataFromPeer, B({0x03}), "ab"), B({0xFF, 0x04, 0x03, 0x03, 'a', 'b'})},
        {"byte answer", AnswerFrame(B({0x06})), B({0xFF, 0x01, 0x06})},
        {"empty answer", AnswerFrame({}), B({0xFF, 0x00})},
        {"version answer", AnswerFrame(B({0x04, 0x01, 0, 0, 0x8C, 0, 0, 0})),
         B({0xFF, 0x08, 0x04, 0x01, 0, 0, 0x8C, 0, 0, 0})},
        {"notification", RequestFrame(ncNotificationOrAsyncRequest, {}, B({14, 0, 0, 0})),
         B({0xFF, 0x02, 0x04, 14, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.frame, c.bytes);
    }
    const std::string big(200, 'x');
    const std::string frame = RequestFrame(ncDataExchange, {}, big);
    // 200 is 128 + 72, so the length takes two bytes: 72 with the high bit is 0xC8, then 0x01. The
    // payload starts at the fifth byte.
    EXPECT_EQ(frame.substr(0, 4), B({0xFF, 0x03, 0xC8, 0x01}));
    TLinkFrame decoded;
    std::size_t used = 0;
    ASSERT_TRUE(DecodeFrame(frame + "next", true, decoded, used));
    EXPECT_EQ(decoded.Command, ncDataExchange);
    EXPECT_EQ(decoded.Payload, big);
    EXPECT_EQ(used, frame.size());
}

TEST(LinkFrame, MalformedFrames)
{
    struct Case {
        const char* name;
        std::string bytes;
        // Tells the decoder whether a command byte stands between the sync byte and the length.
        // The bytes do not show it, so the caller has to know which direction it reads.
        bool request;
        // A length above this is refused as soon as it is read, without waiting for the payload:
        // 81 01 is 128 + 1 = 129 against a limit of 128. The sync byte is judged even earlier, so
        // one wrong byte is enough.
        std::uint32_t maxPayload;
        const char* error;  // nullptr: incomplete
    } cases[] = {
        {"nothing", "", true, kLinkMaxLength, nullptr},
        {"sync only", B({0xFF}), true, kLinkMaxLength, nullptr},
        {"no length yet", B({0xFF, 0x01}), true, kLinkMaxLength, nullptr},
        {"payload short", B({0xFF, 0x03, 0x05, 1, 2}), true, kLinkMaxLength, nullptr},
        {"answer payload short", B({0xFF, 0x02, 1}), false, kLinkMaxLength, nullptr},
        {"answer starts with A", B({0x41, 0x01, 0x06}), false, kLinkMaxLength, "expected frame start, got 41 instead"},
        {"request starts with zero", B({0x00}), true, kLinkMaxLength, "expected frame start, got 00 instead"},
        {"length past the largest", B({0xFF, 0x03, 0x80, 0x80, 0x80, 0x08}), true, kLinkMaxLength,
         "invalid length received: 16777216"},
        {"length of too many bits", B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), false, kLinkMaxLength,
         "invalid encoded length: too many bits"},
        {"payload over the side's limit", B({0xFF, 0x03, 0x81, 0x01}), true, 128, "invalid length received: 129"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkFrame frame;
        std::size_t used = 0;
        if (!c.error) {
            EXPECT_FALSE(DecodeFrame(c.bytes, c.request, frame, used, c.maxPayload));
            continue;
        }
        try {
            DecodeFrame(c.bytes, c.request, frame, used, c.maxPayload);
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
    }
}

TEST(LinkHello, LiteralHellos)
{
    // The version is left at its default, which the expected bytes below show to be 16. At that
    // version the hello goes on with the 16 nonce bytes.
    TLinkHello keyed;
    keyed.Wsid = 3;
    keyed.WorkstationType = 1;
    keyed.Nonce = std::string(16, 'n');
    TLinkHello old;
    old.Version = 15;
    old.Wsid = 5;
    TLinkHello resumed = old;
    // The flag makes the hello four bytes longer. The client id goes lowest byte first, so
    // 0x01020304 is sent as 4, 3, 2, 1.
    resumed.Resume = 1;
    resumed.ResumeClientId = 0x01020304;
    struct Case {
        const char* name;
        TLinkHello hello;
        std::string bytes;
    } cases[] = {
        {"keyed hello carries its nonce", keyed, B({16, 3, 1, 0}) + std::string(16, 'n')},
        {"unkeyed hello is four bytes", old, B({15, 5, 0, 0})},
        {"resume flag adds the client id", resumed, B({15, 5, 0, 1, 4, 3, 2, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeHello(c.hello), c.bytes);
        EXPECT_EQ(HelloBytes(c.bytes), c.bytes.size());
        TLinkHello back;
        // One byte short must give false, not an exception, so a reader can go on collecting. This
        // holds for all three lengths of hello: 20, 4 and 8 bytes.
        EXPECT_FALSE(DecodeHello(c.bytes.substr(0, c.bytes.size() - 1), back));
        ASSERT_TRUE(DecodeHello(c.bytes, back));
        EXPECT_EQ(back.Version, c.hello.Version);
        EXPECT_EQ(back.Wsid, c.hello.Wsid);
        EXPECT_EQ(back.Resume, c.hello.Resume);
        EXPECT_EQ(back.ResumeClientId, c.hello.ResumeClientId);
        EXPECT_EQ(back.Nonce, c.hello.Nonce);
    }
}

TEST(LinkWelcome, ReadsAnyLength)
{
    struct Case {
        const char* name;
        // Two length bytes, the lower first, then up to seven known ones: version, four bytes of
        // client id, WSID and server type. Fields that a shorter welcome does not reach read as
        // zero, so 22 11 alone gives the id 0x1122. Bytes past the seventh go to Extra.
        std::string bytes;
        std::uint8_t version;
        std::uint32_t clientId;
        std::uint8_t wsid;
        std::uint8_t serverType;
        std::string extra;
    } cases[] = {
        {"seven bytes", B({7, 0, 16, 0x78, 0x56, 0x34, 0x12, 4, 0}), 16, 0x12345678, 4, 0, ""},
        {"length 3 fills the version and half the id", B({3, 0, 15, 0x22, 0x11}), 15, 0x1122, 0, 0, ""},
        {"length 10 keeps three bytes aside", B({10, 0, 15, 1, 0, 0, 0, 2, 5, 'x', 'y', 'z'}), 15, 1, 2, 5, "xyz"},
        {"length 0", B({0, 0}), 0, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkWelcome w;
        std::size_t used = 0;
        ASSERT_TRUE(DecodeWelcome(c.bytes + "after", w, used));
        EXPECT_EQ(used, c.bytes.size());
        EXPECT_EQ(w.ProtocolVersion, c.version);
        EXPECT_EQ(w.ClientId, c.clientId);
        EXPECT_EQ(w.Wsid, c.wsid);
        EXPECT_EQ(w.ServerType, c.serverType);
        EXPECT_EQ(w.Extra, c.extra);
        // Without its last byte each of them is incomplete. For length 0 that means half of the
        // length field itself is absent.
        EXPECT_FALSE(DecodeWelcome(c.bytes.substr(0, c.bytes.size() - 1), w, used));
    }
    TLinkWelcome w;
    w.ProtocolVersion = 16;
    w.ClientId = 0x12345678;
    w.Wsid = 4;
    w.ServerType = kStationServerType;
    EXPECT_EQ(EncodeWelcome(w), B({7, 0, 16, 0x78, 0x56, 0x34, 0x12, 4, 0}));
}

TEST(LinkRefusal, TextsAndBytes)
{
    EXPECT_EQ(EncodeRefusal("abc"), B({0x21, 3, 'a', 'b', 'c'}));
    // Russian reasons travel in code page 1251, one byte a letter.
    EXPECT_EQ(EncodeRefusal("Да"), B({0x21, 2, 0xC4, 0xE0}));
    // The length has one byte, so 300 letters are cut to 255; the two bytes on top are the leading
    // 0x21 and the length.
    EXPECT_EQ(EncodeRefusal(std::string(300, 'r')).size(), 2u + 255u);
    std::string reason;
    std::size_t used = 0;
    // Decoding starts at the length, without the 0x21 that EncodeRefusal puts in front: the caller
    // has read that byte already to learn that a refusal follows.
    ASSERT_TRUE(DecodeRefusal(B({2, 0xC4, 0xE0}), reason, used));
    EXPECT_EQ(reason, "Да");
    EXPECT_FALSE(DecodeRefusal(B({3, 'a'}), reason, used));
    EXPECT_FALSE(DecodeRefusal("", reason, used));

    struct Case {
        const char* name;
        std::string text;
        // The advice depends on which side is behind: for a client of version 15 against 16 the
        // additional workstation is to be updated, for 17 the main one.
        std::string expected;
    } cases[] = {
        {"older client",
         VersionRefusalReason(15),
         "несоответствие версии протокола: версия сервера: 16, версия клиента: 15. Обновите ПО на дополнительном рабочем месте"},
        {"newer client",
         VersionRefusalReason(17),
         "несоответствие версии протокола: версия сервера: 16, версия клиента: 17. Обновите ПО на основном рабочем месте"},
        {"rejection with a reason", RejectionMessage("занято"), "Соединение отвергнуто главным рабочим местом (занято)"},
        {"rejection without a reason", RejectionMessage(""), "Соединение отвергнуто главным рабочим местом"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(LinkProofs, LabelsKeepProtocolsApart)
{
    const std::string key(32, 'k'), a(16, 'a'), b(16, 'b');
    EXPECT_EQ(ServerLinkProof(key, a, b), KeyedProof(key, "NWSRV", a, b));
    // The client's proof takes the two nonces in the opposite order here and has a label of its
    // own, so one side's proof cannot be sent back as the other's.
    EXPECT_EQ(ClientLinkProof(key, b, a), KeyedProof(key, "NWCLN", b, a));
    EXPECT_EQ(LinkSessionKey(key, a, b), KeyedProof(key, "NWKEY", a, b));
    // Key and nonces are the same and only the label differs, so a proof made under "SQSRV" does
    // not pass on this link.
    EXPECT_NE(ServerLinkProof(key, a, b), KeyedProof(key, "SQSRV", a, b));
    EXPECT_NE(ServerLinkProof(key, a, b), ServerLinkProof(std::string(32, 'j'), a, b));
}

TEST(LinkTrace, RequestTexts)
{
    struct Case {
        const char* name;
        std::uint8_t command;
        std::string payload;
        // The number after "l:" counts the bytes left once the named ones are taken off: three
        // bytes with two of them named give l:1. With nothing left it is omitted. A first byte of
        // zero names no request, so both bytes are counted.
        std::string text;
    } cases[] = {
        {"bare command", ncPing, "", "tx ncPing"},
        {"payload shows its length only", ncPumpState, B({1, 2, 3}), "tx ncPumpState l:3"},
        {"exchange names its request", ncDataExchange, B({arGetAdminFlag}), "tx ncDataExchange(arGetAdminFlag)"},
        {"record event keeps its record out", ncDataFromPeer, B({arRecordEvent, 0x41, 0x42}),
         "tx ncDataFromPeer(arRecordEvent) l:2"},
        {"shop exchange names both", ncDataExchange, B({arShopExchange, 21}),
         "tx ncDataExchange(arShopExchange/srChangeBillPosPrice)"},
        {"shop exchange ex names both", ncDataExchange, B({arShopExchangeEx, seePerformOp, 9}),
         "tx ncDataExchange(arShopExchangeEx/seePerformOp) l:1"},
        {"first byte zero is not decoded", ncDataExchange, B({0, 5}), "tx ncDataExchange l:2"},
        {"unknown command", 77, "", "tx #77"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LogRequest("tx ", c.command, c.payload), c.text);
    }
    struct Bad {
        const char* name;
        std::string payload;
        // These two requests are named together with their second byte, so a payload that ends
        // after the first raises an error and yields no trace text.
        const char* error;
    } bad[] = {
        {"shop exchange ex without its byte", B({arShopExchangeEx}), "invalid arShopExchangeEx"},
        {"shop exchange without its byte", B({arShopExchange}), "invalid arShopExchange"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        try {
            LogRequest("tx ", ncDataExchange, c.payload);
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
    }
}

TEST(LinkStreamString, ReadsAndRefuses)
{
    // Goes in as the place to read from and comes out just past the string: one length byte and
    // three letters make 4, and the 9 behind them is left alone.
    std::size_t pos = 0;
    EXPECT_EQ(DecodeStreamString(B({3, 'a', 'b', 'c', 9}), pos), "abc");
    EXPECT_EQ(pos, 4u);
    // Text shorter than its length, no length at all, and a length that breaks off. Unlike
    // DecodeLength, which answers false to incomplete bytes, this decoder throws for each of them.
    const std::string bad[] = {B({3, 'a'}), "", B({0x80})};
    for (const auto& bytes : bad) {
        pos = 0;
        EXPECT_THROW(DecodeStreamString(bytes, pos), rtl::Exception);
    }
}

}  // namespace
