// The start-up's look at the documents this program copy stored and never
// posted: a kill between a document's store and its posting leaves it in
// the trade database unposted (invisible to the journal, holding its
// number) and its note in the copy's pending folder. Each such document is
// put to the user with the question whether to post it now, delete it, or
// ask again at the next start; notes of documents gone since are dropped
// without a word. A noted document found posted died before its office
// records (or, a transfer, its receiver's waybill) were written: they are
// written now.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace data {
class TPendingPostingsFolder;
}

namespace warehouse {

// The note a transfer keeps from its posting until its receiver's waybill
// is written (the kind of the note; its id the transfer's).
inline constexpr const char* kTransferWaybillNote = "TMoveWaybill";

struct TUnpostedDocument {
    std::string kind;   // the storage class name
    std::string title;  // "Списание товаров", ...
    std::string docID;
    std::int32_t code = -1;
    std::string docNo;
    rtl::TDateTime createdAt{0.0};
    std::string note;   // the note's file
    // Posted already: only what its editor does after posting is owed (a
    // transfer's waybill); nothing is asked.
    bool postedAlready = false;
};

// The noted documents still stored and unposted, oldest note first. The
// notes of documents no longer stored, or of a kind this program does not
// know, are removed. A noted document found posted died before its office
// records were written: they are written now (and said in log) and its
// note removed; when they cannot be, the note stays for the next start.
std::vector<TUnpostedDocument> FindUnpostedDocuments(data::TPendingPostingsFolder& notes,
                                                     const std::function<void(const std::string&)>& log = {});

// Posts the document as its editor would have (its report quantities in
// the current shift's columns when it is not older than shiftStart);
// raises on failure, and the document stays as it was.
void PostUnpostedDocument(const TUnpostedDocument& doc, rtl::TDateTime shiftStart);
// Deletes the stored, unposted document (its number becomes free again).
void DeleteUnpostedDocument(const TUnpostedDocument& doc);

// The question put to the user.
std::string UnpostedQuestion(const TUnpostedDocument& doc);
inline constexpr const char* kUnpostedCaption = "Непроведённый документ";
// The answers, in the order of the box's buttons "Провести", "Удалить",
// "Позже".
enum class TUnpostedAnswer { Post, Delete, Later };

struct TUnpostedCheckHooks {
    std::function<TUnpostedAnswer(const std::string& question)> ask;
    std::function<void(const std::string& text)> error;
    std::function<void(const std::string& line)> log;
    std::function<rtl::TDateTime()> shiftStart;
    // After a document was posted: what its editor does once it has posted
    // (a transfer writes its file for the receiver). A failure is told
    // through error; the document stays posted.
    std::function<void(const TUnpostedDocument& doc)> posted;
};
// Every document found, put to the user in turn; a posted transfer whose
// waybill was never written gets it now (hooks.posted), and the user is told
// through the log and, on failure, error. Returns how many were found.
std::size_t CheckUnpostedDocuments(data::TPendingPostingsFolder& notes, const TUnpostedCheckHooks& hooks);

}  // namespace warehouse
