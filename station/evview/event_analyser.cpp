// The engine, the name service, the shift keeping and the registry of the
// event analyser; the detectors are in event_detectors.cpp.
#include "station/evview/event_analyser.h"

#include <cmath>
#include <mutex>

#include "data/db/mem_table.h"
#include "data/events/event_enumeration.h"
#include "platform/db/dataset.h"
#include "platform/db/db_error.h"
#include "platform/db/desk_connection.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"
#include "station/evview/analyser_params.h"

namespace station::ev {

// ---- names ----

namespace {

// Runs a set of detectors over journal records in one pass and writes their findings as rows of a
// result table. The engine is configured, started, fed with enumerations and finished, in that
// order. For a record within the period it lets a detector visit it, then moves the detector's
// single pending text into the table. Detectors come from a registry filled on first use and share
// one name service, which turns numbers into names and remembers the answers. Detectors that
// follow shifts also keep the last opened one, to describe it in their findings.
std::string Cached(std::map<std::int32_t, std::string>& cache, std::int32_t number,
                   const std::function<std::string()>& fetch)
{
    const auto it = cache.find(number);
    if (it != cache.end())
        return it->second;
    std::string name = fetch();
    cache.emplace(number, name);
    return name;
}

}  // namespace

std::string TInformationForEventAnalysisOnDBI::OperatorName(std::int32_t n)
{
    return Cached(operators_, n, [&] { return FetchOperator(n); });
}
std::string TInformationForEventAnalysisOnDBI::AccountName(std::int32_t n)
{
    return Cached(accounts_, n, [&] { return FetchAccount(n); });
}
std::string TInformationForEventAnalysisOnDBI::ClientName(std::int32_t n)
{
    return Cached(clients_, n, [&] { return FetchClient(n); });
}
std::string TInformationForEventAnalysisOnDBI::ProductName(std::int32_t n)
{
    return Cached(products_, n, [&] { return FetchProduct(n); });
}
std::string TInformationForEventAnalysisOnDBI::ProviderName(std::int32_t n)
{
    return Cached(providers_, n, [&] { return FetchProvider(n); });
}
std::string TInformationForEventAnalysisOnDBI::WareName(std::int32_t n)
{
    return Cached(wares_, n, [&] { return FetchWare(n); });
}

std::string TInformationForEventAnalysisOnDBI::FetchOperator(std::int32_t n) { return "Оператор " + std::to_string(n); }
std::string TInformationForEventAnalysisOnDBI::FetchAccount(std::int32_t n) { return "Счет " + std::to_string(n); }
std::string TInformationForEventAnalysisOnDBI::FetchClient(std::int32_t n) { return "Клиент " + std::to_string(n); }
std::string TInformationForEventAnalysisOnDBI::FetchProduct(std::int32_t n)
{
    return "Нефтепродукт " + std::to_string(n);
}
std::string TInformationForEventAnalysisOnDBI::FetchWare(std::int32_t n) { return "Товар " + std::to_string(n); }
std::string TInformationForEventAnalysisOnDBI::FetchProvider(std::int32_t n)
{
    return "Поставщик " + std::to_string(n);
}

std::string TInformationRud::Lookup(const char* sql, std::int32_t number)
{
    std::string name;
    try {
        const db::TDeskRows rows = db_.Query(sql, {rtl::Variant(number)});
        // Both levels are tested because front() on an empty vector is undefined.
        if (!rows.Rows.empty() && !rows.Rows.front().empty())
            name = rtl::VarToStr(rows.Rows.front().front());
    } catch (const db::EDBEngineError&) {
        // A station database without the table (wares and providers are
        // the shop's) names nothing; the analysis goes on with the number.
    }
    return name.empty() ? std::to_string(number) : name;
}

std::string TInformationRud::FetchOperator(std::int32_t n)
{
    return Lookup("SELECT OperatorName FROM Operators WHERE OperatorId = ?", n);
}
std::string TInformationRud::FetchAccount(std::int32_t n)
{
    return Lookup("SELECT AccountName FROM Accounts WHERE AccountNumber = ?", n);
}
std::string TInformationRud::FetchClient(std::int32_t n)
{
    return Lookup("SELECT ClientName FROM Clients WHERE ClientCode = ?", n);
}
std::string TInformationRud::FetchProduct(std::int32_t n)
{
    return Lookup("SELECT productName FROM products WHERE productCode = ?", n);
}
std::string TInformationRud::FetchWare(std::int32_t n) { return Lookup("SELECT Name FROM Wares WHERE Code = ?", n); }
std::string TInformationRud::FetchProvider(std::int32_t n)
{
    return Lookup("SELECT ProviderName FROM Providers WHERE ProviderCode = ?", n);
}

// ---- shifts ----

std::string TRelayInfo::Describe(TInformationForEventAnalysis& info) const
{
    if (number == -1)
        return " Смена была закрыта.";
    // The leading space lets the text be appended straight to a finding. The first operator is
    // named whatever its number, the other two when above zero. With number 7, op1 3, op2 0 and
    // op3 5 the default names give " Работала смена №7 в составе: Оператор 3, Оператор 5".
    std::string text = " Работала смена №" + std::to_string(number) + " в составе: " + info.OperatorName(op1);
    if (op2 > 0)
        text += ", " + info.OperatorName(op2);
    if (op3 > 0)
        text += ", " + info.OperatorName(op3);
    return text;
}

// ---- TEventAnalyser ----

void TEventAnalyser::SetResult(std::string text, rtl::TDateTime time)
{
    // There is one slot, so a second finding set before the engine takes the first replaces it. An
    // empty text counts as no finding.
    pendingText_ = std::move(text);
    pendingTime_ = time;
}

bool TEventAnalyser::TakePending(std::string& text, rtl::TDateTime& time)
{
    if (pendingText_.empty())
        return false;
    text = std::move(pendingText_);
    // A moved-from string has unspecified content. Without the clear, the same finding could be
    // taken again at the next flush.
    pendingText_.clear();
    time = pendingTime_;
    return true;
}

std::string TEventAnalyser::PeriodText(std::string_view format, int mode, bool withSeconds, rtl::TDateTime end,
                                       rtl::TDateTime begin)
{
    std::string text;
    if (mode == 1 || mode == 2) {
        // The span's length counted on the span itself, in whole
        // milliseconds: whole days (over 32 of them, months of 30 days
        // first), then hours, minutes and seconds.
        constexpr std::int64_t kDay = 86400000;
        // Rounding to whole milliseconds first keeps the floating-point error of the date
        // difference from turning, say, 2 hours into 1 hour 59 minutes 59 seconds.
        const std::int64_t span = std::llround((end - begin) * rtl::kMsecsPerDay);
        // The remainder of a negative number is negative in C++, so the day is added and the
        // remainder taken again. The result stays within 0..86399999 even when end lies before
        // begin.
        const std::int64_t rest = ((span % kDay) + kDay) % kDay;
        struct {
            std::int64_t hour, minute, second;
        } t{rest / 3600000, rest / 60000 % 60, rest / 1000 % 60};
        text += " в течении";
        if (span > kDay) {
            std::int64_t days = span / kDay;
            // Exactly 32 days still reads "32дн."; a longer span is split. For 33 days, 2 hours
            // and 5 minutes, 33 / 30 gives "1мес.", the remainder "3дн.", then "2ч." and "5мин."
            // follow. 60 days give "2мес." with no day part.
            if (span > 32 * kDay) {
                text += " " + std::to_string(days / 30) + "мес.";
                days %= 30;
                if (days != 0)
                    text += " " + std::to_string(days) + "дн.";
            } else {
                text += " " + std::to_string(days) + "дн.";
            }
        }
        if (t.hour != 0)
            text += " " + std::to_string(t.hour) + "ч.";
        if (t.minute != 0)
            text += " " + std::to_string(t.minute) + "мин.";
        // Seconds are dropped beside hours or minutes unless asked for, but a rest below one
        // minute shows them in any case. 45 seconds give "45сек.", while 5 minutes 45 seconds give
        // "5мин." without withSeconds.
        if (t.second != 0 && ((t.hour == 0 && t.minute == 0) || withSeconds))
            text += " " + std::to_string(t.second) + "сек.";
    }
    if (mode == 1)
        text += " (";
    if (mode == 1 || mode == 3)
        text += "с " + rtl::FormatDateTime(format, begin) + " по " + rtl::FormatDateTime(format, end);
    if (mode == 1)
        text += ")";
    return text;
}

// ---- TEventAnalyserWithRelay ----

void TEventAnalyserWithRelay::Start()
{
    TEventAnalyser::Start();
    // A fresh record at every start means that a shift left from an earlier run is not carried
    // over.
    relay_ = std::make_unique<TRelayInfo>();
}

// Drops the shift, after which RelayText speaks of a closed one. A subclass that names the shift
// in its closing summary has to build that text before calling this.
void TEventAnalyserWithRelay::Finish(const TAnalyserResult& result)
{
    TEventAnalyser::Finish(result);
    relay_.reset();
}

namespace {

template <class Rec>
void StoreRelay(TRelayInfo* relay, const Rec& rec)
{
    if (!relay)
        return;
    // The shift's own number is preferred, and rid serves when rn is zero: rn 0 with rid 512
    // stores 512. The template exists because the two start records are unrelated types here that
    // share these field names.
    relay->number = rec.rn != 0 ? rec.rn : rec.rid;
    relay->op1 = rec.op1;
    relay->op2 = rec.op2;
    relay->op3 = rec.op3;
}

}  // namespace

void TEventAnalyserWithRelay::VisitRelayStartRec(data::TRelayStartRec& rec) { StoreRelay(relay_.get(), rec); }
void TEventAnalyserWithRelay::VisitShopRelayStartRec(data::TShopRelayStartRec& rec)
{
    StoreRelay(relay_.get(), rec);
}
void TEventAnalyserWithRelay::VisitRelayEndRec(data::TRelayEndRec&)
{
    // Assigning the default sets number back to -1, which Describe reads as a closed shift. The
    // object itself stays, so the next start record can fill it.
    if (relay_)
        *relay_ = TRelayInfo{};
}
void TEventAnalyserWithRelay::VisitShopRelayEndRec(data::TShopRelayEndRec&)
{
    if (relay_)
        *relay_ = TRelayInfo{};
}

std::string TEventAnalyserWithRelay::RelayText()
{
    // Before Start and after Finish there is no shift object, and a default one is described
    // instead, so callers need no null check.
    return relay_ ? relay_->Describe(Info()) : TRelayInfo{}.Describe(Info());
}

// ---- registry ----

void RegisterBuiltinDetectors(std::vector<TEventAnalyserDef>& list);  // event_detectors.cpp
std::unique_ptr<TEventAnalyser> CreateUnlistedDetector(const std::string& className,
                                                       TInformationForEventAnalysis& info, rtl::TDateTime begin,
                                                       rtl::TDateTime end);

namespace {

std::mutex registryLock;

// The list is built inside the function, so a registration made during static initialization of
// another unit still finds it ready, with the built-in detectors first. RegisterBuiltinDetectors
// must fill the list it is given and not call RegisterEventAnalyser: its callers already hold
// registryLock, which is not recursive.
std::vector<TEventAnalyserDef>& Registry()
{
    static std::vector<TEventAnalyserDef> list = [] {
        std::vector<TEventAnalyserDef> builtin;
        RegisterBuiltinDetectors(builtin);
        return builtin;
    }();
    return list;
}

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // The equal lengths checked above keep b[i] in range. The casts are needed because tolower is
    // undefined for negative char values other than EOF.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

void RegisterEventAnalyser(const std::string& className, TEventAnalyserFactory create, const std::string& caption,
                           const std::string& description)
{
    std::lock_guard lock(registryLock);
    auto& list = Registry();
    // The first registration of a name wins, and names that differ just in letter case count as
    // the same. A later one is ignored without notice.
    for (const auto& def : list)
        if (SameName(def.className, className))
            return;
    list.push_back(TEventAnalyserDef{std::move(create), caption, className, description});
}

const std::vector<TEventAnalyserDef>& EventAnalysers()
{
    std::lock_guard lock(registryLock);
    return Registry();
}

std::unique_ptr<TEventAnalyser> CreateEventAnalyser(const std::string& className,
                                                    TInformationForEventAnalysis& info, rtl::TDateTime begin,
                                                    rtl::TDateTime end)
{
    // The lock is released once EventAnalysers returns, so the factory runs without it. Registered
    // classes are tried before the unlisted ones.
    for (const auto& def : EventAnalysers())
        if (SameName(def.className, className))
            return def.create(info, begin, end);
    return CreateUnlistedDetector(className, info, begin, end);
}

// ---- the engine ----

TEventAnalyserEnum::TEventAnalyserEnum(std::unique_ptr<TInformationForEventAnalysis> info, rtl::TDateTime begin,
                                       rtl::TDateTime end)
    : info_(std::move(info)), begin_(begin), end_(end)
{
}

// Members are destroyed in reverse order of declaration, so info_ would go before detectors_.
// Clearing the list here makes the detectors go while the object they refer to still exists.
TEventAnalyserEnum::~TEventAnalyserEnum()
{
    // The detectors hold the information object by reference.
    detectors_.clear();
}

// Call it before Start, which starts just the detectors present at that moment. A second call
// would add the enabled classes again. Detectors added earlier with AddDetector also read the set
// here.
void TEventAnalyserEnum::Configure(const TParamConfig& params)
{
    for (const auto& def : EventAnalysers())
        if (params.IsEnabled(def.className))
            detectors_.push_back(def.create(*info_, begin_, end_));
    for (auto& d : detectors_)
        d->Configure(params);
}

void TEventAnalyserEnum::Start()
{
    // Without a table the detectors still run, and AddResult drops their findings. The table needs
    // its fields defined by now, since it may be opened here.
    if (table_) {
        if (auto* mem = dynamic_cast<data::TCustomMemTable*>(table_)) {
            if (!mem->Active())
                mem->Open();
            mem->EmptyTable();
        } else {
            if (!table_->Active())
                table_->Open();
            table_->First();
            // A general dataset has no call here for emptying it at once, so its rows are deleted
            // one by one until none is left.
            while (!table_->IsEmpty())
                table_->Delete();
        }
    }
    processed_ = 0;
    for (auto& d : detectors_)
        d->Start();
}

void TEventAnalyserEnum::Flush(TEventAnalyser& detector)
{
    std::string text;
    rtl::TDateTime time;
    if (detector.TakePending(text, time))
        AddResult(text, time);
}

// The record is destroyed at the end of its turn of the loop, so a detector must copy what it
// wants to keep. Records outside the period reach no detector, shift starts and ends included.
void TEventAnalyserEnum::Process(data::TEventStreamEnumeration& records)
{
    while (std::unique_ptr<data::TDataRec> rec = records.Next()) {
        const rtl::TDateTime time = rec->Time();
        // Written this way round so that a time that is no number (which
        // compares false with everything) lies outside the period too.
        if (!(time >= begin_ && time <= end_))
            continue;
        // A record whose values the detectors cannot show (a date no
        // calendar holds) is one damaged event, not the end of the
        // analysis: it becomes a row of its own and the walk goes on.
        std::string damage;
        for (auto& d : detectors_) {
            try {
                d->Visit(*rec);
                // Flushing after both calls lets one detector state two findings for a record. A
                // single flush at the end would lose the first.
                Flush(*d);
                d->AfterRecord(*rec);
                Flush(*d);
            } catch (const rtl::Exception& e) {
                // Several detectors may fail on the same record. The first reason is kept, so the
                // record yields one damage row, placed after the findings it produced.
                if (damage.empty())
                    damage = e.what();
            }
        }
        if (!damage.empty())
            AddResult(kDamagedEventText + damage, time);
    }
    // Counts enumerations walked to their end, not records.
    ++processed_;
}

void TEventAnalyserEnum::Finish()
{
    // Closing findings go straight to the table through this callback. No flush follows, so a
    // detector must not leave them with SetResult in Finish.
    const TAnalyserResult result = [this](const std::string& text, rtl::TDateTime time) { AddResult(text, time); };
    for (auto& d : detectors_) {
        try {
            d->Finish(result);
        } catch (const rtl::Exception& e) {
            // What a detector kept from a damaged event: its summary is
            // lost, the others still finish.
            AddResult(kDamagedEventText + std::string(e.what()), end_);
        }
    }
}

void TEventAnalyserEnum::AddResult(const std::string& text, rtl::TDateTime time)
{
    if (!table_)
        return;
    table_->Append();
    table_->FieldByName("Time").SetAsDateTime(time);
    table_->FieldByName("Info").SetAsString(text);
    table_->Post();
}

TRudEventAnalyser::TRudEventAnalyser(db::IDeskConnection& db, rtl::TDateTime begin, rtl::TDateTime end)
    : TEventAnalyserEnum(std::make_unique<TInformationRud>(db), begin, end)
{
}

// Run this before the table is opened. The names Time and Info are the ones AddResult looks up, so
// a change has to be made in both places.
void DefineWrongEventFields(db::TDataSet& table)
{
    table.FieldDefs().Clear();
    table.FieldDefs().Add("Time", db::TFieldType::ftDateTime);
    table.FieldDefs().Add("Info", db::TFieldType::ftMemo);
}

}  // namespace station::ev
