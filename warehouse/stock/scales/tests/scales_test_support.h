// What the scales tests share: the recorded message boxes and the emulated
// network scale registered for a test's scope.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "warehouse/stock/scales/shtrih_print_driver.h"

namespace warehouse::testing {

class RecordedBoxes final : public core::IDialogService {
public:
    // answer: the button every box answers with (1: the first).
    explicit RecordedBoxes(int answer = 1) : answer_(answer) { previous_ = core::SetDialogService(this); }
    ~RecordedBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r);
        return answer_;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::string Texts() const
    {
        std::string all;
        for (const auto& r : shown)
            all += "[" + r.caption + "] " + r.message + "\n";
        return all;
    }
    std::vector<core::TMessageDialogRequest> shown;

private:
    int answer_;
    core::IDialogService* previous_ = nullptr;
};

// Every Shtrih-M driver created in the scope gets an emulated object over
// one shared state (a new one per scope).
class EmulatedShtrih {
public:
    EmulatedShtrih() : state(std::make_shared<TDrvLPEmulator::State>())
    {
        auto s = state;
        previous_ = SetDrvLPFactory([s] { return std::make_unique<TDrvLPEmulator>(s); });
    }
    ~EmulatedShtrih() { SetDrvLPFactory(std::move(previous_)); }
    EmulatedShtrih(const EmulatedShtrih&) = delete;
    EmulatedShtrih& operator=(const EmulatedShtrih&) = delete;

    std::shared_ptr<TDrvLPEmulator::State> state;

private:
    TDrvLPFactory previous_;
};

}  // namespace warehouse::testing
