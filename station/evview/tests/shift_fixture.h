// Shift start and end records with every figure the period reports read:
// remainders, receipts, outputs, densities and weights of the tanks,
// counters and measurer output of the pumps, and the shift's money.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "data/events/shift_records.h"
#include "platform/rtl/currency.h"

namespace station::ev::testing {

// Every figure defaults to zero, so a test names only those its report reads. StartRecord copies
// them as they are, without conversion or checks.
struct TStartTank {
    std::uint8_t tankNo = 0;
    std::uint8_t productCode = 0;
    std::int32_t irm = 0;  // millilitres
    std::int32_t ibr = 0;
    // Goes into the record's initialDensity.
    double density = 0;  // at the start
    double ibw = 0;
    std::int32_t inv = 0;
    double inw = 0;
};
struct TStartPump {
    std::uint8_t pumpNo = 0;
    std::uint8_t tankNo = 0;
    std::uint8_t productCode = 0;
    // For example, 12345 stands for 12.345 litres. In 32 bits a counter in this unit would end
    // near 2,147,483 litres.
    std::int64_t ict = 0;  // thousandths of a litre
};
struct TStartFigures {
    std::int32_t rid = 0;
    // Optional rather than zero by default, so that a test can still ask for number 0: with rid 7,
    // unset gives 7 and an explicit 0 stays 0.
    std::optional<std::int32_t> rn;  // unset: the shift id
    rtl::Currency icr;
    // Product code and price. Each pair becomes one product record, in this order; a repeated code
    // gives two records.
    std::vector<std::pair<std::uint8_t, rtl::Currency>> prices;
    std::vector<TStartTank> tanks;
    std::vector<TStartPump> pumps;
};

// Nothing ties these figures to the matching TStartTank: a test that needs the end to follow from
// the start has to supply numbers that agree.
struct TEndTank {
    std::uint8_t tankNo = 0;
    std::uint8_t productCode = 0;
    std::int32_t inp = 0;
    std::int32_t ret = 0;
    // Stored as output.volume, and clout as output.cashless; the pumps use the same pair.
    std::uint32_t cout = 0;
    std::uint32_t clout = 0;
    // Fills three fields of the record, see EndRecord.
    std::int32_t frm = 0;
    double fdn = 0;
    double adn = 0;
    double wad = 0;
    double fbw = 0;
    double inputMass = 0;
};
struct TEndPump {
    std::uint8_t pumpNo = 0;
    std::uint8_t tankNo = 0;
    std::uint8_t productCode = 0;
    std::uint32_t cout = 0;
    std::uint32_t clout = 0;
    std::int32_t mout = 0;
    // Also present in TStartPump. The two are set independently, so a test describing one shift
    // through both records must repeat the value.
    std::int64_t ict = 0;
    std::int64_t fct = 0;
};
struct TEndFigures {
    std::int32_t rid = 0;
    std::optional<std::int32_t> rn;  // unset: the shift id
    rtl::Currency icr, ccs, cash, ctb, icl, fcr;
    std::vector<std::uint8_t> products;
    // Matched to products by position, not by code.
    std::vector<rtl::Currency> prices;  // of the first products; the rest none
    std::vector<TEndTank> tanks;
    std::vector<TEndPump> pumps;
};

// Each sub-record is constructed from the record it belongs to and then moved into that record's
// list, which owns it from there on.
inline data::TRelayStartRec StartRecord(const TStartFigures& f)
{
    data::TRelayStartRec rec;
    rec.rid = f.rid;
    rec.rn = f.rn.value_or(f.rid);
    rec.icr = f.icr;
    for (const auto& [code, price] : f.prices) {
        auto sub = std::make_unique<data::TProdStartRec>(rec);
        sub->productCode = code;
        sub->prc = price;
        rec.products.push_back(std::move(sub));
    }
    for (const TStartTank& t : f.tanks) {
        auto sub = std::make_unique<data::TTankStartRec>(rec);
        sub->tankNo = t.tankNo;
        sub->productCode = t.productCode;
        sub->irm = t.irm;
        sub->ibr = t.ibr;
        sub->initialDensity = t.density;
        sub->ibw = t.ibw;
        sub->inv = t.inv;
        sub->inw = t.inw;
        rec.tanks.push_back(std::move(sub));
    }
    for (const TStartPump& p : f.pumps) {
        auto sub = std::make_unique<data::TPumpStartRelRec>(rec);
        sub->pumpNo = p.pumpNo;
        sub->tankNo = p.tankNo;
        sub->productCode = p.productCode;
        sub->ict = p.ict;
        rec.pumps.push_back(std::move(sub));
    }
    return rec;
}

// Copies the money figures one by one and computes no totals, so whether they add up is up to the
// test.
inline data::TRelayEndRec EndRecord(const TEndFigures& f)
{
    data::TRelayEndRec rec;
    rec.rid = f.rid;
    rec.rn = f.rn.value_or(f.rid);
    rec.icr = f.icr;
    rec.ccs = f.ccs;
    rec.cash = f.cash;
    rec.ctb = f.ctb;
    rec.icl = f.icl;
    rec.fcr = f.fcr;
    for (std::size_t i = 0; i < f.products.size(); ++i) {
        auto sub = std::make_unique<data::TProdEndRec>(rec);
        sub->productCode = f.products[i];
        // With products {95, 92} and one price, 95 gets the price and 92 keeps the record's
        // default. Prices beyond the last product are ignored.
        if (i < f.prices.size())
            sub->prc = f.prices[i];
        rec.products.push_back(std::move(sub));
    }
    for (const TEndTank& t : f.tanks) {
        auto sub = std::make_unique<data::TTankEndRec>(rec);
        sub->tankNo = t.tankNo;
        sub->productCode = t.productCode;
        sub->inp = t.inp;
        sub->ret = t.ret;
        sub->output.volume = t.cout;
        sub->output.cashless = t.clout;
        // The one figure also goes to erm and brm: 5000 here gives 5000 in all three. A test that
        // needs them to differ must change the returned record.
        sub->frm = t.frm;
        sub->erm = t.frm;
        sub->brm = t.frm;
        sub->fdn = t.fdn;
        sub->adn = t.adn;
        sub->wad = t.wad;
        sub->fbw = t.fbw;
        sub->inputMass = t.inputMass;
        rec.tanks.push_back(std::move(sub));
    }
    for (const TEndPump& p : f.pumps) {
        auto sub = std::make_unique<data::TPumpEndRec>(rec);
        sub->pumpNo = p.pumpNo;
        sub->tankNo = p.tankNo;
        sub->productCode = p.productCode;
        sub->output.volume = p.cout;
        sub->output.cashless = p.clout;
        sub->mout = p.mout;
        sub->ict = p.ict;
        sub->fct = p.fct;
        rec.pumps.push_back(std::move(sub));
    }
    return rec;
}

}  // namespace station::ev::testing
