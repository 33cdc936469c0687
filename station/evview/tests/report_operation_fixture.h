// A period report's operation run through a scripted host: the collector's
// notices come through a headless dispatcher, the previews are recorded,
// and the host's windows answer as the test scripts them. The wait window
// waits for the collector (an error leaves it open until the operator
// cancels), so a test reads the outcome without sleeping.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/report/tests/recording_output.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/stream.h"
#include "station/evview/ev_reports.h"
#include "station/evview/ev_windows.h"

namespace station::ev::testing {

class TReportOperationTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = rtl::SetUiDispatcher(&dispatcher_); }
    void TearDown() override
    {
        reports_.reset();
        rtl::SetUiDispatcher(previous_);
    }

    // What the wait window's title is recorded as.
    virtual std::string WaitTitle(const TWaitFormLogic& wait) const { return wait.Title(); }

    // The scripted windows and messages; the test adds its databases and
    // hands the host to Start.
    TEvReportsHost ScriptedHost()
    {
        TEvReportsHost host;
        host.runWait = [this](TWaitFormLogic& wait) {
            ++waits_;
            titles_.push_back(WaitTitle(wait));
            if (cancelWait_) {
                wait.CancelClick();
                return false;
            }
            dispatcher_.WaitUntil([&] { return wait.Result() != TWaitResult::None || !wait.Busy(); }, 20000);
            lastWait_ = wait.Caption() + ": " + wait.Detail();
            if (wait.Result() == TWaitResult::None)
                wait.CancelClick();
            return wait.Result() == TWaitResult::Ok;
        };
        host.runChooser = [this](TRelaysChooserLogic& chooser) {
            ++choosers_;
            if (chooseAll_)
                chooseRows_ = std::make_pair(0, static_cast<int>(chooser.Relays().size()) - 1);
            if (!chooseRows_)
                return false;
            chooser.SetStartRow(chooseRows_->first);
            chooser.SetEndRow(chooseRows_->second);
            return chooser.OkClick();
        };
        host.info = [this](const std::string& text, const std::string& caption) {
            infos_.push_back(caption + ": " + text);
        };
        host.error = [this](const std::string& text, const std::string& caption) {
            errors_.push_back(caption + ": " + text);
        };
        return host;
    }
    void Start(TEvReportsHost host) { reports_ = std::make_unique<TevReports>(std::move(host)); }

    static TEvReportPeriod PeriodOf(rtl::TMemoryStream& journal, rtl::TDateTime begin, rtl::TDateTime end)
    {
        TEvReportPeriod period;
        period.stream = &journal;
        period.begin = begin;
        period.end = end;
        return period;
    }

    // Every text of one recorded preview.
    std::vector<std::string> Texts(std::size_t shown = 0) const
    {
        std::vector<std::string> texts;
        for (const auto& page : output_.output->shown.at(shown).pages)
            texts.insert(texts.end(), page.begin(), page.end());
        return texts;
    }
    bool Holds(std::size_t shown, const std::string& text) const
    {
        const auto texts = Texts(shown);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    rtl::HeadlessDispatcher dispatcher_;
    rtl::UiDispatcher* previous_ = nullptr;
    report::testing::TRecordingOutputScope output_;
    std::unique_ptr<TevReports> reports_;
    // The chooser's rows; none cancels it, chooseAll_ takes every shift.
    std::optional<std::pair<int, int>> chooseRows_;
    bool chooseAll_ = false;
    bool cancelWait_ = false;
    int waits_ = 0;
    int choosers_ = 0;
    std::vector<std::string> titles_;
    std::vector<std::string> infos_;
    std::vector<std::string> errors_;
    std::string lastWait_;
};

}  // namespace station::ev::testing
