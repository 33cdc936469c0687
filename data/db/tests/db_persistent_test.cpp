/*
 * Checks how objects are stored in tables, and loaded from them, by matching published properties
 * to table fields by name. The sample classes name their table, keys and excluded fields, and
 * their class info lists the properties; from both, definitions are made once per class and kept
 * in a shared cache. The fixture empties that cache around each test, since it creates the tables
 * anew and some tests count the cached entries. Two tests at the end deal with several threads
 * asking for the same definitions.
 */
#include "data/db/db_persistent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "data/db/tests/desk_store_fixture.h"

namespace data {
namespace {

using rtl::Variant;

// The sample object most tests use. It mixes fields that are stored, fields that are excluded and
// a property the table doesn't know, so that each rule of the matching shows.
class TFuelSupply : public TDbPersistentWithID {
    NR_CLASS_INFO()
public:
    std::string TableName() const override { return "FuelSupply"; }
    // Names separated by semicolons. These fields exist in the table and as properties, yet saving
    // leaves them null and loading leaves the properties alone.
    std::string ExcludedFieldNames() const override { return "Sent;Archived"; }
    std::string name;
    double volume = 0;
    bool sent = false;
    bool archived = false;
    std::int32_t extra = 0;  // a property without a table field
    Variant note;
};

// Counts how often its definitions are made.
class TCountedSupply : public TFuelSupply {
    NR_CLASS_INFO()
public:
    std::unique_ptr<TDbPersistentDefs> CreateDefs() const override
    {
        ++made;
        return TFuelSupply::CreateDefs();
    }
    // Atomic because the threads of a test may make definitions at the same time, should the cache
    // fail to prevent it.
    static std::atomic<int> made;
};
std::atomic<int> TCountedSupply::made{0};

class TNoKeySupply : public TFuelSupply {
    NR_CLASS_INFO()
public:
    // Holds a separator and blanks but no name, so the list of key fields comes out empty.
    std::string KeyFieldNames() const override { return " ; "; }
};

// Makes its definitions only once the main thread lets it (Go), so a test
// can have the main thread ask while a worker is making them.
class TLatchedSupply : public TFuelSupply {
    NR_CLASS_INFO()
public:
    std::unique_ptr<TDbPersistentDefs> CreateDefs() const override
    {
        // Reports that the making has begun, then waits until go is set. Waiting releases the
        // lock, so the main thread can take it to set the flag. It is released again before the
        // real work, which may need the main thread.
        std::unique_lock<std::mutex> g(lock);
        making = true;
        changed.notify_all();
        changed.wait(g, [] { return go; });
        g.unlock();
        return TFuelSupply::CreateDefs();
    }
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    // Both flags are read and written under the lock above.
    static inline bool making = false, go = false;
};

// A row that belongs to a master. Its key has two fields, and the first of them is also the link
// to the master, so a new master ID changes the key of the row.
class TWholesaleDetail : public TDetail {
    NR_CLASS_INFO()
public:
    std::string TableName() const override { return "WholesaleDetail"; }
    std::string KeyFieldNames() const override { return "FuelWholesaleID;SectionID"; }
    std::string MasterKeyFieldName() const override { return "FuelWholesaleID"; }
    std::int32_t wholesaleId = 0;
    std::int32_t sectionId = 0;
    double qty = 0;
};

class TWholesaleDetails : public TDetails {
    NR_CLASS_INFO()
public:
    // Decides what class NewItem creates, which is what makes the casts to TWholesaleDetail in the
    // tests valid.
    const rtl::ClassInfo& ItemClass() const override { return TWholesaleDetail::StaticClassInfo(); }
};

const rtl::ClassInfo& TFuelSupply::StaticClassInfo()
{
    // The names given here must equal the table's field names, as the matching goes by them. ID
    // isn't listed because it comes from the parent class. A local static is built once, even if
    // several threads get here first.
    static const rtl::ClassInfo info = rtl::ClassBuilder<TFuelSupply>("TFuelSupply", &TDbPersistentWithID::StaticClassInfo())
                                           .Prop("Name", &TFuelSupply::name)
                                           .Prop("Volume", &TFuelSupply::volume)
                                           .Prop("Sent", &TFuelSupply::sent)
                                           .Prop("Archived", &TFuelSupply::archived)
                                           .Prop("Extra", &TFuelSupply::extra)
                                           .Prop("Note", &TFuelSupply::note)
                                           .Build();
    return info;
}

const rtl::ClassInfo& TCountedSupply::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TCountedSupply>("TCountedSupply", &TFuelSupply::StaticClassInfo()).Build();
    return info;
}

const rtl::ClassInfo& TLatchedSupply::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TLatchedSupply>("TLatchedSupply", &TFuelSupply::StaticClassInfo()).Build();
    return info;
}

const rtl::ClassInfo& TNoKeySupply::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TNoKeySupply>("TNoKeySupply", &TFuelSupply::StaticClassInfo()).Build();
    return info;
}

const rtl::ClassInfo& TWholesaleDetail::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TWholesaleDetail>("TWholesaleDetail", &TDetail::StaticClassInfo())
            .Prop("FuelWholesaleID", &TWholesaleDetail::wholesaleId)
            .Prop("SectionID", &TWholesaleDetail::sectionId)
            .Prop("Qty", &TWholesaleDetail::qty)
            .Build();
    return info;
}

const rtl::ClassInfo& TWholesaleDetails::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TWholesaleDetails>("TWholesaleDetails", &TDetails::StaticClassInfo()).Build();
    return info;
}

class PersistentTest : public testing::DeskStoreTest {
protected:
    void SetUp() override
    {
        DeskStoreTest::SetUp();
        FreeDbPersistentDefs();  // tables are new in every test
        // NotAProp has no property and Extra has no column, so each side has a name the other
        // lacks.
        Exec("CREATE TABLE FuelSupply (ID INTEGER, Name CHAR(40), Volume FLOAT, Sent BOOLEAN, Archived BOOLEAN, "
             "NotAProp INTEGER, Note CHAR(20), PRIMARY KEY (ID))");
        Exec("CREATE TABLE WholesaleDetail (FuelWholesaleID INTEGER, SectionID INTEGER, Qty FLOAT, "
             "PRIMARY KEY (FuelWholesaleID, SectionID))");
    }
    void TearDown() override
    {
        // Done before the base class takes the store down, so that no definitions stay cached for
        // the next test.
        FreeDbPersistentDefs();
        DeskStoreTest::TearDown();
    }
    // Only fills an object; nothing is stored until the test saves it.
    std::unique_ptr<TFuelSupply> Supply(int id, const std::string& name, double volume)
    {
        auto s = TSimplePersistent::New<TFuelSupply>();
        s->SetID(id);
        s->name = name;
        s->volume = volume;
        return s;
    }
};

TEST_F(PersistentTest, DefinitionsFollowTableAndClass)
{
    auto s = TSimplePersistent::New<TFuelSupply>();
    EXPECT_TRUE(s->note.IsNull());  // variants start null, not unassigned
    // Table order; excluded fields and fields without a property are out,
    // a property without a field is ignored.
    EXPECT_EQ(s->FieldNames(), (std::vector<std::string>{"ID", "Name", "Volume", "Note"}));
    EXPECT_EQ(s->KeyFields(), (std::vector<std::string>{"ID"}));
    EXPECT_EQ(s->TableRef().TableName(), "FuelSupply");
    // Compares addresses: two objects of one class share the same definitions.
    EXPECT_EQ(&s->Defs(), &TSimplePersistent::New<TFuelSupply>()->Defs());
}

TEST_F(PersistentTest, SaveInsertsThenUpdatesAndLoadReadsBack)
{
    // The quotes in the name show that text values are escaped on the way in and come back
    // unchanged.
    auto s = Supply(5, "Бензин АИ-95 'люкс'", 1500.5);
    // Set to true so that a field written by mistake would not be null in the check below.
    s->sent = true;
    s->archived = true;
    s->note = Variant(std::string("примечание"));
    s->Save();
    EXPECT_EQ(Count("FuelSupply"), 1);
    // Excluded fields were not written.
    db::TDeskRows row = connection->Query("SELECT Sent, Archived, NotAProp FROM FuelSupply");
    EXPECT_TRUE(row.Rows[0][0].IsNull() && row.Rows[0][1].IsNull() && row.Rows[0][2].IsNull());

    s->volume = 2000;
    // The row with ID 5 exists by now, so this save updates it and the count stays at 1.
    s->Save();
    EXPECT_EQ(Count("FuelSupply"), 1);

    auto loaded = TDbPersistentWithID::Create<TFuelSupply>(5);
    EXPECT_EQ(loaded->ID(), 5);
    EXPECT_EQ(loaded->name, "Бензин АИ-95 'люкс'");
    EXPECT_DOUBLE_EQ(loaded->volume, 2000);
    EXPECT_EQ(rtl::VarToStr(loaded->note), "примечание");
    EXPECT_FALSE(loaded->sent);
    EXPECT_TRUE(loaded->Exists());

    // Loading an ID without a row clears the stored properties.
    loaded->Load(6);
    EXPECT_EQ(loaded->ID(), 0);  // the empty set's ID is null too
    EXPECT_EQ(loaded->name, "");
    EXPECT_DOUBLE_EQ(loaded->volume, 0);
    EXPECT_TRUE(loaded->note.IsNull());
    EXPECT_FALSE(loaded->Exists());

    // This object still holds ID 5; the load of ID 6 touched only the other one.
    s->Delete();
    EXPECT_EQ(Count("FuelSupply"), 0);
}

TEST_F(PersistentTest, TwoKeyFieldsGiveAnArrayAndKeyedStatements)
{
    auto d = TSimplePersistent::New<TWholesaleDetail>();
    d->wholesaleId = 3;
    d->sectionId = 2;
    d->qty = 1.5;
    Variant key;
    d->GetKeyValue(key);
    ASSERT_TRUE(rtl::VarIsArray(key));
    // The elements follow the order of KeyFieldNames: the master ID 3, then the section 2.
    EXPECT_EQ(rtl::VarToInt(rtl::VarArrayGet(key, 0)), 3);
    EXPECT_EQ(rtl::VarToInt(rtl::VarArrayGet(key, 1)), 2);
    d->Insert();
    // The same object is stored again under a new key, which gives a second row, (3, 4), beside
    // (3, 2).
    d->sectionId = 4;
    d->Insert();
    d->qty = 9;
    d->Update();  // only (3, 4)
    EXPECT_DOUBLE_EQ(dbx::SelectFloat("select Qty from WholesaleDetail where SectionID = 2", 0), 1.5);
    EXPECT_DOUBLE_EQ(dbx::SelectFloat("select Qty from WholesaleDetail where SectionID = 4", 0), 9);

    auto s = TSimplePersistent::New<TFuelSupply>();
    s->SetID(8);
    s->GetKeyValue(key);
    // A key of one field is the plain value, not an array with one element.
    EXPECT_EQ(rtl::VarToInt(key), 8);
}

TEST_F(PersistentTest, DetailListsFollowTheirMaster)
{
    TWholesaleDetails list;
    // Set before the items are made. The loop never fills in wholesaleId, yet the items have 17
    // once they are in the list.
    list.SetMasterID(17);
    for (int section = 1; section <= 3; ++section) {
        auto item = list.NewItem();
        auto* d = static_cast<TWholesaleDetail*>(item.get());
        d->sectionId = section;
        d->qty = section * 10;
        list.AddItem(std::move(item));
    }
    EXPECT_EQ(static_cast<TWholesaleDetail*>(list.Item(2))->wholesaleId, 17);
    list.InsertAll();
    // Another master's row must survive SaveAll of this one.
    dbx::ExecSQL("insert into WholesaleDetail values (18, 2, 5)");

    TWholesaleDetails loaded;
    loaded.LoadByMaster(17);
    ASSERT_EQ(loaded.Count(), 3);
    // Takes out the item at index 1. Of the four rows stored, (17, 1), (17, 3) and (18, 2) must be
    // left after SaveAll.
    loaded.Delete(1);  // section 2 goes
    static_cast<TWholesaleDetail*>(loaded.Item(0))->qty = 99;
    loaded.SaveAll();
    EXPECT_EQ(Count("WholesaleDetail"), 3);
    EXPECT_FALSE(dbx::ExistsInTable("WholesaleDetail", "FuelWholesaleID = 17 and SectionID = 2"));
    EXPECT_TRUE(dbx::ExistsInTable("WholesaleDetail", "FuelWholesaleID = 18 and SectionID = 2"));
    EXPECT_DOUBLE_EQ(dbx::SelectFloat("select Qty from WholesaleDetail where FuelWholesaleID = 17 and SectionID = 1", 0), 99);

    // The items already in the list get the new master ID as well. DeleteAll then looks for rows
    // of master 20 and leaves those of 17 as they are.
    loaded.SetMasterID(20);
    EXPECT_EQ(static_cast<TWholesaleDetail*>(loaded.Item(1))->wholesaleId, 20);
    loaded.DeleteAll();  // nothing stored under 20
    EXPECT_EQ(Count("WholesaleDetail"), 3);
}

TEST_F(PersistentTest, ObjectsGoToAndFromDataSets)
{
    auto s = Supply(1, "Дизель", 10);
    // Has no fields for Volume and Note; these are skipped. Sent, on the other hand, is filled
    // although it is excluded for the database table: the exclusion doesn't apply to data sets.
    TMemTable table;
    table.FieldDefs().Add("ID", db::TFieldType::ftInteger);
    table.FieldDefs().Add("Name", db::TFieldType::ftString, 20);
    table.FieldDefs().Add("Sent", db::TFieldType::ftInteger);
    table.Open();
    s->sent = true;
    s->Append(table);
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.FieldByName("Sent").AsInteger(), 1);  // a boolean into an integer field
    // Reads the current record, which is the one just appended.
    auto back = TSimplePersistent::CreateFromDataSet<TFuelSupply>(table);
    EXPECT_EQ(back->ID(), 1);
    EXPECT_EQ(back->name, "Дизель");

    TWholesaleDetails list;
    list.SetMasterID(4);
    TMemTable rows;
    rows.FieldDefs().Add("FuelWholesaleID", db::TFieldType::ftInteger);
    rows.FieldDefs().Add("SectionID", db::TFieldType::ftInteger);
    rows.Open();
    for (int i = 1; i <= 2; ++i) {
        auto item = list.NewItem();
        static_cast<TWholesaleDetail*>(item.get())->sectionId = i;
        list.AddItem(std::move(item));
    }
    list.SaveToDataSet(rows);
    EXPECT_EQ(rows.RecordCount(), 2);
    TWholesaleDetails copy;
    // Takes all rows of the data set, wherever its cursor was left by the save.
    copy.LoadFromDataSet(rows);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(static_cast<TWholesaleDetail*>(copy.Item(1))->sectionId, 2);
}

TEST_F(PersistentTest, DefinitionsAreMadeOnceForTwoThreads)
{
    TCountedSupply::made = 0;
    // Both threads are started and joined from a worker. If the main thread joined them itself, it
    // couldn't serve the calls that making definitions carries to it.
    InWorker([&] {
        auto ask = [] { (void)TSimplePersistent::New<TCountedSupply>()->Defs(); };
        std::thread a(ask), b(ask);
        a.join();
        b.join();
    });
    EXPECT_EQ(TCountedSupply::made.load(), 1);
    EXPECT_EQ(DbPersistentDefsCount(), 1u);
}

// Regression: the definitions were made under the cache's lock, so the
// main thread asking while a worker made them (through a call carried to
// the main thread) blocked both threads for good.
TEST_F(PersistentTest, TheMainThreadAsksWhileAWorkerMakesDefinitions)
{
    std::thread worker([] { (void)TSimplePersistent::New<TLatchedSupply>()->Defs(); });
    {
        // Waits until the worker is inside CreateDefs, so that the main thread is sure to ask in
        // the middle of the making. The block ends the lock, which the posted call needs.
        std::unique_lock<std::mutex> g(TLatchedSupply::lock);
        TLatchedSupply::changed.wait(g, [] { return TLatchedSupply::making; });
    }
    // Released only once this thread is inside Defs and serving calls.
    dispatcher.Post([] {
        std::lock_guard<std::mutex> g(TLatchedSupply::lock);
        TLatchedSupply::go = true;
        TLatchedSupply::changed.notify_all();
    });
    // Finds the definitions being made and has to serve posted calls while it waits; otherwise go
    // would never be set and both threads would hang. The object is a temporary, but the reference
    // stays valid because the definitions belong to the cache.
    const TDbPersistentDefs& defs = TSimplePersistent::New<TLatchedSupply>()->Defs();
    worker.join();
    EXPECT_EQ(defs.FieldNames, (std::vector<std::string>{"ID", "Name", "Volume", "Note"}));
    // One entry shows that the second request used the worker's result and added none of its own.
    EXPECT_EQ(DbPersistentDefsCount(), 1u);
}

TEST_F(PersistentTest, NoKeyFieldsIsAnError)
{
    auto object = TSimplePersistent::New<TNoKeySupply>();
    Variant key;
    try {
        object->GetKeyValue(key);
        // Reached only if no exception came, which would mean that an object without a key was
        // accepted.
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "no key fields");
    }
}

}  // namespace
}  // namespace data
