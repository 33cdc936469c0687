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

TStartWorkResult StartWork(TData& data, const TForecourtLoadOptions& options)
{
    TStartWorkResult r;
    db::IDeskConnection& c = data.Connection();
    CheckDatabaseVersion(c);

    const db::TDeskRows cfg = c.Query("SELECT \"MainWorkplaceType\" FROM \"afscfg\" LIMIT 1");
    const bool cardTerminal = GetAppMode() == kAppModeCardTerminal;
    r.workplaceType = cardTerminal || cfg.Rows.empty() ? (cardTerminal ? 7 : 0)
                                                       : TRowView(cfg, 0).IntOr("MainWorkplaceType", 0);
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
