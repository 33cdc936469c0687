// The storage of the two kinds kept in wareMovings with lines in
// waresInMovings: the transfer of wares to another trade object (flags 0)
// and the return of wares to the supplier of a supplier receipt (flags 1).
// Both take document and line codes from the transfers' sequence; a
// return's number comes from a counter of its own.
//
// Before changing anything, know that:
//   1. A return posts at the purchase prices of its source receipt, which
//      LoadExtIncomeDetailsFromDB reads after LoadFromDB; they are never
//      stored with the return.
//   2. Each new document of these kinds raises a second counter of
//      tradeConfig by one right after its insert (the journal's and the
//      return numbers' counter), inside the same save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/tradedocs/storage/para_docs.h"

namespace warehouse {

inline constexpr char kReturnSourceNotFound[] = "Возврат поставщику: Приходный документ с кодом %s не найден";
inline constexpr char kReturnLineNotFound[] =
    "Возврат поставщику: позиция с кодом %s не найдена в приходном документе с кодом %s";

class TMoveParaDoc : public data::TParaDoc<data::TMoveTradeDoc> {
public:
    void SaveToOffice(bool correction);
    void DeleteInOffice() override { TParaDocOps::DeleteInOffice(); }

protected:
    const data::TParaDocTable* Table() const override;
    void ComputeSums() override;
    void InsertHat() override;
    std::optional<data::TWareOp> PostingOp() override;
    std::optional<data::TWareOp> UnpostingOp() override;
    void AfterPosting(bool correction) override { SaveToOffice(correction); }

private:
    double docSumm_ = 0, selfSumm_ = 0;
};

// The values of the supplier receipt a return was made from.
struct TReturnSource {
    double vatRate = 0;
    double salesTaxRate = 0;
    bool vatIncluded = false;
    bool salesTaxIncluded = false;
    std::int32_t code = -1;
    std::string docNo;
    std::string providerDocNo;
    rtl::Variant providerDocDT;  // Null when the receipt has none
};

class TProviderReturnParaDoc : public data::TParaDoc<data::TProviderReturnDoc> {
public:
    // The source receipt's values and each line's purchase price there;
    // EDocNotFound / EDocError (nothing changed) when the receipt or a
    // line's ware is not in it.
    void LoadExtIncomeDetailsFromDB();
    const TReturnSource& Source() const { return source_; }
    void CreateInOffice();
    void DeleteInOffice() override { TParaDocOps::DeleteInOffice(); }
    // The office's sums: the purchase sum at the lines' own prices and the
    // VAT at the source receipt's prices, rate and flag.
    double PurchaseSum() const;
    double VatSum() const;

protected:
    const data::TParaDocTable* Table() const override;
    bool LoadHat() override;
    void ComputeSums() override;
    void InsertHat() override;
    std::optional<data::TWareOp> PostingOp() override;
    std::optional<data::TWareOp> UnpostingOp() override;
    void AfterPosting(bool) override { CreateInOffice(); }

private:
    TReturnSource source_;
    double docSumm_ = 0, selfSumm_ = 0;
};

}  // namespace warehouse
