// The IFSF database table; see the header.
#include "devices/pumps/ifsf_database.h"

#include <deque>
#include <mutex>

namespace pumps {

namespace {

// Indexed by the numeric type code, so the order must follow IfsfDataType. A name too few would
// leave an empty one at the end.
constexpr std::string_view kTypeNames[kIfsfDataTypeCount] = {
    "Bin8",     "Bin16",      "Bcd2",          "Bcd4", "Bcd6", "Bcd8",    "Bcd12",
    "Volume",   "Amount",     "UnitPrice",     "LongVolume", "LongAmount", "LongNumber", "Temp",
    "Date",     "Address",    "Address table", "Asc3", "Asc12", "Cmd",    "None",
};

// Guards both the records and the registered flag. Functions whose names end in Locked expect the
// caller to hold it, and it is not recursive.
std::mutex g_lock;
std::deque<TDBRegRec> g_records;  // a deque keeps references valid while it grows
bool g_standardRegistered = false;

// The answer type stays idtNone because the entry is not a command.
TDataID Data(const char* name, std::int32_t id, IfsfDataType type)
{
    return {id, type, name, idtNone};
}

// The entry's own type is always idtCmd; the type of the command's answer goes into the last
// field.
TDataID Command(const char* name, std::int32_t id, IfsfDataType answer)
{
    return {id, idtCmd, name, answer};
}

// A set without bytes matches nothing. As the only second set of COMM DB and CALC DB it makes
// AcceptsSecondAddress refuse every address.
TIfsfByteSet EmptySet()
{
    return {};
}

// The parameters put the data ids before the second sets, while the record stores them after, so
// keep the two orders apart when adding a field. Unless told otherwise, a record belongs to subnet
// 1 only.
void AddLocked(std::string name, std::vector<TIfsfByteSet> addressSets, std::vector<TDataID> dataIds,
               std::vector<TIfsfByteSet> secondSets, TIfsfByteSet subnets = IfsfByte(1))
{
    g_records.push_back({std::move(name), std::move(addressSets), std::move(secondSets), std::move(dataIds), subnets});
}

// Runs on first use, from registration as well as from lookup. The order of the entries matters
// because lookups return the first match: address 21 alone fits both FUELLING POINT DB and LOGICAL
// NOZZLE DB, and the former is found. Only their second sets, 20 and 10, tell the two apart.
void RegisterStandardLocked()
{
    if (g_standardRegistered) return;
    g_standardRegistered = true;
    const TIfsfByteSet bcd = IfsfBcdByte();
    const TIfsfByteSet fp = IfsfByteRange(0x21, 0x24);
    // The empty subnet set at the end makes this record match on every subnet.
    AddLocked("COMM DB", {IfsfByte(0x00)},
              {Data("Recipient_Addr_Table", 3, idtAddressTable), Data("Heartbeat_Interval", 4, idtBin8),
               Data("Max_Block_Length", 5, idtBin8), Command("Add_RecipientAddr", 11, idtAddress),
               Command("Del_RecipientAddr", 12, idtAddress)},
              {EmptySet()}, TIfsfByteSet{});
    AddLocked("CALC DB", {IfsfByte(0x01)},
              {Data("Nb_Products", 2, idtBin8), Data("Nb_Fuelling_Modes", 3, idtBin8), Data("Nb_Meters", 4, idtBin8),
               Data("Nb_FP", 5, idtBin8), Data("Country_Code", 6, idtBcd4), Data("Auth_State_Mode", 11, idtBin8),
               Data("Min_Fuelling_Vol", 22, idtBin8), Data("Unit_Price_Mult_Fact", 43, idtBin8),
               Data("Manufacturer_ID", 50, idtAsc3), Data("Dispenser_Model", 51, idtAsc3),
               Data("Appl_Software_Ver", 54, idtAsc12), Data("Protocol_Ver", 58, idtBcd12),
               Data("SW_Change_Date", 59, idtBcd8)},
              {EmptySet()});
    AddLocked("PRODUCT DB", {IfsfByteRange(0x41, 0x48)}, {Data("Prod_Nb", 2, idtBcd8)}, {IfsfByte(0x40)});
    // The address has six bytes. For example, 61 00 00 00 01 11 fits the first sets, while 61 00
    // 00 00 01 10 fits only the second ones.
    AddLocked("PRODUCT PER FM DB", {IfsfByte(0x61), bcd, bcd, bcd, bcd, IfsfByteRange(0x11, 0x18)},
              {Data("Prod_Price", 2, idtUnitPrice), Data("Max_Vol", 3, idtVolume), Data("Max_Fill_Time", 4, idtBin8),
               Data("Max_Auth_Time", 5, idtBin8)},
              {IfsfByte(0x61), bcd, bcd, bcd, bcd, IfsfByte(0x10)});
    AddLocked("FUELLING POINT DB", {fp},
              {Data("Nb_Trans_Buffer_Not_Paid", 2, idtBin8), Data("Nb_Of_Historic_Trans", 3, idtBin8),
               Data("Nb_Logical_Nozzle", 4, idtBin8), Data("Default_Fuelling_Mode", 7, idtBin8),
               Data("FP_State", 20, idtBin8), Data("Log_Noz_State", 21, idtBin8),
               Data("Assign_Contr_ID", 22, idtAddress), Data("Release_Mode", 23, idtBin8),
               Data("ZeroTR_Mode", 24, idtBin8), Data("Log_Noz_Mask", 25, idtBin8),
               Data("Remote_Amount_Prepay", 27, idtAmount), Data("Remote_Volume_Preset", 28, idtVolume),
               Data("Current_Tr_Seq_Nb", 29, idtBcd4), Data("Fuelling_Mode", 33, idtBin8),
               Data("Current_Amount", 34, idtAmount), Data("Current_Volume", 35, idtAmount),
               Data("Current_Unit_Price", 36, idtUnitPrice), Data("Current_Log_Nozzle", 37, idtBin8),
               Data("Current_Prod_Nb", 38, idtBcd8), Data("Transaction_Sequnce_Nb", 41, idtBcd4),
               Command("Open_FP", 60, idtNone), Command("Close_FP", 61, idtNone), Command("Release_FP", 62, idtNone),
               Command("Terminate_FP", 63, idtNone), Command("Suspend_FP", 64, idtNone),
               Command("Resume_FP", 65, idtNone), Command("FP_Status_Message", 100, idtNone)},
              {IfsfByte(0x20)});
    AddLocked("LOGICAL NOZZLE DB", {fp},
              {Data("Prod_Id", 1, idtBin8), Data("Logical_NOzzle_Type", 10, idtBin8),
               Data("Log_Noz_Vol_Total", 20, idtLongVolume)},
              {IfsfByte(0x10)});
    // The second byte decides between the forms: 22 21 00 05 fits the first sets and 22 20 00 05
    // the second.
    AddLocked("FUELLING TRANSACTION DB", {fp, IfsfByte(0x21), bcd, bcd},
              {Data("TR_Seq_Nb", 1, idtBcd4), Data("TR_Amount", 5, idtAmount), Data("TR_Volume", 6, idtVolume),
               Data("TR_Buff_Contr_ID", 20, idtAddress), Data("Trans_State", 21, idtBin8),
               Command("Clear_Transaction", 30, idtNone), Command("Lock_Transaction", 31, idtNone),
               Command("Unlock_Transaction", 32, idtNone), Command("Tr_Buff_Status_Message", 100, idtNone)},
              {fp, IfsfByte(0x20), bcd, bcd});
}

// Each byte is tested against the set at its own position, and the lengths must be equal, so a
// prefix of an address never matches. The length test comes before any byte is read, and an empty
// list of sets accepts nothing, not even an empty address.
bool Accepts(const std::vector<TIfsfByteSet>& sets, const std::uint8_t* address, int count)
{
    if (count != static_cast<int>(sets.size()) || sets.empty()) return false;
    for (int i = 0; i < count; ++i) {
        if (!sets[static_cast<std::size_t>(i)].test(address[i])) return false;
    }
    return true;
}

}  // namespace

std::string_view IfsfDataTypeName(int type)
{
    // Takes a plain int so that an unchecked code can be asked for; one outside the table gives an
    // empty name.
    if (type < 0 || type >= kIfsfDataTypeCount) return {};
    return kTypeNames[type];
}

bool TDBRegRec::AcceptsAddress(const std::uint8_t* address, int count) const
{
    return Accepts(AddressSets, address, count);
}

bool TDBRegRec::AcceptsSecondAddress(const std::uint8_t* address, int count) const
{
    return Accepts(SecondSets, address, count);
}

// The first entry with the id wins. The pointer leads into this record's own list and is valid
// only while that list stays unchanged.
const TDataID* TDBRegRec::FindDataId(std::int32_t id) const
{
    for (const TDataID& d : DataIds) {
        if (d.Id == id) return &d;
    }
    return nullptr;
}

bool TDBRegRec::MatchesPattern(int subnet, const std::uint8_t* address, int count) const
{
    // The range is checked before test, which throws on an index outside the set. With no subnets
    // listed the number is not looked at, so even -1 passes.
    if (Subnets.any() && (subnet < 0 || subnet > 255 || !Subnets.test(static_cast<std::size_t>(subnet)))) {
        return false;
    }
    return Accepts(AddressSets, address, count);
}

const TDBRegRec& RegisterIfsfDbRec(std::string name, std::vector<TIfsfByteSet> addressSets,
                                   std::vector<TDataID> dataIds, std::vector<TIfsfByteSet> secondSets,
                                   TIfsfByteSet subnets)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // The standard records go in first, so they come before added ones in every lookup and back()
    // below is the new record. Names are not compared: a second record with a used name is stored,
    // but the search by name still finds the earlier one.
    RegisterStandardLocked();
    AddLocked(std::move(name), std::move(addressSets), std::move(dataIds), std::move(secondSets), subnets);
    return g_records.back();
}

// The list is a snapshot: records registered later are not in it. Callers may follow the pointers
// after the lock is released because records are only ever appended here, never moved or erased.
std::vector<const TDBRegRec*> IfsfDbRecs()
{
    std::lock_guard<std::mutex> lock(g_lock);
    RegisterStandardLocked();
    std::vector<const TDBRegRec*> out;
    for (const TDBRegRec& r : g_records) out.push_back(&r);
    return out;
}

const TDBRegRec* FindIfsfDbRec(std::string_view name)
{
    // IfsfDbRecs takes and releases the lock itself, so none of the lookups may be called with it
    // held.
    for (const TDBRegRec* r : IfsfDbRecs()) {
        if (r->Name == name) return r;
    }
    return nullptr;
}

// Ignores the subnet, unlike the overload of FindIfsfDbRec that takes one.
const TDBRegRec* IfsfDbRecForAddress(const std::uint8_t* address, int count)
{
    for (const TDBRegRec* r : IfsfDbRecs()) {
        if (r->AcceptsAddress(address, count)) return r;
    }
    return nullptr;
}

const TDBRegRec* FindIfsfDbRec(int subnet, const std::uint8_t* address, int count)
{
    for (const TDBRegRec* r : IfsfDbRecs()) {
        if (r->MatchesPattern(subnet, address, count)) return r;
    }
    return nullptr;
}

TIfsfByteSet IfsfByte(std::uint8_t value)
{
    TIfsfByteSet s;
    s.set(value);
    return s;
}

TIfsfByteSet IfsfByteRange(std::uint8_t first, std::uint8_t last)
{
    TIfsfByteSet s;
    // The counter is an int because a byte would wrap from 255 to 0 and never pass a last value of
    // 0xFF. If first is above last, the set stays empty.
    for (int v = first; v <= last; ++v) s.set(static_cast<std::size_t>(v));
    return s;
}

// The set therefore also holds bytes that are not BCD, such as 0x3A; 0x9A is the first one
// refused.
TIfsfByteSet IfsfBcdByte()
{
    // The tables name BCD positions by the range 0x00..0x99 as a whole.
    return IfsfByteRange(0x00, 0x99);
}

}  // namespace pumps
