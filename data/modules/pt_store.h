// The self-service terminal's store in the front database: its jobs, its
// advances, its banknote counters and the cash a customer has inserted and
// not yet spent. The main computer's workstation prepares it at every start
// on its front database, the configurator on its own connection; terminals
// on other workstations reach the same tables through the SQLite server.
#pragma once

namespace data {

class TSqConnection;

// Journal mode WAL, the tables, the columns older stores lack and the
// store's version row ("pos", 5). Idempotent; statement errors pass to the
// caller.
void InitLocalStoreDb(TSqConnection& connection);

}  // namespace data
