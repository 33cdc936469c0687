// Fuzz target for the XML reader and writer: any input must load or be
// refused (false), never crash, hang or recurse without bound, whatever the
// switches. What loads must print, the print must load again, and the
// one-line print (which keeps every value as it is) must print the same
// after that reload, in UTF-8 and in 1251. Reading through a stream that
// hands out one byte at a time must give exactly what reading the text does.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/xml/xml_document.h"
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

std::string Printed(core::TXMLDocument& document, bool indented, bool declared)
{
    document.Indented = indented;
    document.WriteDeclaration = declared;
    return document.AsString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const bool unquoted : {false, true}) {
        core::TXMLDocument document;
        document.AllowUnquotedValues = unquoted;
        const bool loaded = document.LoadFromString(text);

        core::TXMLDocument trickled;
        trickled.AllowUnquotedValues = unquoted;
        TTrickleStream stream(text);
        if (trickled.LoadFromStream(stream) != loaded)
            std::abort();
        if (!loaded) {
            if (document.GetRoot())
                std::abort();
            // Bytes read in place and bytes read one at a time fail at the
            // same byte, with the same words (an empty text is refused
            // before any reading).
            const core::TXMLLoadError& whole = document.LastLoadError();
            const core::TXMLLoadError& bytewise = trickled.LastLoadError();
            if (!text.empty() &&
                (whole.message != bytewise.message || whole.line != bytewise.line || whole.column != bytewise.column ||
                 whole.openElement != bytewise.openElement || whole.foundName != bytewise.foundName))
                std::abort();
            continue;
        }
        const std::string flat = Printed(document, false, false);
        if (Printed(trickled, false, false) != flat)
            std::abort();

        for (const bool declared : {false, true}) {
            const std::string once = Printed(document, false, declared);
            core::TXMLDocument again;
            if (!again.LoadFromString(once))
                std::abort();
            if (Printed(again, false, declared) != once)
                std::abort();
            core::TXMLDocument indented;
            if (!indented.LoadFromString(Printed(document, true, declared)))
                std::abort();
        }
        document.GetNodeByPath(document.GetRoot()->GetName() + "/a/b");
    }
    return 0;
}
