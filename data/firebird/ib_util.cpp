#include "data/firebird/ib_util.h"

#include <mutex>

namespace data {
namespace {

std::mutex& SinkMutex()
{
    static std::mutex m;
    return m;
}

SqlTraceSink& Sink()
{
    static SqlTraceSink sink;
    return sink;
}

}  // namespace

SqlTraceSink SetSqlTraceSink(SqlTraceSink sink)
{
    std::lock_guard lock(SinkMutex());
    std::swap(Sink(), sink);
    return sink;
}

void SqlLog(const std::string& text)
{
    SqlTraceSink sink;
    {
        std::lock_guard lock(SinkMutex());
        sink = Sink();
    }
    if (sink)
        sink(text);
}

void SqlLog(std::string_view format, std::string_view argument)
{
    std::string text(format);
    const auto at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, argument);
    SqlLog(text);
}

std::string QuoteIdent(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
    return out;
}

std::string strtok(char separator, std::string_view text, int& position)
{
    if (position < 1)
        position = 1;
    const size_t start = static_cast<size_t>(position - 1);
    if (start >= text.size()) {
        position = static_cast<int>(text.size()) + 1;
        return {};
    }
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
        position = static_cast<int>(text.size()) + 1;
        return std::string(text.substr(start));
    }
    position = static_cast<int>(end) + 2;
    return std::string(text.substr(start, end - start));
}

std::string MayBeSep(std::string_view text, std::string_view separator)
{
    return text.empty() ? std::string() : std::string(separator);
}

rtl::Variant VRecToVariant(const rtl::Variant& argument, const std::string& errorMessage)
{
    const rtl::TVarType kind = argument.VType() & rtl::varTypeMask;
    if (kind == rtl::varUnknown || kind == rtl::varDispatch || kind == rtl::varError)
        throw EDatabaseError(errorMessage);
    return argument;
}

}  // namespace data
