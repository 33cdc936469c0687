// Fuzz target: the drafts browser's list over a folder holding one file of
// any bytes (a draft, a transfer or a request someone left there), and the
// receipt's expiry date keys typed from the same bytes. The list must end
// without a crash, list at most that file, and give a kind only from its
// readers; the keys must never grow the text past ten characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cmake/fuzz/scratch_folder.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "warehouse/editors/drafts_browser_logic.h"
#include "warehouse/editors/receipt_calc.h"

namespace {

const std::string& DraftsFolder()
{
    return nr_fuzz::ScratchFolder("drafts_list_fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string& folder = DraftsFolder();
    os::testing::WriteFileBytes(folder + "draft.tpl", bytes);
    const warehouse::editors::TDraftsList list = warehouse::editors::LoadDrafts(folder, true);
    if (list.rows.size() > 1) std::abort();
    for (const auto& row : list.rows)
        if (row.docType < 0 || row.docType > 16 || row.fileName != folder + "draft.tpl") std::abort();
    std::string text;
    for (char c : bytes) {
        if (const auto next = warehouse::editors::ExpiryDateKey(text, c)) text = *next;
        if (text.size() > 10) std::abort();
    }
    (void)warehouse::editors::ParseExpiryDate(text);
    return 0;
}
