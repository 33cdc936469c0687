// Opening the front database.
#include "data/modules/front_db.h"

#include "data/sqlite/sq_local_connection.h"
#include "data/sqlite/sq_remote_connection.h"

namespace data {

void TFrontDbDeleter::operator()(TSqConnection* connection) const { delete connection; }

TFrontDbPtr OpenLocalFrontDb(const std::string& file)
{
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

}  // namespace data
