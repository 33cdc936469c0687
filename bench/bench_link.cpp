// The station link: a pump request from a secondary workstation over the
// keyed, sealed link to the main workstation's demo pump and its state
// record back, beside the same bytes on a bare loopback TCP pair and the
// request run on the main workstation's own controller; then passes of 32
// changed pump states to 8 connected clients, beside the same frames
// written on 8 bare loopback connections. Everything runs in one process
// and one run.
//
// Usage: bench_link [requests] [passes]   (default 5000, 500)
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_timing.h"
#include "core/channels/tcp_channel.h"
#include "core/channels/tcp_helpers.h"
#include "devices/pumps/demo_pump.h"
#include "platform/os/socket.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/link/link_client.h"
#include "station/link/link_server.h"

namespace {

namespace nk = core::netkit;

const std::string kKey(32, 'K');

using bench::Seconds;

void Row(const char* what, int n, double seconds)
{
    std::printf("%-52s n=%-6d %10.0f per s   %8.2f us each\n", what, n, n / seconds, seconds * 1e6 / n);
}

std::string StateRecordOf(pumps::TPumpController& c)
{
    pumps::PumpStateRec rec;
    rec.head.number = c.Number();
    c.GetStatus(rec.head.status);
    const auto bytes = pumps::PumpStateRecBytes(rec);
    return std::string(bytes.begin(), bytes.end());
}

std::string RunRequest(pumps::TPumpController& c, const std::string& record)
{
    const auto rec = pumps::PumpRequestRecFromBytes(reinterpret_cast<const std::uint8_t*>(record.data()), record.size());
    if (!rec) std::abort();
    pumps::ExecutePumpRequest(c, *rec);
    return StateRecordOf(c);
}

class MainWindow : public station::ILinkHandlers {
public:
    explicit MainWindow(pumps::TPumpController& pump) : pump_(pump) {}
    std::optional<std::string> PumpRequest(std::uint8_t, const std::string& record) override
    {
        return RunRequest(pump_, record);
    }
    std::string SystemState() override { return "state"; }

private:
    pumps::TPumpController& pump_;
};

// Runs work on a worker while this thread serves the dispatcher.
template <class F>
auto Serve(rtl::HeadlessDispatcher& d, F&& work)
{
    auto result = std::async(std::launch::async, [&d, w = std::forward<F>(work)]() mutable {
        auto r = w();
        d.Wake();
        return r;
    });
    while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) d.WaitUntil([] { return false; }, 5);
    return result.get();
}

// Echoes request-sized frames with answer-sized ones until it closes.
double BareRoundTrips(int n, int requestBytes, int answerBytes)
{
    int listen = -1;
    if (nk::TcpListen(listen, 0, 1, "127.0.0.1") != 0) return 0;
    std::uint16_t port = 0;
    os::LocalPort(listen, port);
    std::thread echo([&] {
        int c = -1;
        std::uint32_t a;
        std::uint16_t p;
        nk::TcpAccept(listen, c, 5000, a, p);
        std::string in(static_cast<size_t>(requestBytes), '\0'), out(static_cast<size_t>(answerBytes), 'y');
        while (nk::ReceiveAll(c, in.data(), requestBytes, -1) == 0)
            if (nk::SendAll(c, out.data(), answerBytes, -1) != 0) break;
        os::CloseSocket(c);
    });
    int s = -1;
    nk::TcpConnect("127.0.0.1", port, 2000, s);
    std::string out(static_cast<size_t>(requestBytes), 'x'), in(static_cast<size_t>(answerBytes), '\0');
    const double t = Seconds([&] {
        for (int i = 0; i < n; ++i) {
            nk::SendAll(s, out.data(), requestBytes, -1);
            nk::ReceiveAll(s, in.data(), answerBytes, -1);
        }
    });
    os::CloseSocket(s);
    echo.join();
    os::CloseSocket(listen);
    return t;
}

// A client's window that counts the pump states pushed to it.
class CountingWindow : public station::IClientLinkHandlers {};

class CountingPump : public station::TPumpControllerRemote {};

}  // namespace

int main(int argc, char** argv)
{
    const int requests = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int passes = argc > 2 ? std::atoi(argv[2]) : 500;
    rtl::HeadlessDispatcher dispatcher;
    pumps::TDemoPumpDriver driver(nullptr, "");
    auto* pump = driver.NewController(1, 1, 1, 1, 95, rtl::Currency::FromInt(50));
    MainWindow window(*pump);
    station::TRudServerSettings s;
    s.BindAddress = "127.0.0.1";
    s.Key = kKey;
    std::vector<station::TRudClient*> clients;
    s.AnswerPort = [&](std::uint8_t, std::uint8_t) { return clients.back()->AnswerPort(); };
    station::TRudServer server(s, window, dispatcher);
    const auto port = server.Start();

    station::TRudClientSettings c;
    c.Host = "127.0.0.1";
    c.ServerPort = port;
    c.AnswerBindAddress = "127.0.0.1";
    c.Key = kKey;
    CountingWindow clientWindow;
    std::vector<std::unique_ptr<station::TRudClient>> owned;
    std::vector<std::unique_ptr<station::TPumpControllerRemote>> remotes;
    for (int i = 0; i < 8; ++i) {
        owned.push_back(std::make_unique<station::TRudClient>(c, clientWindow, dispatcher));
        clients.push_back(owned.back().get());
        owned.back()->ConnectToMainComputer();
        Serve(dispatcher, [&] { return owned.back()->GetStats(); });
        // 32 remote pumps per client receive the states.
        for (int p = 1; p <= 32; ++p) {
            remotes.push_back(std::make_unique<station::TPumpControllerRemote>());
            remotes.back()->Init(static_cast<std::uint8_t>(p), owned.back().get());
            owned.back()->AddPump(remotes.back().get());
        }
    }
    while (server.AnswerThreadCount() < 8) dispatcher.WaitUntil([] { return false; }, 5);

    pumps::PumpRequestRec rec;
    rec.code = pumps::prNone;
    auto recordBytes = pumps::PumpRequestRecBytes(rec);
    recordBytes[0] = 1;
    recordBytes[1] = 1;
    const std::string request(recordBytes.begin(), recordBytes.end());
    const std::string answer = RunRequest(*pump, request);

    std::printf("station link, %d pump requests and %d passes of 32 pump states to 8 clients\n", requests, passes);
    const double linked = Serve(dispatcher, [&] {
        return Seconds([&] {
            for (int i = 0; i < requests; ++i)
                if (!owned[0]->PumpRequest(request)) std::abort();
        });
    });
    Row("pump request over the keyed link", requests, linked);
    Row("same bytes on a bare loopback TCP pair", requests,
        BareRoundTrips(requests, static_cast<int>(request.size()) + 3,
                       static_cast<int>(answer.size()) + 3));
    Row("request on the main's own controller", requests, Seconds([&] {
            for (int i = 0; i < requests; ++i) RunRequest(*pump, request);
        }));

    // Every pass changes every record so that all 32 go to each client.
    std::vector<std::string> records(32);
    const double broadcast = Seconds([&] {
        for (int pass = 0; pass < passes; ++pass) {
            for (int p = 0; p < 32; ++p) {
                pumps::PumpStateRec r;
                r.head.number = static_cast<std::uint8_t>(p + 1);
                r.head.status.dispensed = pass;
                const auto b = pumps::PumpStateRecBytes(r);
                records[static_cast<std::size_t>(p)].assign(b.begin(), b.end());
            }
            server.BroadcastPumpStates(records);
        }
    });
    Row("pass of 32 pump states to 8 clients (link)", passes, broadcast);

    // The same frames written on 8 bare connections, drained by readers.
    int listen = -1;
    nk::TcpListen(listen, 0, 8, "127.0.0.1");
    std::uint16_t bare = 0;
    os::LocalPort(listen, bare);
    const std::size_t frameBytes = 3 + 2 + records[0].size();
    std::vector<int> writers(8, -1), readers(8, -1);
    std::vector<std::thread> drains;
    for (int i = 0; i < 8; ++i) {
        nk::TcpConnect("127.0.0.1", bare, 2000, writers[static_cast<std::size_t>(i)]);
        std::uint32_t a;
        std::uint16_t p;
        nk::TcpAccept(listen, readers[static_cast<std::size_t>(i)], 5000, a, p);
        const int fd = readers[static_cast<std::size_t>(i)];
        drains.emplace_back([fd, frameBytes, passes] {
            std::string buf(frameBytes, '\0');
            for (int n = 0; n < passes * 32; ++n)
                if (nk::ReceiveAll(fd, buf.data(), static_cast<std::int32_t>(frameBytes), -1) != 0) return;
        });
    }
    const std::string frame(frameBytes, 'z');
    const double bareBroadcast = Seconds([&] {
        for (int pass = 0; pass < passes; ++pass)
            for (int fd : writers)
                for (int p = 0; p < 32; ++p) nk::SendAll(fd, frame.data(), static_cast<std::int32_t>(frameBytes), -1);
    });
    for (auto& t : drains) t.join();
    Row("same frames on 8 bare loopback connections", passes, bareBroadcast);
    for (int fd : writers) os::CloseSocket(fd);
    for (int fd : readers) os::CloseSocket(fd);
    os::CloseSocket(listen);

    for (auto& cl : owned) cl->Disconnect();
    server.Stop();
    return 0;
}
