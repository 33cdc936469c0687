// The label scales of the settings file: one scale's description
// (TScales, as much of it as the data module keeps) and the list the data
// module loads from and stores into the key "Scales".
//
// The list is one XML text: a root "Scales" with the attribute "count"
// and, per scale i from 0, an attribute "Scales<i>" whose value is a whole
// XML document, the scale's own description with the root "Scales" and the
// attributes drivertype, params, active, warestableid, advstr and descr.
//
// Before changing this, know:
//  1. The connected flag is written and read under the one name "active":
//     a scale stored as connected is connected again at load. Lists stored
//     with the older "isactive" keep their scales, which load unconnected,
//     as they always did.
//  2. Loading is all or nothing: when one scale cannot be built or
//     connected its box is shown, the next is still tried, and at the end
//     the scales of this load are disconnected and dropped while the list
//     in use stays.
//  3. The list in use lets its drivers go (their serial ports with them)
//     before the new list opens its own, and builds and connects them again
//     when the new list does not load.
//  4. The text is outside input: a count beyond the attributes present
//     stops at the first missing scale past them (one box, not one box per
//     index of a count in the billions).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace warehouse {

class IScaleDriverObject;

inline constexpr const char* kScalesInitFailed = "Не удалось проинициализировать весы №";

struct TScales {
    std::string DriverType;
    std::string Params;
    std::string WaresTableId;
    std::string AdvStr;
    std::string Descr;
    bool IsActive = false;
    // Whether the driver was connected through the seam (scales_driver.h).
    bool Connected = false;
    // The driver built for the scale (IScalesDriver::Create); none until
    // the scales' drivers are registered, and none for driver type 0.
    std::shared_ptr<IScaleDriverObject> Driver;

    // A document with the root "Scales" and the scale's attributes.
    std::string ExportToXML() const;
    // The scale of such a document; nullptr when it has no root or lacks
    // params, warestableid or drivertype.
    static std::unique_ptr<TScales> ImportFromXML(std::string_view xml);
};

class TScalesList {
public:
    // Shows one error text (caption "Ошибка").
    using TErrorBox = std::function<void(const std::string& text)>;

    TScalesList() = default;
    ~TScalesList();
    TScalesList(const TScalesList&) = delete;
    TScalesList& operator=(const TScalesList&) = delete;

    // Disconnects every scale's driver and drops the scales.
    void InitScalesList();
    // True when every scale loaded (also for a text without a root, which
    // changes nothing); see the unit's note 2.
    bool LoadScalesFromXMLString(std::string_view xml, const TErrorBox& errorBox);
    std::string ExportScalesListToXML() const;
    // Whether a scale's parameters hold an access password (the network
    // scales' "Password"): the settings file holding the list is then
    // readable by its owner only.
    bool HoldsPassword() const;

    std::size_t Count() const { return scales_.size(); }
    TScales& At(std::size_t index) const { return *scales_.at(index); }
    void Add(std::unique_ptr<TScales> scale) { scales_.push_back(std::move(scale)); }

private:
    std::vector<std::unique_ptr<TScales>> scales_;
};

}  // namespace warehouse
