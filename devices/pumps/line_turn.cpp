// The RS-485 lines' shared frame handling; see the header.
#include "devices/pumps/line_turn.h"

#include <exception>

namespace pumps {

// A null port, or one that is no TComPort, gives a null com_ and manual_ false, so Raise and Drop
// do nothing. manual_ is worked out from com_, which must therefore stay declared before it.
LineTurn::LineTurn(core::TComChannel* port, std::int64_t raiseMicros, std::int64_t dropMicros)
    : com_(dynamic_cast<core::TComPort*>(port)),
      manual_(com_ != nullptr && !port->AutoRS485()),
      raiseMicros_(raiseMicros),
      dropMicros_(dropMicros)
{
}

void LineTurn::Raise()
{
    if (!manual_) return;
    com_->SetRTS();
    CurrentLineTiming().BusyWaitMicros(raiseMicros_);
}

void LineTurn::Drop()
{
    if (!manual_) return;
    com_->ClrRTS();
    CurrentLineTiming().BusyWaitMicros(dropMicros_);
}

// The first read that gives nothing or fails ends the loop: of an 8-byte echo read as 5 and then 0
// the result is 5, and the last 3 bytes of echo keep their former contents.
std::int32_t ReadEcho(core::TComChannel* port, std::string& echo, std::int32_t timeoutMs)
{
    const auto size = static_cast<std::int32_t>(echo.size());
    std::int32_t got = 0;
    while (got < size) {
        const std::int32_t n = port->Read(echo.data() + got, size - got, timeoutMs);
        if (n <= 0) break;
        got += n;
    }
    return got;
}

std::optional<std::string> ReopenPort(core::TComChannel* port)
{
    auto* com = dynamic_cast<core::TComPort*>(port);
    if (com == nullptr) return std::nullopt;
    try {
        com->Reopen();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

}  // namespace pumps
