// The consignment note of a closed order on the page model: both pages
// with the firms, points, driver and trucks looked up, only the loaded
// sections, the totals in words, the storage order's owner in place of the
// payer and seller, and an installed template file replacing the layout.
#include "station/depot/fws_waybill.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "station/depot/tests/depot_fixture.h"

namespace depot {
namespace {

using rtl::Variant;
using testing::DepotTest;

// Checks the printed consignment note by searching its page texts for the expected strings. The
// fixture seeds firms, clients, driver and loading point on top of the base fixture's rows, and
// Closed builds a completed order whose codes point at those rows. Each test turns the order and a
// shift into a waybill with FwsWaybillOf, prepares the report with PrepareFwsWaybill and flattens
// a page with PageText, which puts a bar after each text. A search string ending in a bar
// therefore also pins where a text ends.
std::string PageText(const report::TPreparedReport& r, std::size_t page)
{
    std::string s;
    for (const auto& t : r.PageTexts(page)) s += t + "|";
    return s;
}

// The firm data takes two steps to reach the page: the order holds client codes, a client row
// holds a ContractorID, and the contractor row holds the full name, address and OKPO. Consignor
// 300, for example, leads to contractor 3 and prints as "АО Нефтебаза, г. Омск" with "ОКПО 333".
class WaybillTest : public DepotTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the two UPDATE statements below change rows it
        // must already have created; an UPDATE that finds no row changes nothing and raises no
        // error.
        DepotTest::SetUp();
        Exec("UPDATE Products SET FullName = 'Бензин АИ-95-К5' WHERE ProductCode = 1");
        // Truck 10 gets a model and trailer 11 does not, so the second page can show both forms:
        // "КамАЗ А123ВС" for the truck, and a dash before "ПР-1" for the trailer.
        Exec("UPDATE TankTrucks SET Model = 'КамАЗ' WHERE Code = 10");
        Exec(
            "INSERT INTO Contractors (ID, FullName, LegalAddress, OKPO) VALUES (1, 'ООО Поставщик', 'г. Омск', '111')");
        Exec(
            "INSERT INTO Contractors (ID, FullName, LegalAddress, OKPO) VALUES (2, 'ООО Покупатель', 'г. Тара', "
            "'222')");
        Exec("INSERT INTO Contractors (ID, FullName, LegalAddress, OKPO) VALUES (3, 'АО Нефтебаза', 'г. Омск', '333')");
        Exec("INSERT INTO clients (ClientCode, ClientName, ContractorID) VALUES (100, 'Поставщик', 1)");
        Exec("INSERT INTO clients (ClientCode, ClientName, ContractorID) VALUES (200, 'Покупатель', 2)");
        Exec("INSERT INTO clients (ClientCode, ClientName, ContractorID) VALUES (300, 'Нефтебаза', 3)");
        Exec("INSERT INTO FuelDrivers (Code, Name) VALUES (5, 'Петров П. П.')");
        Exec("INSERT INTO LoadingPoints (ID, ClientCode, NameAndAddress) VALUES (7, 300, 'Нефтебаза, г. Омск')");
    }
    // A closed order: truck section 1 loaded with 3000 l (2220 kg), trailer
    // section 2 loaded with 1000 l (750 kg), truck section 2 left empty.
    std::unique_ptr<TFws> Closed(bool fromHold)
    {
        auto order = Order(1000007, fsComplete, {{1, 1, 2220}, {2, 1, 1000}, {102, 1, 750}});
        // This flag switches the first page between the sale form, with payer and seller, and the
        // storage form, with the owner. The rest of the order is the same in both.
        order->FromHold = fromHold;
        order->TrailerID = Variant(11);
        order->FuelDriverID = 5;
        order->CargoSenderCode = Variant(300);
        order->CargoReceiverCode = Variant(200);
        order->LoadingPointID = Variant(7);
        order->Transporter = Variant("ИП Сидоров");
        // One moment serves two places: the date of the note on page one and the departure on page
        // two, both printed as "19.12.26 14:30".
        order->CompletedAt = Variant(rtl::EncodeDateTime(2026, 12, 19, 14, 30, 0, 0));
        // Section id, then volume in litres and density. Id 2 is left out on purpose, so that
        // section keeps its ordered 1000 but gets no measured figures.
        const std::pair<std::int32_t, std::pair<int, double>> loaded[] = {{1, {3000, 0.74}}, {102, {1000, 0.75}}};
        for (const auto& [id, vd] : loaded) {
            // The result is dereferenced directly, so an id listed above must also be among the
            // sections given to Order.
            TFwsDetail& s = *order->Details().FindSection(id);
            s.Volume = Variant(vd.first);
            s.Density = Variant(vd.second);
            s.Temperature = Variant(12);
            // The mass follows from the two measured values: 3000 × 0.74 = 2220 and 1000 × 0.75 =
            // 750, the same as the ordered masses of sections 1 and 102.
            s.Qty = Variant(CalcMass(vd.first, vd.second));
        }
        return order;
    }
};

TEST_F(WaybillTest, BothPagesOfASaleWithTheLoadedSectionsAndTheirTotals)
{
    auto order = Closed(false);
    const TFwsWaybill w = FwsWaybillOf(*order, {"Оператор АЗС", "Иванов И. И."});
    ASSERT_EQ(w.sections.size(), 2u) << "the empty section is not printed";
    // Both loaded sections carry product 1, so two sections count as one product name.
    EXPECT_EQ(w.productCount, 1);
    EXPECT_EQ(w.filledSectionCount, 2);
    // The total is 2970 kg. The 1000 ordered for the empty section 2 must not be in it, or the sum
    // would be 3970.
    EXPECT_EQ(w.totalQty, 2220 + 750);
    const auto report = PrepareFwsWaybill(w);
    // A fatal check, since both pages are read by index right after it.
    ASSERT_EQ(report->pages.size(), 2u);
    const std::string one = PageText(*report, 0), two = PageText(*report, 1);
    // Masses are printed in tonnes with three decimals and a decimal comma, so 2220 kg becomes
    // "2,220", while the total in words stays in kilograms.
    const char* const onFirst[] = {"ТОВАРНО-ТРАНСПОРТНАЯ НАКЛАДНАЯ № 1000007",
                                   "Код формы по ОКУД 0345009",
                                   "Дата составления 19.12.26 14:30",
                                   "I. ТОВАРНЫЙ РАЗДЕЛ",
                                   "АО Нефтебаза, г. Омск",
                                   "ОКПО 333",
                                   "ООО Покупатель, г. Тара",
                                   "Плательщик",
                                   "(покупатель)",
                                   "Продавец",
                                   "ООО Поставщик, г. Омск",
                                   "Основание",
                                   "Условия поставки",
                                   "Бензин АИ-95-К5",
                                   "2,220",
                                   "0,750",
                                   "2,970",
                                   "Количество наименований: один",
                                   "Секций: два",
                                   "Масса груза: две тысячи девятьсот семьдесят кг",
                                   "Груз к перевозке принял водитель Петров П. П.",
                                   "Отпуск разрешил Оператор АЗС Иванов И. И."};
    for (const char* text : onFirst) EXPECT_NE(one.find(text), std::string::npos) << text << "\n" << one;
    EXPECT_EQ(one.find("Собственник"), std::string::npos);
    EXPECT_EQ(one.find("II. ТРАНСПОРТНЫЙ"), std::string::npos) << "the transport section has its own page";
    // A dash stands for what the order leaves unset, such as the trip ticket, the customer, the
    // unloading point and the arrival. The heading has two spaces between its words, and the
    // search matches it exactly.
    const char* const onSecond[] = {"II. ТРАНСПОРТНЫЙ  РАЗДЕЛ",
                                    "Автомобиль КамАЗ А123ВС",
                                    "Прицеп - ПР-1",
                                    "Путевой лист № -",
                                    "владелец автотранспорта ИП Сидоров",
                                    "Заказчик (плательщик) -",
                                    "Пункт погрузки Нефтебаза, г. Омск",
                                    "Пункт разгрузки -",
                                    "№- от -",
                                    "счетчиком измерения",
                                    "автоцистерна",
                                    "убытие 19.12.26 14:30",
                                    "прибытие -",
                                    "Сдал Иванов И. И."};
    for (const char* text : onSecond) EXPECT_NE(two.find(text), std::string::npos) << text << "\n" << two;
}

// The release is signed by the shift's first operator under his job title;
// a shift without a row, an operator or a title signs with the name alone.
TEST_F(WaybillTest, TheReleaseIsSignedWithTheFirstOperatorsJobTitle)
{
    Exec("INSERT INTO JobTypes (JobID, JobTitle) VALUES (77, 'Мастер налива')");
    Exec("INSERT INTO JobTypes (JobID, JobTitle) VALUES (78, '')");
    Exec("INSERT INTO Operators (OperatorID, OperatorName, JobID) VALUES (3, 'Иванов И. И.', 77)");
    Exec("INSERT INTO Operators (OperatorID, OperatorName, JobID) VALUES (4, 'Петров П. П.', 78)");
    Exec("INSERT INTO Operators (OperatorID, OperatorName) VALUES (5, 'Сидоров С. С.')");
    Exec("INSERT INTO Relay (RelayID, WSID, FirstOpID) VALUES (40, 0, 3)");
    Exec("INSERT INTO Relay (RelayID, WSID, FirstOpID) VALUES (41, 1, 4)");
    Exec("INSERT INTO Relay (RelayID, WSID, FirstOpID) VALUES (42, 2, 5)");
    Exec("INSERT INTO Relay (RelayID, WSID, FirstOpID) VALUES (43, 3, 99)");
    // Station 0 leads to operator 3 and a real title. The others break the chain one link at a
    // time: 1 has an empty title, 2 an operator without a job, 3 an operator 99 who does not
    // exist, and 4 no shift row.
    const struct {
        std::int32_t wsid;
        const char* title;
    } cases[] = {{0, "Мастер налива"}, {1, ""}, {2, ""}, {3, ""}, {4, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wsid);
        const TWaybillShift shift = WaybillShiftOf(c.wsid, "Иванов И. И.");
        EXPECT_EQ(shift.firstOpJobTitle, c.title);
        // The name is the one passed in and is not replaced by the looked-up operator's: station 1
        // belongs to operator 4, "Петров П. П.", yet "Иванов И. И." stays.
        EXPECT_EQ(shift.operatorName, "Иванов И. И.");
    }
    const auto report = PrepareFwsWaybill(FwsWaybillOf(*Closed(false), WaybillShiftOf(0, "Иванов И. И.")));
    const std::string one = PageText(*report, 0);
    EXPECT_NE(one.find("Отпуск разрешил Мастер налива Иванов И. И."), std::string::npos) << one;
    EXPECT_NE(one.find("Отпуск груза произвел Мастер налива Иванов И. И."), std::string::npos) << one;
}

TEST_F(WaybillTest, AnOrderFromStorageNamesTheOwnerAndNoSeller)
{
    auto order = Closed(true);
    const auto report = PrepareFwsWaybill(FwsWaybillOf(*order, {}));
    ASSERT_FALSE(report->pages.empty());
    const std::string one = PageText(*report, 0);
    // The owner's label is spread over two texts, so its words are looked for separately, each
    // with its closing bar.
    for (const char* shown : {"Собственник|", "нефтепродуктов|", "ООО Покупатель, г. Тара|"})
        EXPECT_NE(one.find(shown), std::string::npos) << shown << "\n" << one;
    for (const char* hidden : {"Продавец", "ООО Поставщик", "Плательщик|", "Основание", "Условия поставки"})
        EXPECT_EQ(one.find(hidden), std::string::npos) << hidden << "\n" << one;
}

TEST_F(WaybillTest, AnInstalledTemplateReplacesTheBuiltInLayout)
{
    const std::string path = (std::filesystem::path(folder) / "fwsttn.frf").string();
    // The stream is a temporary that closes at the end of this statement, so the whole template is
    // on disk before the report reads it.
    std::ofstream(path) << R"(<nr-report version="1" name="fwsttn"><page width="2100" height="2970"/>)"
                        << R"(<data source="Sections" height="50"><text left="0" top="0" width="1000" height="50" )"
                        << R"(text="Секция [SectionNumber]: [Tons]"/></data></nr-report>)";
    const auto report = PrepareFwsWaybill(FwsWaybillOf(*Closed(false), {}), {path});
    ASSERT_EQ(report->pages.size(), 1u);
    // The template has one page and one band, repeated for each loaded section. Its plain [Tons]
    // field drops trailing zeros, giving "2,22" where the built-in layout prints "2,220".
    EXPECT_EQ(PageText(*report, 0), "Секция 1: 2,22|Секция 2: 0,75|");
    // A file of another engine counts as absent.
    std::ofstream(path) << "TfrReport binary";
    // Two pages show that the built-in layout is back, as the valid template above gave one.
    EXPECT_EQ(PrepareFwsWaybill(FwsWaybillOf(*Closed(false), {}), {path})->pages.size(), 2u);
}

}  // namespace
}  // namespace depot
