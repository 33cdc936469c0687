// The IFSF databases a dispenser driver addresses over LON: for each, the
// values each byte of its database address may take, a second list of
// address byte sets, and the data identifiers it knows with their data
// types (a command names the type of its answer).
//
// The seven standard databases are registered on first use of the list;
// the LON drivers may register more with RegisterIfsfDbRec. Records live
// until the program ends and are never changed once registered, so the
// references handed out stay valid.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pumps {

// IFSF data types by number.
enum IfsfDataType : std::int32_t {
    idtBin8 = 0,
    idtBin16,
    idtBcd2,
    idtBcd4,
    idtBcd6,
    idtBcd8,
    idtBcd12,
    idtVolume,
    idtAmount,
    idtUnitPrice,
    idtLongVolume,
    idtLongAmount,
    idtLongNumber,
    idtTemp,
    idtDate,
    idtAddress,
    idtAddressTable,
    idtAsc3,
    idtAsc12,
    idtCmd,
    idtNone,
};
constexpr int kIfsfDataTypeCount = 21;
// "Bin8" .. "None"; empty outside 0..20.
std::string_view IfsfDataTypeName(int type);

struct TDataID {
    std::int32_t Id = 0;
    std::int32_t DataType = idtNone;
    std::string Name;
    std::int32_t AnswerType = idtNone;  // of a command
};

using TIfsfByteSet = std::bitset<256>;

struct TDBRegRec {
    std::string Name;
    std::vector<TIfsfByteSet> AddressSets;
    std::vector<TIfsfByteSet> SecondSets;
    std::vector<TDataID> DataIds;
    // The LON subnets of the devices that hold the database; none: every
    // subnet. The group form shares it.
    TIfsfByteSet Subnets;

    // The address has one byte per set and each byte is in its set.
    bool AcceptsAddress(const std::uint8_t* address, int count) const;
    bool AcceptsSecondAddress(const std::uint8_t* address, int count) const;
    const TDataID* FindDataId(std::int32_t id) const;
    // The subnet is one of Subnets (or Subnets is empty) and the address
    // fits AddressSets.
    bool MatchesPattern(int subnet, const std::uint8_t* address, int count) const;
};

// Adds a record to the program-wide list and returns it.
const TDBRegRec& RegisterIfsfDbRec(std::string name, std::vector<TIfsfByteSet> addressSets,
                                   std::vector<TDataID> dataIds, std::vector<TIfsfByteSet> secondSets,
                                   TIfsfByteSet subnets = {});
// The records in registration order (the seven standard ones first).
std::vector<const TDBRegRec*> IfsfDbRecs();
const TDBRegRec* FindIfsfDbRec(std::string_view name);
// The first record whose address sets accept the address.
const TDBRegRec* IfsfDbRecForAddress(const std::uint8_t* address, int count);
// The first record whose subnets and address sets accept the address of a
// device on that subnet; the group forms are not consulted.
const TDBRegRec* FindIfsfDbRec(int subnet, const std::uint8_t* address, int count);

// Byte sets for the table: one value, a range, a BCD position (the range
// 0x00..0x99).
TIfsfByteSet IfsfByte(std::uint8_t value);
TIfsfByteSet IfsfByteRange(std::uint8_t first, std::uint8_t last);
TIfsfByteSet IfsfBcdByte();

}  // namespace pumps
