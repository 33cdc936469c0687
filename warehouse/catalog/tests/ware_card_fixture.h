// The ware card's tests on a current trade database: a shop storage whose
// Firebird adapter can be told to fail one kind of statement, a shop event
// log kept in memory and read back record by record, and a few wares.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/events/catalogue_records.h"
#include "data/events/event_record.h"
#include "data/events/shop_event_log.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "platform/db/db_error.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/ware_card.h"

namespace warehouse::testing {

// The Firebird adapter with a fault: a statement that holds FailOn raises
// as a database error would.
class TFaultyAdapter final : public data::TShopStorageAdapter {
public:
    // Keeps a pointer to the fault text, not a copy, so a test can change the fault after the
    // adapter has been made. The pointer must not be null, and both the text and the database must
    // outlive the adapter.
    TFaultyAdapter(data::TibcDatabase& db, const std::string* failOn) : inner_(db), failOn_(failOn) {}

    std::string BackEndName() const override { return inner_.BackEndName(); }
    bool IsFirebird() const override { return true; }
    db::TDeskRows Query(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override
    {
        // The check comes before the call, so a statement chosen to fail never reaches the
        // database.
        Check(sql);
        return inner_.Query(sql, params);
    }
    db::TDeskExecResult Exec(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override
    {
        Check(sql);
        return inner_.Exec(sql, params);
    }
    std::int64_t ExecEach(const std::string& sql, const std::vector<std::vector<rtl::Variant>>& rows) override
    {
        // One check covers the whole batch: the fault stops it before its first row, not halfway.
        Check(sql);
        return inner_.ExecEach(sql, rows);
    }
    std::string ConvertBooleanForSQL(bool value) const override { return inner_.ConvertBooleanForSQL(value); }
    std::string DateTimeToSQL(rtl::TDateTime value) const override { return inner_.DateTimeToSQL(value); }
    rtl::Variant BoolValue(bool value) const override { return inner_.BoolValue(value); }
    rtl::Variant DateTimeValue(rtl::TDateTime value) const override { return inner_.DateTimeValue(value); }
    // Transaction calls pass through without a check, so a rollback still works while a fault is
    // set.
    void StartTransaction() override { inner_.StartTransaction(); }
    void CommitTransaction() override { inner_.CommitTransaction(); }
    void RollbackTransaction() override { inner_.RollbackTransaction(); }
    bool InTransaction() override { return inner_.InTransaction(); }
    bool HasTable(const std::string& name) override { return inner_.HasTable(name); }
    std::string FirstRows(const std::string& select, int n) const override { return inner_.FirstRows(select, n); }
    std::int32_t NextPropValueCode() override { return inner_.NextPropValueCode(); }

private:
    void Check(const std::string& sql)
    {
        // The empty test is needed because find reports an empty text as present in any statement.
        // The match is a case-sensitive substring: "DELETE FROM Wares" also hits "DELETE FROM
        // WaresInComings", but not "delete from Wares".
        if (!failOn_->empty() && sql.find(*failOn_) != std::string::npos)
            throw db::EDatabaseError("отказ базы данных на \"" + *failOn_ + "\"");
    }
    data::TFbShopStorageAdapter inner_;
    const std::string* failOn_;
};

// The shop event log in memory, read back as records.
class TMemoryShopLog : public data::TShopEventLog {
public:
    TMemoryShopLog() : data::TShopEventLog(1) {}
    // Copies the bytes with an explicit length, so zero bytes inside a record survive and the
    // caller's buffer is not needed afterwards.
    void StoreDataRec(const void* r, std::size_t n) override { stored.emplace_back(static_cast<const char*>(r), n); }
    // Decodes the stored bytes anew on each call, so the tests see what a reader of the log would
    // get. The caller owns the result, and raw pointers into it last only as long as the vector.
    std::vector<std::unique_ptr<data::TDataRec>> Records() const
    {
        std::vector<std::unique_ptr<data::TDataRec>> out;
        for (const std::string& b : stored)
            out.push_back(data::TDataRec::EmitCompleteRecordFromMem(b.data(), static_cast<std::int64_t>(b.size())));
        return out;
    }
    std::vector<int> Types() const
    {
        std::vector<int> types;
        // A record that could not be decoded shows as -1, so the other types keep their places in
        // the list.
        for (const auto& r : Records())
            types.push_back(r ? r->RecType() : -1);
        return types;
    }
    // The records are copied out because the decoded ones are destroyed when the loop ends. An
    // undecoded null record passes through the cast as null and is skipped.
    std::vector<data::TWareChangeRec> WareChanges() const
    {
        std::vector<data::TWareChangeRec> out;
        for (const auto& r : Records())
            if (auto* w = dynamic_cast<data::TWareChangeRec*>(r.get()))
                out.push_back(*w);
        return out;
    }
    std::vector<std::string> stored;
};

// Gives each test a database file of its own, an adapter that can be told to fail, and a log in
// memory. Tests act through the storage or a card, then read the tables straight from db, the
// events from log and the prompts from questions.
class WareCardTest : public data::testing::FirebirdTest {
public:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        // Loops of cases set the fixture up again for each case.
        context = {};
        questions.clear();
        log.stored.clear();
        failOn.clear();
        answer = true;
        syncs = 0;
        // The file must exist with its current structure before it is opened, and the rows below
        // go in through this connection before the storage is built on it.
        data::tradedb::testing::MakeCurrentTradeDatabase(path_);
        db = Open(path_);
        for (const char* sql : {
                 "UPDATE TradeConfig SET defRetNDS = 20, defUnitCode = 1",
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (0, 'Все', 0)",
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (3, 'Напитки', 0)",
                 "INSERT INTO UnitDict (Code, Name, IsPiece) VALUES (1, 'шт', 1)",
                 "INSERT INTO UnitDict (Code, Name, IsPiece) VALUES (2, 'кг', 0)",
                 "INSERT INTO PropsForWares (Code, Name) VALUES (1, 'Цвет')",
                 "INSERT INTO PropsForWares (Code, Name) VALUES (2, 'Объём')",
                 // Ware 5: a plain ware with every field the card reads set.
                 "INSERT INTO Wares (Code, Name, GroupCode, Description, IsService, NDS, Units, MinRemainder, "
                 "AvgSelfPrice, HotKey, Sale_Only_In_Bundling, EnableFreePrice, AnalogGroupCode, ManufacturerCode, "
                 "IsAlco, AlcoWareTypeCode, AlcoVolume, AlcoImporterCode, ExtIdentifier, OriginId, WareType, "
                 "WriteOffNorm, ForbidIncome, EcrItemType, is_disabled, Amount, Price) VALUES (5, 'Сок яблочный', 3, "
                 "'Сок яблочный 1 л', 0, 10, 1, 1.5, 40, NULL, 0, 0, NULL, 7, 0, NULL, NULL, NULL, 'EXT-5', 0, 0, 0, "
                 "0, 1, 0, 3, 90)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, HotKey, "
                 "is_disabled) VALUES (6, 'Вода', 3, 1, 0, 0, 1, 4, 0)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, is_disabled) "
                 "VALUES (7, 'Мойка', 3, 1, 1, 1, 4, 0)",
                 "INSERT INTO WareAttrs (WareCode, OptimalQty) VALUES (5, 12)",
                 "INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES "
                 "('4600000000053', 5, 1, 1, 0)",
             })
            Exec(*db, sql);
        // Both settings answer false, so remainders are controlled and negative ones are not
        // allowed unless a test builds its own services.
        data::TShopServices services;
        services.dontControlWareRemainders = [] { return false; };
        services.enableNegativeWareRemainders = [] { return false; };
        // The factory runs when the storage asks for an adapter and wraps the fixture's own
        // connection. It passes the address of failOn, which is how a later assignment to that
        // string reaches the adapter.
        storage = std::make_unique<data::TShopStorage>(
            nullptr, [this] { return std::make_unique<TFaultyAdapter>(*db, &failOn); }, services);
        std::string error;
        // A failed Init ends SetUp here with its error text, and gtest then skips the test body.
        ASSERT_TRUE(storage->Init(false, error)) << error;
        // Added after Init, so syncs counts the changes made from then on.
        storage->AddChangeListener([this](data::TShopStorage&) { ++syncs; });
        context.Storage = storage.get();
        context.EventLog = &log;
        context.Rights.set(TWareCard::kCreateRight).set(TWareCard::kEditRight);
        // Records the question and returns answer as it stands at that moment, so a test can
        // switch to a refusal between two saves.
        context.Confirm = [this](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
    }
    void TearDown() override
    {
        // The order is the reverse of SetUp: the storage's adapter refers to *db, so it goes
        // first, and the connection closes before the base cleans up.
        storage.reset();
        db.reset();
        FirebirdTest::TearDown();
    }

    // The group name passed stays the same whatever group is given; it matches the default group 3
    // inserted in SetUp.
    std::unique_ptr<TWareCard> Card(std::int32_t code, std::int32_t group = 3)
    {
        return std::make_unique<TWareCard>(context, code, group, "Напитки");
    }
    // "" when the card saved, else why it stopped.
    static std::string SaveText(TWareCard& card)
    {
        const auto stop = card.Save();
        // A stop without a text becomes "<молча>", otherwise it could not be told from a
        // successful save.
        return stop ? (stop->Text.empty() ? "<молча>" : stop->Text) : "";
    }
    using FirebirdTest::Exec;
    // Reads through the connection itself and not the adapter, so a fault that is still set cannot
    // disturb a check.
    rtl::Variant Value(const std::string& sql) { return Query(*db, sql); }
    int Count(const std::string& sql) { return rtl::VarToInt(Query(*db, sql)); }

    std::unique_ptr<data::TibcDatabase> db;
    std::unique_ptr<data::TShopStorage> storage;
    // Part of a statement that is to fail, read anew at each statement. While it is empty no fault
    // is raised.
    std::string failOn;
    TMemoryShopLog log;
    TWareCardContext context;
    std::vector<std::string> questions;
    bool answer = true;
    int syncs = 0;
};

}  // namespace warehouse::testing
