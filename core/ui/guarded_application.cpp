/*
 * Wraps Qt's event delivery in a catch-all that passes exceptions to the top-level handler and
 * reports the event as unhandled.
 */
#include "core/ui/guarded_application.h"

#include "core/base/runtime/top_level_errors.h"

namespace core::ui {

bool TGuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        core::HandleTopLevelException();
        return false;
    }
}

}  // namespace core::ui
