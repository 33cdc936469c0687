// The card-reader page's terminal actions and the add-terminal dialog's
// rules, without a display: which drivers and workstations the dialog
// offers, when its OK is refused, and what adding, setting up and removing
// a terminal do with the driver manager.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace terminals {
class TCardReaderDriverManager;
}

namespace configurator {

// One row of the page's driver list; the page's list opens with a
// "<нет драйвера>" row of index -1.
struct TDriverRow {
    std::int32_t driverIndex = -1;
    std::string termName;
    std::string driverVer;
    std::string driverFileName;
};

struct TWorkstationChoice {
    std::int32_t wsID = 0;
    std::string alias;
};

inline constexpr const char* kNoFileVersion = "<без версии>";

// A library driver's version as the list shows it: its file's version,
// "! " before it when that is not the program's own.
std::string DriverVersionText(const std::string& libraryVersion, const std::string& programVersion);

// The page's rows: "<нет драйвера>", then every driver of the manager: a
// library's by its file and file version, a built-in one as "<встроенный>"
// without a version.
std::vector<TDriverRow> DriverRows(terminals::TCardReaderDriverManager& drivers);

class TAddTermLogic {
public:
    static constexpr const char* kCaption = "Добавление картридера/терминала";
    enum class TFocus { None, Name, Workstations };
    struct TCheck {
        bool ok = true;
        std::string message;  // the error box's text (caption "Ошибка")
        TFocus focus = TFocus::None;
    };

    // Clears the name; the drivers without the page's first row; one item a
    // workstation, or the single "Основное" (0) with the choice hidden.
    void Prepare(const std::vector<TDriverRow>& pageRows, const std::vector<TWorkstationChoice>& workstations);
    const std::vector<TDriverRow>& Drivers() const { return drivers_; }
    const std::vector<TWorkstationChoice>& Workstations() const { return workstations_; }
    bool WorkstationChoiceShown() const { return choiceShown_; }

    // What the user entered and chose.
    std::string name;
    int currentDriver = 0;     // row of Drivers()
    int currentWorkstation = -1;  // item of Workstations(); -1 none

    std::int32_t DriverIndex() const;
    std::string UserTermName() const { return name; }
    // 0 when no item is chosen.
    std::int32_t WorkstationID() const;
    // The OK button's checks against the configured terminals.
    TCheck CheckOk(terminals::TCardReaderDriverManager& drivers) const;

private:
    std::vector<TDriverRow> drivers_;
    std::vector<TWorkstationChoice> workstations_;
    bool choiceShown_ = false;
};

// The page's actions; boxes through core's dialog service.
class TCardTermActions {
public:
    TCardTermActions(terminals::TCardReaderDriverManager& drivers, std::string hostDir, std::string driversFolder,
                     const void* dbServices = nullptr);
    // The refusal to open the dialog, or empty.
    std::string CannotAdd() const;
    // After the dialog's OK: the row, its workstation, the driver's set-up
    // (an error box when it fails) and the drivers loaded again. The new id.
    std::int32_t Add(const TAddTermLogic& dialog);
    // The driver's set-up; an error box when it fails.
    bool Setup(std::int32_t termId);
    // Asks "Удалить <name> (номер <id>)" first; true when removed.
    bool Remove(std::int32_t termId);

private:
    terminals::TCardReaderDriverManager& drivers_;
    std::string hostDir_;
    std::string driversFolder_;
    const void* dbServices_;
};

}  // namespace configurator
