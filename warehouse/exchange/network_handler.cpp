/*
 * Turns the station link's messages into window state and calls on the program's shell. Log lines
 * and the wait text are kept in the handler, and each change to them ends in Notify so the window
 * can redraw. Pushed data is decoded by its first byte and handed to whichever shell is registered
 * at that moment, or to a do-nothing one.
 */
#include "warehouse/exchange/network_handler.h"

#include <chrono>
#include <ctime>

#include "core/base/runtime/log.h"
#include "core/base/runtime/touch_dialogs.h"
#include "core/link/nw_link_frame.h"
#include "data/events/event_record.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"

namespace warehouse {

namespace {

IWarehouseShell g_absentShell;
IWarehouseShell* g_shell = nullptr;

void WallClock(int& h, int& m, int& s, int& ms)
{
    // Seconds and milliseconds both come from this one reading; two readings could straddle a
    // second and disagree.
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    h = local.tm_hour;
    m = local.tm_min;
    s = local.tm_sec;
    ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
}

}  // namespace

IWarehouseShell& WarehouseShell() { return g_shell ? *g_shell : g_absentShell; }

// Returns the previous pointer so a caller can put it back; nullptr means none was registered. The
// shell is not owned here and must outlive its registration.
IWarehouseShell* SetWarehouseShell(IWarehouseShell* shell)
{
    IWarehouseShell* previous = g_shell;
    g_shell = shell;
    return previous;
}

TNetworkHandler::TNetworkHandler(TLineClock clock) : clock_(clock ? std::move(clock) : TLineClock(WallClock)) {}

void TNetworkHandler::AddLine(const std::string& text)
{
    int h = 0, m = 0, s = 0, ms = 0;
    clock_(h, m, s, ms);
    // 9 h, 5 min, 7 s, 42 ms gives "9:05:07.042 " before the text. The program log gets the text
    // without this prefix.
    lines_.push_back(rtl::Format("%d:%.2d:%.2d.%.3d ", {h, m, s, ms}) + text);
    core::Log("NW/HANDLER", text);
    Notify();
}

void TNetworkHandler::ServerConnected() { AddLine("Клиент подключен к главному компьютеру"); }
void TNetworkHandler::ServerDisconnected() { AddLine("Клиент отключен от главного компьютера"); }

void TNetworkHandler::TimeSync(bool ok)
{
    // Successes count too, so a failure after a good first synchronisation finds 2 or more here
    // and only warns.
    ++timeSyncs_;
    if (ok)
        return;
    const bool first = timeSyncs_ == 1;
    core::ShowBigError(std::string("Не удалось установить время компьютера равным времени на сервере!\r\n"
                                   "Возможно, у пользователя нет прав для изменения времени компьютера.\r\n") +
                           (first ? "Продолжение работы невозможно!" : "Перезапустите программу"),
                       "Ошибка");
    // A program whose clock disagrees with the main computer's from the
    // start would date its documents wrongly; later it only warns.
    if (first)
        WarehouseShell().EndProgram(1);
}

std::string TNetworkHandler::WaitTextFor(const std::string& name)
{
    if (name.empty())
        return "Дождитесь, пожалуйста, завершения операции на сервере";
    return "Подождите, пожалуйста. На сервере производится операция \"" + name + "\"";
}

void TNetworkHandler::LockWorkstation(const std::string& name)
{
    // WaitTextFor never returns an empty text, so an empty waitText_ can mean "not locked". Locks
    // do not nest: a second one replaces the text, and one unlock clears it.
    waitText_ = WaitTextFor(name);
    Notify();
}

void TNetworkHandler::UnlockWorkstation()
{
    if (waitText_.empty())
        return;
    waitText_.clear();
    Notify();
}

void TNetworkHandler::DataFromPeer(const std::string& payload)
{
    // The shell's calls run inside this try as well, so a std::exception from them also ends as a
    // log line.
    try {
        rtl::TMemoryStream s;
        s.WriteBuffer(payload.data(), static_cast<std::int64_t>(payload.size()));
        s.SetPosition(0);
        const std::uint8_t request = s.ReadU8();
        switch (request) {
        case core::arDataEventNotification: {
            const std::uint8_t kind = s.ReadU8();
            std::unique_ptr<data::TDataRec> record = data::TDataRec::EmitCompleteRecordFrom(s, data::kCurrentStreamVersion);
            if (!record)
                throw rtl::Exception("запись события не прочитана");
            WarehouseShell().ForeignEventNotification(kind, *record);
            break;
        }
        case core::arDeviceData: {
            // The byte after the request code must be 0, and the program active, or the barcode is
            // dropped silently.
            if (s.ReadU8() != 0 || !WarehouseShell().ApplicationActive())
                break;
            // Two bytes are read by now, so the string starts at offset 2 of payload.
            std::size_t pos = static_cast<std::size_t>(s.Position());
            const std::string barcode = rtl::codec::ToUtf8(core::DecodeStreamString(payload, pos));
            WarehouseShell().BarCodeReady(barcode);
            break;
        }
        case core::arUpdateTable: {
            // Only the request code precedes the table name, so decoding starts at offset 1.
            std::size_t pos = 1;
            WarehouseShell().RefreshTable(rtl::codec::ToUtf8(core::DecodeStreamString(payload, pos)));
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        AddLine(rtl::Format("Исключительная ситуация во время обработки данных от сервера: %s", {std::string(e.what())}));
    }
}

}  // namespace warehouse
