// The editor's dialogs answered by a test, and the slice service that
// records what the editor reported.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "warehouse/editors/ext_income_editor.h"
#include "warehouse/shell/slice_service.h"

namespace warehouse::editors::testing {

// Every text shown, in order; the questions take the queued answers and
// then the default (yes).
class TFakePrompts final : public IExtIncomePrompts {
public:
    bool Confirm(const std::string& text, const std::string&) override { return Answer("confirm: " + text); }
    bool WConfirm(const std::string& text, const std::string&, bool) override { return Answer("wconfirm: " + text); }
    void Error(const std::string& text, const std::string&) override { shown.push_back("error: " + text); }
    void Info(const std::string& text, const std::string&) override { shown.push_back("info: " + text); }
    TYesAllNo YesYesForAllNo(const std::string& text, const std::string&) override
    {
        shown.push_back("choose: " + text);
        if (choices.empty()) return TYesAllNo::Yes;
        const TYesAllNo a = choices.front();
        choices.pop_front();
        return a;
    }
    void RingBell(const std::string& text) override { shown.push_back("bell: " + text); }
    std::optional<bool> ConfirmWithCancel(const std::string& text, const std::string&) override
    {
        shown.push_back("choose3: " + text);
        if (threeWay.empty()) return true;
        const std::optional<bool> a = threeWay.front();
        threeWay.pop_front();
        return a;
    }
    void Warning(const std::string& text, const std::string&) override { shown.push_back("warning: " + text); }

    bool Answer(std::string text)
    {
        shown.push_back(std::move(text));
        if (answers.empty()) return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    bool Shown(const std::string& prefix) const
    {
        for (const auto& s : shown)
            if (s.rfind(prefix, 0) == 0) return true;
        return false;
    }

    std::vector<std::string> shown;
    std::deque<bool> answers;
    std::deque<TYesAllNo> choices;
    std::deque<std::optional<bool>> threeWay;
};

class TFakeSlices final : public ISliceService {
public:
    TFakeSlices() { previous_ = SetSliceService(this); }
    ~TFakeSlices() override { SetSliceService(previous_); }
    TFakeSlices(const TFakeSlices&) = delete;
    TFakeSlices& operator=(const TFakeSlices&) = delete;
    void SetReorganizingNeeded(bool needed, rtl::TDateTime moment) override { marks.emplace_back(needed, moment); }
    void ReorganizeAndChangeRests() override { ++reorganized; }
    // The moments asked about; with outsideShifts each one is refused (the
    // real service's box shown, then the silent abort).
    void CheckDTInRelay(rtl::TDateTime moment) override
    {
        relayChecks.push_back(moment);
        if (outsideShifts) throw rtl::EAbort();
    }

    std::vector<std::pair<bool, rtl::TDateTime>> marks;
    int reorganized = 0;
    std::vector<rtl::TDateTime> relayChecks;
    bool outsideShifts = false;
    // The shift-bound date chooser: the start it was opened at, and the
    // moment it answers (the start when unset).
    rtl::TDateTime SelectDT(rtl::TDateTime start) override
    {
        chooserStarts.push_back(start);
        return chosenDT.value_or(start);
    }
    std::vector<rtl::TDateTime> chooserStarts;
    std::optional<rtl::TDateTime> chosenDT;

private:
    ISliceService* previous_ = nullptr;
};

}  // namespace warehouse::editors::testing
