// What the tool's tests share: message boxes recorded and answered by
// script, and small file helpers.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"

namespace tools::reportstudio::testing {

// Lives for one test: construction makes it the process's dialog service, destruction puts the
// earlier one back. Scripts must therefore end in reverse order of their start, and a copy would
// restore the earlier service a second time.
class ScriptedBoxes : public core::IDialogService {
public:
    ScriptedBoxes() : previous_(core::SetDialogService(this)) {}
    ~ScriptedBoxes() override { core::SetDialogService(previous_); }
    ScriptedBoxes(const ScriptedBoxes&) = delete;
    ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        std::string buttons;
        for (const std::string& b : r.buttons) buttons += (buttons.empty() ? "" : "/") + b;
        // One string per box, so a test compares it whole, for example "Подтвердите|...|Да/Нет".
        shown.push_back(r.caption + "|" + r.message + "|" + buttons);
        kinds.push_back(r.kind);
        return answer;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

    std::vector<std::string> shown;
    std::vector<core::TMsgDlgKind> kinds;
    // Given back for each box until a test changes it; a recorded box says nothing about which
    // answer it got.
    int answer = 1;

private:
    core::IDialogService* previous_;
};

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tools::reportstudio::testing
