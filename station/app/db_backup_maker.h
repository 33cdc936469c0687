// The station database archiver: every table of the station schema that the
// database holds is copied into an archive database under each archive
// folder ("<folder>/relay_<shift order number>/station.db3"), table by table
// with a callback at the start and the end of each, so the backup window can
// show its progress; a failed table does not stop the others. Only the
// newest archives are kept, as many as the settings allow.
//
// Result codes: 0 done, 1 no tables found, 2 archive settings not readable,
// 3 no archive folders set, 4 no limit on the number of archives set.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/desk_connection.h"

namespace station {

struct TBackupSettings {
    std::vector<std::string> folders;
    std::int32_t maxArchives = 0;
};

class TDBBackupMaker {
public:
    using TTableEnd = std::function<void(const std::string& table, bool ok, const std::string& error)>;
    using TTableStart = std::function<void(const std::string& fileName)>;
    // Routing flags: a line of the window's log, of the program log, of the
    // summary.
    using TMessage = std::function<void(const std::string& text, bool window, bool programLog, bool summary)>;
    // settings raises when it cannot read them.
    TDBBackupMaker(std::int32_t relayOrder, TTableEnd onTableEnd, TTableStart onTableStart, TMessage onMessage,
                   db::IDeskConnection& connection, std::function<TBackupSettings()> settings);

    void MakeBackup();
    int Result() const { return result_; }
    bool AnyTableFailed() const { return failed_; }

private:
    void Prune(const std::string& folder, std::int32_t keep);

    std::int32_t relayOrder_;
    TTableEnd onTableEnd_;
    TTableStart onTableStart_;
    TMessage onMessage_;
    db::IDeskConnection& connection_;
    std::function<TBackupSettings()> settings_;
    int result_ = 0;
    bool failed_ = false;
};

// The settings the workstation keeps in its registry key: "BackupFolders"
// (separated by ';') and "MaxBackupCount".
TBackupSettings ReadBackupSettings();

}  // namespace station
