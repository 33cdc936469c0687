// Card discount and bonus requests: what discount a card sale gets and how
// many bonus points it earns. The requests fill the schema engine's
// questions (bonus_schemas.h) from a sale, build the candidate queries,
// turn the answers into a discount or a bonus figure, keep each running
// sale's points until the sale is settled and store unsettled points as
// delayed bonus additions. Terminal drivers reach them through the host
// table, the built-in drivers through the maker terminal's host port, the
// pump panel through the quick pre-checks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/abi/host_callbacks_abi.h"
#include "station/cards/bonus_schemas.h"

namespace data {
class TDbAdapter;
}

namespace station {

class IShopStore;

// One ware of a per-ware request.
struct TRequestWare {
    std::int32_t code = 0;
    double quantity = 0;
    double price = 0;
    // Out of a per-ware discount: the discount written into the ware.
    std::uint8_t discountKind = 0;
    double discountValue = 0;
};

// A discount request.
struct TDiscountRequest {
    std::int32_t callerWord = 0;
    std::int32_t cardNumber = 0;
    TCardStatistics statistics;
    std::uint8_t cardCategory = 0;
    std::int32_t purseCode = 0;
    std::int32_t warePurseCode = 0;
    bool warePurse = false;  // the purse list is "255, 0"
    double quantity = 0;
    double sum = 0;
    double price = 0;
    bool freeAmount = false;
    std::uint8_t discountKind = 1;  // in/out
    double discountValue = 0;       // in/out
    std::int32_t schemaId = -1;        // out
    std::int32_t thresholdTableId = -1;  // out
    std::int32_t bonusesToDebit = 0;     // out
    bool perWare = false;
    bool bonusPaymentBarred = false;
    bool bonusPaymentSchemasAllowed = false;
};

// A bonus request (the host record of +68 and +172).
struct TBonusRequest {
    std::int32_t version = 1;
    std::int32_t points = 0;      // out
    std::int32_t schemaId = -1;   // in: -1 to search; out: the schema used
    std::int32_t cardNumber = 0;
    std::uint8_t cardCategory = 0;
    std::int32_t productCode = 0;
    double quantity = 0;
    double sum = 0;
    double price = 0;
    TCardStatistics statistics;
    std::int32_t fuelingPoint = 0;
    bool manual = false;
    bool perWare = false;
    std::intptr_t saleKey = 0;
    double outSum = 0;            // out
    std::string groupsText;       // out
    bool calculateOnly = false;   // version >= 4
};

// What the requests need around them; every field may be left empty.
struct TCardRequestContext {
    data::TDbAdapter* db = nullptr;
    IShopStore* shop = nullptr;
    IBonusPaymentDialogs* dialogs = nullptr;
    TBonusPaymentSettings settings;
    bool enableBonusBeforeOutput = false;
    bool cardTerminalWorkplace = false;  // workplace mode 4
    // A pump of the fuelling point is in state 18. Both asked on the main
    // thread.
    std::function<bool(std::int32_t fuelingPoint)> pumpWaitsForCard;
    // The only tank that holds the product; -1 for none or several.
    std::function<std::int32_t(std::int32_t productCode)> tankOfProduct;
    // The station's option that accrues bonuses on fuel sold to a card
    // holder; absent: off. The fuel sale's bonus pre-check runs only with it.
    std::function<bool()> fuelBonusOption;
    // The clock the schemas' dates and time limits are checked against and
    // delayed additions are stamped with; absent: the wall clock.
    std::function<rtl::TDateTime()> now;
};

// The sales' pending bonus points: what each running sale has earned until
// it is settled or stored as a delayed addition.
class TBonusesIntf {
public:
    struct TEntry {
        std::intptr_t saleKey = 0;
        std::int32_t account = 0;
        std::int32_t change = 0;
        std::int32_t schemaId = -1;
        bool settled = false;
    };
    explicit TBonusesIntf(TCardRequestContext& context) : context_(context) {}

    void Add(std::intptr_t saleKey, std::int32_t account, bool add, std::int32_t schemaId, std::int32_t points);
    std::int32_t IndexOf(std::intptr_t saleKey);
    void Delete(std::int32_t index);
    std::vector<TEntry> Entries();
    // The entry's change as a delayed bonus addition (one row of
    // DelayedBonusAdds, GlobalID -1); the entry is dropped.
    void StoreDelayed(std::intptr_t saleKey);
    // The bonus schemas' answer: the code (0, -40 or -1) and points.
    std::int32_t Calculate(bool checkOnly, const std::vector<TRequestWare>* wares, std::string* groupsText,
                           const TCardStatistics& statistics, bool perWare, double price, double sum,
                           double quantity, std::int32_t purseCode, std::int32_t paymentType,
                           std::uint8_t category, std::int32_t cardNumber, std::int32_t& schemaId,
                           std::int32_t& points);
    // The sale's points once its volume is known; the entry is dropped when
    // they come to 0. The difference is logged.
    std::int32_t Settle(std::intptr_t saleKey, double price, double sum, std::int32_t volumeMl, std::int32_t doseMl,
                        std::int32_t product);

private:
    TCardRequestContext& context_;
    std::mutex lock_;
    std::vector<TEntry> entries_;
};

// The request engine of the workstation: one per card manager.
class TCardRequests {
public:
    TCardRequests();
    TCardRequestContext& Context() { return context_; }
    TBonusesIntf& Bonuses() { return bonuses_; }

    // The discount of a sale. checkOnly: only whether a schema applies.
    // The payment type and wares of the running card operation win over
    // the given ones.
    std::int32_t CalcCardDiscount(bool checkOnly, std::int32_t paymentType, std::vector<TRequestWare>* wares,
                                  TDiscountRequest& request);
    // The bonus request of the host table.
    std::int32_t CalculateBonuses(TBonusRequest& request);

    bool CanEarnBonus(const std::vector<TRequestWare>& wares, std::int32_t paymentType, double price, double sum,
                      double quantity, std::int32_t purseCode);
    bool CanGetDiscount(std::int32_t paymentType, std::int32_t purseCode, std::int32_t warePurseCode, double quantity,
                        double sum, double price);
    // The pump panel's question whether a card sale earns bonuses or gets
    // a discount at all.
    bool CalcBonusAndDiscount(bool bonusOption, std::int32_t paymentType, const std::vector<TRequestWare>& wares,
                              std::int32_t purseCode, double quantity, double sum, double price, bool& discount,
                              bool& bonus);

private:
    TCardRequestContext context_;
    TBonusesIntf bonuses_{context_};
};

// The process-wide engine the host table and the built-in drivers use.
TCardRequests& CardRequests();

// The candidate query of the discount schemas.
std::vector<std::string> DiscountCandidateQuery(const std::string& purseText, bool cashPayment, bool checkOnly,
                                                std::uint8_t category, bool bonusPaymentSchemasAllowed);
std::vector<std::string> BonusCandidateQuery(bool cashPayment, bool checkOnly, std::uint8_t category);

// Registers the requests as the maker terminal's host port and as the
// card manager's bonus settlement (both absent until then).
void InstallCardRequestPorts();

namespace host {
int32_t CalculateFuelDiscountForVimo(NrCardInterface*, NrFuelDiscountRequest* request);
int32_t CalculateBonusesOld(NrCardInterface*, NrBonusCalculation* request);
int32_t CalculateBonusesRec(NrCardInterface*, NrBonusCalculation* request);
}  // namespace host

}  // namespace station
