// The notes of postings pending on this computer, one empty file per
// document in a folder of the program copy's own: the file name holds the
// moment of the note, the kind's storage class and the document id
// ("<20-digit moment>-<kind>-<id>.pending"), so the notes list in the order
// they were made. A note is made whole before the document's store and
// removed once its posting and the posting's office records are written; a
// kill in between leaves it.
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
    // The notes, oldest first; names of another form are passed over.
    std::vector<TPendingNote> List() const;
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::mutex lock_;
    std::map<std::pair<std::string, std::string>, std::string> made_;  // (kind, id) -> its file
};

}  // namespace data
