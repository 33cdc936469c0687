/*
 * Loads, holds and exports the list of scales, and keeps the process-wide driver that connects
 * them. A new list is built beside the old one and replaces it only when each of its scales has
 * loaded; otherwise the new one is released and the old drivers are reopened. Create comes before
 * Connect, and a scale's Connected flag is set only after Connect returns, so that Disconnect is
 * called just for scales that did connect. The registered driver is not owned and must stay valid
 * while lists use it.
 */
#include "warehouse/shell/scales_list.h"

#include "core/base/runtime/log.h"
#include "core/drivers/parameters_string.h"
#include "core/xml/xml_document.h"
#include "warehouse/shell/scales_driver.h"

namespace warehouse {
namespace {

class TNoScalesDriver final : public IScalesDriver {
public:
    void Connect(TScales&) override {}
    void Disconnect(TScales&) override {}
};

IScalesDriver*& RegisteredDriver()
{
    static IScalesDriver* driver = nullptr;
    return driver;
}

std::string AttrText(const core::TXMLNode& node, std::string_view name)
{
    const core::TXMLAttribute* a = node.GetAttributeByName(name);
    return a ? a->GetValue() : std::string();
}

// A failed disconnect is logged and passed over, because this also runs from the list's destructor
// and the remaining scales must still be let go.
void Release(std::vector<std::unique_ptr<TScales>>& scales)
{
    for (auto& scale : scales) {
        if (scale->Connected) {
            try {
                ScalesDriver().Disconnect(*scale);
            } catch (const std::exception& e) {
                core::Log("Scales", std::string("Отключение весов: ") + e.what());
            }
            scale->Connected = false;
        }
    }
    scales.clear();
}

// Disconnects and destroys every scale's driver; which were connected.
std::vector<bool> CloseDrivers(std::vector<std::unique_ptr<TScales>>& scales)
{
    std::vector<bool> connected;
    for (auto& scale : scales) {
        // One entry for each scale, connected or not, so that ReopenDrivers can match the flags by
        // index.
        connected.push_back(scale->Connected);
        if (scale->Connected) {
            try {
                ScalesDriver().Disconnect(*scale);
            } catch (const std::exception& e) {
                core::Log("Scales", std::string("Отключение весов: ") + e.what());
            }
            scale->Connected = false;
        }
        // Done for unconnected scales too: a driver may hold its port merely by existing.
        scale->Driver.reset();
    }
    return connected;
}

// Builds the drivers again and connects those that were connected; a scale
// that cannot be is logged and stays unconnected.
void ReopenDrivers(std::vector<std::unique_ptr<TScales>>& scales, const std::vector<bool>& connected)
{
    for (std::size_t i = 0; i < scales.size(); ++i) {
        TScales& scale = *scales[i];
        // The try stands inside the loop, so one scale that fails does not keep the later ones
        // from reopening.
        try {
            ScalesDriver().Create(scale);
            if (i < connected.size() && connected[i]) {
                ScalesDriver().Connect(scale);
                scale.Connected = true;
            }
        } catch (const std::exception& e) {
            core::Log("Scales", std::string(kScalesInitFailed) + std::to_string(i + 1) + ": " + e.what());
        }
    }
}

}  // namespace

IScalesDriver* SetScalesDriver(IScalesDriver* driver)
{
    IScalesDriver* previous = RegisteredDriver();
    RegisteredDriver() = driver;
    return previous;
}

IScalesDriver& ScalesDriver()
{
    static TNoScalesDriver none;
    IScalesDriver* driver = RegisteredDriver();
    return driver ? *driver : none;
}

std::string TScales::ExportToXML() const
{
    core::TXMLDocument doc;
    core::TXMLNode* root = doc.CreateNewRoot("Scales");
    root->AddAttribute("drivertype", DriverType);
    root->AddAttribute("params", Params);
    root->AddAttribute("active", IsActive ? "1" : "0");
    root->AddAttribute("warestableid", WaresTableId);
    root->AddAttribute("advstr", AdvStr);
    root->AddAttribute("descr", Descr);
    return doc.AsString();
}

// Answers nullptr when the text does not parse or lacks params, warestableid or drivertype. The
// other attributes may be missing: advstr and descr are then empty, and the scale is inactive,
// since only the exact text "1" makes it active.
std::unique_ptr<TScales> TScales::ImportFromXML(std::string_view xml)
{
    core::TXMLDocument doc;
    if (!doc.LoadFromString(xml) || !doc.GetRoot())
        return nullptr;
    const core::TXMLNode& root = *doc.GetRoot();
    if (!root.GetAttributeByName("params") || !root.GetAttributeByName("warestableid") ||
        !root.GetAttributeByName("drivertype"))
        return nullptr;
    auto scale = std::make_unique<TScales>();
    scale->DriverType = AttrText(root, "drivertype");
    scale->Params = AttrText(root, "params");
    scale->WaresTableId = AttrText(root, "warestableid");
    scale->AdvStr = AttrText(root, "advstr");
    scale->Descr = AttrText(root, "descr");
    scale->IsActive = AttrText(root, "active") == "1";
    return scale;
}

TScalesList::~TScalesList() { InitScalesList(); }

void TScalesList::InitScalesList() { Release(scales_); }

// Text that does not parse answers true and leaves the present list as it was. A root whose count
// is absent, zero or negative also answers true but empties the list.
bool TScalesList::LoadScalesFromXMLString(std::string_view xml, const TErrorBox& errorBox)
{
    core::TXMLDocument doc;
    if (!doc.LoadFromString(xml) || !doc.GetRoot())
        return true;
    const core::TXMLNode& root = *doc.GetRoot();
    const core::TXMLAttribute* countAttr = root.GetAttributeByName("count");
    std::int64_t count = countAttr ? countAttr->GetIntValue() : 0;
    if (count < 0)
        count = 0;
    // A serial scale's port is held by its driver as long as the driver
    // lives, and the new list's driver of the same scale opens that port
    // exclusively: the list in use lets its ports go before the new one is
    // built, and takes them again when the new one does not load.
    const std::vector<bool> wasConnected = CloseDrivers(scales_);
    std::vector<std::unique_ptr<TScales>> loaded;
    bool allLoaded = true;
    // Goes on after a failure, so that each bad scale is reported; Scales0 is reported as number
    // 1. With count 1000 and only Scales0 and Scales1 present, the root has three attributes:
    // index 2 is missing, 2 + 1 >= 3 holds, and the loop ends there.
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string name = "Scales" + std::to_string(i);
        const core::TXMLAttribute* attr = root.GetAttributeByName(name);
        std::unique_ptr<TScales> scale;
        try {
            if (attr)
                scale = TScales::ImportFromXML(attr->GetValue());
            // A missing attribute and an unreadable description both arrive here as null and share
            // the handling of a driver's failure.
            if (!scale)
                throw std::runtime_error("нет описания весов " + name);
            ScalesDriver().Create(*scale);
            if (scale->IsActive) {
                ScalesDriver().Connect(*scale);
                scale->Connected = true;
            }
            loaded.push_back(std::move(scale));
        } catch (const std::exception& e) {
            core::Log("Scales", std::string(kScalesInitFailed) + std::to_string(i + 1) + ": " + e.what());
            // Still set when Create or Connect raised. Connected is false then, so Release
            // destroys the scale without a Disconnect.
            if (scale) {
                std::vector<std::unique_ptr<TScales>> failed;
                failed.push_back(std::move(scale));
                Release(failed);
            }
            if (errorBox)
                errorBox(kScalesInitFailed + std::to_string(i + 1));
            allLoaded = false;
            // Besides "count" the root holds only scale attributes: once the
            // index passes their number no later scale can be there, so a
            // count far beyond them is not walked index by index.
            if (!attr && i + 1 >= root.GetAttributeCount())
                break;
        }
    }
    if (!allLoaded) {
        // The new drivers have to go before the old ones are rebuilt, as both may want the same
        // ports.
        Release(loaded);
        ReopenDrivers(scales_, wasConnected);
        return false;
    }
    // CloseDrivers has already disconnected the old scales, so this only drops them.
    InitScalesList();
    scales_ = std::move(loaded);
    return true;
}

bool TScalesList::HoldsPassword() const
{
    for (const auto& scale : scales_)
        if (core::TParametersString(scale->Params).HasParam("Password"))
            return true;
    return false;
}

// Each scale's own XML text is stored whole as the value of one attribute, Scales0, Scales1 and so
// on, beside count. LoadScalesFromXMLString reads the same layout back.
std::string TScalesList::ExportScalesListToXML() const
{
    core::TXMLDocument doc;
    core::TXMLNode* root = doc.CreateNewRoot("Scales");
    root->AddAttribute("count", static_cast<std::int64_t>(scales_.size()));
    for (std::size_t i = 0; i < scales_.size(); ++i)
        root->AddAttribute("Scales" + std::to_string(i), scales_[i]->ExportToXML());
    return doc.AsString();
}

}  // namespace warehouse
