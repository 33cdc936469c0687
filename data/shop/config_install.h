// Installing configuration package sections into the shop's Firebird trade
// database. The installer itself (IFireConfigInstaller) belongs to the
// configuration installation services and is absent until they provide
// one; the storage dispatches the sections to it, logs each one with its
// old and new versions, and runs the whole install in the installer's
// transaction. The desktop tables take no sections.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace data {

// One section of a configuration package as the installer hands it on,
// its blocks not yet read: its type code, the table version it brings and
// whether it is marked for resynchronisation; the payload is the
// installer's to read (into a core::TConfigSection, the section with its
// blocks).
struct TRawConfigSection {
    std::uint32_t typeCode = 0;
    std::int32_t newVersion = 0;
    bool resync = false;
    const void* data = nullptr;
    std::size_t size = 0;
    // The package's format version, which the blocks are read with.
    std::int32_t formatVersion = 80;
};

class IFireConfigInstaller {
public:
    virtual ~IFireConfigInstaller() = default;
    virtual void StartTransaction() = 0;
    // Reports each installed table version through the version callback,
    // then commits.
    virtual void CommitTransaction() = 0;
    virtual void ClearWares(bool flag) = 0;
    virtual void InstallTradeObjects(const TRawConfigSection& section) = 0;
    virtual void InstallPropsForWares(const TRawConfigSection& section) = 0;
    virtual void InstallWares(const TRawConfigSection& section) = 0;
    virtual void InstallWareUnits(const TRawConfigSection& section) = 0;
    virtual void InstallWareGroups(const TRawConfigSection& section) = 0;
    virtual void DeleteItems(const TRawConfigSection& section) = 0;
    virtual void InstallAlcoWareTypes(const TRawConfigSection& section) = 0;
    virtual void InstallAltWareGroups(const TRawConfigSection& section) = 0;
};

// A line of the install log: tag and text.
using TConfigInstallLog = std::function<void(const std::string& tag, const std::string& line)>;
// Makes an installer on the caller's callbacks and the log.
using TFireConfigInstallerFactory = std::function<std::unique_ptr<IFireConfigInstaller>(const TConfigInstallLog&)>;

}  // namespace data
