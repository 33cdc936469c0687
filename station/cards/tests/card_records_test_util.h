// Helpers of the card record tests: hex, a temporary folder and a file
// opener that fails the way a held file or a full disk does.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "station/cards/card_files.h"

namespace station::testing {

inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::string Unhex(std::string_view hex)
{
    std::string out;
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

inline std::string TestFolder(std::string_view name)
{
    const char* root = std::getenv("NR_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(root ? root : "/tmp/nr_test") / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}

// A stream that takes writes until its budget of bytes is spent, as a disk
// that fills up.
class TFillingStream final : public rtl::TStream {
public:
    explicit TFillingStream(std::int64_t budget) : budget_(budget) {}
    std::int64_t Read(void* buffer, std::int64_t count) override { return data_.Read(buffer, count); }
    std::int64_t Write(const void* buffer, std::int64_t count) override
    {
        const std::int64_t n = std::min(count, budget_);
        budget_ -= n;
        return data_.Write(buffer, n);
    }
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override { return data_.Seek(offset, origin); }
    std::int64_t Size() override { return data_.Size(); }
    void SetSize(std::int64_t size) override { data_.SetSize(size); }
    rtl::TMemoryStream& Data() { return data_; }

private:
    std::int64_t budget_;
    rtl::TMemoryStream data_;
};

// Hands out one filling stream that outlives the opens, so tests see what
// was left on the "disk".
class TFillingOpener final : public ICardFileOpener {
public:
    explicit TFillingOpener(std::int64_t budget, std::string initial = {}) : disk_(budget)
    {
        disk_.Data().Write(initial.data(), static_cast<std::int64_t>(initial.size()));
    }
    std::unique_ptr<rtl::TStream> OpenForUpdate(const std::string&, std::int32_t, std::string&) override
    {
        struct View final : rtl::TStream {
            explicit View(TFillingStream& s) : s_(s) {}
            std::int64_t Read(void* b, std::int64_t c) override { return s_.Read(b, c); }
            std::int64_t Write(const void* b, std::int64_t c) override { return s_.Write(b, c); }
            std::int64_t Seek(std::int64_t o, rtl::SeekOrigin w) override { return s_.Seek(o, w); }
            std::int64_t Size() override { return s_.Size(); }
            void SetSize(std::int64_t n) override { s_.SetSize(n); }
            TFillingStream& s_;
        };
        return std::make_unique<View>(disk_);
    }
    const std::string& Bytes() { return disk_.Data().Data(); }

private:
    TFillingStream disk_;
};

}  // namespace station::testing
