// The Vimo identification terminals' set-up: what the dialog lists, how it
// reads and writes the two texts, and what it refuses.
#include "configurator/app/vimo_vid_config.h"

#include <gtest/gtest.h>

namespace configurator {
namespace {

// The codes 3 and 5 are the ones the record texts below refer to; 0 in a text means no product.
devices::TVidProductList Products()
{
    devices::TVidProductList p;
    p.Add(3, "АИ-92");
    p.Add(5, "ДТ");
    return p;
}

// The address links a text record to a device: records store the address, while the dialog works
// with the numeric value.
const std::vector<TVimoNetDevice> kNet{{0x1000000, "10.0.0.5"}, {0x1000002, "10.0.0.7"}};

TEST(VimoVidConfig, ChoiceLists)
{
    TVimoVidConfigLogic logic(Products(), kNet, "", "");
    // 32 serial ports plus the two network devices. A serial value is the port number less one, so
    // COM1 is 0; a device keeps its own value, and 0x1000002 is shown as C7-3.
    ASSERT_EQ(logic.Coms().size(), 34u);
    EXPECT_EQ(logic.Coms()[0].text, "COM1");
    EXPECT_EQ(logic.Coms()[0].value, 0);
    EXPECT_EQ(logic.Coms()[31].text, "COM32");
    EXPECT_EQ(logic.Coms()[32].text, "C7-1");
    EXPECT_EQ(logic.Coms()[33].text, "C7-3");
    EXPECT_EQ(logic.Coms()[33].value, 0x1000002);
    ASSERT_EQ(logic.Channels().size(), 12u);
    EXPECT_EQ(logic.Channels()[0].text, "<Выделенный>");
    EXPECT_EQ(logic.Channels()[3].text, "C3-3");
    EXPECT_EQ(logic.Channels()[4].text, "C4-4");
    EXPECT_EQ(logic.Channels()[11].text, "C4-11");
    // The entry for no product comes first, so the two products sit at index 1 and 2.
    ASSERT_EQ(logic.Products().size(), 3u);
    EXPECT_EQ(logic.Products()[0].text, "<Нет>");
    EXPECT_EQ(logic.Products()[2].text, "ДТ");
    EXPECT_TRUE(logic.rows.empty()) << "an empty text is an empty list";
    // With an empty parameter text the options take their defaults, among them an identifier
    // length of 5.
    EXPECT_TRUE(logic.bothCards);
    EXPECT_FALSE(logic.noModeQuestion);
    EXPECT_EQ(logic.idLength, 5);
}

TEST(VimoVidConfig, TextsReadAndWritten)
{
    // Records are separated by "~" and fields by "|". The first field is the COM value, the third
    // the host, the fifth the address, the sixth the pump list and the seventh the four product
    // codes. Options are separated by ";", and one that equals its default, such as ids:5, is not
    // written back.
    const struct {
        const char* name;
        std::string list, params;
        std::size_t rows;
        std::string savedList, savedParams;
    } cases[] = {
        {"serial terminal", "2|5||0|2|1,2|3,5,0,0", "", 1, "2|5||0|2|1,2|3,5,0,0", ""},
        {"two records", "0|0||0|1|1|3,0,0,0~1|4||0|2|2,3|5,3,0,0", "nqbc;nqv;ids:7", 2,
         "0|0||0|1|1|3,0,0,0~1|4||0|2|2,3|5,3,0,0", "nqbc;nqv;ids:7"},
        {"network terminal keeps -1 as its COM", "-1|0|10.0.0.7|5001|4|6|3,0,0,0", "ids:5", 1,
         "-1|0|10.0.0.7|5001|4|6|3,0,0,0", ""},
        {"pumps after a zero dropped", "3|0||0|1|1,0,3|3,0,0,0", "", 1, "3|0||0|1|1|3,0,0,0", ""},
        {"other options dropped", "3|0||0|1|1|3,0,0,0", "nqv;speed:9600", 1, "3|0||0|1|1|3,0,0,0", "nqv"},
    };
    for (const auto& c : cases) {
        TVimoVidConfigLogic logic(Products(), kNet, c.list, c.params);
        ASSERT_EQ(logic.rows.size(), c.rows) << c.name;
        // Both texts start with a value that no case expects, so an empty savedParams proves that
        // Save overwrites the old text.
        std::string list = "old", params = "old";
        EXPECT_EQ(logic.Save(list, params), "") << c.name;
        EXPECT_EQ(list, c.savedList) << c.name;
        EXPECT_EQ(params, c.savedParams) << c.name;
    }
}

TEST(VimoVidConfig, NetworkChannelsAndPosting)
{
    TVimoVidConfigLogic logic(Products(), kNet, "-1|0|10.0.0.7|0|4|6|3,0,0,0~-1|0|192.168.1.1|0|5|7|3,0,0,0", "");
    ASSERT_EQ(logic.rows.size(), 2u);
    EXPECT_EQ(logic.rows[0].com, 0x1000002) << "the device of the same address is its COM entry";
    EXPECT_EQ(logic.rows[1].com, -1) << "no device of that address";
    // Works on a copy: PostRow adjusts the host of the row passed to it so that it fits the chosen
    // COM value.
    devices::TVimoVidConfig row = logic.rows[0];
    row.com = 2;
    logic.PostRow(row);
    EXPECT_EQ(row.host, "") << "a serial port drops the address";
    row.com = 0x1000000;
    logic.PostRow(row);
    EXPECT_EQ(row.host, "10.0.0.5") << "a network channel brings its device's";
    // Its COM is -1, neither a serial port nor a known device, so PostRow has nothing to take an
    // address from and leaves the host.
    devices::TVimoVidConfig unknown = logic.rows[1];
    logic.PostRow(unknown);
    EXPECT_EQ(unknown.host, "192.168.1.1") << "an address without its device is kept";
}

TEST(VimoVidConfig, SaveRefusesTheFirstIncompleteRow)
{
    // Each refused case lacks one thing, so the message can be tied to it. The list "0,2" counts
    // as empty because a zero ends a pump list.
    const struct {
        const char* name;
        std::int32_t address;
        std::string pumps;
        std::int32_t code;
        std::string refusal;
    } cases[] = {
        {"no address", 0, "1", 3, "Не задан адрес"},
        {"no pumps", 1, "", 3, "Не заданы номера ТРК"},
        {"pumps start with 0", 1, "0,2", 3, "Не заданы номера ТРК"},
        {"no products", 1, "1", 0, "Не заданы коды НП"},
        {"complete", 1, "1, 2", 3, ""},
    };
    for (const auto& c : cases) {
        TVimoVidConfigLogic logic(Products(), kNet, "", "nqv");
        devices::TVimoVidConfig row = TVimoVidConfigLogic::NewRow();
        EXPECT_EQ(row.codes, (std::array<std::int32_t, 4>{})) << "a new row's keys have no product";
        // The value 0 is a real choice here, COM1, and not a missing one.
        row.com = 0;
        row.address = c.address;
        TVimoVidConfigLogic::SetPumps(row, c.pumps);
        // Uses the second key and leaves the first at 0: one product on a later key is enough, and
        // the saved codes keep their positions as "0,3,0,0".
        row.codes[1] = c.code;
        logic.rows.push_back(row);
        std::string list = "kept", params = "kept";
        EXPECT_EQ(logic.Save(list, params), c.refusal) << c.name;
        if (!c.refusal.empty()) {
            // A refused Save must leave both of the caller's texts untouched.
            EXPECT_EQ(list, "kept") << c.name;
            EXPECT_EQ(params, "kept") << c.name;
        } else {
            // The space in "1, 2" is gone, because the pumps are written from parsed numbers. The
            // fields not set above hold the values of NewRow.
            EXPECT_EQ(list, "0|-1||0|1|1,2|0,3,0,0") << c.name;
            EXPECT_EQ(params, "nqv") << c.name;
        }
    }
}

TEST(VimoVidConfig, PumpListText)
{
    // Reading stops at the first part that is not a usable number and keeps what came before:
    // "1,x,3" gives "1" and "x,2" gives nothing. At most 16 pumps are kept, and a number too large
    // for 32 bits, such as 99999999999, is not taken.
    const struct {
        const char* text;
        std::string shown;
    } cases[] = {
        {"1,2,3", "1,2,3"}, {" 4 , 5", "4,5"}, {"", ""}, {"x,2", ""}, {"1,x,3", "1"},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"},
        {"99999999999", ""},
    };
    for (const auto& c : cases) {
        devices::TVimoVidConfig row;
        TVimoVidConfigLogic::SetPumps(row, c.text);
        EXPECT_EQ(TVimoVidConfigLogic::PumpsText(row), c.shown) << c.text;
    }
}

}  // namespace
}  // namespace configurator
