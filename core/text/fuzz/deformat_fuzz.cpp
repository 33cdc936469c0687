// Fuzz target for formatted scanning: the first line of the input is the
// format, the rest the text. Every typed argument slot points at room for
// the whole text, as callers of unbounded directives must provide, so any
// write past it is the scanner's fault. A plain reference slot's variable
// type is fixed by the directive (a long string for "%ls"), which a fuzzed
// format cannot promise, so reference slots hold no address: the value is
// still read, only not stored. The scan must never raise, and its count and
// consumed length must stay within the arguments and the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/deformat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string_view format = input.substr(0, newline);
    const std::string_view text = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    const size_t room = (text.size() * 4 + 32) / sizeof(long double) + 1;
    std::vector<std::vector<long double>> buffers;
    buffers.reserve(12);  // the arguments point into these
    std::vector<std::string> strings(4);
    std::vector<core::TScanArg> args;
    for (int round = 0; round < 3; ++round) {
        auto& chars = buffers.emplace_back(room);
        auto& shortString = buffers.emplace_back(260 / sizeof(long double) + 1);
        auto& extended = buffers.emplace_back(2);
        auto& money = buffers.emplace_back(2);
        args.push_back(core::TScanArg::Ref(nullptr));
        args.push_back(core::TScanArg::Int(round * 7 - 1));
        args.push_back(core::TScanArg::Chars(reinterpret_cast<char*>(chars.data())));
        args.push_back(core::TScanArg::Short(reinterpret_cast<unsigned char*>(shortString.data())));
        args.push_back(core::TScanArg::Long(&strings[static_cast<size_t>(round)]));
        args.push_back(core::TScanArg::Extended(extended.data()));
        args.push_back(core::TScanArg::Money(reinterpret_cast<std::int64_t*>(money.data())));
        args.push_back(core::TScanArg::Ref(nullptr));
    }
    size_t consumed = 0;
    const int count = core::DeFormat(text, format, args, consumed);
    if (count < 0 || static_cast<size_t>(count) > args.size() || consumed > text.size())
        std::abort();
    return 0;
}
