// The network multiplexers of the station table "Vexa7Devices" as the port
// factory's switch list (port_address.h): the programs that open ports on
// them register the table once at start, before the first port.
#pragma once

namespace db {
class IDeskConnection;
}

namespace serial {

// Every row with an ID and a non-blank IpAddress, under the key ID | 0x1000000 with
// its RcvTimeout (50 when empty); the first registration of a key wins.
// The number of rows registered.
int RegisterStationSwitches(db::IDeskConnection& connection);

}  // namespace serial
