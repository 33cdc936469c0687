// Fuzz target: a tradeDoc file (a draft, a template from another trade
// object) loaded as a template and, when it names a kind, written again.
// Damage must come out as the import's refusal (EImportDocError, or the
// document error of an unknown kind), never as a crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/xml/xml_document.h"
#include "data/tradedocs/trade_doc_xml.h"
#include "data/tradedocs/transfer_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    core::TXMLDocument xml;
    if (!xml.LoadFromString(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    try {
        std::unique_ptr<data::TTradeDoc> doc = data::LoadFromTemplate(xml, "fuzz.1");
        if (doc) {
            try {
                (void)doc->ExportTemplateToXML(1);
            } catch (const data::EDocError&) {
                // A receipt from another object has no template form.
            }
        }
    } catch (const data::EDocError&) {
    } catch (const data::EXMLReadError&) {
    }
    return 0;
}
