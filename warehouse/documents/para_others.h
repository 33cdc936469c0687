// The storage of three kinds with tables of their own or a place of their
// own in wareComings: the cashless expenditure (wares sold to a client on
// account), the reservation of wares for a client, and the ware set
// document (cooking a dish, making up or breaking up a promotional set).
//
// Before changing anything, know that:
//   1. The lines of an expenditure and of a reservation follow their
//      header by the foreign key's cascade: deleting removes the header.
//   2. Each new expenditure and reservation raises its counter once more
//      right after the insert, so consecutive ones are two codes apart.
//   3. A reservation is never posted; an expenditure consumes the client's
//      reservations through its ware operation.
//   4. A ware set's posting moves only the set ware; its components move
//      by the write-off or posting the editor makes with this document's
//      id as their source.
#pragma once

#include <cstdint>
#include <string>

#include "data/tradedocs/storage/para_docs.h"

namespace warehouse {

class TCashlessExpenditureParaDoc : public data::TParaDoc<data::TCashlessExpenditureTradeDoc> {
public:
    void SaveToOffice(bool correction);

    double SelfSum() const { return selfSum_; }
    double NdsSum() const { return ndsSum_; }
    double RetSum() const { return retSum_; }

    std::int32_t clientCode = -1;
    std::string consDocNo;
    rtl::TDateTime consDocDT{0.0};
    std::string invoiceDocNo;
    rtl::TDateTime invoiceDocDT{0.0};

protected:
    const data::TParaDocTable* Table() const override;
    void ComputeSums() override;
    void InsertHat() override;
    std::optional<data::TWareOp> PostingOp() override;
    std::optional<data::TWareOp> UnpostingOp() override;
    void AfterPosting(bool correction) override { SaveToOffice(correction); }

private:
    double selfSum_ = 0, ndsSum_ = 0, retSum_ = 0;
};

class TReservingWaresParaDoc : public data::TParaDoc<data::TReservingWaresDoc> {
public:
    std::int32_t clientCode = -1;

protected:
    const data::TParaDocTable* Table() const override;
    void InsertHat() override;
    std::optional<data::TWareOp> PostingOp() override { return std::nullopt; }
    std::optional<data::TWareOp> UnpostingOp() override { return std::nullopt; }

private:
    // Reservations are not posted: there is no posted reservation to make.
    using TParaDoc::Activate;
    using TParaDoc::Deactivate;
};

class TAssembleWareSetParaDoc : public data::TParaDoc<data::TAssembleWareSetTradeDoc> {
public:
    // Before anything else: 0 cooking, 1 making up, 2 breaking up.
    void SetAssembleWareSetType(std::int32_t setKind);
    const data::TParaDocKind& Kind() const override;
    // The components of a line with none yet, from the set's bundle.
    void GetComponents(data::TAssembleWareSetDetail& line);
    void SaveToOffice();
    void DeleteInOffice() override { TParaDocOps::DeleteInOffice(); }
    std::unique_ptr<data::TTradeDocDetails> NegatedLines() override;

    double DocSumm() const { return docSumm_; }
    double SelfSumm() const { return selfSumm_; }

protected:
    const data::TParaDocTable* Table() const override;
    void ComputeSums() override;
    std::optional<data::TWareOp> PostingOp() override;
    std::optional<data::TWareOp> UnpostingOp() override;
    void AfterPosting(bool) override { SaveToOffice(); }
    void ReverseLinked(bool reverse) override;
    // Undoing the storno gives back what it took from the report figures,
    // which for a breaking-up is the negated quantities.
    void DoDBUnReverse() override;

private:
    bool Adds() const { return setKind != 2; }
    double docSumm_ = 0, selfSumm_ = 0;
};

}  // namespace warehouse
