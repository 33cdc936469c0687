// The administrator mode command: what entering asks, what leaving does
// not, the record and the listeners.
#include <gtest/gtest.h>

#include "station/app/admin_mode.h"

namespace {

TEST(AdminMode, EnteringAsksLeavingDoesNot)
{
    struct Row {
        const char* name;
        bool passwordRequired, cardRequired;
        bool passwordRight, cardRight;
        bool entered;
        int passwordAsks, cardAsks;
    } rows[] = {
        {"nothing set: entered without questions", false, false, false, false, true, 0, 0},
        {"password right", true, false, true, false, true, 1, 0},
        {"password refused: operator mode stays", true, false, false, true, false, 1, 0},
        {"card right", false, true, false, true, true, 0, 1},
        {"card refused", false, true, false, false, false, 0, 1},
        {"both: the card only after the password", true, true, false, true, false, 1, 0},
        {"both right", true, true, true, true, true, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        station::TAdminMode mode;
        std::vector<bool> heard;
        mode.Listen([&heard](bool on) { heard.push_back(on); });
        std::vector<std::string> records;
        int passwordAsks = 0, cardAsks = 0;
        station::TAdminModeHooks h;
        h.passwordRequired = r.passwordRequired;
        h.cardRequired = r.cardRequired;
        h.askPassword = [&] {
            ++passwordAsks;
            return r.passwordRight;
        };
        h.checkCard = [&] {
            ++cardAsks;
            return r.cardRight;
        };
        h.infoRecord = [&records](const std::string& t) { records.push_back(t); };
        EXPECT_EQ(mode.Switch(h), r.entered);
        EXPECT_EQ(mode.On(), r.entered);
        EXPECT_EQ(passwordAsks, r.passwordAsks);
        EXPECT_EQ(cardAsks, r.cardAsks);
        if (r.entered) {
            EXPECT_EQ(records, std::vector<std::string>{"Произведен переход в режим администратора"});
            EXPECT_EQ(heard, std::vector<bool>{true});
            // Leaving asks nothing.
            passwordAsks = cardAsks = 0;
            EXPECT_TRUE(mode.Switch(h));
            EXPECT_FALSE(mode.On());
            EXPECT_EQ(passwordAsks + cardAsks, 0);
            EXPECT_EQ(records.back(), "Произведен переход в режим оператора");
            EXPECT_EQ(heard, (std::vector<bool>{true, false}));
        } else {
            EXPECT_TRUE(records.empty());
            EXPECT_TRUE(heard.empty());
        }
    }
}

TEST(AdminMode, NoCardReaderRefusesARequiredCard)
{
    station::TAdminMode mode;
    station::TAdminModeHooks h;
    h.cardRequired = true;
    EXPECT_FALSE(mode.Switch(h));
    EXPECT_FALSE(mode.On());
}

}  // namespace
