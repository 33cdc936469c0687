// Temporary debug logs: diagnostic lines collected in memory per numbered
// topic (a pump, a card terminal) and copied into the program log only when
// something went wrong and the topic's story is wanted.
//
// One process-wide set (TmpDebugLogs()); every operation on the set holds
// its mutex. Lines go into a log under the log's own small lock, so several
// threads may write one topic.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/format.h"

namespace data {

class TTmpDebugLog {
public:
    explicit TTmpDebugLog(std::int32_t id) : id_(id) {}

    std::int32_t Id() const { return id_; }
    // Adds id + ": " + text.
    void Log(std::string_view text);
    void Logf(std::string_view format, std::initializer_list<rtl::FormatArg> args);
    // Adds id + ": " + text, then the bytes as upper-case hex, 16 a line,
    // each line beginning with id + ": ".
    void LogHex(std::string_view text, const void* data, std::size_t count);
    std::vector<std::string> Lines() const;

private:
    std::int32_t id_;
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

class TTmpDebugLogMaps {
public:
    void Open(std::int32_t id);
    // The log of the id, created when missing; valid until Remove(id).
    TTmpDebugLog& Get(std::int32_t id);
    void Remove(std::int32_t id);
    // "Flush Debug Log <id>" and every line to the program log; each line
    // also to lines when given. Nothing for an id without a log. Lines stay.
    void Flush(std::int32_t id) { FlushTo(id, nullptr); }
    void FlushTo(std::int32_t id, std::vector<std::string>* lines);
    // Removes the id's log and hands back its lines, in one step, so that a
    // writer never keeps a log another thread has removed.
    std::vector<std::string> Take(std::int32_t id);

private:
    std::mutex mutex_;
    std::map<std::int32_t, std::unique_ptr<TTmpDebugLog>> logs_;
};

TTmpDebugLogMaps& TmpDebugLogs();

}  // namespace data
