// The stock count import's fuzz targets share this: the bytes go to a file
// of the process's own, the reader opens it and every row is read the way
// the import reads it. Opening may only end in the silent abort after the
// reader's message; reading a row may only raise the code's conversion
// error; anything else, and any crash, is a finding.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "cmake/fuzz/scratch_folder.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "warehouse/editors/inventory_import.h"
#include "warehouse/editors/inventory_import_p.h"

namespace inventory_import_fuzz {

// Every dialog answered with its default and nothing shown.
class TSilentDialogs final : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& request) override { return request.defaultIndex + 1; }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
};

inline std::string FuzzFile(const char* name)
{
    static TSilentDialogs dialogs;
    static const bool installed = (core::SetDialogService(&dialogs), true);
    (void)installed;
    return nr_fuzz::ScratchFolder("inventory_import_fuzz") + name;
}

template <class Reader>
void ReadAllRows(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    os::testing::WriteFileBytes(path, std::string(reinterpret_cast<const char*>(data), size));
    try {
        Reader reader(path);
        for (reader.row = 1; reader.row <= 64; ++reader.row) {
            try {
                if (reader.GetWareCode() < 0) break;
            } catch (const rtl::EConvertError&) {
                break;
            }
            (void)reader.GetNewQuantity();
            (void)reader.GetSelfPrice();
            (void)reader.GetNewPrice();
            (void)reader.GetValue(5);
        }
    } catch (const rtl::EAbort&) {
    }
}

// One workbook format's cells straight from its reader, whatever the
// signature says, so each target stays on its own format.
inline void ReadAllCells(const std::string& path, const std::uint8_t* data, std::size_t size,
                         std::unique_ptr<warehouse::editors::import_detail::TWorkbookCells> (*open)(
                             const std::string&))
{
    os::testing::WriteFileBytes(path, std::string(reinterpret_cast<const char*>(data), size));
    try {
        const auto cells = open(path);
        for (int row = 0; row <= 64; ++row)
            for (int column = 0; column <= 5; ++column) (void)cells->Cell(row, column);
    } catch (const rtl::EAbort&) {
    }
}

}  // namespace inventory_import_fuzz
