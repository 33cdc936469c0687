// Bonus and discount schemas (see bonus_schemas.h).
#include "station/cards/bonus_schemas.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "data/db/db_adapter.h"
#include "data/shop/shop_store.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"
#include "data/db/bound_query.h"
#include "station/cards/host_callbacks_p.h"

namespace station {

namespace {

std::string Trim(const std::string& s)
{
    // A string of nothing but blanks returns empty here, so the search from the end below is sure
    // to find a character.
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Leaves the cursor on the first row, ready for the field helpers. A missing record set and an
// empty one both give false, so callers need no null check of their own. A caller that goes on to
// loop over the rows must rewind first.
bool FirstRow(const std::unique_ptr<data::TArrayRecordSet>& rows)
{
    if (!rows) return false;
    rows->Rewind();
    return rows->FetchNext();
}

rtl::Variant Field(data::TArrayRecordSet& rows, const char* name) { return rows.GetFieldValue(rtl::Variant(name)); }

bool IsNullField(data::TArrayRecordSet& rows, const char* name) { return rows.GetFieldIsNull(rtl::Variant(name)); }

std::string TextField(data::TArrayRecordSet& rows, const char* name)
{
    return IsNullField(rows, name) ? std::string() : rtl::VarToStr(Field(rows, name));
}

// The fallback replaces a null, not a stored zero, which lets callers tell "no value" from 0 by
// passing -1.
std::int32_t IntField(data::TArrayRecordSet& rows, const char* name, std::int32_t otherwise = 0)
{
    return IsNullField(rows, name) ? otherwise : rtl::VarToInt(Field(rows, name));
}

// The fraction of the day becomes whole milliseconds, so noon, .5, gives 43200000. Rounding rather
// than truncating keeps a time that the double holds a hair too low from losing a millisecond,
// which would matter at the edges of a time limit.
std::int32_t MsOfDay(rtl::TDateTime t)
{
    const double fraction = t.Value() - std::floor(t.Value());
    return static_cast<std::int32_t>(std::llround(fraction * 86400000.0));
}

std::int32_t WholeDay(rtl::TDateTime t) { return static_cast<std::int32_t>(std::floor(t.Value())); }

// Monday 0 ... Sunday 6.
std::int32_t IsoWeekDay0(rtl::TDateTime t) { return (rtl::DayOfWeek(t) + 5) % 7; }

// The queries below are put together as text, and the values joined into them pass through here as
// integers.
std::string S(std::int32_t v) { return std::to_string(v); }

// A ware-catalogue value read in the main thread; 0 for null or no row.
std::int32_t SelectInt(IShopStore& shop, const std::string& sql)
{
    // Set before the hand-over, so the answer is also 0 if the main thread does not run the query.
    std::int32_t value = 0;
    host::InMainThread([&] {
        const rtl::Variant v = shop.SelectValue(sql);
        value = v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v);
    });
    return value;
}

}  // namespace

double RoundMoney(double value, std::int32_t decimals)
{
    // Halves round away from zero. The 1e-9 makes up for binary fractions that fall just short of
    // a half: 1.005 * 100 is held as slightly under 100.5 and would otherwise give 1.00 instead of
    // 1.01. Negative values are mirrored, so -1.005 gives -1.01.
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    return (scaled < 0 ? -std::floor(-scaled + 0.5 + 1e-9) : std::floor(scaled + 0.5 + 1e-9)) / scale;
}

// ---- TFormula ----

TFormula::TFormula()
{
    // Names a formula may use in place of numbers. The dt values 0 to 5 are the discount kinds
    // that DiscountedSum and HasEffect switch on, so a change to one needs the same change there.
    // The values are listed in 64 bits but stored in 32, so a new one must fit an int32.
    const std::pair<const char*, std::int64_t> constants[] = {
        {"dtRelative", 0},
        {"dtFixed", 1},
        {"dtFixedPrice", 2},
        {"dtRelativeOnSum", 3},
        {"dtFixedOnSum", 4},
        {"dtMaxPrice", 5},
        {"UnspecifiedPaymentType", -2147483647},
        {"CashPaymentDomain", -3},
        {"DscCashPaymentType", -3},
        {"LnrPaymentType", -2},
        {"OverflowPaymentType", -1},
        {"CashPaymentType", 0},
        {"CashPaymentDomainEnd", 1},
        {"CouponPaymentDomain", 1},
        {"CouponPaymentDomainEnd", 65536},
        {"CouponPaymentDomainMask", 65535},
        {"MeasurerDomain", 65536},
        {"MeasurerPaymentType", 65536},
        {"CashlessOverflowPaymentType", 65537},
        {"BundlingPaymentType", 65538},
        {"MeasurerDomainEnd", 131072},
        {"MeasurerDomainMask", 65535},
        {"ListPaymentDomain", 536870912},
        {"ListPaymentDomainEnd", 1073741824},
        {"ListPaymentDomainMask", 268435455},
        {"ExternalCardPaymentDomain", 1342177281},
        {"ExternalCardPaymentDomainEnd", 2147483647},
        {"WARE_PURSE_CODE", kWarePurseCode},
    };
    for (const auto& [name, value] : constants) GetConsts().Put(name, rtl::Variant(static_cast<std::int32_t>(value)));
}

void TFormula::SetParams(std::int32_t cardNumber, std::int32_t purseCode, std::int32_t paymentType, double quantity,
                         double price, double cost, const TCardStatistics& statistics)
{
    cardNumber_ = cardNumber;
    purseCode_ = purseCode;
    paymentType_ = paymentType;
    quantity_ = quantity;
    price_ = price;
    cost_ = cost;
    statistics_ = statistics;
}

void TFormula::InitInputVars()
{
    // Takes the values last given to SetParams, which therefore has to run first. The list is
    // emptied so that nothing from an earlier run reaches the next formula.
    core::TVarList& in = GetInputVars();
    in.Clear();
    in.Put("QTY", rtl::Variant(quantity_));
    in.Put("COST", rtl::Variant(cost_));
    // Purse 0 stands for a sale without a purse and reaches the formula as the ware purse.
    // PursePasses and the bonus GetFormula map it the same way.
    in.Put("PURSE_CODE", rtl::Variant(purseCode_ == 0 ? kWarePurseCode : purseCode_));
    in.Put("CARD_NUMBER", rtl::Variant(cardNumber_));
    in.Put("TOTAL_BONUSES", rtl::Variant(statistics_.totalBonuses));
    in.Put("CUR_MONTH_BONUSES", rtl::Variant(statistics_.curMonthBonuses));
    in.Put("LAST_MONTH_BONUSES", rtl::Variant(statistics_.lastMonthBonuses));
    in.Put("TOTAL_BONUS_PAYMENTS", rtl::Variant(static_cast<std::int64_t>(statistics_.totalBonusPayments)));
    in.Put("CUR_MONTH_BONUS_PAYMENTS", rtl::Variant(static_cast<std::int64_t>(statistics_.curMonthBonusPayments)));
    in.Put("LAST_MONTH_BONUS_PAYMENTS", rtl::Variant(static_cast<std::int64_t>(statistics_.lastMonthBonusPayments)));
    in.Put("PRICE", rtl::Variant(price_));
    in.Put("PAYMENT_TYPE", rtl::Variant(paymentType_));
}

// ---- the schema sources ----

TSchemaDBInformation::TSchemaDBInformation(data::TDbAdapter& db, IShopStore* shop) : db_(db), shop_(shop) {}

// The rule tables are read whole once per request (a few rows a schema):
// one query a table instead of four a candidate.
const TSchemaDBInformation::TRules& TSchemaDBInformation::Rules(std::int32_t schemaId)
{
    // The tables are read for all schemas together and sorted into rules_ by SchemaId, so later
    // candidates cost no query. Rows changed in the database after that are not seen by this
    // object.
    if (!rulesLoaded_) {
        const TTables t = Tables();
        // Rows in the order they were stored: the first matching time limit wins.
        if (auto rows = db_.OpenRecordSet(std::string("select SchemaId, LimitType, WkDay, LimitDate, TimeBeg, TimeEnd from ") +
                                          t.timeLimits)) {
            rows->Rewind();
            while (rows->FetchNext()) {
                TTimeLimit l;
                // A null type or weekday becomes -1, which equals neither a limit type that
                // IsApplicable tests nor a weekday. The row then matches no moment, but it still
                // counts as a time limit, so the schema needs another row to match.
                l.type = IntField(*rows, "LimitType", -1);
                l.weekDay = IntField(*rows, "WkDay", -1);
                if (!IsNullField(*rows, "LimitDate")) l.date = rows->GetDateTimeFieldValue(rtl::Variant("LimitDate"));
                if (!IsNullField(*rows, "TimeBeg"))
                    l.beginMs = MsOfDay(rows->GetDateTimeFieldValue(rtl::Variant("TimeBeg")));
                if (!IsNullField(*rows, "TimeEnd"))
                    l.endMs = MsOfDay(rows->GetDateTimeFieldValue(rtl::Variant("TimeEnd")));
                rules_[IntField(*rows, "SchemaId")].timeLimits.push_back(l);
            }
        }
        if (auto rows =
                db_.OpenRecordSet(std::string("select SchemaId, firstCardNumber, lastCardNumber from ") + t.cardRanges)) {
            rows->Rewind();
            while (rows->FetchNext())
                rules_[IntField(*rows, "SchemaId")].cardRanges.emplace_back(IntField(*rows, "firstCardNumber"),
                                                                            IntField(*rows, "lastCardNumber"));
        }
        if (auto rows = db_.OpenRecordSet(std::string("select SchemaId, PaymentType from ") + t.payTypes)) {
            rows->Rewind();
            while (rows->FetchNext()) rules_[IntField(*rows, "SchemaId")].payTypes.push_back(IntField(*rows, "PaymentType"));
        }
        if (auto rows = db_.OpenRecordSet(std::string("select SchemaId, WareCode, RecordType from ") + t.wares)) {
            rows->Rewind();
            while (rows->FetchNext()) {
                TRules& r = rules_[IntField(*rows, "SchemaId")];
                r.wares.push_back({IntField(*rows, "WareCode"), IntField(*rows, "RecordType")});
                // Wares named directly are also kept as a set, so WarePasses can accept one
                // without looking up its group.
                if (r.wares.back().recordType == 0) r.directWares.insert(r.wares.back().code);
            }
        }
        rulesLoaded_ = true;
    }
    // A schema with no rows in these tables gets an empty entry here, and each empty rule list
    // counts as no restriction.
    return rules_[schemaId];
}

bool TSchemaDBInformation::WarePasses(const TRules& rules, TApplicability& a)
{
    // A schema without ware rows takes every ware. The flag is kept because FindBestSchema lets a
    // schema with ware rows replace one that has none.
    if (rules.wares.empty()) {
        a.allWares = true;
        return true;
    }
    std::int32_t group = 0;
    bool groupRead = false;
    // The group is looked up when a group row first needs it, and wareGroups_ keeps it for the
    // schemas tried afterwards. Without a shop store the group is 0.
    auto groupOfWare = [&] {
        if (!groupRead) {
            auto it = wareGroups_.find(currentWare);
            if (it == wareGroups_.end()) {
                const std::int32_t g =
                    shop_ ? SelectInt(*shop_, "select GroupCode from Wares where Code = " + S(currentWare)) : 0;
                it = wareGroups_.emplace(currentWare, g).first;
            }
            group = it->second;
            groupRead = true;
        }
        return group;
    };
    // A ware named itself passes whatever the order of the rows; the group
    // rows are asked after it.
    if (rules.directWares.count(currentWare)) return true;
    for (const TWareRule& w : rules.wares) {
        if (w.recordType == 0) continue;
        if (w.code == groupOfWare()) return true;
        // Type 2 also accepts wares in any group below the named one. The other group rows ask for
        // an exact match, which is tested first because it needs no walk up the tree.
        if (w.recordType == 2 && shop_ && IsGroupInside(*shop_, groupOfWare(), w.code)) return true;
    }
    return false;
}

TApplicability TSchemaDBInformation::IsApplicable(std::int32_t schemaId, std::int32_t cardNumber,
                                                  rtl::TDateTime moment)
{
    // Each failed test returns with applies not set, so the flag is raised just once, at the very
    // end. The other fields tell FindBestSchema how specific the match was and mean something only
    // when applies is set.
    TApplicability a;
    const TRules& rules = Rules(schemaId);
    // 1. time limits
    if (!rules.timeLimits.empty()) {
        const std::int32_t ms = MsOfDay(moment);
        const std::int32_t weekDay = IsoWeekDay0(moment);
        const std::int32_t day0 = WholeDay(moment);
        bool matched = false;
        for (const TTimeLimit& l : rules.timeLimits) {
            bool day = (l.type == 0 && l.weekDay == weekDay) || (l.type == 1 && WholeDay(l.date) == day0);
            // Equal begin and end times, as when both are the same default, stand for the whole
            // day. Otherwise both ends are included: with 08:00 to 10:00, a sale at exactly
            // 10:00:00.000 still matches.
            if (day && l.beginMs != l.endMs) day = ms >= l.beginMs && ms <= l.endMs;
            if (day) {
                // The kind of the matching row, 0 for a weekday and 1 for a date, later weighs in
                // the choice between schemas, where a date outranks a weekday.
                a.limitKind = l.type;
                matched = true;
                break;
            }
        }
        if (!matched) return a;
    }
    // 2. card ranges
    if (cardNumber != -1 && !rules.cardRanges.empty()) {
        bool in = false;
        for (const auto& [first, last] : rules.cardRanges)
            if (first <= cardNumber && cardNumber <= last) in = true;
        if (!in) return a;
        // Set when a known card lies within one of the schema's ranges. Card number -1 skips the
        // range test, so a schema with ranges can apply to it without this mark.
        a.inCardRange = true;
    }
    auto payTypes = [&] {
        if (rules.payTypes.empty()) return true;
        return std::find(rules.payTypes.begin(), rules.payTypes.end(), GetPaymentType()) != rules.payTypes.end();
    };
    // The source decides the order. The first branch does not ask PursePasses, the second asks it
    // between the payment type and the ware. The ware test comes last there because it may need
    // shop queries, while the other two work on loaded lists.
    if (WaresBeforePayTypes()) {
        if (perWare && !WarePasses(rules, a)) return a;
        if (!payTypes()) return a;
    } else {
        if (!payTypes()) return a;
        if (!PursePasses(schemaId)) return a;
        if (perWare && !WarePasses(rules, a)) return a;
    }
    a.applies = true;
    return a;
}

bool TBonusSchemaDBInformation::PursePasses(std::int32_t schemaId)
{
    // Both tables are read once. Just the ids of schemas with a non-blank default formula are
    // kept; the formula text itself is fetched later by GetFormula.
    if (!pursesLoaded_) {
        if (auto rows = db_.OpenRecordSet("select SchemaId, PurseCode from PurseBonusAddFormula")) {
            rows->Rewind();
            while (rows->FetchNext())
                purses_[IntField(*rows, "SchemaId")].push_back(IsNullField(*rows, "PurseCode") ? -1
                                                                                               : IntField(*rows, "PurseCode"));
        }
        if (auto rows = db_.OpenRecordSet("select SchemaId, DefaultFormula from BonusAddSchema")) {
            rows->Rewind();
            while (rows->FetchNext())
                if (!Trim(TextField(*rows, "DefaultFormula")).empty()) withDefault_.insert(IntField(*rows, "SchemaId"));
        }
        pursesLoaded_ = true;
    }
    const std::int32_t purse = perWare ? kWarePurseCode : (purseCode == 0 ? kWarePurseCode : purseCode);
    auto found = purses_.find(schemaId);
    // A schema without purse rows passes on the strength of its default formula alone. Once it has
    // purse rows, one of them must fit, and a default formula does not help.
    if (found == purses_.end()) return withDefault_.count(schemaId) != 0;
    // A null purse reads as -1: any purse.
    return std::any_of(found->second.begin(), found->second.end(), [&](std::int32_t p) { return p == -1 || p == purse; });
}

std::string TBonusSchemaDBInformation::GetFormula(std::int32_t schemaId, std::int32_t purse, bool border,
                                                  std::int32_t)
{
    // There is no border formula here, so Calculate leaves its border at 0 and goes straight to
    // the main formula.
    if (border) return {};
    const std::int32_t p = purse == 0 ? kWarePurseCode : purse;
    auto formula = [&](const std::string& condition) {
        auto rows =
            db_.OpenRecordSet("select formula from PurseBonusAddFormula where SchemaId = " + S(schemaId) + condition);
        return FirstRow(rows) ? TextField(*rows, "formula") : std::string();
    };
    // Goes from the most specific formula to the most general: the row for this purse, the row for
    // any purse, then the schema's default. A blank text counts as missing at each step, so an
    // empty purse row does not hide the default.
    std::string text = formula(" and PurseCode = " + S(p));
    if (Trim(text).empty()) text = formula(" and (PurseCode is null or PurseCode = -1)");
    if (Trim(text).empty()) {
        auto rows = db_.OpenRecordSet("select DefaultFormula from BonusAddSchema where SchemaId = " + S(schemaId));
        text = FirstRow(rows) ? TextField(*rows, "DefaultFormula") : std::string();
    }
    return text;
}

std::string TDiscountSchemaDBInformation::GetFormula(std::int32_t schemaId, std::int32_t purse, bool border,
                                                     std::int32_t borderValue)
{
    auto schema = db_.OpenRecordSet("select BorderFormula, BonusToBorderFormula from CalcDiscountSchema "
                                    "where SchemaId = " +
                                    S(schemaId));
    const bool haveSchema = FirstRow(schema);
    // Returns before thresholdTableId is touched. That field is set by the call for the main
    // formula, and AdjustResult reads it, so the main formula has to be fetched before
    // AdjustResult runs.
    if (border) return haveSchema ? TextField(*schema, "BorderFormula") : std::string();
    auto rowsFor = [&](const std::string& condition) {
        return db_.OpenRecordSet("select formula, Border, TableId from CalcDiscountTable where SchemaId = " +
                                 S(schemaId) + condition + " order by Border");
    };
    auto rows = rowsFor(" and PurseCode = " + S(purse));
    // The ware purse may also be stored as 0. Rows with a null purse serve any purse and are asked
    // last, when nothing more specific exists.
    if (!FirstRow(rows) && purse == kWarePurseCode) rows = rowsFor(" and PurseCode = 0");
    if (!FirstRow(rows)) rows = rowsFor(" and PurseCode is null");
    std::string text;
    thresholdTableId = -1;
    if (rows) {
        // FirstRow has already stepped onto the first row, so without this rewind the lowest
        // border would be skipped.
        rows->Rewind();
        while (rows->FetchNext()) {
            // The last row whose border does not exceed the value wins, which depends on the
            // query's order by Border. With borders 0, 100 and 500 and a value of 250, the loop
            // takes 0, then 100, and stops at 500.
            if (IntField(*rows, "Border") > borderValue) break;
            text = TextField(*rows, "formula");
            thresholdTableId = IntField(*rows, "TableId", -1);
        }
    }
    // A threshold row may have its own table but no formula; the schema's shared formula then
    // supplies the measure that AdjustResult looks up in that table.
    if (Trim(text).empty() && thresholdTableId > 0 && haveSchema) text = TextField(*schema, "BonusToBorderFormula");
    return text;
}

namespace {

bool VarSet(const core::TVarList& vars, const char* name) { return vars.Includes(name); }

double ResultOf(const core::TVarList& vars)
{
    // A formula that yields no value counts as 0, so the callers can calculate with it directly.
    rtl::Variant v;
    vars.GetResult(v);
    return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToDouble(v);
}

// The sum of a sale of quantity litres at price after a discount.
double DiscountedSum(double quantity, double price, double sum, std::int32_t kind, double value)
{
    // Kinds 0, 3 and 4 start from the sum, while 1, 2 and 5 work it out anew from the quantity.
    // For 10 litres at 50, sum 500: kind 0 with 5 gives 475, kind 1 with 2 gives 480, kind 2 with
    // 48 gives 480, kind 4 with 20 gives 480, and kind 5 with 55 stays at 500 because the lower
    // price counts.
    switch (kind) {
        case 0: return sum * (100 - value) / 100;
        case 1: return (price - value) * quantity;
        case 2: return value * quantity;
        case 3: return sum * (100 - value) / 100;
        case 4: return sum - value;
        case 5: return std::min(price, value) * quantity;
        default: return sum;
    }
}

bool HasEffect(std::int32_t kind, double value, double price)
{
    // For kinds 2 and 5 the value is itself a price, so zero or the current price changes nothing.
    // For the others the value is an amount or a percentage, and any non-zero one counts, negative
    // ones too.
    switch (kind) {
        case 2:
        case 5: return value > 0 && std::abs(value - price) > 1e-9;
        default: return std::abs(value) > 1e-9;
    }
}

}  // namespace

void TDiscountSchemaDBInformation::AdjustResult(std::int32_t schemaId, std::int32_t, core::TVarList& vars,
                                                bool freeAmount)
{
    auto schema = db_.OpenRecordSet("select IsBonusDiscount, DynamicDiscountCalc, DiscountType from "
                                    "CalcDiscountSchema where SchemaId = " +
                                    S(schemaId));
    // Turns the formula's result into DISCOUNT_VALUE and DISCOUNT_TYPE in one of three ways: a
    // payment with bonuses, the result itself as the discount, or the result as a measure to look
    // up in a table of borders. A schema that cannot be read leaves the variables as the formula
    // left them.
    if (!FirstRow(schema)) return;
    const bool bonusPayment = !IsNullField(*schema, "IsBonusDiscount") && rtl::VarToBool(Field(*schema, "IsBonusDiscount"));
    const bool dynamic =
        !IsNullField(*schema, "DynamicDiscountCalc") && rtl::VarToBool(Field(*schema, "DynamicDiscountCalc"));
    const std::int32_t discountType = IntField(*schema, "DiscountType", 0);
    double defaultValue = 0;
    if (thresholdTableId > 0) {
        auto t = db_.OpenRecordSet("select DefaultDiscountValue from CalcDiscountTable where TableId = " +
                                   S(thresholdTableId));
        if (FirstRow(t) && !IsNullField(*t, "DefaultDiscountValue"))
            defaultValue = rtl::VarToDouble(Field(*t, "DefaultDiscountValue"));
    }
    if (bonusPayment) {
        BonusPayment(discountType, defaultValue, vars, freeAmount);
        return;
    }
    if (dynamic) {
        // What the formula assigned itself takes precedence; its result and the schema's type just
        // fill the gaps.
        if (!VarSet(vars, "DISCOUNT_VALUE")) vars.Put("DISCOUNT_VALUE", rtl::Variant(ResultOf(vars)));
        if (!VarSet(vars, "DISCOUNT_TYPE")) vars.Put("DISCOUNT_TYPE", rtl::Variant(discountType));
        return;
    }
    const double measure = ResultOf(vars);
    // The default goes in first and holds when the measure lies below the lowest border or there
    // is no table to search.
    vars.Put("DISCOUNT_VALUE", rtl::Variant(defaultValue));
    vars.Put("DISCOUNT_TYPE", rtl::Variant(discountType));
    if (thresholdTableId == -1) return;
    auto rows = db_.OpenRecordSet("select Border, Discount from BorderValueForDiscount where TableId = " +
                                  S(thresholdTableId) + " order by Border");
    if (!rows) return;
    rows->Rewind();
    while (rows->FetchNext()) {
        // As with the formula rows, the highest border reached decides. With borders 0, 100 and
        // 200 giving 1, 2 and 3, a measure of 150 ends with 2.
        if (IntField(*rows, "Border") > measure) break;
        vars.Put("DISCOUNT_VALUE", rtl::Variant(rtl::VarToDouble(Field(*rows, "Discount"))));
    }
}

void TDiscountSchemaDBInformation::BonusPayment(std::int32_t discountType, double defaultValue, core::TVarList& vars,
                                                bool freeAmount)
{
    const std::int32_t dec = settings_.currencyDecimals;
    auto round = [dec](double v) { return RoundMoney(v, dec); };
    const double unit = std::pow(10.0, -dec);
    // The field bonuses comes in as the card's balance and is overwritten further down with the
    // number to debit, or 0 on refusal. This copy keeps the balance for the calculation.
    const double balance = bonuses;
    // With neither quantity nor sum there is no sale to settle yet. The method then skips the
    // dialogs and reports the most that could be paid, as the discount value in step 13.
    const bool noAmount = std::abs(quantity) < 1e-9 && std::abs(sum) < 1e-9;
    const bool disallowPartial = settings_.disallowPartialBonusSale || settings_.selfServicePayment;
    const bool askAmount = settings_.askBonusesPaidAmount && !settings_.selfServicePayment;
    // The bonuses must then cover the whole payable sum or none of it. Self-service payment always
    // counts as disallowing a partial one.
    const bool wholeOnly = disallowPartial && !freeAmount && !noAmount;
    // 2. the bonuses per money unit
    if (!VarSet(vars, "BONUS_COEF")) {
        // The formula's result says what the balance is worth: money when working per ware,
        // otherwise a quantity that is multiplied by the price. A balance of 1000 with a result of
        // 10 at price 50 is worth 500, so the coefficient is 2 bonuses per money unit. The tests
        // for zero avoid a division by zero and leave 0, which step 6 refuses.
        const double result = ResultOf(vars);
        double coef = 0;
        if (result != 0 && balance != 0) {
            const double money = perWare ? round(result) : round(result * price);
            coef = money != 0 ? balance / money : 0;
        }
        vars.Put("BONUS_COEF", rtl::Variant(coef));
    }
    const double coef = vars.GetFloat("BONUS_COEF");
    // 3. the proposed discount
    const bool valueSet = VarSet(vars, "DISCOUNT_VALUE");
    // These defaults have no effect according to HasEffect, so without a proposed discount the sum
    // in step 8 stays as it is.
    std::int32_t proposedKind = 1;
    double proposedValue = 0;
    if (valueSet) {
        proposedValue = vars.GetFloat("DISCOUNT_VALUE");
        proposedKind = VarSet(vars, "DISCOUNT_TYPE") ? vars.GetInt("DISCOUNT_TYPE") : discountType;
    }
    // 4.
    if (noAmount && coef == 0) return;
    // 5.
    if (!VarSet(vars, "DEF_DISCOUNT_VALUE")) vars.Put("DEF_DISCOUNT_VALUE", rtl::Variant(defaultValue));
    // Step 14 falls back on these two when the payment is refused, so they must be filled before
    // the dialogs. Values the formula set are kept.
    if (!VarSet(vars, "DEF_DISCOUNT_TYPE")) vars.Put("DEF_DISCOUNT_TYPE", rtl::Variant(discountType));
    // 6.
    if (coef <= 0 || bonusPaymentBarred) {
        // The same refusal as in step 14, reached early: nothing is debited, and the ordinary
        // discount is filled in unless the formula gave one.
        bonusPaymentAccepted = false;
        bonuses = 0;
        if (!valueSet) {
            vars.Put("DISCOUNT_TYPE", rtl::Variant(discountType));
            vars.Put("DISCOUNT_VALUE", rtl::Variant(defaultValue));
        }
        return;
    }
    // 7.
    bonusPaymentAccepted = true;
    // Bonuses are debited in whole numbers, rounded down; the small addend keeps a product such as
    // 29.9999999999 from losing one. moneyFor goes back from those whole bonuses to money, so it
    // can come out below its argument: at 0.3 bonuses per unit, 5.00 takes 1 bonus, which is worth
    // 3.33.
    auto bonusesFor = [&](double m) { return std::floor(round(m) * coef + 0.0000001); };
    auto moneyFor = [&](double m) { return std::max(0.0, round(bonusesFor(m) / coef)); };
    // Rounding to money can push the limit past the balance, and the loop below steps it back by
    // the smallest money unit. With a balance of 200, a coefficient of 300 and two decimals, 0.67
    // would need 201 bonuses, so the limit becomes 0.66.
    double max = round(balance / coef);
    while (max > 0 && bonusesFor(max) > balance) max = round(max - unit);
    if (max < 0) max = 0;
    // 8. the sum the sale comes to with the proposed discount
    double s1 = round(quantity * price);
    // Both sides are rounded, so they are either equal but for floating-point noise or at least
    // one unit apart. In the second case the given sum takes precedence over quantity times price.
    if (std::abs(s1 - round(sum)) >= unit / 2) s1 = round(sum);
    if (HasEffect(proposedKind, proposedValue, price))
        s1 = round(DiscountedSum(quantity, price, s1, proposedKind, proposedValue));
    // 9.
    double payable = s1;
    // MIN_PAYMENT is the part that must be paid in money: of 500 with a minimum of 100, at most
    // 400 can go to bonuses. It is not applied to a free amount or to self-service payment.
    if (!noAmount && VarSet(vars, "MIN_PAYMENT") && !freeAmount && !settings_.selfServicePayment)
        payable = std::max(0.0, s1 - round(vars.GetFloat("MIN_PAYMENT")));
    // 10.
    std::optional<double> cap;
    // A fixed maximum is used before a percentage, and it also holds for self-service payment and
    // free amounts, where the percentage is ignored. A percentage of 30 on a sum of 500 caps the
    // payment at 150; 100 or more sets no cap.
    if (VarSet(vars, "MAX_BONUS_PAYMENT"))
        cap = round(vars.GetFloat("MAX_BONUS_PAYMENT"));
    else if (!settings_.selfServicePayment && !freeAmount && VarSet(vars, "MAX_BONUS_PAYMENT_PCT") &&
             vars.GetFloat("MAX_BONUS_PAYMENT_PCT") < 100)
        cap = round(vars.GetFloat("MAX_BONUS_PAYMENT_PCT") / 100 * s1);
    // Both figures are cut, since payable is what a whole payment must reach and max is what the
    // balance allows. Cutting max alone would make the whole-payment test in step 11 fail whenever
    // the cap applied.
    if (cap) {
        payable = std::min(payable, *cap);
        max = std::min(max, *cap);
    }
    // 11.
    if (!noAmount && !freeAmount) max = std::min(max, payable);
    // If the balance covers 250 of a payable 400, a whole payment is impossible. Zero skips the
    // offer, and step 14 then refuses.
    if (wholeOnly && std::abs(max - payable) > 1e-9) max = 0;
    // 12. the offer
    bool debited = false;
    // Records an accepted payment: the whole bonuses to take and the money they are worth. The
    // flag separates acceptance from refusal in step 13.
    auto debit = [&](double m) {
        paidMoney = moneyFor(m);
        bonuses = static_cast<std::uint32_t>(bonusesFor(m));
        debited = true;
    };
    if (max > 0 && !noAmount) {
        // A plain IBonusPaymentDialogs object stands in when none was supplied, so the calls below
        // need no null check.
        IBonusPaymentDialogs none;
        IBonusPaymentDialogs& ui = dialogs_ ? *dialogs_ : none;
        auto ask = [&](const std::string& text) {
            // Starts as a refusal, so no bonuses are debited if the question never gets to be
            // asked in the main thread.
            bool yes = false;
            host::InMainThread([&] { yes = ui.Confirm(text); });
            return yes;
        };
        if (settings_.selfServicePayment) {
            // Self-service shows no dialog. It pays just for type -2, the value TFormula names
            // LnrPaymentType, and only if the whole payable sum is covered.
            if (paymentType == -2 && payable <= max) debit(payable);
        } else if (wholeOnly) {
            if (ask("Оплатить сумму " + rtl::Format("%.2f", {payable}) + " р. бонусами?")) debit(payable);
        } else if (askAmount || freeAmount) {
            // The question is repeated while the entry exceeds the limit. Zero or less ends the
            // loop and counts as declining, so execution goes on to step 14.
            double entry = 0;
            do {
                host::InMainThread([&] {
                    entry = ui.EnterValue("Введите сумму оплаты бонусами, макс " +
                                          rtl::Format("%.2f", {moneyFor(max)}));
                });
            } while (entry > max + 1e-9);
            if (entry > 0) debit(entry);
        } else if (ask("Оплатить сумму " + rtl::Format("%.2f", {max}) + " бонусами?")) {
            debit(max);
        }
    }
    // 13.
    if (noAmount || debited) {
        // Kind 4 takes a fixed amount off the sum. If the whole payable sum was chosen, the
        // discount is that sum and not the worth of the whole bonuses, so no remainder is left
        // over: at 0.3 bonuses per unit, 10.01 takes 3 bonuses worth 10.00, yet the discount is
        // 10.01.
        vars.Put("DISCOUNT_TYPE", rtl::Variant(4));
        if (noAmount)
            vars.Put("DISCOUNT_VALUE", rtl::Variant(max));
        else
            vars.Put("DISCOUNT_VALUE",
                     rtl::Variant(!freeAmount && std::abs(moneyFor(payable) - paidMoney) < 1e-9 ? payable : paidMoney));
        return;
    }
    // 14.
    bonusPaymentAccepted = false;
    // Nobody accepted, or nothing could be offered. The debit is cleared, because the field still
    // holds the balance, and the ordinary discount takes over unless the formula proposed its own.
    bonuses = 0;
    if (!valueSet) {
        vars.Put("DISCOUNT_TYPE", rtl::Variant(vars.GetInt("DEF_DISCOUNT_TYPE")));
        vars.Put("DISCOUNT_VALUE", rtl::Variant(vars.GetFloat("DEF_DISCOUNT_VALUE")));
    }
}

// ---- the analyser ----

TSchemaAnalyser::TSchemaAnalyser() = default;

void TSchemaAnalyser::SetParams(std::int32_t cardNumber, std::int32_t purseCode, rtl::TDateTime moment, bool perWare,
                                std::int32_t paymentType, double quantity, double price, double cost,
                                const TCardStatistics& statistics, bool freeAmount)
{
    // Has to run before the search and the calculation, which read these fields. The formula gets
    // its own copy of the sale's figures, while moment and perWare steer just the choice of
    // schema.
    cardNumber_ = cardNumber;
    purseCode_ = purseCode;
    moment_ = moment;
    perWare_ = perWare;
    paymentType_ = paymentType;
    freeAmount_ = freeAmount;
    formula_.SetParams(cardNumber, purseCode, paymentType, quantity, price, cost, statistics);
}

void TSchemaAnalyser::SetQuery(const std::vector<std::string>& lines, std::string dateField, std::string idField)
{
    query_.clear();
    // The line break keeps the last word of one line apart from the first of the next.
    for (const std::string& l : lines) query_ += l + "\n";
    dateField_ = std::move(dateField);
    idField_ = std::move(idField);
    // Candidates keeps its rows until this reset, so a new query has to pass through here to take
    // effect.
    candidates_.reset();
}

void TSchemaAnalyser::AddWare(std::int32_t code)
{
    // Duplicates would only repeat the same search. The order of adding matters, because
    // FindSchema returns the schema of the first ware.
    if (std::find(wares_.begin(), wares_.end(), code) == wares_.end()) wares_.push_back(code);
}

std::vector<TSchemaAnalyser::TCandidate> TSchemaAnalyser::Candidates(data::TDbAdapter& db)
{
    // The rows are read once and reused, as FindSchema asks for them again for every ware. The
    // moment bound below is the one in force at that first read.
    if (candidates_) return *candidates_;
    std::vector<TCandidate> rows;
    // The adapter's parameter queries belong to the main thread.
    const bool ran = host::InMainThread([&] {
        TBoundQuery q(db, query_);
        q.BindMoment("dn", rtl::TDateTime());
        q.BindMoment("dt", moment_);
        db::TDataSet& ds = q.Open();
        for (; !ds.Eof(); ds.Next()) {
            TCandidate c;
            c.schemaId = ds.FieldByName(idField_).AsInteger();
            const db::TField& begin = ds.FieldByName(dateField_);
            // A schema without a begin date gets the default date, so the comparison in
            // FindBestSchema needs no separate null case.
            c.dateBegin = begin.IsNull() ? rtl::TDateTime() : begin.AsDateTime();
            rows.push_back(c);
        }
    });
    // If the main thread did not run the query, the call is abandoned before anything is stored,
    // so an empty list is not taken for "no schemas" next time.
    if (!ran) throw rtl::EAbort();
    // A stable order of our own: the same data always chooses alike.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TCandidate& a, const TCandidate& b) { return a.schemaId < b.schemaId; });
    candidates_ = rows;
    return rows;
}

std::int32_t TSchemaAnalyser::FindBestSchema(TSchemaDBInformation& source)
{
    std::int32_t choice = -1;
    TCandidate chosen;
    TApplicability chosenA;
    std::set<std::int32_t> seen;
    for (const TCandidate& c : Candidates(source.Db())) {
        if (!seen.insert(c.schemaId).second) continue;  // a schema joined once per purse row
        const TApplicability a = source.IsApplicable(c.schemaId, cardNumber_, moment_);
        if (!a.applies) continue;
        if (choice == -1) {
            choice = c.schemaId;
            chosen = c;
            chosenA = a;
            continue;
        }
        // A schema that matched through a card range gives way only to another that did.
        if (chosenA.inCardRange && !a.inCardRange) continue;
        // One of the three grounds is enough: it begins no earlier, its time limit is at least as
        // specific, or it names wares where the chosen one takes all. Equal limit kinds suffice,
        // and the candidates come by rising id, so of schemas 3 and 7 with the same kind, 7 takes
        // over.
        const bool replace = !(c.dateBegin < chosen.dateBegin) || a.limitKind >= chosenA.limitKind ||
                             (chosenA.allWares && !a.allWares);
        if (replace) {
            choice = c.schemaId;
            chosen = c;
            chosenA = a;
        }
    }
    return choice;
}

std::int32_t TSchemaAnalyser::FindSchema(TSchemaDBInformation& source, std::int32_t& code)
{
    code = 0;
    // IsApplicable and PursePasses read these fields of the source, so they have to be set before
    // the search, as does currentWare for each ware below.
    source.paymentType = paymentType_;
    source.purseCode = purseCode_;
    if (!perWare_) {
        source.perWare = false;
        return FindBestSchema(source);
    }
    source.perWare = true;
    if (wares_.empty()) return -1;
    std::int32_t first = -1;
    for (std::size_t i = 0; i < wares_.size(); ++i) {
        source.currentWare = wares_[i];
        const std::int32_t id = FindBestSchema(source);
        if (i == 0) {
            first = id;
        } else if (id != first) {
            // Wares that lead to schemas 5, 5 and 8 give 5 as the result, with this code telling
            // the caller that they do not agree. A ware with no schema, -1, among others that have
            // one counts as a disagreement too.
            code = source.IsBonus() ? kMixedBonusSchemas : kMixedDiscountSchemas;
            break;
        }
    }
    return first;
}

rtl::Variant TSchemaAnalyser::Run(const std::string& text)
{
    try {
        formula_.SetExpression(text);
        formula_.Prepare();
        // Input variables are cleared and filled again for each run, since Calculate may run two
        // formulas on the same object.
        formula_.ClearInputVars();
        formula_.InitInputVars();
        return formula_.ExecForValue();
    } catch (const std::exception& e) {
        // The failing expression is added to the message so that the schema's text can be found;
        // the cause follows it.
        throw rtl::Exception("Ошибка при выполнении выражения " + Trim(text) + ": " + e.what());
    }
}

std::unique_ptr<core::TVarList> TSchemaAnalyser::Calculate(TSchemaDBInformation& source, std::int32_t& code)
{
    code = 0;
    // A schema that is already set is used as it stands, and a found one stays for later calls. In
    // both cases no search runs, and code remains 0.
    if (schemaId_ == -1) schemaId_ = FindSchema(source, code);
    if (schemaId_ <= 0) return nullptr;
    border_ = 0;
    // The border formula comes first because its result selects the row of the main formula. The
    // fraction is cut off, so 249.9 looks up border 249.
    const std::string borderText = source.GetFormula(schemaId_, purseCode_, true, 0);
    if (!Trim(borderText).empty()) {
        const rtl::Variant v = Run(borderText);
        border_ = v.IsNull() || v.IsEmpty() ? 0 : static_cast<std::int32_t>(rtl::VarToDouble(v));
    }
    const std::string text = source.GetFormula(schemaId_, purseCode_, false, border_);
    if (Trim(text).empty()) return nullptr;
    const rtl::Variant result = Run(text);
    // Taken after the main formula, so AdjustResult sees the variables that formula assigned. An
    // empty list stands in if there are none, because AdjustResult needs a list to write to.
    std::unique_ptr<core::TVarList> vars = formula_.ExtractVars();
    if (!vars) vars = std::make_unique<core::TVarList>();
    vars->SetResult(result);
    source.AdjustResult(schemaId_, purseCode_, *vars, freeAmount_);
    return vars;
}

// ---- ware groups ----

bool IsGroupInside(IShopStore& shop, std::int32_t group, std::int32_t ancestor)
{
    // Ancestor 0 contains every group, and a group contains itself; both are answered without a
    // query.
    if (ancestor == 0 || ancestor == group) return true;
    std::set<std::int32_t> visited;
    std::int32_t current = group;
    // Climbs one parent per query: for 7 under 3 under 1, asking for 1 reads 3, then 1, and
    // answers true. A group without a row reads as parent 0 and ends the climb. The set stops it
    // when the data lead back to a group already seen.
    while (visited.insert(current).second) {
        const std::int32_t parent =
            SelectInt(shop, "select ParentGroupCode from WareGroups where GroupCode = " + S(current));
        if (parent == ancestor) return true;
        if (parent <= 0) return false;
        current = parent;
    }
    return false;  // the chain loops
}

void TWaresGroupedBySchemaIDGroups::AddWare(std::int32_t wareCode, std::int32_t schemaId, std::uint8_t flag,
                                            double quantity, double price)
{
    // Groups keep the order in which their schemas first appeared, which is the order SaveToText
    // writes. The flag is taken from a schema's first ware; a different flag on a later ware has
    // no effect.
    auto it = std::find_if(groups_.begin(), groups_.end(),
                           [&](const TWaresGroupedBySchemaID& g) { return g.schemaId == schemaId; });
    if (it == groups_.end()) {
        groups_.push_back({schemaId, flag, {}, 0, 0});
        it = groups_.end() - 1;
    }
    it->wares.push_back(wareCode);
    it->sum += quantity * price;
    total_ += quantity * price;
}

std::string TWaresGroupedBySchemaIDGroups::SaveToText() const
{
    std::string text;
    const double scale = std::pow(10.0, decimals_);
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        const TWaresGroupedBySchemaID& g = groups_[i];
        if (i) text += ";";
        // Minor units in 64 bits; a sum beyond them is written as the largest.
        const double units = std::round(g.sum * scale);
        // The upper bound is 2^63, which itself no longer fits in 64 bits, hence >= rather than >.
        // Casting a double outside the range would be undefined behaviour.
        const std::int64_t minor = units >= 9.2233720368547758e18    ? INT64_MAX
                                   : units <= -9.2233720368547758e18 ? -INT64_MAX
                                                                     : static_cast<std::int64_t>(units);
        // With two decimals, schema 5 with flag 1, a sum of 120.50 and wares 101 and 102 gives
        // "5,1,12050:101,102"; a semicolon separates it from the next group.
        text += std::to_string(g.schemaId) + "," + std::to_string(g.bonuses) + "," + std::to_string(minor) + ":";
        for (std::size_t k = 0; k < g.wares.size(); ++k) text += (k ? "," : "") + std::to_string(g.wares[k]);
    }
    return text;
}

void TWaresGroupedBySchemaIDGroups::LoadFromText(const std::string& source)
{
    if (Trim(source).empty()) return;
    // Numbers are taken when a separator follows, so the added comma is what stores the last ware.
    // Groups are appended to those already held, so a caller that wants just the text's groups
    // needs an empty object.
    const std::string text = source + ",";
    const double scale = std::pow(10.0, decimals_);
    enum { SchemaId, Bonuses, Sum, Wares } state = SchemaId;
    std::string digits;
    auto number = [&](std::int64_t& out) {
        // The largest 64-bit value has 19 digits, so longer input is turned away at once, and the
        // catch covers 19-digit numbers that are still too large. An empty string must not reach
        // stoll, which would throw an exception that is not caught here.
        if (digits.empty() || digits.size() > 19) return false;
        try {
            out = std::stoll(digits);
        } catch (const std::out_of_range&) {
            return false;
        }
        digits.clear();
        return true;
    };
    TWaresGroupedBySchemaID* g = nullptr;
    for (char c : text) {
        std::int64_t v = 0;
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (c == ',') {
            if (state == SchemaId) {
                // A malformed number or a separator out of place ends the reading here and in the
                // branches below. Groups read up to that point stay, including one that is half
                // filled.
                if (!number(v) || v > INT32_MAX) return;
                groups_.push_back({static_cast<std::int32_t>(v), 0, {}, 0, 0});
                // Adding a group can move the vector's elements, so the pointer is taken afresh
                // after each one and must not be kept beyond the next.
                g = &groups_.back();
                state = Bonuses;
            } else if (state == Bonuses) {
                if (!number(v) || v > INT32_MAX) return;
                g->bonuses = static_cast<std::int32_t>(v);
                state = Sum;
            } else if (state == Wares) {
                if (!number(v) || v > INT32_MAX) return;
                g->wares.push_back(static_cast<std::int32_t>(v));
            } else {
                return;
            }
        } else if (c == ':') {
            if (state != Sum || !number(v)) return;
            g->sum = static_cast<double>(v) / scale;
            // The total grows as soon as a sum is read, as it does in AddWare, so it stays in step
            // with the groups.
            total_ += g->sum;
            state = Wares;
        } else if (c == ';') {
            if (state != Wares || !number(v) || v > INT32_MAX) return;
            g->wares.push_back(static_cast<std::int32_t>(v));
            // The semicolon closes the last ware of its group, and the next number is a schema id
            // again.
            state = SchemaId;
        }
    }
}

}  // namespace station
