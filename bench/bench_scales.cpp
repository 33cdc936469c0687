// Label scales and data-collection terminals benchmark.
//
// 1. Loading 1 000 wares into the simulated VP-6F scale on a pseudo-terminal
//    through the driver (each ware reads the label format, then writes the
//    ware), beside the peer: the time the same bytes need on a real 9600
//    baud line (11 bits a character with the mark or space parity bit)
//    plus the specified waits: each parity switch re-initialises the port,
//    and every setting of the line state waits 100 ms for it to settle
//    (two switches a command, two commands a ware). A pseudo-terminal has
//    no line time, so our figure holds the waits, the driver's and the
//    simulator's own work but not the line's. An optional second argument
//    (after the library's path) sets the number of wares (the full run takes some eight minutes).
// 2. Writing 50 000 wares into the demo terminal (a barcode select per ware,
//    as the load window does) beside the peer: one joined select of every
//    ware's barcodes over the same store.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_timing.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/shop/shop_storage.h"
#include "devices/scales/simulator/vp6f_simulator.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/registry.h"
#include "platform/os/serial_port.h"
#include "warehouse/stock/scales/dct_module.h"
#include "warehouse/stock/scales/vp6f_driver.h"

namespace {

constexpr int kCom = 61;
constexpr int kSettleMs = 100;
constexpr int kSettlesPerWare = 4;
constexpr int kDctWares = 50000;

// Characters on the line for one ware: the label format read (address,
// reply, command, reply, 2 data bytes, end) and the ware write (address,
// reply, command, reply, 3 position bytes, reply, 61 data bytes, reply).
constexpr int kCharsPerWare = 7 + 4 + 4 + 62;
constexpr double kBitsPerChar = 11.0;

}  // namespace

int main(int argc, char** argv)
{
    // scripts/bench runs every program without arguments: the demo
    // terminal's library is then the one built beside this program.
    const std::string library = argc > 1 && argv[1][0] != '\0' ? argv[1] : NR_DCT_DEMO_LIBRARY;
    const int kWares = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    char folder[] = "/tmp/bench_scales_XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    os::SetRegistryFolders(std::string(folder) + "/user", std::string(folder) + "/machine");

    // ---- 1: the VP-6F ----
    double vpMs = 0;
    {
        devices::scales::TVp6fSimulator sim;
        os::SetComPortDevicePath(kCom + 1, sim.SlavePath());
        warehouse::TVP6FDriver driver("PortNumber:" + std::to_string(kCom));
        driver.Open();
        vpMs = bench::Millis([&] {
            for (int i = 1; i <= kWares; ++i)
                driver.SetWareParams(warehouse::MakeWare(i % 999 + 1, 0, 22, i, 12.5, 0, {}, "Товар " + std::to_string(i),
                                                         "описание"));
        });
        os::SetComPortDevicePath(kCom + 1, "");
    }
    const double lineMs = kWares * kCharsPerWare * kBitsPerChar / 9600.0 * 1000.0;
    const double waitsMs = static_cast<double>(kWares) * kSettlesPerWare * kSettleMs;

    // ---- 2: the demo terminal ----
    const std::string drivers = std::string(folder) + "/drivers/dct/";
    os::ForceFolders(drivers);
    const std::string copy = "cp '" + library + "' '" + drivers + "'";
    if (std::system(copy.c_str()) != 0)
        return 1;
    db::TSqliteDeskConnection db(std::string(folder) + "/trade.db3");
    data::TDeskShopStorageAdapter adapter(db);
    db.Exec("CREATE TABLE dctterms (dctid INTEGER NOT NULL PRIMARY KEY, dctdll VARCHAR(100) NOT NULL, dctname "
            "VARCHAR(100) NOT NULL, dctactive INTEGER DEFAULT 1 NOT NULL, dctdescription VARCHAR(1000), wsid "
            "INTEGER NOT NULL)");
    db.Exec("CREATE TABLE barcodes (barcode VARCHAR(128), warecode INTEGER, multiplier FLOAT)");
    db.Exec("CREATE INDEX barcodes_ware ON barcodes (warecode)");
    db.Exec("INSERT INTO dctterms (dctid, dctdll, dctname, wsid) VALUES (1, 'libdct_demo.so', 'Склад', 0)");
    std::vector<warehouse::TDctModule::TWareRow> wares;
    {
        std::vector<std::vector<rtl::Variant>> rows;
        for (int i = 1; i <= kDctWares; ++i) {
            wares.push_back({i, "Товар " + std::to_string(i), 1.0 * i});
            rows.push_back({"46" + std::to_string(10000000000LL + i), i, 1.0});
            rows.push_back({"20" + std::to_string(10000000000LL + i), i, 6.0});
        }
        adapter.StartTransaction();
        adapter.ExecEach("INSERT INTO barcodes VALUES (?, ?, ?)", rows);
        adapter.CommitTransaction();
    }
    warehouse::TDctEnvironment env;
    env.dataFolder = [&] { return std::string(folder); };
    env.driversFolder = [&] { return drivers; };
    env.wsid = [] { return 0; };
    env.db = [&] { return &adapter; };
    auto& module = warehouse::TDctModule::Instance();
    module.SetEnvironment(env);
    module.CheckInitDct();
    // Nobody at the screen: the question takes its default "Да".
    const double dctMs = bench::Millis([&] { module.AddWaresToDct(wares, {}); });
    std::size_t joined = 0;
    const double selectMs = bench::Millis([&] {
        joined = adapter.Query("SELECT warecode, barcode, multiplier FROM barcodes ORDER BY warecode").Rows.size();
    });
    module.Reset();
    os::SetRegistryFolders({}, {});
    os::RemoveTree(folder);

    std::printf("VP-6F: %d wares into the simulated scale on a pty\n", kWares);
    std::printf("  driver and simulator (ms):                         %10.1f\n", vpMs);
    std::printf("  peer: %d characters at 9600 baud (ms):           %10.1f\n", kWares * kCharsPerWare, lineMs);
    std::printf("        plus the specified settle waits (ms):      %10.1f\n", lineMs + waitsMs);
    std::printf("demo terminal: %d wares, %zu barcodes\n", kDctWares, joined);
    std::printf("  written to the terminal, a select per ware (ms):   %10.1f\n", dctMs);
    std::printf("  peer: one joined barcode select (ms):              %10.1f\n", selectMs);
    return 0;
}
