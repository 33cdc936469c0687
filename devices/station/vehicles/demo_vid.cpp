// The emulation driver and its table.
#include "devices/station/vehicles/demo_vid.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace devices {
namespace {

// Guards g_viewFactory, which may be set on one thread while a driver starts on another.
std::mutex g_viewLock;
DemoVidViewFactory g_viewFactory;

}  // namespace

TDemoVidTable::TDemoVidTable(std::string folder) : folder_(std::move(folder))
{
    table_.AddField("ID", db::TFieldType::ftInteger);
    table_.AddField("PumpNumber", db::TFieldType::ftInteger).SetDisplayLabel("ТРК");
    table_.AddField("NozzleNumber", db::TFieldType::ftInteger).SetDisplayLabel("Пист.");
    table_.AddField("Present", db::TFieldType::ftBoolean).SetDisplayLabel("*");
    // Stored rows are taken in when the table opens.
    std::ifstream in(FileName(), std::ios::binary);
    // False when the file cannot be opened, as on a first start. The table then begins empty, and
    // nothing is written until a row is added.
    const bool stored = in.good();
    if (stored) {
        std::stringstream bytes;
        bytes << in.rdbuf();
        rtl::TMemoryStream stream(bytes.str());
        table_.ReadRecords(stream);
    }
    table_.Open();
    // AddRow relies on this: it leaves "Present" alone, so a new row is posted as absent.
    table_.OnNewRecord = [](db::TDataSet& t) { t.FieldByName("Present").SetAsBoolean(false); };
    table_.AfterInsert = [this](db::TDataSet&) { Save(); };
    table_.AfterDelete = [this](db::TDataSet&) { Save(); };
    // Saves first, so the file already holds the row when the callback hears of it, and a failed
    // save throws before any report. Posts made by Load stop at the loading_ test. The callback
    // takes the nozzle before the pump.
    table_.AfterPost = [this](db::TDataSet& t) {
        Save();
        if (loading_ || saving_ || !callback_) return;
        callback_(t.FieldByName("ID").AsInteger(), t.FieldByName("Present").AsBoolean(),
                  t.FieldByName("NozzleNumber").AsInteger(), t.FieldByName("PumpNumber").AsInteger());
    };
    if (stored) Load();
}

std::string TDemoVidTable::FileName() const
{
    return folder_ + "/" + kDemoVidsFileName;
}

void TDemoVidTable::Load()
{
    // Mutes Save and the callback while every row is posted as absent. The single Save at the end
    // runs after the flag is cleared, since Save returns at once while it is set.
    loading_ = true;
    try {
        table_.First();
        while (!table_.Eof()) {
            table_.Edit();
            table_.FieldByName("Present").SetAsBoolean(false);
            table_.Post();
            table_.Next();
        }
        table_.First();
    } catch (...) {
        loading_ = false;
        throw;
    }
    loading_ = false;
    Save();
}

void TDemoVidTable::Save()
{
    if (loading_ || saving_) return;
    saving_ = true;
    try {
        rtl::TMemoryStream stream;
        table_.WriteRecords(stream);
        const std::string target = FileName();
        // The rows go to a side file that then takes the target's name. A write error seen here
        // throws before the rename, so the target keeps its earlier rows.
        const std::string temporary = target + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(stream.Memory(), stream.Size());
            if (!out) throw rtl::Exception("Не удалось записать " + target);
        }
        std::filesystem::rename(temporary, target);
    } catch (...) {
        saving_ = false;
        throw;
    }
    saving_ = false;
}

// The post reports the new row as absent, so AddRow(11, 1, 2) makes the driver send a removed
// event for "11" at pump 1, nozzle 2.
void TDemoVidTable::AddRow(std::int32_t id, std::int32_t pump, std::int32_t nozzle)
{
    table_.Append();
    table_.FieldByName("ID").SetAsInteger(id);
    table_.FieldByName("PumpNumber").SetAsInteger(pump);
    table_.FieldByName("NozzleNumber").SetAsInteger(nozzle);
    table_.Post();
}

bool TDemoVidTable::CanPresent()
{
    return !table_.IsEmpty() && !table_.FieldByName("Present").AsBoolean();
}

bool TDemoVidTable::CanRemove()
{
    return !table_.IsEmpty() && table_.FieldByName("Present").AsBoolean();
}

void TDemoVidTable::SetPresent(bool present)
{
    table_.Edit();
    table_.FieldByName("Present").SetAsBoolean(present);
    table_.Post();
}

void TDemoVidTable::Present()
{
    if (CanPresent()) SetPresent(true);
}

void TDemoVidTable::Remove()
{
    if (CanRemove()) SetPresent(false);
}

// "Present" is left as it was. Moving a present identifier therefore reports it presented at the
// new nozzle, with no removed event for the old one.
void TDemoVidTable::MoveTo(std::int32_t pump, std::int32_t nozzle)
{
    if (table_.IsEmpty()) return;
    table_.Edit();
    table_.FieldByName("PumpNumber").SetAsInteger(pump);
    table_.FieldByName("NozzleNumber").SetAsInteger(nozzle);
    table_.Post();
}

// Deleting saves but does not call the callback, so no event follows, even for a present
// identifier.
void TDemoVidTable::DeleteCurrent()
{
    if (!table_.IsEmpty()) table_.Delete();
}

void SetDemoVidViewFactory(DemoVidViewFactory factory)
{
    std::lock_guard<std::mutex> guard(g_viewLock);
    g_viewFactory = std::move(factory);
}

void TDemoVidDriver::ShowDiagnostics(const std::string&)
{
    throw rtl::Exception("Операция не поддерживается");
}

// Both parameters are ignored. A second Start without a Stop keeps the table and the view and only
// sends the started event again.
void TDemoVidDriver::Start(const std::string&, const std::string&)
{
    if (!table_) {
        table_ = std::make_unique<TDemoVidTable>(folder_);
        table_->SetCallback([this](std::int32_t id, bool present, std::int32_t nozzle, std::int32_t pump) {
            if (present) {
                // The record lives on the stack until Notify returns, so a listener that needs the
                // values later has to copy them.
                TVidPresentedEventData e;
                e.id = std::to_string(id);
                e.pump = pump;
                e.nozzle = nozzle;
                Notify(kVidPresented, &e);
            } else {
                TVidRemovedEventData e;
                e.id = std::to_string(id);
                e.pump = pump;
                e.nozzle = nozzle;
                Notify(kVidRemoved, &e);
            }
        });
        // Copied under the lock and called outside it, so a factory that itself calls
        // SetDemoVidViewFactory does not deadlock.
        DemoVidViewFactory factory;
        {
            std::lock_guard<std::mutex> guard(g_viewLock);
            factory = g_viewFactory;
        }
        if (factory) view_ = factory(*table_);
    }
    Notify(kVidStarted, nullptr);
}

void TDemoVidDriver::Stop()
{
    // The view was given a reference to the table, so it goes first.
    view_.reset();
    table_.reset();
    Notify(kVidStopped, nullptr);
}

}  // namespace devices
