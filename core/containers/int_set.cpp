// Sorted integer set: search, growth policy, text forms and binary form.
#include "core/containers/int_set.h"

#include <algorithm>

#include "core/base/convert/base_helpers.h"
#include "core/base/convert/varint.h"
#include "core/base/system/stream_checks.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

constexpr size_t kInitialCapacity = 4;

}  // namespace

bool TISetIterator::AtEnd() const { return set_->Count() == 0 || pos_ >= set_->Count(); }

bool TISetIterator::Next() {
    if (pos_ < set_->Count()) ++pos_;
    return pos_ < set_->Count();
}

std::int32_t TISetIterator::Cur() const { return set_->ValueAtIndex(pos_); }

TISet::TISet() : capacity_(static_cast<std::int32_t>(kInitialCapacity)) {}

std::int32_t TISet::IndexOf(std::int32_t value) const {
    const auto at = items_.Find([value](std::int32_t item) { return ThreeWay(item, value); });
    return at.equal ? static_cast<std::int32_t>(items_.IndexOf(at)) : -1;
}

bool TISet::Add(std::int32_t value) {
    const auto at = items_.Find([value](std::int32_t item) { return ThreeWay(item, value); });
    if (at.equal) return false;
    if (Count() == capacity_) capacity_ = 2 * Count() + 2;
    items_.Insert(at, value);
    flatValid_ = false;
    return true;
}

bool TISet::Remove(std::int32_t value) {
    const auto at = items_.Find([value](std::int32_t item) { return ThreeWay(item, value); });
    if (!at.equal) return false;
    items_.Erase(at);
    flatValid_ = false;
    return true;
}

void TISet::RemoveIndex(std::int32_t index) {
    items_.Erase(items_.AtIndex(static_cast<size_t>(index)));
    flatValid_ = false;
}

const std::vector<std::int32_t>& TISet::Values() const {
    if (!flatValid_) {
        flat_.clear();
        flat_.reserve(items_.Size());
        items_.ForEach([this](std::int32_t v) { flat_.push_back(v); });
        flatValid_ = true;
    }
    return flat_;
}

std::string TISet::JoinValues(std::string_view separator) const {
    std::string out;
    bool first = true;
    items_.ForEach([&](std::int32_t v) {
        if (!first) out += separator;
        first = false;
        out += std::to_string(v);
    });
    return out;
}

void TISet::AddStr(std::string_view text) {
    const std::string trimmed = rtl::text::Trim(text);
    if (trimmed.empty()) return;
    Add(rtl::StrToInt(trimmed));
}

void TISet::SetCommaText(std::string_view text) {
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
        if (!Add(rtl::StrToInt(text.substr(start, i - start)))) repeated = true;
    }
    return repeated;
}

void TISet::SerializeBinary(rtl::TStream& stream) const {
    WriteUvarint(stream, items_.Size());
    items_.ForEach([&stream](std::int32_t v) { WriteSvarint(stream, v); });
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
        values.erase(std::unique(values.begin(), values.end()), values.end());
    }
    items_.Assign(values);
    capacity_ = static_cast<std::int32_t>(values.size());
    flatValid_ = false;
}

}  // namespace core
