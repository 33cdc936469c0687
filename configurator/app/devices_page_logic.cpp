#include "configurator/app/devices_page_logic.h"

#include <stdexcept>

#include "configurator/app/card_readers_logic.h"
#include "configurator/app/config_dm.h"
#include "configurator/app/device_setup.h"
#include "configurator/app/lookup_fields.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "devices/serial/modem.h"
#include "devices/serial/vexa7_prog.h"
#include "platform/db/field.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace dbx = data::dbx;

namespace {

constexpr const char* kNetworkModemText =
    "Настройки модема недоступны,\r\nтак как выбрана связь с офисом по сети.";

// The text cut at n characters of 1251 (one byte a character there).
std::string Cut1251(const std::string& utf8, std::size_t from, std::size_t n)
{
    const std::string raw = rtl::codec::FromUtf8(utf8);
    if (from >= raw.size())
        return {};
    return rtl::codec::ToUtf8(raw.substr(from, n));
}

std::size_t Length1251(const std::string& utf8) { return rtl::codec::FromUtf8(utf8).size(); }

bool Null(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty(); }

std::int32_t Int(const rtl::Variant& v) { return Null(v) ? 0 : rtl::VarToInt(v); }

}  // namespace

TModemLayout ModemLayout(std::int32_t modemType, bool networkOfficeLink)
{
    TModemLayout l;
    switch (modemType) {
    case kModemNone:
        break;
    case kModemNull:
        l.initLine = l.portAndSpeed = true;
        break;
    case kModemTapi:
        l.initLine = l.modemName = l.wideLineList = true;
        break;
    default:
        l.initLine = l.portAndSpeed = l.findModem = true;
        break;
    }
    l.properties = !networkOfficeLink;
    if (networkOfficeLink)
        l.networkText = kNetworkModemText;
    return l;
}

TModemLineList ModemLineList(const std::string& stored, const std::function<std::vector<std::string>()>& lines)
{
    TModemLineList list;
    if (stored.empty()) {
        list.items.push_back("<нет>");
        list.values.push_back("");
    }
    try {
        if (lines)
            for (const std::string& name : lines()) {
                list.items.push_back(name);
                list.values.push_back(name);
            }
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Ошибка TAPI: ") + e.what());
    }
    for (std::size_t i = 0; i < list.values.size(); ++i)
        if (list.values[i] == stored) {
            list.selected = static_cast<int>(i);
            return list;
        }
    list.items.push_back(stored + " (отсутствует)");
    list.values.push_back(stored);
    list.selected = static_cast<int>(list.items.size() - 1);
    return list;
}

std::string ModemFoundText(std::int32_t port, std::int32_t speed)
{
    return "Модем найден на порту COM" + std::to_string(port + 1) + "  и скоростью " + std::to_string(speed);
}

std::string FindModem(TDM& dm, const std::function<TModemSearch()>& detect)
{
    TModemSearch found;
    if (detect) {
        found = detect();
    } else {
        serial::TModem modem;
        const serial::TModemFound f = modem.Detect();
        found = {f.ComNumber, f.BaudRate};
    }
    if (found.port < 0 || found.speed < 0)
        return "Модем не найден";
    if (TConfigTable* t = dm.Table("tblRudConfig"); t != nullptr && !dm.ViewOnly() && !t->IsEmpty()) {
        if (t->State() == db::TDataSetState::dsBrowse)
            t->Edit();
        t->FieldByName("ModemComPort").SetAsInteger(found.port);
        t->FieldByName("ModemTermSpeed").SetAsInteger(found.speed);
        t->Post();
    }
    return ModemFoundText(found.port, found.speed);
}

TPylonFields SplitPylonParams(const std::string& unit, const std::string& control)
{
    if (Length1251(unit) > 4 * kPylonPiece || Length1251(control) > 2 * kPylonPiece)
        throw rtl::Exception(kPylonFieldsTooSmall);
    TPylonFields f;
    for (std::size_t i = 0; i < 4; ++i)
        f.unit[i] = Cut1251(unit, i * kPylonPiece, kPylonPiece);
    for (std::size_t i = 0; i < 2; ++i)
        f.control[i] = Cut1251(control, i * kPylonPiece, kPylonPiece);
    return f;
}

void JoinPylonParams(const TPylonFields& fields, std::string& unit, std::string& control)
{
    unit = fields.unit[0] + fields.unit[1] + fields.unit[2] + fields.unit[3];
    control = fields.control[0] + fields.control[1];
}

// ---- Pylon ----

namespace {

const char* const kUnitFields[4] = {"StellaParams", "StellaParams2", "StellaParams3", "StellaParams4"};
const char* const kControlFields[2] = {"StellaCtlParams1", "StellaCtlParams2"};

TConfigTable& MainDevices(TDM& dm)
{
    TConfigTable* t = dm.Table("tblMainDevices");
    if (t == nullptr)
        throw rtl::Exception("Таблица устройств не открыта");
    return *t;
}

}  // namespace

TPylonSettings::TPylonSettings(TDM& dm, IPylonFrame& frame) : dm_(dm), frame_(frame) {}

std::string TPylonSettings::PortText()
{
    TConfigTable& t = MainDevices(dm_);
    if (t.State() != db::TDataSetState::dsBrowse && !dm_.ViewOnly())
        t.Post();
    const db::TField& port = t.FieldByName("StellaPort");
    if (port.IsNull())
        return {};
    const std::int32_t value = port.AsInteger();
    if (value >= 0x1000000 && value <= 0x1FFFFFF) {
        rtl::Variant ip;
        dbx::SelectValue(rtl::Format("select IpAddress from Vexa7Devices where ID = %d", {value}), ip);
        return Null(ip) ? std::string() : rtl::VarToStr(ip);
    }
    return std::to_string(value + 1);
}

void TPylonSettings::Load()
{
    frame_.PortText = [this] { return PortText(); };
    frame_.Channel = [this] {
        const db::TField& f = MainDevices(dm_).FieldByName("StellaChannel");
        return f.IsNull() ? 0 : f.AsInteger();
    };
    frame_.LoadFuels(dm_.LookupRows(kProductsList));
    TConfigTable& t = MainDevices(dm_);
    TPylonFields fields;
    for (int i = 0; i < 4; ++i)
        fields.unit[i] = t.FieldByName(kUnitFields[i]).AsString();
    for (int i = 0; i < 2; ++i)
        fields.control[i] = t.FieldByName(kControlFields[i]).AsString();
    std::string unit, control;
    JoinPylonParams(fields, unit, control);
    frame_.SetParams(unit, control);
}

void TPylonSettings::Save()
{
    if (dm_.ViewOnly())
        return;
    std::string unit, control;
    frame_.GetParams(unit, control);
    const TPylonFields fields = SplitPylonParams(unit, control);
    TConfigTable& t = MainDevices(dm_);
    t.Edit();
    for (int i = 0; i < 4; ++i)
        t.FieldByName(kUnitFields[i]).SetAsString(fields.unit[i]);
    for (int i = 0; i < 2; ++i)
        t.FieldByName(kControlFields[i]).SetAsString(fields.control[i]);
    t.Post();
}

// ---- Power control channels ----

std::string PowerChannelGap(const std::function<rtl::Variant(const char* field)>& value)
{
    static const std::pair<const char*, const char*> kEmpty[] = {
        {"DisplayName", "Не задано Наименование"},
        {"ComNumber", "Не задан COM-порт"},
        {"ChannelNumber", "Не задан COM-канал"},
        {"OutletNumber", "Не задан номер вывода УСО"},
        {"PowerOffDuration", "Не задано время отключения"},
    };
    for (const auto& [field, message] : kEmpty) {
        const rtl::Variant v = value(field);
        if (Null(v) || (std::string(field) == "DisplayName" && rtl::VarToStr(v).empty()))
            return message;
    }
    return {};
}

void RefuseIncompletePowerChannel(TConfigTable& t)
{
    const std::string gap = PowerChannelGap([&t](const char* field) { return t.FieldByName(field).Value(); });
    if (!gap.empty())
        core::ErrAbort(gap, "Ошибка");
}

std::optional<TPowerChannelFailure> CheckPowerChannels()
{
    {
        auto rs = dbx::OpenRecordSet(
            "select * from RestartDeviceChannels where (DisplayName is null) or (ComNumber is null) or "
            "(ChannelNumber is null) or (OutletNumber is null) or (PowerOffDuration is null)");
        if (rs->GetRowCount() > 0) {
            const std::int32_t id = Int(rs->GetRowFieldByIndexOrName(0, rtl::Variant(std::string("ID"))));
            const std::string gap = PowerChannelGap(
                [&rs](const char* field) { return rs->GetRowFieldByIndexOrName(0, rtl::Variant(std::string(field))); });
            if (!gap.empty())
                return TPowerChannelFailure{gap, id};
        }
    }
    auto cfg = dbx::OpenRecordSet(
        "select CCDType, CCDPort, CCDChannel, CCDLightSwitchChannel, CCDFireAlarm90Channel, CCDFireAlarm95Channel "
        "from afscfg");
    if (cfg->GetRowCount() == 0)
        return std::nullopt;
    auto at = [&](const char* f) { return cfg->GetRowFieldByIndexOrName(0, rtl::Variant(std::string(f))); };
    const rtl::Variant ccdPort = at("CCDPort"), ccdChannel = at("CCDChannel");
    if (Null(ccdPort) || Null(ccdChannel))
        return std::nullopt;
    const std::int32_t ccdType = Int(at("CCDType"));
    auto channels = dbx::OpenRecordSet(rtl::Format(
        "select ID, DriverType, OutletNumber from RestartDeviceChannels where ComNumber = %d and ChannelNumber = %d "
        "order by ID",
        {Int(ccdPort), Int(ccdChannel)}));
    auto tanks = dbx::OpenRecordSet("select TankNo, CCDChannel from tanks where CCDChannel is not null order by TankNo");
    for (std::int32_t r = 0, n = channels->GetRowCount(); r < n; ++r) {
        auto field = [&](const char* f) { return channels->GetRowFieldByIndexOrName(r, rtl::Variant(std::string(f))); };
        const std::int32_t id = Int(field("ID"));
        const rtl::Variant driver = field("DriverType");
        if (ccdType != 0 && (Null(driver) || Int(driver) != ccdType))
            return TPowerChannelFailure{"Тип канала не совпадает с типом УУЗК", id};
        const std::int32_t outlet = Int(field("OutletNumber"));
        for (std::int32_t t = 0, m = tanks->GetRowCount(); t < m; ++t)
            if (Int(tanks->GetRowFieldByIndexOrName(t, rtl::Variant(std::string("CCDChannel")))) == outlet)
                return TPowerChannelFailure{
                    "Данный вывод уже используется в качестве канала УУЗК резервуара № " +
                        std::to_string(Int(tanks->GetRowFieldByIndexOrName(t, rtl::Variant(std::string("TankNo"))))),
                    id};
        if (ccdType == 3) {
            static const std::pair<const char*, const char*> kOutlets[] = {
                {"CCDLightSwitchChannel", "Данный вывод уже используется в качестве канала управления освещением"},
                {"CCDFireAlarm90Channel",
                 "Данный вывод уже используется в качестве канала сигнализации заполнения резервуара на 90%"},
                {"CCDFireAlarm95Channel",
                 "Данный вывод уже используется в качестве канала сигнализации заполнения резервуара на 95%"},
            };
            for (const auto& [f, message] : kOutlets)
                if (!Null(at(f)) && Int(at(f)) == outlet)
                    return TPowerChannelFailure{message, id};
        }
    }
    return std::nullopt;
}

const std::vector<std::string>& ChannelNames() { return DeviceChannelNames(); }

std::string PortName(TDM& dm, const std::optional<std::int32_t>& port)
{
    if (!port)
        return {};
    for (const TLookupRow& r : dm.ComNames().ComNamesWithNone)
        if (r.Key == *port)
            return r.Name;
    return {};
}

std::string BarcodeTestRefusal(bool portSet, bool channelSet)
{
    if (!portSet)
        return "Не задан СОМ-порт";
    if (!channelSet)
        return "Не задан СОМ-канал";
    return {};
}

std::string MagneticTestRefusal(const std::string& portText, const std::string& channelText, bool typeSet)
{
    if (portText.empty())
        return "Не задан СОМ-порт";
    if (channelText.empty())
        return "Не задан СОМ-канал";
    if (!typeSet)
        return "Не задан тип считывателя";
    return {};
}

TDeviceSetup& DeviceSetup()
{
    static TDeviceSetup setup;
    return setup;
}

void SetDeviceSetup(TDeviceSetup setup) { DeviceSetup() = std::move(setup); }

void RegisterSwitchAddressProgramming()
{
    TDeviceSetup& setup = DeviceSetup();
    setup.ReadSwitchIpAddress = [](QWidget*, std::string& address) {
        address = serial::ReadVexa7IPAddress(true);
        return true;
    };
    setup.WriteSwitchIpAddress = [](QWidget*, const std::string& address) {
        serial::WriteVexa7IPAddress(address, true);
    };
}

}  // namespace configurator

// ---- The device field groups ----

namespace configurator {

namespace {

using K = TDeviceFieldKind;

TDeviceField Port(const char* field, K kind = K::Ports) { return {field, "COM-порт:", kind}; }
TDeviceField Channel(const char* field) { return {field, "COM-канал:", K::Channel}; }
TDeviceField Params(const char* field) { return {field, "Параметры:", K::Text}; }

}  // namespace

const std::vector<TDeviceGroup>& DeviceGroups()
{
    static const std::vector<TDeviceGroup> groups = {
        {"ecr",
         " Кассовый аппарат ",
         false,
         false,
         {{"EcrType", "Тип:", K::Drivers, "mtEcrDrivers"}, Port("EcrPort"), Channel("EcrChannel"), Params("EcrParams")}},
        {"bcr",
         " Считыватель штрих-кода ",
         false,
         false,
         {Port("SBCRPort", K::PortsWithNone), Channel("SBCRChannel"), Params("SBCRParams")}},
        {"alcoEcr",
         " Кассовый аппарат для алкоголя",
         false,
         true,
         {{"AlcoEcrType", "Тип:", K::Drivers, "mtEcrDrivers"},
          Port("AlcoEcrPort"),
          Channel("AlcoEcrChannel"),
          Params("AlcoEcrParams")}},
        {"billAcceptor",
         " Купюроприемник для ТСА ",
         false,
         false,
         {{"BillAcceptorType", "Тип:", K::Drivers, "mtBillAcceptorDrivers"},
          Port("BillAcceptorPort"),
          Channel("BillAcceptorChannel"),
          Params("BillAcceptorParams")}},
        {"cdsp",
         " Дисплей покупателя ",
         false,
         false,
         {{"CdspType", "Тип:", K::Positions, nullptr, {"<НЕТ>", "Datecs DPD-201", "Стандартный", "IBM", "Posiflex"}},
          Port("CDSPPort"),
          Channel("CdspChannel"),
          Params("CdspParams"),
          {"CDSPHelloLine1", "Строки приветствия", K::Text},
          {"CDSPHelloLine2", "", K::Text}}},
        {"mcr",
         " Считыватель магнитных карт ",
         false,
         false,
         {{"MCardReaderType", "Тип:", K::Positions, nullptr, {"< НЕТ >", "Стандартный для COM-порта", "KDE"}},
          Port("MCardReaderPort"),
          Channel("MCardReaderChannel"),
          Params("MCardReaderParams")}},
        {"ccd",
         "УУ запорными клапанами и внешними выходами",
         true,
         false,
         {{"CCDType", "Тип:", K::Positions, nullptr, {"<НЕТ>", "Гранит-К", "Гранит-2К", "Гранит-2Г", "К8-Р7"}},
          Port("CCDPort"),
          Channel("CCDChannel"),
          Params("CCDParams"),
          {"CCDLightSwitchChannel", "Канал управления освещением:", K::Text},
          {"CCDFireAlarm90Channel", "Канал сигнализации заполнения 90%:", K::Text},
          {"CCDFireAlarm95Channel", "Канал сигнализации заполнения 95%:", K::Text}}},
        {"vid",
         "Считыватель ИТС",
         false,
         false,
         {{"VidDrvType", "Тип:", K::Drivers, "mtVidDrivers"},
          {"VidQsType",
           "Запрос на подверждение запуска ТРК:",
           K::Positions,
           nullptr,
           {"Для всех клиентов", "Для всех, кроме клиентов из списка", "Без запроса"}}}},
        {"qr",
         "Дисплей QR-кодов",
         false,
         false,
         {{"QrDispType", "Тип:", K::Drivers, "mtQrDispDrivers"}, Port("QrDispPort"), Params("QrDispParams")}},
    };
    return groups;
}

const TDeviceGroup* FindDeviceGroup(const std::string& name)
{
    for (const TDeviceGroup& g : DeviceGroups())
        if (name == g.name)
            return &g;
    return nullptr;
}

const std::vector<std::string>& MainSheetGroups()
{
    static const std::vector<std::string> names{"ecr", "bcr", "alcoEcr", "billAcceptor"};
    return names;
}

const std::vector<std::string>& AuxSheetGroups()
{
    static const std::vector<std::string> names{"cdsp", "mcr", "ccd", "vid", "qr"};
    return names;
}

const std::vector<std::string>& WorkstationSheetGroups()
{
    static const std::vector<std::string> names{"ecr", "bcr", "mcr", "cdsp", "alcoEcr", "billAcceptor", "qr"};
    return names;
}

std::vector<TDeviceChoice> DeviceFieldChoices(TDM& dm, const TDeviceField& field)
{
    std::vector<TDeviceChoice> out;
    auto rows = [&](const std::vector<TLookupRow>& list) {
        for (const TLookupRow& r : list)
            out.push_back({r.Name, r.Key});
    };
    switch (field.kind) {
    case K::Drivers:
        if (const TLookupTable* t = dm.Lookup(field.list))
            rows(t->Rows);
        break;
    case K::Ports:
        rows(dm.ComNames().ComNames);
        break;
    case K::PortsWithNone:
        // The none entry stores -1, as the stations' rows and the front
        // program know it.
        rows(dm.ComNames().ComNamesWithNone);
        break;
    case K::SerialPorts:
        rows(dm.ComNames().ComNamesWithoutC7);
        break;
    case K::Channel:
        for (std::size_t i = 0; i < ChannelNames().size(); ++i)
            out.push_back({ChannelNames()[i], static_cast<std::int32_t>(i)});
        break;
    case K::Positions:
        for (std::size_t i = 0; i < field.items.size(); ++i)
            out.push_back({field.items[i], static_cast<std::int32_t>(i)});
        break;
    case K::Text:
        break;
    }
    return out;
}

int DeviceChoiceIndex(const std::vector<TDeviceChoice>& choices, const std::optional<std::int32_t>& stored)
{
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value == stored)
            return static_cast<int>(i);
    // A null port of a list with the none entry is shown as none.
    if (!stored && !choices.empty() && choices.front().value == kNoPort)
        return 0;
    return -1;
}

std::vector<TLookupRow> AuxWorkstations()
{
    // The warehouse (trade object type 2) keeps no devices of its own.
    std::vector<TLookupRow> list;
    auto rs = data::dbx::OpenRecordSet("select WSID, ComputerName, TradeObjType from Wkst where WSID <> 0 order by WSID");
    for (std::int32_t r = 0, n = rs->GetRowCount(); r < n; ++r) {
        auto at = [&](const char* f) { return rs->GetRowFieldByIndexOrName(r, rtl::Variant(std::string(f))); };
        const rtl::Variant type = at("TradeObjType");
        const std::int32_t t = type.IsNull() || type.IsEmpty() ? 0 : rtl::VarToInt(type);
        if (t == 2)
            continue;
        const rtl::Variant name = at("ComputerName");
        list.push_back({rtl::VarToInt(at("WSID")),
                        (name.IsNull() || name.IsEmpty() ? std::string() : rtl::VarToStr(name)) +
                            WorkstationTypeMark(t)});
    }
    return list;
}

bool LocateWorkstationDevices(TDM& dm, std::int32_t wsid)
{
    TConfigTable* t = dm.Table("tblAuxDevices");
    if (t == nullptr || !t->Active())
        return false;
    if (t->State() != db::TDataSetState::dsBrowse)
        t->Post();
    return t->Locate("WSID", rtl::Variant(wsid), {});
}

bool WriteIpEnabled(TDM& dm)
{
    TConfigTable* t = dm.Table("tblVexa7Devices");
    if (t == nullptr || !t->Active() || t->IsEmpty())
        return false;
    const db::TField* f = t->FindField("IpAddress");
    return f && !f->IsNull();
}

bool ReadIpStorable(TDM& dm)
{
    TConfigTable* t = dm.Table("tblVexa7Devices");
    if (t == nullptr || !t->Active() || t->IsEmpty())
        return false;
    const db::TField* f = t->FindField("ChannelNumber");
    return f && !f->IsNull();
}

}  // namespace configurator
