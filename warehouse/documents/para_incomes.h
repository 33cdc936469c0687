// The storage of the three kinds kept in wareComings with ordinary lines in
// waresInComings: the supplier receipt, the receipt from another trade
// object of the network and the request for goods. All three take codes,
// line codes and numbers from the receipts' sequence.
//
// Before changing anything, know that:
//   1. Stock, cost and retail prices change only through the ware
//      operation of posting; the office events are written after it
//      succeeded, so a refused operation leaves no trace anywhere.
//   2. A supplier receipt's posting can be limited to a set of wares (the
//      editor re-posts only the lines it changed); its office events still
//      carry every line.
//   3. A request moves no stock: posting only marks it complete.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "data/tradedocs/storage/para_docs.h"
#include "warehouse/documents/para_common.h"

namespace warehouse {

// Which lines a supplier receipt's posting handles: every line without a
// set; with one, the lines of the set's wares, or (exclude) the others.
struct TWareFilter {
    const std::set<std::int32_t>* wares = nullptr;
    bool exclude = false;
    bool Handles(std::int32_t ware) const
    {
        if (wares == nullptr) return true;
        return (wares->count(ware) != 0) != exclude;
    }
};

// The code of the posted revaluation made from the document id; -1 none.
std::int32_t LinkedRevaluationCode(const std::string& docId);

class TExtIncomeParaDoc : public data::TParaDoc<data::TExtIncomeTradeDoc> {
public:
    void Activate(bool correction) override { Activate(correction, {}); }
    void Activate(bool correction, TWareFilter filter);
    void Deactivate(bool withdraw) override { Deactivate(withdraw, {}); }
    void Deactivate(bool withdraw, TWareFilter filter);

    // The VAT and cost sums of the lines as the save stores them.
    void CalcDocSums(double& vatSum, double& costSum) const;
    std::int32_t GetLinkedRevalDocCode() const { return LinkedRevaluationCode(docID); }

    // The receipt's office events from the stored document, no stock read.
    void SaveToOffice(bool correction);
    void CreateInOffice() { SaveToOffice(false); }
    void CorrectInOffice() { SaveToOffice(true); }

    // The provider's name for the event text: "№" and the code when the
    // trade database knows none.
    std::string ProviderName() const;

protected:
    const data::TParaDocTable* Table() const override;
    void ComputeSums() override;
    std::optional<data::TWareOp> PostingOp() override;
    std::optional<data::TWareOp> UnpostingOp() override;
    void WareOpDone(const data::TWareOpResult& result, bool posting) override;
    void AfterPosting(bool correction) override;
    void AfterUnposting(bool withdraw) override;
    void ReverseLinked(bool reverse) override;

private:
    void WriteOfficeEvents(bool correction, const std::map<std::int32_t, TWareBefore>* before);

    TWareFilter filter_;
    std::map<std::int32_t, TWareBefore> before_;
    double docSummStored_ = 0, selfSumm_ = 0, incSumm_ = 0, ndsSumm_ = 0;
};

class TIntIncomeParaDoc : public data::TParaDoc<data::TIntIncomeTradeDoc> {
public:
    std::int32_t GetLinkedRevalDocCode() const { return LinkedRevaluationCode(docID); }
    // The office events of the receipt (never a correction).
    void CreateInOffice();
    void DeleteInOffice() override { TParaDocOps::DeleteInOffice(); }

protected:
    const data::TParaDocTable* Table() const override;
    void ComputeSums() override;
    // The id is the one the sender's transfer gave it.
    bool MakesDocID() const override { return false; }
    std::optional<data::TWareOp> PostingOp() override;
    std::optional<data::TWareOp> UnpostingOp() override;
    void WareOpDone(const data::TWareOpResult& result, bool posting) override;
    void AfterPosting(bool correction) override;
    // Also the price change events of the wares whose stock it emptied.
    void AfterUnposting(bool withdraw) override;
    void ReverseLinked(bool reverse) override;

private:
    double docSumm_ = 0, selfSumm_ = 0;
    std::map<std::int32_t, TWareBefore> before_;
};

class TRequestParaDoc : public data::TParaDoc<data::TRequestTradeDoc> {
public:
    void SaveToOffice(bool correction);

protected:
    // A stored request keeps the id it has, even none.
    bool MakesDocID() const override { return code < 0; }
    const data::TParaDocTable* Table() const override;
    std::optional<data::TWareOp> PostingOp() override { return std::nullopt; }
    std::optional<data::TWareOp> UnpostingOp() override { return std::nullopt; }
    // No office events on posting; the request editor sends the request.
    void AfterUnposting(bool) override {}
};

}  // namespace warehouse
