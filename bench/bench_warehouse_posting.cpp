// Posting a supplier receipt of 1 000 lines (TExtIncomeParaDoc::Activate)
// on a trade database of 1 000 wares through the shop storage, with its
// office events written to an event file: the ware operation reads each
// ware, writes its stock and cost, marks the receipt complete in the same
// transaction, and the events follow. The peer: the bare updates that
// posting makes (stock and cost of each ware, the receipt's isComplete),
// prepared once and run in one transaction of our client. Each round
// unposts (not measured) before it posts again; a second row posts
// without an office event log. The bare updates alone do less than a
// posting must: it reads each ware's stock, cost and price before it writes
// them (the new cost is the mean of the old and the received, and the
// office events carry the stock before). A third row sets the posting
// without events beside that fair floor: each ware's row read and then
// updated, the receipt's state read and then updated, each statement
// prepared once. A fourth row sets the posting with its events beside the
// same fair floor followed by what the office events cost it: as many
// bytes as the posting's records came to appended to a file and synced
// once, as the event log syncs a document's records once, after the
// commit. Each figure is the fastest of its interleaved rounds, so a slow
// stretch of a shared host, or one slow sync, moves neither side alone.
// An optional argument scales the line count (0.1: a tenth).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench_firebird.h"
#include "bench_trade_shop.h"
#include "bench_timing.h"
#include "core/base/runtime/log.h"
#include "data/events/external_event_log.h"
#include "data/firebird/ib_statement.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/trade_schema.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/os/folders.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/para_incomes.h"

namespace {

using bench::Millis;
using bench::Exec;

// The updates a posting of the lines makes, with the values it writes.
void BareUpdates(data::TibcDatabase& db, long lines, std::int32_t receipt, int round)
{
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    data::TibcStatement st;
    st.SetDatabase(&db);
    st.SetTransaction(&tr);
    st.SetSQL("UPDATE Wares SET Amount = ?, AvgSelfPrice = ? WHERE Code = ?");
    st.Prepare();
    for (long i = 1; i <= lines; ++i) {
        st.SetParamValues(
            {rtl::Variant(10.0 + 5 * round), rtl::Variant(30.0 + round), rtl::Variant(static_cast<std::int32_t>(i))});
        st.ExecutePrepared(false);
    }
    st.UnPrepare();
    data::TibcStatement done;
    done.SetDatabase(&db);
    done.SetTransaction(&tr);
    done.ExecuteSQLWith("UPDATE wareComings SET isComplete = ? WHERE code = ?",
                        {rtl::Variant(1), rtl::Variant(receipt)});
    done.UnPrepare();
    tr.Commit();
}

// The reads and updates a posting of the lines makes.
void BareReadsAndUpdates(data::TibcDatabase& db, long lines, std::int32_t receipt, int round)
{
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    data::TibcStatement read, write;
    for (data::TibcStatement* st : {&read, &write}) {
        st->SetDatabase(&db);
        st->SetTransaction(&tr);
    }
    read.SetSQL("SELECT Amount, Price, AvgSelfPrice, IsService FROM Wares WHERE Code = ?");
    read.Prepare();
    write.SetSQL("UPDATE Wares SET Amount = ?, AvgSelfPrice = ? WHERE Code = ?");
    write.Prepare();
    double sum = 0;
    for (long i = 1; i <= lines; ++i) {
        read.Open({rtl::Variant(static_cast<std::int32_t>(i))});
        while (read.FetchNext())
            sum += rtl::VarToDouble(read.GetFieldValue(0));
        read.Close(false);
        write.SetParamValues(
            {rtl::Variant(10.0 + 5 * round), rtl::Variant(30.0 + round), rtl::Variant(static_cast<std::int32_t>(i))});
        write.ExecutePrepared(false);
    }
    read.UnPrepare();
    write.UnPrepare();
    data::TibcStatement state, done;
    for (data::TibcStatement* st : {&state, &done}) {
        st->SetDatabase(&db);
        st->SetTransaction(&tr);
    }
    state.SetSQL("SELECT IsComplete FROM wareComings WHERE code = ?");
    state.Open({rtl::Variant(receipt)});
    while (state.FetchNext())
        sum += rtl::VarToDouble(state.GetFieldValue(0));
    state.Close(false);
    done.ExecuteSQLWith("UPDATE wareComings SET isComplete = ? WHERE code = ?",
                        {rtl::Variant(1), rtl::Variant(receipt)});
    tr.Commit();
    if (sum < 0)
        std::fprintf(stderr, "negative stock read\n");
}

long FileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// The bytes appended to the file and synced, as one run of records.
bool AppendAndSync(const std::string& path, long bytes)
{
    const std::string records(static_cast<std::size_t>(bytes > 0 ? bytes : 0), 'e');
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, records.data(), records.size()) == static_cast<ssize_t>(records.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const long lines = static_cast<long>(1000 * scale);
    core::SetOnLogLine([](const std::string&) {});
    data::TibcDatabase db;
    const std::string folder = bench::OpenNewBenchDatabase(db, "bench_warehouse_posting", "trade.fdb");
    data::tradedb::CreateCurrentTradeSchema(db);
    Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(lines) +
                 ") DO BEGIN INSERT INTO Wares (Code, Name, IsService, Amount, Price, AvgSelfPrice, InitialRemainder, "
                 "Income, Discard) VALUES (:I, 'Товар ' || :I, 0, 10, 50, 30, 0, 0, 0); I = I + 1; END END");
    Exec(db, "INSERT INTO Providers (ProviderCode, ProviderName) VALUES (3, 'ООО Поставщик')");

    const std::unique_ptr<data::TShopStorage> shop = bench::OpenDocumentShopStorage(db, true);
    data::TShopStorage& storage = *shop;
    data::TExternalEventLog events(1, folder + "/events.str", true);
    data::SetShopStorage(&storage);
    data::SetMainStore(true);
    data::SetTradeObjectID(7);
    data::SetEventLog(&events);
    data::SetNumPrefix("A");
    data::SetNumSeparator("-");

    warehouse::TExtIncomeParaDoc receipt;
    receipt.providerCode = 3;
    receipt.createdAt = rtl::Now();
    receipt.docNo = receipt.GenerateDocNo();
    for (long i = 1; i <= lines; ++i) {
        auto& l = receipt.GetDetails().AddDetail();
        l.wareCode = static_cast<std::int32_t>(i);
        l.quantity = 5;
        l.incPrice = l.selfPrice = 36;
        l.retailPrice = l.oldRetPrice = 50;
        l.vatValue = 20;
    }
    receipt.SaveToDB();

    constexpr int kRounds = 5;
    double oursMs = 1e300, peerMs = 1e300, fairEventsMs = 1e300;
    bool moved = true, synced = true;
    const std::string eventFile = folder + "/events.str";
    const std::string peerEvents = folder + "/peer-events.str";
    for (int round = 0; round < kRounds; ++round) {
        const double before = storage.GetCurrentQuantity(static_cast<std::int32_t>(lines));
        const long eventsBefore = FileSize(eventFile);
        oursMs = std::min(oursMs, Millis([&] { receipt.Activate(false); }));
        const long eventBytes = FileSize(eventFile) - eventsBefore;
        moved = moved && storage.GetCurrentQuantity(static_cast<std::int32_t>(lines)) == before + 5;
        receipt.Deactivate(false);
        peerMs = std::min(peerMs, Millis([&] { BareUpdates(db, lines, receipt.code, round); }));
        Exec(db, "UPDATE wareComings SET isComplete = 0 WHERE code = " + std::to_string(receipt.code));
        fairEventsMs = std::min(fairEventsMs, Millis([&] {
            BareReadsAndUpdates(db, lines, receipt.code, round);
            synced = AppendAndSync(peerEvents, eventBytes) && synced;
        }));
        Exec(db, "UPDATE wareComings SET isComplete = 0 WHERE code = " + std::to_string(receipt.code));
    }
    // The same posting without an office event log: the ware operation alone.
    data::SetEventLog(nullptr);
    double quietMs = 1e300, fairMs = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        quietMs = std::min(quietMs, Millis([&] { receipt.Activate(false); }));
        receipt.Deactivate(false);
        fairMs = std::min(fairMs, Millis([&] { BareReadsAndUpdates(db, lines, receipt.code, round); }));
        Exec(db, "UPDATE wareComings SET isComplete = 0 WHERE code = " + std::to_string(receipt.code));
    }
    if (!moved || !synced) {
        std::fprintf(stderr, "%s\n", !moved ? "a posting did not move the last line's stock"
                                            : "the peer's event file cannot be written");
        data::ResetParaDocs();
        db.Close();
        os::RemoveTree(folder);
        return 1;
    }
    std::printf("%-36s lines=%-6ld ours %9.1f ms   %-24s %9.1f ms   ratio %.2f\n", "post a supplier receipt", lines,
                oursMs, "bare updates", peerMs, peerMs > 0 ? oursMs / peerMs : 0.0);
    std::printf("%-36s lines=%-6ld ours %9.1f ms   %-24s %9.1f ms   ratio %.2f\n", "the same, no office events", lines,
                quietMs, "bare updates", peerMs, peerMs > 0 ? quietMs / peerMs : 0.0);
    std::printf("%-36s lines=%-6ld ours %9.1f ms   %-24s %9.1f ms   ratio %.2f\n", "the same, no office events", lines,
                quietMs, "bare reads+updates", fairMs, fairMs > 0 ? quietMs / fairMs : 0.0);
    std::printf("%-36s lines=%-6ld ours %9.1f ms   %-24s %9.1f ms   ratio %.2f\n", "post a supplier receipt", lines,
                oursMs, "bare reads+updates+sync", fairEventsMs,
                fairEventsMs > 0 ? oursMs / fairEventsMs : 0.0);
    data::ResetParaDocs();
    db.Close();
    os::RemoveTree(folder);
    return 0;
}
