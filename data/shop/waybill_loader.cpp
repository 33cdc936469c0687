#include "data/shop/waybill_loader.h"

#include <algorithm>

#include "core/office/rud_guid.h"
#include "platform/db/desk_connection.h"
#include "platform/os/folders.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

using rtl::Variant;

// Whether the file's name up to its first "." is a document code.
bool NameIsDocumentCode(const std::string& fileName, std::string& code)
{
    code = rtl::text::Upper(fileName.substr(0, fileName.find('.')));
    core::TRudGuid guid = 0;
    return code.size() == 16 && core::StringToRudGuid(code, guid);
}

}  // namespace

std::string TWaybillScan::NothingFoundError() const
{
    if (!offered.empty() || !reports.empty())
        return {};
    return someLoadedBefore ? "Новые накладные не найдены" : "Накладные не найдены";
}

void SortByCreation(std::vector<os::FileInfo>& files)
{
    std::stable_sort(files.begin(), files.end(), [](const os::FileInfo& a, const os::FileInfo& b) {
        return a.creationTime != b.creationTime ? a.creationTime < b.creationTime : a.name < b.name;
    });
}

std::string WaybillFolder(const std::string& driveRoot, std::uint16_t station)
{
    if (driveRoot.empty())
        return {};
    std::string folder = driveRoot;
    if (folder.back() != '/')
        folder += '/';
    return folder + std::to_string(station) + "/";
}

TWaybillScan ScanWaybills(db::IDeskConnection& connection, const std::string& folder, std::uint16_t station,
                          const TWaybillScanServices& services)
{
    TWaybillScan scan;
    if (folder.empty())
        return scan;
    std::vector<os::FileInfo> files = os::ListFolder(folder, "*." + std::to_string(station));
    files.erase(std::remove_if(files.begin(), files.end(), [](const os::FileInfo& f) { return f.isDir; }), files.end());
    SortByCreation(files);
    for (const os::FileInfo& f : files) {
        std::string code;
        if (!NameIsDocumentCode(f.name, code))
            continue;  // not ours to read
        const std::string path = folder + f.name;
        TWaybillFile file;
        file.path = path;
        try {
            file.doc = data::ReadIntComingDoc(path);
            if (rtl::text::Upper(file.doc.id) != code)
                throw data::EXMLReadError("Код документа не соответствует имени файла", 5);
            core::TRudGuid guid = 0;
            if (!core::StringToRudGuid(file.doc.id, guid) ||
                !core::IsValidRudGuid(static_cast<std::uint16_t>(file.doc.senderCode), guid))
                throw data::EXMLReadError("Неправильный код документа", 5);
        } catch (const data::EXMLReadError& e) {
            switch (e.Code()) {
            case 4:
                scan.reports.push_back("Неправильная версия файла накладной " + f.name + "\r\n(версия файла - " +
                                       e.FoundVersion() + ", ожидаемая версия - " + e.ExpectedVersion() + ")");
                break;
            case 2:
                scan.reports.push_back("Файл " + f.name + " повреждён");
                break;
            default:
                scan.reports.push_back(e.what());
                break;
            }
            continue;
        }
        if (!connection.Query("SELECT code FROM wareComings WHERE sourceDocID = ?", {Variant(file.doc.id)}).Rows.empty()) {
            scan.someLoadedBefore = true;
            if (services.confirmDelete &&
                services.confirmDelete("Накладная № '" + file.doc.number +
                                       "' уже была загружена.\r\nУдалить файл накладной?"))
                os::DeleteFile(path);
            continue;
        }
        scan.offered.push_back(std::move(file));
    }
    return scan;
}

std::string WaybillSenderName(db::IDeskConnection& connection, std::int32_t senderCode)
{
    const db::TDeskRows r = connection.Query("SELECT Name FROM TradeObjs WHERE Code = ?", {Variant(senderCode)});
    if (r.Rows.empty() || r.Rows[0][0].IsNull())
        return "Объект " + std::to_string(senderCode);
    return rtl::text::Trim(rtl::VarToStr(r.Rows[0][0]));
}

}  // namespace station
