// The registrations of the services the main window reaches before their
// rooms exist (ware_catalog_seam.h, slice_service.h,
// templates_loader_seam.h, document_editors_seam.h, config_window_seam.h,
// stock_windows_seam.h).
#include <atomic>
#include <mutex>

#include "warehouse/shell/config_window_seam.h"
#include "warehouse/shell/document_editors_seam.h"
#include "warehouse/shell/slice_service.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/shell/templates_loader_seam.h"
#include "warehouse/shell/ware_catalog_seam.h"

namespace warehouse {
namespace {

// These pointers do not own their objects: whoever registers one keeps it alive while it is
// registered. Being atomic, they can be set and read from different threads without the lock.
std::atomic<IWareCatalog*> g_catalog{nullptr};
std::atomic<ISliceService*> g_slices{nullptr};
std::atomic<IDocumentEditors*> g_editors{nullptr};
std::atomic<IConfigWindow*> g_config{nullptr};
std::atomic<IStockWindows*> g_stockWindows{nullptr};
// Guards both g_loaderFactory and g_scanPathsPreparer. It is held only to copy or swap them.
std::mutex g_loaderLock;
TTemplatesLoaderFactory g_loaderFactory;
TDocScanPathsPreparer g_scanPathsPreparer;

}  // namespace

IConfigWindow* ConfigWindow() { return g_config.load(); }
// Returns the former registration, so the caller can put it back later; null unregisters.
IConfigWindow* SetConfigWindow(IConfigWindow* window) { return g_config.exchange(window); }

IWareCatalog* WareCatalog() { return g_catalog.load(); }
IWareCatalog* SetWareCatalog(IWareCatalog* catalog) { return g_catalog.exchange(catalog); }

ISliceService& SliceService()
{
    // Stands in while no service is registered, so callers get a usable reference and need no null
    // check. Calls then land on the interface's own default methods.
    static ISliceService absent;
    ISliceService* service = g_slices.load();
    return service ? *service : absent;
}
ISliceService* SetSliceService(ISliceService* service) { return g_slices.exchange(service); }

IStockWindows& StockWindows()
{
    static IStockWindows absent;
    IStockWindows* windows = g_stockWindows.load();
    return windows ? *windows : absent;
}
IStockWindows* SetStockWindows(IStockWindows* windows) { return g_stockWindows.exchange(windows); }

IDocumentEditors& DocumentEditors()
{
    static IDocumentEditors absent;
    IDocumentEditors* editors = g_editors.load();
    return editors ? *editors : absent;
}
IDocumentEditors* SetDocumentEditors(IDocumentEditors* editors) { return g_editors.exchange(editors); }

std::unique_ptr<ITemplatesLoader> CreateTemplatesLoader()
{
    TTemplatesLoaderFactory factory;
    {
        std::lock_guard<std::mutex> guard(g_loaderLock);
        // Copied under the lock and called after it is released, so a factory that calls back into
        // these functions does not deadlock.
        factory = g_loaderFactory;
    }
    return factory ? factory() : nullptr;
}

TTemplatesLoaderFactory SetTemplatesLoaderFactory(TTemplatesLoaderFactory factory)
{
    std::lock_guard<std::mutex> guard(g_loaderLock);
    // After the swap the parameter holds the former factory, which is what gets returned.
    std::swap(g_loaderFactory, factory);
    return factory;
}

bool PrepareDocScanPathsFor(std::int32_t ownObject)
{
    TDocScanPathsPreparer preparer;
    {
        std::lock_guard<std::mutex> guard(g_loaderLock);
        preparer = g_scanPathsPreparer;
    }
    // False means only that no preparer is registered; an exception from the preparer goes through
    // to the caller.
    if (!preparer)
        return false;
    preparer(ownObject);
    return true;
}

TDocScanPathsPreparer SetDocScanPathsPreparer(TDocScanPathsPreparer preparer)
{
    std::lock_guard<std::mutex> guard(g_loaderLock);
    std::swap(g_scanPathsPreparer, preparer);
    return preparer;
}

}  // namespace warehouse
