/*
 * Carries out the slice service calls by passing them to free functions of this namespace, adding
 * the shared statements, clock, host or shift source they need. A build takes its documents from a
 * process-wide provider pointer; while none is registered a fallback object throws, so
 * registration has to come before a build that meets documents. Locks, shift state and store mode
 * arrive as callbacks made from the data services, and the clock and one option are laid over them
 * when a build starts. A successful build posts an event through the shop storage.
 */
#include "warehouse/stock/stock_slice_service.h"

#include <atomic>

#include "data/shop/shop_storage.h"
#include "platform/rtl/exceptions.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/stock/slice_upkeep.h"
#include "warehouse/stock/stock_slice.h"

namespace warehouse::stock {

namespace {

constexpr const char* kNoDocuments = "Документы склада не подключены к построению срезов";

// Lets ReplayDocuments() return a reference even when nothing is registered. The operations that
// touch a document throw, while the number length and the two hack switches answer quietly, so
// calling those does not end a build that has no documents to replay.
class TAbsentReplayDocuments final : public IReplayDocuments {
public:
    TReplayDoc Load(std::uint8_t, std::int32_t) override { throw rtl::Exception(kNoDocuments); }
    void Save(const TReplayDoc&) override { throw rtl::Exception(kNoDocuments); }
    void SendToOffice(const TReplayDoc&, TOfficeSend) override { throw rtl::Exception(kNoDocuments); }
    void Delete(const TReplayDoc&) override { throw rtl::Exception(kNoDocuments); }
    std::optional<std::int32_t> FindRevaluationBySourceDocId(const std::string&) override
    {
        throw rtl::Exception(kNoDocuments);
    }
    std::int32_t CreateAndActivate(TReplayDoc&, bool) override { throw rtl::Exception(kNoDocuments); }
    int MaxRevaluationNoLength() override { return 32; }
    void EnableHacks() override {}
    void DisableHacks() override {}
};

// Shared by the whole process, hence atomic. Only the pointer is held, not the object: a provider
// must stay alive while it is registered or in use.
std::atomic<IReplayDocuments*> g_documents{nullptr};

// The lock family of ware operations taken by slice building.
constexpr std::int32_t kSliceLockKind = 1;

}  // namespace

IReplayDocuments* SetReplayDocuments(IReplayDocuments* documents) { return g_documents.exchange(documents); }

IReplayDocuments& ReplayDocuments()
{
    static TAbsentReplayDocuments absent;
    IReplayDocuments* documents = g_documents.load();
    return documents ? *documents : absent;
}

// The callbacks keep a reference to the services, so the services must outlive the returned host
// and its copies.
TSliceHost SliceHostOf(TDataServices& services)
{
    TSliceHost host;
    host.LockWareOperations = [&services](const std::string& reason, std::string& refusal) {
        return services.LockWareOperations(kSliceLockKind, reason, refusal);
    };
    host.UnlockWareOperations = [&services] { services.UnlockWareOperations(); };
    host.LockWareSells = [&services](const std::string& reason, std::string& refusal) {
        return services.LockWareSells(kSliceLockKind, reason, refusal);
    };
    host.UnlockWareSells = [&services] { services.UnlockWareSells(); };
    host.RelayInProgress = [&services] { return services.RelayInProgress(); };
    host.IsMainStore = [&services] { return services.IsMainStore(); };
    return host;
}

TStockSliceService::TStockSliceService(data::TShopStorage& storage, TSliceHost host, TStockSliceServiceOptions options)
    : storage_(storage), host_(std::move(host)), options_(std::move(options)), db_(storage)
{
    // An empty std::function throws when called, so the clock and the init option get defaults
    // here. OpenShift is passed on as given, possibly empty.
    if (!options_.Now)
        options_.Now = [] { return rtl::Now(); };
    if (!options_.AllowIncorrectWaresDuringInitDocs)
        options_.AllowIncorrectWaresDuringInitDocs = [] { return false; };
}

std::function<rtl::TDateTime()> TStockSliceService::LatestActive()
{
    return [this] { return LatestActiveSlice(db_); };
}

bool TStockSliceService::IsAutoCreateSlice()
{
    return stock::IsAutoCreateSlice(ReadSliceSettings(db_), options_.Now(), LatestActive());
}

bool TStockSliceService::IsCreateSliceOnRelayClosing()
{
    return stock::IsCreateSliceOnRelayClosing(ReadSliceSettings(db_));
}

bool TStockSliceService::IsSliceNeededWarning()
{
    return stock::IsSliceNeededWarning(ReadSliceSettings(db_), options_.Now(), LatestActive());
}

// The flag is read first; disabled slices are searched for, up to the present moment, only when it
// is clear.
bool TStockSliceService::IsReorganizingNeeded()
{
    // A disabled slice needs re-posting whatever the flag says: a plain
    // slice after it is refused, and a run cut off in an earlier version
    // left slices disabled with the flag clear.
    return stock::IsReorganizingNeeded(db_) || HaveDisabledSlicesUpTo(db_, options_.Now());
}

TSliceHost TStockSliceService::Host()
{
    // Works on a copy and leaves host_ as it came. The option and the clock replace whatever the
    // given host carried in those two fields.
    TSliceHost host = host_;
    host.AllowIncorrectWaresDuringInitDocs = options_.AllowIncorrectWaresDuringInitDocs;
    host.Now = options_.Now;
    return host;
}

TShiftSource TStockSliceService::Shifts()
{
    TShiftSource source;
    source.Db = &db_;
    source.OpenShift = options_.OpenShift;
    source.IsMainStore = host_.IsMainStore;
    return source;
}

void TStockSliceService::ReorganizeAndChangeRests()
{
    const int code = MakeWareSlice(db_, ReplayDocuments(), Host(), true, true, false, options_.Now());
    // A negative code means failure, and the throw comes before the event, so a failed build does
    // not announce a new slice.
    if (code < 0)
        throw rtl::Exception("Не удалось создать срез данных (код " + std::to_string(code) + ")");
    // The other workstations follow the new slice.
    storage_.PostEvent("UpdateSlices");
}

void TStockSliceService::DeleteSlice(std::int32_t sliceCode)
{
    stock::DeleteSlice(db_, sliceCode, [this](const char* event) { storage_.PostEvent(event); });
}

void TStockSliceService::SetReorganizingNeeded(bool needed, rtl::TDateTime moment)
{
    stock::SetReorganizingNeeded(db_, needed, moment);
}

void TStockSliceService::DisableSlicesAfter(rtl::TDateTime moment) { stock::DisableSlicesAfter(db_, moment); }

bool TStockSliceService::ConfirmSlicesDisablingOnDocDeleting(rtl::TDateTime docTime)
{
    return stock::ConfirmSlicesDisablingOnDocDeleting(db_, docTime);
}

void TStockSliceService::CheckDTInRelay(rtl::TDateTime moment) { stock::CheckDTInRelay(Shifts(), moment); }

rtl::TDateTime TStockSliceService::SelectDT(rtl::TDateTime start) { return stock::SelectDT(start); }

}  // namespace warehouse::stock
