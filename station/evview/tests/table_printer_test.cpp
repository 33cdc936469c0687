// The record printer's fixed-width tables: title, header, rule and rows,
// filling by alignment, the cell forms by column kind, and the descriptor
// and column-index errors.
#include "station/evview/table_printer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace station::ev {
namespace {

using Items = std::vector<TDescriptorItem>;

// Prints into memory and returns the raw bytes, so the tests compare line breaks and trailing
// blanks too.
std::string Printed(const TTablePrinter& table)
{
    rtl::TMemoryStream s;
    table.Print(s);
    return s.Data();
}

TEST(TablePrinter, Layouts)
{
    struct Case {
        const char* name;
        // A function rather than a finished table, so each table is built in the loop, under its
        // own case.
        std::function<TTablePrinter()> build;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"empty title and no rows: header and rule only",
         [] {
             // The descriptor is a flat list of triples: header, alignment (0 left, 1 right, 2
             // centred) and the kind that picks the cell form. The third number is not a width. A
             // column is as wide as its longest header or cell, so with no rows the rule is one
             // and two dashes.
             return TTablePrinter("", Items{std::string("№"), 2, 2, std::string("НП"), 2, 5}, 0);
         },
         "№|НП\r\n-|--\r\n"},
        {"title centred over the table, larger half of the = on the left",
         [] {
             // Both columns hold text (kind 5) and get their width of 5 from the cells. Headers
             // follow the column's alignment: "НП" is centred, "цена" pushed right.
             TTablePrinter t("цены", Items{std::string("НП"), 2, 5, std::string("цена"), 1, 5}, 0);
             t.AddRow();
             t.AddValue(std::string("АИ-95"));
             t.AddValue(std::string("57,10"));
             return t;
         },
         // widths 5 and 5, total 11; t = 11 - 6 = 5, left 3, right 2.
         "=== цены ==\r\n  НП | цена\r\n-----|-----\r\nАИ-95|57,10\r\n"},
        {"title longer than the table: no = at all",
         [] {
             // The title with its blank on each side takes 12 characters over a table 1 wide,
             // leaving nothing to fill. It is not cut.
             return TTablePrinter("резервуары", Items{std::string("№"), 2, 2}, 0);
         },
         " резервуары \r\n№\r\n-\r\n"},
        {"header of 2 centred in 5: two blanks before, one after",
         [] {
             TTablePrinter t("", Items{std::string("ab"), 2, 5}, 0);
             t.AddRow();
             t.AddValue(std::string("12345"));
             return t;
         },
         "  ab \r\n-----\r\n12345\r\n"},
        {"left, right, centred and unfilled cells",
         [] {
             // Alignment 7 is none of the three known ones and means no filling, so the last cell
             // stays one character under a header of eight. The second column is 6 wide because
             // its header is.
             TTablePrinter t("",
                             Items{std::string("левый"), 0, 5, std::string("правый"), 1, 5, std::string("центр"), 2, 5,
                                   std::string("как есть"), 7, 5},
                             0);
             t.AddRow();
             t.AddValue(std::string("я"));
             t.AddValue(std::string("ю"));
             t.AddValue(std::string("э"));
             t.AddValue(std::string("ы"));
             return t;
         },
         "левый|правый|центр|как есть\r\n-----|------|-----|--------\r\nя    |     ю|  э  |ы\r\n"},
        {"the indent follows every table line break",
         [] {
             // The last argument is the indent. The header line itself has none, and the text ends
             // with three blanks, since the break after the last row is followed by the indent
             // too.
             TTablePrinter t("", Items{std::string("x"), 0, 2}, 3);
             t.AddRow();
             t.AddValue(std::int64_t{7});
             return t;
         },
         "x\r\n   -\r\n   7\r\n   "},
        {"a null cell is empty whatever its kind",
         [] {
             // One column is of the integer kind and one of the money kind. Each empty cell is
             // still filled to its column's width of 1, giving a blank on both sides of the bar.
             TTablePrinter t("", Items{std::string("a"), 1, 2, std::string("b"), 1, 1}, 0);
             t.AddRow();
             t.AddValue(TCellValue());
             t.AddValue(TCellValue());
             return t;
         },
         "a|b\r\n-|-\r\n | \r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Printed(c.build()), c.expected) << c.name;
}

TEST(TablePrinter, CellFormsByKind)
{
    struct Case {
        const char* name;
        int kind;
        // The type held goes with the kind: a date for 0, Currency for 1, 64-bit integers for 2
        // and 3, text for 5 and doubles for the rest. A default-constructed value is null.
        TCellValue value;
        std::string expected;
    };
    // Kinds 3 and 6 both show litres but start from different units: 3 divides millilitres, 12345
    // giving 12.345 and then 12,35, while 6 takes 1234.567 as it is. The temperature limit of -50
    // is itself still printed. Density shows three decimals and a fourth only when needed: 0,750
    // but 0,7512.
    const std::vector<Case> cases = {
        {"date-time", 0, rtl::EncodeDateTime(2026, 12, 18, 14, 5, 0, 0), "18.12 14:05"},
        {"money, Russian currency form", 1, rtl::Currency::FromDouble(1234.5), "1\u00A0234,50 р."},
        {"integer", 2, std::int64_t{-42}, "-42"},
        {"millilitres as litres", 3, std::int64_t{12345}, "12,35"},
        {"millilitres, whole litres drop the point", 3, std::int64_t{40000}, "40"},
        {"number", 4, 2.5, "2,5"},
        {"text unchanged", 5, std::string("АИ-92"), "АИ-92"},
        {"thousandths shown as litres", 6, 1234.567, "1234,57"},
        {"temperature of -50 prints", 7, -50.0, "-50,0"},
        {"temperature of -50.5 stays empty", 7, -50.5, ""},
        {"temperature of 15.25", 7, 15.25, "15,3"},
        {"density of exactly 1 prints", 8, 1.0, "1,000"},
        {"density of 0.75 kg/l prints (mended: the original left every fuel density empty)", 8, 0.75, "0,750"},
        {"density of 0.7512 keeps its fourth decimal", 8, 0.75123, "0,7512"},
        {"density of 0 is no measurement", 8, 0.0, ""},
        {"number of kind 9", 9, 3.14159, "3,14"},
        {"kind above 9 leaves the cell empty", 10, 5.0, ""},
        {"null value of the money kind", 1, TCellValue(), ""},
    };
    // CellText is called without a table, so no alignment or column width takes part.
    for (const auto& c : cases) EXPECT_EQ(TTablePrinter::CellText(c.kind, c.value), c.expected) << c.name;
}

TEST(TablePrinter, Errors)
{
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"descriptor of four items",
         [] {
             // The constructor itself must throw, before there is any row. Four items are one full
             // triple and a header without its alignment and kind.
             TTablePrinter("", Items{std::string("a"), 1, 2, std::string("b")}, 0);
         },
         "Неправильный формат дескриптора табличного притнера событий"},
        {"descriptor with a number where the header goes",
         [] {
             // The count of three is right here, so only the type of the first item can cause the
             // error.
             TTablePrinter("", Items{1, 1, 2}, 0);
         },
         "Неправильный формат дескриптора табличного притнера событий"},
        {"column index equal to the column count",
         [] {
             TTablePrinter t("", Items{std::string("a"), 1, 2}, 0);
             t.AddRow();
             // With one column the only valid index is 0, so 1 is the nearest value that must
             // fail.
             t.SetCell(1, std::int64_t{1});
         },
         "Индекс колонки выходит за разрешенные пределы"},
        {"negative column index",
         [] {
             TTablePrinter t("", Items{std::string("a"), 1, 2}, 0);
             t.AddRow();
             t.SetCell(-1, std::int64_t{1});
         },
         "Индекс колонки выходит за разрешенные пределы"},
        {"AddValue past the last column",
         [] {
             TTablePrinter t("", Items{std::string("a"), 1, 2}, 0);
             t.AddRow();
             t.AddValue(std::int64_t{1});
             // AddValue writes at a cursor and moves it on: the first value takes column 0, the
             // second would need column 1 and gets the same error as SetCell.
             t.AddValue(std::int64_t{2});
         },
         "Индекс колонки выходит за разрешенные пределы"},
    };
    for (const auto& c : cases) {
        try {
            c.action();
            // Reached only if the action did not throw. An exception of another type isn't caught
            // here and fails the test as well.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), c.message) << c.name;
        }
    }
}

TEST(TablePrinter, AddRowResetsTheCursor)
{
    TTablePrinter t("", Items{std::string("a"), 0, 2, std::string("b"), 0, 2}, 0);
    t.AddRow();
    t.AddValue(std::int64_t{1});
    t.AddValue(std::int64_t{2});
    t.AddRow();
    // Without the reset the cursor would still stand at 2, past the last column, and this call
    // would raise the index error. The cell not given a value prints as a blank of the column's
    // width.
    t.AddValue(std::int64_t{3});
    EXPECT_EQ(t.RowCount(), 2);
    EXPECT_EQ(Printed(t), "a|b\r\n-|-\r\n1|2\r\n3| \r\n");
}

}  // namespace
}  // namespace station::ev
