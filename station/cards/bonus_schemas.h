// Bonus and discount schemas: the back office's rules, kept in the station
// database, by which loyalty cards earn bonuses and get discounts. For one
// sale (or one ware of a sale) the engine picks the schema that applies,
// finds the schema's formula for the card's purse, runs it in the
// expression language over the sale and card figures and hands back the
// formula's variables; for discount schemas it then turns them into a
// discount kind and value: directly, through a threshold table, or as a
// payment of the sale by the card's bonuses.
//
// The candidate schemas come from a query the caller builds (the requests
// in card_requests.h); its ":dn" (the zero date: no limit) and ":dt" (the
// moment of the sale) are bound as date-time parameters, never spliced in
// as text. Candidates are taken in order of schema id, so the same data
// always picks the same schema whatever order the database returns.
//
// Threads: a request runs in the terminal worker that serves the driver
// (or in the main thread for the pump panel's pre-checks); station
// database queries run there through the adapter; lookups in the shop's
// ware catalogue and the operator's questions go to the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/expr/evaluable_expression.h"
#include "core/expr/var_list.h"
#include "platform/rtl/datetime.h"

namespace data {
class TDbAdapter;
}

namespace station {

class IShopStore;

// The purse code of the ware purse.
inline constexpr std::int32_t kWarePurseCode = 255;
// Codes of mixed schemas among the wares of one request.
inline constexpr std::int32_t kMixedBonusSchemas = -40;
inline constexpr std::int32_t kMixedDiscountSchemas = -41;

// The six card statistics every formula sees.
struct TCardStatistics {
    std::int32_t totalBonuses = 0;
    std::int32_t lastMonthBonuses = 0;
    std::int32_t curMonthBonuses = 0;
    std::uint32_t totalBonusPayments = 0;
    std::uint32_t lastMonthBonusPayments = 0;
    std::uint32_t curMonthBonusPayments = 0;
};

// A schema formula with the sale's figures as input variables and the
// schema constants (discount kinds, payment types) as named constants.
class TFormula : public core::TEvaluableExpression {
public:
    TFormula();
    void SetParams(std::int32_t cardNumber, std::int32_t purseCode, std::int32_t paymentType, double quantity,
                   double price, double cost, const TCardStatistics& statistics);
    void InitInputVars() override;

private:
    std::int32_t cardNumber_ = 0;
    std::int32_t purseCode_ = 0;
    std::int32_t paymentType_ = 0;
    double quantity_ = 0;
    double cost_ = 0;
    double price_ = 0;
    TCardStatistics statistics_;
};

// What a schema's step of IsApplicable found.
struct TApplicability {
    bool applies = false;
    std::int32_t limitKind = -1;  // the matching time limit's LimitType; -1 none
    bool allWares = false;        // the schema names no wares
    bool inCardRange = false;     // the card lies in one of its ranges
};

// The operator's part in a bonus payment (main thread): a yes/no question
// and an amount entry (0 when cancelled).
class IBonusPaymentDialogs {
public:
    virtual ~IBonusPaymentDialogs() = default;
    virtual bool Confirm(const std::string& /*text*/) { return false; }
    virtual double EnterValue(const std::string& /*text*/) { return 0; }
};

// Settings of the bonus payment (RudCfg, as the card manager holds them).
struct TBonusPaymentSettings {
    bool disallowPartialBonusSale = false;
    bool askBonusesPaidAmount = false;
    bool selfServicePayment = false;  // application mode 3
    std::int32_t currencyDecimals = 2;
};

// The schema source: the tables of one kind of schema. One object serves
// one request; the rules of a schema are read once and kept.
class TSchemaDBInformation {
public:
    TSchemaDBInformation(data::TDbAdapter& db, IShopStore* shop);
    virtual ~TSchemaDBInformation() = default;

    std::int32_t purseCode = 0;
    std::int32_t paymentType = 0;
    bool perWare = false;
    std::int32_t currentWare = 0;
    bool bonusPaymentBarred = false;

    // The text of the border formula (border set) or of the formula for the
    // border value.
    virtual std::string GetFormula(std::int32_t schemaId, std::int32_t purse, bool border,
                                   std::int32_t borderValue) = 0;
    virtual void AdjustResult(std::int32_t /*schemaId*/, std::int32_t /*purse*/, core::TVarList& /*vars*/,
                              bool /*freeAmount*/)
    {
    }
    virtual TApplicability IsApplicable(std::int32_t schemaId, std::int32_t cardNumber, rtl::TDateTime moment);
    virtual bool IsBonus() const = 0;
    // The stored payment type when positive, else 0 (every cash kind).
    std::int32_t GetPaymentType() const { return paymentType > 0 ? paymentType : 0; }

    data::TDbAdapter& Db() { return db_; }

protected:
    struct TTables {
        const char* timeLimits;
        const char* cardRanges;
        const char* payTypes;
        const char* wares;
    };
    struct TTimeLimit {
        std::int32_t type = 0;
        std::int32_t weekDay = 0;
        rtl::TDateTime date;
        std::int32_t beginMs = 0;
        std::int32_t endMs = 0;
    };
    struct TWareRule {
        std::int32_t code = 0;
        std::int32_t recordType = 0;
    };
    struct TRules {
        std::vector<TTimeLimit> timeLimits;
        std::vector<std::pair<std::int32_t, std::int32_t>> cardRanges;
        std::vector<std::int32_t> payTypes;
        std::vector<TWareRule> wares;
        std::set<std::int32_t> directWares;  // the codes of the rows naming a ware itself
    };
    virtual TTables Tables() const = 0;
    // The purse step of the bonus schemas; the discount schemas have none.
    virtual bool PursePasses(std::int32_t /*schemaId*/) { return true; }
    // The steps in the order of the kind.
    virtual bool WaresBeforePayTypes() const = 0;
    const TRules& Rules(std::int32_t schemaId);
    bool WarePasses(const TRules& rules, TApplicability& a);

    data::TDbAdapter& db_;
    IShopStore* shop_;

private:
    bool rulesLoaded_ = false;
    std::map<std::int32_t, TRules> rules_;
    std::map<std::int32_t, std::int32_t> wareGroups_;
};

class TBonusSchemaDBInformation final : public TSchemaDBInformation {
public:
    using TSchemaDBInformation::TSchemaDBInformation;
    std::string GetFormula(std::int32_t schemaId, std::int32_t purse, bool border, std::int32_t borderValue) override;
    bool IsBonus() const override { return true; }

protected:
    TTables Tables() const override
    {
        return {"TimeLimitForBonus", "BonusSchemCardRange", "BonusSchPayTypes", "BonusShemaWares"};
    }
    bool PursePasses(std::int32_t schemaId) override;
    bool WaresBeforePayTypes() const override { return false; }

private:
    bool pursesLoaded_ = false;
    std::map<std::int32_t, std::vector<std::int32_t>> purses_;
    std::set<std::int32_t> withDefault_;
};

class TDiscountSchemaDBInformation final : public TSchemaDBInformation {
public:
    TDiscountSchemaDBInformation(data::TDbAdapter& db, IShopStore* shop, IBonusPaymentDialogs* dialogs,
                                 TBonusPaymentSettings settings)
        : TSchemaDBInformation(db, shop), dialogs_(dialogs), settings_(settings)
    {
    }
    std::string GetFormula(std::int32_t schemaId, std::int32_t purse, bool border, std::int32_t borderValue) override;
    void AdjustResult(std::int32_t schemaId, std::int32_t purse, core::TVarList& vars, bool freeAmount) override;
    bool IsBonus() const override { return false; }

    std::int32_t thresholdTableId = -1;
    bool bonusPaymentAccepted = false;
    std::uint32_t bonuses = 0;  // in: the card's balance; out: the bonuses to debit
    double quantity = 0;
    double sum = 0;
    double price = 0;
    double paidMoney = 0;  // out: the money the bonuses pay

protected:
    TTables Tables() const override
    {
        return {"TimeLimitForDiscount", "DiscountSchemCardRange", "DscSchPayTypes", "DiscountSchemaWares"};
    }
    bool WaresBeforePayTypes() const override { return true; }

private:
    void BonusPayment(std::int32_t discountType, double defaultValue, core::TVarList& vars, bool freeAmount);

    IBonusPaymentDialogs* dialogs_;
    TBonusPaymentSettings settings_;
};

// Picks the schema of a request and runs its formulas.
class TSchemaAnalyser {
public:
    TSchemaAnalyser();

    void SetParams(std::int32_t cardNumber, std::int32_t purseCode, rtl::TDateTime moment, bool perWare,
                   std::int32_t paymentType, double quantity, double price, double cost,
                   const TCardStatistics& statistics, bool freeAmount);
    // The candidate query as lines, with the names of its begin-date and
    // schema-id fields.
    void SetQuery(const std::vector<std::string>& lines, std::string dateField, std::string idField);
    const std::string& QueryText() const { return query_; }
    void AddWare(std::int32_t code);
    void ClearWares() { wares_.clear(); }
    const std::vector<std::int32_t>& Wares() const { return wares_; }

    // The schema id that applies, -1 when none; code -40 or -41 when the
    // wares of a per-ware request fall under different schemas.
    std::int32_t FindSchema(TSchemaDBInformation& source, std::int32_t& code);
    // The formula's variables (with the result), or nothing when no schema
    // applies or the formula is empty. Raises rtl::Exception "Ошибка при
    // выполнении выражения …" for a formula that fails.
    std::unique_ptr<core::TVarList> Calculate(TSchemaDBInformation& source, std::int32_t& code);

    std::int32_t GetSchemaId() const { return schemaId_; }
    void SetSchemaId(std::int32_t id) { schemaId_ = id; }
    TFormula& Formula() { return formula_; }

private:
    struct TCandidate {
        std::int32_t schemaId = 0;
        rtl::TDateTime dateBegin;
    };
    std::vector<TCandidate> Candidates(data::TDbAdapter& db);
    std::int32_t FindBestSchema(TSchemaDBInformation& source);
    rtl::Variant Run(const std::string& text);

    TFormula formula_;
    rtl::TDateTime moment_;
    std::int32_t cardNumber_ = -1;
    std::int32_t purseCode_ = 0;
    std::int32_t paymentType_ = 0;
    std::string dateField_;
    std::string idField_;
    std::int32_t border_ = 0;
    std::int32_t schemaId_ = -1;
    std::string query_;
    bool perWare_ = false;
    std::vector<std::int32_t> wares_;
    bool freeAmount_ = false;
    std::optional<std::vector<TCandidate>> candidates_;
};

// Whether the ware group lies inside the ancestor (0 contains every
// group). A parent chain that loops ends with false.
bool IsGroupInside(IShopStore& shop, std::int32_t group, std::int32_t ancestor);

// One group of a receipt's wares under one schema.
struct TWaresGroupedBySchemaID {
    std::int32_t schemaId = 0;
    std::uint8_t flag = 0;  // kept in memory only
    std::vector<std::int32_t> wares;
    double sum = 0;
    std::int32_t bonuses = 0;
};

// The wares of a receipt grouped by schema, with the one-line text form
// "id,bonuses,sumInMinorUnits:ware,ware;id,…" carried in the card
// transaction records.
class TWaresGroupedBySchemaIDGroups {
public:
    explicit TWaresGroupedBySchemaIDGroups(std::int32_t currencyDecimals = 2) : decimals_(currencyDecimals) {}
    void AddWare(std::int32_t wareCode, std::int32_t schemaId, std::uint8_t flag, double quantity, double price);
    std::size_t Count() const { return groups_.size(); }
    TWaresGroupedBySchemaID& GetGroup(std::size_t index) { return groups_.at(index); }
    double Total() const { return total_; }
    std::string SaveToText() const;
    // Reads the text form; a malformed text keeps the groups read so far.
    void LoadFromText(const std::string& text);

private:
    std::int32_t decimals_;
    std::vector<TWaresGroupedBySchemaID> groups_;
    double total_ = 0;
};

// Money rounded to the currency's minor unit, half away from zero.
double RoundMoney(double value, std::int32_t decimals = 2);

}  // namespace station
