// Visitors over record objects: the rest of the system handles records by
// their class (reports, the event viewer, the office export, analysers)
// without testing type codes. A record's Visit calls the one operation of
// its own class; codes 1 and 25 both reach VisitOutputRec.
//
// The operations come from the record groups' visit lists folded together in
// record_groups.h, so a new group adds its list there and both visitors grow
// with it. Records of codes whose group is not built yet (TRawDataRec) reach
// VisitRawDataRec.
#pragma once

#include "data/events/record_groups.h"
#include "data/events/record_types.h"

namespace data {

class TEventRecVisitor {
public:
    virtual ~TEventRecVisitor() = default;
    // Lets the record call back the operation of its own class.
    virtual void Visit(TDataRec& rec) { rec.Visit(*this); }

#define NR_DECLARE_EVENT_VISIT(Class, Operation) virtual void Operation(Class& rec) = 0;
    NR_EVENT_RECORD_VISITS(NR_DECLARE_EVENT_VISIT)
#undef NR_DECLARE_EVENT_VISIT
    virtual void VisitRawDataRec(TRawDataRec& rec) = 0;
};

// Every operation forwards to VisitEventRec, which does nothing: derive,
// override the few operations wanted and, for a catch-all, VisitEventRec.
class TSimpleEventRecVisitor : public TEventRecVisitor {
public:
#define NR_FORWARD_EVENT_VISIT(Class, Operation) \
    void Operation(Class& rec) override { VisitEventRec(rec); }
    NR_EVENT_RECORD_VISITS(NR_FORWARD_EVENT_VISIT)
#undef NR_FORWARD_EVENT_VISIT
    void VisitRawDataRec(TRawDataRec& rec) override { VisitEventRec(rec); }
    virtual void VisitEventRec(TDataRec& rec) {}
};

// Start-up self-check: an empty object of every code's class visits a
// TSimpleEventRecVisitor; raises when a class reaches no operation.
void CheckVisitors(std::unique_ptr<TDataRec> (*create)(int code));

}  // namespace data
