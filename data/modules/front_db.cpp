// Opening the front database.
#include "data/modules/front_db.h"

#include "core/base/runtime/log.h"
#include "data/sqlite/sq_local_connection.h"
#include "data/sqlite/sq_remote_connection.h"
#include "data/sqlite/sq_server.h"
#include "data/modules/workstation_dbm.h"

namespace data {

// Defined here because the header only forward-declares TSqConnection, and delete needs the
// complete type to run its destructor.
void TFrontDbDeleter::operator()(TSqConnection* connection) const { delete connection; }

TFrontDbPtr OpenLocalFrontDb(const std::string& file)
{
    // The smart pointer owns the connection before Open runs, so an exception from Open still
    // frees it.
    TFrontDbPtr connection(new TSqLocalConnection());
    TUriComponents uri;
    uri.Schema = "file";
    uri.Path = file;
    connection->Open(uri);
    return connection;
}

TFrontDbPtr OpenRemoteFrontDb(const std::string& host, std::int32_t port, const std::string& name)
{
    TFrontDbPtr connection(new TSqRemoteConnection());
    TUriComponents uri;
    uri.Schema = "tcp";
    uri.Host = host;
    uri.Port = port;
    uri.Path = name;
    connection->Open(uri);
    return connection;
}

void BackupFrontConnection(TSqConnection& connection, const std::string& target) { connection.Backup(target); }

bool IsRemoteFrontDb(TSqConnection& connection) { return connection.IsRemote(); }

TSqServerSettings FrontDbServerSettings(const TDbmEnvironment& env, const std::string& bindAddress,
                                        const std::string& stationKey)
{
    TSqServerSettings s;
    // An unset DbDir gives an empty folder instead of being called.
    s.DatabaseFolder = env.DbDir ? env.DbDir() : std::string();
    s.Port = static_cast<std::uint16_t>(SqliteServerPortOf(env));
    s.BindAddress = bindAddress;
    s.StationKey = stationKey;
    return s;
}

// Turns a failed server start into an ESqliteError whose text tells the operator what stops
// working; exceptions of other types pass through unchanged.
void StartFrontDbServer(const TSqServerSettings& settings)
{
    try {
        StartSqliteServer(settings);
    } catch (const ESqliteServerNotStarted& e) {
        // Logged before the throw because the new exception does not carry the original text.
        core::Log("APP", e.what());
        // Only NoStationKey has its own message. Any other reason is reported as an occupied port,
        // with the number taken from the exception.
        if (e.Reason() == ESqliteServerNotStarted::TReason::NoStationKey)
            throw ESqliteError("ключ станции не прочитан (station.key): дополнительные рабочие места и терминалы "
                               "не получат front.db3.");
        throw ESqliteError("порт " + std::to_string(e.Port()) +
                           " занят другой программой: дополнительные рабочие места и терминалы не получат front.db3. "
                           "Завершите программу, занявшую порт, или задайте другой порт (SqliteServerPort в "
                           "RudPorts.ini).");
    }
}

}  // namespace data
