// The exchange files the request and transfer editors write and read:
// which folders they go to, the request file and the transfer file built
// from a stored document and the catalogue, the plain-text request file
// written into its folder and its "Copy" subfolder, and the transfer
// editor's reading of a plain-text request (refused when addressed to
// another object or damaged, offered for deletion when already turned into
// a transfer).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/tradedocs/exchange_writers.h"
#include "data/tradedocs/transfer_doc.h"
#include "warehouse/documents/search_paths.h"

namespace warehouse {
class TRequestParaDoc;
class TMoveParaDoc;
}  // namespace warehouse

namespace warehouse::editors {

struct TExchangeSettings {
    std::string receiverFolder;  // the receiver's own exchange folder, may be empty
    std::string ioLongPath;
    bool useOffice = false;
    std::string outbox;          // the user's outbound mail folder
};
struct TExchangeFolders {
    std::string main;      // with a trailing separator; may be empty
    std::string receiver;  // with a trailing separator; empty when none
};
// The folders for one receiver from the settings the documents room reads
// (ReadExchangeSettings: ioLongPath, the per-object folders, the office
// flag), with the user's outbound mail folder.
TExchangeSettings ExchangeSettingsFor(const warehouse::TExchangeSettings& stored, std::int32_t receiver,
                                      const std::string& outbox);

inline constexpr const char* kNoExchangePath = "Не задан путь обмена накладными в настройках";
// Raises rtl::Exception(kNoExchangePath) when there is no folder at all;
// forTransfer also refuses a main folder that is a file system's root.
TExchangeFolders ResolveExchangeFolders(const TExchangeSettings& s, bool forTransfer);

// Writes the bytes into folder/name (the folder created when missing);
// returns the path. Failure: rtl::Exception("Ошибка ввода/вывода: " + reason).
std::string WriteExchangeFile(const std::string& folder, const std::string& name, const std::string& bytes);

// The request file of a stored request, from the catalogue.
data::TRequestReadableDoc BuildRequestDoc(const TRequestParaDoc& doc, std::int32_t ownObject);
// The transfer file of a stored transfer: units, groups with their
// ancestors (each once, an ancestor first), properties, wares, lines.
data::TIntComingDoc BuildTransferDoc(const TMoveParaDoc& doc, std::int32_t ownObject);

// Writes the request file of a stored request into the main folder and,
// when the receiver has a folder of its own and confirm agrees, a copy
// there; returns the file name (the document id, a point, the receiver).
std::string WriteRequestFile(const TRequestParaDoc& doc, const TExchangeSettings& settings, std::int32_t ownObject,
                             const std::function<bool(const std::string& folder)>& confirm);

// The transfer editor's reading of one request file ("requestDoc").
enum class TRequestDocOutcome { Loaded, NotARequest, AlreadyProcessed, Foreign, Stopped };
struct TRequestDocLine {
    std::int32_t wareCode = 0;
    double quantity = 0;
};
struct TRequestDocLoad {
    TRequestDocOutcome outcome = TRequestDocOutcome::NotARequest;
    data::TRequestReadableDoc request;
    std::string processedNumber;
    std::vector<TRequestDocLine> lines;  // the lines added (also when stopped)
};
// The catalogue as the loader sees it: a ware's name and current quantity,
// nullopt when the ware is missing.
struct TCatalogueWare {
    std::string name;
    double quantity = 0;
};
enum class TNameAnswer { Yes, YesForAll, No };
struct TRequestDocCallbacks {
    std::function<std::optional<std::string>(const std::string& id)> processed;
    std::function<std::optional<TCatalogueWare>(std::int32_t code)> ware;
    // A differing name: the question's text; not asked again after YesForAll.
    std::function<TNameAnswer(const std::string& text)> differingName;
    // A ware missing from the catalogue in main-store mode: true skips it,
    // false empties the lines and stops.
    std::function<bool(const std::string& text)> missingWare;
    bool mainStore = false;
    bool skipZeroStock = false;
};
TRequestDocLoad LoadRequestDocForTransfer(const std::string& path, std::int32_t ownObject,
                                          const TRequestDocCallbacks& callbacks);

// The plain-text request of a stored request, from the catalogue.
data::TTextRequest BuildTextRequest(const TRequestParaDoc& doc, std::int32_t ownObject, const std::string& createdText);
// Writes it into folder and folder "Copy/"; returns the file name.
std::string WriteTextRequest(const std::string& folder, const data::TTextRequest& request);

// The transfer editor's reading of one plain-text request file.
enum class TTextRequestOutcome { Loaded, AlreadyProcessed, Damaged, NotFound };
struct TTextRequestLoad {
    TTextRequestOutcome outcome = TTextRequestOutcome::Damaged;
    data::TTextRequest request;
    std::string processedNumber;  // the transfer made of it, when processed
    std::string message;
};
// processed: the number of a stored transfer with that source id, or
// nullopt. The header must carry the file name's identifier and this object
// as receiver.
TTextRequestLoad LoadTextRequestFile(const std::string& path, std::int32_t ownObject,
                                     const std::function<std::optional<std::string>(const std::string& id)>& processed);
// The stored transfer's number whose source id is the id, when there is one.
std::optional<std::string> TransferOfSource(const std::string& sourceId);

}  // namespace warehouse::editors
