// The demo register's totals file.
#include "devices/station/fiscal/demo_ecr_totals.h"

#include <cerrno>
#include <vector>

#include "core/base/system/base_paths.h"
#include "core/drivers/parameters_string.h"
#include "platform/os/file_share.h"
#include "platform/os/paths.h"
#include "platform/rtl/text.h"
#include "platform/os/file_stream.h"
#include "platform/os/last_error.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace devices {

namespace {

void PutBlock(const TDemoEcrBlock& block, std::uint8_t* out)
{
    for (int cell = 1; cell <= kDemoEcrCells; ++cell) {
        const auto v = static_cast<std::uint64_t>(block[cell]);
        for (int b = 0; b < 8; ++b)
            *out++ = static_cast<std::uint8_t>(v >> (8 * b));
    }
}

void GetBlock(const std::uint8_t* in, TDemoEcrBlock& block)
{
    for (int cell = 1; cell <= kDemoEcrCells; ++cell) {
        std::uint64_t v = 0;
        for (int b = 0; b < 8; ++b)
            v |= static_cast<std::uint64_t>(*in++) << (8 * b);
        block[cell] = static_cast<std::int64_t>(v);
    }
}

[[noreturn]] void Damaged(std::string_view fileName, std::string_view reason)
{
    throw rtl::EReadError(
        rtl::Format("Файл итогов демо-ККМ \"%s\" поврежден: %s. Итоги смены не прочитаны", {fileName, reason}));
}

std::string OpenErrorText(int code)
{
    if (os::IsSharingViolation(code))
        return "файл занят другой программой или другим драйвером ККМ";
    return os::FileErrorText(code);
}

}  // namespace

std::string DemoEcrTotalsFileName(std::int32_t wsid, std::string_view ecrId)
{
    return EcrTotalsFileName("demoecr", wsid, ecrId);
}

std::string EcrTotalsPath(std::string_view parameters, std::string_view prefix, std::string_view registerName)
{
    const core::TParametersString params{std::string(parameters)};
    // StrToInt raises EConvertError for a value that is not an integer.
    const std::int32_t wsid = rtl::StrToInt(rtl::text::Trim(params.GetParam("wsid", "0")));
    // An empty folder means the program's folder, like an absent one.
    std::string dir = rtl::text::Trim(params.GetParam("dir", ""));
    if (dir.empty())
        dir = core::GetApplicationDirectory();
    const std::string ecrId = rtl::text::Trim(params.GetParam("ecrid", ""));
    // The id becomes part of a file name: it must not lead elsewhere.
    if (ecrId.find_first_of("/\\") != std::string::npos || ecrId == "." || ecrId == "..")
        throw rtl::EConvertError(
            rtl::Format("Неправильный номер ККМ \"%s\" в параметрах %s", {ecrId, std::string(registerName)}));
    return os::NativePath(os::JoinPath(dir, EcrTotalsFileName(prefix, wsid, ecrId)));
}

std::string EcrTotalsFileName(std::string_view prefix, std::int32_t wsid, std::string_view ecrId)
{
    std::string name(prefix);
    if (wsid != 0)
        name += "-" + std::to_string(wsid);
    if (!ecrId.empty()) {
        name += "_";
        name += ecrId;
    }
    return name + ".fm2";
}

std::array<std::uint8_t, kDemoEcrFileBytes> EncodeDemoEcrTotals(const TDemoEcrTotals& totals)
{
    std::array<std::uint8_t, kDemoEcrFileBytes> bytes{};
    PutBlock(totals.Cash, bytes.data());
    PutBlock(totals.NonCash, bytes.data() + kDemoEcrBlockBytes);
    return bytes;
}

TDemoEcrTotals DecodeDemoEcrTotals(std::span<const std::uint8_t> bytes, std::string_view fileName)
{
    TDemoEcrTotals totals;
    if (bytes.empty())
        return totals;
    if (bytes.size() != kDemoEcrFileBytes)
        Damaged(fileName, rtl::Format("размер %d байт вместо %d", {static_cast<long long>(bytes.size()),
                                                                      static_cast<long long>(kDemoEcrFileBytes)}));
    GetBlock(bytes.data(), totals.Cash);
    GetBlock(bytes.data() + kDemoEcrBlockBytes, totals.NonCash);
    const std::int64_t counter = totals.Cash[kDemoEcrCellCounter];
    if (counter < 0 || counter > 0xFFFFFFFFll)
        Damaged(fileName, "неверный счетчик документов");
    for (int cell = kDemoEcrCellDeposits; cell <= kDemoEcrCellCounter; ++cell)
        if (totals.NonCash[cell] != 0)
            Damaged(fileName, "заполнены неиспользуемые ячейки безналичных итогов");
    return totals;
}

TDemoEcrTotalsFile::TDemoEcrTotalsFile(std::string path) : path_(std::move(path))
{
    constexpr std::uint32_t mode = os::fmOpenReadWrite | os::fmShareExclusive;
    int fd = os::OpenFileShared(path_, mode);
    // Missing: create it; a racing creator makes the second try an open.
    for (int attempt = 0; fd < 0 && os::GetLastError() == ENOENT && attempt < 2; ++attempt) {
        fd = os::CreateNewFileShared(path_, os::fmShareExclusive);
        if (fd < 0 && os::GetLastError() == EEXIST)
            fd = os::OpenFileShared(path_, mode);
    }
    if (fd < 0) {
        const int code = os::GetLastError();
        throw rtl::EFOpenError(
            rtl::Format("Не удалось открыть файл итогов демо-ККМ \"%s\": %s", {path_, OpenErrorText(code)}));
    }
    file_ = std::make_unique<os::TFileStream>(fd, path_, mode);
}

TDemoEcrTotalsFile::~TDemoEcrTotalsFile() = default;

TDemoEcrTotals TDemoEcrTotalsFile::Load()
{
    const std::int64_t size = file_->Size();
    if (size < 0 || size > static_cast<std::int64_t>(kDemoEcrFileBytes))
        Damaged(path_, rtl::Format("размер %d байт вместо %d", {static_cast<long long>(size),
                                                                   static_cast<long long>(kDemoEcrFileBytes)}));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file_->Seek(0, rtl::SeekOrigin::Begin);
    if (!bytes.empty())
        file_->ReadBuffer(bytes.data(), size);
    return DecodeDemoEcrTotals(bytes, path_);
}

void TDemoEcrTotalsFile::Save(const TDemoEcrTotals& totals)
{
    const auto bytes = EncodeDemoEcrTotals(totals);
    if (file_->Seek(0, rtl::SeekOrigin::Begin) != 0)
        throw rtl::EWriteError(rtl::Format("Не удалось записать итоги демо-ККМ в \"%s\"", {path_}));
    file_->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    file_->Flush();
}

}  // namespace devices
