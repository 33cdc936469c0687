// The workstation's report functions: what the station's report templates
// (the journal reports, the shift report, template files of the station)
// call from their expressions beside the language's own functions: payment
// names, program options, statements on the station and the trade
// databases, properties of tanks, pumps and products, quantities in words.
//
// The library registers its names with the report layer's process-wide
// function registry when the program starts and takes them back when it
// ends. A handler gets its arguments as expression texts and evaluates the
// ones it needs in the caller's context, so an argument may be a literal, a
// variable or a field. A handler with nothing to give returns the empty
// value. Errors of an argument, a conversion or a statement are not caught:
// the report engine reports them as errors of the expression.
//
// The statements a template runs ("SQL", "FBSQL", "LOOKUP") only read: a
// template may arrive from outside, so a text that would write is refused
// with an error of the expression instead of being run (read_only_sql.h).
//
// What the functions read of the program comes through TRudReportServices,
// so that the library keeps no state of its own and tests script every
// source; a service left unset reads as absent.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/report/common_functions.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/variant.h"

namespace db {
class IDeskConnection;
}
namespace report {
class IReportFunctionContext;
}
namespace station {
class IShopStore;
}

namespace station::ev {

// The kind of forecourt-model object a property is read from.
enum class TModelObjectKind { Tank, Pump, Product };

struct TRudReportServices {
    // The station database; null while there is none.
    std::function<db::IDeskConnection*()> stationDb;
    // This workstation's number (0 on the main computer).
    std::function<std::int32_t()> wsid;
    // The shop storage when it exists and is initialised, else null.
    std::function<IShopStore*()> shopStorage;
    // The text value of a ware property in the shop storage; empty when
    // the ware has none.
    std::function<std::string(std::int32_t wareCode, std::int32_t propCode)> warePropValue;
    // The payment name a card terminal declares for a payment code; empty
    // when no terminal declares one.
    std::function<std::string(std::int32_t paymentCode)> cardPaymentName;
    // A named property of a tank (by number), pump (by identifier) or
    // product (by code) of the forecourt model; nullopt when the model has
    // no such object. An unknown property name raises.
    std::function<std::optional<rtl::Variant>(TModelObjectKind kind, std::int32_t id, const std::string& prop)>
        modelProperty;
    // The ware gain amount of the current shift's cash state.
    std::function<rtl::Currency()> wareGain;
};

// The number in Russian words ("две тысячи один"), spelled with the common
// word tables; empty below 1.
std::string QuantityInWords(std::int64_t n);

// The payment name a report prints for a payment type code ("PAYNAME").
std::string ReportPaymentName(std::int32_t code, const TRudReportServices& services);

// The payment name from the coupons and the card terminals of the station
// database ("PAYMENTTYPENAME").
std::string PaymentTypeName(std::int32_t code, db::IDeskConnection* db);

class TRudFrFunctionLibrary {
public:
    explicit TRudFrFunctionLibrary(TRudReportServices services);
    // Takes its names back when they are still registered.
    ~TRudFrFunctionLibrary();
    TRudFrFunctionLibrary(const TRudFrFunctionLibrary&) = delete;
    TRudFrFunctionLibrary& operator=(const TRudFrFunctionLibrary&) = delete;

    // Registers the common report functions and then every function of
    // the library with the report layer.
    void Register();
    void Unregister();
    bool Registered() const { return registered_; }

    // The function names in registration order.
    static std::vector<std::string> FunctionNames();

private:
    TRudReportServices services_;
    report::TCommonFrFunctionLibrary common_;
    bool registered_ = false;
};

}  // namespace station::ev
