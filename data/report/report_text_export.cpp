/*
 * Turns the rows that ReportRows extracts from a laid-out report into padded plain text or CSV.
 * The text form walks the rows twice, first to find each column's width and then to pad, while CSV
 * is built in one pass. Both builders return a complete string, and the file functions write it
 * out in one call.
 */
#include "data/report/report_text_export.h"

#include <algorithm>
#include <vector>

#include "data/report/report_xlsx.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"

namespace report {

namespace {

// Characters, not bytes, so that Cyrillic columns line up.
std::size_t Width(const std::string& text)
{
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-letter Cyrillic
    // word of four bytes has width 2.
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string OneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

void WriteFile(const std::string& fileName, const std::string& text)
{
    os::TFileStream file(fileName, os::fmCreate);
    file.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

}  // namespace

std::string ReportText(const TPreparedReport& report)
{
    const std::vector<std::vector<std::string>> rows = ReportRows(report);
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length, so the width table grows to the longest one; new entries
        // start at 0.
        if (widths.size() < row.size()) widths.resize(row.size());
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(OneLine(row[c])));
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string cell = OneLine(row[c]);
            if (c > 0) line += ' ';
            line += cell;
            // The widths were measured on the same OneLine text, so this subtraction can't go
            // below zero. A row's last cell gets no padding.
            if (c + 1 < row.size()) line.append(widths[c] - Width(cell), ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\r\n";
    }
    return out;
}

std::string ReportCsv(const TPreparedReport& report, char delimiter)
{
    std::string out;
    for (const auto& row : ReportRows(report)) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) out += delimiter;
            const std::string& cell = row[c];
            // Cells without special characters are written bare. Line breaks stay inside quoted
            // cells here, unlike in the text export.
            if (cell.find_first_of(std::string(1, delimiter) + "\"\r\n") == std::string::npos) {
                out += cell;
                continue;
            }
            out += '"';
            for (char ch : cell) {
                // A quote inside a quoted cell is doubled: a"b becomes "a""b".
                if (ch == '"') out += '"';
                out += ch;
            }
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}

void ExportTextFile(const TPreparedReport& report, const std::string& fileName)
{
    WriteFile(fileName, ReportText(report));
}

void ExportCsvFile(const TPreparedReport& report, const std::string& fileName)
{
    WriteFile(fileName, ReportCsv(report));
}

}  // namespace report
