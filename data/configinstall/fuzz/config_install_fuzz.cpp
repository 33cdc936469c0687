// Fuzz target for the configuration installer: any bytes, as a package
// file and as plain sections, install into an empty station database or
// stop with an exception that leaves it as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/configinstall/config_installer.h"
#include "data/db/station_schema.h"
#include "platform/db/sqlite_desk_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static db::TSqliteDeskConnection* station = [] {
        auto* c = new db::TSqliteDeskConnection(":memory:");
        data::stationdb::CreateStationSchema(*c);
        return c;
    }();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    data::TConfigInstallOptions options;
    options.log = [](const std::string&) {};
    for (bool packed : {true, false}) {
        try {
            if (packed)
                data::DecompressAndInstallConfig(*station, bytes, options);
            else
                data::InstallConfig(*station, bytes, options);
        } catch (const std::exception&) {
        }
        if (station->TransactionDepth() != 0) std::abort();
    }
    return 0;
}
