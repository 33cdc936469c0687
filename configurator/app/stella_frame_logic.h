// What the pylon's setup frame (TStellaFrame on the devices page's "Стела"
// sheet) does without its widget: the modules table read from and written
// into the pylon's two texts, its cells as the grid shows and takes them,
// and the programming of the modules over the line: addresses by UID, the
// clocks' time, a price, the brightness read and its correction set, and
// the show-UID broadcasts of a thread of their own.
//
// Every batch opens the line for itself (9600 baud, 8 data bits, no
// parity, one stop bit; the channel selects the line, which echoes on
// channel 1) and closes it afterwards. The show-UID thread takes the port
// and channel as it starts, on the calling (main) thread: the host's port
// text reads the station's tables, which belong to the main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "configurator/app/config_lookups.h"
#include "devices/station/prices/stella.h"

namespace core {
class TComPort;
}

namespace configurator {

inline constexpr char kStellaContinueQuestion[] = "Продолжить выполнение для остальных модулей?";
inline constexpr char kStellaNoPort[] = "Не задан СОМ-порт";
inline constexpr char kStellaNoChannel[] = "Не задан СОМ-канал";

// The grid's columns, in order.
enum TStellaColumn : std::size_t {
    scUID,
    scAddr,
    scUnitName,
    scFuelCode,
    scFuelName,
    scEkto,
    scFuelPrice,
    scPDM,
    scHideTypeName,
    scBrightness,
    kStellaColumnCount
};
const char* StellaColumnCaption(std::size_t column);
// 1 "Часы", 2 "Ценник"; 0 "Цену", 1 "Прочерки", 2 "Пусто".
const std::vector<TLookupRow>& StellaUnitTypes();
const std::vector<TLookupRow>& StellaHideTypes();

// The cell's text: an absent value is empty, a lookup shows its name, the
// icon section "1" or "0", the price at two decimals.
std::string StellaCell(const devices::TStellaUnitRow& row, std::size_t column, const std::vector<TLookupRow>& fuels);
// Puts typed text (a lookup's name, a number, "1"/"0" for the icon section)
// into the row; empty text clears the value. The row stays as it was and
// the error comes back for text that does not fit. Turning the icon
// section on or off changes its state with it, so that what is written
// reads back the same.
std::optional<std::string> SetStellaCell(devices::TStellaUnitRow& row, std::size_t column, const std::string& text,
                                         const std::vector<TLookupRow>& fuels);

// The line of one batch, open; errors of the port text, channel and
// opening raise (a missing host event as kStellaNoPort / kStellaNoChannel).
std::unique_ptr<core::TComPort> OpenStellaLine(const std::string& portText, std::int32_t channel);

class TStellaFrameLogic {
public:
    // The host's port text and channel (the devices page's).
    std::function<std::string()> PortText;
    std::function<std::int32_t()> Channel;
    // The yes/no question after a selected module failed; the default asks
    // through the message dialogs.
    std::function<bool(const std::string& question)> AskContinue;
    // The current time for the clocks (tests fix it).
    std::function<std::tm()> Clock;
    devices::TStellaTiming Timing;

    std::vector<devices::TStellaUnitRow> Rows;
    std::vector<TLookupRow> Fuels;

    void SetParams(const std::string& unitParams, const std::string& controlParams);
    void GetParams(std::string& unitParams, std::string& controlParams) const;
    void LoadFuels(const std::vector<TLookupRow>& products) { Fuels = products; }
    bool Loading() const { return loading_; }

    // One module's steps on an open line.
    void SetAddress(core::TComPort& port, std::size_t row);
    void SetTime(core::TComPort& port, std::size_t row);
    void SetPrice(core::TComPort& port, std::size_t row);
    void ReadBrightness(core::TComPort& port, std::size_t row);
    void SetBrightness(core::TComPort& port, std::size_t row);

    using TStep = void (TStellaFrameLogic::*)(core::TComPort&, std::size_t);
    // "Установить адреса всех": every row from the first, the first error
    // ends the batch.
    void SetAllAddresses();
    // " Установить адрес", "Установить время", "Установить цену": each
    // selected row, asking whether to go on after one fails; without a
    // selection the current row, its error raised.
    void RunOnRows(TStep step, const std::vector<std::size_t>& selected, std::optional<std::size_t> current);
    // "Считать параметры яркости", "Установить корр. яркости": every row,
    // the first error ends the batch.
    void RunOnAll(TStep step);

private:
    std::unique_ptr<core::TComPort> Open() const;
    std::int32_t Address(std::size_t row) const;
    bool loading_ = false;
};

// The show-UID broadcasts, one attempt at once and then one a period after
// the last, until stopped; errors of an attempt are dropped. At most one
// runs in the process.
class TStellaShowUid {
public:
    TStellaShowUid() = default;
    ~TStellaShowUid() { Stop(); }
    TStellaShowUid(const TStellaShowUid&) = delete;
    TStellaShowUid& operator=(const TStellaShowUid&) = delete;

    // Port and channel as the thread will use them; false when another
    // one runs already.
    bool Start(const std::string& portText, std::int32_t channel, const devices::TStellaTiming& timing,
               std::int32_t periodMs = 1000);
    // Tells the thread to stop and waits for it.
    void Stop();
    bool Running() const { return thread_.joinable(); }
    std::int32_t Attempts() const { return attempts_; }

private:
    void Run(std::string portText, std::int32_t channel, devices::TStellaTiming timing, std::int32_t periodMs);

    std::atomic<bool> stop_{false};
    std::atomic<std::int32_t> attempts_{0};
    std::mutex lock_;
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace configurator
