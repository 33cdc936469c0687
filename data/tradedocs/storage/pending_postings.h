// The notes of postings pending on this computer, one empty file per
// document in a folder of the program copy's own: the file name holds the
// moment of the note, the kind's storage class and the document id
// ("<20-digit moment>-<kind>-<id>.pending"), so the notes list in the order
// they were made. A note is made whole (empty) before the document's store,
// takes the posting's office records (sealed: written to a copy renamed
// over it, so it holds none of them or all) just before they go to the
// event file, and is removed once they are written; a kill in between
// leaves it, empty when the records had not gone out yet.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "data/tradedocs/storage/para_docs.h"

namespace data {

struct TPendingNote {
    std::string kind;   // the storage class name
    std::string docID;
    std::string file;   // the note's path
};

class TPendingPostingsFolder final : public IPendingPostings {
public:
    explicit TPendingPostingsFolder(std::string folder);
    // Raises rtl::Exception with the reason when the note cannot be made.
    void Note(const std::string& kind, const std::string& docID) override;
    // Removes a note this object made; every posting calls it, so it costs
    // nothing for a document it never noted (a re-posting of thousands).
    // The notes a start finds are removed by their file (TPendingNote).
    void Forget(const std::string& kind, const std::string& docID) override;
    // Into the note this object made (or adopted); nothing for another.
    void Seal(const std::string& kind, const std::string& docID, const std::string& records) override;
    // A note a start found becomes this object's, so that writing its
    // records again seals and forgets that very note.
    void Adopt(const TPendingNote& note);
    // The notes, oldest first; names of another form are passed over (the
    // copy a kill left half sealed is removed).
    std::vector<TPendingNote> List() const;
    // The records sealed into a note, empty when none were.
    static std::string SealedRecords(const TPendingNote& note);
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::mutex lock_;
    std::map<std::pair<std::string, std::string>, std::string> made_;  // (kind, id) -> its file
};

}  // namespace data
