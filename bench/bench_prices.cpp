// Price change benchmark: one price change reaching 10 price displays (the
// maker's modules, each on its own line) and a 4-unit price sign, all on
// line simulators on pseudo-terminals, measured until the last display
// frame and the last sign unit's frame were answered. Beside it, the floor:
// the same frames written straight to the same lines, each answer awaited,
// the lines in parallel as the displays are. The displays' own waits (100
// ms after the clock, 50 ms after each position) are the protocol's and
// are shown apart; the sign's 1000 ms pacing applies only between two
// commands of one unit, so a price change (one command a unit) has none,
// and a forced update (two a unit) would add 1000 ms a unit.
#include <algorithm>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "core/channels/com_port.h"
#include "devices/station/prices/price_distribution.h"
#include "devices/station/prices/price_line_simulator.h"
#include "devices/station/prices/stella.h"
#include "platform/os/registry.h"
#include "platform/os/serial_port.h"

namespace {

constexpr int kDisplays = 10;
constexpr int kFirstCom = 70;
constexpr int kSignCom = 90;
constexpr int kRounds = 5;
constexpr int kUnits = 4;

using devices::PriceDisplayItem;
using devices::TPriceLineSimulator;

void WaitFrames(TPriceLineSimulator& line, std::size_t count)
{
    while (line.Frames().size() < count) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

std::vector<std::uint8_t> Sealed(std::uint8_t address, std::uint8_t command, const std::vector<std::uint8_t>& data)
{
    devices::TMyFrame f;
    f.SetAddress(address);
    f.SetCommand(command);
    f.SetDataLength(static_cast<std::int32_t>(data.size()));
    for (std::size_t i = 0; i < data.size(); ++i) f.SetDataByteAt(static_cast<std::int32_t>(i), data[i]);
    return devices::StellaWireBytes(f);
}

// One line written straight: each frame and its answer (a 5-byte frame).
void Straight(core::TComPort& port, const std::vector<std::vector<std::uint8_t>>& frames)
{
    std::uint8_t answer[8];
    for (const auto& f : frames) {
        port.Write(f.data(), static_cast<std::int32_t>(f.size()), -1);
        if (f[0] == 0xFF) continue;  // line clearing gets no answer
        port.Read(answer, 5, 1000);
    }
}

}  // namespace

int main()
{
    char folder[] = "/tmp/bench_prices_XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    os::SetRegistryFolders(std::string(folder) + "/user", std::string(folder) + "/machine");
    std::vector<std::unique_ptr<TPriceLineSimulator>> lines;
    for (int i = 0; i < kDisplays; ++i) {
        lines.push_back(std::make_unique<TPriceLineSimulator>());
        os::SetComPortDevicePath(kFirstCom + i + 1, lines.back()->SlavePath());
    }
    TPriceLineSimulator signLine;
    os::SetComPortDevicePath(kSignCom + 1, signLine.SlavePath());

    std::vector<devices::TProductPrice> products;
    devices::PriceDisplayItems items;
    std::string units;
    for (int p = 0; p < kUnits; ++p) {
        products.push_back({92 + p, "АИ", rtl::Currency::FromRaw(450000 + p * 10000)});
        PriceDisplayItem item;
        item.state = 2;
        item.price = 45.0 + p;
        items.push_back(item);
        const std::string n = std::to_string(p + 1);
        units += "a" + n + ":" + std::to_string(p + 1) + ";t" + n + ":2;f" + n + ":" + std::to_string(92 + p) + ";";
    }

    double ours = 0;
    {
    devices::TPriceDisplays displays;
    for (int i = 0; i < kDisplays; ++i)
        displays.Add(std::make_unique<devices::TPriceDisplay>(i + 1, kFirstCom + i, 0, "", nullptr));
    devices::TStellaTiming timing;
    timing.gapMs = 0;
    auto signPort = std::make_unique<core::TComPort>();
    devices::TStellaThread sign(std::move(signPort), units, "", timing);
    sign.SetEventRunner([](const std::function<void()>& e) { e(); });
    sign.OpenPort(kSignCom);
    devices::TPriceTargets targets;
    targets.displays = &displays;
    targets.sign = &sign;
    targets.report = nullptr;

    for (int round = 0; round < kRounds; ++round) {
        for (auto& l : lines) l->Clear();
        signLine.Clear();
        ours += bench::Millis([&] {
            devices::DistributePrices(targets, products, items);
            for (auto& l : lines) WaitFrames(*l, 6);
            WaitFrames(signLine, kUnits);
        });
    }
    ours /= kRounds;
    displays.Clear(10000);
    }

    // The floor: the same frames straight to the same lines.
    std::vector<std::vector<std::vector<std::uint8_t>>> displayFrames(kDisplays);
    for (int i = 0; i < kDisplays; ++i) {
        auto& frames = displayFrames[static_cast<std::size_t>(i)];
        frames.push_back(std::vector<std::uint8_t>(8, 0xFF));
        frames.push_back(Sealed(static_cast<std::uint8_t>(i + 1), 3, {0x14, 0x05, 0x17, 0x12, 0x02, 0, 0}));
        for (int p = 0; p < 5; ++p) {
            const auto f = devices::TNrPriceDisplayDriver::BuildPosition(p, p + 1, p < kUnits ? &items[p] : nullptr, 2);
            frames.push_back(Sealed(static_cast<std::uint8_t>(i + 1), f.command, {f.data.begin(), f.data.end()}));
        }
    }
    std::vector<std::vector<std::uint8_t>> signFrames;
    for (int p = 0; p < kUnits; ++p) {
        const std::string text = devices::StellaPriceText(products[p].price, 2);
        std::vector<std::uint8_t> data(1 + text.size(), 0);
        std::copy(text.begin(), text.end(), data.begin() + 1);
        signFrames.push_back(Sealed(static_cast<std::uint8_t>(p + 1), devices::kStellaShowPrice, data));
    }
    std::vector<std::unique_ptr<core::TComPort>> ports;
    for (int i = 0; i < kDisplays; ++i) {
        ports.push_back(std::make_unique<core::TComPort>());
        ports.back()->SetBaudRate(9600);
        ports.back()->Open(kFirstCom + i);
    }
    core::TComPort signRaw;
    signRaw.SetBaudRate(9600);
    signRaw.Open(kSignCom);
    double floor = 0;
    for (int round = 0; round < kRounds; ++round) {
        floor += bench::Millis([&] {
            std::vector<std::thread> threads;
            for (int i = 0; i < kDisplays; ++i)
                threads.emplace_back([&, i] { Straight(*ports[static_cast<std::size_t>(i)], displayFrames[static_cast<std::size_t>(i)]); });
            Straight(signRaw, signFrames);
            for (auto& t : threads) t.join();
        });
    }
    floor /= kRounds;

    std::printf("price change, %d displays + %d-unit sign on pty simulators (mean of %d rounds)\n", kDisplays, kUnits,
                kRounds);
    std::printf("  ours (drivers, updater threads, sign thread): %8.1f ms\n", ours);
    std::printf("  floor (same frames written straight):         %8.1f ms\n", floor);
    std::printf("  display protocol waits on purpose:            %8.1f ms (100 after the clock + 5 x 50)\n", 350.0);
    std::printf("  sign pacing: none for a price change; a forced update adds %d x 1000 ms\n", kUnits);
    return 0;
}
