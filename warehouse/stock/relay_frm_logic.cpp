/*
 * Turns a chosen moment into what the shift window displays. The shift list is read once, in the
 * constructor, while each new moment asks the source afresh for its neighbours and containing
 * shift, then rebuilds the visible rows and the description. The two list switches only refilter,
 * since the moment stays. The remaining queries read this stored state, so EditorChanged has to
 * run before the rows, colours or text mean anything.
 */
#include "warehouse/stock/relay_frm_logic.h"

#include "core/base/runtime/message_dialogs.h"

namespace warehouse::stock {

TRelayFrmLogic::TRelayFrmLogic(TShiftSource source, rtl::TDateTime now, std::optional<rtl::TDateTime> closePeriodDate)
    : source_(std::move(source)), now_(now), closePeriodDate_(closePeriodDate.value_or(now)), moment_(now), kept_(now)
{
    all_ = LoadShifts(source_);
}

void TRelayFrmLogic::Show(rtl::TDateTime start)
{
    // The raw start is kept, not the now that replaces it in the editor: a window shown with
    // kNoMoment and then cancelled gives kNoMoment back, and SelectDTForField leaves its field
    // Null.
    kept_ = start;
    EditorChanged(start.Value() == kNoMoment ? now_ : start);
}

void TRelayFrmLogic::EditorChanged(rtl::TDateTime moment)
{
    moment_ = moment;
    bounds_ = DTBoundingRelays(source_, moment_);
    inShift_ = DTInRelay(source_, moment_, containing_);
    // DTInRelay can return false with -1 in the code, when the moment precedes the open shift's
    // start. Clearing it keeps 0 as the one sign of no containing shift, on which the filter and
    // the row colours depend.
    if (!inShift_)
        containing_ = 0;
    Refilter();
    Describe();
}

void TRelayFrmLogic::SetFullList(bool on)
{
    fullList_ = on;
    Refilter();
}

void TRelayFrmLogic::SetShowClosedPeriod(bool on)
{
    showClosedPeriod_ = on;
    Refilter();
}

void TRelayFrmLogic::Refilter()
{
    visible_.clear();
    for (const TShiftRow& row : all_) {
        bool shown;
        // The open shift has no end and therefore passes; a shift ending exactly on the closing
        // date still counts as not closed.
        if (fullList_)
            shown = showClosedPeriod_ || !row.EndDT || *row.EndDT >= closePeriodDate_;
        else if (containing_ != 0)
            shown = row.Code == containing_;
        else
            shown = row.Code != 0 && (row.Code == bounds_.Before || row.Code == bounds_.After);
        if (shown)
            visible_.push_back(row);
    }
}

std::optional<std::size_t> TRelayFrmLogic::LocatedRow() const
{
    // The first code with a visible row wins. The index points into visible_, so it is out of date
    // after the next Refilter.
    for (std::int32_t code : {containing_, bounds_.After, bounds_.Before}) {
        if (code == 0)
            continue;
        for (std::size_t i = 0; i < visible_.size(); ++i)
            if (visible_[i].Code == code)
                return i;
    }
    return std::nullopt;
}

const TShiftRow* TRelayFrmLogic::ByCode(std::int32_t code) const
{
    if (code == 0)
        return nullptr;
    for (const TShiftRow& row : all_)
        if (row.Code == code)
            return &row;
    return nullptr;
}

std::string TRelayFrmLogic::ShiftText(const TShiftRow* row)
{
    return "(ID " + std::to_string(row ? row->ID : 0) + ")";
}

void TRelayFrmLogic::Describe()
{
    infoWarn_ = false;
    if (inShift_ && containing_ == -1) {
        info_ = "Выбранная дата находится в текущей смене " + ShiftText(ByCode(-1));
        return;
    }
    if (inShift_) {
        info_ = "Выбранная дата находится в смене " + ShiftText(ByCode(containing_));
        return;
    }
    infoWarn_ = true;
    const TShiftRow* before = ByCode(bounds_.Before);
    const TShiftRow* after = ByCode(bounds_.After);
    if (before && after)
        info_ = "Выбранная дата находится между сменами " + ShiftText(before) + " и " + ShiftText(after);
    else if (!before && !after)
        info_ = "Смены не найдены ";
    else if (after)
        info_ = "Выбранная дата находится до смены " + ShiftText(after);
    else
        info_ = "Выбранная дата находится после смены " + ShiftText(before);
}

TRowStyle TRelayFrmLogic::RowStyle(const TShiftRow& row) const
{
    TRowStyle style;
    if (row.EndDT && *row.EndDT < closePeriodDate_)
        style.Text = kColourGray;
    if (containing_ != 0 && row.Code == containing_) {
        style.Background = kColourContaining;
        style.Bold = true;
    } else if (containing_ == 0 && row.Code != 0 && (row.Code == bounds_.Before || row.Code == bounds_.After)) {
        style.Background = kColourNeighbour;
    }
    return style;
}

bool TRelayFrmLogic::DoubleClick(std::size_t visibleRow, TRelayColumn column)
{
    if (visibleRow >= visible_.size())
        return false;
    const TShiftRow& row = visible_[visibleRow];
    std::optional<rtl::TDateTime> picked;
    if (column == TRelayColumn::StartDT)
        picked = row.StartDT;
    else if (column == TRelayColumn::EndDT)
        picked = row.EndDT;
    // The open shift's empty end and dates in the closed period are refused, leaving the editor as
    // it was.
    if (!picked || *picked < closePeriodDate_)
        return false;
    EditorChanged(*picked);
    return true;
}

bool TRelayFrmLogic::Choose()
{
    if (inShift_)
        return true;
    core::ShowError("Выбранная дата и время не попадает ни в одну смену!", "Ошибка");
    return false;
}

void TRelayFrmLogic::Close(bool ok)
{
    if (!ok)
        moment_ = kept_;
}

}  // namespace warehouse::stock
