// Price displays with their updater threads, the card terminals' price
// list and the price sign's requests.
#include "devices/station/prices/price_distribution.h"

#include <chrono>
#include <thread>

#include "core/base/runtime/message_dialogs.h"
#include "core/channels/com_port.h"
#include "devices/serial/port_address.h"
#include "devices/station/prices/stella.h"

namespace devices {

void DefaultErrorReporter(const std::string& message, const std::string& caption)
{
    core::ShowError(message, caption);
}

TPriceDisplay::TPriceDisplay(std::int32_t address, std::int32_t portNumber, std::int32_t channel,
                             const std::string& params, const ErrorReporter& report)
{
    // The driver stays in a local until Open returns, so a throw from port creation, construction
    // or Open leaves driver_ null. The display then exists but is inactive: IsActive is false and
    // ShowPrices does nothing.
    try {
        auto port = serial::CreateChannelPort(portNumber, channel, false);
        std::shared_ptr<TPriceDisplayDriver> driver;
        // The mark may stand anywhere in the parameters and must match exactly, case included.
        // Parameters without either mark, an empty string among them, select the own modules.
        if (params.find("ТКЦ2") != std::string::npos || params.find("ТКЦ4") != std::string::npos)
            driver = std::make_shared<TTKC2PriceDisplayDriver>(address, std::move(port), params);
        else
            driver = std::make_shared<TNrPriceDisplayDriver>(address, std::move(port), params);
        driver->Open(portNumber);
        driver_ = std::move(driver);
    } catch (const std::exception& e) {
        // An empty report function is allowed, and the failure then shows only through IsActive.
        if (report) report(std::string("Не удалось открыть ком-порт дисплея цен: ") + e.what(), "Ошибка");
    }
}

TPriceDisplay::TPriceDisplay(std::shared_ptr<TPriceDisplayDriver> driver) : driver_(std::move(driver)) {}

TPriceDisplay::~TPriceDisplay()
{
    // A running updater holds the driver; the last holder closes it.
    driver_.reset();
}

void TPriceDisplay::ShowPrices(const PriceDisplayItems& items, std::int32_t highest)
{
    if (!driver_) return;
    // The count is highest + 1, held between 0 and the vector's size: with 4 items, highest 9
    // copies 4, highest 1 copies 2 and highest -1 copies none. The driver still gets highest as
    // passed, so the copy may be shorter than highest suggests.
    const auto count = std::min<std::size_t>(items.size(), static_cast<std::size_t>(std::max(highest + 1, 0)));
    PriceDisplayItems copy(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(count));
    {
        // Counted before the thread starts, so a WaitUpdaters called right after this method
        // already sees the updater.
        std::lock_guard<std::mutex> guard(updaters_->lock);
        ++updaters_->running;
    }
    // The thread is detached and may outlive the display, so it captures the two shared pointers
    // and its own copy of the items, never this. The lambda is mutable because it resets its
    // driver pointer itself.
    std::thread([driver = driver_, updaters = updaters_, copy = std::move(copy), highest]() mutable {
        // An exception that left the thread function would end the whole program.
        try {
            driver->ShowPrices(copy, highest);
        } catch (...) {
            // The updater has no one to tell; the driver logged the line.
        }
        // Let go of the driver before telling the display it is idle: the
        // last holder closes the port, and a display opened on the same
        // port after the wait must find it free.
        driver.reset();
        std::lock_guard<std::mutex> guard(updaters->lock);
        if (--updaters->running == 0) updaters->idle.notify_all();
    }).detach();
}

bool TPriceDisplay::WaitUpdaters(std::int32_t timeoutMs)
{
    std::unique_lock<std::mutex> guard(updaters_->lock);
    // The predicate makes this return at once when nothing runs and ignores spurious wakeups. At
    // the limit its last value is the result.
    return updaters_->idle.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                    [this] { return updaters_->running == 0; });
}

bool TPriceDisplays::Active()
{
    for (const auto& d : displays_)
        if (d->IsActive()) return true;
    return false;
}

void TPriceDisplays::Send(const std::vector<pumps::TPriceDisplayItem>& items)
{
    if (!Active()) return;
    // One active display is enough to get here; those without a driver are passed over by their
    // own ShowPrices. An empty list gives highest -1, and the updaters still start.
    for (const auto& d : displays_) d->ShowPrices(items, static_cast<std::int32_t>(items.size()) - 1);
}

void TPriceDisplays::Update(const PriceDisplayItems& items, std::int32_t highest, const ErrorReporter& report)
{
    if (!Active()) return;
    // Only errors in starting the updaters arrive here, such as a thread that can't be created.
    // Errors on the line stay inside the updater threads.
    try {
        for (const auto& d : displays_) d->ShowPrices(items, highest);
    } catch (const std::exception& e) {
        if (report) report(std::string("Ошибка при передаче информации на дисплей цен: ") + e.what(), "Ошибка");
    }
}

bool TPriceDisplays::Clear(std::int32_t timeoutMs)
{
    bool allIdle = true;
    // The loop goes on after a timeout so that each display gets its wait. The limits add up:
    // three busy displays at 2000 ms can hold the caller for 6 seconds.
    for (const auto& d : displays_)
        if (!d->WaitUpdaters(timeoutMs)) allIdle = false;
    displays_.clear();
    return allIdle;
}

std::vector<TCardPriceEntry> BuildProductPriceList(const std::vector<TProductPrice>& products, std::int32_t code)
{
    std::vector<TCardPriceEntry> list;
    if (code < 0) {
        for (const TProductPrice& p : products) list.push_back({1, p.code, p.name, p.price});
        return list;
    }
    // The entry is filled in before the search, so a code without a product still yields one
    // entry, with that code, no name and price 0. Where a code occurs twice, the first product
    // wins.
    TCardPriceEntry entry{1, code, "", rtl::Currency{}};
    for (const TProductPrice& p : products)
        if (p.code == code) {
            entry.name = p.name;
            entry.price = p.price;
            break;
        }
    list.push_back(entry);
    return list;
}

void SendPricesToCardTerminal(ICardPriceManager* manager, const std::vector<TProductPrice>& products,
                              std::int32_t terminal)
{
    // With no products the manager isn't called at all, rather than being handed an empty list.
    if (!manager || products.empty()) return;
    manager->SetProductPrices(terminal, BuildProductPriceList(products, -1));
}

void SendPricesToCardTerminals(ICardPriceManager* manager, const std::vector<TProductPrice>& products)
{
    if (!manager || products.empty()) return;
    manager->SetProductPricesAll(BuildProductPriceList(products, -1));
}

bool IsStellaRunning(const TStellaThread* sign)
{
    return sign != nullptr;
}

void UpdateStellaPrices(TStellaThread* sign, const std::vector<TProductPrice>& products, bool forced)
{
    if (!sign) return;
    auto request = std::make_unique<TStellaRequest>();
    request->kind = forced ? 0 : 4;
    // codes and prices run in parallel: the same index in both belongs to one product, so they
    // must be filled together.
    for (const TProductPrice& p : products) {
        request->codes.push_back(p.code);
        request->prices.push_back(p.price);
    }
    sign->PostRequest(std::move(request));
}

void RefreshStella(TStellaThread* sign)
{
    if (!sign) return;
    auto request = std::make_unique<TStellaRequest>();
    request->kind = 1;
    sign->PostRequest(std::move(request));
}

void DistributePrices(const TPriceTargets& targets, const std::vector<TProductPrice>& products,
                      const PriceDisplayItems& items)
{
    // Displays come first and cost the caller little, since their output runs in updater threads.
    // The items and the products are separate lists, and nothing here checks that they agree.
    if (targets.displays)
        targets.displays->Update(items, static_cast<std::int32_t>(items.size()) - 1, targets.report);
    UpdateStellaPrices(targets.sign, products, false);
    // The card manager is called on the caller's thread, so its exceptions are caught here and go
    // to the same reporter as the display errors.
    try {
        SendPricesToCardTerminals(targets.cards, products);
    } catch (const std::exception& e) {
        if (targets.report) targets.report(e.what(), "Ошибка");
    }
}

}  // namespace devices
