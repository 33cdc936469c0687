#include "configurator/app/station_rules.h"

#include <arpa/inet.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "configurator/app/config_dm.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/touch_dialogs.h"
#include "core/base/time/time_schedule.h"
#include "data/db/db_adapter.h"
#include "data/db/station_schema.h"
#include "data/events/event_xml.h"
#include "platform/db/field.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace dbx = data::dbx;
using db::TDataSet;
using db::TDataSetState;

namespace {

constexpr const char* kTag = "TDM";
constexpr const char* kStationPage = "&АЗС";

[[noreturn]] void Cancel() { throw rtl::EAbort(); }

// A field's integer, null (or a field the station database lacks) as def.
std::int32_t IntOf(const TConfigTable& t, const char* name, std::int32_t def = 0)
{
    const db::TField* f = t.FindField(name);
    return !f || f->IsNull() ? def : f->AsInteger();
}

bool IsNullField(const TConfigTable& t, const char* name)
{
    const db::TField* f = t.FindField(name);
    return !f || f->IsNull();
}

std::string TextOf(const TConfigTable& t, const char* name)
{
    const db::TField* f = t.FindField(name);
    return !f || f->IsNull() ? std::string() : f->AsString();
}

double FloatOf(const TConfigTable& t, const char* name)
{
    const db::TField* f = t.FindField(name);
    return !f || f->IsNull() ? 0 : f->AsFloat();
}

bool ParseInt(const std::string& text, std::int32_t& value)
{
    const std::string s = rtl::text::Trim(text);
    if (s.empty() || s.size() > 9)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    value = std::stoi(s);
    return true;
}

// Types of workplaces that may not share a computer with one of this type.
std::vector<int> ConflictingTypes(int type)
{
    switch (type) {
    case 0: return {0, 1};
    case 1: return {0, 1, 3};
    case 2: return {2};
    case 3: return {3, 1};
    default: {
        std::vector<int> all;
        for (int i = 0; i <= 21; ++i)
            if (i != 5)
                all.push_back(i);
        return all;
    }
    }
}

}  // namespace

std::string RelayDurationText(const std::string& minutes)
{
    std::int32_t m = 0;
    if (!ParseInt(minutes, m))
        return "";
    return rtl::Format("%.2d:%.2d", {m / 60, m % 60});
}

std::int32_t RelayDurationMinutes(const std::string& text)
{
    if (rtl::text::Trim(text).empty())
        return -2;
    const std::size_t colon = text.find(':');
    std::int32_t hours = -1, minutes = -1;
    if (colon != std::string::npos) {
        if (!ParseInt(text.substr(0, colon), hours))
            hours = -1;
        if (!ParseInt(text.substr(colon + 1), minutes))
            minutes = -1;
    }
    if (hours < 0 || minutes < 0 || minutes >= 60)
        return -1;
    return hours * 60 + minutes;
}

bool IsBindableIpAddress(const std::string& text)
{
    in_addr address{};
    // inet_pton takes only the four dotted decimals; the broadcast address
    // names no interface to bind to.
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1 && address.s_addr != INADDR_BROADCAST;
}

std::int32_t OutboxPackageNumber(const std::string& fileName, std::int32_t station)
{
    const std::string prefix = std::to_string(station) + "-";
    if (!rtl::text::StartsWith(fileName, prefix) || fileName.size() < prefix.size() + 4 ||
        !rtl::text::SameText(fileName.substr(fileName.size() - 3), ".ds"))
        return -1;
    std::int32_t number = 0;
    const std::string digits = fileName.substr(prefix.size(), fileName.size() - prefix.size() - 3);
    if (digits.empty() || digits.find_first_of(" \t") != std::string::npos || !ParseInt(digits, number))
        return -1;
    return number;
}

TStationRules::TStationRules(TDM& dm) : dm_(dm) {}

void TStationRules::Refuse(std::string_view message, std::string_view page, std::string_view inner)
{
    // The page with the field comes forward first, so that the box stands
    // over what it speaks of.
    if (ShowPage && !page.empty())
        ShowPage(page, inner);
    core::ShowError(message, "Ошибка");
    Cancel();
}

void TStationRules::Install()
{
    TDM& dm = dm_;
    if (TConfigTable* t = dm.Table("tblRudConfig")) {
        auto disallow = [&dm](TDataSet&) {
            if (!dm.HandlersSuspended())
                Cancel();
        };
        t->BeforeInsert = disallow;
        t->BeforeDelete = disallow;
        t->BeforeEdit = [this](TDataSet& d) { rememberedRudId_ = IntOf(static_cast<TConfigTable&>(d), "RudID"); };
        t->BeforePost = [this, &dm](TDataSet& d) {
            if (!dm.HandlersSuspended())
                ConfigBeforePost(static_cast<TConfigTable&>(d));
        };
        t->AfterPost = [this](TDataSet& d) {
            const std::int32_t now = IntOf(static_cast<TConfigTable&>(d), "RudID");
            if (now != rememberedRudId_)
                MoveOutboxPackages(rememberedRudId_, now);
            rememberedRudId_ = now;
        };
        if (db::TField* f = t->FindField("MaxDozeDigits"))
            f->OnValidate = [this, &dm](db::TField& v) {
                if (!dm.HandlersSuspended() && !v.IsNull() && v.AsInteger() < 1) {
                    if (ShowPage)
                        ShowPage(kStationPage, {});
                    if (FocusEdit)
                        FocusEdit("MaxDozeDigits");
                    core::ShowError("Максимальное доза должна быть целым положительным числом", "Ошибка");
                    Cancel();
                }
            };
        if (db::TField* f = t->FindField("RelayCount"))
            f->OnValidate = [](db::TField& v) {
                if ((v.IsNull() ? 0 : v.AsInteger()) < 1)
                    core::ErrAbort("Неправильное число смен", "Ошибка");
            };
        // Times of day and the bonus delay as "hh:nn"; an edit whose time
        // mask is left blank (":") clears the field.
        for (const char* name : {"PostpayStartTime", "PostpayEndTime", "SafeRelayTime", "TimeLimitBeforeSentBonus"})
            if (db::TField* f = t->FindField(name)) {
                f->OnGetText = [](db::TField& v, std::string& text, bool) {
                    text = v.IsNull() ? "" : rtl::FormatDateTime("hh:nn", v.AsDateTime());
                };
                f->OnSetText = [](db::TField& v, const std::string& text) {
                    const std::string trimmed = rtl::text::Trim(text);
                    if (trimmed.empty() || trimmed == ":")
                        v.Clear();
                    else
                        v.SetAsDateTime(rtl::StrToTime(text));
                };
            }
        if (db::TField* f = t->FindField("RelayChangeSchedule"))
            f->OnSetText = [](db::TField& v, const std::string& text) {
                const std::string trimmed = rtl::text::Trim(text);
                // An empty schedule turns the automatic shift close off.
                if (trimmed.empty()) {
                    v.Clear();
                    return;
                }
                std::string stored;
                try {
                    core::TTimeSchedule schedule;
                    schedule.SetAsText(trimmed);
                    stored = schedule.GetAsText();
                } catch (const std::exception&) {
                    core::ErrAbort("Неправильное значение расписания закрытия смен", "Ошибка");
                }
                v.SetAsString(stored);
            };
        if (db::TField* f = t->FindField("RelayDurationMinutes")) {
            f->OnGetText = [](db::TField& v, std::string& text, bool) {
                text = v.IsNull() ? "" : RelayDurationText(std::to_string(v.AsInteger()));
            };
            f->OnSetText = [](db::TField& v, const std::string& text) {
                const std::int32_t minutes = RelayDurationMinutes(text);
                if (minutes == -2)
                    v.Clear();
                else if (minutes < 0)
                    core::ErrAbort("Неправильное значение длительности смены", "Ошибка");
                else
                    v.SetAsInteger(minutes);
            };
        }
    }
    if (TConfigTable* t = dm.Table("tblWorkstations")) {
        t->OnNewRecord = [](TDataSet& d) {
            d.FieldByName("WSID").SetAsInteger(TDM::NextCode("Wkst", "WSID", ""));
            d.FieldByName("TradeObjType").SetAsInteger(0);
        };
        t->BeforePost = [this](TDataSet& d) { WorkstationBeforePost(static_cast<TConfigTable&>(d)); };
        t->AfterPost = [this](TDataSet& d) { WorkstationAfterPost(static_cast<TConfigTable&>(d)); };
        t->BeforeDelete = [this](TDataSet& d) { WorkstationBeforeDelete(static_cast<TConfigTable&>(d)); };
        t->AfterDelete = [this](TDataSet&) {
            if (TConfigTable* w = dm_.Table("tblWorkstationsWithoutStore"))
                w->Refresh();
            if (WorkstationsChanged)
                WorkstationsChanged();
        };
    }
    if (TConfigTable* t = dm.Table("tblAuxDevices"))
        t->BeforeInsert = [](TDataSet&) { Cancel(); };
    if (TConfigTable* t = dm.Table("tblVexa7Devices")) {
        t->OnNewRecord = [](TDataSet& d) {
            d.FieldByName("ID").SetAsInteger(
                std::max(kFirstEthernetChannelId, TDM::NextCode("Vexa7Devices", "ID", "")));
        };
        t->BeforePost = [this](TDataSet& d) { SwitchBeforePost(static_cast<TConfigTable&>(d)); };
        t->AfterOpen = [this](TDataSet&) { ComChannelsChanged(); };
        t->AfterPost = [this](TDataSet&) { ComChannelsChanged(); };
        t->AfterDelete = [this](TDataSet&) { ComChannelsChanged(); };
    }
}

void TStationRules::ConfigBeforePost(TConfigTable& t)
{
    if (IsNullField(t, "RudID"))
        Refuse("Не задан идентификатор АЗС", kStationPage, "Идентификация");
    if (IntOf(t, "RudID") < 1)
        Refuse("Неправильный идентификатор АЗС (меньше 1)", kStationPage, "Идентификация");
    if (IsNullField(t, "OrganizationName"))
        Refuse("Не введено наименование организации", kStationPage, "Идентификация");
    if (IsNullField(t, "Name"))
        Refuse("Не введено наименование АЗС", kStationPage, "Идентификация");
    if (IntOf(t, "ModemTermSpeed") < 110)
        Refuse("Неправильная скорость модема");
    const std::string drive = TextOf(t, "DriveLetter");
    if (drive.empty())
        Refuse("Не введен диск импорта/экспорта");
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(drive[0])));
    if (letter < 'a' || letter > 'z')
        Refuse("Диск импорта должен быть буквой от A до Z");
    if (IntOf(t, "NextOutDocNo") < 1)
        Refuse("Номер следующего исходящего документа должен быть целым больше нуля");
    if (IntOf(t, "NextSupplyActNumber") < 0)
        Refuse("Неправильный номер последнего акта приема/перемещения НП");
    if (!(FloatOf(t, "MinStartDoze") >= 0))
        Refuse("Неправильная величина минимальной дозы");
    const std::string times = rtl::text::Trim(TextOf(t, "TankMeasureTimes"));
    if (!times.empty()) {
        std::string item;
        auto check = [&] {
            rtl::TDateTime moment;
            if (!item.empty() && !rtl::TryStrToTime(item, moment))
                Refuse("Неправильное время измерения в резервуарах: " + item);
            item.clear();
        };
        for (char c : times) {
            if (c == ';' || c == ' ' || c == '\t')
                check();
            else
                item += c;
        }
        check();
    }
    if (!IsNullField(t, "BackupIntervalMinutes") && IntOf(t, "BackupIntervalMinutes") < 5)
        Refuse("Период фонового архивирования меньше 5-ти минут недопустим.");
    if (IntOf(t, "MaxEventArchives") < 0)
        Refuse("Неправильная велчина максимального количества смен в архиве событий");
    if (!(FloatOf(t, "MaxNegativeEcrCorrection") >= 0))
        Refuse("Величина максимального возврата за смену при коррекции ККМ не должна быть отрицательной");
    if (IntOf(t, "MaxNegativeCounterChange") < 0)
        Refuse("Величина максимального возврат за смену при коррекции счетчика ТРК не должна быть отрицательной");
    if (!IsNullField(t, "CCDLightSwitchChannel") && IntOf(t, "CCDLightSwitchChannel") < 1)
        Refuse("Неправильный канал управления освещением");
    if (!IsNullField(t, "CCDFireAlarm90Channel") && IntOf(t, "CCDFireAlarm90Channel") < 1)
        Refuse("Неправильный канал сигнализации заполнения 90%");
    if (!IsNullField(t, "CCDFireAlarm95Channel") && IntOf(t, "CCDFireAlarm95Channel") < 1)
        Refuse("Неправильный канал сигнализации заполнения 95%");
    const std::string bind = TextOf(t, "OfcLinkBindIP");
    if (!rtl::text::Trim(bind).empty() && !IsBindableIpAddress(rtl::text::Trim(bind)))
        Refuse("Неправильный IP-адрес для привязки: " + bind);
    if (IntOf(t, "LmDataPeriodSeconds") < 0)
        Refuse("Неправильное значение интервала регистрации данных уровнемера");
    static const std::set<int> mainTypes{0, 1, 3, 4, 7, 8};
    if (!mainTypes.count(IntOf(t, "MainWorkplaceType")))
        Refuse("Неправильный тип основного рабочего места");
}

int TStationRules::MoveOutboxPackages(std::int32_t oldCode, std::int32_t newCode)
{
    const std::string outbox = os::JoinPath(dm_.Settings().dataDir, "outbox");
    if (!os::DirExists(outbox))
        return 0;
    int moved = 0;
    for (const os::FileInfo& f : os::ListFolder(outbox, std::to_string(oldCode) + "-*.ds")) {
        const std::int32_t number = f.isDir ? -1 : OutboxPackageNumber(f.name, oldCode);
        if (number < 0)
            continue;
        const std::string target = data::MakeDsFname(outbox, newCode, number, ".ds");
        // A package of the new code with that number is not overwritten:
        // both stay for the office.
        if (os::FileExists(target)) {
            core::Log(kTag, "Пакет " + f.name + " не переименован: " + target + " уже есть");
            continue;
        }
        std::error_code ec;
        std::filesystem::rename(os::NativePath(os::JoinPath(outbox, f.name)), os::NativePath(target), ec);
        if (ec) {
            core::Log(kTag, "Пакет " + f.name + " не переименован: " + ec.message());
            continue;
        }
        ++moved;
    }
    return moved;
}

std::string TStationRules::WarehouseSettingsFileName(const std::string& computer, std::int32_t number) const
{
    std::string folder = dm_.Settings().dbDir;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder + computer + rtl::Format("-%d-skladar.ini", {number});
}

// ---- Workstations ----

void TStationRules::WorkstationBeforePost(TConfigTable& t)
{
    const std::string name = rtl::text::Trim(TextOf(t, "ComputerName"));
    if (name.empty())
        Refuse("Не задано имя компьютера");
    const std::string upper = rtl::text::Upper(name);
    std::string types;
    for (int type : ConflictingTypes(IntOf(t, "TradeObjType")))
        types += (types.empty() ? "" : ", ") + std::to_string(type);
    std::string where = data::FormatSQL("ComputerName = '%s'", {upper}) + " AND tradeObjType IN (" + types + ")";
    if (t.State() != TDataSetState::dsInsert)
        where += data::FormatSQL(" AND WSID <> %d", {IntOf(t, "WSID")});
    if (dbx::ExistsInTable("Wkst", where))
        Refuse("Рабочее место с таким именем уже есть");
    t.FieldByName("ComputerName").SetAsString(upper);
}

void TStationRules::WorkstationAfterPost(TConfigTable& t)
{
    if (TConfigTable* w = dm_.Table("tblWorkstationsWithoutStore"))
        w->Refresh();
    const std::int32_t wsid = IntOf(t, "WSID");
    const std::int32_t type = IntOf(t, "TradeObjType");
    if (!dbx::ExistsInTable("Devices", data::FormatSQL("WSID = %d", {wsid}))) {
        std::string fields = std::string("WSID, ") + data::stationdb::kNewWorkstationDevicesText,
                    values = std::to_string(wsid) + ", ''";
        for (const data::stationdb::TDevicesDefault& f : data::stationdb::NewWorkstationDevices()) {
            fields += std::string(", ") + f.Field;
            values += ", " + std::to_string(f.Value);
        }
        dbx::ExecSQL("INSERT INTO Devices (" + fields + ") VALUES (" + values + ")");
        if (TConfigTable* aux = dm_.Table("tblAuxDevices")) {
            aux->Refresh();
            if (type != 2)
                aux->Locate("WSID", rtl::Variant(wsid), {});
        }
    }
    if (dbx::TableExists("TouchScrSettings") &&
        !dbx::ExistsInTable("TouchScrSettings", data::FormatSQL("WSID = %d", {wsid})))
        dbx::ExecSQL(rtl::Format("INSERT INTO %s (WSID, BrushColor, ApplyToAll) values(%s , 8388736, FALSE)",
                                 {"TouchScrSettings", std::to_string(wsid)}));
    if (WorkstationsChanged)
        WorkstationsChanged();
    if (type == 2 && wsid != 200 &&
        dbx::SelectInt(data::FormatSQL("SELECT COUNT(WSID) FROM Wkst WHERE WSID <> %d AND tradeObjType = 2", {wsid}),
                       0) == 0) {
        const std::string computer = TextOf(t, "ComputerName");
        const std::string from = WarehouseSettingsFileName(computer, 200);
        const std::string to = WarehouseSettingsFileName(computer, wsid);
        if (os::FileExists(from) && !os::FileExists(to)) {
            std::error_code ec;
            std::filesystem::copy_file(os::NativePath(from), os::NativePath(to), ec);
            if (ec)
                core::ShowError("Не удалось скопировать файл настроек в " + to + "\r\n" + ec.message(), "Ошибка");
        }
    }
}

void TStationRules::WorkstationBeforeDelete(TConfigTable& t)
{
    const std::int32_t wsid = IntOf(t, "WSID");
    auto relayOf = [](std::int32_t ws) {
        rtl::Variant v;
        dbx::SelectTableValue("Relay", "RelayID", data::FormatSQL("WSID=%d", {ws}), v);
        return v.IsNull() || v.IsEmpty() ? -1 : rtl::VarToInt(v);
    };
    const std::int32_t mainRelay = relayOf(0);
    if (mainRelay != -1 && mainRelay == relayOf(wsid))
        Refuse("Удаление рабочего места возможно только после открытия новой смены на основном компьютере");
    if (!core::WConfirm("Действительно удалить рабочее место \"" + TextOf(t, "ComputerName") + "\"?", "Подтвердите",
                        false))
        Cancel();
    for (const char* table : {"Relay", "Devices", "CardTerms", "AbundantQuantity", "TouchScrSettings"})
        if (dbx::TableExists(table))
            dbx::DeleteFromTable(table, data::FormatSQL("WSID = %d", {wsid}));
}

// ---- Ethernet switches and port names ----

void TStationRules::SwitchBeforePost(TConfigTable& t)
{
    TDM::CheckFieldFilled(t.FieldByName("ChannelNumber"));
    TDM::CheckFieldFilled(t.FieldByName("IpAddress"));
    const std::int32_t number = IntOf(t, "ChannelNumber");
    if (number < 1 || number > 255)
        Refuse("Недопустимое значение номера коммутатора");
    const std::string others = data::FormatSQL(" AND ID <> %d", {IntOf(t, "ID")});
    if (dbx::ExistsInTable("Vexa7Devices", data::FormatSQL("ChannelNumber = %d", {number}) + others))
        Refuse("Номера коммутаторов не должны повторяться");
    rtl::Variant same;
    dbx::SelectTableValue("Vexa7Devices", "ChannelNumber",
                          data::FormatSQL("IpAddress = '%s'", {TextOf(t, "IpAddress")}) + others, same);
    if (!same.IsNull() && !same.IsEmpty())
        core::ShowErrorF("Коммутатор №%d имеет такой же IP-адрес", {rtl::VarToInt(same)}, "Предупреждение");
}

void TStationRules::ComChannelsChanged()
{
    dm_.RefreshComNames();
    // View-only mode writes nothing: another program has the station.
    if (!dm_.ViewOnly())
        ClearAllDanglingPorts();
}

void TStationRules::ClearAllDanglingPorts()
{
    static const std::pair<const char*, const char*> ports[] = {
        {"afscfg", "ModemComPort"},      {"afscfg", "CCDPort"},          {"Tanks", "LmComNumber"},
        {"Pumps", "ComNumber"},          {"Devices", "EcrPort"},         {"Devices", "SBCRPort"},
        {"Devices", "CdspPort"},         {"Devices", "MCardReaderPort"}, {"PriceDisplays", "ComPort"},
        {"Devices", "BillAcceptorPort"},
    };
    for (const auto& [table, field] : ports)
        ClearDanglingPorts(table, field);
}

void TStationRules::ClearDanglingPorts(const std::string& table, const std::string& field)
{
    const TComNames& names = dm_.ComNames();
    const bool withNone = rtl::text::SameText(field, "SBCRPort");
    const std::vector<TLookupRow>& list = withNone                                    ? names.ComNamesWithNone
                                          : rtl::text::SameText(field, "ModemComPort") ? names.ComNamesWithoutC7
                                                                                       : names.ComNames;
    // An older station database may lack the table or the column.
    if (!dbx::TableExists(table) || !dbx::FieldExists(table, field))
        return;
    std::set<std::int32_t> known;
    for (const TLookupRow& r : list)
        known.insert(r.Key);
    auto rows = dbx::OpenRecordSet("SELECT DISTINCT " + field + " FROM " + table + " WHERE " + field + " IS NOT NULL");
    bool changed = false;
    for (std::int32_t r = 0; r < rows->GetRowCount(); ++r) {
        const std::int32_t port = rtl::VarToInt(rows->GetRowFieldByIndexOrName(r, rtl::Variant(0)));
        if (known.count(port))
            continue;
        dbx::ExecSQL("UPDATE " + table + " SET " + field + " = " + (withNone ? "-1" : "NULL") + " WHERE " + field +
                     " = " + std::to_string(port));
        changed = true;
    }
    if (!changed)
        return;
    for (const std::string& component : dm_.OpenedComponents())
        if (TConfigTable* t = dm_.Table(component); t && t->Active() && rtl::text::SameText(t->TableName, table) &&
                                                    t->State() == TDataSetState::dsBrowse)
            t->Refresh();
}

}  // namespace configurator
