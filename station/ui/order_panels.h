// The main window's pump views as the outdoor terminals' orders see them:
// the state of the view that shows a pump, whether it is free for an
// order, and the stop of an order through that view. Without these an
// external order took a pump whose view the operator was working in.
#pragma once

#include <cstdint>
#include <functional>

#include "station/app/external_order_forecourt.h"

namespace station {
class TData;
}

namespace station::ui {

class TMainForm;

// The hooks over the window's views; linkState is the office link's state
// (absent: no office link). The window must outlive the hooks' use: they
// are taken back before it goes.
TOrderPanelHooks MainWindowOrderPanels(TMainForm& form, TData& data, std::function<std::int32_t()> linkState);

}  // namespace station::ui
