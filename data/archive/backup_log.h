// The database backup window's log: the line of each table as the archiver
// reaches it, the messages the archiver tells with their kind bits, and the
// summary that goes to the event log as one information record. The
// workstation's backup window, its background backup and the warehouse
// program's backup at exit keep it alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace station {

// The database backup's result line (codes 1..4), "" for 0.
std::string BackupResultText(int code);

// The backup window's log and summary.
class TBackupLog {
public:
    void TableStarted(const std::string& fileName);
    void TableEnded(const std::string& table, bool ok, const std::string& error);
    void Message(const std::string& text, bool windowLine, bool programLog, bool summaryLine);
    // A message of the archiver with its kind bits (data::TBackupKind: 1
    // window, 2 program log, 4 summary, 8 appended to the last line).
    void Told(const std::string& text, int kind);
    void Failed(const std::string& message);
    void Result(int code);
    const std::vector<std::string>& Lines() const { return lines_; }
    const std::string& Summary() const { return summary_; }
    int Errors() const { return errors_; }
    // The event log's information record.
    std::string Record() const { return "Архивирование БД\r\n" + summary_; }
    std::function<void(const std::string&)> programLog;  // tag "BACKUP"

private:
    void AddSummary(const std::string& line);
    std::vector<std::string> lines_;
    std::string summary_;
    int errors_ = 0;
};

}  // namespace station
