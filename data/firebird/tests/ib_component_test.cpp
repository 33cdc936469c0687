/*
 * Checks how a Firebird status vector turns into an error class, a list of codes and finally an
 * exception. The first tests call the free functions on hand-made vectors and strings, so no
 * server takes part. The probe classes write words straight into the inherited status_ and then
 * call CheckErr, whose outcome is either an exception for the caller or a call to
 * HandleConnectionLossage. The live test at the end runs real SQL to show that server errors
 * arrive as the same classes.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "data/firebird/ib_component.h"
#include "fb_fixture.h"

namespace data {
namespace {

TEST(IbErrors, ClassFromStatusVector)
{
    struct Row {
        const char* name;
        // Words are read as pairs of type and value, except isc_arg_cstring, which is followed by
        // a length and a pointer. In the counted string row, a step of only two words would land
        // on the 0 at index 2, take it for the end and miss code 335544466.
        std::vector<ISC_STATUS> sv;
        IbErrorClass cls;
        std::vector<std::int32_t> codes;
    } rows[] = {
        {"empty vector", {0}, IbErrorClass::Plain, {}},
        {"first code unknown, second no_dup",
         {isc_arg_gds, 335544321, isc_arg_gds, 335544349, isc_arg_end},
         IbErrorClass::KeyViolation,
         {335544321, 335544349}},
        {"unique key after a string argument",
         {isc_arg_gds, 335544665, isc_arg_string, 0, isc_arg_end},
         IbErrorClass::KeyViolation,
         {335544665}},
        {"deadlock", {isc_arg_gds, 335544336, isc_arg_end}, IbErrorClass::LockingError, {335544336}},
        {"lock conflict", {isc_arg_gds, 335544345, isc_arg_end}, IbErrorClass::LockingError, {335544345}},
        {"foreign key", {isc_arg_gds, 335544466, isc_arg_end}, IbErrorClass::ForeignKeyViolation, {335544466}},
        {"user exception", {isc_arg_gds, 335544517, isc_arg_end}, IbErrorClass::UserException, {335544517}},
        {"counted string takes two words",
         {isc_arg_cstring, 1, 0, isc_arg_gds, 335544466, isc_arg_end},
         IbErrorClass::ForeignKeyViolation,
         {335544466}},
        {"first table code wins", {isc_arg_gds, 335544517, isc_arg_gds, 335544349, 0}, IbErrorClass::UserException,
         {335544517, 335544349}},
        {"code beyond word 20 is not read",
         {2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 1, 335544349},
         IbErrorClass::Plain,
         {}},
        {"type word at 19 without its code", {2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 4, 1, 335544349},
         IbErrorClass::Plain, {}},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The functions get a bare pointer, so a short vector is padded with zeros, which read as
        // isc_arg_end. The two longest rows keep their own size: their key violation code sits at
        // index 21 and index 20, past the ISC_STATUS_LENGTH words that count.
        r.sv.resize(std::max<size_t>(r.sv.size(), ISC_STATUS_LENGTH), 0);
        EXPECT_EQ(r.cls, ClassifyStatusVector(r.sv.data()));
        EXPECT_EQ(r.codes, StatusVectorCodes(r.sv.data()));
    }
}

TEST(IbErrors, SentenceEndRule)
{
    // Trailing control characters are dropped only when a dot has to be added, and the cut stops
    // at the last remaining character. So "abc\r\n" becomes "abc.", "done.\n" passes unchanged and
    // a lone "\n" keeps its line feed before the dot.
    struct Row {
        const char* name;
        const char* in;
        const char* out;
    } rows[] = {
        {"empty stays empty", "", ""},
        {"letter gets a dot", "violation of PRIMARY KEY", "violation of PRIMARY KEY."},
        {"question mark kept", "really?", "really?"},
        {"dot and line feed kept as they are", "done.\n", "done.\n"},
        {"trailing control dropped before the dot", "abc\r\n", "abc."},
        {"one control character stays", "\n", "\n."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.out, AddDot(r.in));
    }
}

TEST(IbErrors, IsKeyViolationByEitherCode)
{
    EInterbaseError e("x", -803, {335544349});
    EXPECT_TRUE(e.IsKeyViolation());
    EXPECT_FALSE(EInterbaseError("x", 0, {335544466}).IsKeyViolation());
}

class Probe : public TibcComponent {
public:
    int lost = 0;
    // Clears the whole array first, so words left by an earlier call cannot follow the new ones.
    // The list must not be longer than status_, because the copy does not check.
    void Fill(std::initializer_list<ISC_STATUS> words)
    {
        std::fill(std::begin(status_), std::end(status_), 0);
        std::copy(words.begin(), words.end(), status_);
    }

protected:
    // Returns instead of throwing, so CheckErr comes back normally after a loss and the test can
    // read the count.
    void HandleConnectionLossage() override { ++lost; }
};

TEST(IbErrors, CheckErrRules)
{
    testing::EnsureFirebirdRoot();
    Probe p;
    p.Fill({isc_arg_gds, kIscLostDbConnection, 0});
    p.CheckErr(kIscLostDbConnection, false);
    EXPECT_EQ(0, p.lost) << "raise = false never raises nor reports";
    p.CheckErr(kIscLostDbConnection);
    EXPECT_EQ(1, p.lost) << "a lost connection goes to the component";
    // Zero means success, so nothing may be thrown here although the last Fill wrote an error
    // vector.
    p.CheckErr(0);
    p.Fill({isc_arg_gds, kIscNoDup, 0});
    try {
        p.CheckErr(kIscNoDup);
        FAIL();
    } catch (const EibcKeyViolation& e) {
        EXPECT_EQ((std::vector<std::int32_t>{kIscNoDup}), e.ErrorCodes());
        EXPECT_FALSE(std::string(e.what()).empty());
        EXPECT_EQ('.', std::string(e.what()).back());
    }
}

// A component with the base's loss handling (alerters, generators).
class PlainProbe : public TibcComponent {
public:
    void Fill(std::initializer_list<ISC_STATUS> words)
    {
        std::fill(std::begin(status_), std::end(status_), 0);
        std::copy(words.begin(), words.end(), status_);
    }
};

TEST(IbErrors, BrokenConnectionCodesTakeTheLossPath)
{
    testing::EnsureFirebirdRoot();
    struct Row {
        const char* name;
        std::int32_t code;
        bool loss;       // handed to HandleConnectionLossage
        bool baseRaises; // the base handling raises it as a plain error
    } rows[] = {
        {"isc_lost_db_connection", kIscLostDbConnection, true, false},
        {"read error on a dead server's socket", kIscNetReadErr, true, true},
        {"write error on a dead server's socket", kIscNetWriteErr, true, true},
        {"wrong login is no loss", kIscLogin, false, true},
        {"network error while connecting is no loss", 335544721, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.loss, IsConnectionLossCode(r.code));
        // Each row runs twice: this probe shows whether the loss handler is called, and PlainProbe
        // below shows what the base handler makes of the same code. A read error, for example,
        // counts one loss here and is raised there as a plain error.
        Probe counting;
        counting.Fill({isc_arg_gds, r.code, 0});
        try {
            counting.CheckErr(r.code);
        } catch (const EInterbaseError& e) {
            EXPECT_FALSE(r.loss) << "a loss goes to the component, not straight out";
            EXPECT_EQ((std::vector<std::int32_t>{r.code}), e.ErrorCodes());
        }
        EXPECT_EQ(r.loss ? 1 : 0, counting.lost);
        PlainProbe plain;
        plain.Fill({isc_arg_gds, r.code, 0});
        bool raised = false;
        try {
            plain.CheckErr(r.code);
        } catch (const EInterbaseError& e) {
            raised = true;
            // typeid of the caught reference gives the dynamic type, so a derived class such as
            // EibcKeyViolation, which this catch would also accept, fails the check.
            EXPECT_EQ(typeid(EInterbaseError), typeid(e)) << "plain class";
        }
        EXPECT_EQ(r.baseRaises, raised);
    }
}

class IbErrorsLive : public testing::FirebirdTest {};

TEST_F(IbErrorsLive, ServerErrorsArriveAsTheirClasses)
{
    auto db = CreateAndOpen();
    Exec(*db, "CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY)");
    Exec(*db, "CREATE TABLE C (ID INTEGER NOT NULL PRIMARY KEY, P_ID INTEGER REFERENCES P(ID))");
    Exec(*db, "CREATE EXCEPTION E_NO 'Нельзя'");
    Exec(*db, "INSERT INTO P VALUES (1)");
    EXPECT_THROW(Exec(*db, "INSERT INTO P VALUES (1)"), EibcKeyViolation);
    EXPECT_THROW(Exec(*db, "INSERT INTO C VALUES (1, 99)"), EibcForeignKeyViolation);
    EXPECT_THROW(Exec(*db, "EXECUTE BLOCK AS BEGIN EXCEPTION E_NO; END"), EibcUserException);
    try {
        Exec(*db, "SELECT FROM");
        FAIL();
    } catch (const EInterbaseError& e) {
        EXPECT_EQ(-104, e.SQLCode());
        EXPECT_FALSE(e.ErrorCodes().empty());
    }
    // Two writers of one row: the second, without waiting, gets a lock error.
    TibcTransaction a, b;
    a.SetDatabase(db.get());
    b.SetDatabase(db.get());
    // Without this, b would wait for a to finish, and a is ended by this same thread further down,
    // so the test would hang.
    b.SetNoWait(true);
    a.Start();
    b.Start();
    a.ExecuteImmediate("UPDATE P SET ID = 1 WHERE ID = 1");
    EXPECT_THROW(b.ExecuteImmediate("UPDATE P SET ID = 1 WHERE ID = 1"), EibcLockingError);
    b.Rollback();
    a.Rollback();
}

}  // namespace
}  // namespace data
