// The ".xls" reader: BIFF workbooks in a compound file, through libfreexl,
// which reads the whole workbook when it opens it and gives its cells as
// numbers or UTF-8 texts.
#include <freexl.h>

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/format.h"
#include "warehouse/editors/inventory_import_p.h"

namespace warehouse::editors::import_detail {

namespace {

class TXlsCells final : public TWorkbookCells {
public:
    TXlsCells() = default;
    ~TXlsCells() override
    {
        if (handle_) freexl_close(handle_);
    }
    TXlsCells(const TXlsCells&) = delete;
    TXlsCells& operator=(const TXlsCells&) = delete;

    // False when the library refuses the file.
    bool Open(const std::string& fileName)
    {
        const void* handle = nullptr;
        const int rc = freexl_open(fileName.c_str(), &handle);
        handle_ = handle;  // closed even when the open failed, as the library asks
        return rc == FREEXL_OK && handle_;
    }

    bool SelectFirstSheet()
    {
        unsigned int sheets = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) return false;
        if (freexl_select_active_worksheet(handle_, 0) != FREEXL_OK) return false;
        return freexl_worksheet_dimensions(handle_, &rows_, &columns_) == FREEXL_OK;
    }

    std::string Cell(int row, int column) const override
    {
        const auto r = static_cast<unsigned int>(row - 1);
        const auto c = static_cast<unsigned int>(column - 1);
        if (row < 1 || column < 1 || r >= rows_ || c >= columns_) return {};
        FreeXL_CellValue value{};
        if (freexl_get_cell_value(handle_, r, static_cast<unsigned short>(c), &value) != FREEXL_OK) return {};
        switch (value.type) {
        case FREEXL_CELL_INT:
            return rtl::IntToStr(value.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return rtl::FloatToStr(value.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return value.value.text_value ? std::string(value.value.text_value) : std::string();
        default:
            return {};
        }
    }

private:
    const void* handle_ = nullptr;
    unsigned int rows_ = 0;
    unsigned short columns_ = 0;
};

}  // namespace

std::unique_ptr<TWorkbookCells> OpenXlsCells(const std::string& fileName)
{
    auto cells = std::make_unique<TXlsCells>();
    if (!cells->Open(fileName)) core::ErrAbort("Не удалось открыть документ " + fileName, "Ошибка");
    if (!cells->SelectFirstSheet())
        core::ErrAbort("Не удалось открыть первый лист документа " + fileName, "Ошибка");
    return cells;
}

}  // namespace warehouse::editors::import_detail
