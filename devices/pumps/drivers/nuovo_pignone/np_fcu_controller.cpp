// The Nuovo Pignone FCU driver, the FCU object and the pump controller;
// see the header.
#include "devices/pumps/drivers/nuovo_pignone/np_fcu_controller.h"

#include <map>
#include <memory>
#include <mutex>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/base/system/crash_trace.h"
#include "core/channels/com_port.h"
#include "devices/pumps/drivers/nuovo_pignone/np_frame.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace pumps::nuovo_pignone::fcu {

namespace {

constexpr const char* kLogTag = "NPF";
constexpr std::int32_t kRepeatWaitMs = 1000;
constexpr std::int32_t kOpenDoseMl = 999990;
constexpr std::int32_t kShortMl = 10;

void Log(const std::string& text)
{
    core::Log(core::kLogLevelLog, kLogTag, text);
}

[[noreturn]] void Fail(const std::string& text, std::int32_t code)
{
    throw core::EDriverError(text, code);
}

struct Registry {
    std::mutex lock;
    struct Entry {
        std::unique_ptr<TFCU> fcu;
        int users = 0;
    };
    std::map<int, Entry> map;
};

Registry& Fcus()
{
    static Registry registry;
    return registry;
}

int PortKey(const core::TComChannel* port)
{
    const auto* com = dynamic_cast<const core::TComPort*>(port);
    return com != nullptr ? com->ComNumber() : -1;
}

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TNpgnWithFCUPumpDriver>(port, params);
}

std::uint8_t At(const std::string& s, size_t i)
{
    return i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0;
}

std::string PriceBcd(Currency money)
{
    return NpBcd(core::utils::CurrToUnits(money), 2);
}

}  // namespace

const PumpDriverClass kNpgnWithFCUPumpDriverClass{"TNpgnWithFCUPumpDriver", &Create};

TFCU* AcquireFCU(core::TComChannel* port)
{
    Registry& r = Fcus();
    std::lock_guard<std::mutex> lock(r.lock);
    auto& entry = r.map[PortKey(port)];
    if (!entry.fcu) entry.fcu = std::make_unique<TFCU>(port);
    else entry.fcu->SetPort(port);
    ++entry.users;
    return entry.fcu.get();
}

void ReleaseFCU(TFCU* fcu)
{
    if (fcu == nullptr) return;
    Registry& r = Fcus();
    std::lock_guard<std::mutex> lock(r.lock);
    for (auto it = r.map.begin(); it != r.map.end(); ++it) {
        if (it->second.fcu.get() != fcu) continue;
        if (--it->second.users <= 0) r.map.erase(it);
        return;
    }
}

int FCUCount()
{
    Registry& r = Fcus();
    std::lock_guard<std::mutex> lock(r.lock);
    return static_cast<int>(r.map.size());
}

// ---- FCU ----

TFCU::TFCU(core::TComChannel* port) : port_(port)
{
    PumpInitNeeded.fill(true);
    PricesNeeded.fill(true);
    SingleNozzle.fill(true);
}

std::string TFCU::Receive(std::int32_t firstTimeoutMs)
{
    std::string buffer;
    std::uint8_t byte = 0;
    if (port_->Read(&byte, 1, firstTimeoutMs) != 1) Fail("Нет ответа от устройства", kNpErrNoAnswer);
    for (;;) {
        switch (FcuFeed(buffer, byte)) {
        case FcuRead::Done: return buffer;
        case FcuRead::BadCheck: Fail("Ошибка CRC", 1);
        case FcuRead::BadStart:
        case FcuRead::TooLong: {
            // Drop the rest of the noise so that the next answer starts
            // with its own first byte.
            for (int i = 0; i < 1024 && port_->Read(&byte, 1, byteTimeoutMs) == 1; ++i) {
            }
            Fail(buffer.size() >= kMaxMessage ? "Не удалось найти конец сообщения" : "Считаны некорректные данные", kNpErrBadData);
        }
        case FcuRead::More: break;
        }
        if (port_->Read(&byte, 1, byteTimeoutMs) != 1) Fail("Ошибка чтения данных", 264);
    }
}

std::string TFCU::Exchange(int cod, int dn, const std::string& data)
{
    const int number = MessageNumber;
    MessageNumber = (MessageNumber + 1) & 0x7F;
    std::string request;
    std::string error;
    if (!FcuRequest(cod, number, dn, data, request, error)) Fail(error, kNpErrBadData);
    Log(rtl::Format("%d: sending %d", {dn, cod}));
    port_->Write(request.data(), static_cast<std::int32_t>(request.size()), -1);
    const std::string answer = Receive(firstByteTimeoutMs > 0 ? firstByteTimeoutMs : FcuTimeoutMs(cod));
    if (At(answer, 2) != number) Fail("SNMES <> RNMES", kNpErrBadData);
    if (At(answer, 1) != FcuAnswerCod(cod)) Fail("invalid COD in answer", kNpErrBadData);
    if (At(answer, 3) != dn) Fail("invalid DN in answer", -1);
    const std::uint8_t fcuStatus = At(answer, 4);
    const int pump = dn >= 1 && dn <= kPumps ? dn : 0;
    switch (fcuStatus) {
    case '0': break;
    case '1':
        PumpInitNeeded[static_cast<size_t>(pump)] = true;
        PricesNeeded[static_cast<size_t>(pump)] = true;
        throw EPumpNotRespondingError(rtl::Format("%d: ТРК не проинициализирована", {dn}));
    case '2': throw EPumpNotRespondingError(rtl::Format("%d: FCU не получает ответа от ТРК", {dn}));
    case '3':
        Log(rtl::Format("%d: Повтор", {dn}));
        CurrentLineTiming().SleepMs(kRepeatWaitMs);
        throw rtl::EAbort();
    default: throw EFCUError(rtl::Format("%d: Статус FCU не нуль: %s", {dn, rtl::Format("%.2x", {int(fcuStatus)})}), fcuStatus);
    }
    if (cod != kCodStatus && (At(answer, 5) & 0x01)) throw EPumpError(rtl::Format("%d: неисправность ТРК", {dn}), At(answer, 5));
    return answer;
}

bool TFCU::Service(int pump, int nozzle)
{
    const auto p = static_cast<size_t>(pump);
    if (!FcuInitNeeded && !PumpInitNeeded[p] && !PricesNeeded[p]) return false;
    if (FcuInitNeeded) InitFcu();
    if (PumpInitNeeded[p]) InitPump(pump, nozzle);
    if (PricesNeeded[p] && ConfigError[p].empty()) SendPrices(pump);
    return true;
}

void TFCU::InitFcu()
{
    Log("Инициализация FCU...");
    Exchange(kCodFcuInit, 0);
    ErrorCount = 0;
    FcuInitNeeded = false;
    Log("FCU проинициализирован");
    PumpInitNeeded.fill(true);
}

void TFCU::InitPump(int pump, int nozzle)
{
    const auto p = static_cast<size_t>(pump);
    Log(rtl::Format("%d: Инициализация...", {pump}));
    const std::string answer = Exchange(kCodPumpInit, pump, std::string(1, '\x02'));
    PumpInitNeeded[p] = false;
    PricesNeeded[p] = true;
    NozzleCount[p] = At(answer, 6) >> 4;
    SingleNozzle[p] = NozzleCount[p] == 1;
    ConfigError[p].clear();
    if (SingleNozzle[p] && nozzle != 0) {
        // Only this pump's controllers stop; the station goes on.
        ConfigError[p] = rtl::Format("Номер пистолета у ТРК %d должен быть 0.", {pump});
        core::Log(core::kLogLevelDefault, kLogTag, ConfigError[p]);
        return;
    }
    Log(rtl::Format("%d: ТРК проинициализирована, статус: %x", {pump, int(At(answer, 5))}));
}

void TFCU::SendPrices(int pump)
{
    const auto p = static_cast<size_t>(pump);
    Exchange(kCodStatus, pump);
    if (SingleNozzle[p]) {
        Log(rtl::Format("%d: Установка цены...", {pump}));
        Exchange(kCodPrice, pump, PriceBcd(Prices[p][0]));
        Log(rtl::Format("%d: Цена установлена", {pump}));
    } else {
        Log(rtl::Format("%d: Установка цен...", {pump}));
        std::string data;
        for (int n = 1; n <= kNozzles; ++n) {
            if (n > NozzleCount[p]) Prices[p][static_cast<size_t>(n)] = Currency();
            data += PriceBcd(Prices[p][static_cast<size_t>(n)]);
        }
        Exchange(kCodPrices, pump, data);
        Log(rtl::Format("%d: Цены установлены", {pump}));
    }
    PricesNeeded[p] = false;
}

void TFCU::SetPrice(int pump, int nozzle, Currency money)
{
    if (pump < 1 || pump > kPumps || nozzle < 0 || nozzle > kNozzles) return;
    Prices[static_cast<size_t>(pump)][static_cast<size_t>(nozzle)] = money;
    PricesNeeded[static_cast<size_t>(pump)] = true;
}

TFcuStatus TFCU::ReadStatus(int pump)
{
    const std::string answer = Exchange(kCodStatus, pump);
    TFcuStatus s;
    if (!FcuReadStatus(answer, pump, s)) Fail("Считаны некорректные данные", kNpErrBadData);
    std::string words = rtl::Format("%d: ", {pump});
    if (s.nu) words += rtl::Format("nu(%d) ", {s.liftedNozzle});
    if (s.bl) words += "bl ";
    if (s.oc) words += "oc ";
    if (s.ou) words += "ou ";
    if (s.hp) words += "hp";
    Log(words);
    for (int k : s.blockedDown) {
        try {
            Resume(k);
        } catch (const std::exception& e) {
            Log(rtl::Format("%d: ошибка при деблокировке: %s", {k, std::string(e.what())}));
        }
        if (k == pump) s.bl = false;
    }
    return s;
}

void TFCU::Stop(int pump)
{
    Exchange(kCodStop, pump);
}

void TFCU::Resume(int pump)
{
    Exchange(kCodResume, pump);
}

void TFCU::Authorise(int pump)
{
    Exchange(kCodAuthorise, pump);
}

void TFCU::Start(int pump, int nozzle, Currency money, std::int32_t volumeMl, bool byMoney)
{
    const auto p = static_cast<size_t>(pump);
    Log(rtl::Format("%d: start %d", {pump, volumeMl}));
    TotalsRead[p] = false;
    if (volumeMl == 0) volumeMl = kOpenDoseMl;
    const int entry = SingleNozzle[p] ? 0 : nozzle;
    if (!byMoney) money = Currency::FromRaw((std::int64_t(volumeMl) * Prices[p][static_cast<size_t>(entry)].Raw() + 500) / 1000);
    Exchange(kCodPreset, pump, NpBcd(core::utils::CurrToUnits(money), 3) + static_cast<char>(SingleNozzle[p] ? 0 : nozzle));
    Authorise(pump);
}

std::int32_t TFCU::ReadTransaction(int pump)
{
    Stop(pump);
    Log(rtl::Format("%d: cfm trans", {pump}));
    const std::string answer = Exchange(kCodTransaction, pump);
    std::int32_t volume = 0;
    int nozzle = 0;
    if (!FcuReadTransaction(answer, volume, nozzle)) Fail("Считаны некорректные данные", kNpErrBadData);
    Log(rtl::Format("%d: trans doze: %d nozzle: %d", {pump, volume, nozzle}));
    return volume;
}

std::int64_t TFCU::GetTotal(int pump, int nozzle)
{
    const auto p = static_cast<size_t>(pump);
    if (SingleNozzle[p]) nozzle = 1;
    if (!TotalsRead[p]) {
        const std::string answer = Exchange(SingleNozzle[p] ? kCodTotalOne : kCodTotals, pump, std::string(1, '\0'));
        std::vector<std::int64_t> totals;
        const int count = SingleNozzle[p] ? 1 : kNozzles;
        if (!FcuReadTotals(answer, count, totals)) Fail("Считаны некорректные данные", kNpErrBadData);
        for (int i = 1; i <= count; ++i) Totals[p][static_cast<size_t>(i)] = totals[static_cast<size_t>(i - 1)];
        TotalsRead[p] = true;
    }
    return nozzle >= 1 && nozzle <= kNozzles ? Totals[p][static_cast<size_t>(nozzle)] : 0;
}

bool TFCU::CountError()
{
    ++ErrorCount;
    if (ErrorCount == 5) {
        if (auto* com = dynamic_cast<core::TComPort*>(port_)) {
            try {
                com->Reopen();
            } catch (const std::exception& e) {
                Log(std::string("reopen: ") + e.what());
            }
        }
    }
    if (ErrorCount < 10) return false;
    PumpInitNeeded.fill(true);
    PricesNeeded.fill(true);
    FcuInitNeeded = true;
    return true;
}

// ---- Driver ----

TNpgnWithFCUPumpDriver::TNpgnWithFCUPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    auto* com = dynamic_cast<core::TComPort*>(port);
    if (com == nullptr) return;
    com->SetOwnerDriver(this);
    com->SetBaudRate(9600);
    com->SetParity(core::kParityNone);
    com->SetStopBits(core::kStopBitsOne);
    com->SetDataBits(8);
    try {
        com->SetReadTotalTimeout(50);
    } catch (const core::EDriverError& e) {
        // Every read passes its own time-out as well.
        Log(e.what());
    }
}

const PumpDriverClass& TNpgnWithFCUPumpDriver::Class() const
{
    return kNpgnWithFCUPumpDriverClass;
}

void TNpgnWithFCUPumpDriver::Open(int portNumber)
{
    if (auto* com = dynamic_cast<core::TComPort*>(Port())) com->Open(portNumber);
}

TPumpControllerLocal* TNpgnWithFCUPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    if (desc.address < 1 || desc.address > kPumps || desc.nozzle < 0 || desc.nozzle > kNozzles)
        core::Raise(core::EDriverError(rtl::Format("Недопустимый номер ТРК %d или пистолета %d для FCU", {desc.address, desc.nozzle}),
                                       kNpErrBadData));
    auto controller = std::make_unique<TNpgnWithFCUPumpController>(this);
    controller->Init(desc, *this);
    return AddController(std::move(controller));
}

// ---- Controller ----

TNpgnWithFCUPumpController::TNpgnWithFCUPumpController(TPumpDriver* driver) : TPumpControllerLocal(driver) {}

TNpgnWithFCUPumpController::~TNpgnWithFCUPumpController()
{
    ReleaseFCU(fcu_);
}

void TNpgnWithFCUPumpController::Init(const PumpControllerDesc& desc, const TPumpDriver& driver)
{
    TPumpControllerLocal::Init(desc);
    Capabilities = 0x211;
    StartWithNozzleUp = driver.HasParam("swun");
    SubState = 4;
    PublishStatus();
    fcu_ = AcquireFCU(driver.Port());
    fcu_->SetPrice(Address(), Nozzle(), desc.price);
}

void TNpgnWithFCUPumpController::DoStart()
{
    Started = false;
    TPumpControllerLocal::DoStart();
}

void TNpgnWithFCUPumpController::DoAcquireCounter()
{
    CounterRetries = 3;
    TPumpControllerLocal::DoAcquireCounter();
}

void TNpgnWithFCUPumpController::Finish(TFCU& fcu, bool& bl, bool ou)
{
    if (!Limited || Dispensed <= Dose) return;
    OverflowVolume = Dispensed - Dose;
    Dispensed = Dose;
    SetState(psPendingOverflow);
    if (ou) {
        fcu.Stop(Address());
        bl = true;
    }
}

void TNpgnWithFCUPumpController::Cycle(TFCU& fcu)
{
    const int pump = Address();
    {
        auto s = Shared();
        if (!s->PriceSent) {
            s->Price = s->NewPrice;
            s->PriceSent = true;
            fcu.SetPrice(pump, Nozzle(), s->Price);
            return;
        }
    }
    if (fcu.Service(pump, Nozzle())) {
        fcu.ErrorCount = 0;
        const std::string& error = fcu.ConfigError[static_cast<size_t>(pump)];
        if (!error.empty()) {
            SetErrorText(error);
            SetState(psError);
        }
        return;
    }
    if (!fcu.ConfigError[static_cast<size_t>(pump)].empty()) return;
    TFcuStatus st = fcu.ReadStatus(pump);
    NotResponding = 0;
    if (st.bl && !st.nu) {
        fcu.Resume(pump);
        st.bl = false;
    }
    NozzlePosition = st.nu && st.liftedNozzle == Nozzle() ? (st.bl ? nsMustDown : nsUp) : nsDown;
    fcu.ErrorCount = 0;
    LinkRestored();
    const auto mustDown = [this] {
        if (NozzlePosition == nsUp) NozzlePosition = nsMustDown;
    };
    switch (State) {
    case psNoLink:
    case psResetting:
    case psIdle:
    case psError:
    case psInputProduct:
        if (st.oc) {
            fcu.ReadTransaction(pump);
        } else if (st.ou) {
            fcu.Stop(pump);
            mustDown();
        }
        if (State == psError || State == psResetting || State == psNoLink) SetState(ProductInput ? psInputProduct : psIdle);
        break;
    case psStarting:
    case psCantStart:
        if (st.bl) {
            SetState(psCantStart);
            break;
        }
        if (st.oc) {
            Dispensed = fcu.ReadTransaction(pump);
            Finish(fcu, st.bl, st.ou);
            mustDown();
            if (State == psStarting || State == psCantStart) SetState(Dispensed >= Dose ? psOutputComplete : psStopped);
            break;
        }
        if (st.ou) {
            if (st.hp) {
                SetState(psOutput);
                Dispensed = st.volumeMl;
                Finish(fcu, st.bl, st.ou);
            }
            break;
        }
        if (!StartWithNozzleUp && (NozzlePosition != nsDown || st.nu)) {
            SetState(psCantStart);
            break;
        }
        if (State == psCantStart) SetState(psStarting);
        if (!st.hp) {
            fcu.Start(pump, Nozzle(), DoseAmount, Dose, ByMoney);
            Started = true;
        } else if (!Started) {
            fcu.Authorise(pump);
            Started = true;
        }
        break;
    case psStopping:
        mustDown();
        if (st.ou) {
            Dispensed = st.volumeMl;
            Finish(fcu, st.bl, st.ou);
            if (!st.bl) fcu.Stop(pump);
        } else if (st.oc) {
            Dispensed = fcu.ReadTransaction(pump);
            Finish(fcu, st.bl, st.ou);
            mustDown();
            // An overflow found by the reading stays reported.
            if (State == psStopping) SetState(Dispensed >= Dose ? psOutputComplete : psStopped);
        } else {
            Dispensed = 0;
            if (st.hp && !st.bl) fcu.Stop(pump);
            SetState(psStopped);
        }
        break;
    case psOutput:
        Dispensed = st.volumeMl;
        if (st.oc) {
            Dispensed = fcu.ReadTransaction(pump);
            Finish(fcu, st.bl, st.ou);
            mustDown();
        } else {
            Finish(fcu, st.bl, st.ou);
            if (State == psOutput && !st.ou) SetState(Limited && Dispensed + kShortMl <= Dose ? psStopped : psOutputComplete);
        }
        break;
    case psPendingOverflow:
    case psOverflow:
        if (st.oc) {
            OverflowVolume = fcu.ReadTransaction(pump) - Dose;
        } else {
            mustDown();
            if (st.ou) {
                OverflowVolume = st.volumeMl - Dose;
                fcu.Stop(pump);
            }
        }
        break;
    case psStopped:
        if (st.oc) {
            Dispensed = fcu.ReadTransaction(pump);
            Finish(fcu, st.bl, st.ou);
        }
        break;
    case psStoppedDueError:
        if (st.oc) fcu.ReadTransaction(pump);
        break;
    default: break;
    }
}

void TNpgnWithFCUPumpController::PollDevice()
{
    if (State == psInactive || State == psDisabled || fcu_ == nullptr) return;
    TFCU& fcu = *fcu_;
    fcu.SetPort(GetPort());
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    const auto errorState = [this] {
        const bool running = State == psOutput || State == psStarting || State == psStopped || State == psStopping;
        SetState(running ? psStoppedDueError : psError);
    };
    try {
        Cycle(fcu);
    } catch (const EFCUError& e) {
        errorState();
        SetErrorText(rtl::Format("NPU-%.2x", {int(e.Status())}));
        Log(rtl::Format("%d: Ошибка FCU $%x: %s", {Address(), int(e.Status()), std::string(e.what())}));
    } catch (const core::EDriverError& e) {
        Log(rtl::Format("%d: Ошибка: %s", {Address(), std::string(e.what())}));
        if (fcu.CountError()) LinkLost();
    } catch (const EPumpError& e) {
        errorState();
        SetErrorText(rtl::Format("NPP-%x", {int(e.Status() >> 4)}));
        Log(rtl::Format("%d: Ошибка ТРК $%x: %s", {Address(), int(e.Status()), std::string(e.what())}));
    } catch (const EPumpNotRespondingError& e) {
        Log(rtl::Format("%d: Ошибка: %s", {Address(), std::string(e.what())}));
        if (++NotResponding == 3) LinkLost();
    } catch (const std::exception& e) {
        Log(rtl::Format("%d: Ошибка: %s", {Address(), std::string(e.what())}));
    }
    port->ReleaseAccess();
}

void TNpgnWithFCUPumpController::CounterRead()
{
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        Totaliser = fcu_->GetTotal(Address(), Nozzle());
        CounterState = pcsReady;
    } catch (const core::EDriverError& e) {
        if (--CounterRetries <= 0) CounterState = pcsUnavailable;
        fcu_->CountError();
        Log(rtl::Format("%d: ошибка %s", {Address(), std::string(e.what())}));
    } catch (const std::exception& e) {
        Log(rtl::Format("%d: ошибка %s", {Address(), std::string(e.what())}));
    }
    port->ReleaseAccess();
}

}  // namespace pumps::nuovo_pignone::fcu
