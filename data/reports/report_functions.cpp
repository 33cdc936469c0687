/*
 * Backs the functions that report templates call by name with a fixed table of names and handlers.
 * Register wraps the table's entries in callbacks that hold a pointer to the library, so the
 * services reach a handler and the library must outlive its registrations. A handler evaluates its
 * argument texts in the caller's context, gets at the databases through small helpers that give
 * null for a service left unset, and returns a Variant. The two payment name routines can also be
 * called directly; they settle a code by fixed codes first, then coupons, then cards.
 */
#include "data/reports/report_functions.h"

#include <utility>

#include "core/base/runtime/log.h"
#include "core/base/runtime/program_options.h"
#include "data/db/sql_builder.h"
#include "data/events/event_values.h"
#include "data/events/payment_types.h"
#include "data/report/number_words.h"
#include "data/report/read_only_sql.h"
#include "data/report/report_expr.h"
#include "data/shop/shop_store.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station::ev {

namespace {

using rtl::Variant;
using TArgs = std::vector<std::string>;
using TContext = report::IReportFunctionContext;

// Both payment name routines tie a card payment code to a terminal's number through this base:
// 0x50000004 stands for number 3.
constexpr std::int32_t kSmartCardBase = 0x50000001;

// ---- arguments ----

// A missing argument reads as null, like an empty parameter of the
// original's report engine.
Variant Arg(TContext& ctx, const TArgs& args, std::size_t i)
{
    // Blank text is answered here without asking the evaluator, so a handler needs one null test
    // for an omitted and for an empty argument.
    if (i >= args.size() || rtl::text::Trim(args[i]).empty()) return Variant::Null();
    return ctx.Evaluate(args[i]);
}

// Null stands for a result without rows or columns, which callers read as "not found"; rows after
// the first are ignored.
Variant FirstValue(const db::TDeskRows& rows)
{
    if (rows.Rows.empty() || rows.Rows.front().empty()) return Variant::Null();
    return rows.Rows.front().front();
}

// An absent column gives null, just like a stored null, so callers can ask for columns that an
// older table lacks.
Variant Column(const db::TDeskRows& rows, const std::vector<Variant>& row, std::string_view name)
{
    for (std::size_t i = 0; i < rows.Columns.size() && i < row.size(); ++i)
        if (rtl::text::SameText(rows.Columns[i], name)) return row[i];
    return Variant::Null();
}

// Null and empty are settled before the conversion, so a flag column that does not exist counts as
// not set.
bool Flag(const Variant& v) { return !v.IsNull() && !v.IsEmpty() && rtl::VarToBool(v); }

db::IDeskConnection* StationDb(const TRudReportServices& s) { return s.stationDb ? s.stationDb() : nullptr; }

IShopStore* ShopStorage(const TRudReportServices& s) { return s.shopStorage ? s.shopStorage() : nullptr; }

// ---- handlers ----

using THandler = Variant (*)(const TRudReportServices& s, TContext& ctx, const TArgs& args);

Variant Option(bool on) { return Variant(on); }

// The argument is evaluated before the connection is looked at, so an error in its expression
// surfaces even when there is no database.
Variant RunStationSql(const TRudReportServices& s, TContext& ctx, const TArgs& args)
{
    const std::string sql = rtl::text::Trim(rtl::VarToStr(Arg(ctx, args, 0)));
    db::IDeskConnection* db = StationDb(s);
    if (!db || sql.empty()) return {};
    // Only queries run: a template is outside input and never writes.
    report::RequireReadOnlySql(sql);
    return FirstValue(db->Query(sql));
}

// Unlike the station statement, the storage is checked first: without a shop storage on FB the
// argument is not evaluated at all.
Variant RunTradeSql(const TRudReportServices& s, TContext& ctx, const TArgs& args)
{
    IShopStore* shop = ShopStorage(s);
    if (!shop || !shop->UsesFB()) return {};
    const std::string sql = rtl::text::Trim(rtl::VarToStr(Arg(ctx, args, 0)));
    if (sql.empty()) return {};
    report::RequireReadOnlySql(sql);
    return shop->SelectValue(sql);
}

// Builds one select from table, field list and optional condition. LOOKUP of "Coupons", "Name" and
// "ID = 5" runs "select Name from Coupons WHERE ID = 5" and gives the first row's first column.
Variant LookupValue(const TRudReportServices& s, TContext& ctx, const TArgs& args)
{
    const std::string table = rtl::VarToStr(Arg(ctx, args, 0));
    const std::string fields = rtl::VarToStr(Arg(ctx, args, 1));
    const Variant condition = Arg(ctx, args, 2);
    db::IDeskConnection* db = StationDb(s);
    if (!db) return {};
    std::string sql = "select " + fields + " from " + table;
    // A condition counts when it evaluates to text; with null or a number the statement goes out
    // without WHERE and the first row of the whole table answers.
    if (condition.VType() == rtl::varString || condition.VType() == rtl::varOleStr) {
        const std::string where = rtl::VarToStr(condition);
        if (!rtl::text::Trim(where).empty()) sql += " WHERE " + where;
    }
    // The parts are joined as given, so a field list or a condition could
    // smuggle in a second statement: the whole text passes the guard.
    report::RequireReadOnlySql(sql);
    return FirstValue(db->Query(sql));
}

// Counts the other workstations whose shift number equals that of workstation 0. If workstation 0
// has no number, the SQL comparison with null matches nothing and the answer is false.
Variant HasAuxRelays(const TRudReportServices& s, TContext&, const TArgs&)
{
    db::IDeskConnection* db = StationDb(s);
    if (!db) return Variant(false);
    const db::TDeskRows rows = db->Query(
        "select count(*) from Relay where WSID <> 0 and RelayID = (select RelayID from Relay where WSID=0)");
    return Variant(rtl::VarToInt(FirstValue(rows)) > 0);
}

// Shared end of both ware property functions. The third argument is the default and is evaluated
// here once no text was found, so its errors stay hidden while the property has a value.
Variant WareProp(const TRudReportServices& s, TContext& ctx, const TArgs& args, const Variant& ware,
                 const Variant& prop)
{
    std::string text;
    if (!ware.IsNull() && !prop.IsNull() && ShopStorage(s) && s.warePropValue)
        text = s.warePropValue(rtl::VarToInt(ware), rtl::VarToInt(prop));
    if (!text.empty()) return Variant(text);
    return Arg(ctx, args, 2);
}

Variant GetWareProp(const TRudReportServices& s, TContext& ctx, const TArgs& args)
{
    const Variant ware = Arg(ctx, args, 0);
    const Variant prop = Arg(ctx, args, 1);
    return WareProp(s, ctx, args, ware, prop);
}

Variant GetWarePropByName(const TRudReportServices& s, TContext& ctx, const TArgs& args)
{
    const Variant ware = Arg(ctx, args, 0);
    const std::string name = rtl::VarToStr(Arg(ctx, args, 1));
    // An unknown name leaves -1, which is not null, so WareProp still asks the service with it and
    // falls back to the default when no text comes back.
    Variant code(-1);
    if (db::IDeskConnection* db = StationDb(s)) {
        const Variant found = FirstValue(
            db->Query("select code from PropsForWares where name = " + data::SqlStringLiteral(name, false)));
        if (!found.IsNull()) code = found;
    }
    return WareProp(s, ctx, args, ware, code);
}

// A null identifier gives the empty value, while an object the model does not know prints a
// visible marker, such as "<BAD_TANK_NO:7>" for tank 7. An unset service gives the marker too.
Variant ModelProp(const TRudReportServices& s, TContext& ctx, const TArgs& args, TModelObjectKind kind,
                  const char* marker)
{
    const Variant id = Arg(ctx, args, 0);
    if (id.IsNull()) return {};
    const std::int32_t number = rtl::VarToInt(id);
    const std::string prop = rtl::VarToStr(Arg(ctx, args, 1));
    std::optional<Variant> value;
    if (s.modelProperty) value = s.modelProperty(kind, number, prop);
    if (!value) return Variant(std::string(marker) + std::to_string(number) + ">");
    return *value;
}

// The lambdas capture nothing, which lets them convert to the plain THandler pointer; whatever
// state a handler needs must come through its parameters. The order here is the order of
// registration and of FunctionNames.
const struct TEntry {
    const char* name;
    THandler fn;
} kFunctions[] = {
    {"PAYNAME",
     [](const TRudReportServices& s, TContext& ctx, const TArgs& args) {
         return Variant(ReportPaymentName(rtl::VarToInt(Arg(ctx, args, 0)), s));
     }},
    {"PRODRETENABLED", [](const TRudReportServices&, TContext&, const TArgs&) { return Option(core::EnableProductReturn()); }},
    {"INTERNALSHOP", [](const TRudReportServices&, TContext&, const TArgs&) { return Option(core::ShopSupport()); }},
    {"PRINTOVERFLOWREPORT", [](const TRudReportServices&, TContext&, const TArgs&) { return Option(core::PrintOverflowReport()); }},
    {"WAREGROUPSINREPORT", [](const TRudReportServices&, TContext&, const TArgs&) { return Option(core::WareGroupsInReport()); }},
    {"FIRSTLEVELWAREGROUPSSHOWN",
     [](const TRudReportServices&, TContext&, const TArgs&) { return Option(core::FirstLevelWareGroupsShown()); }},
    {"SHOWWARESBYNDSINREPORT",
     [](const TRudReportServices&, TContext&, const TArgs&) { return Option(core::ShowWaresByNDSInReport()); }},
    {"NOWARESTORE", [](const TRudReportServices&, TContext&, const TArgs&) { return Option(core::DontControlWareRemainders()); }},
    {"NOWAREMOVINGREPORT", [](const TRudReportServices&, TContext&, const TArgs&) { return Option(core::NoWareMovingReport()); }},
    {"SQL", RunStationSql},
    {"FBSQL", RunTradeSql},
    {"LOOKUP", LookupValue},
    {"HASAUXRELAYS", HasAuxRelays},
    {"WSID", [](const TRudReportServices& s, TContext&, const TArgs&) { return Variant(s.wsid ? s.wsid() : 0); }},
    {"GETWAREPROP", GetWareProp},
    {"GETWAREPROPBYNAME", GetWarePropByName},
    {"INGREDIENTSINREPORT", [](const TRudReportServices&, TContext&, const TArgs&) { return Option(core::IngredientsInReport()); }},
    {"TANKPROP",
     [](const TRudReportServices& s, TContext& ctx, const TArgs& args) {
         return ModelProp(s, ctx, args, TModelObjectKind::Tank, "<BAD_TANK_NO:");
     }},
    {"PUMPPROP",
     [](const TRudReportServices& s, TContext& ctx, const TArgs& args) {
         return ModelProp(s, ctx, args, TModelObjectKind::Pump, "<BAD_PUMP_ID:");
     }},
    {"PRODPROP",
     [](const TRudReportServices& s, TContext& ctx, const TArgs& args) {
         return ModelProp(s, ctx, args, TModelObjectKind::Product, "<BAD_PROD_CODE:");
     }},
    {"HASWAREGAIN",
     [](const TRudReportServices& s, TContext&, const TArgs&) {
         // The test is for a non-zero amount, not a positive one; an unset service reads as no
         // gain.
         return Variant(s.wareGain && data::CurrToUnits(s.wareGain()) != 0);
     }},
    {"QTYSTR",
     [](const TRudReportServices&, TContext& ctx, const TArgs& args) {
         return Variant(QuantityInWords(rtl::VarToInt64(Arg(ctx, args, 0))));
     }},
    {"DISCOUNTNAME",
     [](const TRudReportServices&, TContext& ctx, const TArgs& args) {
         const auto type = static_cast<std::uint8_t>(rtl::VarToInt(Arg(ctx, args, 0)));
         const Variant value = Arg(ctx, args, 1);
         return Variant(data::DiscountDisplayString(type, value.IsNull() ? 0.0 : rtl::VarToDouble(value)));
     }},
    {"SQLNUMLITERAL",
     [](const TRudReportServices&, TContext& ctx, const TArgs& args) {
         return Variant(data::SqlNumLiteral(rtl::VarToDouble(Arg(ctx, args, 0))));
     }},
    {"PAYMENTTYPENAME",
     [](const TRudReportServices& s, TContext& ctx, const TArgs& args) {
         return Variant(PaymentTypeName(rtl::VarToInt(Arg(ctx, args, 0)), StationDb(s)));
     }},
    {"ODS",
     [](const TRudReportServices&, TContext& ctx, const TArgs& args) {
         // Linux has no debugger output channel: the debug level of the log
         // takes the text.
         core::Log(core::kLogLevelFullLog, "ODS", rtl::VarToStr(Arg(ctx, args, 0)));
         return Variant();
     }},
    {"GETACCCODE",
     [](const TRudReportServices&, TContext& ctx, const TArgs& args) {
         const std::int32_t code = rtl::VarToInt(Arg(ctx, args, 0));
         // The mask clears the top four bits, so 0x10000005 would leave 5; codes of other payment
         // kinds give the empty value.
         return data::IsListPaymentType(code) ? Variant(code & 0x0FFFFFFF) : Variant();
     }},
    {"ISZERODISCOUNT",
     [](const TRudReportServices&, TContext& ctx, const TArgs& args) {
         const auto type = static_cast<std::uint8_t>(rtl::VarToInt(Arg(ctx, args, 0)));
         const Variant value = Arg(ctx, args, 1);
         return Variant(data::IsZeroDiscount(type, value.IsNull() ? 0.0 : rtl::VarToDouble(value)));
     }},
};

}  // namespace

std::string QuantityInWords(std::int64_t n)
{
    if (n < 1) return {};
    return rtl::text::Trim(report::IntSpelling(true, n));
}

// The order of the tests carries the rules: fixed codes go before the coupon range, and numbered
// smart card codes before the general card test, which would otherwise print them without a name
// or number.
std::string ReportPaymentName(std::int32_t code, const TRudReportServices& services)
{
    switch (code) {
    case data::kCashPayment: return "Наличные";
    case data::kCashWithDiscountPayment: return "Нал со скидкой";
    case data::kLnrPayment: return "ЛНР";
    case data::kOverflowPayment:
    case data::kOverflowPaymentAlt: return "ПЕРЕЛИВ";
    default: break;
    }
    // Codes from 1 to 65535 are coupon identifiers. Without a database, a row or a name, coupon 12
    // prints as "Талон 12".
    if (code >= 1 && code <= 65535) {
        std::string name;
        if (db::IDeskConnection* db = StationDb(services))
            name = rtl::VarToStr(FirstValue(db->Query("select Name from Coupons where ID = ?", {Variant(code)})));
        return name.empty() ? "Талон " + std::to_string(code) : name;
    }
    if (data::IsListPaymentType(code)) return "По ведомости";
    if (data::IsSmartCardPaymentType(code)) {
        if (code == data::kPetrolPlusPayment) return "Petrol+";
        std::string name = services.cardPaymentName ? services.cardPaymentName(code) : std::string();
        if (!name.empty()) return name;
        // No terminal declared a name, so the distance from the base is printed: 0x50000003 gives
        // "По карте (2)".
        return "По карте (" + std::to_string(code - kSmartCardBase) + ")";
    }
    if (data::IsCardPaymentType(code)) return "По карте";
    return "???";
}

// Looks a code up in the coupons without a range test and then in the card terminals; the texts at
// the end serve codes found in neither, and calls without a database.
std::string PaymentTypeName(std::int32_t code, db::IDeskConnection* db)
{
    if (code == data::kLnrPayment) return "ЛНР";
    if (code == data::kCashWithDiscountPayment) return "Нал со скидкой";
    if (db) {
        const std::string coupon =
            rtl::VarToStr(FirstValue(db->Query("select Name from coupons where ID = ?", {Variant(code)})));
        if (!coupon.empty()) return coupon;
        // All columns: a station database of an older structure lacks the
        // discount cash-card columns, which then read as unsupported.
        const db::TDeskRows terms = db->Query("select * from CardTerms");
        for (const auto& row : terms.Rows) {
            if (rtl::VarToStr(Column(terms, row, "TermName")).empty()) continue;
            const char* idColumn = nullptr;
            const char* nameColumn = nullptr;
            // The first supported kind in this order decides which identifier column the row is
            // compared by; its other kinds are not tried.
            if (Flag(Column(terms, row, "CashCardSupport"))) {
                idColumn = "CashCardPaymentId";
                nameColumn = "CashCardPaymentName";
            } else if (Flag(Column(terms, row, "FuelCardSupport"))) {
                idColumn = "FuelPaymentID";
                nameColumn = "FuelPaymentName";
            } else if (Flag(Column(terms, row, "CashCardDscSupport"))) {
                idColumn = "CashCardDscPaymentId";
                nameColumn = "CashCardDscPaymentName";
            } else {
                continue;
            }
            const Variant id = Column(terms, row, idColumn);
            if (id.IsNull()) continue;
            // The sum is made in 64 bits so that a large stored identifier cannot overflow before
            // the comparison. An identifier of 3 matches code 0x50000004.
            if (static_cast<std::int64_t>(kSmartCardBase) + rtl::VarToInt64(id) == code)
                return rtl::VarToStr(Column(terms, row, nameColumn));
        }
    }
    // Below the card base the code itself is shown, since nothing else identifies it; from the
    // base up a general cashless text is enough.
    if (code < kSmartCardBase) return "Неизвестный платеж (" + std::to_string(code) + ")";
    return "Безналичный платеж";
}

TRudFrFunctionLibrary::TRudFrFunctionLibrary(TRudReportServices services) : services_(std::move(services)) {}

// The registered callbacks hold this object's address, so they have to leave the registry before
// its services are destroyed.
TRudFrFunctionLibrary::~TRudFrFunctionLibrary()
{
    if (registered_) Unregister();
}

void TRudFrFunctionLibrary::Register()
{
    // The common functions first, so that a name of the station's own wins.
    common_.Register();
    for (const TEntry& e : kFunctions) {
        // The callback copies the handler pointer but reads services_ through this; that is why
        // the class forbids copying.
        const THandler fn = e.fn;
        report::RegisterReportFunction(e.name, [this, fn](TContext& ctx, const TArgs& args) {
            return fn(services_, ctx, args);
        });
    }
    registered_ = true;
}

void TRudFrFunctionLibrary::Unregister()
{
    for (const TEntry& e : kFunctions) report::UnregisterReportFunction(e.name);
    common_.Unregister();
    registered_ = false;
}

std::vector<std::string> TRudFrFunctionLibrary::FunctionNames()
{
    std::vector<std::string> names;
    for (const TEntry& e : kFunctions) names.emplace_back(e.name);
    return names;
}

}  // namespace station::ev
