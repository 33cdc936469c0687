// The registration is an atomic pointer and the product table a copy under
// a lock, so driver threads may read the table while the main thread
// rebuilds it.
#include "devices/terminals/shared/card_host_services.h"

#include <atomic>
#include <mutex>

namespace terminals {

namespace {

ICardHostServices gDefaults;
std::atomic<ICardHostServices*> gServices{nullptr};
std::mutex gProductLock;
std::vector<std::int32_t> gProducts;

}  // namespace

ICardHostServices& CardHostServices()
{
    ICardHostServices* s = gServices.load();
    return s ? *s : gDefaults;
}

void SetCardHostServices(ICardHostServices* services)
{
    gServices.store(services);
}

void BuildProductCodeList()
{
    std::vector<std::int32_t> codes = CardHostServices().ProductCodes();
    std::lock_guard lock(gProductLock);
    gProducts = std::move(codes);
}

std::vector<std::int32_t> ProductCodeList()
{
    std::lock_guard lock(gProductLock);
    return gProducts;
}

}  // namespace terminals
