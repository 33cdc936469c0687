// Workbooks written byte by byte for the import readers' tests and the fuzz
// seeds: an ".xlsx" package as a map of part names to texts, zipped by our
// writer, and an ".xls" as a BIFF8 workbook stream in a version 3 compound
// file (512-byte sectors, one FAT sector, the stream kept above the 4096
// bytes below which it would go to the mini stream).
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/streams/zip.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"

namespace warehouse::editors::testing {

// ---- .xlsx ----

using TXlsxParts = std::map<std::string, std::string>;

// The rows go in as they are, so the caller passes ready row and cell elements.
inline std::string XlsxSheetXml(const std::string& sheetData)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           sheetData + "</sheetData></worksheet>";
}

// An item's place in the list is the index that a shared string cell refers to, counted from 0.
// Texts are not escaped here, so an ampersand or an angle bracket has to come as an entity.
inline std::string XlsxSharedStrings(const std::vector<std::string>& items)
{
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                      R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    for (const std::string& s : items) xml += "<si><t>" + s + "</t></si>";
    return xml + "</sst>";
}

// A package of two sheets, the first (by the workbook's order) being
// "worksheets/sheet2.xml" so that a reader taking the part named sheet1
// reads the wrong one.
inline TXlsxParts XlsxPackage(const std::string& firstSheetData, const std::vector<std::string>& shared = {})
{
    TXlsxParts parts;
    parts["[Content_Types].xml"] =
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/></Types>)";
    parts["_rels/.rels"] =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
        R"(</Relationships>)";
    parts["xl/workbook.xml"] =
        R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
        R"(<sheet name="Остатки" sheetId="2" r:id="rId7"/><sheet name="Лист1" sheetId="1" r:id="rId1"/>)"
        R"(</sheets></workbook>)";
    // The two sheet targets are written in different ways: rId1 relative to the xl folder, rId7
    // from the package root with a leading slash. A reader has to bring both to the part names
    // used as keys here, which have no such slash.
    parts["xl/_rels/workbook.xml.rels"] =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
        R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>)"
        R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
        R"(</Relationships>)";
    // The value 999 marks the second sheet: if a test meets it, the reader went by the part's name
    // and not by the workbook's order.
    parts["xl/worksheets/sheet1.xml"] = XlsxSheetXml(R"(<row r="1"><c r="A1"><v>999</v></c></row>)");
    parts["xl/worksheets/sheet2.xml"] = XlsxSheetXml(firstSheetData);
    parts["xl/sharedStrings.xml"] = XlsxSharedStrings(shared);
    return parts;
}

// The map hands out its parts sorted by name, which puts "[Content_Types].xml" first, then
// "_rels/.rels", then the xl parts.
inline std::string XlsxBytes(const TXlsxParts& parts)
{
    rtl::TMemoryStream target;
    {
        core::TZip zip;
        zip.CreateOn(target);
        for (const auto& part : parts) {
            rtl::TMemoryStream source(part.second);
            // The fixed time keeps the clock out of the package, so equal parts do not differ by
            // their time stamps.
            zip.AddStream(source, part.first, rtl::EncodeDateTime(2026, 12, 30, 9, 0, 0, 0));
        }
        // The archive's directory is written at the end, so the zip is closed, and also destroyed,
        // before the target's bytes are taken.
        zip.Close();
    }
    return target.Data();
}

// ---- .xls ----

inline void XlsPut16(std::string& out, std::uint32_t v)
{
    // The low byte goes first whatever the host's byte order: 0x0600 becomes 00 06. Bits above the
    // lower sixteen are dropped.
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

inline void XlsPut32(std::string& out, std::uint32_t v)
{
    XlsPut16(out, v & 0xFFFF);
    XlsPut16(out, v >> 16);
}

// A record is its type, the length of its data and the data, so it takes 4 bytes more than the
// data. Nothing is split into CONTINUE records, so the data must stay within the 8224 bytes that
// BIFF8 allows in one record.
inline void XlsRecord(std::string& out, std::uint16_t type, const std::string& data)
{
    XlsPut16(out, type);
    XlsPut16(out, static_cast<std::uint32_t>(data.size()));
    out += data;
}

// UTF-16 units of a UTF-8 text (the BMP is all the fixtures use).
inline std::u16string XlsUtf16(const std::string& s)
{
    // The input must be whole, valid UTF-8. For example, the bytes D0 A2 give (0x10 << 6) | 0x22 =
    // 0x0422, the Cyrillic capital Te.
    std::u16string w;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            w += static_cast<char16_t>(c);
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            w += static_cast<char16_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F));
            i += 2;
        } else {
            w += static_cast<char16_t>(((c & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                                       (static_cast<unsigned char>(s[i + 2]) & 0x3F));
            i += 3;
        }
    }
    return w;
}

// isText decides which of number and text is written; the other is ignored. XlsNumber and XlsText
// fill the fields by position, so their order here matters.
struct TXlsCell {
    int row = 0;     // 0-based
    int column = 0;  // 0-based
    bool isText = false;
    double number = 0;
    std::string text;
};

struct TXlsOptions {
    // The sheet's DIMENSIONS record; 0 works them out from the cells.
    std::uint32_t rowsPastLast = 0;
    // A size given here replaces the counted one even when it contradicts the cells, which lets a
    // test declare a sheet larger or smaller than its contents.
    std::uint16_t columnsPastLast = 0;
    bool withSheet = true;
};

// Gives just the 16 bytes of data; the caller wraps them in a record. The kind is 0x0005 for the
// globals and 0x0010 for the sheet.
inline std::string XlsBof(std::uint16_t kind)
{
    std::string d;
    XlsPut16(d, 0x0600);
    XlsPut16(d, kind);
    XlsPut16(d, 0x0DBB);
    XlsPut16(d, 0x07CC);
    XlsPut32(d, 0);
    XlsPut32(d, 6);
    return d;
}

// The BIFF8 workbook stream: globals (code page, one XF, the sheet's
// BOUNDSHEET, the SST) then the sheet with its DIMENSIONS and cells.
inline std::string XlsWorkbookStream(const std::vector<TXlsCell>& cells, const TXlsOptions& options = {})
{
    // Texts are gathered in the order of the cells, and repeated ones are kept, so the n-th text
    // cell owns the n-th string.
    std::vector<std::string> strings;
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    for (const TXlsCell& c : cells) {
        if (c.isText) strings.push_back(c.text);
        // The sizes are one past the last index: a cell in row 4 makes 5 rows. With no cells both
        // stay 0.
        rows = std::max(rows, static_cast<std::uint32_t>(c.row + 1));
        columns = std::max(columns, static_cast<std::uint32_t>(c.column + 1));
    }
    if (options.rowsPastLast) rows = options.rowsPastLast;
    if (options.columnsPastLast) columns = options.columnsPastLast;

    std::string sheet;
    XlsRecord(sheet, 0x0809, XlsBof(0x0010));
    {
        std::string d;
        XlsPut32(d, 0);
        XlsPut32(d, rows);
        XlsPut16(d, 0);
        XlsPut16(d, columns);
        XlsPut16(d, 0);
        XlsRecord(sheet, 0x0200, d);
    }
    // Counts text cells in the same order as the first loop. If the two loops walked the cells
    // differently, cells would point to the wrong strings.
    std::uint32_t sst = 0;
    for (const TXlsCell& c : cells) {
        std::string d;
        XlsPut16(d, static_cast<std::uint32_t>(c.row));
        XlsPut16(d, static_cast<std::uint32_t>(c.column));
        XlsPut16(d, 0);
        if (c.isText) {
            XlsPut32(d, sst++);
            XlsRecord(sheet, 0x00FD, d);
        } else {
            // The number is copied in the host's own layout, unlike the integers; the format wants
            // a little-endian IEEE double, so this relies on a host of that kind.
            char bytes[8];
            std::memcpy(bytes, &c.number, 8);
            d.append(bytes, 8);
            XlsRecord(sheet, 0x0203, d);
        }
    }
    XlsRecord(sheet, 0x000A, {});

    std::string globals;
    XlsRecord(globals, 0x0809, XlsBof(0x0005));
    {
        std::string d;
        XlsPut16(d, 0x04B0);
        XlsRecord(globals, 0x0042, d);
    }
    // This is the one cell format, number 0, and the cells above refer to it by the 0 written
    // after their column.
    XlsRecord(globals, 0x00E0, std::string(20, '\0'));
    {
        std::string d;
        // The total and the count of distinct strings are written as the same number because
        // repeats are stored separately.
        XlsPut32(d, static_cast<std::uint32_t>(strings.size()));
        XlsPut32(d, static_cast<std::uint32_t>(strings.size()));
        for (const std::string& s : strings) {
            // The length is counted in UTF-16 units, not bytes, and the flag 1 after it says that
            // each unit takes two bytes. "Товар" is thus 5 units and 2 + 1 + 10 = 13 bytes.
            const std::u16string w = XlsUtf16(s);
            XlsPut16(d, static_cast<std::uint32_t>(w.size()));
            d += '\x01';
            for (char16_t u : w) XlsPut16(d, u);
        }
        XlsRecord(globals, 0x00FC, d);
    }
    // The stream must stay above the mini stream's cutoff: DATE1904 records
    // saying "1900" pad the globals.
    std::string padding;
    while (padding.size() < 4200) XlsRecord(padding, 0x0022, std::string(2, '\0'));
    const std::string sheetName = "Sheet1";
    const std::size_t boundSheetSize = 4 + 4 + 2 + 2 + sheetName.size();
    const std::size_t eofSize = 4;
    // BOUNDSHEET holds the sheet's position from the start of the stream, which lies beyond that
    // record itself, so its size has to be known in advance: 4 + 4 + 2 + 2 + 6 = 18 bytes, then 4
    // for the closing record. A change to the record's layout must be repeated in boundSheetSize,
    // or the offset misses the sheet's first record.
    const std::size_t sheetOffset = globals.size() + padding.size() + (options.withSheet ? boundSheetSize : 0) + eofSize;
    globals += padding;
    if (options.withSheet) {
        std::string d;
        XlsPut32(d, static_cast<std::uint32_t>(sheetOffset));
        d += '\0';
        d += '\0';
        d += static_cast<char>(sheetName.size());
        d += '\0';
        d += sheetName;
        XlsRecord(globals, 0x0085, d);
    }
    XlsRecord(globals, 0x000A, {});
    // Without a sheet the cells are left out, but their texts remain in the string table.
    return options.withSheet ? globals + sheet : globals;
}

// A version 3 compound file holding one stream named "Workbook": sector 0
// the FAT, sector 1 the directory, the stream from sector 2.
inline std::string XlsCompoundFile(const std::string& stream)
{
    constexpr std::uint32_t kEnd = 0xFFFFFFFE;
    constexpr std::uint32_t kFree = 0xFFFFFFFF;
    // Rounds up to whole sectors: 4700 bytes take (4700 + 511) / 512 = 10.
    const std::uint32_t sectors = static_cast<std::uint32_t>((stream.size() + 511) / 512);
    std::string header;
    header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header += std::string(16, '\0');
    XlsPut16(header, 0x003E);
    XlsPut16(header, 0x0003);
    XlsPut16(header, 0xFFFE);
    // Sector sizes are given as powers of two: 9 for 512 bytes, and 6 below for the 64 bytes of a
    // mini sector.
    XlsPut16(header, 9);
    XlsPut16(header, 6);
    header += std::string(6, '\0');
    XlsPut32(header, 0);
    XlsPut32(header, 1);
    XlsPut32(header, 1);
    XlsPut32(header, 0);
    XlsPut32(header, 4096);
    XlsPut32(header, kEnd);
    XlsPut32(header, 0);
    XlsPut32(header, kEnd);
    XlsPut32(header, 0);
    // The list of FAT sectors starts here with sector 0, and the loop marks its other 108 places
    // free. That makes 80 + 108 x 4 = 512 bytes, exactly the header's size.
    XlsPut32(header, 0);
    for (int i = 1; i < 109; ++i) XlsPut32(header, kFree);

    // Entry n tells what follows sector n. A stream of 10 sectors fills entries 2 to 11: the first
    // nine name the next sector, 3 to 11, and the last ends the chain. The single FAT sector has
    // 128 entries, two of them taken by itself and the directory, so the stream may have at most
    // 126 sectors, 64512 bytes.
    std::string fat;
    XlsPut32(fat, 0xFFFFFFFD);
    XlsPut32(fat, kEnd);
    for (std::uint32_t i = 0; i < sectors; ++i) XlsPut32(fat, i + 1 == sectors ? kEnd : 2 + i + 1);
    while (fat.size() < 512) XlsPut32(fat, kFree);

    // Builds one directory entry of 128 bytes, so four of them fill a sector.
    const auto entry = [](const std::string& name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
                          std::uint32_t size) {
        std::string e;
        const std::u16string w = XlsUtf16(name);
        for (char16_t u : w) XlsPut16(e, u);
        e.resize(64, '\0');
        // The name's length is in bytes and includes the closing zero: "Workbook" gives (8 + 1) x
        // 2 = 18. An entry without a name has 0.
        XlsPut16(e, name.empty() ? 0 : static_cast<std::uint32_t>((w.size() + 1) * 2));
        e += static_cast<char>(type);
        e += static_cast<char>(type ? 1 : 0);
        XlsPut32(e, kFree);
        XlsPut32(e, kFree);
        XlsPut32(e, child);
        e += std::string(16 + 4 + 16, '\0');
        XlsPut32(e, start);
        XlsPut32(e, size);
        XlsPut32(e, 0);
        return e;
    };
    // The root's child is entry 1, the stream, which starts in sector 2. The root has no data of
    // its own because there is no mini stream, and two empty entries fill up the sector.
    std::string directory = entry("Root Entry", 5, 1, kEnd, 0) +
                            entry("Workbook", 2, kFree, 2, static_cast<std::uint32_t>(stream.size())) +
                            entry("", 0, kFree, 0, 0) + entry("", 0, kFree, 0, 0);
    std::string data = stream;
    // The last sector is padded with zeros, while the directory keeps the true length, so a reader
    // knows where the stream stops.
    data.resize(static_cast<std::size_t>(sectors) * 512, '\0');
    // The order must match the numbers written above: the header takes the first 512 bytes, so
    // sector n starts at (n + 1) x 512 and the stream at 1536.
    return header + fat + directory + data;
}

inline std::string XlsBytes(const std::vector<TXlsCell>& cells, const TXlsOptions& options = {})
{
    return XlsCompoundFile(XlsWorkbookStream(cells, options));
}

inline TXlsCell XlsNumber(int row, int column, double value) { return {row, column, false, value, {}}; }
inline TXlsCell XlsText(int row, int column, std::string text) { return {row, column, true, 0, std::move(text)}; }

}  // namespace warehouse::editors::testing
