// The registered host database table; see plugin_host_db.h.
#include "devices/terminals/shared/plugin_host_db.h"

#include <atomic>

namespace terminals {

namespace {
std::atomic<IPluginHostDatabase*> g_database{nullptr};
}

IPluginHostDatabase* PluginHostDatabase() { return g_database.load(); }
void SetPluginHostDatabase(IPluginHostDatabase* database) { g_database.store(database); }

}  // namespace terminals
