// The register driver registry.
#include "devices/station/fiscal/ecr_driver_registry.h"

#include <mutex>
#include <vector>

#include "core/base/fiscal_defs.h"

namespace devices {

namespace {

// Keeps the driver records in one process-wide list behind one mutex: registering appends, and
// lookup scans from the front and returns a copy, so a found record stays usable after the list is
// emptied.
std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<TEcrDriverRegRec>& Registry()
{
    static std::vector<TEcrDriverRegRec> records;
    return records;
}

}  // namespace

bool RegisterEcrDriver(std::uint8_t kind, TEcrDriverFactory create, bool createInCaller,
                       TEcrOwnsConnection ownsConnection)
{
    const std::string_view name = core::EcrTypeName(kind);
    if (kind == 0 || name.empty() || !create)
        return false;
    std::lock_guard guard(RegistryLock());
    // Duplicates are not refused here: a second record of the same kind is appended, but lookup
    // stops at the first, so the earlier registration wins.
    Registry().push_back(TEcrDriverRegRec{kind, std::move(create), ownsConnection, std::string(name), createInCaller});
    return true;
}

std::optional<TEcrDriverRegRec> FindEcrDriver(int kind)
{
    if (kind == 0)
        return std::nullopt;
    std::lock_guard guard(RegistryLock());
    for (const TEcrDriverRegRec& rec : Registry())
        if (rec.Kind == kind)
            return rec;
    return std::nullopt;
}

void FreeEcrDriverRegistry()
{
    std::lock_guard guard(RegistryLock());
    Registry().clear();
}

}  // namespace devices
