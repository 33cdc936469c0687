// Fuzz target for the revaluation document file: any bytes give a document
// whose id can be stored as the key of wareOps (1 to 16 hexadecimal digits)
// and whose number fits its column, or the document error.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/modules/trade_revaluations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const data::TRevaluationDoc doc =
            data::ParseRevaluationDoc(std::string(reinterpret_cast<const char*>(data), size));
        if (doc.docId.empty() || doc.docId.size() > 16 ||
            doc.docId.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos || doc.docNo.size() > 32)
            std::abort();
        for (const data::TRevaluationLine& line : doc.lines)
            (void)data::RevaluationNewPrice(line, line.oldPrice);
        (void)data::RevaluationDocNumber(doc.docId);
    } catch (const data::ERevaluationDocError&) {
    }
    return 0;
}
