/*
 * Runs the dialogs that open and close a shift; each is built, prepared and then executed modally,
 * and true means the operator accepted it.
 */
#include "station/ui/shift_windows.h"

#include "station/ui/end_relay_form.h"
#include "station/ui/new_relay_form.h"

namespace station::ui {

bool TShiftWindows::NewShift()
{
    TNewRelayForm form(data_, {adminMode}, parent_);
    form.Prepare();
    return form.exec() == QDialog::Accepted;
}

bool TShiftWindows::CloseShift()
{
    pumppanel::TEndRelayLogic logic(data_);
    TEndRelayForm form(logic, parent_);
    form.Prepare();
    return form.exec() == QDialog::Accepted;
}

}  // namespace station::ui
