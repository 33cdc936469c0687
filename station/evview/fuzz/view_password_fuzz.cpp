// Fuzz target: the event viewer's password file (ep.xz0) as any bytes, and
// a typed password (the input's first byte gives its length, the bytes
// after it are the password, the rest the file). What the check promises:
// a file lets the typed text through only when its first line is the
// password's salted digest ("salt:digest") or its older unsalted digest; a
// file whose first line a change wrote lets that password through,
// whatever follows it, and no other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/checksums/md5.h"
#include "platform/rtl/text.h"
#include "station/evview/event_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t n = std::min<std::size_t>(data[0], size - 1);
    const std::string typed(reinterpret_cast<const char*>(data + 1), n);
    const std::string_view file(reinterpret_cast<const char*>(data + 1 + n), size - 1 - n);
    using station::ev::TViewPassword;
    using station::ev::ViewPasswordFileAccepts;
    if (ViewPasswordFileAccepts(file, typed)) {
        const std::string line = rtl::text::Trim(std::string(file.substr(0, file.find('\n'))));
        const std::size_t colon = line.find(':');
        const bool sound = colon == std::string::npos
                               ? rtl::text::SameText(line, core::MD5HEX(typed))
                               : rtl::text::SameText(line, TViewPassword::LineFor(line.substr(0, colon), typed));
        if (!sound)
            std::abort();
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string salt;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::uint8_t b = i < size ? data[i] : 0;
        salt += kHex[b >> 4];
        salt += kHex[b & 15];
    }
    const std::string written = TViewPassword::LineFor(salt, typed) + "\r\n";
    if (!ViewPasswordFileAccepts(written + std::string(file), typed) ||
        ViewPasswordFileAccepts(written, typed + "x"))
        std::abort();
    return 0;
}
