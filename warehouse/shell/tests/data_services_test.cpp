// The data services beside the ware lookup, on a current trade database
// and the demo station: the shift and closed-period tests, the shift event,
// compliment numbers, the rights table, the trade object count, the locks,
// next codes, versions and coupon names.
#include "warehouse/shell/data_services.h"

#include <gtest/gtest.h>

#include "core/base/runtime/message_dialogs.h"
#include "core/office/exchange_files.h"
#include "data/events/event_record.h"
#include "data/shop/warehouse_shop_storage.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/shell/tests/services_fixture.h"

namespace warehouse {
namespace {

using rtl::TDateTime;
using rtl::Variant;

// Takes the place of the dialog service for as long as the object lives, so a message box becomes
// a line in a list and the test does not wait for a user. The constructor installs the object and
// the destructor puts the previous service back, so two of these must be destroyed in the reverse
// order of their making.
class RecordedBoxes : public core::IDialogService {
public:
    // SetDialogService hands back the service it replaces. shown is declared ahead of previous_,
    // so the list already exists when this call makes the object reachable.
    RecordedBoxes() : previous_(core::SetDialogService(this)) {}
    ~RecordedBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        // Caption and text share one string, so a single comparison checks both: caption "Ошибка"
        // and a text give "Ошибка: " and the text.
        shown.push_back(r.caption + ": " + r.message);
        return 1;
    }
    // Answers false and leaves the string argument as it was, as does the folder box below.
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> shown;

private:
    // Not owned. It must outlive this object, because the destructor installs it again.
    core::IDialogService* previous_;
};

// A record of any type, as the station link hands them over.
class TypedRecord : public data::TDataRec {
public:
    // The type number is the whole content of the record. Visit does nothing, so a receiver can
    // tell two of these apart by RecType alone.
    explicit TypedRecord(int type) : type_(type) {}
    int RecType() const override { return type_; }
    void Visit(data::TEventRecVisitor&) override {}

private:
    int type_;
};

// The whole part counts days and the fraction is the time of day, so kDay + 0.25 is 06:00 and kDay
// + 0.75 is 18:00.
constexpr TDateTime kDay{46000.0};  // 2025-12-09

using DataServicesTest = testing::ServicesTest;

// A shift counts as open while it is in progress or closing, and a main store counts as open
// whatever its row says. EnsureRelayOpened must agree with RelayInProgress in each case.
TEST_F(DataServicesTest, RelayInProgressFollowsTheStationsShiftRow)
{
    struct Case {
        const char* name;
        bool mainStore, inProgress, closing, expected;
    } cases[] = {
        {"local, closed", false, false, false, false},
        {"local, in progress", false, true, false, true},
        {"local, closing", false, false, true, true},
        {"main store with a closed shift", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainStore_ = c.mainStore;
        // The times are the same for each case, so a different answer can come from the flags or
        // the store kind, not from the dates.
        SetRelay(c.inProgress, c.closing, kDay, kDay + 0.5);
        EXPECT_EQ(services_->RelayInProgress(), c.expected);
        // Made anew for each case: the list starts empty, and the previous dialog service is back
        // before the next case begins.
        RecordedBoxes boxes;
        if (c.expected) {
            EXPECT_NO_THROW(services_->EnsureRelayOpened());
            EXPECT_TRUE(boxes.shown.empty());
        } else {
            // A refusal has two parts: one box that tells the user why, and EAbort, which unwinds
            // the caller so that the work after the check does not start.
            EXPECT_THROW(services_->EnsureRelayOpened(), rtl::EAbort);
            // The box closes the text as a sentence.
            EXPECT_EQ(boxes.shown, std::vector<std::string>{"Ошибка: Операция не возможна при закрытой смене АЗС."});
        }
    }
}

// The closed period can end at a shift boundary or at a slice. The shift counts on a local store
// with the option on: an open shift closes what lies before its start, a closed one what lies
// before its end. The slice counts on the main store as well.
TEST_F(DataServicesTest, ClosedPeriodBoundary)
{
    // Slice 5 is made at 06:00, the same moment as start below. The row stays for the whole test;
    // a case brings it into play through TradeConfig.
    Sql("insert into wslices (code, created_at, name, is_active) values (5, '2025-12-09 06:00:00', 'срез', 1)");
    const TDateTime start = kDay + 0.25;  // 06:00
    const TDateTime end = kDay + 0.75;    // 18:00
    // The moments lie 0.01 day, or 14.4 minutes, to either side of a boundary. With a closed shift
    // ending at 18:00, end - 0.01 is 17:45:36 and closed, while end + 0.01 is 18:14:24 and open.
    // The exact boundary is not among the cases.
    struct Case {
        const char* name;
        bool mainStore, option, inProgress, sliceSet;
        TDateTime moment;
        bool closed;
    } cases[] = {
        {"nothing closes", false, false, false, false, kDay, false},
        {"without the option the shift does not count", false, false, false, false, end - 0.01, false},
        {"option: before the open shift's start", false, true, true, false, start - 0.01, true},
        {"option: inside the open shift", false, true, true, false, start + 0.01, false},
        {"option: a closed shift closes up to its end", false, true, false, false, end - 0.01, true},
        {"option: after the closed shift's end", false, true, false, false, end + 0.01, false},
        {"main store ignores the shift", true, true, false, false, end - 0.01, false},
        {"the closed period's slice", true, false, false, true, start - 0.01, true},
        {"after the closed period's slice", true, false, false, true, start + 0.01, false},
        {"the later of shift and slice", false, true, true, true, start - 0.001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainStore_ = c.mainStore;
        disableClosedRelays_ = c.option;
        // An open shift has no end yet, so it gets a zero TDateTime there; a closed one runs from
        // 06:00 to 18:00.
        SetRelay(c.inProgress, false, start, c.inProgress ? TDateTime() : end);
        // Null takes the slice out of play without deleting its row, so both states are written
        // explicitly and nothing carries over from the case before.
        Sql(std::string("update TradeConfig set CLOSE_PERIOD_SLICE_CODE = ") + (c.sliceSet ? "5" : "null"));
        EXPECT_EQ(services_->IsDateTimeInClosedPeriod(c.moment), c.closed);
        EXPECT_EQ(IsDateTimeInClosedPeriod(c.moment), c.closed) << "the plain function";
    }
}

TEST_F(DataServicesTest, ShiftEventsSignalTheRelayChange)
{
    int updates = 0;
    core::TDependent observer;
    // Counts notifications and ignores the arguments. The counter is declared before the observer,
    // so it outlives the reference this lambda holds.
    observer.OnUpdate = [&](core::TDependent*, void*) { ++updates; };
    // The event belongs to services_, a fixture member, which outlives this local observer.
    observer.SetModel(&services_->RelayChangeEvent);
    // Types 17, 18, 71 and 72 must signal once each. Their neighbours 16, 19, 70 and 73 must stay
    // silent, which catches a range test that is one too wide at either end.
    struct Case {
        int type;
        int updates;
    } cases[] = {{17, 1}, {18, 1}, {71, 1}, {72, 1}, {16, 0}, {19, 0}, {70, 0}, {73, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Zeroed before each record, so a case expects its own 0 or 1 and not a running total.
        updates = 0;
        services_->ForeignEventNotification(TypedRecord(c.type));
        EXPECT_EQ(updates, c.updates);
    }
}

// The compliment is added when AllowComplimentDocNo is 1; null counts as off.
// ComplimentDocNoPrefix then picks the side: 1 turns "000123" into "К-000123", 0 into "000123/Б".
// The caption is nullopt while the feature is off, and a default text when it is on without a
// name.
TEST_F(DataServicesTest, ComplimentDocumentNumbers)
{
    // The order of the cases matters. Each one updates just the columns it lists, and the last
    // does not list ComplimentDocNoName: it relies on the null set by the case before it. Run
    // straight after "before the number" it would find "Касса" as the caption.
    struct Case {
        const char* name;
        const char* assignments;
        const char* expected;
        std::optional<std::string> caption;  // the editors' check box
    } cases[] = {
        {"not allowed", "AllowComplimentDocNo = 0, ComplimentDocNoStr = 'К', ComplimentDocNoPrefix = 1", "000123",
         std::nullopt},
        {"not set", "AllowComplimentDocNo = null, ComplimentDocNoStr = 'К', ComplimentDocNoPrefix = 1", "000123",
         std::nullopt},
        {"before the number",
         "AllowComplimentDocNo = 1, ComplimentDocNoStr = 'К-', ComplimentDocNoPrefix = 1, "
         "ComplimentDocNoName = 'Касса'",
         "К-000123", "Касса"},
        {"after the number",
         "AllowComplimentDocNo = 1, ComplimentDocNoStr = '/Б', ComplimentDocNoPrefix = 0, ComplimentDocNoName = null",
         "000123/Б", "<Дополнительный признак>"},
        {"empty compliment", "AllowComplimentDocNo = 1, ComplimentDocNoStr = null, ComplimentDocNoPrefix = 0",
         "000123", "<Дополнительный признак>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // services_ is not rebuilt between cases, so the answers must follow the row as it stands
        // at the time of the call.
        Sql(std::string("update TradeConfig set ") + c.assignments);
        EXPECT_EQ(services_->AddComplimentDocNo("000123"), c.expected);
        EXPECT_EQ(AddComplimentDocNo("000123"), c.expected) << "the plain function";
        EXPECT_EQ(services_->ComplimentDocNoCaption(), c.caption);
    }
}

// Each method is called twice: with nothing granted, to see which path and right it asks for, and
// again with exactly that pair granted. A method that asked for another pair would fail the first
// half.
TEST_F(DataServicesTest, FixedRightsAskTheirPathAndRight)
{
    using Test = bool (TDataServices::*)();
    // The pointer to member lets one loop run all the methods. IsNotAllowedToModifyRequest fits
    // the same pattern although it forbids: holding right 5 is what makes it true.
    struct Case {
        const char* name;
        Test test;
        const char* path;
        int right;
    } cases[] = {
        {"reorganize", &TDataServices::IsAllowedToReorganize, "Нирт/Склад/Документы/Перепроведение документов", 4},
        {"edit documents", &TDataServices::IsAllowedToEditDocs, "Нирт/Склад/Документы", 2},
        {"delete documents", &TDataServices::IsAllowedToDeleteDocs, "Нирт/Склад/Документы", 3},
        {"provider returns", &TDataServices::IsAllowedToMakeProviderReturns, "Нирт/Склад/Документы/Возврат поставщику",
         1},
        {"edit requests", &TDataServices::IsAllowedToEditRequests, "Нирт/Склад/Документы/Заявки на получение товара",
         2},
        {"no request changes", &TDataServices::IsNotAllowedToModifyRequest,
         "Нирт/Склад/Документы/Заявки на получение товара", 5},
        {"delete stock counts", &TDataServices::IsAllowedToDeleteInventory, "Нирт/Склад/Документы/Инвентаризация", 3},
        {"create barcodes", &TDataServices::IsAllowedToCreateBarcodes, "Нирт/Склад/Справочники/Товары/Штрих-коды", 1},
        {"modify barcodes", &TDataServices::IsAllowedToModifyBarcodes, "Нирт/Склад/Справочники/Товары/Штрих-коды", 2},
        {"create global barcodes", &TDataServices::IsAllowedToCreateGlobalBarcodes,
         "Нирт/Склад/Справочники/Товары/Штрих-коды/Глобальные штрих-коды", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are emptied, or a grant from the case before could satisfy this one and its
        // question would be counted here.
        granted_.clear();
        asked_.clear();
        EXPECT_FALSE((services_.get()->*c.test)());
        // ASSERT rather than EXPECT, because the next lines read asked_[0] and an empty list must
        // stop the test first.
        ASSERT_EQ(asked_.size(), 1u);
        EXPECT_EQ(asked_[0].first, c.path);
        EXPECT_EQ(asked_[0].second, c.right);
        granted_.insert({c.path, c.right});
        EXPECT_TRUE((services_.get()->*c.test)());
    }
}

// Two conditions must both hold before any right is given: a single trade object or the main
// store, and an administrator or the setting that lets every user edit. If either fails, the mask
// is all zeros although the rights are granted.
TEST_F(DataServicesTest, DictionaryRightsNeedOneObjectOrMainStoreAndEditors)
{
    const std::string path = "Нирт/Склад/Справочники/Поставщики";
    AlterTradeDatabase("alter table TradeObjs add ObjType integer");  // see CheckIsOneTradeObject's test
    struct Case {
        const char* name;
        bool mainStore, otherObject, allUsers, admin;
        const char* rights;  // bits 5..0
    } cases[] = {
        {"one object, administrator", false, false, false, true, "000111"},
        {"one object, every user may edit", false, false, true, false, "000111"},
        {"one object, neither", false, false, false, false, "000000"},
        {"several objects, local store", false, true, true, true, "000000"},
        {"several objects, main store", true, true, false, true, "000111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainStore_ = c.mainStore;
        allUsersCanEditDicts_ = c.allUsers;
        admin_ = c.admin;
        Sql("delete from TradeObjs");
        Sql("insert into TradeObjs (Code, Name, ObjType) values (7, 'Эта АЗС', 2)");
        if (c.otherObject)
            Sql("insert into TradeObjs (Code, Name, ObjType) values (8, 'Склад', 1)");
        // Called after the rows change and before the rights are asked for, so that the answer
        // rests on this case's objects.
        services_->CheckIsOneTradeObject();
        // Rights 0, 1 and 2 on the asked path give "000111", with right 0 as the rightmost digit.
        // Right 3 is granted on the parent path and must not show up: a grant there does not pass
        // down to the dictionary.
        granted_ = {{path, 0}, {path, 1}, {path, 2}, {"Нирт/Склад", 3}};
        EXPECT_EQ(services_->DictionaryAccessRights(path).to_string(), c.rights);
        EXPECT_EQ(IsAdmin(), c.admin) << "the plain function";
    }
}

// Another object spoils the single-object answer if its kind is 1 or 5. Kinds 0, 4 and null do not
// count, and an empty table still gives true. Code 7 is this store's own row.
TEST_F(DataServicesTest, OneTradeObjectCountsOtherObjectsOfTheStoreKinds)
{
    // The trade schema's TradeObjs has no ObjType column (the station's
    // desktop table has one); the count by kind needs it.
    AlterTradeDatabase("alter table TradeObjs add ObjType integer");
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> objects;  // code, type
        bool one;
    } cases[] = {
        {"only this store", {{7, 2}}, true},
        {"no objects at all", {}, true},
        {"another store", {{7, 2}, {8, 1}}, false},
        {"another object of kind 5", {{7, 2}, {9, 5}}, false},
        {"other kinds do not count", {{7, 2}, {8, 0}, {9, 4}, {10, -1}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sql("delete from TradeObjs");
        // A negative type in the table of cases stands for SQL null, since an int cannot hold one:
        // {10, -1} inserts ObjType null.
        for (const auto& [code, type] : c.objects)
            Sql("insert into TradeObjs (Code, Name, ObjType) values (" + std::to_string(code) + ", 'о', " +
                (type < 0 ? std::string("null") : std::to_string(type)) + ")");
        services_->CheckIsOneTradeObject();
        EXPECT_EQ(services_->IsOneTradeObject(), c.one);
    }
}

// ObjType is not added here, so the check has to manage without the column instead of failing on
// it. With no kinds to go by, a row with any code other than 7 counts, so {7, 8} gives false.
TEST_F(DataServicesTest, OneTradeObjectWithoutObjectKinds)
{
    // The trade schema as the schema source makes it: no ObjType.
    struct Case {
        const char* name;
        std::vector<int> codes;
        bool one;
    } cases[] = {
        {"only this store", {7}, true},
        {"no objects at all", {}, true},
        {"any other object counts", {7, 8}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sql("delete from TradeObjs");
        for (int code : c.codes)
            Sql("insert into TradeObjs (Code, Name) values (" + std::to_string(code) + ", 'о')");
        services_->CheckIsOneTradeObject();
        EXPECT_EQ(services_->IsOneTradeObject(), c.one);
    }
}

TEST_F(DataServicesTest, LocksGoToTheShopStorageWhenNotConnected)
{
    data::TWarehouseShopStorage shop(dbm_->FireDB());
    // The old instance goes first. Assigning the new one directly would construct it while the old
    // one is still alive, and the plain functions depend on a current instance.
    services_.reset();
    TDataServicesContext context = Context();
    context.ShopStorage = &shop;
    services_ = std::make_unique<TDataServices>(context);
    // Starts non-empty, so the check for "" below proves that a successful lock clears the text.
    std::string message = "x";
    EXPECT_TRUE(services_->LockWareOperations(1, "Построение среза", message));
    EXPECT_EQ(message, "");
    // The lock does not nest, even for the same first argument. The refused call gets the holder's
    // reason back, not its own "Ещё раз".
    EXPECT_FALSE(services_->LockWareOperations(1, "Ещё раз", message));
    EXPECT_EQ(message, "Построение среза") << "the holder's reason";
    // Taken while the operations lock is still held: the two locks are independent, and each keeps
    // its own reason.
    EXPECT_TRUE(services_->LockWareSells(1, "Продажи", message));
    EXPECT_FALSE(services_->LockWareSells(1, "Ещё раз", message));
    EXPECT_EQ(message, "Продажи");
    EXPECT_TRUE(services_->UnlockWareOperations());
    EXPECT_FALSE(services_->UnlockWareOperations()) << "nothing left to unlock";
    EXPECT_TRUE(services_->UnlockWareSells());
    // A released lock can be taken again, so the refusals above leave nothing behind.
    EXPECT_TRUE(services_->LockWareOperations(1, "Снова", message));
    EXPECT_TRUE(services_->UnlockWareOperations());
}

// The next code is the highest one among the matching rows plus one, and 1 when no row matches.
TEST_F(DataServicesTest, NextCodes)
{
    EXPECT_EQ(services_->GetNextCode("WareGroups", "GroupCode"), 1) << "empty table";
    Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (4, 0, 'а')");
    Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (9, 4, 'б')");
    EXPECT_EQ(services_->GetNextCode("WareGroups", "GroupCode"), 10);
    // The filter narrows the rows before the maximum is taken. Group 9 has parent 4 and drops out,
    // so the highest code left is 4 and the answer is 5.
    EXPECT_EQ(services_->GetNextCode("WareGroups", "GroupCode", "ParentGroupCode = 0"), 5);
    EXPECT_EQ(services_->GetNextCode("WareGroups", "GroupCode", "ParentGroupCode = 77"), 1);
    // Operators is found in the station's desktop database, not in the trade database, so the call
    // has to reach both.
    EXPECT_GT(services_->GetNextCode("Operators", "OperatorID"), 2) << "a desktop table of the demo station";
}

TEST_F(DataServicesTest, ClearingTheTradeObjectsVersion)
{
    // Both columns get known values first, so the check can tell a cleared version from one that
    // was empty already.
    dbm_->AFSDB().Exec("UPDATE \"versions\" SET \"TrobjsVer\" = 5, \"WareTableVer\" = 3");
    services_->ClearTradeObjectsVersion();
    const db::TDeskRows rows = dbm_->AFSDB().Query("SELECT \"TrobjsVer\", \"WareTableVer\" FROM \"versions\"");
    // Stops here on an empty result, because the next lines index the first row.
    ASSERT_FALSE(rows.Rows.empty());
    EXPECT_TRUE(rows.Rows[0][0].IsNull());
    EXPECT_EQ(rtl::VarToInt(rows.Rows[0][1]), 3) << "the other versions stay";
}

// A coupon's name comes from the Coupons table by its ID. Code 13 has no row and falls back to
// "Талон " and the number; code 0 is cash and needs no row.
TEST_F(DataServicesTest, PaymentNamesOfCouponsComeFromTheStation)
{
    dbm_->AFSDB().Exec("DELETE FROM \"Coupons\"");
    dbm_->AFSDB().Exec("INSERT INTO \"Coupons\" (\"ID\", \"Name\") VALUES (12, 'АИ-95 10 л')");
    EXPECT_EQ(services_->GetPaymentName(12), "АИ-95 10 л");
    EXPECT_EQ(services_->GetPaymentName(13), "Талон 13");
    EXPECT_EQ(services_->GetPaymentName(0), "Наличные");
}

TEST_F(DataServicesTest, OfficeBoxFoldersEndWithASeparator)
{
    core::TExchangeFolders boxes;
    // Before InitBoxPaths the result is an empty string and not a lone "/", which would point at
    // the root of the file system.
    EXPECT_EQ(OutboxSubfolder(boxes), "") << "not set up";
    boxes.InitBoxPaths(station_->root + "/boxes");
    services_.reset();
    TDataServicesContext context = Context();
    context.OfficeBoxes = [&boxes] { return &boxes; };
    services_ = std::make_unique<TDataServices>(context);
    // The form without arguments goes through the current services and their OfficeBoxes. The
    // folder name itself comes without the closing separator, which the function adds.
    EXPECT_EQ(OutboxSubfolder(), boxes.UserOutboundDirName() + "/");
    EXPECT_EQ(InboxSubfolder(), boxes.UserInboundDirName() + "/");
    EXPECT_NE(OutboxSubfolder(), InboxSubfolder());
}

// Without the link's folders handed in, the services set up the same tree
// the link would: a save into the outbox never gets an empty folder.
TEST_F(DataServicesTest, TheOfficeBoxesAreSetUpBelowTheBoxesRoot)
{
    struct TCase {
        const char* name;
        std::string boxesIni;  // empty: no boxes.ini
        std::string root;
    };
    const std::string elsewhere = station_->root + "/elsewhere";
    // Roots are compared with their closing separator. The last case writes the path without one,
    // so ".../elsewhere" must become ".../elsewhere/outbox/usr/".
    const TCase cases[] = {
        {"no boxes.ini: the data folder", "", dataFolder_},
        {"boxes.ini with an empty path: the data folder", "[boxes]\r\npath=\r\n", dataFolder_},
        {"boxes.ini names the root", "[boxes]\r\npath=" + elsewhere + "\r\n", elsewhere + "/"},
    };
    const std::string ini = station_->root + "/boxes.ini";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case wrote; remove returns false, and does not throw, when
        // there is no such file.
        std::filesystem::remove(ini);
        if (!c.boxesIni.empty())
            os::testing::WriteFileBytes(ini, c.boxesIni);
        // Rebuilt for each case after boxes.ini is in place, so the folders are worked out from
        // this case's file.
        services_.reset();
        services_ = std::make_unique<TDataServices>(Context());
        EXPECT_EQ(OutboxSubfolder(), c.root + "outbox/usr/");
        EXPECT_EQ(InboxSubfolder(), c.root + "inbox/usr/");
        EXPECT_TRUE(os::DirExists(OutboxSubfolder())) << "made on first use";
    }
    std::filesystem::remove(ini);
}

TEST_F(DataServicesTest, DatabaseNameAndLockedFlag)
{
    // The name may hold more than the path, so the test looks for the path inside it.
    EXPECT_NE(services_->DatabaseName().find(path_), std::string::npos) << services_->DatabaseName();
    EXPECT_FALSE(services_->IsFDBLocked());
    bool locked = true;
    services_.reset();
    TDataServicesContext context = Context();
    // The callback captures the variable by reference and is asked at each call, so changing
    // locked below changes the answer without rebuilding the services.
    context.IsFDBLocked = [&] { return locked; };
    services_ = std::make_unique<TDataServices>(context);
    EXPECT_TRUE(services_->IsFDBLocked());
    locked = false;
    EXPECT_FALSE(services_->IsFDBLocked());
}

// With no instance alive, the plain functions fall back where a harmless answer exists: no
// administrator, an empty folder. QtyFieldName() needs a setting from the services, so it throws;
// given the choice as an argument, it needs no instance.
TEST_F(DataServicesTest, PlainFunctionsWithoutADataModule)
{
    services_.reset();
    EXPECT_EQ(TDataServices::Instance(), nullptr);
    EXPECT_FALSE(IsAdmin());
    EXPECT_EQ(OutboxSubfolder(), "");
    EXPECT_THROW(QtyFieldName(), rtl::Exception);
    EXPECT_EQ(QtyFieldName(true), "mainQty");
    EXPECT_EQ(QtyFieldName(false), "amount");
}

}  // namespace
}  // namespace warehouse
