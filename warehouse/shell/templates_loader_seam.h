// The templates loader as the main window drives it: a thread that scans
// the drafts folder and the exchange folders for document files and tells
// the main window of each one found, waiting while the window acts on it.
// The loader comes with the documents room; until a factory registers
// here, no loader runs and no document file is announced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace warehouse {

// What the loader found (its notice runs on the main thread).
struct TTemplateNotice {
    // 0 revaluation template, 1 incoming transfer, 2 other, 3 stock count
    // template, 4 deletion notice, 5 request template, 6 supplier receipt.
    std::int32_t kind = 0;
    std::string fileName;
    std::string docId;
    // Set by the window when it took the file: the loader stops its scan.
    bool stop = false;
};

struct TTemplatesLoaderSetup {
    std::string draftsPath;
    std::int32_t tradeObject = 0;
    std::function<void(TTemplateNotice&)> notify;
};

class ITemplatesLoader {
public:
    virtual ~ITemplatesLoader() = default;
    virtual void Setup(const TTemplatesLoaderSetup& setup) = 0;
    // Lets the loader scan again at once.
    virtual void Wake() = 0;
    // Ends the thread and waits for it.
    virtual void Terminate() = 0;
};

using TTemplatesLoaderFactory = std::function<std::unique_ptr<ITemplatesLoader>()>;

// A new loader from the registered factory; nullptr while none is.
std::unique_ptr<ITemplatesLoader> CreateTemplatesLoader();
// Registers the factory (empty removes it); returns the previous one.
TTemplatesLoaderFactory SetTemplatesLoaderFactory(TTemplatesLoaderFactory factory);

// Builds the exchange folders the loader and the receipt scanner look
// through again, for the own trade object, from the settings as they are
// now. The documents room registers it with the loader's factory; false
// while none is registered (no folders are prepared then).
using TDocScanPathsPreparer = std::function<void(std::int32_t ownObject)>;
bool PrepareDocScanPathsFor(std::int32_t ownObject);
// Registers the preparer (empty removes it); returns the previous one.
TDocScanPathsPreparer SetDocScanPathsPreparer(TDocScanPathsPreparer preparer);

}  // namespace warehouse
