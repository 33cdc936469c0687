#include "devices/terminals/shared/card_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "devices/terminals/shared/tests/terminals_test_util.h"

namespace terminals {
namespace {

using terminals::testing::ErrorOf;
using terminals::testing::Hex;
using terminals::testing::Unhex;

// The card check, written out bit by bit from its definition (a table of
// the polynomial 0x1021 built most-significant-bit first, applied while
// shifting right) and kept apart from the library's table.
std::uint16_t ReferenceCardCheck(const std::string& bytes, std::uint16_t crc)
{
    auto entry = [](unsigned index) {
        unsigned c = index << 8;
        for (int bit = 0; bit < 8; ++bit) c = (c & 0x8000) ? ((c << 1) ^ 0x1021) : (c << 1);
        return static_cast<std::uint16_t>(c & 0xFFFF);
    };
    for (unsigned char b : bytes) crc = static_cast<std::uint16_t>(entry((crc ^ b) & 0xFF) ^ (crc >> 8));
    return crc;
}

struct FrameCase {
    const char* name;
    std::function<std::unique_ptr<TCardRecord>()> make;
    const char* frame;  // hex, computed outside this code base
};

std::unique_ptr<TClientCardHeaderRec> ClientHeader(std::uint8_t version)
{
    auto r = std::make_unique<TClientCardHeaderRec>(version);
    r->SetAccountNumber(123456);
    r->SetCardFlags(1);
    r->SetClientPin(4321);
    r->SetInitDate(45000);
    r->SetExpireDate(45365);
    r->SetMinimalMoneyRestInUnits(10000);
    r->SetDailyMoneyLimitInUnits(500000);
    r->SetDiscount(250);
    r->SetPurseCount(2);
    r->SetClientCode(77);
    r->SetGraphNumber(900001);
    return r;
}

std::unique_ptr<TPurseHeaderRec> PurseHeader(std::uint8_t version, std::uint8_t type, std::int32_t monthly,
                                             std::int16_t goods, std::int32_t daily)
{
    auto r = std::make_unique<TPurseHeaderRec>(version);
    r->SetPurseType(type);
    r->SetMonthlyLimitInPurseUnits(monthly);
    r->SetGoodsCode(goods);
    r->SetDailyLimitInPurseUnits(daily);
    return r;
}

const FrameCase kFrames[] = {
    {"common header",
     [] {
         auto r = std::make_unique<TCommonCardHeaderRec>();
         r->SetEmitentCode(0x01020304);
         r->SetCardType(kCardPurse);
         return r;
     },
     "02060403020101005a74"},
    {"client header version 2", [] { return ClientHeader(2); },
     "022140e201000100e1100000c8af35b11027000020a10700fa00024d000000a1bb0d004b12"},
    {"client header version 1 keeps 25 bytes", [] { return ClientHeader(1); },
     "011940e201000100e1100000c8af35b11027000020a10700fa000204ab"},
    {"client header version 4", [] { return ClientHeader(4); },
     "042140e201000100e1100000c8af35b11027000020a10700fa00024d000000a1bb0d00d040"},
    {"volatile data",
     [] {
         auto r = std::make_unique<TClientCardVolatileDataRec>();
         r->SetLastUpdateTime(0x12345678);
         r->SetLastTranNumber(5);
         r->SetDailyDebitInUnits(15000);
         return r;
     },
     "020c7856341205000000983a000027c5"},
    {"extended volatile data",
     [] {
         auto r = std::make_unique<TClientCardVolatileDataExRec>();
         r->SetLastDelayedAddID(11);
         r->SetLastDelayedBonusAddID(22);
         return r;
     },
     "020c0b00000016000000000000008128"},
    {"bonus header sets byte 1 to 2",
     [] {
         auto r = std::make_unique<TBonusHeaderRec>();
         r->SetBonusCardCategory(3);
         return r;
     },
     "0204030200001be1"},
    {"bonus data",
     [] {
         auto r = std::make_unique<TBonusDataRec>();
         r->SetBonusesOnStartOfMonth(100);
         r->SetPrevMonthBonuses(200);
         r->SetTotalBonuses(300);
         return r;
     },
     "020c64000000c80000002c0100002fc7"},
    {"bonus payments",
     [] {
         auto r = std::make_unique<TBonusPaymentsRec>();
         r->SetPaymentsOnStartOfMonth(1000);
         r->SetPrevMonthPayments(2000);
         r->SetTotalPayments(3000);
         return r;
     },
     "020ce8030000d0070000b80b00007a00"},
    {"purse header version 2", [] { return PurseHeader(2, 5, 100000, 92, 20000); }, "020c0500a08601005c00204e0000c17e"},
    {"purse header version 3", [] { return PurseHeader(3, 0, kCardNoLimit, 5, kCardNoLimit); },
     "030c0000feffff7f0500feffff7fceed"},
    {"purse header version 4", [] { return PurseHeader(4, 0, kCardNoLimit, 255, kCardNoLimit); },
     "040c0000feffff7fff00feffff7fce46"},
    {"purse header version 1 has 10 bytes", [] { return PurseHeader(1, 1, 0, 95, 0); }, "010a0100000000005f0000005146"},
    {"purse data version 1",
     [] {
         auto r = std::make_unique<TPurseDataRec>(1);
         r->SetCreditV1(500);
         r->SetDebitV1(700);
         return r;
     },
     "0108f4010000bc020000d72e"},
    {"purse data version 2",
     [] {
         auto r = std::make_unique<TPurseDataRec>(2);
         r->SetCreditOrMonthlyDebit(300);
         r->SetDailyDebit(50);
         return r;
     },
     "02082c010000320000005af3"},
    {"security codes of an access card: key bytes low first, code 4 empty",
     [] {
         auto r = std::make_unique<TSecurityCodesRec>();
         r->SetEmitentCode(7);
         r->SetCipherKey(0x0C0B0A090807ull);
         r->SetCode(1, 0x111111111111ull);
         r->SetCode(2, 0x222222222222ull);
         r->SetCode(3, 0x333333333333ull);
         r->SetCode(5, 0x555555555555ull);
         r->SetCode(6, 0x666666666666ull);  // no such code: not written
         return r;
     },
     "022c0700000000000708090a0b0c0000111111111111222222222222333333333333000000000000555555555555dc60"},
    {"issuer code of an issuer card",
     [] {
         auto r = std::make_unique<TEmitentCodeRec>();
         r->SetEmitentCode(0x01020304);
         return r;
     },
     "020404030201707c"},
};

TEST(CardRecordFrame, EveryClassWritesItsPinnedBytes)
{
    for (const auto& c : kFrames) {
        SCOPED_TRACE(c.name);
        auto record = c.make();
        rtl::TMemoryStream out;
        record->StoreOn(out);
        EXPECT_EQ(Hex(out.Data()), c.frame);
        // The pinned check value is the one the definition gives.
        const std::string bytes = Unhex(c.frame);
        const std::uint16_t start = bytes[0] == 1 ? 0xFFFF : 0xFFFE;
        const std::uint16_t check = ReferenceCardCheck(bytes.substr(0, bytes.size() - 2), start);
        EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.size() - 2]), check & 0xFF);
        EXPECT_EQ(static_cast<unsigned char>(bytes.back()), check >> 8);
    }
}

TEST(CardRecordFrame, EveryClassReadsItsPinnedBytesBack)
{
    for (const auto& c : kFrames) {
        SCOPED_TRACE(c.name);
        auto expected = c.make();
        auto loaded = expected->Clone();
        loaded->Clear();
        rtl::TMemoryStream in(Unhex(c.frame));
        loaded->LoadFrom(in);
        EXPECT_EQ(loaded->Version(), expected->Version());
        EXPECT_EQ(loaded->SavedVersion(), expected->Version());
        EXPECT_FALSE(loaded->Modified());
        EXPECT_EQ(Hex(loaded->Framed()), c.frame);
        EXPECT_EQ(in.Position(), in.Size());
    }
}

TEST(CardRecordFrame, VersionOneAndTwoOfTheSameDataDifferInTheCheck)
{
    TBonusDataRec v1(1), v2(2);
    for (TBonusDataRec* r : {&v1, &v2}) {
        r->SetBonusesOnStartOfMonth(1);
        r->SetPrevMonthBonuses(2);
        r->SetTotalBonuses(3);
    }
    EXPECT_EQ(Hex(v1.Framed()), "010c010000000200000003000000fcb3");
    EXPECT_EQ(Hex(v2.Framed()), "020c010000000200000003000000be93");
}

TEST(CardRecordFrame, VersionOneClientHeaderReadsSubstitutesAndStaysVersionOne)
{
    rtl::TMemoryStream in(Unhex("011940e201000100e1100000c8af35b11027000020a10700fa000204ab"));
    auto header = TClientCardHeaderRec::Load(in);
    EXPECT_EQ(header->Version(), 1);
    EXPECT_EQ(header->GetAccountNumber(), 123456u);
    EXPECT_EQ(header->GetPurseCount(), 2);
    EXPECT_EQ(header->GetClientCode(), -2);
    EXPECT_EQ(header->GetGraphNumber(), 0u);
    EXPECT_EQ(header->DataSize(), 25);
    EXPECT_EQ(Hex(header->Framed()), "011940e201000100e1100000c8af35b11027000020a10700fa000204ab");
}

TEST(CardRecordFrame, StoredDataLongerOrShorterThanTheClass)
{
    struct Case {
        const char* name;
        const char* frame;
        std::int32_t start, prev, total;
    };
    const Case cases[] = {
        {"longer record keeps its leading bytes", "021064000000c80000002c010000900100004052", 100, 200, 300},
        {"shorter record is zero-extended", "020864000000c8000000f8c3", 100, 200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rtl::TMemoryStream in(Unhex(c.frame));
        auto r = TBonusDataRec::Load(in);
        EXPECT_EQ(r->GetBonusesOnStartOfMonth(), c.start);
        EXPECT_EQ(r->GetPrevMonthBonuses(), c.prev);
        EXPECT_EQ(r->GetTotalBonuses(), c.total);
        EXPECT_FALSE(r->Modified());
        EXPECT_EQ(in.Position(), in.Size());
    }
}

TEST(CardRecordFrame, TwoByteLengthIsReadAndCut)
{
    std::string frame = "028201" + std::string(260, '1') + "bf28";
    rtl::TMemoryStream in(Unhex(frame));
    auto r = TBonusDataRec::Load(in);
    EXPECT_EQ(r->GetTotalBonuses(), 0x11111111);
    EXPECT_EQ(in.Position(), in.Size());
}

// Each row: a frame that must not load, and the card error it gives.
TEST(CardRecordFrame, MalformedInput)
{
    struct Case {
        const char* name;
        const char* frame;
        std::uint8_t error;
    };
    const Case cases[] = {
        {"empty stream", "", kCardErrRead},
        {"version 0", "000c64000000c80000002c0100002fc7", kCardErrBadVersion},
        {"version 255", "ff0c64000000c80000002c0100002fc7", kCardErrBadVersion},
        {"version 5 is newer", "050c64000000c80000002c0100002fc7", kCardErrNewerVersion},
        {"changed data byte", "020c65000000c80000002c0100002fc7", kCardErrBadCheck},
        {"changed check byte", "020c64000000c80000002c0100002fc8", kCardErrBadCheck},
        {"version changed, same data", "030c64000000c80000002c0100002fc7", kCardErrBadCheck},
        {"no length byte", "02", kCardErrRead},
        {"cut inside the data", "020c64000000c8", kCardErrRead},
        {"no check value", "020c64000000c80000002c010000", kCardErrRead},
        {"half a check value", "020c64000000c80000002c0100002f", kCardErrRead},
        {"two-byte length without its second byte", "0282", kCardErrRead},
        {"two-byte length longer than the stream", "02ffff0000", kCardErrRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBonusDataRec r;
        r.SetTotalBonuses(42);
        rtl::TMemoryStream in(Unhex(c.frame));
        try {
            r.LoadFrom(in);
            ADD_FAILURE() << "loaded";
        } catch (const ECardError& e) {
            EXPECT_EQ(e.Code(), c.error);
            EXPECT_EQ(e.IsDataCorruptionError(), c.error == 5 || c.error == 6);
        }
        // A failed load leaves the record alone.
        EXPECT_EQ(r.GetTotalBonuses(), 42);
        EXPECT_EQ(r.Version(), 2);
    }
}

TEST(CardRecordFrame, ErrorMessagesOfTheLoadFailures)
{
    auto load = [](const char* hex) {
        return ErrorOf([&] {
            rtl::TMemoryStream in(Unhex(hex));
            TBonusDataRec::Load(in);
        });
    };
    EXPECT_EQ(load("000c"), "Ошибка #5: Данные на карте разрушены");
    EXPECT_EQ(load("020c64000000c80000002c0100002fc8"), "Ошибка #6: Данные на карте разрушены");
    EXPECT_EQ(load("050c"), "Ошибка #28: Версия структуры карты старше поддерживаемой программой");
}

TEST(CardRecord, ModifiedMarks)
{
    TClientCardVolatileDataRec r;
    EXPECT_TRUE(r.Modified()) << "a new record counts as changed";
    r.CommitModifications();
    EXPECT_FALSE(r.Modified());
    r.SetVersion(3);
    EXPECT_TRUE(r.Modified()) << "a changed version alone";
    r.CancelModifications();
    EXPECT_EQ(r.Version(), 2);
    EXPECT_FALSE(r.Modified());
    r.SetLastTranNumber(9);
    EXPECT_TRUE(r.Modified()) << "a changed field";
    r.SetLastTranNumber(0);
    EXPECT_FALSE(r.Modified()) << "data back as in the snapshot";
    r.MarkAsModified();
    EXPECT_TRUE(r.Modified());
    r.Clear();
    EXPECT_FALSE(r.Modified());

    auto clone = std::make_unique<TClientCardVolatileDataRec>();
    clone->SetLastTranNumber(4);
    auto copy = clone->Clone();
    EXPECT_TRUE(copy->Modified());
    EXPECT_EQ(static_cast<TClientCardVolatileDataRec&>(*copy).GetLastTranNumber(), 4);
}

TEST(CardRecord, VersionDependentFields)
{
    TPurseHeaderRec v1(1);
    v1.SetDailyLimitInPurseUnits(5);
    EXPECT_EQ(v1.GetDailyLimitInPurseUnits(), kCardNoLimit);
    for (std::uint8_t type : {6, 7, 10}) {
        TPurseHeaderRec h;
        h.SetPurseType(type);
        h.SetMonthlyLimitInPurseUnits(1000);
        EXPECT_EQ(h.GetMonthlyLimitInPurseUnits(), kCardNoLimit) << int(type);
    }
    TPurseHeaderRec limit;
    limit.SetPurseType(5);
    limit.SetMonthlyLimitInPurseUnits(1000);
    EXPECT_EQ(limit.GetMonthlyLimitInPurseUnits(), 1000);

    TPurseDataRec old(1);
    EXPECT_EQ(ErrorOf([&] { old.GetDailyDebit(); }), "Несовместимая версия кошелька");
    EXPECT_EQ(ErrorOf([&] { old.GetCreditOrMonthlyDebit(); }), "Несовместимая версия кошелька");
}

TEST(CardDateTime, Conversions)
{
    struct Case {
        const char* name;
        rtl::TDateTime utc;
        std::uint32_t card;
    };
    const Case cases[] = {
        {"start of the count", rtl::EncodeDateTime(2005, 1, 1, 0, 0, 0, 0), 0},
        {"half a second rounds up", rtl::EncodeDateTime(2005, 1, 1, 0, 0, 0, 500), 1},
        {"499 ms round down", rtl::EncodeDateTime(2005, 1, 1, 0, 0, 0, 499), 0},
        {"next day", rtl::EncodeDateTime(2005, 1, 2, 0, 0, 0, 0), 86400},
        {"a late hour", rtl::EncodeDateTime(2024, 2, 29, 23, 59, 59, 0), 604713599},
        {"before 2005 stays at the start", rtl::EncodeDateTime(2004, 12, 31, 23, 0, 0, 0), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UtcDateTimeToCardDateTime(c.utc), c.card);
    }
    EXPECT_EQ(CardDateTimeToUtcDateTime(604713599), rtl::EncodeDateTime(2024, 2, 29, 23, 59, 59, 0));
    EXPECT_EQ(CardDateTimeDayNumber(604713599), 6998u);
    EXPECT_EQ(rtl::EncodeDate(2023, 3, 15).Value(), 45000) << "card dates count from 1899-12-30";
}

TEST(CardKinds, NamesAndClasses)
{
    struct Case {
        std::int16_t kind;
        const char* name;
        bool client, access, known;
    };
    const Case cases[] = {
        {0, "Нет карты", false, false, false},
        {1, "Кошельковая карта", true, false, true},
        {1000, "Карта авторизации эмитента", false, true, true},
        {1001, "Карта доступа администратора системы", false, true, true},
        {1002, "Карта доступа эмитента", false, true, true},
        {1003, "Карта доступа оператора", false, true, true},
        {1004, "Сервисная карта доступа", false, true, true},
        {-1, "Неотформатированная карта", false, false, false},
        {2, "Карта неизвестного типа (2)", true, false, false},
        {1500, "Карта неизвестного типа (1500)", false, true, false},
        {-2, "Карта неизвестного типа (65534)", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(CardTypeName(c.kind), c.name);
        EXPECT_EQ(IsClientCardType(c.kind), c.client);
        EXPECT_EQ(IsAccessCardType(c.kind), c.access);
        EXPECT_EQ(IsKnownCardType(c.kind), c.known);
    }
    EXPECT_EQ(PurseTypeName(5), "лимитный топливный");
    EXPECT_EQ(PurseTypeName(3), "неправильный/устаревший тип (3)");
}

TEST(CardErrors, Messages)
{
    auto message = [](const std::function<void()>& raise) {
        try {
            raise();
        } catch (const ECardError& e) {
            return std::to_string(e.Code()) + "/" + std::to_string(e.Refusal()) + " " + e.Message();
        }
        return std::string("nothing raised");
    };
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* expected;
    };
    const Case cases[] = {
        {"plain code", [] { ECardError::Signal(9); }, "9/0 Ошибка #9: Срок действия карты окончен"},
        {"code with extra", [] { ECardError::Signal(7, "сектор 3"); },
         "7/0 Ошибка #7: Ошибка записи на карту (сектор 3)"},
        {"code 1 leaves its text out", [] { ECardError::Signal(1, "что-то"); }, "1/0 Ошибка #1 (что-то)"},
        {"generic", [] { ECardError::SignalGenericError("нет места"); }, "1/0 Ошибка карты: нет места"},
        {"refusal", [] { ECardError::SignalServiceImpossible(10); },
         "27/10 В обслуживании карты отказано: Превышение лимита на сутки"},
        {"unknown refusal", [] { ECardError::SignalServiceImpossible(12); },
         "27/12 В обслуживании карты отказано: Неизвестный код отказа (12)"},
        {"reader error", [] { ECardReaderError::SignalReaderError<ECardReaderError>(-3, "COM2"); },
         "15/0 Ошибка считывателя карт (код -3) (COM2)"},
    };
    for (const auto& c : cases) EXPECT_EQ(message(c.raise), c.expected) << c.name;

    EXPECT_EQ(CardErrorText(0), "Нет ошибки");
    EXPECT_EQ(CardErrorText(13), "Неправильная дата/время для записи на карту");
    EXPECT_EQ(CardErrorText(22), "Для проведения операции требуется чистая карта");
    EXPECT_EQ(CardErrorText(32), "Карта не распознана");
    EXPECT_EQ(CardRefusalText(0), "Сервис разрешен");
    EXPECT_EQ(CardRefusalText(6), "Неправильное время последнего обновления карты");
}

// Every code's text as the operator sees it.
TEST(CardErrors, EveryText)
{
    const std::pair<int, const char*> errors[] = {
        {0, "Нет ошибки"},
        {1, "Ошибка карты"},
        {2, "Карта не предъявлена"},
        {3, "Неправильный тип карты"},
        {4, "Карта не отформатирована"},
        {5, "Данные на карте разрушены"},
        {6, "Данные на карте разрушены"},
        {7, "Ошибка записи на карту"},
        {8, "Ошибка чтения с карты"},
        {9, "Срок действия карты окончен"},
        {10, "Недостаточно прав доступа к карте"},
        {11, "Карта доступа не зарегистрирована"},
        {12, "Неправильный PIN-код"},
        {13, "Неправильная дата/время для записи на карту"},
        {14, "Операция с картой прервана"},
        {15, "Ошибка считывателя карт"},
        {16, "Ошибка верификации данных на карте"},
        {17, "Неправильный номер записи в файле карты"},
        {18, "Предъявлена не та карта"},
        {19, "Неизвестный эмитент карт"},
        {20, "Неправильное значение"},
        {21, "Перезапись другой карты"},
        {22, "Для проведения операции требуется чистая карта"},
        {23, "Операция не поддерживается"},
        {24, "Выход за размеры файла на карте"},
        {25, "Неправильный доступ к файлу на карте"},
        {26, "Содержимое карты изменилось"},
        {27, "Отказ в предоставлении сервиса"},
        {28, "Версия структуры карты старше поддерживаемой программой"},
        {29, "<obsolete error 1>"},
        {30, "Требуется обновление структуры карты"},
        {31, "Не удалось найти кошелек по его идентификатору"},
        {32, "Карта не распознана"},
    };
    const std::pair<int, const char*> refusals[] = {
        {0, "Сервис разрешен"},
        {1, "Превышение остатка кошелька"},
        {2, "Превышение суточного лимита карты"},
        {3, "Превышение минимального остатка"},
        {4, "Срок действия карты окончен"},
        {5, "Срок действия карты еще не наступил"},
        {6, "Неправильное время последнего обновления карты"},
        {7, "Не найден соответствующий кошелек"},
        {8, "Неправильная величина к возврату"},
        {9, "Превышение лимита на месяц"},
        {10, "Превышение лимита на сутки"},
    };
    for (const auto& [code, text] : errors) {
        EXPECT_EQ(CardErrorText(static_cast<std::uint8_t>(code)), text) << code;
        if (code != 1) {
            EXPECT_EQ(ECardError::MessageFor(static_cast<std::uint8_t>(code), ""),
                      "Ошибка #" + std::to_string(code) + ": " + text);
        }
    }
    EXPECT_EQ(std::size(errors), 33u);
    EXPECT_EQ(CardErrorText(33), "");
    for (const auto& [code, text] : refusals) EXPECT_EQ(CardRefusalText(static_cast<std::uint8_t>(code)), text) << code;
    EXPECT_EQ(std::size(refusals), 11u);
    EXPECT_EQ(CardRefusalText(11), "Неизвестный код отказа (11)");
}

// A reader driver's own error class answers its own texts.
class ETestReaderError : public ECardReaderError {
public:
    using ECardReaderError::ECardReaderError;
    static std::string ReaderErrorText(std::int32_t code) { return code == 4 ? "Нет связи" : "?"; }
};

TEST(CardErrors, ReaderDriversRaiseTheirOwnClass)
{
    try {
        ECardReaderError::SignalReaderError<ETestReaderError>(4);
        FAIL();
    } catch (const ETestReaderError& e) {
        EXPECT_EQ(e.Code(), kCardErrReader);
        EXPECT_EQ(e.ReaderCode(), 4);
        EXPECT_STREQ(e.what(), "Нет связи");
    }
}

}  // namespace
}  // namespace terminals
