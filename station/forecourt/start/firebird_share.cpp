#include "station/forecourt/start/firebird_share.h"

#include <exception>

#include "data/firebird/installation_firebird.h"
#include "devices/serial/app_utils.h"
#include "platform/rtl/exceptions.h"

namespace forecourt {

void ShareInstallationFirebird()
{
    try {
        data::ShareInstallationFirebird();
    } catch (const rtl::Exception& e) {
        serial::FatalHalt(e.Message(), false);
    } catch (const std::exception& e) {
        serial::FatalHalt(e.what(), false);
    }
}

}  // namespace forecourt
