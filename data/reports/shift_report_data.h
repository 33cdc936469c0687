// The data the shift report prints, made before each report and dropped
// after it: the money of the shift per workstation and for the whole
// station, tank and pump statistics re-sorted by product, sales grouped by
// price and payment type, payment subtypes, own smart-card debits and
// credits, the workstations and the shift's fuel incomings.
//
// Every table is registered with the report under the data-set name the
// template files use (frdsCashMovement, frdsOutputByPrice, ...), so a
// template written for the station reads the same fields whether it is a
// file or a built-in layout. The single-row tables of the station data
// module (its configuration and shift rows) are offered as one source
// "Data" whose fields are "tblRudCfg.<field>" and "tblRelay.<field>", so
// an expression reads "Data.tblRelay.RelayOrder" as template files write it.
//
// The grouping and naming rules are plain functions over rows, so that
// tests drive them with tables of cases; TShiftReportData runs them over the
// station database.
//
// Money rows and their arithmetic (data::TShiftMoney, in 1/10000 units):
//   revenue from fuel = takings - card credit - shop income
//   cash handed over  = start + takings + deposits - collection - to bank
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/events/shift_money.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace db {
class IDeskConnection;
}
namespace report {
class TReportDataSources;
class TReportEngine;
}

namespace station::reports {

// The pseudo-workstation of the station's totals in the money table.
inline constexpr std::int32_t kTotalWsid = 10000;

// A table as a report reads it.
struct TReportTable {
    std::vector<std::string> fields;
    std::vector<std::vector<rtl::Variant>> rows;
    // Boolean fields shown by their own texts, "true text;false text"
    // ("Да;Нет"), as templates print them; a null prints empty.
    std::map<std::string, std::string> booleanTexts = {};

    int Field(const std::string& name) const;  // -1 when absent
    const rtl::Variant& At(std::size_t row, const std::string& name) const;
};

// ---- money ----

struct TCashRowOptions {
    bool shopSupport = false;
    // Cash payments allowed and deposits recorded (table "cashincom").
    bool depositsShown = false;
    std::string currencySign = "р.";
};

struct TCashRow {
    std::string name;
    rtl::Currency sum;
};
// The station's money rows (frdsCashMovement), each rounded to the
// currency unit.
std::vector<TCashRow> StationCashRows(const data::TShiftMoney& money, rtl::Currency shopIncome,
                                      const TCashRowOptions& options);

struct TWsCashRow {
    std::int32_t wsid = 0;
    std::string name;
    std::string summ;  // the amount as text
};
// One workstation's rows of frdsFullCashMovement; a heading row first on a
// station of several workstations.
std::vector<TWsCashRow> WorkstationCashRows(std::int32_t wsid, const data::TShiftMoney& money,
                                            rtl::Currency shopIncome, bool multiWorkstation,
                                            const TCashRowOptions& options);

// A workstation's relay row as the money table reads it.
struct TRelayMoneyRow {
    std::int32_t wsid = 0;
    std::int32_t relayId = 0;
    data::TShiftMoney money;  // finalCash from FinalCashRemainder
    rtl::Currency shopIncome;
};
// Its money for the current shift: a workstation still on an earlier shift
// brings only the cash it left, as its start remainder.
data::TShiftMoney WorkstationShiftMoney(const TRelayMoneyRow& row, std::int32_t currentRelayId);
// The cash handed over by the formula above.
rtl::Currency CashHandedOver(const data::TShiftMoney& money, bool withDeposits);

// ---- sales by price ----

// A row of "output" in the query's order.
struct TOutputSale {
    std::int32_t wsid = 0;
    std::int32_t productCode = 0;
    std::int32_t paymentType = 0;
    std::string additionalPaymentInfo;
    double amount = 0;
    rtl::Currency cost;
    std::uint8_t discountType = 0;
    double discountValue = 0;
    rtl::Currency origPrice;
};
struct TPriceSaleRow {
    std::int32_t wsid = 0;
    std::int32_t productCode = 0;
    std::int32_t paymentType = 0;
    double amount = 0;
    rtl::Currency cost;
    rtl::Currency price;  // discounted, rounded to the currency unit
    std::uint8_t discountType = 0;
    double discountValue = 0;
    std::string additionalPaymentInfo;  // of the row's first sale
};
// Consecutive sales of one workstation, product and payment type at one
// discounted price become one row; technological outputs are left out, and
// with onlyPaidTypes also every payment type of 0 and below.
std::vector<TPriceSaleRow> SalesByPrice(const std::vector<TOutputSale>& sales, bool onlyPaidTypes);

// ---- workstations and return receipts ----

std::string WorkstationDisplayName(std::int32_t wsid);
// With the register type's name when the type is 1..20.
std::string WorkstationDisplayNameWithEcr(std::int32_t wsid, std::int32_t ecrType);
// What a return receipt line was for. wareName is null when the ware is gone.
std::string ReturnItemDisplayName(std::int32_t productCode, const std::string& productName, const std::string& wareCode,
                                  const std::optional<std::string>& wareName);

// ---- payment subtypes ----

struct TSubtypeSale {
    std::int32_t paymentType = 0;
    std::int32_t subtype = 0;
    std::int32_t productCode = 0;
    rtl::Currency amount;
    rtl::Currency discount;
    std::optional<double> quantity;
};
struct TSubtypeCell {
    std::int32_t mainCode = 0;
    rtl::Currency amount, discount;
    std::optional<double> quantity;
};
class TPaymentSubtypes {
public:
    // Sales outside the smart-card payment types or without a subtype are
    // left out unless always (the shop's rows accumulate whatever their
    // payment type once the first one qualified).
    void Add(const TSubtypeSale& sale, bool always = false);
    const std::map<std::pair<std::int32_t, std::int32_t>, TSubtypeCell>& Cells() const { return cells_; }
    // Sorted by code.
    std::vector<std::int32_t> Subtypes() const;
    const TSubtypeCell* Find(std::int32_t subtype, std::int32_t productCode) const;

private:
    std::map<std::pair<std::int32_t, std::int32_t>, TSubtypeCell> cells_;
};

// ---- own smart cards ----

// An account debit (33), a cancelled smart-card return (35) or an account
// credit (34) of the shift's event stream.
struct TCardEvent {
    std::uint8_t type = 33;
    rtl::TDateTime time;
    std::int32_t issuer = 0;
    std::int64_t cardNumber = 0;
    std::optional<std::int32_t> clientCode;  // none: not set in the record
    std::string accountNumber;
    std::int32_t sideNumber = 0;
    std::int32_t productCode = 0;  // the purse content code for a credit
    double litres = 0;
    rtl::Currency price;
    rtl::Currency cost;
};
std::string CardNumberText(std::int32_t issuer, std::int64_t number);
// "Деньги" outside the fuel purses 1..250.
std::string PurseContentName(std::int32_t code, const std::function<std::string(std::int32_t)>& productName);

// ---- cash collections ----

// A collection record (type 39) of the shift.
struct TCollectionEvent {
    std::int32_t wsid = 0;
    rtl::TDateTime moment;
    bool isInternal = false;
    rtl::Currency sum;
};
// "Основное" for workstation 0, else its computer name, else "<n>".
std::string CollectionWorkstationName(std::int32_t wsid, const std::string& computerName);

// ---- the preparation over the station database ----

struct TPumpFacts {
    std::int32_t sideNumber = 0;
    std::string productName;
    double outputByCounter = 0;
    double measurerOutput = 0;
    double overflow = 0;
    rtl::Currency overflowCost;
    double relativeError = 0;
};

// A tank's figures the loading point's layout reads from the tank model.
struct TTankFacts {
    double bookIncomingWeight = 0, bookIncomingVolume = 0;
    double realizationMass = 0;
    double weightedAverageDensity = 0, averageMeasuredTemperature = 0;
    // The final water level's volume; none without a calibration table.
    std::optional<double> finalWaterVolume;
};

// A wholesale order's loaded sums of one product; a sum of no values is
// none.
struct TFwsProductSums {
    std::optional<double> volume, qty;
};

struct TShiftReportInputs {
    std::int32_t wsid = 0;
    bool loadingPoint = false;
    TCashRowOptions cash;
    // The whole station's money and shop income (the station's cash state).
    data::TShiftMoney stationMoney;
    rtl::Currency stationShopIncome;
    // Each workstation's cash takings of the shop in the shift, part of its
    // relay row's takings (none without a shop).
    std::map<std::int32_t, rtl::Currency> workstationShopIncome;
    bool cardDebits = false, cardDebitsByClient = false, cardCredits = false, paymentSubtypes = false;
    std::vector<TCardEvent> cardEvents;
    std::vector<TCollectionEvent> collections;
    std::function<std::string(std::int32_t)> productName;
    std::function<std::string(std::int32_t)> paymentTypeName;
    // The report name of a payment type with its additional information.
    std::function<std::string(std::int32_t, const std::string&)> paymentReportName;
    std::function<std::optional<TPumpFacts>(std::int32_t pumpNo)> pump;
    std::function<std::optional<TTankFacts>(std::int32_t tankNo, double finalWaterLevel)> tank;
    // The rail tank-car type's name; empty when the type is unknown.
    std::function<std::string(std::int32_t typeId)> tankCarTypeName;
    // The shop's subtype sales (none without the shop storage).
    std::vector<TSubtypeSale> shopSubtypeSales;
    std::function<std::optional<std::string>(const std::string& wareCode)> wareName;
    std::function<std::string(std::int32_t subtype)> subtypeName;
};

class TShiftReportData {
public:
    // Fills every table from the station database (its errors pass on).
    void Prepare(db::IDeskConnection& db, const TShiftReportInputs& inputs);
    // Drops the tables.
    void Close();
    bool Prepared() const { return prepared_; }

    // Registers every table (and "Data") with the report's sources.
    void Register(report::TReportDataSources& sources) const;
    // The table of a data-set name ("frdsWSIDS"); null when absent.
    const TReportTable* Table(const std::string& name) const;
    // The subtype report's values for a subtype and product: SptQty,
    // SptAmount, SptDiscountAmount; null when there is no cell.
    rtl::Variant SubtypeValue(const std::string& name, std::int32_t subtype, std::int32_t productCode) const;
    // The same values of a product summed over every subtype (the cross
    // table's total row); null when no subtype has the product (SptQty:
    // when none of its cells has a quantity).
    rtl::Variant SubtypeColumnTotal(const std::string& name, std::int32_t productCode) const;
    // The loading point's cells: CurFwsVolume and CurFwsQty of an order
    // and a product; null when nothing was loaded.
    rtl::Variant FwsValue(const std::string& name, std::int32_t orderId, std::int32_t productCode) const;
    // Whether the shift has sub-report data the choice of sub-reports asks
    // about.
    bool HasCardCredits() const;
    // A table made elsewhere (the shop's), registered with the others.
    void SetTable(const std::string& name, TReportTable table) { tables_[name] = std::move(table); }

private:
    void PrepareMoney(db::IDeskConnection& db, const TShiftReportInputs& in);
    void PrepareStatistics(db::IDeskConnection& db, const TShiftReportInputs& in);
    void PrepareSales(db::IDeskConnection& db, const TShiftReportInputs& in);
    void PrepareWorkstations(db::IDeskConnection& db, const TShiftReportInputs& in);
    void PrepareCards(const TShiftReportInputs& in, db::IDeskConnection& db);
    void PrepareSubtypes(db::IDeskConnection& db, const TShiftReportInputs& in);
    void PrepareRealizationTotals(db::IDeskConnection& db);
    void PrepareListAndDiscounts(db::IDeskConnection& db, const TShiftReportInputs& in);
    void PrepareDepot(db::IDeskConnection& db, const TShiftReportInputs& in);
    void PrepareDepotTanks();
    void PrepareCollections(db::IDeskConnection& db, const TShiftReportInputs& in);
    void AddFirstPumps();

    struct TRealization {
        double amount = 0, cost = 0, mass = 0;
    };
    std::map<std::string, TReportTable> tables_;
    // By (product, payment type): what frdsProdStatWithRlz shows for the
    // payment type of the current frdsRlzTypes row.
    std::map<std::pair<std::int32_t, std::int32_t>, TRealization> realization_;
    TPaymentSubtypes subtypes_;
    std::map<std::pair<std::int32_t, std::int32_t>, TFwsProductSums> fwsSums_;
    bool prepared_ = false;
};

// The value texts the shift layouts print (LTRSTR, KGSTR, CURRTOSTR,
// CURRSTR, MONEYSTR, FORMATFLOAT, QUOTIENT): litres, kilograms and money,
// and a quotient that stays empty when its divisor is 0. Added to one run,
// so a template file of the shift report finds them wherever it is laid out.
void AddShiftReportFunctions(report::TReportEngine& engine);

// The shift's operators as the report names them ("Иванов И.П., Петрова
// М.С."): each non-zero id of the Operators table in order, unknown ones
// left out.
std::string ShiftOperatorNames(db::IDeskConnection& db, const std::vector<std::int32_t>& operatorIds);

// The title block's values from the workstation's relay row: ShiftHeading
// ("Сменный отчет №<order>", "Промежуточный ..." while the shift runs),
// ShiftStart, ShiftEnd, ShiftStartShort, ShiftDate and OperatorName (the
// row's three operators); empty texts without a relay row.
void SetRelayVariables(db::IDeskConnection& db, std::int32_t wsid, report::TReportEngine& engine);

// The program options' values the layouts read (ProdRetEnabled,
// InputsHeading) and the page choice of the layout of that name
// (ShowPage1..ShowPage10, shift_report_layouts.h); hasWareGain: the shift
// took money for wares.
void SetLayoutVariables(report::TReportEngine& engine, const std::string& layout, bool hasWareGain);

}  // namespace station::reports
