// What the warehouse program does on its main thread with what the station
// link's answer thread hands it: the network window's log, the clock's
// result, the wait text while the main computer runs an operation, and the
// data the main computer pushes (event records, barcodes, table updates),
// which go on to the program's shell. The window (warehouse/exchange/ui)
// only shows this state.
//
// The shell of the program is built later; what this code needs of it is
// the one narrow interface below, absent by default (nothing happens).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace data {
class TDataRec;
}

namespace warehouse {

class IWarehouseShell {
public:
    virtual ~IWarehouseShell() = default;
    // An event recorded by another workstation (its kind byte and record).
    virtual void ForeignEventNotification(std::uint8_t kind, const data::TDataRec& record) {}
    // A barcode read by a device of the main computer.
    virtual void BarCodeReady(const std::string& text) {}
    // Whether the program is the active one (barcodes go only to it).
    virtual bool ApplicationActive() { return true; }
    // The WSID the main computer gave, when it differs from the local one.
    virtual void StoreWsid(std::uint8_t wsid) {}
    // Refresh what is shown of one desktop table.
    virtual void RefreshTable(const std::string& name) {}
    // The clock could not be set at the first synchronisation: the
    // desktop-database session ends and the process with this code.
    virtual void EndProgram(int exitCode) {}
};

// The registered shell (nullptr: the absent one).
IWarehouseShell& WarehouseShell();
IWarehouseShell* SetWarehouseShell(IWarehouseShell* shell);

class TNetworkHandler {
public:
    // The clock of the log lines: hours, minutes, seconds, milliseconds.
    using TLineClock = std::function<void(int&, int&, int&, int&)>;
    explicit TNetworkHandler(TLineClock clock = {});

    // ---- the messages (main thread) ----
    void ServerConnected();
    void ServerDisconnected();
    void TimeSync(bool ok);
    // name: the operation's name, empty for none.
    void LockWorkstation(const std::string& name);
    void UnlockWorkstation();
    // The pushed data's bytes (the request code first).
    void DataFromPeer(const std::string& payload);

    // ---- what the window shows ----
    const std::vector<std::string>& LogLines() const { return lines_; }
    // The wait message while the main computer runs an operation; empty:
    // none shown.
    const std::string& WaitText() const { return waitText_; }
    int TimeSyncMessages() const { return timeSyncs_; }
    // Called after every change of the shown state.
    std::function<void()> Changed;

    void AddLine(const std::string& text);

    static std::string WaitTextFor(const std::string& name);

private:
    void Notify()
    {
        if (Changed) Changed();
    }

    TLineClock clock_;
    std::vector<std::string> lines_;
    std::string waitText_;
    int timeSyncs_ = 0;
};

}  // namespace warehouse
