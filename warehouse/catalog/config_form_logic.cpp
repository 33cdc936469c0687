/*
 * Holds the warehouse settings while they are edited: Open reads the TradeConfig row, draft
 * folders, exchange paths, scales, station row and registry numbers into members, the small
 * queries derive from them what the window enables or shows, and Save writes them back. Open has
 * to run first, because Save stores whatever the members hold. The edits in between touch the
 * members alone. Save checks, then writes the trade database in one transaction, and after that
 * the station row, ini values, scales and registry, which that transaction does not cover.
 */
#include "warehouse/catalog/config_form_logic.h"

#include <algorithm>

#include "core/base/runtime/option_chunks.h"
#include "core/base/runtime/program_options.h"
#include "core/xml/xml_document.h"
#include "data/events/shop_event_log.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "warehouse/catalog/catalog_values_p.h"

namespace warehouse {
namespace {

using catalog_values::Absent;
using catalog_values::Int;
using catalog_values::Text;
using rtl::Variant;

constexpr std::uint32_t kOptNetworkOfficeLink = 0x00010000;
constexpr std::uint32_t kOptTcpOfficeLink = 0x10040000;
constexpr std::uint32_t kOptOfficeLinkOnFiles = 0x40000800;
constexpr const char* kProgramOptionsBase = "Flags";

// Null means the row has no such column, which differs from a column that holds a null value. The
// pointer leads into the row, so it must not outlive the entry.
const Variant* ConfigField(const TConfigRow& row, const std::string& name)
{
    const auto it = row.find(name);
    return it == row.end() ? nullptr : &it->second;
}

// A missing column and a null value both count as no value.
bool ConfigHasValue(const TConfigRow& row, const std::string& name)
{
    const Variant* v = ConfigField(row, name);
    return v && !Absent(*v);
}

// A missing column leaves its word at 0. Words are stored as signed integers, so a stored -1 comes
// back as 0xFFFFFFFF with no bit lost.
core::TProgOptChunks StationOptionWords(const TConfigRow& row)
{
    core::TProgOptChunks words{};
    for (int i = 0; i < core::kProgOptChunkCount; ++i)
        if (const Variant* v = ConfigField(row, core::OptionChunkFieldName(kProgramOptionsBase, i)))
            words[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(Int(*v));
    return words;
}

void PutStationOptionWords(TConfigRow& row, const core::TProgOptChunks& words)
{
    for (int i = 0; i < core::kProgOptChunkCount; ++i) {
        const std::string name = core::OptionChunkFieldName(kProgramOptionsBase, i);
        // Words without a column in the row are dropped, so the row gains no column that was not
        // read with it.
        if (row.count(name))
            row[name] = Variant(static_cast<std::int32_t>(words[static_cast<std::size_t>(i)]));
    }
}

}  // namespace

// Names that differ just in case are equivalent under this order: "flags" and "FLAGS" are one key.
// Code that looks a column up need not know how the database spells it.
bool TConfigColumnLess::operator()(const std::string& a, const std::string& b) const
{
    return rtl::text::Upper(a) < rtl::text::Upper(b);
}

// The columns SaveTradeDatabase may write. A column left out here is not stored, even when the
// table has it and trade_ holds a changed value, so a new setting has to be added to the list.
const std::vector<std::string>& ConfigTradeColumns()
{
    static const std::vector<std::string> columns{
        "OrgName", "defProviderCode", "useNDS", "defNDS", "movBpLast", "movBpRetail", "fRptSelfPriceIncludesNDS",
        "numPrefix", "numSeparator", "numReadOnly", "Autosave_Time", "Report_Period_By_Relays", "AllowComplimentDocNo",
        "ComplimentDocNoName", "ComplimentDocNoPrefix", "ComplimentDocNoStr", "SMAutoCreateSlice", "SMShowWarning",
        "SMCreateSliceWhenRelayClose", "SMPeriod", "SMTimeBased", "SMStartTime", "SMEndTime", "ioLongPath",
        "inputPath", "useOfficeForDocExchange", "draftsPath", "defUnitCode", "defRetNDS", "Max_Ware_Code_Length",
        "GrowthDeclineSalesPercentIsOn", "GrowthDeclineSalesPercent", "defExtra", "AllowWaregroupExtraManualEdit",
        "ChangingPriceOnlyBigWay", "DefRoundWithinTenValue", "DefLowerRangeRoundingWithinTen", "defRoundValue",
        "DenyWarecomingWithoutPricing", "CLOSE_PERIOD_SLICE_CODE", "ClosePeriodDate", "flags", "flags2",
        // carried through unchanged
        "defNP", "defRetNP", "useNP", "useRetNDS", "useRetNP", "defTradeObjExtra", "CreateOutputSubFolder"};
    return columns;
}

const std::vector<std::string>& ConfigStationColumns()
{
    static const std::vector<std::string> columns{"RudID",          "Name",          "OrganizationName",
                                                  "ModemComPort",   "ModemTermSpeed", "ModemInitString",
                                                  "ModemType",      "OfficeServerAddress", "DriveLetter"};
    return columns;
}

// Picks the Russian plural by the last digit, except that numbers ending in 10 to 19 take the
// general form. 21 has last 1 and tens 2, giving "Каждый день"; 11 has tens 1, giving "Каждые
// дней"; 23 gives "Каждые дня"; 0 falls through to "дней".
std::pair<std::string, std::string> SlicePeriodWords(int days)
{
    const int last = days % 10;
    const int tens = days % 100 / 10;
    if (tens != 1 && last == 1)
        return {"Каждый", "день"};
    if (tens != 1 && last >= 2 && last <= 4)
        return {"Каждые", "дня"};
    return {"Каждые", "дней"};
}

const std::vector<std::string>& ScannerPortNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n{"<НЕТ>"};
        // The index equals the port number: entry 0 is no port, entry 3 is COM3, and the last is
        // 32.
        for (int i = 1; i <= 32; ++i)
            n.push_back("COM" + std::to_string(i));
        return n;
    }();
    return names;
}

const std::vector<std::string>& ScannerChannelNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n{"Выделенный", "С3 - 1 (ТРК)", "С3 - 2 (ККМ)", "С3 - 3 (УМ)"};
        // Starting at 4 continues the four names above, so the index equals the number in the
        // caption: entry 7 reads "C4 - 7" and the list has 20 entries.
        for (int i = 4; i <= 19; ++i)
            n.push_back("C4 - " + std::to_string(i));
        return n;
    }();
    return names;
}

// Each row becomes an XML document of its own, whose text is stored as an attribute of the outer
// root. Two rows give count 2 and the attributes Scales0 and Scales1. The row's id is not written;
// a row is known by its position.
std::string BuildScalesDocument(const std::vector<TConfigScalesRow>& rows)
{
    core::TXMLDocument doc;
    core::TXMLNode* root = doc.CreateNewRoot("Scales");
    root->AddAttribute("count", static_cast<std::int64_t>(rows.size()));
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const TConfigScalesRow& r = rows[n];
        core::TXMLDocument one;
        core::TXMLNode* s = one.CreateNewRoot("Scales");
        s->AddAttribute("drivertype", r.driverType);
        s->AddAttribute("params", r.params);
        s->AddAttribute("warestableid", r.tableId);
        s->AddAttribute("advstr", r.advStr);
        s->AddAttribute("descr", r.description);
        s->AddAttribute("active", r.isActive ? 1 : 0);
        root->AddAttribute("Scales" + std::to_string(n), one.AsString());
    }
    return doc.AsString();
}

TConfigFormLogic::TConfigFormLogic(TConfigFormContext context) : context_(std::move(context))
{
    // The search memory is shared by the whole program; without the reset, the first search here
    // would skip the values up to an earlier window's last hit.
    ResetFlagSearch();
}

// Needs context_.trade, which is used without a test. The lists are cleared or replaced before
// they are filled, so a second call starts afresh from the stored data.
void TConfigFormLogic::Open()
{
    data::TShopStorage& s = *context_.trade;
    const db::TDeskRows rows = s.OpenRecordSet("SELECT * FROM TradeConfig");
    trade_.clear();
    // An empty table leaves trade_ empty, and the option words below then start at 0.
    if (!rows.Rows.empty())
        for (std::size_t i = 0; i < rows.Columns.size(); ++i)
            trade_[rows.Columns[i]] = rows.Rows[0][i];
    // For a table without this column the date comes from the callback. It serves PeriodLabel and
    // does not reach the UPDATE, which takes just the columns the table has.
    if (!trade_.count("ClosePeriodDate") && context_.closePeriodDate) {
        const auto closed = context_.closePeriodDate();
        trade_["ClosePeriodDate"] = closed ? Variant(*closed) : Variant::Null();
    }
    // Copied before the defaults below are filled in, so it shows what was read and not what the
    // window supplied.
    storedTrade_ = trade_;
    TSkladarOptChunks words{};
    if (const Variant* f = ConfigField(trade_, "flags"))
        words[0] = static_cast<std::uint32_t>(Int(*f));
    if (const Variant* f = ConfigField(trade_, "flags2"))
        words[1] = static_cast<std::uint32_t>(Int(*f));
    flags_.Load(words, context_.otherTradeObjects);
    if (!ConfigHasValue(trade_, "Max_Ware_Code_Length"))
        trade_["Max_Ware_Code_Length"] = Variant(5);

    ini_ = context_.ini;
    exchange_.clear();
    for (const auto& [code, path] : ini_.exchangePaths) {
        const std::string name =
            Text(s.SelectValue("SELECT name FROM tradeObjs WHERE code = ?", {Variant(code)}));
        // The row is kept even when the object's name is empty, so that a path is not lost on
        // saving.
        exchange_.push_back({code, name, path});
    }
    drafts_.clear();
    // Position matters in drafts_: entry 0 is stored as draftsPath, the rest in draft_paths. When
    // draftsPath is blank, the first folder from draft_paths moves to entry 0 and is saved as
    // draftsPath.
    const std::string first = rtl::text::Trim(Text(trade_["draftsPath"]));
    if (!first.empty())
        drafts_.push_back(first);
    for (const auto& r : s.OpenRecordSet("SELECT path FROM draft_paths").Rows) {
        const std::string p = rtl::text::Trim(Text(r[0]));
        if (!p.empty())
            drafts_.push_back(p);
    }
    scales_ = context_.scales;

    // Without a main store station_ stays as it was, and Save leaves the station row alone.
    if (context_.mainStore && context_.readStationRow) {
        station_ = context_.readStationRow();
        const core::TProgOptChunks words2 = StationOptionWords(station_);
        networkLink_ = core::IsOptBit(kOptNetworkOfficeLink, words2);
        linkOnFiles_ = core::IsOptBit(kOptOfficeLinkOnFiles, words2);
    }
    if (context_.readRegistry) {
        // The 1 is the fallback handed to the registry reader.
        GroupReportMaxLevel = context_.readRegistry(kRegistryGroupLevel, 1);
        IlliquidDays = context_.readRegistry(kRegistryIlliquidDays, 1);
    }
}

namespace {

// A missing column or a null reads as not ticked; any nonzero number reads as ticked.
bool ConfigTicked(const TConfigRow& row, const char* column)
{
    const Variant* v = ConfigField(row, column);
    return v && catalog_values::Flag(*v);
}

}  // namespace

bool TConfigFormLogic::IncomingVatRateEnabled() const { return ConfigTicked(trade_, "useNDS"); }

bool TConfigFormLogic::ComplimentControlsEnabled() const { return ConfigTicked(trade_, "AllowComplimentDocNo"); }

std::string TConfigFormLogic::ComplimentNameShown() const
{
    const Variant* v = ConfigField(trade_, "ComplimentDocNoName");
    const std::string name = v ? Text(*v) : std::string();
    return name.empty() ? "<Дополнительный признак>" : name;
}

bool TConfigFormLogic::SlicePeriodPanelEnabled() const
{
    // With SMAutoCreateSlice ticked, SMCreateSliceWhenRelayClose alone decides and SMShowWarning
    // has no say. With both of the first two ticked the panel is off, even if the warning is on.
    if (ConfigTicked(trade_, "SMAutoCreateSlice"))
        return !ConfigTicked(trade_, "SMCreateSliceWhenRelayClose");
    return ConfigTicked(trade_, "SMShowWarning");
}

bool TConfigFormLogic::SliceTimesEnabled() const
{
    return SlicePeriodPanelEnabled() && ConfigTicked(trade_, "SMTimeBased");
}

bool TConfigFormLogic::CancelPeriodEnabled() const
{
    return context_.isAdmin && ConfigHasValue(trade_, "CLOSE_PERIOD_SLICE_CODE");
}

std::string TConfigFormLogic::PeriodLabel() const
{
    const Variant* date = ConfigField(trade_, "ClosePeriodDate");
    // Both the slice code and the date are needed: a code without a date still reads as not
    // closed.
    if (!ConfigHasValue(trade_, "CLOSE_PERIOD_SLICE_CODE") || !date || Absent(*date))
        return kPeriodNotClosed;
    return "Период закрыт " + rtl::FormatDateTime("dd.mm.yyyy", rtl::TDateTime(rtl::VarToDouble(*date)));
}

// Changes trade_ and nothing else; the database and the event log follow in SaveTradeDatabase.
// Without a confirm callback it goes ahead unasked.
bool TConfigFormLogic::CancelPeriodClosing()
{
    if (context_.confirm && !context_.confirm(kCancelPeriodQuestion))
        return false;
    trade_["CLOSE_PERIOD_SLICE_CODE"] = Variant::Null();
    // Tested first so that no key is added for a column that was not there.
    if (trade_.count("ClosePeriodDate"))
        trade_["ClosePeriodDate"] = Variant::Null();
    return true;
}

bool TConfigFormLogic::AddDraftFolder(const std::string& folder)
{
    const std::string f = rtl::text::Trim(folder);
    // Duplicates are found by exact comparison after trimming: " D:\docs " matches "D:\docs", but
    // "d:\docs" counts as another folder.
    if (f.empty() || std::find(drafts_.begin(), drafts_.end(), f) != drafts_.end())
        return false;
    drafts_.push_back(f);
    return true;
}

bool TConfigFormLogic::RemoveDraftFolder(std::size_t index)
{
    if (index >= drafts_.size())
        return false;
    if (context_.confirm && !context_.confirm("Удалить каталог " + drafts_[index] +
                                              " из списка каталогов для черновиков?"))
        return false;
    // Removing entry 0 promotes the next folder, which the next save stores as draftsPath.
    drafts_.erase(drafts_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool TConfigFormLogic::RemoveExchangeRow(std::size_t index)
{
    if (index >= exchange_.size())
        return false;
    if (context_.confirm && !context_.confirm("Удалить путь для объекта " + exchange_[index].objectName + "?"))
        return false;
    // ini_ keeps the path until Save rebuilds exchangePaths from these rows.
    exchange_.erase(exchange_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

TConfigScalesRow& TConfigFormLogic::AddScalesRow()
{
    TConfigScalesRow row;
    row.id = static_cast<std::int32_t>(scales_.size()) + 1;
    scales_.push_back(row);
    // The reference points into the vector and may dangle after the next AddScalesRow.
    return scales_.back();
}

std::vector<std::pair<std::int32_t, std::string>> TConfigFormLogic::ScalesTables() const
{
    std::vector<std::pair<std::int32_t, std::string>> tables;
    if (!context_.trade)
        return tables;
    for (const auto& r : context_.trade->OpenRecordSet("SELECT Id, TableName FROM WaresScalesPos ORDER BY Id").Rows)
        tables.emplace_back(Int(r[0]), Text(r[1]));
    return tables;
}

// Returns the first problem found and changes nothing, so Save can stop here with no store
// touched.
std::optional<TConfigStop> TConfigFormLogic::Check() const
{
    for (const TExchangePathRow& r : exchange_) {
        // A negative code marks a row whose object is not chosen yet; 0 passes.
        if (r.objectCode < 0)
            return TConfigStop{"Пожалуйста выберите объект", "Каталоги"};
        if (rtl::text::Trim(r.path).empty())
            return TConfigStop{"Пожалуйста укажите путь для объекта " + r.objectName, "Каталоги"};
    }
    if (context_.mainStore) {
        const Variant* code = ConfigField(station_, "RudID");
        // A blank code is caught before the number is read, because Int turns a null into 0 and
        // the user would be told the code is wrong instead of missing.
        if (!code || Absent(*code) || rtl::text::Trim(rtl::VarToStr(*code)).empty())
            return TConfigStop{"Не задан код торгового объекта", "Идентификация"};
        if (Int(*code) <= 0)
            return TConfigStop{"Неправильный код торгового объекта", "Идентификация"};
    }
    return std::nullopt;
}

// Settles the derived values in trade_, builds an UPDATE from the columns that the list, the table
// and trade_ share, and writes it together with the draft folders. What follows the commit, the
// event and the option reset, thus speaks of stored values.
void TConfigFormLogic::SaveTradeDatabase()
{
    data::TShopStorage& s = *context_.trade;
    const TSkladarOptChunks words = flags_.Save();
    trade_["flags"] = Variant(static_cast<std::int32_t>(words[0]));
    // The second word is put into trade_ when the row that was read had a column for it.
    if (trade_.count("flags2") || storedTrade_.count("flags2"))
        trade_["flags2"] = Variant(static_cast<std::int32_t>(words[1]));
    // An emptied list stores an empty text; otherwise the removed folder would stay in the
    // database and return at the next Open.
    trade_["draftsPath"] = drafts_.empty() ? Variant(std::string()) : Variant(drafts_.front());
    // Empty texts in these two columns are stored as null.
    for (const char* column : {"ComplimentDocNoName", "ComplimentDocNoStr"})
        if (ConfigField(trade_, column) && Text(trade_[column]).empty())
            trade_[column] = Variant::Null();
    if (!ConfigHasValue(trade_, "Max_Ware_Code_Length"))
        trade_["Max_Ware_Code_Length"] = Variant(5);
    // movBpRetail is derived as the opposite of movBpLast, 1 giving 0 and 0 giving 1, which
    // overwrites whatever it held. Without a value in movBpLast it stays as it is.
    if (ConfigHasValue(trade_, "movBpLast"))
        trade_["movBpRetail"] = Variant(catalog_values::Flag(trade_["movBpLast"]) ? 0 : 1);

    // The stored row is read again: only what the window edits changes.
    const db::TDeskRows stored = s.OpenRecordSet("SELECT * FROM TradeConfig");
    std::string sets;
    std::vector<Variant> values;
    for (const std::string& column : ConfigTradeColumns()) {
        const auto it = std::find_if(stored.Columns.begin(), stored.Columns.end(),
                                     [&](const std::string& c) { return rtl::text::SameText(c, column); });
        if (it == stored.Columns.end() || !trade_.count(column))
            continue;
        // Uses the table's own spelling of the name. The value is added in the same pass as its
        // placeholder, because the two are matched by position.
        sets += (sets.empty() ? "" : ", ") + *it + " = ?";
        values.push_back(trade_[column]);
    }
    s.StartTransaction();
    try {
        if (!sets.empty())
            s.ExecSQL("UPDATE TradeConfig SET " + sets, values);
        // The list is replaced as a whole, in the same transaction as the UPDATE, so a failed
        // insert brings the old folders back.
        s.ExecSQL("DELETE FROM draft_paths");
        // Starts at 1, as entry 0 has gone into draftsPath.
        for (std::size_t i = 1; i < drafts_.size(); ++i)
            s.ExecSQL("INSERT INTO draft_paths (path) VALUES (?)", {Variant(drafts_[i])});
        s.CommitTransaction();
    } catch (...) {
        s.RollbackTransaction();
        // Passed on so that Save ends here, before the station row, ini values and registry are
        // touched.
        throw;
    }
    // Judged against the row as it was read again, not as the window opened.
    bool storedClosing = false;
    for (std::size_t i = 0; i < stored.Columns.size() && !stored.Rows.empty(); ++i)
        if (rtl::text::SameText(stored.Columns[i], "CLOSE_PERIOD_SLICE_CODE"))
            storedClosing = !Absent(stored.Rows[0][i]);
    // True when the database held a slice code and this save removed it. A second save finds the
    // code already null and logs nothing more.
    const bool cancelled = !ConfigHasValue(trade_, "CLOSE_PERIOD_SLICE_CODE") && storedClosing;
    if (cancelled && context_.eventLog)
        context_.eventLog->LogInfo(kPeriodClosingCancelled);
    ResetSkladarOptions(words);
    storedTrade_ = trade_;
}

void TConfigFormLogic::SaveStationRow()
{
    // Starts from the words already in the row, so the options this window does not show keep
    // their values.
    core::TProgOptChunks words = StationOptionWords(station_);
    if (networkLink_) {
        core::SetProgOptBit(kOptNetworkOfficeLink, words);
        core::SetProgOptBit(kOptTcpOfficeLink, words);
    } else {
        core::ClearProgOptBit(kOptNetworkOfficeLink, words);
    }
    if (linkOnFiles_)
        core::SetProgOptBit(kOptOfficeLinkOnFiles, words);
    else
        core::ClearProgOptBit(kOptOfficeLinkOnFiles, words);
    PutStationOptionWords(station_, words);
    if (context_.writeStationRow)
        context_.writeStationRow(station_);
    // The process's options follow the stored words.
    for (std::uint32_t id : {kOptNetworkOfficeLink, kOptTcpOfficeLink, kOptOfficeLinkOnFiles})
        core::SetProgOpt(id, core::IsOptBit(id, words));
    // Check has made sure that this code is above 0.
    if (context_.setOwnTradeObject)
        context_.setOwnTradeObject(Int(station_["RudID"]));
}

// Order matters: Check runs before any write, and an exception from the trade database leaves the
// later stores untouched. A stop returned by Check means nothing was stored, whereas the one about
// the scales comes after everything else was.
std::optional<TConfigStop> TConfigFormLogic::Save()
{
    if (auto stop = Check())
        return stop;
    SaveTradeDatabase();
    if (context_.mainStore)
        SaveStationRow();
    // Rebuilt from nothing so that removed rows disappear. If two rows carry the same object code,
    // the later path stays.
    ini_.exchangePaths.clear();
    for (const TExchangePathRow& r : exchange_)
        ini_.exchangePaths[r.objectCode] = r.path;
    if (context_.applyIni)
        context_.applyIni(ini_);
    // A list that does not load leaves the one in use; the rest is stored
    // all the same and the window stays with the scales as typed, to be
    // put right and confirmed again.
    const bool scalesLoaded = !context_.loadScales || context_.loadScales(BuildScalesDocument(scales_));
    if (context_.writeIniFile)
        context_.writeIniFile();
    if (context_.writeRegistry) {
        context_.writeRegistry(kRegistryGroupLevel, GroupReportMaxLevel);
        context_.writeRegistry(kRegistryIlliquidDays, IlliquidDays);
    }
    // Reported last, so that a bad scales list does not keep the ini file and registry from being
    // written.
    if (!scalesLoaded)
        return TConfigStop{kConfigScalesNotApplied, "Оборудование"};
    return std::nullopt;
}

}  // namespace warehouse
