// The configurator main window's rules.
#include "configurator/app/main_window_logic.h"

#include "configurator/app/config_dm.h"
#include "configurator/app/dictionary_rules.h"
#include "configurator/app/dictionary_pages_logic.h"
#include "configurator/app/forecourt_pages_logic.h"
#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "data/events/event_values.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace dbx = data::dbx;

const std::vector<TConfigPage>& ConfigPages()
{
    static const std::vector<TConfigPage> pages = {
        {"commonOptTabSheet",
         "&АЗС",
         {"Параметры", "Идентификация", "Флаги", "Отчет", "Рабочие места", "Сортировка типов оплаты", "Архивирование",
          "Дополнительно", "Параметры магазина"}},
        {"devsSheet",
         "&Устройства",
         {"Основные устройства", "Дополнительные устройства", "Устройства индикации", "Блоки коммутации",
          "Доп. рабочие места", "Картридеры/терминалы", "Общие настройки картридеров",
          "Управление питанием внешних устройств", "Контроль технологического оборудования"}},
        {"productTabSheet", "&НП", {}},
        {"tankTabSheet", "&Резервуары/Трубопроводы", {}},
        {"tablesTabSheet", "&Таблицы", {}},
        {"pumpTabSheet", "&Колонки", {}},
        {"operatorsTabSheet", "Перс&онал", {"Сотрудники", "Должности"}},
        {"couponsTabSheet", "Та&лоны/Плат.карты", {}},
        {"listsTabSheet", "&Ведомости", {}},
        {"fuelProvidersTabSheet", "&Поставщики", {}},
        {"ShopTab", "&Магазин", {"Товары и услуги", "Торговые объекты"}},
        {"stopListSheet", "Карты", {}},
        {"bonusParamsSheet", "Бонусы", {}},
        {"sqlPage", "SQL", {}},
    };
    return pages;
}

namespace {

// The first row of a query as integers; false when it has none.
bool FirstRow(const std::string& sql, std::vector<int>& values)
{
    auto rs = dbx::OpenRecordSet(sql);
    if (rs->GetRowCount() == 0)
        return false;
    values.clear();
    for (std::int32_t c = 0, n = rs->GetFieldCount(); c < n; ++c) {
        const rtl::Variant v = rs->GetRowFieldByIndexOrName(0, rtl::Variant(c));
        values.push_back(v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v));
    }
    return true;
}

}  // namespace

bool TMainWindowLogic::RunExitChecks(TExitCheckFailure& failure)
{
    std::vector<int> row;
    if (FirstRow("select PumpNo from pumps where TankNo is null order by PumpNo", row)) {
        failure = {kPumpPage, "TankNo", "Резервуар не задан или удален. Задайте номер резервуара", row[0]};
        return false;
    }
    if (FirstRow("select PumpNo from pumps where ComNumber is null and Driver <> 0 order by PumpNo", row)) {
        failure = {kPumpPage, "TankNo", "Не задан КОМ-порт для ТРК", row[0]};
        return false;
    }
    // Stations whose tanks keep no gauge port of their own skip this one.
    if (dbx::FieldExists("tanks", "LmType") && dbx::FieldExists("tanks", "LmComNumber") &&
        FirstRow("select TankNo from tanks where (TankType is null or TankType = 0) and LmComNumber is null and "
                 "LmType <> 0 and LmType <> 1 order by TankNo",
                 row)) {
        failure = {kTankPage, "TankNo", "Не задан КОМ-порт уровнемера", row[0]};
        return false;
    }
    if (FirstRow("select a.ProductCode, b.ProductCode from products a, products b where a.ProductName = "
                 "b.ProductName and a.ProductCode < b.ProductCode order by a.ProductCode, b.ProductCode",
                 row)) {
        failure = {kProductPage, "ProductName",
                   rtl::Format("У нефтепродуктов с кодами %d и %d повторяется наименование. Задайте другое "
                               "наименование",
                               {row[0], row[1]}),
                   row[0]};
        return false;
    }
    // Every workstation must be a kind the station's main workplace admits.
    const int mainType = dbx::SelectInt("select MainWorkplaceType from afscfg", 0);
    auto workstations = dbx::OpenRecordSet("select WSID, TradeObjType from Wkst order by WSID");
    for (int r = 0; r < workstations->GetRowCount(); ++r) {
        auto at = [&](const char* c) {
            const rtl::Variant v = workstations->GetRowFieldByIndexOrName(r, rtl::Variant(c));
            return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v);
        };
        try {
            data::CheckWorkplaceTypes(mainType, at("TradeObjType"));
        } catch (const rtl::Exception& e) {
            failure = {kStationPage, "TradeObjTypeName", e.what(), at("WSID")};
            return false;
        }
    }
    return true;
}

namespace {

// Leaves edit or insert state by posting, as a browse-mode check does.
void PostIfEditing(TDM& dm, const char* component)
{
    TConfigTable* t = dm.Table(component);
    if (t && t->Active() && (t->State() == db::TDataSetState::dsEdit || t->State() == db::TDataSetState::dsInsert))
        t->Post();
}

}  // namespace

bool TMainWindowLogic::PostPage(TDM& dm, int page, TExitCheckFailure& failure)
{
    switch (page) {
    case kProductPage:
        PostIfEditing(dm, "tblProducts");
        PostIfEditing(dm, "tblGrpDiscounts");
        PostIfEditing(dm, "tblPropDiscounts");
        return true;
    case kTankPage:
        PostIfEditing(dm, "tblTanks");
        return CheckTanks(failure);
    case kCalTablePage:
        PostIfEditing(dm, "tblCalTab");
        return true;
    case kPumpPage:
        PostIfEditing(dm, "tblPumps");
        return CheckPumps(failure);
    case kPersonnelPage:
        PostIfEditing(dm, "tblOperators");
        PostIfEditing(dm, "tblJobTypes");
        return true;
    case kCouponsPage:
        for (const char* t : {"tblCoupons", "tblCouponSeries", "tblCouponDiscounts"})
            PostIfEditing(dm, t);
        CheckCardCoupons(dm);
        return true;
    case kListsPage:
        for (const char* t : {"tblAccounts", "tblClients", "tblDiscounts"})
            PostIfEditing(dm, t);
        return true;
    case kProvidersPage:
        for (const char* t : {"tblProviders", "tblFuelDrivers", "tblTankTrucks", "tblRudConfig"})
            PostIfEditing(dm, t);
        return true;
    case kShopPage:
        for (const char* t : {"tblWareGroups", "tblWareUnits", "tblWares", "tblTradeObjs"})
            PostIfEditing(dm, t);
        // Two wares on one hot key: the sale would never reach the second.
        if (TDictionaryRules* rules = dm.DictionaryRules(); rules && dm.Table("tblWares"))
            rules->CheckWareHotKeysUnique();
        return true;
    case kCardsPage:
        PostIfEditing(dm, "tblStopList");
        PostIfEditing(dm, "tblDscCardStopList");
        return true;
    default:
        return true;
    }
}

const char* TMainWindowLogic::PageKeyField(int page)
{
    switch (page) {
    case kProductPage:
        return "ProductCode";
    case kTankPage:
        return "TankNo";
    case kPumpPage:
        return "PumpNo";
    default:
        return "";
    }
}

std::string TMainWindowLogic::Caption(const TCaptionParts& parts) const
{
    std::string caption = Title();
    if (!parts.version.empty())
        caption += " " + parts.version;
    caption += " (версия БД: " + parts.dbVersion + ", путь: " + parts.dbPath + ")";
    if (parts.shiftOpen)
        caption += " [Смена не закрыта]";
    if (viewOnly_)
        caption += " [Только просмотр]";
    return caption;
}

bool TMainWindowLogic::CanClose(const TCloseSteps& steps) const
{
    if (viewOnly_)
        return true;
    if (steps.PostActivePage)
        steps.PostActivePage();
    if (steps.SaveStationParameters)
        steps.SaveStationParameters();
    TExitCheckFailure failure;
    if (!RunExitChecks(failure)) {
        if (steps.ShowCheckFailure)
            steps.ShowCheckFailure(failure);
        return false;
    }
    if (steps.SyncStatTables)
        steps.SyncStatTables();
    if (steps.SaveTouchSettings)
        steps.SaveTouchSettings();
    return true;
}

}  // namespace configurator
