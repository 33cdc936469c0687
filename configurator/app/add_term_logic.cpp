/*
 * Builds the driver rows of the card-reader page, applies the add-terminal dialog's rules and
 * carries out the terminal actions through the driver manager. DriverRows makes the page's list,
 * and TAddTermLogic::Prepare takes that list without its first row. The user's entries then sit in
 * the public fields until CheckOk accepts them, after which TCardTermActions::Add reads them back
 * through the accessors. Add does not repeat those checks, so CheckOk has to come first.
 */
#include "configurator/app/add_term_logic.h"

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/version_info.h"
#include "devices/terminals/card_driver_manager.h"

namespace configurator {

std::string DriverVersionText(const std::string& libraryVersion, const std::string& programVersion)
{
    // The texts are compared for equality only, so a newer library is marked just like an older
    // one: "2.0" beside program "2.1" shows as "! 2.0".
    return libraryVersion == programVersion ? libraryVersion : "! " + libraryVersion;
}

std::vector<TDriverRow> DriverRows(terminals::TCardReaderDriverManager& drivers)
{
    // A library built apart from the program is marked: its terminals may
    // not work as this configurator sets them up.
    const std::string own = core::MainAppVersionString(kNoFileVersion);
    // This row shifts the list by one: driver i stands at row i + 1. Prepare drops the first row
    // without looking at it, so it must stay in front.
    std::vector<TDriverRow> rows{{-1, "<нет драйвера>", "", ""}};
    for (std::int32_t i = 0; i < drivers.DriverCount(); ++i) {
        const terminals::TCardDriverDescriptor& d = drivers.GetDriver(i);
        if (d.fileName.empty())
            rows.push_back({i, d.name, "", "<встроенный>"});
        else
            rows.push_back(
                {i, d.name, DriverVersionText(core::GetFileVersionString(d.fileName, kNoFileVersion), own), d.fileName});
    }
    return rows;
}

void TAddTermLogic::Prepare(const std::vector<TDriverRow>& pageRows,
                            const std::vector<TWorkstationChoice>& workstations)
{
    name.clear();
    // The size test keeps begin() + 1 from stepping past the end of an empty list. A list of none
    // or one gives no drivers; three page rows leave drivers 0 and 1.
    drivers_.assign(pageRows.size() > 1 ? pageRows.begin() + 1 : pageRows.end(), pageRows.end());
    currentDriver = 0;
    // With two or more workstations nothing is preselected, so CheckOk refuses until the user
    // picks one. With fewer, the list passed in is not used and the single item is already chosen.
    choiceShown_ = workstations.size() >= 2;
    workstations_ = choiceShown_ ? workstations : std::vector<TWorkstationChoice>{{0, "Основное"}};
    currentWorkstation = choiceShown_ ? -1 : 0;
}

std::int32_t TAddTermLogic::DriverIndex() const
{
    // Position in the dialog's list and index in the manager are kept apart. A position outside
    // the list, as with no drivers at all, gives -1.
    return currentDriver >= 0 && currentDriver < static_cast<int>(drivers_.size())
               ? drivers_[static_cast<std::size_t>(currentDriver)].driverIndex
               : -1;
}

std::int32_t TAddTermLogic::WorkstationID() const
{
    // The result 0 is also the id of the single "Основное" item, so it cannot tell a missing
    // choice; CheckOk tests the position instead.
    return currentWorkstation >= 0 && currentWorkstation < static_cast<int>(workstations_.size())
               ? workstations_[static_cast<std::size_t>(currentWorkstation)].wsID
               : 0;
}

TAddTermLogic::TCheck TAddTermLogic::CheckOk(terminals::TCardReaderDriverManager& drivers) const
{
    if (name.empty()) return {false, "Не введено пользовательское имя устройства", TFocus::Name};
    // Must precede the indexing below, which has no bounds check of its own.
    if (currentWorkstation < 0 || currentWorkstation >= static_cast<int>(workstations_.size()))
        return {false, "Не задано рабочее место", TFocus::Workstations};
    const TWorkstationChoice& ws = workstations_[static_cast<std::size_t>(currentWorkstation)];
    for (std::int32_t i = 0; i < drivers.TerminalCount(); ++i) {
        const terminals::TCardTermDescriptor& t = drivers.GetTerminal(i);
        // A name has to be unique only within its workstation: "Касса" may exist on workstations 1
        // and 2, but not twice on 1. The comparison is exact, so letter case counts.
        if (t.userTermName == name && t.wsID == ws.wsID)
            return {false, "К рабочему месту \"" + ws.alias + "\" уже подключен терминал с таким пользовательским именем",
                    TFocus::Name};
    }
    return {};
}

TCardTermActions::TCardTermActions(terminals::TCardReaderDriverManager& drivers, std::string hostDir,
                                   std::string driversFolder, const void* dbServices)
    : drivers_(drivers), hostDir_(std::move(hostDir)), driversFolder_(std::move(driversFolder)), dbServices_(dbServices)
{
}

std::string TCardTermActions::CannotAdd() const
{
    return drivers_.DriverCount() == 0 ? "Нельзя добавить терминал, так как отсутствуют драйверы" : std::string();
}

std::int32_t TCardTermActions::Add(const TAddTermLogic& dialog)
{
    const std::int32_t id = drivers_.AddTerminal(dialog.DriverIndex(), dialog.UserTermName());
    // The workstation is saved at once: the reload below reads the row.
    drivers_.FindTerminal(id)->wsID = dialog.WorkstationID();
    drivers_.SaveTerminal(id);
    // The result is not used: a terminal whose set-up failed stays added, and its id is returned
    // all the same.
    Setup(id);
    drivers_.ReloadDrivers(driversFolder_);
    return id;
}

bool TCardTermActions::Setup(std::int32_t termId)
{
    terminals::TCardDriverPrompts prompts;
    prompts.dbServices = dbServices_;
    const bool done = drivers_.SetupTerminal(hostDir_, termId, prompts);
    if (!done) core::ShowError("Не удалось выполнить настройку устройства", "Ошибка");
    return done;
}

bool TCardTermActions::Remove(std::int32_t termId)
{
    const terminals::TCardTermDescriptor* t = drivers_.FindTerminal(termId);
    // The name is copied before the removal. For an unknown id it is empty, and the question then
    // shows the number alone.
    const std::string name = t ? t->userTermName : std::string();
    if (!core::Confirm("Удалить " + name + " (номер " + std::to_string(termId) + ")", "Подтвердите")) return false;
    terminals::TCardDriverPrompts prompts;
    // Questions the manager raises during the removal go through the same dialog service as the
    // one above.
    prompts.confirm = [](const std::string& question) { return core::Confirm(question, "Подтвердите"); };
    return drivers_.RemoveTerminal(termId, hostDir_, prompts);
}

}  // namespace configurator
