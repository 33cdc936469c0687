// Tank automation line benchmark: one device server cycle over 16 tanks
// (two level meters with level and density, and a temperature each, plus
// their fault inputs) and 16 valves (three inputs each), through the Modbus
// RTU connection against the slave simulator on a pseudo-terminal, at 9600
// and 38400 baud. Beside it, the floor: the line time of the same request
// and answer frames plus the RTU gaps (3.5 characters before each request
// and before each answer), which no master on that line can beat; and the
// waits the automation adds on purpose (110 ms between groups, RTS settle
// and release 1.5 + 3 ms a request). The CPU time of the cycle shows what
// the busy waits cost. A pseudo-terminal moves bytes at once whatever the
// baud rate, so at 9600 baud our figure can fall below the line's floor.
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <string>

#include "bench_timing.h"
#include "core/channels/com_port.h"
#include "devices/serial/modbus_connection.h"
#include "devices/serial/modbus_slave_simulator.h"
#include "devices/station/tanks/pa_device_server.h"
#include "platform/os/registry.h"
#include "platform/os/serial_port.h"

namespace {

constexpr int kCom = 61;
constexpr int kTanks = 16;
constexpr int kValves = 16;
constexpr int kRounds = 3;

double ThreadCpuMillis()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

}  // namespace

int main()
{
    char folder[] = "/tmp/bench_tanks_XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    os::SetRegistryFolders(std::string(folder) + "/user", std::string(folder) + "/machine");
    serial::TModbusSlaveSimulator slave;
    os::SetComPortDevicePath(kCom + 1, slave.SlavePath());

    devices::TPADeviceServer server;
    for (int t = 0; t < kTanks; ++t) {
        devices::TPATankDevice tank;
        tank.TankNo = t + 1;
        const int base = 100 + t * 10;
        tank.Lm[0] = {t + 1, 1, base, base + 2, 1000 + t * 3, {}, {}};
        tank.Lm[1] = {t + 1, 2, base + 4, base + 6, 1001 + t * 3, {}, {}};
        tank.TemperatureReg = base + 8;
        tank.TemperatureFaultReg = 1002 + t * 3;
        server.AddTank(tank);
        for (int r = 0; r < 10; r += 2) {
            slave.SetInputRegister(static_cast<std::uint16_t>(base + r), 0x4500);
            slave.SetInputRegister(static_cast<std::uint16_t>(base + r + 1), 0);
        }
    }
    for (int v = 0; v < kValves; ++v) server.AddValve({v + 1, 2001 + v * 3, 2002 + v * 3, 2000 + v * 3, {}, {}});
    server.BuildPollLists();

    std::printf("Tank automation cycle: %d tanks, %d valves\n", kTanks, kValves);
    for (int baud : {9600, 38400}) {
        core::TComPort port;
        port.SetBaudRate(baud);
        port.Open(kCom);
        serial::TModbusSerialConnection connection(&port, 1);
        connection.AnswerTimeout = 1000;
        const int before = slave.RequestCount();
        const double cpuStart = ThreadCpuMillis();
        const double wall = bench::Millis([&] {
            for (int i = 0; i < kRounds; ++i) server.RunCycle(connection);
        }) / kRounds;
        const double cpu = (ThreadCpuMillis() - cpuStart) / kRounds;
        const int requests = (slave.RequestCount() - before) / kRounds;
        port.Close();

        // Frames of one cycle: the 160 value registers in groups of 20; the
        // tank fault inputs (48 in a row) and the valve inputs (48 in a row)
        // each in groups of 20. A request is 8 bytes; an answer 5 plus its
        // data (2 bytes a register, a bit an input).
        const int valueRegisters = kTanks * 10;
        const int valueGroups = (valueRegisters + 19) / 20;
        int inputGroups = 0, answerBytes = valueGroups * 5 + valueRegisters * 2;
        for (int block : {kTanks * 3, kValves * 3})
            for (int left = block; left > 0; left -= 20) {
                ++inputGroups;
                answerBytes += 5 + ((left < 20 ? left : 20) + 7) / 8;
            }
        const int bytes = (valueGroups + inputGroups) * 8 + answerBytes;
        const double charMs = 10.0 * 1000.0 / baud;
        const double gapMs = baud > 19200 ? 1.75 : 3.5 * charMs;
        const double floor = bytes * charMs + (valueGroups + inputGroups) * 2 * gapMs;
        const double pauses = (valueGroups - 1 + inputGroups - 1) * 110.0;
        const double rts = (valueGroups + inputGroups) * 4.5;
        std::printf("%6d baud: ours %8.1f ms a cycle (%d requests), CPU %6.1f ms\n", baud, wall, requests, cpu);
        std::printf("             floor %7.1f ms (%d bytes + RTU gaps); with the 110 ms group pauses and RTS waits "
                    "%7.1f ms, of which busy RTS waits %5.1f ms\n",
                    floor, bytes, floor + pauses + rts, rts);
    }
    return 0;
}
