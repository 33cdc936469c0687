/*
 * Runs five fixed queries and turns their rows into one text file for the office. A static table
 * holds each query with its title lines and the way its columns are written. The builder reads a
 * result set into variants, the formatter turns these into lines, and the text stays UTF-8 until
 * the whole is converted at the end. The file is opened only after that, so it never holds part of
 * the sections because a later query failed.
 */
#include "warehouse/shell/dictionary_export.h"

#include <memory>

#include "data/db/db_result_set.h"
#include "data/modules/warehouse_dbm.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/paths.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {
namespace {

constexpr char kFieldSeparator = '\x1C';
constexpr const char* kLineEnd = "\r\n";

bool IsFloatKind(rtl::TVarType t)
{
    return t == rtl::varSingle || t == rtl::varDouble || t == rtl::varCurrency;
}

std::string FieldText(const rtl::Variant& value, TExportColumn column)
{
    // Tested before the general null case, so a null flag gives "0" while a null in another column
    // gives an empty field.
    if (column == TExportColumn::Flag)
        return value.IsNull() || value.IsEmpty() || !rtl::VarToBool(value) ? "0" : "1";
    if (value.IsNull() || value.IsEmpty())
        return {};
    // Tested before the float kinds, so a multiplier stored as a whole number gets its decimals
    // too: 1 becomes "1,00" when the decimal separator is ",".
    if (column == TExportColumn::TwoDecimals)
        return rtl::FloatToStrF(rtl::VarToDouble(value), rtl::FloatFormat::Fixed, 15, 2);
    if (IsFloatKind(rtl::VarType(value)))
        return rtl::FloatToStr(rtl::VarToDouble(value));
    return rtl::VarToStr(value);
}

std::string JoinFields(const std::vector<std::string>& fields)
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        // Separators stand between fields only: three fields give two of them, even when the last
        // field is empty.
        if (i > 0)
            line += kFieldSeparator;
        line += fields[i];
    }
    return line + kLineEnd;
}

}  // namespace

const std::vector<TDictionaryExportSection>& DictionaryExportSections()
{
    using C = TExportColumn;
    // Built at the first call and shared by later ones. Within an entry the heading, the select
    // list and the column kinds match by position, so a column added to one belongs at the same
    // place in the other two.
    static const std::vector<TDictionaryExportSection> sections = {
        {"[BaseUnits]",
         ";Базовые единицы измерения",
         {";Код", "Наименование", "Описание"},
         "select Code, Name, Description from UnitDict order by Code",
         {C::Value, C::Value, C::Value}},
        {"[Providers]",
         ";Поставщики",
         {";Код", "Наименовение", "Поставщик топлива?", "Поставщик товаров?"},
         "select ProviderCode, ProviderName, IsFuelProvider, IsWareProvider from providers order by ProviderCode",
         {C::Value, C::Value, C::Flag, C::Flag}},
        {"[WareGroups]",
         ";Группы товаров",
         {";Код", "Наименование", "Код родительской группы"},
         "select GroupCode, GroupName, ParentGroupCode from WareGroups order by GroupCode",
         {C::Value, C::Value, C::Value}},
        {"[Wares]",
         ";Товары",
         {";Код группы", "Код товара", "Наименование", "Код ед.изм.", "Услуга?", "НДС", "НП"},
         "select GroupCode, Code, Name, Units, IsService, NDS, NP from WARES order by Code",
         {C::Value, C::Value, C::Value, C::Value, C::Flag, C::Value, C::Value}},
        {"[BarCodes]",
         ";Штрих-коды",
         {";Код товара", "Штрих-код", "Код ед.изм. штрих-кода", "Множитель"},
         "select WareCode, BarCode, UnitCode, Multiplier from barcodes order by WareCode, BarCode",
         {C::Value, C::Value, C::Value, C::TwoDecimals}},
    };
    return sections;
}

std::string FormatDictionarySection(const TDictionaryExportSection& section,
                                    const std::vector<std::vector<rtl::Variant>>& rows)
{
    if (rows.empty())
        return {};
    std::string text = std::string(section.Title) + kLineEnd;
    text += JoinFields(std::vector<std::string>(section.Heading.begin(), section.Heading.end()));
    text += std::string(section.Section) + kLineEnd;
    for (const std::vector<rtl::Variant>& row : rows) {
        std::vector<std::string> fields;
        // Columns decides the field count: a shorter row is filled up with empty fields, and
        // surplus values are left out.
        for (size_t i = 0; i < section.Columns.size(); ++i)
            fields.push_back(i < row.size() ? FieldText(row[i], section.Columns[i]) : std::string());
        text += JoinFields(fields);
    }
    return text;
}

std::string BuildDictionaryExport(data::TWarehouseDbm& dbm)
{
    std::string text;
    for (const TDictionaryExportSection& section : DictionaryExportSections()) {
        std::unique_ptr<data::TDBResultSet> rs = dbm.OpenRecordSet(section.Select);
        std::vector<std::vector<rtl::Variant>> rows;
        const std::int32_t count = rs->GetRowCount();
        for (std::int32_t r = 0; r < count; ++r) {
            std::vector<rtl::Variant> row;
            // The column is asked for by its position, so the order of the select list alone
            // decides which value meets which column kind.
            for (size_t c = 0; c < section.Columns.size(); ++c)
                row.push_back(rs->GetRowFieldByIndexOrName(r, rtl::Variant(static_cast<std::int32_t>(c))));
            rows.push_back(std::move(row));
        }
        text += FormatDictionarySection(section, rows);
    }
    // One conversion for all sections. The field separator and the line ends are ASCII, so their
    // bytes stay the same.
    return rtl::codec::FromUtf8(text, rtl::codec::CodePage::Win1251);
}

void WriteDictionaryExport(data::TWarehouseDbm& dbm, const std::string& folder)
{
    // Built before the stream below creates the file: a query that throws leaves an earlier export
    // untouched.
    const std::string bytes = BuildDictionaryExport(dbm);
    os::TFileStream file(os::JoinPath(folder, kDictionaryExportFileName), os::fmCreate);
    file.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

}  // namespace warehouse
