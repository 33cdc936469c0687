// One banknote at the self-service terminal, from the acceptor's event to
// the counter upsert, the inserted cash written and the money line the home
// screen shows, on a local front database and through the SQLite server on
// loopback, each beside the bare counter upsert on the same connection.
// The acceptor is the emulator (its note buttons give the events a device
// would, synchronously); every round checks the count it made.
//
// Usage: bench_terminal_cash [banknotes]   (default 2000)
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/bench_timing.h"
#include "data/modules/pt_store.h"
#include "data/sqlite/sq_local_connection.h"
#include "data/sqlite/sq_remote_connection.h"
#include "data/sqlite/sq_server.h"
#include "devices/station/cash/bill_acceptor_emulator.h"
#include "platform/rtl/variant_convert.h"
#include "station/terminal/pt_acceptor.h"
#include "station/terminal/pt_money.h"
#include "station/terminal/pt_screens.h"

namespace {

namespace st = station::terminal;

using bench::Seconds;

void Row(const char* what, int n, double seconds)
{
    std::printf("%-52s n=%-6d %9.0f per s   %8.1f us each\n", what, n, n / seconds, seconds * 1e6 / n);
}

std::int64_t Count(data::TSqConnection& db, int wsid)
{
    const rtl::Variant v = db.SelectValue("select sum(counter) from pt_bill_counters where wsid = " + std::to_string(wsid));
    return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt64(v);
}

// Banknotes through the emulator, the port and the money path.
double Banknotes(data::TSqConnection& db, int wsid, int n)
{
    st::TPtAppParts parts;
    st::TPtApp app(std::move(parts));
    st::TPtMoneyParts m;
    m.app = &app;
    m.store = &db;
    m.wsid = wsid;
    m.receiptKey = 1;
    st::TPtMoney money(std::move(m));
    devices::TBillAcceptorEmulator emulator;
    st::TPtAcceptorPort port(emulator, {});
    port.Bind(money, app);
    port.Accept(true);
    const std::int64_t before = Count(db, wsid);
    std::size_t shown = 0;
    const double s = Seconds([&] {
        for (int i = 0; i < n; ++i) {
            emulator.ClickNote(100);
            shown += st::MoneyLine(app.InsertedCash()).size();
        }
    });
    port.Unbind();
    if (Count(db, wsid) != before + n || shown == 0) {
        std::fprintf(stderr, "wrong count\n");
        std::exit(1);
    }
    return s;
}

double BareUpserts(data::TSqConnection& db, int wsid, int n)
{
    const std::int64_t before = Count(db, wsid);
    const double s = Seconds([&] {
        for (int i = 0; i < n; ++i)
            db.ExecSQL("insert into pt_bill_counters values (" + std::to_string(wsid) +
                       ", 100, 1) on conflict (wsid, bill_denomination) do update set counter = counter + 1");
    });
    if (Count(db, wsid) != before + n) {
        std::fprintf(stderr, "wrong count\n");
        std::exit(1);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
    char pattern[] = "/tmp/bench_terminal_cash_XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (!dir) return 1;
    const std::string folder = dir;
    const std::string key = "0123456789abcdef0123456789abcdef";

    data::TSqLocalConnection local;
    local.TSqConnection::Open(std::string_view(folder + "/front.db3"));
    data::InitLocalStoreDb(local);

    data::TSqServerSettings settings;
    settings.DatabaseFolder = folder;
    settings.AnyFreePort = true;
    settings.StationKey = key;
    data::TSqliteServer server(settings);
    data::TSqRemoteConnection remote;
    remote.SetStationKey(key);
    remote.TSqConnection::Open(std::string_view("tcp://127.0.0.1:" + std::to_string(server.Port()) + "/front.db3"));

    Banknotes(local, 9, n / 10 + 1);  // warm up
    Row("banknote: event, upserts, money line (local)", n, Banknotes(local, 1, n));
    Row("bare counter upsert (local)", n, BareUpserts(local, 2, n));
    Row("banknote: event, upserts, money line (server)", n, Banknotes(remote, 3, n));
    Row("bare counter upsert (server)", n, BareUpserts(remote, 4, n));

    remote.Close();
    server.Stop();
    local.Close();
    for (const char* f : {"/front.db3", "/front.db3-journal", "/front.db3-wal", "/front.db3-shm"})
        ::unlink((folder + f).c_str());
    ::rmdir(folder.c_str());
    return 0;
}
