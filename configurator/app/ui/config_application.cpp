/*
 * Routes Qt's event delivery through DeliverGuarded, and shows and hides the driver loading
 * message with the life of an object.
 */
#include "configurator/app/ui/config_application.h"

#include <exception>

#include "configurator/app/app_except.h"
#include "core/base/system/crash_trace.h"
#include "data/ui/wait_message_form.h"

namespace configurator {

bool DeliverGuarded(const std::function<bool()>& deliver, TAppExcept* handler)
{
    if (!handler)
        return deliver();
    try {
        return deliver();
    } catch (const std::exception& e) {
        // Traced before the handler runs, while the exception is still the current one. Exceptions
        // not derived from std::exception pass through.
        core::TraceCurrentException();
        handler->HandleException(e);
        return false;
    }
}

bool TConfigApplication::notify(QObject* receiver, QEvent* event)
{
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); }, handler_);
}

TDriverLoadingWait::TDriverLoadingWait() { station::ui::ShowWaitMessage(handle_, kText); }

TDriverLoadingWait::~TDriverLoadingWait() { station::ui::HideWaitMessage(handle_); }

}  // namespace configurator
