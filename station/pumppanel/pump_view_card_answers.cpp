/*
 * Subscribes to published debit-limit answers for as long as the object lives and offers each one
 * to the views in list order, stopping at the first whose ApplyCardDebitResult returns true; a
 * message carrying another data type is ignored.
 */
#include "station/pumppanel/pump_view_card_answers.h"

#include <any>

#include "devices/pumps/forecourt_services.h"
#include "platform/rtl/ui_publisher.h"
#include "station/pumppanel/pump_view_logic.h"

namespace pumppanel {

TPumpViewCardAnswers::TPumpViewCardAnswers(rtl::UiPublisher& publisher, Views views)
    : publisher_(publisher), views_(std::move(views))
{
    subscription_ = publisher_.Subscribe(pumps::kMsgMaxDebitAnswer, [this](const rtl::UiMessage& m) {
        const auto* r = std::any_cast<pumps::TMaxDebitResult>(&m.data);
        if (!r) return;
        for (TPumpViewLogic* view : views_())
            if (view && view->ApplyCardDebitResult(r->tranId, r->success, r->answer)) break;
    });
}

TPumpViewCardAnswers::~TPumpViewCardAnswers() { publisher_.Unsubscribe(subscription_); }

}  // namespace pumppanel
