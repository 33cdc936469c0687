#include "configurator/app/app_except.h"

#include "configurator/app/config_startup.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/exceptions.h"

namespace configurator {

void TAppExcept::HandleException(const std::exception& error)
{
    if (dynamic_cast<const rtl::EAbort*>(&error))
        return;
    ++shown_;
    core::ShowError(ApplicationErrorText(error), "Ошибка");
}

}  // namespace configurator
