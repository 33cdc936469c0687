// A card terminal's slips on the fiscal register, as the pumps and the shop
// sale print them: one non-fiscal document per piece of the slip text, with
// the register's own header left off when the station's option "Не печатать
// заголовок в чеках внешних терминалов" says so.
#pragma once

#include <string>
#include <vector>

namespace pumps {

class IFiscalRegister;

// The pieces of a slip text between runs of three or more form feeds, each
// split into lines at the line feeds (a carriage return before one is
// dropped); a piece with no text at all is left out.
std::vector<std::vector<std::string>> TerminalSlipPieces(const std::string& text);

// One document of a terminal under the header option.
void PrintTerminalDocument(IFiscalRegister& ecr, const std::string& title, const std::vector<std::string>& lines);

// Each piece of the slip text as a document "Чек терминала", or "Копия чека
// терминала" for the copy.
void PrintTerminalSlips(IFiscalRegister& ecr, const std::string& text, bool copy);

}  // namespace pumps
