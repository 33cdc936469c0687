// The printed protocols of the event windows: the list of the shown events
// ("Протокол"), the detailed list with each event's description
// ("Детальный протокол"), and the current shift's list. Each prints the
// rows the window's table shows (its filter applies) by their display
// texts, and puts the table's cursor back.
#pragma once

namespace data {
class TMemTable;
}

namespace station::ev {

enum class TEventProtocol { List, Detailed, CurrentShift };

inline constexpr const char* kProtocolTitle = "Отчет по событиям";

// Shows the protocol's preview (the report output service).
void ShowEventProtocol(data::TMemTable& events, TEventProtocol kind);

}  // namespace station::ev
