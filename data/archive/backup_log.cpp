/*
 * Collects what one backup run reports into window lines, a summary text and an error count,
 * passing chosen messages on to an optional program log callback. A table's start opens a window
 * line and its end completes that line, so the two must come in pairs with no other window line
 * between them. Summary lines are joined by CR LF.
 */
#include "data/archive/backup_log.h"

#include <filesystem>

namespace station {

std::string BackupResultText(int code)
{
    switch (code) {
        case 1:
            return "Таблицы для архивирования не найдены";
        case 2:
            return "Не удалось считать параметры архивирования";
        case 3:
            return "Не заданы каталоги для архивов";
        case 4:
            return "Не заданы ограничения на количество архивов";
        default:
            return {};
    }
}

void TBackupLog::AddSummary(const std::string& line)
{
    if (!summary_.empty()) summary_ += "\r\n";
    summary_ += line;
}

void TBackupLog::TableStarted(const std::string& fileName)
{
    lines_.push_back("Архивируется таблица " + std::filesystem::path(fileName).stem().string() + "...");
}

void TBackupLog::TableEnded(const std::string& table, bool ok, const std::string& error)
{
    // An end with no line before it gets an empty one, as back() needs an element.
    if (lines_.empty()) lines_.emplace_back();
    if (ok) {
        lines_.back() += "ОK";
        return;
    }
    ++errors_;
    const std::string text = "Ошибка архивирования таблицы '" + table + "': " + error;
    lines_.back() += text;
    if (programLog) programLog(text);
    AddSummary(text);
}

void TBackupLog::Message(const std::string& text, bool windowLine, bool programLogLine, bool summaryLine)
{
    if (windowLine) lines_.push_back(text);
    if (programLogLine && programLog) programLog(text);
    if (summaryLine) AddSummary(text);
}

// The bits combine: 7 goes to window, program log and summary, while 9 completes the last window
// line. Bit 8 has an effect only together with bit 1.
void TBackupLog::Told(const std::string& text, int kind)
{
    if (kind & 1) {
        if ((kind & 8) && !lines_.empty())
            lines_.back() += text;
        else
            lines_.push_back(text);
    }
    if ((kind & 2) && programLog) programLog(text);
    if (kind & 4) AddSummary(text);
}

void TBackupLog::Failed(const std::string& message)
{
    summary_ += "\r\nНештатная ситуация: " + (message.empty() ? std::string("неизвестная ошибка") : message);
}

void TBackupLog::Result(int code)
{
    const std::string text = BackupResultText(code);
    // Code 0 and unknown codes have no text and add no line.
    if (!text.empty()) AddSummary(text);
}

}  // namespace station
