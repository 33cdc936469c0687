/*
 * Runs the commands of the pylon panel: it loads the units from the Devices table, posts one
 * request at a time to the exchange thread and shows each unit's progress. A command marks its
 * units queued, the progress calls move them to reading or writing and then to done or failed, and
 * RequestFinished closes the request and marks what is left as aborted. A new command is refused
 * while the thread still has a request pending. The panel registers itself with the thread on
 * construction and must be unregistered before it goes away.
 */
#include "station/pumppanel/stella_panel.h"

#include <atomic>

#include "devices/pumps/product_state.h"
#include "station/data/desk_row.h"
#include "station/data/station_data.h"

namespace pumppanel {

namespace {

// Counts panels instead of keeping a flag, so with two open the state stays true after one closes.
// It is atomic so that other threads can ask without a lock.
std::atomic<int> g_openPanels{0};

constexpr std::size_t kSettingsPiece = 200;

// Status 0 started (the command's own state), 1 done, 2 failed.
void ShowProgress(TStellaUnit& u, TStellaState started, const std::string& error, std::int32_t status)
{
    if (status == 0) {
        u.state = started;
    } else if (status == 1) {
        u.state = ssOk;
    } else {
        // Every status other than 0 and 1 counts as a failure. The message is written only here,
        // so it describes the unit only while the state is ssError.
        u.state = ssError;
        u.errorMsg = error;
    }
}

}  // namespace

bool IsStellaControlPanelOpen() { return g_openPanels.load() > 0; }

TStellaPanel::TStellaPanel(station::TData& data, devices::IStellaThread* thread) : data_(data), thread_(thread)
{
    if (thread_)
        thread_->SetPanel(this);
    ++g_openPanels;
}

TStellaPanel::~TStellaPanel()
{
    // Without this the thread would keep a pointer to a destroyed panel and could report progress
    // to it.
    if (thread_)
        thread_->SetPanel(nullptr);
    --g_openPanels;
}

void TStellaPanel::UnitProgress(const devices::TStellaUnit& unit, const std::string& error, std::int32_t status)
{
    if (TStellaUnit* u = UnitAt(unit.address))
        ShowProgress(*u, ssWriting, error, status);
}

void TStellaPanel::QueryProgress(const devices::TStellaUnit& unit, const std::string& error,
                                 const devices::TStellaQueryEntry& entry, std::int32_t status)
{
    TStellaUnit* u = UnitAt(unit.address);
    if (!u)
        return;
    // Mode and brightness are taken only from a finished query; a started or failed one leaves the
    // unit's settings as they were.
    if (status == 1) {
        u->pdm = entry.mode;
        u->brightness = entry.percent;
    }
    ShowProgress(*u, ssReading, error, status);
}

void TStellaPanel::Post(std::int32_t kind, std::unique_ptr<devices::TStellaRequest> request)
{
    request->kind = kind;
    // Set before the request is handed over, so a RequestFinished that arrives during the call
    // still has the last word. The thread is not tested here: callers must have passed
    // CommandsEnabled.
    busy_ = true;
    thread_->PostRequest(std::move(request));
}

void TStellaPanel::Load()
{
    std::string structure, settings;
    try {
        const db::TDeskRows rows = data_.Connection().Query(
            "SELECT \"StellaParams\", \"StellaParams2\", \"StellaParams3\", \"StellaParams4\", "
            "\"StellaCtlParams1\", \"StellaCtlParams2\" FROM \"Devices\" WHERE \"WSID\" = 0");
        if (!rows.Rows.empty()) {
            const station::TRowView r(rows, 0);
            // The texts are stored in pieces and must be joined in this order before they are
            // parsed.
            structure = r.Text("StellaParams") + r.Text("StellaParams2") + r.Text("StellaParams3") +
                        r.Text("StellaParams4");
            settings = r.Text("StellaCtlParams1") + r.Text("StellaCtlParams2");
        }
    } catch (const std::exception&) {
        // A station without the device table has no pylon units.
    }
    units_ = ParseStellaUnits(structure, settings);
    for (TStellaUnit& u : units_) {
        if (!u.fuelCode)
            continue;
        // The current product price replaces the parsed one, as a raw currency value that
        // UpdatePrices turns back with FromRaw. A unit whose product is unknown keeps what the
        // parser gave it.
        if (pumps::TProductState* p = data_.Forecourt().products.Find(*u.fuelCode))
            u.fuelPrice = p->GetPrice().Raw();
    }
}

bool TStellaPanel::CommandsEnabled() const
{
    return thread_ && !thread_->IsRequestPending() && !units_.empty();
}

std::string TStellaPanel::StateLabel() const
{
    return thread_ && thread_->IsRequestPending() ? "ИДЕТ ОБМЕН" : "Свободно";
}

// A unit without an address matches nothing. The pointer leads into the unit list and is invalid
// once Load replaces that list.
TStellaUnit* TStellaPanel::UnitAt(std::int32_t address)
{
    for (TStellaUnit& u : units_)
        if (u.addr == address)
            return &u;
    return nullptr;
}

bool TStellaPanel::Read()
{
    if (!CommandsEnabled())
        return false;
    auto request = std::make_unique<devices::TStellaRequest>();
    for (TStellaUnit& u : units_) {
        devices::TStellaQueryEntry entry;
        entry.address = u.addr.value_or(0);
        request->entries.push_back(entry);
        u.state = ssQueued;
    }
    Post(2, std::move(request));
    return true;
}

TEntryCheck TStellaPanel::SaveSettings()
{
    std::string structure, settings;
    FormatStellaUnits(units_, structure, settings);
    // The two columns take 200 characters each: a text of 250 is split into 200 and 50, and one of
    // 401 is refused before anything is written.
    if (settings.size() > 2 * kSettingsPiece)
        return Refuse("ОШИБКА ПРОГРАММЫ: В БД недостаточно место для хранения данных. Обратитесь к разработчикам!");
    data_.Connection().Exec("UPDATE \"Devices\" SET \"StellaCtlParams1\" = ?, \"StellaCtlParams2\" = ?",
                            {rtl::Variant(settings.substr(0, kSettingsPiece)),
                             rtl::Variant(settings.size() > kSettingsPiece ? settings.substr(kSettingsPiece)
                                                                           : std::string())});
    return std::nullopt;
}

TEntryCheck TStellaPanel::SendWrite(const std::vector<std::size_t>& rows)
{
    if (!CommandsEnabled())
        return Refuse("", "");
    // The settings are saved before the request is built, and for all units, not only the rows
    // sent. If saving is refused, nothing goes to the pylon and no unit is marked queued.
    if (TEntryCheck e = SaveSettings())
        return e;
    auto request = std::make_unique<devices::TStellaRequest>();
    for (std::size_t i : rows) {
        if (i >= units_.size() || !HasStellaEntry(units_[i]))
            continue;
        AddStellaEntry(*request, units_[i]);
        units_[i].state = ssQueued;
    }
    // With no unit to send the call still succeeds, since the settings have been saved.
    if (request->entries.empty())
        return std::nullopt;
    Post(3, std::move(request));
    return std::nullopt;
}

TEntryCheck TStellaPanel::Write(std::size_t row) { return SendWrite({row}); }

TEntryCheck TStellaPanel::WriteAll()
{
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < units_.size(); ++i)
        rows.push_back(i);
    return SendWrite(rows);
}

bool TStellaPanel::SetTime(std::size_t row)
{
    if (!CommandsEnabled() || row >= units_.size() || units_[row].unitType != 1)
        return false;
    units_[row].state = ssQueued;
    Post(1, std::make_unique<devices::TStellaRequest>());
    return true;
}

bool TStellaPanel::UpdatePrices()
{
    if (!CommandsEnabled())
        return false;
    auto request = std::make_unique<devices::TStellaRequest>();
    for (TStellaUnit& u : units_) {
        if (!u.fuelCode || !u.fuelPrice)
            continue;
        // Codes and prices are parallel lists, so both must be extended together; a unit lacking
        // either value is left out and keeps its state.
        request->codes.push_back(*u.fuelCode);
        request->prices.push_back(rtl::Currency::FromRaw(*u.fuelPrice));
        u.state = ssQueued;
    }
    if (request->codes.empty())
        return false;
    Post(4, std::move(request));
    return true;
}

bool TStellaPanel::Abort()
{
    // One abort per request: the flag stays set until RequestFinished clears it, so repeated
    // presses do nothing.
    if (!thread_ || !thread_->IsRequestPending() || abortAsked_)
        return false;
    thread_->AbortRequest();
    abortAsked_ = true;
    return true;
}

bool TStellaPanel::CanClose() const { return !thread_ || !thread_->IsRequestPending(); }

void TStellaPanel::RequestFinished()
{
    busy_ = false;
    abortAsked_ = false;
    // Units that reached done or failed keep that result. If an exchange of five units ends after
    // two are done, the other three become aborted; a unit without a state was not part of it and
    // stays blank.
    for (TStellaUnit& u : units_)
        if (u.state && *u.state != ssOk && *u.state != ssError)
            u.state = ssAborted;
}

}  // namespace pumppanel
