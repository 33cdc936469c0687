// The card manager's answers to the pump views' smart-card limit queries.
// The manager publishes each answer in the main thread (kMsgMaxDebitAnswer);
// this hands it to the views until one takes it, so a view only ever sees
// the answer to its own query. The owner of the views keeps one of these
// while they live.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace rtl {
class UiPublisher;
}

namespace pumppanel {

class TPumpViewLogic;

class TPumpViewCardAnswers {
public:
    using Views = std::function<std::vector<TPumpViewLogic*>()>;
    TPumpViewCardAnswers(rtl::UiPublisher& publisher, Views views);
    ~TPumpViewCardAnswers();
    TPumpViewCardAnswers(const TPumpViewCardAnswers&) = delete;
    TPumpViewCardAnswers& operator=(const TPumpViewCardAnswers&) = delete;

private:
    rtl::UiPublisher& publisher_;
    Views views_;
    std::uint64_t subscription_ = 0;
};

}  // namespace pumppanel
