// The drafts browser ("Шаблоны документов"): the document drafts and
// templates of a folder listed by kind and creation time, the editor a
// row opens, and the deletion of a draft. The window in ui/ shows the rows
// and calls the editors; everything it decides is here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace warehouse::editors {

struct TDraftRow {
    std::string draftType;  // the kind's name
    std::string createdAt;  // as stored
    std::string fileName;   // bare, or the full path for a given folder
    int docType = -1;
};

struct TDraftsList {
    std::vector<TDraftRow> rows;
    bool actionsEnabled = false;  // "Открыть" and "Удалить"
    std::string error;            // the message of a failed loading
    // A template that holds no document it can build is skipped: one
    // message per such file, for the program's log.
    std::vector<std::string> skipped;
};

// Progress of a given folder's loading: (position, maximum), then the
// final text.
struct TDraftsProgress {
    std::function<void(int position, int maximum)> step;
    std::function<void(const std::string& text)> done;
};

// Lists the folder (with its separator); givenFolder: file names become
// full paths. Files that are no XML documents, or hold no template, are
// skipped; an error stops the loading with the rows read so far.
TDraftsList LoadDrafts(const std::string& folder, bool givenFolder, const TDraftsProgress* progress = nullptr);

// The full path of a row.
std::string DraftPath(const std::string& folder, bool givenFolder, const TDraftRow& row);

// What opening a row does outside selection mode.
enum class TDraftAction { None, WriteOff, Revaluation, ExternalIncome, InternalIncome, Movement };
TDraftAction DraftOpenAction(int docType, bool externalIncomingsDisabled);

// The question before deleting a row.
std::string DeleteDraftQuestion(const TDraftRow& row);
// Deletes the file; the log gets "draft deleted: " or "failed to delete
// draft: " with the path (tag "APP"); false with the error text.
bool DeleteDraft(const std::string& path, std::string& error,
                 const std::function<void(const std::string& tag, const std::string& line)>& log);

}  // namespace warehouse::editors
