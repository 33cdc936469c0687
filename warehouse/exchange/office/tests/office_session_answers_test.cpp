// The office end's session against a station whose answers are malformed,
// played over the office link's own block protocol (the scripted station of
// the fuzz target): each failure raises with its reason, a foreign station
// is refused before any request, and nothing is kept of what does not read.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/office/exchange_files.h"
#include "platform/os/tests/test_folder.h"
#include "warehouse/exchange/office/fuzz/scripted_station.h"
#include "warehouse/exchange/office/office_end.h"

namespace warehouse {
namespace session_answers_test {
namespace {

namespace fs = std::filesystem;
using fuzzing::kKeyNumber;
using fuzzing::kStation;

// Building from a count keeps a zero byte as a one-character string, where a literal holding only
// a zero would give an empty one.
std::string Byte(int b) { return std::string(1, static_cast<char>(b)); }

// The size is what the station promises for the package; a case that goes on to deliver it sends
// that many bytes.
std::string OfferedPackage(const std::string& name, std::uint32_t size)
{
    core::TFileRecord r;
    r.Kind = core::ekPackages;
    r.Size = size;
    r.Name = name;
    return core::EncodeFileRecord(r);
}

// Each case runs one scripted session with its own office end and folder, so nothing kept by one
// case can hide or fake the result of another.
TEST(OfficeSessionAnswers, MalformedAnswersEndTheSessionWithTheirReason)
{
    const std::string noFiles = Byte(core::lrDataExchange);
    const std::string changes = Byte(core::lrSendConfigChanges);
    const std::string bye = Byte(core::lrDisconnect);
    struct Case {
        const char* what;
        std::uint8_t greeting;
        std::vector<std::string> answers;
        std::string error;  // a part of the reason; empty: the session ends well
        int refused;
    };
    // In the case cut inside a record, substr applies to the encoded record alone, so the answer
    // is the whole command code followed by 9 bytes of the record. The last case delivers the 40
    // bytes it promised, all zero: the package is counted as refused, yet the session goes on to
    // the changes and ends well.
    const std::vector<Case> cases = {
        {"a sound session without packages", 0, {noFiles, changes, bye}, "", 0},
        {"another trade object", 1, {bye}, "станция другого объекта (8, ожидается 7)", 0},
        {"another office key", 2, {bye}, "станция пользуется ключом 4, а не 3", 0},
        {"a damaged check sum of the record", 4, {}, "Неверная контрольная сумма записи связи станции", 0},
        {"a sealed record cut short", 8, {},
         "Запись связи станции не расшифрована ключом офиса (станция назвала ключ 3)", 0},
        {"the file list refused", 0, {Byte(0) + Byte(2)}, "Команда DataExchange не принята", 0},
        {"the file list answered with another code", 0, {Byte(5)}, "Пришел неправильный ответ", 0},
        {"the file list cut inside a record", 0, {noFiles + OfferedPackage("7-5.ds", 40).substr(0, 9)},
         "Список файлов станции обрывается посреди записи", 0},
        {"the station goes off the line", 0, {noFiles}, "?", 0},
        {"a package that does not read", 0,
         {noFiles + OfferedPackage("7-5.ds", 40), std::string(40, '\0'), changes + "\x01\x02", bye}, "", 1},
    };
    const fs::path root = os::testing::FreshTestFolder("office_session_answers");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The loop variable is a reference into the vector, so the pointer difference is the index
        // of the case: folders 0, 1, 2 and so on.
        const fs::path received = root / std::to_string(&c - cases.data());
        TOfficeEndSettings settings;
        settings.station = kStation;
        settings.keyNumber = kKeyNumber;
        core::RsaInitDefaultPrivateKey(settings.key);
        settings.receivedDir = received.string();
        TOfficeEnd office(settings);
        fuzzing::TScript script;
        script.greeting = c.greeting;
        script.answers = c.answers;
        const fuzzing::TScriptedRun run = fuzzing::RunScriptedSession(office, script, {});
        if (c.error.empty()) {
            EXPECT_TRUE(run.done) << run.error;
            EXPECT_TRUE(run.outcome.taken.empty());
            EXPECT_EQ(run.outcome.refused, c.refused);
            EXPECT_FALSE(run.outcome.changesTaken) << "a change package that does not read back is not kept";
            EXPECT_FALSE(fs::exists(received / "7-5.events"));
        } else {
            EXPECT_FALSE(run.done);
            // A question mark stands for a failure whose wording is not pinned; there must only be
            // some reason.
            if (c.error != "?") {
                EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
            } else {
                EXPECT_FALSE(run.error.empty());
            }
            // The test never creates this folder itself, so finding it would mean that the failed
            // session had written something.
            EXPECT_FALSE(fs::exists(received)) << "nothing kept";
        }
    }
}

}  // namespace
}  // namespace session_answers_test
}  // namespace warehouse
