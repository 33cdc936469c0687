#include "configurator/app/stella_frame_logic.h"

#include <chrono>

#include "core/base/runtime/message_dialogs.h"
#include "core/channels/com_port.h"
#include "devices/serial/port_address.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace configurator {

namespace {

const char* const kCaptions[kStellaColumnCount] = {"UID",   "Адрес",        "Тип модуля", "Код НП",     "Топливо",
                                                   "ЭКТО", "Цена", "Корр. ярк. %", "Показывать", "Яр- кость"};

std::string Number(const std::optional<std::int32_t>& v) { return v ? std::to_string(*v) : std::string(); }

std::string Name(const std::vector<TLookupRow>& list, const std::optional<std::int32_t>& key)
{
    if (!key)
        return {};
    for (const TLookupRow& r : list)
        if (r.Key == *key)
            return r.Name;
    return {};
}

// A key by its name or its number; empty text is none.
std::optional<std::string> Lookup(const std::vector<TLookupRow>& list, const std::string& text,
                                  std::optional<std::int32_t>& out)
{
    const std::string t = rtl::text::Trim(text);
    if (t.empty()) {
        out.reset();
        return std::nullopt;
    }
    for (const TLookupRow& r : list)
        if (r.Name == t) {
            out = r.Key;
            return std::nullopt;
        }
    std::int32_t v = 0;
    if (rtl::TryStrToInt(t, v))
        for (const TLookupRow& r : list)
            if (r.Key == v) {
                out = v;
                return std::nullopt;
            }
    return "Нет значения \"" + t + "\" в списке";
}

std::optional<std::string> Integer(const std::string& text, std::optional<std::int32_t>& out, std::int32_t low,
                                   std::int32_t high)
{
    const std::string t = rtl::text::Trim(text);
    if (t.empty()) {
        out.reset();
        return std::nullopt;
    }
    std::int32_t v = 0;
    if (!rtl::TryStrToInt(t, v) || t.find_first_of("$xX") != std::string::npos)
        return "\"" + t + "\" не является целым числом";
    if (v < low || v > high)
        return rtl::Format("Значение должно быть от %d до %d: %s", {low, high, t});
    out = v;
    return std::nullopt;
}

[[noreturn]] void NotSet(std::size_t column)
{
    throw rtl::Exception(rtl::Format("Не задано значение параметра \"%s\"", {std::string(kCaptions[column])}));
}

std::tm Now()
{
    const std::time_t t = std::time(nullptr);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

}  // namespace

const char* StellaColumnCaption(std::size_t column) { return column < kStellaColumnCount ? kCaptions[column] : ""; }

const std::vector<TLookupRow>& StellaUnitTypes()
{
    static const std::vector<TLookupRow> list{{1, "Часы"}, {2, "Ценник"}};
    return list;
}

const std::vector<TLookupRow>& StellaHideTypes()
{
    static const std::vector<TLookupRow> list{{0, "Цену"}, {1, "Прочерки"}, {2, "Пусто"}};
    return list;
}

std::string StellaCell(const devices::TStellaUnitRow& row, std::size_t column, const std::vector<TLookupRow>& fuels)
{
    switch (column) {
    case scUID:
        return Number(row.uid);
    case scAddr:
        return Number(row.addr);
    case scUnitName:
        return Name(StellaUnitTypes(), row.unitType);
    case scFuelCode:
        return Number(row.fuelCode);
    case scFuelName:
        return Name(fuels, row.fuelCode);
    case scEkto:
        return row.ekto ? "1" : "0";
    case scFuelPrice:
        return row.fuelPrice ? rtl::CurrToStrF(rtl::Currency::FromRaw(*row.fuelPrice), rtl::FloatFormat::Fixed, 2)
                             : std::string();
    case scPDM:
        return Number(row.pdm);
    case scHideTypeName:
        return Name(StellaHideTypes(), row.hideType);
    case scBrightness:
        return Number(row.brightness);
    default:
        return {};
    }
}

std::optional<std::string> SetStellaCell(devices::TStellaUnitRow& row, std::size_t column, const std::string& text,
                                         const std::vector<TLookupRow>& fuels)
{
    devices::TStellaUnitRow r = row;
    std::optional<std::string> error;
    switch (column) {
    case scUID:
        error = Integer(text, r.uid, 0, 65535);
        break;
    case scAddr:
        error = Integer(text, r.addr, 0, 255);
        break;
    case scUnitName:
        error = Lookup(StellaUnitTypes(), text, r.unitType);
        break;
    case scFuelCode:
        error = Integer(text, r.fuelCode, 0, 2147483646);
        break;
    case scFuelName:
        error = Lookup(fuels, text, r.fuelCode);
        break;
    case scEkto: {
        const std::string t = rtl::text::Trim(text);
        const bool on = t == "1";
        if (!on && t != "0" && !t.empty())
            return "\"" + t + "\" не является логическим значением";
        r.ekto = r.flagE = on;
        // The state goes with it, so the texts read back as shown.
        if (on && !r.iconSectionType) {
            r.iconSectionType = 1;
            r.iconSectionState = 1;
        } else if (r.iconSectionType == 1) {
            r.iconSectionState = on ? 1 : 0;
        }
        break;
    }
    case scFuelPrice: {
        std::string t = rtl::text::Trim(text);
        if (t.empty()) {
            r.fuelPrice.reset();
            break;
        }
        rtl::Currency price;
        if (!rtl::TryStrToCurr(t, price)) {
            for (char& c : t)
                if (c == '.' || c == ',')
                    c = rtl::Format("%.1f", {0.5})[1];
            if (!rtl::TryStrToCurr(t, price))
                return "\"" + rtl::text::Trim(text) + "\" не является ценой";
        }
        if (price.Raw() < 0)
            return "Цена не может быть отрицательной";
        r.fuelPrice = price.Raw();
        break;
    }
    case scPDM:
        error = Integer(text, r.pdm, -128, 127);
        break;
    case scHideTypeName:
        error = Lookup(StellaHideTypes(), text, r.hideType);
        break;
    default:
        return "Поле только для чтения";
    }
    if (error)
        return error;
    row = r;
    return std::nullopt;
}

std::unique_ptr<core::TComPort> OpenStellaLine(const std::string& portText, std::int32_t channel)
{
    if (rtl::text::Trim(portText).empty())
        throw rtl::Exception(kStellaNoPort);
    std::unique_ptr<core::TComPort> port = serial::CreateComPort(portText, std::to_string(channel));
    port->SetBaudRate(9600);
    port->SetDataBits(8);
    port->SetParity(core::kParityNone);
    port->SetStopBits(core::kStopBitsOne);
    port->Open(port->ComNumber());
    // The multiplexer's channels need a moment after opening.
    if (channel > 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return port;
}

void TStellaFrameLogic::SetParams(const std::string& unitParams, const std::string& controlParams)
{
    loading_ = true;
    try {
        Rows = devices::ReadStellaUnitRows(unitParams, controlParams);
    } catch (...) {
        loading_ = false;
        throw;
    }
    loading_ = false;
}

void TStellaFrameLogic::GetParams(std::string& unitParams, std::string& controlParams) const
{
    devices::WriteStellaUnitRows(Rows, unitParams, controlParams);
}

std::unique_ptr<core::TComPort> TStellaFrameLogic::Open() const
{
    if (!PortText)
        throw rtl::Exception(kStellaNoPort);
    if (!Channel)
        throw rtl::Exception(kStellaNoChannel);
    const std::string port = PortText();
    return OpenStellaLine(port, Channel());
}

std::int32_t TStellaFrameLogic::Address(std::size_t row) const
{
    if (!Rows.at(row).addr)
        NotSet(scAddr);
    return *Rows[row].addr;
}

void TStellaFrameLogic::SetAddress(core::TComPort& port, std::size_t row)
{
    devices::TStellaUnitRow& r = Rows.at(row);
    if (!r.uid)
        NotSet(scUID);
    const std::int32_t address = Address(row);
    devices::TStellaConnection unit(port, devices::kStellaBroadcast, Timing);
    r.unitType = unit.SetAddress(*r.uid, address);
}

void TStellaFrameLogic::SetTime(core::TComPort& port, std::size_t row)
{
    const devices::TStellaUnitRow& r = Rows.at(row);
    const std::int32_t address = Address(row);
    if (!r.unitType)
        NotSet(scUnitName);
    if (*r.unitType != 1)
        return;
    const std::tm now = Clock ? Clock() : Now();
    devices::TStellaConnection unit(port, address, Timing);
    unit.SetTime(now.tm_hour, now.tm_min, now.tm_sec);
}

void TStellaFrameLogic::SetPrice(core::TComPort& port, std::size_t row)
{
    const devices::TStellaUnitRow& r = Rows.at(row);
    const std::int32_t address = Address(row);
    if (!r.unitType)
        NotSet(scUnitName);
    if (*r.unitType != 2)
        return;
    if (!r.fuelPrice)
        NotSet(scFuelPrice);
    devices::TStellaConnection unit(port, address, Timing);
    unit.SetPrice(devices::StellaSectionFlags(r), rtl::Currency::FromRaw(*r.fuelPrice));
}

void TStellaFrameLogic::ReadBrightness(core::TComPort& port, std::size_t row)
{
    devices::TStellaUnitRow& r = Rows.at(row);
    devices::TStellaConnection unit(port, Address(row), Timing);
    std::int32_t correction = 0, percent = 0;
    unit.Brightness(devices::kStellaBrightnessQuery, correction, percent);
    r.pdm = correction;
    r.brightness = percent;
}

void TStellaFrameLogic::SetBrightness(core::TComPort& port, std::size_t row)
{
    const devices::TStellaUnitRow& r = Rows.at(row);
    const std::int32_t address = Address(row);
    if (!r.pdm)
        NotSet(scPDM);
    devices::TStellaConnection unit(port, address, Timing);
    unit.Exchange(devices::kStellaBrightness, {static_cast<std::uint8_t>(*r.pdm)});
}

void TStellaFrameLogic::SetAllAddresses()
{
    if (Rows.empty())
        return;
    const std::unique_ptr<core::TComPort> port = Open();
    for (std::size_t i = 0; i < Rows.size(); ++i)
        SetAddress(*port, i);
}

void TStellaFrameLogic::RunOnRows(TStep step, const std::vector<std::size_t>& selected,
                                  std::optional<std::size_t> current)
{
    if (Rows.empty())
        return;
    const std::unique_ptr<core::TComPort> port = Open();
    if (selected.empty()) {
        if (current && *current < Rows.size())
            (this->*step)(*port, *current);
        return;
    }
    for (std::size_t row : selected) {
        if (row >= Rows.size())
            continue;
        try {
            (this->*step)(*port, row);
        } catch (const std::exception& e) {
            const std::string question = std::string(e.what()) + "\r\n" + kStellaContinueQuestion;
            const bool goOn = AskContinue ? AskContinue(question) : core::Confirm(question, "Подтвердите");
            if (!goOn)
                return;
        }
    }
}

void TStellaFrameLogic::RunOnAll(TStep step)
{
    if (Rows.empty())
        return;
    const std::unique_ptr<core::TComPort> port = Open();
    for (std::size_t i = 0; i < Rows.size(); ++i)
        (this->*step)(*port, i);
}

namespace {
std::atomic<bool> gShowUidRunning{false};
}

bool TStellaShowUid::Start(const std::string& portText, std::int32_t channel, const devices::TStellaTiming& timing,
                           std::int32_t periodMs)
{
    if (Running() || gShowUidRunning.exchange(true))
        return false;
    stop_ = false;
    attempts_ = 0;
    thread_ = std::thread([this, portText, channel, timing, periodMs] { Run(portText, channel, timing, periodMs); });
    return true;
}

void TStellaShowUid::Stop()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    gShowUidRunning = false;
}

void TStellaShowUid::Run(std::string portText, std::int32_t channel, devices::TStellaTiming timing,
                         std::int32_t periodMs)
{
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> last;
    while (!stop_) {
        if (!last || Clock::now() - *last > std::chrono::milliseconds(periodMs)) {
            last = Clock::now();
            try {
                const std::unique_ptr<core::TComPort> port = OpenStellaLine(portText, channel);
                devices::TStellaConnection line(*port, devices::kStellaBroadcast, timing);
                line.ShowUid();
                port->Close();
            } catch (const std::exception&) {
                // The next attempt tries again.
            }
            ++attempts_;
        }
        std::unique_lock<std::mutex> guard(lock_);
        wake_.wait_for(guard, std::chrono::milliseconds(10), [this] { return bool(stop_); });
    }
}

}  // namespace configurator
