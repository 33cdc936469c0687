// Configuration package sections in their stream form: a section header
// (id, dictionary version, block count, the blocks, and the resync flag
// from package version 11) and the blocks it carries. Every field here is a
// stored format shared with the office: widths, order and the version
// conditions are the office's.
//
// The station sends two dictionaries back to the office itself, the tank
// trucks and the clients' loading points it edits locally, so only those
// two block kinds are here so far, written with the newest package version;
// reading packages and the other block kinds join this file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace core {

class TStreamWrapper;

// The newest configuration package version this code writes.
inline constexpr std::int32_t kConfigPackageVersion = 80;

inline constexpr std::int32_t kTankTruckSectionId = 0x0C000104;
inline constexpr std::int32_t kClientSectionId = 0x0C111103;

class TConfigBlock {
public:
    virtual ~TConfigBlock() = default;
    // Writes exactly the fields the package version v carries.
    virtual void Write(TStreamWrapper& stream, std::int32_t v) const = 0;
};

class TIdNameConfigBlock : public TConfigBlock {
public:
    std::int32_t id = 0;
    std::string name;
    void Write(TStreamWrapper& stream, std::int32_t v) const override;
};

class TTankTruckConfigBlock : public TIdNameConfigBlock {
public:
    struct TSection {
        std::int32_t volume = 0;
        std::int32_t orificeDiameter = 0;  // below 1: none
    };
    // id is the truck's code, name its car number.
    std::int32_t calibratedVol = 0;             // 0: none
    double relativeMeasurementError = 0;        // at most 1e-6: none
    std::int32_t orificeDiameter = 0;           // of a one-section truck
    bool isTrailer = false;
    std::int32_t sectionCount = 0;              // not above 0: none
    std::int32_t orificeType = 0;
    std::int32_t orificeWidth = 0;
    std::int32_t orificeHeight = 0;
    std::string model;
    std::string cbrCertNumber;
    rtl::TDateTime cbrCertExpireDate;           // whole days; 0: none
    std::string licenseNumber;
    rtl::TDateTime licenseExpireDate;           // whole days; 0: none
    std::vector<TSection> sections;

    void AppendSection(std::int32_t volume, std::int32_t orificeDiameter);
    void Write(TStreamWrapper& stream, std::int32_t v) const override;
};

class TClientConfigBlock : public TIdNameConfigBlock {
public:
    struct TDiscount {
        std::uint8_t productCode = 0;
        std::uint8_t discountType = 0;
        double discount = 0;
        rtl::TDateTime startDate, endDate;  // 0: none
    };
    struct TLoadingPoint {
        std::int32_t id = 0;
        std::string gid;
        std::string nameAndAddress;
        bool isRrStation = false;
    };
    // id is the client's code, name its name.
    bool inStopList = false;
    std::vector<TDiscount> discounts;
    bool isDisabled = false;
    bool isOurFirm = false;
    std::int32_t tradeObjectId = -1;  // -1: none
    std::string bankAccount, bank, corrAccount, corrBank, inn, okpo, okonh, address, phones;
    std::vector<std::int32_t> productStopList;
    bool useCreditRpt = false;
    std::int32_t contractorId = 0;
    std::vector<TLoadingPoint> loadingPoints;
    // Two code lists the office sends that the station does not keep.
    std::vector<std::int32_t> firstCodes, secondCodes;

    void AppendLoadingPoint(std::int32_t id, const std::string& gid, bool isRrStation,
                            const std::string& nameAndAddress);
    void Write(TStreamWrapper& stream, std::int32_t v) const override;
};

class TConfigSection {
public:
    // Stores the id and chooses the block kind; an id without a block kind
    // raises "Corrupted config".
    void SetSectionID(std::int32_t id);
    std::int32_t SectionID() const { return id_; }

    std::int32_t version = 0;
    bool resync = false;

    // A new block of the section's kind after the last one.
    TConfigBlock& Append();
    // Append as the block kind the caller knows the section has; a section
    // of another kind raises.
    template <class TBlock>
    TBlock& AppendAs();

    std::size_t Count() const { return blocks_.size(); }
    const TConfigBlock& Block(std::size_t i) const { return *blocks_.at(i); }
    void Clear() { blocks_.clear(); }

    void Write(TStreamWrapper& stream, std::int32_t v) const;

private:
    std::unique_ptr<TConfigBlock> MakeBlock() const;
    TConfigBlock& Adopt(std::unique_ptr<TConfigBlock> block);

    std::unique_ptr<TConfigBlock> (*make_)() = nullptr;
    std::int32_t id_ = 0;
    std::vector<std::unique_ptr<TConfigBlock>> blocks_;
};

// Raises unless the block is the kind asked for.
void CheckConfigBlockKind(bool matches);

template <class TBlock>
TBlock& TConfigSection::AppendAs()
{
    std::unique_ptr<TConfigBlock> block = MakeBlock();
    TBlock* typed = dynamic_cast<TBlock*>(block.get());
    CheckConfigBlockKind(typed != nullptr);
    Adopt(std::move(block));
    return *typed;
}

}  // namespace core
