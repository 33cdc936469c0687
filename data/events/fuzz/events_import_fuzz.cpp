// Fuzz target: the "events.str" import, the records the warehouse program
// leaves for the station's event log, with what waits in its spool. The
// first byte splits the rest: with its low bit set, the bytes up to the
// split are the spool ("events.str.spool"), the others the import file;
// else all of them are the import file. A main computer's log on a fresh
// folder takes them (its plug-ins see each record the walk can step over).
// What the import promises and is checked here: the spool's records go
// "before anything taken now"; the file "is emptied only when its records
// are kept", so the import either ends with the events file ending in the
// whole import text and the import file empty, or raises rtl::Exception
// with the import file still holding all of it; a record the walk cannot
// step over ends the walk with a note, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "cmake/fuzz/scratch_folder.h"
#include "data/events/event_log_services.h"
#include "data/events/external_event_log.h"
#include "data/events/rud_event_log.h"
#include "platform/rtl/exceptions.h"

namespace {

namespace fs = std::filesystem;

struct CountingPlugins : data::IEventPluginManager {
    std::size_t records = 0;
    bool Active() const override { return true; }
    void RecordEvent(const void*, std::size_t) override { ++records; }
};

const fs::path& Scratch()
{
    static const fs::path folder = [] {
        const fs::path dir = nr_fuzz::ScratchPath("events_import_fuzz");
        return dir;
    }();
    return folder;
}

std::string Read(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const std::string& name, const std::string& bytes)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string all(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool spooled = (data[0] & 1) != 0;
    const std::size_t split = spooled ? (data[0] >> 1) % (all.size() + 1) : 0;
    const std::string spool = all.substr(0, split), import = all.substr(split);

    const fs::path dir = Scratch();
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir / "db");
    data::TRudEventLogSettings settings;
    settings.wsid = 1;
    settings.isMainComputer = true;
    settings.dataDir = (dir / "").string();
    settings.dbDir = (dir / "db" / "").string();
    CountingPlugins plugins;
    data::TEventLogServices services;
    services.plugins = &plugins;
    {
        data::TRudEventLog log(settings, services);
        if (!log.Open())
            std::abort();
        const std::string before = Read(log.EventsName());
        Write(log.ImportName(), import);
        if (spooled)
            Write(data::EventSpoolName(log.ImportName()), spool);
        const std::string taken = import + spool;
        try {
            log.ImportEventsStr();
        } catch (const rtl::Exception&) {
            if (Read(log.ImportName()) != taken)
                std::abort();
            return 0;
        }
        const std::string after = Read(log.EventsName());
        if (!Read(log.ImportName()).empty())
            std::abort();
        if (after.size() < before.size() + taken.size() || after.compare(after.size() - taken.size(), taken.size(), taken) != 0)
            std::abort();
        if (spooled && !Read(data::EventSpoolName(log.ImportName())).empty())
            std::abort();
    }
    fs::remove_all(dir, ec);
    return 0;
}
