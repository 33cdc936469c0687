// Dispenser line benchmark: one pump poller pass over eight idle DART
// dispensers sharing one line (simulated on a pseudo-terminal), beside its
// floor: the line time of the same frames at 9600 baud, 8 data bits, odd
// parity, one stop bit (11 bits a byte) plus the waits the protocol
// specifies (RTS turn-around 1.5 ms + 3 ms a frame, the 50 ms rest of a
// controller without a request, the poller's 10 ms between controllers).
// A pseudo-terminal delivers at once, so the pass may come in under the
// floor; what it shows is the driver's own cost around the waits. The run
// also prints the CPU time spent in the RS-485 busy waits. The same rows
// follow for four Gilbarco nozzles at 5907 baud and four ADAST nozzles at
// 9600 baud, each beside the line time of its bytes and its fixed waits.
// also prints the CPU time spent in the RS-485 busy waits.
//
// The same rows follow for the Scheidt&Bachmann line (an adapter and its
// dispenser at 2400 baud, with and without echo: without it the dispenser
// bytes go one by one 4170 us apart) and the Wayne Dresser LJ86X line
// (9600 8O1), each with four nozzles of one dispenser.
// 9600 baud, each beside the line time of its bytes and its fixed waits,
// and for the other protocols' lines after them (a Tokheim bus of sixteen
// addresses and an Iskra line of four dispensers among them).
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "devices/pumps/drivers/bachmann/bachmann_connection.h"
#include "devices/pumps/drivers/bachmann/simulator/bachmann_simulator.h"
#include "devices/pumps/drivers/dart/dart_connection.h"
#include "devices/pumps/drivers/dart/simulator/dart_simulator.h"
#include "devices/pumps/drivers/adast/simulator/adast_simulator.h"
#include "devices/pumps/drivers/gilbarco/simulator/gilbarco_simulator.h"
#include "devices/pumps/drivers/etalon/simulator/etalon_simulator.h"
#include "devices/pumps/drivers/cbu/simulator/cbu_simulator.h"
#include "devices/pumps/drivers/aspo/simulator/aspo_simulator.h"
#include "devices/pumps/drivers/censtar/simulator/censtar_simulator.h"
#include "devices/pumps/drivers/azt/simulator/azt_simulator.h"
#include "devices/pumps/drivers/bennet/simulator/bennet_simulator.h"
#include "devices/pumps/drivers/compac/simulator/compac_simulator.h"
#include "devices/pumps/drivers/iron/iron_controller.h"
#include "devices/pumps/drivers/iron/simulator/iron_simulator.h"
#include "devices/pumps/drivers/valves/simulator/valve_unit_simulator.h"
#include "devices/station/channels/ccd.h"
#include "core/channels/com_port.h"
#include "devices/pumps/drivers/granite/simulator/granite_simulator.h"
#include "devices/pumps/drivers/nirt/simulator/nirt_simulator.h"
#include "devices/pumps/drivers/nuovo_pignone/simulator/np_fcu_simulator.h"
#include "devices/pumps/drivers/nuovo_pignone/simulator/np_simulator.h"
#include "devices/pumps/drivers/wdlj86x/simulator/wdlj_simulator.h"
#include "devices/pumps/drivers/wdlj86x/wdlj_controller.h"
#include "devices/pumps/drivers/tokheim/simulator/tokheim_simulator.h"
#include "devices/pumps/drivers/extended/gc/simulator/gc_simulator.h"
#include "devices/pumps/drivers/extended/nova/simulator/nova_simulator.h"
#include "devices/pumps/drivers/kienzle/kienzle_112_controller.h"
#include "devices/pumps/drivers/kienzle/simulator/kienzle_er_simulator.h"
#include "devices/pumps/drivers/kienzle/simulator/kienzle_ts_simulator.h"
#include "devices/pumps/drivers/iskra/simulator/iskra_simulator.h"
#include "devices/pumps/drivers/livny/simulator/livny_simulator.h"
#include "devices/pumps/drivers/naina/simulator/naina_simulator.h"
#include "devices/pumps/drivers/sa3x/simulator/sa3x_simulator.h"
#include "devices/pumps/drivers/shtrih/simulator/shtrih_simulator.h"
#include "devices/pumps/drivers/schlumberger/shb_controller.h"
#include "devices/pumps/drivers/schlumberger/simulator/shb_simulator.h"
#include "devices/pumps/drivers/tenzo/simulator/tenzo_simulator.h"
#include "devices/pumps/line_timing.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"

namespace {

constexpr int kCom = 61;
constexpr int kDispensers = 8;
constexpr int kPasses = 5;

double ThreadCpuMillis()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The real line timing, with the busy waits counted.
class CountingTiming : public pumps::LineTiming {
public:
    void BusyWaitMicros(std::int64_t micros) override
    {
        const double before = ThreadCpuMillis();
        pumps::LineTiming::BusyWaitMicros(micros);
        busyCpuMs += ThreadCpuMillis() - before;
        busyMicros += micros;
    }
    double busyCpuMs = 0;
    std::int64_t busyMicros = 0;
};

// One poller pass over four idle nozzles of another protocol on the same
// harness: activation until idle, then the mean of the passes.
struct PassFigures {
    double passMs = 0;
    double busyCpuMs = 0;
    double busyAskedMs = 0;
    // The poller thread's CPU time in a pass (for lines whose busy waits do
    // not go through the line timing).
    double passCpuMs = 0;
};

// Activates every controller, polls until all have been idle for
// settleRounds rounds in a row (the prices go out with the first idle
// polls), then times kPasses passes, each once the poller's 100 ms since its
// last round have passed.
PassFigures SettleAndTime(pumps::testing::TScenarioRunner& runner, CountingTiming& timing, int settleRounds)
{
    for (size_t i = 0; i < runner.Count(); ++i) runner.Controller(i).PostActivate(rtl::Currency::FromDouble(50.0));
    int idleRounds = 0;
    for (int round = 0; round < 200 && idleRounds < settleRounds; ++round) {
        runner.Cycle();
        timespec t{0, 110000000};
        nanosleep(&t, nullptr);
        bool idle = true;
        for (size_t i = 0; i < runner.Count(); ++i) idle = idle && runner.Controller(i).State == pumps::psIdle;
        idleRounds = idle ? idleRounds + 1 : 0;
    }
    timing.busyCpuMs = 0;
    timing.busyMicros = 0;
    PassFigures f;
    for (int p = 0; p < kPasses; ++p) {
        timespec t{0, 110000000};
        nanosleep(&t, nullptr);
        const double cpu = ThreadCpuMillis();
        f.passMs += bench::Millis([&] { runner.Poller().RunOnce(); });
        f.passCpuMs += ThreadCpuMillis() - cpu;
    }
    f.passMs /= kPasses;
    f.passCpuMs /= kPasses;
    f.busyAskedMs = timing.busyMicros / 1000.0 / kPasses;
    f.busyCpuMs = timing.busyCpuMs / kPasses;
    return f;
}

PassFigures MeasurePasses(int typeCode, const std::string& params, int com,
                          const std::vector<pumps::testing::TScenarioRunner::Point>& points)
{
    CountingTiming timing;
    pumps::SetLineTiming(&timing);
    PassFigures f;
    {
        pumps::testing::TScenarioRunner runner(typeCode, params, com, points);
        f = SettleAndTime(runner, timing, 3);
    }
    pumps::SetLineTiming(nullptr);
    return f;
}

void PrintRow(const char* title, const PassFigures& f, double lineMs, double waitsMs, const char* line)
{
    std::printf("%s\n", title);
    std::printf("  ours (pty, measured)         %8.2f ms\n", f.passMs);
    std::printf("  floor at %-20s%8.2f ms  (line %.2f ms + waits %.2f ms)\n", line, lineMs + waitsMs, lineMs, waitsMs);
    std::printf("  busy waits per pass          %8.2f ms asked, %.2f ms CPU\n", f.busyAskedMs, f.busyCpuMs);
}

// Four Gilbarco nozzles (addresses 1..4) at 5907 baud 8E2: each idle poll
// is a status command and its answer, 12 bits a byte, after the 50 ms t1
// pause before the command; the poller rests 10 ms between controllers.
void GilbarcoRow(const std::string& folder)
{
    constexpr int kNozzles = 4;
    constexpr int kGilbarcoCom = 62;
    std::vector<int> addresses;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int a = 1; a <= kNozzles; ++a) {
        addresses.push_back(a);
        points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
    }
    pumps::gilbarco::TGilbarcoSimulator sim(addresses, {5907, 8, os::SerialParity::Even, os::SerialStopBits::Two});
    sim.Line().SetEcho(true);
    pumps::testing::ComTable table(folder + "/gb", kGilbarcoCom, sim.SlavePath());
    const PassFigures f = MeasurePasses(3, "", kGilbarcoCom, points);
    const double lineMs = kNozzles * 2 * 12.0 * 1000.0 / 5907.0;
    const double waitsMs = kNozzles * (50.0 + 10.0);
    PrintRow("Gilbarco poller pass, 4 idle nozzles on one line", f, lineMs, waitsMs, "5907 8E2");
}

// Four ADAST nozzles (addresses 1..4) at 9600 8N1: each idle poll is the
// 9-byte status request and the 14-byte status answer, 10 bits a byte,
// with RTS up 1.5 ms before and 3 ms after the request; the poller rests
// 10 ms between controllers.
void AdastRow(const std::string& folder)
{
    constexpr int kNozzles = 4;
    constexpr int kAdastCom = 63;
    std::vector<int> addresses;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int a = 1; a <= kNozzles; ++a) {
        addresses.push_back(a);
        points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
    }
    pumps::adast::TAdastSimulator sim(addresses);
    sim.Line().SetEcho(true);
    pumps::testing::ComTable table(folder + "/adast", kAdastCom, sim.SlavePath());
    const PassFigures f = MeasurePasses(2, "", kAdastCom, points);
    const double lineMs = kNozzles * (9 + 14) * 10.0 * 1000.0 / 9600.0;
    const double waitsMs = kNozzles * (1.5 + 3.0 + 10.0);
    PrintRow("ADAST poller pass, 4 idle nozzles on one line", f, lineMs, waitsMs, "9600 8N1");
}

// ---- GASCOMM (25) ----

// Four nozzles of one GASCOMM dispenser at 2400 8E1 with the line's echo:
// each idle poll is a 5-byte message and its 5-byte answer, 11 bits a
// byte, with RTS up 1.5 ms before and 3 ms after the message; the poller
// rests 10 ms between controllers.
void AspoRow(const std::string& folder)
{
    constexpr int kNozzles = 4;
    constexpr int kAspoCom = 64;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int n = 1; n <= kNozzles; ++n) points.push_back({1, n, rtl::Currency::FromDouble(50.0)});
    pumps::aspo::TAspoSimulator sim(kNozzles);
    pumps::testing::ComTable table(folder + "/aspo", kAspoCom, sim.SlavePath());
    const PassFigures f = MeasurePasses(25, "", kAspoCom, points);
    const double lineMs = kNozzles * 10 * 11.0 * 1000.0 / 2400.0;
    const double waitsMs = kNozzles * (1.5 + 3.0 + 10.0);
    PrintRow("GASCOMM poller pass, 4 idle nozzles of one dispenser", f, lineMs, waitsMs, "2400 8E1");
}

// ---- Censtar (28) ----

// Four Censtar devices (addresses 1..4) on their own line at 9600 8N1 with
// the echo: each idle poll is the 5-byte status request and its 6-byte
// answer, 10 bits a byte, with RTS up 3 ms before, the 3 ms pause before
// every message and 3 ms after it, and the 50 ms of silence that ends the
// answer; the poller rests 10 ms between controllers.
void CenstarRow(const std::string& folder)
{
    constexpr int kDevices = 4;
    constexpr int kCenstarCom = 65;
    std::vector<int> addresses;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int a = 1; a <= kDevices; ++a) {
        addresses.push_back(a);
        points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
    }
    pumps::censtar::TCenstarSimulator sim(addresses, false);
    pumps::testing::ComTable table(folder + "/censtar", kCenstarCom, sim.SlavePath());
    const PassFigures f = MeasurePasses(28, "direct", kCenstarCom, points);
    const double lineMs = kDevices * (5 + 6) * 10.0 * 1000.0 / 9600.0;
    const double waitsMs = kDevices * (3.0 + 3.0 + 3.0 + 50.0 + 10.0);
    PrintRow("Censtar poller pass, 4 idle devices on one line", f, lineMs, waitsMs, "9600 8N1");
}

// ---- Etalon (48) ----

// Four Etalon pumps (addresses 1..4) at 4800 8E2: each idle poll is the
// 3-byte status request and its 8-byte answer, 12 bits a byte, with RTS up
// 1.5 ms before and 3 ms after, and the 20 ms byte time-out only when an
// answer falls short; the poller rests 10 ms between controllers.
void EtalonRow(const std::string& folder)
{
    constexpr int kPumps = 4;
    constexpr int kEtalonCom = 66;
    std::vector<int> addresses;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int a = 1; a <= kPumps; ++a) {
        addresses.push_back(a);
        points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
    }
    pumps::etalon::TEtalonSimulator sim(addresses);
    pumps::testing::ComTable table(folder + "/etalon", kEtalonCom, sim.SlavePath());
    const PassFigures f = MeasurePasses(48, "", kEtalonCom, points);
    const double lineMs = kPumps * (3 + 8) * 12.0 * 1000.0 / 4800.0;
    const double waitsMs = kPumps * (1.5 + 3.0 + 10.0);
    PrintRow("Etalon poller pass, 4 idle pumps on one line", f, lineMs, waitsMs, "4800 8E2");
}

// ---- Shtrih (47) ----

// Four nozzles of one Shtrih side (address 1) at 9600 8N1: each idle poll
// is the 7-byte status request and its 34-byte answer, 10 bits a byte,
// with RTS up 1.5 ms before and 3 ms after, and the 200 ms that the last
// answer byte waits for one more (the answer has no length of its own);
// the poller rests 10 ms between controllers.
void ShtrihRow(const std::string& folder)
{
    constexpr int kNozzles = 4;
    constexpr int kShtrihCom = 150;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int n = 1; n <= kNozzles; ++n) points.push_back({1, n, rtl::Currency::FromDouble(50.0), 1});
    pumps::shtrih::TShtrihSimulator sim({1});
    pumps::testing::ComTable table(folder + "/shtrih", kShtrihCom, sim.SlavePath());
    const PassFigures f = MeasurePasses(47, "", kShtrihCom, points);
    const double lineMs = kNozzles * (7 + 34) * 10.0 * 1000.0 / 9600.0;
    const double waitsMs = kNozzles * (1.5 + 3.0 + 200.0 + 10.0);
    PrintRow("Shtrih poller pass, 4 idle nozzles of one side", f, lineMs, waitsMs, "9600 8N1");
}

// ---- Schlumberger (18) ----

// One status exchange with its handshake on the Schlumberger line at
// 9600 8N2 with the echo: the program's ENQ and its echo, the DC1, the
// 8-byte status request and its echo, the ACK (12 bytes of 11 bits); then
// the dispenser's announcement of the answer: its ENQ, the DC1 and its
// echo, the 9-byte status frame, the ACK and its echo (13 bytes). The
// floor is the line time; a pseudo-terminal delivers at once, so what the
// row shows is the cost of the byte-by-byte handshake around it, with the
// dispenser announcing every 2 ms.
void SchlumbergerRow(const std::string& folder)
{
    constexpr int kShbCom = 151;
    constexpr int kExchanges = 20;
    pumps::shb::TShbSimulator sim;
    sim.AnnouncePeriodMs = 2;
    pumps::testing::ComTable table(folder + "/shb", kShbCom, sim.SlavePath());
    pumps::testing::FarEndModemLinesScope lines(sim.Line());
    double totalMs = 0;
    {
        pumps::testing::TScenarioRunner runner(18, "", kShbCom, {{1, 1, rtl::Currency::FromDouble(50.0)}});
        auto& c = dynamic_cast<pumps::shb::TSchlumbergerPumpController&>(runner.Controller(0));
        c.Connection()->ListenTimeoutMs = 20;
        runner.Controller(0).PostActivate(rtl::Currency::FromDouble(50.0));
        for (int i = 0; i < 40 && runner.Controller(0).State != pumps::psIdle; ++i) runner.Poller().RunOnce();
        for (int i = 0; i < kExchanges; ++i) {
            // Asked again: the request, then the announced answer taken.
            c.Connection()->StatusNeeded = true;
            totalMs += bench::Millis([&] {
                c.Poll();
                for (int k = 0; k < 10 && c.Connection()->StatusNeeded; ++k) c.Poll();
            });
        }
    }
    const double lineMs = (12 + 13) * 11.0 * 1000.0 / 9600.0;
    std::printf("Schlumberger status exchange with its handshake (ENQ/DC1/ACK both ways)\n");
    std::printf("  ours (pty, measured)         %8.2f ms\n", totalMs / kExchanges);
    std::printf("  floor at 9600 8N2            %8.2f ms  (line %.2f ms)\n", lineMs, lineMs);
}

// ---- Tenzo (40) ----

// Four idle Tenzo scales (addresses 1..4) at 9600 8N1, the pause between
// requests (pt) off: each poll is the 4-byte status request and its 7-byte
// answer, 10 bits a byte, with RTS up 1.5 ms before and 3 ms after; the
// poller rests 10 ms between controllers.
void TenzoRow(const std::string& folder)
{
    constexpr int kScales = 4;
    constexpr int kTenzoCom = 152;
    std::vector<int> addresses;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int a = 1; a <= kScales; ++a) {
        addresses.push_back(a);
        points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
    }
    pumps::tenzo::TTenzoSimulator sim(addresses);
    pumps::testing::ComTable table(folder + "/tenzo", kTenzoCom, sim.SlavePath());
    const PassFigures f = MeasurePasses(40, "pt:0;nrv", kTenzoCom, points);
    const double lineMs = kScales * (4 + 7) * 10.0 * 1000.0 / 9600.0;
    const double waitsMs = kScales * (1.5 + 3.0 + 10.0);
    PrintRow("Tenzo poller pass, 4 idle scales on one line", f, lineMs, waitsMs, "9600 8N1");
}

// ---- Loading rack (49) ----

// Four posts of one loading-rack unit at 9600 8E1 on Modbus RTU: each idle
// poll is the status read (8 bytes) and its answer (11 bytes), 11 bits a
// byte, with RTS up 1.5 ms before and 3 ms after the request and the
// answer ended by twice the 1.5-character time (2 ms at 9600, rounded to
// whole ms); the 3.5-character gap has passed in the poller's 10 ms rest
// between controllers. The Modbus master's turn-around waits are busy
// waits of its own clock, not of the line timing: the pass's CPU time
// shows them.
void RackRow(const std::string& folder)
{
    constexpr int kPosts = 4;
    constexpr int kRackCom = 119;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int p = 1; p <= kPosts; ++p) points.push_back({1, p, rtl::Currency::FromDouble(50.0)});
    pumps::cbu::TCbuSimulator sim({1}, kPosts);
    pumps::testing::ComTable table(folder + "/cbu", kRackCom, sim.SlavePath());
    const PassFigures f = MeasurePasses(49, "cs", kRackCom, points);
    const double lineMs = kPosts * (8 + 11) * 11.0 * 1000.0 / 9600.0;
    const double waitsMs = kPosts * (1.5 + 3.0 + 2 * 2.0 + 10.0);
    std::printf("Loading rack (49) poller pass, 4 idle posts of one unit\n");
    std::printf("  ours (pty, measured)         %8.2f ms\n", f.passMs);
    std::printf("  floor at 9600 8E1            %8.2f ms  (line %.2f ms + waits %.2f ms)\n", lineMs + waitsMs, lineMs, waitsMs);
    std::printf("  busy waits per pass          %8.2f ms asked, pass CPU %.2f ms\n", kPosts * 4.5, f.passCpuMs);
}

// ---- Nova (56) and GC22 (59) ----

// Four Nova pumps (addresses 1..4) at 9600 8O1: each idle poll is the
// 12-character status request and its 18-character answer (a one-byte
// record for each of four nozzles), 11 bits a character, after the 100 ms
// the protocol waits before every exchange, with RTS up 3 ms before and
// 1.5 ms after; the poller rests 10 ms between controllers.
void NovaRow(const std::string& folder)
{
    constexpr int kPumps = 4;
    constexpr int kNovaCom = 130;
    std::vector<int> addresses;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int a = 1; a <= kPumps; ++a) {
        addresses.push_back(a);
        points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
    }
    pumps::nova::TNovaSimulator sim(addresses);
    pumps::testing::ComTable table(folder + "/nova", kNovaCom, sim.SlavePath());
    const PassFigures f = MeasurePasses(56, "nfs", kNovaCom, points);
    const double lineMs = kPumps * (12 + 18) * 11.0 * 1000.0 / 9600.0;
    const double waitsMs = kPumps * (100.0 + 3.0 + 1.5 + 10.0);
    PrintRow("Nova (56) poller pass, 4 idle pumps on one line", f, lineMs, waitsMs, "9600 8O1");
}

// Four GC22 units (addresses 1..4) at 9600 8E1: each idle poll reads the
// status and the authorisation state, two 5-byte requests and two 5-byte
// answers, 11 bits a byte, each after the 20 ms the protocol waits before
// a command; the poller rests 10 ms between controllers.
void GcRow(const std::string& folder)
{
    constexpr int kUnits = 4;
    constexpr int kGcCom = 131;
    std::vector<int> addresses;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int a = 1; a <= kUnits; ++a) {
        addresses.push_back(a);
        points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
    }
    pumps::gc::TGcSimulator sim(addresses, {9600, 8, os::SerialParity::Even, os::SerialStopBits::One});
    pumps::testing::ComTable table(folder + "/gc", kGcCom, sim.SlavePath());
    const PassFigures f = MeasurePasses(59, "", kGcCom, points);
    const double lineMs = kUnits * 2 * (5 + 5) * 11.0 * 1000.0 / 9600.0;
    const double waitsMs = kUnits * (2 * 20.0 + 10.0);
    PrintRow("GC22 (59) poller pass, 4 idle units on one line", f, lineMs, waitsMs, "9600 8E1");
}

// ---- The maker's pump controllers (types 8, 36) and Granite (1, 4) ----
//
// One poller pass over idle controllers of one line beside its floor: the
// line time of the pass's frames at the line's settings plus the waits the
// protocol specifies (Nirt: RTS 1.5 ms + 3 ms a frame; both: the poller's
// 10 ms between controllers). Nirt lines carry an echo, which costs no
// extra line time.

struct LineRow {
    const char* name;
    double passMs;
    double floorMs;
    double lineMs;
    double waitsMs;
    double busyAskedMs;
    double busyCpuMs;
};

void PrintRow(const LineRow& r)
{
    std::printf("%s\n", r.name);
    std::printf("  ours (pty, measured)         %8.2f ms\n", r.passMs);
    std::printf("  floor                        %8.2f ms  (line %.2f ms + waits %.2f ms)\n", r.floorMs, r.lineMs,
                r.waitsMs);
    std::printf("  RS-485 busy waits per pass   %8.2f ms asked, %.2f ms CPU\n", r.busyAskedMs, r.busyCpuMs);
}

void TimePasses(pumps::testing::TScenarioRunner& runner, CountingTiming& timing, LineRow& row)
{
    const PassFigures f = SettleAndTime(runner, timing, 1);
    row.passMs = f.passMs;
    row.busyAskedMs = f.busyAskedMs;
    row.busyCpuMs = f.busyCpuMs;
}

LineRow NirtRow(const char* folder, int type)
{
    const bool multi = type == 36;
    // Type 8: eight sides at addresses 1..8; type 36: two devices of four
    // nozzles each.
    std::vector<int> addresses;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    if (multi) {
        addresses = {1, 2};
        for (int a : addresses) {
            for (int n = 1; n <= 4; ++n) points.push_back({a, n, rtl::Currency::FromDouble(50.0)});
        }
    } else {
        for (int a = 1; a <= kDispensers; ++a) {
            addresses.push_back(a);
            points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
        }
    }
    pumps::nirt::TNirtSimulator sim(addresses, multi ? 4 : 1, multi);
    sim.Line().SetEcho(true);
    pumps::testing::ComTable table(folder, kCom + type, sim.SlavePath());
    CountingTiming timing;
    pumps::SetLineTiming(&timing);
    LineRow row{multi ? "Nirt multi-nozzle (36) poller pass, 8 idle nozzles on one line"
                      : "Nirt (8) poller pass, 8 idle sides on one line",
                0, 0, 0, 0, 0, 0};
    {
        pumps::testing::TScenarioRunner runner(type, "", kCom + type, points);
        TimePasses(runner, timing, row);
    }
    pumps::SetLineTiming(nullptr);
    // Status request 5 bytes; answer 5 bytes and a status byte a nozzle
    // (one for a side, four for a device); 10 bits a byte at 9600.
    const int bytes = 5 + 5 + (multi ? 4 : 1);
    row.lineMs = kDispensers * bytes * 10.0 * 1000.0 / 9600.0;
    row.waitsMs = kDispensers * (1.5 + 3.0 + 10.0);
    row.floorMs = row.lineMs + row.waitsMs;
    return row;
}

LineRow GraniteRow(const char* folder, int type)
{
    constexpr int kPumps = 4;
    const pumps::granite::TGraniteModel& model = type == 4 ? pumps::granite::kGranite13 : pumps::granite::kGranite11;
    std::vector<int> addresses;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int a = 1; a <= kPumps; ++a) {
        addresses.push_back(a);
        points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
    }
    pumps::granite::TGraniteSimulator sim(addresses, model);
    pumps::testing::ComTable table(folder, kCom + 40 + type, sim.SlavePath());
    CountingTiming timing;
    pumps::SetLineTiming(&timing);
    LineRow row{type == 4 ? "Granite 1.3 (4) poller pass, 4 idle pumps on one line"
                          : "Granite 1.1 (1) poller pass, 4 idle pumps on one line",
                0, 0, 0, 0, 0, 0};
    {
        pumps::testing::TScenarioRunner runner(type, "", kCom + 40 + type, points);
        TimePasses(runner, timing, row);
    }
    pumps::SetLineTiming(nullptr);
    // Status request 2 bytes, answer 5 bytes; 8E1 is 11 bits a byte.
    row.lineMs = kPumps * 7 * 11.0 * 1000.0 / model.baudRate;
    row.waitsMs = kPumps * 10.0;
    row.floorMs = row.lineMs + row.waitsMs;
    return row;
}

// Activation until every controller is idle and the line settled, then
// kPasses timed poller passes.
PassFigures TimePasses(int typeCode, const std::string& params, int com, int settleRounds,
                       const std::vector<pumps::testing::TScenarioRunner::Point>& points, CountingTiming& timing)
{
    pumps::testing::TScenarioRunner runner(typeCode, params, com, points);
    return SettleAndTime(runner, timing, settleRounds);
}

std::vector<pumps::testing::TScenarioRunner::Point> FourNozzles()
{
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int n = 1; n <= 4; ++n) points.push_back({1, n, rtl::Currency::FromDouble(50.0)});
    return points;
}

void BachmannRows(const char* folder, CountingTiming& timing)
{
    // One idle exchange a nozzle: the adapter's open (5 bytes out, 11 back)
    // and close (5 and 5), the dispenser's EOT (1) and poll (2) with its
    // EOT (1): 30 bytes at 2400 8N1 (4.17 ms each). Waits: RTS 1.5 ms, 3 ms
    // after the request and 3 ms closing each adapter exchange; 10 ms
    // before each dispenser transmission with RTS 1.5 + 3 ms, 10 ms after
    // the EOT. Without echo the three dispenser bytes go one by one with
    // 4.17 ms after each, in place of their line time.
    const double byteMs = 10.0 * 1000.0 / 2400.0;
    const double adapterMs = 2 * (1.5 + 3.0 + 3.0);
    const double dispenserWaitsMs = 2 * (10.0 + 1.5 + 3.0) + 10.0;
    for (bool echo : {true, false}) {
        pumps::bachmann::ClearConnections();
        pumps::bachmann::TBachmannSimulator sim(1);
        sim.Line().SetEcho(echo);
        if (!echo) sim.SetAnswerDelayMs(5);
        pumps::testing::ComTable table(folder, kCom + 1, sim.SlavePath());
        const PassFigures f = TimePasses(7, echo ? "" : "nm", kCom + 1, 3, FourNozzles(), timing);
        const double lineMs = 30 * byteMs;
        const double floorMs = 4 * (lineMs + adapterMs + dispenserWaitsMs);
        std::printf("Scheidt&Bachmann poller pass, 4 nozzles of one dispenser, %s\n", echo ? "with echo" : "without echo");
        std::printf("  ours (pty, measured)         %8.2f ms\n", f.passMs);
        std::printf("  floor at 2400 8N1            %8.2f ms  (line %.2f ms + waits %.2f ms)\n", floorMs, 4 * lineMs,
                    4 * (adapterMs + dispenserWaitsMs));
        std::printf("  RS-485 busy waits per pass   %8.2f ms asked, %.2f ms CPU\n", f.busyAskedMs, f.busyCpuMs);
        sim.Line().Stop();
    }
    pumps::bachmann::ClearConnections();
}

void WdljRows(const char* folder, CountingTiming& timing)
{
    // One idle exchange a nozzle: the poll frame and its answer, 64 bytes
    // at 9600 8O1 (11 bits a byte); with echo RTS 1.5 ms + 3 ms around the
    // poll.
    const double byteMs = 11.0 * 1000.0 / 9600.0;
    for (bool echo : {false, true}) {
        pumps::wdlj::ClearConnections();
        pumps::wdlj::TWDLJ86XSimulator sim({1});
        sim.Line().SetEcho(echo);
        pumps::testing::ComTable table(folder, kCom + 2, sim.SlavePath());
        const PassFigures f = TimePasses(22, echo ? "hm" : "", kCom + 2, 3, FourNozzles(), timing);
        const double lineMs = 4 * 64 * byteMs;
        const double waitsMs = echo ? 4 * 4.5 : 0.0;
        std::printf("Wayne Dresser LJ86X poller pass, 4 nozzles of one dispenser, %s\n", echo ? "with echo" : "without echo");
        std::printf("  ours (pty, measured)         %8.2f ms\n", f.passMs);
        std::printf("  floor at 9600 8O1            %8.2f ms  (line %.2f ms + waits %.2f ms)\n", lineMs + waitsMs, lineMs,
                    waitsMs);
        std::printf("  RS-485 busy waits per pass   %8.2f ms asked, %.2f ms CPU\n", f.busyAskedMs, f.busyCpuMs);
        sim.Line().Stop();
    }
    pumps::wdlj::ClearConnections();
}

// ---- Tokheim (30) ----
//
// One poller pass over sixteen idle addresses of one bus: each a status
// request of two byte pairs and its answer of one pair, read with the
// 15 ms inter-byte time-out; RTS 3 ms before and after each frame and the
// poller's 10 ms between controllers. 8N1 is 10 bits a byte.

LineRow TokheimRow(const char* folder)
{
    constexpr int kAddresses = 16;
    std::vector<int> addresses;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int a = 1; a <= kAddresses; ++a) {
        addresses.push_back(a);
        points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
    }
    pumps::tokheim::TTokheimSimulator sim(addresses);
    pumps::testing::ComTable table(folder, kCom + 30, sim.SlavePath());
    CountingTiming timing;
    pumps::SetLineTiming(&timing);
    LineRow row{"Tokheim (30) poller pass, 16 idle addresses on one bus", 0, 0, 0, 0, 0, 0};
    {
        pumps::testing::TScenarioRunner runner(30, "bt:15", kCom + 30, points);
        TimePasses(runner, timing, row);
    }
    pumps::SetLineTiming(nullptr);
    row.lineMs = kAddresses * 6 * 10.0 * 1000.0 / 9600.0;
    row.waitsMs = kAddresses * (3.0 + 3.0 + 10.0);
    row.floorMs = row.lineMs + row.waitsMs;
    return row;
}

// ---- Kienzle (26, 33) ----
//
// TS-Kienzle: one poll during an output is a status-to-preset turn: the
// dispenser's status (3 bytes), the preset (11 bytes) after the 10 ms quiet
// of the input drain, held for its transmit time (10 ms a byte + 10 ms),
// and the dispenser's acknowledgement (1 byte). 1200 baud 8M1 is 11 bits a
// byte. Kienzle 112: the allow (1 byte) and the dispenser's acknowledgement
// (1 byte) at 1200 8N1, 10 bits a byte, taken by the polls that follow.

LineRow KienzleTsRow(const char* folder)
{
    constexpr int kTsCom = 131;
    pumps::kienzle::TTsKienzleSimulator sim;
    pumps::testing::ComTable table(folder, kTsCom, sim.SlavePath());
    CountingTiming timing;
    pumps::SetLineTiming(&timing);
    LineRow row{"TS-Kienzle (26) status-to-preset turn during an output", 0, 0, 0, 0, 0, 0};
    {
        pumps::testing::TScenarioRunner runner(26, "", kTsCom, {{1, 1, rtl::Currency::FromDouble(50.0)}});
        SettleAndTime(runner, timing, 1);
        runner.Controller(0).PostStart(1, pumps::PumpDose::OfVolume(rtl::Millilitres(900000)));
        sim.SetFlow(1, 1);
        // The poller polls once 100 ms passed since its last round.
        const auto cycle = [&] {
            timespec t{0, 110000000};
            nanosleep(&t, nullptr);
            runner.Cycle();
        };
        for (int i = 0; i < 50 && runner.Controller(0).State != pumps::psStarting; ++i) cycle();
        sim.Lift(1, 1);
        for (int i = 0; i < 50 && runner.Controller(0).State != pumps::psOutput; ++i) cycle();
        timing.busyCpuMs = 0;
        timing.busyMicros = 0;
        for (int p = 0; p < kPasses; ++p) {
            timespec t{0, 110000000};
            nanosleep(&t, nullptr);
            row.passMs += bench::Millis([&] { runner.Poller().RunOnce(); });
        }
        row.passMs /= kPasses;
        row.busyAskedMs = timing.busyMicros / 1000.0 / kPasses;
        row.busyCpuMs = timing.busyCpuMs / kPasses;
        sim.Hang(1);
    }
    pumps::SetLineTiming(nullptr);
    sim.Stop();
    const double byteMs = 11.0 * 1000.0 / 1200.0;
    row.lineMs = (3 + 1) * byteMs;
    row.waitsMs = 10.0 + (11 * 10 + 10);
    row.floorMs = row.lineMs + row.waitsMs;
    return row;
}

LineRow Kienzle112Row(const char* folder)
{
    constexpr int k112Com = 133;
    pumps::kienzle::TErKienzleSimulator sim;
    pumps::testing::ComTable table(folder, k112Com, sim.SlavePath());
    CountingTiming timing;
    pumps::SetLineTiming(&timing);
    LineRow row{"Kienzle 112 (33) allow and its acknowledgement", 0, 0, 0, 0, 0, 0};
    {
        pumps::testing::TScenarioRunner runner(33, "", k112Com, {{1, 1, rtl::Currency::FromDouble(50.0)}});
        SettleAndTime(runner, timing, 3);
        auto& c = dynamic_cast<pumps::kienzle::TKienzle112PumpController&>(runner.Controller(0));
        for (int p = 0; p < kPasses; ++p) {
            // Back to idle on an unauthorised line, settled.
            c.SetRequest(pumps::prReset);
            for (int i = 0; i < 200 && (c.State != pumps::psIdle || c.Line->Authorised || c.Line->Busy); ++i) {
                timespec t{0, 110000000};
                nanosleep(&t, nullptr);
                runner.Cycle();
                if (c.Line->Authorised && !c.Line->Busy) c.Line->Authorised = false;
            }
            c.PostStart(1, pumps::PumpDose::OfVolume(rtl::Millilitres(2000)));
            // The start wakes the poller; the polls after it come as the
            // poller's rounds allow, which the figure includes.
            row.passMs += bench::Millis([&] {
                for (int i = 0; i < 100000 && !c.Line->Authorised; ++i) runner.Poller().RunOnce();
            });
        }
        row.passMs /= kPasses;
    }
    pumps::SetLineTiming(nullptr);
    sim.Stop();
    const double byteMs = 10.0 * 1000.0 / 1200.0;
    row.lineMs = 2 * byteMs;
    row.waitsMs = 0;
    row.floorMs = row.lineMs;
    return row;
}

// ---- Iskra (37) ----
//
// One poller pass over a line of four idle Iskra dispensers (addresses
// 1..4, one nozzle each) at 9600 8N1: each a 23-byte status request and
// its 23-byte answer, 10 bits a byte; RTS 3 ms before and 1.5 ms after the
// request and the poller's 10 ms between controllers.
LineRow IskraRow(const char* folder)
{
    constexpr int kDispensers = 4;
    constexpr int kIskraCom = 119;
    std::vector<int> addresses;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int a = 1; a <= kDispensers; ++a) {
        addresses.push_back(a);
        points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
    }
    pumps::iskra::TIskraSimulator sim(addresses, pumps::iskra::TIskraSimulator::Kind::Iskra);
    pumps::testing::ComTable table(std::string(folder) + "/iskra", kIskraCom, sim.SlavePath());
    CountingTiming timing;
    pumps::SetLineTiming(&timing);
    const double lineMs = kDispensers * 46 * 10.0 * 1000.0 / 9600.0;
    const double waitsMs = kDispensers * (3.0 + 1.5 + 10.0);
    LineRow row{"Iskra (37) poller pass, 4 idle dispensers on one line at 9600 8N1", 0, lineMs + waitsMs, lineMs, waitsMs, 0, 0};
    {
        pumps::testing::TScenarioRunner runner(37, "", kIskraCom, points);
        TimePasses(runner, timing, row);
    }
    pumps::SetLineTiming(nullptr);
    sim.Line().Stop();
    return row;
}

// ---- Livny (39) ----
//
// One poller pass over a line of four idle КУП controllers (addresses
// 1..4) at 4800 8E1: each the 5-byte current-volume request and its
// 13-byte answer, 11 bits a byte; RTS 1.5 ms before and 3 ms after the
// request and the poller's 10 ms between controllers.
LineRow LivnyRow(const char* folder)
{
    constexpr int kControllers = 4;
    constexpr int kLivnyCom = 151;
    std::vector<int> addresses;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int a = 1; a <= kControllers; ++a) {
        addresses.push_back(a);
        points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
    }
    pumps::livny::TLivnySimulator sim(addresses);
    pumps::testing::ComTable table(std::string(folder) + "/livny", kLivnyCom, sim.SlavePath());
    CountingTiming timing;
    pumps::SetLineTiming(&timing);
    const double lineMs = kControllers * 18 * 11.0 * 1000.0 / 4800.0;
    const double waitsMs = kControllers * (1.5 + 3.0 + 10.0);
    LineRow row{"Livny (39) poller pass, 4 idle controllers on one line at 4800 8E1", 0, lineMs + waitsMs, lineMs, waitsMs, 0, 0};
    {
        pumps::testing::TScenarioRunner runner(39, "", kLivnyCom, points);
        TimePasses(runner, timing, row);
    }
    pumps::SetLineTiming(nullptr);
    sim.Line().Stop();
    return row;
}

// ---- Naina (41) ----
//
// One poller pass over four idle Naina dispensers (addresses 1..4, one
// nozzle each) at 4800 8E1: each the 3-byte get-state request and its
// 11-byte answer, 11 bits a byte; RTS 1.5 ms before and 3 ms after, the
// 10 ms before every frame and the poller's 10 ms between controllers.
LineRow NainaRow(const char* folder)
{
    constexpr int kDispensers = 4;
    constexpr int kNainaCom = 152;
    std::vector<int> addresses;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int a = 1; a <= kDispensers; ++a) {
        addresses.push_back(a);
        points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
    }
    pumps::naina::TNainaSimulator sim(addresses);
    pumps::testing::ComTable table(std::string(folder) + "/naina", kNainaCom, sim.SlavePath());
    CountingTiming timing;
    pumps::SetLineTiming(&timing);
    const double lineMs = kDispensers * 14 * 11.0 * 1000.0 / 4800.0;
    const double waitsMs = kDispensers * (1.5 + 3.0 + 10.0 + 10.0);
    LineRow row{"Naina (41) poller pass, 4 idle dispensers on one line at 4800 8E1", 0, lineMs + waitsMs, lineMs, waitsMs, 0, 0};
    {
        pumps::testing::TScenarioRunner runner(41, "", kNainaCom, points);
        TimePasses(runner, timing, row);
    }
    pumps::SetLineTiming(nullptr);
    sim.Line().Stop();
    return row;
}

// ---- СА-XXX (24) ----
//
// One poller pass over four idle СА-XXX dispensers (addresses 1..4, one
// nozzle each) at 4800 8N1: each the status and current-volume requests
// (10 bytes each) and their answers (11 and 14 bytes), 10 bits a byte; RTS
// 1.5 ms before and 3 ms after each request, which first waits out its own
// time on the line, and the poller's 10 ms between controllers.
LineRow Sa3xRow(const char* folder)
{
    constexpr int kDispensers = 4;
    constexpr int kSa3xCom = 153;
    std::vector<int> addresses;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int a = 1; a <= kDispensers; ++a) {
        addresses.push_back(a);
        points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
    }
    pumps::sa3x::TSa3xSimulator sim(addresses);
    pumps::testing::ComTable table(std::string(folder) + "/sa3x", kSa3xCom, sim.SlavePath());
    CountingTiming timing;
    pumps::SetLineTiming(&timing);
    const double byteMs = 10.0 * 1000.0 / 4800.0;
    const double lineMs = kDispensers * (10 + 11 + 10 + 14) * byteMs;
    // The requests' own line time is waited as well before RTS drops.
    const double waitsMs = kDispensers * (2 * (1.5 + 3.0 + 10 * byteMs) + 10.0);
    LineRow row{"СА-XXX (24) poller pass, 4 idle dispensers on one line at 4800 8N1", 0, lineMs + waitsMs, lineMs, waitsMs, 0, 0};
    {
        pumps::testing::TScenarioRunner runner(24, "", kSa3xCom, points);
        TimePasses(runner, timing, row);
    }
    pumps::SetLineTiming(nullptr);
    sim.Line().Stop();
    return row;
}

}  // namespace

// ---- AZT 2.0 (27) ----
//
// Four idle nozzles (units 1..4) at 4800 baud 7E2 with the echo of a
// two-wire line: each poll is the 9-byte status request written byte by
// byte with the 2.388 ms pacing after every byte (which covers the byte's
// own 2.29 ms on the line), RTS up 1.5 ms before and 3 ms after, and the
// 6-byte status answer; the poller rests 10 ms between controllers.
LineRow AztRow(const char* folder)
{
    constexpr int kNozzles = 4;
    constexpr int kAztCom = 117;
    std::vector<int> units;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int u = 1; u <= kNozzles; ++u) {
        units.push_back(u);
        points.push_back({u, 1, rtl::Currency::FromDouble(50.0)});
    }
    pumps::azt::TAztSimulator sim(units, {4800, 7, os::SerialParity::Even, os::SerialStopBits::Two}, true);
    sim.Line().SetEcho(true);
    pumps::testing::ComTable table(std::string(folder) + "/azt", kAztCom, sim.SlavePath());
    CountingTiming timing;
    pumps::SetLineTiming(&timing);
    const double byteMs = 11.0 * 1000.0 / 4800.0;
    const double lineMs = kNozzles * 6 * byteMs;
    const double waitsMs = kNozzles * (1.5 + 9 * 2.388 + 3.0 + 10.0);
    LineRow row{"AZT 2.0 (27) poller pass, 4 idle nozzles on one line at 4800 7E2", 0, lineMs + waitsMs, lineMs, waitsMs, 0, 0};
    {
        pumps::testing::TScenarioRunner runner(27, "", kAztCom, points);
        TimePasses(runner, timing, row);
    }
    pumps::SetLineTiming(nullptr);
    return row;
}

// ---- Bennet (23) ----
//
// One side of four hoses at 4800 8E1; one hose's controller is active at a
// time (the others are inactive), so an idle pass is one status request
// (4 bytes) and its answer (20 bytes), 11 bits a byte, and the poller's
// 10 ms rest. No busy waits: the line has no direction to switch.
LineRow BennetRow(const char* folder)
{
    constexpr int kBennetCom = 118;
    pumps::bennet::TBennetSimulator sim(1);
    pumps::testing::ComTable table(std::string(folder) + "/bennet", kBennetCom, sim.SlavePath());
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int hose = 1; hose <= 4; ++hose) points.push_back({1, hose, rtl::Currency::FromDouble(50.0), 1});
    CountingTiming timing;
    pumps::SetLineTiming(&timing);
    const double lineMs = (4 + 20) * 11.0 * 1000.0 / 4800.0;
    const double waitsMs = 10.0;
    LineRow row{"Bennet (23) poller pass, a side of 4 idle hoses at 4800 8E1", 0, lineMs + waitsMs, lineMs, waitsMs, 0, 0};
    {
        pumps::testing::TScenarioRunner runner(23, "nm", kBennetCom, points);
        runner.Controller(0).PostActivate(rtl::Currency::FromDouble(50.0));
        for (int round = 0; round < 100 && runner.Controller(0).State != pumps::psIdle; ++round) runner.Cycle();
        timing.busyCpuMs = 0;
        timing.busyMicros = 0;
        double passMs = 0;
        for (int p = 0; p < kPasses; ++p) {
            timespec t{0, 110000000};
            nanosleep(&t, nullptr);
            passMs += bench::Millis([&] { runner.Poller().RunOnce(); });
        }
        row.passMs = passMs / kPasses;
        row.busyAskedMs = timing.busyMicros / 1000.0 / kPasses;
        row.busyCpuMs = timing.busyCpuMs / kPasses;
    }
    pumps::SetLineTiming(nullptr);
    return row;
}

// ---- Compac CNG (61), Iron Systems (62) and the valve-control units ----

// One Compac dispenser at 2400 7E1 (10 bits a character): an idle pass is
// the status poll "*T1A3Q?" CR LF (9) and its answer (11), then the
// measurements "t" (9) and their answer (23), and the poller's 10 ms rest.
LineRow CompacRow(const char* folder)
{
    constexpr int kCompacCom = 119;
    pumps::compac::TCompacSimulator sim({1});
    pumps::testing::ComTable table(std::string(folder) + "/compac", kCompacCom, sim.SlavePath());
    const double lineMs = (9 + 11 + 9 + 23) * 10.0 * 1000.0 / 2400.0;
    const double waitsMs = 10.0;
    LineRow row{
        "Compac CNG (61) status poll of one idle dispenser at 2400 7E1", 0, lineMs + waitsMs, lineMs, waitsMs, 0, 0};
    CountingTiming timing;
    pumps::SetLineTiming(&timing);
    {
        pumps::testing::TScenarioRunner runner(61, "", kCompacCom, {{1, 1, rtl::Currency::FromDouble(25.0)}});
        TimePasses(runner, timing, row);
    }
    pumps::SetLineTiming(nullptr);
    return row;
}

// One side of an Iron Systems board at 38400 8N1 with four idle positions
// (four controllers on one connection): each position's pass is the status
// request (6 bytes) and its answer (10), and the poller's 10 ms rest.
LineRow IronRow(const char* folder)
{
    constexpr int kIronCom = 120;
    pumps::iron::TIronSimulator sim({1});
    pumps::testing::ComTable table(std::string(folder) + "/iron", kIronCom, sim.SlavePath());
    const double lineMs = 4 * (6 + 10) * 10.0 * 1000.0 / 38400.0;
    const double waitsMs = 4 * 10.0;
    LineRow row{
        "Iron Systems (62) side poll, 4 idle positions at 38400 8N1", 0, lineMs + waitsMs, lineMs, waitsMs, 0, 0};
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int nozzle = 1; nozzle <= 4; ++nozzle) points.push_back({1, nozzle, rtl::Currency::FromDouble(50.0)});
    CountingTiming timing;
    pumps::SetLineTiming(&timing);
    {
        pumps::testing::TScenarioRunner runner(62, "", kIronCom, points);
        TimePasses(runner, timing, row);
    }
    pumps::SetLineTiming(nullptr);
    return row;
}

// Four valve-control units (Гранит-2Г, addresses 1..4) on one line at
// 9600 8N1, each a channel controller's driver from the program's own
// factory: one cycle polls every unit once, a status request (5 bytes) and
// its answer (7) each, with RTS up 1.5 ms before and 3 ms after the request.
void ValveUnitsRow(const char* folder)
{
    constexpr int kValveCom = 121;
    constexpr int kUnits = 4;
    class Units : public pumps::testing::TLineFarEnd::Device {
    public:
        Units()
        {
            for (int a = 1; a <= kUnits; ++a)
                units.push_back(std::make_unique<pumps::valves::testing::TValveUnitSimulator>(
                    pumps::valves::testing::UnitKind::Granite2G, a));
        }
        std::string Answer(const std::string& received) override
        {
            const int address = received.size() > 1 ? static_cast<std::uint8_t>(received[1]) : 0;
            return address >= 1 && address <= kUnits ? units[static_cast<size_t>(address - 1)]->Answer(received)
                                                     : std::string();
        }
        std::vector<std::unique_ptr<pumps::valves::testing::TValveUnitSimulator>> units;
    } units;
    pumps::testing::TLineFarEnd line(units, pumps::testing::LineSettings{},
                                     pumps::testing::TLineFarEnd::Framing::Silence);
    line.Start();
    pumps::testing::ComTable table(std::string(folder) + "/valves", kValveCom, line.SlavePath());
    double cycleMs = 0;
    {
        core::TComPort port;
        std::vector<std::unique_ptr<devices::ICcdDriver>> drivers;
        for (int a = 1; a <= kUnits; ++a) {
            drivers.push_back(devices::CreateValveUnitDriver(3, port, "", a));
            drivers.back()->Init(kValveCom);
        }
        for (auto& d : drivers) d->Poll();
        for (int p = 0; p < kPasses; ++p)
            cycleMs += bench::Millis([&] {
                for (auto& d : drivers) d->Poll();
            });
        cycleMs /= kPasses;
    }
    line.Stop();
    const double lineMs = kUnits * (5 + 7) * 10.0 * 1000.0 / 9600.0;
    const double waitsMs = kUnits * (1.5 + 3.0);
    std::printf("Valve-control units: one channel controller cycle, 4 idle Гранит-2Г units at 9600 8N1\n");
    std::printf("  ours (pty, measured)         %8.2f ms\n", cycleMs);
    std::printf("  floor at 9600 8N1            %8.2f ms  (line %.2f ms + waits %.2f ms)\n", lineMs + waitsMs, lineMs,
                waitsMs);
}

// ---- Nuovo Pignone (21) and its FCU (20) ----
//
// Four one-nozzle dispensers at addresses 1..4 on one 2400 8O1 line
// without echo: an idle pass is one status request (2 bytes) and its
// answer (3 bytes) an address, 11 bits a byte, each request after the
// driver's 100 ms pause, with the RTS turn-around (1.5 ms before, 3 ms
// after) and the poller's 10 ms pause.
//
// Thirty one-nozzle pumps behind one FCU at 9600 8N1: an idle pass is one
// status request (6 bytes) a pump, whose answer carries the groups of all
// thirty pumps (104 bytes), 10 bits a byte, and the poller's 10 ms pause.
void NuovoPignoneRows(const std::string& folder)
{
    {
        constexpr int kNpCom = 141;
        std::map<int, int> nozzles;
        std::vector<pumps::testing::TScenarioRunner::Point> points;
        for (int a = 1; a <= 4; ++a) {
            nozzles[a] = 1;
            points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
        }
        pumps::nuovo_pignone::TNPSimulator sim(nozzles);
        pumps::testing::ComTable table(folder + "/np", kNpCom, sim.SlavePath());
        const PassFigures f = MeasurePasses(21, "nm", kNpCom, points);
        const double lineMs = 4 * (2 + 3) * 11.0 * 1000.0 / 2400.0;
        const double waitsMs = 4 * (100.0 + 1.5 + 3.0 + 10.0);
        PrintRow("Nuovo Pignone (21) poller pass, 4 idle addresses on one line", f, lineMs, waitsMs, "2400 8O1");
    }
    {
        constexpr int kFcuCom = 142;
        std::map<int, int> pumps;
        std::vector<pumps::testing::TScenarioRunner::Point> points;
        for (int p = 1; p <= 30; ++p) {
            pumps[p] = 1;
            points.push_back({p, 0, rtl::Currency::FromDouble(50.0), p});
        }
        pumps::nuovo_pignone::fcu::TFcuSimulator sim(pumps);
        pumps::testing::ComTable table(folder + "/fcu", kFcuCom, sim.SlavePath());
        const PassFigures f = MeasurePasses(20, "", kFcuCom, points);
        const double lineMs = 30 * (6 + 104) * 10.0 * 1000.0 / 9600.0;
        const double waitsMs = 30 * 10.0;
        PrintRow("Nuovo Pignone FCU (20) poller pass, 30 idle pumps behind one FCU", f, lineMs, waitsMs, "9600 8N1");
    }
}

int main()
{
    char folder[] = "/tmp/bench_dart_XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    // Each row maps its own COM number in a registry store of its own, one
    // after the other.
    GilbarcoRow(folder);
    AdastRow(folder);
    std::vector<int> addresses;
    std::vector<pumps::testing::TScenarioRunner::Point> points;
    for (int a = 1; a <= kDispensers; ++a) {
        addresses.push_back(a);
        points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
    }
    pumps::dart::TDartSimulator sim(addresses);
    sim.Line().SetEcho(true);
    pumps::testing::ComTable table(folder, kCom, sim.SlavePath());
    CountingTiming timing;
    pumps::SetLineTiming(&timing);
    double passMs = 0;
    double busyCpuMs = 0;
    std::int64_t busyMicros = 0;
    {
        pumps::testing::TScenarioRunner runner(19, "", kCom, points);
        for (size_t i = 0; i < runner.Count(); ++i) runner.Controller(i).PostActivate(rtl::Currency::FromDouble(50.0));
        // Activation and first contact: until every dispenser is idle.
        for (int round = 0; round < 100; ++round) {
            runner.Cycle();
            bench::Millis([] { timespec t{0, 100000000}; nanosleep(&t, nullptr); });
            bool idle = true;
            for (size_t i = 0; i < runner.Count(); ++i) idle = idle && runner.Controller(i).State == pumps::psIdle;
            if (idle) break;
        }
        timing.busyCpuMs = 0;
        timing.busyMicros = 0;
        for (int p = 0; p < kPasses; ++p) {
            // The poller polls the devices once 100 ms passed since its
            // last round.
            timespec t{0, 110000000};
            nanosleep(&t, nullptr);
            passMs += bench::Millis([&] { runner.Poller().RunOnce(); });
        }
        busyCpuMs = timing.busyCpuMs;
        busyMicros = timing.busyMicros;
    }
    pumps::SetLineTiming(nullptr);
    passMs /= kPasses;

    // The floor of one idle pass: each dispenser a POLL (3 bytes) and its
    // EOT (3 bytes) on the line, RTS turn-around around the POLL, the 50 ms
    // rest and the poller's 10 ms pause.
    const double byteMs = 11.0 * 1000.0 / 9600.0;
    const double lineMs = kDispensers * 6 * byteMs;
    const double waitsMs = kDispensers * (1.5 + 3.0 + 50.0 + 10.0);
    const double floorMs = lineMs + waitsMs;
    std::printf("DART poller pass, %d idle dispensers on one line\n", kDispensers);
    std::printf("  ours (pty, measured)         %8.2f ms\n", passMs);
    std::printf("  floor at 9600 8O1            %8.2f ms  (line %.2f ms + waits %.2f ms)\n", floorMs, lineMs, waitsMs);
    std::printf("  RS-485 busy waits per pass   %8.2f ms asked, %.2f ms CPU\n", busyMicros / 1000.0 / kPasses,
                busyCpuMs / kPasses);

    for (int type : {8, 36}) PrintRow(NirtRow(folder, type));
    for (int type : {1, 4}) PrintRow(GraniteRow(folder, type));
    pumps::SetLineTiming(&timing);
    BachmannRows(folder, timing);
    WdljRows(folder, timing);
    pumps::SetLineTiming(nullptr);
    PrintRow(TokheimRow(folder));
    PrintRow(IskraRow(folder));
    PrintRow(LivnyRow(folder));
    PrintRow(NainaRow(folder));
    PrintRow(Sa3xRow(folder));
    AspoRow(folder);
    CenstarRow(folder);
    EtalonRow(folder);
    PrintRow(AztRow(folder));
    PrintRow(BennetRow(folder));
    RackRow(folder);
    PrintRow(CompacRow(folder));
    PrintRow(IronRow(folder));
    ValveUnitsRow(folder);
    NovaRow(folder);
    GcRow(folder);
    PrintRow(KienzleTsRow(folder));
    PrintRow(Kienzle112Row(folder));
    NuovoPignoneRows(folder);
    ShtrihRow(folder);
    SchlumbergerRow(folder);
    TenzoRow(folder);
    return 0;
}
