// Test doubles the card tests share: a dialog service that records the
// boxes it was asked to show, and a shop event log that stores nothing.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "data/events/shop_event_log.h"

namespace station::testing {

class Boxes final : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        std::lock_guard lock(mutex);
        shown.push_back(r.caption + " | " + r.message);
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::mutex mutex;
    std::vector<std::string> shown;
};

class NullShopLog final : public data::TShopEventLog {
public:
    NullShopLog() : TShopEventLog(1) {}
    void StoreDataRec(const void*, std::size_t) override {}
};

}  // namespace station::testing
