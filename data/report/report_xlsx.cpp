// XLSX parts written by hand: the package needs only five small files.
#include "data/report/report_xlsx.h"

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "core/streams/zip.h"
#include "core/xml/xml_document.h"
#include "platform/os/file_stream.h"
#include "platform/rtl/text.h"

namespace report {

namespace {

// Declares the type of each package part. The part names here must match the entry names
// ExportXlsx gives the zip.
constexpr char kContentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(</Types>)";

// The package's entry point: it leads a reader to xl/workbook.xml.
constexpr char kRootRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

// Ties rId1 to the sheet part. The workbook XML in ExportXlsx refers to the sheet by this same id,
// so both must change together.
constexpr char kWorkbookRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(</Relationships>)";

// Sheet names: at most 31 characters, none of []:*?/\.
std::string SheetName(const std::string& title)
{
    // Works character by character so that a multi-byte letter is not split. Forbidden characters
    // go before the cut to 31, so they don't use up the limit, and the trim comes last to remove a
    // space the cut may leave at the end.
    std::string name;
    for (const std::string& ch : [&] {
             std::vector<std::string> chars;
             const std::size_t n = rtl::text::Length(title);
             for (std::size_t i = 0; i < n; ++i) chars.push_back(rtl::text::Mid(title, i, 1));
             return chars;
         }()) {
        // Only one-byte strings are tested, so multi-byte characters pass through whole.
        if (ch.size() == 1 && std::string("[]:*?/\\").find(ch[0]) != std::string::npos) continue;
        if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 0x20) continue;
        name += ch;
    }
    name = rtl::text::Trim(rtl::text::Left(name, 31));
    return name.empty() ? "Лист1" : name;
}

// Element text for the sheet: XML 1.0 has no form for control characters
// other than tab and line feed, so those are dropped.
std::string CellText(const std::string& s)
{
    std::string clean;
    for (const char c : s) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed,
        // and Cyrillic text would be dropped as control characters.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') continue;
        clean += c;
    }
    return core::XMLEncode(clean);
}

// Accepts an optional minus, up to 15 integer digits without leading zeros, and 1 to 10 decimals.
// "1234,50" gives "1234.50", since the sheet XML needs a point; "007" and "1 234" stay text, so
// codes keep their zeros. The output is left alone when the answer is false.
bool AsNumber(const std::string& text, std::string& out)
{
    static const std::regex number("-?(0|[1-9][0-9]{0,14})([.,][0-9]{1,10})?");
    if (!std::regex_match(text, number)) return false;
    out = text;
    std::replace(out.begin(), out.end(), ',', '.');
    return true;
}

// One filled sheet cell; column is the 0-based position of its left edge among the distinct left
// edges of the whole report.
struct TCell {
    int column;
    std::string text;
};

// Works in two passes: the first collects the distinct left edges of all pages as columns, the
// second groups each page's texts into rows. With left edges 100, 300 and 500 in the report, an
// item at 500 lands in column 2 even in a row that has nothing at 300.
std::vector<std::vector<TCell>> Rows(const TPreparedReport& report)
{
    std::set<std::int32_t> lefts;
    for (const TPreparedPage& page : report.pages) {
        for (const TPageItem& item : page.items) {
            if (item.kind == TItemKind::Text && !(item.flags & ifPageBand)) lefts.insert(item.x);
        }
    }
    const std::vector<std::int32_t> columns(lefts.begin(), lefts.end());
    std::vector<std::vector<TCell>> rows;
    for (const TPreparedPage& page : report.pages) {
        // The map is made anew for each page, so equal tops on two pages stay separate rows, and
        // its key order gives the rows from top to bottom. Tops must be equal exactly to share a
        // row.
        std::map<std::int32_t, std::vector<const TPageItem*>> byTop;
        for (const TPageItem& item : page.items) {
            if (item.kind == TItemKind::Text && !(item.flags & ifPageBand)) byTop[item.y].push_back(&item);
        }
        for (auto& [top, items] : byTop) {
            // A stable sort keeps items with the same left edge in page order, which fixes the
            // order in which their texts are joined below.
            std::stable_sort(items.begin(), items.end(), [](const TPageItem* a, const TPageItem* b) { return a->x < b->x; });
            std::vector<TCell> row;
            for (const TPageItem* item : items) {
                // The search finds an exact match because the first pass used the same filter; the
                // two conditions must stay identical.
                const int column =
                    static_cast<int>(std::lower_bound(columns.begin(), columns.end(), item->x) - columns.begin());
                // Two texts at the same spot share one cell, joined by a space, so a column occurs
                // at most once in a row.
                if (!row.empty() && row.back().column == column) {
                    row.back().text += " " + item->text;
                } else {
                    row.push_back({column, item->text});
                }
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

}  // namespace

// Letters count from 1 with no zero digit, hence the n - 1. Column 27 starts with n = 28: 27 % 26
// = 1 gives B, then n = 1 gives A, so the name is "AB".
std::string ColumnName(int column)
{
    std::string name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    return name;
}

// Expands the sparse cells into plain vectors. Skipped columns become empty strings, and a row
// ends at its last filled cell, so lengths differ between rows.
std::vector<std::vector<std::string>> ReportRows(const TPreparedReport& report)
{
    std::vector<std::vector<std::string>> out;
    for (const std::vector<TCell>& row : Rows(report)) {
        std::vector<std::string> texts;
        for (const TCell& c : row) {
            if (static_cast<int>(texts.size()) <= c.column) texts.resize(static_cast<std::size_t>(c.column) + 1);
            texts[static_cast<std::size_t>(c.column)] = c.text;
        }
        out.push_back(std::move(texts));
    }
    return out;
}

void ExportXlsx(const TPreparedReport& report, rtl::TStream& target)
{
    std::string sheet =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    // Sheet rows count from 1, hence the increment before use. Columns without text are not
    // written; the cell reference puts the others in place.
    int r = 0;
    for (const std::vector<TCell>& row : Rows(report)) {
        const std::string rowNo = std::to_string(++r);
        sheet += "<row r=\"" + rowNo + "\">";
        for (const TCell& c : row) {
            const std::string ref = ColumnName(c.column) + rowNo;
            std::string number;
            if (AsNumber(c.text, number)) {
                sheet += "<c r=\"" + ref + "\"><v>" + number + "</v></c>";
            } else {
                // An inline string keeps the text in the cell itself, so the package needs no
                // shared-strings part. The space attribute protects leading and trailing blanks.
                sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + CellText(c.text) +
                         "</t></is></c>";
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    const std::string workbook =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
        "<sheet name=\"" + core::XMLEncodeAttribute(SheetName(report.title)) + "\" sheetId=\"1\" r:id=\"rId1\"/>"
        "</sheets></workbook>";

    // The zip writer patches its local headers, so it writes into memory.
    rtl::TMemoryStream archive;
    {
        core::TZip zip;
        zip.CreateOn(archive);
        const rtl::TDateTime now = rtl::Now();
        for (const auto& [name, text] : std::initializer_list<std::pair<const char*, std::string>>{
                 {"[Content_Types].xml", kContentTypes},
                 {"_rels/.rels", kRootRels},
                 {"xl/workbook.xml", workbook},
                 {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                 {"xl/worksheets/sheet1.xml", sheet}}) {
            rtl::TMemoryStream part(text);
            zip.AddStream(part, name, now);
        }
        // A zip's directory follows its last entry, so the archive is complete only after the
        // close; the copy to the target waits for it.
        zip.Close();
    }
    // Rewinds so that the copy starts at the archive's first byte.
    archive.SetPosition(0);
    target.CopyFrom(archive, archive.Size());
}

void ExportXlsxFile(const TPreparedReport& report, const std::string& fileName)
{
    os::TFileStream file(fileName, os::fmCreate);
    ExportXlsx(report, file);
}

}  // namespace report
