// Shop event log writers; see shop_event_log.h. Each writer fills (or is
// given) an object of its record class and stores it with WriteFields, so
// the class's own field walk is both the writer's and the reader's order.
#include "data/events/shop_event_log.h"

#include "data/events/account_records.h"
#include "data/events/application_records.h"
#include "data/events/catalogue_records.h"
#include "data/events/fiscal_records.h"
#include "data/events/ware_movement_records.h"
#include "data/events/ware_sale_records.h"
#include "platform/rtl/rounding.h"

namespace data {

std::int32_t WareInOutDocKind(bool flag, std::int32_t number)
{
    return TBeginWareInOutRec::DerivedDocKind(flag, number);
}

TShopEventLog::TShopEventLog(std::uint8_t wsid, TEventLogServices services)
    : TEventLog(wsid), services_(services)
{
}

// ---- Sales ----

void TShopEventLog::LogWareSell(const TWareSellRec& v)
{
    if (!Logging())
        return;
    WriteFields(v);
}

void TShopEventLog::LogWareRet(const TWareRetRec& v)
{
    if (!Logging())
        return;
    WriteFields(v);
}

void TShopEventLog::LogWareCheckPositionCancel(const TWareCheckPositionCancelRec& v)
{
    if (!Logging())
        return;
    WriteFields(v);
}

void TShopEventLog::LogEndWareSellOrRet(const TEndWareSellOrRetRec& v) { WriteFields(v); }

// ---- Ware documents ----

void TShopEventLog::LogBeginWareInOut(const TBeginWareInOutRec& v)
{
    TBeginWareInOutRec rec = v;
    rec.idocKind = WareInOutDocKind(v.isinc, v.osc);
    WriteFields(rec);
}

void TShopEventLog::LogEndWareInOut() { WriteFields(TEndWareInOutRec()); }

void TShopEventLog::LogWareInOut(const TWareInOutRec& v) { WriteFields(v); }

void TShopEventLog::LogWareRemainderCorrection(const TWareRemainderCorrectionRec& v) { WriteFields(v); }

void TShopEventLog::LogWareRemainders()
{
    TWareRemaindersRec rec;
    if (services_.shopStorage != nullptr) {
        const auto rows = services_.shopStorage->Query("select Code, Amount, AVGSelfPrice, Price from Wares where price > 0");
        const auto whole = [](double x) { return rtl::RoundToInt32(static_cast<long double>(x), rtl::Rounding::HalfAwayWithMargin); };
        for (const TDataRow& row : rows) {
            if (whole(row.AsFloat("Amount")) == 0)
                continue;
            rec.wc.push_back(row.AsInt("Code"));
            rec.wr.push_back(whole(row.AsFloat("Amount") * 1000));
            rec.wsp.push_back(whole(row.AsFloat("AVGSelfPrice") * 1000));
            rec.wp.push_back(whole(row.AsFloat("Price") * 1000));
        }
    }
    rec.count = static_cast<std::int32_t>(rec.wc.size());
    WriteFields(rec);
}

void TShopEventLog::LogDocReceived(std::int64_t docId, std::int32_t docType)
{
    TDocReceivedRec rec;
    rec.did = docId;
    rec.dtp = docType;
    WriteFields(rec);
}

// ---- Warehouse documents ----

void TShopEventLog::LogBeginInternalWareInOut(const TBeginWareInOutRec& v)
{
    TBeginWareInOutRec rec = v;
    rec.osc = -1;
    rec.note = v.isinc ? "Оприходование" : "Списание";
    rec.idocKind = v.isinc ? 2 : 3;
    rec.rsc = -1;
    rec.reservedFlag = !v.isinc && v.reservedFlag;
    WriteFields(rec);
}

void TShopEventLog::LogBeginWareRequest(const TBeginWareInOutRec& v)
{
    TBeginWareInOutRec rec = v;
    rec.isinc = true;
    rec.sdid = -1;
    rec.idocKind = 6;
    rec.reservedFlag = false;
    WriteFields(rec);
}

void TShopEventLog::LogBeginCashlessExpenditure(const TBeginWareInOutRec& v)
{
    TBeginWareInOutRec rec = v;
    rec.isinc = false;
    rec.note = "безналичный расход";
    rec.idocKind = 7;
    rec.rsc = -1;
    rec.reservedFlag = false;
    WriteFields(rec);
}

void TShopEventLog::LogBeginExternalWareInOut(const TBeginExternalWareInOutRec& v) { WriteFields(v); }

void TShopEventLog::LogEndExternalWareInOut() { WriteFields(TEndExternalWareInOutRec()); }

void TShopEventLog::LogExternalWareInOut(const TExternalWareInOutRec& v) { WriteFields(v); }

void TShopEventLog::LogDeleteWareInOut(std::int64_t docId)
{
    TDeleteWareInOutRec rec;
    rec.did = docId;
    WriteFields(rec);
}

void TShopEventLog::LogDocReverse(const TDocReverseRec& v) { WriteFields(v); }

void TShopEventLog::LogBeginAssembleWareSet(const TBeginAssembleWareSetInOutRec& v) { WriteFields(v); }

void TShopEventLog::LogEndAssembleWareSet() { WriteFields(TEndAssembleWareSetInOutRec()); }

void TShopEventLog::LogAssembleWareSetInOut(const TAssembleWareSetInOutRec& v) { WriteFields(v); }

// ---- Catalogue ----

void TShopEventLog::LogWareChange(const TWareChangeRec& v) { WriteFields(v); }

void TShopEventLog::LogWareUnitChange(const TWareUnitChangeRec& v) { WriteFields(v); }

void TShopEventLog::LogWareGroupChange(const TWareGroupChangeRec& v) { WriteFields(v); }

void TShopEventLog::LogAltWareGroupChange(const TAltWareGroupChangeRec& v) { WriteFields(v); }

void TShopEventLog::LogItemDeleted(std::int32_t kind, std::int32_t code)
{
    TDeleteItemRec rec;
    rec.it = kind;
    rec.ic = code;
    WriteFields(rec);
}

void TShopEventLog::LogProviderChange(const TProviderChangeRec& v) { WriteFields(v); }

void TShopEventLog::LogManufacturerChange(const TManufacturerChangeRec& v) { WriteFields(v); }

void TShopEventLog::LogContractorChange(const TContractorChangedRec& v) { WriteFields(v); }

void TShopEventLog::LogWareOrigins(const TWareOriginsChangeRec& v) { WriteFields(v); }

void TShopEventLog::LogWarePropChange(const TWarePropDictChangeRec& v) { WriteFields(v); }

void TShopEventLog::LogNewWareProp(const TNewWarePropRec& v) { WriteFields(v); }

void TShopEventLog::LogWarePropDeleted(std::int32_t wareCode, std::int32_t propCode)
{
    TWarePropDeletedRec rec;
    rec.wc = wareCode;
    rec.pc = propCode;
    WriteFields(rec);
}

void TShopEventLog::LogNewBundlingItem(const TNewBundlingItemRec& v) { WriteFields(v); }

void TShopEventLog::LogDeleteBundlingItem(std::int32_t setCode, std::int32_t wareCode)
{
    TDeleteBundlingItemRec rec;
    rec.bc = setCode;
    rec.wc = wareCode;
    WriteFields(rec);
}

void TShopEventLog::LogDeleteWarePriceChange(std::int64_t docId)
{
    TDeleteWarePriceChangeRec rec;
    rec.did = docId;
    WriteFields(rec);
}

void TShopEventLog::LogBeginWarePriceChange(const TBeginWarePriceChangeRec& v) { WriteFields(v); }

void TShopEventLog::LogWarePriceChange(const TWarePriceChangeRec& v) { WriteFields(v); }

void TShopEventLog::LogEndWarePriceChange(std::int64_t docId)
{
    TEndWarePriceChangeRec rec;
    rec.did = docId;
    WriteFields(rec);
}

void TShopEventLog::LogNewBarCode(const TNewBarCodeRec& v) { WriteFields(v); }

void TShopEventLog::LogBarcodeDeleted(const TBarcodeDeletedRec& v) { WriteFields(v); }

// ---- Cash, accounts, cards ----

void TShopEventLog::LogCollection(const TCollectionRec& v)
{
    if (!Logging())
        return;
    WriteFields(v);
}

void TShopEventLog::LogAccountDebit(TAccountDebitRec& v, const TAccountWares* wares, bool notReturned,
                                    std::int64_t eventGroupId)
{
    if (v.purseCode == -32768)
        v.purseCode = v.pc;
    v.wares.clear();
    for (int i = 0; wares != nullptr && i < wares->Count(); ++i)
        v.wares.push_back(std::make_unique<TAccountWareRec>(v, wares->Items(i)));
    WriteFields(notReturned ? TCardUnreturnedRestRec::kType : TAccountDebitRec::kType, v, eventGroupId);
}

void TShopEventLog::LogAccountCredit(const TAccountCreditRec& v) { WriteFields(v); }

void TShopEventLog::LogCardFromStopListInserted(const TCardFromStopListInsertedRec& v) { WriteFields(v); }

void TShopEventLog::LogAccountAddition(const TAccountAdditionRec& v) { WriteFields(v); }

void TShopEventLog::LogPayment(rtl::Currency sum)
{
    TPaymentRec rec;
    rec.sum = sum;
    WriteFields(rec);
}

void TShopEventLog::LogCardCredit(const TCardCreditRec& v) { WriteFields(v); }

void TShopEventLog::LogAccountBonusCharge(const TAccountBonusChargeRec& v) { WriteFields(v); }

void TShopEventLog::LogDiscountCalculated(const TDiscountCalculatedRec& v) { WriteFields(v); }

void TShopEventLog::LogCardBonusCharge(const TCardBonusChargeRec& v) { WriteFields(v); }

void TShopEventLog::LogCardOperation(TCardOperationRec& v, bool operationFlag, bool final, std::int64_t operationId)
{
    v.flags = (operationFlag ? 1 : 0) | (final ? 0 : 2);
    WriteFields(v, operationId);
}

void TShopEventLog::LogNrBonusCardOperation(const TNrBonusCardOperationRec& v) { WriteFields(v); }

void TShopEventLog::LogFuelAdvanceOperation(const TFuelAdvanceOperationRec& v) { WriteFields(v); }

// ---- Fiscal register ----

void TShopEventLog::LogEcrCorrection(const TEcrCorrectionRec& v) { WriteFields(v); }

void TShopEventLog::LogEcrRegisters()
{
    TEcrRegistersRec rec;
    if (IEventEcr* ecr = services_.ecr) {
        // Totals below 0 and sections at -1 are ones the register does not keep.
        if (ecr->CashTotal().Raw() >= 0)
            rec.sections.push_back({-1, ecr->CashTotal()});
        if (ecr->SecondTotal().Raw() >= 0)
            rec.sections.push_back({0, ecr->SecondTotal()});
        for (int section = 1; section <= IEventEcr::kSectionCount; ++section) {
            const rtl::Currency value = ecr->SectionValue(section);
            if (value != rtl::Currency::FromInt(-1))
                rec.sections.push_back({section, value});
        }
    }
    WriteFields(rec);
}

void TShopEventLog::LogEcrOperation(const TEcrOperationRec& v, std::int64_t eventGroupId)
{
    WriteFields(v, eventGroupId);
}

// ---- Programs and the computer ----

void TShopEventLog::LogReportImage(std::uint8_t reportKind, std::uint8_t imageFormat, const void* image,
                                   std::uint32_t size)
{
    TReportImageRec rec;
    rec.rt = reportKind;
    rec.rif = imageFormat;
    if (size > 0)
        rec.image.WriteBuffer(image, size);
    WriteFields(rec);
}

void TShopEventLog::LogPowerStateChange(std::uint8_t oldState, std::uint8_t newState)
{
    TPowerStateChangeRec rec;
    rec.ops = oldState;
    rec.nps = newState;
    WriteFields(rec);
}

void TShopEventLog::LogTimeChange(rtl::TDateTime newTime, rtl::TDateTime oldTime, std::string_view reason)
{
    TTimeChangeRec rec;
    rec.ot = oldTime;
    rec.nt = newTime;
    rec.reason = reason;
    WriteFields(rec);
}

void TShopEventLog::LogTemperatureStateChange(std::uint8_t oldState, std::uint8_t newState)
{
    TTemperatureStateChangeRec rec;
    rec.ots = oldState;
    rec.nts = newState;
    WriteFields(rec);
}

}  // namespace data
