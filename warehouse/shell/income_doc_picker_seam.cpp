/*
 * Keeps the registered receipt picker in one static pointer and hands out a do-nothing default
 * while that pointer is null.
 */
#include "warehouse/shell/income_doc_picker_seam.h"

#include <utility>

namespace warehouse {
namespace {

IIncomeDocPicker& AbsentIncomeDocPicker()
{
    static IIncomeDocPicker absent;
    return absent;
}

IIncomeDocPicker*& RegisteredIncomeDocPicker()
{
    static IIncomeDocPicker* picker = nullptr;
    return picker;
}

}  // namespace

IIncomeDocPicker& IncomeDocPicker()
{
    IIncomeDocPicker* picker = RegisteredIncomeDocPicker();
    return picker ? *picker : AbsentIncomeDocPicker();
}

IIncomeDocPicker* SetIncomeDocPicker(IIncomeDocPicker* picker)
{
    // Nothing here owns or deletes a picker, so it must outlive its registration.
    return std::exchange(RegisteredIncomeDocPicker(), picker);
}

}  // namespace warehouse
