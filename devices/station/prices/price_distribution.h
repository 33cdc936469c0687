// How a price change reaches the front devices: the price displays (one
// short-lived updater thread per display and change), the price sign's
// request thread, and the card terminals through the card manager.
//
// A display keeps its driver in a shared pointer that every updater holds
// too: freeing the display while an updater still writes leaves the driver
// alive until that updater ends. Stop waits for running updaters (up to a
// limit) before the list goes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/forecourt_services.h"
#include "devices/station/prices/price_display_driver.h"
#include "platform/rtl/currency.h"

namespace devices {

class TStellaThread;

// How the displays report an error to the operator ("Ошибка" box by
// default).
using ErrorReporter = std::function<void(const std::string& message, const std::string& caption)>;
void DefaultErrorReporter(const std::string& message, const std::string& caption);

class TPriceDisplay {
public:
    // Creates the port and the driver ("ТКЦ2" or "ТКЦ4" in the parameters:
    // TKC-2, else the own modules) and opens it; a port that fails to open
    // is reported and leaves the display without a driver.
    TPriceDisplay(std::int32_t address, std::int32_t portNumber, std::int32_t channel, const std::string& params,
                  const ErrorReporter& report = DefaultErrorReporter);
    // Takes a ready driver (tests and start-up with a port of its own).
    explicit TPriceDisplay(std::shared_ptr<TPriceDisplayDriver> driver);
    ~TPriceDisplay();
    TPriceDisplay(const TPriceDisplay&) = delete;
    TPriceDisplay& operator=(const TPriceDisplay&) = delete;

    bool IsActive() const { return driver_ != nullptr; }
    // Starts an updater with a copy of items 0..highest; returns at once.
    void ShowPrices(const PriceDisplayItems& items, std::int32_t highest);
    // Waits until no updater of this display runs; false after the limit.
    bool WaitUpdaters(std::int32_t timeoutMs);
    TPriceDisplayDriver* Driver() const { return driver_.get(); }

private:
    struct TUpdaters {
        std::mutex lock;
        std::condition_variable idle;
        std::int32_t running = 0;
    };
    std::shared_ptr<TPriceDisplayDriver> driver_;
    std::shared_ptr<TUpdaters> updaters_ = std::make_shared<TUpdaters>();
};

// The display list of the station; fills the forecourt's price display
// seam.
class TPriceDisplays : public pumps::IPriceDisplays {
public:
    void Add(std::unique_ptr<TPriceDisplay> display) { displays_.push_back(std::move(display)); }
    bool Active() override;
    std::int32_t DeliveryNumber(std::int32_t productCode) override
    {
        return deliveryNumber ? deliveryNumber(productCode) : 0;
    }
    // What a product's delivery shows (its minutes left); empty: 0.
    std::function<std::int32_t(std::int32_t productCode)> deliveryNumber;
    // Every display in order; an exception reaches the caller.
    void Send(const std::vector<pumps::TPriceDisplayItem>& items) override;
    // UpdatePriceDisplays: as Send, an exception shown as "Ошибка при
    // передаче информации на дисплей цен: ...".
    void Update(const PriceDisplayItems& items, std::int32_t highest, const ErrorReporter& report);
    // Waits for every updater (limit per display), then frees the displays;
    // false when an updater was still running (it keeps its driver).
    bool Clear(std::int32_t timeoutMs);
    std::size_t Count() const { return displays_.size(); }
    TPriceDisplay& At(std::size_t i) { return *displays_.at(i); }

private:
    std::vector<std::unique_ptr<TPriceDisplay>> displays_;
};

// One product as the price targets need it.
struct TProductPrice {
    std::int32_t code = 0;
    std::string name;
    rtl::Currency price;
};

// An entry of the card terminals' price list (kind 1).
struct TCardPriceEntry {
    std::int32_t kind = 1;
    std::int32_t code = 0;
    std::string name;
    rtl::Currency price;
    bool operator==(const TCardPriceEntry&) const = default;
};

// Code below 0: every product in order; else one entry for that code (an
// empty name and price 0 when no product has it).
std::vector<TCardPriceEntry> BuildProductPriceList(const std::vector<TProductPrice>& products, std::int32_t code);

// The card manager as the front devices use it; the manager itself lives
// with the station's card services.
class ICardPriceManager {
public:
    virtual ~ICardPriceManager() = default;
    virtual void Init() = 0;
    virtual void SetProductPrices(std::int32_t terminal, const std::vector<TCardPriceEntry>& prices) = 0;
    virtual void SetProductPricesAll(const std::vector<TCardPriceEntry>& prices) = 0;
};

void SendPricesToCardTerminal(ICardPriceManager* manager, const std::vector<TProductPrice>& products,
                              std::int32_t terminal);
void SendPricesToCardTerminals(ICardPriceManager* manager, const std::vector<TProductPrice>& products);

// The price sign: kind 0 (forced) or 4 with every product's code and price.
bool IsStellaRunning(const TStellaThread* sign);
void UpdateStellaPrices(TStellaThread* sign, const std::vector<TProductPrice>& products, bool forced);
void RefreshStella(TStellaThread* sign);

// A price change for every front device at once.
struct TPriceTargets {
    TPriceDisplays* displays = nullptr;
    TStellaThread* sign = nullptr;
    ICardPriceManager* cards = nullptr;
    ErrorReporter report = DefaultErrorReporter;
};
void DistributePrices(const TPriceTargets& targets, const std::vector<TProductPrice>& products,
                      const PriceDisplayItems& items);

}  // namespace devices
