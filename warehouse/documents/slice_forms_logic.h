// The logic of the slice building form, the period closing dialog and the
// slices list, without their widgets. The slice build itself belongs to
// the stock room: the forms reach it, the rights, the shift and the
// closed-period tests through TSliceFormsHost, which the windows' library
// fills (warehouse/documents/ui) over the stock room's windows. Boxes go through the dialog service.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "warehouse/shell/stock_windows_seam.h"

namespace warehouse {

inline constexpr const char* kUpdateSlicesEvent = "UpdateSlices";
inline constexpr const char* kReorganizeAccessPath = "Нирт/Склад/Документы/Перепроведение документов";

struct TSliceFormsHost {
    std::function<bool()> IsAllowedToReorganize;
    std::function<bool()> IsReorganizingNeeded;
    std::function<bool()> RelayInProgress;
    std::function<bool(rtl::TDateTime)> IsDateTimeInClosedPeriod;
    // The count of inactive slices at or before the moment.
    std::function<int(rtl::TDateTime)> InactiveSlicesUpTo;
    // The build: its result (the slice code, or below 1).
    std::function<int(bool reorganize, bool apply, bool closePeriod, const TSliceRunCallbacks& callbacks,
                      rtl::TDateTime moment)>
        MakeWareSlice;
    std::function<void(const std::string& event)> PostEvent;
    std::function<rtl::TDateTime()> Now;
    // The main window re-checks whether re-posting is needed / is told it is.
    std::function<void()> CheckReorganizingNeeded;
    std::function<void()> NoteReorganizationNeeded;
    // Lets the window process its events during a run.
    std::function<void()> ProcessEvents;
};

enum class TSliceOption { Reorganize, ReorganizeAndApply, MakeSlice };

class TSliceBuildingLogic {
public:
    explicit TSliceBuildingLogic(TSliceFormsHost host);

    // Which options may be chosen, and the one chosen.
    bool OptionEnabled(TSliceOption option) const;
    TSliceOption Option() const { return option_; }
    void SelectOption(TSliceOption option);
    // The moment is hidden for the apply option.
    bool MomentVisible() const { return option_ != TSliceOption::ReorganizeAndApply; }
    rtl::TDateTime Moment() const { return moment_; }
    void SetMoment(rtl::TDateTime moment) { moment_ = moment; }
    void SetMomentEmpty() { moment_ = rtl::TDateTime(0.0); }

    // "Рассчитать": the checks, then the run; nothing while calculating
    // or after the one run a form makes.
    void Calc();
    // "Остановить".
    void Stop();
    bool Calculating() const { return calculating_; }
    // A form makes one run: afterwards the options, the moment and the
    // button stay disabled.
    bool ControlsEnabled() const { return !calculating_ && !ran_; }
    bool CanClose() const { return !calculating_; }
    int Result() const { return result_; }

    // The run of ReorganizeAndChangeRests: apply option, no question; the
    // form then closes with OK by itself.
    void RunReorganizeAndChangeRests();
    bool CloseAfterRun() const { return closeAfterRun_; }
    void SetAskBeforeApply(bool ask) { askBeforeApply_ = ask; }
    void SetClosePeriod(bool clearDocs) { closePeriod_ = clearDocs; }

    const std::vector<std::string>& LogLines() const { return log_; }
    void Log(const std::string& text);  // "[hh:nn:ss.zzz] " + text
    void ClearLog() { log_.clear(); }
    // Called when the run changes what the form shows (its start, each log
    // line and progress step), before the events are processed.
    std::function<void()> onChanged;
    int ProgressPosition() const { return progress_; }
    int ProgressMaximum() const { return progressMax_; }

private:
    void ShowHint();
    TSliceFormsHost host_;
    TSliceOption option_ = TSliceOption::ReorganizeAndApply;
    bool onlyPlainSlice_ = false;
    bool plainSliceDisabled_ = false;
    rtl::TDateTime moment_{0.0};
    bool calculating_ = false;
    bool ran_ = false;
    bool askBeforeApply_ = true;
    bool closePeriod_ = false;
    bool closeAfterRun_ = false;
    int result_ = -1;
    std::vector<std::string> log_;
    int progress_ = 0;
    int progressMax_ = 0;
    std::function<void()> stop_;
};

// The window that shows a building form modally; runOnShow (when set) runs
// once the form is shown.
using TShowSliceBuilding = std::function<void(TSliceBuildingLogic& logic, const std::function<void()>& runOnShow)>;

// Asks first; without the right only tells the main window.
void ReorganizeAndChangeRestsOnConfirm(const TSliceFormsHost& host, const TShowSliceBuilding& show);
// Re-posts and sets the current remainders at once (error and abort
// without the right).
void ReorganizeAndChangeRests(const TSliceFormsHost& host, const TShowSliceBuilding& show);
// Closes the period through a building form: the slice code, or -1 (a
// failed or stopped run too).
int ClosePeriod(const TSliceFormsHost& host, const TShowSliceBuilding& show, bool clearDocs, rtl::TDateTime moment);

// The period closing dialog.
struct TClosePeriodHost {
    std::function<std::optional<rtl::TDateTime>()> ClosePeriodDate;
    std::function<bool()> IsAdmin;
    std::function<bool(rtl::TDateTime)> IsDateTimeInClosedPeriod;
    std::function<rtl::TDateTime()> Now;
    std::function<int(bool clearDocs, rtl::TDateTime moment)> ClosePeriod;
    std::function<void(const std::string& text)> LogInfo;
    // CLOSE_PERIOD_SLICE_CODE of TRADECONFIG becomes the slice code.
    std::function<void(std::int32_t sliceCode)> StoreClosingSlice;
    std::function<void()> RefreshTradeConfig;
};

class TClosePeriodLogic {
public:
    explicit TClosePeriodLogic(TClosePeriodHost host);
    const std::string& StateText() const { return state_; }
    const std::string& Prompt() const { return prompt_; }
    bool ClearDocsEnabled() const { return clearDocsEnabled_; }
    bool ConfirmPanelVisible() const { return confirmVisible_; }
    bool CancelEnabled() const { return cancelEnabled_; }
    int Result() const { return result_; }
    // "Закрыть период" with the date (nothing: empty) and the time of day.
    void CalcClick(std::optional<rtl::TDateTime> date, rtl::TDateTime timeOfDay, bool clearDocs);
    // "ДА": true when the closing was stored.
    bool OkClick();

private:
    TClosePeriodHost host_;
    std::string state_, prompt_;
    bool clearDocsEnabled_ = false;
    bool confirmVisible_ = false;
    bool cancelEnabled_ = true;
    bool clearDocs_ = false;
    int result_ = -1;
    std::string dateText_, timeText_;
};

// The slices list.
struct TSliceRow {
    std::int32_t code = 0;
    rtl::TDateTime createdAt{0.0};
    std::string name;
    bool isActive = true;
};
// "Удалить срез" for a user who is not an administrator needs the delete right.
bool SliceDeleteEnabled(bool isAdmin, bool hasDeleteRight);
// A double click opens only an active slice; else the box, false.
bool ConfirmSliceOpening(const TSliceRow& row);
// Asks, deletes through the routine (its error shown as it is) and always
// refreshes; true when deleted.
bool DeleteSliceRow(const TSliceRow& row, const std::function<void(std::int32_t)>& deleteSlice,
                    const std::function<void()>& refresh, const std::function<void()>& recheckReposting);

}  // namespace warehouse
