// The import of a transfer file's catalogue into the trade database, before
// the receipt from the sending object is made of it: units, ware groups,
// ware properties, wares, their barcodes and their property values. On a
// workstation that is a client of the station's main computer (a local
// store) the wares are not written here but sent to the main computer, one
// ware description each.
//
// Everything the file brings is written in one transaction with bound
// values: a file that fails half-way (a database error, a value the table
// refuses) leaves the catalogue as it was. A failed synchronisation with the
// main computer is reported per ware and does not stop the import.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "data/shop/ware_messages.h"
#include "data/tradedocs/transfer_doc.h"

namespace data {

class TShopStorage;

// The main computer's end of a local store: SyncWare of the warehouse's
// network client.
class IWareSyncClient {
public:
    virtual ~IWareSyncClient() = default;
    virtual TWareOpResult SyncWare(const TWareDesc& desc) = 0;
};

struct TTransferImportOptions {
    // Overwrite names, parents and rates of entries that exist: the receipt
    // passes true when the file's sections version is at least the local
    // ware table version, so an older file never overwrites newer data.
    bool updateExisting = false;
    // A local store: the wares go to the main computer; nullptr: written
    // here (a stand-alone workstation, the main computer itself).
    IWareSyncClient* mainComputer = nullptr;
    // The error box of a failed synchronisation (text, caption "Ошибка").
    std::function<void(const std::string&)> showError;
};

// The ware description sent to the main computer for a ware of the file:
// code, name, unit, group, not a service, the VAT rate, new, its barcodes
// and property values; the first seven members marked changed.
TWareDesc TransferWareDesc(const TTransferWare& ware);

// Brings the file's catalogue into the trade database of the storage (see
// above). Database errors roll the whole import back and propagate.
void PutEntitiesIntoDB(TShopStorage& storage, const TIntComingDoc& doc, const TTransferImportOptions& options);

// The name column of the row whose key column equals code: true and the
// text when there is such a row, false and "" otherwise. The table and
// column names are the caller's fixed texts, never outside input.
bool LoadNamedRec(TShopStorage& storage, std::int32_t code, const std::string& table, const std::string& keyColumn,
                  std::string& name, const std::string& nameColumn);

}  // namespace data
