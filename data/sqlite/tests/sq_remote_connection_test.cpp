// The remote connection against a real server on loopback: the same
// operations give the same results as a local connection; dropped requests
// and replies resume with exactly-once execution (a fault-injecting proxy
// sits between them); sessions expire, the server stops with live
// sessions, many clients work at once; a raw socket speaking bad bytes gets
// errors while other clients keep working; unfinished handshakes keep no
// good client out, and killed clients never take the write lock.
#include "data/sqlite/sq_remote_connection.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <functional>
#include <stdexcept>
#include <thread>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "core/channels/tcp_helpers.h"
#include "data/sqlite/packed_record_set.h"
#include "data/sqlite/sq_local_connection.h"
#include "data/sqlite/sq_row.h"
#include "data/sqlite/sq_link.h"
#include "data/sqlite/sq_server.h"
#include "data/sqlite/sq_server_session.h"
#include "platform/os/socket.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant_convert.h"
#include "core/base/tests/fake_clock.h"

namespace data {
namespace {

namespace nk = core::netkit;

// Shared by the fixture's server and by the clients that Connect makes. Tests of a refused key
// pass a different one.
const std::string kKey = "remote-test-station-key";

// Waits for a condition the server's threads bring about; the bound only
// keeps a broken build from hanging, it is not a timing assertion.
bool Eventually(const std::function<bool()>& done)
{
    // Sleeps in real time, 2000 rounds of 10 ms or about twenty seconds, so it also works in tests
    // whose monotonic clock stands still until they move it.
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A monotonic clock the test moves by hand.
using ClockGuard = core::testing::FakeClock;

// Forwards one connection at a time to the server; can drop the next
// request (client bytes) or the next reply (server bytes) by closing both
// sides instead of passing them on, or act as a host on the station network
// that meddles with the link: change a request or a reply on its way, send
// a request it made up, send a request again, or hand the client an
// earlier reply in place of the new one, or change the length of a reply
// frame. Client and server speak in turn, so every receive holds one whole
// message.
class FaultProxy {
public:
    // One fault is armed at a time and is used up by the first message it applies to, which puts
    // the value back to None. The two drops and Cut are carried out in Pump by ending the link;
    // the others are applied by Meddle to bytes that still go on.
    enum Fault {
        None,
        DropRequest,
        DropReply,
        Cut,
        ChangeRequest,
        ChangeReply,
        InjectRequest,
        ReplayRequest,
        StaleReply,
        ReplyLength
    };

    // Port 0 lets the system pick a free port, which is read back for Port(). The thread is
    // started in the constructor's body, after every member has been initialised, because Run and
    // Pump use fields declared after thread_.
    explicit FaultProxy(std::uint16_t target) : target_(target)
    {
        EXPECT_EQ(nk::TcpListen(listen_, 0, 10, "127.0.0.1"), 0);
        os::LocalPort(listen_, port_);
        thread_ = std::thread([this] { Run(); });
    }
    ~FaultProxy()
    {
        // The thread notices the flag when its 50 ms accept or 20 ms poll runs out. The listening
        // socket is closed after the join, since the thread uses it until then.
        stop_ = true;
        thread_.join();
        os::CloseSocket(listen_);
    }
    std::uint16_t Port() const { return port_; }
    void Arm(Fault f) { fault_ = f; }
    // The next reply frame goes on with its length field rewritten.
    void ArmReplyLength(std::function<std::uint32_t(std::uint32_t)> length)
    {
        // The function must be in place before the fault is set: length_ is a plain object, and
        // the atomic store to fault_ is what lets the proxy thread read it without a race.
        length_ = std::move(length);
        fault_ = ReplyLength;
    }
    // Also true when nothing was ever armed, so it says something only after Arm or
    // ArmReplyLength.
    bool Fired() const { return fault_ == None; }
    // Counts accepted links. A client that resumed once through the proxy therefore shows as one
    // more than before.
    int Connections() const { return connections_; }

private:
    void Run()
    {
        // Links are served strictly one after another. A client that reconnects waits in the
        // listen queue until Pump has given up the old link and both its sockets are closed, so
        // two links never share the replay state.
        while (!stop_) {
            int client = -1;
            std::uint32_t a;
            std::uint16_t p;
            // On a time-out client stays -1 and the loop goes round to look at stop_ again.
            nk::TcpAccept(listen_, client, 50, a, p);
            if (client < 0) continue;
            ++connections_;
            int server = -1;
            if (nk::TcpConnect("127.0.0.1", target_, 2000, server) != 0) {
                os::CloseSocket(client);
                continue;
            }
            Pump(client, server);
            os::CloseSocket(client);
            os::CloseSocket(server);
        }
    }

    void Pump(int client, int server)
    {
        // A receive takes at most 65536 bytes, so a message that is to be meddled with as a whole
        // has to be shorter than this.
        char buf[65536];
        while (!stop_) {
            // Looked at on every round and not tied to traffic, so an idle link is cut within
            // about one poll time-out.
            if (fault_ == Cut) {
                fault_ = None;
                return;
            }
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(p, 2, 20) <= 0) continue;
            // Index 0 is the client and 1 the server, so p[1 - i] is the side a message goes on
            // to.
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                // Returns before the bytes are received; Run then closes both sockets and the
                // message is lost. For DropRequest the server has not seen the request, for
                // DropReply it has already run it, and the two resumption tests rest on that
                // difference.
                if ((i == 0 && fault_ == DropRequest) || (i == 1 && fault_ == DropReply)) {
                    fault_ = None;
                    return;
                }
                ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
                if (n <= 0) return;
                std::string chunk(buf, static_cast<size_t>(n));
                // Taken before Meddle, so lastReply_ below remembers what the server sent and not
                // what the client was given.
                const std::string original = chunk;
                std::string replay;
                Meddle(i == 0, chunk, replay);
                if (nk::SendAll(p[1 - i].fd, chunk.data(), static_cast<std::int32_t>(chunk.size()), 2000) != 0) return;
                if (i == 1) {
                    // Updated after the reply has gone on. While Meddle handles a StaleReply,
                    // lastReply_ still holds the reply before this one.
                    lastReply_ = original;
                    // A captured request goes out again after the server has answered it, when the
                    // server expects the next request. Sent right behind the first copy, it would
                    // reach the server before the reply was out.
                    if (!pendingReplay_.empty() &&
                        nk::SendAll(server, pendingReplay_.data(), static_cast<std::int32_t>(pendingReplay_.size()), 2000) != 0)
                        return;
                    pendingReplay_.clear();
                }
                pendingReplay_ += replay;
            }
        }
    }

    // Applies the armed meddling to one message on its way; a request to be
    // sent again after the server's reply goes into replay.
    void Meddle(bool fromClient, std::string& chunk, std::string& replay)
    {
        // Read once, so that the whole chain of branches decides on one value even if the test's
        // thread arms a fault meanwhile.
        const int fault = fault_;
        // A bit in the middle of the message, past the length and before the tag.
        auto flip = [&] { chunk[chunk.size() > 36 ? 4 + (chunk.size() - 36) / 2 : chunk.size() / 2] ^= 0x02; };
        // When the armed fault does not fit the direction of this message, the last branch returns
        // with the fault still armed, and it waits for a message that fits. The flip above reckons
        // with 36 bytes of framing, 4 of length and 32 of tag: in a 60-byte message it hits byte 4
        // + 24 / 2 = 16, well inside the body.
        if (fromClient && fault == ChangeRequest) flip();
        else if (!fromClient && fault == ChangeReply) flip();
        else if (fromClient && fault == InjectRequest) chunk = MadeUpRequest() + chunk;
        else if (fromClient && fault == ReplayRequest) replay = chunk;
        else if (!fromClient && fault == StaleReply) chunk = lastReply_;
        else if (!fromClient && fault == ReplyLength && chunk.size() >= 4)
            rtl::PutU32LE(chunk.data(), length_(rtl::GetU32LE(chunk.data())));
        else return;
        fault_ = None;
    }

    // A well-formed request frame whose tag the proxy cannot know.
    static std::string MadeUpRequest()
    {
        // The frame is correct in form, so the tag is the one thing that can get it refused. It is
        // put in front of the client's real request and so meets the server at the sequence number
        // the real one was sealed for; the value 666 would show in the table if it ran.
        core::TByteSlice w = core::TByteWriter::NewSlice();
        BeginRequest(w, kSqReqExecSql);
        WriteExecSqlRequest(w, kPackExecOnly, "insert into t values (666)", {}, nullptr);
        FinishFrame(w);
        return std::string(reinterpret_cast<const char*>(w.bytes.data()), static_cast<size_t>(w.len)) +
               std::string(kSqTagBytes, '\x5A');
    }

    std::uint16_t target_;
    int listen_ = -1;
    std::uint16_t port_ = 0;
    // These three are shared between the test's thread and the proxy's, hence atomic. The reply
    // and replay strings below belong to the proxy thread alone.
    std::atomic<bool> stop_{false};
    std::atomic<int> fault_{None};
    std::atomic<int> connections_{0};
    std::thread thread_;
    std::string lastReply_;
    std::string pendingReplay_;
    std::function<std::uint32_t(std::uint32_t)> length_;
};

// Gives each test a server of its own on a folder named after the test. Clients, proxies and
// clocks are locals of the test body, so they are gone before TearDown stops the server, unless
// the test stopped it itself.
class RemoteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = os::testing::FreshTestFolder(std::string("sq_remote_") +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        StartServer(30000);
    }
    void TearDown() override
    {
        // Several tests have stopped the server by now, so Stop has to bear a second call.
        if (server) server->Stop();
    }

    void StartServer(std::int32_t resumeMs)
    {
        // Settings that tests count on: sessions can be resumed for resumeMs, an unfinished
        // handshake ends after three seconds, and a frame may hold up to 1 MiB. The port is chosen
        // freely, so it has to be asked for with server->Port().
        TSqServerSettings s;
        s.DatabaseFolder = folder;
        s.AnyFreePort = true;
        s.StationKey = kKey;
        s.ResumeTimeMs = resumeMs;
        s.HandshakeTimeoutMs = 3000;
        s.MaxFrameBytes = 1 << 20;
        server = std::make_unique<TSqliteServer>(s);
    }

    std::string Uri(std::uint16_t port, const std::string& query = {}) const
    {
        // The query is appended as it stands and must bring its own question mark.
        return "tcp://127.0.0.1:" + std::to_string(port) + "/front.db3" + query;
    }

    std::unique_ptr<TSqRemoteConnection> Connect(std::uint16_t port, const std::string& query = {})
    {
        auto c = std::make_unique<TSqRemoteConnection>();
        // The key has to be set before opening, because the handshake inside Open already proves
        // it. The call names the base class to reach the overload that takes the URI as text.
        c->SetStationKey(kKey);
        c->TSqConnection::Open(std::string_view(Uri(port, query)));
        return c;
    }

    std::string folder;
    // Tests that need other settings stop this server and put a new one here; the new one has its
    // own free port, so clients must connect after the exchange.
    std::unique_ptr<TSqliteServer> server;
};

// ---- same results both ways ----

std::string Show(const Variant& v)
{
    // Unassigned and null get marks of their own, so a connection that turned one into the other
    // would fail the comparison.
    if (v.IsEmpty()) return "<unassigned>";
    if (v.IsNull()) return "<null>";
    // Byte arrays are caught before the general array branch, which would print them as a list of
    // numbers.
    if (v.IsArray() && rtl::VarArrayElementType(v) == rtl::varByte) {
        auto b = rtl::VarArrayBytes(v);
        return "bytes:" + std::string(b.begin(), b.end());
    }
    if (v.IsArray()) {
        std::string s = "[";
        for (int i = rtl::VarArrayLowBound(v); i <= rtl::VarArrayHighBound(v); ++i)
            s += Show(rtl::VarArrayGet(v, i)) + ",";
        return s + "]";
    }
    return rtl::VarToStr(v);
}

std::string Show(const VariantArray& row)
{
    std::string s = "{";
    for (const auto& v : row) s += Show(v) + ";";
    return s + "}";
}

std::string Show(const NamedParams& list)
{
    if (!list) return "<none>";
    std::string s;
    // Keys appear in the order the list holds them, so a different order counts as a different
    // result.
    for (std::int32_t i = 0; i < list->Count(); ++i) s += list->KeyAtIndex(i) + "=" + Show(list->ValueAtIndex(i)) + ";";
    return s;
}

std::string Error(const std::function<void()>& f)
{
    // Turns the outcome into text that can be compared: "no error", or the kind of the exception
    // with its message, and for ESqliteError its result code too. As nothing derived from
    // std::exception leaves it, it can also wrap the work of a thread.
    try {
        f();
        return "no error";
    } catch (const ESqliteError& e) {
        return std::string("ESqliteError ") + std::to_string(e.ResultCode()) + " " + e.what();
    } catch (const std::exception& e) {
        return std::string("error ") + e.what();
    }
}

TEST_F(RemoteTest, SameResultsAsLocal)
{
    // The local database is local.db3 and the remote one front.db3 in the same folder, so the two
    // histories run in parallel without touching each other.
    TSqLocalConnection local;
    local.TSqConnection::Open(std::string_view(folder + "/local.db3"));
    auto remote = Connect(server->Port());

    struct Row {
        const char* name;
        // The flag tells a row which connection it has, for the one operation whose arguments
        // differ between the two.
        std::function<std::string(TSqConnection&, bool remote)> run;
    };
    // The rows are a script and not independent cases: each works on what the earlier ones left.
    // Rows 1 and 2 are plain inserts, 3 and 4 come with the trigger, and the prepared statement
    // adds 5 to 8; the rolled-back delete must leave those eight, and the committed one, which
    // takes ids above 5, leaves five.
    const Row rows[] = {
        {"create table", [](TSqConnection& c, bool) {
             c.ExecDDL("create table ware(id integer primary key, name text collate RU_NOCASE, price real, photo blob)");
             return std::string("ok");
         }},
        {"insert returns the row id", [](TSqConnection& c, bool) {
             return std::to_string(c.Insert("ware", std::vector<std::string>{"name", "price"}, {Variant("Ёлка"), Variant(2.5)}));
         }},
        {"insert by open argument list", [](TSqConnection& c, bool) {
             core::TVarRec a[] = {core::TVarRec::OfAnsiString("бензин"), core::TVarRec::OfExtended(51.2)};
             return std::to_string(c.ExecSQLParams("insert into ware(name, price) values (?, ?)", ArgList(a, 2)));
         }},
        {"changed rows of an update", [](TSqConnection& c, bool) {
             return std::to_string(c.ExecSQL("update ware set price = price + 1"));
         }},
        {"changed rows of an insert whose trigger writes another table", [](TSqConnection& c, bool) {
             // The trigger writes two rows into another table for each insert. SQLite's change
             // count leaves trigger work out, while a count of total changes would include it, so
             // this shows whether both connections use the same kind of count on both call paths.
             c.ExecDDL("create table ware_log(id, what)");
             c.ExecDDL("create trigger ware_logged after insert on ware begin "
                       "insert into ware_log values (new.id, 'in'); insert into ware_log values (new.id, 'again'); end");
             std::int64_t sql = c.ExecSQL("insert into ware(name, price) values ('с журналом', 3)");
             std::int64_t params = c.ExecSQLParams("insert into ware(name, price) values (?, ?)",
                                                   VariantArray{Variant("тоже"), Variant(4)}, nullptr);
             // Dropped again so that the inserts of later rows are not logged.
             c.ExecDDL("drop trigger ware_logged");
             return std::to_string(sql) + "," + std::to_string(params);
         }},
        {"select one value", [](TSqConnection& c, bool) { return Show(c.SelectValue("select count(*) from ware")); }},
        {"select text with a positional value", [](TSqConnection& c, bool) {
             return Show(c.SelectValue("select name from ware where id = ?", VariantArray{Variant(2)}));
         }},
        {"select with a named value, Russian collation", [](TSqConnection& c, bool) {
             // The stored name is in mixed case and the one looked for is in capitals; they meet
             // through the RU_NOCASE collation of the column, which the serving side must
             // therefore have registered.
             NamedParams p = core::NewPropList();
             p->Put("n", Variant("ЁЛКА"));
             return Show(c.SelectValue("select id from ware where name = :n", p));
         }},
        {"select several columns", [](TSqConnection& c, bool) {
             return Show(c.SelectValue("select id, name, price from ware order by id"));
         }},
        {"select value with no row", [](TSqConnection& c, bool) {
             return Show(c.SelectValue("select id from ware where id = 99"));
         }},
        {"select value or null, no row, two columns", [](TSqConnection& c, bool) {
             return Show(c.SelectValueOrNull("select id, name from ware where id = 99"));
         }},
        {"select row", [](TSqConnection& c, bool) { return Show(c.SelectRow("select * from ware where id = 1")); }},
        {"select row with no row", [](TSqConnection& c, bool) { return Show(c.SelectRow("select * from ware where id = 9")); }},
        {"select property lists", [](TSqConnection& c, bool) {
             // Two statements in one text, each with a column name of its own, so the way the
             // results are put together is compared too.
             return Show(c.SelectPropLists("select name as a from ware where id = 1; select price as b from ware where id = 2"));
         }},
        {"packed rowset", [](TSqConnection& c, bool) {
             auto rs = c.OpenPackedRowset("select id, name from ware order by id");
             std::string s = std::to_string(rs->RowCount()) + ":";
             while (rs->Next()) s += rs->AsWideString(1) + ",";
             return s;
         }},
        {"packed record set", [](TSqConnection& c, bool) {
             auto rs = c.OpenPackedRecordSet("select price from ware order by id", {}, nullptr);
             std::string s;
             while (rs->FetchNext()) s += std::to_string(rs->GetNumber(0, 0)) + ",";
             return s;
         }},
        {"marked script", [](TSqConnection& c, bool) {
             return Show(c.SelectPropList({"!select count(*) as n from ware", "select :n"}, nullptr));
         }},
        {"table description", [](TSqConnection& c, bool) {
             TTableInfo t = c.TableInfo("ware");
             std::string s = t.Exists ? "exists:" : "missing:";
             for (const auto& f : t.Fields) s += f.Name + "/" + f.TypeDecl + "/" + std::to_string(f.ValueType) + ",";
             return s + c.GetPrimaryKey("ware", ",");
         }},
        {"prepared statement, executed and batched", [](TSqConnection& c, bool) {
             // The handle is part of the row's result, so both connections must also number their
             // statements alike.
             StmtHandle h = c.Prepare("insert into ware(name, price) values (?, ?)", true);
             std::int64_t one = c.ExecPrepared(h, VariantArray{Variant("a"), Variant(1)}, nullptr);
             core::TVarRec a[] = {core::TVarRec::OfAnsiString("b"), core::TVarRec::OfInteger(2),
                                  core::TVarRec::OfAnsiString("c"), core::TVarRec::OfInteger(3),
                                  core::TVarRec::OfAnsiString("d"), core::TVarRec::OfInteger(4)};
             // Six values for three runs of a statement with two placeholders: each run takes the
             // next two.
             std::int64_t three = c.ExecPreparedBatch(h, 3, ArgList(a, 6));
             c.FreeStmt(h);
             return std::to_string(one) + "," + std::to_string(three) + "," + std::to_string(h);
         }},
        {"prepare refuses two statements", [](TSqConnection& c, bool) {
             return Error([&] { c.Prepare("select 1; select 2", false); });
         }},
        {"transaction rolled back", [](TSqConnection& c, bool) {
             // Ended without MarkSucceeded, the transaction is rolled back and the count is the
             // same as before the delete.
             c.BeginTransaction(3);
             c.ExecSQL("delete from ware");
             c.EndTransaction();
             return Show(c.SelectValue("select count(*) from ware"));
         }},
        {"transaction committed", [](TSqConnection& c, bool) {
             c.BeginTransaction(3);
             c.ExecSQL("delete from ware where id > 5");
             // Marking success before EndTransaction is what turns its end into a commit.
             c.MarkSucceeded();
             c.EndTransaction();
             return Show(c.SelectValue("select count(*) from ware"));
         }},
        {"blob written and read", [](TSqConnection& c, bool remote) {
             rtl::TMemoryStream in;
             in.WriteBuffer("\x01\x02\x03", 3);
             // Writing left the position at the end of the stream; without going back, WriteBlob
             // would find nothing to read.
             in.Seek(0, rtl::SeekOrigin::Begin);
             // The remote connection names the row by its id as text, the local one by an SQL
             // condition. Both mean row 1.
             bool written = c.WriteBlob("ware", "photo", -1, in, remote ? "1" : "_rowid_ = 1");
             rtl::TMemoryStream out;
             bool found = c.ReadBlob(out, "ware", remote ? "1" : "_rowid_ = 1", "photo");
             return std::to_string(written) + std::to_string(found) + ":" + std::to_string(out.Size());
         }},
        {"rows into a row buffer", [](TSqConnection& c, bool) {
             std::vector<std::string> names;
             TsqColumnDefs defs;
             // PrepareCols delivers the column definitions along with the handle, and the row
             // buffer is laid out from them, so it has to come before TRow is built.
             StmtHandle h = c.PrepareCols("select id, name from ware order by id", names, defs);
             TRow buffer(defs);
             c.FetchRows(h, buffer, {}, nullptr);
             std::string s = names[0] + names[1] + ":" + std::to_string(buffer.RowCount()) + ":";
             // Reading starts from the first row after the rewind; FetchRows has just filled the
             // buffer.
             buffer.Rewind();
             while (std::uint8_t* row = buffer.NextRow()) s += buffer.GetStr(row, 1) + ",";
             c.FreeStmt(h);
             return s;
         }},
        {"SQLite error", [](TSqConnection& c, bool) { return Error([&] { c.ExecSQL("select * from nope"); }); }},
        {"missing named parameter", [](TSqConnection& c, bool) {
             return Error([&] { c.SelectValue("select :x", VariantArray{}, nullptr); });
         }},
        {"connection still usable after errors", [](TSqConnection& c, bool) { return Show(c.SelectValue("select 7")); }},
    };
    // Each step runs on both connections before the next begins, and the local result serves as
    // the expected one. The rows do not state absolute results.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string l = row.run(local, false);
        std::string r = row.run(*remote, true);
        EXPECT_EQ(r, l);
    }
    EXPECT_TRUE(remote->IsRemote());
    EXPECT_EQ(remote->GetVersion(), local.GetVersion());
}

// ---- resumption ----

TEST_F(RemoteTest, DroppedRequestRunsOnceAfterResumption)
{
    FaultProxy proxy(server->Port());
    auto c = Connect(proxy.Port());
    c->ExecDDL("create table t(a)");
    // Prepared before the fault is armed, so that its handle can show later whether the client
    // kept its session or silently got a new one.
    StmtHandle h = c->Prepare("select count(*) from t", true);
    // The next client message, the insert, is lost on its way, so the server knows of it only
    // through the resumption.
    proxy.Arm(FaultProxy::DropRequest);
    EXPECT_EQ(c->ExecSQL("insert into t values (1)"), 1);
    EXPECT_TRUE(proxy.Fired());
    // One link before the break and one after. The count of 1 below shows that sending the request
    // again did not run it twice.
    EXPECT_EQ(proxy.Connections(), 2);
    EXPECT_EQ(Show(c->SelectValue("select count(*) from t")), "1");
    // The session survived the break: its statement is still valid.
    EXPECT_EQ(c->ExecPrepared(h, VariantArray{}, nullptr), 0);
    EXPECT_EQ(server->SessionCount(), 1u);
}

TEST_F(RemoteTest, DroppedReplyIsSentAgainNotRunAgain)
{
    FaultProxy proxy(server->Port());
    auto c = Connect(proxy.Port());
    c->ExecDDL("create table t(a)");
    // The insert has been executed by the time its reply is lost. Running it again on resumption
    // would give two rows; a count of 1 means that the server kept the reply and sent that.
    proxy.Arm(FaultProxy::DropReply);
    EXPECT_EQ(c->ExecSQL("insert into t values (1)"), 1);
    EXPECT_TRUE(proxy.Fired());
    EXPECT_EQ(proxy.Connections(), 2);
    EXPECT_EQ(Show(c->SelectValue("select count(*) from t")), "1");
}

TEST_F(RemoteTest, MeddlingHostOnTheLinkGetsNothingThrough)
{
    // Connects straight to the server and not through the proxy, so its view of the table is not
    // meddled with.
    auto witness = Connect(server->Port());
    witness->ExecDDL("create table t(a)");
    FaultProxy proxy(server->Port());
    auto c = Connect(proxy.Port());
    // Gives the proxy a reply to remember before the table of faults begins.
    EXPECT_EQ(Show(c->SelectValue("select 'first reply'")), "first reply");
    struct Row {
        const char* name;
        FaultProxy::Fault fault;
        std::function<std::string()> run;
        std::string result;
    };
    // Each row must give the result an undisturbed link would give. The repeated request needs a
    // second statement: the copy reaches the server after the insert has been answered, so the
    // break is noticed when the next request is made, and the count of 3 covers the inserts of the
    // first three rows.
    const Row rows[] = {
        {"changed request runs as sent, once", FaultProxy::ChangeRequest,
         [&] { return std::to_string(c->ExecSQL("insert into t values (1)")); }, "1"},
        {"made-up request never runs", FaultProxy::InjectRequest,
         [&] { return std::to_string(c->ExecSQL("insert into t values (2)")); }, "1"},
        {"request sent again runs once", FaultProxy::ReplayRequest,
         [&] {
             std::string first = std::to_string(c->ExecSQL("insert into t values (3)"));
             return first + ";" + Show(c->SelectValue("select count(*) from t"));
         },
         "1;3"},
        {"changed reply is refused and sent again", FaultProxy::ChangeReply,
         [&] { return Show(c->SelectValue("select 'intact reply'")); }, "intact reply"},
        {"an earlier reply in place of the new one", FaultProxy::StaleReply,
         [&] { return Show(c->SelectValue("select 'newer reply'")); }, "newer reply"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken per row, because every fault has to cost exactly one new link, no matter how many
        // came before.
        const int links = proxy.Connections();
        proxy.Arm(row.fault);
        EXPECT_EQ(row.run(), row.result);
        EXPECT_TRUE(proxy.Fired());
        // The meddled link was ended; the client resumed on a new one.
        EXPECT_EQ(proxy.Connections(), links + 1);
    }
    // Each insert appears once and the proxy's own 666 is missing.
    EXPECT_EQ(Show(witness->SelectValue("select group_concat(a) from (select a from t order by a)")), "1,2,3");
    // The witness and the client: five resumptions have added no session.
    EXPECT_EQ(server->SessionCount(), 2u);
}

TEST_F(RemoteTest, ChangedReplyLengthEndsTheLinkAndTheRequestResumes)
{
    FaultProxy proxy(server->Port());
    // A link silent in the middle of a reply is given up after the connect
    // time-out, short here.
    auto c = Connect(proxy.Port(), "?connect_timeout_ms=400");
    struct Row {
        const char* name;
        std::function<std::uint32_t(std::uint32_t)> length;
    };
    // The rows fail in different places. A length raised by 256 or set to a gigabyte is within
    // what a reply may claim, so the client waits for bytes that do not come and gives up after
    // 400 ms. One byte less makes it take the tag from the wrong place. The last two are refused
    // from the head alone.
    const Row rows[] = {
        {"256 bytes more than sent (the client waited for ever)", [](std::uint32_t n) { return n + 256; }},
        {"one byte less than sent", [](std::uint32_t n) { return n - 1; }},
        {"a gigabyte, the most a reply may claim", [](std::uint32_t) { return 1u << 30; }},
        {"beyond the most a reply may claim", [](std::uint32_t) { return 0xFFFFFFFFu; }},
        {"no room for the status", [](std::uint32_t) { return 0u; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int links = proxy.Connections();
        proxy.ArmReplyLength(row.length);
        // The row's name is used as the selected text, so an answer left over from an earlier row
        // cannot pass for this one.
        EXPECT_EQ(Show(c->SelectValue(std::string("select '") + row.name + "'")), row.name);
        EXPECT_TRUE(proxy.Fired());
        EXPECT_EQ(proxy.Connections(), links + 1);
        // Room grows with what arrives, not with what the length claims.
        EXPECT_LE(c->ReplyBufferCapacity(), 2u << 20);
    }
    EXPECT_EQ(server->SessionCount(), 1u);
}

TEST_F(RemoteTest, ResumptionTimeOfZeroFailsAtOnce)
{
    FaultProxy proxy(server->Port());
    // With no time for resumption the first break is final, and the error reaches the caller at
    // once.
    auto c = Connect(proxy.Port(), "?reconnect_timeout_ms=0");
    proxy.Arm(FaultProxy::DropRequest);
    EXPECT_EQ(Error([&] { c->ExecSQL("select 1"); }), "ESqliteError 0 Connection to server is lost");
    EXPECT_FALSE(c->Connected());
    // The lost connection counts as closed, so a second call gets a different message from the one
    // that met the break. Close afterwards must still be possible.
    EXPECT_EQ(Error([&] { c->ExecSQL("select 1"); }), "ESqliteError 0 Database is not connected");
    c->Close();
}

TEST_F(RemoteTest, SessionExpiresAfterItsResumptionTime)
{
    ClockGuard clock;
    FaultProxy proxy(server->Port());
    auto c = Connect(proxy.Port());
    ASSERT_EQ(server->SessionCount(), 1u);
    proxy.Arm(FaultProxy::Cut);
    // The server has to notice the break before the clock is moved, as the session's waiting time
    // is counted from then; moving it earlier would leave the 31 seconds below without effect.
    ASSERT_TRUE(Eventually([&] { return server->DisconnectedCount() == 1; }));
    // The session waits for its client until the resumption time is over.
    clock.AdvanceMs(29000);
    // 29 of the 30 seconds set in SetUp have passed; the next step makes it 31.
    EXPECT_EQ(server->SessionCount(), 1u);
    clock.AdvanceMs(2000);
    EXPECT_TRUE(Eventually([&] { return server->SessionCount() == 0; }));
    // Coming back later: the server no longer knows the session.
    std::string error = Error([&] { c->ExecSQL("select 1"); });
    // The client did not notice the break while idle. It tries to resume on this call and finds a
    // server that refuses the session id.
    EXPECT_EQ(error, "ESqliteError 0 Reconnect attempt to 127.0.0.1:" + std::to_string(proxy.Port()) + " rejected");
}

TEST_F(RemoteTest, LostClientGivesItsWriteTransactionUpWithinSeconds)
{
    ClockGuard clock;
    FaultProxy proxy(server->Port());
    auto c = Connect(proxy.Port());
    c->ExecDDL("create table t(a)");
    // Served databases run in WAL: a reader never waits for the writer.
    EXPECT_EQ(Show(c->SelectValue("pragma journal_mode")), "wal");
    // An immediate transaction takes the write lock at its start, before anything is written.
    c->Transaction(kTxBeginImmediate, true);
    c->ExecSQL("insert into t values (1)");
    // A busy time-out of zero makes a locked database an error straight away, with no wait.
    auto other = Connect(server->Port(), "?busy_timeout_ms=0");
    EXPECT_EQ(Show(other->SelectValue("select count(*) from t")), "0");
    // rfind with position 0 tests for a prefix, so the wording after the code does not matter.
    // Code 5 is SQLITE_BUSY.
    EXPECT_EQ(Error([&] { other->ExecSQL("insert into t values (2)"); }).rfind("ESqliteError 5 ", 0), 0u)
        << "the lost client's transaction holds the write lock";

    proxy.Arm(FaultProxy::Cut);
    ASSERT_TRUE(Eventually([&] { return server->DisconnectedCount() == 1; }));
    // The server gives up the transaction of a lost client after this time, well before the 30
    // seconds for which the session itself can be resumed.
    clock.AdvanceMs(server->Settings().AbandonTransactionMs);
    // Another writer gets in long before the session would expire.
    EXPECT_TRUE(Eventually([&] {
        try {
            other->ExecSQL("insert into t values (2)");
            return true;
        } catch (const ESqliteError&) {
            return false;
        }
    }));
    // Giving up the transaction did not end the session; the client can still come back to it.
    EXPECT_EQ(server->SessionCount(), 2u);

    // The client comes back: it learns that its transaction is gone, and
    // nothing it meant for that transaction runs on its own.
    EXPECT_EQ(Error([&] { c->ExecSQL("insert into t values (3)"); }),
              std::string("ESqliteError 4 ") + kSqTransactionAbandoned);
    // The commit is refused as well, with code 4, SQLITE_ABORT, and it closes the matter: the
    // insert after it runs by itself. Row 1 was rolled back and row 3 was not executed, which
    // leaves 2 and 4.
    EXPECT_EQ(Error([&] { c->Transaction(kTxCommit, true); }), std::string("ESqliteError 4 ") + kSqTransactionAbandoned);
    EXPECT_EQ(c->ExecSQL("insert into t values (4)"), 1);
    EXPECT_EQ(Show(other->SelectValue("select group_concat(a) from (select a from t order by a)")), "2,4");
}

// ---- server lifecycle ----

TEST_F(RemoteTest, StopEndsLiveSessions)
{
    std::vector<std::unique_ptr<TSqRemoteConnection>> clients;
    // Without time for resumption, the calls made after Stop fail at once and do not keep trying
    // to reach a server that is gone.
    for (int i = 0; i < 3; ++i) clients.push_back(Connect(server->Port(), "?reconnect_timeout_ms=0"));
    EXPECT_EQ(server->SessionCount(), 3u);
    server->Stop();
    // Checked without waiting: when Stop returns, the sessions and their threads must already have
    // ended.
    EXPECT_EQ(server->SessionCount(), 0u);
    EXPECT_EQ(server->ThreadCount(), 0u);
    for (auto& c : clients) EXPECT_EQ(Error([&] { c->ExecSQL("select 1"); }), "ESqliteError 0 Connection to server is lost");
    // Closing connections whose server is gone is quiet.
    for (auto& c : clients) EXPECT_NO_THROW(c->Close());
}

TEST_F(RemoteTest, StopEndsASessionInTheMiddleOfAStatement)
{
    auto c = Connect(server->Port(), "?reconnect_timeout_ms=0");
    c->ExecDDL("create table marker(x)");
    std::string error;
    // The call blocks until the server breaks it off, so it needs a thread of its own. The insert
    // in front commits by itself and is the sign, visible from outside, that the request has begun
    // to run.
    std::thread running([&] {
        error = Error([&] {
            c->ExecSQL("insert into marker values (1); "
                       "with recursive n(x) as (select 1 union all select x + 1 from n) select count(*) from n");
        });
    });
    // Opens the server's database file directly, so looking for the marker does not pass through
    // the server under test.
    TSqLocalConnection witness;
    witness.TSqConnection::Open(std::string_view(folder + "/front.db3"));
    EXPECT_TRUE(Eventually([&] {
        try {
            return rtl::VarToInt64(witness.SelectValue("select count(*) from marker")) == 1;
        } catch (const ESqliteError&) {
            return false;  // busy while the insert commits
        }
    }));
    // The endless statement must not hold Stop up.
    server->Stop();
    // The error text is written by that thread and may be read only after the join.
    running.join();
    EXPECT_EQ(error, "ESqliteError 0 Connection to server is lost");
    EXPECT_EQ(server->ThreadCount(), 0u);
}

TEST_F(RemoteTest, CloseEndsTheSession)
{
    auto c = Connect(server->Port());
    EXPECT_EQ(server->SessionCount(), 1u);
    c->Close();
    // The server ends the session on its own thread after the client has closed, hence the wait. A
    // link that merely broke would have kept the session for its resumption time.
    EXPECT_TRUE(Eventually([&] { return server->SessionCount() == 0; }));
    EXPECT_EQ(Error([&] { c->ExecSQL("select 1"); }), "ESqliteError 0 Database is not connected");
}

TEST_F(RemoteTest, ManyConcurrentClients)
{
    auto setup = Connect(server->Port());
    setup->ExecSQL("pragma journal_mode = wal");
    setup->ExecDDL("create table t(client, n)");
    constexpr int kClients = 8;
    constexpr int kRows = 40;
    std::vector<std::thread> threads;
    // The threads report by counting, and the totals are judged after the join.
    std::atomic<int> failures{0};
    for (int k = 0; k < kClients; ++k)
        threads.emplace_back([&, k] {
            // Exceptions are caught here because one that left the thread's function would end the
            // whole process.
            try {
                auto c = Connect(server->Port());
                for (int i = 0; i < kRows; ++i)
                    c->ExecSQLParams("insert into t values (?, ?)", VariantArray{Variant(k), Variant(i)}, nullptr);
                // Each client first checks its own 40 rows over the session that wrote them; the
                // totals after the join, 8 * 40 = 320 rows from 8 clients, are read over another.
                if (rtl::VarToInt64(c->SelectValue("select count(*) from t where client = ?", VariantArray{Variant(k)})) != kRows)
                    ++failures;
            } catch (const std::exception&) {
                ++failures;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Show(setup->SelectValue("select count(*) from t")), std::to_string(kClients * kRows));
    EXPECT_EQ(Show(setup->SelectValue("select count(distinct client) from t")), std::to_string(kClients));
}

TEST_F(RemoteTest, CloneOpensItsOwnSession)
{
    auto c = Connect(server->Port());
    auto copy = c->Clone();
    // Clone returns a base pointer; the session id is known only to the remote type. The differing
    // ids and the count of two show that the copy does not share the session of its source.
    auto* remote = dynamic_cast<TSqRemoteConnection*>(copy.get());
    ASSERT_NE(remote, nullptr);
    EXPECT_NE(remote->SessionId(), c->SessionId());
    EXPECT_EQ(server->SessionCount(), 2u);
}

TEST_F(RemoteTest, ProcessWideServerAndPortInUse)
{
    TSqServerSettings taken;
    taken.DatabaseFolder = folder;
    taken.Port = server->Port();
    taken.StationKey = kKey;
    // The number in brackets is the system's error code; on Linux 98 is EADDRINUSE.
    EXPECT_EQ(Error([&] { TSqliteServer second(taken); }),
              "ESqliteError 0 Unable to start SqliteServer at [127.0.0.1]:" + std::to_string(server->Port()) + " (98)");
    // Both are told apart, so the station can say what to mend.
    try {
        // The same failure once more, caught by its own type this time: the Error helper reduces
        // an exception to text and would lose Reason and Port.
        TSqliteServer second(taken);
        ADD_FAILURE() << "a second server on a taken port";
    } catch (const ESqliteServerNotStarted& e) {
        EXPECT_EQ(e.Reason(), ESqliteServerNotStarted::TReason::PortTaken);
        EXPECT_EQ(e.Port(), server->Port());
    }
    // A server without a key is refused before any port matters, and its message accordingly names
    // none.
    TSqServerSettings none;
    none.DatabaseFolder = folder;
    none.AnyFreePort = true;
    EXPECT_EQ(Error([&] { TSqliteServer keyless(none); }), "ESqliteError 0 Unable to start SqliteServer: no station key");
    try {
        TSqliteServer keyless(none);
        ADD_FAILURE() << "a server with no key";
    } catch (const ESqliteServerNotStarted& e) {
        EXPECT_EQ(e.Reason(), ESqliteServerNotStarted::TReason::NoStationKey);
    }

    // The port is freed by Stop but can still be asked for, so the process-wide server can take
    // over the same number.
    server->Stop();
    taken.Port = server->Port();
    StartSqliteServer(taken);
    auto c = Connect(taken.Port);
    EXPECT_EQ(Show(c->SelectValue("select 5")), "5");
    StopSqliteServer();
    // The second call finds nothing to stop and must do no harm.
    StopSqliteServer();
    EXPECT_EQ(Error([&] { Connect(taken.Port); }).rfind("ESqliteError 0 Не удалось подключиться", 0), 0u);
}

// Lowers this process's descriptor limit and takes every free descriptor
// but `spare`; gives them back and restores the limit when it goes.
class DescriptorStarvation {
public:
    // The limit is set a little above the highest descriptor in use, so few files need opening to
    // reach it; up to 32 numbers above the highest are left, plus any gaps below. Opening goes on
    // until it fails, then `spare` descriptors are given back.
    explicit DescriptorStarvation(int spare)
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        int highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(highest + 32);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        for (;;) {
            int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            taken_.push_back(fd);
        }
        for (int i = 0; i < spare && !taken_.empty(); ++i) {
            ::close(taken_.back());
            taken_.pop_back();
        }
    }
    // Release empties the list, so calling it by hand and then again from here closes nothing
    // twice.
    ~DescriptorStarvation() { Release(); }
    void Release()
    {
        // The descriptors taken are closed first and the old limit is put back after them.
        for (int fd : taken_) ::close(fd);
        taken_.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }

private:
    rlimit saved_{};
    std::vector<int> taken_;
};

TEST_F(RemoteTest, FailedAcceptIsWaitedOutAndSessionsGoOn)
{
    std::vector<std::string> lines;
    // The hook is called from the server's threads, so the list needs a lock.
    std::mutex linesLock;
    // Level and hook belong to the whole process. Both are kept here and put back after the
    // connecting thread has ended, so that later tests find them unchanged.
    const int level = core::GetLogLevel();
    core::SetLogLevel(core::kLogLevelLog);
    const core::LogLineHook previous = core::SetOnLogLine([&](const std::string& line) {
        std::lock_guard g(linesLock);
        lines.push_back(line);
    });
    // Connected while descriptors are still to be had; its link needs no new one later.
    auto witness = Connect(server->Port());
    ASSERT_EQ(Show(witness->SelectValue("select 1")), "1");
    std::unique_ptr<TSqRemoteConnection> late;
    std::string lateError;
    // Holds the thread back until the descriptors are used up. Released any sooner, it could
    // connect without the server's accept failing.
    std::atomic<bool> go{false};
    // The thread starts before the descriptors run out: the sanitizers'
    // own checks of a new thread need descriptors.
    std::thread connecting([&] {
        while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lateError = Error([&] { late = Connect(server->Port()); });
    });
    {
        // One descriptor is left: the client's socket takes it, so the
        // server's accept finds none.
        DescriptorStarvation starved(1);
        go = true;
        // Two errors show that the listener tried again after the first failure.
        EXPECT_TRUE(Eventually([&] { return server->AcceptErrors() >= 2; }));
        // Sessions go on while the listener waits.
        EXPECT_EQ(Show(witness->SelectValue("select 2")), "2");
    }
    // The end of the block above gave the descriptors back, so the pending connection can now be
    // accepted and the thread finishes.
    connecting.join();
    core::SetOnLogLine(previous);
    core::SetLogLevel(level);
    EXPECT_EQ(lateError, "no error");
    ASSERT_TRUE(late);
    EXPECT_EQ(Show(late->SelectValue("select 3")), "3");
    EXPECT_EQ(Show(witness->SelectValue("select 4")), "4");
    EXPECT_EQ(server->SessionCount(), 2u);
    std::lock_guard g(linesLock);
    // Error 24 is EMFILE, the process out of descriptors. At least two accepts failed, yet a
    // single line is wanted.
    std::size_t logged = 0;
    for (const auto& line : lines)
        if (line.find("Error 24 accepting client") != std::string::npos) ++logged;
    EXPECT_EQ(logged, 1u) << "a lasting failure is logged once, not on every retry";
}

// ---- opening ----

TEST_F(RemoteTest, OpeningRules)
{
    TSqRemoteConnection c;
    c.SetStationKey(kKey);
    EXPECT_EQ(Error([&] { c.TSqConnection::Open(std::string_view("file:/x.db3")); }),
              "ESqliteError 0 Unsupported remote sqlite schema in URI file:/x.db3");
    EXPECT_EQ(Error([&] { c.TSqConnection::Open(std::string_view("tcp:///front.db3")); }),
              "ESqliteError 0 No host part in URI");
    // Nothing listens on the server's port once it is stopped.
    const std::uint16_t port = server->Port();
    server->Stop();
    std::string error = Error([&] {
        c.TSqConnection::Open(std::string_view("tcp://localhost:" + std::to_string(port) +
                                               "/front.db3?connect_timeout_ms=100&reconnect_timeout_ms=50"));
    });
    // The prefix shows that the name localhost was resolved before the message was made; the error
    // code at its end is left open.
    EXPECT_EQ(error.rfind("ESqliteError 0 Не удалось подключиться к серверу БД 127.0.0.1:" + std::to_string(port) + ". Код ошибки: ", 0), 0u)
        << error;
    EXPECT_EQ(c.Host(), "127.0.0.1");
    // The URI asked for 50 ms, less than the connect time-out of 100, and the larger value wins.
    EXPECT_EQ(c.ResumeTimeoutMs(), 100);
    // Whether this attempt fails, and how, is of no interest, so the text is dropped. The URI
    // names no port, and the default is what the next line checks.
    Error([&] { c.TSqConnection::Open(std::string_view("tcp://loopback/front.db3?connect_timeout_ms=1")); });
    EXPECT_EQ(c.Port(), 9732);
}

TEST_F(RemoteTest, ResumptionTimeoutIsAtLeastTheConnectTimeout)
{
    auto c = Connect(server->Port(), "?connect_timeout_ms=20000&reconnect_timeout_ms=5000");
    // The same rule as for a failed opening, here on a connection that succeeded: 5000 asked for,
    // 20000 in force.
    EXPECT_EQ(c->ResumeTimeoutMs(), 20000);
}

TEST_F(RemoteTest, OpenFailureAnswersWithTheReason)
{
    TSqRemoteConnection c;
    c.SetStationKey(kKey);
    struct Row {
        const char* name;
        std::string path;
    };
    // Paths the server must refuse: one without a file name, two that climb out of the database
    // folder, the second with its dots escaped so that a check before decoding would miss it, and
    // one whose folder does not exist.
    const Row rows[] = {{"only slashes", "///"}, {"parent step", "/../x.db3"}, {"escaped parent step", "/%2E%2E/x.db3"}, {"missing folder, read-write", "/no/x.db3?mode=rw"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The client learns the same for each refused path; nothing in the message tells which
        // rule it broke.
        EXPECT_EQ(Error([&] {
                      c.TSqConnection::Open(std::string_view("tcp://127.0.0.1:" + std::to_string(server->Port()) + row.path));
                  }),
                  "ESqliteError 0 Unable to connect to server 127.0.0.1:" + std::to_string(server->Port()) + " (-1)");
    }
    // A refused opening must leave no session behind.
    EXPECT_EQ(server->SessionCount(), 0u);
}

TEST_F(RemoteTest, DatabaseNamesTravelInUriForm)
{
    TUriComponents c;
    c.Schema = "tcp";
    c.Host = "127.0.0.1";
    c.Port = server->Port();
    // A space and Cyrillic letters have to be escaped for the journey and restored by the server.
    c.Path = "/склад 1.db3";
    TSqRemoteConnection remote;
    remote.SetStationKey(kKey);
    remote.Open(c);
    remote.ExecSQL("create table t(a)");
    TSqLocalConnection local;
    // mode=rw opens an existing file and creates none, so success means that the server stored the
    // database under exactly this name.
    local.TSqConnection::Open(std::string_view(folder + "/склад 1.db3?mode=rw"));
    EXPECT_TRUE(local.TableExists("t"));
}

TEST_F(RemoteTest, WrongKeyIsRefusedBothWays)
{
    TSqRemoteConnection c;
    c.SetStationKey("another-station-key-000");
    EXPECT_EQ(Error([&] { c.TSqConnection::Open(std::string_view(Uri(server->Port()))); }),
              "ESqliteError 0 Unable to connect to server 127.0.0.1:" + std::to_string(server->Port()) + " (-1)");
    // The wrong key stops the handshake before a session is made.
    EXPECT_EQ(server->SessionCount(), 0u);
}

TEST_F(RemoteTest, ReplyBufferGrowsAndShrinks)
{
    // The buffer shrinks by the clock, so the test moves time itself and does not wait three
    // seconds.
    ClockGuard clock;
    auto c = Connect(server->Port());
    EXPECT_EQ(c->ReplyBufferCapacity(), 4096u);
    Variant big = c->SelectValue("select zeroblob(204700)");
    EXPECT_EQ(rtl::VarArrayBytes(big).size(), 204700u);
    // The room is a multiple of 4096: 204700 bytes and the few that surround them need 50 blocks,
    // which is 204800.
    EXPECT_EQ(c->ReplyBufferCapacity(), 204800u);
    c->SelectValue("select 1");
    // A small reply after 2999 ms still finds the large buffer; 2 ms more takes it past three
    // seconds and the next reply lets it shrink. The bound below leaves the exact new size open.
    clock.AdvanceMs(2999);
    c->SelectValue("select 1");
    EXPECT_EQ(c->ReplyBufferCapacity(), 204800u);
    clock.AdvanceMs(2);
    c->SelectValue("select 1");
    EXPECT_LT(c->ReplyBufferCapacity(), 131072u);
}

// ---- a raw socket speaking bad bytes ----

class RawClient {
public:
    explicit RawClient(std::uint16_t port) { EXPECT_EQ(nk::TcpConnect("127.0.0.1", port, 2000, fd), 0); }
    // From another loopback address (127.0.0.0/8 is all loopback).
    RawClient(std::uint16_t port, const std::string& from)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &a.sin_addr);
        // No port is set, so the system chooses one, and just the source address is fixed. That
        // address is what the server's share of handshakes per address is counted by.
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << from;
        ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        a.sin_port = htons(port);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << from;
    }
    ~RawClient()
    {
        if (fd >= 0) os::CloseSocket(fd);
    }
    // The result is dropped on purpose: a server that has already closed the link is a case under
    // test and shows when the answer is read.
    void Send(const std::string& bytes) { nk::SendAll(fd, bytes.data(), static_cast<std::int32_t>(bytes.size()), 2000); }
    // True when the server closed the link (after whatever it sent).
    bool ClosedByServer()
    {
        // Reads on and discards until the link breaks. A receive that succeeds without data means
        // five seconds of silence on an open link, and that counts as not closed.
        char b[256];
        for (;;) {
            std::int32_t n = sizeof b;
            int rc = nk::ReceiveSome(fd, b, n, 5000);
            if (rc != 0) return true;
            if (n == 0) return false;
        }
    }
    std::string Receive(std::int32_t n)
    {
        // Either all n bytes or an empty string, so callers test for emptiness and need not deal
        // with part of an answer.
        std::string s(static_cast<size_t>(n), '\0');
        return nk::ReceiveAll(fd, s.data(), n, 5000) == 0 ? s : std::string();
    }
    // The keyed handshake up to the server's session id answer (0 when the
    // link broke or the answer's tag failed).
    std::uint64_t Greet(const std::string& key, std::uint64_t id) { return SayHello() ? Prove(key, id) : 0; }
    // Step 1 of the handshake and the server's challenge.
    bool SayHello()
    {
        // The nonce and the challenge are kept in members because Prove needs both, and tests may
        // let time pass between the two steps.
        nonce = NewNonce();
        TSqClientHello h;
        h.ClientNonce = nonce;
        Send(EncodeClientHello(h));
        challenge = Receive(static_cast<std::int32_t>(kSqChallengeBytes));
        return !challenge.empty();
    }
    // Step 3 and the server's session id answer.
    std::uint64_t Prove(const std::string& key, std::uint64_t id)
    {
        // The first sixteen bytes of the challenge are the server's nonce; the rest is not checked
        // by this client. The seal starts counting from zero here, so a RawClient handles one
        // link.
        seal = TSqLinkSeal(SessionKey(key, nonce, challenge.substr(0, 16)), false);
        std::string idBytes(8, '\0');
        rtl::PutU64LE(idBytes.data(), id);
        // The id is the first sealed message, sequence 0. The URI, or the count of a resumption,
        // takes 1 and the first request frame 2, in step with the server's own counting.
        Send(ClientProof(key, challenge.substr(0, 16), nonce) + idBytes + seal.Seal(idBytes));
        std::string answer = ReceiveSealed(8);
        // Zero can mean a refusal or a broken link. A test that has to know looks at
        // seal.Received(), which grows when the answer's tag was right.
        return answer.size() == 8 ? rtl::GetU64LE(answer.data()) : 0;
    }
    // Step 5 of a new session; whether the server opened it.
    bool SendUri()
    {
        std::string uri = "tcp://x/front.db3";
        // The length is two bytes, low byte first. The high one is fixed at zero, which suits this
        // 17-byte URI and any other below 256.
        SendSealed(std::string(1, static_cast<char>(uri.size())) + std::string(1, '\0') + uri);
        return ReceiveSealed(1) == std::string(1, '\1');
    }
    // The keyed handshake and a new session on front.db3.
    bool Open(const std::string& key) { return Greet(key, 0) != 0 && SendUri(); }
    void SendSealed(const std::string& message) { Send(message + seal.Seal(message)); }
    // n bytes whose tag holds; empty otherwise.
    std::string ReceiveSealed(std::int32_t n)
    {
        // Message and tag are both read before the check, so a refused message leaves the stream
        // at the start of the next one.
        std::string message = Receive(n);
        std::string tag = Receive(static_cast<std::int32_t>(kSqTagBytes));
        return !message.empty() && seal.Check(message, tag) ? message : std::string();
    }
    // One request frame; the reply body, empty when the link broke.
    std::string Request(const std::string& body)
    {
        // The tag covers the length together with the body, in both directions, so a changed
        // length is found like any other change. The reply's length is used before it can be
        // checked, because it says where the tag begins.
        std::string frame(4, '\0');
        rtl::PutU32LE(frame.data(), static_cast<std::uint32_t>(body.size()));
        SendSealed(frame + body);
        std::string head = Receive(4);
        if (head.empty()) return {};
        std::string reply = Receive(static_cast<std::int32_t>(rtl::GetU32LE(head.data())));
        std::string tag = Receive(static_cast<std::int32_t>(kSqTagBytes));
        if (!seal.Check(head + reply, tag)) return {};
        return reply;
    }

    int fd = -1;
    // Has no key until Prove replaces it, so nothing can be checked with it before the handshake
    // has got that far.
    TSqLinkSeal seal;
    std::string nonce, challenge;
};

std::string Hello(std::uint32_t magic, std::uint32_t version)
{
    TSqClientHello h;
    h.Magic = magic;
    h.Version = version;
    // Fixed and of the right size: these hellos are to be judged by their magic and version.
    h.ClientNonce = std::string(16, 'n');
    return EncodeClientHello(h);
}

TEST_F(RemoteTest, BadHandshakesAreClosedWithoutAWord)
{
    auto witness = Connect(server->Port());
    // Stays open until the test ends, which makes every later step also a proof that one silent
    // peer does not block the others.
    RawClient silent(server->Port());  // says nothing: must not hold up anyone
    struct Row {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {
        {"bad magic", Hello(0x12345678, kSqProtocolVersion)},
        {"unkeyed version", Hello(kSqMagic, kSqUnkeyedVersion)},
        {"keyed version without sealed messages", Hello(kSqMagic, kSqUnsealedVersion)},
        {"future version", Hello(kSqMagic, kSqProtocolVersion + 1)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RawClient raw(server->Port());
        raw.Send(row.bytes);
        // Not even an error byte is sent. The witness is asked after each row to show that the bad
        // link had no effect on a good one.
        EXPECT_EQ(raw.Receive(1), "");
        EXPECT_EQ(Show(witness->SelectValue("select 1")), "1");
    }
    {
        SCOPED_TRACE("wrong client proof");
        RawClient raw(server->Port());
        // The hello is in order, so the server answers with its challenge; the refusal comes at
        // the proof.
        EXPECT_FALSE(raw.Open("another-station-key-000"));
    }
    {
        SCOPED_TRACE("truncated hello, then close");
        RawClient raw(server->Port());
        // Three of the 24 bytes, after which the destructor closes the socket at the end of the
        // block.
        raw.Send(std::string("\x44\xB5\xE1", 3));
    }
    {
        SCOPED_TRACE("resumption of an unknown session");
        RawClient raw(server->Port());
        EXPECT_EQ(raw.Greet(kKey, 0x7F7F7F7F7F7F7F7Full), 0u);
        // One message with a valid tag was received, so the zero from Greet is the server's own
        // answer and not the sign of a broken link.
        EXPECT_EQ(raw.seal.Received(), 1u) << "the server's sealed answer was 0";
        EXPECT_TRUE(raw.ClosedByServer());
    }
    {
        SCOPED_TRACE("session id under a wrong tag");
        RawClient raw(server->Port());
        TSqClientHello h;
        h.ClientNonce = NewNonce();
        raw.Send(EncodeClientHello(h));
        std::string challenge = raw.Receive(static_cast<std::int32_t>(kSqChallengeBytes));
        // The proof is right and the session id is followed by a tag of zeros. Knowing the key at
        // the proof must not be enough to have the id accepted.
        raw.Send(ClientProof(kKey, challenge.substr(0, 16), h.ClientNonce) + std::string(8, '\0') +
                 std::string(kSqTagBytes, '\0'));
        EXPECT_EQ(raw.Receive(1), "");
    }
    // A second client opens while the silent one still holds its handshake.
    auto another = Connect(server->Port());
    EXPECT_EQ(Show(another->SelectValue("select 2")), "2");
    // The witness and the client opened last; none of the failed handshakes became a session.
    EXPECT_EQ(server->SessionCount(), 2u);
}

// The loopback address the i-th of many peers comes from, each address
// used by no more peers than it may hold handshakes.
std::string FloodAddress(std::size_t i)
{
    return "127.0.1." + std::to_string(1 + i / kSqMaxHandshakesPerAddress);
}

TEST_F(RemoteTest, SilentConnectionsCannotExhaustTheServer)
{
    ClockGuard clock;
    // Silent peers hold their handshakes for the whole test.
    TSqServerSettings settings = server->Settings();
    // Longer than the fake clock is moved in this test, so a closed handshake was evicted and did
    // not simply time out.
    settings.HandshakeTimeoutMs = 120000;
    server->Stop();
    server = std::make_unique<TSqliteServer>(settings);
    auto witness = Connect(server->Port());
    constexpr std::size_t kOver = 16;
    std::vector<std::unique_ptr<RawClient>> silent;
    // Peers are spread over many loopback addresses because a single one may not fill all slots.
    for (std::size_t i = 0; i < kSqMaxPendingHandshakes; ++i)
        silent.push_back(std::make_unique<RawClient>(server->Port(), FloodAddress(i)));
    // Each unfinished handshake occupies a thread, and the one extra belongs to the witness's
    // session.
    ASSERT_TRUE(Eventually([&] { return server->ThreadCount() == kSqMaxPendingHandshakes + 1; }));
    // Past their grace time the slots go to newer connections.
    clock.AdvanceMs(kSqHandshakeGraceMs);
    // With every slot taken and the holders past their grace time, each further connection must
    // push out exactly one, sixteen in all.
    for (std::size_t i = kSqMaxPendingHandshakes; i < kSqMaxPendingHandshakes + kOver; ++i)
        silent.push_back(std::make_unique<RawClient>(server->Port(), FloodAddress(i)));
    ASSERT_TRUE(Eventually([&] { return server->HandshakesEvicted() == kOver; }));
    // The evicted threads have to end too; otherwise the total would stay sixteen higher.
    ASSERT_TRUE(Eventually([&] { return server->ThreadCount() == kSqMaxPendingHandshakes + 1; }));
    // Eviction goes by age: the first sixteen connected are the ones closed.
    for (std::size_t i = 0; i < kOver; ++i) {
        SCOPED_TRACE("the oldest silent handshakes gave their slots up: " + std::to_string(i));
        EXPECT_TRUE(silent[i]->ClosedByServer());
    }
    {
        SCOPED_TRACE("the newest silent handshake still holds its slot");
        // The newest peer still gets a challenge for its hello, so it was not the newcomers that
        // were turned away.
        silent.back()->Send(Hello(kSqMagic, kSqProtocolVersion));
        EXPECT_EQ(silent.back()->Receive(static_cast<std::int32_t>(kSqChallengeBytes)).size(), kSqChallengeBytes);
    }
    EXPECT_EQ(Show(witness->SelectValue("select 1")), "1");
    // While every slot is taken, a good client gets in every time.
    std::vector<std::unique_ptr<TSqRemoteConnection>> good;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("good client " + std::to_string(k));
        std::string error = Error([&] { good.push_back(Connect(server->Port())); });
        ASSERT_EQ(error, "no error");
        EXPECT_EQ(Show(good.back()->SelectValue("select " + std::to_string(k))), std::to_string(k));
    }
    // The bound is the slots, the witness and one thread for each good client. The flood does not
    // add to it.
    EXPECT_LE(server->ThreadCount(), kSqMaxPendingHandshakes + 1 + good.size());
}

// Counts the log lines that hold a text while it lives, at the level of
// full logs.
class LogLineCounter {
public:
    explicit LogLineCounter(std::string text) : text_(std::move(text))
    {
        level_ = core::GetLogLevel();
        core::SetLogLevel(core::kLogLevelFullLog);
        // The hook captures this object, so the server threads that may log have to be stopped
        // before it goes. The count is atomic because lines can come from several of them.
        previous_ = core::SetOnLogLine([this](const std::string& line) {
            if (line.find(text_) != std::string::npos) ++count_;
        });
    }
    ~LogLineCounter()
    {
        // The previous hook goes back first, then the level.
        core::SetOnLogLine(previous_);
        core::SetLogLevel(level_);
    }
    std::size_t Count() const { return count_; }

private:
    std::string text_;
    int level_ = 0;
    core::LogLineHook previous_;
    std::atomic<std::size_t> count_{0};
};

TEST_F(RemoteTest, OneAddressGivesItsOldestHandshakeUpToANewOne)
{
    ClockGuard clock;
    TSqServerSettings settings = server->Settings();
    settings.HandshakeTimeoutMs = 120000;
    server->Stop();
    server = std::make_unique<TSqliteServer>(settings);
    std::vector<std::unique_ptr<RawClient>> silent;
    // Fills the share of one address, while most slots of the server stay free; evictions here are
    // due to the address alone.
    for (std::size_t i = 0; i < kSqMaxHandshakesPerAddress; ++i)
        silent.push_back(std::make_unique<RawClient>(server->Port(), "127.0.0.2"));
    ASSERT_TRUE(Eventually([&] { return server->ThreadCount() == kSqMaxHandshakesPerAddress; }));
    struct Row {
        const char* name;
        std::int64_t ageMs;        // the silent ones' age when the new one comes
        bool oneMoreSilent;        // the address is full again first
        std::size_t evictedAfter;  // handshakes evicted so far
    };
    // The rows build on one another and the count is a running total. At first one more gets in
    // over the share and nobody is evicted; past the grace time the oldest goes, count 1; that
    // leaves a free place, so the third row evicts nobody; once a silent peer has filled it, the
    // next goes, count 2.
    const Row rows[] = {
        {"a new one while the others are in their grace time gets in beside them", 0, false, 0},
        {"a new one once they are past it takes the oldest one's slot", kSqHandshakeGraceMs, false, 1},
        {"below the address's share nothing is evicted", 0, false, 1},
        {"with the address full again the next one takes the next oldest's", 0, true, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clock.AdvanceMs(row.ageMs);
        if (row.oneMoreSilent) {
            // Says hello and stops there: accepted, and unproved, before
            // the new one comes.
            silent.push_back(std::make_unique<RawClient>(server->Port(), "127.0.0.2"));
            // Waiting for the challenge makes sure that the server has taken this peer in before
            // the next connects; otherwise the two could be counted in either order.
            ASSERT_TRUE(silent.back()->SayHello());
        }
        // Completes its handshake and leaves at the end of the round, so it does not take up a
        // place in the address's share for the next row.
        RawClient extra(server->Port(), "127.0.0.2");
        EXPECT_TRUE(extra.Open(kKey));
        EXPECT_EQ(server->HandshakesEvicted(), row.evictedAfter);
    }
    // The two evictions hit the two oldest, in the order they came.
    EXPECT_TRUE(silent[0]->ClosedByServer());
    EXPECT_TRUE(silent[1]->ClosedByServer());
    {
        SCOPED_TRACE("another address is served");
        RawClient other(server->Port(), "127.0.0.3");
        EXPECT_TRUE(other.Open(kKey));
    }
    auto good = Connect(server->Port());
    EXPECT_EQ(Show(good->SelectValue("select 5")), "5");
}

// Good clients on one computer (one address) beside peers that hold their
// handshakes unfinished: not one good client may be turned away, and the
// evictions do not fill the log.
TEST_F(RemoteTest, IdleSocketsFromTheSameAddressKeepNoGoodClientOut)
{
    ClockGuard clock;
    LogLineCounter evictionLines("Too many handshakes");
    TSqServerSettings settings = server->Settings();
    settings.HandshakeTimeoutMs = 120000;
    server->Stop();
    server = std::make_unique<TSqliteServer>(settings);
    std::vector<std::unique_ptr<RawClient>> idle;
    // These come from the same loopback address as the good clients, so the share per address
    // applies to both together.
    for (std::size_t i = 0; i < kSqMaxHandshakesPerAddress; ++i)
        idle.push_back(std::make_unique<RawClient>(server->Port()));
    ASSERT_TRUE(Eventually([&] { return server->ThreadCount() == kSqMaxHandshakesPerAddress; }));
    struct Row {
        const char* name;
        std::int64_t ageMs;  // the idle sockets' age when the probes begin
        int probes;
    };
    // The clock moves between the rows, and the idle sockets from the first row are then past
    // their grace time as well.
    const Row rows[] = {
        {"idle sockets in their grace time", 0, 10},
        {"idle sockets past it", kSqHandshakeGraceMs, 10},
    };
    int refused = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clock.AdvanceMs(row.ageMs);
        for (int k = 0; k < row.probes; ++k) {
            // The flood goes on between the probes.
            idle.push_back(std::make_unique<RawClient>(server->Port()));
            const std::string error = Error([&] {
                auto c = Connect(server->Port());
                // A wrong answer is turned into an exception so that Error reports it like a
                // failed connection.
                if (Show(c->SelectValue("select " + std::to_string(k))) != std::to_string(k))
                    throw std::runtime_error("bad reply");
            });
            if (error != "no error") {
                ++refused;
                ADD_FAILURE() << "probe " << k << ": " << error;
            }
        }
    }
    EXPECT_EQ(refused, 0);
    // The exact number depends on how far threads have got, so a lower bound is tested: one
    // eviction for each of the ten probes of the second row.
    EXPECT_GE(server->HandshakesEvicted(), 10u);
    EXPECT_TRUE(idle.front()->ClosedByServer());
    // No server thread may log into the counter once it is gone.
    server->Stop();
    EXPECT_EQ(evictionLines.Count(), 1u) << "one line for the run, not one per connection";
}

// Runs f(k) on n threads that start together; the errors, "" for each
// that went well.
std::vector<std::string> AllAtOnce(int n, const std::function<void(int)>& f)
{
    // Sized in advance, so each thread writes its own element and no lock is needed.
    std::vector<std::string> errors(static_cast<std::size_t>(n));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < n; ++k)
        threads.emplace_back([&, k] {
            // Threads count themselves in and spin until the last has arrived, so that their calls
            // of f begin as close together as possible.
            ++ready;
            while (ready < n) std::this_thread::yield();
            const std::string e = Error([&] { f(k); });
            if (e != "no error") errors[static_cast<std::size_t>(k)] = e;
        });
    for (auto& t : threads) t.join();
    return errors;
}

int Failures(const std::vector<std::string>& errors)
{
    // Reports each failed client with its number and error, and returns how many there were.
    int n = 0;
    for (std::size_t k = 0; k < errors.size(); ++k)
        if (!errors[k].empty()) {
            ++n;
            ADD_FAILURE() << "client " << k << ": " << errors[k];
        }
    return n;
}

TEST_F(RemoteTest, BurstOfGoodClientsFromOneAddressAllGetIn)
{
    auto setup = Connect(server->Port());
    setup->ExecDDL("create table t(client)");
    // The clients come at once from one address and none holds back, so many handshakes are
    // unfinished at the same moment. All belong to clients that will finish them and none may be
    // evicted on the way.
    constexpr int kClients = 32;
    const auto errors = AllAtOnce(kClients, [&](int k) {
        auto c = Connect(server->Port());
        c->ExecSQLParams("insert into t values (?)", VariantArray{Variant(k)}, nullptr);
    });
    EXPECT_EQ(Failures(errors), 0);
    EXPECT_EQ(Show(setup->SelectValue("select count(distinct client) from t")), std::to_string(kClients));
}

TEST_F(RemoteTest, ChurnWithAKilledClientRefusesNoGoodClient)
{
    auto setup = Connect(server->Port());
    setup->ExecDDL("create table t(client, round)");
    std::atomic<bool> done{false};
    // A client killed again and again in the middle of its opening: it
    // leaves up to eight unfinished handshakes behind at any time, the last
    // of them reset rather than closed.
    std::thread killed([&] {
        std::vector<std::unique_ptr<RawClient>> ring;
        // Ends when the good clients are done and after 400 rounds at the latest, so the thread
        // cannot outlive the test by much.
        for (int i = 0; i < 400 && !done; ++i) {
            auto raw = std::make_unique<RawClient>(server->Port());
            // Ten of the hello's 24 bytes, so the server is left waiting for the rest.
            raw->Send(Hello(kSqMagic, kSqProtocolVersion).substr(0, 10));
            ring.push_back(std::move(raw));
            if (ring.size() > kSqMaxHandshakesPerAddress) {
                // Lingering with a time of zero makes the close send a reset, as happens when a
                // connection is torn down hard. The option must be set before erase destroys the
                // client and closes its socket.
                linger abort{1, 0};
                ::setsockopt(ring.front()->fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                ring.erase(ring.begin());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    constexpr int kClients = 4;
    constexpr int kRounds = 8;
    const auto errors = AllAtOnce(kClients, [&](int k) {
        for (int r = 0; r < kRounds; ++r) {
            auto c = Connect(server->Port());
            c->ExecSQLParams("insert into t values (?, ?)", VariantArray{Variant(k), Variant(r)}, nullptr);
            c->Close();
        }
    });
    // Set after the good clients have finished, so the churn lasts for the whole of their work.
    done = true;
    killed.join();
    EXPECT_EQ(Failures(errors), 0);
    EXPECT_EQ(Show(setup->SelectValue("select count(*) from t")), std::to_string(kClients * kRounds));
}

TEST_F(RemoteTest, HandshakeHasOneDeadlineForAllItsSteps)
{
    ClockGuard clock;
    TSqServerSettings settings = server->Settings();
    settings.HandshakeTimeoutMs = 10000;
    server->Stop();
    server = std::make_unique<TSqliteServer>(settings);
    struct Row {
        const char* name;
        std::int64_t beforeProofMs;
        std::int64_t beforeUriMs;
        bool opened;
    };
    // The limit is 10000 ms from the start. 4000 + 4000 stays within it. 6000 is in time for the
    // proof, but 12000 is too late for the URI, which a limit renewed at each step would let
    // through. 10001 is too late already at the proof.
    const Row rows[] = {
        {"every step in time", 4000, 4000, true},
        {"each step in time, the whole too late", 6000, 6000, false},
        {"proof too late", 10001, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RawClient raw(server->Port());
        // Every row opens a link of its own, whose deadline counts from the clock's value at that
        // moment, so the time earlier rows used does not matter.
        ASSERT_TRUE(raw.SayHello());
        clock.AdvanceMs(row.beforeProofMs);
        // Zero means that the link had ended by the time of the proof, which is right only for a
        // row that is not to open.
        if (raw.Prove(kKey, 0) == 0) {
            EXPECT_FALSE(row.opened);
            continue;
        }
        clock.AdvanceMs(row.beforeUriMs);
        EXPECT_EQ(raw.SendUri(), row.opened);
    }
}

// A sealed request frame executing sql, whole as it goes on the wire
// (the tag after it).
std::string SealedSqlFrame(RawClient& raw, const std::string& sql)
{
    core::TByteSlice w = core::TByteWriter::NewSlice();
    BeginRequest(w, kSqReqExecSql);
    WriteExecSqlRequest(w, kPackFirstRowOnly, sql, {}, nullptr);
    FinishFrame(w);
    std::string frame(reinterpret_cast<const char*>(w.bytes.data()), static_cast<size_t>(w.len));
    // Sealing uses up the link's next sequence number, so the frame must be sent, and sent before
    // any other sealed later.
    return frame + raw.seal.Seal(frame);
}

// select length('xxx…') of about n bytes.
std::string LongSql(std::size_t n) { return "select length('" + std::string(n, 'x') + "')"; }

TEST_F(RemoteTest, FrameStoppedInTheMiddleEndsTheLink)
{
    ClockGuard clock;
    RawClient raw(server->Port());
    ASSERT_TRUE(raw.Open(kKey));
    const std::string frame = SealedSqlFrame(raw, LongSql(600000));
    raw.Send(frame.substr(0, frame.size() / 2));
    // The length announces the whole body, and that is what the server counts as in use, although
    // half of the frame has arrived.
    const std::size_t body = frame.size() - 4 - kSqTagBytes;
    ASSERT_TRUE(Eventually([&] { return server->FrameBytesInUse() == body; }));
    // The frame time-out counts from what has come so far; no more bytes follow, so the server
    // gives the link up.
    clock.AdvanceMs(server->Settings().FrameTimeoutMs);
    EXPECT_TRUE(raw.ClosedByServer());
    // The link is gone but the session waits for a resumption, so it counts as disconnected. The
    // memory of the unfinished frame must not wait with it.
    EXPECT_TRUE(Eventually([&] { return server->DisconnectedCount() == 1; }));
    EXPECT_EQ(server->FrameBytesInUse(), 0u);
    EXPECT_TRUE(Eventually([&] { return server->SessionBufferBytes() < kSqSmallFrameBytes; }));
}

TEST_F(RemoteTest, SessionBuffersShrinkAfterALargeRequest)
{
    auto c = Connect(server->Port());
    struct Row {
        const char* name;
        std::string sql;
        std::string result;
        std::size_t atLeast;  // room kept after the request
        std::size_t below;
    };
    // A large request leaves no large buffer behind. A large reply does, because the client may
    // yet ask for it again, and it goes with the next request, which shows that the reply arrived.
    const Row rows[] = {
        {"large request, small reply", LongSql(600000), "600000", 0, kSqSmallFrameBytes},
        {"large reply is kept for a resumption", "select length(zeroblob(1)), zeroblob(700000)", "", 700000,
         700000 + kSqSmallFrameBytes},
        {"a small request after it", "select 2", "2", 0, kSqSmallFrameBytes},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Variant v = c->SelectValue(row.sql);
        // Empty for the row that selects a blob along with its length; there only the buffer sizes
        // are of interest.
        if (!row.result.empty()) {
            EXPECT_EQ(Show(v), row.result);
        }
        EXPECT_GE(server->SessionBufferBytes(), row.atLeast);
        EXPECT_LT(server->SessionBufferBytes(), row.below);
    }
    EXPECT_EQ(server->FrameBytesInUse(), 0u);
}

TEST_F(RemoteTest, FrameMemoryBudgetRefusesLargeFramesWithAClearError)
{
    TSqServerSettings settings = server->Settings();
    // 786432 bytes: the first body of over 600000 fits, a second of 500025 beside it does not.
    settings.FrameMemoryBudgetBytes = 768u << 10;  // one large frame, not two
    server->Stop();
    server = std::make_unique<TSqliteServer>(settings);
    RawClient slow(server->Port());
    ASSERT_TRUE(slow.Open(kKey));
    const std::string frame = SealedSqlFrame(slow, LongSql(600000));
    const std::size_t half = frame.size() / 2;
    // Half a frame is enough to claim the memory for all of it, and the claim lasts until the rest
    // has come and been handled.
    slow.Send(frame.substr(0, half));
    ASSERT_TRUE(Eventually([&] { return server->FrameBytesInUse() > 600000; }));

    auto c = Connect(server->Port());
    // Body: code, flags, SQL length (3 bytes) and 500017 bytes of SQL, the
    // zero byte, an empty parameter block (2 bytes).
    EXPECT_EQ(Error([&] { c->SelectValue(LongSql(500000)); }),
              "ESqliteError 7 Сервер БД занят: запрос в 500025 байт сейчас не помещается в его память, повторите его позже");
    // The link stays, small requests go on.
    EXPECT_EQ(Show(c->SelectValue("select 1")), "1");
    // The refusal is a reply like any other. The server has to pass over the refused body to find
    // the next frame, and the small request above shows that it did.
    EXPECT_EQ(server->DisconnectedCount(), 0u);

    // The frame that holds the memory must still be served in full after the other was refused.
    slow.Send(frame.substr(half));
    std::string head = slow.Receive(4);
    ASSERT_EQ(head.size(), 4u);
    std::string reply = slow.Receive(static_cast<std::int32_t>(rtl::GetU32LE(head.data())));
    ASSERT_TRUE(slow.seal.Check(head + reply, slow.Receive(static_cast<std::int32_t>(kSqTagBytes))));
    EXPECT_EQ(static_cast<std::uint8_t>(reply[0]), kSqStatusOk);
    EXPECT_TRUE(Eventually([&] { return server->FrameBytesInUse() == 0; }));
    // The request refused before now fits, so the budget was given back completely.
    EXPECT_EQ(Show(c->SelectValue(LongSql(500000))), "500000");
}

TEST_F(RemoteTest, QuietResumptionDoesNotHoldTheSession)
{
    TSqServerSettings settings = server->Settings();
    // Short and in real time, as no fake clock is used here: the quiet link's handshake runs out
    // by itself.
    settings.HandshakeTimeoutMs = 300;
    server->Stop();
    server = std::make_unique<TSqliteServer>(settings);
    auto greet = [&](RawClient& raw, std::uint64_t id) { return raw.Greet(kKey, id); };
    std::uint64_t id = 0;
    {
        // Leaves the block with the session opened and its link closed, which gives a session to
        // resume.
        RawClient first(server->Port());
        id = greet(first, 0);
        ASSERT_NE(id, 0u);
        std::string uri = "tcp://x/front.db3";
        first.SendSealed(std::string(1, static_cast<char>(uri.size())) + std::string(1, '\0') + uri);
        ASSERT_EQ(first.ReceiveSealed(1), std::string(1, '\1'));
    }
    ASSERT_TRUE(Eventually([&] { return server->DisconnectedCount() == 1; }));
    RawClient quiet(server->Port());  // proves the key, asks for the session, then says nothing
    // The server has answered with the id but waits for the next step. Until that comes, the
    // session must stay free for another link.
    ASSERT_EQ(greet(quiet, id), id);
    RawClient second(server->Port());
    ASSERT_EQ(greet(second, id), id);
    // Eight zero bytes: no request has been made on this session. The server answers the
    // resumption with its own count, which has to be the same.
    std::string count(8, '\0');
    second.SendSealed(count);
    EXPECT_EQ(second.ReceiveSealed(8), count);
    // The body is the hello code alone; its answer shows that the second link really carries the
    // session.
    std::string reply = second.Request(std::string("\x01", 1));
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(static_cast<std::uint8_t>(reply[0]), kSqStatusOk);
}

TEST_F(RemoteTest, BadFramesGetErrorsOrEndTheLink)
{
    auto witness = Connect(server->Port());
    RawClient raw(server->Port());
    ASSERT_TRUE(raw.Open(kKey));
    struct Row {
        const char* name;
        std::string body;
        std::uint8_t status;
    };
    // All rows use one link, so a row that broke it would make the next fail. Bodies that cannot
    // be decoded or carried out get status kSqStatusError; in the third, 0A is handle 5, which was
    // never given out.
    const Row rows[] = {
        {"hello", std::string("\x01", 1), kSqStatusOk},
        {"unknown code", std::string("\x63", 1), kSqStatusError},
        {"unknown statement handle", std::string("\x07\x00\x0A\x00\x00", 5), kSqStatusError},
        {"free of an unknown handle", std::string("\x0B\x01\x0A", 3), kSqStatusError},
        {"truncated arguments", std::string("\x06\x00\x05x", 4), kSqStatusError},
        {"empty body", std::string(), kSqStatusError},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string reply = raw.Request(row.body);
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(static_cast<std::uint8_t>(reply[0]), row.status);
        EXPECT_EQ(Show(witness->SelectValue("select 1")), "1");
    }
    {
        SCOPED_TRACE("oversized frame breaks the link");
        // The length alone decides. No tag follows, and the server closes without waiting for one.
        raw.Send(std::string("\x00\x00\x20\x00\x01", 5));  // 2 MiB, above the 1 MiB limit
        EXPECT_TRUE(raw.ClosedByServer());
    }
    {
        SCOPED_TRACE("truncated frame, then close");
        RawClient cut(server->Port());
        ASSERT_TRUE(cut.Open(kKey));
        // Announces ten body bytes and sends two, then the destructor closes the link.
        cut.Send(std::string("\x0A\x00\x00\x00\x01\x02", 6));
    }
    EXPECT_EQ(Show(witness->SelectValue("select 3")), "3");
}


// The server takes what has arrived of a frame and waits only for the rest:
// a frame that comes apart anywhere, in its length, after its body or in
// its tag, is served alike, and a tag changed behind the cut still fails.
TEST_F(RemoteTest, FramesComingApartAreServedAlike)
{
    RawClient raw(server->Port());
    ASSERT_TRUE(raw.Open(kKey));
    const std::string frame("\x01\x00\x00\x00\x01", 5);  // hello
    // The sealed frame has 4 + 1 + 32 = 37 bytes. The cuts fall inside the length, behind it,
    // behind the body, inside the tag and before the last byte.
    for (std::size_t cut : {std::size_t{2}, std::size_t{4}, std::size_t{5}, std::size_t{20}, std::size_t{36}}) {
        SCOPED_TRACE("cut after byte " + std::to_string(cut));
        // Sealed anew in each round, because a frame sent a second time would fail on its sequence
        // number.
        const std::string sealed = frame + raw.seal.Seal(frame);
        raw.Send(sealed.substr(0, cut));
        raw.Send(sealed.substr(cut));
        const std::string head = raw.Receive(4);
        ASSERT_EQ(head.size(), 4u);
        const std::string reply = raw.Receive(static_cast<std::int32_t>(rtl::GetU32LE(head.data())));
        const std::string tag = raw.Receive(static_cast<std::int32_t>(kSqTagBytes));
        ASSERT_TRUE(raw.seal.Check(head + reply, tag));
        EXPECT_EQ(static_cast<std::uint8_t>(reply.at(0)), kSqStatusOk);
    }
    std::string sealed = frame + raw.seal.Seal(frame);
    // The changed byte is the last one and arrives with the second part, so a check made over the
    // first part alone would miss it.
    sealed.back() ^= 1;
    raw.Send(sealed.substr(0, 20));
    raw.Send(sealed.substr(20));
    EXPECT_TRUE(raw.ClosedByServer()) << "a changed tag ends the link";
}

// ---- killed clients and the write lock ----

// The body of a request as the client writes it (without the length).
std::string RequestBody(const std::function<void(core::TByteSlice&)>& write, std::uint32_t code)
{
    core::TByteSlice w = core::TByteWriter::NewSlice();
    BeginRequest(w, code);
    write(w);
    // Leaves out the four bytes kept for the length. Request and the test below put the length in
    // themselves.
    return std::string(reinterpret_cast<const char*>(w.bytes.data()) + 4, static_cast<size_t>(w.len - 4));
}

std::string BeginImmediateBody()
{
    return RequestBody([](core::TByteSlice& w) { WriteTransactionRequest(w, kTxBeginImmediate, true); },
                       kSqReqTransaction);
}

std::string InsertBody(int value)
{
    return RequestBody(
        [&](core::TByteSlice& w) {
            WriteExecSqlRequest(w, kPackExecOnly, "insert into t values (" + std::to_string(value) + ")", {}, nullptr);
        },
        kSqReqExecSql);
}

TEST_F(RemoteTest, DeadClientsNeverTakeTheWriteLock)
{
    auto holder = Connect(server->Port());
    holder->ExecDDL("create table t(a)");
    // Holds the write lock from here until the commit, so the requests of the clients below have
    // to wait.
    holder->Transaction(kTxBeginImmediate, true);
    holder->ExecSQL("insert into t values (1)");
    struct Row {
        const char* name;
        std::vector<std::string> answered;  // requests the client saw answered
        std::string last;                   // the request it died waiting for
    };
    // Four ways to wait for the lock: on beginning, on the first write of a deferred transaction,
    // on a single insert, and after the client has set a long busy time-out that must not keep its
    // session waiting once it is gone.
    const Row rows[] = {
        {"waiting to begin an immediate transaction", {}, BeginImmediateBody()},
        {"waiting to insert in a deferred transaction",
         {RequestBody([](core::TByteSlice& w) { WriteTransactionRequest(w, kTxBeginDeferred, true); }, kSqReqTransaction)},
         InsertBody(100)},
        {"waiting to insert on its own", {}, InsertBody(200)},
        {"waiting to begin after setting its own busy time-out",
         {RequestBody([](core::TByteSlice& w) { WriteExecSqlRequest(w, kPackExecOnly, "pragma busy_timeout = 20000", {}, nullptr); },
                      kSqReqExecSql)},
         BeginImmediateBody()},
    };
    // A few killed clients of each kind queue behind the holder.
    constexpr int kEach = 3;
    std::size_t dead = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (int k = 0; k < kEach; ++k) {
            RawClient raw(server->Port());
            ASSERT_TRUE(raw.Open(kKey));
            // Waits for the answers to these, so that the session is in the intended state before
            // the last request goes out.
            for (const auto& body : row.answered) ASSERT_FALSE(raw.Request(body).empty());
            std::string frame(4, '\0');
            rtl::PutU32LE(frame.data(), static_cast<std::uint32_t>(row.last.size()));
            // Sent without reading a reply. The client is destroyed at the end of the round, which
            // closes its socket while the request waits for the lock.
            raw.SendSealed(frame + row.last);
            ++dead;
        }
    }
    // Their sessions stop waiting for the lock as soon as their clients are
    // gone, long before the holder is done.
    EXPECT_TRUE(Eventually([&] { return server->DisconnectedCount() == dead; }));
    // The lock becomes free here. Any dead request still waiting for it would take it now, and its
    // value would show in the table.
    holder->Transaction(kTxCommit, true);

    {
        SCOPED_TRACE("a killed client whose request took the free lock and went on after it was gone");
        RawClient raw(server->Port());
        ASSERT_TRUE(raw.Open(kKey));
        const std::string body = RequestBody(
            [](core::TByteSlice& w) {
                // The lock is free by now, so this transaction does get it. The long counting
                // behind the insert keeps the request running until after the client has left, and
                // no commit follows.
                WriteExecSqlRequest(w, kPackExecOnly,
                                    "begin immediate; insert into t values (300); with recursive n(x) as "
                                    "(select 1 union all select x + 1 from n limit 300000) select count(*) from n",
                                    {}, nullptr);
            },
            kSqReqExecSql);
        std::string frame(4, '\0');
        rtl::PutU32LE(frame.data(), static_cast<std::uint32_t>(body.size()));
        raw.SendSealed(frame + body);
        // Gone while the counting still runs.
        ::shutdown(raw.fd, SHUT_RDWR);
        ++dead;
    }
    // Twelve clients from the table and the one above, thirteen in all.
    EXPECT_TRUE(Eventually([&] { return server->DisconnectedCount() == dead; }));

    // A fresh writer that waits at most one second (less than a dead
    // session would keep the lock before it is abandoned) gets in.
    auto fresh = Connect(server->Port(), "?busy_timeout_ms=1000");
    EXPECT_EQ(Error([&] { fresh->ExecSQL("insert into t values (2)"); }), "no error");
    // The holder's 1 and the new writer's 2; the values 100, 200 and 300 of the dead clients are
    // absent.
    EXPECT_EQ(Show(fresh->SelectValue("select group_concat(a) from (select a from t order by a)")), "1,2");
    // The dead sessions still wait for a resumption, so they are counted along with the holder and
    // the fresh client: 13 + 2.
    EXPECT_EQ(server->SessionCount(), dead + 2);
}

}  // namespace
}  // namespace data
