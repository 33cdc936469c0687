// Fuzz target for the ELF view and the version record read through it: any
// bytes must give a section or none, a record or none, a function name or
// none, never a read outside the image. The image is copied to a buffer of
// exactly its size, so a read past its end is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/base/elf_image.h"
#include "core/base/version_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto copy = std::make_unique<char[]>(size == 0 ? 1 : size);
    if (size > 0)
        std::memcpy(copy.get(), data, size);
    core::ElfImage image;
    if (!image.OpenMemory(copy.get(), size))
        return 0;
    for (const char* name : {".nr_verinfo", ".nr_version", ".symtab", ".text", ""}) {
        std::uint64_t length = 0;
        const char* section = image.Section(name, length);
        if (section && (section < copy.get() || length > size ||
                        static_cast<std::uint64_t>(section - copy.get()) > size - length))
            std::abort();
    }
    core::VersionRecord record;
    (void)core::ReadVersionRecord(image, record);
    (void)image.HasSymbolTable();
    for (std::uint64_t address : {std::uint64_t{0}, std::uint64_t{0x1000}, std::uint64_t{0x401000}, ~std::uint64_t{0}}) {
        std::uint64_t start = 0;
        if (const char* name = image.FindFunction(address, start)) {
            if (name < copy.get() || name >= copy.get() + size)
                std::abort();
            (void)std::strlen(name);
        }
    }
    return 0;
}
