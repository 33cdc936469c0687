// The registration table of the record groups (see record_groups.h). One
// reviewed place: the type codes the groups register are stored data.
#include "data/events/record_groups.h"

namespace data {

namespace {

using GroupRegistration = void (*)();

constexpr GroupRegistration kGroups[] = {
    &RegisterPumpRecords,
    &RegisterAccountRecords,
    &RegisterFiscalRecords,
    &RegisterApplicationRecords,
    &RegisterWareSaleRecords,
    &RegisterWareMovementRecords,
    &RegisterCatalogueRecords,
    &RegisterPumpCorrectionRecords,
    &RegisterTankRecords,
    &RegisterShiftRecords,
    &RegisterStationStateRecords,
};

}  // namespace

void RegisterRecordGroups()
{
    for (GroupRegistration registerGroup : kGroups)
        registerGroup();
}

}  // namespace data
