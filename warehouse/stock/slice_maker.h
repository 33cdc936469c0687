// The slice builder: loads the nearest earlier active slice, replays every
// complete goods document and sale between it and the moment in time order
// into one remainder per ware, and saves the result as a new slice. In
// re-posting mode ("перепроведение") the same replay also writes the
// corrected prices back into the documents and sends them to the office
// again, rebuilds the revaluations that supplier receipts cause, rewrites
// the self sums of sales, rebuilds every disabled slice up to the moment
// oldest first under its own code, and can finally rewrite the current
// remainders of the ware table.
//
//   MakeWareSlice  ware operations lock (refused: box, -1)
//     plain        refused while a disabled slice lies at or before the
//                  moment ("Требуется перепроведение"); one build
//     re-posting   every disabled slice up to the moment, then the new
//                  one; the privilege of the document classes held
//                  throughout; the invalid-data flag cleared on success
//                  when the current remainders were rewritten too (a
//                  re-posting up to a moment leaves them, and the flag,
//                  as they were, and says so when the flag stays set)
//   TSliceMaker::Run  one build: nearest slice, the document list, the
//                  replay, the period initialisation, the save, the
//                  current remainders (under the sales lock); in
//                  re-posting mode its first write also disables the
//                  slices from its moment on, in that write's
//                  transaction, so a build that writes nothing (a moment
//                  before every slice and document) or is cut off before
//                  its first write commits leaves every slice as it was
//
// Results: the slice's code; -1 lock refused or the slice was empty; -2
// the build failed, or was stopped while re-posting; -3 stopped otherwise.
//
// Documents of one moment replay in the kind order 0, 1, 2, 3, 4, 6, 5, 7,
// 8, 9, 11, 12, 13, 14, then by code, so that two runs over the same data
// agree. A receipt's revaluation made during the replay enters the list
// right after the receipt, is replayed at once (before the receipt's own
// lines) and is not replayed a second time when the loop reaches it.
//
// The period initialisation deletes the documents before the moment and
// stores one stock count and one revaluation in their place; the deletion
// and the posting of the two documents are one transaction, so that a
// failed posting leaves every old document where it was.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "warehouse/stock/replay_documents.h"
#include "warehouse/stock/stock_slice.h"

namespace data::tradedb {
class ITradeStatements;
}

namespace warehouse::stock {

inline constexpr const char* kSliceLogTag = "SliceMaker";

// Raised to end a run early; it carries no text.
NR_DECLARE_EXCEPTION(TStopException, rtl::Exception);

// What a build needs of the program around it. Members left empty take the
// defaults named beside them.
struct TSliceHost {
    // The ware operations and ware sales locks: true when taken, else the
    // holder's reason in refusal. Default: always taken.
    std::function<bool(const std::string& reason, std::string& refusal)> LockWareOperations;
    std::function<void()> UnlockWareOperations;
    std::function<bool(const std::string& reason, std::string& refusal)> LockWareSells;
    std::function<void()> UnlockWareSells;
    // The shift of this workstation is in progress or closing (its checks
    // are replayed then). Default: false.
    std::function<bool()> RelayInProgress;
    // Default: false ("amount" is the quantity column).
    std::function<bool()> IsMainStore;
    // The period initialisation may run while the slice holds invalid wares.
    std::function<bool()> AllowIncorrectWaresDuringInitDocs;
    // Default: the wall clock.
    std::function<rtl::TDateTime()> Now;
    // The pause between two attempts at the sales lock. Default: a sleep.
    std::function<void(int milliseconds)> Pause;
};

struct TSliceCallbacks {
    std::function<void(const std::string& text)> OnLog;
    // Receives the run's Stop once the run exists.
    std::function<void(std::function<void()> stop)> OnRegisterStop;
    // (increment, maximum); the receiver adds the increment to its position.
    std::function<void(int increment, int maximum)> OnProgress;
};

// One entry of the replay list.
struct TDocInfo {
    std::uint8_t Kind = 0;
    std::int32_t Code = 0;
    rtl::TDateTime DateTime{};
    bool IsReversed = false;
    rtl::TDateTime ReverseDate{};
    // Replayed already (a receipt's revaluation made in this run).
    bool Replayed = false;
};

// Sorts by date-time, then kind order, then code.
void SortReplayList(std::vector<TDocInfo>& list);

// Comparison rules of the corrections.
// Self prices differ when they are more than 0.00001 apart.
bool IsNotEqualSelfPrice(double a, double b);
// Money differs when the amounts, each taken to 1/10000, make a different
// number of the smallest money units.
bool IsNotEqualCurr(double a, double b);

class TSliceMaker {
public:
    TSliceMaker(data::tradedb::ITradeStatements& db, IReplayDocuments& documents, TSliceHost host, int progressMax,
                TSliceCallbacks callbacks);

    void SetReorganizing(bool on) { reorganizing_ = on; }
    void SetChangeCurrentRests(bool on) { changeCurrentRests_ = on; }
    // One build of the slice under code (-1 for a new code) at the moment.
    int Run(std::int32_t code, bool initDocs, rtl::TDateTime moment);
    void Stop() { stopped_ = true; }
    bool Stopped() const { return stopped_; }
    void CheckStopped() const;

    std::vector<TDocInfo> LoadDocuments(bool currentSellsOnly, rtl::TDateTime start, rtl::TDateTime end);
    void Change(TSlice& slice, std::vector<TDocInfo>& list);
    void InitializationDocs(TSlice& slice, rtl::TDateTime moment);
    // -1 for an empty slice, else the code it was saved under.
    int SaveSlice(const TSlice& slice, std::int32_t code, rtl::TDateTime moment);
    void Log(const std::string& text);

    const std::set<std::int32_t>& DeletedRevaluations() const { return deletedRevaluations_; }
    const std::set<std::int32_t>& CreatedRevaluations() const { return createdRevaluations_; }

private:
    void SetProgressMax(int n);
    void SetProgress(int step);
    void Organize(TSlice& slice, std::vector<TDocInfo>& list, std::size_t index);
    void LogDoc(const TReplayDoc& doc);
    void Feed(TSliceItem& item, const TReplayDoc& doc, std::uint8_t kind, const TDetailValues& values,
              const TDetailOldValues& old = {});
    void Resave(const TReplayDoc& doc, TOfficeSend how);
    // In re-posting mode the run's first write disables the slices from its
    // moment on, inside the write's own transaction: a run that writes
    // nothing, or dies before its first write commits, leaves every slice
    // as it was. DisableLaterSlices is called inside the write's
    // transaction; Write runs a write in one with it.
    void DisableLaterSlices();
    template <typename Body>
    void Write(Body body);
    void OrganizeInventory(TSlice& slice, TReplayDoc doc);
    void OrganizeReception(TSlice& slice, TReplayDoc doc);
    void OrganizeWriteOff(TSlice& slice, TReplayDoc doc);
    void OrganizeRevaluation(TSlice& slice, std::int32_t code, bool madeInRun);
    void OrganizeIncome(TSlice& slice, TReplayDoc doc, std::vector<TDocInfo>& list, std::size_t index);
    void OrganizeProviderReturn(TSlice& slice, TReplayDoc doc);
    void OrganizeMovement(TSlice& slice, TReplayDoc doc);
    void OrganizeCashlessExpenditure(TSlice& slice, TReplayDoc doc);
    void OrganizeAssembleWareSet(TSlice& slice, TReplayDoc doc);
    void OrganizeClosedRelaySells(TSlice& slice, std::int32_t code);
    void OrganizeCurrentRelaySells(TSlice& slice, const TDocInfo& info);
    void FindAndDeleteRevaluationForIncome(const TReplayDoc& receipt);
    std::int32_t CreateRevaluationForIncome(const TReplayDoc& receipt, const std::vector<TReplayLine>& lines);

    data::tradedb::ITradeStatements& db_;
    IReplayDocuments& documents_;
    TSliceHost host_;
    TSliceCallbacks callbacks_;
    int progressMax_ = 0;
    bool stopped_ = false;
    bool reorganizing_ = false;
    bool changeCurrentRests_ = false;
    rtl::TDateTime moment_{};
    bool laterSlicesDisabled_ = false;
    std::set<std::int32_t> deletedRevaluations_;
    std::set<std::int32_t> createdRevaluations_;
};

// The number of complete documents strictly inside the interval (sales
// intervals ending after the start, at or before the end).
int CalcDocCount(data::tradedb::ITradeStatements& db, rtl::TDateTime start, rtl::TDateTime end);

// The entry point of the slice building window and the period reports.
int MakeWareSlice(data::tradedb::ITradeStatements& db, IReplayDocuments& documents, const TSliceHost& host,
                  bool reorganize, bool applyToCurrent, bool initDocs, rtl::TDateTime moment,
                  const TSliceCallbacks& callbacks = {});

// The invalid-data flag of tradeConfig.
bool IsReorganizingNeeded(data::tradedb::ITradeStatements& db);
// Sets or clears it; setting it also disables the slices from the moment on.
void SetReorganizingNeeded(data::tradedb::ITradeStatements& db, bool needed, rtl::TDateTime moment);

}  // namespace warehouse::stock
