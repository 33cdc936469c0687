// Message dialogs without a display: a scripted dialog service records what
// would be shown and gives the answers a user would. Covers the helpers'
// kinds, captions, defaults and results, closing sentences, automatic mode,
// the Cancel button, calls from worker threads, and the input prompts.
#include "core/base/runtime/message_dialogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/headless_dispatcher.h"

namespace {

using core::TMsgDlgKind;
using Buttons = std::vector<std::string>;

// Answers like a user would and keeps what it was asked.
class ScriptedDialogs : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& request) override
    {
        shown.push_back(request);
        threads.push_back(std::this_thread::get_id());
        if (throwOnShow)
            throw rtl::Exception("no window");
        if (!answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        return request.defaultIndex + 1;  // Enter on the default button
    }
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked) override
    {
        inputs.push_back({caption, prompt, value, masked});
        if (!typed)
            return false;
        value = *typed;
        return true;
    }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

    struct Input {
        std::string caption, prompt, shownValue;
        bool masked;
    };
    std::vector<core::TMessageDialogRequest> shown;
    std::vector<std::thread::id> threads;
    std::deque<int> answers;
    std::vector<Input> inputs;
    std::optional<std::string> typed;
    bool throwOnShow = false;
};

class MessageDialogsTest : public ::testing::Test {
protected:
    MessageDialogsTest() { previous = core::SetDialogService(&dialogs); }
    ~MessageDialogsTest() override
    {
        core::SetDialogService(previous);
        core::CustomDlgAutoMode = false;
        core::OnCustomDlgAutoClose = nullptr;
    }

    const core::TMessageDialogRequest& Last() { return dialogs.shown.back(); }

    ScriptedDialogs dialogs;
    core::IDialogService* previous = nullptr;
};

// ---- CloseSentence ----

TEST(CloseSentence, AddsAFullStopOnlyWhereASentenceIsOpen)
{
    struct Row {
        const char* name;
        const char* text;
        const char* expected;
    } rows[] = {
        {"open sentence", "Нет связи", "Нет связи."},
        {"full stop kept", "Нет связи.", "Нет связи."},
        {"exclamation kept", "Готово!", "Готово!"},
        {"question kept", "Стереть?", "Стереть?"},
        {"blanks trimmed first", "  Нет связи  ", "Нет связи."},
        {"blanks after the stop", "Готово! \r\n", "Готово!"},
        {"empty stays empty", "", ""},
        {"only blanks give empty", "   ", ""},
        {"ellipsis kept", "Ждите...", "Ждите..."},
        {"colon is not an ending", "Ошибка:", "Ошибка:."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(core::CloseSentence(row.text), row.expected);
    }
}

// ---- Helpers: what is shown and what comes back ----

struct HelperRow {
    const char* name;
    std::function<int()> call;   // the helper's answer, as an integer
    int userAnswer;              // the button the user pressed (0: cancelled)
    TMsgDlgKind kind;
    const char* message;
    Buttons buttons;
    int defaultIndex;
    int expected;
};

TEST_F(MessageDialogsTest, HelpersShowTheirKindButtonsAndDefault)
{
    const HelperRow rows[] = {
        {"ShowError closes the sentence", [] { return core::ShowError("Нет связи", "Ошибка"); }, 1,
         TMsgDlgKind::Error, "Нет связи.", {"ОК"}, 0, 1},
        {"ShowError keeps an exclamation", [] { return core::ShowError("Готово!", "Ошибка"); }, 1,
         TMsgDlgKind::Error, "Готово!", {"ОК"}, 0, 1},
        {"ShowWarning", [] { return core::ShowWarning("Бумага кончается", "Внимание"); }, 1, TMsgDlgKind::Warning,
         "Бумага кончается.", {"ОК"}, 0, 1},
        {"ShowInfo", [] { return core::ShowInfo("Смена открыта", "Информация"); }, 1, TMsgDlgKind::Information,
         "Смена открыта.", {"ОК"}, 0, 1},
        {"ShowErrorF formats", [] { core::ShowErrorF("Колонка %d: %s", {3, "нет ответа"}, "Ошибка"); return 0; }, 1,
         TMsgDlgKind::Error, "Колонка 3: нет ответа.", {"ОК"}, 0, 0},
        {"ShowInfoF formats", [] { core::ShowInfoF("Чеков: %d", {12}, "Итог"); return 0; }, 1,
         TMsgDlgKind::Information, "Чеков: 12.", {"ОК"}, 0, 0},
        {"Confirm Yes", [] { return int(core::Confirm("Закрыть смену?", "Подтвердите")); }, 1,
         TMsgDlgKind::Confirmation, "Закрыть смену?", {"Да", "Нет"}, 0, 1},
        {"Confirm No", [] { return int(core::Confirm("Закрыть смену?", "Подтвердите")); }, 2,
         TMsgDlgKind::Confirmation, "Закрыть смену?", {"Да", "Нет"}, 0, 0},
        {"Confirm default No, Enter", [] { return int(core::Confirm("Удалить?", "Подтвердите", true)); }, 2,
         TMsgDlgKind::Confirmation, "Удалить?", {"Да", "Нет"}, 1, 0},
        {"WarnConfirm default No", [] { return int(core::WarnConfirm("Удалить", "Внимание", true)); }, 1,
         TMsgDlgKind::Warning, "Удалить.", {"Да", "Нет"}, 1, 1},
        {"ConfirmF defaults to Yes", [] { return int(core::ConfirmF("Удалить %s?", {"чек"}, "Подтвердите")); }, 1,
         TMsgDlgKind::Confirmation, "Удалить чек?", {"Да", "Нет"}, 0, 1},
        {"WarnConfirmF default No", [] { return int(core::WarnConfirmF("Удалить %d?", {5}, "Внимание", true)); },
         2, TMsgDlgKind::Warning, "Удалить 5?", {"Да", "Нет"}, 1, 0},
        {"ErrorConfirm of a question", [] { return int(core::ErrorConfirm("Повторить?", "Ошибка")); }, 1,
         TMsgDlgKind::Error, "Повторить?", {"Да", "Нет"}, 0, 1},
        {"ErrorConfirm of a statement", [] { return int(core::ErrorConfirm("Нет бумаги", "Ошибка", true)); }, 2,
         TMsgDlgKind::Error, "Нет бумаги.", {"ОК", "Отмена"}, 1, 0},
        {"ErrorConfirm first button", [] { return int(core::ErrorConfirm("Нет бумаги", "Ошибка", true)); }, 1,
         TMsgDlgKind::Error, "Нет бумаги.", {"ОК", "Отмена"}, 1, 1},
        {"DoDlg passes everything", [] {
             return core::DoDlg("Выберите", "Оплата", TMsgDlgKind::None, {"Нал", "Карта", "Талон"}, 2);
         },
         3, TMsgDlgKind::None, "Выберите.", {"Нал", "Карта", "Талон"}, 2, 3},
    };
    for (const HelperRow& row : rows) {
        SCOPED_TRACE(row.name);
        dialogs.shown.clear();
        dialogs.answers = {row.userAnswer};
        EXPECT_EQ(row.call(), row.expected);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(Last().kind, row.kind);
        EXPECT_EQ(Last().message, row.message);
        EXPECT_EQ(Last().buttons, row.buttons);
        EXPECT_EQ(Last().defaultIndex, row.defaultIndex);
        EXPECT_FALSE(Last().hasCancel);  // "Отмена" of ErrorConfirm is a plain button
        EXPECT_EQ(Last().CancelIndex(), -1);
        EXPECT_EQ(Last().color, core::clBtnFace);
        EXPECT_EQ(Last().font.name, "Arial");
    }
}

TEST_F(MessageDialogsTest, ThreeButtonQuestionsOfTheWarehouse)
{
    struct Row {
        const char* name;
        bool yesForAll;  // SelectFromYesYesForAllNo, else ConfirmWithCancel
        int answer;
        std::optional<bool> expected;  // nothing: the silent abort
    } rows[] = {
        {"ConfirmWithCancel Да", false, 1, true},
        {"ConfirmWithCancel Нет", false, 2, false},
        {"ConfirmWithCancel Отмена aborts", false, 3, std::nullopt},
        {"Select Да", true, 1, false},
        {"Select Да для всех", true, 2, true},
        {"Select Нет aborts", true, 3, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dialogs.answers = {row.answer};
        auto call = [&] {
            return row.yesForAll ? core::SelectFromYesYesForAllNo("Заменить файл?", "Вопрос")
                                 : core::ConfirmWithCancel("Сохранить?", "Вопрос");
        };
        if (row.expected)
            EXPECT_EQ(call(), *row.expected);
        else
            EXPECT_THROW(call(), rtl::EAbort);
        EXPECT_EQ(Last().kind, TMsgDlgKind::Confirmation);
        EXPECT_EQ(Last().defaultIndex, 0);
        EXPECT_FALSE(Last().hasCancel);
        EXPECT_EQ(Last().buttons, row.yesForAll ? Buttons({"Да", "Да для всех", "Нет"})
                                                : Buttons({"Да", "Нет", "Отмена"}));
    }
}

TEST_F(MessageDialogsTest, ErrAbortShowsTheErrorThenAbortsSilently)
{
    EXPECT_THROW(core::ErrAbort("Смена не открыта", "Ошибка"), rtl::EAbort);
    EXPECT_EQ(Last().message, "Смена не открыта.");
    EXPECT_EQ(Last().kind, TMsgDlgKind::Error);
    EXPECT_THROW(core::ErrAbortF("Колонка %d занята", {2}, "Ошибка"), rtl::EAbort);
    EXPECT_EQ(Last().message, "Колонка 2 занята.");
    EXPECT_THROW(core::ErrAbort("Пистолет %d", {4}, "Ошибка"), rtl::EAbort);
    EXPECT_EQ(Last().message, "Пистолет 4.");
}

TEST_F(MessageDialogsTest, ShowExceptErrorTakesTheCurrentException)
{
    try {
        throw rtl::Exception("Диск полон");
    } catch (...) {
        core::ShowExceptError("Отчёт не сохранён", "Ошибка");
    }
    EXPECT_EQ(Last().message, "Диск полон\r\nОтчёт не сохранён.");
    try {
        throw rtl::Exception("Диск полон.");
    } catch (...) {
        core::ShowExceptError("", "Ошибка");
    }
    EXPECT_EQ(Last().message, "Диск полон.");
    core::ShowExceptError("Сохранение", "Ошибка");
    EXPECT_EQ(Last().message, "<информация об исключительной ситуации недоступна>\r\nСохранение.");
    EXPECT_EQ(Last().buttons, Buttons({"ОК"}));
}

// ---- The dialog itself ----

TEST_F(MessageDialogsTest, CancelButtonIsAppendedAndAnswersZero)
{
    dialogs.answers = {0};
    EXPECT_EQ(core::CustomDlgWithCancel(TMsgDlgKind::Confirmation, "Печатать?", "Чек", {"Да", "Нет"}, 0), 0);
    EXPECT_EQ(Last().buttons, Buttons({"Да", "Нет", "Отмена"}));
    EXPECT_TRUE(Last().hasCancel);
    EXPECT_EQ(Last().CancelIndex(), 2);
    EXPECT_EQ(Last().message, "Печатать?");  // the dialog itself does not close sentences
}

TEST_F(MessageDialogsTest, CancelAsTheDefaultIsAnOrdinaryButton)
{
    // Default on "Отмена" itself: it is the default button, not the cancel
    // button, and pressing it answers its position.
    dialogs.answers = {3};
    EXPECT_EQ(core::CustomDlgWithCancel(TMsgDlgKind::Warning, "Продолжить", "", {"Да", "Нет"}, 2), 3);
    EXPECT_EQ(Last().defaultIndex, 2);
    EXPECT_EQ(Last().CancelIndex(), -1);
}

TEST_F(MessageDialogsTest, VariantArrayButtonsAreConvertedToText)
{
    rtl::Variant buttons = rtl::VarArrayOf({rtl::Variant("Сумма"), rtl::Variant(50)});
    core::CustomDlgWithCancel(TMsgDlgKind::None, "Как?", "", buttons, 1);
    EXPECT_EQ(Last().buttons, Buttons({"Сумма", "50", "Отмена"}));
    EXPECT_THROW(core::CustomDlgWithCancel(TMsgDlgKind::None, "Как?", "", rtl::Variant(5), 0), rtl::EVariantError);
}

TEST_F(MessageDialogsTest, FontAndColourReachTheService)
{
    core::TDlgFont big;
    big.name = "DejaVu Sans";
    big.size = 20;
    big.style = core::kFontBold;
    core::CustomDlg(TMsgDlgKind::Information, "Текст", "", {"ОК"}, 0, 0x0000FF, &big);
    EXPECT_EQ(Last().font.name, "DejaVu Sans");
    EXPECT_EQ(Last().font.size, 20);
    EXPECT_EQ(Last().color, 0x0000FF);
    core::CustomDlg(TMsgDlgKind::Information, "Текст", "", {"ОК"}, 0, core::clNone, nullptr);
    EXPECT_EQ(Last().font.name, "Arial");
    EXPECT_EQ(Last().font.size, 12);
    EXPECT_EQ(Last().font.charset, 204);
    EXPECT_EQ(Last().color, core::clNone);
}

TEST_F(MessageDialogsTest, EmptyButtonListIsRefused)
{
    try {
        core::CustomDlg(TMsgDlgKind::Error, "Текст", "", {}, 0);
        FAIL() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid buttons descriptor in CustomDlg");
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

// ---- Automatic mode ----

TEST_F(MessageDialogsTest, AutomaticModeAnswersTheDefaultWithoutShowing)
{
    core::CustomDlgAutoMode = true;
    EXPECT_FALSE(core::Confirm("Удалить?", "Подтвердите", true));
    EXPECT_TRUE(core::Confirm("Удалить?", "Подтвердите", false));
    EXPECT_EQ(core::ShowError("Нет связи", "Ошибка"), 1);
    EXPECT_EQ(core::CustomDlgWithCancel(TMsgDlgKind::Warning, "?", "", {"А", "Б"}, 1), 2);
    // Unattended callers pass empty lists too: the answer comes before the check.
    EXPECT_EQ(core::CustomDlg(TMsgDlgKind::Error, "Текст", "", {}, 0), 1);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(MessageDialogsTest, AutomaticModeHookSeesTheDialogAndMayChangeTheAnswer)
{
    struct Seen {
        TMsgDlgKind kind;
        std::string message;
        int result;
        bool addCancel;
        int defaultIndex, highIndex;
        Buttons buttons;
        std::string caption;
    };
    std::vector<Seen> seen;
    core::CustomDlgAutoMode = true;
    core::OnCustomDlgAutoClose = [&](TMsgDlgKind kind, const std::string& message, int& result, bool addCancel,
                                     int defaultIndex, int highIndex, const Buttons& buttons,
                                     const std::string& caption) {
        seen.push_back({kind, message, result, addCancel, defaultIndex, highIndex, buttons, caption});
        if (caption == "Изменить")
            result = 0;
    };
    EXPECT_EQ(core::CustomDlgWithCancel(TMsgDlgKind::Warning, "Печатать", "Чек", {"Да", "Нет"}, 1), 2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, TMsgDlgKind::Warning);
    EXPECT_EQ(seen[0].message, "Печатать");
    EXPECT_EQ(seen[0].result, 2);
    EXPECT_TRUE(seen[0].addCancel);
    EXPECT_EQ(seen[0].defaultIndex, 1);
    EXPECT_EQ(seen[0].highIndex, 1);  // the caller's buttons; "Отмена" is not among them
    EXPECT_EQ(seen[0].buttons, Buttons({"Да", "Нет"}));
    EXPECT_EQ(seen[0].caption, "Чек");

    EXPECT_FALSE(core::Confirm("Удалить?", "Изменить"));
    EXPECT_EQ(seen.back().message, "Удалить?");
    EXPECT_TRUE(dialogs.shown.empty());
}

// ---- Threads ----

TEST_F(MessageDialogsTest, DialogFromAWorkerRunsInTheMainThreadAndTheWorkerWaits)
{
    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previousDispatcher = rtl::SetUiDispatcher(&dispatcher);
    std::atomic<bool> finished{false};
    std::optional<bool> answer;
    bool abortedWithError = false;
    dialogs.answers = {2};
    std::thread worker([&] {
        answer = core::Confirm("Отпустить колонку?", "Колонка 1");
        dialogs.throwOnShow = true;  // the main thread is idle in WaitUntil now
        try {
            core::ShowError("Ошибка связи", "");
        } catch (const rtl::Exception& e) {
            abortedWithError = std::string(e.what()) == "no window";
        }
        finished = true;
        dispatcher.Wake();
    });
    EXPECT_TRUE(dispatcher.WaitUntil([&] { return finished.load(); }, 10000));
    worker.join();
    rtl::SetUiDispatcher(previousDispatcher);

    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(abortedWithError);  // the dialog's exception reached the caller
    ASSERT_EQ(dialogs.threads.size(), 2u);
    EXPECT_EQ(dialogs.threads[0], std::this_thread::get_id());
    EXPECT_EQ(dialogs.threads[1], std::this_thread::get_id());
}

// ---- Without a registered service ----

TEST(HeadlessDialogs, AnswerTheDefaultAndCancelInput)
{
    core::IDialogService* previous = core::SetDialogService(nullptr);
    EXPECT_FALSE(core::Confirm("Удалить?", "", true));
    EXPECT_TRUE(core::Confirm("Удалить?", "", false));
    EXPECT_EQ(core::CustomDlgWithCancel(TMsgDlgKind::None, "?", "", {"А", "Б"}, 1), 2);
    EXPECT_THROW(core::InputStr("Имя", "Ввод", "Иван"), rtl::EAbort);  // nobody can type
    core::SetDialogService(previous);
}

// Whether anybody answers: a retry question must not count on a dialog
// that answers itself.
TEST(HeadlessDialogs, WhetherTheDialogsAnswerThemselves)
{
    ScriptedDialogs seen;
    core::HeadlessDialogService headless;
    core::StderrEchoDialogService echoHeadless(headless), echoSeen(seen);
    struct Case {
        const char* name;
        core::IDialogService* service;  // nullptr: none registered
        bool automatic;
        bool answerThemselves;
    } cases[] = {
        {"none registered: the headless one", nullptr, false, true},
        {"a service somebody sees", &seen, false, false},
        {"the headless one echoed", &echoHeadless, false, true},
        {"a seen one echoed", &echoSeen, false, false},
        {"automatic mode over a seen one", &seen, true, true},
    };
    core::IDialogService* previous = core::SetDialogService(nullptr);
    for (const Case& c : cases) {
        core::SetDialogService(c.service);
        core::CustomDlgAutoMode = c.automatic;
        EXPECT_EQ(core::DialogsAnswerThemselves(), c.answerThemselves) << c.name;
    }
    core::CustomDlgAutoMode = false;
    core::SetDialogService(previous);
}

// ---- Input prompts ----

TEST_F(MessageDialogsTest, InputStrShowsTheDefaultAndReturnsTheText)
{
    dialogs.typed = "Петров";
    EXPECT_EQ(core::InputStr("Фамилия", "Оператор", "Иванов"), "Петров");
    ASSERT_EQ(dialogs.inputs.size(), 1u);
    EXPECT_EQ(dialogs.inputs[0].caption, "Оператор");
    EXPECT_EQ(dialogs.inputs[0].prompt, "Фамилия");
    EXPECT_EQ(dialogs.inputs[0].shownValue, "Иванов");
    EXPECT_FALSE(dialogs.inputs[0].masked);
    dialogs.typed.reset();
    EXPECT_THROW(core::InputStr("Фамилия", "Оператор", ""), rtl::EAbort);
}

TEST_F(MessageDialogsTest, InputIntTakesDecimalIntegersOnly)
{
    struct Row {
        const char* name;
        const char* typed;
        std::optional<std::int32_t> expected;  // nothing: conversion error
    } rows[] = {
        {"plain", "42", 42},
        {"negative", "-7", -7},
        {"blanks around", " 15 ", 15},
        {"letters", "abc", std::nullopt},
        {"hexadecimal is not decimal", "$1F", std::nullopt},
        {"0x form is not decimal", "0x1F", std::nullopt},
        {"fraction", "1,5", std::nullopt},
        {"too large", "2147483648", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dialogs.typed = row.typed;
        if (row.expected)
            EXPECT_EQ(core::InputInt("Количество", "Ввод", 3), *row.expected);
        else
            EXPECT_THROW(core::InputInt("Количество", "Ввод", 3), rtl::EConvertError);
        EXPECT_EQ(dialogs.inputs.back().shownValue, "3");
    }
    dialogs.typed.reset();
    EXPECT_THROW(core::InputInt("Количество", "Ввод", -12), rtl::EAbort);
    EXPECT_EQ(dialogs.inputs.back().shownValue, "-12");
}

TEST_F(MessageDialogsTest, InputFltAcceptsCommaAndFullStopWhateverTheSeparator)
{
    rtl::FormatSettings& settings = rtl::DefaultFormatSettings();
    const std::string saved = settings.decimalSeparator;
    for (const char* separator : {",", "."}) {
        SCOPED_TRACE(separator);
        settings.decimalSeparator = separator;
        for (const char* typed : {"1,5", "1.5", " 1.5 "}) {
            SCOPED_TRACE(typed);
            dialogs.typed = typed;
            EXPECT_DOUBLE_EQ(core::InputFlt("Литры", "Ввод", 2.25), 1.5);
            EXPECT_EQ(dialogs.inputs.back().shownValue, std::string("2") + separator + "25");
        }
        dialogs.typed = "полтора";
        EXPECT_THROW(core::InputFlt("Литры", "Ввод", 1), rtl::EConvertError);
        EXPECT_EQ(dialogs.inputs.back().shownValue, "1");
        dialogs.typed = "1,5.0";  // two separators after the replacement
        EXPECT_THROW(core::InputFlt("Литры", "Ввод", 1), rtl::EConvertError);
    }
    settings.decimalSeparator = saved;
}

}  // namespace
