// The warehouse options: the chunk arithmetic shared with the program
// options, loading from and saving to the trade configuration row, and the
// option table with one predicate per row.
#include "warehouse/exchange/skladar_options.h"

#include <gtest/gtest.h>

#include <map>

namespace warehouse {
namespace {

// Checks how 32-bit option values map to words and bits, how those words travel to and from a
// configuration record, and that the option table agrees with the predicates. A value's top four
// bits pick the word and its low 28 bits are the mask within it. The warehouse options are
// process-wide state, so the fixture resets them before and after each test; otherwise a bit left
// on by one test would show up in the next. The program options are separate state that this
// fixture does not reset, so the test that changes them restores them itself.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSkladarOptions(); }
    void TearDown() override { ResetSkladarOptions(); }
};

// A record with integer fields; a field missing from the map is absent.
class Record final : public core::IntFieldWriter {
public:
    // The transparent comparator lets find take a string_view without building a std::string.
    std::map<std::string, std::int32_t, std::less<>> fields;
    // Names in the order they were set, repeats included, so a test can tell a skipped write from
    // one that stored the same value.
    std::vector<std::string> written;
    bool HasField(std::string_view name) const override { return fields.find(name) != fields.end(); }
    // Precondition: the field exists. The iterator is dereferenced without a check, so callers ask
    // HasField first.
    std::int32_t GetIntFieldValue(std::string_view name) const override { return fields.find(name)->second; }
    void SetIntFieldValue(std::string_view name, std::int32_t value) override
    {
        // Operator[] creates a missing field, so after a write HasField answers true for that
        // name.
        fields[std::string(name)] = value;
        written.emplace_back(name);
    }
};

TEST_F(OptionsTest, ChunkArithmetic)
{
    // A local, zeroed set of words: the bit functions that take chunks work on it and leave the
    // shared options alone.
    TSkladarOptChunks chunks{};
    // 0x10000002 splits into word 1 (0x10000002 >> 28) and mask 0x2, so word 0 must stay 0.
    SetSkladarOptBit(0x10000002, chunks);
    EXPECT_EQ(chunks[0], 0u);
    EXPECT_EQ(chunks[1], 2u);
    EXPECT_EQ(ChunkIndexForSkladarOpt(0x10000002), 1);
    EXPECT_EQ(ChunkIndexForSkladarOpt(0x0FFFFFFF), 0);
    // 0x8000000 is bit 27, the highest mask bit before the word number begins, so it still lands
    // in word 0.
    SetSkladarOptBit(0x8000000, chunks);
    // A value of several bits tests true when any is set.
    EXPECT_TRUE(IsSkladarOptBit(0xC000000, chunks));
    // 0xC000000 is 0x8000000 | 0x4000000. The second bit was never set, so clearing the first
    // leaves neither and the test turns false.
    ClearSkladarOptBit(0x8000000, chunks);
    EXPECT_FALSE(IsSkladarOptBit(0xC000000, chunks));
    // Only words 0 and 1 exist; these values name words 2, 3 and 15. The last two carry no mask
    // bits, so the word number alone must be enough to raise the exception.
    for (std::uint32_t bad : {0x20000001u, 0x30000000u, 0xF0000000u}) {
        SCOPED_TRACE(bad);
        try {
            IsSkladarOpt(bad);
            // Reached only if the call returns. ADD_FAILURE records the failure and the loop goes
            // on to the next value.
            ADD_FAILURE() << "no exception";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), "Invalid skladar options chunk");
        }
    }
    // The program options keep their own eight chunks and their own text.
    try {
        // 0x80000000 >> 28 is 8, one past the last program word, 7.
        core::IsOpt(0x80000000u);
        ADD_FAILURE() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid program options chunk");
    }
}

TEST_F(OptionsTest, LoadAndSaveOnlyTheChangedWords)
{
    Record r;
    // Flags feeds word 0, where 0x800 is the VAT bit. Flags2 feeds word 1, so its 0x10 answers to
    // option value 0x10000010.
    r.fields = {{"Flags", 0x800}, {"Flags2", 0x10}};
    LoadSkladarOptions(r);
    EXPECT_TRUE(VatUsage());
    EXPECT_TRUE(WarecomingOnlyOnProvidersRequest());
    EXPECT_EQ(SavedSkladarOptions(), (TSkladarOptChunks{0x800, 0x10}));
    // Nothing changed: nothing written.
    SaveSkladarOptionsToDataSet(r, "Flags");
    EXPECT_TRUE(r.written.empty());
    // Only the second word changed.
    EnableSkladarOpt(0x10000008);
    SaveSkladarOptionsToDataSet(r, "Flags");
    EXPECT_EQ(r.written, std::vector<std::string>{"Flags2"});
    EXPECT_EQ(r.fields["Flags2"], 0x18);
    EXPECT_EQ(r.fields["Flags"], 0x800);
    // A record without the second field: the first word alone is read.
    ResetSkladarOptions({0, 7});
    Record only;
    only.fields = {{"Flags", 0x1}};
    LoadSkladarOptions(only);
    EXPECT_EQ(SkladarOptions(), (TSkladarOptChunks{0x1, 7}));
    // Another field name: the second word goes to the name with "2".
    Record other;
    // The options still hold {0x1, 7} from the load above, so both words differ from the zeros in
    // this record.
    other.fields = {{"Opts", 0}, {"Opts2", 0}};
    SaveSkladarOptionsToDataSet(other, "Opts");
    EXPECT_EQ(other.written, (std::vector<std::string>{"Opts", "Opts2"}));
}

TEST_F(OptionsTest, EveryOptionHasItsValuePredicateAndCaption)
{
    struct Row {
        std::uint32_t value;
        bool (*predicate)();
        const char* caption;
        // A mask of the options this one depends on, 0 for none. It may hold several bits:
        // 0xC000000 names both 0x4000000 and 0x8000000.
        std::uint32_t dependsOn;
    };
    const Row rows[] = {
        {0x800, VatUsage, "Учитывать НДС", 0x0},
        {0x10000002, EnableWareWithDiffVATInOneDoc, "Включить поддержку товаров с разными НДС в одном документе", 0x800},
        {0x1000, AllowWareRetailPriceChange, "Разрешить изменение розничных цен на товары", 0x0},
        {0x2000, AllowExternalIncomePricing, "Разрешить ценообразование при приеме товара от поставщика", 0x1000},
        {0x4000, AllowInternalIncomePriceing, "Разрешить ценообразование при внутреннем приеме товара", 0x1000},
        {0x8000, DenyExternalIncome, "Запретить прием товара от поставщика", 0x0},
        {0x1, AutocreateRevalTemp, "Автоматически создавать шаблоны переоценок", 0x0},
        {0x2, AllUsersCanEditDicts, "Разрешить изменение справочников всем пользователям (иначе только Администраторы ОС)", 0x0},
        {0x4, RevalDuringInventory, "Разрешить переоценку во время инвентаризации", 0x1000},
        {0x8, CurRetailPriceInInternalIncome, "Текущие отпускные цены во внутреннем приёме вместо цен объекта-отправителя", 0x0},
        {0x10, MinDocJournalView, "Минимизированный интерфейс журнала документов по умолчанию", 0x0},
        {0x20, ProviderOrderByName, "Сортировать поставщиков по имени", 0x0},
        {0x40, CashlessExpenditureEnabled, "Разрешить безналичный расход товаров", 0x0},
        {0x100, EditClientsListEnabled, "Разрешить изменение справочника клиентов", 0x2},
        {0x80, ReservingWareEnabled, "Разрешить резервирование товаров", 0x0},
        {0x200, AllowNegativeReserving, "Разрешить резервировать больше чем в остатке", 0x80},
        {0x400, AllowIncorrectWaresDuringInitDocs, "Разрешить проводить инициализацию документов, при закрытии периода, даже если присутствуют некорректные товары", 0x0},
        {0x10000, AllowPwdChangeOnlyForAdmin, "Разрешить изменение пароля только администратору", 0x0},
        {0x20000, AllowCashlessExpenditureByZeroPrice, "Разрешить безналичный расход по нулевой цене", 0x0},
        {0x40000, AutocreateRequestFileOnSave, "Автоматически создавать файл при сохранении документа заявки", 0x0},
        {0x80000, ConfigLabelsPrint, "Показывать настройки при печати ценников", 0x0},
        {0x100000, CanEditManufacturersList, "Разрешить изменение справочника производителей", 0x2},
        {0x200000, ShowManufacturersInWareCat, "Отображать производителя в каталоге товаров", 0x0},
        {0x400000, ShowAnalogsInWarePick, "Отображать аналоги при продаже", 0x0},
        {0x800000, ShowZeroWaresInWarePick, "Отображать товары c нулевыми остатками и ценой при продаже", 0x0},
        {0x1000000, AllowAlcoWares, "Разрешить работу с алкогольной продукцией", 0x0},
        {0x2000000, ShowManufacturersInWarePick, "Отображать производителя в окне выбора товара при продаже", 0x0},
        {0x4000000, EnableExtIdentifierUsage, "Включить поддержку дополнительного кода", 0x0},
        {0x8000000, UseExtIdentifierInWarePick, "Использовать поиск по дополнительному коду, при выборе товара", 0x4000000},
        {0x10000001, UseExactExtIdentifierInWarePick, "Только точное сравнение по дополнительному коду при выборе товара", 0xC000000},
        {0x10000004, DownloadInfoAboutNewWare, "Загружать из интернета информацию о товаре при сканировании нового товара", 0x0},
        {0x10000008, ControlExpirationDates, "Разрешить возможность контроля сроков годности товаров", 0x0},
        {0x10000010, WarecomingOnlyOnProvidersRequest, "Запрет создания прихода от поставщика не на основании заявки", 0x0},
    };
    // Fatal on purpose: the loop indexes the table by row number, so a shorter table would be read
    // past its end. Rows must also stand in the table's order.
    ASSERT_EQ(SkladarOptionDescriptions().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.caption);
        EXPECT_EQ(SkladarOptionDescriptions()[i].value, row.value);
        const auto d = GetDescrByOpt(row.value);
        // Stops before the result is dereferenced when the lookup finds no row.
        ASSERT_TRUE(d);
        EXPECT_EQ(d->caption, row.caption);
        EXPECT_EQ(d->dependsOn, row.dependsOn);
        // The predicate tests exactly its own bit.
        ResetSkladarOptions();
        EXPECT_FALSE(row.predicate());
        // Enabling sets this bit alone and does not pull in what it depends on: with 0x10000002
        // on, VatUsage (0x800) must still be false.
        EnableSkladarOpt(row.value);
        EXPECT_TRUE(row.predicate());
        // Catches a predicate that looks at the wrong word: 0x2 and 0x10000002 share mask 0x2 and
        // differ only in the word number.
        for (const Row& other : rows) {
            if (other.value != row.value) {
                EXPECT_FALSE(other.predicate()) << other.caption;
            }
        }
        DisableSkladarOpt(row.value);
        EXPECT_FALSE(row.predicate());
    }
}

TEST_F(OptionsTest, Explanations)
{
    EXPECT_EQ(GetDescrByOpt(0x10)->explanation, "");
    // The stored text ends in a space, and the lookup must return it untrimmed.
    EXPECT_EQ(GetDescrByOpt(0x8000000)->explanation.back(), ' ');
    EXPECT_EQ(GetDescrByOpt(0x1000)->explanation, "Разрешает создавать документ переоценки");
    // Word 1 is valid but no row has mask 0x20, so the lookup gives an empty result instead of
    // raising an exception.
    EXPECT_FALSE(GetDescrByOpt(0x10000020));
    EXPECT_FALSE(NoWareStore());
}

TEST_F(OptionsTest, ProgramOptionsTheWarehouseTests)
{
    struct Row {
        std::uint32_t value;
        bool (*predicate)();
    };
    const Row rows[] = {
        {0x2, core::ShopSupport},
        {0x10000, core::NetworkOfficeLink},
        {0x400000, core::EnableProductReturn},
        {0x10001000, core::PrintOverflowReport},
        {0x10002000, core::WareGroupsInReport},
        {0x10040000, core::TcpOfficeLink},
        {0x20000010, core::LocalAccounts},
        {0x20000200, core::FreeWarePriceChange},
        {0x20040000, core::NoWareMovingReport},
        {0x20400000, core::EnableNegativeWareRemainders},
        {0x30000020, core::FirstLevelWareGroupsShown},
        {0x30008000, core::ShowWaresByNDSInReport},
        {0x40000800, core::OfficeLinkOnFilesToSend},
        {0x50002000, core::IngredientsInReport},
        {0x50010000, core::DontShowGoodsRest},
        {0x50400000, core::EnableNegativeIngridientRemainders},
        {0x50800000, core::DontDeleteMessage},
        {0x60000002, CanSetWareEnabledOnWorkStation},
        {0x60000020, DisableExternalWareIncomings},
        {0x60000040, DisableEditingStoreDocsFromClosedRelays},
    };
    // Copied before the first reset so that later tests in the process see the program options as
    // they were.
    const core::TProgOptChunks before = core::Chunks();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // Each row starts from cleared words, so a true predicate can only come from the bit
        // enabled just below, such as mask 0x2 in word 6 for 0x60000002.
        core::ResetProgramOptions();
        EXPECT_FALSE(row.predicate());
        core::EnableProgOpt(row.value);
        EXPECT_TRUE(row.predicate());
    }
    // The checks in the loop are non-fatal, so a failed row still reaches this restore.
    core::ResetProgramOptions(before);
}

}  // namespace
}  // namespace warehouse
