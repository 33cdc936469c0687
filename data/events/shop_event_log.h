// TShopEventLog: the writer of the shop, cash desk and card events (ware
// sales and returns, ware documents and prices, cash collections, the
// fiscal register, accounts and cards, report images, power and time
// changes). The station event log derives from it, so every operation is
// there on the workstation's one log object.
//
// Each operation builds one record: the values come in as the record's own
// class (its fields are the arguments) and go out through that class's
// field walk at the current version, so whatever the reader of that class
// reads back is what the caller passed. Values the operation derives itself are
// named at the operation.
//
// The neighbours a few operations ask (the shop storage, the fiscal
// register) come through the services of event_log_services.h; the log
// works without them.
#pragma once

#include <cstdint>
#include <string_view>

#include "data/events/event_log.h"
#include "data/events/event_log_services.h"

namespace data {

class TWareSellRec;
class TWareRetRec;
class TWareCheckPositionCancelRec;
class TEndWareSellOrRetRec;
class TBeginWareInOutRec;
class TWareInOutRec;
class TWareRemainderCorrectionRec;
class TBeginWarePriceChangeRec;
class TWarePriceChangeRec;
class TNewBarCodeRec;
class TBarcodeDeletedRec;
class TCollectionRec;
class TAccountDebitRec;
class TAccountWares;
class TAccountCreditRec;
class TCardFromStopListInsertedRec;
class TAccountAdditionRec;
class TCardCreditRec;
class TAccountBonusChargeRec;
class TDiscountCalculatedRec;
class TCardBonusChargeRec;
class TCardOperationRec;
class TNrBonusCardOperationRec;
class TFuelAdvanceOperationRec;
class TEcrCorrectionRec;
class TEcrOperationRec;
class TBeginExternalWareInOutRec;
class TExternalWareInOutRec;
class TBeginAssembleWareSetInOutRec;
class TAssembleWareSetInOutRec;
class TWareChangeRec;
class TWareUnitChangeRec;
class TWareGroupChangeRec;
class TAltWareGroupChangeRec;
class TProviderChangeRec;
class TManufacturerChangeRec;
class TContractorChangedRec;
class TWareOriginsChangeRec;
class TWarePropDictChangeRec;
class TNewWarePropRec;
class TWarePropDeletedRec;
class TNewBundlingItemRec;
class TDocReverseRec;

// The document kind of a goods movement from its flag and number.
std::int32_t WareInOutDocKind(bool flag, std::int32_t number);

class TShopEventLog : public TEventLog {
public:
    explicit TShopEventLog(std::uint8_t wsid, TEventLogServices services = {});

    // The neighbours; a module sets its pointer when it starts and clears it
    // before it goes.
    TEventLogServices& Services() { return services_; }

    // ---- Sales ----
    void LogWareSell(const TWareSellRec& v);
    void LogWareRet(const TWareRetRec& v);
    void LogWareCheckPositionCancel(const TWareCheckPositionCancelRec& v);
    void LogEndWareSellOrRet(const TEndWareSellOrRetRec& v);

    // ---- Ware documents ----
    // The document kind is derived from isinc and osc (WareInOutDocKind).
    void LogBeginWareInOut(const TBeginWareInOutRec& v);
    void LogEndWareInOut();
    void LogWareInOut(const TWareInOutRec& v);
    void LogWareRemainderCorrection(const TWareRemainderCorrectionRec& v);
    // The stocked wares of the shop storage, as four columns.
    void LogWareRemainders();
    void LogDocReceived(std::int64_t docId, std::int32_t docType);

    // ---- Warehouse documents ----
    // A posting (v.isinc) or write-off: kind 2 or 3, osc -1, the note
    // "Оприходование" or "Списание"; the flag stays only on a write-off.
    void LogBeginInternalWareInOut(const TBeginWareInOutRec& v);
    // A request: incoming, kind 6, osc the provider, rsc the supplier, the
    // request's notes as the note, source document -1.
    void LogBeginWareRequest(const TBeginWareInOutRec& v);
    // Cashless expenditure: outgoing, kind 7, osc the client, the note
    // "безналичный расход".
    void LogBeginCashlessExpenditure(const TBeginWareInOutRec& v);
    void LogBeginExternalWareInOut(const TBeginExternalWareInOutRec& v);
    void LogEndExternalWareInOut();
    void LogExternalWareInOut(const TExternalWareInOutRec& v);
    void LogDeleteWareInOut(std::int64_t docId);
    void LogDocReverse(const TDocReverseRec& v);
    void LogBeginAssembleWareSet(const TBeginAssembleWareSetInOutRec& v);
    void LogEndAssembleWareSet();
    void LogAssembleWareSetInOut(const TAssembleWareSetInOutRec& v);

    // ---- Catalogue ----
    void LogWareChange(const TWareChangeRec& v);
    void LogWareUnitChange(const TWareUnitChangeRec& v);
    void LogWareGroupChange(const TWareGroupChangeRec& v);
    void LogAltWareGroupChange(const TAltWareGroupChangeRec& v);
    // kind: the deleted-items kinds of the configuration package.
    void LogItemDeleted(std::int32_t kind, std::int32_t code);
    void LogProviderChange(const TProviderChangeRec& v);
    void LogManufacturerChange(const TManufacturerChangeRec& v);
    void LogContractorChange(const TContractorChangedRec& v);
    void LogWareOrigins(const TWareOriginsChangeRec& v);
    void LogWarePropChange(const TWarePropDictChangeRec& v);
    void LogNewWareProp(const TNewWarePropRec& v);
    void LogWarePropDeleted(std::int32_t wareCode, std::int32_t propCode);
    void LogNewBundlingItem(const TNewBundlingItemRec& v);
    void LogDeleteBundlingItem(std::int32_t setCode, std::int32_t wareCode);
    void LogDeleteWarePriceChange(std::int64_t docId);
    void LogBeginWarePriceChange(const TBeginWarePriceChangeRec& v);
    void LogWarePriceChange(const TWarePriceChangeRec& v);
    void LogEndWarePriceChange(std::int64_t docId);
    void LogNewBarCode(const TNewBarCodeRec& v);
    void LogBarcodeDeleted(const TBarcodeDeletedRec& v);

    // ---- Cash, accounts, cards ----
    void LogCollection(const TCollectionRec& v);
    // Type 35 instead of 33 when notReturned; purseCode -32768 stores pc.
    // The purse code and the ware lines are filled into v, which then holds
    // the record as stored.
    void LogAccountDebit(TAccountDebitRec& v, const TAccountWares* wares, bool notReturned,
                         std::int64_t eventGroupId);
    void LogAccountCredit(const TAccountCreditRec& v);
    void LogCardFromStopListInserted(const TCardFromStopListInsertedRec& v);
    void LogAccountAddition(const TAccountAdditionRec& v);
    void LogPayment(rtl::Currency sum);
    void LogCardCredit(const TCardCreditRec& v);
    void LogAccountBonusCharge(const TAccountBonusChargeRec& v);
    void LogDiscountCalculated(const TDiscountCalculatedRec& v);
    void LogCardBonusCharge(const TCardBonusChargeRec& v);
    // flags: bit 0 = operationFlag, bit 1 = not final, filled into v;
    // EventGroupID = the operation's own id.
    void LogCardOperation(TCardOperationRec& v, bool operationFlag, bool final, std::int64_t operationId);
    void LogNrBonusCardOperation(const TNrBonusCardOperationRec& v);
    void LogFuelAdvanceOperation(const TFuelAdvanceOperationRec& v);

    // ---- Fiscal register ----
    void LogEcrCorrection(const TEcrCorrectionRec& v);
    // The register's totals and sections (services().ecr); nothing without one.
    void LogEcrRegisters();
    void LogEcrOperation(const TEcrOperationRec& v, std::int64_t eventGroupId);

    // ---- Programs and the computer ----
    void LogReportImage(std::uint8_t reportKind, std::uint8_t imageFormat, const void* image, std::uint32_t size);
    void LogPowerStateChange(std::uint8_t oldState, std::uint8_t newState);
    void LogTimeChange(rtl::TDateTime newTime, rtl::TDateTime oldTime, std::string_view reason);
    void LogTemperatureStateChange(std::uint8_t oldState, std::uint8_t newState);

protected:
    TEventLogServices services_;
};

}  // namespace data
