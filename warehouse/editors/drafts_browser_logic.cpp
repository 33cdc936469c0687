/*
 * Turns a folder of XML files into rows for the drafts browser and decides what opening or
 * deleting a row does. LoadDrafts recognises a file by its root element and gives the row a
 * numeric docType, which DraftOpenAction later maps to an editor. DraftPath rebuilds the path for
 * DeleteDraft, and must get the same folder and givenFolder as the loading did, since they decide
 * whether a row holds a bare name or a full path.
 */
#include "warehouse/editors/drafts_browser_logic.h"

#include <algorithm>
#include <memory>

#include "core/xml/xml_document.h"
#include "data/tradedocs/trade_doc.h"
#include "data/tradedocs/trade_doc_xml.h"
#include "data/tradedocs/transfer_doc.h"
#include "platform/os/folders.h"
#include "platform/rtl/format_datetime.h"

namespace warehouse::editors {

namespace {

// The creation time of a transfer or request file as date-time text.
std::string ReadableMoment(rtl::TDateTime moment) { return rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", moment); }

// Looks at the file's kind and size alone, before any parsing: folders, empty files and files over
// the transfer limit are turned away. Whether the content is XML shows only when it is loaded.
bool LooksLikeXml(const std::string& path)
{
    os::FileInfo info;
    if (!os::GetFileInfo(path, info) || info.isDir || info.size <= 0) return false;
    return info.size <= data::kMaxTransferFileSize;
}

}  // namespace

TDraftsList LoadDrafts(const std::string& folder, bool givenFolder, const TDraftsProgress* progress)
{
    TDraftsList list;
    // This return comes before any progress call, so done is not called for an empty folder name.
    if (folder.empty()) return list;
    const std::vector<os::FileInfo> entries = os::ListFolder(folder, "*.*");
    const int maximum = static_cast<int>(entries.size()) - 1;
    int position = 0;
    try {
        for (const os::FileInfo& e : entries) {
            // Called before the filters, so skipped entries count too: three entries report 0, 1
            // and 2 of a maximum of 2.
            if (progress && progress->step) progress->step(position++, maximum);
            if (e.isDir) continue;
            // A hidden name is a writer's copy not yet renamed into place (or
            // left by one killed before): no document of the folder.
            if (e.name.empty() || e.name[0] == '.') continue;
            const std::string path = folder + e.name;
            if (!LooksLikeXml(path)) continue;
            core::TXMLDocument xml;
            if (!xml.LoadFromFile(path) || !xml.GetRoot()) continue;
            const std::string root = xml.GetRoot()->GetName();
            TDraftRow row;
            row.fileName = givenFolder ? path : e.name;
            if (root == "tradeDoc") {
                // Besides leaving out documents that are no templates, this guarantees that the
                // createdAt node read below exists. Such files are passed over without a message,
                // unlike a template that fails to build.
                if (!xml.GetNodeByPath("tradeDoc/hat/createdAt") || !xml.GetNodeByPath("tradeDoc/hat/template"))
                    continue;
                const std::unique_ptr<data::TTradeDoc> doc = data::LoadFromTemplate(xml, path);
                if (!doc) {
                    list.skipped.push_back("Файл " + path + " пропущен: документ из шаблона не загружен");
                    continue;
                }
                row.draftType = doc->GetTypeName();
                row.docType = doc->kind;
                row.createdAt = xml.GetNodeByPath("tradeDoc/hat/createdAt")->GetValue();
            } else if (root == "exportDoc") {
                const data::TIntComingDoc doc = data::IntComingDocFromXML(xml, path);
                row.draftType = "Внутренний приход";
                // Set by hand, as is the 10 below, and must match the cases in DraftOpenAction.
                row.docType = 6;
                row.createdAt = ReadableMoment(doc.createdAt);
            } else if (root == "requestDoc") {
                // Reads the file again from its path; the parsed XML served only to find the
                // root's name.
                const data::TRequestReadableDoc doc = data::ReadRequestDoc(path);
                row.draftType = "Заявка";
                row.docType = 10;
                row.createdAt = ReadableMoment(doc.createdAt);
            } else {
                continue;
            }
            list.rows.push_back(std::move(row));
        }
    } catch (const std::exception& e) {
        // One file that throws ends the whole loading. The rows read so far stay in the list, but
        // actionsEnabled remains false.
        list.error = std::string("Ошибка: ") + e.what();
        if (progress && progress->done) progress->done(list.error);
        return list;
    }
    std::stable_sort(list.rows.begin(), list.rows.end(),
                     [](const TDraftRow& a, const TDraftRow& b) { return a.createdAt > b.createdAt; });
    list.actionsEnabled = !list.rows.empty();
    if (progress && progress->done) progress->done("Обработка завершена");
    return list;
}

std::string DraftPath(const std::string& folder, bool givenFolder, const TDraftRow& row)
{
    return givenFolder ? row.fileName : folder + row.fileName;
}

TDraftAction DraftOpenAction(int docType, bool externalIncomingsDisabled)
{
    switch (docType) {
    case 2: return TDraftAction::WriteOff;
    case 3: return TDraftAction::Revaluation;
    // With external incomes disabled the row is still listed, but opening it does nothing, as for
    // an unknown kind.
    case 4: return externalIncomingsDisabled ? TDraftAction::None : TDraftAction::ExternalIncome;
    case 6: return TDraftAction::InternalIncome;
    case 10: return TDraftAction::Movement;
    default: return TDraftAction::None;
    }
}

std::string DeleteDraftQuestion(const TDraftRow& row)
{
    return "Удалить выбранный шаблон:\r\n" + row.draftType + " от " + row.createdAt + ",\r\nфайл " + row.fileName +
           " ?";
}

bool DeleteDraft(const std::string& path, std::string& error,
                 const std::function<void(const std::string& tag, const std::string& line)>& log)
{
    // The log may be an empty function, hence the tests; error is written only on failure.
    if (os::DeleteFile(path)) {
        if (log) log("APP", "draft deleted: " + path);
        return true;
    }
    if (log) log("APP", "failed to delete draft: " + path);
    error = "Не удалось удалить файл " + path;
    return false;
}

}  // namespace warehouse::editors
