/*
 * Turns the XML of a revaluation document into a checked TRevaluationDoc and opens the trade
 * database. Loading reads the whole file and hands its bytes to the parser, which lets the
 * tradedocs reader do the import and adds its own checks of kind, number length and id. The number
 * and price helpers also delegate to tradedocs code, so its rules are not repeated here. Content
 * the parser refuses is reported as ERevaluationDocError, while a file that can't be opened or a
 * network database path raises rtl::Exception.
 */
#include "data/modules/trade_revaluations.h"

#include <fstream>
#include <sstream>

#include "core/xml/xml_document.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/fb_settings.h"
#include "data/firebird/ib_database.h"
#include "data/modules/workstation_dbm.h"
#include "data/tradedocs/trade_doc_xml.h"
#include "platform/rtl/text.h"

namespace data {

namespace {

// ---- the document file ----

[[noreturn]] void Bad(const std::string& what)
{
    throw ERevaluationDocError("Документ переоценки не прочитан: " + what);
}

}  // namespace

TRevaluationDoc ParseRevaluationDoc(std::string_view text)
{
    core::TXMLDocument xml;
    if (!xml.LoadFromString(text) || !xml.GetRoot())
        Bad("файл не является XML-документом");
    // The warehouse's own reader of the file; only the kind is checked
    // first, since that reader takes any signature.
    const core::TXMLNode* signature = xml.GetNodeByPath("tradeDoc/hat/signature");
    // Only a signature that is present and different is refused here. A missing one passes on to
    // the import, so the reader's own error, if it raises one, is reported first.
    if (xml.GetRoot()->GetName() == "tradeDoc" && signature && signature->GetValue() != kSigRevaluation)
        Bad("это не переоценка");
    TRevaluationTradeDoc file;
    try {
        file.ImportFromXML(xml);
    } catch (const EDocError& e) {
        Bad(e.what());
    }
    if (!signature)
        Bad("это не переоценка");
    TRevaluationDoc doc;
    doc.code = file.code;
    doc.createdAt = file.createdAt;
    doc.docNo = file.docNo;
    if (doc.docNo.size() > 32)
        Bad("номер документа длиннее 32 знаков");
    // One to sixteen hex digits in either case are accepted and kept as written: "1A2f" passes,
    // "1A2G" does not.
    doc.docId = file.docID;
    // The id is the document's key in wareOps (16 characters).
    if (doc.docId.empty() || doc.docId.size() > 16 ||
        doc.docId.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
        Bad("неправильный идентификатор документа \"" + doc.docId + "\"");
    doc.commencement = file.dateOfCommencement;
    doc.expiry = file.expiryDate;
    doc.setAtOnce = file.setAtOnce;
    const TRevaluationDetails& lines = file.GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const TRevaluationDetail& d = lines.Get(i);
        TRevaluationLine line;
        line.wareCode = d.wareCode;
        line.quantity = d.quantity;
        line.oldPrice = d.oldPrice;
        line.newPrice = d.newPrice;
        line.charge = d.charge;
        doc.lines.push_back(line);
    }
    return doc;
}

TRevaluationDoc LoadRevaluationDoc(const std::string& path)
{
    // Binary mode keeps the bytes as stored, with no line-end translation before the XML parser
    // sees them.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw rtl::Exception("Не удалось открыть файл " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return ParseRevaluationDoc(text.str());
}

std::int64_t RevaluationDocNumber(std::string_view docId)
{
    try {
        return DocIDtoInt64(docId);
    } catch (const EDocError&) {
        // An id that can't be converted gives 0 instead of an exception, so callers must not take
        // 0 for a usable number.
        return 0;
    }
}

rtl::Currency RevaluationNewPrice(const TRevaluationLine& line, rtl::Currency basePrice)
{
    // Only the new price and the charge are copied, as the base price comes from the caller;
    // GetNewPrice decides how they combine.
    TRevaluationDetail detail;
    detail.newPrice = line.newPrice;
    detail.charge = line.charge;
    return detail.GetNewPrice(basePrice);
}

std::unique_ptr<TibcDatabase> OpenTradeDatabase(const std::string& path)
{
    // Trimmed first, so that the network check and the connection both work on the same cleaned
    // path.
    const std::string file = rtl::text::Trim(path);
    if (IsNetworkDatabasePath(file))
        throw rtl::Exception("Сетевые пути к БД не поддерживаются. Укажите локальный для сервера БД путь к файлу. "
                             "Неправильный путь: " + file);
    auto db = std::make_unique<TibcDatabase>();
    db->ConnectParams().SetPath(SharedDatabasePath(file));
    db->ConnectParams().SetCharacterSet("WIN1251");
    // Path, character set and login are all set before Open; if any step throws, the unique_ptr
    // frees the database object.
    ApplyFirebirdLogin(*db, ReadInstallationFirebirdSettings());
    db->Open();
    return db;
}

}  // namespace data
