// Processing terminal benchmark: a pre-debit by quantity (one purse
// request) and a debit by quantity (a purse request opening the series and
// the debit closing it) through the terminal object, the link and a
// pseudo-terminal to the simulated "Petrol+" terminal.
//
// The peer is what the protocol itself prescribes: every exchange waits
// 100 ms before the station's frame, its EOT and each of its two ACKs,
// 400 ms an exchange, three exchanges a round; the figure beside it shows
// what the bytes, the simulated terminal's answers and our own work add.
#include <cstdio>
#include <string>

#include "bench_timing.h"
#include "core/text/ini_sections.h"
#include "drivers/proccard/proccard_log.h"
#include "drivers/proccard/proccard_term.h"
#include "devices/terminals/simulators/petrol_simulator.h"
#include "platform/os/serial_port.h"

namespace {

constexpr int kCom = 62;
constexpr int kRounds = 5;
constexpr int kExchangesPerRound = 3;
constexpr double kPrescribedPerExchange = 400;

}  // namespace

int main()
{
    proccard::SetLogLevel(0);
    proccard::sim::TPetrolSimulator sim;
    sim.SetPurse({1, 1, true, 99999999, 0, 99999999});
    os::SetComPortDevicePath(kCom + 1, sim.SlavePath());
    sim.Start();
    const core::TIniSections ini = core::TIniSections::ParseUtf8(
        "[term_1]\nComNumber=" + std::to_string(kCom) +
        "\nChannelNumber=0\n[products_ex]\n1=95,1,1,\"ДТ\",0,0,0,0,0,0\n");
    proccard::TTermRecord term(1);
    term.ReadConfig(ini);
    term.OpenDriver(nullptr);
    const double ms = bench::Millis([&] {
        for (int i = 0; i < kRounds; ++i) {
            double price = 52.4, sum = 524.0;
            std::string card;
            term.PreDebitFuelByQty(95, 1, 10000, price, sum, card);
            NrCardTranResult r;
            NrInitCardTranResult(&r);
            term.DebitFuelByQty(i + 1, 95, 10000, &r, price, sum);
        }
    });
    std::printf("pre-debit and debit by quantity, %d rounds\n", kRounds);
    std::printf("  ours:             %8.1f ms a round\n", ms / kRounds);
    std::printf("  prescribed waits: %8.1f ms a round (%d exchanges of %.0f ms)\n",
                kExchangesPerRound * kPrescribedPerExchange, kExchangesPerRound, kPrescribedPerExchange);
    term.CloseDriver();
    sim.Stop();
    os::SetComPortDevicePath(kCom + 1, "");
    return 0;
}
