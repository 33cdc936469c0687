// Fuzz target: what the main computer sends the warehouse program over its
// station link, as the program reads it. The first byte picks the reader,
// the rest is the bytes as they arrive:
//   0  the pushed data (the request code first) through TNetworkHandler::
//      DataFromPeer, with a shell that records what reaches it;
//   1  the operation name of a workstation lock, and its wait text;
//   2  the server's clock of a time synchronisation;
//   3  the refusal text after a refused lock of ware operations or sales.
// What each promises and is checked here: DataFromPeer "never raises": a
// payload that does not read is logged as "Исключительная ситуация во время
// обработки данных от сервера" and reaches no shell call, one that reads
// reaches at most one; texts handed on are UTF-8. The lock name reads or is
// refused with rtl::Exception (the answer thread then ends); the wait text
// holds the name. The clock is none, or a finite date-time a clock can take
// (1..2958465). The refusal text never raises and is UTF-8.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "data/events/event_record.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "warehouse/exchange/network_handler.h"
#include "warehouse/exchange/skladar_link.h"

namespace {

class TRecordingShell final : public warehouse::IWarehouseShell {
public:
    void ForeignEventNotification(std::uint8_t, const data::TDataRec&) override { ++calls; }
    void BarCodeReady(const std::string& text) override { Text(text); }
    void RefreshTable(const std::string& name) override { Text(name); }
    void StoreWsid(std::uint8_t) override { std::abort(); }
    void EndProgram(int) override { std::abort(); }
    int calls = 0;

private:
    void Text(const std::string& text)
    {
        ++calls;
        if (!rtl::codec::IsValidUtf8(text))
            std::abort();
    }
};

void Pushed(const std::string& payload)
{
    TRecordingShell shell;
    warehouse::IWarehouseShell* previous = warehouse::SetWarehouseShell(&shell);
    warehouse::TNetworkHandler handler([](int& h, int& m, int& s, int& ms) { h = m = s = ms = 0; });
    handler.DataFromPeer(payload);
    warehouse::SetWarehouseShell(previous);
    const auto& lines = handler.LogLines();
    if (lines.size() > 1 || shell.calls > 1 || (!lines.empty() && shell.calls != 0))
        std::abort();
    if (!lines.empty() &&
        lines.front().find("Исключительная ситуация во время обработки данных от сервера") == std::string::npos)
        std::abort();
    if (!handler.WaitText().empty() || handler.TimeSyncMessages() != 0)
        std::abort();
}

void LockName(const std::string& payload)
{
    std::string name;
    try {
        name = warehouse::LockedOperationName(payload);
    } catch (const rtl::Exception&) {
        return;
    }
    if (!rtl::codec::IsValidUtf8(name))
        std::abort();
    const std::string wait = warehouse::TNetworkHandler::WaitTextFor(name);
    if (wait.find(name) == std::string::npos)
        std::abort();
}

void Clock(const std::string& payload)
{
    const std::optional<rtl::TDateTime> t = warehouse::ServerClock(payload);
    if (t && (!std::isfinite(t->Value()) || t->Value() < 1 || t->Value() > 2958465))
        std::abort();
    if (payload.size() < 8 && t)
        std::abort();
}

void Refusal(const std::string& answer)
{
    if (!rtl::codec::IsValidUtf8(warehouse::LockRefusalText(answer)))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: Pushed(bytes); break;
    case 1: LockName(bytes); break;
    case 2: Clock(bytes); break;
    default: Refusal(bytes); break;
    }
    return 0;
}
