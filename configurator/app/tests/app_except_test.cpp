#include "configurator/app/app_except.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "core/base/runtime/message_dialogs.h"
#include "platform/db/db_error.h"
#include "platform/rtl/exceptions.h"

namespace configurator {
namespace {

class BoxRecorder final : public core::IDialogService {
public:
    BoxRecorder() { previous_ = core::SetDialogService(this); }
    ~BoxRecorder() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        boxes.push_back(r);
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

    std::vector<core::TMessageDialogRequest> boxes;

private:
    core::IDialogService* previous_ = nullptr;
};

TEST(ConfigAppExcept, WhatReachesTheMessageLoopIsShown)
{
    const struct {
        const char* name;
        std::function<void()> raise;
        const char* text;  // nullptr: nothing shown
    } cases[] = {
        {"duplicate key", [] { throw db::EDBEngineError("Key violation", 0x2601); },
         "Данные в ключевом столбце не должны повторяться"},
        {"lookup value, first code", [] { throw db::EDBEngineError("x", 9735); }, "Выберите значение из списка"},
        {"lookup value, second code", [] { throw db::EDBEngineError("x", 9736); }, "Выберите значение из списка"},
        {"another engine code", [] { throw db::EDBEngineError("Index is out of date", 0x2600); },
         "Ошибка базы данных $2600: Index is out of date"},
        {"any other error: its own message", [] { throw std::runtime_error("Диск переполнен"); }, "Диск переполнен"},
        {"a database error that is not the engine's", [] { throw db::EDatabaseError("Поле не найдено"); },
         "Поле не найдено"},
        {"the silent abort shows nothing", [] { throw rtl::EAbort("Operation aborted"); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoxRecorder boxes;
        TAppExcept handler;
        try {
            c.raise();
            FAIL() << "nothing raised";
        } catch (const std::exception& e) {
            handler.HandleException(e);
        }
        if (!c.text) {
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_EQ(handler.Shown(), 0);
            continue;
        }
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, "Ошибка");
        EXPECT_EQ(boxes.boxes[0].kind, core::TMsgDlgKind::Error);
        EXPECT_EQ(boxes.boxes[0].message.rfind(c.text, 0), 0u) << boxes.boxes[0].message;
        EXPECT_EQ(handler.Shown(), 1);
    }
}

}  // namespace
}  // namespace configurator
