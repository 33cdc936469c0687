// Assembles a text from many pieces with no heap allocation for results up
// to about a kilobyte: the builder record lives on the caller's stack with
// an inline buffer, replaced by a heap block only when the text outgrows it.
// The SQLite connection builds its insert, update and script texts with it.
//
// Growth: nothing while length + n + 1 stays below the capacity; leaving the
// inline buffer takes max(required + 1, 2024) bytes, a heap block then grows
// to max(required + 1, 2 * capacity).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace data {

struct TStrBuilderRec {
    static constexpr std::int32_t kInlineSize = 1012;

    TStrBuilderRec() = default;
    TStrBuilderRec(const TStrBuilderRec&) = delete;
    TStrBuilderRec& operator=(const TStrBuilderRec&) = delete;
    ~TStrBuilderRec();

    std::int32_t length = 0;
    std::int32_t capacity = kInlineSize;
    char inlineBuf[kInlineSize];
    char* buffer = inlineBuf;
};

namespace TStrBuilder {
TStrBuilderRec& Init(TStrBuilderRec& r);
TStrBuilderRec& Append(TStrBuilderRec& r, std::string_view text);
TStrBuilderRec& Append2(TStrBuilderRec& r, std::string_view a, std::string_view b);
TStrBuilderRec& Append3(TStrBuilderRec& r, std::string_view a, std::string_view b, std::string_view c);
TStrBuilderRec& AppendLF(TStrBuilderRec& r);
TStrBuilderRec& AppendRepeat(TStrBuilderRec& r, std::string_view text, std::int32_t count);
TStrBuilderRec& AppendRepeatSep(TStrBuilderRec& r, std::string_view text, std::string_view sep, std::int32_t count);
TStrBuilderRec& AppendJoined(TStrBuilderRec& r, std::span<const std::string> texts, std::string_view sep);
void Reserve(TStrBuilderRec& r, std::int64_t n);
// The text so far; the record is reset afterwards.
std::string ToString(TStrBuilderRec& r);
void Reset(TStrBuilderRec& r);
}  // namespace TStrBuilder

}  // namespace data
