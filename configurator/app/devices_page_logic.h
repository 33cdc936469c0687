// The devices page's rules without a display: how the modem group is laid
// out, the modem line list, the pylon's settings in their six fields, the
// checks of the power control channels, the reader tests' refusals and the
// vehicle reader's parameter and client-list stores.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configurator/app/config_lookups.h"
#include "platform/rtl/variant.h"

namespace configurator {

class TConfigTable;
class TDM;
class IPylonFrame;

// ModemType values.
enum : std::int32_t { kModemNone = 0, kModemStandard = 1, kModemNull = 3, kModemInternal = 4, kModemTapi = 5 };

struct TModemLayout {
    bool portAndSpeed = false;
    bool initLine = false;
    bool findModem = false;
    bool modemName = false;  // the label "Имя модема", the line list and "..."
    bool wideLineList = false;
    // With the office reached over the network the modem's properties are
    // replaced by networkText.
    bool properties = true;
    std::string networkText;
};
TModemLayout ModemLayout(std::int32_t modemType, bool networkOfficeLink);

// The modem line list: item texts and their values; selected is the item
// of the stored name.
struct TModemLineList {
    std::vector<std::string> items;
    std::vector<std::string> values;
    int selected = -1;
};
// lines: the names the platform lists (core::ModemLineNames()); a failure
// there is logged under APP as "Ошибка TAPI: " and the list keeps what it
// had. A stored name the platform does not list shows " (отсутствует)".
TModemLineList ModemLineList(const std::string& stored, const std::function<std::vector<std::string>()>& lines);

// "Модем найден на порту COM<n>  и скоростью <speed>" (port from 0).
std::string ModemFoundText(std::int32_t port, std::int32_t speed);

// "Найти модем": the detection (serial::TModem::Detect by default) and the
// answer the box shows (caption "Информация"); a modem found stores its
// port (from 0) and speed in the station row, posted.
struct TModemSearch {
    std::int32_t port = -1;
    std::int32_t speed = -1;
};
std::string FindModem(TDM& dm, const std::function<TModemSearch()>& detect = {});

// The pylon's two texts in their fields of the main devices row.
inline constexpr std::size_t kPylonPiece = 200;
inline constexpr const char* kPylonFieldsTooSmall =
    "ОШИБКА ПРОГРАММЫ: В БД недостаточно место для хранения данных. Обратитесь к разработчикам!";
struct TPylonFields {
    std::string unit[4];     // StellaParams, StellaParams2..4
    std::string control[2];  // StellaCtlParams1, StellaCtlParams2
};
// Raises rtl::Exception(kPylonFieldsTooSmall) for a unit text over 800 or
// a control text over 400 characters (counted as the database stores
// them, in 1251); a piece never splits a character.
TPylonFields SplitPylonParams(const std::string& unit, const std::string& control);
void JoinPylonParams(const TPylonFields& fields, std::string& unit, std::string& control);

// The pylon frame on the main devices row (tblMainDevices).
class TPylonSettings {
public:
    TPylonSettings(TDM& dm, IPylonFrame& frame);
    // The callbacks, the products and the stored texts into the frame.
    void Load();
    // Not in view-only mode: the frame's texts into the row, posted; the
    // message above raises and the row is left as stored.
    void Save();
    // The port callback's answer: COM number as digits, a switch's IP
    // address, or empty.
    std::string PortText();

private:
    TDM& dm_;
    IPylonFrame& frame_;
};

// A refused power control channel: its message and row ID.
struct TPowerChannelFailure {
    std::string message;
    std::int32_t id = 0;
};
// The checks of RestartDeviceChannels against each other and the valve
// control unit, over the process's database adapter.
std::optional<TPowerChannelFailure> CheckPowerChannels();
// The message for the first field a power control channel needs that value
// leaves empty, or empty when it has them all.
std::string PowerChannelGap(const std::function<rtl::Variant(const char* field)>& value);
// The channel's row refused before it is stored when a field is empty: the
// workstation could start none of the channels with it in the database.
void RefuseIncompletePowerChannel(TConfigTable& t);

// The channel lists' items, stored as their position: "Выделенный", the
// three С3 channels (Cyrillic С), then "C4 - 4" ... "C4 - 19" (Latin C).
const std::vector<std::string>& ChannelNames();
// A port value as the port lists show it; empty for null or unknown.
std::string PortName(TDM& dm, const std::optional<std::int32_t>& port);

// The reader tests' refusals, or empty when the test may run. A port set
// to none (kNoPort) is no port.
std::string BarcodeTestRefusal(bool portSet, bool channelSet);
std::string MagneticTestRefusal(const std::string& portText, const std::string& channelText, bool typeSet);

// "Клиенты..." is shown for "Для всех, кроме клиентов из списка" only. The
// vehicle reader's two stores are dictionary_pages_logic's
// RunVidDriverSetup and StoreVidQsClients.
inline bool VidClientsButtonShown(std::int32_t vidQsType) { return vidQsType == 1; }

// ---- The device field groups ----

// How a device field is edited: a driver list (its values), a port list
// (all ports, with a none entry, or the COM ports alone), the channel
// list, a plain list stored as the position, or a text.
enum class TDeviceFieldKind { Drivers, Ports, PortsWithNone, SerialPorts, Channel, Positions, Text };
struct TDeviceField {
    const char* field;
    const char* label;
    TDeviceFieldKind kind;
    const char* list = nullptr;           // Drivers: the data module's list
    std::vector<const char*> items = {};  // Positions: the items
};
struct TDeviceGroup {
    const char* name;     // the group's key, as the sheets pick them
    const char* caption;  // as the group box shows it
    bool configRow = false;  // in the station configuration (RudCfg), not Devices
    bool hidden = false;
    std::vector<TDeviceField> fields;
};
// Every device group of the page, by key: "ecr", "bcr", "alcoEcr",
// "billAcceptor", "cdsp", "mcr", "ccd", "vid", "qr".
const std::vector<TDeviceGroup>& DeviceGroups();
const TDeviceGroup* FindDeviceGroup(const std::string& name);
// The groups of a sheet, in their order: "Основные устройства" (the modem
// group is built on its own after the cash register), "Дополнительные
// устройства", and the groups of another workstation's row.
const std::vector<std::string>& MainSheetGroups();
const std::vector<std::string>& AuxSheetGroups();
const std::vector<std::string>& WorkstationSheetGroups();
// What a field's list offers: text and stored value; the ports' none
// entry stores kNoPort. Empty for a text field.
inline constexpr std::int32_t kNoPort = -1;
struct TDeviceChoice {
    std::string text;
    std::optional<std::int32_t> value;
};
std::vector<TDeviceChoice> DeviceFieldChoices(TDM& dm, const TDeviceField& field);
// The choice of a stored value; -1 for none that matches (a null shows the
// none entry when there is one).
int DeviceChoiceIndex(const std::vector<TDeviceChoice>& choices, const std::optional<std::int32_t>& stored);

// "Доп. рабочие места": the workstations other than the main one and the
// warehouse, shown with their type's mark.
std::vector<TLookupRow> AuxWorkstations();
// Moves the workstations' devices table onto the row of wsid; false when
// the workstation has none.
bool LocateWorkstationDevices(TDM& dm, std::int32_t wsid);

// The switches' IP actions: "Установить IP-адрес..." needs an open table
// whose current row has an address; a read address is offered for the
// current row only when it has a channel number.
bool WriteIpEnabled(TDM& dm);
bool ReadIpStorable(TDM& dm);

}  // namespace configurator
