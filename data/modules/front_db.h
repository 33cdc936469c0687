// The workstation's front database connection: front.db3 opened as a local
// file on the main computer, or through the station's SQLite server from
// every other workstation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace data {

class TSqConnection;

struct TFrontDbDeleter {
    void operator()(TSqConnection* connection) const;
};
using TFrontDbPtr = std::unique_ptr<TSqConnection, TFrontDbDeleter>;

// front.db3 in folder as a local file.
TFrontDbPtr OpenLocalFrontDb(const std::string& file);
// tcp://host:port/front.db3 through the station's SQLite server.
TFrontDbPtr OpenRemoteFrontDb(const std::string& host, std::int32_t port, const std::string& name);
void BackupFrontConnection(TSqConnection& connection, const std::string& target);
bool IsRemoteFrontDb(TSqConnection& connection);

}  // namespace data
