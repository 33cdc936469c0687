// The tradeDoc file of every kind: the writing and reading operations of
// the document model and the notations of its values.
#include "data/tradedocs/trade_doc_xml.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "core/base/convert/utils.h"
#include "core/text/deformat.h"
#include "core/xml/xml_document.h"
#include "data/tradedocs/transfer_doc.h"

namespace data {

using core::TXMLDocument;
using core::TXMLNode;

namespace {

// Marked noreturn because the methods that call it have return types and no return statement of
// their own. It throws EDocError, which ImportFromXML does not translate, so the caller sees it as
// it is.
[[noreturn]] void NotImplemented(const char* operation)
{
    throw EDocError("Действие " + std::string(operation) + " не реализовано");
}

// Raises the conversion error used by the value parsers below. ImportFromXML catches that type and
// rethrows it as EImportDocError with the same text, so the parsers need not know which document
// they serve.
[[noreturn]] void ConvertError(const std::string& message)
{
    throw rtl::EConvertError(message);
}

// Accepts a whole decimal number and nothing else: "-5" gives -5, while "", "12a", " 7" and "+7"
// are refused. A value outside 32 bits also ends in ConvertError, because from_chars then reports
// an error code.
std::int32_t ParseXMLInt(std::string_view text)
{
    std::int32_t v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    // The test p != end is what refuses trailing characters; from_chars alone would read "12a" as
    // 12 and report success.
    if (text.empty() || ec != std::errc() || p != end)
        ConvertError("'" + std::string(text) + "' is not a valid integer value");
    return v;
}

// A number stored as currency (value x 10000 rounded to an integer).
rtl::Currency ParseXMLMoney(std::string_view text)
{
    // Text is parsed as a float first, so malformed and non-finite input has already been refused
    // before the range test.
    const double v = ParseXMLFloat(text);
    // Beyond what a money column holds.
    if (std::fabs(v) >= 9e14)
        ConvertError("'" + std::string(text) + "' is not a valid floating point value");
    // Scales to ten-thousandths: 12.5 becomes raw 125000. The limit above keeps the product below
    // 9e18, which still fits a signed 64-bit integer, so llround cannot overflow.
    return rtl::Currency::FromRaw(std::llround(v * 10000.0));
}

// ---- the header's children and the lines' attributes ----

const TXMLNode& Child(const TXMLNode& node, const char* name)
{
    // For required elements: a missing child stops the import with EImportDocError. A child that
    // is present but empty passes here, and its value is then judged by whichever parser reads it.
    const TXMLNode* child = node.GetChildByName(name);
    if (!child)
        throw EImportDocError("Child with name \"" + std::string(name) + "\" absent in node \"" + node.GetName() +
                              "\"");
    return *child;
}

// Null means the element is absent, which differs from present but empty, where a pointer to an
// empty string comes back. The pointer refers into the node, so it must not outlive the document.
const std::string* OptionalText(const TXMLNode& node, const char* name)
{
    const TXMLNode* child = node.GetChildByName(name);
    return child ? &child->GetValue() : nullptr;
}

// The attribute counterpart of Child: absence is an error that names both the node and the
// attribute. The reference returned belongs to the node.
const std::string& Attr(const TXMLNode& node, const char* name)
{
    const core::TXMLAttribute* a = node.GetAttributeByName(name);
    if (!a)
        throw EImportDocError("XML node \"" + node.GetName() + "\" doesn't contain attribute \"" + std::string(name) +
                              "\"");
    return a->GetValue();
}

// Null lets the caller keep the field's current value when the attribute is absent.
const std::string* OptionalAttr(const TXMLNode& node, const char* name)
{
    const core::TXMLAttribute* a = node.GetAttributeByName(name);
    return a ? &a->GetValue() : nullptr;
}

void AddText(TXMLNode& parent, const char* name, std::string_view value)
{
    parent.AddChild(name, value);
}

// Takes 64 bits so that any 32-bit code can be passed without narrowing.
void AddInt(TXMLNode& parent, const char* name, std::int64_t value)
{
    parent.AddChild(name, std::to_string(value));
}

void AddFloatAttr(TXMLNode& node, const char* name, double value)
{
    node.AddAttribute(name, FloatToXMLStr(value));
}

// Money is written in ordinary units, not as the raw scaled integer, so raw 125000 appears as
// "12,5". ParseXMLMoney does the scaling again on reading.
void AddMoneyAttr(TXMLNode& node, const char* name, rtl::Currency value)
{
    node.AddAttribute(name, FloatToXMLStr(value.ToDouble()));
}

// Both pointers are dereferenced unchecked, so the document must come from CreateXMLTemplate,
// which makes the root and its hat.
TXMLNode& Hat(TXMLDocument& xml)
{
    return *xml.GetRoot()->GetChildByName("hat");
}

// The header's template element, made when missing.
TXMLNode& TemplateOf(TXMLNode& hat)
{
    // Reusing an existing element matters because most template writers add "template" themselves
    // before MarkCreator runs; adding blindly would leave two of them in one header.
    TXMLNode* t = hat.GetChildByName("template");
    return t ? *t : *hat.AddChild("template");
}

// A creator code of -1 means that no creator is recorded: the attribute is left out, and no
// template element is made on its account.
void MarkCreator(TXMLNode& hat, std::int32_t creatorCode)
{
    if (creatorCode != -1)
        TemplateOf(hat).AddAttribute("creatorCode", std::to_string(creatorCode));
}

// Both attributes are required. A missing one throws EImportDocError directly, a malformed one
// throws a conversion error that ImportFromXML translates.
void ReadBaseLine(const TXMLNode& d, TTradeDocDetail& line)
{
    line.wareCode = ParseXMLInt(Attr(d, "wareCode"));
    line.quantity = ParseXMLFloat(Attr(d, "quantity"));
}

// Kept apart from ReadBaseLine because requests, which read only the ware and the quantity, and
// revaluations, which have their own price attributes, do not use it.
void ReadPrices(const TXMLNode& d, TTypicalDetail& line)
{
    line.selfPrice = ParseXMLFloat(Attr(d, "selfPrice"));
    line.retailPrice = ParseXMLFloat(Attr(d, "retailPrice"));
}

}  // namespace

// ---- notations ----

std::string DateTimeToXMLStr(rtl::TDateTime moment)
{
    const rtl::DateParts d = rtl::DecodeDate(moment);
    const rtl::TimeParts t = rtl::DecodeTime(moment);
    char buffer[64];
    // Fixed widths with leading zeros, day first: 5 March 2024, 14:07:09 and 250 ms becomes
    // "05.03.2024 14:07:09.250". ParseXMLDateTime expects the same seven fields in the same order.
    std::snprintf(buffer, sizeof buffer, "%.2d.%.2d.%.4d %.2d:%.2d:%.2d.%.3d", d.day, d.month, d.year, t.hour, t.minute,
                  t.second, t.msec);
    return buffer;
}

// Reads the notation of DateTimeToXMLStr. All seven numbers must be there, milliseconds included,
// so "05.03.2024 14:07" is refused rather than completed with zeros.
rtl::TDateTime ParseXMLDateTime(std::string_view text)
{
    unsigned n[7] = {};
    const core::TScanArg args[] = {core::TScanArg::Ref(&n[0]), core::TScanArg::Ref(&n[1]), core::TScanArg::Ref(&n[2]),
                                   core::TScanArg::Ref(&n[3]), core::TScanArg::Ref(&n[4]), core::TScanArg::Ref(&n[5]),
                                   core::TScanArg::Ref(&n[6])};
    const int count = core::DeFormat(text, "%u.%u.%u %u:%u:%u.%u", args);
    if (count != 7)
        ConvertError("Failed to parse XML datetime from " + std::string(text) + ": only " + std::to_string(count) +
                     " elements(s) parsed instead of 7");
    rtl::TDateTime date, time;
    // The fields arrive as day, month, year, while TryEncodeDate takes year, month, day, hence the
    // reversed indexes. The year and the time fields are range-checked while still unsigned, so a
    // huge number cannot turn negative in the cast to int and slip through.
    if (n[2] > 9999 || !rtl::TryEncodeDate(static_cast<int>(n[2]), static_cast<int>(n[1]), static_cast<int>(n[0]), date) ||
        n[3] > 23 || n[4] > 59 || n[5] > 59 || n[6] > 999 ||
        !rtl::TryEncodeTime(static_cast<int>(n[3]), static_cast<int>(n[4]), static_cast<int>(n[5]),
                            static_cast<int>(n[6]), time))
        ConvertError("'" + std::string(text) + "' is not a valid date and time");
    // A moment before the day count's zero keeps its time of day as a
    // positive fraction (the day-count convention).
    const double days = date.Value();
    // For a date value of -2 and a time of 06:00 (0.25) the result is -2.25, not -1.75: the whole
    // part names the day and the fraction counts forward within it. A plain sum would move the
    // moment into another day.
    return rtl::TDateTime(days < 0 ? days - time.Value() : days + time.Value());
}

std::string FloatToXMLStr(double value)
{
    // Negative zero also compares equal to 0, so it is written as "0" instead of the "-0" that the
    // format would give.
    if (value == 0)
        return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string s = buffer;
    // The exponent form as the general conversion writes it: "1E-5".
    const std::size_t e = s.find('e');
    // For 0.00001 the format gives "1e-05": the mantissa is "1", the exponent "-05" loses its sign
    // and then its leading zero, and the parts are joined as "1E-5". A plus sign is dropped, so
    // "1.5e+20" becomes "1.5E20" before the comma is put in.
    if (e != std::string::npos) {
        std::string mantissa = s.substr(0, e);
        std::string exponent = s.substr(e + 1);
        const bool negative = !exponent.empty() && exponent[0] == '-';
        if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+'))
            exponent.erase(0, 1);
        // Stops at one character, so the exponent never becomes empty.
        while (exponent.size() > 1 && exponent[0] == '0')
            exponent.erase(0, 1);
        s = mantissa + "E" + (negative ? "-" : "") + exponent;
    }
    for (char& c : s)
        if (c == '.')
            c = ',';
    return s;
}

double ParseXMLFloat(std::string_view text)
{
    double v = 0;
    // The finiteness test matters because an infinity or NaN could otherwise enter quantities and
    // prices, and in ParseXMLMoney a NaN would pass the range comparison.
    if (!core::utils::Str2Dbl(text, v) || !std::isfinite(v))
        ConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return v;
}

const char* YesNo(bool value)
{
    return value ? "yes" : "no";
}

// The match is exact and case-sensitive: "Yes", "true" and "1" all raise a conversion error. The
// setAtOnce element of a revaluation uses true/false and is therefore not read through here.
bool ParseXMLBool(std::string_view text)
{
    if (text == "yes")
        return true;
    if (text == "no")
        return false;
    ConvertError("Cannot convert \"" + std::string(text) + "\" to boolean");
}

std::string TradeDocBytes(const TXMLDocument& xml)
{
    std::string bytes;
    xml.SaveToString(bytes);
    return bytes;
}

// ---- the base document ----

std::unique_ptr<TXMLDocument> TTradeDoc::ExportToXML() const
{
    // The base document has no notation of its own. A kind that does not override an operation
    // fails loudly with EDocError instead of producing an empty document.
    NotImplemented("TTradeDoc.ExportToXML");
}

std::unique_ptr<TXMLDocument> TTradeDoc::ExportTemplateToXML(std::int32_t) const
{
    NotImplemented("TTradeDoc.ExportTemplateToXML");
}

void TTradeDoc::ImportHatFromXML(const TXMLNode&)
{
    NotImplemented("TTradeDoc.ImportHatFromXML");
}

void TTradeDoc::ImportDetailFromXML(const TXMLNode&)
{
    NotImplemented("TTradeDoc.ImportDetail");
}

// Unlike the operations above, these two do nothing by default, so the writers and ImportFromXML
// can call them for any kind and only a kind with dictionary entries of its own overrides them.
void TTradeDoc::AddDetailDictionaries(TXMLNode&) const {}
void TTradeDoc::ImportDictionariesFromXML(const TXMLNode&) {}

// Builds the skeleton shared by all kinds and hands back the header node through hat. The document
// owns that node, so hat is valid only while the returned pointer lives. ImportFromXML refuses a
// file without dictionaries, hat or details, so all three are made here even when they stay empty.
std::unique_ptr<TXMLDocument> TTradeDoc::CreateXMLTemplate(std::string_view signature, TXMLNode*& hat) const
{
    auto xml = std::make_unique<TXMLDocument>();
    xml->WriteDeclaration = true;
    xml->Encoding = "Windows-1251";
    TXMLNode* root = xml->CreateNewRoot("tradeDoc");
    TXMLNode* version = root->AddChild("version");
    version->AddAttribute("major", "1");
    version->AddAttribute("minor", "0");
    TXMLNode* dictionaries = root->AddChild("dictionaries");
    dictionaries->AddChild("units");
    dictionaries->AddChild("wareGroups");
    dictionaries->AddChild("wares");
    // The caller goes on filling hat after "details" has been added to the root, so nodes must
    // keep their address when siblings are added.
    hat = root->AddChild("hat");
    hat->AddChild("signature", signature);
    root->AddChild("details");
    return xml;
}

// Appends exactly one "detail" element. Overrides call this first and then take the last child of
// details to add their own attributes, so nothing may be appended after it within the same call.
void TTradeDoc::AddXMLDetail(TXMLNode& details, const TTradeDocDetail& line) const
{
    TXMLNode* d = details.AddChild("detail");
    d->AddAttribute("wareCode", std::to_string(line.wareCode));
    AddFloatAttr(*d, "quantity", line.quantity);
}

// Runs through the lines in list order and leaves the attributes to the AddXMLDetail of the actual
// kind. The document must already have its "details" element.
void TTradeDoc::WriteDetails(TXMLDocument& xml) const
{
    TXMLNode& details = *xml.GetRoot()->GetChildByName("details");
    for (std::int32_t i = 0; i < details_->GetCount(); ++i)
        AddXMLDetail(details, details_->GetDetail(i));
}

// Replaces the whole content of the document. The structure is checked first, then dictionaries,
// header and lines are read in that order. On any failure the document is left cleared, never half
// filled, and the exception goes on to the caller.
void TTradeDoc::ImportFromXML(const TXMLDocument& xml)
{
    // Optional elements that are missing from the file leave their fields untouched, so without
    // this call values of the previously loaded document would remain in them.
    Clear();
    try {
        const TXMLNode* root = xml.GetRoot();
        if (!root)
            throw EImportDocError("Document has no root");
        if (root->GetName() != "tradeDoc")
            throw EImportDocError("Unexpected root name: " + root->GetName());
        const TXMLNode* dictionaries = root->GetChildByName("dictionaries");
        if (!dictionaries)
            throw EImportDocError("Document has no dictionaries");
        const TXMLNode* hat = root->GetChildByName("hat");
        if (!hat)
            throw EImportDocError("Document has no hat");
        const TXMLNode* details = root->GetChildByName("details");
        if (!details)
            throw EImportDocError("Document has no details");
        // The inner try narrows the error types: conversion and overflow errors become
        // EImportDocError with the same message, so callers can catch one type for bad file
        // content. Other exceptions pass through unchanged.
        try {
            ImportDictionariesFromXML(*dictionaries);
            ImportHatFromXML(*hat);
            for (std::int32_t i = 0; i < details->GetChildCount(); ++i) {
                const TXMLNode& d = *details->GetChild(i);
                // Children with other names are skipped without an error.
                if (d.GetName() == "detail")
                    ImportDetailFromXML(d);
            }
        } catch (const rtl::EConvertError& e) {
            throw EImportDocError(e.what());
        } catch (const rtl::EIntOverflow& e) {
            throw EImportDocError(e.what());
        }
    } catch (...) {
        // Lines and header fields read before the failure are dropped here. The bare throw keeps
        // the original exception object and its type.
        Clear();
        throw;
    }
}

// Relies on ExportToXML, so a kind that can only be exported as a template ends in EDocError
// before any file is touched. The two object codes go into the saved file only and are not stored
// in the document; -1 means that the code is not given and its element is left out.
void TTradeDoc::SaveToFile(const std::string& fileName, std::int32_t srcObjectCode, std::int32_t destObjectCode) const
{
    std::unique_ptr<TXMLDocument> xml = ExportToXML();
    TXMLNode* root = xml->GetRoot();
    TXMLNode* hat = root->GetChildByName("hat");
    if (!hat)
        hat = root->AddChild("hat");
    if (srcObjectCode != -1)
        AddInt(*hat, "draftSrcObjectCode", srcObjectCode);
    if (destObjectCode != -1)
        AddInt(*hat, "draftDestObjectCode", destObjectCode);
    xml->SaveToFile(fileName);
}

// ---- the typical header ----

std::unique_ptr<TXMLDocument> TTypicalTradeDoc::CreateXMLTemplate(std::string_view signature, TXMLNode*& hat) const
{
    // The qualified call builds the common skeleton, so these four elements follow the signature
    // and precede whatever the concrete kind adds to the header.
    auto xml = TTradeDoc::CreateXMLTemplate(signature, hat);
    AddInt(*hat, "code", code);
    AddText(*hat, "createdAt", DateTimeToXMLStr(createdAt));
    AddText(*hat, "docNo", docNo);
    AddText(*hat, "docID", docID);
    return xml;
}

void TTypicalTradeDoc::AddXMLDetail(TXMLNode& details, const TTradeDocDetail& line) const
{
    TTradeDoc::AddXMLDetail(details, line);
    // A line that is not a TTypicalDetail is written with its base attributes only, without an
    // error.
    if (const auto* typical = dynamic_cast<const TTypicalDetail*>(&line)) {
        // The element just appended by the base call is the last child.
        TXMLNode& d = *details.GetChild(details.GetChildCount() - 1);
        AddFloatAttr(d, "selfPrice", typical->selfPrice);
        AddFloatAttr(d, "retailPrice", typical->retailPrice);
    }
}

// All four elements must be present, but docNo and docID may be empty, since their text is taken
// as it is. Overrides call this first and then read their own elements.
void TTypicalTradeDoc::ImportHatFromXML(const TXMLNode& hat)
{
    code = ParseXMLInt(Child(hat, "code").GetValue());
    createdAt = ParseXMLDateTime(Child(hat, "createdAt").GetValue());
    docNo = Child(hat, "docNo").GetValue();
    docID = Child(hat, "docID").GetValue();
}

// ---- stock count ----

std::unique_ptr<TXMLDocument> TInventoryTradeDoc::ExportTemplateToXML(std::int32_t) const
{
    // The creator code passed in is ignored in favour of the fixed one set below.
    TXMLNode* hat = nullptr;
    auto xml = CreateXMLTemplate(kSigInventory, hat);
    hat->AddChild("template");
    WriteDetails(*xml);
    AddDetailDictionaries(*xml->GetRoot()->GetChildByName("dictionaries"));
    // A stock count template is everybody's: whatever object made it.
    MarkCreator(*hat, kInventoryTemplateCreator);
    return xml;
}

// The cast is unchecked, so the lines of this document must be TInventoryDetail objects.
void TInventoryTradeDoc::AddXMLDetail(TXMLNode& details, const TTradeDocDetail& line) const
{
    TTypicalTradeDoc::AddXMLDetail(details, line);
    const auto& l = static_cast<const TInventoryDetail&>(line);
    TXMLNode& d = *details.GetChild(details.GetChildCount() - 1);
    AddFloatAttr(d, "oldQty", l.oldQuantity);
    AddFloatAttr(d, "newSelfPrice", l.newSelfPrice);
    AddFloatAttr(d, "newPrice", l.newPrice);
}

void TInventoryTradeDoc::ImportDetailFromXML(const TXMLNode& d)
{
    // The line is filled as a local and added to the list only once every attribute has been read,
    // so a bad attribute adds no partial line. The other kinds do the same.
    TInventoryDetail line;
    ReadBaseLine(d, line);
    line.oldQuantity = ParseXMLFloat(Attr(d, "oldQty"));
    line.newSelfPrice = ParseXMLFloat(Attr(d, "newSelfPrice"));
    ReadPrices(d, line);
    // When newPrice is absent, the line keeps the value that a new TInventoryDetail has.
    if (const std::string* p = OptionalAttr(d, "newPrice"))
        line.newPrice = ParseXMLFloat(*p);
    GetDetails().AddDetail() = line;
}

// ---- write-off ----

std::unique_ptr<TXMLDocument> TWriteOffTradeDoc::ExportTemplateToXML(std::int32_t creatorCode) const
{
    TXMLNode* hat = nullptr;
    auto xml = CreateXMLTemplate(kSigWriteOff, hat);
    // The reason is kept as an attribute of the template element, not as a header element of its
    // own. MarkCreator later adds creatorCode to the same element.
    hat->AddChild("template")->AddAttribute("reason", reason);
    WriteDetails(*xml);
    AddDetailDictionaries(*xml->GetRoot()->GetChildByName("dictionaries"));
    MarkCreator(*hat, creatorCode);
    return xml;
}

void TWriteOffTradeDoc::ImportHatFromXML(const TXMLNode& hat)
{
    TTypicalTradeDoc::ImportHatFromXML(hat);
    // A file without the template element or without its reason is accepted, and reason then stays
    // as it was after clearing.
    if (const TXMLNode* t = hat.GetChildByName("template"))
        if (const std::string* r = OptionalAttr(*t, "reason"))
            reason = *r;
}

void TWriteOffTradeDoc::ImportDetailFromXML(const TXMLNode& d)
{
    TTypicalDetail line;
    ReadBaseLine(d, line);
    ReadPrices(d, line);
    GetDetails().AddDetail() = line;
}

// ---- revaluation ----

std::unique_ptr<TXMLDocument> TRevaluationTradeDoc::ExportTemplateToXML(std::int32_t creatorCode) const
{
    TXMLNode* hat = nullptr;
    auto xml = CreateXMLTemplate(kSigRevaluation, hat);
    hat->AddChild("template");
    // A date of zero or below counts as not set and its element is omitted; the reader accepts the
    // absence of either date.
    if (dateOfCommencement.Value() > 0)
        AddText(*hat, "dateOfCommencement", DateTimeToXMLStr(dateOfCommencement));
    if (expiryDate.Value() > 0)
        AddText(*hat, "expiryDate", DateTimeToXMLStr(expiryDate));
    AddText(*hat, "setAtOnce", setAtOnce ? "true" : "false");
    WriteDetails(*xml);
    AddDetailDictionaries(*xml->GetRoot()->GetChildByName("dictionaries"));
    MarkCreator(*hat, creatorCode);
    return xml;
}

void TRevaluationTradeDoc::AddXMLDetail(TXMLNode& details, const TTradeDocDetail& line) const
{
    TTypicalTradeDoc::AddXMLDetail(details, line);
    const auto& l = static_cast<const TRevaluationDetail&>(line);
    TXMLNode& d = *details.GetChild(details.GetChildCount() - 1);
    // These two prices are currency values and pass through the money notation, while charge is a
    // plain double.
    AddMoneyAttr(d, "oldPrice", l.oldPrice);
    AddMoneyAttr(d, "newPrice", l.newPrice);
    AddFloatAttr(d, "charge", l.charge);
}

void TRevaluationTradeDoc::ImportHatFromXML(const TXMLNode& hat)
{
    TTypicalTradeDoc::ImportHatFromXML(hat);
    if (const std::string* t = OptionalText(hat, "dateOfCommencement"))
        dateOfCommencement = ParseXMLDateTime(*t);
    if (const std::string* t = OptionalText(hat, "expiryDate"))
        expiryDate = ParseXMLDateTime(*t);
    // Any text other than exactly "true" gives false without an error, unlike the yes/no fields of
    // the supplier receipt, where unknown text stops the import.
    if (const std::string* t = OptionalText(hat, "setAtOnce"))
        setAtOnce = *t == "true";
}

// Takes oldPrice and newPrice as required money values and charge as optional. It reads no
// selfPrice or retailPrice.
void TRevaluationTradeDoc::ImportDetailFromXML(const TXMLNode& d)
{
    TRevaluationDetail line;
    ReadBaseLine(d, line);
    line.oldPrice = ParseXMLMoney(Attr(d, "oldPrice"));
    line.newPrice = ParseXMLMoney(Attr(d, "newPrice"));
    if (const std::string* c = OptionalAttr(d, "charge"))
        line.charge = ParseXMLFloat(*c);
    GetDetails().AddDetail() = line;
}

// ---- supplier receipt ----

std::unique_ptr<TXMLDocument> TExtIncomeTradeDoc::Write(bool templateMark) const
{
    // Shared by both exports of the receipt. They differ only in the template element, which has
    // to be added here, so that it comes before the provider fields, and in the creator mark that
    // ExportTemplateToXML adds afterwards.
    TXMLNode* hat = nullptr;
    auto xml = CreateXMLTemplate(kSigExtIncome, hat);
    if (templateMark)
        hat->AddChild("template");
    AddInt(*hat, "providerCode", providerCode);
    AddText(*hat, "nds", FloatToXMLStr(nds));
    AddText(*hat, "np", FloatToXMLStr(np));
    AddText(*hat, "includeNDS", YesNo(includeNDS));
    AddText(*hat, "includeNP", YesNo(includeNP));
    AddText(*hat, "providerDocNo", providerDocNo);
    if (providerDocDT.Value() > 0)
        AddText(*hat, "providerDocDT", DateTimeToXMLStr(providerDocDT));
    AddText(*hat, "providerInvoiceDocNo", providerInvoiceDocNo);
    if (providerInvoiceDocDT.Value() > 0)
        AddText(*hat, "providerInvoiceDocDT", DateTimeToXMLStr(providerInvoiceDocDT));
    if (!notes.empty())
        AddText(*hat, "Notes", notes);
    AddText(*hat, "UseWareVAT", YesNo(useWareVAT));
    AddText(*hat, "NDSRoundByItem", YesNo(ndsRoundByItem));
    WriteDetails(*xml);
    AddDetailDictionaries(*xml->GetRoot()->GetChildByName("dictionaries"));
    return xml;
}

std::unique_ptr<TXMLDocument> TExtIncomeTradeDoc::ExportToXML() const
{
    return Write(false);
}

std::unique_ptr<TXMLDocument> TExtIncomeTradeDoc::ExportTemplateToXML(std::int32_t creatorCode) const
{
    auto xml = Write(true);
    // Write keeps its header pointer to itself, so the header is looked up again in the finished
    // document.
    MarkCreator(Hat(*xml), creatorCode);
    return xml;
}

void TExtIncomeTradeDoc::AddXMLDetail(TXMLNode& details, const TTradeDocDetail& line) const
{
    TTypicalTradeDoc::AddXMLDetail(details, line);
    const auto& l = static_cast<const TExtIncomeDetail&>(line);
    TXMLNode& d = *details.GetChild(details.GetChildCount() - 1);
    AddFloatAttr(d, "incomePrice", l.incPrice);
    // Written for each line without the "greater than zero" test that the header dates have,
    // although the reader treats the attribute as optional.
    d.AddAttribute("expiryDate", DateTimeToXMLStr(l.expiryDate));
}

// Writes one provider entry, taken from the header's providerCode and not from the lines. Its code
// attribute is what ImportDictionariesFromXML insists on.
void TExtIncomeTradeDoc::AddDetailDictionaries(TXMLNode& dictionaries) const
{
    TXMLNode* provider = dictionaries.AddChild("providers")->AddChild("provider");
    provider->AddAttribute("code", std::to_string(providerCode));
    provider->AddAttribute("name", "");
}

void TExtIncomeTradeDoc::ImportDictionariesFromXML(const TXMLNode& dictionaries)
{
    // The providers are not used (the header names the provider), but an
    // entry must be whole.
    if (const TXMLNode* providers = dictionaries.GetChildByName("providers"))
        for (std::int32_t i = 0; i < providers->GetChildCount(); ++i) {
            const TXMLNode& p = *providers->GetChild(i);
            if (p.GetName() == "provider")
                (void)Attr(p, "code");
        }
}

void TExtIncomeTradeDoc::ImportHatFromXML(const TXMLNode& hat)
{
    TTypicalTradeDoc::ImportHatFromXML(hat);
    // From here to includeNP the elements are required; the ones after that are optional and keep
    // their cleared values when absent. An optional yes/no element that is present must still hold
    // exactly "yes" or "no".
    providerCode = ParseXMLInt(Child(hat, "providerCode").GetValue());
    nds = ParseXMLFloat(Child(hat, "nds").GetValue());
    np = ParseXMLFloat(Child(hat, "np").GetValue());
    includeNDS = ParseXMLBool(Child(hat, "includeNDS").GetValue());
    includeNP = ParseXMLBool(Child(hat, "includeNP").GetValue());
    if (const std::string* t = OptionalText(hat, "providerDocNo"))
        providerDocNo = *t;
    if (const std::string* t = OptionalText(hat, "providerDocDT"))
        providerDocDT = ParseXMLDateTime(*t);
    if (const std::string* t = OptionalText(hat, "providerInvoiceDocNo"))
        providerInvoiceDocNo = *t;
    if (const std::string* t = OptionalText(hat, "providerInvoiceDocDT"))
        providerInvoiceDocDT = ParseXMLDateTime(*t);
    if (const std::string* t = OptionalText(hat, "Notes"))
        notes = *t;
    if (const std::string* t = OptionalText(hat, "UseWareVAT"))
        useWareVAT = ParseXMLBool(*t);
    if (const std::string* t = OptionalText(hat, "NDSRoundByItem"))
        ndsRoundByItem = ParseXMLBool(*t);
}

void TExtIncomeTradeDoc::ImportDetailFromXML(const TXMLNode& d)
{
    TExtIncomeDetail line;
    ReadBaseLine(d, line);
    ReadPrices(d, line);
    line.incPrice = ParseXMLFloat(Attr(d, "incomePrice"));
    if (const std::string* e = OptionalAttr(d, "expiryDate"))
        line.expiryDate = ParseXMLDateTime(*e);
    GetDetails().AddDetail() = line;
}

// ---- transfer ----

std::unique_ptr<TXMLDocument> TMoveTradeDoc::ExportToXML() const
{
    TXMLNode* hat = nullptr;
    auto xml = CreateXMLTemplate(kSigMove, hat);
    AddInt(*hat, "destObjectCode", destObjectCode);
    // The two source fields are written only when set, and ImportHatFromXML treats both as
    // optional. The destination code, by contrast, is written in each case and required on
    // reading.
    if (sourceCreatedAt.Value() > 0)
        AddText(*hat, "sourceCreatedAt", DateTimeToXMLStr(sourceCreatedAt));
    if (!sourceDocID.empty())
        AddText(*hat, "sourceDocID", sourceDocID);
    WriteDetails(*xml);
    AddDetailDictionaries(*xml->GetRoot()->GetChildByName("dictionaries"));
    return xml;
}

void TMoveTradeDoc::ImportHatFromXML(const TXMLNode& hat)
{
    TTypicalTradeDoc::ImportHatFromXML(hat);
    destObjectCode = ParseXMLInt(Child(hat, "destObjectCode").GetValue());
    if (const std::string* t = OptionalText(hat, "sourceCreatedAt"))
        sourceCreatedAt = ParseXMLDateTime(*t);
    if (const std::string* t = OptionalText(hat, "sourceDocID"))
        sourceDocID = *t;
}

void TMoveTradeDoc::ImportDetailFromXML(const TXMLNode& d)
{
    TMovementDetail line;
    ReadBaseLine(d, line);
    ReadPrices(d, line);
    GetDetails().AddDetail() = line;
}

// ---- request ----

std::unique_ptr<TXMLDocument> TRequestTradeDoc::ExportToXML() const
{
    TXMLNode* hat = nullptr;
    auto xml = CreateXMLTemplate(kSigRequest, hat);
    WriteDetails(*xml);
    AddDetailDictionaries(*xml->GetRoot()->GetChildByName("dictionaries"));
    return xml;
}

// Calls the base writer directly, so a request line carries only wareCode and quantity, with no
// prices. ImportDetailFromXML reads just these two, so both sides must change together.
void TRequestTradeDoc::AddXMLDetail(TXMLNode& details, const TTradeDocDetail& line) const
{
    TTradeDoc::AddXMLDetail(details, line);
}

void TRequestTradeDoc::ImportDetailFromXML(const TXMLNode& d)
{
    TRequestDetail line;
    ReadBaseLine(d, line);
    GetDetails().AddDetail() = line;
}

// ---- cashless expenditure ----

std::unique_ptr<TXMLDocument> TCashlessExpenditureTradeDoc::ExportTemplateToXML(std::int32_t creatorCode) const
{
    TXMLNode* hat = nullptr;
    auto xml = CreateXMLTemplate(kSigCashlessExpenditure, hat);
    hat->AddChild("template");
    WriteDetails(*xml);
    AddDetailDictionaries(*xml->GetRoot()->GetChildByName("dictionaries"));
    // Adds the code to the template element made above; with -1 that element stays without the
    // attribute.
    MarkCreator(*hat, creatorCode);
    return xml;
}

// ---- templates ----

namespace {

// Turns a transfer sent by another object into a receipt: the transfer's sender, creation time and
// id become the source fields, and each consignment becomes one line in the same order. Only these
// fields are set here; the receipt's own code, number and date are not taken from the transfer.
std::unique_ptr<TTradeDoc> ReceiptFromTransfer(const TXMLDocument& xml, const std::string& fileName)
{
    const TIntComingDoc transfer = IntComingDocFromXML(xml, fileName);
    auto doc = std::make_unique<TIntIncomeTradeDoc>();
    doc->sourceObjectCode = transfer.senderCode;
    doc->sourceCreatedAt = transfer.createdAt;
    doc->sourceDocID = transfer.id;
    for (const TConsignment& c : transfer.consignments) {
        TIntIncomeDetail& line = doc->GetDetails().AddDetail();
        line.wareCode = c.wareCode;
        line.quantity = c.amount;
        // Consignment prices are currency values, while the receipt line holds doubles.
        line.selfPrice = c.selfPrice.ToDouble();
        line.retailPrice = c.currentPrice.ToDouble();
    }
    return doc;
}

}  // namespace

// Two kinds of failure are kept apart. Null means the XML is not recognised as a document: no
// root, another root name or no signature. A recognised root with an unknown signature throws
// EDocError, and bad content throws from the import itself.
std::unique_ptr<TTradeDoc> LoadFromTemplate(const TXMLDocument& xml, const std::string& fileName)
{
    const TXMLNode* root = xml.GetRoot();
    if (!root)
        return nullptr;
    if (root->GetName() == "exportDoc") {
        // In an exportDoc the signature sits directly under the root, whereas in a tradeDoc it is
        // inside the hat.
        const TXMLNode* signature = root->GetChildByName("signature");
        if (!signature)
            return nullptr;
        if (signature->GetValue() != kTransferSignature)
            throw EDocError("НЕИЗВЕСТНЫЙ ТИП ДОКУМЕНТА: " + signature->GetValue());
        return ReceiptFromTransfer(xml, fileName);
    }
    if (root->GetName() != "tradeDoc")
        return nullptr;
    const TXMLNode* signature = xml.GetNodeByPath("tradeDoc/hat/signature");
    if (!signature)
        return nullptr;
    const std::string& s = signature->GetValue();
    // The signature alone decides the class. Supporting a further kind here takes a branch of its
    // own, otherwise its signature ends in the exception below.
    std::unique_ptr<TTradeDoc> doc;
    if (s == kSigRevaluation)
        doc = std::make_unique<TRevaluationTradeDoc>();
    else if (s == kSigExtIncome)
        doc = std::make_unique<TExtIncomeTradeDoc>();
    else if (s == kSigInventory)
        doc = std::make_unique<TInventoryTradeDoc>();
    else if (s == kSigWriteOff)
        doc = std::make_unique<TWriteOffTradeDoc>();
    else
        throw EDocError("НЕИЗВЕСТНЫЙ ТИП ДОКУМЕНТА: " + s);
    // If the import throws, the new document is released by its unique_ptr and the caller gets
    // only the exception.
    doc->ImportFromXML(xml);
    return doc;
}

}  // namespace data
