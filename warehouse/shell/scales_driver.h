// The seam through which the data module connects and disconnects a label
// scale's driver. The label scales' drivers are not part of the warehouse
// shell; until they register here, connecting succeeds and does nothing.
// A driver that cannot connect raises with its reason.
#pragma once

namespace warehouse {

struct TScales;

class IScalesDriver {
public:
    virtual ~IScalesDriver() = default;
    virtual void Connect(TScales& scale) = 0;
    virtual void Disconnect(TScales& scale) = 0;
};

// The registered driver (not owned; nullptr: none); the previous one is
// returned.
IScalesDriver* SetScalesDriver(IScalesDriver* driver);
// The registered driver, or the one that does nothing.
IScalesDriver& ScalesDriver();

}  // namespace warehouse
