// The dictionary export file for the office, compared byte for byte with
// the file a small catalogue must give.
#include "warehouse/shell/dictionary_export.h"

#include <gtest/gtest.h>

#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/rtl/codec.h"
#include "warehouse/shell/tests/services_fixture.h"

namespace warehouse {
namespace {

// Reads the whole file as raw bytes, with no change to line ends or code page, so the comparison
// below sees what is on disk.
std::string FileBytes(const std::string& path)
{
    os::TFileStream file(path, os::fmOpenRead);
    std::string bytes(static_cast<size_t>(file.Size()), '\0');
    file.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

using DictionaryExportTest = testing::ServicesTest;

// Rows go into two databases, since providers live in the station's desktop tables and the rest in
// the trade database; the export must bring them together in one file.
TEST_F(DictionaryExportTest, TheFileByteForByte)
{
    // The nulls are deliberate, as each must come out as an empty field: a description, a parent
    // group, a ware's group and unit, a tax, a barcode's unit. Ware 200 is disabled and is still
    // exported.
    for (const char* sql : {
             "insert into UnitDict (Code, Name, Description) values (1, 'шт', 'штука')",
             "insert into UnitDict (Code, Name, Description) values (2, 'кг', null)",
             "insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (0, 0, '<Все>')",
             "insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (10, 0, 'Напитки')",
             "insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (11, null, 'Прочее')",
             "insert into Wares (Code, Name, GroupCode, Units, IsService, NDS, NP) values (100, 'Вода', 10, 1, 0, 20, null)",
             "insert into Wares (Code, Name, GroupCode, Units, IsService, NDS, NP, is_disabled) "
             "values (200, 'Мойка', null, null, 1, 0.5, 1.25, 1)",
             "insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('4600000000001', 100, 1, 6)",
             "insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('4600000000002', 100, null, 2.5)",
         })
        Sql(sql);
    // The demo station may bring providers of its own, which would add lines to the file.
    dbm_->AFSDB().Exec("DELETE FROM \"providers\"");
    dbm_->AFSDB().Exec("INSERT INTO \"providers\" (\"ProviderCode\", \"ProviderName\", \"IsFuelProvider\", "
                       "\"IsWareProvider\") VALUES (3, 'ООО \"Нефть\"', 1, 0), (4, 'Поставщик', NULL, 1)");

    const std::string folder = station_->root + "/office/";
    os::ForceFolders(folder);
    // With a file already in place, an export that appended to it would show up as extra bytes.
    data::testing::WriteTestFile(folder + "skexport.txt", "an older, longer export that must not survive in the file");
    services_->ExportTablesToOffice(folder);

    // Fields are split by \x1C and lines end in CRLF. The literals are broken after \x1C wherever
    // a digit follows, because a hex escape swallows all hex digits after it: "\x1C1" would be one
    // character. Numbers use a decimal comma, so 0.5 gives "0,5", and multipliers have two
    // decimals, so 6 gives "6,00". A null IsFuelProvider is written as 0, not as an empty field.
    const std::string expected = rtl::codec::FromUtf8(
        ";Базовые единицы измерения\r\n"
        ";Код\x1CНаименование\x1CОписание\r\n"
        "[BaseUnits]\r\n"
        "1\x1Cшт\x1Cштука\r\n"
        "2\x1Cкг\x1C\r\n"
        ";Поставщики\r\n"
        ";Код\x1CНаименовение\x1CПоставщик топлива?\x1CПоставщик товаров?\r\n"
        "[Providers]\r\n"
        "3\x1CООО \"Нефть\"\x1C" "1\x1C" "0\r\n"
        "4\x1CПоставщик\x1C" "0\x1C" "1\r\n"
        ";Группы товаров\r\n"
        ";Код\x1CНаименование\x1CКод родительской группы\r\n"
        "[WareGroups]\r\n"
        "0\x1C<Все>\x1C" "0\r\n"
        "10\x1CНапитки\x1C" "0\r\n"
        "11\x1CПрочее\x1C\r\n"
        ";Товары\r\n"
        ";Код группы\x1CКод товара\x1CНаименование\x1CКод ед.изм.\x1CУслуга?\x1CНДС\x1CНП\r\n"
        "[Wares]\r\n"
        "10\x1C" "100\x1CВода\x1C" "1\x1C" "0\x1C" "20\x1C\r\n"
        "\x1C" "200\x1CМойка\x1C\x1C" "1\x1C" "0,5\x1C" "1,25\r\n"
        ";Штрих-коды\r\n"
        ";Код товара\x1CШтрих-код\x1CКод ед.изм. штрих-кода\x1CМножитель\r\n"
        "[BarCodes]\r\n"
        "100\x1C" "4600000000001\x1C" "1\x1C" "6,00\r\n"
        "100\x1C" "4600000000002\x1C\x1C" "2,50\r\n");
    const std::string bytes = FileBytes(folder + "skexport.txt");
    EXPECT_EQ(bytes, expected);
    // Checks the code page without going through FromUtf8, which built the expected text. The
    // semicolon and the seven letters of "Базовые" take one byte each, 8 in all; in UTF-8 they
    // would take 15.
    EXPECT_EQ(bytes.substr(0, 8), ";\xC1\xE0\xE7\xEE\xE2\xFB\xE5") << "code page 1251";
}

// A table without rows loses its whole section, headings and name included, so a single unit gives
// a file with [BaseUnits] alone.
TEST_F(DictionaryExportTest, TablesWithoutRowsAreLeftOut)
{
    dbm_->AFSDB().Exec("DELETE FROM \"providers\"");
    Sql("insert into UnitDict (Code, Name, Description) values (1, 'шт', 'штука')");
    // No closing separator this time, unlike the test above: the export must accept the folder
    // either way and add the separator itself.
    const std::string folder = station_->root + "/office";
    os::ForceFolders(folder);
    services_->ExportTablesToOffice(folder);
    EXPECT_EQ(FileBytes(folder + "/skexport.txt"),
              rtl::codec::FromUtf8(";Базовые единицы измерения\r\n;Код\x1CНаименование\x1CОписание\r\n[BaseUnits]\r\n"
                                   "1\x1Cшт\x1Cштука\r\n"));
}

}  // namespace
}  // namespace warehouse
