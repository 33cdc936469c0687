// A station folder of the test's own for the database modules: a database
// folder holding the station marker, a temporary folder, and an
// environment whose switches, names and settings the test sets.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/modules/dbm_environment.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/os/tests/test_folder.h"

namespace data::testing {

// Parent folders are made first, because open with O_CREAT creates a file but no directories. An
// existing file is emptied before the write. A failed open is not reported, so it shows up later
// as a missing file.
inline void WriteTestFile(const std::string& path, const std::string& bytes)
{
    os::ForceFolders(os::ExtractFileDir(path));
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd >= 0) {
        (void)!::write(fd, bytes.data(), bytes.size());
        ::close(fd);
    }
}

// The functions made by Environment() capture this, so the station must outlive the environment
// and stay at the same address. They read the fields when called: a test may change switches or
// firebirdPath after building the environment and the next call sees it.
struct DbmStation {
    explicit DbmStation(const std::string& name) : root(os::testing::FreshTestFolder(name))
    {
        // The trailing slash lets a file name be appended directly, as dbDir + "afscfg.db" does
        // below.
        install = root + "/";
        dbDir = root + "/db/";
        tempDir = root + "/tmp/";
        os::ForceFolders(dbDir);
        os::ForceFolders(tempDir);
        WriteTestFile(dbDir + "afscfg.db", "");
    }

    TDbmEnvironment Environment()
    {
        TDbmEnvironment env;
        env.InstallDir = [this] { return install; };
        env.DataDir = [this] { return install; };
        env.DbDir = [this] { return dbDir; };
        env.TempDir = [this] { return tempDir; };
        env.MainComputerName = [this] { return mainComputer; };
        env.ThisComputerName = [this] { return thisComputer; };
        env.ProgramFileName = [] { return std::string("skladarFB"); };
        env.FirebirdPath = [this] { return firebirdPath; };
        env.FirebirdLoginSettings = [this] { return firebirdLogin; };
        env.SqliteServerPortSetting = [this] { return sqlitePort; };
        env.Arguments = [this] { return arguments; };
        env.HasSwitch = [this](std::string_view s) { return switches.count(std::string(s)) > 0; };
        // A name absent from values gives an empty string. HasSwitch looks in the separate
        // switches set, so a value entered here does not make the switch present.
        env.SwitchValue = [this](std::string_view s) {
            auto it = values.find(std::string(s));
            return it == values.end() ? std::string() : it->second;
        };
        // The text is stored before the throw, so a test that catches EDbModuleHalt can still read
        // it from halted. The throw also keeps control from returning to the halted code.
        env.FatalHalt = [this](const std::string& text) {
            halted = text;
            throw EDbModuleHalt(text);
        };
        return env;
    }

    std::string root, install, dbDir, tempDir;
    // The two default names differ in case alone, so they are the same computer just to a
    // comparison that ignores case.
    std::string mainComputer = "KASSA1";
    std::string thisComputer = "kassa1";
    std::string firebirdPath;
    FirebirdLogin firebirdLogin;  // the settings' login (no password by default)
    std::int32_t sqlitePort = 0;
    std::vector<std::string> arguments;
    std::set<std::string> switches;
    std::map<std::string, std::string> values;
    std::string halted;
};

}  // namespace data::testing
