// Documents between trade objects, without a window: creating a transfer
// (stored, posted, its file written, a failed file reported while the
// transfer stays), and on the receiving side finding a transfer file,
// bringing in its catalogue entries and creating the receipt from another
// object with its revaluation one second earlier (none for a back-dated
// receipt, which is stored as posted and rebuilds the stock data).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/tradedocs/import/transfer_import.h"
#include "data/tradedocs/transfer_doc.h"
#include "platform/rtl/datetime.h"
#include "warehouse/editors/exchange_files.h"
#include "warehouse/shell/document_editors_seam.h"

namespace warehouse::editors {

// ---- the transfer ----

struct TMoveLineInput {
    std::int32_t wareCode = 0;
    double quantity = 0;
    double selfPrice = 0;
    double retailPrice = 0;
};
struct TTransferInput {
    std::string number;
    std::int32_t receiver = -1;
    rtl::TDateTime now;
    std::string sourceDocId;
    rtl::TDateTime sourceAt{-1.0};
    std::vector<TMoveLineInput> lines;
};
struct TTransferCreated {
    std::int32_t code = -1;
    std::string docId;
    std::string fileName;  // empty when the file failed
    std::string firstText, secondText;  // the notification's two texts
};
// The receiver copy's question ("Сохранить накладную в " + folder + "?").
using TFolderConfirm = std::function<bool(const std::string& folder)>;
// Stores and posts (a failed posting deletes the stored transfer and the
// error goes on), then writes the file.
TTransferCreated CreateTransfer(const TTransferInput& in, const TExchangeSettings& folders, std::int32_t ownObject,
                                const TFolderConfirm& confirm);
// Writes the file of a stored transfer (the same name every time).
std::string WriteTransferFile(std::int32_t code, const TExchangeSettings& folders, std::int32_t ownObject,
                              const TFolderConfirm& confirm);

// Writes the file of a stored transfer into the folders its receiver has
// (folders answers them for a receiver's code), as the transfer editor
// writes it; for a transfer posted after an interrupted creation.
std::string WriteStoredTransferFile(std::int32_t code,
                                    const std::function<TExchangeSettings(std::int32_t receiver)>& folders,
                                    std::int32_t ownObject, const TFolderConfirm& confirm);

// ---- the receipt from another object ----

struct TIntIncomeLine {
    std::int32_t wareCode = 0;
    std::string name;
    double quantity = 0;
    double selfPrice = 0;
    double retailPrice = 0;  // the new retail price
};
enum class TIntIncomeLoadOutcome { Loaded, NotADocumentName, AlreadyLoaded };
struct TIntIncomeLoaded {
    TIntIncomeLoadOutcome outcome = TIntIncomeLoadOutcome::NotADocumentName;
    std::string path;
    std::string alreadyLoadedNumber;
    // A receipt whose creation was cut off (the program killed between its
    // postings) was finished by this load: the note to show, else "".
    std::string finishedNote;
    data::TIntComingDoc doc;
    std::vector<TIntIncomeLine> lines;  // ordered by ware name
};
// Loads folder/name: a name that is no document id is skipped; a file whose
// id differs from its name, addressed to another object or from an unknown
// sender raises rtl::Exception("Ошибка в файле " + name + "\r\n" + reason);
// a transfer already received reports the receipt's number, and first
// finishes a receipt left unposted, or without its posted revaluation, by
// an interrupted creation. A loaded file's catalogue entries are written
// into the trade database, its wares through wareImport.mainComputer on a
// local store (its updateExisting is decided here).
TIntIncomeLoaded LoadTransferFile(const std::string& folder, const std::string& name, std::int32_t ownObject,
                                  bool currentRetailPrice, const data::TTransferImportOptions& wareImport = {});

struct TIntIncomeCreated {
    std::int32_t code = -1;
    std::int32_t revaluationCode = -1;
    bool alreadyLoaded = false;  // "Текущий приход уже загружен в базу данных"
};
// Creates the receipt: receivedAt set = back-dated. The receipt and its
// revaluation are stored in one transaction before either is posted, so
// they stand or fall together: a failed posting un-posts and deletes both,
// and a kill between the postings leaves both stored for the next load of
// the file to finish. The revaluation holds
// the wares whose retail price changes in whole money units. confirm asks
// before a line at a zero retail price, a line priced below its cost and
// the revaluation (unset: every answer is yes); a no stores nothing and
// leaves the code -1.
TIntIncomeCreated CreateInternalIncome(const TIntIncomeLoaded& loaded, std::optional<rtl::TDateTime> receivedAt,
                                       rtl::TDateTime now,
                                       const std::function<bool(const std::string& text)>& confirm = {});

// ---- a transfer withdrawn by its sender ----

// The withdrawal notice and the receipt of that code, as the deletion
// question names them (the notice's document is named by its id, the only
// thing the notice tells of it); none when either cannot be read.
std::optional<TDeletedIntComing> ReadWithdrawnReceipt(const std::string& noticeFile, std::int32_t receiptCode);
// Reverses the receipt's stock and deletes it, in one transaction.
void DeleteWithdrawnReceipt(std::int32_t receiptCode);

// ---- requests of other objects ----

// The folders the transfer editor looks through for request files, in
// order: the user's inbound mail folder when documents go through the
// office, then inputPath when it is not blank, else ioLongPath; each with
// its separator; empty when none is set.
std::vector<std::string> RequestSearchFolders(bool useOffice, const std::string& inbox, const std::string& inputPath,
                                              const std::string& ioLongPath);

}  // namespace warehouse::editors
