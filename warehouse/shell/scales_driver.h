// The seam through which the data module connects and disconnects a label
// scale's driver. The label scales' drivers are not part of the warehouse
// shell; until they register here, connecting succeeds and does nothing.
// A driver that cannot be built or connect raises with its reason.
#pragma once

namespace warehouse {

struct TScales;

// What the drivers keep with a scale (its driver object); opaque here.
class IScaleDriverObject {
public:
    virtual ~IScaleDriverObject() = default;
};

class IScalesDriver {
public:
    virtual ~IScalesDriver() = default;
    // Builds the scale's driver from its type and parameters (the list
    // loader calls it for every scale it reads); nothing by default.
    virtual void Create(TScales& /*scale*/) {}
    virtual void Connect(TScales& scale) = 0;
    virtual void Disconnect(TScales& scale) = 0;
};

// The registered driver (not owned; nullptr: none); the previous one is
// returned.
IScalesDriver* SetScalesDriver(IScalesDriver* driver);
// The registered driver, or the one that does nothing.
IScalesDriver& ScalesDriver();

}  // namespace warehouse
