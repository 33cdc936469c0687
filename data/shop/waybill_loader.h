// Finding the internal transfer files ("накладные") another trade object
// left for this station on a removable drive: the station's folder on the
// drive, its files "<document code>.<station>" in the order they were made,
// each read and checked, and the ones loaded before offered for deletion
// instead of loading.
//
// Where the original took a drive letter, the folder is on the mount folder
// of the removable drive the operating-system layer finds (the letter of the
// station settings has no meaning on this system).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/tradedocs/transfer_doc.h"
#include "platform/os/folders.h"

namespace db {
class IDeskConnection;
}

namespace station {

struct TWaybillFile {
    std::string path;
    data::TIntComingDoc doc;
};

struct TWaybillScan {
    std::vector<TWaybillFile> offered;
    // Information shown for the files passed over ("Информация").
    std::vector<std::string> reports;
    bool someLoadedBefore = false;

    // With nothing offered and nothing reported: "Новые накладные не
    // найдены" or "Накладные не найдены"; else empty.
    std::string NothingFoundError() const;
};

struct TWaybillScanServices {
    // "Накладная № '...' уже была загружена.\r\nУдалить файл накладной?";
    // absent: keep the file.
    std::function<bool(const std::string& question)> confirmDelete;
};

// The station's folder on the drive: the drive's mount folder (empty: no
// drive) and the station number.
std::string WaybillFolder(const std::string& driveRoot, std::uint16_t station);

// Files in the order they were made (the name decides between equal times).
void SortByCreation(std::vector<os::FileInfo>& files);

// The waybills of the folder for this station.
TWaybillScan ScanWaybills(db::IDeskConnection& connection, const std::string& folder, std::uint16_t station,
                          const TWaybillScanServices& services);

// The sender's name for the choice of several waybills: the trade object's
// name, or "Объект <code>".
std::string WaybillSenderName(db::IDeskConnection& connection, std::int32_t senderCode);

}  // namespace station
