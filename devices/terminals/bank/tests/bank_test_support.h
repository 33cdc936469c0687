// What the bank terminal's tests share: a log capture, a sleeper that moves
// the fake clock instead of waiting, and a scripted multi-input window.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/tests/fake_clock.h"
#include "devices/terminals/bank/multi_input.h"
#include "devices/terminals/bank/pilot_wrapper.h"

namespace terminals::testing {

class LogCapture {
public:
    explicit LogCapture(int level) : previousLevel_(core::GetLogLevel())
    {
        core::SetLogLevel(level);
        previous_ = core::SetOnLogLine([this](const std::string& line) {
            std::lock_guard<std::mutex> guard(lock_);
            lines_.push_back(line);
        });
    }
    ~LogCapture()
    {
        core::SetOnLogLine(previous_);
        core::SetLogLevel(previousLevel_);
    }
    std::string Text() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::string all;
        for (const auto& l : lines_) all += l + "\n";
        return all;
    }

private:
    int previousLevel_;
    core::LogLineHook previous_;
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

// Pauses advance the fake clock and are recorded.
class ClockSleeper {
public:
    ClockSleeper()
    {
        previous_ = SetPilotSleeper([this](std::int64_t ms) {
            pauses.push_back(ms);
            core::testing::FakeClock::AdvanceMs(ms);
        });
    }
    ~ClockSleeper() { SetPilotSleeper(previous_); }
    std::vector<std::int64_t> pauses;

private:
    core::testing::FakeClock clock_;
    TPilotSleeper previous_;
};

// Answers each dialog with the script: the dialog seen is kept, the answer
// function edits the initial states (or returns false to cancel).
class ScriptedDialogs {
public:
    struct Seen {
        std::string title;
        std::vector<std::string> captions;  // "" for a null record
    };
    using Answer = std::function<bool(std::vector<TInputState>&)>;

    ScriptedDialogs()
    {
        previous_ = SetMultiInputShower([this](TMultiInputForm& form) {
            Seen seen{form.Title(), {}};
            std::vector<TInputState> states;
            for (std::size_t i = 0; i < form.Count(); ++i) {
                seen.captions.push_back(form.Record(i) ? form.Record(i)->caption : std::string());
                states.push_back(form.InitialState(i));
            }
            dialogs.push_back(seen);
            if (answer && !answer(states)) return false;
            form.Accept(states);
            return true;
        });
    }
    ~ScriptedDialogs() { SetMultiInputShower(previous_); }

    Answer answer;
    std::vector<Seen> dialogs;

private:
    TMultiInputShower previous_;
};

}  // namespace terminals::testing
