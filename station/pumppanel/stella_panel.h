// The price pylon control panel ("Управление стеллой"): the units of the
// pylon, the requests posted to the pylon thread and the per-unit progress
// its notifications report.
//
// IStellaThread is what the panel needs of the pylon thread of the station
// devices; none by default (every command disabled). TScriptedStellaThread
// stands in for it until the device driver is joined: it keeps the posted
// requests and reports what it is told to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "station/pumppanel/entry_error.h"
#include "station/pumppanel/stella_units.h"

namespace station {
class TData;
}

namespace pumppanel {

// The three notifications, each delivered in the main thread. Stage 0 =
// started, 1 = done, 2 = failed with the error text.
struct TStellaNotices {
    std::function<void(std::int32_t address, const std::string& error, const TStellaRequest::TEntry& result,
                       int stage)>
        unitRead;
    std::function<void(std::int32_t address, const std::string& error, int stage)> unitWritten;
    std::function<void()> finished;
};

class IStellaThread {
public:
    virtual ~IStellaThread() = default;
    virtual bool IsRequestPending() = 0;
    // Takes the request over.
    virtual void PostRequest(TStellaRequest request) = 0;
    virtual void AbortRequest() = 0;
    // nullptr unregisters.
    virtual void SetNotices(TStellaNotices* notices) = 0;
};

// The running pylon thread, nullptr when there is none.
IStellaThread* StellaThread();
void SetStellaThread(IStellaThread* thread);

class TScriptedStellaThread : public IStellaThread {
public:
    bool IsRequestPending() override { return pending_; }
    void PostRequest(TStellaRequest request) override;
    void AbortRequest() override { aborted = true; }
    void SetNotices(TStellaNotices* notices) override { notices_ = notices; }
    TStellaNotices* Notices() const { return notices_; }
    // Ends the pending request and tells the panel.
    void Finish();
    std::vector<TStellaRequest> posted;
    bool aborted = false;

private:
    bool pending_ = false;
    TStellaNotices* notices_ = nullptr;
};

// True while a panel is open (the price display timer then skips its
// periodic pylon update).
bool IsStellaControlPanelOpen();

class TStellaPanel {
public:
    TStellaPanel(station::TData& data, IStellaThread* thread);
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

private:
    void Finished();
    TStellaUnit* UnitAt(std::int32_t address);
    // Stores the settings string; the refusal when it does not fit.
    TEntryCheck SaveSettings();
    TEntryCheck SendWrite(const std::vector<std::size_t>& rows);

    station::TData& data_;
    IStellaThread* thread_;
    TStellaNotices notices_;
    std::vector<TStellaUnit> units_;
    bool busy_ = false;
    bool abortAsked_ = false;
};

}  // namespace pumppanel
