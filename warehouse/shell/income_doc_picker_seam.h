// The picker of a posted receipt that other windows start from (the scales
// loading window's "Выбрать накладную", the return to a supplier, the
// transfer). The editors room registers it; until then no picker is there
// and the callers keep their button hidden.
#pragma once

#include <cstdint>
#include <optional>

namespace warehouse {

struct TIncomeDocChoice {
    std::int32_t code = -1;  // the chosen receipt
    int divisor = 1;         // the quantity divisor (a transfer)
    bool wholeValues = false;
};

class IIncomeDocPicker {
public:
    virtual ~IIncomeDocPicker() = default;
    virtual bool Available() const { return false; }
    // mode: 1 receipts for a return, 2 for a transfer, 3 any receipt;
    // locate: a receipt to make current (0 or less: none); wareFilter: -1
    // none. nullopt when cancelled.
    virtual std::optional<TIncomeDocChoice> SelectIncomeDoc(int /*mode*/, std::int32_t /*locate*/,
                                                            std::int32_t /*wareFilter*/)
    {
        return std::nullopt;
    }
};

// The registered picker, or the absent one.
IIncomeDocPicker& IncomeDocPicker();
// Registers the picker (nullptr: the absent one); returns the previous.
IIncomeDocPicker* SetIncomeDocPicker(IIncomeDocPicker* picker);

}  // namespace warehouse
