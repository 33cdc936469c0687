#include "warehouse/editors/inventory_import.h"

#include "core/base/convert/utils.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/os/folders.h"
#include "platform/rtl/format.h"

namespace warehouse::editors {

TInventoryImport::TInventoryImport(const std::string& fileName) : fileName_(fileName)
{
    if (!os::FileExists(fileName)) core::ErrAbortF("Файл %s не найден", {fileName}, "Ошибка");
}

int TInventoryImport::GetWareCode() const
{
    const std::string text = GetValue(1);
    if (text.empty()) return -1;
    return rtl::StrToInt(text);
}

std::optional<double> TInventoryImport::GetNewQuantity() const
{
    double value = 0;
    if (!core::utils::Str2Dbl(GetValue(2), value)) return std::nullopt;
    return value;
}

double TInventoryImport::GetSelfPrice() const { return core::utils::Str2DblDef(GetValue(3), 0); }

std::optional<double> TInventoryImport::GetNewPrice() const
{
    double value = 0;
    if (!core::utils::Str2Dbl(GetValue(4), value)) return std::nullopt;
    return value;
}

// The two readers below stand in until the file readers land: they refuse
// every file, so the editor's import reports it instead of reading nothing.
TInventoryImportFromTXT::TInventoryImportFromTXT(const std::string& fileName) : TInventoryImport(fileName)
{
    core::ErrAbort("Импорт из текстового файла ещё не подключён", "Ошибка");
}

std::string TInventoryImportFromTXT::GetValue(int column) const { return {}; }

struct TInventoryImportFromExcel::TSheet {};

TInventoryImportFromExcel::TInventoryImportFromExcel(const std::string& fileName) : TInventoryImport(fileName)
{
    core::ErrAbort("Импорт из Excel-файла ещё не подключён", "Ошибка");
}

TInventoryImportFromExcel::~TInventoryImportFromExcel() = default;

std::string TInventoryImportFromExcel::GetValue(int column) const { return {}; }

}  // namespace warehouse::editors
