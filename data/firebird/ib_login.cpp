#include "data/firebird/ib_login.h"

#include <algorithm>
#include <mutex>

#include "data/firebird/ib_database.h"

namespace data {
namespace {

std::mutex g_runnerMutex;
LoginDialogRunner g_runner;

}  // namespace

const std::vector<std::string>& LoginCharSets()
{
    static const std::vector<std::string> sets = {
        "", "OCTETS", "ASCII", "UNICODE_FSS", "SJIS_0208", "EUCJ_0208", "DOS437", "DOS850", "DOS865",
        "ISO8859_1", "DOS852", "DOS857", "DOS860", "DOS861", "DOS863", "CYRL", "WIN1250", "WIN1251",
        "WIN1252", "WIN1253", "WIN1254", "NEXT", "KSC_5601", "BIG_5", "GB_2312"};
    return sets;
}

const std::vector<std::string>& LoginDialects()
{
    static const std::vector<std::string> dialects = {"1", "3"};
    return dialects;
}

LoginDialogState TIbcLoginDialogLogic::FormCreate()
{
    return LoginDialogState{};
}

LoginDialogState TIbcLoginDialogLogic::FromDatabase(const TibcDatabase& database)
{
    LoginDialogState s = FormCreate();
    s.userName = database.ParamValue("user_name");
    s.roleName = database.ParamValue("sql_role_name");
    s.password = database.ParamValue("password");
    const std::string set = database.ParamValue("lc_ctype");
    const auto& sets = LoginCharSets();
    const auto it = std::find(sets.begin(), sets.end(), set);
    s.charSetIndex = it == sets.end() ? -1 : static_cast<int>(it - sets.begin());
    s.dialectIndex = database.Dialect() == 1 ? 0 : 1;
    return s;
}

void TIbcLoginDialogLogic::ApplyTo(const LoginDialogState& s, TibcDatabase& database)
{
    const auto& sets = LoginCharSets();
    database.SetParamValue("user_name", s.userName);
    database.SetParamValue("sql_role_name", s.roleName);
    database.SetParamValue("password", s.password);
    database.SetParamValue("lc_ctype",
                           s.charSetIndex >= 0 && s.charSetIndex < static_cast<int>(sets.size()) ? sets[static_cast<size_t>(s.charSetIndex)] : "");
    database.SetDialect(s.dialectIndex == 1 ? 3 : 1);
}

LoginDialogRunner SetLoginDialog(LoginDialogRunner runner)
{
    std::lock_guard lock(g_runnerMutex);
    std::swap(g_runner, runner);
    return runner;
}

bool ShowLoginDialog(TibcDatabase& database)
{
    LoginDialogRunner runner;
    {
        std::lock_guard lock(g_runnerMutex);
        runner = g_runner;
    }
    if (!runner)
        throw EDatabaseError("Окно подключения к базе данных недоступно в этой программе");
    LoginDialogState state = TIbcLoginDialogLogic::FromDatabase(database);
    if (!runner(state))
        return false;
    TIbcLoginDialogLogic::ApplyTo(state, database);
    return true;
}

}  // namespace data
