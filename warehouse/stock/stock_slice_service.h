// The stock room's slice service for the main window, the journal and the
// editors (warehouse/shell/slice_service.h), over the program's shop
// storage and the host of its builds (locks, shift, store mode; made from
// the data services by SliceHostOf): the banners' predicates (re-posting is
// needed while the flag of tradeConfig is set or a slice is disabled), the
// automatic re-posting build, deleting a slice, the invalidation by a
// back-dated document, the deletion question and the shift checks of
// document times.
//
// The documents a re-posting build loads and saves come through the
// replay document provider the document storage registers
// (SetReplayDocuments); until one is registered, a build that meets a
// goods document fails with a message saying so, while sales alone are
// replayed.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "data/tradedb/trade_statements.h"
#include "warehouse/shell/slice_service.h"
#include "warehouse/stock/relay_times.h"
#include "warehouse/stock/replay_documents.h"
#include "warehouse/stock/slice_maker.h"

namespace data {
class TShopStorage;
}

namespace warehouse {
class TDataServices;
}

namespace warehouse::stock {

// The process's replay document provider (nullptr: none); returns the
// previous one.
IReplayDocuments* SetReplayDocuments(IReplayDocuments* documents);
// The registered provider, or the absent one, whose every call raises.
IReplayDocuments& ReplayDocuments();

struct TStockSliceServiceOptions {
    std::function<rtl::TDateTime()> Now;                       // default: the wall clock
    std::function<std::optional<TOpenShift>()> OpenShift;      // default: no open shift
    std::function<bool()> AllowIncorrectWaresDuringInitDocs;   // default: false
};

// The host of this program's builds: the data services' locks of ware
// operations and sales, its shift and store mode.
TSliceHost SliceHostOf(TDataServices& services);

class TStockSliceService final : public ISliceService {
public:
    TStockSliceService(data::TShopStorage& storage, TSliceHost host, TStockSliceServiceOptions options = {});

    bool IsAutoCreateSlice() override;
    bool IsCreateSliceOnRelayClosing() override;
    bool IsSliceNeededWarning() override;
    bool IsReorganizingNeeded() override;
    void ReorganizeAndChangeRests() override;
    void DeleteSlice(std::int32_t sliceCode) override;
    void SetReorganizingNeeded(bool needed, rtl::TDateTime moment) override;
    void DisableSlicesAfter(rtl::TDateTime moment) override;
    bool ConfirmSlicesDisablingOnDocDeleting(rtl::TDateTime docTime) override;
    void CheckDTInRelay(rtl::TDateTime moment) override;
    rtl::TDateTime SelectDT(rtl::TDateTime start) override;

    // The host a build runs with, the options' clock and option filled in.
    TSliceHost Host();
    TShiftSource Shifts();
    data::tradedb::ITradeStatements& Statements() { return db_; }

private:
    std::function<rtl::TDateTime()> LatestActive();

    data::TShopStorage& storage_;
    TSliceHost host_;
    TStockSliceServiceOptions options_;
    data::tradedb::TShopStorageStatements db_;
};

}  // namespace warehouse::stock
