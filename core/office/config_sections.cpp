#include "core/office/config_sections.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/streams/stream_wrapper.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"

namespace core {

namespace {

[[noreturn]] void Corrupted() { throw rtl::Exception("Corrupted config"); }

template <class TBlock>
std::unique_ptr<TConfigBlock> Make()
{
    return std::make_unique<TBlock>();
}

struct TSectionKind {
    std::int32_t id;
    std::unique_ptr<TConfigBlock> (*make)();  // null: the section carries no blocks
    const char* versionKey;
    bool firstBlockOnly;
};

// Sorted by id.
const TSectionKind kSectionKinds[] = {
    {kCouponSectionId, &Make<TCouponConfigBlock>, "CouponsVer", false},
    {kTankTruckSectionId, &Make<TTankTruckConfigBlock>, "TankTrucksVer", false},
    {kProdDiscountSectionId, &Make<TProdDiscountConfigBlock>, "ProdDscVer", true},
    {kTradeObjectSectionId, &Make<TTradeObjectConfigBlock>, "TrobjsVer", false},
    {kGivenCouponsSectionId, &Make<TGivenCouponsConfigBlock>, "GivenCouponsVer", false},
    {kWarePropSectionId, &Make<TWarePropConfigBlock>, "WareTableVer", false},
    {kFuelInventoryScheduleSectionId, &Make<TFuelInventoryScheduleConfigBlock>, "FuelInvSchedVer", false},
    {kTankParamSectionId, &Make<TTankParamConfigBlock>, "TankParamsVer", false},
    {kClientSectionId, &Make<TClientConfigBlock>, "AccountsVer", false},
    {kOperatorSectionId, &Make<TOperatorConfigBlock>, "OperatorsVer", false},
    {kProviderSectionId, &Make<TProviderConfigBlock>, "ProvidersVer", false},
    {kWareSectionId, &Make<TWareConfigBlock>, "WareTableVer", false},
    {kProductPriceSectionId, &Make<TPriceConfigBlock>, "", false},
    {kCardBlackListSectionId, &Make<TCardBlackListConfigBlock>, "CardBlackListVer", true},
    {kCalTableSectionId, &Make<TCalTableConfigBlock>, "CalTablesVer", false},
    {kWareUnitSectionId, &Make<TWareUnitConfigBlock>, "WareTableVer", false},
    {kProductSectionId, &Make<TProductConfigBlock>, "ProdTableVer", false},
    {kAccountSectionId, &Make<TAccountConfigBlock>, "AccountsVer", false},
    {kClosedAccountsSectionId, &Make<TClosedAccountsConfigBlock>, "AccountsVer", true},
    {kWareGroupSectionId, &Make<TWareGroupConfigBlock>, "WareTableVer", false},
    {kDeletedItemsSectionId, &Make<TDeletedItemsConfigBlock>, "DeletedItemsVer", true},
    {kFuelDriverSectionId, &Make<TFuelDriverConfigBlock>, "FDrvVer", false},
    {kWarePriceSectionId, &Make<TPriceConfigBlock>, "", false},
    {kActLimitSectionId, &Make<TActLimitConfigBlock>, "ActLimitsVer", false},
    {kJobSectionId, &Make<TJobConfigBlock>, "OperatorsVer", false},
    {kTankMeasureTimesSectionId, &Make<TTankMeasureTimesConfigBlock>, "TankParamsVer", true},
    {kDscCardStopListSectionId, &Make<TDscCardStopListConfigBlock>, "CardBlackListVer", true},
    {kDelayedCardAddSectionId, &Make<TDelayedCardAddConfigBlock>, "DelayedCardAddVer", true},
    {kWareListVersionSectionId, nullptr, "WareListVersion", false},
    {kTradeObjGroupSectionId, &Make<TTradeObjGroupConfigBlock>, "RudGroupsVersion", false},
    {kTradeObjGroupingSectionId, &Make<TTradeObjGroupingConfigBlock>, "RudGroupsVersion", true},
    {kBonusAddSchemaSectionId, &Make<TBonusAddSchemaBlock>, "BonusSchemVer", true},
    {kDiscountSchemaSectionId, &Make<TDiscountSchemBlock>, "DiscountSchemVer", true},
    {kCardCategorySectionId, &Make<TCardCategoresConfigBlock>, "BonusCardCategoryVer", false},
    {kDelayedBonusAddSectionId, &Make<TDelayedBonusAddConfigBlock>, "DelayedBonusAddVer", true},
    {kCommonOptionsSectionId, &Make<TCommonOptionsConfigBlock>, "", true},
    {kTankBookRemainderOffsetsSectionId, &Make<TTankBookRemainderOffsetsConfigBlock>, "TankBookRmdrOffsetsVer", true},
    {kManufacturersSectionId, &Make<TManufacturersConfigBlock>, "ManufacturersVer", false},
    {kContractorsSectionId, &Make<TContractorsConfigBlock>, "ContractorsVer", false},
    {kAlcoWareTypeSectionId, &Make<TAlcoWareTypeConfigBlock>, "WareTableVer", false},
    {kFuelBasesSectionId, &Make<TFuelBasesConfigBlock>, "ProvidersVer", false},
    {kSSTRepaidSectionId, &Make<TSSTRepaidConfigBlock>, "SSTRepaidVer", false},
    {kAltWareGroupSectionId, &Make<TAltWareGroupConfigBlock>, "WareTableVer", false},
};

const TSectionKind& KindOf(std::int32_t id)
{
    for (const TSectionKind& kind : kSectionKinds)
        if (kind.id == id) return kind;
    Corrupted();
}

}  // namespace

const std::vector<std::int32_t>& ConfigSectionIds()
{
    static const std::vector<std::int32_t> ids = [] {
        std::vector<std::int32_t> out;
        for (const TSectionKind& kind : kSectionKinds) out.push_back(kind.id);
        return out;
    }();
    return ids;
}

std::string_view ConfigSectionVersionKey(std::int32_t id) { return KindOf(id).versionKey; }

bool ConfigSectionIsFirstBlockOnly(std::int32_t id) { return KindOf(id).firstBlockOnly; }

// ---- Field walk ----

void TConfigIo::Int(std::int32_t& v)
{
    if (reading_) v = stream_.GetInt();
    else stream_.PutInt(v);
}

void TConfigIo::Int64(std::int64_t& v)
{
    if (reading_) v = stream_.GetInt64();
    else stream_.PutInt64(v);
}

void TConfigIo::Word(std::uint16_t& v)
{
    if (reading_) v = stream_.GetWord();
    else stream_.PutWord(v);
}

void TConfigIo::Byte(std::uint8_t& v)
{
    if (reading_) v = stream_.GetByte();
    else stream_.PutByte(v);
}

void TConfigIo::Bool(bool& v)
{
    if (reading_) v = stream_.GetBool();
    else stream_.PutBool(v);
}

void TConfigIo::Dbl(double& v)
{
    if (reading_) v = stream_.GetDbl();
    else stream_.PutDbl(v);
}

void TConfigIo::DateTime(rtl::TDateTime& v)
{
    if (reading_) v = stream_.GetDateTime();
    else stream_.PutDateTime(v);
}

void TConfigIo::Curr(rtl::Currency& v)
{
    if (reading_) v = stream_.GetCurr();
    else stream_.PutCurr(v);
}

void TConfigIo::Str(std::string& v)
{
    if (reading_) v = stream_.GetStr();
    else stream_.PutStr(v);
}

void TConfigIo::ShortStr(std::string& v)
{
    if (reading_) v = stream_.GetStrEncLen();
    else stream_.PutStrEncLen(v);
}

void TConfigIo::Len(std::uint32_t& v)
{
    if (reading_) v = stream_.GetLen();
    else stream_.PutLen(v);
}

void TConfigIo::WholeDays(rtl::TDateTime& v)
{
    std::int32_t days = 0;
    if (!reading_) {
        const double rounded = std::round(v.Value());
        days = rounded >= -2147483648.0 && rounded <= 2147483647.0 ? static_cast<std::int32_t>(rounded) : 0;
    }
    Int(days);
    if (reading_) v = rtl::TDateTime(days);
}

void TConfigIo::IntAsByte(std::uint8_t& v)
{
    std::int32_t wide = v;
    Int(wide);
    if (reading_) v = static_cast<std::uint8_t>(wide);
}

namespace {

void PutUVarInt(TStreamWrapper& stream, std::uint64_t value)
{
    do {
        std::uint8_t b = value & 0x7F;
        value >>= 7;
        if (value) b |= 0x80;
        stream.PutByte(b);
    } while (value);
}

// At most ten bytes; a longer run is damage.
std::uint64_t GetUVarInt(TStreamWrapper& stream)
{
    std::uint64_t value = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        const std::uint8_t b = stream.GetByte();
        value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return value;
    }
    Corrupted();
}

}  // namespace

void TConfigIo::UVarIntList(std::vector<std::int32_t>& v)
{
    if (!reading_) {
        PutUVarInt(stream_, v.size());
        for (std::int32_t x : v) PutUVarInt(stream_, static_cast<std::uint64_t>(static_cast<std::int64_t>(x)));
        return;
    }
    const std::uint64_t n = GetUVarInt(stream_);
    v.clear();
    for (std::uint64_t i = 0; i < n; ++i) v.push_back(static_cast<std::int32_t>(GetUVarInt(stream_)));
}

void TConfigIo::IntList(std::vector<std::int32_t>& v)
{
    List(v, [this](std::int32_t& x) { Int(x); });
}

// ---- Blocks ----

void TConfigBlock::Read(TStreamWrapper& stream, std::int32_t v)
{
    TConfigIo io(stream, true);
    Fields(io, v);
}

void TConfigBlock::Write(TStreamWrapper& stream, std::int32_t v) const
{
    TConfigIo io(stream, false);
    const_cast<TConfigBlock*>(this)->Fields(io, v);
}

void TIdNameConfigBlock::Fields(TConfigIo& io, std::int32_t)
{
    io.Int(id);
    io.Str(name);
}

void TOperatorConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    TIdNameConfigBlock::Fields(io, v);
    if (v > 12) {
        io.DateTime(birthDate);
        io.ShortStr(tableNumber);
        io.ShortStr(iButtonId);
        io.Int(jobId);
    }
    if (v > 60) io.ShortStr(inn);
}

void TProviderConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    TIdNameConfigBlock::Fields(io, v);
    if (v >= 4) {
        io.Bool(isFuelProvider);
        io.Bool(isWareProvider);
    }
    if (v >= 45) {
        io.Int(contractorId);
        io.Bool(isImporter);
    }
}

void TContractorsConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    TIdNameConfigBlock::Fields(io, v);
    io.Str(fullName);
    io.Bool(isOurFirm);
    for (std::string* s : {&bankAccount, &bank, &corrAccount, &corrBank, &inn, &kpp, &okpo, &okonh, &address, &phones})
        io.Str(*s);
    for (std::string& s : unstored) io.Str(s);
    io.Str(note);
    if (v >= 70)
        for (std::string* s : {&legalAddress, &director, &directorJob, &chiefAccountant}) io.Str(*s);
}

void TTradeObjectConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    TIdNameConfigBlock::Fields(io, v);
    io.Byte(objType);
}

void TTradeObjGroupConfigBlock::Fields(TConfigIo& io, std::int32_t)
{
    io.Int(groupId);
    io.Str(groupName);
    io.Int(parentGroupId);
}

void TTradeObjGroupingConfigBlock::SetCount(std::size_t n)
{
    tradeObjIds.resize(n);
    groupIds.resize(n);
}

void TTradeObjGroupingConfigBlock::Fields(TConfigIo& io, std::int32_t)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    if (!io.Reading())
        for (std::size_t i = 0; i < Count(); ++i) pairs.emplace_back(tradeObjIds[i], groupIds.at(i));
    io.List(pairs, [&](auto& p) {
        io.Int(p.first);
        io.Int(p.second);
    });
    if (io.Reading()) {
        SetCount(pairs.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) std::tie(tradeObjIds[i], groupIds[i]) = pairs[i];
    }
}

void TProductConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    TIdNameConfigBlock::Fields(io, v);
    io.Int(reserved);
    if (v > 14) {
        io.Int(fuelType);
        io.Dbl(minDensity);
        io.Dbl(maxDensity);
        io.ShortStr(equivCodes);
    }
    if (v > 21) io.Dbl(maxInputDensityDelta);
    if (v >= 30) {
        io.ShortStr(nameForCheck);
        if (io.Reading()) hasNameForCheck = true;
    }
    if (v >= 42) io.ShortStr(fuelClasses);
    if (v >= 57) io.Dbl(vat);
    if (v >= 58) io.Byte(taxSystem);
    if (v >= 64) io.Byte(ecrItemType);
    if (v > 70) {
        io.Dbl(avgDensity);
        io.ShortStr(fullName);
    }
    if (v > 71) io.Int(agentAttribute);
    if (v >= 78) io.Int(agentOwnerContractorId);
}

void TPriceConfigBlock::Fields(TConfigIo& io, std::int32_t)
{
    io.Int(code);
    io.Curr(price);
}

void TProdDiscountConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    io.List(groupDiscounts, [&](TGroupDiscount& d) {
        io.Int(d.productCode);
        io.Int(d.discountGroup);
        io.Byte(d.discountType);
        io.Dbl(d.discountValue);
    });
    io.List(qtyDiscounts, [&](TQtyDiscount& d) {
        io.Int(d.productCode);
        io.Int(d.startQty);
        io.Byte(d.discountType);
        io.Dbl(d.discountValue);
        io.Int(d.startTime);
        io.Int(d.endTime);
        io.Int(d.startDate);
        io.Int(d.endDate);
        if (v > 8) {
            io.Int(d.weekDaysMask);
            io.Bool(d.allowCombining);
        }
        if (v >= 55) io.IntAsByte(d.thresholdType);
    });
}

void TTankParamConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    io.Int(tankNo);
    io.Int(flags);
    if (GetFlag(1)) io.Dbl(relativeMeasurementError);
    if (v > 13 && GetFlag(2)) io.Int(pipelineVolume);
    if (v > 53 && GetFlag(3)) io.Bool(disableManualInput);
    if (v > 74) {
        io.Dbl(lmCorrection);
        io.Dbl(densityCorrection);
    }
}

void TTankMeasureTimesConfigBlock::Fields(TConfigIo& io, std::int32_t) { io.Str(times); }

void TCalTableConfigBlock::SetCount(std::size_t n)
{
    levels.resize(n);
    volumes.resize(n);
}

void TCalTableConfigBlock::Fields(TConfigIo& io, std::int32_t)
{
    io.Int(tankNo);
    std::vector<std::pair<std::int32_t, std::int32_t>> points;
    if (!io.Reading())
        for (std::size_t i = 0; i < Count(); ++i) points.emplace_back(levels[i], volumes.at(i));
    io.List(points, [&](auto& p) {
        io.Int(p.first);
        io.Int(p.second);
    });
    if (io.Reading()) {
        SetCount(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) std::tie(levels[i], volumes[i]) = points[i];
    }
}

void TFuelInventoryScheduleConfigBlock::Fields(TConfigIo& io, std::int32_t)
{
    io.Int(inventoryType);
    io.Int(timeKey);
    io.Bool(isEnabled);
}

void TTankBookRemainderOffsetsConfigBlock::Fields(TConfigIo& io, std::int32_t)
{
    io.VarList(offsets, [&](TOffset& o) {
        io.Int(o.tankNo);
        io.Int(o.flags);
        io.Dbl(o.bookRemainderOffset);
        io.Dbl(o.bookWeightOffset);
        io.Dbl(o.remainderOffset);
    });
}

void TTankTruckConfigBlock::AppendSection(std::int32_t volume, std::int32_t diameter)
{
    sections.push_back({volume, diameter});
}

void TTankTruckConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    TIdNameConfigBlock::Fields(io, v);
    io.Int(calibratedVol);
    if (v > 13) {
        io.Dbl(relativeMeasurementError);
        io.Int(orificeDiameter);
    }
    if (v > 21) {
        io.Bool(isTrailer);
        // From version 71 the count also says how many section pairs
        // follow, so it is the number of sections held: a stored count
        // that disagrees with the section columns would leave the reader
        // out of step with the rest of the package.
        std::int32_t count = v > 70 && !io.Reading() ? static_cast<std::int32_t>(sections.size()) : sectionCount;
        io.Int(count);
        sectionCount = count;
    }
    if (v > 48) {
        io.Int(orificeType);
        io.Int(orificeWidth);
        io.Int(orificeHeight);
    }
    if (v > 70) {
        io.ShortStr(model);
        io.ShortStr(cbrCertNumber);
        io.WholeDays(cbrCertExpireDate);
        io.ShortStr(licenseNumber);
        io.WholeDays(licenseExpireDate);
        if (io.Reading()) sections.clear();
        for (std::int32_t i = 0; io.Reading() ? i < sectionCount : i < static_cast<std::int32_t>(sections.size()); ++i) {
            if (io.Reading()) sections.emplace_back();
            io.Int(sections[i].volume);
            io.Int(sections[i].orificeDiameter);
        }
    }
}

void TFuelDriverConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    TIdNameConfigBlock::Fields(io, v);
    if (v > 70) {
        io.ShortStr(docSeries);
        io.ShortStr(docNumber);
        io.WholeDays(docIssueDate);
        io.ShortStr(docIssuer);
    }
}

void TCommonOptionsConfigBlock::Fields(TConfigIo& io, std::int32_t) { io.ShortStr(checkAdvertisingText); }

void TSSTRepaidConfigBlock::Fields(TConfigIo& io, std::int32_t)
{
    io.ShortStr(receiptId);
    io.DateTime(repaidDate);
}

void TDeletedItemsConfigBlock::Fields(TConfigIo& io, std::int32_t)
{
    // The count is of values, two a pair.
    std::int32_t values = static_cast<std::int32_t>(items.size() * 2);
    io.Int(values);
    if (io.Reading()) items.clear();
    const std::int32_t pairs = io.Reading() ? values / 2 : static_cast<std::int32_t>(items.size());
    for (std::int32_t i = 0; i < pairs; ++i) {
        if (io.Reading()) items.emplace_back();
        io.Int(items[i].kind);
        io.Int(items[i].code);
    }
}

void TWareConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    TIdNameConfigBlock::Fields(io, v);
    io.Int(groupCode);
    io.Int(unitCode);
    if (v < 4) io.Str(oldText);
    if (v > 0) io.Bool(isService);
    if (v > 3) {
        io.Dbl(nds);
        io.Dbl(np);
        io.List(barCodes, [&](TBarCode& b) {
            io.Str(b.barCode);
            io.Int(b.unitCode);
            io.Dbl(b.multiplier);
        });
    }
    if (v > 5)
        io.List(props, [&](TProp& p) {
            io.Int(p.propId);
            io.Str(p.value);
        });
    if (v > 24) {
        io.List(bundling, [&](TBundling& b) {
            io.Int(b.wareCode);
            io.Dbl(b.amount);
            io.Int(b.flags);
        });
        io.Bool(saleOnlyInBundling);
    }
    if (v >= 32) io.Bool(isDisabled);
    if (v >= 37) io.Bool(enableFreePrice);
    if (v >= 39) {
        io.Dbl(price);
        io.Int(ecrSection);
        io.Int(cashlessEcrSection);
    }
    if (v >= 43) {
        io.Byte(remainderKind);
        io.Dbl(remainderQty);
    }
    if (v >= 45) {
        io.Int(analogGroupCode);
        io.Int(manufacturerCode);
        io.Bool(isAlco);
        io.Int(alcoWareTypeCode);
        io.Dbl(alcoVolume);
        io.Int(alcoImporterCode);
    }
    if (v >= 46) io.Str(extIdentifier);
    if (v >= 48) io.Int(originId);
    if (v >= 50) {
        io.Int(wareType);
        io.Dbl(reservedDouble);
    }
    if (v >= 53) io.Bool(forbidIncome);
    if (v >= 62) io.Int(ecrItemType);
    if (v > 65) {
        std::int64_t reserved = 0;
        io.Int64(reserved);
    }
}

void TWareUnitConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    TIdNameConfigBlock::Fields(io, v);
    io.Str(description);
    if (v > 30) io.Int(isPiece);
}

void TWareGroupConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    TIdNameConfigBlock::Fields(io, v);
    if (v >= 4) io.Int(parentGroupCode);
    if (v >= 29) io.Byte(allowSmartCardPayment);
    if (v >= 58) {
        // Tax systems run 0..6; anything else is none, both ways.
        std::uint8_t tax = taxSystem > 6 ? 0 : taxSystem;
        io.Byte(tax);
        if (io.Reading()) taxSystem = tax > 6 ? 0 : tax;
    }
    if (v >= 65) io.Byte(isMarkable);
    if (v >= 66) io.Int(markTypeCode);
    if (v >= 72) io.Int(agentAttribute);
    if (v >= 73) io.Bool(anotherEcr);
    if (v >= 76) io.Byte(notAutoChangePrice);
    if (v >= 78) io.Int(agentOwnerContractorId);
    if (v >= 79) io.DateTime(withoutEnteringMarkDate);
}

void TAltWareGroupConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    TIdNameConfigBlock::Fields(io, v);
    io.Int(parentCode);
    io.Str(baseGroups);
    io.Str(wares);
}

void TCouponConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    TIdNameConfigBlock::Fields(io, v);
    io.Bool(inLiters);
    io.Str(nominals);
    if (v > 3) {
        io.Str(inputMask);
        io.Bool(numberingBySeries);
        io.Bool(manualInput);
        io.List(series, [&](TSeries& s) {
            io.Int(s.seriesId);
            io.Int(s.productCode);
            io.Str(s.series);
            io.Int(s.nominal);
        });
    }
    if (v >= 7) io.Bool(isCard);
    if (v >= 8) io.Str(advText);
    if (v >= 13) io.Bool(dontPrintChecks);
    if (v > 18)
        io.List(discounts, [&](TDiscount& d) {
            io.Int(d.productCode);
            io.Int(d.discountType);
            io.Dbl(d.discountValue);
        });
    if (v > 26) io.Bool(isHidden);
    if (v > 35) io.Int(ecrSection);
    if (v >= 51) io.Bool(dontSearchInGivenCoupons);
    if (v >= 68) io.Bool(useCreditRpt);
}

void TGivenCouponsConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    io.Int(recId);
    io.Int(clientCode);
    io.Word(seriesId);
    io.Int(firstNumber);
    io.Int(lastNumber);
    if (v >= 37) {
        io.DateTime(startDate);
        io.DateTime(endDate);
        io.Dbl(unstored);
    }
}

void TCardBlackListConfigBlock::SetCount(std::size_t n)
{
    cardNumbers.resize(n);
    arrestFlags.resize(n);
}

void TCardBlackListConfigBlock::Fields(TConfigIo& io, std::int32_t)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> cards;
    if (!io.Reading())
        for (std::size_t i = 0; i < Count(); ++i) cards.emplace_back(cardNumbers[i], arrestFlags.at(i));
    io.List(cards, [&](auto& p) {
        io.Int(p.first);
        io.Int(p.second);
    });
    if (io.Reading()) {
        SetCount(cards.size());
        for (std::size_t i = 0; i < cards.size(); ++i) std::tie(cardNumbers[i], arrestFlags[i]) = cards[i];
    }
}

void TDscCardStopListConfigBlock::Fields(TConfigIo& io, std::int32_t)
{
    io.VarList(ranges, [&](TRange& r) {
        io.Int(r.recId);
        io.Int(r.cardType);
        io.Int(r.firstNumber);
        io.Int(r.lastNumber);
    });
}

void TDelayedCardAddConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    io.VarList(adds, [&](TAdd& a) {
        io.Int(a.recId);
        io.Int(a.accountNumber);
        io.DateTime(a.endDate);
        io.Int(a.wordA);
        io.Int(a.wordB);
        if (v > 21) io.Dbl(a.amount);
    });
}

void TDelayedBonusAddConfigBlock::Fields(TConfigIo& io, std::int32_t)
{
    io.VarList(adds, [&](TAdd& a) {
        io.Int(a.accountNumber);
        io.Int(a.globalId);
        io.Str(a.addData);
    });
}

void TCardCategoresConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    if (v > 22) {
        io.Int(id);
        io.Str(name);
    }
}

void TSchemaConfigBlock::CardRanges(TConfigIo& io)
{
    io.List(cardRanges, [&](TCardRange& r) {
        io.Int(r.id);
        io.Int(r.schemaId);
        io.Int(r.firstCardNumber);
        io.Int(r.lastCardNumber);
    });
}

void TSchemaConfigBlock::WaresAndPaymentTypes(TConfigIo& io)
{
    io.List(wares, [&](TWare& w) {
        io.Int(w.id);
        io.Int(w.schemaId);
        io.Int(w.wareCode);
        io.Int(w.recordType);
    });
    io.List(paymentTypes, [&](TPaymentType& p) {
        io.Int(p.id);
        io.Int(p.schemaId);
        io.Int(p.paymentType);
    });
}

void TSchemaConfigBlock::TimeLimits(TConfigIo& io, std::vector<TTimeLimit>& limits)
{
    io.List(limits, [&](TTimeLimit& t) {
        io.Int(t.id);
        io.Int(t.schemaId);
        io.Byte(t.limitType);
        io.Byte(t.wkDay);
        io.DateTime(t.limitDate);
        io.DateTime(t.timeBeg);
        io.DateTime(t.timeEnd);
    });
}

void TBonusAddSchemaBlock::Fields(TConfigIo& io, std::int32_t v)
{
    io.List(schemas, [&](TSchema& s) {
        io.Int(s.schemaId);
        io.DateTime(s.dateBegin);
        io.DateTime(s.dateEnd);
        io.Str(s.defaultFormula);
        io.Byte(s.saleType);
        io.Int(s.cardCategory);
    });
    io.List(purseFormulas, [&](TPurseFormula& f) {
        io.Int(f.schemaId);
        io.Int(f.purseCode);
        io.Str(f.formula);
    });
    CardRanges(io);
    if (v > 40) WaresAndPaymentTypes(io);
    if (v >= 63) TimeLimits(io, timeLimits);
}

void TDiscountSchemBlock::Fields(TConfigIo& io, std::int32_t v)
{
    io.List(schemas, [&](TSchema& s) {
        io.Int(s.schemaId);
        io.DateTime(s.dateBegin);
        io.DateTime(s.dateEnd);
        io.Byte(s.discountType);
        io.Int(s.cardCategory);
        io.Byte(s.saleType);
        io.Str(s.borderFormula);
        io.Str(s.bonusToBorderFormula);
        io.Bool(s.isBonusDiscount);
        if (v >= 47) io.Bool(s.dynamicDiscountCalc);
    });
    TimeLimits(io, timeLimits);
    io.List(tables, [&](TTable& t) {
        io.Int(t.tableId);
        io.Int(t.schemaId);
        io.Int(t.purseCode);
        io.Int(t.border);
        io.Dbl(t.defaultDiscountValue);
        io.Str(t.formula);
    });
    io.List(borderValues, [&](TBorderValue& b) {
        io.Int(b.id);
        io.Int(b.tableId);
        io.Int(b.border);
        io.Dbl(b.discount);
    });
    CardRanges(io);
    if (v > 40) WaresAndPaymentTypes(io);
}

void TClientConfigBlock::AppendLoadingPoint(std::int32_t pointId, const std::string& gid, bool rrStation,
                                            const std::string& nameAndAddress)
{
    loadingPoints.push_back({pointId, gid, nameAndAddress, rrStation});
}

void TClientConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    TIdNameConfigBlock::Fields(io, v);
    io.Bool(inStopList);
    io.List(discounts, [&](TDiscount& d) {
        io.Byte(d.productCode);
        io.Byte(d.discountType);
        io.Dbl(d.discount);
        if (v >= 26) {
            io.DateTime(d.startDate);
            io.DateTime(d.endDate);
        }
    });
    if (v >= 19) io.Bool(isDisabled);
    if (v >= 33) io.Bool(isOurFirm);
    if (v >= 34) io.Int(tradeObjectId);
    if (v >= 35)
        for (std::string* s : {&bankAccount, &bank, &corrAccount, &corrBank, &inn, &okpo, &okonh, &address, &phones})
            io.Str(*s);
    if (v >= 60) io.UVarIntList(productStopList);
    if (v >= 68) io.Bool(useCreditRpt);
    if (v >= 69) io.Int(contractorId);
    if (v > 70) {
        io.List(loadingPoints, [&](TLoadingPoint& p) {
            io.Int(p.id);
            io.ShortStr(p.gid);
            io.ShortStr(p.nameAndAddress);
            io.Bool(p.isRrStation);
        });
        io.IntList(firstCodes);
        io.IntList(secondCodes);
    }
}

void TAccountConfigBlock::Fields(TConfigIo& io, std::int32_t v)
{
    TIdNameConfigBlock::Fields(io, v);
    if (v == 0) {
        std::uint8_t narrow = static_cast<std::uint8_t>(clientCode);
        io.Byte(narrow);
        if (io.Reading()) clientCode = narrow;
    } else {
        io.Int(clientCode);
    }
    io.Byte(accountType);
    io.Byte(productCode);
    io.Dbl(monthlyLimit);
    io.Str(carNumber);
    io.Dbl(discount);
    io.Bool(byCard);
    if (v >= 28) {
        io.Bool(isBlocked);
        io.Bool(isVehicleAccount);
        io.Str(externalId);
    }
    if (v >= 38) io.Dbl(dailyLimit);
    if (v >= 80) {
        io.Str(carName);
        io.Str(ownerName);
    }
}

void TClosedAccountsConfigBlock::Fields(TConfigIo& io, std::int32_t) { io.IntList(accountNumbers); }

void TActLimitConfigBlock::Fields(TConfigIo& io, std::int32_t)
{
    io.Int(recId);
    io.Int(accountNumber);
    io.Int(productCode);
    io.Word(limitType);
    io.Int(limitValue);
    io.DateTime(startTime);
    io.DateTime(endTime);
}

// ---- Sections ----

void CheckConfigBlockKind(bool matches)
{
    if (!matches) Corrupted();
}

void TConfigSection::SetSectionID(std::int32_t id)
{
    const TSectionKind& kind = KindOf(id);
    id_ = id;
    if (kind.make != nullptr) make_ = kind.make;
}

std::unique_ptr<TConfigBlock> TConfigSection::MakeBlock() const
{
    CheckConfigBlockKind(make_ != nullptr);
    return make_();
}

TConfigBlock& TConfigSection::Adopt(std::unique_ptr<TConfigBlock> block)
{
    blocks_.push_back(std::move(block));
    return *blocks_.back();
}

TConfigBlock& TConfigSection::Append() { return Adopt(MakeBlock()); }

namespace {
constexpr std::int32_t kMaxEmptyBlocks = 1000000;
}  // namespace

void TConfigSection::Read(TStreamWrapper& stream, std::int32_t v)
{
    startPosition = stream.Position();
    Clear();
    SetSectionID(stream.GetInt());
    version = stream.GetInt();
    const std::int32_t count = stream.GetInt();
    // The ware list version section has no block kind of its own: blocks
    // in it could not be read, and skipping them is impossible without
    // knowing their size, so the package is damaged.
    if (id_ == kWareListVersionSectionId && count > 0) Corrupted();
    for (std::int32_t i = 0; i < count; ++i) {
        TConfigBlock& block = Append();
        block.startPosition = stream.Position();
        block.Read(stream, v);
        if (stream.Position() != block.startPosition) continue;
        // A block that takes no bytes at this version reads nothing, so
        // every later one of the section is the same: they share it. They
        // are not bounded by the stream, so a damaged count would make them
        // without end; no list of the office comes near a million.
        if (count > kMaxEmptyBlocks) Corrupted();
        blocks_.resize(static_cast<std::size_t>(count), blocks_.back());
        break;
    }
    resync = v > 10 ? stream.GetBool() : false;
}

std::size_t TConfigSection::DropRepeats()
{
    const std::size_t before = blocks_.size();
    blocks_.erase(std::unique(blocks_.begin(), blocks_.end()), blocks_.end());
    return before - blocks_.size();
}

void TConfigSection::Write(TStreamWrapper& stream, std::int32_t v) const
{
    stream.PutInt(id_);
    stream.PutInt(version);
    stream.PutInt(static_cast<std::int32_t>(blocks_.size()));
    for (const auto& block : blocks_) block->Write(stream, v);
    if (v > 10) stream.PutBool(resync);
}

// ---- Packages ----

TConfigPackageReader::TConfigPackageReader(TStreamWrapper& stream, Kind kind) : stream_(stream)
{
    const std::int64_t start = stream_.Position();
    if (kind == Kind::Changes) {
        version_ = stream_.GetInt();
    } else if (stream_.Size() - start < 4) {
        version_ = 0;  // an empty package: no sections
    } else if (stream_.GetInt() != 0) {
        version_ = 0;
        stream_.Seek(start, rtl::SeekOrigin::Begin);
    } else {
        version_ = stream_.GetInt();
    }
    if (version_ > kConfigPackageVersion)
        throw rtl::Exception(rtl::Format("Версия конфигурации %d старше поддерживаемой версии %d",
                                         {version_, kConfigPackageVersion}));
    if (version_ < 0) Corrupted();
}

bool TConfigPackageReader::Next(TConfigSection& section)
{
    if (stream_.Position() >= stream_.Size()) return false;
    section.Read(stream_, version_);
    return true;
}

std::string WriteConfigPackage(const std::vector<const TConfigSection*>& sections, std::int32_t v)
{
    rtl::TMemoryStream memory;
    TStreamWrapper stream(memory);
    // The first format has no header; its first bytes are a section id.
    if (v != 0) {
        stream.PutInt(0);
        stream.PutInt(v);
    }
    for (const TConfigSection* section : sections) section->Write(stream, v);
    return memory.TakeData();
}

std::string WriteConfigChangePackage(const std::vector<const TConfigSection*>& sections, std::int32_t v)
{
    rtl::TMemoryStream memory;
    TStreamWrapper stream(memory);
    stream.PutInt(v);
    for (const TConfigSection* section : sections) section->Write(stream, v);
    return memory.TakeData();
}

std::string CompressConfigPackage(std::string_view plain)
{
    if (plain.empty() || plain.size() >= static_cast<std::size_t>(kMaxConfigPackageSize))
        throw rtl::Exception("Corrupted config");
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string out(4 + size, '\0');
    const std::uint32_t n = static_cast<std::uint32_t>(plain.size());
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    if (compress2(reinterpret_cast<Bytef*>(&out[4]), &size, reinterpret_cast<const Bytef*>(plain.data()),
                  static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw rtl::Exception("Corrupted config");
    out.resize(4 + size);
    return out;
}

bool InflateConfigPackage(std::string_view compressed, std::string& plain)
{
    plain.clear();
    if (compressed.size() < 4) return false;
    std::uint32_t raw = 0;
    for (int i = 0; i < 4; ++i) raw |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(compressed[i])) << (8 * i);
    const std::int32_t n = static_cast<std::int32_t>(raw);
    if (n <= 0 || n >= kMaxConfigPackageSize) return false;

    z_stream z{};
    if (inflateInit(&z) != Z_OK) Corrupted();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + 4));
    z.avail_in = static_cast<uInt>(compressed.size() - 4);
    // The output grows with what actually inflates, so a damaged size
    // field costs no more memory than the data it comes with.
    std::string out;
    int rc = Z_OK;
    while (rc == Z_OK) {
        const std::size_t have = out.size();
        const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(n) + 1 - have, 1 << 20);
        if (room == 0) break;
        out.resize(have + room);
        z.next_out = reinterpret_cast<Bytef*>(&out[have]);
        z.avail_out = static_cast<uInt>(room);
        rc = inflate(&z, Z_NO_FLUSH);
        out.resize(have + (room - z.avail_out));
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END || out.size() != static_cast<std::size_t>(n)) Corrupted();
    plain = std::move(out);
    return true;
}

}  // namespace core
