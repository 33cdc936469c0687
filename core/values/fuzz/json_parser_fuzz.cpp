// Fuzz target for the JSON scanner, parser and object reader: any input
// must either parse or fail with rtl::Exception, never crash, hang or
// recurse without bound. What parses must write again, and that text must
// parse back to the very same text (the first writing may differ from the
// input: comments, blanks, escapes, leading zeros, repeated members all
// settle on the first rewrite). Reading through a stream that hands out one
// byte at a time must give exactly what reading the text gives.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/values/json_encoder.h"
#include "core/values/json_object_reader.h"
#include "core/values/json_scanner.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace {

class TTrickleStream : public rtl::TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        return TMemoryStream::Read(buffer, count < 1 ? count : 1);
    }
};

// An object with one property of each kind the reader converts to.
class TFuzzTarget : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::int8_t small = 0;
    std::int32_t count = 0;
    std::int64_t total = 0;
    bool flag = false;
    double rate = 0;
    rtl::Currency amount;
    std::string name;
    rtl::Variant extra;
    std::unique_ptr<TFuzzTarget> child;
    std::vector<std::unique_ptr<TFuzzTarget>> children;
    std::vector<std::int32_t> ints;
    std::vector<bool> flags;
    std::vector<std::string> names;
    std::vector<rtl::Variant> vars;
    std::vector<rtl::Currency> prices;
};

const rtl::ClassInfo& TFuzzTarget::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TFuzzTarget>("TJsonFuzzTarget", &rtl::TObject::StaticClassInfo())
            .Prop("a", &TFuzzTarget::small)
            .Prop("b", &TFuzzTarget::count)
            .Prop("c", &TFuzzTarget::total)
            .Prop("d", &TFuzzTarget::flag)
            .Prop("e", &TFuzzTarget::rate)
            .Prop("f", &TFuzzTarget::amount)
            .Prop("g", &TFuzzTarget::name)
            .Prop("h", &TFuzzTarget::extra)
            .Prop("i", &TFuzzTarget::child)
            .Prop("j", &TFuzzTarget::children)
            .Prop("k", &TFuzzTarget::ints)
            .Prop("l", &TFuzzTarget::flags)
            .Prop("m", &TFuzzTarget::names)
            .Prop("n", &TFuzzTarget::vars)
            .Prop("o", &TFuzzTarget::prices)
            .Build();
    return info;
}

// The value written compactly, or the error's message after a marker no
// JSON text starts with.
std::string Outcome(const std::function<rtl::Variant()>& decode)
{
    try {
        return core::JsonEncodeValue(decode());
    } catch (const rtl::Exception& e) {
        return std::string("!") + e.what();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string fromText = Outcome([&] { return core::JsonDecode(text); });
    // The byte-order mark is skipped for texts only.
    const bool withMark = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const std::string fromStream = withMark ? fromText : Outcome([&] {
        TTrickleStream stream(text);
        core::TJsonTokenScanner scanner(stream);
        rtl::Variant value;
        scanner.ReadValue(value);
        if (scanner.Token() != core::TJsonToken::End && scanner.NextToken()) {
            scanner.Fail("stuff after end of json entity");
        }
        return value;
    });
    if (fromText != fromStream) std::abort();

    if (fromText.empty() || fromText[0] != '!') {
        const std::string again = Outcome([&] { return core::JsonDecode(fromText); });
        if (again != fromText) std::abort();
    }

    try {
        std::vector<rtl::Variant> values;
        const std::vector<std::string_view> names = {"a", "b"};
        core::JsonGetFields(text, names, values);
    } catch (const rtl::Exception&) {
    }
    for (const bool ignoreUnknown : {false, true}) {
        try {
            TFuzzTarget target;
            core::JsonDecodeObject(text, target, ignoreUnknown);
            core::JsonEncodeObject(&target);
        } catch (const rtl::Exception&) {
        }
    }
    return 0;
}
