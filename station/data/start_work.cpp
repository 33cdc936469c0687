#include "station/data/start_work.h"

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/system/program_instance.h"
#include "data/events/event_values.h"
#include "devices/serial/app_utils.h"
#include "platform/db/desk_sql.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/app_mode.h"
#include "station/data/desk_row.h"
#include "station/data/evts.h"
#include "station/data/program_startup.h"
#include "station/data/station_counters.h"

namespace station {

namespace {

bool TableEmpty(db::IDeskConnection& c, const char* table)
{
    return c.Query("SELECT 1 FROM " + db::QuoteIdent(table) + " LIMIT 1").Rows.empty();
}

}  // namespace

std::optional<std::uint8_t> AppModeOfWorkplaceType(std::int32_t type, std::string& reason)
{
    reason.clear();
    switch (type) {
    case 0:
    case 1:
    case 3:
    case 8: return kAppModeClassic;
    case 4: return kAppModePaymentTerminal;
    case 21: return kAppModeManager;
    case 7: return kAppModeCardTerminal;
    default: break;
    }
    // A code without a name raises "invalid workplace type: N" there.
    try {
        reason = "Неправильный режим основного рабочего места: " + data::WorkplaceTypeName(type);
    } catch (const rtl::Exception& e) {
        reason = e.Message();
    }
    return std::nullopt;
}

std::string ApplicationTitle(std::int32_t workplaceType, bool* known)
{
    const char* name = nullptr;
    switch (workplaceType) {
    case 0:
    case 1:
    case 3: name = "АЗС"; break;
    case 4: name = "ТСА"; break;
    case 7: name = "Терминал карт"; break;
    case 8: name = "Нефтебаза"; break;
    case 21: name = "Менеджер АЗС"; break;
    default: break;
    }
    if (known)
        *known = name != nullptr;
    return std::string("Нирт ") + (name ? name : "?????");
}

std::string ConfigurationFault(db::IDeskConnection& c, std::uint8_t appMode)
{
    if (TableEmpty(c, "afscfg"))
        return "не заданы параметры объекта.";
    if (appMode == kAppModeCardTerminal)
        return {};
    if (TableEmpty(c, "tanks"))
        return "не задан ни один резервуар.";
    if (TableEmpty(c, "pumps"))
        return "не задана ни одна ТРК.";
    if (TableEmpty(c, "Operators"))
        return "не задан ни один оператор.";
    return {};
}

int ReopenClosingRelays(db::IDeskConnection& c, std::int32_t wsid)
{
    return static_cast<int>(c.Exec("UPDATE \"Relay\" SET \"InProgress\" = 1, \"Closing\" = 0 "
                                   "WHERE \"Closing\" <> 0 AND \"WSID\" = ?",
                                   {rtl::Variant(wsid)})
                                .RowsAffected);
}

bool AppendMissingRelayRow(db::IDeskConnection& c, std::int32_t wsid)
{
    const rtl::Variant ws(wsid);
    if (!c.Query("SELECT 1 FROM \"Relay\" WHERE \"WSID\" = ?", {ws}).Rows.empty())
        return false;
    // RelayID is part of the key, which takes no null here; the opening
    // gives the row the station shift's number.
    c.Exec("INSERT INTO \"Relay\" (\"RelayID\", \"WSID\", \"InProgress\", \"Closing\") VALUES (0, ?, 0, 0)", {ws});
    core::Log("APP", "Добавлена запись смены рабочего места " + std::to_string(wsid));
    return true;
}

namespace {

// The configuration row as the option loader reads it.
class TRowFields final : public core::IntFieldReader {
public:
    explicit TRowFields(const TRowView& row) : row_(row) {}
    bool HasField(std::string_view name) const override { return row_.Has(name); }
    std::int32_t GetIntFieldValue(std::string_view name) const override { return row_.IntOr(name, 0); }

private:
    const TRowView& row_;
};

}  // namespace

void LoadProgramOptions(db::IDeskConnection& c)
{
    const db::TDeskRows rows = c.Query("SELECT * FROM \"afscfg\" LIMIT 1");
    if (rows.Rows.empty())
        return;
    const TRowView row(rows, 0);
    core::LoadProgramOptionsFromRecordSet(TRowFields(row), "Flags");
}

std::int32_t WorkplaceTypeOf(db::IDeskConnection& c, bool mainComputer, std::int32_t wsid, bool cardTerminal)
{
    if (cardTerminal)
        return 7;
    if (mainComputer) {
        const db::TDeskRows cfg = c.Query("SELECT \"MainWorkplaceType\" FROM \"afscfg\" LIMIT 1");
        return cfg.Rows.empty() ? 0 : TRowView(cfg, 0).IntOr("MainWorkplaceType", 0);
    }
    const db::TDeskRows ws =
        c.Query("SELECT \"TradeObjType\" FROM \"Wkst\" WHERE \"WSID\" = ? LIMIT 1", {rtl::Variant(wsid)});
    return ws.Rows.empty() ? 0 : TRowView(ws, 0).IntOr("TradeObjType", 0);
}

namespace {

constexpr std::uint32_t kOptShopSupport = 0x00000002;
constexpr std::uint32_t kOptDisableCashPayments = 0x00080000;
constexpr std::uint32_t kOptWaitReceiptPrintOnPumpStart = 0x00800000;
constexpr std::uint32_t kOptDiscountSupport = 0x20000080;
constexpr std::uint32_t kOptManualProductDiscounts = 0x20000100;

constexpr std::int32_t kNoPaymentChosen = static_cast<std::int32_t>(0x80000001u);
constexpr std::int32_t kWholesalePayment = 0xFFFF;
constexpr std::int32_t kTerminalPaymentBase = 0x50000001;

std::int64_t CountOf(db::IDeskConnection& c, const std::string& sql, const std::vector<rtl::Variant>& args = {})
{
    const db::TDeskRows rows = c.Query(sql, args);
    return rows.Rows.empty() || rows.Rows[0].empty() ? 0 : rtl::VarToInt64(rows.Rows[0][0]);
}

}  // namespace

bool LogConfiguratorEntry(db::IDeskConnection& c, const std::function<void(rtl::TDateTime)>& log)
{
    const db::TDeskRows rows =
        c.Query("SELECT \"LastConfigEntry\", \"LastLoggedConfigEntry\" FROM \"afscfg\" LIMIT 1");
    if (rows.Rows.empty())
        return false;
    const TRowView row(rows, 0);
    const std::optional<rtl::TDateTime> entry = row.Moment("LastConfigEntry", db::TFieldType::ftDateTime);
    const std::optional<rtl::TDateTime> logged = row.Moment("LastLoggedConfigEntry", db::TFieldType::ftDateTime);
    if (!entry || (logged && logged->Value() == entry->Value()))
        return false;
    if (log)
        log(*entry);
    c.Exec("UPDATE \"afscfg\" SET \"LastLoggedConfigEntry\" = \"LastConfigEntry\"");
    return true;
}

void AdjustOptionsForWorkplace(std::int32_t type)
{
    if (type != 1 && type != 3)
        core::DisableProgOpt(kOptShopSupport);
    if (type == 8) {
        core::DisableProgOpt(kOptWaitReceiptPrintOnPumpStart);
        core::EnableProgOpt(kOptDisableCashPayments);
        core::DisableProgOpt(kOptDiscountSupport);
        core::DisableProgOpt(kOptManualProductDiscounts);
    }
}

TDefaultPayment DetectDefaultCashlessPayment(db::IDeskConnection& c, std::int32_t wsid, std::int32_t type)
{
    TDefaultPayment d;
    if (type == 8) {
        d.type = kWholesalePayment;
        d.singleKind = true;
        return d;
    }
    if (!core::DisableCashPayments())
        return d;
    // A coupon kind whose hidden mark was never set counts as shown, in
    // the count and in the choice alike.
    const char* const kShown = "COALESCE(\"IsHidden\", 0) = 0";
    std::int64_t kinds = 0;
    std::int64_t coupons = 0;
    if (core::EnableCouponOutput()) {
        coupons = CountOf(c, std::string("SELECT COUNT(*) FROM \"Coupons\" WHERE ") + kShown);
        kinds += coupons;
    }
    const bool accounts =
        core::EnableAccountOutput() && CountOf(c, "SELECT COUNT(*) FROM \"Accounts\" WHERE \"AccountNumber\" > 0") > 0;
    if (accounts)
        ++kinds;
    const std::string terminals = "FROM \"CardTerms\" WHERE \"TurnedOn\" <> 0 AND \"WSID\" = ? AND \"FuelCardSupport\" <> 0";
    const std::int64_t terms = CountOf(c, "SELECT COUNT(*) " + terminals, {rtl::Variant(wsid)});
    kinds += terms;
    d.singleKind = kinds == 1;
    d.type = kNoPaymentChosen;
    if (kinds > 1 || accounts)
        return d;
    if (coupons > 0) {
        const db::TDeskRows first =
            c.Query(std::string("SELECT \"ID\" FROM \"Coupons\" WHERE ") + kShown + " ORDER BY \"ID\" LIMIT 1");
        d.type = TRowView(first, 0).IntOr("ID", 0);
        return d;
    }
    if (terms == 1) {
        const db::TDeskRows term = c.Query("SELECT \"TermID\", \"FuelPaymentID\" " + terminals, {rtl::Variant(wsid)});
        const TRowView row(term, 0);
        d.type = row.IntOr("FuelPaymentID", 0) + kTerminalPaymentBase;
        d.subId = row.IntOr("TermID", -1);
    }
    return d;
}

TStartWorkResult StartWork(TData& data, const TForecourtLoadOptions& options)
{
    TStartWorkResult r;
    db::IDeskConnection& c = data.Connection();
    CheckDatabaseVersion(c);

    pumps::TForecourt& fc = data.Forecourt();
    r.workplaceType = WorkplaceTypeOf(c, fc.site.mainComputer, fc.site.wsid, GetAppMode() == kAppModeCardTerminal);
    fc.site.workplaceType = r.workplaceType;
    std::string reason;
    const auto mode = AppModeOfWorkplaceType(r.workplaceType, reason);
    if (!mode) {
        core::Log("APP", reason);
        serial::FatalHalt(reason, true);
    }
    SetAppMode(*mode);
    r.appMode = *mode;
    // A makers' development computer must never reach a station's real
    // office: its address is erased or the program stops here.
    const TOfficeAddressCheck office = CheckOfficeAddress(
        c, core::IsDevMachine(), [](const std::string& question) { return core::WarnConfirm(question, "Подтвердите"); });
    if (office == TOfficeAddressCheck::halt)
        serial::FatalHalt(kCannotContinueText, false);
    LoadProgramOptions(c);
    AdjustOptionsForWorkplace(r.workplaceType);
    data.SetDefaultPayment(DetectDefaultCashlessPayment(c, fc.site.wsid, r.workplaceType));

    r.configurationFault = ConfigurationFault(c, r.appMode);
    if (!r.configurationFault.empty()) {
        const std::string text = "Программа неправильно сконфигурирована: " + r.configurationFault;
        core::Log("APP", text);
        core::ShowError(text, "Ошибка");
    }
    r.reopenedRelays = ReopenClosingRelays(c, data.Forecourt().site.wsid);
    // A workstation that never had a shift (a secondary one new to the
    // station) could never open one without its row.
    r.relayRowAdded = AppendMissingRelayRow(c, data.Forecourt().site.wsid);

    const db::TDeskRows relay = c.Query("SELECT \"InProgress\", \"StartTime\" FROM \"Relay\" WHERE \"WSID\" = ?",
                                        {rtl::Variant(data.Forecourt().site.wsid)});
    if (!relay.Rows.empty()) {
        const TRowView row(relay, 0);
        data.SetShiftState(row.Bool("InProgress"),
                           row.Moment("StartTime", db::TFieldType::ftDateTime).value_or(rtl::TDateTime()));
    }

    core::Log("APP", "Загрузка конфигурации...");
    ShowActivityInfo("Загрузка конфигурации...");
    TForecourtLoadOptions o = options;
    o.appMode = r.appMode;
    o.discountSupport = core::DiscountSupport();
    data.LoadConfiguration(o);
    ShowActivityInfo("Загрузка данных...");
    return r;
}

}  // namespace station
