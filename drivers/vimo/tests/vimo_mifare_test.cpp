// MIFARE access through the terminal: the parameter objects, the batches
// of at most four blocks, the read-result reader against broken answers,
// and reading and writing a card held by the simulated terminal.
#include "drivers/vimo/vimo_mifare.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "drivers/vimo/tests/vimo_station_p.h"

namespace vimo {
namespace {

using testing::VimoStation;

// This key is set both in the simulator and in the connections, because both ends have to encipher
// and decipher with the same 16 bytes.
const std::array<std::uint8_t, 16> kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// A six-byte sector key carried in the low 48 bits of a 64-bit value. CardStation gives it to
// sectors 1 to 15 of the card and to key slot 2 of the reader.
constexpr std::uint64_t kClientKey = 0xA5A4A3A2A1A0ull;

// Returns the message of the exception thrown by the action, or an empty string when nothing is
// thrown. A row that expects a message therefore also fails when the call succeeds. Exceptions not
// derived from std::exception pass through and fail the test.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

TEST(VimoMifareTest, ParameterRanges)
{
    TVimoReadWriteCardParams p;
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string message;
    };
    // The rows share p and run in order. The last one expects sector index 0 to be out of bounds,
    // so the rejected calls before it must not leave a sector entry behind: SetBlockParams has to
    // refuse block -1 before it adds sector 3.
    const Case cases[] = {
        {"block 4", [] { TVimoReadWriteBlockParams b(4); }, "Invalid mifare block number (4)"},
        {"block -1 of a sector", [&] { p.SetBlockParams(0, 3, nullptr, kBlockToRead, -1); },
         "Invalid mifare block number (-1)"},
        {"sector 16", [&] { p.FindBlock(16, 0); }, "Invalid mifare sector number (16)"},
        {"block index 4 of a sector",
         [] {
             TVimoReadWriteSectorParams s(1, 0);
             s.GetBlock(4);
         },
         "Block number out of bounds (4)"},
        {"sector index past the list", [&] { p.GetSector(0); }, "Sector index out of bounds (0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.action), c.message);
    }

    const std::uint8_t data[16] = {9, 9, 9};
    // The arguments are key slot, sector, data, mode and block. Two calls use slot 2 with sector 5
    // and share an entry, while the third uses slot 0 with the same sector and gets its own, which
    // makes two entries. FindBlock takes no slot, so for a sector listed twice the order of the
    // entries decides which block it returns.
    p.SetBlockParams(2, 5, data, kBlockToWrite, 1);
    p.SetBlockParams(2, 5, nullptr, kBlockToRead, 2);
    p.SetBlockParams(0, 5, nullptr, kBlockToRead, 0);
    EXPECT_EQ(p.GetSectorCount(), 2) << "one entry per sector and key slot";
    EXPECT_EQ(p.GetBlockCount(kBlockToRead), 2);
    EXPECT_EQ(p.FindBlock(5, 1)->Data[0], 9);
    EXPECT_EQ(p.FindBlock(5, 1), &p.GetSector(0).GetBlock(1)) << "the first entry of the sector";
    EXPECT_EQ(p.FindBlock(6, 1), nullptr);
    // Result code and UID mode get values other than their defaults first, otherwise the checks
    // after Clear would pass even if it reset nothing but the list.
    p.ResultCode = 3;
    p.UidMode = kUidSelect;
    p.Clear();
    EXPECT_EQ(p.GetSectorCount(), 0);
    EXPECT_EQ(p.ResultCode, 0);
    EXPECT_EQ(p.UidMode, kUidAny);
}

TEST(VimoMifareTest, BatchesOfFourBlocks)
{
    struct Case {
        const char* name;
        std::vector<int> blocksPerSector;  // blocks to read in sectors 1, 2, ...
        std::vector<std::vector<std::int32_t>> batches;
    };
    // A batch takes sectors in list order while their blocks add up to four at most, and a sector
    // is never split. With {2, 2, 1} the first two make exactly four and the third starts a new
    // batch; with {3, 3, 3} a second sector would make six. The numbers in a batch are indexes
    // into the sector list, so index 0 stands for sector 1.
    const Case cases[] = {
        {"three sectors of three blocks: one each", {3, 3, 3}, {{0}, {1}, {2}}},
        {"two and two share a request", {2, 2, 1}, {{0, 1}, {2}}},
        {"four and one", {4, 1}, {{0}, {1}}},
        {"sectors without blocks are skipped", {1, 0, 3, 0}, {{0, 2}}},
        {"one block each", {1, 1, 1, 1, 1}, {{0, 1, 2, 3}, {4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TVimoReadWriteCardParams p;
        for (std::size_t i = 0; i < c.blocksPerSector.size(); ++i) {
            // The idle block creates the list entry even for a sector with nothing to read.
            // Without it {1, 0, 3, 0} would yield indexes 0 and 1 instead of 0 and 2, and skipping
            // would not be tested. Block 0 turns from idle to read in the inner loop when the
            // sector has blocks.
            p.SetBlockParams(0, static_cast<std::int32_t>(i + 1), nullptr, kBlockIdle, 0);
            for (int b = 0; b < c.blocksPerSector[i]; ++b)
                p.SetBlockParams(0, static_cast<std::int32_t>(i + 1), nullptr, kBlockToRead, b);
        }
        std::vector<std::vector<std::int32_t>> got;
        // The scan position is carried from call to call. The loop itself never changes it, so it
        // ends because NextSectorBatch advances it and finally returns an empty batch.
        std::int32_t from = 0;
        for (auto batch = NextSectorBatch(p, kBlockToRead, from); !batch.empty();
             batch = NextSectorBatch(p, kBlockToRead, from))
            got.push_back(batch);
        EXPECT_EQ(got, c.batches);
    }
}

// Builds the answer in its plain, already deciphered form, so ParseReadResult can be tested
// without a port or the payload cipher.
TNirtFrameExt ReadAnswer(std::vector<std::uint8_t> data)
{
    TNirtFrameExt f(kVimoSync);
    f.Clear();
    f.SetCommand(kAnsCardReader);
    f.SetDataLength(static_cast<std::int32_t>(data.size()));
    f.SetDataArray(0, static_cast<std::int32_t>(data.size()), data.data());
    return f;
}

std::vector<std::uint8_t> Block(std::uint8_t fill) { return std::vector<std::uint8_t>(16, fill); }

std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(VimoMifareTest, ReadResults)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        bool uidAsked;
        std::int32_t result;
        std::int32_t done;  // blocks in mode done afterwards
        std::uint32_t uid;  // 0: not confirmed
        bool malformed;
    };
    // Byte 1 of an answer is the result code, and descriptors start at byte 3. In a descriptor the
    // high nibble is the sector and the low nibble a mask of blocks, each followed by 16 bytes per
    // set bit: 0x53 is sector 5 with blocks 0 and 1, so 32 bytes follow. A UID trailer is four
    // bytes, high byte first. A nonzero code is kept even in a three-byte answer, while code 0
    // with too little data becomes -1.
    const Case cases[] = {
        {"two blocks of sector 5", Join({{0xA5, 0, 0, 0x53}, Block(1), Block(2)}), false, 0, 2, 0, false},
        {"blocks and the UID trailer", Join({{0xA5, 0, 0, 0x51}, Block(1), {0x12, 0x34, 0x56, 0x78}}), true, 0, 1,
         0x12345678, false},
        {"the UID trailer is never a descriptor", Join({{0xA5, 0, 0}, {0x5F, 0x34, 0x56, 0x78}}), true, 0, 0,
         0x5F345678, false},
        {"a trailer of four bytes not asked for is ignored", Join({{0xA5, 0, 0, 0x51}, Block(1), {1, 2, 3, 4}}), false,
         0, 1, 0, false},
        {"result code from the reader", {0xA5, 2, 5}, false, 2, 0, 0, false},
        {"data length 5 reads nothing", {0xA5, 0, 0, 0x51, 0}, false, -1, 0, 0, false},
        {"data length 3 reads nothing", {0xA5, 0, 0}, false, -1, 0, 0, false},
        {"a sector not asked for is passed over", Join({{0xA5, 0, 0, 0x71}, Block(7), {0x51}, Block(5)}), false, 0, 1,
         0, false},
        {"a block not asked for keeps its data and mode", Join({{0xA5, 0, 0, 0x54}, Block(3)}), false, 0, 0, 0, false},
        {"a descriptor promising more blocks than came", Join({{0xA5, 0, 0, 0x53}, Block(1), {1, 2, 3, 4, 5}}), false,
         0, 1, 0, true},
        {"a mask of four blocks and nine bytes", {0xA5, 0, 0, 0x5F, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TVimoReadWriteCardParams p;
        // Blocks 0 and 1 wait to be read, and block 2 waits to be written with its own data.
        // Descriptor 0x54 names block 2 alone, so its bytes must be passed over and no block
        // becomes done.
        p.SetBlockParams(0, 5, nullptr, kBlockToRead, 0);
        p.SetBlockParams(0, 5, nullptr, kBlockToRead, 1);
        p.SetBlockParams(0, 5, Block(0xEE).data(), kBlockToWrite, 2);
        const TNirtFrameExt answer = ReadAnswer(c.data);
        // The checks after this branch also run for malformed answers, because blocks stored
        // before the error stay stored. With 0x53 and only 21 bytes behind it, block 0 is complete
        // and counted as done, then the five leftover bytes cannot fill block 1 and the reader
        // throws.
        if (c.malformed) {
            EXPECT_EQ(ErrorOf([&] { ParseReadResult(answer, p, c.uidAsked); }),
                      "Ошибка протокола\r\nНеправильные данные отклика");
        } else {
            ParseReadResult(answer, p, c.uidAsked);
            EXPECT_EQ(p.ResultCode, c.result);
        }
        EXPECT_EQ(p.GetBlockCount(kBlockDone), c.done);
        // The UID is compared only when the mode says it is confirmed; otherwise 0 stands in for
        // it, which is what the rows without a usable trailer expect.
        EXPECT_EQ(p.UidMode == kUidConfirmed ? p.Uid : 0u, c.uid);
        EXPECT_EQ(p.FindBlock(5, 2)->Mode, kBlockToWrite);
        EXPECT_EQ(p.FindBlock(5, 2)->Data[0], 0xEE) << "a block waiting to be written is not overwritten";
    }
}

// A station with a card already in the field and a second connection, mf, whose card access is
// under test. The constructor sets up simulator, card and key slot, but mf stays unconnected until
// UseStation is called.
struct CardStation : VimoStation {
    explicit CardStation(const std::string& name) : VimoStation(name)
    {
        sim.SetKey(kKey);
        connection.DataProtectionKey = kKey;
        card = TVimoSimCard::Blank(0xCAFE0001);
        for (int sector = 1; sector < 16; ++sector) card.SetSectorKey(sector, kClientKey);
        // Data blocks get a pattern derived from their absolute number, cut to eight bits. Every
        // fourth block is left out, since in a MIFARE sector it is the trailer holding the keys
        // and access bits, and overwriting it would damage the setup made just above.
        for (int block = 0; block < 64; ++block)
            if (block % 4 != 3)
                for (int i = 0; i < 16; ++i) card.blocks[block][i] = static_cast<std::uint8_t>(block * 16 + i);
        sim.PresentCard(card);
        sim.SetKeySlot(2, kClientKey);
    }
    // Picks the card reader requests with the given sub-command, in the order the simulator
    // recorded them. Other commands are dropped, so the tests can count reads, writes and result
    // requests separately.
    std::vector<TVimoSimRequest> CardRequests(std::uint8_t sub)
    {
        std::vector<TVimoSimRequest> out;
        for (const auto& r : sim.Requests())
            if (r.Command == kCmdCardReader && !r.Data.empty() && r.Data[0] == sub) out.push_back(r);
        return out;
    }
    TVimoSimCard card;
    TMfVimoConnection mf;
};

// Lends the station's port, clock, sleep, log and timeout to mf, so its traffic reaches the same
// simulator and log. The port is passed as a pointer, so the station has to outlive the use of mf.
void UseStation(TMfVimoConnection& mf, VimoStation& st)
{
    mf.Port = &st.port;
    mf.Clock = st.connection.Clock;
    mf.Sleep = st.connection.Sleep;
    mf.Log = st.connection.Log;
    mf.AnswerTimeout = st.connection.AnswerTimeout;
    mf.DataProtectionKey = kKey;
}

TEST(VimoMifareTest, ReadingThroughTheTerminal)
{
    CardStation st("vimo_mf_read");
    UseStation(st.mf, st);
    TVimoMfCardConnection& card = *st.mf.MfCardConnection;

    // Three sectors of three blocks: three result requests of one sector.
    TVimoReadWriteCardParams p;
    for (int sector : {3, 5, 6})
        for (int block = 0; block < 3; ++block) p.SetBlockParams(2, sector, nullptr, kBlockToRead, block);
    card.ReadCard(p);
    EXPECT_EQ(p.GetBlockCount(kBlockDone), 9);
    // Block 2 of sector 5 is absolute block 5 * 4 + 2 = 22. Its first byte is 22 * 16 = 352, which
    // the cast cuts to 96 just as the card's pattern did.
    EXPECT_EQ(p.FindBlock(5, 2)->Data[0], static_cast<std::uint8_t>(22 * 16));
    const auto results = st.CardRequests(kCrGetReadResult);
    ASSERT_EQ(results.size(), 3u);
    // A result request ends with the sector it asks for. Three blocks plus three would exceed
    // four, so each of the sectors 3, 5 and 6 is fetched by itself.
    EXPECT_EQ(results[0].Data, (std::vector<std::uint8_t>{0x25, 0, 3}));
    EXPECT_EQ(results[2].Data, (std::vector<std::uint8_t>{0x25, 0, 6}));
    const auto reads = st.CardRequests(kCrReadCard);
    ASSERT_EQ(reads.size(), 1u);
    // The read is started once for all three sectors, and only the results are split up. Each
    // sector takes two bytes: 0x32 is sector 3 with key slot 2, and 0x07 is the mask of blocks 0
    // to 2.
    EXPECT_EQ(reads[0].Data, (std::vector<std::uint8_t>{0x21, 0, 0, 0, 0, 0x32, 0x07, 0x52, 0x07, 0x62, 0x07}));

    // With the UID asked for: the blocks and the confirmed UID.
    p.Clear();
    // The UID mode must be set after Clear, which puts it back to kUidAny.
    p.UidMode = kUidSelect;
    p.Uid = 0xCAFE0001;
    p.SetBlockParams(2, 1, nullptr, kBlockToRead, 0);
    card.ReadCard(p);
    EXPECT_EQ(p.UidMode, kUidConfirmed);
    EXPECT_EQ(p.Uid, 0xCAFE0001u);
    EXPECT_EQ(p.FindBlock(1, 0)->Mode, kBlockDone);
    EXPECT_EQ(card.ReadCardUID(), 0xCAFE0001u);

    struct Case {
        const char* name;
        std::function<void(CardStation&, TVimoReadWriteCardParams&)> script;
        std::string message;
    };
    // Each script changes either the station or the parameters after one valid block has been
    // listed, so the change alone causes the error. A missing card and a card with another UID end
    // in the same message, because in both cases the reader has no data to give.
    const Case cases[] = {
        {"no card in the field", [](CardStation& s, TVimoReadWriteCardParams&) { s.sim.RemoveCard(); },
         "Ошибка чтения карты\r\nНет считанных данных"},
        {"another card than the one asked for",
         [](CardStation&, TVimoReadWriteCardParams& q) {
             q.UidMode = kUidSelect;
             q.Uid = 0x0BADCAFE;
         },
         "Ошибка чтения карты\r\nНет считанных данных"},
        {"a key slot that does not open the sector",
         [](CardStation& s, TVimoReadWriteCardParams&) { s.sim.SetKeySlot(2, 0x111111111111ull); },
         "Ошибка карты\r\nNAK 04"},
        {"the reader never finishes", [](CardStation& s, TVimoReadWriteCardParams&) { s.sim.SetReaderPolls(1000, 2); },
         "Ошибка чтения карты\r\nВышел таймаут ожидания завершения чтения карты"},
        {"nothing to read", [](CardStation&, TVimoReadWriteCardParams& q) { q.Clear(); },
         "Не задано ни одного блока для чтения"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh station per row keeps a removed card or a changed key slot from affecting the
        // next row.
        CardStation s("vimo_mf_read_fail");
        UseStation(s.mf, s);
        TVimoReadWriteCardParams q;
        q.SetBlockParams(2, 4, nullptr, kBlockToRead, 0);
        c.script(s, q);
        EXPECT_EQ(ErrorOf([&] { s.mf.MfCardConnection->ReadCard(q); }), c.message);
        // The port must be released on the error paths too, or the next exchange would find it
        // still held.
        EXPECT_EQ(s.port.held, 0);
    }
}

TEST(VimoMifareTest, WritingThroughTheTerminal)
{
    CardStation st("vimo_mf_write");
    UseStation(st.mf, st);
    TVimoMfCardConnection& card = *st.mf.MfCardConnection;
    TVimoReadWriteCardParams p;
    for (int block = 0; block < 3; ++block)
        p.SetBlockParams(2, 7, Block(static_cast<std::uint8_t>(0x70 + block)).data(), kBlockToWrite, block);
    p.SetBlockParams(2, 8, Block(0x80).data(), kBlockToWrite, 0);
    p.SetBlockParams(2, 8, Block(0x81).data(), kBlockToWrite, 1);
    // Five blocks in two sectors (three and two) go out as two requests.
    card.WriteCard(p);
    EXPECT_EQ(p.GetBlockCount(kBlockDone), 5);
    const auto writes = st.CardRequests(kCrWriteCard);
    ASSERT_EQ(writes.size(), 2u);
    // Five leading bytes, two for the sector's slot and block mask, and three blocks of 16 bytes
    // make 55. The data travels in the same request as the descriptor.
    EXPECT_EQ(writes[0].Data.size(), 5u + 2 + 48);
    EXPECT_EQ(writes[0].Data[5], 0x72) << "key slot 2, sector 7";
    EXPECT_EQ(writes[0].Data[6], 0x07) << "blocks 0..2";
    EXPECT_EQ(st.CardRequests(kCrGetWriteResult).size(), 2u);
    // Sector 7 starts at absolute block 28 and sector 8 at block 32. Neither trailer, 31 or 35,
    // may appear here.
    EXPECT_EQ(st.sim.WrittenBlocks(), (std::vector<int>{28, 29, 30, 32, 33}));
    EXPECT_EQ(st.sim.Card().blocks[33][0], 0x81);

    // A card pulled during the second request: the first request's blocks
    // are on the card, but none is marked written, and the write stops.
    CardStation pulled("vimo_mf_write_pulled");
    UseStation(pulled.mf, pulled);
    TVimoReadWriteCardParams q;
    // The blocks are listed alternating between the sectors, yet they gather in one entry per
    // sector. Three and three exceed four, so sector 7 goes out first and sector 8 in a second
    // request.
    for (int block = 0; block < 3; ++block) {
        q.SetBlockParams(2, 7, Block(1).data(), kBlockToWrite, block);
        q.SetBlockParams(2, 8, Block(2).data(), kBlockToWrite, block);
    }
    // Four block writes cover all three blocks of the first request and one of the second, so the
    // failure falls in the middle of the last request.
    pulled.sim.PullAfterBlockWrites(4);
    EXPECT_EQ(ErrorOf([&] { pulled.mf.MfCardConnection->WriteCard(q); }), "Ошибка карты\r\nПотеря связи с картридером");
    EXPECT_EQ(q.GetBlockCount(kBlockDone), 0) << "only the last request marks the blocks written";
    EXPECT_EQ(pulled.sim.WrittenBlocks(), (std::vector<int>{28, 29, 30, 32}));

    TVimoReadWriteCardParams none;
    EXPECT_EQ(ErrorOf([&] { card.WriteCard(none); }), "Не задано ни одного блока для записи");
}

TEST(VimoMifareTest, CardKeysNeverReachTheLog)
{
    CardStation st("vimo_mf_key");
    UseStation(st.mf, st);
    // The log is emptied so that the single sent line found below belongs to StoreCardKey.
    st.log.clear();
    st.mf.MfCardConnection->StoreCardKey(0, 1, 0x0000665544332211ull);
    const auto stored = st.CardRequests(kCrSetCardKey);
    ASSERT_EQ(stored.size(), 1u);
    // The key goes out low byte first in six bytes, behind the sub-command and the two leading
    // arguments. The upper 16 bits of the value are not sent.
    EXPECT_EQ(stored[0].Data, (std::vector<std::uint8_t>{0x02, 0, 1, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    const auto sent = st.LogWith(">>");
    ASSERT_EQ(sent.size(), 1u);
    // The sub-command 02 stays readable, while the eight bytes behind it are masked: the two
    // arguments and the six key bytes.
    EXPECT_EQ(sent[0], "VMO 3 01: >> 18 01 0A 38 02 ** ** ** ** ** ** ** **");

    // Nor do the blocks of a card read.
    TVimoReadWriteCardParams p;
    p.SetBlockParams(2, 4, nullptr, kBlockToRead, 0);
    // Emptied again, otherwise the masked line of the key command would be counted with those of
    // the read.
    st.log.clear();
    st.mf.MfCardConnection->ReadCard(p);
    for (const auto& line : st.LogWith("<< 18 01")) EXPECT_EQ(line.find("40 41 42 43"), std::string::npos) << line;
    EXPECT_EQ(st.LogWith("** **").size(), 1u);
}

}  // namespace
}  // namespace vimo
