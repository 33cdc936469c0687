// The stock room's tests on a current trade database (embedded engine),
// reached through the warehouse shop storage as the program reaches it,
// with a documents double that keeps the lines of each document in memory
// while its header row lies in the trade tables (so the replay list is
// read by the real queries), and boxes that answer as the test says.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "data/tradedb/trade_schema.h"
#include "data/tradedb/trade_statements.h"
#include "data/tradedocs/trade_doc.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/stock/replay_documents.h"

namespace warehouse::stock::testing {

// Boxes recorded as "caption: text"; questions answer from `answers`
// (yes when empty), input boxes from `inputs` (cancelled when empty).
class TBoxes final : public core::IDialogService {
public:
    TBoxes() : previous_(core::SetDialogService(this)) {}
    ~TBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.caption + ": " + r.message);
        if (r.buttons.size() <= 1)
            return 1;
        bool yes = true;
        if (!answers.empty()) {
            yes = answers.front();
            answers.pop_front();
        }
        return yes ? 1 : 2;
    }
    bool InputQuery(const std::string&, const std::string& prompt, std::string& value, bool) override
    {
        shown.push_back("input: " + prompt);
        if (inputs.empty())
            return false;
        value = inputs.front();
        inputs.pop_front();
        return true;
    }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

    std::vector<std::string> shown;
    std::deque<bool> answers;
    std::deque<std::string> inputs;

private:
    core::IDialogService* previous_;
};

// What the double was asked to do, one line each: "save 4:12",
// "office 4:12 correct", "delete 5:3", "create 3:40", "hacks on".
class TDocumentsDouble final : public IReplayDocuments {
public:
    explicit TDocumentsDouble(data::tradedb::ITradeStatements& db) : db_(db) {}

    // Writes the header row the replay list reads and keeps the lines
    // (also as line rows when writeLines is set: for the readers of the
    // line tables).
    void Add(const TReplayDoc& doc)
    {
        docs[{Table(doc.Kind), doc.Code}] = doc;
        if (writeLines) WriteLines(doc, false);
        WriteHeader(doc);
        if (writeLines) WriteLines(doc, true);
    }

    TReplayDoc Load(std::uint8_t kind, std::int32_t code) override
    {
        const auto it = docs.find({Table(kind), code});
        if (it == docs.end())
            throw rtl::Exception("нет документа " + std::to_string(kind) + ":" + std::to_string(code));
        TReplayDoc doc = it->second;
        if (kind == data::kDocInventory)
            doc.Kind = data::kDocInventory;  // loaded as an absolute count by the caller's rules
        return doc;
    }
    void Save(const TReplayDoc& doc) override
    {
        if (failSave)
            throw rtl::Exception("ошибка сохранения");
        docs[{Table(doc.Kind), doc.Code}] = doc;
        calls.push_back("save " + Key(doc));
    }
    void SendToOffice(const TReplayDoc& doc, TOfficeSend how) override
    {
        static const char* const names[] = {"save", "correct", "delete+create"};
        calls.push_back("office " + Key(doc) + " " + names[static_cast<int>(how)]);
    }
    void Delete(const TReplayDoc& doc) override
    {
        docs.erase({Table(doc.Kind), doc.Code});
        db_.ExecSQL(std::string("DELETE FROM ") + HeaderTable(doc.Kind) + " WHERE code = ?", {rtl::Variant(doc.Code)});
        calls.push_back("delete " + Key(doc));
    }
    std::optional<std::int32_t> FindRevaluationBySourceDocId(const std::string& docId) override
    {
        for (const auto& [key, doc] : docs)
            if (doc.Kind == data::kDocRevaluation && !docId.empty() && doc.SourceDocId == docId)
                return doc.Code;
        return std::nullopt;
    }
    std::int32_t CreateAndActivate(TReplayDoc& doc, bool sendToOffice) override
    {
        if (failCreate)
            throw rtl::Exception("ошибка проведения");
        doc.Code = nextCode++;
        Add(doc);
        calls.push_back(std::string("create ") + Key(doc) + (sendToOffice ? " sent" : ""));
        return doc.Code;
    }
    int MaxRevaluationNoLength() override { return maxNoLength; }
    void EnableHacks() override { calls.push_back("hacks on"); }
    void DisableHacks() override { calls.push_back("hacks off"); }

    const TReplayDoc* Find(std::uint8_t kind, std::int32_t code) const
    {
        const auto it = docs.find({Table(kind), code});
        return it == docs.end() ? nullptr : &it->second;
    }

    std::map<std::pair<int, std::int32_t>, TReplayDoc> docs;
    std::vector<std::string> calls;
    std::int32_t nextCode = 900;
    int maxNoLength = 32;
    bool failSave = false;
    bool failCreate = false;
    bool writeLines = false;

private:
    static std::string Key(const TReplayDoc& d) { return std::to_string(d.Kind) + ":" + std::to_string(d.Code); }
    // Kinds sharing a header table share its codes.
    static int Table(std::uint8_t kind)
    {
        switch (kind) {
        case data::kDocInventory: case data::kDocReception: case data::kDocWriteOff: case data::kDocRevaluation:
        case data::kDocInventoryABS:
            return 0;
        case data::kDocProviderReturn: case data::kDocMove:
            return 2;
        case data::kDocCashlessExpenditure:
            return 3;
        default:
            return 1;
        }
    }
    static const char* HeaderTable(std::uint8_t kind)
    {
        static const char* const tables[] = {"wareOps", "wareComings", "wareMovings", "WareCashlessExpenditure"};
        return tables[Table(kind)];
    }
    // Removes the document's line rows, then writes them anew when asked.
    void WriteLines(const TReplayDoc& d, bool write)
    {
        using rtl::Variant;
        static const char* const lineTables[] = {"waresInOps", "waresInComings", "waresInMovings",
                                                 "WareCashlessExpenditureDetails"};
        static const char* const ownerColumns[] = {"wareOpCode", "wareComingCode", "wareMovingCode",
                                                   "WareCashlessExpenditureCode"};
        const int t = Table(d.Kind);
        db_.ExecSQL(std::string("DELETE FROM ") + lineTables[t] + " WHERE " + ownerColumns[t] + " = ?",
                    {Variant(d.Code)});
        if (!write) return;
        for (const TReplayLine& l : d.Lines) {
            const Variant code(nextLineCode_++), owner(d.Code), ware(l.WareCode), q(l.Quantity);
            if (t == 0)
                db_.ExecSQL("INSERT INTO waresInOps (code, wareOpCode, wareCode, oldAmount, newAmount) "
                            "VALUES (?, ?, ?, ?, ?)",
                            {code, owner, ware, Variant(l.OldQuantity), q});
            else
                db_.ExecSQL(std::string("INSERT INTO ") + lineTables[t] + " (code, " + ownerColumns[t] +
                                ", wareCode, " + (t == 3 ? "WareQuantity" : "incAmount") + ") VALUES (?, ?, ?, ?)",
                            {code, owner, ware, q});
        }
    }
    std::int32_t nextLineCode_ = 1;
    void WriteHeader(const TReplayDoc& d)
    {
        using rtl::Variant;
        const std::vector<Variant> key{Variant(d.Code)};
        db_.ExecSQL(std::string("DELETE FROM ") + HeaderTable(d.Kind) + " WHERE code = ?", key);
        const Variant when(d.DateTime), rev(d.IsReversed ? 1 : 0);
        switch (Table(d.Kind)) {
        case 0: {
            static const int opType[] = {1, 3, 4, 2};
            db_.ExecSQL("INSERT INTO wareOps (code, opType, docNo, dateTime, docID, sourceDocID, isComplete, "
                        "isReversed) VALUES (?, ?, ?, ?, ?, ?, 1, ?)",
                        {Variant(d.Code), Variant(opType[d.Kind == data::kDocInventoryABS ? 0 : d.Kind]),
                         Variant(d.DocNo), when, Variant(d.DocId), Variant(d.SourceDocId), rev});
            break;
        }
        case 1: {
            const bool internal = d.Kind != data::kDocExtIncome;
            int flags = 0;
            if (d.Kind == data::kDocCooking) flags = 5;
            if (d.Kind == data::kDocPromoSetProduction) flags = 6;
            if (d.Kind == data::kDocPromoSetDissolution) flags = 7;
            db_.ExecSQL("INSERT INTO wareComings (code, docNo, dateTime, docID, flags, isComplete, isInternal, "
                        "isReversed) VALUES (?, ?, ?, ?, ?, 1, ?, ?)",
                        {Variant(d.Code), Variant(d.DocNo), when, Variant(d.DocId), Variant(flags),
                         Variant(internal ? 1 : 0), rev});
            break;
        }
        case 2:
            db_.ExecSQL("INSERT INTO wareMovings (code, docNo, dateTime, docID, sourceDocID, flags, isComplete, "
                        "isReversed) VALUES (?, ?, ?, ?, ?, ?, 1, ?)",
                        {Variant(d.Code), Variant(d.DocNo), when, Variant(d.DocId), Variant(d.SourceDocId),
                         Variant(d.Kind == data::kDocProviderReturn ? 1 : 0), rev});
            break;
        default:
            db_.ExecSQL("INSERT INTO WareCashlessExpenditure (code, docNo, dateTime, supplierCode, isComplete, "
                        "isReversed) VALUES (?, ?, ?, 0, 1, ?)",
                        {Variant(d.Code), Variant(d.DocNo), when, rev});
            break;
        }
    }

    data::tradedb::ITradeStatements& db_;
};

class StockDbTest : public data::testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        OpenFresh(path_);
    }
    // A fresh current trade database at the path, replacing the open one.
    void Reopen(const std::string& name) { OpenFresh(folder_ + "/" + name + ".fdb"); }
    void OpenFresh(const std::string& path)
    {
        docs_.reset();
        sql_.reset();
        storage_.reset();
        db_.reset();
        data::tradedb::testing::MakeCurrentTradeDatabase(path);
        db_ = Open(path);
        storage_ = data::tradedb::TradeShopStorage(*db_);
        sql_ = std::make_unique<data::tradedb::TShopStorageStatements>(*storage_);
        if (rtl::VarToInt(sql_->SelectValue("SELECT COUNT(*) FROM tradeConfig")) == 0)
            sql_->ExecSQL("INSERT INTO tradeConfig (dbver) VALUES (104)");
        docs_ = std::make_unique<TDocumentsDouble>(*sql_);
    }
    void TearDown() override
    {
        docs_.reset();
        sql_.reset();
        storage_.reset();
        db_.reset();
        FirebirdTest::TearDown();
    }

    data::tradedb::ITradeStatements& Sql() { return *sql_; }
    rtl::Variant Value(const std::string& sql, const std::vector<rtl::Variant>& params = {})
    {
        return sql_->SelectValue(sql, params);
    }
    double Num(const std::string& sql, const std::vector<rtl::Variant>& params = {})
    {
        const rtl::Variant v = Value(sql, params);
        return v.IsNull() || v.IsEmpty() ? 0.0 : rtl::VarToDouble(v);
    }
    void AddWare(std::int32_t code, double nds = 0)
    {
        sql_->ExecSQL("INSERT INTO wares (code, name, nds, amount, avgSelfPrice, price) VALUES (?, ?, ?, 0, 0, 0)",
                      {rtl::Variant(code), rtl::Variant("Товар " + std::to_string(code)), rtl::Variant(nds)});
    }

    std::unique_ptr<data::TibcDatabase> db_;
    std::unique_ptr<data::TShopStorage> storage_;
    std::unique_ptr<data::tradedb::TShopStorageStatements> sql_;
    std::unique_ptr<TDocumentsDouble> docs_;
};

// One document built in a line.
inline TReplayDoc Doc(std::uint8_t kind, std::int32_t code, rtl::TDateTime when, std::vector<TReplayLine> lines,
                      const std::string& docNo = {})
{
    TReplayDoc d;
    d.Kind = kind;
    d.Code = code;
    d.DateTime = when;
    d.DocNo = docNo.empty() ? "Д-" + std::to_string(code) : docNo;
    d.DocId = "00000000000000" + std::to_string(10 + code % 90);
    d.Lines = std::move(lines);
    return d;
}

inline TReplayLine L(std::int32_t ware, double q, double self, double ret, double oldRet = 0)
{
    TReplayLine l;
    l.WareCode = ware;
    l.Quantity = q;
    l.SelfPrice = self;
    l.RetPrice = ret;
    l.OldRetPrice = oldRet;
    l.IncPrice = self;
    return l;
}

}  // namespace warehouse::stock::testing
