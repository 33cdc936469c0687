/*
 * Cuts a terminal's slip text into pieces and lines and hands each piece to the fiscal register as
 * a document of its own. PrintTerminalSlips passes the pieces in text order through
 * PrintTerminalDocument, which reads the header option anew for each document. Nothing is kept
 * between calls, and a text without pieces prints nothing.
 */
#include "devices/pumps/terminal_slips.h"

#include "core/base/runtime/program_options.h"
#include "devices/pumps/forecourt_services.h"

namespace pumps {

std::vector<std::vector<std::string>> TerminalSlipPieces(const std::string& text)
{
    std::vector<std::vector<std::string>> pieces;
    std::size_t from = 0;
    // A text ending in form feeds brings from to text.size(), where substr still yields an empty
    // piece and the loop ends.
    while (from <= text.size()) {
        std::size_t cut = text.find("\f\f\f", from);
        const std::string piece = text.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
        if (!piece.empty()) {
            std::vector<std::string> lines;
            std::size_t a = 0;
            while (a <= piece.size()) {
                const std::size_t b = piece.find('\n', a);
                std::string line = piece.substr(a, b == std::string::npos ? std::string::npos : b - a);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                // Empty lines are kept: "A\r\nB\n" gives "A", "B" and a last empty line.
                lines.push_back(line);
                if (b == std::string::npos) break;
                a = b + 1;
            }
            pieces.push_back(std::move(lines));
        }
        if (cut == std::string::npos) break;
        while (cut < text.size() && text[cut] == '\f') ++cut;  // the whole run of form feeds
        from = cut;
    }
    return pieces;
}

void PrintTerminalDocument(IFiscalRegister& ecr, const std::string& title, const std::vector<std::string>& lines)
{
    ecr.PrintTerminalDocument(title, lines, core::DontPrintTerminalReceiptHeader());
}

void PrintTerminalSlips(IFiscalRegister& ecr, const std::string& text, bool copy)
{
    const std::string title = copy ? "Копия чека терминала" : "Чек терминала";
    for (const std::vector<std::string>& lines : TerminalSlipPieces(text)) PrintTerminalDocument(ecr, title, lines);
}

}  // namespace pumps
