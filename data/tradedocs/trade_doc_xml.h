// The value notations of the tradeDoc file (drafts, templates, full exports
// of requests, supplier receipts and transfers) and the loading of a
// template file into a document of the right class.
//
// A written file is windows-1251, declared so, with a decimal comma
// ("12,5"), moments as "dd.mm.yyyy hh:nn:ss.zzz" and flags as "yes"/"no";
// a reader takes a comma or a point, so a hand-edited file reads the same.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "data/tradedocs/trade_doc.h"
#include "platform/rtl/datetime.h"

namespace core {
class TXMLDocument;
}

namespace data {

// The signatures of the header ("hat/signature").
inline constexpr const char* kSigRevaluation = "Reval";
inline constexpr const char* kSigExtIncome = "ExtIncome";
inline constexpr const char* kSigInventory = "Invent";
inline constexpr const char* kSigWriteOff = "WriteOff";
inline constexpr const char* kSigMove = "Move";
inline constexpr const char* kSigRequest = "Request";
inline constexpr const char* kSigCashlessExpenditure = "CLExpenditure";

// The creator mark a stock count template always carries.
inline constexpr std::int32_t kInventoryTemplateCreator = -2;

// "05.03.2012 14:07:09.120".
std::string DateTimeToXMLStr(rtl::TDateTime moment);
// rtl::EConvertError "Failed to parse XML datetime from <text>: only N
// elements(s) parsed instead of 7" unless all seven numbers are there (and
// make a date).
rtl::TDateTime ParseXMLDateTime(std::string_view text);
// Up to 15 significant digits, the shortest form, a decimal comma.
std::string FloatToXMLStr(double value);
// A comma or a point; rtl::EConvertError otherwise.
double ParseXMLFloat(std::string_view text);
// "yes" / "no".
const char* YesNo(bool value);
// Exactly "yes" or "no"; rtl::EConvertError "Cannot convert "<text>" to
// boolean" otherwise.
bool ParseXMLBool(std::string_view text);

// The file's bytes as a written tradeDoc (windows-1251, declared).
std::string TradeDocBytes(const core::TXMLDocument& xml);

// A new document of the class a template names, filled from it, or nullptr
// for a file that is no template. A tradeDoc with an unknown signature, or
// an exportDoc with another signature, raises EDocError "НЕИЗВЕСТНЫЙ ТИП
// ДОКУМЕНТА: <signature>". A transfer file (exportDoc) becomes the receipt
// from the sending object through the transfer reader (its errors are
// EXMLReadError).
std::unique_ptr<TTradeDoc> LoadFromTemplate(const core::TXMLDocument& xml, const std::string& fileName = {});

}  // namespace data
