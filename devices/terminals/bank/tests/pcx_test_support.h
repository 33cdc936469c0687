// What the loyalty tests share: the scripted stand-in control's own exports
// and a dialog service that keeps the boxes shown.
#pragma once

#include <dlfcn.h>

#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "platform/os/tests/build_paths.h"

namespace terminals::testing {

class CapturedBoxes : public core::IDialogService {
public:
    CapturedBoxes() : previous_(core::SetDialogService(this)) {}
    ~CapturedBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        boxes.push_back(r.caption + "|" + r.message);
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> boxes;

private:
    core::IDialogService* previous_;
};

// The stand-in control (tests/pcx_fake): its script, journal and the count
// of its objects still alive.
struct FakeControl {
    FakeControl()
    {
        module = dlopen(TEST_PCX_LIB, RTLD_NOW);
        reset = reinterpret_cast<void (*)()>(dlsym(module, "TestPcxReset"));
        set = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(module, "TestPcxSet"));
        journal = reinterpret_cast<const char* (*)()>(dlsym(module, "TestPcxJournal"));
        live = reinterpret_cast<int (*)()>(dlsym(module, "TestPcxLiveObjects"));
    }
    ~FakeControl() { dlclose(module); }
    void* module;
    void (*reset)();
    void (*set)(const char*, const char*);
    const char* (*journal)();
    int (*live)();
};

}  // namespace terminals::testing
