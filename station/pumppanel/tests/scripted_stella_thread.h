// A sign thread for the panel's tests: keeps the posted requests and tells
// the panel what the test says, in the calling (main) thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devices/station/prices/stella.h"

namespace pumppanel::testing {

class TScriptedStellaThread : public devices::IStellaThread {
public:
    bool IsRequestPending() override { return pending_; }
    void PostRequest(std::unique_ptr<devices::TStellaRequest> request) override
    {
        posted.push_back(*request);
        pending_ = true;
        aborted = false;
    }
    void AbortRequest() override { aborted = true; }
    void SetPanel(devices::IStellaPanel* panel) override { panel_ = panel; }
    devices::IStellaPanel* Panel() const { return panel_; }

    // A query event of the unit at address: mode and percent as answered.
    void Queried(std::int32_t address, const std::string& error, std::int32_t mode, std::int32_t percent,
                 std::int32_t status)
    {
        devices::TStellaQueryEntry entry;
        entry.address = address;
        entry.mode = mode;
        entry.percent = percent;
        panel_->QueryProgress(UnitAt(address), error, entry, status);
    }
    void Updated(std::int32_t address, const std::string& error, std::int32_t status)
    {
        panel_->UnitProgress(UnitAt(address), error, status);
    }
    // Ends the pending request and tells the panel.
    void Finish()
    {
        pending_ = false;
        if (panel_)
            panel_->RequestFinished();
    }

    std::vector<devices::TStellaRequest> posted;
    bool aborted = false;

private:
    static devices::TStellaUnit UnitAt(std::int32_t address)
    {
        devices::TStellaUnit unit;
        unit.address = address;
        return unit;
    }

    bool pending_ = false;
    devices::IStellaPanel* panel_ = nullptr;
};

}  // namespace pumppanel::testing
