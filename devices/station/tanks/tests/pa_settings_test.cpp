// The tank automation settings file: the counted layout the setup form
// saves and the automation core builds from, its edge cases, a round trip,
// and files of the first reader's layout still loading.
#include "devices/station/tanks/pa_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/text/ini_sections.h"
#include "devices/station/tanks/pa_core.h"
#include "platform/os/tests/test_folder.h"

namespace devices {
namespace {

// Shared by the layout test and the round trip. The connection values checked against defaults
// elsewhere differ from them here (19200 against 9600, format 1 against 3), so a key that is lost
// on the way shows up instead of being hidden by its default.
void TwoTanksAndAValve(TPAData& d)
{
    d.ComOrIP = "COM3";
    d.ComChannel = 2;
    d.BaudRate = 19200;
    d.DataBits = 7;
    d.Parity = 4;
    d.StopBits = 1;
    d.ResponseTimeout = 500;
    d.InterbyteTimeout = 50;
    d.Address = 17;
    d.DataFormat = 1;
    TPATankRow a;
    a.Number = 1;
    a.DisplayLable = "Резервуар 1";
    a.MinLevel = 100;
    a.WarnLevel = 9000;
    a.AlarmLevel = 9500;
    // One half has an exact binary form, so this level can be compared without a tolerance after
    // passing through text.
    a.MaxLevel = 10000.5f;
    a.LM1FaultRegAddr = 1;
    a.LM1LevelRegAddr = 2;
    a.LM1DensRegAddr = 0;  // none: saved empty
    a.TemprValueRegAddr = 10;
    a.TemprFaultRegAddr = 12;
    // Nearly everything in this row stays at its default, to show how a bare row is saved.
    TPATankRow b;
    b.Number = 2;
    b.LM1LevelRegAddr = 20;
    TPAValveRow v;
    v.Number = 5;
    v.DisplayLabel = "Клапан";
    v.FaultRegAddr = 30;
    v.OpenedRegAddr = 31;
    v.ClosedRegAddr = 32;
    d.Tanks = {a, b};
    d.Valves = {v};
}

TEST(PASettings, SavedLayout)
{
    core::TIniSections ini;
    TPAData d;
    TwoTanksAndAValve(d);
    d.SaveTo(ini);
    // Compares the whole text, so key order, line ends and the blank line between sections are all
    // fixed. A register of 0 is saved as an empty value, but a level of 0 as "0". The name keys
    // cross: tanks write "DisplayLabel" and valves "DisplayLable", the reverse of their field
    // names.
    EXPECT_EQ(ini.ToUtf8(),
              "[Connection]\r\nComOrIP=COM3\r\nComChannel=2\r\nBaudRate=19200\r\nDataBits=7\r\nParity=4\r\nStopBits=1\r\n"
              "ResponseTimeout=500\r\nInterbyteTimeout=50\r\nAddress=17\r\nDataFormat=1\r\n\r\n"
              "[TankParams]\r\nCount=2\r\n\r\n"
              "[Tank1]\r\nNumber=1\r\nDisplayLabel=Резервуар 1\r\nMinLevel=100\r\nWarnLevel=9000\r\nAlarmLevel=9500\r\n"
              "MaxLevel=10000.5\r\nLM1FaultRegAddr=1\r\nLM1LevelRegAddr=2\r\nLM1DensRegAddr=\r\nLM2FaultRegAddr=\r\n"
              "LM2LevelRegAddr=\r\nLM2DensRegAddr=\r\nTemprValueRegAddr=10\r\nTemprFaultRegAddr=12\r\n\r\n"
              "[Tank2]\r\nNumber=2\r\nDisplayLabel=\r\nMinLevel=0\r\nWarnLevel=0\r\nAlarmLevel=0\r\nMaxLevel=0\r\n"
              "LM1FaultRegAddr=\r\nLM1LevelRegAddr=20\r\nLM1DensRegAddr=\r\nLM2FaultRegAddr=\r\nLM2LevelRegAddr=\r\n"
              "LM2DensRegAddr=\r\nTemprValueRegAddr=\r\nTemprFaultRegAddr=\r\n\r\n"
              "[ValveParams]\r\nCount=1\r\n\r\n"
              "[Valve1]\r\nNumber=5\r\nDisplayLable=Клапан\r\nFaultRegAddr=30\r\nOpenedRegAddr=31\r\nClosedRegAddr=32\r\n");
}

TEST(PASettings, RoundTripThroughTheFile)
{
    const std::string file = os::testing::FreshTestFolder("pa_settings_round") + "/DuvuVuzaravodu.ini";
    TPAData saved;
    TwoTanksAndAValve(saved);
    // Set by hand so that the check after saving can see it cleared.
    saved.Modified = true;
    saved.SaveToFile(file);
    EXPECT_FALSE(saved.Modified);
    EXPECT_EQ(saved.FileName, file);
    TPAData back;
    back.LoadFromFile(file);
    EXPECT_EQ(back.FileName, file);
    EXPECT_EQ(back.ComOrIP, "COM3");
    EXPECT_EQ(back.ComChannel, 2);
    EXPECT_EQ(back.BaudRate, 19200);
    EXPECT_EQ(back.DataBits, 7);
    EXPECT_EQ(back.Parity, 4);
    EXPECT_EQ(back.StopBits, 1);
    EXPECT_EQ(back.ResponseTimeout, 500);
    EXPECT_EQ(back.InterbyteTimeout, 50);
    EXPECT_EQ(back.Address, 17);
    EXPECT_EQ(back.DataFormat, 1);
    // Fatal, because the rows are indexed below.
    ASSERT_EQ(back.Tanks.size(), 2u);
    const TPATankRow& a = back.Tanks[0];
    EXPECT_EQ(a.Number, 1);
    EXPECT_EQ(a.DisplayLable, "Резервуар 1");
    EXPECT_EQ(a.MinLevel, 100);
    EXPECT_EQ(a.WarnLevel, 9000);
    EXPECT_EQ(a.AlarmLevel, 9500);
    EXPECT_EQ(a.MaxLevel, 10000.5f);
    EXPECT_EQ(a.LM1FaultRegAddr, 1);
    EXPECT_EQ(a.LM1LevelRegAddr, 2);
    EXPECT_EQ(a.LM1DensRegAddr, 0);  // the empty density register
    EXPECT_EQ(a.TemprValueRegAddr, 10);
    EXPECT_EQ(a.TemprFaultRegAddr, 12);
    EXPECT_EQ(back.Tanks[1].LM1LevelRegAddr, 20);
    ASSERT_EQ(back.Valves.size(), 1u);
    EXPECT_EQ(back.Valves[0].Number, 5);
    EXPECT_EQ(back.Valves[0].DisplayLabel, "Клапан");
    EXPECT_EQ(back.Valves[0].FaultRegAddr, 30);
    EXPECT_EQ(back.Valves[0].OpenedRegAddr, 31);
    EXPECT_EQ(back.Valves[0].ClosedRegAddr, 32);

    // The workstation's core builds its tanks and valves from that file.
    TPACore core;
    // Proves that the loaded rows are usable as well as equal: tanks and valves are found by their
    // Number, not by position, and an unknown number gives null.
    core.Build(back);
    ASSERT_NE(core.FindTank(1), nullptr);
    ASSERT_NE(core.FindTank(2), nullptr);
    EXPECT_NE(core.FindValve(5), nullptr);
    EXPECT_EQ(core.FindTank(3), nullptr);
}

TEST(PASettings, CountDecidesTheRows)
{
    const std::string file = os::testing::FreshTestFolder("pa_settings_count") + "/DuvuVuzaravodu.ini";
    // Count 2 over three tank sections: two tanks.
    std::ofstream(file) << "[TankParams]\r\nCount=2\r\n[Tank1]\r\nNumber=1\r\n[Tank2]\r\nNumber=2\r\n[Tank3]\r\nNumber=3\r\n"
                           "[ValveParams]\r\nCount=0\r\n[Valve1]\r\nNumber=9\r\n";
    // The stream that wrote the file is a temporary, closed at the end of its statement, so the
    // text is complete on disk before this load.
    TPAData d;
    d.LoadFromFile(file);
    ASSERT_EQ(d.Tanks.size(), 2u);
    EXPECT_EQ(d.Tanks[1].Number, 2);
    // The file does have a [Valve1] section; the count of 0 hides it.
    EXPECT_TRUE(d.Valves.empty());
    // Missing connection keys take their defaults.
    EXPECT_EQ(d.ComOrIP, "COM1");
    EXPECT_EQ(d.DataFormat, 3);

    // Saving two tanks over a file of three leaves the third section.
    std::ofstream(file) << "[TankParams]\r\nCount=3\r\n[Tank1]\r\nNumber=1\r\n[Tank2]\r\nNumber=2\r\n[Tank3]\r\nNumber=3\r\n";
    TPAData three;
    three.LoadFromFile(file);
    ASSERT_EQ(three.Tanks.size(), 3u);
    three.Tanks.pop_back();
    // Saving writes into what the file already holds, so a section beyond the new count is left in
    // place.
    three.SaveToFile(file);
    core::TIniSections ini;
    ASSERT_TRUE(core::TIniSections::LoadFile(file, ini));
    // The default of -1 tells a missing key from a stored 0.
    EXPECT_EQ(ini.ReadInteger("TankParams", "Count", -1), 2);
    EXPECT_EQ(ini.ReadInteger("Tank3", "Number", -1), 3);
    TPAData again;
    again.LoadFromFile(file);
    // The leftover [Tank3] does no harm, because the count of 2 ends the reading before it.
    EXPECT_EQ(again.Tanks.size(), 2u);

    // A count no station has is damage, not a million rows.
    std::ofstream(file) << "[TankParams]\r\nCount=100000000\r\n";
    TPAData huge;
    huge.LoadFromFile(file);
    // Sets just an upper bound: the count asks for 100000000 rows, and how many are kept below the
    // limit is left open.
    EXPECT_LE(huge.Tanks.size(), 1000u);

    // A missing file: defaults and empty tables.
    TPAData none;
    // A file that is not there must load without throwing.
    none.LoadFromFile(file + ".none");
    EXPECT_TRUE(none.Tanks.empty());
    EXPECT_EQ(none.BaudRate, 9600);
}

TEST(PASettings, FilesOfTheFirstReadersLayoutStillLoad)
{
    const std::string file = os::testing::FreshTestFolder("pa_settings_first") + "/DuvuVuzaravodu.ini";
    // This layout has no counts, so the rows are found by their sections, and [Tank2] is still
    // found after a valve. The bytes are code page 1251: 0xB9 is "№" and 0xD0 is the Cyrillic
    // letter that comes back below as UTF-8.
    std::ofstream(file) << "[Settings]\r\nComOrIP=COM7\r\nBaudRate=38400\r\n"
                           "[Tank1]\r\n\xB9=3\r\nDisplayLabel=\xD0\r\nLM1LevelRegAddr=100\r\n"
                           "[Valve1]\r\n\xB9=4\r\nOpenedRegAddr=20\r\n[Tank2]\r\n\xB9=6\r\n";
    TPAData d;
    d.LoadFromFile(file);
    EXPECT_EQ(d.ComOrIP, "COM7");
    EXPECT_EQ(d.BaudRate, 38400);
    ASSERT_EQ(d.Tanks.size(), 2u);
    EXPECT_EQ(d.Tanks[0].Number, 3);
    EXPECT_EQ(d.Tanks[0].DisplayLable, "Р");
    EXPECT_EQ(d.Tanks[1].Number, 6);
    ASSERT_EQ(d.Valves.size(), 1u);
    EXPECT_EQ(d.Valves[0].Number, 4);
    // Saved again, the file takes the counted layout and reads the same.
    d.SaveToFile(file);
    core::TIniSections ini;
    ASSERT_TRUE(core::TIniSections::LoadFile(file, ini));
    // Unlike a surplus tank section, the old connection section is removed by the save.
    EXPECT_FALSE(ini.HasSection("Settings"));
    TPAData back;
    back.LoadFromFile(file);
    EXPECT_EQ(back.ComOrIP, "COM7");
    ASSERT_EQ(back.Tanks.size(), 2u);
    EXPECT_EQ(back.Tanks[1].Number, 6);
    EXPECT_EQ(back.Valves.size(), 1u);
}


TEST(PASettings, UpdateBrackets)
{
    TPAData d;
    // Without its BeginUpdate, EndUpdate changes nothing.
    d.EndUpdate();
    // The count stops at 0 and does not go negative, so a stray EndUpdate cannot cancel a later
    // BeginUpdate.
    EXPECT_EQ(d.UpdateCount(), 0);
    d.BeginUpdate();
    d.BeginUpdate();
    EXPECT_EQ(d.UpdateCount(), 2);
    // Another thread cannot end this thread's bracket.
    std::thread other([&] { d.EndUpdate(); });
    // Joined before the count is read, so the other thread's call has surely finished.
    other.join();
    EXPECT_EQ(d.UpdateCount(), 2);
    // Two calls close the nested brackets and the third is one too many, which must again change
    // nothing.
    d.EndUpdate();
    d.EndUpdate();
    d.EndUpdate();
    EXPECT_EQ(d.UpdateCount(), 0);
    EXPECT_FALSE(d.Loading());
    // A load after the bracket closed is not held up.
    std::thread loader([&] { d.LoadFrom(core::TIniSections::ParseUtf8("[TankParams]\nCount=1\n[Tank1]\nNumber=4\n")); });
    // If the extra EndUpdate had left the object held, the load would wait and the test would hang
    // here instead of failing a check.
    loader.join();
    ASSERT_EQ(d.Tanks.size(), 1u);
    EXPECT_EQ(d.Tanks[0].Number, 4);
    EXPECT_FALSE(d.Loading());
}

}  // namespace
}  // namespace devices
