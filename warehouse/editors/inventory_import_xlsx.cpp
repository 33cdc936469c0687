// The ".xlsx" reader: the package is a zip of XML parts, read through our
// zip reader and XML tree. The first sheet is the first <sheet> of the
// workbook part, found through the package's relationships as Excel does,
// with the usual part names as the fallback of a package that lacks them.
#include <charconv>
#include <cstdint>
#include <unordered_map>

#include "core/base/runtime/message_dialogs.h"
#include "core/streams/zip.h"
#include "core/xml/xml_document.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "warehouse/editors/inventory_import_p.h"

namespace warehouse::editors::import_detail {

namespace {

// A part larger than this is refused before it is unpacked: a sheet of a
// million rows of four cells is well below it.
constexpr std::uint32_t kXlsxPartMaxBytes = 256u * 1024u * 1024u;
// Excel's own limits: a cell reference beyond them belongs to no sheet.
constexpr int kXlsxMaxRow = 1048576;
// Column XFD: 24 * 676 + 6 * 26 + 4 = 16384.
constexpr int kXlsxMaxColumn = 16384;

// Thrown when a part is missing or is not what it should be. OpenXlsxCells catches it and turns it
// into one of its two messages, depending on how far the reading got.
struct TXlsxPartError {};

// Prefixes are the writer's choice, so "x:row" and "row" must both match "row". The result is a
// view into the argument and lives no longer than it.
std::string_view XlsxLocalName(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Looks at direct children only and gives the first match. A null node gives null.
const core::TXMLNode* XlsxChild(const core::TXMLNode* node, std::string_view localName)
{
    if (!node) return nullptr;
    for (std::int32_t i = 0; i < node->GetChildCount(); ++i)
        if (XlsxLocalName(node->GetChild(i)->GetName()) == localName) return node->GetChild(i);
    return nullptr;
}

// The attribute of that local name: "r:id" is found as "id" with a prefix.
const core::TXMLAttribute* XlsxAttribute(const core::TXMLNode* node, std::string_view localName,
                                         bool prefixed)
{
    for (std::int32_t i = 0; i < node->GetAttributeCount(); ++i) {
        const core::TXMLAttribute* a = node->GetAttribute(i);
        const std::string& name = a->GetName();
        if (XlsxLocalName(name) != localName) continue;
        // In a <sheet> the relationship id is the prefixed one, so an unprefixed "id" must not be
        // taken for it, nor the other way round.
        if (prefixed == (name.find(':') != std::string::npos)) return a;
    }
    return nullptr;
}

// A missing attribute and an empty one both give empty text; callers treat the two alike.
std::string XlsxAttrText(const core::TXMLNode* node, std::string_view localName)
{
    const core::TXMLAttribute* a = XlsxAttribute(node, localName, false);
    return a ? a->GetValue() : std::string();
}

int XlsxHexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Excel writes characters XML cannot carry (a carriage return, a control
// character) as "_xHHHH_", and a literal "_x" as "_x005F_x".
std::string XlsxUnescape(std::string_view text)
{
    // One pass from left to right, with decoded characters never looked at again. So
    // "_x005F_x000D_" gives "_" for its first seven characters, and the remaining "x000D_" is
    // copied as it stands, which restores the literal "_x000D_".
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // An escape is seven characters long; i + 6 is its closing underscore and must lie inside
        // the text.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            char32_t unit = 0;
            bool hex = true;
            for (std::size_t k = 2; k < 6 && hex; ++k) {
                const int d = XlsxHexDigit(text[i + k]);
                hex = d >= 0;
                unit = unit * 16 + static_cast<char32_t>(d < 0 ? 0 : d);
            }
            // A surrogate half is no character by itself and has no UTF-8 form, so such an escape
            // stays as literal text.
            if (hex && (unit < 0xD800 || unit > 0xDFFF)) {
                rtl::codec::AppendUtf8(out, unit);
                i += 7;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// The text of a string item: its <t>, or the <t> of each run in order
// (phonetic runs left out).
std::string XlsxStringItem(const core::TXMLNode* item)
{
    // Serves both the shared strings' <si> and a cell's inline <is>, which are built alike.
    std::string text;
    for (std::int32_t i = 0; i < item->GetChildCount(); ++i) {
        const core::TXMLNode* child = item->GetChild(i);
        const std::string_view name = XlsxLocalName(child->GetName());
        if (name == "t") {
            text += child->GetValue();
        } else if (name == "r") {
            if (const core::TXMLNode* t = XlsxChild(child, "t")) text += t->GetValue();
        }
    }
    return XlsxUnescape(text);
}

// "worksheets/sheet1.xml" from "xl/workbook.xml" is "xl/worksheets/sheet1.xml";
// a target from the package root starts with "/"; ".." steps up.
std::string XlsxResolve(std::string_view basePart, std::string_view target)
{
    // "../docs/a.xml" from "xl/workbook.xml" starts with the folder "xl", drops it at "..", and
    // ends as "docs/a.xml". An empty base part resolves from the package root.
    std::vector<std::string> parts;
    if (!target.empty() && target.front() != '/') {
        const std::size_t slash = basePart.rfind('/');
        if (slash != std::string_view::npos)
            for (const std::string& p : rtl::text::Split(basePart.substr(0, slash), '/'))
                if (!p.empty()) parts.push_back(p);
    }
    for (const std::string& p : rtl::text::Split(target, '/')) {
        if (p.empty() || p == ".") continue;
        if (p == "..") {
            // A ".." at the root is ignored, so the path cannot climb out of the package.
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(p);
    }
    // The result has no leading slash, the form in which the parts are looked up in the zip.
    std::string path;
    for (const std::string& p : parts) path += (path.empty() ? "" : "/") + p;
    return path;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". An empty part gives "_rels/.rels", the
// relationships of the package itself.
std::string XlsxRelsPart(std::string_view part)
{
    const std::size_t slash = part.rfind('/');
    if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
    return std::string(part.substr(0, slash + 1)) + "_rels/" + std::string(part.substr(slash + 1)) + ".rels";
}

// "AB12" as column 28, row 12; false for anything else or past the limits.
bool XlsxCellReference(std::string_view ref, int& row, int& column)
{
    std::size_t i = 0;
    int c = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
        // Letters are digits from 1 to 26: "AB" is 1 * 26 + 2 = 28. The limit is checked after
        // each letter, so a long run of letters is refused well before the int could overflow; the
        // row digits below work the same way.
        c = c * 26 + (ref[i] - 'A' + 1);
        if (c > kXlsxMaxColumn) return false;
        ++i;
    }
    // Both letters and digits are required: "AB" and "12" alone are refused.
    if (i == 0 || i == ref.size()) return false;
    int r = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9') return false;
        r = r * 10 + (ref[i] - '0');
        if (r > kXlsxMaxRow) return false;
    }
    if (r < 1) return false;
    // The outputs are written on success only.
    row = r;
    column = c;
    return true;
}

// The whole text must be a number from 1 to limit: "12a", "0" and empty text fail, and value then
// keeps what it had.
bool XlsxPositive(std::string_view text, int limit, int& value)
{
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 1 || v > limit) return false;
    value = v;
    return true;
}

// A number as Excel's Value gives it converted to text: 5 and not 5.0,
// 1.5 with the settings' decimal separator (the import reads either).
std::string XlsxNumberText(std::string_view stored)
{
    const std::string text = rtl::text::Trim(stored);
    double value = 0;
    // from_chars reads a point as the decimal separator whatever the locale, as the file stores
    // it; "1.5E3" becomes 1500. Text that is not wholly a number is returned trimmed but otherwise
    // unchanged.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return text;
    return rtl::FloatToStr(value);
}

// Keeps the zip open for as long as parts are needed; the parsed documents belong to the callers.
class TXlsxPackage {
public:
    explicit TXlsxPackage(const std::string& fileName) { zip_.OpenRead(fileName); }

    bool Has(const std::string& part) const { return zip_.IndexOf(part, true) >= 0; }

    // The part parsed; TXlsxPartError when it is missing, too large or no XML.
    std::unique_ptr<core::TXMLDocument> Xml(const std::string& part)
    {
        const int index = zip_.IndexOf(part, true);
        // The size is taken from the zip entry, which is known without extracting anything.
        if (index < 0 || zip_.Entry(index).size > kXlsxPartMaxBytes) throw TXlsxPartError{};
        rtl::TMemoryStream data;
        zip_.Extract(index, data);
        auto doc = std::make_unique<core::TXMLDocument>();
        // Callers rely on this check and use the root without testing it for null.
        if (!doc->LoadFromString(data.Data()) || !doc->GetRoot()) throw TXlsxPartError{};
        return doc;
    }

    // The targets of a part's relationships whose type ends with typeTail,
    // by id, resolved against the part.
    std::unordered_map<std::string, std::string> Relationships(const std::string& part, std::string_view typeTail)
    {
        std::unordered_map<std::string, std::string> targets;
        const std::string relsPart = XlsxRelsPart(part);
        // Having no relationships is not an error: the empty result lets the caller fall back to
        // the usual names. A relationships part that exists but cannot be parsed does throw.
        if (!Has(relsPart)) return targets;
        const auto doc = Xml(relsPart);
        const core::TXMLNode* root = doc->GetRoot();
        for (std::int32_t i = 0; i < root->GetChildCount(); ++i) {
            const core::TXMLNode* rel = root->GetChild(i);
            if (XlsxLocalName(rel->GetName()) != "Relationship") continue;
            const std::string type = XlsxAttrText(rel, "Type");
            // Only the end of the type is compared because its beginning differs between the
            // strict and the transitional form of the format. An empty tail accepts every type.
            if (!typeTail.empty() && !rtl::text::EndsWith(type, typeTail)) continue;
            // An external target lies outside the package and names no part.
            if (rtl::text::SameText(XlsxAttrText(rel, "TargetMode"), "External")) continue;
            // With a repeated id the first target stays, as emplace does not overwrite.
            targets.emplace(XlsxAttrText(rel, "Id"), XlsxResolve(part, XlsxAttrText(rel, "Target")));
        }
        return targets;
    }

private:
    core::TZip zip_;
};

// Holds only the cells the sheet stores, by row and column, so a sparse sheet costs no memory for
// its gaps.
class TXlsxCells final : public TWorkbookCells {
public:
    std::string Cell(int row, int column) const override
    {
        // No range check is needed: Load stores rows and columns from 1 up, so 0 or a negative
        // number finds nothing.
        const auto it = cells_.find(Key(row, column));
        return it == cells_.end() ? std::string() : it->second;
    }

    void Load(const core::TXMLNode* worksheet, const std::vector<std::string>& shared);

private:
    static std::uint64_t Key(int row, int column)
    {
        // The row goes in the upper 32 bits, the column in the lower. The casts to 32 bits come
        // first, so that a negative column cannot spread its sign over the row's half.
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 32) |
               static_cast<std::uint32_t>(column);
    }

    std::unordered_map<std::uint64_t, std::string> cells_;
};

void TXlsxCells::Load(const core::TXMLNode* worksheet, const std::vector<std::string>& shared)
{
    const core::TXMLNode* data = XlsxChild(worksheet, "sheetData");
    // A sheet without <sheetData> is refused; an empty <sheetData> is a valid sheet with no cells.
    if (!data) throw TXlsxPartError{};
    int row = 0;
    for (std::int32_t i = 0; i < data->GetChildCount(); ++i) {
        const core::TXMLNode* rowNode = data->GetChild(i);
        if (XlsxLocalName(rowNode->GetName()) != "row") continue;
        // Rows and cells may leave out their numbers: then each follows the
        // one before.
        int number = 0;
        // After a row numbered 5, a row without a usable number is 6; the first such row of a
        // sheet is 1.
        row = XlsxPositive(XlsxAttrText(rowNode, "r"), kXlsxMaxRow, number) ? number : row + 1;
        if (row > kXlsxMaxRow) break;
        int column = 0;
        for (std::int32_t j = 0; j < rowNode->GetChildCount(); ++j) {
            const core::TXMLNode* cell = rowNode->GetChild(j);
            if (XlsxLocalName(cell->GetName()) != "c") continue;
            int cellRow = row;
            int cellColumn = column + 1;
            const std::string ref = XlsxAttrText(cell, "r");
            // A reference that cannot be read skips the cell and leaves the column count where it
            // was. A good one overrides the row's own number as well as the column.
            if (!ref.empty() && !XlsxCellReference(ref, cellRow, cellColumn)) continue;
            // Set before the cell's content is looked at, so that an empty cell still moves the
            // count on: after "D5" a cell without a reference is in column 5.
            column = cellColumn;
            if (column > kXlsxMaxColumn) break;
            const std::string type = XlsxAttrText(cell, "t");
            const core::TXMLNode* v = XlsxChild(cell, "v");
            std::string text;
            // Must come before the test for <v>, because an inline string keeps its text in <is>
            // and has no <v>.
            if (type == "inlineStr") {
                if (const core::TXMLNode* is = XlsxChild(cell, "is")) text = XlsxStringItem(is);
            } else if (!v) {
                // A cell with formatting but no value; Cell gives empty text for it anyway.
                continue;
            } else if (type == "s") {
                int index = 0;
                const std::string stored = rtl::text::Trim(v->GetValue());
                const auto [end, ec] = std::from_chars(stored.data(), stored.data() + stored.size(), index);
                // A string number outside the table means the package contradicts itself. The
                // whole sheet is refused, so that no ware is read with a wrong or empty cell.
                if (ec != std::errc() || end != stored.data() + stored.size() || index < 0 ||
                    static_cast<std::size_t>(index) >= shared.size())
                    throw TXlsxPartError{};
                text = shared[static_cast<std::size_t>(index)];
            } else if (type == "b") {
                text = rtl::text::Trim(v->GetValue()) == "1" ? "True" : "False";
            } else if (type.empty() || type == "n") {
                text = XlsxNumberText(v->GetValue());
            } else {
                // "str" (a formula's text), "e" (an error such as #N/A), "d".
                text = v->GetValue();
            }
            // If two cells claim the same place, the later one stays.
            cells_[Key(cellRow, column)] = std::move(text);
        }
    }
}

}  // namespace

// Works in two stages, each with its own message: first the workbook part, its relationships and
// the shared strings, then the sheet itself. The cells returned hold their own texts, so the
// package and the XML trees can go when the function ends.
std::unique_ptr<TWorkbookCells> OpenXlsxCells(const std::string& fileName)
{
    std::unique_ptr<TXlsxPackage> package;
    std::string sheetPart;
    std::vector<std::string> shared;
    try {
        package = std::make_unique<TXlsxPackage>(fileName);
        std::string workbookPart = "xl/workbook.xml";
        for (const auto& rel : package->Relationships("", "/officeDocument")) {
            workbookPart = rel.second;
            break;
        }
        const auto workbook = package->Xml(workbookPart);
        // Other Office documents are zips too: a text document gets as far as here and is refused
        // because its root is not "workbook".
        if (XlsxLocalName(workbook->GetRoot()->GetName()) != "workbook") throw TXlsxPartError{};
        // All types are taken, since the sheet is looked up by its id and not by its type.
        const auto rels = package->Relationships(workbookPart, {});
        if (const core::TXMLNode* sheets = XlsxChild(workbook->GetRoot(), "sheets"))
            if (const core::TXMLNode* first = XlsxChild(sheets, "sheet"))
                if (const core::TXMLAttribute* id = XlsxAttribute(first, "id", true)) {
                    const auto it = rels.find(id->GetValue());
                    // If no target is found, sheetPart stays empty and the second stage reports
                    // the sheet, not the document.
                    if (it != rels.end()) sheetPart = it->second;
                }
        std::string sharedPart;
        for (const auto& rel : package->Relationships(workbookPart, "/sharedStrings")) sharedPart = rel.second;
        // A workbook without texts may have no such part at all; shared then stays empty, which is
        // no error.
        if (sharedPart.empty() && package->Has("xl/sharedStrings.xml")) sharedPart = "xl/sharedStrings.xml";
        if (!sharedPart.empty()) {
            const auto sst = package->Xml(sharedPart);
            const core::TXMLNode* root = sst->GetRoot();
            // Every <si> adds an entry, even an empty one: cells refer to strings by position,
            // counted from 0, and a skipped entry would shift all later ones.
            for (std::int32_t i = 0; i < root->GetChildCount(); ++i)
                if (XlsxLocalName(root->GetChild(i)->GetName()) == "si")
                    shared.push_back(XlsxStringItem(root->GetChild(i)));
        }
    } catch (const TXlsxPartError&) {
        package.reset();
    } catch (const rtl::Exception&) {
        package.reset();
    }
    // A null package marks a failed first stage. The message is raised outside the try, where the
    // handlers above cannot catch it, and the code below counts on it not returning.
    if (!package) core::ErrAbort("Не удалось открыть документ " + fileName, "Ошибка");

    auto cells = std::make_unique<TXlsxCells>();
    bool opened = false;
    try {
        if (!sheetPart.empty()) {
            const auto sheet = package->Xml(sheetPart);
            // The first sheet may be of another kind, such as a chart sheet, which has no cells to
            // read.
            if (XlsxLocalName(sheet->GetRoot()->GetName()) == "worksheet") {
                cells->Load(sheet->GetRoot(), shared);
                // Set only once Load has finished, so a sheet that fails halfway is never handed
                // out with part of its cells.
                opened = true;
            }
        }
    } catch (const TXlsxPartError&) {
        opened = false;
    } catch (const rtl::Exception&) {
        opened = false;
    }
    if (!opened) core::ErrAbort("Не удалось открыть первый лист документа " + fileName, "Ошибка");
    return cells;
}

}  // namespace warehouse::editors::import_detail
