// The backup window's log: a line a table, the failed table's error in the
// program log and the summary, the result code's line, and an unexpected
// failure's summary.
#include "data/archive/backup_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace station;

TEST(BackupLog, SummaryOfEveryResultCode)
{
    for (int code = 0; code <= 4; ++code) {
        SCOPED_TRACE(code);
        TBackupLog log;
        std::vector<std::string> programLog;
        log.programLog = [&](const std::string& l) { programLog.push_back(l); };
        log.TableStarted("/data/db/pumpstat.db");
        log.TableEnded("pumpstat", true, "");
        log.TableStarted("/data/db/relay.db");
        log.TableEnded("relay", false, "диск полон");
        log.Result(code);
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Архивируется таблица pumpstat...ОK",
                                                         "Архивируется таблица relay...Ошибка архивирования таблицы "
                                                         "'relay': диск полон"}));
        EXPECT_EQ(log.Errors(), 1);
        EXPECT_EQ(programLog.size(), 1u);
        EXPECT_EQ(log.Record(), "Архивирование БД\r\nОшибка архивирования таблицы 'relay': диск полон" +
                                    (code ? "\r\n" + BackupResultText(code) : std::string()));
    }
    TBackupLog failed;
    failed.Failed("");
    EXPECT_EQ(failed.Summary(), "\r\nНештатная ситуация: неизвестная ошибка");
}

}  // namespace
