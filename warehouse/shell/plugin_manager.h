// The warehouse program's plug-in manager: loads the libSPF*.so libraries
// of the installation's plugins folder (platform/abi/ware_info_plugin_abi.h
// says what they export), asks each of them about a ware by its barcode and
// merges their answers.
//
// What a reader must know before changing this:
//  1. A library runs with the program's rights: only files that
//     os::CheckLibraryTrust accepts (owner and permissions of the file and
//     its folder) are opened.
//  2. The libraries are loaded once per process, at the first LoadPlugins,
//     and closed when the process ends (or at UnloadPlugins); asking again
//     never maps them anew.
//  3. The list is newest first: the answers of the library loaded last
//     come first. Libraries load in the order of their file names.
//  4. A plug-in's answer is outside input: ReadWareAnswer checks it whole
//     before anything of it is used.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace data {
class TEventLog;
}

namespace warehouse {

inline constexpr char kPluginLogTag[] = "SKPLUGMAN";
inline constexpr char kNoWarePluginText[] = "Плагин получения информации о товарах из интернета не подключен";

// The merged answer: candidate names, descriptions, producers, countries.
struct TWareInfo {
    std::vector<std::string> names;
    std::vector<std::string> descriptions;
    std::vector<std::string> producers;
    std::vector<std::string> countries;
};

// One element of a plug-in's answer: its key/value pairs in order, texts in
// UTF-8.
struct TWareAnswerElement {
    std::vector<std::pair<std::string, std::string>> pairs;
    // The value of the first pair whose key equals key in any letter case;
    // nullptr when there is none.
    const std::string* Get(std::string_view key) const;
    // Every value of the key, in order ("WareNames" repeats).
    std::vector<std::string> All(std::string_view key) const;
};

struct TWareAnswer {
    bool wellFormed = false;
    std::string error;  // why not, for the report
    std::vector<TWareAnswerElement> elements;
};

// Reads the records a plug-in wrote (1251 bytes, exactly answerLength of
// them). A run that stops inside a key or a value, or after an element
// left open, is malformed: no element of it is used.
TWareAnswer ReadWareAnswer(std::string_view bytes);

// Where the manager reports: the program log (level 2, tag SKPLUGMAN), an
// information record of the event log, an error box captioned "Ошибка".
// Unset sinks are skipped; the log defaults to the program log.
struct TSkPluginSinks {
    std::function<void(const std::string&)> log;
    std::function<void(const std::string&)> eventInfo;
    std::function<void(const std::string&)> errorBox;
};

// The sinks as the program gives them: the information records go to the
// event log the function answers at the time (none: skipped; a record that
// cannot be written costs only a log line), the errors to a box captioned
// "Ошибка"; the log is the program log.
TSkPluginSinks ProgramPluginSinks(std::function<data::TEventLog*()> eventLog);

class TSkPluginManager {
public:
    explicit TSkPluginManager(TSkPluginSinks sinks = {});
    ~TSkPluginManager();
    TSkPluginManager(const TSkPluginManager&) = delete;
    TSkPluginManager& operator=(const TSkPluginManager&) = delete;

    void SetSinks(TSkPluginSinks sinks);

    // Loads and initialises every trusted libSPF*.so of installFolder's
    // plugins folder; a second call (any folder) does nothing.
    void LoadPlugins(const std::string& installFolder);
    bool Loaded() const { return loaded_; }
    // Closes every library and empties the list (the process's end).
    void UnloadPlugins();
    // The loaded libraries' paths, newest first.
    std::vector<std::string> LoadedPaths() const;

    // Asks every library that has the entry, newest first, and appends
    // their answers to info. False when no library has the entry (the
    // caller then warns with kNoWarePluginText).
    bool GetWareInfoByBarcode(const std::string& barcode, TWareInfo& info);

private:
    struct Record;
    void LoadOne(const std::string& path, const std::string& installFolder);
    bool SafeToLoad(const std::string& path);
    void Log(const std::string& text) const;
    // text, the library's path and message, to the log, the error box and
    // the event log.
    void ReportPluginError(const std::string& text, const Record& record, const std::string& message = {});
    void Ask(Record& record, const std::string& barcode, TWareInfo& info);

    TSkPluginSinks sinks_;
    std::unique_ptr<Record> head_;
    bool loaded_ = false;
};

// The process-wide manager; its libraries are closed at the process's end.
TSkPluginManager& SkPluginManager();

}  // namespace warehouse
