// The level meter emulator (type 1, "<Эмуляция>"): drivers whose readings
// come from the "Демо Уровнемер" window, one row per driver channel, which
// the operator edits and a 2-second timer moves by the row's mode.
//
// TLevelMeterEmulatorData is the window's logic, shared by every emulator
// driver of the process: the data table `sd` the drivers read, the display
// table `displaySd` the grid shows (with Volume = Level x 5), the modes,
// the timer tick and the copying of an edited display row back. The Qt
// window (ui/) only shows it; a program with windows installs the window
// factory at start-up, and tests use the logic alone.
//
// Rows are keyed by TankNo = channel x 256 + the driver's sequence number,
// so two drivers reading channel 1 use rows 257 and 258. A missing row is
// appended on first read: mode "отпуск", level 1000, temperature 20, water
// 0, density 0.75.
//
// Modes: "выключен" (the device answers nothing), "стабилен", "отпуск"
// (level moves by [-1, 1) a tick), "прием" (by [-30, 30)).
//
// Everything here runs on the main thread: the level meter thread polls
// emulator channels through the dispatcher (NeedsMainThread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/db/mem_table.h"
#include "devices/station/tanks/level_meter.h"

namespace devices {

extern const char* const kEmuModeOff;        // "выключен"
extern const char* const kEmuModeStable;     // "стабилен"
extern const char* const kEmuModeOutflow;    // "отпуск"
extern const char* const kEmuModeInflow;     // "прием"

class TLevelMeterEmulatorData {
public:
    TLevelMeterEmulatorData();
    ~TLevelMeterEmulatorData();

    // The shared window logic; nullptr while no window is open.
    static TLevelMeterEmulatorData* Shared();
    // Opens the shared window (first use) or empties its tables (every
    // further driver clears all rows).
    static TLevelMeterEmulatorData& OpenShared();
    // Closes the shared window: the window may close, the reference goes.
    static void CloseShared();
    // The window of a program with windows: called with the logic when the
    // shared window opens (none by default: no window, logic only).
    using WindowFactory = std::function<void(TLevelMeterEmulatorData&)>;
    static void SetWindowFactory(WindowFactory factory);

    data::TMemTable& Data() { return sd_; }
    data::TMemTable& Display() { return displaySd_; }

    // 1-based row of the key in the data table; appended when missing.
    std::int32_t FindRow(std::int32_t channel, std::int32_t sequence);
    std::uint8_t GetFlags(std::int32_t channel, std::int32_t sequence);
    // Raises the driver's error 60 for a switched-off row or an empty field;
    // -1 when the data table is not open.
    double GetValue(const TLevelMeterDriver& driver, std::int32_t channel, std::int32_t sequence,
                    const std::string& field);

    // The timer: random01 gives a number in [0, 1).
    void Tick(const std::function<double()>& random01);
    // The popup menu: the mode of the display's current row.
    void SetCurrentMode(const std::string& mode);
    // Edits of the display's current row (the grid's cells); posted rows go
    // to the data table.
    void EditCurrent(const std::string& field, const std::string& text);
    // The shown key of a row: TankNo / 256, the channel.
    static std::int32_t ShownChannel(std::int32_t tankNo) { return tankNo / 256; }

    // The window listens: Changed after a tick or an edit, Closing when a
    // driver closes the window.
    std::function<void()> Changed;
    std::function<void()> Closing;
    bool MayClose() const { return mayClose_; }

private:
    void Define(data::TMemTable& table, bool display);
    void CopyRow(data::TMemTable& from, data::TMemTable& to);
    void Mirror();
    void DisplayPosted();
    bool Locate(std::int32_t tankNo);

    data::TMemTable sd_;
    data::TMemTable displaySd_;
    bool displayEnabled_ = true;
    bool mayClose_ = false;
};

class TStrEmuDriver : public TLevelMeterDriver {
public:
    explicit TStrEmuDriver(std::unique_ptr<core::TComPort> port = nullptr, std::string params = {});
    ~TStrEmuDriver() override;

    std::string DriverName() const override { return "Демо-Уровнемер"; }
    void Open(std::int32_t) override { opened_ = true; }
    bool IsOpen() const override { return opened_; }
    void Close() override;
    void ReadChannel(std::int32_t channel, LmChannelData& data) override;
    bool NeedsMainThread() const override { return true; }
    std::int32_t Sequence() const { return sequence_; }

private:
    std::int32_t sequence_;
    bool opened_ = false;
};

}  // namespace devices
