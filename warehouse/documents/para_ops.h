// The storage of the three kinds kept in wareOps with lines in waresInOps
// beside the revaluation: the stock count (opType 1), the posting of
// surplus wares (3) and the write-off (4). They share the operations'
// sequence for codes, line codes and numbers.
//
// Before changing anything, know that:
//   1. The header is written by SaveHatToDB in its own nested transaction;
//      SaveToDB runs it first inside its own. A posting or write-off saved
//      under a code that another kind of operation holds is refused before
//      anything is written.
//   2. A stock count sets the stock to the counted quantity; unposting it
//      adds back recorded minus counted to whatever the stock is then.
//   3. SourceDocId (the ware set a posting or write-off was made for) is a
//      64-bit number in the model and 16 hexadecimal digits or NULL in the
//      database.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "data/tradedocs/storage/para_docs.h"

namespace warehouse {

inline constexpr char kOtherKindWithCode[] = "Уже существует документ другого типа с кодом %d";

// The header step every wareOps kind of this room shares.
template <class Model>
class TOpParaDoc : public data::TParaDoc<Model> {
public:
    // The header alone, in a nested transaction of its own.
    void SaveHatToDB();

protected:
    // Insert under the own code, update, or refuse a code another kind
    // holds: the save would otherwise rewrite that document's lines.
    void UpdateHat() override;
    void WriteHat(bool insert)
    {
        if (insert)
            this->InsertTableHat();
        else
            this->UpdateTableHat();
    }
};

class TInventoryParaDoc : public TOpParaDoc<data::TInventoryTradeDoc> {
public:
    void SaveToOffice(bool correction);
    void CorrectInOffice() { SaveToOffice(true); }
    void DeleteInOffice() override { TParaDocOps::DeleteInOffice(); }
    std::int32_t GetLinkedRevalDocCode() const;
    double DocSumm() const { return docSumm_; }
    double SelfSumm() const { return selfSumm_; }

protected:
    const data::TParaDocTable* Table() const override;
    void ComputeSums() override;
    std::optional<data::TWareOp> PostingOp() override;
    std::optional<data::TWareOp> UnpostingOp() override;
    void AfterPosting(bool correction) override { SaveToOffice(correction); }
    void ReverseLinked(bool reverse) override;

private:
    double docSumm_ = 0, selfSumm_ = 0;
};

class TReceptionParaDoc : public TOpParaDoc<data::TReceptionTradeDoc> {
public:
    void SaveToOffice(bool correction);

protected:
    const data::TParaDocTable* Table() const override;
    void ComputeSums() override;
    std::optional<data::TWareOp> PostingOp() override;
    std::optional<data::TWareOp> UnpostingOp() override;
    void AfterPosting(bool correction) override { SaveToOffice(correction); }

private:
    double docSumm_ = 0, selfSumm_ = 0;
};

class TWriteOffParaDoc : public TOpParaDoc<data::TWriteOffTradeDoc> {
public:
    // The office events from the stored document (no stock before).
    void SaveToOffice(bool correction) { WriteOfficeEvents(correction, nullptr); }
    void CreateInOffice() { SaveToOffice(false); }
    void CorrectInOffice() { SaveToOffice(true); }
    void DeleteInOffice() override { TParaDocOps::DeleteInOffice(); }

    // A write-off made by the write-off norms of a cooked dish (stored,
    // never read back).
    bool byWriteOffNorm = false;

protected:
    const data::TParaDocTable* Table() const override;
    bool LoadHat() override;
    void ComputeSums() override;
    std::optional<data::TWareOp> PostingOp() override;
    std::optional<data::TWareOp> UnpostingOp() override;
    void WareOpDone(const data::TWareOpResult& result, bool posting) override;
    // The office events with the stock each ware had before.
    void AfterPosting(bool correction) override;

private:
    // stockBefore: the line events' stock before, 0 for all without.
    void WriteOfficeEvents(bool correction, const std::map<std::int32_t, double>* stockBefore);
    double docSumm_ = 0, selfSumm_ = 0;
    std::map<std::int32_t, double> stockBefore_;
};

}  // namespace warehouse
