// The logic of the wait window, the shift chooser, the indexing progress
// window and the period prompter.
#include "station/evview/ev_windows.h"

#include <algorithm>

#include "platform/rtl/format_datetime.h"

namespace station::ev {

// ---- TWaitFormLogic ----

TWaitFormLogic::TWaitFormLogic() = default;

TWaitFormLogic::~TWaitFormLogic()
{
    // FormClose sets closed_ once it has stopped the collector, so this runs only when the window
    // goes without it. The thread must end first, because its notices capture this.
    if (collector_ != nullptr && !closed_) {
        collector_->Terminate();
        collector_->WaitFor();
        collector_->SetNotify(nullptr);
    }
}

void TWaitFormLogic::SetCollector(TAbstractCollector& collector, const std::string& title,
                                  const std::string& secondLine)
{
    collector_ = &collector;
    title_ = title;
    secondLine_ = secondLine;
    // Posted, never called: the collector must not wait for the window. The
    // target drops what is still queued when the window is gone.
    collector.SetNotify([this](int code, const std::string& text) {
        rtl::CurrentUiDispatcher().Post(target_, [this, code, text] { OnCollectorNotify(code, text); });
    });
    Changed();
}

void TWaitFormLogic::OnCollectorNotify(int code, const std::string& text)
{
    if (code != kCollectorError && code != kCollectorProgress && code != kCollectorDone)
        return;
    detail_ = text;
    // An error does not end the window: the text stays up with the result still None until
    // something else closes it. A progress notice changes only the detail line.
    if (code == kCollectorError) {
        busy_ = false;
        secondLine_.clear();
        caption_ = kWaitErrorCaption;
    }
    Changed();
    if (code == kCollectorDone)
        End(TWaitResult::Ok);
}

void TWaitFormLogic::CancelClick()
{
    End(TWaitResult::Cancel);
}

void TWaitFormLogic::FormClose()
{
    // RunCollector calls this on its normal and its throwing path, and a second call must not
    // touch the collector again.
    if (closed_)
        return;
    closed_ = true;
    if (collector_ != nullptr) {
        if (onWaitCursor)
            onWaitCursor(true);
        // Terminate has to come before WaitFor, or the wait would last for the whole replay. Even
        // so it can last until the current shift ends, hence the wait cursor.
        collector_->Terminate();
        collector_->WaitFor();
        // The thread has ended; the window's notices end with the window.
        collector_->SetNotify(nullptr);
        if (onWaitCursor)
            onWaitCursor(false);
    }
}

void TWaitFormLogic::End(TWaitResult result)
{
    // The first result stands: a Cancel click after Done leaves Ok in place. onEnd is still called
    // each time.
    if (result_ == TWaitResult::None)
        result_ = result;
    if (onEnd)
        onEnd();
}

void TWaitFormLogic::Changed()
{
    if (onChanged)
        onChanged();
}

// ---- TRelaysChooserLogic ----

void TRelaysChooserLogic::CreateWithRelays(const std::string& periodText, const std::vector<TChooserRelay>& values)
{
    periodText_ = periodText;
    relays_ = values;
    startRow_ = 0;
    // The initial choice spans the whole list: with 5 shifts, rows 0 to 4. An empty list gives 0
    // and 0, which name no row, so OkClick tests for it before calling Start or End.
    endRow_ = relays_.empty() ? 0 : static_cast<int>(relays_.size()) - 1;
}

void TRelaysChooserLogic::SetStartRow(int row)
{
    // A row outside the list, such as -1, leaves the previous choice standing.
    if (row >= 0 && row < static_cast<int>(relays_.size()))
        startRow_ = row;
}

void TRelaysChooserLogic::SetEndRow(int row)
{
    if (row >= 0 && row < static_cast<int>(relays_.size()))
        endRow_ = row;
}

bool TRelaysChooserLogic::OkClick()
{
    if (relays_.empty())
        return false;
    // Opening times are compared, so choosing the same shift as start and end passes.
    if (Start().startDateTime > End().startDateTime) {
        if (onError)
            onError(kStartAfterEnd, "Ошибка");
        return false;
    }
    return true;
}

// ---- TProgressFormLogic ----

void TProgressFormLogic::Show(const std::string& caption, std::int64_t maximum, std::int64_t position)
{
    visible_ = true;
    Update(caption, maximum, position);
}

void TProgressFormLogic::Update(const std::string& caption, std::int64_t maximum, std::int64_t position)
{
    if (!caption.empty())
        caption_ = caption;
    maximum_ = maximum;
    position_ = position;
    if (onChanged)
        onChanged();
    Turn();
}

void TProgressFormLogic::SetPosition(std::int64_t position)
{
    // Asked once per record: the window moves, and the queue turns, only
    // when the bar's percent changes.
    const auto percent = [this](std::int64_t p) { return maximum_ > 0 ? p * 100 / maximum_ : 0; };
    // With a maximum of 2000, going from 1019 to 1020 turns 50 into 51 percent and redraws; 1020
    // to 1021 does not. A maximum of 0 counts as 0 percent throughout, so nothing redraws.
    const bool moved = percent(position) != percent(position_);
    position_ = position;
    if (!moved)
        return;
    if (onChanged)
        onChanged();
    Turn();
}

void TProgressFormLogic::Close()
{
    // onClose runs once per Show, however often Close is called.
    if (!visible_)
        return;
    visible_ = false;
    if (onClose)
        onClose();
}

void TProgressFormLogic::Turn()
{
    if (processQueue)
        processQueue();
}

// ---- TPeriodPrompter ----

bool TPeriodPrompter::Execute(const std::string& caption, bool notify, bool withTime)
{
    withTime_ = withTime;
    if (!runDialog || !runDialog(*this, caption))
        return false;
    if (notify && onPeriodChanged)
        onPeriodChanged();
    return true;
}

bool TPeriodPrompter::Accept(rtl::TDateTime begin, rtl::TDateTime end, bool withTime)
{
    // Without times, an end of 45000.25 becomes 45000 plus a day less 1 ms, that is 23:59:59.999
    // of that day.
    if (!withTime) {
        begin = rtl::DateOf(begin);
        // The whole last day, to its last millisecond.
        end = rtl::DateOf(end) + (1.0 - 1.0 / 86400000);
    }
    // Tested after the widening, so 15:00 to 09:00 of one day is accepted when times are ignored.
    // A refusal leaves the stored period unchanged.
    if (begin > end)
        return false;
    begin_ = begin;
    end_ = end;
    withTime_ = withTime;
    return true;
}

std::string TPeriodPrompter::PeriodStr() const
{
    if (withTime_)
        return PeriodText(begin_, end_);
    return rtl::FormatDateTime("ddddd", begin_) + " - " + rtl::FormatDateTime("ddddd", end_);
}

TPeriodPrompter& PeriodPrompter()
{
    // Built on the first call and shared by all callers, so the period last accepted persists
    // between them.
    static TPeriodPrompter prompter;
    return prompter;
}

}  // namespace station::ev
