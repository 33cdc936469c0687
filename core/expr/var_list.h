// Named variants in insertion order: the variables, input variables and
// named constants of an expression. Names compare ignoring the case of Latin
// and Cyrillic letters. An empty value means "absent": putting one removes
// the name, so Get of an absent name and of a removed one both give empty.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/convert/open_array.h"
#include "platform/rtl/variant.h"

namespace core {

struct TNamedVar {
    std::string name;
    rtl::Variant value;
};

class TVarList {
public:
    // The name under which a run stores its value.
    static constexpr char kResultName[] = "<result>";

    // A copy of other's pairs, or empty when other is null.
    void Assign(const TVarList* other);
    void Clear() { vars_.clear(); }
    std::int32_t Count() const { return static_cast<std::int32_t>(vars_.size()); }
    const TNamedVar& At(std::int32_t index) const { return vars_.at(static_cast<std::size_t>(index)); }

    // Empty when absent.
    void Get(std::string_view name, rtl::Variant& value) const;
    rtl::Variant Get(std::string_view name) const;
    // An existing name: empty removes the pair (later pairs move up), any
    // other value replaces. A new name: empty does nothing, any other value
    // is appended.
    void Put(std::string_view name, const rtl::Variant& value);
    bool Includes(std::string_view name) const { return IndexOf(name) >= 0; }
    std::int32_t IndexOf(std::string_view name) const;

    void SetResult(const rtl::Variant& value) { Put(kResultName, value); }
    void GetResult(rtl::Variant& value) const { Get(kResultName, value); }

    // 0 when absent, empty or null; otherwise converted by the variant rules.
    std::int32_t GetInt(std::string_view name) const;
    double GetFloat(std::string_view name) const;

    // Alternating name, value. An odd count raises "expected even-count
    // array"; a name that is no text raises "expected a string"; a value of
    // a tag without a variant form raises "unsupported vrec type". Pairs
    // before a faulty one stay put.
    void PutPairs(std::span<const TVarRec> pairs);

private:
    std::vector<TNamedVar> vars_;
};

}  // namespace core
