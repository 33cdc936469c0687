/*
 * Keeps one list of setup procedures keyed by a type code and supplies the bounds-checked product
 * list they receive. List and lock are built on first use, and each access to the list takes the
 * lock. A search hands out a copy, so the procedure, which may keep a dialog open for long, runs
 * without the lock.
 */
#include "devices/station/vehicles/vid_setup_registry.h"

#include <mutex>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace devices {

namespace {

struct TSetupRegRecord {
    std::uint8_t TypeCode;
    TVidSetupProc SetupProc;
};

std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<TSetupRegRecord>& Registry()
{
    static std::vector<TSetupRegRecord> records;
    return records;
}

}  // namespace

void TVidProductList::Add(std::int32_t productCode, const std::string& productName)
{
    items_.push_back({productCode, productName});
}

// With 3 products, indexes 0 to 2 are valid; 3 and -1 raise the error.
const TVidProductInfo& TVidProductList::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        throw rtl::EListError(
            rtl::Format("VidProductList error: Product index (%d) out of bounds (%d)", {index, Count()}));
    return items_[static_cast<std::size_t>(index)];
}

void RegisterSetupProc(std::uint8_t typeCode, TVidSetupProc proc)
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    for (TSetupRegRecord& r : Registry())
        if (r.TypeCode == typeCode) {
            r.SetupProc = std::move(proc);
            return;
        }
    Registry().push_back({typeCode, std::move(proc)});
}

// A record holding an empty procedure counts as not found. On false, proc is left untouched.
bool FindSetupProc(std::uint8_t typeCode, TVidSetupProc& proc)
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    for (const TSetupRegRecord& r : Registry())
        if (r.TypeCode == typeCode && r.SetupProc) {
            proc = r.SetupProc;
            return true;
        }
    return false;
}

void UnregisterSetupProc(std::uint8_t typeCode)
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto& records = Registry();
    std::erase_if(records, [typeCode](const TSetupRegRecord& r) { return r.TypeCode == typeCode; });
}

}  // namespace devices
