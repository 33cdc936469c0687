// Level meter emulator; see level_meter_emulator.h.
#include "devices/station/tanks/level_meter_emulator.h"

#include <atomic>

#include "core/channels/com_port.h"

namespace devices {

const char* const kEmuModeOff = "выключен";
const char* const kEmuModeStable = "стабилен";
const char* const kEmuModeOutflow = "отпуск";
const char* const kEmuModeInflow = "прием";

namespace {

TLevelMeterEmulatorData* gShared = nullptr;
TLevelMeterEmulatorData::WindowFactory gFactory;
std::atomic<std::int32_t> gSequence{0};

const char* const kValueFields[] = {"Level", "Temperature", "WaterLevel", "Density"};

}  // namespace

TLevelMeterEmulatorData::TLevelMeterEmulatorData()
{
    Define(sd_, false);
    Define(displaySd_, true);
    sd_.Open();
    displaySd_.Open();
    displaySd_.AfterPost = [this](db::TDataSet&) { DisplayPosted(); };
}

TLevelMeterEmulatorData::~TLevelMeterEmulatorData()
{
    displaySd_.AfterPost = nullptr;
}

void TLevelMeterEmulatorData::Define(data::TMemTable& table, bool display)
{
    db::TField& key = table.AddField("TankNo", db::TFieldType::ftInteger);
    table.AddField("Mode", db::TFieldType::ftString, 20);
    table.AddField("Level", db::TFieldType::ftFloat);
    if (display) table.AddField("Volume", db::TFieldType::ftFloat);
    table.AddField("WaterLevel", db::TFieldType::ftFloat);
    table.AddField("Temperature", db::TFieldType::ftFloat);
    table.AddField("Density", db::TFieldType::ftFloat);
    if (!display) return;
    key.SetDisplayLabel("№ рез.");
    table.FieldByName("Mode").SetDisplayLabel("Режим");
    table.FieldByName("Level").SetDisplayLabel("Уровень");
    table.FieldByName("Level").DisplayFormat = "0.##";
    table.FieldByName("Volume").SetDisplayLabel("Объем");
    table.FieldByName("Volume").DisplayFormat = "0.##";
    table.FieldByName("WaterLevel").SetDisplayLabel("Вода");
    table.FieldByName("Temperature").SetDisplayLabel("Температура");
    table.FieldByName("Density").SetDisplayLabel("Плотность");
}

TLevelMeterEmulatorData* TLevelMeterEmulatorData::Shared()
{
    return gShared;
}

TLevelMeterEmulatorData& TLevelMeterEmulatorData::OpenShared()
{
    if (gShared) {
        gShared->sd_.EmptyTable();
        gShared->displaySd_.EmptyTable();
        return *gShared;
    }
    gShared = new TLevelMeterEmulatorData;
    if (gFactory) gFactory(*gShared);
    return *gShared;
}

void TLevelMeterEmulatorData::CloseShared()
{
    TLevelMeterEmulatorData* shared = gShared;
    if (!shared) return;
    gShared = nullptr;
    shared->mayClose_ = true;
    if (shared->Closing) shared->Closing();
    delete shared;
}

void TLevelMeterEmulatorData::SetWindowFactory(WindowFactory factory)
{
    gFactory = std::move(factory);
}

bool TLevelMeterEmulatorData::Locate(std::int32_t tankNo)
{
    sd_.First();
    while (!sd_.Eof()) {
        if (sd_.FieldByName("TankNo").AsInteger() == tankNo) return true;
        sd_.Next();
    }
    return false;
}

std::int32_t TLevelMeterEmulatorData::FindRow(std::int32_t channel, std::int32_t sequence)
{
    const std::int32_t key = channel * 256 + sequence;
    if (!Locate(key)) {
        sd_.Append();
        sd_.FieldByName("TankNo").SetAsInteger(key);
        sd_.FieldByName("Mode").SetAsString(kEmuModeOutflow);
        sd_.FieldByName("Level").SetAsFloat(1000);
        sd_.FieldByName("Temperature").SetAsFloat(20);
        sd_.FieldByName("WaterLevel").SetAsFloat(0);
        sd_.FieldByName("Density").SetAsFloat(0.75);
        sd_.Post();
        Locate(key);
    }
    return sd_.RecNo();
}

std::uint8_t TLevelMeterEmulatorData::GetFlags(std::int32_t channel, std::int32_t sequence)
{
    if (!sd_.Active()) return 0;
    FindRow(channel, sequence);
    if (sd_.FieldByName("Mode").AsString() == kEmuModeOff) return 0;
    std::uint8_t flags = sd_.FieldByName("Level").IsNull() ? lmfAnswered : lmfAnswered | lmfLevel | lmfVolume;
    if (!sd_.FieldByName("Temperature").IsNull()) flags |= lmfTemperature;
    if (!sd_.FieldByName("WaterLevel").IsNull()) flags |= lmfWaterLevel;
    if (!sd_.FieldByName("Density").IsNull()) flags |= lmfDensity;
    return flags;
}

double TLevelMeterEmulatorData::GetValue(const TLevelMeterDriver& driver, std::int32_t channel,
                                         std::int32_t sequence, const std::string& field)
{
    if (!sd_.Active()) return -1;
    FindRow(channel, sequence);
    if (sd_.FieldByName("Mode").AsString() == kEmuModeOff || sd_.FieldByName(field).IsNull())
        driver.RaiseException(kLmErrNoSensor);
    return sd_.FieldByName(field).AsFloat();
}

void TLevelMeterEmulatorData::Tick(const std::function<double()>& random01)
{
    if (displaySd_.State() != db::TDataSetState::dsBrowse || sd_.State() != db::TDataSetState::dsBrowse) return;
    sd_.First();
    while (!sd_.Eof()) {
        const std::string mode = sd_.FieldByName("Mode").AsString();
        const double span = mode == kEmuModeInflow ? 30 : mode == kEmuModeOutflow ? 1 : 0;
        if (span > 0 && !sd_.FieldByName("Level").IsNull()) {
            sd_.Edit();
            sd_.FieldByName("Level").SetAsFloat(sd_.FieldByName("Level").AsFloat() + (random01() * 2 - 1) * span);
            sd_.Post();
        }
        sd_.Next();
    }
    Mirror();
    if (Changed) Changed();
}

void TLevelMeterEmulatorData::CopyRow(data::TMemTable& from, data::TMemTable& to)
{
    for (const char* name : {"TankNo", "Mode"}) {
        if (from.FieldByName(name).IsNull()) to.FieldByName(name).Clear();
        else to.FieldByName(name).SetAsString(from.FieldByName(name).AsString());
    }
    for (const char* name : kValueFields) {
        if (from.FieldByName(name).IsNull()) to.FieldByName(name).Clear();
        else to.FieldByName(name).SetAsFloat(from.FieldByName(name).AsFloat());
    }
}

void TLevelMeterEmulatorData::Mirror()
{
    displayEnabled_ = false;
    displaySd_.DisableControls();
    const bool rebuild = sd_.RecordCount() != displaySd_.RecordCount() && sd_.RecordCount() > 0;
    std::int32_t current = displaySd_.RecordCount() > 0 ? displaySd_.FieldByName("TankNo").AsInteger() : -1;
    if (rebuild) displaySd_.EmptyTable();
    sd_.First();
    displaySd_.First();
    while (!sd_.Eof()) {
        if (rebuild) displaySd_.Append();
        else displaySd_.Edit();
        CopyRow(sd_, displaySd_);
        if (sd_.FieldByName("Level").IsNull()) displaySd_.FieldByName("Volume").Clear();
        else displaySd_.FieldByName("Volume").SetAsFloat(sd_.FieldByName("Level").AsFloat() * 5);
        displaySd_.Post();
        sd_.Next();
        if (!rebuild) displaySd_.Next();
    }
    displaySd_.First();
    while (current >= 0 && !displaySd_.Eof() && displaySd_.FieldByName("TankNo").AsInteger() != current)
        displaySd_.Next();
    if (displaySd_.Eof()) displaySd_.First();
    displaySd_.EnableControls();
    displayEnabled_ = true;
}

void TLevelMeterEmulatorData::DisplayPosted()
{
    if (!displayEnabled_) return;
    const std::int32_t key = displaySd_.FieldByName("TankNo").AsInteger();
    if (!Locate(key)) return;
    sd_.Edit();
    CopyRow(displaySd_, sd_);
    sd_.Post();
    // The volume column follows the level at once.
    displayEnabled_ = false;
    displaySd_.Edit();
    if (displaySd_.FieldByName("Level").IsNull()) displaySd_.FieldByName("Volume").Clear();
    else displaySd_.FieldByName("Volume").SetAsFloat(displaySd_.FieldByName("Level").AsFloat() * 5);
    displaySd_.Post();
    displayEnabled_ = true;
    if (Changed) Changed();
}

void TLevelMeterEmulatorData::SetCurrentMode(const std::string& mode)
{
    if (displaySd_.RecordCount() == 0) return;
    displaySd_.Edit();
    displaySd_.FieldByName("Mode").SetAsString(mode);
    displaySd_.Post();
}

void TLevelMeterEmulatorData::EditCurrent(const std::string& field, const std::string& text)
{
    if (displaySd_.RecordCount() == 0) return;
    displaySd_.Edit();
    if (text.empty()) displaySd_.FieldByName(field).Clear();
    else displaySd_.FieldByName(field).SetAsString(text);
    displaySd_.Post();
}

TStrEmuDriver::TStrEmuDriver(std::unique_ptr<core::TComPort> port, std::string params)
    : TLevelMeterDriver(std::move(port), std::move(params)), sequence_(++gSequence)
{
    TLevelMeterEmulatorData::OpenShared();
}

TStrEmuDriver::~TStrEmuDriver()
{
    TLevelMeterEmulatorData::CloseShared();
}

void TStrEmuDriver::Close()
{
    opened_ = false;
    TLevelMeterEmulatorData::CloseShared();
}

void TStrEmuDriver::ReadChannel(std::int32_t channel, LmChannelData& data)
{
    TLevelMeterEmulatorData* window = TLevelMeterEmulatorData::Shared();
    if (!window) return;
    data.Flags = window->GetFlags(channel, sequence_);
    if (data.Flags & lmfLevel) {
        data.Level = float(window->GetValue(*this, channel, sequence_, "Level"));
        data.Volume = data.Level * 5;
    }
    if (data.Flags & lmfDensity) data.Density = float(window->GetValue(*this, channel, sequence_, "Density"));
    if (data.Flags & lmfWaterLevel) data.WaterLevel = float(window->GetValue(*this, channel, sequence_, "WaterLevel"));
    if (data.Flags & lmfTemperature)
        data.Temperature = float(window->GetValue(*this, channel, sequence_, "Temperature"));
}

}  // namespace devices
