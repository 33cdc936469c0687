// The event analyser: replays the station journal for a period and reports
// suspicious operator actions and equipment states ("НДП"), one row (time,
// text) per finding in a result table the analysis report prints.
//
// Detectors are record visitors run side by side by one engine over one
// record enumeration, so a single pass over the journal serves them all.
// Which detectors run and their thresholds come from the parameter set
// (analyser_params.h). A detector states a finding by leaving a pending
// text; the engine takes it after each visit and after AfterRecord. What a
// detector still holds at the end it hands to Finish's callback.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/events/event_visitor.h"
#include "platform/rtl/datetime.h"

namespace db {
class IDeskConnection;
class TDataSet;
}
namespace data {
class TEventStreamEnumeration;
}

namespace station::ev {

class TParamConfig;

// ---- names of operators, products, wares... ----

class TInformationForEventAnalysis {
public:
    virtual ~TInformationForEventAnalysis() = default;
    virtual std::string OperatorName(std::int32_t number) = 0;
    virtual std::string AccountName(std::int32_t number) = 0;
    virtual std::string ClientName(std::int32_t number) = 0;
    virtual std::string ProductName(std::int32_t number) = 0;
    virtual std::string ProviderName(std::int32_t number) = 0;
    virtual std::string WareName(std::int32_t number) = 0;
};

// Looks each number up once and keeps the answer; the fetches give
// "Оператор N", "Счет N" and so on unless a subclass knows better.
class TInformationForEventAnalysisOnDBI : public TInformationForEventAnalysis {
public:
    std::string OperatorName(std::int32_t number) override;
    std::string AccountName(std::int32_t number) override;
    std::string ClientName(std::int32_t number) override;
    std::string ProductName(std::int32_t number) override;
    std::string ProviderName(std::int32_t number) override;
    std::string WareName(std::int32_t number) override;

protected:
    virtual std::string FetchOperator(std::int32_t number);
    virtual std::string FetchAccount(std::int32_t number);
    virtual std::string FetchClient(std::int32_t number);
    virtual std::string FetchProduct(std::int32_t number);
    virtual std::string FetchWare(std::int32_t number);
    virtual std::string FetchProvider(std::int32_t number);

private:
    std::map<std::int32_t, std::string> operators_, accounts_, clients_, products_, wares_, providers_;
};

// The names from the station database; an empty or missing value gives
// the number as text.
class TInformationRud : public TInformationForEventAnalysisOnDBI {
public:
    explicit TInformationRud(db::IDeskConnection& db) : db_(db) {}

protected:
    std::string FetchOperator(std::int32_t number) override;
    std::string FetchAccount(std::int32_t number) override;
    std::string FetchClient(std::int32_t number) override;
    std::string FetchProduct(std::int32_t number) override;
    std::string FetchWare(std::int32_t number) override;
    std::string FetchProvider(std::int32_t number) override;

private:
    std::string Lookup(const char* sql, std::int32_t number);
    db::IDeskConnection& db_;
};

// ---- detectors ----

// The shift a detector saw open last.
struct TRelayInfo {
    std::int32_t number = -1;  // -1: no shift
    std::int32_t op1 = 0, op2 = 0, op3 = 0;

    // " Смена была закрыта." or " Работала смена №N в составе: names".
    std::string Describe(TInformationForEventAnalysis& info) const;
};

using TAnalyserResult = std::function<void(const std::string& text, rtl::TDateTime time)>;

class TEventAnalyser : public data::TSimpleEventRecVisitor {
public:
    TEventAnalyser(TInformationForEventAnalysis& info, rtl::TDateTime begin, rtl::TDateTime end)
        : info_(info), begin_(begin), end_(end)
    {
    }

    // Reads the detector's parameters (nothing by default). A value that is
    // not empty but does not convert raises the variant's error.
    virtual void Configure(const TParamConfig& params) {}
    virtual void Start() { pendingText_.clear(); }
    virtual void AfterRecord(data::TDataRec& rec) {}
    virtual void Finish(const TAnalyserResult& result) {}

    // The engine's side: the pending finding, cleared as it is taken.
    bool TakePending(std::string& text, rtl::TDateTime& time);

    // A span as text. Modes 1 and 2 give " в течении" and the span's
    // length; mode 1 adds " (с <begin> по <end>)", mode 3 gives only
    // "с <begin> по <end>"; the moments in the given format.
    static std::string PeriodText(std::string_view format, int mode, bool withSeconds, rtl::TDateTime end,
                                  rtl::TDateTime begin);

protected:
    void SetResult(std::string text, rtl::TDateTime time);
    TInformationForEventAnalysis& Info() { return info_; }
    rtl::TDateTime PeriodBegin() const { return begin_; }
    rtl::TDateTime PeriodEnd() const { return end_; }

private:
    TInformationForEventAnalysis& info_;
    rtl::TDateTime begin_;
    rtl::TDateTime end_;
    std::string pendingText_;
    rtl::TDateTime pendingTime_{-1.0};
};

// Keeps the shift that is open: a shift start (17, 71) stores it, a shift
// end (18, 72) forgets it. A subclass that overrides these visits calls
// them after using the shift it closes.
class TEventAnalyserWithRelay : public TEventAnalyser {
public:
    using TEventAnalyser::TEventAnalyser;
    void Start() override;
    void Finish(const TAnalyserResult& result) override;
    void VisitRelayStartRec(data::TRelayStartRec& rec) override;
    void VisitShopRelayStartRec(data::TShopRelayStartRec& rec) override;
    void VisitRelayEndRec(data::TRelayEndRec& rec) override;
    void VisitShopRelayEndRec(data::TShopRelayEndRec& rec) override;

protected:
    // The shift info appended to findings.
    std::string RelayText();
    const TRelayInfo* Relay() const { return relay_.get(); }

private:
    std::unique_ptr<TRelayInfo> relay_;
};

// ---- the registry of detectors ----

using TEventAnalyserFactory =
    std::function<std::unique_ptr<TEventAnalyser>(TInformationForEventAnalysis&, rtl::TDateTime, rtl::TDateTime)>;

struct TEventAnalyserDef {
    TEventAnalyserFactory create;
    std::string caption;
    std::string className;
    std::string description;
};

// Adds a detector class; a class name already present is not added again.
void RegisterEventAnalyser(const std::string& className, TEventAnalyserFactory create, const std::string& caption,
                           const std::string& description = {});
// The registered detectors in registry order (the built-in ones first).
const std::vector<TEventAnalyserDef>& EventAnalysers();
// A detector by class name, registered or not (the exception detector
// TDetectApplicationException is not registered); null for an unknown name.
std::unique_ptr<TEventAnalyser> CreateEventAnalyser(const std::string& className,
                                                    TInformationForEventAnalysis& info, rtl::TDateTime begin,
                                                    rtl::TDateTime end);

// ---- the engine ----

// The start of the result row of an event the detectors could not read
// (the reason follows).
inline constexpr const char* kDamagedEventText = "Событие повреждено: ";

class TEventAnalyserEnum {
public:
    TEventAnalyserEnum(std::unique_ptr<TInformationForEventAnalysis> info, rtl::TDateTime begin,
                       rtl::TDateTime end);
    virtual ~TEventAnalyserEnum();

    // One instance of every registered class switched on in the set, in
    // registry order; then each reads the set.
    void Configure(const TParamConfig& params);
    // The table (fields Time and Info) is not owned.
    void SetResultTable(db::TDataSet& table) { table_ = &table; }
    // Opens the table empty and starts every detector.
    void Start();
    // Runs the records of the enumeration that lie within the period
    // (both bounds included).
    void Process(data::TEventStreamEnumeration& records);
    void Finish();
    void AddResult(const std::string& text, rtl::TDateTime time);

    std::size_t DetectorCount() const { return detectors_.size(); }
    int ProcessedEnumerations() const { return processed_; }
    // For callers that run a detector the registry does not list.
    void AddDetector(std::unique_ptr<TEventAnalyser> detector) { detectors_.push_back(std::move(detector)); }
    TInformationForEventAnalysis& Information() { return *info_; }

private:
    void Flush(TEventAnalyser& detector);

    std::vector<std::unique_ptr<TEventAnalyser>> detectors_;
    std::unique_ptr<TInformationForEventAnalysis> info_;
    rtl::TDateTime begin_;
    rtl::TDateTime end_;
    int processed_ = 0;
    db::TDataSet* table_ = nullptr;
};

// The station's engine: names from the station database.
class TRudEventAnalyser : public TEventAnalyserEnum {
public:
    TRudEventAnalyser(db::IDeskConnection& db, rtl::TDateTime begin, rtl::TDateTime end);
};

// The result table's fields, in an in-memory table the caller owns.
void DefineWrongEventFields(db::TDataSet& table);

}  // namespace station::ev
