// The stock count's import readers over files the tests write: the text
// reader's splitting (tab or semicolon, quotes, blanks, empty values) and
// code page, the cells of ".xlsx" and ".xls" workbooks (the first sheet by
// the workbook's order, shared and inline strings, numbers as Excel gives
// them), the four readings of a row, and damaged files of each kind, which
// must end in the readers' Russian messages and never in a crash.
#include "warehouse/editors/inventory_import.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/base/runtime/message_dialogs.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/format.h"
#include "warehouse/editors/inventory_import_p.h"
#include "warehouse/editors/tests/workbook_fixtures.h"

namespace warehouse::editors {
namespace {

using namespace warehouse::editors::testing;
using import_detail::SplitImportLine;

// Keeps the errors shown; every question answered with its default.
class TShownErrors final : public core::IDialogService {
public:
    // SetDialogService hands back the service it replaces, and the destructor puts that one in
    // again. Objects of this type must therefore end in the reverse order of their creation, as
    // nested scopes do.
    TShownErrors() : previous_(core::SetDialogService(this)) {}
    ~TShownErrors() override { core::SetDialogService(previous_); }
    // A copy would carry the same previous_ and reinstall it from its own destructor, taking this
    // service out while the first object still counts on it.
    TShownErrors(const TShownErrors&) = delete;
    TShownErrors& operator=(const TShownErrors&) = delete;

    int ShowMessage(const core::TMessageDialogRequest& request) override
    {
        shown.push_back(request.message);
        captions.push_back(request.caption);
        // The result is one-based while defaultIndex is zero-based: a message whose default is
        // button 0 is answered with 1.
        return request.defaultIndex + 1;
    }
    // False stands for a cancelled dialog; the string passed for the answer is left as it was.
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

    // Filled side by side by ShowMessage, so shown[i] and captions[i] belong to the same message.
    std::vector<std::string> shown;
    std::vector<std::string> captions;

private:
    core::IDialogService* previous_;
};

class InventoryImportTest : public ::testing::Test {
protected:
    // Returns the full path because the readers quote it in their messages, and the tests build
    // the expected text from it. The bytes travel as a std::string with its own length, so zero
    // bytes inside the content count too.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder_ + "/" + name;
        os::testing::WriteFileBytes(path, bytes);
        return path;
    }

    // The message the reader aborted with, or "" when it opened the file.
    template <class Reader>
    std::string OpenError(const std::string& path)
    {
        // Must stand before the reader is built: the constructor itself reports a failure, and the
        // message would otherwise go to whatever service was set before. Leaving the function
        // restores that service.
        TShownErrors errors;
        try {
            Reader reader(path);
        } catch (const rtl::EAbort&) {
            // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value
            // and cannot be used in a function that returns a string.
            EXPECT_EQ(errors.shown.size(), 1u);
            EXPECT_EQ(errors.captions.back(), "Ошибка");
            // The dialog closes the sentence; the reader's own text is asked for.
            if (errors.shown.empty()) return "aborted silently";
            const std::string& shown = errors.shown.back();
            // Takes off one closing full stop: "Файл a.txt не найден." comes back as "Файл a.txt
            // не найден". A text without the stop is returned whole.
            return !shown.empty() && shown.back() == '.' ? shown.substr(0, shown.size() - 1) : shown;
        }
        // A reader that opens the file must also stay quiet; a message shown without an abort
        // fails here. An exception other than EAbort is not caught and fails the test by itself.
        EXPECT_TRUE(errors.shown.empty());
        return {};
    }

    // gtest builds a new fixture object for each test, so this initializer asks for the folder
    // anew each time.
    std::string folder_ = os::testing::FreshTestFolder("inventory_import");
};

// ---- the text reader ----

TEST(InventoryImportSplit, DelimitersQuotesAndBlanks)
{
    struct Case {
        const char* what;
        std::string line;
        char delimiter;
        std::vector<std::string> values;
    };
    // Each delimiter closes a value, so "1;2;" with two of them gives three values, the last
    // empty. An empty line is the exception with no values at all, not one empty value. Outside
    // quotes a blank separates values as well, whichever delimiter is chosen, which makes three
    // values of "12 34;5".
    const std::vector<Case> cases = {
        {"two values", "123;5", ';', {"123", "5"}},
        {"consecutive delimiters give an empty value", "1;;3", ';', {"1", "", "3"}},
        {"a delimiter at the end gives an empty value", "1;2;", ';', {"1", "2", ""}},
        {"a lone delimiter", ";", ';', {"", ""}},
        {"an empty line has no values", "", ';', {}},
        {"blanks and control characters around values dropped", " \x01 12 ;\x02 5 \r", ';', {"12", "5"}},
        {"an unquoted blank ends a value", "12 34;5", ';', {"12", "34", "5"}},
        {"a quoted value keeps its delimiter and blanks", "\" a;b \";2", ';', {" a;b ", "2"}},
        {"a doubled quote inside quotes", "\"a\"\"b\";1", ';', {"a\"b", "1"}},
        {"an unclosed quote runs to the end", "\"abc;1", ';', {"abc;1"}},
        {"text after a closing quote is a value of its own", "\"ab\"cd;1", ';', {"ab", "cd", "1"}},
        {"tabs: two in a row still give an empty value", "1\t\t0", '\t', {"1", "", "0"}},
        {"tabs: blanks around values dropped", " 7 \t 8 \t", '\t', {"7", "8", ""}},
        {"tabs: a semicolon is plain text then", "1;2\t3", '\t', {"1;2", "3"}},
        {"Cyrillic passes whole", "\"Молоко 3,2%\";1,5", ';', {"Молоко 3,2%", "1,5"}},
    };
    // Whole vectors are compared, so a missing or an extra empty value fails as surely as a wrong
    // text. A shifted column would put a price where the quantity belongs.
    for (const Case& c : cases) EXPECT_EQ(SplitImportLine(c.line, c.delimiter), c.values) << c.what;
}

TEST(InventoryImportSplit, LinesAndCodePage)
{
    // "Сыр" in code page 1251, then every kind of line end.
    const std::string bytes = "\xD1\xFB\xF0;1\r\n2;3\n4\r5\r\n";
    // The three bytes D1 FB F0 become the UTF-8 "Сыр". CR LF counts as one line end, a lone LF or
    // CR as one each, and the line end that closes the file opens no fifth line.
    EXPECT_EQ(import_detail::ImportTextLines(bytes), (std::vector<std::string>{"Сыр;1", "2;3", "4", "5"}));
    // The empty line in the middle is kept. Row numbers are line numbers, so dropping it would
    // move every later row up by one.
    EXPECT_EQ(import_detail::ImportTextLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(import_detail::ImportTextLines("").empty());
}

TEST_F(InventoryImportTest, TextRowsAsTheImportReadsThem)
{
    // The delimiter is found for each line on its own: the second line is split by tabs, the
    // others by semicolons. The columns are ware code, counted quantity, cost price and new price,
    // and the numbers use a comma in one place and a point in another.
    const std::string path = Write("count.txt",
                                   "123;5\r\n"
                                   "77\t3,5\t0\t120.5\r\n"
                                   "\"45\";\"2\";\"10,25\";\"\"\r\n"
                                   "9;abc;x;-1\r\n"
                                   ";4\r\n"
                                   "12a;1\r\n");
    TInventoryImportFromTXT reader(path);
    // Rows are counted from 1 and a new reader stands at 0, so the caller must set row before it
    // reads. Outside the lines the code reads as -1, the same answer that ends the import.
    EXPECT_EQ(reader.GetWareCode(), -1) << "row 0 is before the first line";

    reader.row = 1;  // the summing case: 123 and 5, no prices
    EXPECT_EQ(reader.GetWareCode(), 123);
    EXPECT_EQ(reader.GetNewQuantity(), 5.0);
    EXPECT_EQ(reader.GetSelfPrice(), 0.0);
    // The two prices differ when missing: the cost price falls back to 0, while the new price has
    // no value at all, which keeps "not given" apart from a price of 0.
    EXPECT_FALSE(reader.GetNewPrice().has_value());

    reader.row = 2;  // tab-separated with a "0" cost price
    EXPECT_EQ(reader.GetWareCode(), 77);
    // "3,5" with a comma and, two columns on, "120.5" with a point are both read as fractions,
    // whatever the separator in the settings.
    EXPECT_EQ(reader.GetNewQuantity(), 3.5);
    EXPECT_EQ(reader.GetSelfPrice(), 0.0);
    EXPECT_EQ(reader.GetNewPrice(), 120.5);

    reader.row = 3;
    EXPECT_EQ(reader.GetWareCode(), 45);
    EXPECT_EQ(reader.GetSelfPrice(), 10.25);
    // The fourth value is an empty pair of quotes. It is present but empty, and gives no price
    // just as a missing column does.
    EXPECT_FALSE(reader.GetNewPrice().has_value());

    reader.row = 4;  // numbers that are not numbers
    EXPECT_EQ(reader.GetWareCode(), 9);
    // Text in the quantity column is no error: "abc" gives no quantity, and "x" in the next column
    // gives a cost price of 0.
    EXPECT_FALSE(reader.GetNewQuantity().has_value());
    EXPECT_EQ(reader.GetSelfPrice(), 0.0);
    EXPECT_EQ(reader.GetNewPrice(), -1.0) << "the reader keeps it; the editor drops a price below 0";

    reader.row = 5;  // an empty first cell ends the import
    // The line still has a quantity of 4, but the empty code comes back as -1.
    EXPECT_EQ(reader.GetWareCode(), -1);

    reader.row = 6;  // a code that is no integer stops it with the conversion error
    // "12a" throws instead of giving -1. With -1 a damaged code would look like the normal end of
    // the data, and the lines after it would be lost without a word.
    EXPECT_THROW(reader.GetWareCode(), rtl::EConvertError);

    reader.row = 7;  // past the last line
    EXPECT_EQ(reader.GetWareCode(), -1);
    // A cell outside the file is an empty string and no exception, so a caller need not check the
    // row first.
    EXPECT_EQ(reader.GetValue(1), "");
}

TEST_F(InventoryImportTest, MissingFileIsRefusedByEveryReader)
{
    // Nothing is written under this path. The Cyrillic name also shows that the path reaches the
    // message undamaged.
    const std::string path = folder_ + "/нет.txt";
    EXPECT_EQ(OpenError<TInventoryImportFromTXT>(path), "Файл " + path + " не найден");
    // The workbook reader is given a ".txt" name and still reports a missing file, so that answer
    // does not depend on the extension.
    EXPECT_EQ(OpenError<TInventoryImportFromExcel>(path), "Файл " + path + " не найден");
}

TEST_F(InventoryImportTest, MalformedTextNeverBreaksTheReader)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string firstCell;
    };
    // The length 5 is needed for the zero-byte case, since a string made from the bare literal
    // would end at the zero; the octal escape takes three digits, so the bytes are '1', 0, '2',
    // ';', '3'. In "quotes only" the first of five quotes opens the value and the other two pairs
    // each give one quote.
    const std::vector<Case> cases = {
        {"an empty file", "", ""},
        {"zero bytes inside a value", std::string("1\0002;3", 5), "1"},
        {"only line ends", "\r\r\n\n", ""},
        {"a byte 1251 leaves unassigned keeps its place", "\x98\x98;1", "\xC2\x98\xC2\x98"},
        {"a line of a megabyte", std::string(1 << 20, '7'), std::string(1 << 20, '7')},
        {"quotes only", "\"\"\"\"\"", "\"\""},
    };
    // The same file name serves every case. The reader of one round is destroyed before the next
    // round writes the file again.
    for (const Case& c : cases) {
        const std::string path = Write("bad.txt", c.bytes);
        TInventoryImportFromTXT reader(path);
        reader.row = 1;
        const std::string first = reader.GetValue(1);
        // For the long case only the sizes are compared; a mismatch would otherwise print two
        // strings of a megabyte each.
        if (c.firstCell.size() > 100)
            EXPECT_EQ(first.size(), c.firstCell.size()) << c.what;
        else
            EXPECT_EQ(first, c.firstCell) << c.what;
        // Columns 0 and 5 lie just outside the four the import uses. The results are dropped,
        // since the point is that nothing throws. GetWareCode is not called here, because a first
        // cell that is no integer makes it throw by design.
        for (int column = 0; column <= 5; ++column) (void)reader.GetValue(column);
        (void)reader.GetNewQuantity();
        (void)reader.GetSelfPrice();
        (void)reader.GetNewPrice();
    }
}

// ---- .xlsx ----

TEST_F(InventoryImportTest, XlsxFirstSheetCells)
{
    // A cell with t="s" holds an index into the shared strings given below: A1 takes entry 0, D3
    // entry 1 and A8 entry 2. The fourth row has no number and there is no row 5, so both implied
    // and skipped positions are covered.
    const std::string sheet =
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>5</v></c><c r="C1"><v>0</v></c></row>)"
        R"(<row r="2"><c r="A2"><v>77</v></c><c r="B2"><v>1.5</v></c><c r="C2"><v>10.25</v></c><c r="D2"><v>120</v></c></row>)"
        R"(<row r="3"><c r="A3" t="inlineStr"><is><t> 45 </t></is></c><c r="D3" t="s"><v>1</v></c></row>)"
        R"(<row><c><v>8</v></c><c t="inlineStr"><is><r><t>2</t></r><r><t>,5</t></r></is></c></row>)"
        R"(<row r="6"><c r="A6"><v>12.5</v></c></row>)"
        R"(<row r="7"><c r="B7"><v>3</v></c></row>)"
        R"(<row r="8"><c r="A8" t="s"><v>2</v></c><c r="B8" t="inlineStr"><is><t>a_x005F_xb</t></is></c></row>)";
    const std::string path =
        Write("count.xlsx", XlsxBytes(XlsxPackage(sheet, {"123", "  99,9 ", "_x0009_88_x000D__x000A_"})));
    TInventoryImportFromExcel reader(path);

    reader.row = 1;
    EXPECT_EQ(reader.GetValue(1), "123") << "a shared string; the sheet named sheet1 is not the first";
    EXPECT_EQ(reader.GetValue(2), "5") << "a whole number reads without a fraction";
    EXPECT_EQ(reader.GetWareCode(), 123);
    EXPECT_EQ(reader.GetNewQuantity(), 5.0);
    EXPECT_EQ(reader.GetSelfPrice(), 0.0);
    EXPECT_FALSE(reader.GetNewPrice().has_value());

    reader.row = 2;
    // The expected text is built with FloatToStr and not written out, so the check holds with a
    // comma as well as with a point in the settings.
    EXPECT_EQ(reader.GetValue(2), rtl::FloatToStr(1.5)) << "the settings' decimal separator";
    EXPECT_EQ(reader.GetNewQuantity(), 1.5);
    EXPECT_EQ(reader.GetSelfPrice(), 10.25);
    EXPECT_EQ(reader.GetNewPrice(), 120.0);

    reader.row = 3;
    EXPECT_EQ(reader.GetWareCode(), 45) << "an inline string, trimmed";
    // Row 3 holds A3 and D3 alone. A cell's column comes from its reference and not from its place
    // in the row, so D3 is column 4 though it is the second cell.
    EXPECT_EQ(reader.GetValue(2), "") << "a cell the row leaves out";
    // D3 points to the shared string "  99,9 ", so text goes through the same trimming and comma
    // handling as in the text reader.
    EXPECT_EQ(reader.GetNewPrice(), 99.9);

    reader.row = 4;  // no row nor cell numbers: each follows the one before
    // The row without a number follows row 3 and becomes row 4; its two cells become columns A and
    // B in turn.
    EXPECT_EQ(reader.GetWareCode(), 8);
    // The runs "2" and ",5" are joined to "2,5" before the conversion. Reading the first run alone
    // would give 2.
    EXPECT_EQ(reader.GetNewQuantity(), 2.5) << "rich text runs joined";

    reader.row = 5;  // a row the sheet does not have
    // Rows 6 to 8 exist, yet the gap reads like an empty first cell, so an import that stops at -1
    // does not reach them.
    EXPECT_EQ(reader.GetWareCode(), -1);

    reader.row = 6;
    // The cell is a valid number, 12.5, but no integer. It is refused, not cut to 12, which could
    // be another ware's code.
    EXPECT_THROW(reader.GetWareCode(), rtl::EConvertError);

    reader.row = 7;  // an empty first cell ends the import
    EXPECT_EQ(reader.GetWareCode(), -1);
    EXPECT_EQ(reader.GetNewQuantity(), 3.0);

    reader.row = 8;  // Excel's escapes of characters XML cannot carry
    // _x0009_ is a tab, _x000D_ and _x000A_ are CR and LF. They are decoded first and then trimmed
    // as blanks, which leaves "88".
    EXPECT_EQ(reader.GetWareCode(), 88);
    // _x005F_ is the escaped underscore itself, so "a_x005F_xb" gives "a_xb".
    EXPECT_EQ(reader.GetValue(2), "a_xb");
}

TEST_F(InventoryImportTest, EmptyFirstCellOfTheFirstRowImportsNothing)
{
    // The first row has a quantity but no code, the second a proper code 5. The reader must not
    // step over the first row to find it.
    const std::string path =
        Write("empty.xlsx", XlsxBytes(XlsxPackage(R"(<row r="1"><c r="B1"><v>4</v></c></row>)"
                                                  R"(<row r="2"><c r="A2"><v>5</v></c></row>)")));
    TInventoryImportFromExcel reader(path);
    reader.row = 1;
    EXPECT_EQ(reader.GetWareCode(), -1);
}

TEST_F(InventoryImportTest, TheContentDecidesTheWorkbookFormat)
{
    // The extensions are swapped on purpose. The two codes differ, 31 and 32, so each result can
    // come from its own file only. XlsNumber counts rows and columns from 0, which makes (0, 0)
    // the cell that the reader calls row 1, column 1.
    const std::string sheet = R"(<row r="1"><c r="A1"><v>31</v></c></row>)";
    const std::string xlsxAsXls = Write("really-xlsx.xls", XlsxBytes(XlsxPackage(sheet)));
    const std::string xlsAsXlsx = Write("really-xls.xlsx", XlsBytes({XlsNumber(0, 0, 32)}));
    TInventoryImportFromExcel a(xlsxAsXls);
    a.row = 1;
    EXPECT_EQ(a.GetWareCode(), 31);
    TInventoryImportFromExcel b(xlsAsXlsx);
    b.row = 1;
    EXPECT_EQ(b.GetWareCode(), 32);
}

TEST_F(InventoryImportTest, MalformedXlsxEndsInTheReadersMessages)
{
    const std::string good = XlsxBytes(XlsxPackage(R"(<row r="1"><c r="A1"><v>1</v></c></row>)"));
    // Starts from a fresh good package on each call, so one case cannot damage another. A
    // misspelled part name erases nothing, and the case then fails because the workbook opens.
    const auto without = [](const std::string& part) {
        TXlsxParts parts = XlsxPackage(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
        parts.erase(part);
        return XlsxBytes(parts);
    };
    // Replaces the text of one part, or adds the part if it is absent, and packs the result anew.
    // The archive around it stays valid, so the reader meets the damage in the XML and not in the
    // ZIP.
    const auto with = [](const std::string& part, const std::string& text) {
        TXlsxParts parts = XlsxPackage(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
        parts[part] = text;
        return XlsxBytes(parts);
    };
    // The two failures mark how far the reader came: the archive, the workbook part and the shared
    // strings belong to the document; finding and reading the first sheet belong to the sheet.
    enum Outcome { Opens, DocumentError, SheetError };
    struct Case {
        const char* what;
        std::string bytes;
        Outcome outcome;
    };
    std::string flipped = good;
    // XOR with a value other than 0 is sure to change the byte, while the length and all offsets
    // in the archive stay right. The damage then shows in the content alone.
    flipped[flipped.size() / 3] = static_cast<char>(flipped[flipped.size() / 3] ^ 0x5A);
    // OpenError only builds the reader, so a refusal for a bad shared string index proves that the
    // cells are parsed on opening and not when they are asked for. A1:XFD1048576 is Excel's full
    // sheet of 16384 by 1048576 cells, some 17 billion; a table allocated by that size could not
    // be held, so the declared dimension must not set the memory used.
    const std::vector<Case> cases = {
        {"an empty file", "", DocumentError},
        {"a wrong signature", "XK\x03\x04" + good.substr(4), DocumentError},
        {"PK and nothing else", "PK", DocumentError},
        {"truncated to half", good.substr(0, good.size() / 2), DocumentError},
        {"cut before the end record", good.substr(0, good.size() - 10), DocumentError},
        {"damaged data (CRC)", flipped, DocumentError},
        {"no workbook part", without("xl/workbook.xml"), DocumentError},
        {"a workbook that is no XML", with("xl/workbook.xml", "<workbook><sheets>"), DocumentError},
        {"a workbook of another root", with("xl/workbook.xml", "<other/>"), DocumentError},
        {"shared strings that are no XML", with("xl/sharedStrings.xml", "<sst><si>"), DocumentError},
        {"no first sheet part", without("xl/worksheets/sheet2.xml"), SheetError},
        {"no workbook relationships", without("xl/_rels/workbook.xml.rels"), SheetError},
        {"a workbook without sheets",
         with("xl/workbook.xml", "<workbook xmlns:r=\"x\"><sheets/></workbook>"), SheetError},
        {"a sheet that is no XML", with("xl/worksheets/sheet2.xml", "<worksheet><sheetData><row>"), SheetError},
        {"a sheet without data", with("xl/worksheets/sheet2.xml", "<worksheet/>"), SheetError},
        {"a shared string index past the table",
         with("xl/worksheets/sheet2.xml", XlsxSheetXml(R"(<row r="1"><c r="A1" t="s"><v>7</v></c></row>)")),
         SheetError},
        {"a shared string index that is no number",
         with("xl/worksheets/sheet2.xml", XlsxSheetXml(R"(<row r="1"><c r="A1" t="s"><v>x</v></c></row>)")),
         SheetError},
        {"huge dimensions and far cells are read sparsely",
         with("xl/worksheets/sheet2.xml",
              R"(<worksheet><dimension ref="A1:XFD1048576"/><sheetData>)"
              R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="1048576"><c r="XFD1048576"><v>2</v></c>)"
              R"(<c r="ZZZZ99999999999"><v>3</v></c></row><row r="99999999999"><c><v>4</v></c></row>)"
              R"(</sheetData></worksheet>)"),
         Opens},
        {"a relationship that climbs out of the package",
         with("xl/_rels/workbook.xml.rels",
              R"(<Relationships><Relationship Id="rId7" Type="x/worksheet" Target="../../../../etc/passwd"/></Relationships>)"),
         SheetError},
    };
    for (const Case& c : cases) {
        const std::string path = Write("bad.xlsx", c.bytes);
        const std::string error = OpenError<TInventoryImportFromExcel>(path);
        switch (c.outcome) {
        case Opens:
            EXPECT_EQ(error, "") << c.what;
            break;
        case DocumentError:
            // The path is part of the expected message, so the user can tell which file was
            // refused.
            EXPECT_EQ(error, "Не удалось открыть документ " + path) << c.what;
            break;
        case SheetError:
            EXPECT_EQ(error, "Не удалось открыть первый лист документа " + path) << c.what;
            break;
        }
    }
}

// ---- .xls ----

TEST_F(InventoryImportTest, XlsFirstSheetCells)
{
    // Rows and columns are zero-based here and one-based in the reader: XlsNumber(3, 1, 2) is the
    // value 2 in row 4, column 2. Row 4 gets no first cell.
    const std::string path = Write("count.xls", XlsBytes({
                                                    XlsNumber(0, 0, 123),
                                                    XlsNumber(0, 1, 5),
                                                    XlsNumber(0, 2, 0),
                                                    XlsText(1, 0, " 77 "),
                                                    XlsNumber(1, 1, 1.5),
                                                    XlsText(1, 2, "10,25"),
                                                    XlsNumber(1, 3, 120),
                                                    XlsText(2, 0, "Сыр"),
                                                    XlsNumber(3, 1, 2),
                                                }));
    TInventoryImportFromExcel reader(path);

    reader.row = 1;
    EXPECT_EQ(reader.GetValue(1), "123");
    EXPECT_EQ(reader.GetWareCode(), 123);
    EXPECT_EQ(reader.GetNewQuantity(), 5.0);
    EXPECT_EQ(reader.GetSelfPrice(), 0.0);
    EXPECT_FALSE(reader.GetNewPrice().has_value());

    reader.row = 2;
    EXPECT_EQ(reader.GetWareCode(), 77) << "a shared string, trimmed";
    EXPECT_EQ(reader.GetValue(2), rtl::FloatToStr(1.5));
    EXPECT_EQ(reader.GetNewQuantity(), 1.5);
    // This cell holds the text "10,25" and the price beside it a real number; both reach the
    // caller as doubles.
    EXPECT_EQ(reader.GetSelfPrice(), 10.25);
    EXPECT_EQ(reader.GetNewPrice(), 120.0);

    reader.row = 3;
    EXPECT_EQ(reader.GetValue(1), "Сыр");
    EXPECT_THROW(reader.GetWareCode(), rtl::EConvertError);

    reader.row = 4;  // an empty first cell ends the import
    EXPECT_EQ(reader.GetWareCode(), -1);
    EXPECT_EQ(reader.GetNewQuantity(), 2.0);

    reader.row = 5;  // past the sheet
    EXPECT_EQ(reader.GetWareCode(), -1);
    // Column 300 lies beyond the 256 columns an ".xls" sheet can have, and still reads as an empty
    // cell.
    EXPECT_EQ(reader.GetValue(300), "");
}

TEST_F(InventoryImportTest, MalformedXlsEndsInTheReadersMessages)
{
    const std::string good = XlsBytes({XlsNumber(0, 0, 1)});
    std::string badFat = good;
    // The file starts with a header of 512 bytes, and sector table entries take four bytes each.
    // Writing eight bytes at offset 520 therefore spoils entries 2 and 3 of the sector after the
    // header, which now point far past the end of this small file.
    for (int i = 0; i < 8; ++i) badFat[512 + 8 + i] = '\x77';
    std::string badStream = good;
    // 1536 is the header and two sectors of 512 bytes. The container before that point stays
    // whole, so the document opens and the failure comes from the records inside the stream.
    for (std::size_t i = 1536; i < badStream.size(); ++i) badStream[i] = '\x33';
    enum Outcome { Opens, DocumentError, SheetError };
    struct Case {
        const char* what;
        std::string bytes;
        Outcome outcome;
    };
    // An ".xls" sheet ends at 65536 rows and 256 columns, so 70000 by 300 is already too much.
    // Unlike the ".xlsx" reader, which ignores an oversized dimension, this one refuses the
    // document for it.
    const std::vector<Case> cases = {
        {"the good one", good, Opens},
        {"the signature and nothing else", good.substr(0, 8), DocumentError},
        {"truncated to the header", good.substr(0, 512), DocumentError},
        {"truncated to half", good.substr(0, good.size() / 2), DocumentError},
        {"a broken sector chain", badFat, DocumentError},
        {"a workbook stream of garbage", badStream, SheetError},
        {"a workbook without sheets", XlsBytes({XlsNumber(0, 0, 1)}, {0, 0, false}), SheetError},
        {"huge dimensions", XlsBytes({XlsNumber(0, 0, 1)}, {0xFFFFFFFFu, 0xFFFF, true}), DocumentError},
        {"dimensions past Excel's", XlsBytes({XlsNumber(0, 0, 1)}, {70000, 300, true}), DocumentError},
    };
    for (const Case& c : cases) {
        const std::string path = Write("bad.xls", c.bytes);
        const std::string error = OpenError<TInventoryImportFromExcel>(path);
        switch (c.outcome) {
        case Opens:
            EXPECT_EQ(error, "") << c.what;
            break;
        case DocumentError:
            EXPECT_EQ(error, "Не удалось открыть документ " + path) << c.what;
            break;
        case SheetError:
            EXPECT_EQ(error, "Не удалось открыть первый лист документа " + path) << c.what;
            break;
        }
    }
}

}  // namespace
}  // namespace warehouse::editors
