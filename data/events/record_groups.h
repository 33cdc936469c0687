// The record groups: every header that declares record classes, and the one
// list of their visitor operations. Adding a group: include its header
// here, add its visit list to NR_EVENT_RECORD_VISITS and its Register
// function to the table in record_groups.cpp.
#pragma once

#include "data/events/pump_records.h"
#include "data/events/account_records.h"
#include "data/events/fiscal_records.h"
#include "data/events/application_records.h"
#include "data/events/ware_sale_records.h"
#include "data/events/ware_movement_records.h"
#include "data/events/catalogue_records.h"
#include "data/events/pump_correction_records.h"
#include "data/events/tank_records.h"
#include "data/events/shift_records.h"
#include "data/events/station_state_records.h"

#define NR_EVENT_RECORD_VISITS(X) \
    NR_ACCOUNT_RECORD_VISITS(X) \
    NR_FISCAL_RECORD_VISITS(X) \
    NR_APPLICATION_RECORD_VISITS(X) \
    NR_WARE_SALE_RECORD_VISITS(X) \
    NR_WARE_MOVEMENT_RECORD_VISITS(X) \
    NR_CATALOGUE_RECORD_VISITS(X) \
    NR_PUMP_CORRECTION_RECORD_VISITS(X) \
    NR_TANK_RECORD_VISITS(X) \
    NR_SHIFT_RECORD_VISITS(X) \
    NR_STATION_STATE_RECORD_VISITS(X) \
    NR_PUMP_RECORD_VISITS(X)

namespace data {

// Registers every group's classes in the record type table; called once, by
// the table itself on its first use.
void RegisterRecordGroups();

}  // namespace data
