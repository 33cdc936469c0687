#include "configurator/app/dictionary_rules.h"

#include <gtest/gtest.h>

#include <functional>

#include "configurator/app/config_dm.h"
#include "configurator/app/tests/config_test_support.h"
#include "data/db/client_discounts.h"
#include "data/db/db_adapter.h"
#include "platform/db/field.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

namespace dbx = data::dbx;
using testing::Closed;
using testing::ConfigStation;
using testing::PostOutcome;
using testing::ScriptedDialogs;

using Setter = std::function<void(TConfigTable&)>;

struct DictDm {
    explicit DictDm(const char* name, std::function<void()> fill = {}) : station(name)
    {
        if (fill)
            fill();
        dm = std::make_unique<TDM>(station.Station(), TDMSettings{});
        dm->DMCreate();
    }
    TConfigTable& T(const char* component) { return *dm->Table(component); }
    TDictionaryRules& Rules() { return *dm->DictionaryRules(); }
    // The post of a new row filled by set.
    std::string Append(const char* component, const Setter& set)
    {
        TConfigTable& t = T(component);
        t.Append();
        set(t);
        const std::string outcome = PostOutcome(dialogs, t);
        if (t.State() != db::TDataSetState::dsBrowse)
            t.Cancel();
        return outcome;
    }
    // The delete of the row at which locate puts the table.
    std::string Delete(const char* component, const char* key, int value)
    {
        TConfigTable& t = T(component);
        EXPECT_TRUE(t.Locate(key, rtl::Variant(value), {})) << key << " " << value;
        const std::size_t before = dialogs.boxes.size();
        try {
            t.Delete();
        } catch (const rtl::EAbort&) {
            return dialogs.boxes.size() == before || dialogs.boxes.back().caption == "Подтвердите"
                       ? "(silent)"
                       : dialogs.boxes.back().message;
        }
        return "";
    }

    ScriptedDialogs dialogs;
    ConfigStation station;
    std::unique_ptr<TDM> dm;
};

void OpenShift(int op = 1) { dbx::ExecSQL("insert into relay (RelayID, WSID, InProgress, FirstOpID) values (1, 0, true, " + std::to_string(op) + ")"); }

int Count(const std::string& sql) { return dbx::SelectInt(sql, -1); }

Setter Values(std::vector<std::pair<const char*, rtl::Variant>> values)
{
    return [values](TConfigTable& t) {
        for (const auto& [field, value] : values)
            if (value.IsNull())
                t.FieldByName(field).Clear();
            else
                t.FieldByName(field).SetAsVariant(value);
    };
}

rtl::Variant V(int v) { return rtl::Variant(v); }
rtl::Variant V(double v) { return rtl::Variant(v); }
rtl::Variant V(const char* v) { return rtl::Variant(std::string(v)); }
rtl::Variant V(bool v) { return rtl::Variant(v); }
rtl::Variant V(rtl::TDateTime v) { return rtl::Variant(v); }
const rtl::Variant kNull = rtl::Variant::Null();

TEST(DictionaryTexts, CouponNominalsHotKeysAndGroupKeys)
{
    for (const auto& [text, ok] : std::vector<std::pair<const char*, bool>>{
             {"", true}, {"5;10;", true}, {"5;10;15;20", true}, {"5;;10", false}, {";5", false}, {"5;a", false}})
        EXPECT_EQ(ValidCouponNominals(text), ok) << text;
    for (const auto& [text, key] : std::vector<std::pair<const char*, int>>{
             {"F12", 12}, {"F1", 1}, {"", 0}, {"F13", -1}, {"F0", -1}, {"F", -1}, {"f5", -1}, {"G5", -1}, {"F-1", -1}})
        EXPECT_EQ(WareHotKeyOfText(text), key) << text;
    EXPECT_EQ(GroupHotKeyOfText("q"), "Й");
    EXPECT_EQ(GroupHotKeyOfText("й"), "Й");
    EXPECT_EQ(GroupHotKeyOfText("1"), "");
}

TEST(CouponRules, CouponPosts)
{
    const struct {
        Setter set;
        const char* refusal;
    } cases[] = {
        {Values({{"ID", V(65535)}, {"Name", V("Талон")}}), ""},
        {Values({{"ID", V(65536)}, {"Name", V("Талон")}}), "Идентификатор талона должен быть целым числом от 1 до 65535."},
        {Values({{"ID", V(0)}, {"Name", V("Талон")}}), "Идентификатор талона должен быть целым числом от 1 до 65535."},
        {Values({{"ID", kNull}, {"Name", V("Талон")}}), "Не введен идентификатор талона."},
        {Values({{"ID", V(5)}, {"Name", V("  ")}}), "Не введено наименование талона."},
        {Values({{"ID", V(5)}, {"Name", V("Т")}, {"InputByMask", V(true)}}), "Не задана маска ввода номера талона"},
        {Values({{"ID", V(5)}, {"Name", V("Т")}, {"InputByMask", V(true)}, {"InputMask", V("##")}}),
         "Не задана серия в маске ввода номера талона"},
        {Values({{"ID", V(5)}, {"Name", V("Т")}, {"InputByMask", V(true)}, {"InputMask", V("$$")}}),
         "Не задан номер в маске ввода номера талона"},
        {Values({{"ID", V(5)}, {"Name", V("Т")}, {"EcrSection", V(0)}}), "Неправильная секция ККМ для талона"},
        {Values({{"ID", V(5)}, {"Name", V("Т")}, {"EcrSection", V(-2)}}), "Неправильная секция ККМ для талона"},
        {Values({{"ID", V(5)}, {"Name", V("Т")}, {"EcrSection", V(1)}}), ""},
        {Values({{"ID", V(5)}, {"Name", V("Т")}, {"EcrSection", kNull}}), ""},
    };
    for (const auto& c : cases) {
        DictDm dm("dict_coupons");
        std::vector<std::string> pages;
        dm.Rules().ShowPage = [&](std::string_view p) { pages.emplace_back(p); };
        EXPECT_EQ(dm.Append("tblCoupons", c.set), Closed(c.refusal));
        EXPECT_EQ(Count("select count(*) from coupons"), *c.refusal ? 0 : 1);
        if (*c.refusal) {
            EXPECT_EQ(pages, std::vector<std::string>{"Та&лоны/Плат.карты"});
        }
    }
    DictDm dm("dict_coupon_nominals");
    TConfigTable& t = dm.T("tblCoupons");
    t.Append();
    EXPECT_TRUE(t.FieldByName("InLiters").AsBoolean()) << "a new coupon counts litres";
    EXPECT_THROW(t.FieldByName("Nominals").SetAsString("5;;10"), rtl::EAbort);
    EXPECT_TRUE(dm.dialogs.Shown(
        "Введите номиналы талонов в виде строки чисел, разделенных точкой с запятой, напр. 5;10;15;20"));
    t.Cancel();
}

TEST(CouponRules, DeletingACouponTakesItsSeriesAndUsedNumbers)
{
    DictDm dm("dict_coupon_delete", [] {
        dbx::ExecSQL("insert into coupons (ID, Name) values (3, 'Т3')");
        dbx::ExecSQL("insert into CouponSeries (SeriesID, CouponCode, Series, ProductCode, Nominal) values (1, 3, 'A', 1, 10)");
        for (int id : {196607, 196608, 230000, 262143, 262144})
            dbx::ExecSQL("insert into UsedCoupons (NumberingID, CouponNumber) values (" + std::to_string(id) + ", 1)");
    });
    EXPECT_EQ(dm.Delete("tblCoupons", "ID", 3), "");
    EXPECT_EQ(Count("select count(*) from UsedCoupons"), 2);
    EXPECT_EQ(Count("select count(*) from UsedCoupons where NumberingID in (196607, 262144)"), 2);
    EXPECT_EQ(Count("select count(*) from CouponSeries"), 0);
}

TEST(CouponRules, ShiftGuardsUsedCouponsProvidersAndOperators)
{
    auto fill = [] {
        OpenShift(7);
        dbx::ExecSQL("insert into coupons (ID, Name) values (3, 'Т3')");
        dbx::ExecSQL("insert into output (PumpNo, PaymentType) values (1, 3)");
        dbx::ExecSQL("insert into providers (ProviderCode, ProviderName, IsFuelProvider) values (4, 'П', true)");
        dbx::ExecSQL("insert into input (ProviderCode) values (4)");
        dbx::ExecSQL("insert into operators (OperatorID, OperatorName, JobID) values (7, 'Иванов', 0)");
    };
    const struct {
        const char* component;
        const char* key;
        int code;
        const char* recode;
        const char* deleteRefusal;
    } cases[] = {
        {"tblCoupons", "ID", 3, "Изменять код этого талона при открытой смене нельзя.",
         "Удалять этот талон при открытой смене нельзя."},
        {"tblProviders", "ProviderCode", 4, "Изменять код этого поставщика при открытой смене нельзя.",
         "Удалять этого поставщика при открытой смене нельзя."},
        {"tblOperators", "OperatorID", 7, "Изменять код этого оператора при открытой смене нельзя.",
         "Удалять этого оператора при открытой смене нельзя."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.component);
        DictDm dm("dict_guard", fill);
        TConfigTable& t = dm.T(c.component);
        ASSERT_TRUE(t.Locate(c.key, V(c.code), {}));
        t.Edit();
        t.FieldByName(c.key).SetAsInteger(c.code + 100);
        EXPECT_EQ(PostOutcome(dm.dialogs, t), Closed(c.recode));
        t.Cancel();
        EXPECT_EQ(dm.Delete(c.component, c.key, c.code), Closed(c.deleteRefusal));
        EXPECT_EQ(t.RecordCount(), 1);
    }
}

TEST(CouponRules, SeriesFollowTheMask)
{
    auto fill = [] {
        dbx::ExecSQL("insert into products (ProductCode, ProductName, ChoiceChar) values (92, 'АИ-92', 'A')");
        dbx::ExecSQL("insert into coupons (ID, Name, InputByMask, InputMask) values (2, 'Т', true, '$$-####')");
        dbx::ExecSQL("insert into coupons (ID, Name) values (4, 'Без маски')");
    };
    const struct {
        const char* series;
        int nominal;
        const char* refusal;
    } cases[] = {
        {"AB", 10, ""},
        {"A", 10, "Неправильная серия (не подходит к маске ввода)"},
        {"ABC", 10, "Неправильная серия (не подходит к маске ввода)"},
        {"AB", 0, "Неправильное значение номинала"},
    };
    for (const auto& c : cases) {
        DictDm dm("dict_series", fill);
        dm.T("tblCoupons").Locate("ID", V(2), {});
        EXPECT_EQ(dm.Append("tblCouponSeries",
                            Values({{"Series", V(c.series)}, {"Nominal", V(c.nominal)}, {"ProductCode", V(92)}})),
                  Closed(c.refusal))
            << c.series;
    }
    DictDm dm("dict_series_twice", fill);
    dm.T("tblCoupons").Locate("ID", V(2), {});
    const Setter ab = Values({{"Series", V("AB")}, {"Nominal", V(10)}, {"ProductCode", V(92)}});
    EXPECT_EQ(dm.Append("tblCouponSeries", ab), "");
    EXPECT_EQ(dm.Append("tblCouponSeries", ab), Closed("Такая серия уже введена"));
    dm.T("tblCoupons").Locate("ID", V(4), {});
    EXPECT_THROW(dm.T("tblCouponSeries").Append(), rtl::EAbort);
    EXPECT_TRUE(dm.dialogs.Shown("Сначала задайте маску ввода номера талона"));
}

TEST(CouponRules, CouponDiscounts)
{
    const struct {
        int product, type;
        double value;
        const char* refusal;
    } cases[] = {
        {0, 1, 5, "Типы скидки должен быть \"процентная\", \"процентная на сумму\" или нулевая цена"},
        {-1, 2, 30, "Типы скидки должен быть \"процентная\", \"процентная на сумму\" или нулевая цена"},
        {0, 2, 0, ""},
        {0, 0, 5, ""},
        {92, 1, 5, ""},
        {92, 1, 0, "Неправильное значение скидки"},
        {92, 0, 101, "Неправильное значение скидки"},
        {92, 2, -1, "Неправильное значение скидки"},
    };
    for (const auto& c : cases) {
        DictDm dm("dict_coupon_discounts", [] { dbx::ExecSQL("insert into coupons (ID, Name) values (2, 'Т')"); });
        EXPECT_EQ(dm.Append("tblCouponDiscounts", Values({{"ProductCode", V(c.product)},
                                                          {"DiscountType", V(c.type)},
                                                          {"DiscountValue", V(c.value)}})),
                  Closed(c.refusal))
            << c.product << " " << c.type << " " << c.value;
    }
}

TEST(StopListRules, DiscountCardRanges)
{
    const struct {
        int type, first, last;
        const char* refusal;
    } cases[] = {
        {3, 150, 300, "Пересечение диапазонов номеров карт"},
        {3, 50, 100, "Пересечение диапазонов номеров карт"},
        {3, 50, 300, "Пересечение диапазонов номеров карт"},
        {4, 150, 300, ""},
        {4, 50, 100, ""},
        {3, 201, 300, ""},
        {1, 1, 2, "Тип карты должен быть в диапозоне от 2 до 9"},
        {3, 300, 250, "Первый номер должен быть меньше последнего"},
    };
    for (const auto& c : cases) {
        DictDm dm("dict_stoplist", [] {
            dbx::ExecSQL("insert into DscCardStopList (RecID, CardType, FirstNumber, LastNumber) values (1, 3, 100, 200)");
        });
        EXPECT_EQ(dm.Append("tblDscCardStopList",
                            Values({{"CardType", V(c.type)}, {"FirstNumber", V(c.first)}, {"LastNumber", V(c.last)}})),
                  Closed(c.refusal))
            << c.type << " " << c.first << ".." << c.last;
    }
    DictDm dm("dict_stoplist_edit", [] {
        dbx::ExecSQL("insert into DscCardStopList (RecID, CardType, FirstNumber, LastNumber) values (1, 3, 100, 200)");
    });
    TConfigTable& t = dm.T("tblDscCardStopList");
    t.Edit();
    t.FieldByName("LastNumber").SetAsInteger(250);
    EXPECT_EQ(PostOutcome(dm.dialogs, t), "") << "a range does not overlap itself";
}

TEST(CatalogueRules, GroupsAndWares)
{
    auto fill = [] {
        dbx::ExecSQL("insert into WareGroups (GroupCode, GroupName, EcrSection, ParentGroupCode, HotKeyOnSale) values "
                     "(0, '<Без группы>', 1, 0, NULL), (7, 'Напитки', 1, 0, 'Й'), (8, 'Соки', 1, 7, NULL)");
        dbx::ExecSQL("insert into Wares (Code, Name, GroupCode) values (1, 'Вода', 7), (2, 'Сок', 8)");
    };
    {
        DictDm dm("dict_groups", fill);
        TConfigTable& g = dm.T("tblWareGroups");
        ASSERT_TRUE(g.Locate("GroupCode", V(8), {}));
        g.Edit();
        g.FieldByName("HotKeyOnSale").SetText("q");
        EXPECT_EQ(PostOutcome(dm.dialogs, g), Closed("Эта клавиша уже установлена для группы \"Напитки\""));
        g.Cancel();
        ASSERT_TRUE(g.Locate("GroupCode", V(7), {}));
        g.Edit();
        g.FieldByName("GroupName").SetAsString("Напитки и воды");
        EXPECT_EQ(PostOutcome(dm.dialogs, g), "") << "a group keeps its own key";
        ASSERT_TRUE(g.Locate("GroupCode", V(0), {}));
        g.Edit();
        g.FieldByName("GroupCode").SetAsInteger(9);
        EXPECT_EQ(PostOutcome(dm.dialogs, g), Closed("Код этой группы менять нельзя"));
        g.Cancel();
        EXPECT_EQ(dm.Delete("tblWareGroups", "GroupCode", 0), Closed("Эту группу удалить нельзя"));
        EXPECT_EQ(dm.Delete("tblWareGroups", "GroupCode", 7), "");
        EXPECT_EQ(Count("select GroupCode from Wares where Code = 1"), 0);
        EXPECT_EQ(Count("select ParentGroupCode from WareGroups where GroupCode = 8"), 0);
        EXPECT_EQ(Count("select GroupCode from Wares where Code = 2"), 8);
    }
    {
        DictDm dm("dict_wares", fill);
        dm.T("tblWareGroups").Locate("GroupCode", V(7), {});
        TConfigTable& w = dm.T("tblWares");
        w.Append();
        EXPECT_EQ(w.FieldByName("NDS").AsFloat(), 20);
        EXPECT_EQ(w.FieldByName("EcrItemType").AsInteger(), 1);
        EXPECT_EQ(w.FieldByName("GroupCode").AsInteger(), 7);
        w.FieldByName("Name").SetAsString("Вода");
        EXPECT_EQ(PostOutcome(dm.dialogs, w), Closed("Товар с таким наименованием уже существует"));
        w.FieldByName("Name").SetAsString("Квас");
        w.FieldByName("HotKey").SetText("F12");
        EXPECT_EQ(w.FieldByName("HotKey").AsInteger(), 12);
        EXPECT_EQ(w.FieldByName("HotKey").DisplayText(), "F12");
        EXPECT_THROW(w.FieldByName("HotKey").SetText("F13"), rtl::EAbort);
        w.FieldByName("IsService").SetAsBoolean(true);
        dm.dialogs.answers = {2};
        EXPECT_EQ(PostOutcome(dm.dialogs, w), "(silent)") << "a service of the ware kind is asked about";
        w.FieldByName("EcrItemType").SetAsInteger(4);
        EXPECT_EQ(PostOutcome(dm.dialogs, w), "");
        dbx::ExecSQL("update Wares set HotKey = 12 where Code = 2");
        EXPECT_THROW(dm.Rules().CheckWareHotKeysUnique(), rtl::EAbort);
        EXPECT_TRUE(dm.dialogs.boxes.back().message.starts_with("Повторяющаяся быстрая клавиша. Код второго товара: "));
    }
    {
        DictDm dm("dict_wares_office", [fill] {
            fill();
            dbx::ExecSQL("insert into versions (WareTableVer) values (5)");
        });
        for (const char* component : {"tblWareUnits", "tblWareGroups", "tblWares"}) {
            EXPECT_THROW(dm.T(component).Append(), rtl::EAbort) << component;
            EXPECT_TRUE(dm.dialogs.Shown(kWaresNotEditableText));
        }
        dm.T("tblWareGroups").Locate("GroupCode", V(7), {});
        EXPECT_EQ(dm.Delete("tblWares", "Code", 1), Closed(kWaresNotEditableText));
        EXPECT_EQ(Count("select count(*) from Wares"), 2);
    }
}

TEST(CatalogueRules, AFirebirdShopKeepsTheDesktopCatalogueClosed)
{
    ScriptedDialogs dialogs;
    ConfigStation station("dict_firebird_shop");
    TDMSettings settings;
    settings.shopOnFirebird = true;
    TDM dm(station.Station(), settings);
    dm.DMCreate();
    for (const char* component : {"tblWareUnits", "tblWareGroups", "tblWares", "tblTradeObjs"})
        EXPECT_EQ(dm.Table(component), nullptr) << component;
    EXPECT_NE(dm.Table("tblCoupons"), nullptr);
}

TEST(PeopleRules, PostsAndDeletes)
{
    auto fill = [] {
        // The station's built-in job titles 0..6 are there.
        dbx::ExecSQL("insert into operators (OperatorID, OperatorName, JobID) values (1, 'Петров', 2)");
        dbx::ExecSQL("insert into TankTrucks (Code, CarNumber) values (0, ''), (5, 'А123')");
        dbx::ExecSQL("insert into input (ProviderCode, TankTruckCode) values (1, 5), (1, 6)");
    };
    const struct {
        const char* component;
        Setter set;
        const char* refusal;
    } posts[] = {
        {"tblOperators", Values({{"OperatorID", V(32767)}, {"OperatorName", V("Иванов")}}), ""},
        {"tblOperators", Values({{"OperatorID", V(32768)}, {"OperatorName", V("Иванов")}}),
         "Код оператора должен быть числом от 1 до 32767"},
        {"tblOperators", Values({{"OperatorID", V(0)}, {"OperatorName", V("Иванов")}}),
         "Код оператора должен быть числом от 1 до 32767"},
        {"tblOperators", Values({{"OperatorName", V("")}}), "Введите Ф.И.О. оператора"},
        {"tblProviders", Values({{"ProviderName", V("ООО")}, {"IsFuelProvider", V(false)}}),
         "Задайте тип поставщика (поставщик ГСМ или товаров)"},
        {"tblProviders", Values({{"ProviderName", V("ООО")}}), ""},
        {"tblTankTrucks", Values({{"CarNumber", V("В1")}, {"CalibratedVol", V(0.0)}}),
         "Неправильный тарированный объем бензовоза"},
        {"tblTankTrucks", Values({{"CarNumber", V(" ")}}), "Не задан номер бензовоза"},
        {"tblFuelDrivers", Values({{"Name", V("")}}), "Не задано ФИО водителя"},
        {"tblJobTypes", Values({{"JobTitle", V("")}}), "Не задано наименование должности"},
        {"tblTradeObjs", Values({{"Name", V("")}}), "Введите наименование торгового объекта"},
    };
    for (const auto& c : posts) {
        SCOPED_TRACE(c.component);
        DictDm dm("dict_people", fill);
        EXPECT_EQ(dm.Append(c.component, c.set), Closed(c.refusal));
    }
    DictDm dm("dict_people_delete", fill);
    EXPECT_EQ(dm.Delete("tblJobTypes", "JobID", 1), Closed("Эту должность удалять нельзя"));
    EXPECT_EQ(dm.Delete("tblJobTypes", "JobID", 2),
              Closed("Удаление должности невозможно, так как есть сотрудники, которым назначена эта должность"));
    EXPECT_TRUE(dm.dialogs.Shown("Удалить должность?")) << "refused after the question";
    EXPECT_EQ(dm.Delete("tblJobTypes", "JobID", 3), "");
    EXPECT_EQ(dm.Delete("tblTankTrucks", "Code", 5), "");
    EXPECT_EQ(Count("select count(*) from input where TankTruckCode = 0"), 1);
    EXPECT_EQ(Count("select count(*) from input where TankTruckCode = 6"), 1);
    EXPECT_EQ(dm.dm->Marks().ChangedVersionFields(), (std::vector<std::string>{"OperatorsVer", "TankTrucksVer"}));
}

TEST(ClientRules, ClientsAccountsAndDiscounts)
{
    auto fill = [] {
        dbx::ExecSQL("insert into products (ProductCode, ProductName, ChoiceChar) values (92, 'АИ-92', 'A')");
        dbx::ExecSQL("insert into clients (ClientCode, ClientName) values (3, 'Альфа'), (12, 'Бета')");
        dbx::ExecSQL("insert into accounts (AccountNumber, ClientCode, AccountType, AccountName, Credit, Debit) values "
                     "(1, 3, 6, 'Счет', 100, 20), (2, 3, 0, 'Деньги', 100, 20)");
        dbx::ExecSQL("insert into Devices (WSID, VidQsParams) values (0, '5,3,12')");
    };
    {
        DictDm dm("dict_clients", fill);
        EXPECT_EQ(dm.Append("tblClients", Values({{"ClientName", V("Альфа")}})),
                  Closed("Клиент с наименованием \"Альфа\" уже есть (код клиента 3)"));
        EXPECT_EQ(dm.Append("tblClients", Values({{"ClientName", V("Гамма")}, {"INN", V("7707083894")}})),
                  "") << "a wrong check digit is shown but the client is saved";
        EXPECT_TRUE(dm.dialogs.Shown("ИНН задано неверно"));
        const std::size_t shown = dm.dialogs.boxes.size();
        EXPECT_EQ(dm.Append("tblClients", Values({{"ClientName", V("Дельта")}})), "");
        EXPECT_EQ(dm.dialogs.boxes.size(), shown) << "an empty number passes without a word";
        EXPECT_EQ(Count("select count(*) from clients"), 4);

        dm.T("tblClients").Locate("ClientCode", V(3), {});
        TConfigTable& a = dm.T("tblAccounts");
        ASSERT_TRUE(a.Locate("AccountNumber", V(1), {}));
        EXPECT_EQ(a.FieldByName("Rest").DisplayText(), "- - - -");
        EXPECT_EQ(a.FieldByName("MonthlyLimit").DisplayText(), "- - - -");
        ASSERT_TRUE(a.Locate("AccountNumber", V(2), {}));
        EXPECT_EQ(a.FieldByName("Rest").DisplayText(), "80");

        const struct {
            Setter set;
            const char* refusal;
        } accounts[] = {
            {Values({{"AccountType", kNull}, {"AccountName", V("С")}}), "Не задан тип счета"},
            {Values({{"AccountType", V(1)}, {"AccountName", V("С")}, {"ProductCode", V(0)}}), "Не задан тип НП"},
            {Values({{"AccountType", V(4)}, {"AccountName", V("С")}, {"MonthlyLimit", V(0.0)}}),
             "Не задана величина лимита"},
            {Values({{"AccountType", V(0)}, {"AccountName", V("")}}), "Не введено Ф.И.О. водителя"},
            {Values({{"AccountType", V(0)}, {"AccountName", V("С")}, {"Discount", V(-101.0)}}),
             "Неправильная величина скидки"},
            {Values({{"AccountType", V(5)}, {"AccountName", V("С")}, {"ProductCode", V(92)}, {"MonthlyLimit", V(500.0)}}),
             ""},
        };
        for (const auto& c : accounts)
            EXPECT_EQ(dm.Append("tblAccounts", c.set), Closed(c.refusal));
        EXPECT_EQ(Count("select ClientCode from accounts where AccountNumber = 3"), 3);

        const struct {
            int type;
            double value;
            const char* refusal;
        } discounts[] = {
            {0, 100, ""}, {2, 0, ""}, {0, 0, "Неправильная величина скидки"}, {0, 100.5, "Неправильная величина скидки"},
            {2, -1, "Неправильная величина скидки"},
        };
        for (const auto& c : discounts) {
            dbx::ExecSQL("delete from discounts");
            EXPECT_EQ(dm.Append("tblDiscounts", Values({{"ProductCode", V(92)},
                                                        {"DiscountType", V(c.type)},
                                                        {"Discount", V(c.value)}})),
                      Closed(c.refusal))
                << c.type << " " << c.value;
        }
        const Setter five = Values({{"ProductCode", V(92)}, {"DiscountType", V(0)}, {"Discount", V(5.0)}});
        EXPECT_EQ(dm.Append("tblDiscounts", five), "");
        EXPECT_EQ(dm.Append("tblDiscounts", five), Closed("Скидка с таким периодом действия уже есть"));

        // A client another workstation added meanwhile shows once the
        // list is read again after the delete.
        dbx::ExecSQL("insert into clients (ClientCode, ClientName) values (40, 'Омега')");
        EXPECT_EQ(dm.Delete("tblClients", "ClientCode", 3), "");
        EXPECT_EQ(Count("select count(*) from accounts where ClientCode = 3"), 0);
        EXPECT_TRUE(dm.T("tblClients").Locate("ClientCode", V(40), {})) << "the clients are read again";
        EXPECT_FALSE(dm.T("tblClients").Locate("ClientCode", V(3), {}));
        rtl::Variant list;
        dbx::SelectTableValue("Devices", "VidQsParams", "wsid = 0", list);
        EXPECT_EQ(rtl::VarToStr(list), "5,12");
    }
}

TEST(ProductDiscountRules, GroupAndQuantityDiscounts)
{
    auto fill = [] { dbx::ExecSQL("insert into products (ProductCode, ProductName, ChoiceChar) values (92, 'АИ-92', 'A')"); };
    {
        DictDm dm("dict_group_discounts", fill);
        EXPECT_EQ(dm.Append("tblGrpDiscounts", Values({{"DiscountType", V(0)}, {"DiscountValue", V(100.0)}})),
                  Closed("Неправильная величина скидки"))
            << "a group discount of 100 per cent is refused";
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(dm.Append("tblGrpDiscounts", Values({{"DiscountType", V(0)}, {"DiscountValue", V(5.0)}})), "");
        EXPECT_THROW(dm.T("tblGrpDiscounts").Append(), rtl::EAbort);
        EXPECT_TRUE(dm.dialogs.Shown("Больше скидок добавить нельзя"));
    }
    const struct {
        int start1, end1, days1, start2, end2, days2;
        bool laterDates;
        int expected;  // 0 stored, 1 asked, 2 refused
    } cases[] = {
        {22, 6, 127, 5, 7, 127, false, 1},
        {22, 6, 1, 5, 7, 2, false, 0},
        {8, 12, 127, 8, 12, 127, false, 2},
        {8, 12, 127, 8, 12, 127, true, 1},
        {8, 12, 127, 13, 14, 127, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start2) + ".." + std::to_string(c.end2));
        DictDm dm("dict_qty_discounts", fill);
        EXPECT_EQ(dm.Append("tblPropDiscounts",
                            [&](TConfigTable& t) {
                                t.FieldByName("StartQty").SetAsInteger(10);
                                t.FieldByName("StartTime").SetAsDateTime(rtl::TDateTime(c.start1 / 24.0));
                                t.FieldByName("EndTime").SetAsDateTime(rtl::TDateTime(c.end1 / 24.0));
                                t.FieldByName("WeekDaysMask").SetAsInteger(c.days1);
                                t.FieldByName("DiscountValue").SetAsFloat(5);
                                t.FieldByName("StartDate").SetAsDateTime(rtl::EncodeDate(2029, 1, 1));
                                t.FieldByName("EndDate").SetAsDateTime(rtl::EncodeDate(2029, 12, 31));
                            }),
                  "");
        dm.dialogs.answers = {2};
        Setter set = [&](TConfigTable& t) {
            t.FieldByName("StartQty").SetAsInteger(10);
            t.FieldByName("StartTime").SetAsDateTime(rtl::TDateTime(c.start2 / 24.0));
            t.FieldByName("EndTime").SetAsDateTime(rtl::TDateTime(c.end2 / 24.0));
            t.FieldByName("WeekDaysMask").SetAsInteger(c.days2);
            t.FieldByName("DiscountValue").SetAsFloat(3);
            if (c.laterDates) {
                t.FieldByName("StartDate").SetAsDateTime(rtl::EncodeDate(2030, 1, 1));
                t.FieldByName("EndDate").SetAsDateTime(rtl::EncodeDate(2030, 2, 1));
            } else {
                t.FieldByName("StartDate").SetAsDateTime(rtl::EncodeDate(2029, 6, 1));
            }
        };
        const std::string outcome = dm.Append("tblPropDiscounts", set);
        EXPECT_EQ(outcome, c.expected == 0   ? ""
                           : c.expected == 1 ? "(silent)"
                                             : Closed("Скидки для порога 10 перекрываются по времени"));
    }
}

// A client discount's period goes through the workstation's own rule: a
// missing start may become today when the user agrees, an end without a
// start or before it is refused, one period per client and product.
TEST(ClientRules, DiscountPeriodsByTheStationsRule)
{
    auto fill = [] {
        dbx::ExecSQL("insert into products (ProductCode, ProductName, ChoiceChar) values (92, 'АИ-92', 'A')");
        dbx::ExecSQL("insert into clients (ClientCode, ClientName) values (3, 'Альфа')");
    };
    const rtl::TDateTime today = rtl::EncodeDate(2029, 5, 17);
    const struct {
        const char* name;
        rtl::Variant start, end;
        int answer;  // to the start question; 0: none asked
        const char* outcome;
        rtl::TDateTime stored;  // the start stored; 0: nothing stored
    } cases[] = {
        {"a period", V(rtl::EncodeDate(2029, 6, 1)), V(rtl::EncodeDate(2029, 6, 30)), 0, "", rtl::EncodeDate(2029, 6, 1)},
        {"open-ended", V(rtl::EncodeDate(2029, 6, 1)), kNull, 0, "", rtl::EncodeDate(2029, 6, 1)},
        {"no start, starts today", kNull, kNull, 1, "", today},
        {"no start, the user declines", kNull, kNull, 2, "(silent)", {}},
        {"an end without a start", kNull, V(rtl::EncodeDate(2029, 6, 30)), 0,
         "Ошибка: не задано начало периода действия скидки.", {}},
        {"an end before the start", V(rtl::EncodeDate(2029, 6, 30)), V(rtl::EncodeDate(2029, 6, 1)), 0,
         "Ошибка: дата закрытия периода действия скидки не может быть меньше даты начала.", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DictDm dm("dict_discount_periods", fill);
        dm.Rules().Today = [today] { return today; };
        dm.T("tblClients").Locate("ClientCode", V(3), {});
        if (c.answer)
            dm.dialogs.answers.push_back(c.answer);
        const std::size_t before = dm.dialogs.boxes.size();
        EXPECT_EQ(dm.Append("tblDiscounts", Values({{"ProductCode", V(92)},
                                                    {"DiscountType", V(0)},
                                                    {"Discount", V(5.0)},
                                                    {"StartDate", c.start},
                                                    {"EndDate", c.end}})),
                  c.outcome);
        if (c.answer) {
            ASSERT_GT(dm.dialogs.boxes.size(), before);
            EXPECT_EQ(dm.dialogs.boxes[before].message,
                      "Начать период действия скидки с " + rtl::FormatDateTime("d mmm yyyy", today) + "?");
        }
        rtl::Variant stored;
        dbx::SelectTableValue("Discounts", "StartDate", "ClientCode = 3", stored);
        if (c.stored.Value() == 0)
            EXPECT_TRUE(stored.IsNull() || stored.IsEmpty()) << "nothing stored";
        else
            EXPECT_EQ(rtl::DateOf(rtl::VarToDateTime(stored)), c.stored);
    }
    DictDm dm("dict_discount_periods_twice", fill);
    dm.T("tblClients").Locate("ClientCode", V(3), {});
    const Setter june = Values({{"ProductCode", V(92)},
                                {"DiscountType", V(0)},
                                {"Discount", V(5.0)},
                                {"StartDate", V(rtl::EncodeDate(2029, 6, 1))},
                                {"EndDate", V(rtl::EncodeDate(2029, 6, 30))}});
    EXPECT_EQ(dm.Append("tblDiscounts", june), "");
    // Whole days in the workstation's form: its payment finds the discount
    // on the first day of the period.
    const db::TDeskRows rows = dm.station.Station().Query("select StartDate, EndDate from discounts");
    ASSERT_EQ(rows.Rows.size(), 1u);
    EXPECT_EQ(rtl::VarToStr(rows.Rows[0][0]), "2029-06-01");
    EXPECT_EQ(rtl::VarToStr(rows.Rows[0][1]), "2029-06-30");
    std::int32_t kind = -1;
    double value = 0;
    EXPECT_TRUE(station::FindClientDiscount(*data::GlobalDbAdapter(), 3, 92, rtl::EncodeDate(2029, 6, 1), kind, value));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(dm.Append("tblDiscounts", june), Closed("Скидка с таким периодом действия уже есть"));
    // The stored discount edited without a change of period passes.
    TConfigTable& d = dm.T("tblDiscounts");
    d.First();
    d.Edit();
    d.FieldByName("Discount").SetAsFloat(7);
    EXPECT_EQ(PostOutcome(dm.dialogs, d), "");
}

// A quantity discount's hours show as hours and minutes and its dates as
// day, month and year with the date separator; empty ones stay empty.
TEST(ProductDiscountRules, QuantityDiscountTimesAndDatesAsShown)
{
    DictDm dm("dict_qty_texts", [] {
        dbx::ExecSQL("insert into products (ProductCode, ProductName, ChoiceChar) values (92, 'АИ-92', 'A')");
    });
    ASSERT_EQ(dm.Append("tblPropDiscounts",
                        [](TConfigTable& t) {
                            t.FieldByName("StartQty").SetAsInteger(10);
                            t.FieldByName("StartTime").SetAsDateTime(rtl::TDateTime((22 * 60 + 5) / 1440.0));
                            t.FieldByName("EndTime").SetAsDateTime(rtl::TDateTime(6 / 24.0));
                            t.FieldByName("DiscountValue").SetAsFloat(5);
                            t.FieldByName("StartDate").SetAsDateTime(rtl::EncodeDate(2029, 3, 7));
                        }),
              "");
    TConfigTable& q = dm.T("tblPropDiscounts");
    const std::string sep = rtl::DefaultFormatSettings().dateSeparator;
    const struct {
        const char* field;
        std::string shown;
    } cases[] = {
        {"StartTime", "22:05"},
        {"EndTime", "06:00"},
        {"StartDate", "07" + sep + "03" + sep + "2029"},
        {"EndDate", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(q.FieldByName(c.field).DisplayText(), c.shown) << c.field;
}

}  // namespace
}  // namespace configurator
