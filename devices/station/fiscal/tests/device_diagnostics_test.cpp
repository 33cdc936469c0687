// The device diagnostics list and its text.
#include "devices/station/fiscal/device_diagnostics.h"

#include <gtest/gtest.h>

namespace devices {
namespace {

// The type, source name, number, time and level are fixed, so a test varies just the description,
// the advice and the extra text. Hour 9 makes the expected time read 9:15:07 with no leading zero,
// while the month is padded to 01.
std::unique_ptr<TDeviceDiagnosticsRecord> Record(const char* description, const char* recommendations,
                                                 const char* extra)
{
    auto r = std::make_unique<TDeviceDiagnosticsRecord>(TDeviceType::dtEcr, "<Эмуляция>", "1");
    r->Time = rtl::EncodeDateTime(2024, 1, 31, 9, 15, 7, 0);
    r->SignificanceLevel = TDiagnosticSignificanceLevel::dslServiceRequired;
    r->Description = description;
    r->Recommendations = recommendations;
    r->Extra = extra;
    return r;
}

TEST(DeviceDiagnosticsTest, RecordText)
{
    struct Case {
        const char* name;
        const char* recommendations;
        const char* extra;
        std::vector<std::string> lines;
    };
    // These five lines appear whatever the advice and extra texts hold. The description and the
    // level name are lowered as a whole, so ККТ becomes ккт, while the source type and name keep
    // their case.
    const std::vector<std::string> five{
        "Проблема: нет бумаги в ккт", " Важность проблемы: требует вмешательства", " Источник: ККТ (1)",
        " Наименование источника: <Эмуляция>", " Время: 31.01.2024 9:15:07"};
    // Appends to a copy, because the cases share the base list and a change in place would carry
    // one case's lines into the next.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = five;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Case cases[] = {
        {"five lines without advice or extra", "", "", five},
        {"advice in lower case", "Вставьте Рулон", "", with({" Рекомендации: вставьте рулон"})},
        {"extra as given", "", "Код 0x2A", with({" Дополнительная информация: Код 0x2A"})},
        {"both", "Вставьте Рулон", "Код 0x2A",
         with({" Рекомендации: вставьте рулон", " Дополнительная информация: Код 0x2A"})},
    };
    for (const Case& c : cases) {
        TDeviceDiagnosticsList list;
        list.Add(Record("Нет бумаги в ККТ", c.recommendations, c.extra));
        std::vector<std::string> lines;
        list.ToStrings(lines);
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

// ToStrings appends to the caller's vector without clearing it, so the line put in beforehand must
// survive both calls.
TEST(DeviceDiagnosticsTest, ListAppendsInOrderAndAnEmptyListAddsNothing)
{
    TDeviceDiagnosticsList empty;
    std::vector<std::string> lines{"уже было"};
    empty.ToStrings(lines);
    EXPECT_EQ(lines, std::vector<std::string>{"уже было"});

    TDeviceDiagnosticsList list;
    list.Add(Record("Первая", "", ""));
    auto second = std::make_unique<TDeviceDiagnosticsRecord>(TDeviceType::dtBillAcceptor, "CCNET", "2");
    EXPECT_EQ(second->SignificanceLevel, TDiagnosticSignificanceLevel::dslNone);
    EXPECT_TRUE(second->Description.empty());
    EXPECT_EQ(second->Time.Value(), 0.0);
    list.Add(std::move(second));
    list.Add(nullptr);
    ASSERT_EQ(list.Count(), 2u);
    list.ToStrings(lines);
    // One line was there before, and two records without advice or extra give five each: 1 + 5 + 5
    // = 11. The first record starts at index 1 and the second at index 6. The null record adds
    // neither a count nor a line.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[1], "Проблема: первая");
    EXPECT_EQ(lines[6], "Проблема: ");
    EXPECT_EQ(lines[7], " Важность проблемы: не задано");
    EXPECT_EQ(lines[8], " Источник: Купюроприемник (2)");
    EXPECT_EQ(lines[9], " Наименование источника: CCNET");
}

TEST(DeviceDiagnosticsTest, Names)
{
    EXPECT_EQ(SignificanceLevelName(TDiagnosticSignificanceLevel::dslNone), "Не задано");
    EXPECT_EQ(SignificanceLevelName(TDiagnosticSignificanceLevel::dslAttentionRequired), "Требует внимания");
    EXPECT_EQ(SignificanceLevelName(TDiagnosticSignificanceLevel::dslServiceRequired), "Требует вмешательства");
    EXPECT_EQ(SignificanceLevelName(static_cast<TDiagnosticSignificanceLevel>(3)), "");
    const char* types[] = {"Не установлено", "ККТ", "Купюроприемник", "ТРК", "Уровнемер"};
    // The array index is the enum value, so renumbering the enum fails here. Value 5, one past the
    // last name, gives an empty text.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(DeviceTypeName(static_cast<TDeviceType>(i)), types[i]) << i;
    EXPECT_EQ(DeviceTypeName(static_cast<TDeviceType>(5)), "");
}

}  // namespace
}  // namespace devices
