// The trade database the storage tests run on: a current trade database
// per test, the shop storage over it with a fault that a test plants (a
// statement that starts with a given text raises, as a refusing database
// would), the office event log in the test's folder read back as records,
// and the frame's unit state put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/events/event_record.h"
#include "data/events/external_event_log.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/variant_convert.h"

namespace data::testing {

// The trade database's adapter with a fault planted: a statement that
// starts with failOn (case as written) raises.
class TFaultyTradeAdapter final : public TShopStorageAdapter {
public:
    TFaultyTradeAdapter(TibcDatabase& db, const std::string& failOn) : real_(db), failOn_(failOn) {}
    std::string BackEndName() const override { return real_.BackEndName(); }
    bool IsFirebird() const override { return true; }
    db::TDeskRows Query(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override
    {
        Check(sql);
        return real_.Query(sql, params);
    }
    db::TDeskExecResult Exec(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override
    {
        Check(sql);
        return real_.Exec(sql, params);
    }
    std::string ConvertBooleanForSQL(bool value) const override { return real_.ConvertBooleanForSQL(value); }
    std::string DateTimeToSQL(rtl::TDateTime value) const override { return real_.DateTimeToSQL(value); }
    rtl::Variant BoolValue(bool value) const override { return real_.BoolValue(value); }
    rtl::Variant DateTimeValue(rtl::TDateTime value) const override { return real_.DateTimeValue(value); }
    void StartTransaction() override { real_.StartTransaction(); }
    void CommitTransaction() override { real_.CommitTransaction(); }
    void RollbackTransaction() override { real_.RollbackTransaction(); }
    bool InTransaction() override { return real_.InTransaction(); }
    bool HasTable(const std::string& name) override { return real_.HasTable(name); }
    std::string FirstRows(const std::string& select, int n) const override { return real_.FirstRows(select, n); }
    std::int32_t NextPropValueCode() override { return real_.NextPropValueCode(); }

private:
    void Check(const std::string& sql)
    {
        if (!failOn_.empty() && sql.rfind(failOn_, 0) == 0)
            throw rtl::Exception("отказ базы данных");
    }
    TFbShopStorageAdapter real_;
    const std::string& failOn_;
};

class TradeDocsTest : public FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        ResetParaDocs();
        tradedb::testing::MakeCurrentTradeDatabase(path_);
        db = Open(path_);
        // Stock control on, negative remainders refused.
        TShopServices services;
        services.dontControlWareRemainders = [] { return false; };
        services.enableNegativeWareRemainders = [] { return false; };
        storage = std::make_unique<TShopStorage>(
            nullptr, [this] { return std::make_unique<TFaultyTradeAdapter>(*db, failOn); }, services);
        std::string error;
        ASSERT_TRUE(storage->Init(false, error)) << error;
        SetShopStorage(storage.get());
        eventsFile = folder_ + "/events.str";
        log = std::make_unique<TExternalEventLog>(1, eventsFile, true);
    }
    void TearDown() override
    {
        ResetParaDocs();
        storage.reset();
        log.reset();
        db.reset();
        FirebirdTest::TearDown();
    }

    // Statements in a transaction of their own, as another program would.
    void Sql(const std::string& sql) { Exec(*db, sql); }
    rtl::Variant Value(const std::string& sql, const std::vector<rtl::Variant>& values = {})
    {
        return Query(*db, sql, values);
    }
    double Num(const std::string& sql, const std::vector<rtl::Variant>& values = {})
    {
        const rtl::Variant v = Value(sql, values);
        return v.IsNull() || v.IsEmpty() ? 0.0 : rtl::VarToDouble(v);
    }
    int Int(const std::string& sql, const std::vector<rtl::Variant>& values = {})
    {
        return static_cast<int>(Num(sql, values));
    }
    void AddWare(int code, double amount, double price, double avgSelfPrice = 0)
    {
        Sql("insert into Wares (Code, Name, IsService, Amount, Price, AvgSelfPrice, InitialRemainder, Income, "
            "Discard) values (" +
            std::to_string(code) + ", 'Товар " + std::to_string(code) + "', 0, " + std::to_string(amount) + ", " +
            std::to_string(price) + ", " + std::to_string(avgSelfPrice) + ", 0, 0, 0)");
    }
    double Stock(int ware) { return Num("select Amount from Wares where Code = ?", {ware}); }
    double Price(int ware) { return Num("select Price from Wares where Code = ?", {ware}); }

    // The records of the office event file, in order.
    std::vector<std::unique_ptr<TDataRec>> Records()
    {
        std::ifstream in(eventsFile, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string all = bytes.str();
        std::vector<std::unique_ptr<TDataRec>> out;
        TReadOnlyStream s(all.data(), static_cast<std::int64_t>(all.size()));
        while (auto rec = TDataRec::EmitCompleteRecordFrom(s, kCurrentStreamVersion))
            out.push_back(std::move(rec));
        return out;
    }
    std::vector<int> RecordTypes()
    {
        std::vector<int> types;
        for (const auto& rec : Records())
            types.push_back(rec->RecType());
        return types;
    }

    std::unique_ptr<TibcDatabase> db;
    std::string failOn;
    std::unique_ptr<TShopStorage> storage;
    std::string eventsFile;
    std::unique_ptr<TExternalEventLog> log;
};

}  // namespace data::testing
