/*
 * Writes the shop's sections of an office package into the shop tables: a section's bytes are
 * parsed into blocks, and each block becomes one or more rows through checked updates or inserts.
 * For a full reload, ClearWares runs before the wares and groups are written, because it saves the
 * station's own values (stock, prices, local barcodes, ECR sections) that InstallWares and
 * InstallWareGroups put back. The work belongs between StartTransaction and CommitTransaction.
 * List versions are gathered along the way and reported only after the commit, while mask bits and
 * progress go out at once. An object destroyed with its transaction still open rolls it back.
 */
#include "data/configinstall/fire_config_installer.h"

#include <cctype>

#include "core/office/config_sections.h"
#include "core/streams/stream_wrapper.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

using rtl::Variant;

Variant Null() { return Variant::Null(); }
// Null and empty both count as 0, so a NULL column never reaches the conversion.
std::int32_t IntOf(const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v); }
// With null read as 0, the "> 0" tests in InstallWares also serve as tests for a value being
// present.
double NumOf(const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0.0 : rtl::VarToDouble(v); }

// The section's blocks, read from its bytes with the package's format.
core::TConfigSection Parse(const TRawConfigSection& raw)
{
    // The length is passed along with the pointer, so zero bytes inside the section do not cut it
    // short.
    rtl::TMemoryStream memory{std::string(static_cast<const char*>(raw.data), raw.size)};
    core::TStreamWrapper stream(memory);
    core::TConfigSection section;
    section.Read(stream, raw.formatVersion);
    return section;
}

// The runs of digits of a text, as codes.
std::vector<std::int32_t> Codes(const std::string& text)
{
    // "12,7;305" gives 12, 7 and 305. Whatever is not a digit only separates, a minus sign
    // included, and order and duplicates are kept.
    std::vector<std::int32_t> out;
    std::string run;
    // The added space closes a run that ends with the text; without it the last code would be
    // lost.
    for (char c : text + " ") {
        // isdigit is undefined for negative values, which a plain char can hold for non-ASCII
        // text.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            run += c;
        } else if (!run.empty()) {
            // Nine digits reach 999999999 at most and fit 32 bits; a longer run could make stoi
            // raise, so it is dropped.
            if (run.size() <= 9) out.push_back(std::stoi(run));
            run.clear();
        }
    }
    return out;
}

// Maps the package's byte to a nullable flag: 1 becomes 0 (no), 2 becomes 1 (yes), and any other
// value becomes null, meaning not set.
Variant ThreeState(std::uint8_t v) { return v == 1 ? Variant(0) : v == 2 ? Variant(1) : Null(); }

}  // namespace

TFireConfigInstaller::TFireConfigInstaller(TShopStorage& storage, TFireConfigCallbacks callbacks, TConfigInstallLog log)
    : storage_(storage), cb_(std::move(callbacks)), log_(std::move(log))
{
}

// Covers every exit without a successful commit, such as an exception from a section. A rollback
// that fails is swallowed, since an exception leaving a destructor would end the program.
TFireConfigInstaller::~TFireConfigInstaller()
{
    if (!inTransaction_) return;
    try {
        storage_.RollbackTransaction();
    } catch (...) {
    }
}

void TFireConfigInstaller::Log(const std::string& line)
{
    if (log_) log_("CI", line);
}

void TFireConfigInstaller::StartTransaction()
{
    storage_.StartTransaction();
    // Set only after the start has succeeded, so a failed start leaves the destructor nothing to
    // roll back.
    inTransaction_ = true;
}

void TFireConfigInstaller::CommitTransaction()
{
    storage_.CommitTransaction();
    // A commit that raises skips this line, so the destructor still rolls back, and no version is
    // reported.
    inTransaction_ = false;
    // The versions only once the shop's rows are committed.
    if (cb_.version)
        for (const auto& [field, version] : installedVersions_) cb_.version(field, version);
}

// Both arguments become SQL text, so pass only fixed names and conditions, never a value from the
// package. An empty condition empties the whole table.
void TFireConfigInstaller::ClearTable(const std::string& table, const std::string& condition)
{
    Log("Удаление из таблицы " + table + (condition.empty() ? "" : ", условие: " + condition));
    storage_.Adapter().Exec("DELETE FROM " + table + (condition.empty() ? "" : " WHERE (" + condition + ")"));
}

// Updates the row whose key column equals the value, or inserts it when there is none. An update
// touches only the listed fields, so a column left out keeps its stored value, while one passed as
// null is erased. Table and column names go into the SQL text and must be literals; the values are
// bound. At least one field is needed for an existing row.
void TFireConfigInstaller::Put(const std::string& table, const char* key, const Variant& value,
                               const std::vector<std::pair<const char*, Variant>>& fields)
{
    auto& db = storage_.Adapter();
    std::vector<Variant> params;
    if (!db.Query("SELECT 1 FROM " + table + " WHERE " + key + " = ?", {value}).Rows.empty()) {
        std::string sql = "UPDATE " + table + " SET ";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            sql += (i ? ", " : "") + std::string(fields[i].first) + " = ?";
            params.push_back(fields[i].second);
        }
        // Parameters follow the order of the marks. For "UPDATE UnitDict SET Name = ?, IsPiece = ?
        // WHERE Code = ?" the key comes last; the INSERT below names it first.
        params.push_back(value);
        db.Exec(sql + " WHERE " + key + " = ?", params);
        return;
    }
    std::string names = key, marks = "?";
    params.push_back(value);
    for (const auto& [name, v] : fields) {
        names += std::string(", ") + name;
        marks += ", ?";
        params.push_back(v);
    }
    db.Exec("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")", params);
}

// Asks the Firebird system tables for a text column's length in characters. Names are upper-cased
// because Firebird stores unquoted identifiers that way. A column that is not found, or has no
// positive length, gives npos, meaning no known limit.
std::size_t TFireConfigInstaller::FieldSize(const std::string& table, const std::string& field)
{
    const db::TDeskRows rows = storage_.Adapter().Query(
        "SELECT f.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON rf.RDB$FIELD_SOURCE = "
        "f.RDB$FIELD_NAME WHERE rf.RDB$RELATION_NAME = ? AND rf.RDB$FIELD_NAME = ?",
        {rtl::text::Upper(table), rtl::text::Upper(field)});
    const std::int32_t size = rows.Rows.empty() ? 0 : IntOf(rows.Rows[0][0]);
    return size > 0 ? static_cast<std::size_t>(size) : std::string::npos;
}

// Keeps each group's ECR sections, which InstallWareGroups does not take from the package. It must
// run before WareGroups is cleared; the flag makes later calls do nothing, so the values stay
// those from before the first clearing.
void TFireConfigInstaller::TakeWareGroupsSnapshot()
{
    if (snapshotTaken_) return;
    snapshotTaken_ = true;
    for (const auto& row :
         storage_.Adapter().Query("SELECT GroupCode, EcrSection, CashlessEcrSection FROM WareGroups").Rows)
        groupSnapshot_[IntOf(row[0])] = {row[1], row[2]};
}

// Saves what the station alone knows about its wares, then empties the ware tables. With onlyWares
// the units and groups stay as they are.
void TFireConfigInstaller::ClearWares(bool onlyWares)
{
    // A second run would refill the caches from tables already emptied and lose the saved stock
    // and prices.
    if (waresCleared_) {
        Log("Товары уже очищены");
        return;
    }
    auto& db = storage_.Adapter();
    Log("Кэширование товаров");
    wareCache_.clear();
    // The optimal quantity lives in another table, so it starts as null and the next loop fills it
    // in. Attribute rows without a ware are ignored.
    for (const auto& r :
         db.Query("SELECT Code, Amount, Price, AvgSelfPrice, MinRemainder, WriteOffNorm FROM Wares").Rows)
        wareCache_[IntOf(r[0])] = {r[1], r[2], r[3], r[4], r[5], Null()};
    for (const auto& r : db.Query("SELECT WareCode, OptimalQty FROM WareAttrs").Rows)
        if (auto it = wareCache_.find(IntOf(r[0])); it != wareCache_.end()) it->second.optimalQty = r[1];
    Log(rtl::Format("Закэшировано товаров: %d", {static_cast<int>(wareCache_.size())}));
    Log("Кэширование локальных штрих-кодов");
    localBarcodes_.clear();
    // Only the station's own barcodes need saving; those with IsInternal = 0 come again with the
    // ware blocks.
    for (const auto& r : db.Query("SELECT BarCode, WareCode, UnitCode, Multiplier FROM BarCodes WHERE IsInternal = 1").Rows)
        localBarcodes_.push_back({r[0], r[1], r[2], r[3]});
    Log(rtl::Format("Закэшировано локальных штрих-кодов: %d", {static_cast<int>(localBarcodes_.size())}));
    Log("Очистка таблицы товаров");
    for (const char* t : {"BarCodes", "Wares", "WareProps", "PropsForWares", "WareAttrs"}) ClearTable(t);
    if (!onlyWares) {
        TakeWareGroupsSnapshot();
        ClearTable("UnitDict");
        // Groups with code 0 or below stay, as 0 is the root to which DeleteItems moves wares and
        // subgroups.
        ClearTable("WareGroups", "GroupCode > 0");
    }
    // 0x20 is kCfgWares in the change mask.
    if (cb_.mask) cb_.mask(0x20);
    waresCleared_ = true;
}

// The table is emptied whatever the section's resync flag says, so the section has to carry the
// complete list; an empty one leaves no trade objects. A failed insert is not caught here and ends
// the section.
void TFireConfigInstaller::InstallTradeObjects(const TRawConfigSection& raw)
{
    const core::TConfigSection s = Parse(raw);
    ClearTable("TradeObjs");
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TTradeObjectConfigBlock>(i);
        storage_.Adapter().Exec("INSERT INTO TradeObjs (Code, Name, ObjType) VALUES (?, ?, ?)",
                                {b.id, b.name, static_cast<int>(b.objType)});
        if (cb_.progress) cb_.progress(b.startPosition);
    }
    // Trade objects have a version field of their own; the other lists that record one here share
    // "WareTableVer", where the section installed last sets the value.
    installedVersions_["TrobjsVer"] = s.version;
    if (cb_.mask) cb_.mask(0x20);
}

// With resync the old names go first and the section is the whole list; without it only the
// properties named in it are changed or added. Names are cut to the column's length.
void TFireConfigInstaller::InstallPropsForWares(const TRawConfigSection& raw)
{
    const core::TConfigSection s = Parse(raw);
    if (s.resync) ClearTable("PropsForWares");
    const std::size_t size = FieldSize("PropsForWares", "Name");
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TWarePropConfigBlock>(i);
        try {
            Put("PropsForWares", "Code", b.id, {{"Name", rtl::text::Truncate(b.name, size)}});
        } catch (const std::exception&) {
            // A property name that does not go in is skipped; the rest go on.
        }
    }
    installedVersions_["WareTableVer"] = s.version;
    if (cb_.mask) cb_.mask(0x20);
}

// Works like the property list, but a resync keeps units with code 0 or below: DeleteItems points
// wares at unit 0 when their unit is removed.
void TFireConfigInstaller::InstallWareUnits(const TRawConfigSection& raw)
{
    const core::TConfigSection s = Parse(raw);
    if (s.resync) ClearTable("UnitDict", "Code > 0");
    const std::size_t size = FieldSize("UnitDict", "Name");
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TWareUnitConfigBlock>(i);
        // A unit that cannot be written is skipped, and progress still moves on.
        try {
            Put("UnitDict", "Code", b.id, {{"Name", rtl::text::Truncate(b.name, size)}, {"IsPiece", b.isPiece}});
        } catch (const std::exception&) {
        }
        if (cb_.progress) cb_.progress(b.startPosition);
    }
    installedVersions_["WareTableVer"] = s.version;
    if (cb_.mask) cb_.mask(0x20);
}

// Replaces or updates ware groups while keeping the station's ECR sections, which come from the
// snapshot when the table has been cleared.
void TFireConfigInstaller::InstallWareGroups(const TRawConfigSection& raw)
{
    const core::TConfigSection s = Parse(raw);
    if (s.resync) {
        // The snapshot has to come before the clearing. If ClearWares has already taken it, this
        // call does nothing and the earlier values hold.
        TakeWareGroupsSnapshot();
        ClearTable("WareGroups", "GroupCode > 0");
    }
    const std::size_t size = FieldSize("WareGroups", "GroupName");
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TWareGroupConfigBlock>(i);
        // Values that mean "not set" (0, -1, -1000 or a date below 1.0, depending on the field)
        // are written as null rather than left out, so an update also erases what an earlier
        // package had set.
        std::vector<std::pair<const char*, Variant>> f = {
            {"GroupName", rtl::text::Truncate(b.name, size)},
            {"ParentGroupCode", b.parentGroupCode},
            {"AllowSmartCardPayment", ThreeState(b.allowSmartCardPayment)},
            {"IsMarkable", ThreeState(b.isMarkable)},
            {"TaxSystem", b.taxSystem != 0 ? Variant(static_cast<int>(b.taxSystem)) : Null()},
            {"MarkTypeCode", b.markTypeCode != 0 ? Variant(b.markTypeCode) : Null()},
            {"AgentAttribute", b.agentAttribute != -1 ? Variant(b.agentAttribute) : Null()},
            {"AgentOwnerContractorID", b.agentOwnerContractorId != -1000 ? Variant(b.agentOwnerContractorId) : Null()},
            {"WithOutEnteringMarkDate",
             b.withoutEnteringMarkDate.Value() >= 1.0 ? Variant(b.withoutEnteringMarkDate.Value()) : Null()},
        };
        // If group 12 had EcrSection 3 before the clearing, it is inserted again with 3. When
        // nothing was cleared the snapshot is empty, both columns are left out, and an update
        // leaves them untouched.
        if (auto it = groupSnapshot_.find(b.id); it != groupSnapshot_.end()) {
            f.push_back({"EcrSection", it->second.first});
            f.push_back({"CashlessEcrSection", it->second.second});
        }
        try {
            Put("WareGroups", "GroupCode", b.id, f);
        } catch (const std::exception&) {
        }
        if (cb_.progress) cb_.progress(b.startPosition);
    }
    installedVersions_["WareTableVer"] = s.version;
    if (cb_.mask) cb_.mask(0x20);
}

// Unlike units and groups, a row that fails here is not skipped: the exception leaves the method
// before the version is recorded.
void TFireConfigInstaller::InstallAlcoWareTypes(const TRawConfigSection& raw)
{
    const core::TConfigSection s = Parse(raw);
    if (s.resync) ClearTable("AlcoWareType");
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TAlcoWareTypeConfigBlock>(i);
        Put("AlcoWareType", "Code", b.id, {{"Name", b.name}});
        if (cb_.progress) cb_.progress(b.startPosition);
    }
    installedVersions_["WareTableVer"] = s.version;
    if (cb_.mask) cb_.mask(0x20);
}

// Writes each alternative group and rebuilds its mapping, which links it to ordinary groups and to
// single wares.
void TFireConfigInstaller::InstallAltWareGroups(const TRawConfigSection& raw)
{
    const core::TConfigSection s = Parse(raw);
    auto& db = storage_.Adapter();
    if (s.resync) {
        ClearTable("Alt_Groups", "Code > 0");
        ClearTable("Alt_Groups_Mapping", "Alt_Group_Code > 0");
    }
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TAltWareGroupConfigBlock>(i);
        Put("Alt_Groups", "Code", b.id, {{"Name", b.name}, {"Parent_Code", b.parentCode}});
        if (cb_.progress) cb_.progress(b.startPosition);
        // The block holds the group's complete mapping, so the old rows go first; otherwise links
        // removed at the office would stay and the rest would be doubled.
        db.Exec("DELETE FROM Alt_Groups_Mapping WHERE Alt_Group_Code = ?", {b.id});
        // Each mapping row fills either the base group or the ware and leaves the other null. For
        // group 4, base groups "3,15" give the rows (4, 3, null) and (4, 15, null).
        for (std::int32_t g : Codes(b.baseGroups))
            db.Exec("INSERT INTO Alt_Groups_Mapping (Alt_Group_Code, Base_Group_Code, WareCode) VALUES (?, ?, NULL)",
                    {b.id, g});
        for (std::int32_t w : Codes(b.wares))
            db.Exec("INSERT INTO Alt_Groups_Mapping (Alt_Group_Code, Base_Group_Code, WareCode) VALUES (?, NULL, ?)",
                    {b.id, w});
    }
}

// Adds or updates wares together with their barcodes, properties and bundles. A ware missing from
// the table is treated as new and takes back its saved stock and prices if ClearWares cached it;
// local barcodes return at the end.
void TFireConfigInstaller::InstallWares(const TRawConfigSection& raw)
{
    const core::TConfigSection s = Parse(raw);
    auto& db = storage_.Adapter();
    std::set<std::int32_t> codes;
    // The codes present decide between update and insert, and later which local barcodes still
    // have a ware.
    for (const auto& r : db.Query("SELECT Code FROM Wares").Rows) codes.insert(IntOf(r[0]));
    const std::size_t size = FieldSize("Wares", "Name");
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TWareConfigBlock>(i);
        const bool exists = codes.count(b.id) > 0;
        // A condition that fails: null for an existing ware, left out for a new one.
        std::vector<std::pair<const char*, Variant>> f;
        auto when = [&](const char* name, bool holds, const Variant& v) {
            if (holds) f.push_back({name, v});
            else if (exists) f.push_back({name, Null()});
        };
        f.insert(f.end(), {{"GroupCode", b.groupCode},
                           {"Units", b.unitCode},
                           {"Name", rtl::text::Truncate(b.name, size)},
                           {"IsService", b.isService ? 1 : 0},
                           {"Is_Disabled", b.isDisabled ? 1 : 0},
                           {"Sale_Only_In_Bundling", b.saleOnlyInBundling ? 1 : 0},
                           {"EnableFreePrice", b.enableFreePrice ? 1 : 0},
                           {"IsAlco", b.isAlco ? 1 : 0},
                           {"ForbidIncome", b.forbidIncome ? 1 : 0},
                           {"ExtIdentifier", b.extIdentifier},
                           {"OriginId", b.originId},
                           {"WareType", b.wareType},
                           {"EcrItemType", b.ecrItemType}});
        // Here 0 is a real value and only a negative one means unset, while the ECR sections below
        // need more than 0. With nds = -1 an existing ware gets NDS = null, and a new one is
        // inserted without the column.
        when("NDS", b.nds >= 0, b.nds);
        when("NP", b.np >= 0, b.np);
        when("EcrSection", b.ecrSection > 0, b.ecrSection);
        when("CashlessEcrSection", b.cashlessEcrSection > 0, b.cashlessEcrSection);
        when("AnalogGroupCode", b.analogGroupCode >= 0, b.analogGroupCode);
        when("ManufacturerCode", b.manufacturerCode >= 0, b.manufacturerCode);
        when("AlcoWareTypeCode", b.alcoWareTypeCode != 0, b.alcoWareTypeCode);
        when("AlcoVolume", b.alcoVolume > 0, b.alcoVolume);
        when("AlcoImporterCode", b.alcoImporterCode != -1, b.alcoImporterCode);
        if (exists) {
            Log(rtl::Format("Изменение товара %d", {b.id}));
            // The list holds no stock or price columns at this point, so updating an existing ware
            // leaves its Amount, Price and AvgSelfPrice as they are.
            Put("Wares", "Code", b.id, f);
        } else {
            Log(rtl::Format("Добавление товара %d", {b.id}));
            f.insert(f.end(), {{"InitialRemainder", 0}, {"Income", 0}, {"Discard", 0}, {"MainQty", 0}});
            const auto cached = wareCache_.find(b.id);
            if (cached != wareCache_.end()) {
                const TCachedWare& c = cached->second;
                f.push_back({"Amount", c.amount});
                // The package's price wins. With 52.30 cached, a block price of 0 brings back
                // 52.30, while a block price of 54 is added further down instead. The two
                // conditions exclude each other, so Price is never named twice in the INSERT; if
                // neither price is positive the column is left out.
                if (NumOf(c.price) > 0 && b.price <= 0) f.push_back({"Price", c.price});
                if (NumOf(c.avgSelfPrice) > 0) f.push_back({"AvgSelfPrice", c.avgSelfPrice});
                if (NumOf(c.minRemainder) > 0) f.push_back({"MinRemainder", c.minRemainder});
                f.push_back({"WriteOffNorm", c.writeOffNorm});
            } else {
                f.push_back({"Amount", 0});
                f.push_back({"WriteOffNorm", 0});
            }
            if (b.price > 0) f.push_back({"Price", b.price});
            Put("Wares", "Code", b.id, f);
            // ClearWares emptied WareAttrs too, so the optimal quantity needs its own row again.
            if (cached != wareCache_.end() && NumOf(cached->second.optimalQty) > 0)
                db.Exec("INSERT INTO WareAttrs (WareCode, OptimalQty) VALUES (?, ?)", {b.id, cached->second.optimalQty});
            // A repeated block for this ware then counts as an update, and its local barcodes find
            // it below.
            codes.insert(b.id);
        }
        // Only the office's barcodes are replaced; those made at the station stay.
        db.Exec("DELETE FROM BarCodes WHERE WareCode = ? AND IsInternal = 0", {b.id});
        for (const auto& bc : b.barCodes) {
            // Removes a local barcode equal to the office's one, or a repeat within the block, so
            // the pair is stored once and as the office's.
            db.Exec("DELETE FROM BarCodes WHERE BarCode = ? AND WareCode = ?", {bc.barCode, b.id});
            db.Exec("INSERT INTO BarCodes (WareCode, BarCode, IsInternal, UnitCode, Multiplier) VALUES (?, ?, 0, ?, ?)",
                    {b.id, bc.barCode, bc.unitCode, bc.multiplier});
        }
        // The block's properties replace the old set entirely, so one no longer listed disappears.
        db.Exec("DELETE FROM WareProps WHERE WareCode = ?", {b.id});
        for (const auto& p : b.props) storage_.AddWareProp(b.id, p.propId, p.value);
        // The bundling table is optional in the database. The rows replaced are those where this
        // ware is the service, not those where it is a component.
        if (storage_.Adapter().HasTable("WARES_BUNDLING")) {
            db.Exec("DELETE FROM WARES_BUNDLING WHERE SERVICE_CODE = ?", {b.id});
            for (const auto& x : b.bundling)
                db.Exec("INSERT INTO WARES_BUNDLING (SERVICE_CODE, WARE_CODE, Amount, Flags) VALUES (?, ?, ?, ?)",
                        {b.id, x.wareCode, x.amount, x.flags});
        }
        if (cb_.progress) cb_.progress(b.startPosition);
    }
    // Runs last, when the codes and the office's barcodes are complete. A local barcode returns
    // only if its ware exists and the same pair is not already there, so the office's row wins.
    // Without a prior ClearWares the list is empty and nothing happens.
    for (const auto& bc : localBarcodes_)
        if (codes.count(IntOf(bc.wareCode)) &&
            db.Query("SELECT 1 FROM BarCodes WHERE BarCode = ? AND WareCode = ?", {bc.barcode, bc.wareCode}).Rows.empty())
            db.Exec("INSERT INTO BarCodes (WareCode, BarCode, IsInternal, UnitCode, Multiplier) VALUES (?, ?, 1, ?, ?)",
                    {bc.wareCode, bc.barcode, bc.unitCode, bc.multiplier});
    installedVersions_["WareTableVer"] = s.version;
    if (cb_.mask) cb_.mask(0x20);
}

// Carries out the office's removals, listed as pairs of kind and code in the section's first
// block. References to a removed unit or parent group are moved to 0 before the row itself goes.
// No version is recorded here.
void TFireConfigInstaller::DeleteItems(const TRawConfigSection& raw)
{
    const core::TConfigSection s = Parse(raw);
    if (s.Count() == 0) return;
    auto& db = storage_.Adapter();
    // The table and key names are joined into the SQL, so only literals may be passed; the code is
    // bound. The mask bit is raised even if no row matched.
    auto del = [&](const char* table, const char* key, std::int32_t code) {
        Log(rtl::Format("Удаление из %s, код: %d", {table, code}));
        db.Exec(std::string("DELETE FROM ") + table + " WHERE " + key + " = ?", {code});
        if (cb_.mask) cb_.mask(0x20);
    };
    const auto& b = s.BlockAs<core::TDeletedItemsConfigBlock>(0);
    for (std::size_t i = 0; i < b.items.size(); ++i) {
        const auto [kind, code] = b.Get(i);
        switch (kind) {
        case 5:
            Log("Удаление ед. изм.");
            Log(rtl::Format("Простановка у товаров ед.изм. с кодом 0 вместо %d", {code}));
            // Wares move to unit 0 first, so none is left pointing at the unit being removed.
            db.Exec("UPDATE Wares SET Units = 0 WHERE Units = ?", {code});
            del("UnitDict", "Code", code);
            break;
        case 6:
            Log("Удаление группы товаров");
            Log(rtl::Format("Перемещение товаров из группы %d в корневую (с кодом 0)", {code}));
            db.Exec("UPDATE Wares SET GroupCode = 0 WHERE GroupCode = ?", {code});
            Log(rtl::Format("Перемещение подгрупп из группы %d в корневую (с кодом 0)", {code}));
            // Only direct children move. If 40 lies under 12 and 41 under 40, removing 12 puts 40
            // at the root and leaves 41 under 40.
            db.Exec("UPDATE WareGroups SET ParentGroupCode = 0 WHERE ParentGroupCode = ?", {code});
            del("WareGroups", "GroupCode", code);
            break;
        case 7:
            // Tables that a database may lack are checked first, since a DELETE on a missing table
            // would raise and stop the remaining removals.
            if (db.HasTable("DeletedWares")) del("DeletedWares", "WareCode", code);
            del("Wares", "Code", code);
            del("BarCodes", "WareCode", code);
            del("WareProps", "WareCode", code);
            if (db.HasTable("WARES_BUNDLING")) del("WARES_BUNDLING", "Ware_Code", code);
            break;
        case 12: del("PropsForWares", "Code", code); break;
        case 19: del("AlcoWareType", "Code", code); break;
        case 22:
            Log("Удаление Альтернативной группы товаров");
            Log(rtl::Format("Перемещение дочерних альтернативных групп из удаляемой альтернативной группы %d в "
                            "корневую (с кодом 0)",
                            {code}));
            // Child groups go to the root before their parent is deleted, as with ordinary groups.
            db.Exec("UPDATE Alt_Groups SET Parent_Code = 0 WHERE Parent_Code = ?", {code});
            del("Alt_Groups", "Code", code);
            break;
        // Other kinds are passed over without a log line, and the loop goes on to the next item.
        default: break;
        }
    }
}

}  // namespace data
