// The operator's period reports about fuel, money and cards are not read
// from the station database: they are rebuilt by replaying the event
// journal (events.rud) shift by shift. This is their common machinery: the
// period a report reads, the shift index rows it replays, the product names
// every report prints, the collector thread that replays the journal in the
// background, and the report module whose operations the menus call.
//
// Collector to window: notices only (code and text), never a blocking call.
// The main thread leaves a collector's tables alone until the collector has
// finished; a cancel takes effect between shifts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/datetime.h"

namespace rtl {
class TStream;
}
namespace db {
class IDeskConnection;
}
namespace data {
class TDataRec;
class IShopStorage;
}
namespace report {
class TReportEngine;
}

namespace station::ev {

// The stream version the journal's readers pass.
inline constexpr std::uint32_t kJournalStreamVersion = 0x40001;

// The journal and the range one report reads. The stream belongs to the
// caller, who leaves it alone while a collector reads it.
struct TEvReportPeriod {
    rtl::TStream* stream = nullptr;
    std::uint32_t version = kJournalStreamVersion;
    rtl::TDateTime begin;
    rtl::TDateTime end;
};

// One shift of the journal's index (table ev_relays): its opening and
// closing time and the byte positions of its start and end records in the
// journal (-1 when the record is absent).
struct TEvRelayRow {
    std::int64_t relayId = 0;
    rtl::TDateTime openTime;
    rtl::TDateTime closeTime;
    std::int64_t openFPos = -1;
    std::int64_t closeFPos = -1;
};

// The indexed shifts with both times set and a start record, whose opening
// lies in [begin, end] (both included), by opening time.
std::vector<TEvRelayRow> SelectRelays(db::IDeskConnection& db, rtl::TDateTime begin, rtl::TDateTime end);
// The same from the journal's first shift up to end.
std::vector<TEvRelayRow> SelectRelaysUpTo(db::IDeskConnection& db, rtl::TDateTime end);

// ---- products as the reports print them ----

struct TProdInfoRec {
    std::int32_t code = 0;
    std::string name;
    std::int32_t sortOrder = 0;
};

// Rebuilds the process-wide product map from Products (a code read twice
// keeps its last row). Every report operation calls it first.
void LoadProductInfo(db::IDeskConnection& db);
// The name, or "<НП-N>" for a code the map does not hold.
std::string ProductNameOf(std::int32_t code);
// The sort order, or the code itself for a code the map does not hold.
std::int32_t ProductSortOrderOf(std::int32_t code);

// Both moments as "ddddd t", joined by " - ".
std::string PeriodText(rtl::TDateTime begin, rtl::TDateTime end);

// ---- the collector thread ----

// Notice codes of a collector.
inline constexpr int kCollectorError = -1;  // error, no data or cancelled
inline constexpr int kCollectorProgress = 0;
inline constexpr int kCollectorDone = 1;

// Receives a collector's notices on the collector's thread; must not block
// (the wait window's logic hands them to the main thread).
using TCollectorNotify = std::function<void(int code, const std::string& text)>;

inline constexpr const char* kNoDataForReport = "Нет данных для построения отчёта";
inline constexpr const char* kDataPrepared = "Данные подготовлены!";
inline constexpr const char* kDataPreparationCancelled = "Подготовка данных прервана";

// Replays the shifts it is given, each from its start record up to and
// including its end record (type 18), or to the end of the stream when the
// end record is missing. Subclasses gather what their report needs.
class TAbstractCollector {
public:
    TAbstractCollector(TCollectorNotify notify, std::uint32_t streamVersion, rtl::TStream& stream);
    // Asks the thread to stop and waits for it.
    virtual ~TAbstractCollector();
    TAbstractCollector(const TAbstractCollector&) = delete;
    TAbstractCollector& operator=(const TAbstractCollector&) = delete;

    // Where the notices go, replacing the constructor's; before Resume (the
    // wait window attaches itself this way).
    void SetNotify(TCollectorNotify notify) { notify_ = std::move(notify); }

    // The shifts to replay, in order; set before Resume.
    void SetRelays(std::vector<TEvRelayRow> relays) { relays_ = std::move(relays); }
    const std::vector<TEvRelayRow>& Relays() const { return relays_; }

    // Starts the replay on the collector's own thread (once).
    void Resume();
    // Asks the replay to stop after the current shift.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // Waits for the thread, when one runs.
    void WaitFor();

    // The replay itself, on the calling thread: Resume's thread body, and
    // what tests call directly. Posts exactly one final notice: done, or the
    // error (no shift, cancelled, a damaged record, a failure).
    void Execute();

    const std::string& ErrorText() const { return errorText_; }
    std::int64_t EventCount() const { return eventCount_; }

protected:
    virtual void ProcessRecord(data::TDataRec& rec) = 0;
    virtual void BeginCollect() = 0;
    virtual void EndCollect() = 0;
    // Posts the collector's progress text (code 0) through PostToWindow.
    virtual void ReportProgress() = 0;

    void PostToWindow(const std::string& text, int code);
    // The shift row being replayed, while ProcessRecord runs; null outside
    // the replay.
    const TEvRelayRow* CurrentRelay() const { return current_ < relays_.size() ? &relays_[current_] : nullptr; }

private:
    TCollectorNotify notify_;
    std::uint32_t streamVersion_;
    rtl::TStream& stream_;
    std::vector<TEvRelayRow> relays_;
    std::size_t current_ = static_cast<std::size_t>(-1);
    std::atomic<bool> terminated_{false};
    std::string errorText_;
    std::int64_t eventCount_ = 0;
    std::thread thread_;
};

// ---- the report module ----

class TWaitFormLogic;
class TRelaysChooserLogic;
class TEventAnalyserAndParamConfigurator;

// What the report operations need of the program; the station's window
// layer fills it, tests script it.
struct TEvReportsHost {
    // The station database (Products, rudCfg, ev_relays).
    db::IDeskConnection* db = nullptr;
    // The volume (litres) of a tank's level by its calibration table; false
    // when the station does not know the tank or it has no table.
    std::function<bool(std::int32_t tankNo, double level, double& litres)> tankTableVolume;
    // Shows the wait window modally until the collector attached to it has
    // finished or the operator cancelled; the window's modal result: true
    // for OK (the collection finished).
    std::function<bool(TWaitFormLogic& wait)> runWait;
    // Shows the shift chooser modally; true for OK.
    std::function<bool(TRelaysChooserLogic& chooser)> runChooser;
    // An information box (text, caption).
    std::function<void(const std::string& text, const std::string& caption)> info;
    // An error box (text, caption); the operation stops after it.
    std::function<void(const std::string& text, const std::string& caption)> error;
    // The folders a report-template name is looked up in, in order (inbox,
    // program, station); empty: built-in layouts only.
    std::function<std::vector<std::string>()> templateFolders;
    // The shop storage (ware and ware group names); null at a station
    // without a shop.
    data::IShopStorage* shop = nullptr;
    // The analyser's parameter dialog under the registry base; the chosen
    // set on OK, null on Cancel.
    std::function<std::unique_ptr<TEventAnalyserAndParamConfigurator>(const std::string& registryBase)>
        editAnalyserParams;
};

// TevReports: one module for the life of the program (GetEvReports). The
// report operations run on the main thread. Each report family lives in a
// file of its own; the shared steps are here.
class TevReports {
public:
    explicit TevReports(TEvReportsHost host);
    ~TevReports();

    // "Отчёт по сменам за период": the detailed report by shifts.
    void MakeRelaysReport(const TEvReportPeriod& period, const std::string& periodText);
    // "Накопительная ведомость".
    void MakeCumulativeList(const TEvReportPeriod& period);
    // "Акт Инвентаризации".
    void MakeInventoryAct(const TEvReportPeriod& period);
    // "Анализ событий на предмет НДП".
    void AnalyseEvents(const TEvReportPeriod& period);

    // ---- shared steps of the operations ----

    // Narrows the period to whole shifts (detailed and mixed reports): no
    // shift informs "В указанном периоде нет данных для формирования
    // отчёта" and declines; one shift keeps the period; several ask the
    // shift chooser (begin = chosen start's opening - 1 ms, end = chosen
    // end's closing + 1 ms). False when declined.
    bool ChooseRelays(TEvReportPeriod& period, const std::string& periodText);
    // Runs the collector under the wait window (title in markup, second
    // line); true when it finished with its data. The collector is stopped
    // and waited for in every case before this returns.
    bool RunCollector(TAbstractCollector& collector, const std::string& title, const std::string& secondLine);
    // "rudName", "orgName", "reportPeriod" and "DateTimeFormat".
    void SetReportVariables(report::TReportEngine& engine, const std::string& periodText);
    // The template files a template name ("ReportTemplates/CMList") stands
    // for, in look-up order (".frf" added).
    std::vector<std::string> TemplateFiles(const std::string& name) const;

    TEvReportsHost& Host() { return host_; }

private:
    TEvReportsHost host_;
};

// The program's module; null until the program installs one.
TevReports* GetEvReports();
void SetEvReports(TevReports* reports);

}  // namespace station::ev
