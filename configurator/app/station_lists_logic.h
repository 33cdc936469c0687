// Three sheets of the station page without a display: the shift report
// choice with its appendix file AddReport.ini, and the order in which the
// operator's program lists the payment types (terminals' card kinds and
// coupons), stored in PaymentTypeListOrder. The workstation list of the
// card readers page is card_readers_logic's WorkstationList.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/terminals/shared/payment_order.h"

namespace db {
class IDeskConnection;
}
namespace terminals {
class TCardReaderDriverManager;
}

namespace configurator {

inline constexpr const char* kStandardReport = "<Стандартный>";
inline constexpr const char* kDetailedReport = "<Подробный>";
inline constexpr const char* kClientReport = "<Клиентский>";

// The subfolder of the program and station folders the workstation also
// takes shift report templates from (where the template editor keeps them).
inline constexpr const char* kTemplatesSubfolder = "ReportTemplates";
// dbcRepType's items: the two built-in reports, the client report when its
// library lies in programFolder, then the *.frf templates the workstation
// finds by name (the station folder, its ReportTemplates, the program
// folder's ReportTemplates, the program folder) without their extension,
// each name once, sorted (a template named as a built-in report is not
// listed twice).
std::vector<std::string> ReportItems(const std::string& programFolder, const std::string& stationFolder);
// "Параметры...": the refusal, or empty for the client report.
std::string ReportParamsRefusal(const std::string& reportName);

// AddReport.ini: one template a line, CR LF, in 1251; absent when empty.
class TReportAppendix {
public:
    explicit TReportAppendix(std::string path) : path_(std::move(path)) {}
    std::vector<std::string> Lines() const;
    // The chosen files: those under startFolder lose it and the following
    // separator; names already listed are dropped; the rest are appended.
    void Add(const std::vector<std::string>& chosen, const std::string& startFolder);
    // The grid's row removed; the file goes with the last line.
    void Remove(std::size_t row);

private:
    void Write(const std::vector<std::string>& lines) const;
    std::string path_;
};

struct TPaymentOrderRow {
    std::string Name;
    std::int32_t PaymentCode = 0;
    std::int32_t OrderNumber = 0;
    std::string WorkPlaces;
    std::string Description;
};

inline constexpr const char* kPaymentOrderUnsaved =
    "Изменения не сохранены. Нажмите \"Сохранить порядок\" или \"Сохранить и выйти\" для сохранения изменений. "
    "Нажмите \"Отменить\" для отмены изменений.";

class TPaymentOrderLogic {
public:
    struct TOptions {
        std::function<bool()> terminalsFirst;  // "Помещать терминалы в начало ..."
        std::function<bool()> couponsEnabled;  // "Разрешить отпуск по талонам"
    };
    TPaymentOrderLogic(terminals::TCardReaderDriverManager& drivers, db::IDeskConnection& station, TOptions options);

    // LoadPaymentTypeOrder; the changed flag goes down.
    void Load(bool defaultOrder = false);
    // The rows by OrderNumber.
    const std::vector<TPaymentOrderRow>& Rows() const { return rows_; }
    // "1: " ... "9: " and the name, the bare name from the tenth on.
    std::string Caption(std::size_t index) const;
    // The moved row's new index (the same at either end, nothing changed).
    std::size_t MoveUp(std::size_t index);
    std::size_t MoveDown(std::size_t index);
    // SavePaymentTypeOrder: in one transaction; a failure rolls back
    // silently and the stored order stays.
    void Save();
    void Reset();   // "Сбросить по умолчанию"
    void Cancel();  // "Отменить"
    bool Changed() const { return changed_; }
    // Leaving the sheet: the refusal while the flag is up, else empty.
    std::string LeaveRefusal() const { return changed_ ? kPaymentOrderUnsaved : std::string(); }

private:
    void Sort();
    terminals::TCardReaderDriverManager& drivers_;
    db::IDeskConnection& station_;
    TOptions options_;
    std::vector<terminals::TPaymentTypeRec> list_;
    std::vector<TPaymentOrderRow> rows_;
    bool changed_ = false;
};

}  // namespace configurator
