// The registered PIN prompt (see card_pin_prompt.h).
#include "station/cards/card_pin_prompt.h"

#include <atomic>

namespace station {

namespace {
std::atomic<ICardTermPinPrompt*> gPrompt{nullptr};
}

ICardTermPinPrompt* CardTermPinPrompt() { return gPrompt.load(); }
void SetCardTermPinPrompt(ICardTermPinPrompt* prompt) { gPrompt.store(prompt); }

}  // namespace station
