#include "station/pumppanel/stella_panel.h"

#include <atomic>

#include "devices/pumps/product_state.h"
#include "station/data/desk_row.h"
#include "station/data/station_data.h"

namespace pumppanel {

namespace {

IStellaThread* g_thread = nullptr;
std::atomic<int> g_openPanels{0};

constexpr std::size_t kSettingsPiece = 200;

}  // namespace

IStellaThread* StellaThread() { return g_thread; }
void SetStellaThread(IStellaThread* thread) { g_thread = thread; }
bool IsStellaControlPanelOpen() { return g_openPanels.load() > 0; }

void TScriptedStellaThread::PostRequest(TStellaRequest request)
{
    posted.push_back(std::move(request));
    pending_ = true;
    aborted = false;
}

void TScriptedStellaThread::Finish()
{
    pending_ = false;
    if (notices_ && notices_->finished)
        notices_->finished();
}

TStellaPanel::TStellaPanel(station::TData& data, IStellaThread* thread) : data_(data), thread_(thread)
{
    notices_.unitRead = [this](std::int32_t address, const std::string& error, const TStellaRequest::TEntry& result,
                               int stage) {
        TStellaUnit* u = UnitAt(address);
        if (!u)
            return;
        if (stage == 0) {
            u->state = ssReading;
        } else if (stage == 1) {
            u->pdm = result.pdm;
            u->brightness = result.brightness;
            u->state = ssOk;
        } else {
            u->state = ssError;
            u->errorMsg = error;
        }
    };
    notices_.unitWritten = [this](std::int32_t address, const std::string& error, int stage) {
        TStellaUnit* u = UnitAt(address);
        if (!u)
            return;
        if (stage == 0) {
            u->state = ssWriting;
        } else if (stage == 1) {
            u->state = ssOk;
        } else {
            u->state = ssError;
            u->errorMsg = error;
        }
    };
    notices_.finished = [this] { Finished(); };
    if (thread_)
        thread_->SetNotices(&notices_);
    ++g_openPanels;
}

TStellaPanel::~TStellaPanel()
{
    if (thread_)
        thread_->SetNotices(nullptr);
    --g_openPanels;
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
    TStellaRequest request;
    request.kind = 2;
    for (TStellaUnit& u : units_) {
        request.units.push_back({u.addr.value_or(0), kStellaUnchanged, kStellaUnchanged, 0});
        u.state = ssQueued;
    }
    busy_ = true;
    thread_->PostRequest(std::move(request));
    return true;
}

TEntryCheck TStellaPanel::SaveSettings()
{
    std::string structure, settings;
    FormatStellaUnits(units_, structure, settings);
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
    if (TEntryCheck e = SaveSettings())
        return e;
    TStellaRequest request;
    request.kind = 3;
    for (std::size_t i : rows) {
        if (i >= units_.size() || !HasStellaEntry(units_[i]))
            continue;
        AddStellaEntry(request, units_[i]);
        units_[i].state = ssQueued;
    }
    if (request.units.empty())
        return std::nullopt;
    busy_ = true;
    thread_->PostRequest(std::move(request));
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
    TStellaRequest request;
    request.kind = 1;
    units_[row].state = ssQueued;
    busy_ = true;
    thread_->PostRequest(std::move(request));
    return true;
}

bool TStellaPanel::UpdatePrices()
{
    if (!CommandsEnabled())
        return false;
    TStellaRequest request;
    request.kind = 4;
    for (TStellaUnit& u : units_) {
        if (!u.fuelCode || !u.fuelPrice)
            continue;
        request.fuelCodes.push_back(*u.fuelCode);
        request.prices.push_back(*u.fuelPrice);
        u.state = ssQueued;
    }
    if (request.fuelCodes.empty())
        return false;
    busy_ = true;
    thread_->PostRequest(std::move(request));
    return true;
}

bool TStellaPanel::Abort()
{
    if (!thread_ || !thread_->IsRequestPending() || abortAsked_)
        return false;
    thread_->AbortRequest();
    abortAsked_ = true;
    return true;
}

bool TStellaPanel::CanClose() const { return !thread_ || !thread_->IsRequestPending(); }

void TStellaPanel::Finished()
{
    busy_ = false;
    abortAsked_ = false;
    for (TStellaUnit& u : units_)
        if (u.state && *u.state != ssOk && *u.state != ssError)
            u.state = ssAborted;
}

}  // namespace pumppanel
