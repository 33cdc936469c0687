// The exchange files between trade objects, and their one reader:
//   - the transfer file ("exportDoc", signature "RUD Ware Move Invoice"): a
//     moving of wares from one trade object to another, read by the
//     receiving object to make its receipt. It carries its header (document
//     id, number, creation time, sender and receiver), the dictionaries the
//     wares need (units, groups, properties), the wares with their barcodes
//     and properties, and one consignment per line;
//   - the request file ("requestDoc", "RUD Ware Request Signature"): the
//     same header, units, wares with barcodes and consignments (the
//     quantities asked for), read to prefill a transfer;
//   - the withdrawal ("DeleteDoc", "RUD Delete Doc"): a transfer file taken
//     back by its sender.
//
// The files come from outside (an exchange folder, a removable drive): each
// is read whole with a size limit, every entity must be complete, and any
// fault refuses the whole file, so a damaged file never reaches the tables
// in part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"

namespace core {
class TXMLDocument;
}
namespace db {
class IDeskConnection;
}

namespace data {

// A refusal of the reader: 2 the file is unreadable, 3 a wrong document
// type, 4 a wrong version (with the version found and the one expected),
// 5 wrong content.
class EXMLReadError : public rtl::Exception {
public:
    EXMLReadError(std::string message, int code, std::string foundVersion = {}, std::string expectedVersion = {})
        : rtl::Exception(std::move(message)),
          code_(code),
          found_(std::move(foundVersion)),
          expected_(std::move(expectedVersion))
    {
    }
    int Code() const { return code_; }
    const std::string& FoundVersion() const { return found_; }
    const std::string& ExpectedVersion() const { return expected_; }

private:
    int code_;
    std::string found_, expected_;
};

struct TTransferUnit {
    std::int32_t code = -1;
    std::string name;
};
struct TTransferGroup {
    std::int32_t code = -1;
    std::string name;
    std::int32_t parentCode = -1;
};
struct TTransferProp {
    std::int32_t code = -1;
    std::string name;
};
struct TTransferBarcode {
    std::string value;
    std::int32_t unitCode = -1;
    double multiplier = -1;
};
struct TTransferWareProp {
    std::int32_t code = -1;
    std::string value;
};
struct TTransferWare {
    std::int32_t code = -1;
    std::string name;
    std::int32_t unitCode = -1, groupCode = -1;
    double nds = -1, np = -1;
    std::vector<TTransferBarcode> barcodes;
    std::vector<TTransferWareProp> props;
};
struct TConsignment {
    std::int32_t wareCode = -1;
    rtl::Currency currentPrice, selfPrice;
    double amount = -1;
};

// What a transfer file and a request file both carry.
struct TReadableDoc {
    std::string id;  // the document id as written (16 hexadecimal digits)
    std::string number;
    rtl::TDateTime createdAt;
    std::int32_t senderCode = 0, receiverCode = 0;
    std::int32_t sectionsVersion = -1;  // -1: absent or no number
    std::vector<TTransferUnit> units;
    std::vector<TTransferGroup> groups;
    std::vector<TTransferProp> props;
    std::vector<TTransferWare> wares;
    std::vector<TConsignment> consignments;
    std::string fileName;

    // The index of the first ware of that code, -1 when none.
    int WareIndex(std::int32_t code) const;
};

// A transfer file.
struct TIntComingDoc : TReadableDoc {};
// A request file (no groups, no properties).
struct TRequestReadableDoc : TReadableDoc {};

// A withdrawal file.
struct TDelDocReadable {
    std::string id;
    std::int32_t senderCode = 0, receiverCode = 0;
    std::string fileName;
    std::string docType;  // "1": a transfer
};

inline constexpr const char* kTransferSignature = "RUD Ware Move Invoice";
inline constexpr const char* kRequestSignature = "RUD Ware Request Signature";
inline constexpr const char* kDeleteSignature = "RUD Delete Doc";

// The largest transfer file read; a larger one is refused as unreadable.
constexpr std::int64_t kMaxTransferFileSize = 16 * 1024 * 1024;

// Each reads a whole file and raises EXMLReadError; the Parse forms take
// the file's bytes (the name is kept for the messages and the document).
TIntComingDoc ReadIntComingDoc(const std::string& fileName);
TIntComingDoc ParseIntComingDoc(std::string_view bytes, const std::string& fileName);
// A transfer file already parsed.
TIntComingDoc IntComingDocFromXML(const core::TXMLDocument& xml, const std::string& fileName);
TRequestReadableDoc ReadRequestDoc(const std::string& fileName);
TRequestReadableDoc ParseRequestDoc(std::string_view bytes, const std::string& fileName);
// A request file already parsed.
TRequestReadableDoc RequestDocFromXML(const core::TXMLDocument& xml, const std::string& fileName);
TDelDocReadable ReadDelDoc(const std::string& fileName);
TDelDocReadable ParseDelDoc(std::string_view bytes, const std::string& fileName);
// A withdrawal file already parsed.
TDelDocReadable DelDocFromXML(const core::TXMLDocument& xml, const std::string& fileName);
// The withdrawal's file bytes: the document id, the receiver, the sender
// (this trade object) and the document type ("1" a transfer), written by
// the XML writer in Windows-1251 like the other exchange files, in the
// form ParseDelDoc reads.
std::string DelDocText(const std::string& id, std::int32_t receiverCode, std::int32_t senderCode,
                       const std::string& docType);

// A quick check of a request file without reading its entities: the root,
// the signature, version 1, an id and a number, sender and receiver codes
// within 1..65534 (stricter than the reader) and the sections. Never raises.
bool IsCorrectRequestDocXML(const std::string& fileName);
bool IsCorrectRequestDocBytes(std::string_view bytes);

// Writes the document's units, groups, properties, wares and their barcodes
// and properties into the operator workstation's station tables: missing
// entries are inserted, changed names updated. Runs in the caller's
// transaction. (The trade database's import is transfer_import.h.)
void PutEntitiesIntoDB(db::IDeskConnection& connection, const TIntComingDoc& doc);

}  // namespace data
