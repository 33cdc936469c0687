// The client information window's logic and its installable shower.
#include "devices/terminals/base/nr_client_info.h"

#include <mutex>

namespace terminals {

namespace {

std::mutex g_lock;
TNrClientInfoShower g_shower;

}  // namespace

TNrClientInfoForm::TNrClientInfoForm(const TNrClientInfo& info)
    : Lines_{{"lblClientName", "Имя клиента: ", info.ClientName}, {"lbCardNumber", "Код карты: ", info.CardNumber},
             {"lbExpiryDate", "Срок окончания: ", info.ExpiryDate}, {"lblAuto", "Автомобиль: ", info.Auto},
             {"lblGosNumber", "Гос. номер: ", info.GosNumber},     {"lblOwner", "Владелец: ", info.Owner}}
{
}

void SetNrClientInfoShower(TNrClientInfoShower shower)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_shower = std::move(shower);
}

std::optional<bool> ShowNrClientInfo(const TNrClientInfo& info)
{
    TNrClientInfoShower shower;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // Copied under the lock and called outside it: a modal window may stay open for long, and
        // a shower that installed another one would deadlock on this non-recursive mutex.
        shower = g_shower;
    }
    // Calling an empty std::function would throw, so a missing window becomes an empty answer.
    if (!shower) return std::nullopt;
    TNrClientInfoForm form(info);
    return shower(form);
}

}  // namespace terminals
