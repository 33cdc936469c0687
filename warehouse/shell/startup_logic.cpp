#include "warehouse/shell/startup_logic.h"

#include "core/base/system/crash_trace.h"
#include "core/drivers/nirt_driver.h"
#include "core/xml/xml_document.h"
#include "platform/rtl/text.h"

namespace warehouse {

namespace {

// The workstation name as a file name: a character that could leave the
// folder or upset a name becomes "_"; empty when there is none.
std::string SafeCopyName(const std::string& wsName)
{
    const std::string name = rtl::text::Trim(wsName);
    std::string safe;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           c == '-' || c == '_';
        safe += plain ? c : '_';
    }
    return safe;
}

}  // namespace

std::string SkladarLogFileName(const std::string& wsName)
{
    const std::string safe = SafeCopyName(wsName);
    return safe.empty() ? std::string(kSkladarLogFileName) : "skladarFB-" + safe + ".log";
}

std::string SkladarPendingPostingsFolder(const std::string& dataDir, const std::string& wsName)
{
    std::string folder = dataDir;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    folder += "pending-postings";
    const std::string safe = SafeCopyName(wsName);
    if (!safe.empty()) folder += "/" + safe;
    return folder;
}

std::string SkladarLogOpenFailure(const std::string& path)
{
    return "Не удалось открыть журнал работы " + path +
           ".\r\nФайл занят другой программой или недоступен. Если склад уже запущен на этом компьютере, "
           "второй экземпляр запускается с другим параметром -wsname.";
}

std::string SkladarServerType(bool forShop, bool forRud, const std::string& srvTypeSetting)
{
    if (forShop)
        return "SHOP";
    if (forRud)
        return "RUD";
    return srvTypeSetting;
}

std::vector<std::uint64_t> UntraceQuietExceptions()
{
    return {core::DontTraceExceptionsOfType<core::EDriverError>(),
            core::DontTraceExceptionsOfType<core::EXMLParseError>()};
}

}  // namespace warehouse
