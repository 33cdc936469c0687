// Fuzz target: one loader round over a file someone dropped into an
// exchange folder, as a transfer or request would arrive (named for this
// object) and as a template (".tpl"). Whatever the bytes, the round must
// end without a crash, announce only what its readers accept, and delete
// nothing but the transfer file a withdrawal names in the folders it knows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cmake/fuzz/scratch_folder.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "warehouse/documents/templates_loader.h"

namespace {

const std::string& Folder()
{
    return nr_fuzz::ScratchFolder("templates_scan_fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const warehouse::TLoaderReaders readers = warehouse::DocumentReaders();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string& folder = Folder();
    os::testing::WriteFileBytes(folder + "0003000000000001.5", bytes);
    os::testing::WriteFileBytes(folder + "template.tpl", bytes);
    warehouse::TLoaderSnapshot snapshot;
    snapshot.ownObject = 5;
    snapshot.folders = {folder};
    int announced = 0;
    warehouse::ScanDocumentFiles(snapshot, readers, [&](warehouse::TTemplateNotice& notice) {
        if (notice.kind < 0 || notice.kind > 6)
            std::abort();
        return ++announced > 4;
    });
    return 0;
}
