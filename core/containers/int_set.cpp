// Sorted integer set: search, growth policy, text forms and binary form.
#include "core/containers/int_set.h"

#include <algorithm>

#include "core/base/base_helpers.h"
#include "core/base/varint.h"
#include "core/base/stream_checks.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

// Keeps distinct signed integers in ascending order, so membership is a binary search and listings
// come out sorted. Text and number parsing go through Add, which upholds order and uniqueness;
// binary reading bypasses it and restores both itself before replacing the contents. The iterator
// is a position that starts before the first value, so Next must return true before Cur is read.
constexpr size_t kInitialCapacity = 4;

}  // namespace

bool TISetIterator::AtEnd() const { return set_->Count() == 0 || pos_ >= set_->Count(); }

bool TISetIterator::Next() {
    // The position stops at Count, so calls after the end keep returning false: with two values it
    // goes -1, 0, 1, 2 and stays at 2.
    if (pos_ < set_->Count()) ++pos_;
    return pos_ < set_->Count();
}

std::int32_t TISetIterator::Cur() const { return set_->ValueAtIndex(pos_); }

TISet::TISet() { items_.reserve(kInitialCapacity); }

// Halves the range lo .. hi until it is empty. In 3, 7, 9, 20 a search for 9 probes index 1 (7),
// moves lo to 2 and finds 9 there. An empty set starts with hi = -1 and skips the loop.
std::int32_t TISet::IndexOf(std::int32_t value) const {
    std::int32_t lo = 0;
    std::int32_t hi = Count() - 1;
    const std::int32_t* items = items_.data();
    while (lo <= hi) {
        const std::int32_t mid = (lo + hi) / 2;
        const std::int32_t probe = items[mid];
        if (probe == value) return mid;
        if (value < probe) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return -1;
}

bool TISet::Add(std::int32_t value) {
    const auto it = std::lower_bound(items_.begin(), items_.end(), value);
    if (it != items_.end() && *it == value) return false;
    const auto index = it - items_.begin();
    // Full at 4 grows to 10, then to 22. The + 2 also gives room when the capacity is 0.
    if (items_.size() == items_.capacity()) items_.reserve(2 * items_.size() + 2);
    items_.insert(items_.begin() + index, value);
    return true;
}

bool TISet::Remove(std::int32_t value) {
    const std::int32_t index = IndexOf(value);
    if (index < 0) return false;
    RemoveIndex(index);
    return true;
}

void TISet::RemoveIndex(std::int32_t index) { items_.erase(items_.begin() + index); }

std::string TISet::JoinValues(std::string_view separator) const {
    std::string out;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i) out += separator;
        out += std::to_string(items_[i]);
    }
    return out;
}

void TISet::AddStr(std::string_view text) {
    const std::string trimmed = rtl::text::Trim(text);
    if (trimmed.empty()) return;
    Add(rtl::StrToInt(trimmed));
}

void TISet::SetCommaText(std::string_view text) {
    // Clearing comes first, so a piece that fails to convert leaves the old values gone and the
    // earlier pieces added.
    Clear();
    TokensDo(text, U',', [this](std::string_view piece) { AddStr(piece); });
}

bool TISet::ParseNumbers(std::string_view text, bool keep) {
    if (!keep) Clear();
    bool repeated = false;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        // With keep false, "12-7,12" adds 12 and 7, then meets 12 again and returns true.
        if (!Add(rtl::StrToInt(text.substr(start, i - start)))) repeated = true;
    }
    return repeated;
}

void TISet::SerializeBinary(rtl::TStream& stream) const {
    WriteUvarint(stream, items_.size());
    for (const std::int32_t v : items_) WriteSvarint(stream, v);
}

void TISet::DeserializeBinary(rtl::TStream& stream) {
    const std::uint64_t count = ReadUvarint(stream);
    // Every value takes at least one byte, so a count beyond what is left is
    // damage; it must not become a huge allocation.
    if (count > 0x7FFFFFFFu) {
        throw rtl::EReadError("Stream read error: set value count of " + std::to_string(count) +
                              " is out of range");
    }
    CheckCountFits(stream, static_cast<std::int64_t>(count), 1, "set value count");
    std::vector<std::int32_t> values;
    // When the bytes left are unknown (negative), the count could not be checked against them, so
    // at most 4096 values are reserved up front and the array grows as values really arrive.
    values.reserve(BytesLeft(stream) >= 0 ? static_cast<size_t>(count)
                                          : std::min<size_t>(static_cast<size_t>(count), 4096));
    for (std::uint64_t i = 0; i < count; ++i) {
        values.push_back(static_cast<std::int32_t>(ReadSvarint(stream)));
    }
    // Our writer stores values ascending; a damaged record that does not
    // would break every later search, so it is put in order instead.
    if (!std::is_sorted(values.begin(), values.end()) ||
        std::adjacent_find(values.begin(), values.end()) != values.end()) {
        std::sort(values.begin(), values.end());
        // unique drops only equal neighbours, so the sort must come first: 7, 3, 3 becomes 3, 3, 7
        // and then 3, 7.
        values.erase(std::unique(values.begin(), values.end()), values.end());
    }
    // Replaced only after every read succeeded; an exception midway leaves the old contents.
    items_ = std::move(values);
}

}  // namespace core
