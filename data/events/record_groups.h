// The record groups: every header that declares record classes, and the one
// list of their visitor operations. Adding a group: include its header
// here, add its visit list to NR_EVENT_RECORD_VISITS and its Register
// function to the table in record_groups.cpp.
#pragma once

#include "data/events/pump_records.h"

#define NR_EVENT_RECORD_VISITS(X) \
    NR_PUMP_RECORD_VISITS(X)

namespace data {

// Registers every group's classes in the record type table; called once, by
// the table itself on its first use.
void RegisterRecordGroups();

}  // namespace data
