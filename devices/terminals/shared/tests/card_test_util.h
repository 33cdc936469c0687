// Helpers of the smart-card tests: a card reader without hardware, a
// feedback handler that follows a script, a fixed clock and zone, and a
// client card built the way a reader loads one.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "devices/terminals/shared/card_interface.h"
#include "devices/terminals/shared/client_card.h"

namespace terminals::testing {

// A reader whose card is in the field while `presented` is set.
class TFakeCardInterface : public TNrCardInterface {
public:
    std::string GetCipherKey() override { return {}; }
    void InitializeInterface() override {}
    void FinalizeInterface() override {}
    std::string GetInterfaceInfo() override { return "test"; }
    void RegisterAccessCard() override {}
    void UnregisterAccessCard() override {}
    std::int16_t AccessCardType() override { return accessType; }
    std::string AccessCardGUID() override { return {}; }
    std::unique_ptr<TClientCard> LoadClientCard() override { return nullptr; }
    bool SessionActive() override { return false; }
    void CloseCardSession() override {}
    bool CanUpdateClientCard(const TClientCard&) override { return false; }
    bool CanLoadClientCards() override { return false; }
    bool CanFormatClientCards() override { return false; }
    void UpdateClientCard(TClientCard&) override {}
    std::unique_ptr<TClientCard> NewClientCard() override { return nullptr; }
    bool PresentNrAC() override { return false; }
    bool QueryPresentedCardInfo(std::string& guid) override
    {
        guid = presented ? "04A1B2C3" : "";
        return presented;
    }
    void StartCardWaitIndication() override { events.push_back("start"); }
    void StopCardWaitIndication() override { events.push_back("stop"); }

    bool presented = false;
    std::int16_t accessType = 0;
    std::vector<std::string> events;
};

// Answers each poll from a script: true puts the card in the field (or takes
// it away), "cancel" makes ContinueWaiting say no.
class TScriptedFeedback : public TUserFeedbackHandler {
public:
    enum Step { kNothing, kToggleCard, kCancel };

    TScriptedFeedback(TFakeCardInterface& reader, std::deque<Step> script) : reader_(reader), script_(std::move(script))
    {
    }
    bool ContinueWaiting() override { return !cancelled_; }
    bool WaitForCondition(std::string_view prompt, bool cancellable, std::int32_t timeoutMs, std::int32_t pollMs,
                          const std::function<bool()>& condition) override
    {
        prompts.push_back(std::string(prompt));
        lastTimeoutMs = timeoutMs;
        lastPollMs = pollMs;
        lastCancellable = cancellable;
        if (condition()) return true;
        for (std::int32_t waited = 0; waited < timeoutMs; waited += pollMs) {
            if (!script_.empty()) {
                const Step step = script_.front();
                script_.pop_front();
                if (step == kToggleCard) reader_.presented = !reader_.presented;
                if (step == kCancel) cancelled_ = true;
            }
            if (!ContinueWaiting()) return false;
            if (condition()) return true;
        }
        return false;
    }
    void RunWithPrompt(std::string_view prompt, const std::function<void()>& procedure) override
    {
        prompts.push_back(std::string(prompt));
        procedure();
    }

    std::vector<std::string> prompts;
    std::int32_t lastTimeoutMs = 0, lastPollMs = 0;
    bool lastCancellable = false;

private:
    TFakeCardInterface& reader_;
    std::deque<Step> script_;
    bool cancelled_ = false;
};

// Moscow time, fixed offset; restores the zone afterwards.
class TimeZoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TZ");
        hadTz_ = old != nullptr;
        if (old) oldTz_ = old;
        setenv("TZ", "MSK-3", 1);
        tzset();
    }
    void TearDown() override
    {
        if (hadTz_)
            setenv("TZ", oldTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadTz_ = false;
    std::string oldTz_;
};

}  // namespace terminals::testing
