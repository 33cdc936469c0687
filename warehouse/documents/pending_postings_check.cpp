/*
 * Settles, at program start, the notes left behind by postings that were interrupted.
 * FindUnpostedDocuments compares each note with the database: it drops those with nothing left to
 * do, writes missing office records at once, and returns the documents that need a decision or a
 * waybill. CheckUnpostedDocuments then goes through that list, asks through the hooks, and posts,
 * deletes or leaves each document. Both rely on the table in Kinds, which maps a note's kind to
 * its database row and actions. A note is removed after its work has succeeded, so work that
 * throws leaves it for the next start.
 */
#include "warehouse/documents/pending_postings_check.h"

#include <unistd.h>

#include <map>
#include <memory>

#include "data/events/shop_event_log.h"
#include "data/shop/shop_storage.h"
#include "platform/os/folders.h"
#include "data/tradedocs/storage/pending_postings.h"
#include "data/tradedocs/storage/revaluation_para_doc.h"
#include "platform/rtl/format_datetime.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/documents/para_movings.h"
#include "warehouse/documents/para_ops.h"
#include "warehouse/documents/para_others.h"

namespace warehouse {

namespace {

// What the check does with one kind.
struct TPendingKind {
    std::string title;
    // Must point at data that outlives the document it was obtained from, since the table keeps it
    // for the life of the program.
    const data::TParaDocKind* row = nullptr;
    bool reports = true;  // its editor adds the report quantities after posting
    // The shift start is needed only to tell the report update whether the document belongs to the
    // current shift.
    std::function<void(std::int32_t code, rtl::TDateTime shiftStart)> post;
    std::function<void(std::int32_t code)> remove;
    // The office records of a posted document that has none.
    std::function<void(std::int32_t code)> writeRecords;
};

// Builds the table entry for one document class. The actions create a fresh document on each call
// and load it by code, so nothing carries over from one note to the next.
template <class Doc>
void AddKind(std::map<std::string, TPendingKind>& kinds, const char* title, bool reports)
{
    TPendingKind k;
    k.title = title;
    // Serves only to reach the class's kind row; it is never loaded or saved.
    const Doc probe;
    k.row = &probe.Kind();
    k.reports = reports;
    // The flag is captured by value because k is moved into the map and gone when the action runs.
    k.post = [reports](std::int32_t code, rtl::TDateTime shiftStart) {
        Doc d;
        // The code has to be set before loading, as it says which document to read.
        d.code = code;
        d.LoadFromDB();
        d.Activate(false);
        // Runs after Activate, so a posting that throws adds nothing to the reports. With a shift
        // begun at 08:00, a document created at 09:30 passes true and one created at 07:50 passes
        // false.
        if (reports) data::UpdateWaresForReports(d.GetDetails(), d.createdAt.Value() >= shiftStart.Value(), false);
    };
    k.remove = [](std::int32_t code) {
        Doc d;
        d.code = code;
        d.LoadFromDB();
        d.DeleteFromDB();
    };
    k.writeRecords = [](std::int32_t code) {
        Doc d;
        d.code = code;
        d.LoadFromDB();
        d.WriteMissingPostingRecords();
    };
    // The key is the class name from the kind row, and notes are matched by it. The literal names
    // used elsewhere here, such as TMoveParaDoc, must equal it exactly.
    kinds.emplace(k.row->className, std::move(k));
}

// The table is built on the first call and never changes afterwards, so pointers and iterators
// into it stay valid.
const std::map<std::string, TPendingKind>& Kinds()
{
    static const std::map<std::string, TPendingKind> kinds = [] {
        std::map<std::string, TPendingKind> k;
        AddKind<TWriteOffParaDoc>(k, "Списание товаров", true);
        AddKind<TReceptionParaDoc>(k, "Оприходование товаров", true);
        AddKind<TInventoryParaDoc>(k, "Инвентаризация", true);
        AddKind<TExtIncomeParaDoc>(k, "Приход от поставщика", true);
        AddKind<TIntIncomeParaDoc>(k, "Приход от другого объекта", true);
        // A receipt from another object goes with the revaluation made for
        // it, as at its creation: posted now, its price changes follow.
        k["TIntIncomeParaDoc"].post = [post = k["TIntIncomeParaDoc"].post](std::int32_t code,
                                                                            rtl::TDateTime shiftStart) {
            // This is the action AddKind made, copied before the entry was replaced, so the call
            // does not recurse. The receipt goes first and its revaluations follow.
            post(code, shiftStart);
            // Loaded again because the copied action keeps its document to itself, and docID is
            // needed to find the revaluations.
            TIntIncomeParaDoc receipt;
            receipt.code = code;
            receipt.LoadFromDB();
            // Revaluations already posted are left out, so none is posted twice. Their own notes,
            // if they have any, are dropped later by the StillUnposted test.
            const db::TDeskRows revals = data::ParaStorage().OpenRecordSet(
                "select code from wareOps where opType = 2 and isComplete = 0 and sourceDocID = ? order by code",
                {receipt.docID});
            for (const auto& row : revals.Rows) {
                data::TRevaluationParaDoc reval;
                reval.code = data::IntOf(row[0]);
                reval.LoadFromDB();
                reval.Activate(false);
            }
        };
        AddKind<TMoveParaDoc>(k, "Перемещение на другой объект", true);
        AddKind<TProviderReturnParaDoc>(k, "Возврат поставщику", true);
        AddKind<TCashlessExpenditureParaDoc>(k, "Безналичный расход", true);
        AddKind<data::TRevaluationParaDoc>(k, "Переоценка", false);
        return k;
    }();
    return kinds;
}

// Asks the database again, because posting an earlier document in the same run may have posted
// this one too. A document that no longer exists counts as not unposted, so nobody is asked about
// it.
bool StillUnposted(const TUnpostedDocument& doc)
{
    const auto kind = Kinds().find(doc.kind);
    if (kind == Kinds().end()) return false;
    const data::TParaDocKind& row = *kind->second.row;
    // The values must follow the order of the question marks: the code first, then those of the
    // kind filter. The filter matters because several kinds share a table such as wareOps.
    std::vector<rtl::Variant> values{doc.code};
    for (auto& v : data::KindFilterValues(row)) values.push_back(v);
    const db::TDeskRows rows = data::ParaStorage().OpenRecordSet(
        std::string("select isComplete from ") + row.headerTable + " where code = ?" + data::KindFilterSql(row), values);
    return !rows.Rows.empty() && !data::BoolOf(rows.Rows[0][0]);
}

std::string Moment(rtl::TDateTime t) { return rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", t); }

}  // namespace

std::vector<TUnpostedDocument> FindUnpostedDocuments(data::TPendingPostingsFolder& notes,
                                                     const std::function<void(const std::string&)>& log)
{
    std::vector<TUnpostedDocument> found;
    for (const data::TPendingNote& note : notes.List()) {
        // Waybill notes carry a kind of their own that is not a document class, so they are
        // handled before the lookup in Kinds.
        if (note.kind == kTransferWaybillNote) {
            // A transfer posted before its waybill was written: owed now.
            // Unposted, its posting's own note brings the waybill with it.
            const data::TParaDocKind& moving = *Kinds().at("TMoveParaDoc").row;
            std::vector<rtl::Variant> values{note.docID};
            for (auto& v : data::KindFilterValues(moving)) values.push_back(v);
            const db::TDeskRows rows = data::ParaStorage().OpenRecordSet(
                std::string("select code, docNo, dateTime, isComplete from ") + moving.headerTable + " where docID = ?" +
                    data::KindFilterSql(moving) + " order by code",
                values);
            if (rows.Rows.empty() || !data::BoolOf(rows.Rows[0][3])) {
                ::unlink(note.file.c_str());
                continue;
            }
            TUnpostedDocument doc;
            doc.kind = "TMoveParaDoc";
            doc.title = "Перемещение на другой объект";
            doc.docID = note.docID;
            doc.code = data::IntOf(rows.Rows[0][0]);
            doc.docNo = data::TextOf(rows.Rows[0][1]);
            doc.createdAt = data::MomentOf(rows.Rows[0][2]);
            doc.note = note.file;
            // Sends the document to the waybill branch of CheckUnpostedDocuments, where it is
            // neither asked about nor posted again.
            doc.postedAlready = true;
            found.push_back(std::move(doc));
            continue;
        }
        const auto kind = Kinds().find(note.kind);
        if (kind == Kinds().end()) {
            ::unlink(note.file.c_str());
            continue;
        }
        const data::TParaDocKind& row = *kind->second.row;
        std::vector<rtl::Variant> values{note.docID};
        for (auto& v : data::KindFilterValues(row)) values.push_back(v);
        // The note knows the document by docID, while the actions work by code, so the code is
        // fetched here. Should several rows match, the lowest code is used.
        const db::TDeskRows rows = data::ParaStorage().OpenRecordSet(
            std::string("select code, docNo, dateTime, isComplete from ") + row.headerTable + " where docID = ?" +
                data::KindFilterSql(row) + " order by code",
            values);
        if (rows.Rows.empty()) {
            // Gone: nothing is left to do.
            ::unlink(note.file.c_str());
            continue;
        }
        if (data::BoolOf(rows.Rows[0][3])) {
            // Posted, but the note outlived it: the process died before the
            // office had the document's records, or after they went and
            // before the note went with them (then the note holds them and
            // the event file, or what its readers took, has them).
            const std::string label = "«" + kind->second.title + "» № " + data::TextOf(rows.Rows[0][1]) + " (код " +
                                      std::to_string(data::IntOf(rows.Rows[0][0])) + ")";
            // Caught note by note, so one failure does not keep the remaining notes from being
            // examined.
            try {
                const std::string sealed = data::TPendingPostingsFolder::SealedRecords(note);
                data::TShopEventLog* events = data::EventLog();
                // The note goes without rewriting only if it holds sealed records and the event
                // log confirms having them. With an empty seal or no log the records are written
                // again.
                if (!sealed.empty() && events != nullptr && events->HoldsRecords(sealed)) {
                    ::unlink(note.file.c_str());
                    if (log) log("Записи для офиса проведённого документа " + label + " уже были записаны");
                    continue;
                }
                // Written again, the note seals and goes with them.
                notes.Adopt(note);
                kind->second.writeRecords(data::IntOf(rows.Rows[0][0]));
                ::unlink(note.file.c_str());
                if (log) log("Записи для офиса проведённого документа " + label + " записаны при запуске");
            } catch (const std::exception& e) {
                // The note stays: the next start tries again.
                if (log) log("Записи для офиса проведённого документа " + label + " не записаны: " + e.what());
            }
            // A posted document is never put to the user, whether or not its records could be
            // written.
            continue;
        }
        TUnpostedDocument doc;
        // The class name is kept, not the title, because posting and deleting look up their
        // actions by it.
        doc.kind = note.kind;
        doc.title = kind->second.title;
        doc.docID = note.docID;
        doc.code = data::IntOf(rows.Rows[0][0]);
        doc.docNo = data::TextOf(rows.Rows[0][1]);
        doc.createdAt = data::MomentOf(rows.Rows[0][2]);
        doc.note = note.file;
        found.push_back(std::move(doc));
    }
    return found;
}

void PostUnpostedDocument(const TUnpostedDocument& doc, rtl::TDateTime shiftStart)
{
    const auto kind = Kinds().find(doc.kind);
    if (kind == Kinds().end()) return;
    // If posting throws, the line after it is not reached and the note survives, so the document
    // is offered again at the next start.
    kind->second.post(doc.code, shiftStart);
    ::unlink(doc.note.c_str());
}

void DeleteUnpostedDocument(const TUnpostedDocument& doc)
{
    const auto kind = Kinds().find(doc.kind);
    if (kind == Kinds().end()) return;
    // As with posting, the note goes only after the document has been deleted.
    kind->second.remove(doc.code);
    ::unlink(doc.note.c_str());
}

std::string UnpostedQuestion(const TUnpostedDocument& doc)
{
    // The answers quoted at the end stand for Post, Delete and Later. The ask hook receives only
    // this text, so the choices it offers should bear the same words.
    return "Документ «" + doc.title + "» № " + doc.docNo + " от " + Moment(doc.createdAt) +
           " был сохранён, но не проведён: работа программы прервалась между сохранением и проведением "
           "документа.\r\nОстатки и цены по нему не изменены, в журнале документов он не виден.\r\n\r\n"
           "«Провести» — провести документ сейчас;\r\n«Удалить» — удалить непроведённый документ;\r\n"
           "«Позже» — спросить при следующем запуске.";
}

// Returns how many documents were found, including those left for later and those lacking only a
// waybill, not how many were posted. A failed search reports the error and gives 0.
std::size_t CheckUnpostedDocuments(data::TPendingPostingsFolder& notes, const TUnpostedCheckHooks& hooks)
{
    std::vector<TUnpostedDocument> found;
    try {
        found = FindUnpostedDocuments(notes, hooks.log);
    } catch (const std::exception& e) {
        if (hooks.error) hooks.error(std::string("Не удалось проверить непроведённые документы: ") + e.what());
        return 0;
    }
    // The waybill notes of the transfers posted now go with their posting.
    const auto dropWaybillNote = [&found](const TUnpostedDocument& posted) {
        // Matches by docID, which the two notes of one transfer share. The list is captured by
        // reference and does not change while the loop runs.
        for (const TUnpostedDocument& other : found)
            if (other.postedAlready && other.docID == posted.docID) ::unlink(other.note.c_str());
    };
    for (const TUnpostedDocument& doc : found) {
        if (doc.postedAlready) {
            if (!os::FileExists(doc.note)) continue;  // written with its posting just now
            const std::string label = "«" + doc.title + "» № " + doc.docNo + " (код " + std::to_string(doc.code) + ")";
            const std::string lost = "Документ " + label +
                                     " был проведён, но накладная для получателя не была записана: работа программы "
                                     "прервалась.";
            if (hooks.log) hooks.log(lost);
            try {
                // The same hook that finishes a fresh posting is called here without posting, so
                // the stock is not moved a second time. If it throws, the waybill note stays.
                if (hooks.posted) hooks.posted(doc);
                ::unlink(doc.note.c_str());
                if (hooks.log) hooks.log("Накладная документа " + label + " записана");
            } catch (const std::exception& e) {
                const std::string text = lost + "\r\nЗаписать её не удалось:\r\n" + e.what();
                if (hooks.log) hooks.log(text);
                if (hooks.error) hooks.error(text);
            }
            continue;
        }
        // Posted meanwhile with another one (a receipt's revaluation with
        // its receipt): nothing to ask.
        if (!StillUnposted(doc)) {
            ::unlink(doc.note.c_str());
            continue;
        }
        const std::string label = "«" + doc.title + "» № " + doc.docNo + " (код " + std::to_string(doc.code) + ")";
        if (hooks.log) hooks.log("Найден сохранённый, но не проведённый документ " + label);
        // Without an ask hook the answer is Later, so no document is posted or deleted unasked.
        const TUnpostedAnswer answer = hooks.ask ? hooks.ask(UnpostedQuestion(doc)) : TUnpostedAnswer::Later;
        try {
            if (answer == TUnpostedAnswer::Post) {
                // Without a shift hook the start is moment 0, and any document with a later
                // creation time counts as belonging to the current shift.
                PostUnpostedDocument(doc, hooks.shiftStart ? hooks.shiftStart() : rtl::TDateTime(0.0));
                if (hooks.log) hooks.log("Документ " + label + " проведён");
                if (hooks.posted) {
                    // The document is already posted at this point, so a failure here must not
                    // reach the outer handler, which would report that posting failed. The waybill
                    // note is dropped only after the hook succeeds, so an unwritten waybill
                    // remains owed.
                    try {
                        hooks.posted(doc);
                        dropWaybillNote(doc);
                    } catch (const std::exception& e) {
                        const std::string text = "Документ " + label + " проведён, но не завершён:\r\n" + e.what();
                        if (hooks.log) hooks.log(text);
                        if (hooks.error) hooks.error(text);
                    }
                }
            } else if (answer == TUnpostedAnswer::Delete) {
                DeleteUnpostedDocument(doc);
                if (hooks.log) hooks.log("Непроведённый документ " + label + " удалён");
            } else if (hooks.log) {
                hooks.log("Документ " + label + " оставлен до следующего запуска");
            }
        } catch (const std::exception& e) {
            // The error is reported and the loop goes on to the next document, so one that cannot
            // be posted does not block the others.
            const std::string text = (answer == TUnpostedAnswer::Post ? "Не удалось провести документ "
                                                                      : "Не удалось удалить документ ") +
                                     label + ":\r\n" + e.what();
            if (hooks.log) hooks.log(text);
            if (hooks.error) hooks.error(text);
        }
    }
    return found.size();
}

}  // namespace warehouse
