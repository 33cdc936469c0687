// The ware card on a current trade database: the first free code, the
// change bits of the description and what each sends, the checks before a
// save with their messages in order, the rights, the ware change event read
// back, the fixed code of an existing ware and the one transaction of a
// save that fails half-way.
#include "warehouse/catalog/tests/ware_card_fixture.h"

#include <cmath>
#include <cstdlib>
#include <functional>

#include "data/events/ware_movement_records.h"
#include "data/tradedocs/import/transfer_import.h"

namespace warehouse {
namespace {

using testing::WareCardTest;

// The description as the card sends it, passed on to the real storage.
class TRecordingSync final : public data::IWareSyncClient {
public:
    // The storage is held by reference and not owned, so it must outlive the recorder. Tests put
    // the recorder into the context before they create the card that is to use it.
    explicit TRecordingSync(data::TShopStorage& storage) : storage_(storage) {}
    data::TWareOpResult SyncWare(const data::TWareDesc& desc) override
    {
        // The copy is taken before the call, so a description is recorded even when the storage
        // then fails. The storage's own result is returned unchanged, and the save goes on as it
        // would without the recorder.
        sent.push_back(desc);
        return storage_.SyncWare(desc);
    }
    std::vector<data::TWareDesc> sent;

private:
    data::TShopStorage& storage_;
};

// A stored value against its text: numbers by value (the decimal point
// of the text is "."), other values as text.
bool SameValue(const rtl::Variant& v, const std::string& expected)
{
    char* end = nullptr;
    const double number = std::strtod(expected.c_str(), &end);
    // The number counts if strtod consumed the whole text: "1.7" is compared as a number, "1 литр"
    // as text. The empty text needs its own test because its end is reached without any digit. The
    // tolerance absorbs the rounding of fractions on their way through the database.
    if (end && *end == 0 && !expected.empty() && !v.IsNull())
        return std::abs(rtl::VarToDouble(v) - number) < 1e-9;
    return rtl::VarToStr(v) == expected;
}

// Lists the positions of the set bits in rising order, so a mask with bits 3 and 23 becomes {3,
// 23}. Comparing lists makes a failure name the fields instead of printing one large number.
std::vector<int> Bits(std::uint32_t presence)
{
    std::vector<int> bits;
    for (int b = 0; b < 32; ++b)
        if (presence & (1u << b))
            bits.push_back(b);
    return bits;
}

TEST_F(WareCardTest, ANewWareTakesTheFirstCodeThatNoDeletedWareHolds)
{
    // The fixture's wares go first, so that the codes in use are exactly 1 to 10. With 11 and 12
    // held by unconfirmed deletions, the first free code is 13, not 11.
    Exec(*db, "DELETE FROM Wares");
    for (int code = 1; code <= 10; ++code)
        Exec(*db, "INSERT INTO Wares (Code, Name, GroupCode) VALUES (" + std::to_string(code) + ", 'w" +
                      std::to_string(code) + "', 0)");
    Exec(*db, "INSERT INTO DeletedWares (Code) VALUES (11)");
    Exec(*db, "INSERT INTO DeletedWares (Code) VALUES (12)");
    auto card = Card(-1);
    EXPECT_TRUE(card->IsNew());
    EXPECT_EQ(card->Record().Code, 13);
    EXPECT_EQ(card->Caption(), "Напитки - Новый товар");
    EXPECT_TRUE(card->CodeEditable());
}

TEST_F(WareCardTest, ANewWareTakesItsDefaultsFromTheTradeConfiguration)
{
    const struct {
        const char* name;
        bool vatUsage;
        double nds;
    } cases[] = {{"без НДС ставка 0", false, 0}, {"с НДС ставка по умолчанию", true, 20}};
    for (const auto& c : cases) {
        // The setting is changed before the card is created, because a new card takes its defaults
        // while it is being built.
        context.VatUsage = c.vatUsage;
        auto card = Card(-1);
        const TWareCardRecord& r = card->Record();
        // An absent rate would not equal 0, so the first case shows that a trade without VAT
        // stores a real zero rate and does not leave the field empty.
        EXPECT_EQ(r.NDS, c.nds) << c.name;
        EXPECT_EQ(r.Units, 1) << c.name;
        EXPECT_EQ(r.GroupCode, 3) << c.name;
        EXPECT_EQ(r.AnalogGroupCode, -1) << c.name;
        EXPECT_EQ(r.WareType, wkGoods) << c.name;
        // Both an absent kind and a kind of 0 pass here; a save treats either of them as not
        // chosen.
        EXPECT_EQ(r.EcrItemType.value_or(0), 0) << c.name;
        EXPECT_FALSE(r.IsDisabled) << c.name;
    }
}

TEST_F(WareCardTest, AnExistingWareIsReadFromItsRow)
{
    auto card = Card(5);
    const TWareCardRecord& r = card->Record();
    EXPECT_EQ(card->Caption(), "Напитки - Сок яблочный");
    EXPECT_EQ(r.Description, "Сок яблочный 1 л");
    EXPECT_EQ(r.NDS, 10.0);
    EXPECT_EQ(r.MinRemainder, 1.5);
    EXPECT_EQ(r.OptimalQty, 12.0);
    EXPECT_EQ(r.AnalogGroupCode, -1) << "Null reads as none";
    EXPECT_EQ(r.ManufacturerCode, 7);
    EXPECT_EQ(r.ExtIdentifier, "EXT-5");
    // The barcode is read from Stored(), the state the card was opened with, whereas the lines
    // above read the record that the user edits.
    EXPECT_EQ(card->Stored().BarCode, "4600000000053");
    EXPECT_FALSE(card->CodeEditable());
}

// Each field changed alone on an existing ware: the bit it sets in the
// description and the value that goes with it; the stored column after the
// save shows that the storage wrote it.
TEST_F(WareCardTest, EachChangedFieldSendsItsOwnBitAndValue)
{
    using F = std::function<void(TWareCardRecord&)>;
    using C = std::function<bool(const data::TWareDesc&)>;
    // The alcohol fields count only for a ware stored as alcohol.
    static const char* const kAlco = "UPDATE Wares SET IsAlco = 1 WHERE Code = 5";
    // A row is one experiment: prepare the stored ware, change one field, then compare the bits
    // sent, the value sent and the column written. A bit too many is as much a failure as a
    // missing one, since it would make the storage write a field that nobody changed.
    const struct {
        const char* name;
        std::int32_t ware;
        const char* prepare;  // a statement run first ("" none)
        F change;
        std::vector<int> bits;
        // May be null where no description is expected, as for the cost of a goods ware; the loop
        // does not call it in that case.
        C value;
        // May be an SQL expression as well as a column name. COALESCE(NDS, -7) turns Null into -7,
        // which proves that a removed rate is stored as Null, although the description carries it
        // as -1.
        const char* column;  // the stored column read after the save ("" none)
        const char* stored;
    } cases[] = {
        {"наименование", 5, "", [](auto& r) { r.Name = "Сок грушевый"; }, {0},
         [](auto& d) { return d.name == "Сок грушевый"; }, "Name", "Сок грушевый"},
        {"вид: услуга", 5, "", [](auto& r) { r.WareType = wkService; }, {3, 23},
         [](auto& d) { return d.isService && d.wareType == 1; }, "WareType", "1"},
        {"описание", 5, "", [](auto& r) { r.Description = "1 литр"; }, {8},
         [](auto& d) { return d.description == "1 литр"; }, "Description", "1 литр"},
        {"ставка НДС", 5, "", [](auto& r) { r.NDS = 20.0; }, {4}, [](auto& d) { return d.vatRate == 20; }, "NDS", "20"},
        {"ставка НДС снята", 5, "", [](auto& r) { r.NDS.reset(); }, {4}, [](auto& d) { return d.vatRate == -1; },
         "COALESCE(NDS, -7)", "-7"},
        {"единица", 5, "", [](auto& r) { r.Units = 2; }, {1}, [](auto& d) { return d.unitCode == 2; }, "Units", "2"},
        {"быстрая клавиша", 5, "", [](auto& r) { r.HotKey = 3; }, {12}, [](auto& d) { return d.hotKey == 3; }, "HotKey",
         "3"},
        {"минимальный остаток 1,5 → 1,7", 5, "", [](auto& r) { r.MinRemainder = 1.7; }, {7},
         [](auto& d) { return d.minRemainder == 1.7; }, "MinRemainder", "1.7"},
        {"оптимальное количество", 5, "", [](auto& r) { r.OptimalQty = 20.0; }, {10},
         [](auto& d) { return d.optimalQty == 20; }, "", ""},
        {"себестоимость услуги", 7, "", [](auto& r) { r.AvgSelfPrice = 15; }, {9},
         [](auto& d) { return d.costPrice == 15; }, "AvgSelfPrice", "15"},
        {"себестоимость товара не отправляется", 5, "", [](auto& r) { r.AvgSelfPrice = 15; }, {}, nullptr,
         "AvgSelfPrice", "40"},
        {"не используется", 5, "", [](auto& r) { r.IsDisabled = true; }, {11}, [](auto& d) { return d.disabled; },
         "is_disabled", "1"},
        {"только в комплекте", 5, "", [](auto& r) { r.SaleOnlyInBundling = true; }, {13},
         [](auto& d) { return d.saleOnlyInBundling; }, "Sale_Only_In_Bundling", "1"},
        {"свободная цена", 5, "", [](auto& r) { r.EnableFreePrice = true; }, {14},
         [](auto& d) { return d.enableFreePrice; }, "EnableFreePrice", "1"},
        {"группа аналогов", 5, "", [](auto& r) { r.AnalogGroupCode = 4; }, {15},
         [](auto& d) { return d.analogGroupCode == 4; }, "AnalogGroupCode", "4"},
        {"производитель", 5, "", [](auto& r) { r.ManufacturerCode = 9; }, {16},
         [](auto& d) { return d.manufacturerCode == 9; }, "ManufacturerCode", "9"},
        {"алкоголь", 5, "", [](auto& r) { r.IsAlco = true; }, {17}, [](auto& d) { return d.isAlco; }, "IsAlco", "1"},
        {"вид алкоголя", 5, kAlco, [](auto& r) { r.AlcoWareTypeCode = 2; }, {18},
         [](auto& d) { return d.alcoWareTypeCode == 2; }, "AlcoWareTypeCode", "2"},
        {"объём", 5, kAlco, [](auto& r) { r.AlcoVolume = 0.5; }, {19}, [](auto& d) { return d.alcoVolume == 0.5; },
         "AlcoVolume", "0.5"},
        {"импортёр", 5, kAlco, [](auto& r) { r.AlcoImporterCode = 8; }, {20},
         [](auto& d) { return d.alcoImporterCode == 8; }, "AlcoImporterCode", "8"},
        {"доп. код", 5, "", [](auto& r) { r.ExtIdentifier = "EXT-55"; }, {21},
         [](auto& d) { return d.extIdentifier == "EXT-55"; }, "ExtIdentifier", "EXT-55"},
        {"страна", 5, "", [](auto& r) { r.OriginId = 643; }, {22}, [](auto& d) { return d.originId == 643; },
         "OriginId", "643"},
        {"вид: блюдо", 5, "", [](auto& r) { r.WareType = wkDish; }, {23}, [](auto& d) { return d.wareType == 3; },
         "WareType", "3"},
        {"норма убыли", 5, "", [](auto& r) { r.WriteOffNorm = 0.25; }, {24},
         [](auto& d) { return d.writeOffNorm == 0.25; }, "WriteOffNorm", "0.25"},
        {"приёмка запрещена", 5, "", [](auto& r) { r.ForbidIncome = true; }, {25},
         [](auto& d) { return d.forbidIncome; }, "ForbidIncome", "1"},
        {"тип для кассы", 5, "", [](auto& r) { r.EcrItemType = 4; }, {26}, [](auto& d) { return d.ecrItemType == 4; },
         "EcrItemType", "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case starts with an empty list and refers to the storage that
        // the fixture has just set up.
        TRecordingSync sync(*storage);
        context.MainComputer = &sync;
        // The statement must run before the card is created, because the card compares the user's
        // changes with the row as it was read at that moment.
        if (*c.prepare)
            Exec(*db, c.prepare);
        auto card = Card(c.ware);
        // A dish without ingredients is stopped by the checks, so one is added. The list travels
        // apart from the description, and bit 23 remains the one that is expected.
        if (c.ware == 5 && std::string(c.name) == "вид: блюдо")
            card->Components().push_back({6, "Вода", 0.5, TWareComponent::Added});
        // The analog group changes with the analogs list.
        if (std::string(c.name) == "группа аналогов")
            card->SetAnalogsModified();
        c.change(card->Record());
        EXPECT_EQ(SaveText(*card), "");
        // Without bits nothing at all may be sent, not even an empty description. This branch also
        // keeps the null check function from being called, which would throw.
        if (c.bits.empty()) {
            EXPECT_TRUE(sync.sent.empty());
        } else {
            // The size is asserted because the lines below read the first description; a second
            // one would mean that the ware was sent twice.
            ASSERT_EQ(sync.sent.size(), 1u);
            EXPECT_EQ(Bits(sync.sent[0].presence), c.bits);
            EXPECT_EQ(sync.sent[0].code, c.ware);
            EXPECT_TRUE(c.value(sync.sent[0]));
        }
        if (*c.column) {
            EXPECT_TRUE(SameValue(Value(std::string("SELECT ") + c.column + " FROM Wares WHERE Code = " +
                                        std::to_string(c.ware)),
                                  c.stored))
                << c.column;
        }
        // Back to the fixture's row for the next case.
        TearDown();
        SetUp();
    }
}

TEST_F(WareCardTest, ANewWareSendsTheFiveFieldsTheStorageNeedsAndItsGroup)
{
    // The recorder is used so that the description itself can be examined. The row in Wares shows
    // afterwards that the storage accepted it.
    TRecordingSync sync(*storage);
    context.MainComputer = &sync;
    auto card = Card(-1);
    card->Record().Name = "Квас";
    card->Record().EcrItemType = 1;
    EXPECT_EQ(SaveText(*card), "");
    ASSERT_EQ(sync.sent.size(), 1u);
    const data::TWareDesc& d = sync.sent[0];
    // These are required for an insert even where the user left the default, as with the unit and
    // the rate here. A new ware thus cannot rely on sending changed fields alone.
    for (data::TWareDescElement e : {data::wdName, data::wdUnit, data::wdGroup, data::wdIsService, data::wdVat})
        EXPECT_TRUE(d.Has(e)) << int(e);
    EXPECT_FALSE(d.Has(data::wdCostPrice)) << "a goods ware sends no cost price";
    EXPECT_EQ(d.groupCode, 3);
    // The fixture's wares end at code 7 and no deletion is pending, so the new ware is stored
    // under 8, and the card reports the same code.
    EXPECT_EQ(rtl::VarToStr(Value("SELECT Name FROM Wares WHERE Code = 8")), "Квас");
    EXPECT_EQ(card->WareCode(), 8);
}

// What a save does to a ware that needs no right and what stops it.
TEST_F(WareCardTest, RightsDecideWhatMayChange)
{
    using F = std::function<void(TWareCard&)>;
    // Three results are compared because they do not follow from one another. A new minimum
    // remainder sends bit 7 but records no ware change for the office; a new name under the edit
    // right alone sends no bit and still records one.
    const struct {
        const char* name;
        std::int32_t ware;
        bool create, edit;
        F change;
        const char* stop;  // "" saves
        std::vector<int> bits;
        int wareEvents;
    } cases[] = {
        {"минимальный остаток без прав", 5, false, false, [](auto& c) { c.Record().MinRemainder = 1.7; }, "", {7}, 0},
        {"быстрая клавиша без прав", 5, false, false, [](auto& c) { c.Record().HotKey = 2; }, "", {12}, 0},
        {"наименование с правом создания без права изменения", 5, true, false,
         [](auto& c) { c.Record().Name = "Другой"; }, "Недостаточно прав для изменения товара", {}, 0},
        {"наименование с правом изменения без права создания: поле не уходит", 5, false, true,
         [](auto& c) { c.Record().Name = "Другой"; }, "", {}, 1},
        {"новый товар без права создания", -1, false, true, [](auto& c) { c.Record().Name = "Новый"; },
         "Недостаточно прав для создания товара", {}, 0},
        {"ничего не изменено", 5, true, true, [](auto&) {}, "", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingSync sync(*storage);
        context.MainComputer = &sync;
        // Both rights are withdrawn first, so that a case has precisely those its row names.
        context.Rights.reset();
        if (c.create)
            context.Rights.set(TWareCard::kCreateRight);
        if (c.edit)
            context.Rights.set(TWareCard::kEditRight);
        auto card = Card(c.ware);
        // A new ware needs this value to pass the checks. For ware 5 it is no change: the last
        // case has both rights and still expects no bits.
        card->Record().EcrItemType = 1;
        c.change(*card);
        const auto stop = card->Save();
        EXPECT_EQ(stop ? stop->Text : "", c.stop);
        std::vector<int> bits;
        // If nothing was sent the list stays empty, which is what the stopped cases expect;
        // otherwise it holds the bits of the last description.
        for (const auto& d : sync.sent)
            bits = Bits(d.presence);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(static_cast<int>(log.WareChanges().size()), c.wareEvents);
        // The test framework runs this pair once per test and not once per case, so the loop calls
        // it by hand. Without it, a case would start from the wares, rights and events left by the
        // one before.
        TearDown();
        SetUp();
    }
}

TEST_F(WareCardTest, OkWithNothingChangedStillDropsTheComponentsOfAPlainWare)
{
    // Ware 5 is a goods ware, a kind that has no components. The row is written behind the card's
    // back to show that a save cleans it up even when the user has changed nothing.
    Exec(*db, "INSERT INTO Wares_Bundling (Service_Code, Ware_Code, Amount) VALUES (5, 6, 2)");
    auto card = Card(5);
    EXPECT_EQ(SaveText(*card), "");
    EXPECT_EQ(syncs, 0) << "no description sent";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares_Bundling WHERE Service_Code = 5"), 0);
    EXPECT_EQ(log.Types(), (std::vector<int>{100})) << "one component removed, no ware change";
}

// The checks of a save in their order: each case breaks one rule (or two,
// where the earlier must win) and names the message and the editor.
TEST_F(WareCardTest, TheChecksStopTheSaveInTheirOrder)
{
    using F = std::function<void(WareCardTest&, TWareCard&)>;
    // The rows follow the order of the checks. Apart from the one field it spoils, a case starts
    // from a ware that could be saved, so the expected message can come from no other rule.
    const struct {
        const char* name;
        std::int32_t ware;
        std::int32_t markType;
        // Receives the test as well as the card, because some cases have to change the database or
        // make a statement fail.
        F setUp;
        // The reply given to any question during the save. A No stops the save, with an empty text
        // where the user has simply declined and with a message where the code is already taken.
        bool answer;
        const char* text;
        TWareCardField focus;
    } cases[] = {
        {"тип для кассы не выбран", -1, 0, [](auto&, auto& c) { c.Record().EcrItemType.reset(); }, true,
         "Необходимо выбрать тип товара для кассы", TWareCardField::None},
        {"тип для кассы раньше наименования", -1, 0,
         [](auto&, auto& c) {
             // Two rules are broken at once: kind 0 counts as not chosen, and a name of one space
             // counts as empty. The message about the kind must win, which fixes the order of
             // these two checks.
             c.Record().EcrItemType = 0;
             c.Record().Name = " ";
         },
         true, "Необходимо выбрать тип товара для кассы", TWareCardField::None},
        {"комплект без комплектующих", -1, 0, [](auto&, auto& c) { c.Record().WareType = wkSet; }, true,
         "Необходимо задать комплектующие", TWareCardField::None},
        {"промо набор без комплектующих", -1, 0, [](auto&, auto& c) { c.Record().WareType = wkPromoSet; }, true,
         "Необходимо задать комплектующие", TWareCardField::None},
        {"блюдо без ингредиентов", -1, 0, [](auto&, auto& c) { c.Record().WareType = wkDish; }, true,
         "Необходимо задать ингредиенты", TWareCardField::None},
        {"комплектующее без товара", -1, 0,
         [](auto&, auto& c) {
             c.Record().WareType = wkSet;
             // A ware code of 0 means that the row was added but no ware was picked. The amount is
             // valid, so the missing ware is the reason for the stop.
             c.Components().push_back({0, "", 1.0, TWareComponent::Added});
         },
         true, "Не указан товар, входящий в комплект", TWareCardField::None},
        {"комплектующее без количества", -1, 0,
         [](auto&, auto& c) {
             // The ware is given and the amount is zero. The message names the component by the
             // text in the list, so the user can find the row.
             c.Record().WareType = wkSet;
             c.Components().push_back({6, "Вода", 0.0, TWareComponent::Added});
         },
         true, "Для комплектующего Вода не указано количество", TWareCardField::None},
        {"отрицательный минимальный остаток", 5, 0, [](auto&, auto& c) { c.Record().MinRemainder = -1; }, true,
         "Минимальный остаток должен быть неотрицательным", TWareCardField::MinRemainder},
        {"код ниже 1", -1, 0, [](auto&, auto& c) { c.Record().Code = 0; }, true, "Неправильный код товара",
         TWareCardField::Code},
        {"пустое наименование", -1, 0, [](auto&, auto& c) { c.Record().Name = "   "; }, true,
         "Неправильное наименование товара", TWareCardField::Name},
        {"то же наименование, ответ Нет", -1, 0, [](auto&, auto& c) { c.Record().Name = "вода"; }, false, "",
         TWareCardField::None},
        {"отрицательная ставка", -1, 0, [](auto&, auto& c) { c.Record().NDS = -1.0; }, true,
         "Неправильное значение ставки налога", TWareCardField::Vat},
        {"нет единицы", -1, 0, [](auto&, auto& c) { c.Record().Units.reset(); }, true,
         "Укажите базовую единицу измерения товара", TWareCardField::Units},
        {"маркировка не отсканирована, ответ Нет", -1, 2, [](auto&, auto&) {}, false, "", TWareCardField::None},
        {"быстрая клавиша занята", -1, 0, [](auto&, auto& c) { c.Record().HotKey = 4; }, true,
         "Данная быстрая клавиша уже назначина для товара Вода", TWareCardField::HotKey},
        {"код удалённого товара", -1, 0,
         [](auto& t, auto& c) {
             // The deletion is added after the card has been created, so the save has to look the
             // typed code up again; what the card knew when it took its first free code is not
             // enough.
             t.Exec(*t.db, "INSERT INTO DeletedWares (Code) VALUES (40)");
             c.Record().Code = 40;
         },
         true, "Этот код товара использовать нельзя: товар был удален и удаление еще не подтверждено из офиса",
         TWareCardField::Code},
        {"код занят, ответ Нет", -1, 0, [](auto&, auto& c) { c.Record().Code = 6; }, false,
         "Этот код товара использовать нельзя: товар с таким кодом уже существует", TWareCardField::Code},
        {"хранилище отказало", -1, 0, [](auto& t, auto&) { t.failOn = "INSERT INTO Wares"; }, true,
         "Не удалось сохранить изменения: отказ базы данных на \"INSERT INTO Wares\"", TWareCardField::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the save, since that is when the questions are asked.
        answer = c.answer;
        // The card is built directly and not through the fixture's helper, because the mark type
        // is passed to the constructor.
        auto card = std::make_unique<TWareCard>(context, c.ware, 3, "Напитки", "", c.markType);
        card->Record().Name = card->IsNew() ? "Квас" : card->Record().Name;
        card->Record().EcrItemType = 1;
        // Runs after the valid name and kind are filled in; the other way round, those two lines
        // would repair the very field that the case has spoiled.
        c.setUp(*this, *card);
        // Counted after the preparation and before the save, so the comparison below measures the
        // save alone.
        const std::int32_t wares = Count("SELECT COUNT(*) FROM Wares");
        const auto stop = card->Save();
        // The case with the answer No returns a stop with an empty text, so the presence of a stop
        // is checked apart from its words.
        ASSERT_TRUE(stop.has_value());
        EXPECT_EQ(stop->Text, c.text);
        EXPECT_EQ(stop->Focus, c.focus);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares"), wares) << "nothing saved";
        EXPECT_TRUE(log.stored.empty());
        TearDown();
        SetUp();
    }
}

// A negative quantity and a missing right are present together, and the quantity is reported
// first. Once it is cleared, the same card runs into the right, so a stopped save leaves the card
// usable and hides no later reason.
TEST_F(WareCardTest, ThePostCheckComesBeforeTheRights)
{
    context.Rights.reset();
    auto card = Card(-1);
    card->Record().OptimalQty = -2.0;
    const auto stop = card->Save();
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->Text, "Оптимальное количество должно быть неотрицательным");
    EXPECT_EQ(stop->Focus, TWareCardField::OptimalQty);
    card->Record().OptimalQty.reset();
    EXPECT_EQ(SaveText(*card), "Недостаточно прав для создания товара");
}

TEST_F(WareCardTest, TheQuestionsAnsweredYesLetTheSaveGoOn)
{
    // Wares hold 5 to 7 and the deletions 8 and 9 are unconfirmed: the first
    // free code is 10.
    const struct {
        const char* name;
        std::function<void(TWareCard&)> setUp;
        const char* question;
    } cases[] = {
        {"то же наименование", [](auto& c) { c.Record().Name = "ВОДА"; },
         "Товар с таким наименованием уже существует. Продолжить?"},
        {"код занят: новый код мимо удалённых", [](auto& c) { c.Record().Code = 5; },
         "Товар с таким кодом уже есть. Сгенерировать новый код?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The deletions must be there before the card is created, or it would take 8 as the first
        // free code.
        Exec(*db, "INSERT INTO DeletedWares (Code) VALUES (8)");
        Exec(*db, "INSERT INTO DeletedWares (Code) VALUES (9)");
        auto card = Card(-1);
        EXPECT_EQ(card->Record().Code, 10);
        card->Record().Name = "Квас";
        card->Record().EcrItemType = 1;
        c.setUp(*card);
        EXPECT_EQ(SaveText(*card), "");
        // The whole list is compared, so the expected question must be asked exactly once and no
        // other may be asked with it.
        EXPECT_EQ(questions, (std::vector<std::string>{c.question}));
        // In the first case the card keeps its code 10. In the second the user typed 5, which is
        // taken, and the generated code must again pass over 6 and 7, which are in use, and 8 and
        // 9, which are being deleted.
        EXPECT_EQ(card->WareCode(), 10);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Code = 10"), 1);
        TearDown();
        SetUp();
    }
}

TEST_F(WareCardTest, TheWareChangeEventCarriesTheSavedWare)
{
    auto card = Card(-1);
    TWareCardRecord& r = card->Record();
    // The spaces around the name are deliberate: the event must carry "Пиво светлое", the trimmed
    // name, and not the text as typed.
    r.Name = "  Пиво светлое ";
    r.WareType = wkGoods;
    r.NDS = 20.0;
    // The flags are set against their defaults, so one that got lost on the way to the event would
    // come back as false.
    r.SaleOnlyInBundling = true;
    r.IsDisabled = true;
    r.EnableFreePrice = true;
    r.IsAlco = true;
    r.AlcoWareTypeCode = 261;
    r.AlcoVolume = 0.5;
    r.ExtIdentifier = "П-1";
    r.OriginId = 643;
    r.WriteOffNorm = 0.5;
    r.ForbidIncome = true;
    r.EcrItemType = 1;
    ASSERT_EQ(SaveText(*card), "");
    const auto events = log.WareChanges();
    // A new ware with many fields filled in is still one change, so one event carries them all.
    ASSERT_EQ(events.size(), 1u);
    const data::TWareChangeRec& e = events[0];
    EXPECT_TRUE(e.add);
    EXPECT_EQ(e.wc, 8);
    EXPECT_EQ(e.wn, "Пиво светлое");
    EXPECT_EQ(e.gc, 3);
    EXPECT_EQ(e.uc, 1);
    EXPECT_FALSE(e.srv);
    EXPECT_EQ(e.nds, 20);
    EXPECT_EQ(e.np, 0);
    EXPECT_TRUE(e.soib);
    EXPECT_TRUE(e.reservedFlag) << "not in use";
    EXPECT_TRUE(e.efp);
    EXPECT_EQ(e.agc, -1);
    // The manufacturer was never set on this card. The event has no notion of an absent code and
    // carries -1 in its place, as it does for the importer below.
    EXPECT_EQ(e.mc, -1) << "no manufacturer";
    EXPECT_TRUE(e.ialc);
    EXPECT_EQ(e.awtc, 261);
    EXPECT_EQ(e.av, 0.5);
    EXPECT_EQ(e.ai, -1) << "no importer";
    EXPECT_EQ(e.ei, "П-1");
    EXPECT_EQ(e.oi, 643);
    EXPECT_EQ(e.isd, 0);
    EXPECT_EQ(e.won, 0.5);
    EXPECT_TRUE(e.fi);
    EXPECT_EQ(e.eit, 1);
}

TEST_F(WareCardTest, AnExistingWaresCodeCannotBeChanged)
{
    auto card = Card(5);
    // The typed code is dropped without a message. The save below succeeds, and the name and the
    // property both go to ware 5, so the code has to be restored before any of the steps uses it.
    card->Record().Code = 99;
    card->Record().Name = "Сок новый";
    card->Properties()[0].second = "красный";
    // The list is edited in place, so the change to it is announced separately.
    card->SetPropsModified();
    ASSERT_EQ(SaveText(*card), "");
    EXPECT_EQ(card->WareCode(), 5);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Code = 99"), 0);
    EXPECT_EQ(rtl::VarToStr(Value("SELECT Name FROM Wares WHERE Code = 5")), "Сок новый");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareProps WHERE WareCode = 5"), 1) << "the properties too";
    // The checked access throws if no event was recorded, which fails the test instead of reading
    // past the end of the list.
    EXPECT_EQ(log.WareChanges().at(0).wc, 5);
}

TEST_F(WareCardTest, ANewSetIsSavedWithItsListsAndTheirEvents)
{
    // The lists of an unsaved ware are kept in the card and refer to it by no code. They are
    // written under code 8 once the ware itself has its row.
    auto card = Card(-1);
    card->Record().Name = "Набор";
    card->Record().WareType = wkSet;
    card->Record().EcrItemType = 1;
    card->Components().push_back({6, "Вода", 2.0, TWareComponent::Added});
    card->Components().push_back({5, "Сок", 1.0, TWareComponent::Added});
    // The two barcodes differ in the local flag. Both are stored, the local one marked as
    // internal, but the office is told of the first alone.
    card->NewBarcodes().push_back({"4600000000084", 1, 1, false});
    card->NewBarcodes().push_back({"2000000000084", 1, 1, true});
    card->Properties()[1].second = "синий";  // "Цвет" sorts after "Объём"
    ASSERT_EQ(SaveText(*card), "");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares_Bundling WHERE Service_Code = 8"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Barcodes WHERE WareCode = 8"), 2);
    EXPECT_EQ(Count("SELECT IsInternal FROM Barcodes WHERE BarCode = '2000000000084'"), 1);
    // The property row holds the code of a value kept in a separate table, so the text has to be
    // fetched by a join. Property 1 is the one edited above at position 1; the position in the
    // list is not the code.
    EXPECT_EQ(rtl::VarToStr(Value("SELECT v.Prop_Value FROM WareProps p JOIN Ware_Prop_Values v ON v.Code = "
                                  "p.Prop_Value_Code WHERE p.WareCode = 8 AND p.PropCode = 1")),
              "синий");
    // The ware first, then its property, one barcode (the local one stays
    // here) and the two components.
    EXPECT_EQ(log.Types(), (std::vector<int>{56, 69, 51, 99, 99}));
    EXPECT_EQ(Count("SELECT IsService FROM Wares WHERE Code = 8"), 1) << "a set is stored as a service";
}

// A step that fails after the description leaves the ware as it was and
// tells the office nothing.
TEST_F(WareCardTest, AFailingStepLeavesTheWareAsItWas)
{
    // The failing statements belong to different steps after the ware's own row: components,
    // barcodes, properties and analogs. A failure in any of them must also undo the steps that had
    // already succeeded.
    const struct {
        const char* name;
        std::int32_t ware;
        const char* failOn;
    } cases[] = {
        {"новый комплект: отказ на комплектующем", -1, "INSERT INTO Wares_Bundling"},
        {"новый комплект: отказ на штрих-коде", -1, "INSERT INTO Barcodes"},
        {"изменение: отказ на свойстве", 5, "INSERT INTO WareProps"},
        {"изменение: отказ на аналогах", 5, "UPDATE Wares SET AnalogGroupCode = ? WHERE Code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = Card(c.ware);
        TWareCardRecord& r = card->Record();
        r.Name = "Изменённый";
        r.EcrItemType = 1;
        // A new set and an existing ware take different paths through the save, so each gets the
        // lists that lead it to the statement chosen to fail.
        if (c.ware == -1) {
            r.WareType = wkSet;
            card->Components().push_back({6, "Вода", 2.0, TWareComponent::Added});
            card->NewBarcodes().push_back({"4600000000084", 1, 1, false});
        } else {
            card->Properties()[0].second = "1 л";
            card->SetPropsModified();
            r.AnalogGroupCode = 3;
            card->Analogs().push_back({6});
            card->SetAnalogsModified();
        }
        // The fault is switched on after the card has been read and filled, so it strikes during
        // the save.
        failOn = c.failOn;
        const auto stop = card->Save();
        ASSERT_TRUE(stop.has_value());
        // Searching backwards from position 0 can match just at the start, so this tests the
        // beginning of the message and leaves the database's own wording open.
        EXPECT_EQ(stop->Text.rfind("Не удалось сохранить изменения: ", 0), 0u) << stop->Text;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Name = 'Изменённый'"), 0);
        EXPECT_EQ(rtl::VarToStr(Value("SELECT Name FROM Wares WHERE Code = 5")), "Сок яблочный");
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares_Bundling"), 0);
        // The single barcode left is the one that ware 5 has in the fixture; a second would be the
        // new set's, kept in spite of the failure.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Barcodes"), 1);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM WareProps"), 0);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE AnalogGroupCode IS NOT NULL"), 0);
        EXPECT_TRUE(log.stored.empty()) << "no event for what was not written";
        // The card stays open with the user's input, and saves once the
        // fault is gone.
        failOn.clear();
        // The same card is saved again without refilling it, so the failed attempt must not have
        // marked its lists as written or its ware as stored. The count below also shows that the
        // second attempt adds no duplicate.
        EXPECT_EQ(SaveText(*card), "");
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Name = 'Изменённый'"), 1);
        TearDown();
        SetUp();
    }
}

TEST_F(WareCardTest, PropertiesAreUpdatedClearedAndLeftAlone)
{
    // Values live in a table of their own and the ware's properties point to them: property 1 to
    // "красный" and property 2 to "1 л".
    Exec(*db, "INSERT INTO Ware_Prop_Values (Code, Prop_Value) VALUES (100, 'красный')");
    Exec(*db, "INSERT INTO Ware_Prop_Values (Code, Prop_Value) VALUES (101, '1 л')");
    Exec(*db, "INSERT INTO WareProps (WareCode, PropCode, Prop_Value_Code) VALUES (5, 1, 100)");
    Exec(*db, "INSERT INTO WareProps (WareCode, PropCode, Prop_Value_Code) VALUES (5, 2, 101)");
    auto card = Card(5);
    ASSERT_EQ(card->Properties().size(), 2u);
    // Property 2 comes first because the list is sorted by the property's name and not by its
    // code, so the positions used below are the reverse of the codes.
    EXPECT_EQ(card->Properties()[0], (std::pair<std::int32_t, std::string>{2, "1 л"}));
    card->Properties()[0].second = " 1 л ";  // the same value again: nothing
    card->Properties()[1].second = "";      // cleared
    card->SetPropsModified();
    ASSERT_EQ(SaveText(*card), "");
    // One row remains, that of property 2. Clearing a value removes its row from WareProps and
    // does not store an empty text.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareProps WHERE WareCode = 5"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareProps WHERE WareCode = 5 AND PropCode = 1"), 0);
    // The single event belongs to the cleared property. The value with added spaces equals the
    // stored one once trimmed, so it is neither written again nor reported.
    EXPECT_EQ(log.Types(), (std::vector<int>{70}));
}

TEST_F(WareCardTest, TheCloseQuestionDependsOnTheChanges)
{
    // A new card asks even when nothing was typed, since closing it abandons the ware itself.
    EXPECT_EQ(Card(-1)->CloseQuestion(), "Отменить создание нового товара?");
    auto card = Card(5);
    EXPECT_EQ(card->CloseQuestion(), "");
    // The stored remainder is 1.5, so 3 is a real change, and one changed field is enough for the
    // question to appear.
    card->Record().MinRemainder = 3;
    EXPECT_EQ(card->CloseQuestion(), "Отменить изменения ?");
    EXPECT_EQ(WareKindText(wkPromoSet), "Промо набор");
    // A kind outside the known ones gives an empty text and no failure.
    EXPECT_EQ(WareKindText(9), "");
}

}  // namespace
}  // namespace warehouse
