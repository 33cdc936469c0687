/*
 * Joins the station's database tables, the forecourt model and the shift state in one object, and
 * serves the forecourt's requests for stored rows over the same connection. The constructor binds
 * the tables, attaches the checks that run before a row is posted, creates an empty forecourt and
 * reads the settings. LoadConfiguration then fills that forecourt once, and polling and the
 * on-line synchronisation work on the pumps it loaded. The free functions hold the rules for
 * rounding, payment type, price and shift length, so they can be used without the object. One
 * instance may exist at a time, and Data() returns null while there is none.
 */
#include "station/data/station_data.h"

#include "station/data/desk_row.h"
#include "station/data/evts.h"

#include <algorithm>
#include <atomic>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/db/desk_table_utils.h"
#include "platform/db/desk_sql.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

TDispenseLock g_dispenseLock;
TData* g_data = nullptr;

void DisallowAction(db::TDataSet&) { throw rtl::EAbort(); }

// Throwing from the Before events stops an insert or a delete before it happens. Edits of existing
// rows still go through, which the BeforePost checks in the constructor rely on.
void MakeReadOnly(db::TDeskTable& table)
{
    table.BeforeInsert = DisallowAction;
    table.BeforeDelete = DisallowAction;
}

}  // namespace

// Returns the reason in force afterwards, so the caller compares it with its own to learn whether
// it got the lock. While reason A is held, asking for B returns A; A must first be released with
// kDispenseLockNone. A restart replaces any reason and can never be released.
std::uint8_t TDispenseLock::Set(std::uint8_t reason)
{
    std::uint8_t current = reason_.load();
    for (;;) {
        if (current == kDispenseLockRestart)
            return current;
        if (current != kDispenseLockNone && reason != kDispenseLockNone && reason != kDispenseLockRestart)
            return current;
        // On failure compare_exchange_weak loads the value it found into current, so the loop
        // tests the rules again on the fresh reason instead of overwriting another thread's lock.
        if (reason_.compare_exchange_weak(current, reason))
            return reason;
    }
}

std::uint8_t GetDispenseLock() { return g_dispenseLock.Get(); }
std::uint8_t SetDispenseLock(std::uint8_t reason) { return g_dispenseLock.Set(reason); }

// Types 0 to 3 pass unchanged and a missing value is 0; anything else becomes 2, so both 7 and -1
// give 2.
std::int32_t DozeRoundTypeOf(std::optional<std::int32_t> stored)
{
    const std::int32_t v = stored.value_or(0);
    return v >= 0 && v < 4 ? v : 2;
}

std::int32_t DefaultListPaymentTypeOf(bool disableCashPayments) { return disableCashPayments ? kListPaymentType : 0; }

std::int32_t RoundingPaymentTypeOf(std::optional<std::int32_t> stored, bool disableCashPayments,
                                   bool enableAccountOutput)
{
    std::int32_t type = stored.value_or(0);
    // The replacement of 0 comes first so that its result also passes the account test below.
    // Stored 0 with cash disabled becomes kListPaymentType, and without account output ends as 1.
    // A stored kListPaymentType with cash enabled but no account output ends as 0.
    if (type == 0 && disableCashPayments)
        type = kListPaymentType;
    if (type == kListPaymentType && !enableAccountOutput)
        return disableCashPayments ? 1 : 0;
    return type;
}

// The limit is in days, 10 when nothing is stored.
double SafeRelayTimeOf(std::optional<double> stored) { return stored ? *stored : 10.0; }

bool IsSafeRelayTimeOver(bool shiftInProgress, rtl::TDateTime start, double safeRelayDays, rtl::TDateTime now)
{
    // The comparison is strict: a shift lasting exactly the limit is not over it.
    return shiftInProgress && now > start + safeRelayDays;
}

rtl::Currency CheckedShiftPrice(const rtl::Variant& price)
{
    if (price.IsNull() || price.IsEmpty())
        core::ErrAbort("Не задана цена.", "Ошибка");
    const double value = rtl::VarToDouble(price);
    // Written as a negation so that a NaN, for which every comparison is false, is refused too.
    if (!(value > 0.001))
        core::ErrAbort("Неправильная цена.", "Ошибка");
    // Scaled and rounded here to the currency's smallest unit, with halves going away from zero,
    // so the stored price does not depend on a later conversion.
    const long double scaled = static_cast<long double>(value) * rtl::Currency::kScale;
    return rtl::Currency::FromRaw(rtl::RoundToInt64(scaled, rtl::Rounding::HalfAwayFromZero));
}

TStationSettings ReadStationSettings(db::IDeskConnection& connection)
{
    TStationSettings s;
    const db::TDeskRows rows = connection.Query("SELECT * FROM \"afscfg\" LIMIT 1");
    // Without a configuration row the settings keep the defaults of TStationSettings, not the
    // fallbacks used below.
    if (rows.Rows.empty())
        return s;
    const TRowView r(rows, 0);
    s.doseRoundType = DozeRoundTypeOf(r.Int("DozeRoundType"));
    s.roundingPaymentType = r.Int("RoundingPaymentType");
    // A time field: the stored text read as a fraction of a day.
    const auto safe = r.Moment("SafeRelayTime", db::TFieldType::ftTime);
    // A stored 12:00 gives 0.5, half a day; a null field gives the 10 days of SafeRelayTimeOf.
    s.safeRelayTime = SafeRelayTimeOf(safe ? std::optional<double>(safe->Value()) : std::nullopt);
    // Zero and negative section numbers are raised to 1.
    s.defaultCreditEcrSection = std::max(1, r.IntOr("DefaultCreditEcrSection", 1));
    s.cardCreditVat = r.FloatOr("CardCreditVAT", 0);
    s.fullBonusSaleEcrSection = r.IntOr("FullBonusSaleEcrSection", 0);
    s.maxBcCardTranCount = r.IntOr("MaxBcCardTranCount", 0);
    return s;
}

TData::TData(db::IDeskConnection& connection)
    : tblRudCfg(connection),
      tblProducts(connection),
      tblProdStat(connection),
      tblTankStat(connection),
      tblPumpStat(connection),
      tblRelComp(connection),
      tblRelay(connection),
      tblFuelSell(connection),
      tblRealization(connection),
      tblCashIncomings(connection),
      connection_(connection)
{
    // Refused before anything is registered. A constructor that throws runs no destructor, so
    // g_data still points to the first instance.
    if (g_data)
        throw rtl::Exception("Модуль данных станции уже создан");
    stationSources_ = MakeStationPaymentSources(*this);
    // A plain pointer to the object stationSources_ owns, valid only while that owner holds it.
    paymentSources = stationSources_.get();
    struct Binding {
        db::TDeskTable* table;
        const char* name;
        bool readOnly;
    } bindings[] = {
        {&tblRudCfg, "afscfg", true},          {&tblRelComp, "relcomp", true},
        {&tblFuelSell, "output", false},       {&tblRelay, "Relay", false},
        {&tblProducts, "products", true},      {&tblProdStat, "prodstat", true},
        {&tblTankStat, "tankstat", true},      {&tblPumpStat, "pumpstat", true},
        {&tblRealization, "realization", false}, {&tblCashIncomings, "cashincom", false},
    };
    for (const Binding& b : bindings) {
        b.table->Name = std::string("tbl_") + b.name;
        b.table->TableName = b.name;
        if (b.readOnly)
            MakeReadOnly(*b.table);
    }
    // Runs for posts through this table only. A missing or too small price aborts the post, and an
    // accepted one is replaced by its rounded value.
    tblProdStat.BeforePost = [](db::TDataSet& ds) {
        db::TField& price = ds.FieldByName("Price");
        price.SetAsCurrency(CheckedShiftPrice(price.Value()));
    };
    // Statistics rows: a density typed in kg/m3 is kept in g/cm3; a pump's
    // initial counter is checked while a shift opens.
    tblTankStat.BeforePost = [](db::TDataSet& ds) {
        for (const char* name : {"Density", "InitialDensity"}) {
            db::TField& f = ds.FieldByName(name);
            if (!f.IsNull())
                f.SetAsFloat(StoredDensity(f.AsFloat()));
        }
    };
    // Outside the opening of a shift, or for a pump the forecourt does not know, the row is posted
    // unchecked.
    tblPumpStat.BeforePost = [this](db::TDataSet& ds) {
        if (!shift_.opening)
            return;
        pumps::TPump* pump = forecourt_->pumps.Find(ds.FieldByName("PumpNo").AsInteger());
        if (!pump)
            return;
        db::TField& f = ds.FieldByName("InitialCounter");
        // The check works in whole millilitres against the pump's own counter modulus; the field
        // keeps litres, so 12345678 goes back as 12345.678. A null counter is passed on as no
        // value, leaving the decision to the check.
        const std::int64_t ml =
            CheckedInitialCounter(f.IsNull() ? std::nullopt : std::optional<double>(f.AsFloat()), pump->CounterModulus);
        f.SetAsFloat(ml / 1000.0);
    };
    forecourt_ = std::make_unique<pumps::TForecourt>();
    // The forecourt keeps pointers to this object, so it must not outlive it; the destructor
    // releases it first.
    forecourt_->services.data = this;
    forecourt_->services.outputRows = this;
    MakeCashStates();
    tblRudCfg.AutoCalcFields = false;
    tblFuelSell.AutoCalcFields = false;
    tblRelay.AutoCalcFields = false;
    ReadSettings();
    // Registered last, so Data() does not hand out a half-built object, and an exception from
    // ReadSettings leaves the global null.
    g_data = this;
}

TData::~TData()
{
    // The order matters: the forecourt goes while this object's members and the drivers still
    // exist, and the drivers are cleared after it.
    forecourt_.reset();
    drivers_.Clear();
    if (g_data == this)
        g_data = nullptr;
}

void TData::LoadConfiguration(const TForecourtLoadOptions& options)
{
    if (configurationLoaded_)
        return;
    // Set before the work begins, so a load that throws is not repeated by a later call on the
    // same object.
    configurationLoaded_ = true;
    forecourt_->site.mainComputer = options.mainComputer;
    MakeCashStates();
    forecourt_->site.roundingType = static_cast<std::uint8_t>(settings_.doseRoundType);
    TForecourtLoader loader(connection_, *forecourt_, drivers_, options);
    forecourtSettings_ = loader.LoadConfiguration();
    // The measurement schedule counts from the latest stored measurement.
    if (data::DeskTableExists(connection_, "TankMeasurements"))
        lastMeasurementTime_ = GetLastMeasurementTime();
}

void TData::PollPumps()
{
    // Following the controller is what moves a job on (start stages, the
    // closing with its sale rows); reading the status alone would leave
    // every job open.
    for (pumps::TPump* pump : forecourt_->pumps.Items())
        pump->UpdateFromController();
}

int TData::SyncPumpOnLineStates(const std::function<void()>& notifyTerminals)
{
    const db::TDeskRows rows = connection_.Query("SELECT \"PumpNo\", \"OnLine\" FROM \"pumpstat\"");
    int changed = 0;
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const TRowView row(rows, i);
        pumps::TPump* pump = forecourt_->pumps.Find(row.IntOr("PumpNo", -1));
        // Rows for unknown pumps are skipped, and a permanently withdrawn pump is not switched on
        // by its row. A row without a number looks for pump -1.
        if (!pump || pump->PermanentOutOfService)
            continue;
        const bool online = row.Bool("OnLine");
        if (pump->IsEnabled() == online)
            continue;
        pump->SetIsEnabled(online);
        ++changed;
    }
    if (changed == 0)
        return 0;
    // Done once after all pumps are set, and before the listeners and terminals are told, so that
    // they find the fueling points already up to date. With no change none of this runs.
    forecourt_->fuelingPoints.RefreshEnabledPumps();
    if (Evts())
        Evts()->FuelingPointsChanged.Notify();
    if (notifyTerminals)
        notifyTerminals();
    return changed;
}

void TData::StoreEcrIdentity(const std::string& serialNumber, const std::string& name, const std::string& regNumber)
{
    connection_.Exec("UPDATE \"Relay\" SET \"ECRSerialNumber\" = ?, \"ECRName\" = ?, \"ECRRegNumber\" = ? "
                     "WHERE \"WSID\" = ?",
                     {rtl::Variant(serialNumber), rtl::Variant(name), rtl::Variant(regNumber), rtl::Variant(Wsid())});
}

void TData::UpdateClientBalances(bool forced)
{
    if (!core::EnableAccountOutput() || !core::LocalAccounts())
        return;
    // Unless forced, one client with a null balance is enough to recalculate all of them, and with
    // none the stored balances stand.
    if (!forced && connection_.Query("SELECT 1 FROM \"Clients\" WHERE \"CurrentBalance\" IS NULL LIMIT 1").Rows.empty())
        return;
    std::map<std::int32_t, double> paid, sold;
    for (const auto& r : connection_.Query("SELECT \"ClientCode\", SUM(\"PaymentSum\") FROM \"AccPays\" "
                                           "WHERE \"ClientCode\" IS NOT NULL GROUP BY \"ClientCode\"")
                             .Rows)
        paid[rtl::VarToInt(r[0])] = r[1].IsNull() ? 0 : rtl::VarToDouble(r[1]);
    for (const auto& r : connection_.Query("SELECT \"ClientCode\", SUM(\"Cost\") FROM \"AllAccTrans\" "
                                           "WHERE \"ClientCode\" IS NOT NULL GROUP BY \"ClientCode\"")
                             .Rows)
        sold[rtl::VarToInt(r[0])] = r[1].IsNull() ? 0 : rtl::VarToDouble(r[1]);
    // Every client's balance anew, in one go: a client without payments
    // or sales has 0.
    db::TDeskTransaction transaction(connection_);
    connection_.Exec("UPDATE \"Clients\" SET \"CurrentBalance\" = 0");
    // Starts from the payments and subtracts the sales. Paid 500 and sold 620 gives -120; a client
    // with sales of 80 and no payments is created at 0 by operator[] and ends at -80.
    std::map<std::int32_t, double> balance = paid;
    for (const auto& [client, cost] : sold)
        balance[client] -= cost;
    // Going through Currency drops the binary remainder left by adding and subtracting doubles.
    for (const auto& [client, value] : balance)
        connection_.Exec("UPDATE \"Clients\" SET \"CurrentBalance\" = ? WHERE \"ClientCode\" = ?",
                         {rtl::Variant(rtl::Currency::FromDouble(value).ToDouble()), rtl::Variant(client)});
    transaction.Commit();
}

void TData::NotifyWaresUpdated()
{
    if (!IsMainComputer())
        return;
    IStationLinkNotices& link = notices_.Link();
    if (link.ServerRunning())
        link.TableUpdatedToClients("Wares", Wsid());
}

namespace {

// One stored row as the forecourt model reads it: each value in the kind
// its declared column type gives (a BOOLEAN as a boolean, not 0/1).
pumps::TDataRow DataRowOf(const db::TDeskRows& r, std::size_t index)
{
    pumps::TDataRow row;
    for (size_t i = 0; i < r.Columns.size(); ++i) {
        const rtl::Variant& v = r.Rows[index][i];
        // A column without a declared type, such as a computed one, keeps the value as the query
        // returned it. The size test also covers a result with fewer types than columns.
        if (i < r.DeclTypes.size() && !r.DeclTypes[i].empty()) {
            int size = 0;
            const db::TFieldType type = db::TDeskTable::FieldTypeOfDeclared(r.DeclTypes[i], size);
            row.Set(r.Columns[i], db::TDeskTable::FromStored(type, v, r.Columns[i]));
        } else {
            row.Set(r.Columns[i], v);
        }
    }
    return row;
}

}  // namespace

// Table and field names cannot be bound as parameters, so they are quoted as identifiers; the key
// is bound. If several rows match, the first one returned is used.
std::optional<pumps::TDataRow> TData::RowOf(const char* table, const char* keyField, std::int32_t key)
{
    db::TDeskRows r = connection_.Query("SELECT * FROM " + db::QuoteIdent(table) + " WHERE " +
                                            db::QuoteIdent(keyField) + " = ?",
                                        {rtl::Variant(key)});
    if (r.Rows.empty())
        return std::nullopt;
    return DataRowOf(r, 0);
}

std::vector<pumps::TDataRow> TData::InputRows(std::int32_t tankNo)
{
    // A station made before the journal of deliveries existed has none.
    if (!data::DeskTableExists(connection_, "Input"))
        return {};
    const db::TDeskRows r =
        connection_.Query("SELECT * FROM \"Input\" WHERE \"TankNo\" = ?", {rtl::Variant(tankNo)});
    std::vector<pumps::TDataRow> rows;
    rows.reserve(r.Rows.size());
    for (std::size_t i = 0; i < r.Rows.size(); ++i)
        rows.push_back(DataRowOf(r, i));
    return rows;
}

// Writes by statement, past the table objects, so the BeforePost checks set in the constructor do
// not run: a density stored this way is not converted. A key that matches no row changes nothing
// and raises no error here.
void TData::SetField(const char* table, const char* keyField, std::int32_t key, const std::string& field,
                     const rtl::Variant& value)
{
    connection_.Exec("UPDATE " + db::QuoteIdent(table) + " SET " + db::QuoteIdent(field) + " = ? WHERE " +
                         db::QuoteIdent(keyField) + " = ?",
                     {value, rtl::Variant(key)});
}

std::optional<pumps::TDataRow> TData::PumpStatRow(std::int32_t pumpNo) { return RowOf("pumpstat", "PumpNo", pumpNo); }
std::optional<pumps::TDataRow> TData::TankStatRow(std::int32_t tankNo) { return RowOf("tankstat", "TankNo", tankNo); }
std::optional<pumps::TDataRow> TData::ProductRow(std::int32_t code) { return RowOf("products", "ProductCode", code); }
std::optional<pumps::TDataRow> TData::ProdStatRow(std::int32_t code) { return RowOf("prodstat", "ProductCode", code); }

std::vector<std::pair<std::int32_t, double>> TData::GradPoints(std::int32_t tankNo)
{
    // The points come in ascending level, whatever order they were stored in. A tank without a
    // table gives an empty list.
    const db::TDeskRows r = connection_.Query(
        "SELECT \"Level\", \"Volume\" FROM \"ctbl\" WHERE \"TankNo\" = ? ORDER BY \"Level\"", {rtl::Variant(tankNo)});
    std::vector<std::pair<std::int32_t, double>> points;
    for (const auto& row : r.Rows) {
        // A point with no level or volume is no point of the table.
        if (row.size() < 2 || row[0].IsNull() || row[1].IsNull())
            continue;
        points.emplace_back(rtl::VarToInt(row[0]), rtl::VarToDouble(row[1]));
    }
    return points;
}

void TData::SetPumpStatField(std::int32_t pumpNo, const std::string& field, double value)
{
    SetField("pumpstat", "PumpNo", pumpNo, field, rtl::Variant(value));
}

void TData::SetTankStatField(std::int32_t tankNo, const std::string& field, const rtl::Variant& value)
{
    SetField("tankstat", "TankNo", tankNo, field, value);
}

void TData::SetTankField(std::int32_t tankNo, const std::string& field, const std::string& value)
{
    SetField("tanks", "TankNo", tankNo, field, rtl::Variant(value));
}

void TData::ReadSettings() { settings_ = ReadStationSettings(connection_); }

std::int32_t TData::GetDefaultListPaymentType() const { return DefaultListPaymentTypeOf(core::DisableCashPayments()); }

std::int32_t TData::GetRoundingPaymentType() const
{
    return RoundingPaymentTypeOf(settings_.roundingPaymentType, core::DisableCashPayments(),
                                 core::EnableAccountOutput());
}

// Changes memory only; nothing is written to the database. IsSafeRelayTimeOver judges by these two
// values, so they must be set together whenever a shift opens or closes.
void TData::SetShiftState(bool inProgress, rtl::TDateTime start)
{
    shiftInProgress_ = inProgress;
    shiftStart_ = start;
}

bool TData::IsSafeRelayTimeOver(rtl::TDateTime now) const
{
    return station::IsSafeRelayTimeOver(shiftInProgress_, shiftStart_, settings_.safeRelayTime, now);
}

// Removes every row but keeps the table itself.
void TData::ClearTable(const std::string& name) { db::DeskSql::Execute(connection_, "DELETE FROM " + db::QuoteIdent(name)); }

TData* Data() { return g_data; }

}  // namespace station
