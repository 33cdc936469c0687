// The database modules' view of the installation.
#include "data/modules/dbm_environment.h"

#include "core/base/system/base_paths.h"
#include "core/base/runtime/log.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/install_folders.h"
#include "core/base/system/port_numbers.h"
#include "data/db/mem_table.h"
#include "platform/db/field.h"
#include "platform/os/command_line.h"
#include "platform/os/paths.h"

namespace data {

// Supplies the database modules' default answers about the installation and a few helpers for
// their start and shutdown. DefaultDbmEnvironment fills the members with lambdas that read the
// installation when they are called, not when the environment is built. Halt hands the text to
// FatalHalt if one is set and otherwise raises EDbModuleHalt itself. The WSID helpers work as a
// pair: one defines the field, the other opens and fills the table.
void TDbmEnvironment::Halt(const std::string& text) const
{
    if (FatalHalt)
        FatalHalt(text);
    // A halt procedure must not return; one that does still stops the caller.
    throw EDbModuleHalt(text);
}

TDbmEnvironment DefaultDbmEnvironment()
{
    TDbmEnvironment env;
    env.InstallDir = [] { return core::RudPath(); };
    env.DataDir = [] { return core::RudDataDir(); };
    env.DbDir = [] { return core::RudDbDir(); };
    env.TempDir = [] { return core::RudTempDir(); };
    env.MainComputerName = [] { return core::GetMainComputerName(); };
    env.ThisComputerName = [] { return core::ThisComputerName(); };
    env.ProgramFileName = [] { return os::ExtractFileName(core::ExeFileName()); };
    env.FirebirdPath = [] { return core::GetFirebirdDBParams(true); };
    env.FirebirdLoginSettings = [] { return ReadInstallationFirebirdSettings(); };
    env.SqliteServerPortSetting = [] { return core::SqliteServerPort; };
    env.Arguments = [] {
        std::vector<std::string> args;
        // Counting starts at 1 because argument 0 is the program itself; without arguments the
        // list is empty.
        for (int i = 1; i <= os::ParamCount(); ++i)
            args.push_back(os::ParamStr(i));
        return args;
    };
    env.HasSwitch = [](std::string_view name) { return core::HasParamStr(name); };
    env.SwitchValue = [](std::string_view name) { return core::GetParamStrValue(name, ""); };
    env.FatalHalt = [](const std::string& text) { throw EDbModuleHalt(text); };
    return env;
}

std::unique_ptr<TMemTable> NewWsidTable()
{
    auto table = std::make_unique<TMemTable>();
    table->FieldDefs().Add("WSID", db::TFieldType::ftSmallint, 0, false);
    return table;
}

void SetWsidRow(TMemTable& table, std::uint8_t wsid)
{
    // Either branch leaves the table open and empty, so the post below makes one row however often
    // this is called.
    if (table.Active())
        table.EmptyTable();
    else
        table.OpenEmpty();
    table.Append();
    table.FieldByName("WSID").SetAsInteger(wsid);
    table.Post();
}

// A std::exception is logged with its text; anything else thrown is dropped without a log line.
void RunQuietly(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        core::Log(1, "DBM", std::string("TDBM: ") + e.what());
    } catch (...) {
    }
}

}  // namespace data
