// The writing side of the exchange files between trade objects: the
// transfer file ("exportDoc") a sender writes for the receiving object and
// the request file ("requestDoc") an object writes to ask another for
// wares. They take the same structures the reader (transfer_doc.h) fills,
// so what one object writes the other reads back field for field.
//
// The plain-text request file, the older form still read by the transfer
// editor, is here too: code page 1251 lines ending in CR LF, every field
// followed by the character 0x1C.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/tradedocs/transfer_doc.h"
#include "platform/rtl/exceptions.h"

namespace data {

// The bytes of a transfer file: header, the sections version, units,
// groups, properties, wares (with barcodes and properties) and the
// consignments, in the order of the structure.
std::string TransferDocBytes(const TIntComingDoc& doc);
// The bytes of a request file (no groups, no properties).
std::string RequestDocBytes(const TRequestReadableDoc& doc);

// ---- the plain-text request file ----

struct TTextRequestLine {
    std::int32_t wareCode = 0;
    std::string wareName;
    double quantity = 0;
    double price = 0;
    std::int32_t unitCode = 0;
    std::int32_t groupCode = 0;
    std::string groupName;
    std::int32_t parentGroupCode = 0;
    double nds = 0;
    double np = 0;
};

struct TTextRequest {
    std::string number;
    std::int32_t senderCode = 0;    // the requesting object
    std::int32_t receiverCode = 0;  // the object asked
    std::string id;                 // the request's document id
    std::string createdAt;          // the creation time as the sender wrote it
    std::vector<TTextRequestLine> lines;
};

// A refusal of the plain-text reader; the message names the fault.
NR_DECLARE_EXCEPTION(ETextRequestError, rtl::Exception);

// The largest plain-text request read.
constexpr std::size_t kMaxTextRequestSize = 4 * 1024 * 1024;

// The file name: "Заявка " + id + "." + receiver code (UTF-8 here; the os
// layer writes it).
std::string TextRequestFileName(const std::string& id, std::int32_t receiverCode);
// The file's bytes (1251). Numbers in the general format with the given
// decimal separator.
std::string TextRequestBytes(const TTextRequest& request, char decimalSeparator = ',');
// Reads the bytes back; any fault (a short header, a header that does not
// end with "Req", a line with the wrong number of fields, a field that is
// no number, a missing field terminator, a lone CR or LF, an oversized
// file) raises ETextRequestError. Either separator is accepted in numbers.
TTextRequest ParseTextRequest(std::string_view bytes);
// The identifier a file name carries: the name without "Заявка " and the
// extension; empty when the name is not of that form.
std::string TextRequestIdFromFileName(const std::string& fileName);

}  // namespace data
