// The price pylon control panel ("Управление стеллой"): the units of the
// pylon, the requests posted to the sign's thread (devices::IStellaThread,
// the running one is FrontDevices().stella) and the per-unit progress its
// events report; the panel is the thread's devices::IStellaPanel while it
// is open. Without a thread every command is disabled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/station/prices/stella.h"
#include "station/pumppanel/entry_error.h"
#include "station/pumppanel/stella_units.h"

namespace station {
class TData;
}

namespace pumppanel {

// True while a panel is open (the price display timer then skips its
// periodic pylon update).
bool IsStellaControlPanelOpen();

class TStellaPanel : public devices::IStellaPanel {
public:
    TStellaPanel(station::TData& data, devices::IStellaThread* thread);
    ~TStellaPanel();
    TStellaPanel(const TStellaPanel&) = delete;
    TStellaPanel& operator=(const TStellaPanel&) = delete;

    // The units from the station's Devices row of workstation 0.
    void Load();
    std::vector<TStellaUnit>& Units() { return units_; }
    // Whether a command may run now (thread, nothing pending, units).
    bool CommandsEnabled() const;
    bool GridReadOnly() const { return busy_; }
    // "Свободно" or "ИДЕТ ОБМЕН".
    std::string StateLabel() const;

    bool Read();                       // "Считать..."
    TEntryCheck Write(std::size_t row);  // "Записать..."
    TEntryCheck WriteAll();            // "Записать все..."
    bool SetTime(std::size_t row);     // "Установить время..."
    bool UpdatePrices();               // "Обновить цены..."
    bool Abort();                      // "Прервать..."
    bool CanClose() const;             // "Закрыть" and closing the window

    // The thread's events, in the main thread: status 0 started, 1 done,
    // 2 failed with the error text.
    void UnitProgress(const devices::TStellaUnit& unit, const std::string& error, std::int32_t status) override;
    void QueryProgress(const devices::TStellaUnit& unit, const std::string& error,
                       const devices::TStellaQueryEntry& entry, std::int32_t status) override;
    void RequestFinished() override;

private:
    void Post(std::int32_t kind, std::unique_ptr<devices::TStellaRequest> request);
    TStellaUnit* UnitAt(std::int32_t address);
    // Stores the settings string; the refusal when it does not fit.
    TEntryCheck SaveSettings();
    TEntryCheck SendWrite(const std::vector<std::size_t>& rows);

    station::TData& data_;
    devices::IStellaThread* thread_;
    std::vector<TStellaUnit> units_;
    bool busy_ = false;
    bool abortAsked_ = false;
};

}  // namespace pumppanel
