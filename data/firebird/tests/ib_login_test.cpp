/*
 * Checks how login settings travel between a database, the dialog state and back, and how Open
 * reacts to the dialog's answer. The state holds list positions, which are turned into names and
 * dialect numbers when applied.
 */
#include <gtest/gtest.h>

#include "data/firebird/ib_login.h"
#include "fb_fixture.h"

namespace data {
namespace {

TEST(IbLogin, FillsFromAndWritesBackToTheDatabase)
{
    EXPECT_EQ(25u, LoginCharSets().size());
    EXPECT_EQ("WIN1251", LoginCharSets()[17]);
    const LoginDialogState fresh = TIbcLoginDialogLogic::FormCreate();
    EXPECT_EQ(0, fresh.charSetIndex);
    EXPECT_EQ("3", LoginDialects()[static_cast<size_t>(fresh.dialectIndex)]);

    TibcDatabase db;
    db.SetParams({"user_name=SYSDBA", "lc_ctype=KOI8R", "password=x"});
    db.SetDialect(1);
    LoginDialogState s = TIbcLoginDialogLogic::FromDatabase(db);
    EXPECT_EQ("SYSDBA", s.userName);
    EXPECT_EQ("x", s.password);
    // KOI8R gives -1 and not 0, since 0 is a real entry of the list.
    EXPECT_EQ(-1, s.charSetIndex) << "a set not in the list selects nothing";
    EXPECT_EQ(0, s.dialectIndex);
    s.userName = "CLERK";
    s.roleName = "R";
    s.charSetIndex = 17;
    // Position 1 stands for dialect 3, as position 0 stood for dialect 1 above.
    s.dialectIndex = 1;
    TIbcLoginDialogLogic::ApplyTo(s, db);
    EXPECT_EQ("CLERK", db.ConnectParams().Username());
    EXPECT_EQ("R", db.ConnectParams().RoleName());
    EXPECT_EQ("WIN1251", db.ConnectParams().CharacterSet());
    EXPECT_EQ(3, db.Dialect());
}

class IbLoginOpen : public testing::FirebirdTest {};

TEST_F(IbLoginOpen, CancelLeavesTheDatabaseClosedSilently)
{
    CreateFirebirdDatabase(path_);
    TibcDatabase db;
    db.ConnectParams().SetPath(path_);
    db.SetLoginPrompt(true);
    EXPECT_THROW(db.Open(), EDatabaseError) << "no window registered";
    int shown = 0;
    auto previous = SetLoginDialog([&](LoginDialogState& s) {
        ++shown;
        return false;
    });
    // A cancelled dialog raises EAbort, a missing one EDatabaseError.
    EXPECT_THROW(db.Open(), rtl::EAbort);
    EXPECT_FALSE(db.Connected());
    SetLoginDialog([&](LoginDialogState& s) {
        s.charSetIndex = 17;
        return true;
    });
    db.Open();
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ("WIN1251", db.ConnectParams().CharacterSet());
    db.Close();
    db.OnLogin = [](TibcDatabase&) { return false; };
    EXPECT_THROW(db.Open(), rtl::EAbort);
    // The dialog is shared by the whole process, and these lambdas refer to locals, so the
    // previous one is put back before the test ends.
    SetLoginDialog(previous);
    EXPECT_EQ(1, shown);
}

}  // namespace
}  // namespace data
