// A read-only view of an ELF file mapped into memory: its named sections and
// its function symbols. The version records of our programs live in a
// section of their own, and the stack walker names the functions of a trace
// from the symbol tables, so both read files through this view.
//
// The crash handler uses it from a signal handler, so Open, Close and every
// lookup allocate nothing and call only async-signal-safe system calls
// (open, fstat, mmap, munmap, close). Nothing in the file is trusted: every
// offset and size is checked against the mapping before it is followed, and
// an odd file simply yields "no section" or "no symbol".
#pragma once

#include <cstdint>

namespace core {

class ElfImage {
public:
    ElfImage() = default;
    ~ElfImage() { Close(); }
    ElfImage(const ElfImage&) = delete;
    ElfImage& operator=(const ElfImage&) = delete;

    // Maps a 64-bit little-endian ELF file; false for anything else (the
    // image stays closed).
    bool Open(const char* path);
    // Views an image already in memory, which the caller keeps alive and
    // Close leaves alone; false as Open.
    bool OpenMemory(const char* data, std::uint64_t size);
    void Close();
    bool IsOpen() const { return data_ != nullptr; }

    // The bytes of the named section inside the mapping, or nullptr when
    // the section is missing, has no file bytes or runs past the file's end.
    const char* Section(const char* name, std::uint64_t& size) const;
    // The file keeps its full symbol table (.symtab), which names local
    // functions too: what we call "debug information".
    bool HasSymbolTable() const;
    // The function whose code holds the link-time address: its mangled name
    // (pointing into the mapping, zero-terminated) and its start, or
    // nullptr. The full symbol table is asked first, the dynamic one second.
    const char* FindFunction(std::uint64_t address, std::uint64_t& start) const;

private:
    const char* SectionHeader(unsigned index) const;
    const char* FindInTable(const char* symbols, const char* strings, std::uint64_t address,
                            std::uint64_t& start) const;

    // Reads the headers of the image at data_; false (and closed) when it
    // is no image we read.
    bool ReadHeaders();

    const char* data_ = nullptr;
    std::uint64_t size_ = 0;
    bool mapped_ = false;
    std::uint64_t sectionTable_ = 0;
    unsigned sectionCount_ = 0;
    unsigned sectionEntrySize_ = 0;
    const char* sectionNames_ = nullptr;
    std::uint64_t sectionNamesSize_ = 0;
};

}  // namespace core
