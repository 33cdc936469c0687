// Helpers of the card record tests: hex, a temporary folder and a file
// opener that fails the way a held file or a full disk does.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "devices/terminals/shared/tests/terminals_test_util.h"
#include "platform/rtl/exceptions.h"
#include "station/cards/card_files.h"

namespace station::testing {

using terminals::testing::Hex;

// Hex with blanks between fields, as the record layouts are written.
inline std::string Unhex(std::string_view spaced)
{
    std::string digits;
    for (char c : spaced)
        if (c != ' ') digits += c;
    return terminals::testing::Unhex(digits);
}

inline std::string TestFolder(std::string_view name)
{
    const char* root = std::getenv("NR_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(root ? root : "/tmp/nr_test") / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}

// One row of a damaged-file table: the bytes and a piece of the error.
struct DamagedCase {
    const char* name;
    std::string bytes;
    const char* says;
};

// `good` with `bytes` written over it at `at`.
inline std::string Patched(std::string good, std::size_t at, const std::string& bytes)
{
    good.replace(at, bytes.size(), bytes);
    return good;
}

// Each row's bytes must fail to load with a read error naming the file and
// saying what the row says.
template <class Load>
void ExpectDamaged(const std::vector<DamagedCase>& cases, const char* fileName, Load load)
{
    for (const auto& c : cases) {
        rtl::TMemoryStream stream(c.bytes);
        try {
            load(stream);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const rtl::EReadError& e) {
            EXPECT_NE(std::string(e.what()).find(fileName), std::string::npos) << c.name;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
        }
    }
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
