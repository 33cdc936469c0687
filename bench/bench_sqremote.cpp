// Point selects per second over one remote SQLite connection on loopback,
// beside the same selects on a local connection to the same file and beside
// a bare TCP echo round trip of a frame of the same size (the floor no
// request-reply protocol can beat). All three run in the same process and
// run. Every select checks its answer, so a fast wrong result cannot pass.
//
// Usage: bench_sqremote [selects]   (default 20000)
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench/bench_timing.h"
#include "core/channels/tcp_helpers.h"
#include "data/sqlite/sq_local_connection.h"
#include "data/sqlite/sq_remote_connection.h"
#include "data/sqlite/sq_server.h"
#include "platform/os/socket.h"
#include "platform/rtl/variant_convert.h"

namespace {

namespace nk = core::netkit;

using bench::Seconds;

void Row(const char* what, int n, double seconds)
{
    std::printf("%-44s n=%-7d %10.0f per s   %8.2f us each\n", what, n, n / seconds, seconds * 1e6 / n);
}

// Echoes whatever arrives on one connection until it closes.
double EchoRoundTrips(int n, std::int32_t frameBytes)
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
        std::string buf(static_cast<size_t>(frameBytes), '\0');
        while (nk::ReceiveAll(c, buf.data(), frameBytes, -1) == 0)
            if (nk::SendAll(c, buf.data(), frameBytes, -1) != 0) break;
        os::CloseSocket(c);
    });
    int s = -1;
    nk::TcpConnect("127.0.0.1", port, 2000, s);
    std::string buf(static_cast<size_t>(frameBytes), 'x');
    double t = Seconds([&] {
        for (int i = 0; i < n; ++i) {
            nk::SendAll(s, buf.data(), frameBytes, -1);
            nk::ReceiveAll(s, buf.data(), frameBytes, -1);
        }
    });
    os::CloseSocket(s);
    echo.join();
    os::CloseSocket(listen);
    return t;
}

template <class C>
double PointSelects(C& c, int n, int rows)
{
    return Seconds([&] {
        for (int i = 0; i < n; ++i) {
            const int id = 1 + i % rows;
            if (rtl::VarToInt64(c.SelectValue("select qty from ware where id = ?", data::VariantArray{rtl::Variant(id)},
                                              nullptr)) != id * 3) {
                std::fprintf(stderr, "wrong answer for id %d\n", id);
                std::exit(1);
            }
        }
    });
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    constexpr int kRows = 1000;
    char dirTemplate[] = "/tmp/bench_sqremote_XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) return 1;
    const std::string folder = dir;
    const std::string key = "bench-station-key-0000";

    data::TSqLocalConnection local;
    local.TSqConnection::Open(std::string_view(folder + "/front.db3"));
    local.ExecSQL("create table ware(id integer primary key, name text, qty integer)");
    local.BeginTransaction(3);
    for (int i = 1; i <= kRows; ++i)
        local.ExecSQLParams("insert into ware values (?, ?, ?)",
                            data::VariantArray{rtl::Variant(i), rtl::Variant("ware " + std::to_string(i)), rtl::Variant(i * 3)},
                            nullptr);
    local.MarkSucceeded();
    local.EndTransaction();

    data::TSqServerSettings settings;
    settings.DatabaseFolder = folder;
    settings.AnyFreePort = true;
    settings.StationKey = key;
    data::TSqliteServer server(settings);
    data::TSqRemoteConnection remote;
    remote.SetStationKey(key);
    remote.TSqConnection::Open(std::string_view("tcp://127.0.0.1:" + std::to_string(server.Port()) + "/front.db3"));

    // The request of one select is about 40 bytes, its reply about 30.
    PointSelects(remote, n / 10 + 1, kRows);  // warm up
    Row("remote point select (loopback)", n, PointSelects(remote, n, kRows));
    Row("local point select (same file)", n, PointSelects(local, n, kRows));
    Row("bare TCP echo round trip, 40 bytes (floor)", n, EchoRoundTrips(n, 40));

    remote.Close();
    server.Stop();
    local.Close();
    for (const char* f : {"/front.db3", "/front.db3-journal", "/front.db3-wal", "/front.db3-shm"})
        ::unlink((folder + f).c_str());
    ::rmdir(folder.c_str());
    return 0;
}
