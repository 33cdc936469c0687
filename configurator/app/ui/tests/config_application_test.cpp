// The application's exception guard, offscreen: an exception raised by a
// window's event handler is shown in an error box and the program goes on.
#include "configurator/app/ui/config_application.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>
#include <stdexcept>

#include <gtest/gtest.h>

#include "configurator/app/app_except.h"
#include "configurator/app/tests/config_test_support.h"
#include "data/ui/wait_message_form.h"
#include "platform/db/db_error.h"

namespace configurator {
namespace {

using testing::ScriptedDialogs;

// A window whose handler of one event type raises.
class ThrowingWidget final : public QWidget {
public:
    std::function<void()> raise;
    int handled = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            ++handled;
            raise();
        }
        return QWidget::event(e);
    }
};

TEST(ConfigApplication, EventHandlerExceptionIsShownAndTheProgramGoesOn)
{
    const struct {
        const char* name;
        std::function<void()> raise;
        const char* shown;
    } cases[] = {
        {"engine error", [] { throw db::EDBEngineError("x", 0x2604); }, "Требуется ввести значение"},
        {"plain error", [] { throw std::runtime_error("Нет связи"); }, "Нет связи"},
        {"silent abort", [] { throw rtl::EAbort("Operation aborted"); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        TAppExcept handler;
        ThrowingWidget w;
        w.raise = c.raise;
        QEvent e(QEvent::User);
        EXPECT_FALSE(DeliverGuarded([&] { return QCoreApplication::sendEvent(&w, &e); }, &handler));
        EXPECT_EQ(w.handled, 1);
        if (c.shown) {
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            EXPECT_EQ(dialogs.boxes[0].caption, "Ошибка");
            EXPECT_TRUE(dialogs.Shown(c.shown)) << dialogs.boxes[0].message;
        } else {
            EXPECT_TRUE(dialogs.boxes.empty());
        }
        // The window still takes events afterwards.
        w.raise = [] {};
        QEvent again(QEvent::User);
        EXPECT_TRUE(DeliverGuarded([&] { return QCoreApplication::sendEvent(&w, &again); }, &handler));
        EXPECT_EQ(w.handled, 2);
    }
}

TEST(ConfigApplication, WithoutAHandlerTheExceptionGoesOn)
{
    ThrowingWidget w;
    w.raise = [] { throw std::runtime_error("до окна"); };
    QEvent e(QEvent::User);
    EXPECT_THROW(DeliverGuarded([&] { return QCoreApplication::sendEvent(&w, &e); }, nullptr), std::runtime_error);
}

// The start's wait message: on the shared wait window while the drivers
// load, gone after, also when the start fails on the way.
TEST(ConfigApplication, DriverLoadingWaitIsShownUntilTheStartIsPast)
{
    station::TWaitStack& stack = station::ui::WaitStack();
    ASSERT_FALSE(stack.Visible());
    {
        TDriverLoadingWait wait;
        EXPECT_TRUE(stack.Visible());
        EXPECT_EQ(stack.Displayed().message,
                  "Нирт-Конфигуратор: Пожалуйста подождите, выполняется загрузка драйверов оборудования...");
        ASSERT_NE(station::ui::SharedWaitForm(), nullptr);
        EXPECT_EQ(station::ui::SharedWaitForm()->InfoLabel()->text().toStdString(), stack.Displayed().message);
    }
    EXPECT_FALSE(stack.Visible());
    try {
        TDriverLoadingWait wait;
        throw std::runtime_error("start failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(stack.Visible()) << "whatever ended the start";
    EXPECT_TRUE(stack.Stack().empty());
}

}  // namespace
}  // namespace configurator
