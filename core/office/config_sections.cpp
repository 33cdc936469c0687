#include "core/office/config_sections.h"

#include <cmath>

#include "core/streams/stream_wrapper.h"
#include "platform/rtl/exceptions.h"

namespace core {

namespace {

// A 64-bit unsigned LEB128; 32-bit values are sign-extended first, so a
// negative one takes ten bytes.
void PutUVarInt(TStreamWrapper& stream, std::uint64_t value)
{
    do {
        std::uint8_t b = value & 0x7F;
        value >>= 7;
        if (value) b |= 0x80;
        stream.PutByte(b);
    } while (value);
}

void PutUVarIntList(TStreamWrapper& stream, const std::vector<std::int32_t>& values)
{
    PutUVarInt(stream, values.size());
    for (std::int32_t v : values) PutUVarInt(stream, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
}

void PutIntList(TStreamWrapper& stream, const std::vector<std::int32_t>& values)
{
    stream.PutInt(static_cast<std::int32_t>(values.size()));
    for (std::int32_t v : values) stream.PutInt(v);
}

// Expiry dates travel as whole days, rounded to the nearest.
std::int32_t WholeDays(rtl::TDateTime date) { return static_cast<std::int32_t>(std::lround(date.Value())); }

template <class TBlock>
std::unique_ptr<TConfigBlock> Make()
{
    return std::make_unique<TBlock>();
}

struct TSectionKind {
    std::int32_t id;
    std::unique_ptr<TConfigBlock> (*make)();
};

const TSectionKind kSectionKinds[] = {
    {kTankTruckSectionId, &Make<TTankTruckConfigBlock>},
    {kClientSectionId, &Make<TClientConfigBlock>},
};

}  // namespace

void TIdNameConfigBlock::Write(TStreamWrapper& stream, std::int32_t) const
{
    stream.PutInt(id);
    stream.PutStr(name);
}

void TTankTruckConfigBlock::AppendSection(std::int32_t volume, std::int32_t diameter)
{
    sections.push_back({volume, diameter});
}

void TTankTruckConfigBlock::Write(TStreamWrapper& stream, std::int32_t v) const
{
    TIdNameConfigBlock::Write(stream, v);
    stream.PutInt(calibratedVol);
    if (v > 13) {
        stream.PutDbl(relativeMeasurementError);
        stream.PutInt(orificeDiameter);
    }
    if (v > 21) {
        stream.PutBool(isTrailer);
        // From version 71 the count also says how many section pairs
        // follow, so it is the number of sections held: a stored count
        // that disagrees with the section columns would leave the reader
        // out of step with the rest of the package.
        stream.PutInt(v > 70 ? static_cast<std::int32_t>(sections.size()) : sectionCount);
    }
    if (v > 48) {
        stream.PutInt(orificeType);
        stream.PutInt(orificeWidth);
        stream.PutInt(orificeHeight);
    }
    if (v > 70) {
        stream.PutStrEncLen(model);
        stream.PutStrEncLen(cbrCertNumber);
        stream.PutInt(WholeDays(cbrCertExpireDate));
        stream.PutStrEncLen(licenseNumber);
        stream.PutInt(WholeDays(licenseExpireDate));
        for (const TSection& s : sections) {
            stream.PutInt(s.volume);
            stream.PutInt(s.orificeDiameter);
        }
    }
}

void TClientConfigBlock::AppendLoadingPoint(std::int32_t pointId, const std::string& gid, bool rrStation,
                                            const std::string& nameAndAddress)
{
    loadingPoints.push_back({pointId, gid, nameAndAddress, rrStation});
}

void TClientConfigBlock::Write(TStreamWrapper& stream, std::int32_t v) const
{
    TIdNameConfigBlock::Write(stream, v);
    stream.PutBool(inStopList);
    stream.PutInt(static_cast<std::int32_t>(discounts.size()));
    for (const TDiscount& d : discounts) {
        stream.PutByte(d.productCode);
        stream.PutByte(d.discountType);
        stream.PutDbl(d.discount);
        if (v >= 26) {
            stream.PutDateTime(d.startDate);
            stream.PutDateTime(d.endDate);
        }
    }
    if (v >= 19) stream.PutBool(isDisabled);
    if (v >= 33) stream.PutBool(isOurFirm);
    if (v >= 34) stream.PutInt(tradeObjectId);
    if (v >= 35)
        for (const std::string* s : {&bankAccount, &bank, &corrAccount, &corrBank, &inn, &okpo, &okonh, &address, &phones})
            stream.PutStr(*s);
    if (v >= 60) PutUVarIntList(stream, productStopList);
    if (v >= 68) stream.PutBool(useCreditRpt);
    if (v >= 69) stream.PutInt(contractorId);
    if (v > 70) {
        stream.PutInt(static_cast<std::int32_t>(loadingPoints.size()));
        for (const TLoadingPoint& p : loadingPoints) {
            stream.PutInt(p.id);
            stream.PutStrEncLen(p.gid);
            stream.PutStrEncLen(p.nameAndAddress);
            stream.PutBool(p.isRrStation);
        }
        PutIntList(stream, firstCodes);
        PutIntList(stream, secondCodes);
    }
}

void CheckConfigBlockKind(bool matches)
{
    if (!matches) throw rtl::Exception("Corrupted config");
}

void TConfigSection::SetSectionID(std::int32_t id)
{
    for (const TSectionKind& kind : kSectionKinds)
        if (kind.id == id) {
            id_ = id;
            make_ = kind.make;
            return;
        }
    throw rtl::Exception("Corrupted config");
}

std::unique_ptr<TConfigBlock> TConfigSection::MakeBlock() const
{
    CheckConfigBlockKind(make_ != nullptr);
    return make_();
}

TConfigBlock& TConfigSection::Adopt(std::unique_ptr<TConfigBlock> block)
{
    blocks_.push_back(std::move(block));
    return *blocks_.back();
}

TConfigBlock& TConfigSection::Append() { return Adopt(MakeBlock()); }

void TConfigSection::Write(TStreamWrapper& stream, std::int32_t v) const
{
    stream.PutInt(id_);
    stream.PutInt(version);
    stream.PutInt(static_cast<std::int32_t>(blocks_.size()));
    for (const auto& block : blocks_) block->Write(stream, v);
    if (v > 10) stream.PutBool(resync);
}

}  // namespace core
