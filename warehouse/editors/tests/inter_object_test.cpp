// Two trade objects on one computer, each with its own trade database and
// one exchange folder between them: a transfer created and posted at A
// writes its file; B finds it, brings in its catalogue entries, creates and
// posts the receipt with its revaluation one second earlier; a back-dated
// receipt is stored as posted without one and marks the stock data; the
// same file again is refused; a withdrawal of the transfer makes B's
// loader delete the file. Also a file addressed elsewhere, a file whose id
// is not its name, and a root folder that stops the file but not the
// transfer.
#include "warehouse/editors/inter_object.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "data/shop/fb_shop_storage_adapter.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "data/tradedocs/storage/pending_postings.h"
#include "data/tradedocs/storage/revaluation_para_doc.h"
#include "warehouse/documents/pending_postings_check.h"
#include "warehouse/documents/para_incomes.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "warehouse/documents/templates_loader.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/editors/transfer_logic.h"

namespace warehouse::editors {
namespace {

const rtl::TDateTime kNow = rtl::EncodeDateTime(2026, 12, 29, 10, 0, 0, 0);
constexpr double kSecond = 1.0 / 86400;

std::string ErrorText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

class TwoObjects : public warehouse::testing::KindsTest {
protected:
    void SetUp() override
    {
        KindsTest::SetUp();
        exchange = folder_ + "/exchange";
        settings.ioLongPath = exchange;
        Sql("insert into UnitDict (Code, Name) values (1, 'шт')");
        Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (2, 0, 'Напитки')");
        Sql("update Wares set Units = 1, GroupCode = 2, NDS = 20, NP = 0 where Code = 101");
        // B: object 4, its own database; A (7) is a trade object it knows.
        const std::string bPath = folder_ + "/b.fdb";
        data::tradedb::testing::MakeCurrentTradeDatabase(bPath);
        bDb = Open(bPath);
        data::TShopServices services;
        services.dontControlWareRemainders = [] { return false; };
        services.enableNegativeWareRemainders = [] { return false; };
        bStorage = std::make_unique<data::TShopStorage>(
            nullptr, [this] { return std::make_unique<data::testing::TFaultyTradeAdapter>(*bDb, noFault); },
            services);
        std::string error;
        ASSERT_TRUE(bStorage->Init(false, error)) << error;
        Exec(*bDb, "insert into TradeObjs (Code, Name) values (7, 'АЗС 7')");
        aStorage = storage.get();
    }
    void TearDown() override
    {
        BeA();
        bStorage.reset();
        bDb.reset();
        KindsTest::TearDown();
    }
    void BeA()
    {
        data::SetShopStorage(aStorage);
        data::SetTradeObjectID(7);
    }
    void BeB()
    {
        data::SetShopStorage(bStorage.get());
        data::SetTradeObjectID(4);
    }
    double BNum(const std::string& sql)
    {
        const rtl::Variant v = Query(*bDb, sql);
        return v.IsNull() || v.IsEmpty() ? 0.0 : rtl::VarToDouble(v);
    }
    TTransferCreated Transfer(double qty)
    {
        BeA();
        TTransferInput in;
        in.number = "П-" + std::to_string(++numbers);
        in.receiver = 4;
        in.now = kNow;
        in.lines = {{101, qty, 30, 50}};
        return CreateTransfer(in, settings, 7, {});
    }

    std::string exchange, noFault;
    TExchangeSettings settings;
    std::unique_ptr<data::TibcDatabase> bDb;
    std::unique_ptr<data::TShopStorage> bStorage;
    data::TShopStorage* aStorage = nullptr;
    testing::TFakeSlices slices;
    int numbers = 0;
};

TEST_F(TwoObjects, TransferAtAReceivedAtBWithItsRevaluationOneSecondEarlier)
{
    const TTransferCreated t = Transfer(4);
    ASSERT_GE(t.code, 0);
    EXPECT_EQ(t.firstText, "Документ создан.") << t.secondText;
    EXPECT_EQ(t.fileName, t.docId + ".4");
    EXPECT_DOUBLE_EQ(Stock(101), 6) << "posted at A";
    // The same name when written again.
    EXPECT_EQ(WriteTransferFile(t.code, settings, 7, {}), t.fileName);

    BeB();
    const TIntIncomeLoaded loaded = LoadTransferFile(exchange, t.fileName, 4, false);
    ASSERT_EQ(loaded.outcome, TIntIncomeLoadOutcome::Loaded);
    EXPECT_EQ(BNum("select count(*) from Wares where Code = 101"), 1) << "the catalogue entry came in";
    ASSERT_EQ(loaded.lines.size(), 1u);
    EXPECT_EQ(loaded.lines[0].name, "Товар 101");
    EXPECT_DOUBLE_EQ(loaded.lines[0].retailPrice, 50);
    const TIntIncomeCreated created = CreateInternalIncome(loaded, std::nullopt, kNow);
    ASSERT_GE(created.code, 0);
    ASSERT_GE(created.revaluationCode, 0) << "the price changes from nothing to 50";
    EXPECT_DOUBLE_EQ(BNum("select Amount from Wares where Code = 101"), 4);
    EXPECT_DOUBLE_EQ(BNum("select Price from Wares where Code = 101"), 50);
    EXPECT_EQ(BNum("select isComplete from wareComings where code = " + std::to_string(created.code)), 1);
    const double receiptAt = rtl::VarToDateTime(Query(*bDb, "select dateTime from wareComings where code = " +
                                                                std::to_string(created.code)))
                                 .Value();
    const double revalAt = rtl::VarToDateTime(Query(*bDb, "select dateTime from wareOps where code = " +
                                                              std::to_string(created.revaluationCode)))
                               .Value();
    EXPECT_NEAR(receiptAt - revalAt, kSecond, 1e-7);
    EXPECT_EQ(rtl::VarToStr(Query(*bDb, "select sourceDocID from wareComings where code = " +
                                            std::to_string(created.code))),
              t.docId);

    // The same file again: refused at loading and at creating.
    const TIntIncomeLoaded again = LoadTransferFile(exchange, t.fileName, 4, false);
    EXPECT_EQ(again.outcome, TIntIncomeLoadOutcome::AlreadyLoaded);
    EXPECT_EQ(again.alreadyLoadedNumber, "П-1");
    EXPECT_TRUE(CreateInternalIncome(loaded, std::nullopt, kNow).alreadyLoaded);
    EXPECT_EQ(BNum("select count(*) from wareComings where isInternal = 1"), 1);
}

TEST_F(TwoObjects, BackDatedReceiptWithoutRevaluationAndTheWithdrawalActedOn)
{
    const TTransferCreated t = Transfer(2);
    BeB();
    const TIntIncomeLoaded loaded = LoadTransferFile(exchange, t.fileName, 4, false);
    ASSERT_EQ(loaded.outcome, TIntIncomeLoadOutcome::Loaded);
    const rtl::TDateTime past = rtl::EncodeDateTime(2026, 12, 20, 9, 0, 0, 0);
    const TIntIncomeCreated created = CreateInternalIncome(loaded, past, kNow);
    ASSERT_GE(created.code, 0);
    EXPECT_EQ(created.revaluationCode, -1);
    EXPECT_EQ(BNum("select count(*) from wareOps"), 0);
    EXPECT_EQ(BNum("select isComplete from wareComings where code = " + std::to_string(created.code)), 1);
    ASSERT_EQ(slices.marks.size(), 1u);
    EXPECT_DOUBLE_EQ(slices.marks[0].second.Value(), past.Value());

    // A withdraws the transfer: B's loader deletes the file.
    const std::string file = exchange + "/" + t.fileName;
    ASSERT_TRUE(os::FileExists(file));
    os::testing::WriteFileBytes(exchange + "/Delete" + t.fileName, data::DelDocText(t.docId, 4, 7, "1"));
    TLoaderSnapshot snapshot;
    snapshot.ownObject = 4;
    snapshot.folders = {exchange + "/"};
    std::vector<std::int32_t> kinds;
    ScanDocumentFiles(snapshot, DocumentReaders(), [&kinds](TTemplateNotice& n) {
        kinds.push_back(n.kind);
        return false;
    });
    EXPECT_FALSE(os::FileExists(file));
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), kNoticeWithdrawal), kinds.end());
}

TEST_F(TwoObjects, FilesRefusedByTheReceiver)
{
    const TTransferCreated t = Transfer(1);
    BeB();
    // Addressed to 4, read by 5: both codes named.
    EXPECT_EQ(ErrorText([&] { LoadTransferFile(exchange, t.fileName, 5, false); }),
              "Ошибка в файле " + t.fileName + "\r\nНеправильный код получателя (ожидался 5, в действительности 4)");
    // A name that is no document id is never opened.
    os::testing::WriteFileBytes(exchange + "/readme.4", "garbage");
    EXPECT_EQ(LoadTransferFile(exchange, "readme.4", 4, false).outcome, TIntIncomeLoadOutcome::NotADocumentName);
    // The id inside differs from the name.
    const std::string other = "0123456789ABCDEF.4";
    os::testing::WriteFileBytes(exchange + "/" + other, os::testing::ReadFileBytes(exchange + "/" + t.fileName));
    EXPECT_EQ(ErrorText([&] { LoadTransferFile(exchange, other, 4, false); }),
              "Ошибка в файле " + other + "\r\nКод документа не соответствует наименованию файла");
    // An unknown sender.
    Exec(*bDb, "delete from TradeObjs where Code = 7");
    EXPECT_EQ(ErrorText([&] { LoadTransferFile(exchange, t.fileName, 4, false); }),
              "Ошибка в файле " + t.fileName + "\r\nНеизвестный код отправителя 7");
}

TEST_F(TwoObjects, RootFolderStopsTheFileNotTheTransfer)
{
    settings.ioLongPath = "/";
    const TTransferCreated t = Transfer(1);
    ASSERT_GE(t.code, 0);
    EXPECT_EQ(t.firstText, "Документ создан, но его не удалось сохранить в файл.");
    EXPECT_EQ(t.secondText, kRootFolderRefusal);
    EXPECT_EQ(Int("select count(*) from wareMovings where code = " + std::to_string(t.code)), 1);
}

// The ware operations of the documents, performed by the shop storage as
// without a route, except a price change: refused, or the process killed
// right before it (the moment between the receipt's posting and its
// revaluation's).
class TPriceChangeStops final : public data::IWareOpRoute {
public:
    explicit TPriceChangeStops(bool kill) : kill_(kill) {}
    data::TWareOpResult PerformWareOp(const data::TWareOp& op) override
    {
        if (op.kind == data::wokPriceSet) {
            if (kill_) raise(SIGKILL);
            data::TWareOpResult refused;
            refused.ok = false;
            refused.errorText = "цена не изменена";
            return refused;
        }
        return data::ParaStorage().Perform(op, 0);
    }

private:
    bool kill_;
};

// The process killed at the first ware operation: the receipt's posting.
class TKillAtAnyOp final : public data::IWareOpRoute {
public:
    data::TWareOpResult PerformWareOp(const data::TWareOp&) override
    {
        raise(SIGKILL);
        return {};
    }
};

class TRouteScope {
public:
    explicit TRouteScope(data::IWareOpRoute* route) { data::SetWareOpRoute(route); }
    ~TRouteScope() { data::SetWareOpRoute(nullptr); }
};

TEST_F(TwoObjects, ARevaluationThatFailsTakesItsReceiptWithIt)
{
    const TTransferCreated t = Transfer(3);
    BeB();
    const TIntIncomeLoaded loaded = LoadTransferFile(exchange, t.fileName, 4, false);
    ASSERT_EQ(loaded.outcome, TIntIncomeLoadOutcome::Loaded);
    {
        TPriceChangeStops refuse(false);
        TRouteScope scope(&refuse);
        EXPECT_NE(ErrorText([&] { CreateInternalIncome(loaded, std::nullopt, kNow); }).find("цена не изменена"),
                  std::string::npos);
    }
    EXPECT_EQ(BNum("select count(*) from wareComings"), 0) << "the receipt went with its revaluation";
    EXPECT_EQ(BNum("select count(*) from wareOps"), 0);
    EXPECT_DOUBLE_EQ(BNum("select Amount from Wares where Code = 101"), 0) << "its stock reversed";
    EXPECT_DOUBLE_EQ(BNum("select Price from Wares where Code = 101"), 0);
    // The file is not "already loaded": it is received whole next time.
    const TIntIncomeLoaded again = LoadTransferFile(exchange, t.fileName, 4, false);
    ASSERT_EQ(again.outcome, TIntIncomeLoadOutcome::Loaded);
    const TIntIncomeCreated created = CreateInternalIncome(again, std::nullopt, kNow);
    EXPECT_GE(created.revaluationCode, 0);
    EXPECT_DOUBLE_EQ(BNum("select Amount from Wares where Code = 101"), 3);
    EXPECT_DOUBLE_EQ(BNum("select Price from Wares where Code = 101"), 50);
}

// The main computer of a local store: its ware operations run in a
// connection and transaction of its own, as the station's program runs
// them for the store.
class TMainComputerRoute final : public data::IWareOpRoute {
public:
    explicit TMainComputerRoute(data::TShopStorage& main) : main_(main) {}
    data::TWareOpResult PerformWareOp(const data::TWareOp& op) override { return main_.Perform(op, 0); }

private:
    data::TShopStorage& main_;
};

// "Да" to the withdrawn transfer's question takes the receipt, its stock
// and its revaluation out of the journal, on a main store and on a local
// one, whose stock the main computer changes.
TEST_F(TwoObjects, AWithdrawnReceiptIsDeletedWithItsRevaluationOnEitherStore)
{
    for (const bool mainStore : {true, false}) {
        SCOPED_TRACE(mainStore ? "main store" : "local store");
        const TTransferCreated t = Transfer(3);
        BeB();
        // B's price differs from the transfer's, so the receipt brings a
        // revaluation.
        Exec(*bDb, "update Wares set Price = 0 where Code = 101");
        const TIntIncomeLoaded loaded = LoadTransferFile(exchange, t.fileName, 4, false);
        ASSERT_EQ(loaded.outcome, TIntIncomeLoadOutcome::Loaded);
        const TIntIncomeCreated created = CreateInternalIncome(loaded, std::nullopt, kNow);
        ASSERT_GE(created.code, 0);
        ASSERT_GE(created.revaluationCode, 0);
        const double amount = BNum("select Amount from Wares where Code = 101");
        EXPECT_DOUBLE_EQ(amount, 3);
        std::unique_ptr<data::TibcDatabase> mainDb = Open(folder_ + "/b.fdb");
        data::TShopServices services;
        services.dontControlWareRemainders = [] { return false; };
        services.enableNegativeWareRemainders = [] { return false; };
        data::TShopStorage mainComputer(
            nullptr, [&mainDb] { return std::make_unique<data::TFbShopStorageAdapter>(*mainDb); }, services);
        std::string error;
        ASSERT_TRUE(mainComputer.Init(false, error)) << error;
        TMainComputerRoute route(mainComputer);
        data::SetMainStore(mainStore);
        if (!mainStore) data::SetWareOpRoute(&route);
        const std::optional<TDeletedIntComing> withdrawn = ReadWithdrawnReceipt(
            (os::testing::WriteFileBytes(exchange + "/Delete" + t.fileName, data::DelDocText(t.docId, 4, 7, "1")),
             exchange + "/Delete" + t.fileName),
            created.code);
        ASSERT_TRUE(withdrawn.has_value());
        EXPECT_EQ(withdrawn->receiptNumber, loaded.doc.number);
        EXPECT_EQ(ErrorText([&] { DeleteWithdrawnReceipt(created.code); }), "");
        data::SetWareOpRoute(nullptr);
        data::SetMainStore(false);
        EXPECT_EQ(BNum("select count(*) from wareComings"), 0) << "the receipt is gone";
        EXPECT_EQ(BNum("select count(*) from wareOps where opType = 2"), 0) << "and its revaluation";
        EXPECT_DOUBLE_EQ(BNum("select Amount from Wares where Code = 101"), 0) << "its stock reversed";
    }
}

// The other process of the test below: receives the transfer file named by
// the environment on the database named there and is killed right before
// the revaluation's price change.
TEST(InterruptedReceipt, ChildSide)
{
    const char* dbPath = std::getenv("NR_INTINCOME_CHILD_DB");
    if (!dbPath) GTEST_SKIP() << "runs only as the second process of KilledBetweenTheReceiptAndItsRevaluation";
    data::testing::EnsureFirebirdRoot();
    data::TibcDatabase db;
    db.ConnectParams().SetPath(dbPath);
    db.ConnectParams().SetCharacterSet("WIN1251");
    db.Open();
    data::TShopServices services;
    services.dontControlWareRemainders = [] { return false; };
    services.enableNegativeWareRemainders = [] { return false; };
    data::TShopStorage storage(nullptr, [&db] { return std::make_unique<data::TFbShopStorageAdapter>(db); },
                               services);
    std::string error;
    ASSERT_TRUE(storage.Init(false, error)) << error;
    data::SetShopStorage(&storage);
    data::SetTradeObjectID(4);
    data::SetNumPrefix("B");
    data::SetNumSeparator("-");
    const TIntIncomeLoaded loaded =
        LoadTransferFile(std::getenv("NR_INTINCOME_CHILD_FOLDER"), std::getenv("NR_INTINCOME_CHILD_FILE"), 4, false);
    ASSERT_EQ(loaded.outcome, TIntIncomeLoadOutcome::Loaded);
    // The program copy's notes of pending postings, as its start sets them.
    std::unique_ptr<data::TPendingPostingsFolder> notes;
    if (const char* folder = std::getenv("NR_INTINCOME_CHILD_NOTES")) {
        notes = std::make_unique<data::TPendingPostingsFolder>(folder);
        data::SetPendingPostings(notes.get());
    }
    TPriceChangeStops kill(true);
    TKillAtAnyOp killAtReceipt;
    const char* at = std::getenv("NR_INTINCOME_CHILD_KILL");
    if (at && std::string(at) == "receipt")
        data::SetWareOpRoute(&killAtReceipt);
    else
        data::SetWareOpRoute(&kill);
    CreateInternalIncome(loaded, std::nullopt, kNow);
    ADD_FAILURE() << "the process was to be killed at a posting";
}

// Receives the transfer in a child process that is killed at a posting;
// with notes, the child keeps its notes of pending postings there. True
// when it was killed.
bool ReceiveAndDie(const std::string& db, const std::string& exchange, const std::string& file,
                   const std::string& notes, const std::string& killAt)
{
    const std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=InterruptedReceipt.ChildSide";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("NR_FB_CHILD=1");
    env.push_back("NR_INTINCOME_CHILD_DB=" + db);
    env.push_back("NR_INTINCOME_CHILD_FOLDER=" + exchange);
    env.push_back("NR_INTINCOME_CHILD_FILE=" + file);
    env.push_back("NR_INTINCOME_CHILD_NOTES=" + notes);
    env.push_back("NR_INTINCOME_CHILD_KILL=" + killAt);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A receipt killed at its own posting or at its revaluation's is put to the
// user at the next start, whose answer "Провести" brings both the goods and
// the price; nothing is left to ask after.
TEST_F(TwoObjects, AReceiptKilledAtAPostingIsOfferedAtTheNextStart)
{
    if (std::getenv("NR_INTINCOME_CHILD_DB")) GTEST_SKIP();
    struct Case {
        const char* killAt;
        double amountLeft;  // the stock the kill left at B
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"receipt", 0, {"Документ «Приход от другого объекта» № П-"}},
        {"revaluation", 3, {"Документ «Переоценка» № На осн. Приема: П-"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.killAt);
        const std::string bPath = folder_ + "/b" + std::to_string(++n) + ".fdb";
        data::tradedb::testing::MakeCurrentTradeDatabase(bPath);
        BeA();
        bStorage.reset();
        bDb = Open(bPath);
        data::TShopServices services;
        services.dontControlWareRemainders = [] { return false; };
        services.enableNegativeWareRemainders = [] { return false; };
        bStorage = std::make_unique<data::TShopStorage>(
            nullptr, [this] { return std::make_unique<data::testing::TFaultyTradeAdapter>(*bDb, noFault); },
            services);
        std::string error;
        ASSERT_TRUE(bStorage->Init(false, error)) << error;
        Exec(*bDb, "insert into TradeObjs (Code, Name) values (7, 'АЗС 7')");
        const TTransferCreated t = Transfer(3);
        BeB();
        const std::string notesDir = folder_ + "/notes" + std::to_string(n);
        // Detached while the child runs: its engine and ours share one lock
        // table, and the locks a killed engine holds stay in it until an
        // engine waiting on them finds its process gone (a probe after the
        // deadlock time-out, by process id, which a busy machine may have
        // given to another process meanwhile). With nobody attached when it
        // dies, the next attach starts on a table without them.
        bDb->Close();
        const bool killed = ReceiveAndDie(bPath, exchange, t.fileName, notesDir, c.killAt);
        bDb->Open();
        ASSERT_TRUE(killed);
        EXPECT_DOUBLE_EQ(BNum("select Amount from Wares where Code = 101"), c.amountLeft);
        EXPECT_EQ(BNum("select count(*) from wareOps where opType = 2 and isComplete = 1"), 0);

        data::TPendingPostingsFolder notes(notesDir);
        std::vector<std::string> asked, errors;
        TUnpostedCheckHooks hooks;
        hooks.ask = [&asked](const std::string& q) {
            asked.push_back(q);
            return TUnpostedAnswer::Post;
        };
        hooks.error = [&errors](const std::string& text) { errors.push_back(text); };
        hooks.shiftStart = [] { return rtl::TDateTime(kNow.Value() - 1); };
        EXPECT_EQ(CheckUnpostedDocuments(notes, hooks), c.asked.size() + (std::string(c.killAt) == "receipt" ? 1 : 0));
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        ASSERT_EQ(asked.size(), c.asked.size()) << ::testing::PrintToString(asked);
        for (std::size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i].rfind(c.asked[i], 0), 0u) << asked[i];
        EXPECT_EQ(BNum("select count(*) from wareComings where isComplete = 1"), 1);
        EXPECT_EQ(BNum("select count(*) from wareOps where opType = 2 and isComplete = 1"), 1);
        EXPECT_DOUBLE_EQ(BNum("select Amount from Wares where Code = 101"), 3) << "the goods came once";
        EXPECT_DOUBLE_EQ(BNum("select Price from Wares where Code = 101"), 50) << "and the price with them";
        EXPECT_TRUE(notes.List().empty());
        EXPECT_EQ(CheckUnpostedDocuments(notes, hooks), 0u) << "nothing left to ask";
    }
}

TEST_F(TwoObjects, KilledBetweenTheReceiptAndItsRevaluation)
{
    if (std::getenv("NR_INTINCOME_CHILD_DB")) GTEST_SKIP();
    const TTransferCreated t = Transfer(3);
    BeB();
    const std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=InterruptedReceipt.ChildSide";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("NR_FB_CHILD=1");
    env.push_back("NR_INTINCOME_CHILD_DB=" + folder_ + "/b.fdb");
    env.push_back("NR_INTINCOME_CHILD_FOLDER=" + exchange);
    env.push_back("NR_INTINCOME_CHILD_FILE=" + t.fileName);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Detached while the child runs, as in the test above.
    bDb->Close();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data());
    int status = 0;
    const bool ended = spawned == 0 && waitpid(pid, &status, 0) == pid;
    bDb->Open();
    ASSERT_TRUE(ended) << "spawned " << spawned;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    // Left: the receipt posted, its revaluation stored and not posted.
    EXPECT_EQ(BNum("select count(*) from wareComings where isComplete = 1"), 1);
    EXPECT_EQ(BNum("select count(*) from wareOps where opType = 2 and isComplete = 0"), 1);
    EXPECT_DOUBLE_EQ(BNum("select Amount from Wares where Code = 101"), 3);
    EXPECT_EQ(BNum("select count(*) from wareOps where opType = 2 and isComplete = 1"), 0)
        << "no price change documented";

    // Loading the file again finishes it.
    const TIntIncomeLoaded again = LoadTransferFile(exchange, t.fileName, 4, false);
    EXPECT_EQ(again.outcome, TIntIncomeLoadOutcome::AlreadyLoaded);
    EXPECT_FALSE(again.finishedNote.empty());
    EXPECT_EQ(BNum("select count(*) from wareOps where opType = 2 and isComplete = 1"), 1);
    EXPECT_DOUBLE_EQ(BNum("select Price from Wares where Code = 101"), 50);
    EXPECT_DOUBLE_EQ(BNum("select Amount from Wares where Code = 101"), 3) << "the stock came once";
    // Nothing is left to finish the next time.
    EXPECT_TRUE(LoadTransferFile(exchange, t.fileName, 4, false).finishedNote.empty());
}

TEST_F(TwoObjects, AReceiptLeftUnpostedIsPostedWithItsRevaluationAtTheNextLoad)
{
    const TTransferCreated t = Transfer(2);
    BeB();
    const TIntIncomeLoaded loaded = LoadTransferFile(exchange, t.fileName, 4, false);
    ASSERT_EQ(loaded.outcome, TIntIncomeLoadOutcome::Loaded);
    // What a kill right after the store leaves: both stored, neither posted.
    TIntIncomeParaDoc receipt;
    receipt.sourceObjectCode = 7;
    receipt.sourceDocID = loaded.doc.id;
    receipt.docID = loaded.doc.id;
    receipt.docNo = loaded.doc.number;
    receipt.createdAt = kNow;
    auto& line = receipt.GetDetails().AddDetail();
    line.wareCode = 101;
    line.quantity = 2;
    line.selfPrice = 30;
    line.retailPrice = 50;
    data::TRevaluationParaDoc reval;
    reval.sourceDocID = loaded.doc.id;
    reval.createdAt = rtl::TDateTime(kNow.Value() - kSecond);
    reval.docNo = "На осн. Приема: " + loaded.doc.number;
    auto& r = reval.GetDetails().AddDetail();
    r.wareCode = 101;
    r.oldPrice = rtl::Currency::FromDouble(0);
    r.newPrice = rtl::Currency::FromDouble(50);
    receipt.SaveToDB();
    reval.SaveToDB();
    EXPECT_DOUBLE_EQ(BNum("select Amount from Wares where Code = 101"), 0);

    const TIntIncomeLoaded again = LoadTransferFile(exchange, t.fileName, 4, false);
    EXPECT_EQ(again.outcome, TIntIncomeLoadOutcome::AlreadyLoaded);
    EXPECT_NE(again.finishedNote.find(loaded.doc.number), std::string::npos) << again.finishedNote;
    EXPECT_EQ(BNum("select isComplete from wareComings"), 1);
    EXPECT_EQ(BNum("select isComplete from wareOps"), 1);
    EXPECT_DOUBLE_EQ(BNum("select Amount from Wares where Code = 101"), 2);
    EXPECT_DOUBLE_EQ(BNum("select Price from Wares where Code = 101"), 50);
}

TEST(RequestSearchFolders, TheMailFolderThenInputPathElseTheExchangeFolder)
{
    const struct {
        bool office;
        const char *inbox, *input, *io;
        std::vector<std::string> folders;
    } cases[] = {
        {false, "", "", "", {}},
        {false, "/mail/in", "", "/io", {"/io/"}},
        {false, "", "  ", "/io/", {"/io/"}},
        {false, "", "/in", "/io", {"/in/"}},
        {true, "/mail/in/", "", "/io", {"/mail/in/", "/io/"}},
        {true, "/mail/in", "/in", "/io", {"/mail/in/", "/in/"}},
        {true, "", "", "/io", {"/io/"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RequestSearchFolders(c.office, c.inbox, c.input, c.io), c.folders)
            << c.office << " " << c.inbox << " " << c.input << " " << c.io;
}

class IntIncomeQuestions : public warehouse::testing::KindsTest {};

TEST_F(IntIncomeQuestions, ZeroPriceBelowCostAndRevaluationAskedAndNoStoresNothing)
{
    // Ware 101 sells at 50 here.
    const std::string zero = "Розничная цена товара \"Товар 101\" равна нулю. Продолжить?";
    const std::string belowCost = "Товар \"Товар 101\":\r\nНазначаемая розничная цена меньше себестоимости. Продолжить?";
    const std::string zeroReval =
        "Накладная содержит товары с нулевыми ценами.\r\nЦены на товары объекта не будут обнулены. Продолжить?";
    const std::string reval = "В результате приёма изменятся некоторые розничные цены. Продолжить?";
    const struct {
        const char* name;
        double self, retail;
        int answeredNo;  // the question answered no (0-based), -1: none
        std::vector<std::string> asked;
        bool stored;
        double price;  // the ware's price after
    } cases[] = {
        {"zero refused", 0, 0, 0, {zero}, false, 50},
        {"zero, its revaluation refused", 0, 0, 1, {zero, zeroReval}, false, 50},
        {"zero accepted keeps the price", 0, 0, -1, {zero, zeroReval}, true, 50},
        {"below cost refused", 60, 55, 0, {belowCost}, false, 50},
        {"a new price refused", 30, 55, 0, {reval}, false, 50},
        {"below cost and a new price accepted", 60, 55, -1, {belowCost, reval}, true, 55},
        {"the same price: no question", 30, 55, -1, {}, true, 55},
    };
    int n = 0;
    for (const auto& c : cases) {
        TIntIncomeLoaded loaded;
        loaded.outcome = TIntIncomeLoadOutcome::Loaded;
        char id[17];
        std::snprintf(id, sizeof id, "00000000000000%02d", ++n);
        loaded.doc.id = id;
        loaded.doc.number = "П-" + std::to_string(n);
        loaded.doc.senderCode = 4;
        loaded.doc.createdAt = rtl::TDateTime(kNow.Value() - 1);
        loaded.lines = {{101, "Товар 101", 1, c.self, c.retail}};
        std::vector<std::string> asked;
        const TIntIncomeCreated created = CreateInternalIncome(
            loaded, std::nullopt, rtl::TDateTime(kNow.Value() + n * kSecond * 10), [&asked, &c](const std::string& t) {
                asked.push_back(t);
                return static_cast<int>(asked.size()) - 1 != c.answeredNo;
            });
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(created.code >= 0, c.stored) << c.name;
        EXPECT_EQ(Int("select count(*) from wareComings where sourceDocID = ?", {loaded.doc.id}), c.stored ? 1 : 0)
            << c.name;
        EXPECT_DOUBLE_EQ(Num("select Price from Wares where Code = 101"), c.price) << c.name;
    }
}

}  // namespace
}  // namespace warehouse::editors

