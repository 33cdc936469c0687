// The shared pump vocabulary: names, display texts and the byte layouts of
// the records that cross the station link (hand-worked bytes, not round
// trips), with the malformed inputs a peer could send.
#include "devices/pumps/pump_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pumps {
namespace {

// Packed record fields are read by value, never bound to references.
template <class T>
T V(T value)
{
    return value;
}

std::vector<std::uint8_t> Bytes(std::initializer_list<int> list)
{
    std::vector<std::uint8_t> out;
    for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

PumpStatus SampleStatus()
{
    PumpStatus s;
    s.owner = 2;
    s.flags = 0x0109;
    s.capabilities = 0x2231;
    s.state = psOutput;
    s.subState = 1;
    s.savedState = psIdle;
    s.transactionNo = 7;
    s.dispensed = 1500;
    s.dose = 2000;
    s.doseMoney = 1000000;  // 100.0000
    s.counterState = pcsReady;
    s.totaliser = 123456789;
    s.value1 = 0.0;
    s.value1Digits = 0;
    SetStatusUnit(s.value1Unit, "кПа");
    s.value2 = 1.0;
    s.value2Digits = 1;
    SetStatusUnit(s.value2Unit, "л/сек");
    s.densityFactor = 1.0;
    return s;
}

std::vector<std::uint8_t> SampleStatusBytes()
{
    std::vector<std::uint8_t> b = Bytes({0x02, 0, 0, 0, 0x09, 0x01, 0x31, 0x22, 0, 0, 0x04, 0x01, 0x03, 0x07, 0, 0, 0,
                                         0xDC, 0x05, 0, 0, 0xD0, 0x07, 0, 0, 0x40, 0x42, 0x0F, 0, 0, 0, 0, 0, 0x02,
                                         0x15, 0xCD, 0x5B, 0x07, 0, 0, 0, 0});
    Append(b, std::vector<std::uint8_t>(8, 0));  // Value1 0.0
    Append(b, Bytes({0, 0, 0, 0}));               // digits
    Append(b, Bytes({0xEA, 0xCF, 0xE0}));         // "кПа" in 1251
    Append(b, std::vector<std::uint8_t>(17, 0));
    Append(b, Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));  // 1.0
    Append(b, Bytes({1, 0, 0, 0}));
    Append(b, Bytes({0xEB, 0x2F, 0xF1, 0xE5, 0xEA}));  // "л/сек"
    Append(b, std::vector<std::uint8_t>(15, 0));
    Append(b, Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    return b;
}

TEST(PumpTypesTest, StateNamesAndTexts)
{
    struct Row {
        const char* name;
        std::uint8_t state;
        std::uint8_t subState;
        const char* expected;  // nullptr: the caller's text stays
    };
    const Row rows[] = {
        {"no link", psNoLink, 0, "Не отвечает"},
        {"no link initialising", psNoLink, 4, "Инициализация"},
        {"idle", psIdle, 0, "Свободна"},
        {"output", psOutput, 0, "Отпуск"},
        {"output no output", psOutput, 1, "Нет отпуска"},
        {"output no start", psOutput, 2, "Нет запуска"},
        {"output unknown sub-state keeps text", psOutput, 3, nullptr},
        {"stopped no output", psStopped, 1, "НЕТ ОТПУСКА!"},
        {"stopped sub 5 keeps text", psStopped, 5, nullptr},
        {"paused sub 0", psPaused, 0, "Пауза"},
        {"paused sub 2", psPaused, 2, "Нет запуска"},
        {"paused sub 3 keeps text", psPaused, 3, nullptr},
        {"output complete", psOutputComplete, 0, "Отпуск завершен"},
        {"overflow", psOverflow, 0, "ПЕРЕЛИВ"},
        {"link loss", psLinkLoss, 0, "ПОТЕРЯ СВЯЗИ"},
        {"inactive", psInactive, 0, "Не выбрана"},
        {"disabled", psDisabled, 0, "Выключена"},
        {"none keeps text", psNone, 0, nullptr},
        {"unknown code keeps text", 77, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text = "before";
        PumpStateToStr(row.state, row.subState, text);
        EXPECT_EQ(text, row.expected ? row.expected : "before");
    }
    EXPECT_EQ(PumpStateName(psIdle), "psIdle");
    EXPECT_EQ(PumpStateName(psDisabled), "psDisabled");
    EXPECT_EQ(PumpStateName(21), "?");
    EXPECT_EQ(PumpRequestName(prSetDensityFactor), "prSetDensityFactor");
    EXPECT_EQ(PumpRequestName(prActivateFrom), "prActivateFrom");
    EXPECT_EQ(NozzleStateName(nsMustDown), "nsMustDown");
    EXPECT_EQ(PumpCounterStateName(pcsUnavailable), "pcsUnavailable");
}

TEST(PumpTypesTest, StatusGoldenBytes)
{
    const std::vector<std::uint8_t> expected = SampleStatusBytes();
    ASSERT_EQ(expected.size(), 114u);
    EXPECT_EQ(PumpStatusBytes(SampleStatus()), expected);
    auto back = PumpStatusFromBytes(expected.data(), expected.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(V(back->totaliser), 123456789);
    EXPECT_EQ(StatusUnit(back->value2Unit), "л/сек");
}

TEST(PumpTypesTest, UnitTextIsCutToNineteenCharacters)
{
    PumpStatus s;
    SetStatusUnit(s.value1Unit, "абвгдеёжзийклмнопрстуф");  // 22 characters
    EXPECT_EQ(StatusUnit(s.value1Unit), "абвгдеёжзийклмнопрс");
    EXPECT_EQ(s.value1Unit[19], '\0');
}

TEST(PumpTypesTest, StateRecordGoldenBytes)
{
    PumpStateRec rec;
    rec.head.number = 5;
    rec.head.doseQuantum = 10;
    rec.head.minDose = 10;
    rec.head.minRestDose = 20;
    rec.head.maxDose = 999990;
    rec.head.price = 456700;  // 45.67
    rec.head.status = SampleStatus();
    rec.head.liftedNozzle = 2;
    rec.errorText = "DC-0";
    std::vector<std::uint8_t> expected =
        Bytes({0x01, 0x05, 0x0A, 0x00, 0x0A, 0x00, 0x14, 0x00, 0x36, 0x42, 0x0F, 0x00, 0xFC, 0xF7, 0x06, 0, 0, 0, 0, 0});
    Append(expected, SampleStatusBytes());
    Append(expected, Bytes({0x02, 0x04, 0x00, 'D', 'C', '-', '0'}));
    EXPECT_EQ(PumpStateRecBytes(rec), expected);
    rec.head.errorTextLength = 4;
    EXPECT_EQ(PumpStateRecSize(rec), 141u);
    auto back = PumpStateRecFromBytes(expected.data(), expected.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(V(back->errorText), "DC-0");
    EXPECT_EQ(V(back->head.maxDose), 999990u);
}

TEST(PumpTypesTest, LongErrorTextIsCutTo513Bytes)
{
    PumpStateRec rec;
    rec.errorText = std::string(600, 'x');
    const auto bytes = PumpStateRecBytes(rec);
    EXPECT_EQ(bytes.size(), 650u);
    EXPECT_EQ(bytes[135] | (bytes[136] << 8), 513);
}

TEST(PumpTypesTest, RequestRecord)
{
    // link bytes, code 26, owner 3, 10 litres, 500.0000, by money, limited, 45.67
    const std::vector<std::uint8_t> bytes = Bytes({0xAA, 0xBB, 26, 3, 0, 0, 0, 0x10, 0x27, 0, 0, 0x40, 0x4B, 0x4C, 0x00,
                                                   0, 0, 0, 0, 1, 1, 0xFC, 0xF7, 0x06, 0, 0, 0, 0, 0});
    auto rec = PumpRequestRecFromBytes(bytes.data(), bytes.size());
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->code, prStartWithPrice);
    EXPECT_EQ(rec->owner, 3);
    EXPECT_EQ(rec->doseVolume, 10000);
    EXPECT_EQ(rec->doseMoney, rtl::Currency::FromInt(500));
    EXPECT_TRUE(rec->doseByMoney);
    EXPECT_TRUE(rec->doseLimited);
    EXPECT_EQ(rec->newPrice.Raw(), 456700);
}

TEST(PumpTypesTest, MalformedRecordsAreRefused)
{
    std::vector<std::uint8_t> good = PumpStateRecBytes(PumpStateRec{});
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Row> rows;
    rows.push_back({"empty", {}});
    rows.push_back({"head cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 136)});
    auto badVersion = good;
    badVersion[0] = 2;
    rows.push_back({"version 2", badVersion});
    auto longText = good;
    longText[135] = 0x02;
    longText[136] = 0x02;  // 514
    longText.resize(137 + 514, 'x');
    rows.push_back({"text length 514", longText});
    auto missingText = good;
    missingText[135] = 10;
    rows.push_back({"text shorter than its length", missingText});
    auto extra = good;
    extra.push_back(0);
    rows.push_back({"trailing byte", extra});
    auto lengthFFFF = good;
    lengthFFFF[135] = 0xFF;
    lengthFFFF[136] = 0xFF;
    rows.push_back({"length 0xFFFF", lengthFFFF});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(PumpStateRecFromBytes(row.bytes.data(), row.bytes.size()).has_value());
    }
    const std::vector<std::uint8_t> shortRequest(28, 0);
    EXPECT_FALSE(PumpRequestRecFromBytes(shortRequest.data(), shortRequest.size()).has_value());
    EXPECT_FALSE(PumpRequestRecFromBytes(nullptr, 29).has_value());
    EXPECT_FALSE(PumpStatusFromBytes(good.data(), 113).has_value());
    EXPECT_FALSE(PumpStatusFromBytes(good.data(), 115).has_value());
}

}  // namespace
}  // namespace pumps
