// Remote protocol codec: literal bytes of the keyed handshake and of every
// request, hand-worked; the decoder's malformed-input table; reply status.
#include "data/sqlite/sq_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/system/station_key.h"
#include "core/checksums/sha.h"
#include "platform/rtl/exceptions.h"

namespace {

using namespace data;

// Converts the first len bytes and not the whole vector, so any room the vector holds past the
// written part stays out of the comparison.
std::string Hex(const core::TByteSlice& s)
{
    return core::TSHA::ToHEX(std::string(reinterpret_cast<const char*>(s.bytes.data()), static_cast<size_t>(s.len)));
}

std::string Hex(const std::string& s) { return core::TSHA::ToHEX(s); }

// Yields sixteen consecutive byte values. Nonce(1) is 01 to 10 in hex and Nonce(0x11) is 11 to 20,
// so the client's and the server's nonce share no byte and swapping them changes every proof and
// key computed below.
std::string Nonce(int first)
{
    std::string n;
    for (int i = 0; i < 16; ++i) n.push_back(static_cast<char>(first + i));
    return n;
}

// Taking ints lets a table row mix numbers and character literals in one braced list. The read
// position keeps its initial value, so a decoder starts at the first byte.
core::TByteSlice SliceOf(const std::vector<int>& bytes)
{
    core::TByteSlice s;
    for (int b : bytes) s.bytes.push_back(static_cast<std::uint8_t>(b));
    s.len = static_cast<std::int32_t>(s.bytes.size());
    return s;
}

TEST(SqProtocol, HandshakeBytes)
{
    TSqClientHello hello;
    hello.ClientNonce = Nonce(1);
    // Both numbers travel low byte first: 0x80E1B544 becomes 44 B5 E1 80 and 24891, which is
    // 0x613B, becomes 3B 61 00 00. With the sixteen nonce bytes the hello is 24 bytes long.
    EXPECT_EQ(Hex(EncodeClientHello(hello)), "44B5E1803B610000" "0102030405060708090A0B0C0D0E0F10");
    TSqClientHello back;
    ASSERT_TRUE(DecodeClientHello(EncodeClientHello(hello), back));
    EXPECT_EQ(back.Magic, 0x80E1B544u);
    EXPECT_EQ(back.Version, 24891u);
    EXPECT_EQ(back.ClientNonce, Nonce(1));
    // One byte short of the 24 a hello takes.
    EXPECT_FALSE(DecodeClientHello(std::string(23, '\0'), back));
    // HMAC-SHA256 under "0123456789abcdef", worked out with Python's hmac.
    const std::string key = "0123456789abcdef";
    // The order of the nonces tells the two proofs apart: the server's proof takes the client's
    // nonce first, the client's proof takes the server's nonce first. A proof sent back to its
    // sender therefore does not match.
    EXPECT_EQ(Hex(ServerProof(key, Nonce(1), Nonce(0x11))),
              "B212FD69FEF8EC4880AA44CA751A581F8FEBC166505088F7587CBB36DC671343");
    EXPECT_EQ(Hex(ClientProof(key, Nonce(0x11), Nonce(1))),
              "EA09A04446579DC9217BED0D875D576056AE1A1E25CDCDBA80B9F902797C7790");
    // A generator that returned a constant would still satisfy the size check, so difference is
    // tested as well.
    EXPECT_NE(NewNonce(), NewNonce());
    EXPECT_EQ(NewNonce().size(), 16u);
}

// Session key and tags under "0123456789abcdef" with the nonces 01..10 and
// 11..20, worked out with Python's hmac.
TEST(SqProtocol, SealedMessageBytes)
{
    const std::string key = "0123456789abcdef";
    const std::string session = SessionKey(key, Nonce(1), Nonce(0x11));
    EXPECT_EQ(Hex(session), "FD2ABAEC7154C7A5DBEE0A130049119759342C474A1F3CE79BEF739F9C03A3A7");
    // Reads two hex digits at a time, so "0100000001" gives five bytes. The loop condition stops
    // before a lone last digit.
    auto bytes = [](const char* hex) {
        std::string b;
        for (const char* p = hex; p[0] && p[1]; p += 2) b.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
        return b;
    };
    struct Row {
        const char* name;
        // Direction and sequence go into the tag although neither is sent with the message; both
        // ends must count alike or the tag fails.
        char direction;
        std::uint64_t sequence;
        const char* message;
        const char* tag;
    };
    // The second and third rows seal the same five bytes under sequence 2 and 3 and expect
    // unrelated tags. That difference is what makes a repeated frame detectable.
    const Row rows[] = {
        {"new session id 0, first client message", kSqFromClient, 0, "0000000000000000",
         "9A48716DAAE5F55D23A8D50E2D5A3552683F1294EED583BE3EF1697758C5D406"},
        {"hello request, first frame", kSqFromClient, 2, "0100000001",
         "FF7B54A1E3CA4945E1BEE0F0753EE3064C3E92D9D64D98CCCDF74E1C2DFA9487"},
        {"the same frame one later", kSqFromClient, 3, "0100000001",
         "4763255B50CCB81B75DC135E099875B3389B6DCA5622C6E63FC896D05E5C277F"},
        {"hello reply from SQLite 3.40.1", kSqFromServer, 2, "09000000000406332E34302E31",
         "D0AEA390C7A98AF389C6B7491E97B59335717F2817E5D21011867EA886928534"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Hex(MessageTag(session, row.direction, row.sequence, bytes(row.message))), row.tag);
    }
    // The whole first frame on the wire: length, body, tag.
    TSqLinkSeal client(session, false);
    // These two calls are made for their effect on the counter. The session id takes sequence 0
    // and the URI takes 1, so the first request frame is sealed as number 2, the sequence of the
    // second table row; without them the tag would not match.
    client.Seal(bytes("0000000000000000"));
    client.Seal("uri");
    core::TByteSlice w = core::TByteWriter::NewSlice();
    BeginRequest(w, kSqReqHello);
    FinishFrame(w);
    const std::string frame(reinterpret_cast<const char*>(w.bytes.data()), static_cast<size_t>(w.len));
    EXPECT_EQ(Hex(frame + client.Seal(frame)),
              "0100000001" "FF7B54A1E3CA4945E1BEE0F0753EE3064C3E92D9D64D98CCCDF74E1C2DFA9487");
}

TEST(SqProtocol, SealRefusesAlteredReplayedReorderedAndForeignMessages)
{
    const std::string session = SessionKey("station-key-0001", Nonce(1), Nonce(0x11));
    // Differs from the first session in nothing but the last byte of the first nonce difference,
    // which is enough to give another key.
    const std::string other = SessionKey("station-key-0001", Nonce(1), Nonce(0x12));
    TSqLinkSeal client(session, false);
    const std::string first = "first", second = "second";
    const std::string firstTag = client.Seal(first);
    const std::string secondTag = client.Seal(second);
    struct Row {
        const char* name;
        std::string message;
        std::string tag;
        bool accepted;
    };
    // Flips a single bit, the smallest change a message can suffer.
    std::string changed = first;
    changed[0] ^= 1;
    std::string cutTag = firstTag.substr(0, 31);
    // The rows are one running conversation with one receiver, so their order matters. Six
    // refusals come first and must leave the counter at 0; otherwise "the first as sent", sealed
    // as number 0, would fail on the seventh row. Accepting it moves the counter to 1, which
    // refuses its repetition and admits the second message.
    const Row rows[] = {
        {"changed message", changed, firstTag, false},
        {"shortened tag", first, cutTag, false},
        {"no key material: empty tag", first, "", false},
        {"reordered: the second before the first", second, secondTag, false},
        {"reflected: the client's own tag from the server side", first, MessageTag(session, kSqFromServer, 0, first), false},
        {"from another link", first, MessageTag(other, kSqFromClient, 0, first), false},
        {"the first as sent", first, firstTag, true},
        {"replayed first", first, firstTag, false},
        {"the second as sent", second, secondTag, true},
    };
    TSqLinkSeal server(session, true);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The count before the check is kept because a refused message must not use up a sequence
        // number, while an accepted one uses exactly one.
        const std::uint64_t before = server.Received();
        EXPECT_EQ(server.Check(row.message, row.tag), row.accepted);
        EXPECT_EQ(server.Received(), before + (row.accepted ? 1 : 0));
    }
    // A seal built without a session key refuses even a tag that was genuine on a keyed link.
    TSqLinkSeal unkeyed;
    EXPECT_FALSE(unkeyed.Check(first, firstTag));
}

TEST(SqProtocol, RequestBytes)
{
    struct Row {
        const char* name;
        // Writes the arguments alone; the loop puts the code in front with BeginRequest and the
        // length with FinishFrame.
        std::function<void(core::TByteSlice&)> write;
        std::uint32_t code;
        const char* hex;
    };
    auto one = [](const char* name, Variant v) {
        NamedParams p = core::NewPropList();
        p->Put(name, v);
        return p;
    };
    core::TVarRec args[] = {core::TVarRec::OfInteger(1), core::TVarRec::OfInteger(2), core::TVarRec::OfInteger(3)};
    // How the bytes come about: the first four are the body length, low byte first, then the code.
    // Handles are zigzag numbers, so handle 3 is 06 and handle 5 is 0A. A small integer value n is
    // the single byte n*8+6, so 7 gives 3E and 1, 2, 3 give 0E, 16, 1E. In a parameter block the
    // named count precedes the positional count.
    const Row rows[] = {
        {"hello", [](auto&) {}, kSqReqHello, "0100000001"},
        {"close", [](auto&) {}, kSqReqClose, "0100000002"},
        {"transaction commit, checked", [](auto& w) { WriteTransactionRequest(w, kTxCommit, true); }, kSqReqTransaction,
         "03000000030401"},
        {"table description", [](auto& w) { WriteTableInfoRequest(w, "Ware"); }, kSqReqTableInfo,
         "06000000" "0404" "57617265"},
        {"prepare with columns", [](auto& w) { WritePrepareColsRequest(w, "select 1"); }, kSqReqPrepareCols,
         "0A000000" "0508" "73656C6563742031"},
        {"execute SQL, one positional value",
         [](auto& w) { WriteExecSqlRequest(w, kPackColumnNames, "select ?", {Variant(7)}, nullptr); }, kSqReqExecSql,
         "0F000000" "060108" "73656C656374203F" "00" "00" "01" "3E"},
        {"execute SQL, one named text",
         [&](auto& w) { WriteExecSqlRequest(w, kPackExecOnly, "x", {}, one("a", Variant("x"))); }, kSqReqExecSql,
         "0B000000" "060401" "78" "00" "01" "0161" "0B78" "00"},
        {"execute prepared, first row only",
         [](auto& w) { WriteExecPreparedRequest(w, kPackFirstRowOnly, 3, {}, nullptr); }, kSqReqExecPrepared,
         "05000000" "070806" "0000"},
        {"execute prepared repeatedly, three values",
         [&](auto& w) { WriteExecBatchRequest(w, 2, 3, ArgList(args, 3)); }, kSqReqExecBatch,
         "09000000" "08000403" "0003" "0E161E"},
        {"select property list", [](auto& w) { WriteSelectPropListRequest(w, 0, {"select 1"}, nullptr); },
         kSqReqSelectPropList, "0D000000" "090001" "08" "73656C6563742031" "00"},
        {"prepare, keep", [](auto& w) { WritePrepareRequest(w, "select 1", true); }, kSqReqPrepare,
         "0B000000" "0A08" "73656C6563742031" "01"},
        {"free statements 0 and 5", [](auto& w) { WriteFreeStmtsRequest(w, {0, 5}); }, kSqReqFreeStmts,
         "04000000" "0B02000A"},
        {"read blob", [](auto& w) { WriteReadBlobRequest(w, "t", "b", "12"); }, kSqReqReadBlob,
         "08000000" "0C" "0174" "0162" "023132"},
        {"write blob",
         [](auto& w) { WriteWriteBlobRequest(w, "t", "b", "12", "abc", 3); }, kSqReqWriteBlob,
         "0C000000" "0D" "0174" "0162" "023132" "03616263"},
        {"backup", [](auto& w) { WriteBackupRequest(w, "copy.db3"); }, kSqReqBackup,
         "0A000000" "0E08" "636F70792E646233"},
        {"run script", [](auto& w) { WriteRunScriptRequest(w, nullptr, "x", true); }, kSqReqRunScript,
         "06000000" "0F" "00" "0178" "00" "01"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        core::TByteSlice w = core::TByteWriter::NewSlice();
        BeginRequest(w, row.code);
        row.write(w);
        FinishFrame(w);
        EXPECT_EQ(Hex(w), row.hex);
        // The server takes apart what the client wrote.
        core::TByteSlice body;
        // The decoder expects a body, so the four length bytes are left out, and the copy ends at
        // len and not at the end of the vector.
        body.bytes.assign(w.bytes.begin() + 4, w.bytes.begin() + w.len);
        body.len = w.len - 4;
        // Just the code is compared here, but a writer and a decoder that disagree on the layout
        // can also show up as an exception.
        TSqRequest q = DecodeRequest(body);
        EXPECT_EQ(q.Code, row.code);
    }
}

TEST(SqProtocol, DecodedArguments)
{
    core::TByteSlice w = core::TByteWriter::NewSlice();
    BeginRequest(w, kSqReqWriteBlob);
    WriteWriteBlobRequest(w, "Ware", "Photo", "-7", "xyz", 3);
    // Decoding happens in place: reading starts behind the four bytes kept for the length, which
    // this test leaves unfinished.
    w.pos = 4;
    TSqRequest q = DecodeRequest(w);
    EXPECT_EQ(q.Text, "Ware");
    EXPECT_EQ(q.Column, "Photo");
    EXPECT_EQ(q.RowId, "-7");
    EXPECT_EQ(q.BlobSize, 3);
    // BlobPos counts from the start of the slice that was decoded, so the slice has to stay alive
    // and unchanged while the blob is used.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.bytes.data() + q.BlobPos), 3), "xyz");

    // Beginning a request on a used slice starts it over. If the new request were appended, the
    // read at position 4 would find the blob request again.
    BeginRequest(w, kSqReqFreeStmts);
    WriteFreeStmtsRequest(w, {0, 5, 7});
    w.pos = 4;
    q = DecodeRequest(w);
    EXPECT_EQ(q.Handles, (std::vector<StmtHandle>{0, 5, 7}));
}

TEST(SqProtocol, MalformedRequests)
{
    struct Row {
        const char* name;
        std::vector<int> body;
    };
    // Counts and lengths are checked against the bytes left, so a count of 100 with one byte
    // behind it fails at once. Some rows need decoding: 0x81 0x01 is the varint 129, handle byte 1
    // is zigzag for -1, and 80 80 80 80 10 is 2^32, which zigzag halves to 2^31, one more than a
    // signed 32-bit handle can hold.
    const Row rows[] = {
        {"empty body", {}},
        {"code varint longer than 32 bits", {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
        {"transaction without check flag", {3, 4}},
        {"hello with trailing bytes", {1, 0}},
        {"table name longer than the body", {4, 9, 'a'}},
        {"execute SQL without zero byte", {6, 0, 1, 'x', 1, 0, 0}},
        {"execute SQL without parameter block", {6, 0, 1, 'x', 0}},
        {"parameter block with more positional values than bytes", {6, 0, 1, 'x', 0, 0, 100, 0x0E}},
        {"too many named parameters", {6, 0, 1, 'x', 0, 0x81, 0x01, 0}},
        {"negative statement handle", {7, 0, 1, 0, 0}},
        {"statement handle beyond 32 bits", {7, 0, 0x80, 0x80, 0x80, 0x80, 0x10, 0, 0}},
        {"free count larger than the body", {11, 50, 2}},
        {"blob length beyond the body", {13, 1, 't', 1, 'b', 1, '1', 10, 'a'}},
        {"line count larger than the body", {9, 0, 200, 1}},
        {"script without want flag", {15, 0, 1, 'x', 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        core::TByteSlice s = SliceOf(row.body);
        EXPECT_THROW(DecodeRequest(s), rtl::Exception);
    }
    // A code the decoder does not know is no decoding error: the code is handed on and its
    // arguments stay unread, which leaves the answer to the caller.
    core::TByteSlice unknown = SliceOf({99, 1, 2, 3});
    EXPECT_EQ(DecodeRequest(unknown).Code, 99u);
}

TEST(SqProtocol, ReplyStatus)
{
    // Success consumes the status byte and leaves the position on the first byte of the reply
    // data.
    core::TByteSlice ok = SliceOf({0, 4});
    CheckReplyStatus(ok);
    EXPECT_EQ(ok.pos, 1);

    core::TByteSlice failure = SliceOf({1, 3, 'b', 'a', 'd'});
    // The handler for ESqliteError stands first so that a failure raised with result codes is told
    // apart from the plain exception wanted for status 1.
    try {
        CheckReplyStatus(failure);
        FAIL();
    } catch (const ESqliteError&) {
        FAIL() << "status 1 is a plain error";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "bad");
    }

    // After the status come the text with its length and the two codes as varints. 1290 needs two
    // bytes: its low seven bits are 0x0A, sent as 0x8A with the continuation bit, and 1290 >> 7 is
    // 0x0A.
    core::TByteSlice sqlite = SliceOf({2, 1, 'x', 0x26, 0x8A, 0x0A});  // codes 19 and 645 (zigzag 38, 1290)
    try {
        CheckReplyStatus(sqlite);
        FAIL();
    } catch (const ESqliteError& e) {
        EXPECT_STREQ(e.what(), "x");
        EXPECT_EQ(e.ResultCode(), 19);
        EXPECT_EQ(e.ExtendedCode(), 645);
    }

    core::TByteSlice unknown = SliceOf({7});
    EXPECT_THROW(CheckReplyStatus(unknown), rtl::Exception);
    // The text claims five bytes and one is there, so the reply is refused before its codes are
    // looked for.
    core::TByteSlice truncated = SliceOf({2, 5, 'x'});
    EXPECT_THROW(CheckReplyStatus(truncated), rtl::Exception);
}

TEST(SqProtocol, ReplyHeads)
{
    struct Row {
        const char* name;
        // Four length bytes, low byte first, then the status byte, which the length already
        // includes.
        std::vector<int> head;
        std::uint32_t body;  // 0: refused
        const char* error;
    };
    // The limit itself is allowed: {0, 1, 0, 0} is 256 and passes, {1, 1, 0, 0} is 257 and does
    // not. The 265 of the sixth row is 9 + 256, one changed bit in the second length byte.
    const Row rows[] = {
        {"status only, success", {1, 0, 0, 0, 0}, 1, ""},
        {"plain failure", {5, 0, 0, 0, 1}, 5, ""},
        {"SQLite failure at the limit", {0, 1, 0, 0, 2}, 256, ""},
        {"no room for the status", {0, 0, 0, 0, 0}, 0, "Reply without a status"},
        {"one byte over the limit", {1, 1, 0, 0, 0}, 0, "Reply of 257 bytes exceeds the limit of 256"},
        {"length 256 added to a short reply", {9, 1, 0, 0, 0}, 0, "Reply of 265 bytes exceeds the limit of 256"},
        {"every length bit set", {0xFF, 0xFF, 0xFF, 0xFF, 0}, 0, "Reply of 4294967295 bytes exceeds the limit of 256"},
        {"status beyond the known ones", {9, 0, 0, 0, 3}, 0, "Unknown reply status 3"},
        {"status byte 0xFF", {9, 0, 0, 0, 0xFF}, 0, "Unknown reply status 255"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::uint8_t head[kSqReplyHeadBytes];
        for (std::size_t i = 0; i < kSqReplyHeadBytes; ++i) head[i] = static_cast<std::uint8_t>(row.head[i]);
        try {
            // When no exception comes, the next line demands an empty error text, so a row that
            // should have been refused cannot slip through by returning.
            EXPECT_EQ(ReplyBodyLength(head, 256), row.body);
            EXPECT_STREQ(row.error, "");
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), row.error);
        }
    }
}

TEST(SqProtocol, ReplyDataRoundTrip)
{
    TTableInfo info;
    info.Exists = true;
    TTableFieldInfo id;
    id.Name = "id";
    id.TypeDecl = "INTEGER";
    id.ValueType = kTagInteger;
    id.Size = 8;
    id.PrimaryKeyIndex = 1;
    TTableFieldInfo name;
    // In UTF-8 the twelve Cyrillic letters take 24 bytes, so a length counted in characters would
    // cut the name short.
    name.Name = "Наименование";
    name.TypeDecl = "TEXT";
    name.ValueType = kTagText;
    name.NotNull = true;
    name.DefaultValue = "'x'";
    info.Fields = {id, name};
    core::TByteSlice w = core::TByteWriter::NewSlice();
    WriteTableInfoReply(w, info);
    // Writing appends at the end and leaves the read position alone, so the same slice can be read
    // back from its start.
    TTableInfo back = ReadTableInfoReply(w);
    EXPECT_TRUE(back.Exists);
    ASSERT_EQ(back.Fields.size(), 2u);
    EXPECT_EQ(back.Fields[1].Name, "Наименование");
    EXPECT_EQ(back.Fields[1].DefaultValue, "'x'");
    EXPECT_TRUE(back.Fields[1].NotNull);
    EXPECT_EQ(back.Fields[0].PrimaryKeyIndex, 1);
    EXPECT_EQ(back.Fields[0].Size, 8);

    core::TByteSlice p = core::TByteWriter::NewSlice();
    TsqColumnDefs defs(2);
    defs[0].ValueType = kTagInteger;
    defs[1].ValueType = kTagText;
    defs[1].Size = 40;
    WritePrepareColsReply(p, {"a", "b"}, defs, 7);
    // Two names, two definitions of a type and a size each, then the handle: 40 is 0x28 and handle
    // 7 is zigzag 14, 0E.
    EXPECT_EQ(Hex(p), "02" "0161" "0162" "02" "0100" "0328" "0E");
    std::vector<std::string> names;
    TsqColumnDefs got;
    EXPECT_EQ(ReadPrepareColsReply(p, names, got), 7);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].Size, 40);
}

TEST(SqProtocol, MalformedReplyData)
{
    struct Row {
        const char* name;
        bool tableInfo;  // else a prepare-with-columns reply
        std::vector<int> bytes;
    };
    // Each row breaks off or overstates one part. {0, 9, 1, 0} announces nine definitions with two
    // bytes left; {0, 1, 1, 0} has its one definition complete and ends where the handle should
    // follow.
    const Row rows[] = {
        {"table description: empty", true, {}},
        {"table description: more fields than bytes", true, {1, 100, 0}},
        {"table description: field cut after its name", true, {1, 1, 1, 'a'}},
        {"table description: name longer than the data", true, {1, 1, 9, 'a'}},
        {"table description: not-null flag missing", true, {1, 1, 1, 'a', 0, 1, 0, 0}},
        {"columns: empty", false, {}},
        {"columns: more names than bytes", false, {50, 1, 'a'}},
        {"columns: definitions missing", false, {1, 1, 'a'}},
        {"columns: more definitions than bytes", false, {0, 9, 1, 0}},
        {"columns: handle missing", false, {0, 1, 1, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        core::TByteSlice s = SliceOf(row.bytes);
        if (row.tableInfo) {
            EXPECT_THROW(ReadTableInfoReply(s), rtl::Exception);
        } else {
            std::vector<std::string> names;
            TsqColumnDefs defs;
            EXPECT_THROW(ReadPrepareColsReply(s, names, defs), rtl::Exception);
        }
    }
}

TEST(SqProtocol, ErrorReplyCutsBegunData)
{
    core::TByteSlice w = core::TByteWriter::NewSlice();
    // Leaves room for the frame length, which FinishFrame fills in at the end; the error reply is
    // therefore told to start at offset 4.
    core::TByteWriter::Append(w, 4);
    core::TByteWriter::WriteByte(w, 0);
    core::TByteWriter::WriteBytes(w, "partial", 7);
    WriteErrorReply(w, 4, ESqliteError("busy", 5, 517));
    FinishFrame(w);
    // Nothing of the zero status or "partial" remains. The body is 1 status byte, 5 of text, 1 for
    // code 5 (zigzag 0A) and 2 for 517 (zigzag 1034, 8A 08), nine in all.
    EXPECT_EQ(Hex(w), "09000000" "02" "0462757379" "0A" "8A08");
}

TEST(SqProtocol, FrameSplitting)
{
    // The explicit size is needed because the literal contains zero bytes. Two whole frames take 5
    // + 6 = 11 bytes; the third claims five body bytes and has one, so it stays unsplit and rest
    // points at its length.
    std::string stream("\x01\x00\x00\x00\x01\x02\x00\x00\x00\x03\x04\x05\x00\x00\x00\x01", 16);
    std::size_t rest = 0;
    auto frames = SplitFrames(stream, 100, rest);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], std::string("\x01", 1));
    EXPECT_EQ(frames[1], std::string("\x03\x04", 2));
    EXPECT_EQ(rest, 11u);
    // 0x65 is 101, one above the limit, and is refused from the length alone, without waiting for
    // a body.
    EXPECT_THROW(SplitFrames(std::string("\x65\x00\x00\x00", 4), 100, rest), rtl::Exception);
    const std::uint8_t limit[4] = {100, 0, 0, 0};
    EXPECT_EQ(FrameBodyLength(limit, 100), 100u);
}

}  // namespace
