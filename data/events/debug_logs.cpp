// Temporary debug logs; see debug_logs.h.
#include "data/events/debug_logs.h"

#include "core/base/runtime/log.h"

namespace data {

void TTmpDebugLog::Log(std::string_view text)
{
    std::string line = std::to_string(id_) + ": ";
    line += text;
    std::lock_guard<std::mutex> hold(lock_);
    lines_.push_back(std::move(line));
}

void TTmpDebugLog::Logf(std::string_view format, std::initializer_list<rtl::FormatArg> args)
{
    Log(rtl::Format(format, args));
}

void TTmpDebugLog::LogHex(std::string_view text, const void* data, std::size_t count)
{
    static const char* digits = "0123456789ABCDEF";
    const std::string prefix = std::to_string(id_) + ": ";
    std::vector<std::string> added;
    added.push_back(prefix + std::string(text));
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t start = 0; start < count; start += 16) {
        std::string line = prefix;
        for (std::size_t i = start; i < count && i < start + 16; ++i) {
            line += digits[bytes[i] >> 4];
            line += digits[bytes[i] & 15];
        }
        added.push_back(std::move(line));
    }
    std::lock_guard<std::mutex> hold(lock_);
    lines_.insert(lines_.end(), added.begin(), added.end());
}

std::vector<std::string> TTmpDebugLog::Lines() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
}

void TTmpDebugLogMaps::Open(std::int32_t id) { Get(id); }

TTmpDebugLog& TTmpDebugLogMaps::Get(std::int32_t id)
{
    std::lock_guard<std::mutex> hold(mutex_);
    auto& slot = logs_[id];
    if (!slot)
        slot = std::make_unique<TTmpDebugLog>(id);
    return *slot;
}

void TTmpDebugLogMaps::Remove(std::int32_t id)
{
    std::lock_guard<std::mutex> hold(mutex_);
    logs_.erase(id);
}

void TTmpDebugLogMaps::FlushTo(std::int32_t id, std::vector<std::string>* lines)
{
    std::lock_guard<std::mutex> hold(mutex_);
    const auto it = logs_.find(id);
    if (it == logs_.end())
        return;
    core::Logf("Flush Debug Log %d", {id});
    for (const std::string& line : it->second->Lines()) {
        core::Log(line);
        if (lines != nullptr)
            lines->push_back(line);
    }
}

std::vector<std::string> TTmpDebugLogMaps::Take(std::int32_t id)
{
    std::lock_guard<std::mutex> hold(mutex_);
    const auto it = logs_.find(id);
    if (it == logs_.end())
        return {};
    std::vector<std::string> lines = it->second->Lines();
    logs_.erase(it);
    return lines;
}

TTmpDebugLogMaps& TmpDebugLogs()
{
    static TTmpDebugLogMaps maps;
    return maps;
}

}  // namespace data
