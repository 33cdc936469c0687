// A line the configurator notes reaches the station's event files.
#include "configurator/app/station_event_note.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/os/tests/test_folder.h"
#include "platform/rtl/codec.h"

namespace configurator {
namespace {

// Joins the bytes of every regular file below the folder, so the test needs no log file name. The
// walk has no fixed order, so only text lying within one file can be searched for.
std::string AllBytes(const std::string& dir)
{
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            all.append(std::istreambuf_iterator<char>(in), {});
        }
    return all;
}

TEST(StationEventNote, TheLineIsStoredInTheEventFiles)
{
    const std::string dir = os::testing::FreshTestFolder("station_event_note");
    std::filesystem::create_directories(dir + "/data/db");
    TStationEventPlace place;
    place.dataDir = dir + "/data/";
    place.dbDir = dir + "/data/db/";
    const std::string text = "Возврат без карты на сумму 100,50 по ссылке 123456789012: проведен";
    ASSERT_TRUE(NoteStationEvent(place, text));
    // The event files hold the line in the codec's single-byte encoding, so the UTF-8 literal is
    // converted before the search.
    EXPECT_NE(AllBytes(dir).find(rtl::codec::FromUtf8(text)), std::string::npos);

    // Neither of these folders has been created, unlike the pair above.
    place.dataDir = dir + "/missing/";
    place.dbDir = dir + "/missing/db/";
    EXPECT_FALSE(NoteStationEvent(place, text)) << "a log that cannot be opened is reported, not hidden";
}

}  // namespace
}  // namespace configurator
