// A trade database per test, made from the base schema through the
// station's local server of the test process (the way the programs reach
// it), with the warehouse's shop storage over it and the log lines of the
// test collected.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/tests/fb_server_fixture.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/fb_db_upgrader.h"
#include "data/tradedb/trade_schema.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/variant_convert.h"

namespace data::tradedb::testing {

using data::testing::StationServer;
using data::testing::TestTmp;

class TradeDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data::testing::EnsureFirebirdRoot();
        auto& st = StationServer::Get();
        if (!st.problem.empty()) GTEST_SKIP() << st.problem;
        EnsureLocalFirebirdServer(st.server, st.login);
        ShareDatabasesThroughLocalServer(st.server);
        // A short path: the server's name and port come before it, and a
        // path reaches the server only up to 127 bytes.
        folder_ = TestTmp() + "/tdb" + std::to_string(++Counter());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        file_ = folder_ + "/trade.fdb";
        db = st.CreateShared(file_);
        CreateBaseTradeSchema(*db);
        Reopen();
        previousHook_ = core::SetOnLogLine([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex_);
            log_.push_back(line);
        });
    }
    void TearDown() override
    {
        core::SetOnLogLine(previousHook_);
        statements.reset();
        storage.reset();
        db.reset();
        StopSharingDatabases();
    }

    // A fresh connection, storage and statements (after the structure
    // changed behind them, as a program restarting would).
    void Reopen()
    {
        statements.reset();
        storage.reset();
        if (db) db.reset();
        db = StationServer::Get().OpenShared(file_);
        storage = TradeShopStorage(*db);
        statements = std::make_unique<TShopStorageStatements>(*storage, [this] { db->DiscardMetadataCache(); });
    }

    bool Upgrade(const std::string& ufdbv = {}, int stopAfter = 0)
    {
        TTradeUpgradeSettings s;
        s.ufdbv = ufdbv;
        s.stopAfterStep = stopAfter;
        return TFbDBUpgrader::Upgrade(*statements, s);
    }
    int Version() { return TFbDBUpgrader::GetFireDbVersion(*statements); }
    void Exec(const std::string& sql, const std::vector<rtl::Variant>& params = {}) { statements->ExecSQL(sql, params); }
    rtl::Variant Value(const std::string& sql, const std::vector<rtl::Variant>& params = {})
    {
        return statements->SelectValue(sql, params);
    }
    db::TDeskRows Rows(const std::string& sql) { return statements->OpenRecordSet(sql); }
    // The lines of the upgrade's log tag, collected since the last call.
    std::vector<std::string> TakeUpgradeLog()
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        std::vector<std::string> lines;
        for (const std::string& line : log_)
            if (line.find(kTradeUpgradeLogTag) != std::string::npos) lines.push_back(line);
        log_.clear();
        return lines;
    }

    const std::string& File() const { return file_; }
    const std::string& Folder() const { return folder_; }

    std::unique_ptr<TibcDatabase> db;
    std::unique_ptr<TShopStorage> storage;
    std::unique_ptr<TShopStorageStatements> statements;

private:
    static int& Counter()
    {
        static int n = 0;
        return n;
    }
    std::string folder_, file_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
    core::LogLineHook previousHook_;
};

}  // namespace data::tradedb::testing
