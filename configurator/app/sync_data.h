// The alignment of the station's running statistics with the configuration
// just edited, run when the configurator is about to close: the shift crew
// rows follow the number of shift positions, crew members that no longer
// exist are cleared, and the tank, pump and product statistics gain rows
// for new objects and lose those of removed ones.
//
// When the configuration changed so that the last shift's sales no longer
// match it, those sales go. That is never done behind the user's back: the
// alignment first works out whether it would delete them and, if so, asks
// before anything is written; "Нет" leaves every table as it was and the
// window open, so the user can undo the change instead.
#pragma once

namespace configurator {

class TChangeMarks;

inline constexpr const char* kSalesDeletedText =
    "ВНИМАНИЕ! Ввиду изменения конфигурации данные о продажах за последнюю смену удалены.";
inline constexpr const char* kSalesWillBeDeletedText =
    "ВНИМАНИЕ! Ввиду изменения конфигурации данные о продажах за последнюю смену (продажи, продажи товаров, "
    "чеки, операции по счетам и приходы) будут удалены.\r\nСохранить конфигурацию и удалить эти данные?";

class TSyncData {
public:
    TSyncData(TChangeMarks& marks, bool viewOnly) : marks_(marks), viewOnly_(viewOnly) {}

    // Whether aligning now would delete the last shift's sales.
    bool WouldDeleteSales() const;
    // The alignment; false (nothing written) when the user declined the
    // deletion of the sales. Database errors propagate.
    bool SyncStatTables();

private:
    void AlignCrewRows();
    void AlignTanks();
    void AlignPumps();
    void AlignProducts();

    TChangeMarks& marks_;
    bool viewOnly_;
};

}  // namespace configurator
