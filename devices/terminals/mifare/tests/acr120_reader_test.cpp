// The ACR120 reader on a stand-in library that records its calls: speed
// probing by index, selects with and without a card, login types by key
// kind and the remembered login, the trailer write that reselects, the
// error texts, and the speed set-up.
#include "devices/terminals/mifare/acr120_reader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devices/terminals/mifare/tests/rfr_test_support.h"
#include "platform/os/tests/build_paths.h"

namespace terminals {
namespace {

using testing::CardErrorOf;

// The stand-in library, bound once for the executable, with its variables.
class AcrLib {
public:
    // The library is bound on the first call, but its variables are reset on every call. Set
    // cards, speed and failures after Get, since another Get wipes them. The login key, the EEPROM
    // bytes and the name of the failing function are not reset.
    static AcrLib& Get()
    {
        static AcrLib lib;
        lib.Reset();
        return lib;
    }
    TAcr120Library library;
    // These point at the library's own variables and stay valid while it is loaded. dlsym carries
    // no types, so each declaration must be kept in step with the library's by hand.
    char* calls;
    std::int32_t* answerSpeed;
    std::uint32_t* cards;
    std::int32_t* cardCount;
    std::int32_t* tagFlag;
    std::uint8_t* tagType;
    std::uint8_t (*blocks)[16];
    std::uint8_t* eeprom;
    char* failFn;
    std::int16_t* failRc;
    std::int32_t* failCount;

    // Arms one failure at a time; a second call replaces the first. The name goes without the
    // ACR120_ prefix and must fit the library's 32 bytes.
    void Fail(const char* fn, std::int16_t rc, int count = 1)
    {
        std::strcpy(failFn, fn);
        *failRc = rc;
        *failCount = count;
    }
    // Replaces the field's cards in the order given, the first being the one a plain Select finds.
    // The list must fit NR_ACR120_LIST_MAX.
    void Cards(std::initializer_list<std::uint32_t> uids)
    {
        *cardCount = 0;
        for (std::uint32_t u : uids) cards[(*cardCount)++] = u;
    }
    // Reading also empties the log, so the next comparison covers just the calls made since. Tests
    // call it for that effect alone after their set-up.
    std::string TakeCalls()
    {
        std::string text = calls;
        calls[0] = '\0';
        return text;
    }

private:
    AcrLib()
    {
        const char* path = nr_testing::BuildPath("TEST_ACR120_LIB");
        EXPECT_TRUE(library.Load(path));
        // RTLD_NOLOAD gives a handle to the copy that Load has already mapped, so the variables
        // found are the ones the reader's calls use. It returns null if Load did not come first.
        // The dlclose below gives back this extra reference; the pointers then rely on the one
        // held through library.
        void* h = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
        const auto sym = [h](const char* name) { return ::dlsym(h, name); };
        calls = static_cast<char*>(sym("TestAcrCalls"));
        answerSpeed = static_cast<std::int32_t*>(sym("TestAcrAnswerSpeed"));
        cards = static_cast<std::uint32_t*>(sym("TestAcrCards"));
        cardCount = static_cast<std::int32_t*>(sym("TestAcrCardCount"));
        tagFlag = static_cast<std::int32_t*>(sym("TestAcrTagFlag"));
        tagType = static_cast<std::uint8_t*>(sym("TestAcrTagType"));
        blocks = static_cast<std::uint8_t(*)[16]>(sym("TestAcrBlocks"));
        eeprom = static_cast<std::uint8_t*>(sym("TestAcrEeprom"));
        failFn = static_cast<char*>(sym("TestAcrFailFn"));
        failRc = static_cast<std::int16_t*>(sym("TestAcrFailRc"));
        failCount = static_cast<std::int32_t*>(sym("TestAcrFailCount"));
        ::dlclose(h);
    }
    void Reset()
    {
        calls[0] = '\0';
        *answerSpeed = 0;
        *cardCount = 0;
        *tagFlag = 0;
        *tagType = 2;
        *failCount = 0;
        // The size is spelled out because blocks is a pointer here, and sizeof would give the
        // pointer's size.
        std::memset(blocks, 0, 64 * 16);
    }
};

// An empty result means that nothing was thrown. An exception not derived from std::exception
// passes through to the test framework.
std::string ErrorText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(Acr120Reader, OpensAtItsSpeedOrProbesTheSpeedsByIndex)
{
    struct Case {
        const char* name;
        const char* params;
        int answers;  // the speed index the reader answers at
        int index;    // opened at; -1 when the open fails
        // In the log the port counts from 0, so com:3 gives "Open 2". Power lines hold the handle,
        // the station (1 unless sid says otherwise) and 255 for on or 0 for off.
        const char* calls;
        const char* error;
    };
    const Case cases[] = {
        {"a fixed speed", "com:3;baud:19200", 1, 1, "Open 2 1\nPower 5 1 255\n", ""},
        {"the default 9600 with a reset and station 4", "fr;sid:4", 0, 0, "Open 0 0\nReset 5 4\nPower 5 4 255\n", ""},
        {"probing up to the speed that answers", "com:2;baud:-1", 2, 2,
         "Open 1 0\nPower 5 1 255\nClose 5\nOpen 1 1\nPower 5 1 255\nClose 5\nOpen 1 2\nPower 5 1 255\n", ""},
        {"a fixed speed the reader does not answer", "baud:57600", 0, -1, "Open 0 3\nPower 5 1 255\nClose 5\n",
         "Ошибка -1000 считывателя карт ACR120: Внутренняя ошибка драйвера"},
        {"probing that finds nothing stops after 57600", "baud:-1", 7, -1,
         "Open 0 0\nPower 5 1 255\nClose 5\nOpen 0 1\nPower 5 1 255\nClose 5\nOpen 0 2\nPower 5 1 255\nClose 5\n"
         "Open 0 3\nPower 5 1 255\nClose 5\n",
         "Ошибка -1000"},
        {"a port outside 1..7", "com:8", 0, -1, "", "неправильный номер COM-порта: 8"},
        {"a speed the reader has not", "baud:115200", 0, -1, "", "неправильная скорость обмена: 115200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Get comes before the speed is set, as it puts the answering index back to 0.
        AcrLib& lib = AcrLib::Get();
        *lib.answerSpeed = c.answers;
        TAcr120MifareReader reader(&lib.library);
        // Stays -1 when OpenReader throws, because the assignment inside the lambda is then never
        // reached.
        int index = -1;
        const std::string error = ErrorText([&] { index = reader.OpenReader(c.params); });
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(lib.TakeCalls(), c.calls);
        // A prefix comparison, which lets a case give just the start of a long message. An empty
        // prefix fits any text, so for the opens that succeed the index check is the one that
        // counts.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(reader.IsOpen(), c.index >= 0) << "a failed open leaves the reader closed";
        reader.Close();
        const std::string closing = lib.TakeCalls();
        // The text is compared from the " 0" that ends the power-off line, which leaves out the
        // station: "Power 5 4 0" and "Power 5 1 0" both pass.
        if (c.index >= 0)
            EXPECT_EQ(closing.substr(closing.find(" 0\n")), " 0\nClose 5\n")
                << "the field goes off, then the reader closes";
        else
            EXPECT_EQ(closing, "");
    }
    AcrLib& lib = AcrLib::Get();
    *lib.answerSpeed = 2;
    // The baud in the parameters does not limit detection: 9600 is given, the reader answers at
    // index 2, and the result is 38400.
    EXPECT_EQ(TAcr120MifareReader::DetectAcr120Speed("com:1;baud:9600", &lib.library), 38400);
    *lib.answerSpeed = 1;
    // Drops the lines left by the detection above.
    lib.TakeCalls();
    // Opens at the current speed, 19200, and stores the index of the new one, 3 for 57600, in
    // register 6 before switching the field off and closing.
    TAcr120MifareReader::SetAcr120Speed("baud:19200", 57600, &lib.library);
    EXPECT_EQ(lib.TakeCalls(), "Open 0 1\nPower 5 1 255\nWriteEEPROM 5 1 6 3\nPower 5 1 0\nClose 5\n");
    EXPECT_EQ(lib.eeprom[6], 3);
    EXPECT_EQ(ErrorText([&] { TAcr120MifareReader::SetAcr120Speed("baud:19200", 4800, &lib.library); }),
              "invalid baud rate");
}

// The first argument of RequestCard decides whether a missing card raises an error or gives 0. The
// second names a wanted UID, with 0 taking whichever card is found.
TEST(Acr120Reader, SelectsTheCardInTheField)
{
    AcrLib& lib = AcrLib::Get();
    TAcr120MifareReader reader(&lib.library);
    reader.OpenReader("com:1");
    lib.TakeCalls();

    EXPECT_EQ(reader.RequestCard(false, 0), 0u) << "no card (-3000) is no error";
    EXPECT_EQ(CardErrorOf([&] { reader.RequestCard(true, 0); }), kCardErrNotPresented);
    EXPECT_FALSE(reader.IsCardPresent());

    lib.Cards({0x0A0B0C0D});
    EXPECT_TRUE(reader.IsCardPresent());
    EXPECT_FALSE(reader.CardSelected()) << "the presence test drops the selection";
    EXPECT_EQ(reader.RequestCard(true, 0), 0x0A0B0C0Du);
    EXPECT_TRUE(reader.CardSelected());
    lib.TakeCalls();
    // A UID other than 0 goes through MultiTagSelect, so the reader itself looks for that card.
    EXPECT_EQ(reader.RequestCard(true, 0x0A0B0C0D), 0x0A0B0C0Du);
    EXPECT_EQ(lib.TakeCalls(), "MultiTagSelect 5 1 0A0B0C0D\n");
    // A card is in the field, but not the wanted one, and that counts as not presented.
    EXPECT_EQ(CardErrorOf([&] { reader.RequestCard(true, 0x01020304); }), kCardErrNotPresented);

    *lib.tagFlag = 1;
    *lib.tagType = 5;
    // With flag 1, type 5 is turned away and type 3 below is accepted; the cases above ran with
    // flag 0 and type 2.
    EXPECT_EQ(reader.RequestCard(false, 0), 0u) << "a tag of another kind is no card";
    *lib.tagType = 3;
    EXPECT_EQ(reader.RequestCard(false, 0), 0x0A0B0C0Du);

    // Unlike -3000, this code is raised even though the caller does not require a card. It is
    // forced once, so the calls below work again.
    lib.Fail("Select", -2020);
    std::string message;
    EXPECT_EQ(CardErrorOf([&] { reader.RequestCard(false, 0); }, &message), kCardErrReader);
    EXPECT_EQ(message, "Ошибка -2020 считывателя карт ACR120: Неправильный хэндл");
    EXPECT_FALSE(reader.CardSelected()) << "a failed call drops the selection";

    EXPECT_EQ(reader.CardUidText(), "0A0B0C0D");
    std::vector<std::string> uids;
    lib.Cards({0x0A0B0C0D, 0x11223344});
    EXPECT_EQ(reader.CardUidText(), "") << "two cards: no single identifier";
    reader.ListCardUids(uids);
    EXPECT_EQ(uids, (std::vector<std::string>{"0A0B0C0D", "11223344"}));
    std::string info;
    // Starts as true so that the check below shows GetInfo writing it.
    bool html = true;
    reader.GetInfo(html, info);
    EXPECT_FALSE(html);
    EXPECT_EQ(info, "ACR 120");
}

TEST(Acr120Reader, LoginTypeByKeyKindAndTheRememberedLogin)
{
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::uint64_t key;
        // The Login line holds handle, station, sector, login type, the stored flag and eight key
        // bytes.
        const char* login;  // the Login line, or the error
    };
    // Keys are sent lowest byte first and padded with two zeros: 0xA5A4A3A2A1A0 goes out as A0 A1
    // A2 A3 A4 A5 00 00. Login type 0 is key A and 1 is key B, while 2 serves both kind 0 and a
    // key A of six FF bytes.
    const Case cases[] = {
        {"kind 0", 0, 0xA5A4A3A2A1A0ull, "Login 5 1 3 2 0 A0A1A2A3A4A50000\n"},
        {"key A", kMifareKeyA, 0xA5A4A3A2A1A0ull, "Login 5 1 3 0 0 A0A1A2A3A4A50000\n"},
        {"key A of six FF bytes", kMifareKeyA, kMifareFactoryKey, "Login 5 1 3 2 0 FFFFFFFFFFFF0000\n"},
        {"key B", kMifareKeyB, 0xA5A4A3A2A1A0ull, "Login 5 1 3 1 0 A0A1A2A3A4A50000\n"},
        {"another kind", 7, 0, "invalid key type: 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcrLib& lib = AcrLib::Get();
        lib.Cards({0x0A0B0C0D});
        TAcr120MifareReader reader(&lib.library);
        reader.OpenReader("");
        reader.RequestCard(true, 0);
        lib.TakeCalls();
        const std::string error = ErrorText([&] { reader.Authenticate(3, TMifareKey{c.kind, c.key}, true); });
        if (error.empty())
            EXPECT_EQ(lib.TakeCalls(), c.login);
        else
            EXPECT_EQ(error, c.login);
    }

    AcrLib& lib = AcrLib::Get();
    lib.Cards({0x0A0B0C0D});
    TAcr120MifareReader reader(&lib.library);
    reader.OpenReader("");
    reader.RequestCard(true, 0);
    const TMifareKey good{kMifareKeyA, 0xA5A4A3A2A1A0ull};
    const TMifareKey bad{kMifareKeyA, 0x010203040506ull};
    lib.TakeCalls();
    EXPECT_TRUE(reader.Authenticate(2, good, false));
    // Answered from the remembered login without a call to the library, hence the single line
    // below.
    EXPECT_TRUE(reader.Authenticate(2, good, false));
    EXPECT_EQ(lib.TakeCalls(), "Login 5 1 2 0 0 A0A1A2A3A4A50000\n") << "the same sector and key log in once";
    EXPECT_FALSE(reader.Authenticate(2, bad, true));
    EXPECT_FALSE(reader.Authenticate(2, bad, true));
    EXPECT_EQ(lib.TakeCalls(), "Login 5 1 2 0 0 0605040302010000\nLogin 5 1 2 0 0 0605040302010000\n")
        << "a refused login is asked of the reader again";
    std::uint8_t data[16];
    // The refusals also ended the earlier login to sector 2, so the read is turned down before it
    // reaches the library.
    EXPECT_EQ(ErrorText([&] { reader.ReadBlock(0, data); }), "сектор не открыт");
    // With false as the last argument the same refusal is thrown, carrying the reader's code.
    EXPECT_EQ(ErrorText([&] { reader.Authenticate(2, bad, false); }),
              "Ошибка -3030 считывателя карт ACR120: Операция завершена неудачно");
}

// WriteBlock and ReadBlock count blocks within the sector logged in to: block 1 of sector 4 is 4 *
// 4 + 1 = 17 on the card, and its trailer, block 3, is 19.
TEST(Acr120Reader, BlocksOfTheLoggedInSectorAndTheTrailerWriteThatReselects)
{
    AcrLib& lib = AcrLib::Get();
    lib.Cards({0x0A0B0C0D});
    TAcr120MifareReader reader(&lib.library);
    reader.OpenReader("");
    reader.RequestCard(true, 0);
    ASSERT_TRUE(reader.Authenticate(4, TMifareKey{kMifareKeyA, 0xA5A4A3A2A1A0ull}, false));
    std::uint8_t data[16];
    // Values 1 to 16 differ from the zeros in both the card's blocks and the read buffer, so a
    // transfer that did nothing would show.
    for (int i = 0; i < 16; ++i) data[i] = static_cast<std::uint8_t>(i + 1);
    lib.TakeCalls();
    reader.WriteBlock(1, data);
    std::uint8_t back[16] = {};
    reader.ReadBlock(1, back);
    EXPECT_EQ(std::memcmp(back, data, 16), 0);
    EXPECT_EQ(lib.TakeCalls(), "Write 5 1 17\nRead 5 1 17\n");

    lib.Fail("Write", NR_ACR120_READ_AFTER);
    reader.WriteBlock(3, data);
    EXPECT_EQ(lib.TakeCalls(), "Write 5 1 19\nMultiTagSelect 5 1 0A0B0C0D\n");
    EXPECT_TRUE(reader.CardSelected()) << "the card is selected again after its new trailer";

    ASSERT_TRUE(reader.Authenticate(4, TMifareKey{kMifareKeyA, 0xA5A4A3A2A1A0ull}, false));
    lib.Fail("Write", NR_ACR120_READ_AFTER);
    // The same code on a data block is an ordinary failure, which is thrown and drops the
    // selection.
    EXPECT_EQ(ErrorText([&] { reader.WriteBlock(2, data); }),
              "Ошибка -3010 считывателя карт ACR120: Ошибка считывания после операции")
        << "only the trailer's write is reselected";
    EXPECT_FALSE(reader.CardSelected());
}

TEST(Acr120Reader, ErrorTexts)
{
    // The last entry is a code without a text of its own and checks the fallback.
    const std::pair<std::int32_t, const char*> codes[] = {
        {-1, "Не найдена библиотека ACR120.DLL"},
        {-1000, "Внутренняя ошибка драйвера"},
        {-2000, "Неправильный порт"},
        {-2010, "Порт занят"},
        {-2020, "Неправильный хэндл"},
        {-2030, "Неправильный параметр"},
        {-3000, "Нет карты в пределах действия считывателя или карта не выбрана"},
        {-3010, "Ошибка считывания после операции"},
        {-3020, "Нет блока значения"},
        {-3030, "Операция завершена неудачно"},
        {-3040, "Неизвестная ошибка"},
        {-4010, "Неправильный формат сохраненного ключа"},
        {-4020, "Ошибка считывания после записи"},
        {-4030, "Попытка уменьшения счетчика на некорректное значение"},
        {-5, "Неизвестный код ошибки"},
    };
    for (const auto& [code, text] : codes)
        EXPECT_EQ(EAcr120Error::ReaderErrorText(code),
                  "Ошибка " + std::to_string(code) + " считывателя карт ACR120: " + text);

    // A library that failed to load can still be given to a reader; the error, code -1, comes at
    // opening.
    TAcr120Library absent;
    EXPECT_FALSE(absent.Load("/nonexistent/libACR120.so"));
    TAcr120MifareReader reader(&absent);
    std::string message;
    EXPECT_EQ(CardErrorOf([&] { reader.Open("com:1"); }, &message), kCardErrReader);
    EXPECT_EQ(message, "Ошибка -1 считывателя карт ACR120: Не найдена библиотека ACR120.DLL");
}

}  // namespace
}  // namespace terminals
