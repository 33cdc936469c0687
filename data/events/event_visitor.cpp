// Visitor start-up check; see event_visitor.h.
#include "data/events/event_visitor.h"

#include <string>

namespace data {

namespace {

// Counts the visits, so that a class whose Visit reaches nothing is caught.
class CountingVisitor : public TSimpleEventRecVisitor {
public:
    void VisitEventRec(TDataRec&) override { ++visits; }
    int visits = 0;
};

}  // namespace

void CheckVisitors(std::unique_ptr<TDataRec> (*create)(int code))
{
    CountingVisitor visitor;
    for (int code = kMinRecType; code <= kMaxRecType; ++code) {
        std::unique_ptr<TDataRec> rec = create(code);
        const int before = visitor.visits;
        rec->Visit(visitor);
        if (visitor.visits != before + 1)
            throw rtl::Exception("record class of type " + std::to_string(code) +
                                 " reaches no visitor operation");
    }
}

}  // namespace data
