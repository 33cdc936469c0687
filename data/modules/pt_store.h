// The self-service terminal's store in the front database: its jobs, its
// advances, its banknote counters and the cash a customer has inserted and
// not yet spent. The main computer's workstation prepares it at every start
// on its front database, the configurator on its own connection; terminals
// on other workstations reach the same tables through the SQLite server.
#pragma once

#include <string>

#include "platform/rtl/datetime.h"

namespace data {

class TSqConnection;

// Journal mode WAL, the tables, the columns older stores lack (the jobs'
// cash_received among them) and the store's version row ("pos", 5).
// Idempotent; statement errors pass to the caller.
void InitLocalStoreDb(TSqConnection& connection);

// The office's word that an advance taken at the terminal was refunded
// there: the terminal then shows the refund date and pays nothing more on
// the receipt's code. Answers whether the store held that receipt; a
// receipt it never issued is no error (the package serves every station).
bool MarkAdvanceRepaidAtOffice(TSqConnection& connection, const std::string& receiptId, rtl::TDateTime repaid);

}  // namespace data
