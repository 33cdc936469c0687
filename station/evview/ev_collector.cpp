// The shift index query, the product map, the period text and the
// collector thread of the journal reports.
#include <chrono>
#include <map>
#include <mutex>

#include "data/events/event_record.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/evview/ev_index.h"
#include "station/evview/ev_reports.h"

namespace station::ev {

namespace {

std::vector<TEvRelayRow> RelaysOf(const db::TDeskRows& rows)
{
    std::vector<TEvRelayRow> relays;
    relays.reserve(rows.Rows.size());
    for (const auto& r : rows.Rows) {
        TEvRelayRow row;
        row.relayId = rtl::VarToInt64(r.at(0));
        // The store hands the times back as their stored text.
        row.openTime = EvDateTimeOf(r.at(1));
        row.closeTime = EvDateTimeOf(r.at(2));
        row.openFPos = rtl::VarToInt64(r.at(3));
        row.closeFPos = r.at(4).IsNull() ? -1 : rtl::VarToInt64(r.at(4));
        relays.push_back(row);
    }
    return relays;
}

}  // namespace

std::vector<TEvRelayRow> SelectRelays(db::IDeskConnection& db, rtl::TDateTime begin, rtl::TDateTime end)
{
    return RelaysOf(db.Query(
        "SELECT RelayID, OpenTime, CloseTime, OpenFPos, CloseFPos FROM ev_relays"
        " WHERE OpenTime IS NOT NULL AND CloseTime IS NOT NULL AND OpenFPos <> -1"
        " AND OpenTime >= ? AND OpenTime <= ? ORDER BY OpenTime",
        {rtl::Variant(begin), rtl::Variant(end)}));
}

std::vector<TEvRelayRow> SelectRelaysUpTo(db::IDeskConnection& db, rtl::TDateTime end)
{
    return RelaysOf(db.Query(
        "SELECT RelayID, OpenTime, CloseTime, OpenFPos, CloseFPos FROM ev_relays"
        " WHERE OpenTime IS NOT NULL AND CloseTime IS NOT NULL AND OpenFPos <> -1"
        " AND OpenTime <= ? ORDER BY OpenTime",
        {rtl::Variant(end)}));
}

namespace {

// Loaded on the main thread before a collector starts, read by the
// collectors while they run: the lock keeps a reload from racing a reader.
std::mutex productLock;
std::map<std::int32_t, TProdInfoRec>& Products()
{
    static std::map<std::int32_t, TProdInfoRec> products;
    return products;
}

}  // namespace

void LoadProductInfo(db::IDeskConnection& db)
{
    // The station's products table has no SortOrder column (the office's
    // has): without one a product sorts by its code, as an unknown one does.
    bool withSortOrder = false;
    for (const std::string& column : db.Query("select * from Products where 1=0").Columns)
        withSortOrder = withSortOrder || rtl::text::SameText(column, "SortOrder");
    const db::TDeskRows rows = db.Query(withSortOrder ? "select ProductCode, ProductName, SortOrder from Products"
                                                      : "select ProductCode, ProductName from Products");
    std::map<std::int32_t, TProdInfoRec> loaded;
    for (const auto& r : rows.Rows) {
        TProdInfoRec rec;
        rec.code = rtl::VarToInt(r.at(0));
        rec.name = rtl::VarToStr(r.at(1));
        if (withSortOrder)
            rec.sortOrder = r.at(2).IsNull() ? 0 : rtl::VarToInt(r.at(2));
        else
            rec.sortOrder = rec.code;
        loaded[rec.code] = std::move(rec);
    }
    std::lock_guard lock(productLock);
    Products().swap(loaded);
}

std::string ProductNameOf(std::int32_t code)
{
    std::lock_guard lock(productLock);
    const auto it = Products().find(code);
    return it != Products().end() ? it->second.name : rtl::Format("<НП-%d>", {code});
}

std::int32_t ProductSortOrderOf(std::int32_t code)
{
    std::lock_guard lock(productLock);
    const auto it = Products().find(code);
    return it != Products().end() ? it->second.sortOrder : code;
}

std::string PeriodText(rtl::TDateTime begin, rtl::TDateTime end)
{
    return rtl::FormatDateTime("ddddd t", begin) + " - " + rtl::FormatDateTime("ddddd t", end);
}

// ---- TAbstractCollector ----

TAbstractCollector::TAbstractCollector(TCollectorNotify notify, std::uint32_t streamVersion, rtl::TStream& stream)
    : notify_(std::move(notify)), streamVersion_(streamVersion), stream_(stream)
{
}

TAbstractCollector::~TAbstractCollector()
{
    Terminate();
    WaitFor();
}

void TAbstractCollector::Resume()
{
    if (!thread_.joinable())
        thread_ = std::thread([this] { Execute(); });
}

void TAbstractCollector::WaitFor()
{
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void TAbstractCollector::PostToWindow(const std::string& text, int code)
{
    if (notify_)
        notify_(code, text);
}

void TAbstractCollector::Execute()
{
    if (relays_.empty()) {
        errorText_ = kNoDataForReport;
        PostToWindow(errorText_, kCollectorError);
        return;
    }
    bool collecting = false;
    try {
        eventCount_ = 0;
        collecting = true;
        BeginCollect();
        using Clock = std::chrono::steady_clock;
        auto lastReport = Clock::now();
        std::size_t shifts = 0;
        for (std::size_t i = 0; i < relays_.size() && !terminated_; ++i) {
            current_ = i;
            stream_.SetPosition(relays_[i].openFPos);
            // A shift whose end record is missing is replayed to the end of
            // the stream; the next shift starts from its own position.
            while (auto rec = data::TDataRec::EmitCompleteRecordFrom(stream_, streamVersion_)) {
                const int type = rec->RecType();
                ProcessRecord(*rec);
                ++eventCount_;
                if (type == 18)
                    break;
            }
            ++shifts;
            const auto now = Clock::now();
            if (now - lastReport > std::chrono::milliseconds(2000)) {
                ReportProgress();
                lastReport = now;
            } else if (shifts == 1) {
                ReportProgress();
            }
        }
        current_ = static_cast<std::size_t>(-1);
        collecting = false;
        EndCollect();
    } catch (const std::exception& e) {
        errorText_ = e.what();
    } catch (...) {
        errorText_ = "!!! Ошибка !!!";
    }
    if (!errorText_.empty()) {
        current_ = static_cast<std::size_t>(-1);
        if (collecting) {
            try {
                EndCollect();
            } catch (...) {
                // The first failure is the one the operator sees.
            }
        }
        PostToWindow(errorText_, kCollectorError);
        return;
    }
    if (terminated_)
        PostToWindow(kDataPreparationCancelled, kCollectorError);
    else
        PostToWindow(kDataPrepared, kCollectorDone);
}

}  // namespace station::ev
