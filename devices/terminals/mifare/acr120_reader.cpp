// The ACR120 reader over its maker's library; see the header.
#include "devices/terminals/mifare/acr120_reader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "core/base/runtime/log.h"
#include "core/drivers/parameters_string.h"
#include "devices/serial/param_string.h"

namespace terminals {

namespace {

const core::TLogStream& AcrLog()
{
    static const core::TLogStream log("ACR120", true);
    return log;
}

void Log(const std::string& line) { AcrLog().Log(core::kLogLevelFullLog, line); }

std::string Hex(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
}

std::string UidText(std::uint32_t uid)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.8X", uid);
    return text;
}

std::uint32_t SerialUid(const std::uint8_t* serial)
{
    return std::uint32_t(serial[0]) << 24 | std::uint32_t(serial[1]) << 16 | std::uint32_t(serial[2]) << 8 |
           std::uint32_t(serial[3]);
}

struct TShared {
    std::mutex lock;
    std::string name = NR_ACR120_LIBRARY;
    std::unique_ptr<TAcr120Library> library;
};

TShared& Shared()
{
    static TShared shared;
    return shared;
}

// The reader's own refusals carry their text as it stands.
[[noreturn]] void Refuse(const std::string& text) { throw ECardError(kCardErrGeneric, text); }

int SpeedIndex(std::int32_t speed)
{
    const auto& speeds = Acr120Speeds();
    const auto it = std::find(speeds.begin(), speeds.end(), speed);
    return it == speeds.end() ? -1 : static_cast<int>(it - speeds.begin());
}

}  // namespace

// ---- Library ----

TAcr120Library::~TAcr120Library()
{
    if (module_) ::dlclose(module_);
}

bool TAcr120Library::Load(const std::string& nameOrPath)
{
    if (module_) return true;
    void* module = ::dlopen(nameOrPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return false;
    bool all = true;
    const auto bind = [&](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(::dlsym(module, name));
        all = all && entry != nullptr;
    };
    bind(Open, "ACR120_Open");
    bind(Close, "ACR120_Close");
    bind(Reset, "ACR120_Reset");
    bind(Power, "ACR120_Power");
    bind(Select, "ACR120_Select");
    bind(MultiTagSelect, "ACR120_MultiTagSelect");
    bind(ListTag, "ACR120_ListTag");
    bind(Login, "ACR120_Login");
    bind(Read, "ACR120_Read");
    bind(Write, "ACR120_Write");
    bind(WriteEEPROM, "ACR120_WriteEEPROM");
    if (!all) {
        ::dlclose(module);
        Open = nullptr, Close = nullptr, Reset = nullptr, Power = nullptr, Select = nullptr;
        MultiTagSelect = nullptr, ListTag = nullptr, Login = nullptr, Read = nullptr, Write = nullptr;
        WriteEEPROM = nullptr;
        return false;
    }
    module_ = module;
    return true;
}

TAcr120Library* SharedAcr120Library()
{
    TShared& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.library) {
        auto library = std::make_unique<TAcr120Library>();
        if (!library->Load(s.name)) return nullptr;
        s.library = std::move(library);
    }
    return s.library.get();
}

void SetAcr120LibraryName(std::string name)
{
    TShared& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    s.name = std::move(name);
}

// ---- Errors ----

std::string EAcr120Error::CodeText(std::int32_t code)
{
    switch (code) {
        case -1:
            return "Не найдена библиотека ACR120.DLL";
        case -1000:
            return "Внутренняя ошибка драйвера";
        case -2000:
            return "Неправильный порт";
        case -2010:
            return "Порт занят";
        case -2020:
            return "Неправильный хэндл";
        case -2030:
            return "Неправильный параметр";
        case -3000:
            return "Нет карты в пределах действия считывателя или карта не выбрана";
        case -3010:
            return "Ошибка считывания после операции";
        case -3020:
            return "Нет блока значения";
        case -3030:
            return "Операция завершена неудачно";
        case -3040:
            return "Неизвестная ошибка";
        case -4010:
            return "Неправильный формат сохраненного ключа";
        case -4020:
            return "Ошибка считывания после записи";
        case -4030:
            return "Попытка уменьшения счетчика на некорректное значение";
        default:
            return "Неизвестный код ошибки";
    }
}

std::string EAcr120Error::ReaderErrorText(std::int32_t code)
{
    return "Ошибка " + std::to_string(code) + " считывателя карт ACR120: " + CodeText(code);
}

const std::vector<std::int32_t>& Acr120Speeds()
{
    static const std::vector<std::int32_t> speeds{9600, 19200, 38400, 57600};
    return speeds;
}

// ---- Reader ----

TAcr120MifareReader::TAcr120MifareReader(TAcr120Library* library) : library_(library) {}

TAcr120MifareReader::~TAcr120MifareReader()
{
    try {
        Close();
    } catch (...) {
        // A reader that fails to close is left as it is.
    }
}

TAcr120Library& TAcr120MifareReader::Library()
{
    if (!library_) library_ = SharedAcr120Library();
    if (!library_ || !library_->Loaded()) {
        library_ = nullptr;
        Fail(-1);
    }
    return *library_;
}

void TAcr120MifareReader::ForgetSelection()
{
    uid_ = 0;
    loginSector_ = -1;
    std::memset(loginKey_, 0, sizeof loginKey_);
}

void TAcr120MifareReader::Fail(std::int16_t rc)
{
    Log("Error, rc=" + std::to_string(rc));
    ForgetSelection();
    ECardReaderError::SignalReaderError<EAcr120Error>(rc);
}

std::int32_t TAcr120MifareReader::OpenReader(const std::string& parameters)
{
    const core::TParametersString params(parameters);
    TAcr120Library& lib = Library();
    const std::int32_t com = params.GetIntParam("com", 1);
    if (com < 1 || com > 7) Refuse("неправильный номер COM-порта: " + std::to_string(com));
    const std::int32_t baud = params.GetIntParam("baud", 9600);
    const bool probe = baud == -1;
    int index = probe ? 0 : SpeedIndex(baud);
    if (index < 0) Refuse("неправильная скорость обмена: " + std::to_string(baud));
    stationId_ = static_cast<std::uint8_t>(params.GetIntParam("sid", 1));
    const bool reset = params.HasParam("fr");
    if (IsOpen()) Close();
    Log("Open");
    for (;;) {
        const std::int16_t handle = lib.Open(static_cast<std::int16_t>(com - 1), static_cast<std::int16_t>(index));
        Check(handle);
        handle_ = handle;
        std::int16_t rc = 0;
        if (reset) {
            Log("Reset");
            rc = lib.Reset(handle_, stationId_);
        }
        if (rc >= 0) {
            Log("Power on");
            rc = lib.Power(handle_, stationId_, NR_ACR120_POWER_ON);
        }
        if (rc >= 0) return index;
        lib.Close(handle_);
        handle_ = -1;
        if (!probe || index >= 3) Fail(rc);
        ++index;
    }
}

void TAcr120MifareReader::Close()
{
    if (!IsOpen()) return;
    ForgetSelection();
    TAcr120Library& lib = *library_;
    const std::int16_t handle = handle_;
    handle_ = -1;
    Check(lib.Power(handle, stationId_, NR_ACR120_POWER_OFF));
    Check(lib.Close(handle));
}

void TAcr120MifareReader::GetInfo(bool& html, std::string& text)
{
    html = false;
    text = "ACR 120";
}

std::uint32_t TAcr120MifareReader::SelectCard(bool raiseIfNone, std::uint32_t wanted)
{
    TAcr120Library& lib = Library();
    if (!IsOpen()) Refuse("Доступ к устройству не открыт");
    ForgetSelection();
    std::int32_t flag = 0;
    std::uint8_t type = 0;
    std::uint8_t serial[NR_ACR120_SERIAL_MAX] = {};
    std::int16_t rc;
    if (wanted != 0) {
        Log("Multiselect " + Hex(wanted));
        const std::uint8_t w[4] = {static_cast<std::uint8_t>(wanted >> 24), static_cast<std::uint8_t>(wanted >> 16),
                                   static_cast<std::uint8_t>(wanted >> 8), static_cast<std::uint8_t>(wanted)};
        rc = lib.MultiTagSelect(handle_, stationId_, w, &flag, &type, serial);
    } else {
        Log("Select");
        rc = lib.Select(handle_, stationId_, &flag, &type, serial);
    }
    std::uint32_t uid = 0;
    if (rc == NR_ACR120_NO_CARD) {
        uid = 0;
    } else {
        Check(rc);
        uid = (flag != 0 && type != 2 && type != 3) ? 0 : SerialUid(serial);
    }
    if (raiseIfNone) {
        if (uid == 0) ECardError::Signal(kCardErrNotPresented);
        if (wanted != 0 && uid != wanted) ECardError::Signal(kCardErrWrongCard);
    }
    uid_ = uid;
    Log("Selected: " + Hex(uid));
    return uid;
}

std::uint32_t TAcr120MifareReader::RequestCard(bool raiseIfNone, std::uint32_t expectedUid)
{
    return SelectCard(raiseIfNone, expectedUid);
}

bool TAcr120MifareReader::IsCardPresent()
{
    const bool present = SelectCard(false, 0) != 0;
    ForgetSelection();
    return present;
}

void TAcr120MifareReader::ReleaseCard() { ForgetSelection(); }

std::vector<std::uint32_t> TAcr120MifareReader::ListTags()
{
    TAcr120Library& lib = Library();
    if (!IsOpen()) Refuse("Доступ к устройству не открыт");
    std::uint8_t count = 0;
    std::uint8_t types[NR_ACR120_LIST_MAX] = {};
    std::uint8_t lengths[NR_ACR120_LIST_MAX] = {};
    std::uint8_t serials[NR_ACR120_LIST_MAX * 4] = {};
    const std::int16_t rc = lib.ListTag(handle_, stationId_, &count, types, lengths, serials);
    std::vector<std::uint32_t> uids;
    if (rc == NR_ACR120_NO_CARD) return uids;
    Check(rc);
    // The library writes at most its table; a larger count is cut to it.
    count = std::min<std::uint8_t>(count, NR_ACR120_LIST_MAX);
    for (std::uint8_t i = 0; i < count; ++i) uids.push_back(SerialUid(serials + 4 * i));
    return uids;
}

std::string TAcr120MifareReader::CardUidText()
{
    const std::vector<std::uint32_t> uids = ListTags();
    return uids.size() == 1 ? UidText(uids[0]) : std::string();
}

void TAcr120MifareReader::ListCardUids(std::vector<std::string>& list)
{
    for (std::uint32_t uid : ListTags()) list.push_back(UidText(uid));
}

bool TAcr120MifareReader::Authenticate(std::uint8_t sector, const TMifareKey& key, bool quiet)
{
    TAcr120Library& lib = Library();
    std::uint8_t record[9] = {key.type};
    for (int i = 0; i < 6; ++i) record[1 + i] = static_cast<std::uint8_t>(key.key >> (8 * i));
    if (loginSector_ == sector && std::memcmp(record, loginKey_, sizeof record) == 0) return true;
    std::uint8_t type = 0;
    switch (key.type) {
        case 0:
            type = 2;
            break;
        case kMifareKeyA: {
            static const std::uint8_t transport[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
            type = std::memcmp(record + 1, transport, 8) == 0 ? 2 : 0;
            break;
        }
        case kMifareKeyB:
            type = 1;
            break;
        default:
            Refuse("invalid key type: " + std::to_string(key.type));
    }
    Log("Logging to " + std::to_string(sector) + ", kt=" + std::to_string(type));
    const std::int16_t rc = lib.Login(handle_, stationId_, sector, type, 0, record + 1);
    if (rc == NR_ACR120_OP_FAILED && quiet) {
        // Not remembered: a refused key must be asked of the reader again,
        // or a second attempt with it would pass without any login.
        loginSector_ = -1;
        std::memset(loginKey_, 0, sizeof loginKey_);
        return false;
    }
    Check(rc);
    loginSector_ = sector;
    std::memcpy(loginKey_, record, sizeof record);
    return true;
}

void TAcr120MifareReader::ReadBlock(std::uint8_t block, std::uint8_t data[16])
{
    TAcr120Library& lib = Library();
    if (loginSector_ < 0) Refuse("сектор не открыт");
    Log("Read block " + std::to_string(loginSector_) + ":" + std::to_string(block));
    Check(lib.Read(handle_, stationId_, static_cast<std::uint8_t>(loginSector_ * 4 + block), data));
    Log("ok");
}

void TAcr120MifareReader::WriteBlock(std::uint8_t block, const std::uint8_t data[16])
{
    TAcr120Library& lib = Library();
    if (loginSector_ < 0) Refuse("сектор не открыт");
    Log("Write block " + std::to_string(loginSector_) + ":" + std::to_string(block));
    const std::int16_t rc = lib.Write(handle_, stationId_, static_cast<std::uint8_t>(loginSector_ * 4 + block), data);
    if (rc == NR_ACR120_READ_AFTER && block == 3) {
        // A new trailer changes the sector's keys, so the card no longer
        // answers the read-back of the old login: select it again.
        Log("Write security block rc " + std::to_string(rc) + ", reselecting");
        SelectCard(true, uid_);
        return;
    }
    Check(rc);
    Log("ok");
}

std::int32_t TAcr120MifareReader::DetectAcr120Speed(const std::string& parameters, TAcr120Library* library)
{
    serial::TParametersString params(parameters);
    params.SetParam("baud", "-1");
    TAcr120MifareReader reader(library);
    const std::int32_t index = reader.OpenReader(params.Text);
    reader.Close();
    return Acr120Speeds()[static_cast<std::size_t>(index)];
}

void TAcr120MifareReader::SetAcr120Speed(const std::string& parameters, std::int32_t speed, TAcr120Library* library)
{
    const int index = SpeedIndex(speed);
    if (index < 0) Refuse("invalid baud rate");
    TAcr120MifareReader reader(library);
    reader.OpenReader(parameters);
    reader.Check(reader.Library().WriteEEPROM(reader.handle_, reader.stationId_, NR_ACR120_SPEED_REGISTER,
                                              static_cast<std::uint8_t>(index)));
    reader.Close();
}

}  // namespace terminals
