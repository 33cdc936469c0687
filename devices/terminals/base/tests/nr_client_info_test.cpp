// The client information window's logic without a display: its lines, the
// buttons' results and the answer with and without an installed window.
#include "devices/terminals/base/nr_client_info.h"

#include <gtest/gtest.h>

namespace terminals {
namespace {

TNrClientInfo Sample()
{
    return {"ООО Ромашка", "0012-000345", "31.12.2027", "Газель", "А123ВС77", "Петров"};
}

TEST(NrClientInfoForm, LinesInTheirOrder)
{
    TNrClientInfoForm form(Sample());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Имя клиента: ", "ООО Ромашка"}, {"Код карты: ", "0012-000345"}, {"Срок окончания: ", "31.12.2027"},
        {"Автомобиль: ", "Газель"},       {"Гос. номер: ", "А123ВС77"},   {"Владелец: ", "Петров"},
    };
    ASSERT_EQ(form.Lines().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(form.Lines()[i].Name);
        EXPECT_EQ(form.Lines()[i].Title, expected[i].first);
        EXPECT_EQ(form.Lines()[i].Value, expected[i].second);
    }
}

TEST(NrClientInfoForm, ButtonsAndAnswers)
{
    using R = TNrClientInfoForm::TModalResult;
    struct Row {
        const char* name;
        bool installed;
        void (TNrClientInfoForm::*click)();
        R result;
        std::optional<bool> answer;
    } rows[] = {
        {"Да goes on", true, &TNrClientInfoForm::btnOkClick, R::Ok, true},
        {"Нет stops", true, &TNrClientInfoForm::btnCancelClick, R::Cancel, false},
        {"closed without a button stops", true, nullptr, R::None, false},
        {"no window installed gives no answer", false, nullptr, R::None, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        R seen = R::None;
        std::string shownCard;
        if (row.installed) {
            SetNrClientInfoShower([&](TNrClientInfoForm& form) {
                shownCard = form.Lines()[1].Value;
                if (row.click) (form.*row.click)();
                seen = form.ModalResult();
                return form.ModalResult() == R::Ok;
            });
        } else {
            SetNrClientInfoShower(nullptr);
        }
        EXPECT_EQ(ShowNrClientInfo(Sample()), row.answer);
        EXPECT_EQ(seen, row.result);
        EXPECT_EQ(shownCard, row.installed ? "0012-000345" : "");
    }
    SetNrClientInfoShower(nullptr);
}

}  // namespace
}  // namespace terminals
