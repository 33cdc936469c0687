// The loader's readers bound to the trade documents library.
#include "data/tradedocs/trade_doc.h"
#include "data/tradedocs/trade_doc_xml.h"
#include "data/tradedocs/transfer_doc.h"
#include "warehouse/documents/templates_loader.h"

namespace warehouse {

// The lambdas capture nothing, so the returned set depends on no other object and may be kept for
// the whole run.
TLoaderReaders DocumentReaders()
{
    TLoaderReaders readers;
    // The answer -1 covers two cases: the library made no document from the template, or its kind
    // is not one of the four below. The caller cannot tell them apart.
    readers.templateKind = [](const core::TXMLDocument& document) -> std::int32_t {
        const std::unique_ptr<data::TTradeDoc> doc = data::LoadFromTemplate(document);
        if (!doc)
            return -1;
        switch (doc->kind) {
        case data::kDocRevaluation: return kNoticeRevaluation;
        case data::kDocIntIncome: return kNoticeIntComingTemplate;
        case data::kDocInventory: return kNoticeInventory;
        case data::kDocExtIncome: return kNoticeExtIncome;
        default: return -1;
        }
    };
    // The whole document is parsed, but only its id and the sender's and receiver's codes are
    // passed on.
    readers.readTransfer = [](const core::TXMLDocument& document, const std::string& fileName) {
        const data::TIntComingDoc doc = data::IntComingDocFromXML(document, fileName);
        return TAddressedFile{doc.id, doc.senderCode, doc.receiverCode};
    };
    readers.readRequest = [](const core::TXMLDocument& document, const std::string& fileName) {
        const data::TRequestReadableDoc doc = data::RequestDocFromXML(document, fileName);
        return TAddressedFile{doc.id, doc.senderCode, doc.receiverCode};
    };
    // Unlike the two readers above, this one also passes on docType, the type of the document
    // being withdrawn.
    readers.readWithdrawal = [](const core::TXMLDocument& document, const std::string& fileName) {
        const data::TDelDocReadable doc = data::DelDocFromXML(document, fileName);
        return TWithdrawalFile{doc.id, doc.senderCode, doc.receiverCode, doc.docType};
    };
    return readers;
}

}  // namespace warehouse
