// The process-wide list the connections of one controller kind live in,
// keyed by port, channel and address; the last controller to go frees its
// connection.
#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "core/base/runtime/log.h"
#include "devices/pumps/drivers/logitron/logitron_controller.h"

namespace pumps::logitron {

template <class TConnection, class Controller>
class TLgtConnectionList {
public:
    // logged: whether making or reusing a connection is logged.
    TConnection* Acquire(Controller* controller, core::TComChannel* port, int address, bool logged)
    {
        std::lock_guard<std::mutex> guard(lock_);
        const std::string key = LogitronConnectionKey(port, address);
        auto& slot = list_[key];
        if (logged) core::Log(core::kLogLevelLog, "LGT", (slot != nullptr ? "reusing connection " : "creating connection ") + key);
        if (slot == nullptr) slot = new TConnection(port, address, key);
        if (std::find(slot->controllers.begin(), slot->controllers.end(), controller) == slot->controllers.end())
            slot->controllers.push_back(controller);
        return slot;
    }
    void Release(Controller* controller, TConnection* connection)
    {
        if (connection == nullptr) return;
        std::lock_guard<std::mutex> guard(lock_);
        auto& users = connection->controllers;
        users.erase(std::remove(users.begin(), users.end(), controller), users.end());
        if (!users.empty()) return;
        list_.erase(connection->key);
        delete connection;
    }
    int Count()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return static_cast<int>(list_.size());
    }

private:
    std::mutex lock_;
    std::map<std::string, TConnection*> list_;
};

}  // namespace pumps::logitron
