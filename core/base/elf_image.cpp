// ELF file view (see elf_image.h). Structures are copied out of the mapping
// with memcpy: the file gives no alignment guarantee we may rely on.
#include "core/base/elf_image.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "core/base/unaligned.h"

namespace core {

namespace {

using core::unaligned::Load;

// The zero-terminated text at offset inside a table of size bytes, or
// nullptr when the offset or the terminator lies outside it.
const char* TextAt(const char* table, std::uint64_t size, std::uint64_t offset)
{
    if (!table || offset >= size)
        return nullptr;
    if (!std::memchr(table + offset, '\0', size - offset))
        return nullptr;
    return table + offset;
}

}  // namespace

bool ElfImage::Open(const char* path)
{
    Close();
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr))) {
        close(fd);
        return false;
    }
    void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED)
        return false;
    data_ = static_cast<const char*>(map);
    size_ = static_cast<std::uint64_t>(st.st_size);
    mapped_ = true;
    return ReadHeaders();
}

bool ElfImage::OpenMemory(const char* data, std::uint64_t size)
{
    Close();
    if (data == nullptr || size < sizeof(Elf64_Ehdr))
        return false;
    data_ = data;
    size_ = size;
    mapped_ = false;
    return ReadHeaders();
}

bool ElfImage::ReadHeaders()
{
    const auto header = Load<Elf64_Ehdr>(data_);
    const bool elf = std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
                     header.e_ident[EI_DATA] == ELFDATA2LSB;
    sectionTable_ = header.e_shoff;
    sectionCount_ = header.e_shnum;
    sectionEntrySize_ = header.e_shentsize;
    const bool tableFits = sectionEntrySize_ >= sizeof(Elf64_Shdr) && sectionTable_ <= size_ &&
                           static_cast<std::uint64_t>(sectionCount_) * sectionEntrySize_ <= size_ - sectionTable_;
    if (!elf || !tableFits) {
        Close();
        return false;
    }
    if (header.e_shstrndx < sectionCount_) {
        const auto names = Load<Elf64_Shdr>(SectionHeader(header.e_shstrndx));
        if (names.sh_offset <= size_ && names.sh_size <= size_ - names.sh_offset) {
            sectionNames_ = data_ + names.sh_offset;
            sectionNamesSize_ = names.sh_size;
        }
    }
    return true;
}

void ElfImage::Close()
{
    if (data_ && mapped_)
        munmap(const_cast<char*>(data_), static_cast<size_t>(size_));
    mapped_ = false;
    data_ = nullptr;
    size_ = 0;
    sectionCount_ = 0;
    sectionNames_ = nullptr;
    sectionNamesSize_ = 0;
}

const char* ElfImage::SectionHeader(unsigned index) const
{
    return data_ + sectionTable_ + static_cast<std::uint64_t>(index) * sectionEntrySize_;
}

const char* ElfImage::Section(const char* name, std::uint64_t& size) const
{
    size = 0;
    for (unsigned i = 0; i < sectionCount_; ++i) {
        const auto section = Load<Elf64_Shdr>(SectionHeader(i));
        const char* sectionName = TextAt(sectionNames_, sectionNamesSize_, section.sh_name);
        if (!sectionName || std::strcmp(sectionName, name) != 0)
            continue;
        if (section.sh_type == SHT_NOBITS || section.sh_offset > size_ || section.sh_size > size_ - section.sh_offset)
            return nullptr;
        size = section.sh_size;
        return data_ + section.sh_offset;
    }
    return nullptr;
}

bool ElfImage::HasSymbolTable() const
{
    for (unsigned i = 0; i < sectionCount_; ++i)
        if (Load<Elf64_Shdr>(SectionHeader(i)).sh_type == SHT_SYMTAB)
            return true;
    return false;
}

const char* ElfImage::FindInTable(const char* symbols, const char* strings, std::uint64_t address,
                                  std::uint64_t& start) const
{
    const auto table = Load<Elf64_Shdr>(symbols);
    const auto names = Load<Elf64_Shdr>(strings);
    if (table.sh_offset > size_ || table.sh_size > size_ - table.sh_offset || names.sh_offset > size_ ||
        names.sh_size > size_ - names.sh_offset)
        return nullptr;
    const std::uint64_t entry = table.sh_entsize ? table.sh_entsize : sizeof(Elf64_Sym);
    if (entry < sizeof(Elf64_Sym))
        return nullptr;
    const char* best = nullptr;
    std::uint64_t bestStart = 0;
    for (std::uint64_t off = 0; off + entry <= table.sh_size; off += entry) {
        const auto sym = Load<Elf64_Sym>(data_ + table.sh_offset + off);
        const unsigned type = ELF64_ST_TYPE(sym.st_info);
        if ((type != STT_FUNC && type != STT_GNU_IFUNC) || sym.st_shndx == SHN_UNDEF || sym.st_value > address)
            continue;
        const std::uint64_t length = sym.st_size ? sym.st_size : 1;
        if (address - sym.st_value >= length || (best && sym.st_value < bestStart))
            continue;
        const char* name = TextAt(data_ + names.sh_offset, names.sh_size, sym.st_name);
        if (name && *name) {
            best = name;
            bestStart = sym.st_value;
        }
    }
    start = bestStart;
    return best;
}

const char* ElfImage::FindFunction(std::uint64_t address, std::uint64_t& start) const
{
    start = 0;
    for (unsigned wanted : {static_cast<unsigned>(SHT_SYMTAB), static_cast<unsigned>(SHT_DYNSYM)}) {
        for (unsigned i = 0; i < sectionCount_; ++i) {
            const auto section = Load<Elf64_Shdr>(SectionHeader(i));
            if (section.sh_type != wanted || section.sh_link >= sectionCount_)
                continue;
            if (const char* name = FindInTable(SectionHeader(i), SectionHeader(section.sh_link), address, start))
                return name;
        }
    }
    return nullptr;
}

}  // namespace core
