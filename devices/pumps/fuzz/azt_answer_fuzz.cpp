// Arbitrary line bytes as AZT answers for both versions and as 2.0's
// extended fields: the reader ends
// in an answer or a refusal without taking more than the bytes, a text
// answer is made of checked pairs, and the exchange over the bytes ends in
// an answer or a driver error, never a crash or a hang; each driver error is
// counted, a refused CAN of 2.0 (code 5) aside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/pumps/drivers/azt/azt_exchange.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::azt;
    TAztAnswerReader reader;
    std::size_t used = 0;
    TAztAnswerReader::Step step = TAztAnswerReader::Step::More;
    while (used < size && step == TAztAnswerReader::Step::More) step = reader.Feed(data[used++]);
    if (step == TAztAnswerReader::Step::Done && reader.kind == TAztAnswerReader::Kind::Text) {
        if (reader.text.size() * 2 + 4 > used) std::abort();
        for (char c : reader.text) {
            if (static_cast<std::uint8_t>(c) & 0x80) std::abort();
        }
    }
    if (step == TAztAnswerReader::Step::Failed && reader.error.empty()) std::abort();
    // The extended fields of 2.0 answers.
    std::vector<TAztField> fields;
    if (AztParseFields(std::string(reinterpret_cast<const char*>(data), size), fields)) {
        if (fields.size() > size * kAztMaxEmptyRun) std::abort();
        for (const TAztField& f : fields) {
            if (f.value > 999999999999999999 || f.value < -999999999999999999) std::abort();
        }
        std::vector<TAztField> again;
        if (!AztParseFields(AztFieldsText(fields), again) && !fields.empty() && fields.front().tag == kAztNumberTag) {
            // A run of numbers alone always reads back.
            bool numbersOnly = true;
            for (const TAztField& f : fields) numbersOnly = numbersOnly && f.tag == kAztNumberTag;
            if (numbersOnly) std::abort();
        }
    }
    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    for (const TAztVersion* version : {&kAzt10, &kAzt20}) {
        BytesPort port(data, size);
        TAztLink link(*version);
        for (int i = 0; i < 4; ++i) {
            TAztAsk ask;
            ask.command = "1S38"[i];
            ask.expectAck = i > 0;
            ask.allowCan = i == 2;
            ask.allowNak = i == 3;
            try {
                const std::string answer = link.Exchange(port, false, 1 + i, ask);
                if (answer.size() > static_cast<std::size_t>(kMaxAnswerBytes / 2)) std::abort();
            } catch (const core::EDriverError& e) {
                // Every failure is counted, but a refused CAN of 2.0 (code
                // 5): the CAN itself cleared the count, and it stays clear.
                if (version == &kAzt20 && e.ErrorCode() == 5) {
                    if (link.errorCount != 0) std::abort();
                } else if (link.errorCount < 1) {
                    std::abort();
                }
            }
        }
    }
    pumps::SetLineTiming(previous);
    return 0;
}
