// The emulation driver (type 1): a tester presents and removes identifiers
// at pump nozzles from a small window instead of real devices.
//
// The window's model is a table of identifiers ("ID", "PumpNumber",
// "NozzleNumber", "Present") kept in "DemoVids.tbl": saved after every
// insert, post and delete, and on loading every identifier starts absent.
// A post outside loading and saving reports the current row to the driver,
// which turns it into a presented (2) or removed (3) event.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/db/mem_table.h"
#include "devices/station/vehicles/vid_driver.h"

namespace devices {

inline constexpr const char* kDemoVidsFileName = "DemoVids.tbl";

class TDemoVidTable {
public:
    using Callback = std::function<void(std::int32_t id, bool present, std::int32_t nozzle, std::int32_t pump)>;
    // Opens the table and loads folder/DemoVids.tbl when it exists.
    explicit TDemoVidTable(std::string folder = ".");

    data::TMemTable& Table() { return table_; }
    void SetCallback(Callback callback) { callback_ = std::move(callback); }
    std::string FileName() const;

    // A new row (not present) posted.
    void AddRow(std::int32_t id, std::int32_t pump, std::int32_t nozzle);
    // "Поднести" / "Убрать" on the current row, when enabled.
    bool CanPresent();
    bool CanRemove();
    void Present();
    void Remove();
    // Edits the current row's pump and nozzle and posts.
    void MoveTo(std::int32_t pump, std::int32_t nozzle);
    void DeleteCurrent();

private:
    void Load();
    void Save();
    void SetPresent(bool present);

    std::string folder_;
    data::TMemTable table_;
    Callback callback_;
    bool loading_ = false;
    bool saving_ = false;
};

// The window over the table (Qt); without one installed the driver runs
// its table alone (tests, services without a desktop).
class IDemoVidView {
public:
    virtual ~IDemoVidView() = default;
};
using DemoVidViewFactory = std::function<std::unique_ptr<IDemoVidView>(TDemoVidTable& table)>;
void SetDemoVidViewFactory(DemoVidViewFactory factory);

class TDemoVidDriver : public TStockVidDriver {
public:
    explicit TDemoVidDriver(std::string folder = ".") : folder_(std::move(folder)) {}
    std::int32_t DriverType() const override { return 1; }
    std::string GetTypeName() const override { return "<Демо>"; }
    // Raises "Операция не поддерживается".
    void ShowDiagnostics(const std::string& params) override;
    void Start(const std::string& device, const std::string& params) override;
    void Stop() override;
    TDemoVidTable* Table() { return table_.get(); }

private:
    std::string folder_;
    std::unique_ptr<TDemoVidTable> table_;
    std::unique_ptr<IDemoVidView> view_;
};

}  // namespace devices
