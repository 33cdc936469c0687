// Test doubles the card tests share: a dialog service that records the
// boxes it was asked to show, a shop event log that stores nothing and one
// that keeps the texts of its information records.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "data/events/application_records.h"
#include "data/events/event_record.h"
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

class InfoShopLog final : public data::TShopEventLog {
public:
    InfoShopLog() : TShopEventLog(1) {}
    void StoreDataRec(const void* r, std::size_t n) override
    {
        data::TReadOnlyStream s(r, static_cast<std::int64_t>(n));
        std::lock_guard lock(mutex);
        while (auto rec = data::TDataRec::EmitCompleteRecordFrom(s, data::kCurrentStreamVersion))
            if (auto* info = dynamic_cast<data::TApplicationInfoRec*>(rec.get())) infos.push_back(info->msg);
    }
    std::vector<std::string> Infos()
    {
        std::lock_guard lock(mutex);
        return infos;
    }
    std::mutex mutex;
    std::vector<std::string> infos;
};

}  // namespace station::testing
