#include "station/data/forecourt_loader.h"

#include "station/data/desk_row.h"
#include "station/data/dispenser_power.h"

#include <cmath>

#include "core/base/runtime/log.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_poller.h"
#include "devices/serial/port_address.h"
#include "devices/serial/station_switches.h"
#include "devices/station/channels/com_port4.h"
#include "platform/db/desk_table.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

using rtl::Variant;

// The multiplexer kind whose driver type needs the older port class.
constexpr std::int32_t kVexa4DriverType = 18;

std::int32_t SecondsOfDay(const std::optional<rtl::TDateTime>& t)
{
    if (!t)
        return 0;
    const double fraction = t->Value() - std::floor(t->Value());
    return static_cast<std::int32_t>(std::llround(fraction * 86400.0)) % 86400;
}

std::int32_t DayNumber(rtl::TDateTime t) { return static_cast<std::int32_t>(std::floor(t.Value())); }

bool ParseInt(const std::string& text, std::int32_t& out) { return rtl::TryStrToInt(rtl::text::Trim(text), out); }

}  // namespace

// ---- rules ----

std::int32_t PumpChannelOf(std::optional<std::int32_t> comChannel)
{
    const std::int32_t c = comChannel.value_or(0);
    return c == 0 ? 1 : c;
}

void ParseSwitchChannels(const std::string& text, std::int32_t& switchChannel, std::int32_t& inletChannel)
{
    switchChannel = 0;
    inletChannel = 0;
    const std::string t = rtl::text::Trim(text);
    if (t.empty())
        return;
    const std::size_t slash = t.find('/');
    if (slash == std::string::npos) {
        if (!ParseInt(t, switchChannel))
            switchChannel = 0;
        inletChannel = switchChannel;
        return;
    }
    if (!ParseInt(t.substr(0, slash), switchChannel))
        switchChannel = 0;
    if (!ParseInt(t.substr(slash + 1), inletChannel))
        inletChannel = 0;
}

std::vector<std::int32_t> ParseChannelList(const std::string& text)
{
    std::vector<std::int32_t> out;
    std::string normal = text;
    for (char& ch : normal)
        if (ch == ',')
            ch = ';';
    if (rtl::text::Trim(normal).empty())
        return out;
    for (const std::string& part : rtl::text::Split(normal, ';')) {
        if (rtl::text::Trim(part).empty())
            continue;
        std::int32_t n = 0;
        if (!ParseInt(part, n))
            return {};
        out.push_back(n);
    }
    return out;
}

std::int32_t CalmMinutesOf(std::optional<std::int32_t> stored) { return std::max<std::int32_t>(1, stored.value_or(0)); }

bool QuantityDiscountCurrent(std::optional<rtl::TDateTime> endDate, rtl::TDateTime today)
{
    const std::int32_t end = endDate ? DayNumber(*endDate) : DayNumber(rtl::EncodeDate(2100, 1, 1));
    return end > DayNumber(today) - 3;
}

std::uint64_t CollectPumpDriverTypes(const std::vector<std::int32_t>& drivers)
{
    std::uint64_t set = 1;  // the demo driver
    for (std::int32_t d : drivers)
        if ((d & 0xFF) != 0 && d >= 0 && d < pumps::kPumpTypeCount)
            set |= std::uint64_t{1} << d;
    return set;
}

// ---- drivers ----

TPumpDriverTable::~TPumpDriverTable() { Clear(); }

void TPumpDriverTable::Clear()
{
    // The pollers call the drivers' controllers: they end first. Stopping
    // the pumps is the shutdown's work while the pollers still run; a
    // stop request here would wait for a poller that is gone.
    if (!entries_.empty()) {
        pumps::TerminatePumpPollers();
        pumps::WaitPumpPollers(10000);
    }
    for (auto& e : entries_)
        e->driver.reset();
    entries_.clear();
}

pumps::TPumpDriver* TPumpDriverTable::FindOrCreate(std::int32_t type, std::int32_t portNumber, std::int32_t channel,
                                                   const std::string& params)
{
    for (auto& e : entries_)
        if (e->type == type && e->portNumber == portNumber && e->channel == channel &&
            (e->params == params || !e->driver->SeparateDriverPerParams()))
            return e->driver.get();
    auto entry = std::make_unique<Entry>();
    entry->port = serial::CreateChannelPort(portNumber, channel, type == kVexa4DriverType);
    entry->driver = pumps::CreatePumpDriver(type, entry->port.get(), params);
    entry->type = type;
    entry->portNumber = portNumber;
    entry->channel = channel;
    entry->params = params;
    entries_.push_back(std::move(entry));
    return entries_.back()->driver.get();
}

// ---- loading ----

TForecourtLoader::TForecourtLoader(db::IDeskConnection& connection, pumps::TForecourt& forecourt,
                                   TPumpDriverTable& drivers, TForecourtLoadOptions options)
    : c_(connection), fc_(forecourt), drivers_(drivers), options_(std::move(options))
{
}

db::TDeskRows TForecourtLoader::Rows(const std::string& sql, const std::vector<Variant>& params)
{
    return c_.Query(sql, params);
}

TForecourtSettings TForecourtLoader::LoadConfiguration()
{
    // The ports of the pump lines are made below: the older multiplexer's
    // channel kind and the network multiplexers must be known by then.
    devices::RegisterComPort4();
    RegisterVexa7Devices();
    pumpRows_ = Rows("SELECT * FROM \"pumps\" ORDER BY \"PumpNo\"");
    CreateProductStates();
    if (options_.discountSupport)
        LoadProductDiscounts();
    if (options_.mainComputer)
        CreatePumpDrivers();
    CreateTanks();
    if (options_.appMode != 4)
        CreatePumps();
    if (options_.mainComputer)
        OpenPumpDrivers();
    pumpRows_ = {};
    TForecourtSettings s = ReadSettings();
    fc_.config.calmLevelMinutes = s.calmLevelMinutes;
    fc_.config.lmDataPeriodSeconds = static_cast<std::int32_t>(s.lmDataPeriodMs / 1000);
    return s;
}

void TForecourtLoader::RegisterVexa7Devices() { serial::RegisterStationSwitches(c_); }

void TForecourtLoader::CreateProductStates()
{
    const db::TDeskRows rows = Rows("SELECT * FROM \"prodstat\" ORDER BY \"ProductCode\"");
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        TRowView r(rows, i);
        auto state = std::make_unique<pumps::TProductState>(fc_, r.IntOr("ProductCode", 0));
        state->SetPrice(rtl::Currency::FromDouble(r.FloatOr("Price", 0)));
        state->Load();
        fc_.products.Add(std::move(state));
    }
}

void TForecourtLoader::LoadProductDiscounts()
{
    for (pumps::TProductState* p : fc_.products.Items()) {
        p->ClearPaymentPrices();
        p->ClearPropDiscounts();
        const Variant code(p->Code32());
        const db::TDeskRows groups = Rows(
            "SELECT \"DiscountGroup\", \"DiscountType\", \"DiscountValue\" FROM \"pdiscounts\" WHERE \"ProductCode\" = ?",
            {code});
        for (std::size_t i = 0; i < groups.Rows.size(); ++i) {
            TRowView r(groups, i);
            pumps::TPaymentPrice rule;
            rule.kind = r.IntOr("DiscountGroup", 0);
            rule.type = static_cast<std::uint8_t>(r.IntOr("DiscountType", 0));
            rule.value = std::llround(r.FloatOr("DiscountValue", 0) * rtl::Currency::kScale);
            p->AddPaymentPrice(rule);
        }
        const db::TDeskRows qty = Rows("SELECT \"StartTime\", \"EndTime\", \"StartDate\", \"EndDate\", \"StartQty\", "
                                       "\"DiscountType\", \"DiscountValue\", \"WeekDaysMask\", \"AllowCombining\", "
                                       "\"ThresholdType\" FROM \"QtyDsc\" WHERE \"ProductCode\" = ?",
                                       {code});
        for (std::size_t i = 0; i < qty.Rows.size(); ++i) {
            TRowView r(qty, i);
            const auto endDate = r.Moment("EndDate", db::TFieldType::ftDate);
            if (!QuantityDiscountCurrent(endDate, options_.today))
                continue;
            pumps::TPropDiscount d;
            d.threshold = r.IntOr("StartQty", 0);
            d.discountType = static_cast<std::uint8_t>(r.IntOr("DiscountType", 0));
            d.discountValue = std::llround(r.FloatOr("DiscountValue", 0) * rtl::Currency::kScale);
            d.startSeconds = SecondsOfDay(r.Moment("StartTime", db::TFieldType::ftTime));
            d.endSeconds = SecondsOfDay(r.Moment("EndTime", db::TFieldType::ftTime));
            if (d.endSeconds <= d.startSeconds)
                d.endSeconds += 86400;
            const auto startDate = r.Moment("StartDate", db::TFieldType::ftDate);
            d.firstDay = startDate ? DayNumber(*startDate) : 0;
            d.lastDay = endDate ? DayNumber(*endDate) : DayNumber(rtl::EncodeDate(2100, 1, 1));
            d.weekDays = static_cast<std::uint8_t>(r.IntOr("WeekDaysMask", 0x7F));
            d.allowCards = r.Bool("AllowCombining");
            d.thresholdKind = static_cast<std::uint8_t>(r.IntOr("ThresholdType", 1));
            p->AddPropDiscount(d);
        }
    }
}

void TForecourtLoader::CreatePumpDrivers()
{
    std::vector<std::int32_t> types;
    for (std::size_t i = 0; i < pumpRows_.Rows.size(); ++i)
        types.push_back(TRowView(pumpRows_, i).IntOr("Driver", 0));
    pumps::RestrictPumpDriverTypes(CollectPumpDriverTypes(types));
    if (options_.appMode == 4)
        return;
    for (std::size_t i = 0; i < pumpRows_.Rows.size(); ++i) {
        TRowView r(pumpRows_, i);
        const std::int32_t driver = r.IntOr("Driver", 0);
        if (driver == -1 || r.Bool("IsDisabled"))
            continue;
        drivers_.FindOrCreate(pumps::IsPumpDriverTypeRegistered(driver), r.IntOr("ComNumber", 0),
                              PumpChannelOf(r.Int("ComChannel")), r.Text("DriverParams"));
    }
}

void TForecourtLoader::OpenPumpDrivers()
{
    // A driver opens its port once all its controllers exist; one that
    // fails is reported and the others go on.
    for (const auto& e : drivers_.Entries()) {
        try {
            e->driver->Open(e->portNumber);
        } catch (const std::exception& ex) {
            const std::string text = "Ошибка при инициализации программы: " + std::string(ex.what());
            core::Log("APP", text);
            if (options_.onDriverError)
                options_.onDriverError(text);
        }
    }
}

void TForecourtLoader::CreateTanks()
{
    const db::TDeskRows rows = Rows("SELECT * FROM \"tanks\" ORDER BY \"TankNo\"");
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        TRowView r(rows, i);
        const std::int32_t no = r.IntOr("TankNo", 0);
        auto tank = std::make_unique<pumps::TTank>(fc_, no);
        pumps::TTank* t = fc_.tanks.Add(std::move(tank));
        t->SetProductCode(r.IntOr("ProductCode", 0));
        t->LmChannelNo = r.IntOr("LmChannelNo", no);
        t->ProductNameSuffix = r.Text("ProductNameSuffix");
        const std::int32_t type = r.IntOr("TankType", 0);
        t->TankType = static_cast<pumps::TTankType>(type);
        if (type == 0)
            someTankOfType0_ = true;
        t->CCDChannelNo = r.IntOr("CCDChannel", 0);
        ParseSwitchChannels(r.Text("SwitchChannelNumber"), t->SwitchChannelNumber, t->SwitchInletChannelNumber);
        t->CollectGradData = r.Bool("CollectGradData");
        t->DelayPumpStartForCGD = r.Bool("DelayPumpStartForCGD");
        t->MaxRealizationForCGD = static_cast<std::int32_t>(r.FloatOr("MaxRealizationForCGD", 0));
        t->DisableManualInput = r.Bool("DisableManualInput");
    }
    LoadTankSettings();
}

void TForecourtLoader::LoadTankSettings()
{
    const db::TDeskRows rows = Rows("SELECT * FROM \"tanks\"");
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        TRowView r(rows, i);
        pumps::TTank* t = fc_.tanks.Find(r.IntOr("TankNo", 0));
        if (!t)
            continue;
        t->RelativeMeasurementError = r.FloatOr("RelativeMeasurementError", 0);
        t->PipelineVolume = static_cast<std::int32_t>(r.FloatOr("PipelineVolume", 0));
        t->LmCorrection = r.FloatOr("LmCorrection", 0);
        t->DensityCorrection = static_cast<float>(r.FloatOr("DensityCorrection", 0));
        t->LmDelta = static_cast<std::int32_t>(r.FloatOr("LmDelta", 0));
        t->LoadGradTable();
        t->DefWaterLevel = r.FloatOr("DefaultWaterLevel", 0);
        t->DeadRemainder = r.FloatOr("DeadRemainder", 0);
        const db::TDeskRows reserve =
            Rows("SELECT \"ReserveRemainder\" FROM \"tankstat\" WHERE \"TankNo\" = ?", {Variant(t->TankNo)});
        t->ReserveRemainder = reserve.Rows.empty() ? 0 : TRowView(reserve, 0).FloatOr("ReserveRemainder", 0);
        t->DisableManualInput = r.Bool("DisableManualInput");
        t->LoadInitialRemainders();
    }
}

void TForecourtLoader::CreatePumps()
{
    bool highPriority = false;
    // Shared by the handlers of the forecourt's multi-nozzle dispensers.
    std::shared_ptr<TDispenserPowerReports> powerReports;
    for (std::size_t i = 0; i < pumpRows_.Rows.size(); ++i) {
        TRowView r(pumpRows_, i);
        const std::int32_t pumpNo = r.IntOr("PumpNo", 0);
        const db::TDeskRows stat =
            Rows("SELECT \"OnLine\", \"TankNo\" FROM \"pumpstat\" WHERE \"PumpNo\" = ?", {Variant(pumpNo)});
        if (stat.Rows.empty()) {
            core::Log(1, "APP", "!!! ОШИБКА: НЕ НАЙДЕНА ЗАПИСЬ СОСТОЯНИЯ ТРК " + std::to_string(pumpNo));
            continue;
        }
        TRowView s(stat, 0);
        const bool outOfService = r.Bool("IsDisabled");
        const bool enabled = !outOfService && s.Bool("OnLine");
        const std::int32_t side = r.IntOr("SideNumber", 0);
        pumps::TFuelingPoint* fp = fc_.fuelingPoints.FindOrCreate(side);
        auto pump = std::make_unique<pumps::TPump>(fc_, fp, side, pumpNo, r.IntOr("PhysAddr", 0),
                                                   r.IntOr("NozzleNo", 0));
        pump->CashEcrSection = r.IntOr("EcrSection", 1);
        pump->DefaultCashlessEcrSection = r.IntOr("CashlessEcrSection", pump->CashEcrSection);
        const std::int32_t tankNo = r.IntOr("TankNo", 0);
        pump->ExtraTankNumbers = ParseChannelList(r.Text("ExtraTankNumbersEx"));
        pump->PermanentOutOfService = outOfService;
        pump->SetTankNo(tankNo);
        pump->PrimaryTankNo = tankNo;
        const std::int32_t statTank = s.IntOr("TankNo", 0);
        if (statTank != tankNo && !pump->HasExtraTank(statTank))
            c_.Exec("UPDATE \"pumpstat\" SET \"TankNo\" = ? WHERE \"PumpNo\" = ?", {Variant(tankNo), Variant(pumpNo)});
        pump->SetCounterDigits(r.IntOr("CounterDigits", 0));
        pump->RelativeError = r.FloatOr("RelativeErrorCoefficient", 0);
        if (options_.mainComputer) {
            pumps::TPumpDriver* driver = drivers_.FindOrCreate(
                pumps::IsPumpDriverTypeRegistered(r.IntOr("Driver", 0)), r.IntOr("ComNumber", 0),
                PumpChannelOf(r.Int("ComChannel")), r.Text("DriverParams"));
            pumps::TTank* tank = pump->Tank();
            pumps::PumpControllerDesc desc;
            desc.number = pumpNo;
            desc.fuelingPoint = side;
            desc.address = pump->PhysAddress();
            desc.nozzle = pump->NozzleNumber();
            desc.productCode = tank ? tank->GetProductCode() : 0;
            desc.price = tank && tank->ProductState() ? tank->ProductState()->GetPrice() : rtl::Currency();
            pumps::TPumpControllerLocal* controller = driver->CreateController(desc);
            // The maker's multi-nozzle dispensers tell their power and
            // battery; the station log and the operator hear of it.
            if (auto* mp = dynamic_cast<pumps::nirt::TNirtMPPumpController*>(controller)) {
                if (!powerReports)
                    powerReports = std::make_shared<TDispenserPowerReports>(fc_);
                mp->OnPowerChange = TDispenserPowerReports::Handler(powerReports, pumpNo, side);
            }
            highPriority = highPriority || controller->NeedsHighPriority();
            if (!enabled)
                controller->MarkDisabled();
            pumps::AddPumpToPoller(r.IntOr("ComNumber", 0), PumpChannelOf(r.Int("ComChannel")), controller);
            pump->SetController(controller);
        } else if (options_.remoteController) {
            if (pumps::TPumpController* controller = options_.remoteController(pumpNo))
                pump->SetController(controller);
        }
        pumps::TPump* added = fc_.pumps.Add(std::move(pump));
        added->SetIsEnabled(enabled);
    }
    // Lines whose dispensers answer within milliseconds of the request
    // (byte pairs read against short inter-byte time-outs) lose answers to
    // scheduling delays at the normal priority.
    if (highPriority && !options_.noHighPriority)
        pumps::RaisePumpPollerPriority();
    fc_.fuelingPoints.RefreshEnabledPumps();
    for (pumps::TFuelingPoint* fp : fc_.fuelingPoints.Items())
        fp->Poll();
}

TForecourtSettings TForecourtLoader::ReadSettings()
{
    TForecourtSettings s;
    const db::TDeskRows cfg = Rows("SELECT * FROM \"afscfg\" LIMIT 1");
    s.someTankOfType0 = someTankOfType0_;
    if (cfg.Rows.empty())
        return s;
    TRowView r(cfg, 0);
    s.restartTimeoutMs = r.IntOr("DisableRestartTimeout", 0) * 1000;
    s.botModeStartTimeout = r.IntOr("BotModeStartTimeout", 0);
    s.calmLevelMinutes = CalmMinutesOf(r.Int("CbrCalmLevelMinutes"));
    s.lmDataPeriodMs = static_cast<std::int64_t>(r.IntOr("LmDataPeriodSeconds", 0)) * 1000;
    s.tankMeasureTimes = r.Text("TankMeasureTimes");
    s.relayChangeSchedule = r.Text("RelayChangeSchedule");
    s.bonusFlags = static_cast<std::uint8_t>(r.IntOr("BonusParams", 0) & 0x7F);
    if (options_.appMode == 3)
        s.bonusFlags |= 1;
    for (const char* f : {"CheckAdvertisingText", "CheckAdvertisingText1", "CheckAdvertisingText2",
                          "CheckAdvertisingText3", "CheckAdvertisingText4"})
        s.checkAdvertising += r.Text(f);
    return s;
}

}  // namespace station
