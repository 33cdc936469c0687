/*
 * Tests the exchange of orders, supplies, remainders and limits between the depot and the office
 * against a test database. One group applies a received order queue to local orders and checks
 * both the reply queue and the stored rows. The next sends serialized packages through
 * TDepotExchange and checks acknowledgement and rollback, and the last runs the same exchange over
 * a socket session. The fixtures build on each other: Local and Receive set up the two sides of an
 * order, and Package wraps the received side into the office's text.
 */
#include "station/depot/depot_exchange.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/channels/modem_connection.h"
#include "core/channels/tcp_channel.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/tests/test_office.h"
#include "core/streams/text_serialization.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/stream.h"
#include "station/depot/fws_rules.h"
#include "station/depot/tests/depot_fixture.h"

namespace depot {
namespace {

using rtl::Variant;
using testing::DepotTest;

// Inside the fixtures the name Text finds the member that takes a query, so Package has to call
// this one as depot::Text.
std::string Text(const rtl::TObject& object)
{
    rtl::TMemoryStream out;
    core::SerializeObject(object, out);
    return out.Data();
}

std::unique_ptr<rtl::TObject> Read(const std::string& text)
{
    rtl::TMemoryStream in(text);
    return core::DeserializeObject(in);
}

// make_unique runs only the constructor, so AfterConstruction is called here by hand before the
// object is used.
template <class T>
std::unique_ptr<T> Made()
{
    auto object = std::make_unique<T>();
    object->AfterConstruction();
    return object;
}

class FwsQueueTest : public DepotTest {
protected:
    // Stores a local order with one detail and no waybill. Sent is set by a separate update after
    // the order is stored.
    void Local(std::int32_t id, std::uint8_t status, rtl::Variant expire = rtl::Variant::Null(), bool sent = false)
    {
        auto order = Order(id, status, {{1, 1, 1000}});
        order->ExpireDate = expire;
        Store(*order);
        if (sent) Exec("UPDATE FuelWholesales SET Sent = TRUE WHERE ID = " + std::to_string(id));
    }
    // A full order differs from the local one in two ways the tests look for: it has two details,
    // and its waybill says "из офиса". Otherwise only a head with id and status is queued. The
    // release hands ownership over to the queue as a plain TObject.
    static void Receive(TFwsQueue& queue, std::int32_t id, std::uint8_t status, bool full = true)
    {
        if (full) {
            auto order = Order(id, status, {{1, 1, 2000}, {2, 2, 500}});
            order->Waybill = Variant(std::string("из офиса"));
            queue.Add(std::unique_ptr<rtl::TObject>(order.release()));
        } else {
            queue.Add(std::unique_ptr<rtl::TObject>(TFwsHeadRec::Make(id, status, "{h}").release()));
        }
    }
    // What the reply queue holds of id: its status, -1 when absent.
    static int InQueue(const TFwsQueue& q, std::int32_t id)
    {
        const TFwsIdAndStatus* item = q.FindByID(id);
        return item ? item->Status() : -1;
    }
};

// Each order ID is one case of local state against received state; 9 and 10 exist only in the
// office's queue, while 5, 6, 7, 8 and 12 exist only here. The table below gives the expected
// status in the reply and in the database, -1 meaning absent.
TEST_F(FwsQueueTest, TheOfficesQueueMeetsTheLocalOrders)
{
    Local(1, fsSentToPSD);
    Local(2, fsRejected);                       // not yet acknowledged
    Local(3, fsRejected, Variant::Null(), true);  // acknowledged
    Local(4, fsSentToPSD);
    // The fixture's day is 19 December 2026: an order that expires on the 18th is over, and one
    // that expires on the 19th still stands.
    Local(5, fsSentToPSD, Day(2026, 12, 18));
    Local(6, fsSentToPSD, Day(2026, 12, 19));
    Local(7, fsRejected, Variant::Null(), true);
    Local(8, fsComplete);
    Local(11, fsFilling);
    Local(12, fsDraft);
    auto received = Made<TFwsQueue>();
    Receive(*received, 1, fsSentToPSD);
    Receive(*received, 2, fsQueuedToSend);
    Receive(*received, 3, fsSending);
    Receive(*received, 4, fsQueuedToWithdraw, false);
    Receive(*received, 9, fsQueuedToSend);
    Receive(*received, 10, fsSendingWithdrawRequest, false);
    Receive(*received, 11, fsSentToPSD);

    TFwsSendQueue out;
    InTx([&] { out = BuildFwsSendQueue(*received, Now()); });
    EXPECT_TRUE(out.changed);
    struct Expect {
        std::int32_t id;
        int queued, stored;
        bool fromOffice;
    } const expected[] = {
        {1, fsSentToPSD, fsSentToPSD, true},    // rewritten
        {2, fsRejected, fsRejected, false},     // the operator's rejection stands until acknowledged
        {3, fsSentToPSD, fsSentToPSD, true},    // sent again after an acknowledged rejection
        {4, fsWithdrawn, -1, false},            // withdrawn: deleted, a head goes back
        {5, fsExpired, -1, false},              // expired yesterday
        {6, fsSentToPSD, fsSentToPSD, false},   // expires today
        {7, -1, -1, false},                     // rejected and gone from the office's queue
        {8, fsComplete, fsComplete, false},
        {9, fsSentToPSD, fsSentToPSD, true},    // new
        {10, fsWithdrawn, -1, false},           // a withdrawal of an order never here
        {11, fsFilling, fsFilling, false},      // loading: not overwritten
        {12, -1, fsDraft, false},
    };
    for (const Expect& e : expected) {
        // Names the order ID in a failure message, since all cases share the same expectations.
        SCOPED_TRACE(e.id);
        EXPECT_EQ(InQueue(*out.queue, e.id), e.queued);
        EXPECT_EQ(StoredStatus(e.id), e.stored);
        // The waybill tells which version was kept. A deleted order has no row to ask, so it is
        // skipped.
        if (e.stored >= 0) {
            EXPECT_EQ(Text("SELECT Waybill FROM FuelWholesales WHERE ID = " + std::to_string(e.id)),
                      e.fromOffice ? "из офиса" : "");
        }
    }
    // Both details of the received order were stored, not just its header.
    EXPECT_EQ(Text("SELECT count(*) FROM FuelWholesaleDetails WHERE FuelWholesaleID = 9"), "2");
    EXPECT_EQ(Text("SELECT Sent FROM FuelWholesales WHERE ID = 3"), "0") << "a rewritten order waits for its ack";
    // The details must go with their deleted orders, or they would remain as orphans.
    EXPECT_EQ(Text("SELECT count(*) FROM FuelWholesaleDetails WHERE FuelWholesaleID IN (4, 5, 7)"), "0");
    // The written orders travel in full.
    EXPECT_NE(dynamic_cast<TFws*>(out.queue->FindByID(9)), nullptr);
    // An order that was deleted here goes back as a head only.
    EXPECT_NE(dynamic_cast<TFwsHeadRec*>(out.queue->FindByID(5)), nullptr);
}

// The reply still lists the orders even though no stored row changes: a rejection met by a
// rejection, a filling order that is not overwritten, and a withdrawal of an order that is not
// here.
TEST_F(FwsQueueTest, AQueueThatChangesNothingSaysSo)
{
    Local(1, fsComplete);
    Local(2, fsRejected);
    Local(3, fsFilling);
    auto received = Made<TFwsQueue>();
    Receive(*received, 2, fsRejected, false);
    Receive(*received, 3, fsSentToPSD);
    Receive(*received, 4, fsQueuedToWithdraw, false);  // unknown here: a head goes back, nothing changed
    TFwsSendQueue out;
    InTx([&] { out = BuildFwsSendQueue(*received, Now()); });
    EXPECT_FALSE(out.changed);
    // The three local orders and the head that answers order 4.
    EXPECT_EQ(out.queue->Count(), 4);
    EXPECT_EQ(InQueue(*out.queue, 4), fsWithdrawn);
}

// Orders 1 and 2 are finished and acknowledged and order 4 has expired, so all three are deleted
// with their details. The finished orders 3 and 6 were never acknowledged, so they are archived
// instead and can still be sent; order 5 is open and stays as it is. Supplies follow the same
// split by Sent.
TEST_F(FwsQueueTest, ShiftOpeningCleansUpFinishedRecords)
{
    Local(1, fsComplete, Variant::Null(), true);
    Local(2, fsRejected, Variant::Null(), true);
    Local(3, fsComplete);
    Local(4, fsSentToPSD, Day(2026, 12, 18));
    Local(5, fsSentToPSD, Day(2026, 12, 19));
    Local(6, fsRejected);
    Exec("INSERT INTO FuelSupplies (ID, GID, Sent) VALUES (1, '{a}', TRUE)");
    Exec("INSERT INTO FuelSupplyDetails (SupplyID, SourceInfoCode, ProductCode, Qty) VALUES (1, 1, 1, 100)");
    Exec("INSERT INTO FuelSupplies (ID, GID) VALUES (2, '{b}')");
    CleanupFuelWholesales(Now());
    // The inner select orders the rows, so that the joined text can be compared with a fixed
    // string.
    EXPECT_EQ(Text("SELECT group_concat(ID) FROM (SELECT ID FROM FuelWholesales ORDER BY ID)"), "3,5,6");
    EXPECT_EQ(Text("SELECT group_concat(ID) FROM (SELECT ID FROM FuelWholesales WHERE Archived ORDER BY ID)"), "3,6");
    EXPECT_EQ(Text("SELECT count(*) FROM FuelWholesaleDetails WHERE FuelWholesaleID IN (1, 2, 4)"), "0");
    EXPECT_EQ(Text("SELECT group_concat(ID) FROM FuelSupplies WHERE Archived"), "2");
    EXPECT_EQ(Text("SELECT count(*) FROM FuelSupplyDetails"), "0");
}

// The office's packages as it sends them.
class DepotExchangeTest : public FwsQueueTest {
protected:
    // Builds the text of one package. The queue carries order 9, and a list of remainders also
    // brings a limit for client 200. With neither, the package is empty, which the tests use as a
    // bare acknowledgement.
    std::string Package(bool withQueue, std::initializer_list<std::pair<int, int>> remainders = {})
    {
        auto data = Made<TPsdExchangeData>();
        if (withQueue) {
            auto queue = Made<TFwsQueue>();
            Receive(*queue, 9, fsQueuedToSend);
            data->Add(std::unique_ptr<rtl::TObject>(queue.release()));
        }
        if (remainders.size() > 0) {
            auto list = Made<TClientFuelRemainders>();
            for (const auto& [client, remainder] : remainders) {
                auto r = data::TSimplePersistent::New<TClientFuelRemainder>();
                r->ClientCode = client;
                r->ProductCode = 1;
                r->RemainderType = rtPaid;
                r->Remainder = remainder;
                // Equal client numbers in the argument give rows with the same client, product and
                // type, which the rollback test needs.
                list->Add(std::unique_ptr<rtl::TObject>(r.release()));
            }
            data->Add(std::unique_ptr<rtl::TObject>(list.release()));
            auto limits = Made<TClientFuelLimits>();
            auto l = data::TSimplePersistent::New<TClientFuelLimit>();
            l->ClientCode = 200;
            l->ProductCode = 1;
            l->Qty = 5000;
            l->GID = "{l1}";
            limits->Add(std::unique_ptr<rtl::TObject>(l.release()));
            data->Add(std::unique_ptr<rtl::TObject>(limits.release()));
        }
        return depot::Text(*data);
    }
    // An unsent supply has a null Sent, not false. The single detail gives the reply something to
    // carry.
    void Supply(int id, bool sent)
    {
        Exec("INSERT INTO FuelSupplies (ID, GID, SupplyType, Sent) VALUES (" + std::to_string(id) + ", '{s" +
             std::to_string(id) + "}', 1, " + (sent ? "TRUE" : "NULL") + ")");
        Exec("INSERT INTO FuelSupplyDetails (SupplyID, SourceInfoCode, ProductCode, Qty) VALUES (" +
             std::to_string(id) + ", 1, 1, 60000)");
    }
    TDepotExchange exchange;
};

// Runs three exchanges in a row. The first applies the package and replies with what is unsent;
// the next ones are empty and acknowledge the reply before them.
TEST_F(DepotExchangeTest, OnePackageInOneTransactionAndOnlyWhatWentOutIsAcknowledged)
{
    exchange.now = [] { return Now(); };
    // A limit and a remainder for clients the package does not name; both must be gone after the
    // exchange.
    Exec("INSERT INTO ClientFuelLimits (ClientCode, ProductCode, Qty) VALUES (300, 1, 10)");
    SetRemainder(999, 1, rtPaid, 1);
    Local(8, fsComplete);
    Supply(1, false);
    Supply(2, true);

    TDepotExchange::TReply reply = exchange.Exchange(Package(true, {{200, 7000}, {100, 50000}}));
    EXPECT_TRUE(reply.ordersChanged);
    // The helper's pair of -1 stands for a missing row.
    EXPECT_EQ(Remainder(999, 1, rtPaid), std::make_pair(-1, -1)) << "the office's list replaces the rows";
    EXPECT_EQ(Remainder(200, 1, rtPaid), std::make_pair(7000, 0));
    EXPECT_EQ(Text("SELECT group_concat(ClientCode) FROM ClientFuelLimits"), "200");
    EXPECT_EQ(StoredStatus(9), fsSentToPSD);

    std::unique_ptr<rtl::TObject> read = Read(reply.text);
    auto* data = dynamic_cast<TPsdExchangeData*>(read.get());
    ASSERT_NE(data, nullptr) << reply.text;
    ASSERT_EQ(data->Count(), 2) << "the unsent supply, then the order queue";
    auto* supply = dynamic_cast<TFuelSupply*>(data->Items(0));
    ASSERT_NE(supply, nullptr);
    // Supply 2 was already marked as sent, so only supply 1 travels, together with its detail.
    EXPECT_EQ(supply->ID(), 1);
    ASSERT_EQ(supply->Details().Count(), 1);
    EXPECT_EQ(static_cast<TFuelSupplyDetail*>(supply->Details().Item(0))->Qty, 60000);
    auto* queue = dynamic_cast<TFwsQueue*>(data->Items(1));
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(InQueue(*queue, 8), fsComplete);
    EXPECT_EQ(InQueue(*queue, 9), fsSentToPSD);

    // Between the reply and the office's acknowledgement a supply is saved
    // and an order finished: they did not go out and stay unsent.
    Supply(3, false);
    // Finished after the first reply was built; marking every unsent record at the acknowledgement
    // would wrongly include it.
    Local(20, fsComplete);
    reply = exchange.Exchange(Package(false));
    EXPECT_FALSE(reply.ordersChanged);
    // Supply 1 is marked by this acknowledgement, supply 2 was marked from the start, and supply 3
    // was not in the reply.
    EXPECT_EQ(Text("SELECT group_concat(ID) FROM (SELECT ID FROM FuelSupplies WHERE Sent ORDER BY ID)"), "1,2");
    // Order 9 was in the reply too, but it is still open, so only the finished order 8 is marked.
    EXPECT_EQ(Text("SELECT group_concat(ID) FROM FuelWholesales WHERE Sent"), "8");
    std::unique_ptr<rtl::TObject> ack = Read(reply.text);
    ASSERT_NE(dynamic_cast<TPsdExchangeData*>(ack.get()), nullptr);
    // The new supply and order do not travel in this reply either, so the next acknowledgement has
    // nothing to mark.
    EXPECT_EQ(static_cast<TPsdExchangeData*>(ack.get())->Count(), 0);
    // A second acknowledgement marks nothing more.
    exchange.Exchange(Package(false));
    EXPECT_EQ(Text("SELECT count(*) FROM FuelSupplies WHERE Sent"), "2");
}

// The package is valid text but breaks off while being applied, after order 9 has been written.
// Order 9 must disappear again and the old remainder must be back, which shows that all parts
// share one transaction.
TEST_F(DepotExchangeTest, AFailingPackageLeavesEverythingAsItWas)
{
    SetRemainder(999, 1, rtPaid, 1);
    // Two rows of one key: the second insert fails after the queue was applied.
    try {
        exchange.Exchange(Package(true, {{200, 1}, {200, 2}}));
        // Reached only if the exchange did not raise. It records the failure without throwing, so
        // the checks below still run.
        ADD_FAILURE() << "a duplicate remainder was taken";
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(data::dbx::InTransaction());
    EXPECT_EQ(StoredStatus(9), -1);
    EXPECT_EQ(Remainder(999, 1, rtPaid), std::make_pair(1, 0));

    struct {
        const char* name;
        std::string text;
    } const malformed[] = {
        {"empty", ""},
        {"another object", "TFwsQueue={|}"},
        {"cut", Package(true).substr(0, 40)},
        {"unknown class", "TNoSuchThing={}"},
    };
    // These fail on their text or object type. None may leave a transaction open, or it would
    // spill over into the next case.
    for (const auto& m : malformed) {
        SCOPED_TRACE(m.name);
        EXPECT_THROW(exchange.Exchange(m.text), std::exception);
        EXPECT_FALSE(data::dbx::InTransaction());
    }
}

// The office's side over the link: format 1 is answered, format 2 refused
// with code 6 and the session goes on.
struct DepotStation : core::IOfficeStation {
    // Not owned; the test points it at its own exchange, which outlives the session.
    core::IDepotExchange* depot = nullptr;
    // The same number under which the test registers the office's key and establishes the
    // connection.
    std::int32_t RudID() override { return 5; }
    void BuildConnectionRecord(std::uint8_t (&)[core::kConnectionRecordSize]) override {}
    void InstallNewRudID(std::int32_t) override {}
    core::IDepotExchange* Depot() override { return depot; }
};

// Four bytes, lowest first: 1 becomes 01 00 00 00. A request carries its format number this way
// after the command byte.
std::string U32(std::uint32_t v)
{
    std::string s(4, '\0');
    rtl::PutU32LE(s.data(), v);
    return s;
}

// The station runs in a second thread while the office side sends its requests in turn: format 1,
// the refused format 2, one more request, then the last one, after which the session is expected
// to return. The answers are kept and checked only after both sides have finished.
TEST_F(DepotExchangeTest, TheOfficeExchangesThroughASession)
{
    bool refreshed = false;
    // Set while the session thread works and read after session.get() has returned, so the two
    // accesses do not overlap.
    exchange.OnFwsQueue = [&] { refreshed = true; };
    Supply(1, false);
    DepotStation station;
    station.depot = &exchange;
    core::TExchangeFolders folders;
    folders.InitBoxPaths(os::testing::FreshTestFolder("depot_session_boxes"));
    core::TOfficeKeyStore keys(os::testing::FreshTestFolder("depot_session_install"));
    keys.LoadPublicKey();
    core::testing::TestOffice office;
    keys.SetKey(5, office.pub);
    core::TServerSocket server;
    // Port 0 lets the system pick a free one; the office connects to the number returned.
    const std::uint16_t port = server.Open(0, 5, "127.0.0.1");
    const std::string package = Package(true, {{200, 7000}});

    std::string answer, refused, after;
    bool served = false;
    InWorker([&] {
        auto session = std::async(std::launch::async, [&] {
            std::unique_ptr<core::TTcpSocket> channel = server.AcceptChannel(10000);
            // Without a connection within the wait the result is false, and the check of served
            // fails instead of the test hanging here.
            if (!channel) return false;
            core::TSecureModemConnection connection(channel.get());
            core::TOfficeSession s(connection, folders, keys, station);
            return s.Run();
        });
        office.Connect(port);
        office.Establish(5);
        answer = office.Transact(std::string(1, '\x10') + U32(1) + package);
        refused = office.Transact(std::string(1, '\x10') + U32(2) + package);
        after = office.Transact(std::string(1, '\x0F'));
        office.Transact(std::string(1, '\x0A'));
        // Waits for the session to end before the socket, keys and folders it refers to go out of
        // scope.
        served = session.get();
    });
    EXPECT_TRUE(served);
    ASSERT_GT(answer.size(), 5u);
    // The answer repeats the command byte and the format number; the reply text starts after these
    // five bytes.
    EXPECT_EQ(answer.substr(0, 5), std::string(1, '\x10') + U32(1));
    std::unique_ptr<rtl::TObject> reply = Read(answer.substr(5));
    ASSERT_NE(dynamic_cast<TPsdExchangeData*>(reply.get()), nullptr);
    // The unsent supply and the order queue.
    EXPECT_EQ(static_cast<TPsdExchangeData*>(reply.get())->Count(), 2);
    EXPECT_TRUE(refreshed);
    // The length is given because the text starts with a zero byte, where a plain literal would
    // end.
    EXPECT_EQ(refused, std::string("\0\x06", 2));
    EXPECT_EQ(after.substr(0, 1), "\x0F") << "the next request is served";
    // The order applied by the first request is still stored after the refusal and the end of the
    // session.
    EXPECT_EQ(StoredStatus(9), fsSentToPSD);
}

}  // namespace
}  // namespace depot
