// The built-in layout registry and the file-before-built-in look-up.
#include "data/report/report_templates.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "core/base/runtime/log.h"
#include "data/report/report_engine.h"
#include "data/report/report_xml.h"
#include "platform/rtl/text.h"

namespace report {

namespace {

std::mutex& Lock()
{
    static std::mutex m;
    return m;
}

// Layout XML keyed by upper-cased name. Callers hold Lock() while they use the map, and that mutex
// is not recursive.
std::map<std::string, std::string>& Builtins()
{
    static std::map<std::string, std::string> b;
    return b;
}

// The key joins file name and message, so the same file is logged again once its reason changes,
// for instance from foreign to damaged.
void LogFileOnce(const std::string& fileName, const std::string& message)
{
    static std::set<std::string> seen;
    {
        std::lock_guard<std::mutex> guard(Lock());
        // The lock covers just the set; it is released before the log call, so slow logging
        // doesn't hold up template look-ups.
        if (!seen.insert(fileName + '\n' + message).second) return;
    }
    core::Log(core::kLogLevelDefault, "REPORT", message);
}

}  // namespace

void RegisterBuiltinTemplate(const std::string& name, std::string xml)
{
    std::lock_guard<std::mutex> guard(Lock());
    Builtins()[rtl::text::Upper(name)] = std::move(xml);
}

std::optional<std::string> BuiltinTemplateXml(std::string_view name)
{
    std::lock_guard<std::mutex> guard(Lock());
    const auto it = Builtins().find(rtl::text::Upper(name));
    if (it == Builtins().end()) return std::nullopt;
    // Returns a copy made under the lock, so registering the name again later doesn't touch text
    // already handed out.
    return it->second;
}

bool ExportBuiltinTemplate(std::string_view name, const std::string& fileName)
{
    const std::optional<std::string> xml = BuiltinTemplateXml(name);
    if (!xml) return false;
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out << *xml;
    // Closing flushes the buffer, so a full disk may show up only now; the stream state is
    // therefore tested after the close.
    out.close();
    if (!out) throw EReportError("Не удалось записать шаблон отчета в файл \"" + fileName + "\"");
    return true;
}

TResolvedTemplate ResolveTemplate(const std::vector<std::string>& fileNames, std::string_view builtinName)
{
    for (const std::string& fileName : fileNames) {
        std::error_code ec;
        // The error_code overload reports trouble without throwing. Missing files, directories and
        // empty names are passed over without a log line.
        if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec)) continue;
        TTemplateReadResult read = ReadTemplateFile(fileName);
        if (read.status == TTemplateReadStatus::Ok) {
            TResolvedTemplate r;
            r.tmpl = std::move(read.tmpl);
            r.origin = TTemplateOrigin::File;
            r.fileName = fileName;
            return r;
        }
        // Neither a foreign nor a damaged file ends the search: the reason is logged and the next
        // name is tried.
        if (read.status == TTemplateReadStatus::Foreign) {
            LogFileOnce(fileName, "Отчет: файл \"" + fileName + "\" не является шаблоном этой программы (" +
                                      read.message + "), используется встроенный шаблон \"" +
                                      std::string(builtinName) + "\"");
        } else {
            LogFileOnce(fileName, "Отчет: шаблон \"" + fileName + "\" поврежден: " + read.message +
                                      "; используется встроенный шаблон \"" + std::string(builtinName) + "\"");
        }
    }
    const std::optional<std::string> xml = BuiltinTemplateXml(builtinName);
    if (!xml) throw EReportError("Нет шаблона отчета \"" + std::string(builtinName) + "\"");
    // Built-in XML goes through the same reader and checks as a file, but a failure here raises
    // because nothing is left to fall back on.
    TTemplateReadResult read = ReadTemplateXml(*xml);
    if (read.status != TTemplateReadStatus::Ok) {
        throw EReportError("Встроенный шаблон отчета \"" + std::string(builtinName) + "\" поврежден: " + read.message);
    }
    // Origin and fileName keep their defaults, which mark the result as built-in.
    TResolvedTemplate r;
    r.tmpl = std::move(read.tmpl);
    return r;
}

}  // namespace report
