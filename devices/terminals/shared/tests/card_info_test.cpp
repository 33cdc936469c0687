#include "devices/terminals/shared/client_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "devices/terminals/shared/tests/card_test_util.h"

namespace terminals {
namespace {

using terminals::testing::TFakeCardInterface;

std::vector<std::string> Lines(const rtl::TStringList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
    return out;
}

class CardInfoTest : public terminals::testing::TimeZoneTest {
protected:
    const rtl::TDateTime now = rtl::EncodeDateTime(2024, 3, 10, 12, 0, 0, 0);
    TFakeCardInterface reader;

    // A card with a bonus purse, a universal money purse, a limit fuel purse
    // and a shop-ware money purse.
    std::unique_ptr<TClientCard> WholeCard()
    {
        auto c = std::make_unique<TClientCard>(&reader);
        c->SetClock([this] { return now; });
        c->SetCardType(kCardPurse);
        c->SetEmitentCode(4000000000u);
        c->CommonHeader().SetFactorySerialNumber("04A1B2C3");
        c->ClientHeader().SetAccountNumber(5001);
        c->ClientHeader().SetClientCode(12);
        c->ClientHeader().SetGraphNumber(777001);
        c->ClientHeader().SetCardFlags(1);
        c->ClientHeader().SetInitDate(45292);  // 2024-01-01
        c->ClientHeader().SetClientPin(1234);
        c->ClientHeader().SetMinimalMoneyRestInUnits(10000);
        c->ClientHeader().SetDailyMoneyLimitInUnits(300000);
        c->ClientHeader().SetDiscount(250);
        c->SetClientName("ООО Ромашка");
        c->SetLastUpdateTime(rtl::EncodeDateTime(2024, 3, 10, 9, 15, 0, 0));
        c->SetLastTranNumber(41);
        c->SetDailyDebit(120.50);
        c->BonusPurse().HeaderRec().SetBonusCardCategory(2);
        c->SetTotalBonuses(500);
        c->SetBonusesOnStartOfMonth(450);
        c->SetPrevMonthBonuses(30);
        c->SetTotalBonusPayments(9000);
        c->SetBonusPaymentsOnStartOfMonth(8000);
        c->SetPrevMonthBonusPayments(700);

        auto money = std::make_unique<TCardPurse>(nullptr, 0);
        money->HeaderRec().SetDailyLimitInPurseUnits(kCardNoLimit);
        money->DataRec().SetCreditOrMonthlyDebit(123456);
        c->AddPurse(std::move(money));

        auto fuel = std::make_unique<TCardPurse>(nullptr, 5);
        fuel->HeaderRec().SetGoodsCode(92);
        fuel->HeaderRec().SetMonthlyLimitInPurseUnits(200000);
        fuel->HeaderRec().SetDailyLimitInPurseUnits(50000);
        fuel->DataRec().SetCreditOrMonthlyDebit(212500);  // 12.5 l over the month
        fuel->DataRec().SetDailyDebit(20000);
        c->AddPurse(std::move(fuel));

        auto shop = std::make_unique<TCardPurse>(nullptr, 0);
        shop->HeaderRec().SetGoodsCode(255);
        shop->HeaderRec().SetDailyLimitInPurseUnits(kCardNoLimit);
        shop->DataRec().SetCreditOrMonthlyDebit(5000);
        c->AddPurse(std::move(shop));
        return c;
    }
};

void NameEvents(TFakeCardInterface& reader)
{
    reader.OnGetGoodsName = [](bool, std::uint32_t, std::string& name, std::int32_t code) {
        name = code == 92 ? "АИ-92" : code == 255 ? "Магазин" : "";
    };
    reader.OnGetBonusCategoryName = [](std::uint8_t, std::string& name) { name = "Золотая"; };
}

TEST_F(CardInfoTest, WholeCardPlain)
{
    NameEvents(reader);
    auto card = WholeCard();
    rtl::TStringList lines;
    card->FillInfo(lines, false, true);
    const std::vector<std::string> expected = {
        "Уникальный идентификатор карты: 04A1B2C3",
        "Версия карты: 2",
        "Код эмитента: 4000000000",
        "Тип карты: Кошельковая карта",
        "Графический номер карты: 777001",
        "Код клиента: 12",
        "Имя клиента: ООО Ромашка",
        "Номер счета: 5001",
        "Дата вступления в действие: 01.01.2024",
        "Дата окончания действия: Не задано",
        "Пин-код: ****",
        "Минимальный остаток на карте: 100,00",
        "Суточое ограничение по карте: 3000,00 Остаток суточного ограничения по карте: 2879,50",
        "Скидка: 2,5%",
        "Время последнего обновления: 10.03.2024 9:15:00",
        "Количество обновлений: 41",
        "Информация по бонусам",
        "  Категория карты: 2 - Золотая",
        "  Начислено бонусов",
        "   Всего: 500",
        "   В прошлом месяце: 30",
        "   В этом месяце: 50",
        "  Суммы, по которым начислялись бонусы",
        "   Всего: 9000",
        "   В прошлом месяце: 700",
        "   В этом месяце: 1000",
        "Информация по кошелькам",
        "Кошелек №1",
        "  Тип кошелька: дебетовый денежный",
        "  Отпускается: Все",
        "  Остаток: 1234,56",
        "Кошелек №2",
        "  Тип кошелька: лимитный топливный",
        "  Отпускается: АИ-92 (код: 92)",
        "  Лимит на сутки: 50",
        "  Остаток лимита на сутки: 30",
        "  Лимит на месяц: 200",
        "  Остаток лимита на месяц: 0, превышение: 12,5",
        "Кошелек №3",
        "  Тип кошелька: дебетовый денежный",
        "  Отпускается: товары",
        "  Остаток: 50,00",
    };
    EXPECT_EQ(Lines(lines), expected);
    for (const auto& line : expected) EXPECT_EQ(line.find('<'), std::string::npos) << line;
}

TEST_F(CardInfoTest, WholeCardWithMarkup)
{
    NameEvents(reader);
    auto card = WholeCard();
    rtl::TStringList plain, marked;
    card->FillInfo(plain, false, true);
    card->FillInfo(marked, true, true);
    ASSERT_EQ(marked.Count(), plain.Count());
    // Taking the tags out of every marked line gives the plain line.
    const std::regex tag("<[^>]*>");
    for (int i = 0; i < marked.Count(); ++i)
        EXPECT_EQ(std::regex_replace(marked.Strings(i), tag, ""), plain.Strings(i)) << i;
    const auto lines = Lines(marked);
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("Тип карты: <b>Кошельковая карта</b>"));
    EXPECT_TRUE(has("Дата вступления в действие: <b><font color=\"purple\">01.01.2024</font></b>"));
    EXPECT_TRUE(has("Минимальный остаток на карте: <b><font color=\"green\">100,00</font></b>"));
    EXPECT_TRUE(has("<b><i>Информация по бонусам</i></b>"));
    EXPECT_TRUE(has("<i>Кошелек №2</i>"));
    EXPECT_TRUE(has("  Отпускается: <b><font color=\"navy\">АИ-92 (код: 92)</font></b>"));
    EXPECT_TRUE(has("  Лимит на <b>сутки</b>: <b><font color=\"blue\">50</font></b>"));
    EXPECT_TRUE(
        has("  Остаток лимита на <b>месяц</b>: <b><font color=\"blue\">0</font></b>, превышение: "
            "<b><font color=\"red\">12,5</font></b>"));
    EXPECT_TRUE(has("  Отпускается: <b><font color=\"navy\">товары</font></b>"));
    for (const auto& line : lines) EXPECT_EQ(line.find(" (код: 255)"), std::string::npos) << line;
}

TEST_F(CardInfoTest, DamagedCards)
{
    struct Case {
        const char* name;
        std::uint16_t damaged;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::string red = "<b><font color=\"red\">";
    const Case cases[] = {
        {"client header",
         kAreaClientHeader,
         {"Тип карты: <b>Кошельковая карта</b>", red + "Заголовок клиентской карты разрушен</font></b>"},
         {"Номер счета: <b>5001</b>", "<b><i>Информация по бонусам</i></b>", "<i>Кошелек №1</i>"}},
        {"purse data keeps the bonus section",
         kAreaPurseData,
         {red + "Информация по кошелькам разрушена</font></b>", "<b><i>Информация по бонусам</i></b>",
          "Номер счета: <b>5001</b>"},
         {"<i>Кошелек №1</i>", "<b><i>Информация по кошелькам</i></b>"}},
        {"purse header",
         kAreaPurseHeader,
         {red + "Информация по кошелькам разрушена</font></b>"},
         {"<i>Кошелек №1</i>"}},
        {"volatile data",
         kAreaVolatileData,
         {red + "Информация по последней транзакции разрушена</font></b>", "<i>Кошелек №1</i>"},
         {"Количество обновлений: <b>41</b>"}},
        {"bonus data",
         kAreaBonusData,
         {red + "Информация по бонусным накоплениям разрушена</font></b>", "<i>Кошелек №3</i>"},
         {"<b><i>Информация по бонусам</i></b>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = WholeCard();
        card->SetDamagedAreas(c.damaged);
        rtl::TStringList list;
        card->FillInfo(list, true, false);
        const auto lines = Lines(list);
        auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
        for (const auto& line : c.present) EXPECT_TRUE(has(line)) << line;
        for (const auto& line : c.absent) EXPECT_FALSE(has(line)) << line;
    }
}

TEST_F(CardInfoTest, OnePurseWithoutNamesAndWithoutPin)
{
    auto card = std::make_unique<TClientCard>(&reader);
    card->SetClock([this] { return now; });
    card->SetCardType(kCardPurse);
    card->ClientHeader().SetAccountNumber(42);
    card->ClientHeader().SetExpireDate(45657);  // 2024-12-31
    card->SetLastTranNumber(-1);
    auto fuel = std::make_unique<TCardPurse>(nullptr, 1);
    fuel->HeaderRec().SetGoodsCode(95);
    fuel->HeaderRec().SetDailyLimitInPurseUnits(kCardNoLimit);
    fuel->DataRec().SetCreditOrMonthlyDebit(40250);
    card->AddPurse(std::move(fuel));
    rtl::TStringList list;
    card->FillInfo(list, false, true);
    const auto lines = Lines(list);
    ASSERT_GE(lines.size(), 9u);
    const std::vector<std::string> tail(lines.end() - 9, lines.end());
    const std::vector<std::string> expected = {
        "Дата вступления в действие: 30.12.1899",
        "Дата окончания действия: 31.12.2024",
        "Пин-код не запрашивается",
        "Время последнего обновления: 01.01.2005 3:00:00",
        "Количество обновлений: 4294967295",
        "Информация по кошельку",
        "  Тип кошелька: дебетовый топливный",
        "  Код топлива: 95",
        "  Остаток: 40,25",
    };
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(lines[0], "Уникальный идентификатор карты: ");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Кошелек №") == 0; }),
              0);
}

}  // namespace
}  // namespace terminals
