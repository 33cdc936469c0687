// Fuzz target for what the office sends as a message: the bytes as
// "Message.msg" (a sender and a text, or the message error) and as a
// template file; neither may read past its input or raise anything else.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/office/office_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto message = core::TRudMessage::CreateOutBox("/nonexistent/out");
    try {
        message->ParsingMessageFileText(bytes);
        // What was read is written back in the same form.
        const std::string again = message->MakeMessageFileText();
        auto copy = core::TRudMessage::CreateOutBox("/nonexistent/out");
        copy->ParsingMessageFileText(again);
        if (copy->Sender() != message->Sender() || copy->Text() != message->Text()) std::abort();
    } catch (const core::EMsgException&) {
    }
    core::TNRMessageTemplate tmpl;
    tmpl.ParseTemplateText(bytes);
    (void)tmpl.MakeTemplateText();
    return 0;
}
