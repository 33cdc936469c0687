// The ware motion window's logic: the frame that shows one ware's motion
// (the motion table, the totals after the current row, the delta columns'
// footers, the four tables of documents that disagree with the replayed
// history, row colours, hiding the sales, opening and finding documents)
// and the window around it (the ware's header, the period, the analysis
// mode, the table that opens a stored document by its journal kind).
//
// The frame knows nothing of the database: it is given the factory of the
// motion sequence and the runner of the wait window, and calls OnOpenDoc
// for a document. The widgets (ui/ware_motion_form.h) show its tables and
// forward their input; everything here runs without a display.
//
// What a reader must know before changing this:
//  1. A load ends on the motion table's last row, with the footers set from
//     that row's totals; the sales filter then applies as the box says, so
//     the footers keep the totals that include hidden sales.
//  2. The problem tables are refilled only by a load whose wait window
//     closed with OK; a cancelled or failed load leaves the motion table
//     closed and the problem tables as they were.
//  3. Sales (kinds 8 and 9) are found by kind and date: their codes do not
//     name one sale.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "data/db/mem_table.h"
#include "platform/rtl/datetime.h"
#include "warehouse/stock/motion_sequence.h"

namespace data::tradedb {
class ITradeStatements;
}

namespace warehouse {

class TPeriodPrompterLogic;

// Colours as 0xRRGGBB.
inline constexpr std::uint32_t kMotionAnalysisBack = 0xA6CAF0;  // sky blue
inline constexpr std::uint32_t kMotionAnalysisText = 0x0000FF;  // blue
inline constexpr std::uint32_t kMotionInvalidBack = 0xFFE8E8;   // light pink
inline constexpr std::uint32_t kMotionReversedText = 0xC0C0C0;  // silver
inline constexpr std::uint32_t kMotionStockCountText = 0x000080;  // navy

inline constexpr const char* kMotionWaitText = "Подготавливаются документы...";
inline constexpr const char* kMotionFormCaption = "Движения товара";

struct TMotionRowStyle {
    std::optional<std::uint32_t> background, foreground;
    bool strikeOut = false;
    bool operator==(const TMotionRowStyle&) const = default;
};

// The sequence for a load (the window's "sequence class"): it reads the
// ware's documents between start and end into the table. The pointer may
// own what the sequence reads through.
using TMotionSequenceFactory = std::function<std::shared_ptr<TMotionSequence>(
    const TMotionWare& ware, std::int32_t tradeObject, rtl::TDateTime start, rtl::TDateTime end,
    data::TCustomMemTable* table)>;
// Runs job under the modal wait window with its two texts; kWaitResultOk
// or kWaitResultCancel. The job's notices reach the window.
using TMotionWaitRunner = std::function<int(const std::string& info1, const std::string& info2,
                                            const std::function<void(IMotionNotices&)>& job)>;

class TframeWareMotionLogic {
public:
    TframeWareMotionLogic(TMotionSequenceFactory sequenceClass, TMotionWaitRunner wait);
    // The analysis mode: rows dated from begin to end inclusive are marked.
    void SetAnalysis(rtl::TDateTime begin, rtl::TDateTime end);
    bool AnalysisMode() const { return analysisMode_; }
    rtl::TDateTime AnalysisBegin() const { return analysisBegin_; }
    rtl::TDateTime AnalysisEnd() const { return analysisEnd_; }

    // (kind, document code).
    std::function<void(int kind, std::int32_t code)> OnOpenDoc;
    // A load's failure (a query's error), after the wait window closed.
    std::function<void(const std::string& text)> OnError;
    // Around a load, so the grids do not follow every appended row.
    std::function<void(bool suspended)> OnSuspendControls;
    // After every load, once the tables and footers are final.
    std::function<void()> OnLoadDone;

    data::TMemTable& Motions() { return mtMotions_; }
    data::TMemTable& Totals() { return mtTotal_; }
    data::TMemTable& InvalidInventory() { return mtInvalidInventory_; }
    data::TMemTable& InvalidRetPrices() { return mtInvalidRetPrices_; }
    data::TMemTable& InvalidRevaluation() { return mtInvalidRevaluation_; }
    data::TMemTable& MinusRemainders() { return mtMinusRemainders_; }

    bool Loaded() const { return loaded_; }
    const TMotionWare& Ware() const { return ware_; }
    rtl::TDateTime Start() const { return start_; }
    rtl::TDateTime End() const { return end_; }

    // Computes and shows the motion; true when the wait window closed with
    // OK. rowCount is the motion table's rows (0 otherwise).
    bool LoadDocs(const TMotionWare& ware, const std::string& wareName, int& rowCount, rtl::TDateTime start,
                  rtl::TDateTime end, std::int32_t tradeObject);

    // The totals panel from the motion table's current row; run after every
    // move of that row once loaded.
    void FillTotalTable();
    // The footers of the six delta columns (field name -> text, empty
    // texts for an empty table), from the last row's totals.
    const std::map<std::string, std::string>& Footers() const { return footers_; }

    // The colours of the motion table's current row.
    TMotionRowStyle RowStyle();
    TMotionRowStyle RowStyle(db::TDataSet& motions) const;

    // "Скрыть продажи": hides the sales rows (kinds 8 and 9) while on.
    void SetHideSell(bool hide);
    bool HideSell() const { return hideSell_; }

    // The "OpID" of the current row, 0 when Null.
    static std::int32_t GetOpID(db::TDataSet& table);
    // The current row's document opened (nothing on an empty table). On
    // the problem sales table, whose rows name no document, the sale's
    // motion row is found by date and opened.
    void OpenDocFromGrid(db::TDataSet& table);
    void OpenDoc(int kind, std::int32_t code);
    // "Перейти  на документ": the motion row of the problem row's document
    // becomes current; false when there is none.
    bool GoToDoc(db::TDataSet& problemTable);

private:
    void CreateTables();
    void FillTroubleTables(const TMotionSequence& sequence);
    void FillFooter();
    void ApplySellFilter();
    bool LocateSale(db::TDataSet& problemTable);

    TMotionSequenceFactory sequenceClass_;
    TMotionWaitRunner wait_;
    bool loaded_ = false;
    bool analysisMode_ = false;
    rtl::TDateTime analysisBegin_, analysisEnd_;
    TMotionWare ware_;
    rtl::TDateTime start_, end_;
    std::int32_t tradeObject_ = -1;
    bool hideSell_ = false;
    std::map<std::string, std::string> footers_;
    data::TMemTable mtMotions_, mtTotal_, mtInvalidInventory_, mtInvalidRetPrices_, mtInvalidRevaluation_,
        mtMinusRemainders_;
};

// What opens a stored document for the motion window.
struct TMotionDocOpeners {
    // The current shift's sales journal on the receipt.
    std::function<void(std::int32_t checkId)> showCurrentRelaySell;
    std::function<void(const std::string& text)> message;
};
// The window's opening table: sales of the current shift (9) open the
// journal on the receipt; the kinds with a registered viewer
// (warehouse/shell/document_viewers.h) open through it; closed shifts'
// sales, requests, reservations and kinds nobody registered show
// kViewImpossible.
void OpenMotionDocument(int kind, std::int32_t code, const TMotionDocOpeners& openers);

// The ware's header data of the window.
struct TWareMotionHeader {
    std::string name, unitName;
    std::int32_t unitCode = 0;
    double currentRemainder = 0;
    std::uint8_t wareType = 0;
    bool isService = false;
};

// The window's reads of the trade database.
class IWareMotionData {
public:
    virtual ~IWareMotionData() = default;
    virtual std::optional<TWareMotionHeader> ReadWare(std::int32_t wareCode) = 0;
    // The time of the ware's latest stock count on or before the day.
    virtual std::optional<rtl::TDateTime> LatestStockCountOnOrBefore(std::int32_t wareCode, rtl::TDateTime day) = 0;
};

// The day two calendar months before the moment (the month's last day when
// it has fewer days).
rtl::TDateTime TwoMonthsBefore(rtl::TDateTime moment);

// TSKWareMotionForm's logic: the ware shown, the shared period, the
// analysis mode and the frame's loads. It subscribes to the period-change
// notice for its life; the notice's load runs through `post`, which the
// window makes a queued call, so a load asked while a dialog is up runs
// once the window's own loop runs.
class TWareMotionFormLogic {
public:
    using TPost = std::function<void(std::function<void()> call)>;
    TWareMotionFormLogic(IWareMotionData& data, TframeWareMotionLogic& frame, TPeriodPrompterLogic& period,
                         TPost post);
    ~TWareMotionFormLogic();
    TWareMotionFormLogic(const TWareMotionFormLogic&) = delete;
    TWareMotionFormLogic& operator=(const TWareMotionFormLogic&) = delete;

    std::int32_t WareCode = 0;
    rtl::TDateTime Start() const { return start_; }
    rtl::TDateTime End() const { return end_; }
    const std::string& PeriodText() const { return periodText_; }
    const std::optional<TWareMotionHeader>& Header() const { return header_; }
    // "Текущий остаток" as text.
    std::string RemainderText() const;
    // Called after every load, with its answer.
    std::function<void(bool loaded)> OnLoaded;

    // The shared period dialog with times and the notice; false when
    // cancelled (nothing loads then).
    bool ChoosePeriod();
    // Start and End from the shared period, with its text.
    void SetPeriod();
    // The header read again and the motion of the current period loaded.
    bool LoadDocs();
    // The analysis mode's start: the shared period is set from the ware's
    // latest stock count two months before the analysis begins (0 without
    // one) to the analysis end, which announces it.
    void StartAnalysis(rtl::TDateTime analysisBegin, rtl::TDateTime analysisEnd);
    // The print's title.
    std::string PrintTitle() const;

private:
    IWareMotionData& data_;
    TframeWareMotionLogic& frame_;
    TPeriodPrompterLogic& period_;
    TPost post_;
    rtl::TDateTime start_, end_;
    std::string periodText_;
    std::optional<TWareMotionHeader> header_;
};

// The window's reads through the trade database's statements (values
// bound as parameters).
class TTradeWareMotionData final : public IWareMotionData {
public:
    explicit TTradeWareMotionData(data::tradedb::ITradeStatements& db) : db_(db) {}
    std::optional<TWareMotionHeader> ReadWare(std::int32_t wareCode) override;
    std::optional<rtl::TDateTime> LatestStockCountOnOrBefore(std::int32_t wareCode, rtl::TDateTime day) override;

private:
    data::tradedb::ITradeStatements& db_;
};

}  // namespace warehouse
