// The Mifare reader configuration dialog's rules without a display: which
// reader (ACR120 or RFR), its COM port and speed, the free extra items and
// the maker terminal's options in one parameter string, the refusal of a
// speed the ACR120 cannot take, and the reader search's outcome.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/terminals/base/term_options.h"

namespace configurator {

class TMifareReaderConfig {
public:
    static constexpr const char* kCaption = "Конфигурация считывателя карт";
    // "ACR120", "RFR": the kind list's items.
    static const std::vector<std::string>& Kinds();
    static const std::vector<std::int32_t>& Speeds();

    // Opening: the terminal's options (when hosted) take their items, then
    // "drv", "com" and "baud"; the rest is the free text.
    void Load(const std::string& params, bool withTerminalOptions);
    // OK: the refusal ("Неправильная скорость для выбранного типа
    // считывателя") or empty with the new string in out.
    std::string Store(std::string& out) const;
    bool SearchEnabled() const { return kind == 1; }

    int kind = 1;            // index in Kinds()
    std::int32_t com = 1;    // from 1
    std::int32_t baud = 57600;
    std::string freeText;
    bool withOptions = false;
    terminals::TNrTermOptions options;
};

// The search's outcome: the box to show (empty for the several-readers
// choice) and, when one is chosen, its port and speed.
struct TReaderSearchResult {
    std::string message;  // "Считыватель не найден" / "Считыватель найден на COM<n>"; empty when cancelled
    bool error = false;
    bool cancelled = false;  // the user stopped it before any reader was found
    bool choose = false;  // several: TSelectReaderForm lists them
    std::vector<std::pair<std::int32_t, std::int32_t>> found;  // port index, speed
};
// The port the search tries now, its place from 0 and the count of ports;
// false stops the search.
using TReaderSearchProgress = std::function<bool(const std::string& portText, std::size_t place, std::size_t count)>;
// "Поиск считывателя: COM<n>..." for the port the search tries.
std::string ReaderSearchText(const std::string& portText);
// find: the RFR search (TRfrMifareReader::FindRfrReaders by default),
// told of each port it tries through progress, which may stop it (the
// readers found until then are the outcome; none is no error).
TReaderSearchResult SearchReaders(const std::string& params,
                                  const std::function<std::vector<std::pair<std::int32_t, std::int32_t>>(
                                      const TReaderSearchProgress& progress)>& find = {},
                                  const TReaderSearchProgress& progress = {});
// The speed of the configured reader of the string: the ACR120 opened
// with speed probing, the RFR through its driver's probe; a reader that
// does not answer raises "Не удалось определить скорость".
std::int32_t DetectReaderSpeed(const std::string& params);
// Stores a new speed in an ACR120 (another kind raises "Не удалось
// установить скорость") and tells the user when it takes effect.
void SetReaderSpeed(const std::string& params, std::int32_t speed);

// "COM<n>" of a found reader's port index.
std::string ReaderPortText(std::int32_t portIndex);

}  // namespace configurator
