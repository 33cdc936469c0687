// The demo devices: simulated devices on pseudo-terminals, each mapped to a
// COM number of the station's COM port table, so that `config` and
// `forecourt` on the demo station open them by COM number like real ones.
//
//   shelf    a shelf dispenser module (module 2 at 19200 baud: addresses
//            20..24 on side 1, 25..29 on side 2), default COM21
//   prices   a line of price display modules or TKC-2 displays, default
//            COM22
//   rfr      an RFR contactless reader at 57600 baud with a blank card on
//            it, default COM23
//   mcr      a KDE magnetic card reader (reader type 2) that sends a card
//            every 5 s once woken, default COM24
//   bcr      a barcode scanner that sends a code every 5 s, default COM25
//   tanks    the tank and valve automation's controller (Modbus slave 1):
//            two tanks and a valve, default COM26
//   pylon    the price pylon's line: a price module of UID 513 and a
//            clock of UID 514, default COM27
//   scales   a VP-6F label scale (label type B, 30 mm, weight-ware
//            prefix 22), default COM16: the warehouse's scale settings
//            offer COM1..COM16 only
//   petrol   a "Petrol+" processing terminal (libproccard.so) with a fuel
//            card in it: 100 l of АИ-95 in its purse, default COM28
//   vimo     a Vimo card terminal (libVimo.so) at node address 1, its
//            cards laid on and taken off its reader by the control line,
//            default COM29
//
// A COM number already in the table is taken over for the run and given
// back at the end, so a real port mapped there is not lost.
//
// The shelf module's nozzles are lifted and hung from the control line:
// "lift <side> <position>" and "hang <side>", written by a second
// `nr_demo_devices lift 1 2` (or `hang 1`) into the running program's
// control FIFO (ControlPath), so that a fuelling through the shelf
// dispenser runs to its end. The same line lays the Vimo terminal's cards
// on its reader ("vimo operator", "vimo client"), takes them off
// ("vimo remove") and types on its keypad ("vimo type 1234").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pumps::shelf {
class TShelfSimulator;
}
namespace devices {
class TPriceLineSimulator;
}
namespace terminals {
class TRfrSimulator;
}
namespace serial {
class TModbusSlaveSimulator;
}
namespace devices::scales {
class TVp6fSimulator;
}
namespace proccard::sim {
class TPetrolSimulator;
}
namespace vimo {
class TVimoSimulator;
}

namespace demo_devices {

constexpr int kDefaultShelfCom = 21;
constexpr int kDefaultPricesCom = 22;
constexpr int kDefaultRfrCom = 23;
constexpr int kDefaultMcrCom = 24;
constexpr int kDefaultBcrCom = 25;
constexpr int kDefaultTanksCom = 26;
constexpr int kDefaultPylonCom = 27;
constexpr int kDefaultScalesCom = 16;
constexpr int kDefaultPetrolCom = 28;
constexpr int kDefaultVimoCom = 29;

// The demo cards of the card terminals. The Petrol+ card's number is the
// last ten characters of its identity. The Vimo operator card's PIN is
// kDemoVimoOperatorPin (the key of its codes sector, typed as a decimal
// number); it gives the terminal the key of the client card, whose one
// purse holds 20 l of АИ-92.
inline constexpr const char* kDemoPetrolCard = "00000000001234567890";
inline constexpr std::uint64_t kDemoVimoOperatorPin = 0x00112233445566ull;
inline constexpr std::uint64_t kDemoVimoClientKey = 0x0102030405A6ull;

class TCardLineSimulator;

struct TDemoDeviceChoice {
    int shelfCom = 0;   // 0: not started
    int pricesCom = 0;
    int rfrCom = 0;
    int mcrCom = 0;
    int bcrCom = 0;
    int tanksCom = 0;
    int pylonCom = 0;
    int scalesCom = 0;
    int petrolCom = 0;
    int vimoCom = 0;
};

// The command line: no arguments start every simulator at its default COM
// number; "shelf", "prices", "rfr", "mcr", "bcr", "tanks", "pylon", "scales",
// "petrol", "vimo", "shelf=23" choose. False with a Russian error text on anything else.
bool ParseDemoDeviceArgs(const std::vector<std::string>& args, TDemoDeviceChoice& choice, std::string& error);

// The running program's control FIFO: nr_demo_devices.ctl in
// XDG_RUNTIME_DIR, else /tmp/nr_demo_devices-<uid>.ctl.
std::string ControlPath();
// A line of the control ("lift 1 2", "hang 1", "vimo client") as words, or an argument
// list of the program that is such a command; false when it is none. "vimo"
// alone or followed by a device ("vimo petrol") chooses the devices.
bool IsControlCommand(const std::vector<std::string>& words);

class TDemoDevices {
public:
    // Starts the simulators and maps them; raises std::runtime_error with a
    // Russian text when a pseudo-terminal cannot be had or the table cannot
    // be written (what was mapped by then is given back).
    explicit TDemoDevices(const TDemoDeviceChoice& choice);
    // Gives the COM numbers back and stops the simulators.
    ~TDemoDevices();
    TDemoDevices(const TDemoDevices&) = delete;
    TDemoDevices& operator=(const TDemoDevices&) = delete;

    // One line a device: "COM21: <what> (<device path>)".
    const std::vector<std::string>& Lines() const { return lines_; }
    // Runs a control line; the answer to print, a Russian error text when
    // the line is no command, names a side or nozzle the module lacks, or
    // a device that is not running.
    bool Control(const std::string& line, std::string& answer);
    // The Vimo terminal's part of the control line.
    bool VimoControl(const std::vector<std::string>& words, std::string& answer);
    // The shelf side's lifted nozzle (0: none, or no shelf module).
    int LiftedNozzle(int side);
    // The Vimo terminal, for what it was shown (none: not running).
    vimo::TVimoSimulator* VimoSimulator() const { return vimo_.get(); }

private:
    struct Mapping {
        int com = 0;
        std::string previous;  // the path before the run; empty: no entry
    };
    void Map(int com, const std::string& path, const std::string& what);
    void Unmap();

    std::unique_ptr<pumps::shelf::TShelfSimulator> shelf_;
    std::unique_ptr<devices::TPriceLineSimulator> prices_;
    std::unique_ptr<terminals::TRfrSimulator> rfr_;
    std::unique_ptr<TCardLineSimulator> mcr_;
    std::unique_ptr<TCardLineSimulator> bcr_;
    std::unique_ptr<serial::TModbusSlaveSimulator> tanks_;
    std::unique_ptr<devices::TPriceLineSimulator> pylon_;
    std::unique_ptr<devices::scales::TVp6fSimulator> scales_;
    std::unique_ptr<proccard::sim::TPetrolSimulator> petrol_;
    std::unique_ptr<vimo::TVimoSimulator> vimo_;
    std::vector<Mapping> mappings_;
    std::vector<std::string> lines_;
};

}  // namespace demo_devices
