/*
 * Builds one text in a caller-owned record by copying pieces to its end. The append functions all
 * end in Append, which calls Reserve before it copies, and Reserve alone moves the text to a
 * larger block. The buffer carries no terminator, so length alone marks the end of the text.
 * ToString and Reset leave the record empty and ready for reuse.
 */
#include "data/sqlite/str_builder.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/rtl/exceptions.h"

namespace data {

TStrBuilderRec::~TStrBuilderRec() { TStrBuilder::Reset(*this); }

namespace TStrBuilder {

TStrBuilderRec& Init(TStrBuilderRec& r)
{
    // Frees a heap block from earlier use, so the record must already be constructed.
    Reset(r);
    return r;
}

void Reserve(TStrBuilderRec& r, std::int64_t n)
{
    std::int64_t required = static_cast<std::int64_t>(r.length) + n;
    // The strict test keeps at least two bytes spare: 1010 bytes still fit inline, while 1011 move
    // to a 2024-byte block.
    if (required + 1 < r.capacity) return;
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    if (required + 1 > kMax) throw rtl::Exception("text too long for the string builder");
    std::int64_t size;
    if (r.buffer == r.inlineBuf)
        size = std::max<std::int64_t>(required + 1, 2024);
    else
        size = std::min<std::int64_t>(std::max<std::int64_t>(required + 1, 2 * static_cast<std::int64_t>(r.capacity)), kMax);
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (!block) throw std::bad_alloc();
    // The old block is released only after this copy, so a failed allocation leaves the record
    // unchanged.
    if (r.length) std::memcpy(block, r.buffer, static_cast<size_t>(r.length));
    if (r.buffer != r.inlineBuf) std::free(r.buffer);
    r.buffer = block;
    r.capacity = static_cast<std::int32_t>(size);
}

TStrBuilderRec& Append(TStrBuilderRec& r, std::string_view text)
{
    if (text.empty()) return r;
    // Growth may free the old block, so text must not point into this builder's own buffer.
    Reserve(r, static_cast<std::int64_t>(text.size()));
    std::memcpy(r.buffer + r.length, text.data(), text.size());
    r.length += static_cast<std::int32_t>(text.size());
    return r;
}

TStrBuilderRec& Append2(TStrBuilderRec& r, std::string_view a, std::string_view b) { return Append(Append(r, a), b); }

TStrBuilderRec& Append3(TStrBuilderRec& r, std::string_view a, std::string_view b, std::string_view c)
{
    return Append(Append(Append(r, a), b), c);
}

TStrBuilderRec& AppendLF(TStrBuilderRec& r) { return Append(r, "\n"); }

TStrBuilderRec& AppendRepeat(TStrBuilderRec& r, std::string_view text, std::int32_t count)
{
    if (count <= 0 || text.empty()) return r;
    // The 64-bit total meets the size limit before the first piece is written.
    Reserve(r, static_cast<std::int64_t>(count) * static_cast<std::int64_t>(text.size()));
    for (std::int32_t i = 0; i < count; ++i) Append(r, text);
    return r;
}

TStrBuilderRec& AppendRepeatSep(TStrBuilderRec& r, std::string_view text, std::string_view sep, std::int32_t count)
{
    if (count < 2 || sep.empty()) return AppendRepeat(r, text, count);
    // Three "?" with ", " need 3 + 4 = 7 bytes and give "?, ?, ?".
    Reserve(r, static_cast<std::int64_t>(count) * static_cast<std::int64_t>(text.size()) +
                   static_cast<std::int64_t>(count - 1) * static_cast<std::int64_t>(sep.size()));
    for (std::int32_t i = 0; i < count; ++i) {
        if (i) Append(r, sep);
        Append(r, text);
    }
    return r;
}

TStrBuilderRec& AppendJoined(TStrBuilderRec& r, std::span<const std::string> texts, std::string_view sep)
{
    for (size_t i = 0; i < texts.size(); ++i) {
        // Empty texts keep their separators: "a", "", "b" with "," gives "a,,b".
        if (i) Append(r, sep);
        Append(r, texts[i]);
    }
    return r;
}

std::string ToString(TStrBuilderRec& r)
{
    std::string s(r.buffer, static_cast<size_t>(r.length));
    Reset(r);
    return s;
}

void Reset(TStrBuilderRec& r)
{
    // A buffer other than the inline one is owned heap memory; pointing back inline makes a
    // repeated Reset harmless.
    if (r.buffer != r.inlineBuf) std::free(r.buffer);
    r.buffer = r.inlineBuf;
    r.capacity = TStrBuilderRec::kInlineSize;
    r.length = 0;
}

}  // namespace TStrBuilder
}  // namespace data
