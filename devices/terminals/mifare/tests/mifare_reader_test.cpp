// The RFR Mifare reader and the card file over sector blocks, through the
// simulated reader: card requests, refusals, mirrored records with damaged
// copies, a card pulled at every point of a mirrored write, and erasing.
#include "devices/terminals/mifare/mifare_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devices/terminals/mifare/rfr_driver.h"
#include "devices/terminals/mifare/rfr_simulator.h"
#include "devices/terminals/mifare/tests/rfr_test_support.h"

namespace terminals {
namespace {

constexpr int kReaderCom = 43;  // "com:44"
const TMifareKey kFactory{kMifareKeyA, kMifareFactoryKey};

class ReaderStation {
public:
    explicit ReaderStation(const std::string& name) : com(name, kReaderCom, sim.SlavePath())
    {
        reader.Open("drv:RFR;com:44;ct:com;rt:150");
    }
    ~ReaderStation() { reader.Close(); }
    TRfrSimulator sim;
    testing::ComMapping com;
    TRfrMifareReader reader;
};

using testing::CardErrorOf;

void PutFramed(TMifareSimCard& card, int block, const TCardRecord& record)
{
    const std::string framed = record.Framed();
    ASSERT_LE(framed.size(), 16u);
    std::memset(card.blocks[block], 0, 16);
    std::memcpy(card.blocks[block], framed.data(), framed.size());
}

TClientCardVolatileDataRec Volatile(std::int32_t tran)
{
    TClientCardVolatileDataRec r;
    r.SetLastTranNumber(tran);
    return r;
}

TEST(MifareReaderTest, CardRequestsAndRefusals)
{
    ReaderStation st("mifare_requests");
    EXPECT_EQ(st.reader.RequestCard(false, 0), 0u);
    EXPECT_EQ(CardErrorOf([&] { st.reader.RequestCard(true, 0); }), kCardErrNotPresented);
    st.sim.PresentCard(TMifareSimCard::Blank(0x01020304));
    EXPECT_EQ(CardErrorOf([&] { st.reader.RequestCard(true, 0x0A0B0C0D); }), kCardErrWrongCard);
    EXPECT_EQ(st.reader.CardUidText(), "01020304");
    EXPECT_FALSE(st.reader.CardSelected()) << "naming the card in the field selects nothing";
    EXPECT_EQ(st.reader.RequestCard(true, 0x01020304), 0x01020304u);
    EXPECT_FALSE(st.reader.Authenticate(1, TMifareKey{kMifareKeyA, 0x123456789ABCull}, true));
    std::string message;
    EXPECT_EQ(CardErrorOf([&] { st.reader.Authenticate(1, TMifareKey{kMifareKeyB, 0x1ull}, false); }, &message),
              kCardErrReader);
    EXPECT_NE(message.find("Ошибка авторизации карты"), std::string::npos) << message;
    EXPECT_EQ(message,
              "При попытке выполнения операции считыватель RFR2001U вернул ошибку: \"Ошибка авторизации карты\". Сектор 1");
    EXPECT_TRUE(st.reader.Authenticate(1, kFactory, false));
    st.reader.ReleaseCard();
    EXPECT_FALSE(st.reader.CardSelected());
    EXPECT_EQ(CardErrorOf([&] { st.reader.Authenticate(1, kFactory, false); }), kCardErrNotPresented);
}

TEST(MifareReaderTest, ReaderFailureTexts)
{
    const struct {
        const char* name;
        std::int32_t status;
        std::string detail, text;
    } cases[] = {
        {"status with a text", 6, "",
         "При попытке выполнения операции считыватель RFR2001U вернул ошибку: \"Карта не обнаружена\""},
        {"text of the low bits", 0x16, "",
         "При попытке выполнения операции считыватель RFR2001U вернул ошибку: \"Карта не обнаружена\""},
        {"status without a text (Format's hex is upper-case)", 0x0C, "", "При попытке выполнения операции считыватель RFR2001U вернул ошибку: \"NACK0C\""},
        {"with a detail", 8, "Сектор 3",
         "При попытке выполнения операции считыватель RFR2001U вернул ошибку: \"Ошибка авторизации карты\". Сектор 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(ERfrReaderError::ReaderErrorText(c.status, c.detail), c.text) << c.name;
}

TEST(MifareReaderTest, MirroredRecordsWithDamagedCopies)
{
    struct Case {
        const char* name;
        bool firstGood, secondGood;
        bool strict;
        int result;  // 1 loaded, 0 false, else the card error
        std::int32_t tran;
    };
    const Case cases[] = {
        {"both copies good: the first wins", true, true, false, 1, 11},
        {"first damaged: the second, no flag", false, true, false, 1, 22},
        {"first damaged, strict: the second", false, true, true, 1, 22},
        {"both damaged, not strict: false", false, false, false, 0, 0},
        {"both damaged, strict: the error", false, false, true, kCardErrBadCheck, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderStation st("mifare_mirrored");
        TMifareSimCard card = TMifareSimCard::Blank(0x11223344);
        PutFramed(card, 12, Volatile(11));
        PutFramed(card, 13, Volatile(22));
        if (!c.firstGood) card.blocks[12][5] ^= 0x40;  // check value no longer matches
        if (!c.secondGood) card.blocks[13][5] ^= 0x40;
        st.sim.PresentCard(card);
        st.reader.RequestCard(true, 0);
        TMifareFile file(st.reader, TCardFile::kReadOnly, kFactory, FileDescriptor(3, 0, 2));
        TClientCardVolatileDataRec rec;
        int result = -1;
        const int error = CardErrorOf([&] { result = LoadMirrored(rec, file, c.strict, 0) ? 1 : 0; });
        EXPECT_EQ(error == -1 ? result : error, c.result);
        if (c.result == 1) {
            EXPECT_EQ(rec.GetLastTranNumber(), c.tran);
        }
    }
}

TEST(MifareReaderTest, CardPulledMidWriteLeavesOneGoodCopy)
{
    // The mirrored write makes two block writes; pull the card before
    // each, and after both.
    for (int allowed = 0; allowed <= 2; ++allowed) {
        SCOPED_TRACE("writes accepted before the pull: " + std::to_string(allowed));
        ReaderStation st("mifare_pull");
        TMifareSimCard card = TMifareSimCard::Blank(0x55667788);
        PutFramed(card, 12, Volatile(100));
        PutFramed(card, 13, Volatile(100));
        st.sim.PresentCard(card);
        st.reader.RequestCard(true, 0);
        st.sim.PullAfterWrites(allowed);
        {
            TMifareFile file(st.reader, TCardFile::kWriteOnly, kFactory, FileDescriptor(3, 0, 2));
            const int error = CardErrorOf([&] { WriteMirrored(file, Volatile(101)); });
            EXPECT_EQ(error == -1, allowed == 2);
        }
        // The customer brings the card back.
        st.sim.PresentCard(st.sim.Card());
        st.reader.RequestCard(true, 0);
        TMifareFile file(st.reader, TCardFile::kReadOnly, kFactory, FileDescriptor(3, 0, 2));
        TClientCardVolatileDataRec rec;
        ASSERT_TRUE(LoadMirrored(rec, file, true, 0));
        EXPECT_EQ(rec.GetLastTranNumber(), allowed == 0 ? 100 : 101);
        TMifareFile second(st.reader, TCardFile::kReadOnly, kFactory, FileDescriptor(3, 0, 2));
        TClientCardVolatileDataRec copy;
        second.SeekBlock(1);
        EXPECT_NO_THROW(copy.LoadFrom(second)) << "the second copy is whole";
    }
}

TEST(MifareReaderTest, EraseSectorRestoresTheTransportTrailer)
{
    ReaderStation st("mifare_erase");
    TMifareSimCard card = TMifareSimCard::Blank(0x0A0B0C0D);
    const std::uint8_t keyB[6] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
    BuildSectorTrailer(card.blocks[23], 0xA5A4A3A2A1A0ull, 0xB5B4B3B2B1B0ull, 1, 0, 0, 6, 0);
    std::memset(card.blocks[20], 0x42, 16);
    st.sim.PresentCard(card);
    st.reader.RequestCard(true, 0);
    EXPECT_FALSE(st.reader.IsSectorBlank(5));
    const TMifareKey b{kMifareKeyB, 0xB5B4B3B2B1B0ull};
    EXPECT_FALSE(st.reader.EraseSector(5, kFactory, false)) << "the factory key is refused";
    EXPECT_TRUE(st.reader.EraseSector(5, b, false));
    EXPECT_TRUE(st.reader.IsSectorBlank(5));
    EXPECT_TRUE(st.reader.EraseSector(0, kFactory, true));
    const TMifareSimCard after = st.sim.Card();
    EXPECT_EQ(std::memcmp(after.blocks[0], card.blocks[0], 16), 0) << "the manufacturer block is never written";
    const std::uint32_t check = CardCheckValue(0x0D0C0B0A);
    EXPECT_EQ(after.blocks[2][0], static_cast<std::uint8_t>(check));
    EXPECT_EQ(after.blocks[2][3], static_cast<std::uint8_t>(check >> 24));
    EXPECT_EQ(after.blocks[2][4], 0xFF);
    EXPECT_EQ(after.blocks[20][0], 0xFF);
    (void)keyB;
}

// The reader's description, plain and formatted, and block access that
// needs an open sector.
TEST(MifareReaderTest, DescriptionAndBlocksOfAnOpenSector)
{
    ReaderStation st("reader_info");
    bool html = false;
    std::string text;
    st.reader.GetInfo(html, text);
    EXPECT_FALSE(html);
    EXPECT_EQ(text.rfind("Подключение:               COM44, 57600\r\nИмя устройства:           ", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nВерсия протокола:         1.1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nФлаги:                    0000000c\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nПин-пад:                  есть\r\nИндикатор ожидания карты: есть"), std::string::npos)
        << text;
    html = true;
    st.reader.GetInfo(html, text);
    EXPECT_TRUE(html);
    EXPECT_NE(text.find("<br>Имя устройства:           <b>"), std::string::npos) << text;
    EXPECT_EQ(text.find("\r\n"), std::string::npos);

    st.sim.PresentCard(TMifareSimCard::Blank(0x01020304));
    ASSERT_EQ(st.reader.RequestCard(true, 0), 0x01020304u);
    std::uint8_t data[16] = {};
    std::string message;
    EXPECT_EQ(CardErrorOf([&] { st.reader.ReadBlock(1, data); }, &message), kCardErrReader);
    EXPECT_EQ(message, "сектор не открыт");
    ASSERT_TRUE(st.reader.Authenticate(1, kFactory, false));
    EXPECT_FALSE(st.reader.Authenticate(2, TMifareKey{kMifareKeyA, 0x123456789ABCull}, true));
    EXPECT_EQ(CardErrorOf([&] { st.reader.WriteBlock(1, data); }), kCardErrReader)
        << "a refused login closes the sector opened before it";

    st.reader.Close();
    html = false;
    st.reader.GetInfo(html, text);
    EXPECT_EQ(text, "Ошибка: Доступ к устройству не открыт");
}

// Three presence rounds: a card that leaves after two of them is absent,
// and a card that stays is named afterwards though none is left selected.
TEST(MifareReaderTest, ACardPresentInEveryRound)
{
    struct Case {
        const char* name;
        int removeAfterPauses;  // the card leaves after this many pauses; 0: never there, -1: stays
        bool present;
    } cases[] = {
        {"no card", 0, false},
        {"a card in all three rounds", -1, true},
        {"a card gone before the third round", 4, false},
        {"a card gone before the second round", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderStation st(std::string("reader_presence_") + std::to_string(c.removeAfterPauses));
        if (c.removeAfterPauses != 0) st.sim.PresentCard(TMifareSimCard::Blank(0x0A0B0C0D));
        int pauses = 0;
        std::vector<std::int32_t> sleeps;
        st.reader.Driver().SetSleep([&](std::int32_t ms) {
            sleeps.push_back(ms);
            if (++pauses == c.removeAfterPauses) st.sim.RemoveCard();
        });
        EXPECT_EQ(st.reader.IsCardPresent(), c.present);
        EXPECT_FALSE(st.reader.CardSelected()) << "the presence test leaves no card selected";
        if (c.present) {
            EXPECT_EQ(sleeps, (std::vector<std::int32_t>{50, 100, 50, 100, 50}));
            EXPECT_EQ(st.reader.CardUidText(), "0A0B0C0D");
            EXPECT_EQ(st.reader.RequestCard(true, 0x0A0B0C0D), 0x0A0B0C0Du)
                << "the card answers a select after the rounds";
        }
    }
}

// The reader search over mapped COM numbers: a silent port is skipped, the
// answering ones are reported at the speed they listen at.
TEST(MifareReaderTest, FindRfrReadersAndTheirSpeed)
{
    TRfrSimulator first(0x101, 0x0C, 38400), second(0x101, 0x0C, 57600), silent;
    silent.SetSilent(true);
    testing::ComMapping a("reader_find_a", 50, first.SlavePath());
    os::SetComPortDevicePath(52, second.SlavePath());
    os::SetComPortDevicePath(53, silent.SlavePath());
    std::vector<std::pair<std::int32_t, std::int32_t>> found;
    std::int32_t port = -1, speed = -1;
    EXPECT_TRUE(TRfrMifareReader::FindRfrReaders(
        "ct:com;rt:150",
        [&](std::int32_t p, std::int32_t s) {
            found.push_back({p, s});
            return true;
        },
        port, speed, {53, 51, 52}));
    EXPECT_EQ(found, (std::vector<std::pair<std::int32_t, std::int32_t>>{{50, 38400}, {51, 57600}}));
    EXPECT_EQ(port, 50);
    EXPECT_EQ(speed, 38400);
    EXPECT_EQ(TRfrMifareReader::DetectRfrSpeed("com:52;ct:com;rt:150"), 57600);
    EXPECT_EQ(TRfrMifareReader::DetectRfrSpeed("com:54;ct:com;rt:150"), -1) << "the silent port";
    port = speed = -7;
    EXPECT_FALSE(TRfrMifareReader::FindRfrReaders("ct:com;rt:150", {}, port, speed, {54}));
    EXPECT_EQ(port, -7) << "nothing found changes nothing";
    // Each port is told before it is probed; a stop there probes no more.
    std::vector<std::string> tried;
    found.clear();
    EXPECT_TRUE(TRfrMifareReader::FindRfrReaders(
        "ct:com;rt:150",
        [&](std::int32_t p, std::int32_t s) {
            found.push_back({p, s});
            return true;
        },
        port, speed, {51, 52, 53}, [&](std::int32_t p, std::size_t place, std::size_t count) {
            tried.push_back(std::to_string(p) + "@" + std::to_string(place) + "/" + std::to_string(count));
            return place < 1;
        }));
    EXPECT_EQ(tried, (std::vector<std::string>{"50@0/3", "51@1/3"}));
    EXPECT_EQ(found, (std::vector<std::pair<std::int32_t, std::int32_t>>{{50, 38400}})) << "stopped before COM52";
    os::SetComPortDevicePath(52, "");
    os::SetComPortDevicePath(53, "");
}

}  // namespace
}  // namespace terminals
