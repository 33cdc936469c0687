// The editors' questions as the warehouse benchmarks answer them: every
// question yes (the "yes / yes for all / no" one as the benchmark chooses),
// errors printed, refusals of the information kind counted.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "warehouse/editors/ext_income_editor.h"

namespace bench {

class TAgreeingEditorPrompts final : public warehouse::editors::IExtIncomePrompts {
public:
    explicit TAgreeingEditorPrompts(warehouse::editors::TYesAllNo yesAllNo = warehouse::editors::TYesAllNo::Yes)
        : yesAllNo_(yesAllNo)
    {
    }
    bool Confirm(const std::string&, const std::string&) override { return true; }
    bool WConfirm(const std::string&, const std::string&, bool) override { return true; }
    void Error(const std::string& text, const std::string&) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void Info(const std::string&, const std::string&) override { ++infos; }
    warehouse::editors::TYesAllNo YesYesForAllNo(const std::string&, const std::string&) override { return yesAllNo_; }
    void RingBell(const std::string&) override {}
    std::optional<bool> ConfirmWithCancel(const std::string&, const std::string&) override { return true; }
    void Warning(const std::string&, const std::string&) override {}

    int infos = 0;

private:
    warehouse::editors::TYesAllNo yesAllNo_;
};

}  // namespace bench
