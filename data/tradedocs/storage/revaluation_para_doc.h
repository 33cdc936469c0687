// Revaluations (retail price changes) in the trade database: wareOps rows
// with opType 2 and their lines in waresInOps, posted by setting each
// line's ware to its new price and unposted by setting the old one back,
// and sent to the office as price change documents (begin, one record per
// line, end). The warehouse program and the station program share this
// class; the station's differences are its unit settings
// (SetStationParaDocs: station event log, its own shop storage, never the
// main store) and FillFromWares, which prices a revaluation the office sent
// on the station's own stock and prices.
//
// A revaluation with a commencement or an expiry is posted only inside
// that period, judged by the frame's clock (ParaDocsNow): the installer
// sets it to the database server's time while it works.
#pragma once

#include <cstdint>
#include <string>

#include "data/tradedocs/storage/para_docs.h"

namespace data {

// "Число %s не входит в срок действия документа": the moment is written
// as dd.mm.yyyy hh:nn:ss.
inline constexpr char kOutOfValidity[] = "Число %s не входит в срок действия документа";

class TRevaluationParaDoc final : public TParaDoc<TRevaluationTradeDoc> {
public:
    static const TParaDocKind& KindRow();
    const TParaDocKind& Kind() const override { return KindRow(); }

    // The header alone: updated where the code is stored, inserted under
    // the code where it is not, under a new code of the sequence for -1.
    void SaveHatToDB();
    void Activate(bool correction) override;
    void Deactivate(bool withdraw) override;
    // The price change document to the office (when a log is set).
    void SaveToOffice();
    void DeleteInOffice() override;
    // Each line priced on the ware's current stock and price: the stock as
    // the quantity, the price as the old price, the new price from the line
    // (TRevaluationDetail::GetNewPrice); a ware that is gone gives 0 and 0.
    void FillFromWares();
    // The sum the header stores: over the lines, (new - old) x quantity,
    // each line rounded to 1/10000.
    rtl::Currency DocSumm() const;

    // The longest number a revaluation takes.
    static std::int32_t GetMaxDocNoLength() { return 32; }
    // The first revaluation made for the source document id.
    static bool FindDocBySourceDocID(const std::string& sourceDocId, std::int32_t& code);
    static std::string GenerateNumber() { return data::GenerateDocNo(kSeqOps); }

protected:
    bool LoadHat() override;
    void LoadLines() override;
    void InsertHat() override;
    void UpdateHat() override;
    void InsertLine(const TTradeDocDetail& line, std::int32_t lineCode) override;
    std::optional<TWareOp> PostingOp() override;
    std::optional<TWareOp> UnpostingOp() override;
    void PostedInDB() override;
    void AfterPosting(bool correction) override;
    void AfterUnposting(bool /*withdraw*/) override {}

private:
    void CheckValidity(rtl::TDateTime now) const;
    TWareOp PriceOp(bool posted) const;
    void InsertHatUnder(std::int32_t code);
};

}  // namespace data
