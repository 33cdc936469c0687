// What the configurator's logic tests share: a dialog service that
// answers from a script and records every box, and a station folder with
// its database module open on a fresh station database.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/runtime/message_dialogs.h"
#include "data/db/station_schema.h"
#include "data/modules/tests/dbm_test_env.h"
#include "data/modules/workstation_dbm.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/exceptions.h"

namespace configurator::testing {

struct ShownBox {
    std::string caption;
    std::string message;
};

class ScriptedDialogs final : public core::IDialogService {
public:
    ScriptedDialogs() { previous_ = core::SetDialogService(this); }
    ~ScriptedDialogs() override { core::SetDialogService(previous_); }

    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        boxes.push_back({r.caption, r.message});
        if (auto it = answerFor.find(r.message); it != answerFor.end())
            return it->second;
        if (!answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        return r.defaultIndex + 1;
    }
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool) override
    {
        prompts.push_back({caption, prompt});
        if (inputs.empty())
            return false;
        std::optional<std::string> next = inputs.front();
        inputs.pop_front();
        if (!next)
            return false;
        value = *next;
        return true;
    }
    bool BrowseForFolder(core::TFolderBrowseRequest& r) override
    {
        prompts.push_back({r.title, ""});
        if (!folder)
            return false;
        r.chosen = *folder;
        return true;
    }

    bool Shown(const std::string& message) const
    {
        for (const ShownBox& b : boxes)
            if (b.message == message || b.message == core::CloseSentence(message))
                return true;
        return false;
    }

    std::vector<ShownBox> boxes;
    std::vector<ShownBox> prompts;
    std::map<std::string, int> answerFor;             // by message: button number
    std::deque<int> answers;                          // button numbers (1-based)
    std::deque<std::optional<std::string>> inputs;  // nullopt: cancelled
    std::optional<std::string> folder;               // the folder chosen; none: cancelled

private:
    core::IDialogService* previous_ = nullptr;
};

// A station database made from the schema source, opened by the database
// module (which makes its adapter the process's one).
struct ConfigStation {
    explicit ConfigStation(const std::string& name) : folder(name)
    {
        {
            db::TSqliteDeskConnection c(folder.dbDir + "station.db3");
            data::stationdb::CreateStationSchema(c);
        }
        dbm = std::make_unique<data::TDBM>(folder.Environment());
    }
    db::TSqliteDeskConnection& Station() { return *dbm->AFSDB(); }

    data::testing::DbmStation folder;
    std::unique_ptr<data::TDBM> dbm;
};

// Posts the row: "" when it is stored, else what the refusal showed
// ("(silent)" for a question answered "Нет"); a refused row must stay in
// edit.
inline std::string PostOutcome(ScriptedDialogs& dialogs, db::TDataSet& t)
{
    const std::size_t before = dialogs.boxes.size();
    try {
        t.Post();
    } catch (const rtl::EAbort&) {
        EXPECT_NE(t.State(), db::TDataSetState::dsBrowse) << "a refused row stays unposted";
        // A question answered "Нет" cancels without a message of its own.
        if (dialogs.boxes.size() == before || dialogs.boxes.back().caption == "Подтвердите")
            return "(silent)";
        return dialogs.boxes.back().message;
    }
    return "";
}

// The refusal as the message box shows it (a closed sentence).
inline std::string Closed(const std::string& s) { return s.empty() || s[0] == '(' ? s : core::CloseSentence(s); }

}  // namespace configurator::testing
