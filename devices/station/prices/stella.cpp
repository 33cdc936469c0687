// The price sign's units, its line exchange and its request thread.
#include "devices/station/prices/stella.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "core/base/convert/byte_dump.h"
#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/main_thread_calls.h"
#include "core/base/time/hpdelay.h"
#include "core/base/time/monotime.h"
#include "core/channels/com_port.h"
#include "devices/serial/param_string.h"

namespace devices {
namespace {

constexpr const char* kLogTag = "STL";
constexpr std::int32_t kMaxGarbage = 258;
constexpr std::int32_t kAbortSliceMs = 30;

void LogLine(int level, const std::string& text)
{
    if (core::WillLog(level)) core::Log(level, kLogTag, text);
}

void Sleep(std::int64_t ms)
{
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

[[noreturn]] void Fail(std::int32_t code, std::string text)
{
    throw core::EDriverError(std::move(text), code);
}

// One byte within timeoutMs, the abort check called before every slice.
bool ReadByte(core::TComChannel& port, std::uint8_t& byte, std::int32_t timeoutMs,
              const std::function<void()>& checkAbort)
{
    const std::int64_t deadline = core::monotime::AfterMillis(timeoutMs);
    for (;;) {
        if (checkAbort) checkAbort();
        const std::int32_t left = core::monotime::MillisRemainsInt(deadline);
        if (left <= 0) return false;
        if (port.Read(&byte, 1, std::min(left, kAbortSliceMs)) == 1) return true;
    }
}

}  // namespace

std::uint8_t TStellaUnit::Attribute() const
{
    std::uint8_t a = 0;
    if ((e == 1 && iss == 1) || (fst == 2 && fss == 2)) a |= 0x01;
    if ((fst == 1 || fst == 2) && fss == 1) a |= 0x80;
    return a;
}

std::vector<TStellaUnitText> ReadStellaUnitTexts(const std::string& unitText, const std::string& controlText)
{
    std::string text = unitText;
    if (!unitText.empty() && !controlText.empty()) text += ";";
    text += controlText;
    const serial::TParametersString params(text);
    std::vector<TStellaUnitText> units;
    for (int n = 1;; ++n) {
        const std::string s = std::to_string(n);
        auto has = [&](const char* key) { return params.HasParam(key + s); };
        auto get = [&](const char* key) -> std::optional<std::int32_t> {
            const std::int32_t v = params.GetIntParam(key + s, kStellaUnset);
            if (v == kStellaUnset) return std::nullopt;
            return v;
        };
        // A unit is there when its tag, address or type has a number: the
        // writer keeps those, while a key without a number ("a2:x") and a
        // fuel of a unit that is no price unit are not written, so a unit
        // named only by them would be gone at the next read.
        if (!get("u") && !get("a") && !get("t")) break;
        TStellaUnitText u;
        u.tag = get("u");
        u.address = get("a");
        u.type = get("t");
        u.fuel = get("f");
        u.ht = get("ht");
        u.bc = get("bc");
        u.ist = get("ist");
        u.iss = get("iss");
        u.fst = get("fst");
        u.fss = get("fss");
        u.e = has("e");
        units.push_back(u);
    }
    return units;
}

void WriteStellaUnitTexts(const std::vector<TStellaUnitText>& units, std::string& unitText, std::string& controlText)
{
    unitText.clear();
    controlText.clear();
    auto put = [](std::string& out, const std::string& key) {
        if (!out.empty()) out += ";";
        out += key;
    };
    auto value = [&](std::string& out, const char* key, const std::optional<std::int32_t>& v, const std::string& n) {
        if (v) put(out, key + n + ":" + std::to_string(*v));
    };
    for (std::size_t i = 0; i < units.size(); ++i) {
        const TStellaUnitText& u = units[i];
        const std::string n = std::to_string(i + 1);
        value(unitText, "u", u.tag, n);
        value(unitText, "a", u.address, n);
        value(unitText, "t", u.type, n);
        if (u.type == 2) {
            value(unitText, "f", u.fuel, n);
            if (u.e) put(unitText, "e" + n);
        }
        value(controlText, "bc", u.bc, n);
        value(controlText, "ht", u.ht, n);
        value(unitText, "ist", u.ist, n);
        value(controlText, "iss", u.iss, n);
        value(unitText, "fst", u.fst, n);
        value(controlText, "fss", u.fss, n);
    }
}

std::vector<TStellaUnitRow> ReadStellaUnitRows(const std::string& unitText, const std::string& controlText)
{
    auto value = [](std::optional<std::int32_t> v) -> std::optional<std::int32_t> {
        if (v == -1) return std::nullopt;
        return v;
    };
    std::vector<TStellaUnitRow> rows;
    for (const TStellaUnitText& t : ReadStellaUnitTexts(unitText, controlText)) {
        TStellaUnitRow u;
        u.uid = value(t.tag);
        u.addr = value(t.address);
        u.unitType = value(t.type);
        u.fuelCode = value(t.fuel);
        u.hideType = value(t.ht);
        u.iconSectionType = value(t.ist);
        u.iconSectionState = value(t.iss);
        u.fuelSectionType = value(t.fst);
        u.fuelSectionState = value(t.fss);
        u.pdm = t.bc;
        u.flagE = t.e;
        if (u.flagE && !t.ist) {
            u.iconSectionType = 1;
            u.iconSectionState = 1;
        }
        u.ekto = u.flagE || (u.iconSectionType == 1 && u.iconSectionState == 1);
        rows.push_back(u);
    }
    return rows;
}

void WriteStellaUnitRows(const std::vector<TStellaUnitRow>& rows, std::string& unitText, std::string& controlText)
{
    std::vector<TStellaUnitText> texts;
    texts.reserve(rows.size());
    for (const TStellaUnitRow& u : rows) {
        TStellaUnitText t;
        t.tag = u.uid;
        t.address = u.addr;
        t.type = u.unitType;
        t.fuel = u.fuelCode;
        t.ht = u.hideType;
        t.bc = u.pdm;
        t.ist = u.iconSectionType;
        t.iss = u.iconSectionState;
        t.fst = u.fuelSectionType;
        t.fss = u.fuelSectionState;
        t.e = u.flagE;
        texts.push_back(t);
    }
    WriteStellaUnitTexts(texts, unitText, controlText);
}

std::uint8_t StellaSectionFlags(const TStellaUnitRow& row)
{
    const std::int32_t ist = row.iconSectionType.value_or(0), iss = row.iconSectionState.value_or(0);
    const std::int32_t fst = row.fuelSectionType.value_or(0), fss = row.fuelSectionState.value_or(0);
    std::uint8_t flags = 0;
    if ((ist == 1 && iss == 1) || (fst == 2 && fss == 2)) flags |= 0x01;
    if ((fst == 1 || fst == 2) && fss == 1) flags |= 0x80;
    return flags;
}

std::vector<TStellaUnit> ParseStellaUnits(const std::string& unitText, const std::string& controlText)
{
    std::vector<TStellaUnit> units;
    for (const TStellaUnitText& t : ReadStellaUnitTexts(unitText, controlText)) {
        TStellaUnit u;
        u.address = t.address.value_or(-1);
        u.type = t.type.value_or(-1);
        u.fuel = t.fuel.value_or(-1);
        if (u.address == -1 || u.type == -1 || (u.type == 2 && u.fuel < 0)) break;
        if (!(u.address >= 1 && u.type >= 1 && (u.type != 2 || u.fuel > 0))) continue;
        u.tag = t.tag.value_or(0);
        u.bc = t.bc.value_or(kStellaUnset);
        u.ht = t.ht.value_or(kStellaUnset);
        const std::int32_t ist = t.ist.value_or(-1);
        if (t.e) u.e = ist != -1 ? ist : 1;
        u.iss = t.iss.value_or(-1);
        u.fst = t.fst.value_or(-1);
        u.fss = t.fss.value_or(-1);
        units.push_back(u);
    }
    return units;
}

std::string StellaPriceText(rtl::Currency price, int decimals)
{
    std::int64_t div = 1;
    for (int i = 0; i < decimals; ++i) div *= 10;
    // Truncated to the currency decimals, as the sign expects.
    const std::int64_t scaled = price.Raw() * div / 10000;
    std::string s = std::to_string(scaled / div);
    if (decimals > 0) {
        std::string frac = std::to_string(scaled % div < 0 ? -(scaled % div) : scaled % div);
        frac.insert(0, static_cast<std::size_t>(decimals) - std::min<std::size_t>(frac.size(), decimals), '0');
        s += "." + frac;
    }
    const std::size_t width = decimals > 0 ? 5 : 4;
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    if (s.size() < 5) s.append(5 - s.size(), ' ');
    return s.substr(0, 5);
}

std::string StellaFillText(std::int32_t ht)
{
    const char c = ht == 1 ? '-' : '_';
    return std::string{c, c, ' ', c, c};
}

std::vector<std::uint8_t> StellaWireBytes(serial::TNirtFrame& frame)
{
    frame.SetCRC();
    const std::size_t n = static_cast<std::size_t>(frame.GetLength()) + 4;
    std::vector<std::uint8_t> bytes(frame.Buffer.begin(), frame.Buffer.begin() + static_cast<std::ptrdiff_t>(n));
    if (n % 2 == 1) bytes.push_back(bytes.back());
    return bytes;
}

void ParseBrightnessAnswer(const serial::TNirtFrame& answer, std::int32_t& mode, std::int32_t& percent)
{
    if (answer.GetCommand() != kStellaBrightnessAnswer || answer.GetDataLength() < 2) {
        const std::int32_t n = std::min<std::int32_t>(answer.GetLength() + 4, serial::kFrameBufferSize);
        Fail(core::kDrvErrCrc,
             "Неправильный отклик на команду 0x22: " + core::BytesToHex(answer.Buffer.data(), n, 2, true));
    }
    mode = answer.GetDataByteAt(0);
    percent = (answer.GetDataByteAt(1) * 100 + 127) / 255;
}

std::int32_t ParseSetAddressAnswer(const serial::TNirtFrame& answer)
{
    if (answer.GetDataLength() < 1) {
        const std::int32_t n = std::min<std::int32_t>(answer.GetLength() + 4, serial::kFrameBufferSize);
        Fail(core::kDrvErrBadData,
             "Неправильный отклик на команду 0x20: " + core::BytesToHex(answer.Buffer.data(), n, 2, true));
    }
    return answer.GetDataByteAt(0);
}

void ReceiveStellaAnswer(core::TComChannel& port, serial::TNirtFrame& answer, const TStellaTiming& timing,
                         const std::function<void()>& checkAbort)
{
    answer.Buffer.fill(0);
    answer.ReceivedCount = 0;
    for (int i = 0; i < 3; ++i) {
        if (!ReadByte(port, answer.Buffer[i], i == 0 ? timing.firstByteMs : timing.nextByteMs, checkAbort))
            Fail(core::kDrvErrNoAnswer, "Нет ответа от устройства");
        answer.ReceivedCount = i + 1;
    }
    if (answer.GetLength() == 0xFF)
        Fail(core::kDrvErrBadData, "Некорректная длина ответа: " + std::to_string(answer.GetLength()));
    if (answer.Buffer[0] != answer.SyncByte()) {
        std::vector<std::uint8_t> seen(answer.Buffer.begin(), answer.Buffer.begin() + 3);
        std::uint8_t b = 0;
        while (static_cast<std::int32_t>(seen.size()) < kMaxGarbage && ReadByte(port, b, timing.nextByteMs, checkAbort))
            seen.push_back(b);
        Fail(core::kDrvErrBadData, rtl::Format("Приняты некорректные данные: %s",
                                               {core::BytesToHex(seen.data(), static_cast<std::int32_t>(seen.size()), 2,
                                                                 true)}));
    }
    if (answer.GetLength() > serial::kMaxFrameLength)
        Fail(core::kDrvErrBadData, "Некорректная длина ответа: " + std::to_string(answer.GetLength()));
    const std::int32_t total = answer.GetLength() + 4;
    for (std::int32_t i = 3; i < total; ++i) {
        if (!ReadByte(port, answer.Buffer[i], timing.nextByteMs, checkAbort))
            Fail(core::kDrvErrNoAnswer, "Нет ответа от устройства");
        answer.ReceivedCount = i + 1;
    }
    if (!answer.Valid()) Fail(core::kDrvErrCrc, "Ошибка CRC");
}

// ---- Connection ----

void TStellaConnection::ExchangeOnce(bool answer)
{
    const std::int64_t since = core::monotime::Millis() - lastExchange_;
    if (lastExchange_ != 0 && since < timing_.gapMs) Sleep(timing_.gapMs - since);
    struct Stamp {
        std::int64_t& at;
        ~Stamp() { at = core::monotime::Millis(); }
    } stamp{lastExchange_};
    core::TComPort& port = port_;
    port.AcquireAccess(false);
    struct Release {
        core::TComPort& p;
        ~Release() { p.ReleaseAccess(); }
    } release{port};
    const bool driveRts = !port.AutoRS485();
    if (driveRts) {
        port.SetRTS();
        core::hpdelay::DelayMicros(1500);
    }
    try {
        const std::vector<std::uint8_t> bytes = StellaWireBytes(request_);
        port.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()), -1);
        if (core::WillLog(3))
            LogLine(3, ">> " + core::BytesToHex(bytes.data(), static_cast<std::int32_t>(bytes.size()), 2, true));
        if (port.GetHasMirror()) {
            // Every byte sent comes back, the repeated CRC byte too: read
            // them all so none is taken for the answer.
            std::vector<std::uint8_t> echo(bytes.size());
            std::size_t got = 0;
            std::uint8_t b = 0;
            while (got < echo.size() && ReadByte(port, b, timing_.echoMs, nullptr)) echo[got++] = b;
            if (got < echo.size()) Fail(serial::kFrameErrNoEcho, "ошибка чтения зеркала");
            if (echo != bytes) {
                port.ClrRTS();
                Sleep(100);
                port.PurgeComm();
                Fail(core::kDrvErrCollision, "несовпадение зеркала (коллизия на линии)");
            }
        } else if (driveRts) {
            core::hpdelay::DelayMicros(port.CalcTransmitTime(static_cast<std::int32_t>(bytes.size())));
        }
    } catch (...) {
        if (driveRts) {
            port.ClrRTS();
            core::hpdelay::DelayMicros(3000);
        }
        throw;
    }
    if (driveRts) {
        port.ClrRTS();
        core::hpdelay::DelayMicros(3000);
    }
    if (!answer) return;
    ReceiveStellaAnswer(port, answer_, timing_, CheckAbort);
    if (core::WillLog(3)) LogLine(3, "<< " + core::BytesToHex(answer_.Buffer.data(), answer_.GetLength() + 4, 2, true));
}

void TStellaConnection::Prepare(std::uint8_t address, std::uint8_t command, const std::vector<std::uint8_t>& data)
{
    request_.Buffer.fill(0);
    request_.InitFrame();
    request_.SetAddress(address);
    request_.SetCommand(command);
    request_.SetDataLength(static_cast<std::int32_t>(data.size()));
    for (std::size_t i = 0; i < data.size(); ++i) request_.SetDataByteAt(static_cast<std::int32_t>(i), data[i]);
}

const TMyFrame& TStellaConnection::Exchange(std::uint8_t command, const std::vector<std::uint8_t>& data)
{
    Prepare(static_cast<std::uint8_t>(address_), command, data);
    return Repeat();
}

void TStellaConnection::SetPrice(std::uint8_t sectionFlags, rtl::Currency price)
{
    std::vector<std::uint8_t> data{sectionFlags};
    for (char c : StellaPriceText(price, core::ucy::CurrencyDecimals())) data.push_back(static_cast<std::uint8_t>(c));
    Exchange(kStellaShowPrice, data);
}

void TStellaConnection::SetTime(std::int32_t hours, std::int32_t minutes, std::int32_t seconds)
{
    Exchange(kStellaSetClock,
             {static_cast<std::uint8_t>(hours), static_cast<std::uint8_t>(minutes), static_cast<std::uint8_t>(seconds)});
}

void TStellaConnection::ShowUid()
{
    Prepare(kStellaBroadcast, kStellaShowUid, {});
    for (int i = 0; i < 5; ++i) {
        if (i > 0) Sleep(timing_.showUidPauseMs);
        ExchangeOnce(false);
    }
}

std::int32_t TStellaConnection::SetAddress(std::int32_t uid, std::int32_t newAddress)
{
    Prepare(kStellaBroadcast, kStellaSetAddress,
            {static_cast<std::uint8_t>((uid >> 8) & 0xFF), static_cast<std::uint8_t>(uid & 0xFF),
             static_cast<std::uint8_t>(newAddress)});
    return ParseSetAddressAnswer(Repeat());
}

void TStellaConnection::Brightness(std::uint8_t value, std::int32_t& correction, std::int32_t& percent)
{
    std::int32_t mode = 0;
    ParseBrightnessAnswer(Exchange(kStellaBrightness, {value}), mode, percent);
    correction = static_cast<std::int8_t>(static_cast<std::uint8_t>(mode));
}

const TMyFrame& TStellaConnection::Repeat()
{
    failedAttempts_ = 0;
    for (int attempt = 1;; ++attempt) {
        try {
            ExchangeOnce();
            return answer_;
        } catch (const core::EDriverError& e) {
            ++failedAttempts_;
            LogLine(core::kLogLevelLog, e.what());
            if (attempt >= 4) throw;
            Sleep(timing_.retryPauseMs);
        }
    }
}

// ---- Thread ----

TStellaThread::TStellaThread(std::unique_ptr<core::TComPort> port, const std::string& unitText,
                             const std::string& controlText, TStellaTiming timing)
    : timing_(timing), port_(std::move(port)), units_(ParseStellaUnits(unitText, controlText))
{
    for (const TStellaUnit& u : units_) {
        auto c = std::make_unique<TStellaConnection>(*port_, u.address, timing_);
        c->CheckAbort = [this] { CheckAbort(); };
        connections_.push_back(std::move(c));
    }
    worker_.Start([this] { Run(); });
}

TStellaThread::~TStellaThread()
{
    Terminate();
}

void TStellaThread::Terminate()
{
    terminated_ = true;
    wake_.notify_all();
    // An event fired just before may wait for the main thread, which
    // serves it while it waits here.
    worker_.Join();
}

void TStellaThread::RequestStop()
{
    terminated_ = true;
    wake_.notify_all();
}

bool TStellaThread::WaitFor(std::int32_t ms)
{
    std::unique_lock<std::mutex> guard(lock_);
    return doneSignal_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return done_; });
}

void TStellaThread::OpenPort(core::TComPort& port, std::int32_t portNumber)
{
    port.SetBaudRate(9600);
    port.SetDataBits(8);
    port.SetParity(core::kParityNone);
    port.SetStopBits(core::kStopBitsOne);
    port.Open(portNumber);
}

void TStellaThread::PostRequest(std::unique_ptr<TStellaRequest> request)
{
    std::lock_guard<std::mutex> guard(lock_);
    pending_ = std::move(request);
    busy_ = true;
    wake_.notify_all();
}

bool TStellaThread::IsRequestPending()
{
    std::lock_guard<std::mutex> guard(lock_);
    return busy_;
}

void TStellaThread::CheckAbort()
{
    if (abort_.exchange(false)) throw ERequestAborted("Операция прервана");
}

void TStellaThread::Fire(const std::function<void()>& event)
{
    if (terminated_) return;
    if (runner_)
        runner_(event);
    else
        core::DoInUI(event);
}

void TStellaThread::UnitProgress(const std::string& error)
{
    if (!panel_) return;
    const TStellaUnit unit = units_[current_];
    const std::int32_t status = status_;
    Fire([this, unit, error, status] {
        if (IStellaPanel* panel = panel_) panel->UnitProgress(unit, error, status);
    });
}

void TStellaThread::Run()
{
    try {
        while (!terminated_) {
            std::unique_ptr<TStellaRequest> request;
            {
                std::unique_lock<std::mutex> guard(lock_);
                wake_.wait_for(guard, std::chrono::milliseconds(10), [this] { return terminated_ || pending_; });
                request = std::move(pending_);
            }
            if (!request) continue;
            try {
                if (request->kind == 2)
                    QueryUnits(*request);
                else
                    UpdateUnits(*request);
            } catch (const std::exception& e) {
                LogLine(core::kLogLevelLog, e.what());
            }
            // Not pending any more once the panel hears of the end: it may
            // post the next request from there.
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (!pending_) busy_ = false;
            }
            if (panel_)
                Fire([this] {
                    if (IStellaPanel* panel = panel_) panel->RequestFinished();
                });
        }
    } catch (const std::exception& e) {
        LogLine(core::kLogLevelLog, e.what());
    }
    std::lock_guard<std::mutex> guard(lock_);
    done_ = true;
    doneSignal_.notify_all();
}

void TStellaThread::Pace()
{
    CheckAbort();
    if (firstCommand_) {
        firstCommand_ = false;
        UnitProgress("");
        return;
    }
    for (std::int32_t waited = 0; waited < timing_.paceMs; waited += 30) {
        if (terminated_) throw rtl::Exception("Работа драйвера прервана");
        Sleep(std::min(30, timing_.paceMs - waited));
    }
    if (terminated_) throw rtl::Exception("Работа драйвера прервана");
}

void TStellaThread::Send(TStellaConnection& unit, std::uint8_t command, const std::vector<std::uint8_t>& data)
{
    Pace();
    unit.Exchange(command, data);
    sent_ = true;
}

void TStellaThread::SendPrice(std::size_t index, const TStellaRequest& request)
{
    const TStellaUnit& u = units_[index];
    for (std::size_t i = 0; i < request.codes.size() && i < request.prices.size(); ++i) {
        if (request.codes[i] != u.fuel) continue;
        const std::string text = StellaPriceText(request.prices[i], core::ucy::CurrencyDecimals());
        std::vector<std::uint8_t> data{u.Attribute()};
        data.insert(data.end(), text.begin(), text.end());
        Send(*connections_[index], kStellaShowPrice, data);
        return;
    }
}

void TStellaThread::UpdateUnits(TStellaRequest& request)
{
    const std::int32_t k = request.kind;
    auto hasFuel = [&request](const TStellaUnit& u) {
        return std::find(request.codes.begin(), request.codes.end(), u.fuel) != request.codes.end();
    };
    for (std::size_t i = 0; i < units_.size(); ++i) {
        current_ = i;
        status_ = 0;
        sent_ = false;
        firstCommand_ = true;
        TStellaUnit& u = units_[i];
        TStellaConnection& c = *connections_[i];
        try {
            std::ptrdiff_t entry = -1;
            if (k == 3)
                for (std::size_t j = 0; j < request.entries.size(); ++j)
                    if (request.entries[j].address == u.address) {
                        entry = static_cast<std::ptrdiff_t>(j);
                        break;
                    }
            if (k == 0 || entry >= 0) {
                if (entry >= 0) {
                    const auto j = static_cast<std::size_t>(entry);
                    if (u.e > 0 && j < request.iss.size()) u.iss = request.iss[j];
                    if (u.fst > 0 && j < request.fss.size()) u.fss = request.fss[j];
                    u.bc = request.entries[j].bc;
                    u.ht = request.entries[j].ht;
                }
                if (u.bc != kStellaUnset) Send(c, kStellaBrightness, {static_cast<std::uint8_t>(u.bc)});
                if (u.ht != kStellaUnset && u.ht != 0) {
                    const std::string fill = StellaFillText(u.ht);
                    std::vector<std::uint8_t> data{u.Attribute()};
                    data.insert(data.end(), fill.begin(), fill.end());
                    Send(c, kStellaShowPrice, data);
                } else if (u.type == 2 && hasFuel(u)) {
                    SendPrice(i, request);
                }
            }
            if ((k == 0 || k == 1) && u.type == 1) {
                const std::tm now = Clock ? Clock() : [] {
                    const std::time_t t = std::time(nullptr);
                    std::tm local{};
                    localtime_r(&t, &local);
                    return local;
                }();
                Send(c, kStellaSetClock,
                     {static_cast<std::uint8_t>(now.tm_hour), static_cast<std::uint8_t>(now.tm_min),
                      static_cast<std::uint8_t>(now.tm_sec)});
            }
            if ((k == 0 || k == 4) && u.type == 2 && hasFuel(u) && (u.ht == 0 || u.ht == kStellaUnset))
                SendPrice(i, request);
            CheckAbort();
        } catch (const ERequestAborted&) {
            throw;
        } catch (const std::exception& e) {
            LogLine(core::kLogLevelLog, e.what());
            status_ = 2;
            UnitProgress(e.what());
            continue;
        }
        if (sent_) {
            status_ = 1;
            CheckAbort();
            UnitProgress("");
        }
    }
}

void TStellaThread::QueryUnits(TStellaRequest& request)
{
    for (TStellaQueryEntry& entry : request.entries) {
        std::size_t index = units_.size();
        for (std::size_t i = 0; i < units_.size(); ++i)
            if (units_[i].address == entry.address) {
                index = i;
                break;
            }
        if (index == units_.size()) continue;
        current_ = index;
        auto fire = [this, &entry](const std::string& error, std::int32_t status) {
            if (!panel_) return;
            const TStellaUnit unit = units_[current_];
            const TStellaQueryEntry copy = entry;
            Fire([this, unit, error, copy, status] {
                if (IStellaPanel* panel = panel_) panel->QueryProgress(unit, error, copy, status);
            });
        };
        try {
            status_ = 0;
            CheckAbort();
            fire("", 0);
            const TMyFrame& answer = connections_[index]->Exchange(kStellaBrightness, {kStellaBrightnessQuery});
            ParseBrightnessAnswer(answer, entry.mode, entry.percent);
            status_ = 1;
            CheckAbort();
            fire("", 1);
        } catch (const ERequestAborted&) {
            throw;
        } catch (const std::exception& e) {
            LogLine(core::kLogLevelLog, e.what());
            status_ = 2;
            fire(e.what(), 2);
        }
    }
}

}  // namespace devices
