// The request window offscreen over a trade database: a new request's
// caption and receiver, a ware added once, the checks before saving, the
// save with a request file that fails (the request stays stored, OK again
// stores no second one and writes the file once a folder is there), the
// plain-text file on demand, and the stored request shown read-only.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

#include "platform/os/folders.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/ui/request_form.h"

namespace warehouse::editors {
namespace {

class RequestWindow : public warehouse::testing::KindsTest {
protected:
    TRequestWindowEnv Env()
    {
        TRequestWindowEnv env;
        env.now = [] { return rtl::EncodeDateTime(2026, 12, 29, 10, 0, 0, 0); };
        env.ownObject = 7;
        env.autocreateFile = true;
        env.folders = [this](std::int32_t) { return settings; };
        env.confirm = [this](const std::string& t) {
            shown.push_back("confirm: " + t);
            return true;
        };
        env.info = [this](const std::string& t) { shown.push_back("info: " + t); };
        env.error = [this](const std::string& t) { shown.push_back("error: " + t); };
        return env;
    }
    int Requests() { return Int("select count(*) from wareComings where flags = 1"); }
    std::vector<std::string> shown;
    TExchangeSettings settings;
};

TEST_F(RequestWindow, SaveWithAFailedFileThenOkAgain)
{
    TRequestForm form(-1, false, Env());
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Заявка [создание]"));
    EXPECT_EQ(form.Receiver()->currentIndex(), 0) << "the only trade object";
    EXPECT_FALSE(form.OkClick());
    EXPECT_EQ(shown.back(), "error: В заявке нет товаров");
    ASSERT_TRUE(form.AddWare(101, 3));
    EXPECT_FALSE(form.AddWare(101, 5)) << "a ware once";
    EXPECT_EQ(form.Lines()->rowCount(), 1);
    EXPECT_FALSE(form.OkClick()) << "no exchange folder";
    EXPECT_EQ(shown.back(), std::string("error: ") + kNoExchangePath);
    EXPECT_EQ(Requests(), 1);
    EXPECT_GE(form.Code(), 0);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Заявка [редактирование]"));
    settings.ioLongPath = folder_ + "/exchange";
    EXPECT_TRUE(form.OkClick());
    EXPECT_EQ(Requests(), 1) << "not stored twice";
    EXPECT_EQ(shown.back(), "info: Заявка успешно сформирована.");
    const std::string docId = rtl::VarToStr(Value("select docID from wareComings where flags = 1"));
    EXPECT_TRUE(os::FileExists(folder_ + "/exchange/" + docId + ".4"));
    const std::string name = form.SaveToTextFile();
    EXPECT_EQ(name, "Заявка " + docId + ".4");
    EXPECT_TRUE(os::FileExists(folder_ + "/exchange/Copy/" + name));

    TRequestForm view(form.Code(), true, Env());
    view.show();
    EXPECT_EQ(view.windowTitle(), QString::fromUtf8("Заявка [просмотр]"));
    ASSERT_EQ(view.Lines()->rowCount(), 1);
    EXPECT_EQ(view.Lines()->item(0, 1)->text(), QString::fromUtf8("Товар 101"));
    EXPECT_TRUE(view.Number()->isReadOnly());
}

}  // namespace
}  // namespace warehouse::editors
