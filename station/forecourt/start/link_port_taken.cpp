#include "station/forecourt/start/link_port_taken.h"

#include <cstdio>

#include "core/base/runtime/log.h"

namespace forecourt {

int EndOnTakenLinkPort(const station::ELinkPortTaken& e)
{
    core::Log("APP", e.Message());
    std::fprintf(stderr, "%s\n", e.Message().c_str());
    return 1;
}

}  // namespace forecourt
