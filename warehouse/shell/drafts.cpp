#include "warehouse/shell/drafts.h"

#include <sstream>

#include "core/office/exchange_files.h"
#include "core/xml/xml_document.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "warehouse/shell/data_services.h"

namespace warehouse {

bool IsSafeDraftName(const std::string& name) { return core::IsSafeExchangeName(name); }

std::vector<std::string> DraftXmlLines(const core::TXMLDocument& xml)
{
    // A 1251 declaration makes the XML text 1251 bytes; the writer turns
    // the lines into 1251 itself, so they go back to UTF-8 here.
    std::string text = xml.AsString();
    const std::string head = text.substr(0, text.find('>') + 1);
    if (head.rfind("<?xml", 0) == 0 && head.find("1251") != std::string::npos)
        text = rtl::codec::ToUtf8(text, rtl::codec::CodePage::Win1251);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string WriteDraftFile(const std::string& folder, const std::string& name, bool autoSave,
                           const std::vector<std::string>& lines)
{
    // The name comes from the editors (a kind name, a new identifier, a name
    // the user typed): it must not lead out of the drafts folder.
    if (!IsSafeDraftName(name))
        throw rtl::Exception("Недопустимое имя черновика: \"" + name + "\"");
    std::string target = PathWithSeparator(folder);
    if (autoSave)
        target += std::string(kAutoSaveFolderName) + "/";
    if (!os::ForceFolders(target))
        throw rtl::Exception("Не удалось создать папку черновиков " + target);
    target += name + kDraftExtension;
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    const std::string bytes = rtl::codec::FromUtf8(text, rtl::codec::CodePage::Win1251);
    os::TFileStream file(target, os::fmCreate);
    file.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return target;
}

}  // namespace warehouse
