// The walk of the receipt-from-another-object editor over the transfer
// files addressed to this trade object: every exchange folder, removable
// ones included (the operator brings a stick or a disc and asks), one
// folder after another, each folder's files in the order they were made.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "warehouse/documents/search_paths.h"

namespace warehouse {

class TDocScanner {
public:
    // The folders to walk, asked for at the first Next.
    using TFolderSource = std::function<TSearchPathArr()>;

    TDocScanner(TFolderSource folders, std::int32_t ownObject);
    // The exchange folders of the trade database and the settings file,
    // every rank kept.
    static TDocScanner ForDatabase(data::TWarehouseDbm& dbm, std::int32_t ownObject);

    // Moves to the next file; false once there is none.
    bool Next();
    // The current file; rtl::Exception "Out of scan" before the first Next
    // and after the last.
    const std::string& FileName() const;

private:
    enum class TState { NotStarted, Scanning, Finished };

    TFolderSource source_;
    std::int32_t ownObject_;
    TSearchPathArr folders_;
    std::int32_t folderIndex_ = -1;
    std::vector<std::string> listing_;  // names of the current folder
    std::size_t entry_ = 0;
    bool listed_ = false;
    TState state_ = TState::NotStarted;
    std::string fileName_;
};

}  // namespace warehouse
