/*
 * Fills three existing sheets of a tab widget, for archiving, maintenance and shop parameters, and
 * ties their controls to the data behind them. The constructor builds the sheets first and then
 * loads the archiving settings and the versions grid, since loading writes into controls that must
 * already exist. Archiving settings travel from TArchivingParams to the edits on load and back
 * only when SaveArchivingSettings is called, whereas list versions and the barcode prefix are
 * written as the user acts. The object itself stays hidden and serves as receiver of signals and
 * as event filter. Its callback in the data module's Marks() is removed by the destructor.
 */
#include "configurator/app/ui/station_service_sheets.h"

#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "configurator/app/config_dm.h"
#include "configurator/app/config_startup.h"
#include "configurator/app/maintenance_logic.h"
#include "configurator/app/ui/forecourt_pages.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"

namespace configurator {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QPushButton* Button(const char* name, const char* caption, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    return b;
}

QLineEdit* Edit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

}  // namespace

// The tab widget must already hold pages at the three sheet indexes: widget() returns null for an
// index out of range, and the Build methods use the pointer at once.
TStationServiceSheets::TStationServiceSheets(QTabWidget& sheets, TDM& dm, data::TArchivingParams archiving)
    : QWidget(&sheets), sheets_(sheets), dm_(dm), archiving_(std::move(archiving))
{
    // A child of the tab widget that sits in no layout would otherwise be drawn over its corner
    // once the window is shown.
    hide();
    BuildArchiving(sheets.widget(kArchivingSheet));
    BuildMaintenance(sheets.widget(kMaintenanceSheet));
    BuildShopParams(sheets.widget(kShopParamsSheet));
    LoadArchivingSettings();
    // Lets a version change reported by Marks() reach the grid, whichever part of the program
    // caused it.
    dm_.Marks().OnVersionsChanged = [this] { FillDictionaryVersions(); };
    TTablePage::Guarded([this] { FillDictionaryVersions(); });
}

TStationServiceSheets::~TStationServiceSheets()
{
    // The data module outlives the window.
    dm_.Marks().OnVersionsChanged = nullptr;
}

// ---- "Архивирование" ----

void TStationServiceSheets::BuildArchiving(QWidget* sheet)
{
    sheet->setObjectName("archivingTabSheet");
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLabel("Каталоги хранения архивов:", sheet));
    auto* dirs = new QHBoxLayout;
    lbArchiveDirs_ = new QListWidget(sheet);
    lbArchiveDirs_->setObjectName("lbArchiveDirs");
    dirs->addWidget(lbArchiveDirs_, 1);
    auto* dirButtons = new QVBoxLayout;
    QPushButton* add = Button("btnAddArchiveDir", "Добавить", sheet);
    QPushButton* remove = Button("btnRemoveArchiveDir", "Удалить  ", sheet);
    dirButtons->addWidget(add);
    dirButtons->addWidget(remove);
    dirButtons->addStretch();
    dirs->addLayout(dirButtons);
    layout->addLayout(dirs);

    auto* numbers = new QFormLayout;
    editMaxArchivedRelays_ = Edit("editMaxArchivedRelays", sheet);
    auto* relays = new QHBoxLayout;
    relays->addWidget(editMaxArchivedRelays_);
    relays->addWidget(new QLabel("(семь архивов, если не указано)", sheet));
    numbers->addRow("Максимальное число хранимых архивов:", relays);
    editMinFreeDriveSpace_ = Edit("editMinFreeDriveSpace", sheet);
    numbers->addRow("Минимальный объём свободного места на диске, в Мб:", editMinFreeDriveSpace_);
    layout->addLayout(numbers);

    auto* packer = new QGroupBox("Архиватор", sheet);
    auto* pl = new QGridLayout(packer);
    rbInternalPack_ = new QRadioButton("встроенный", packer);
    rbInternalPack_->setObjectName("rbInternalPack");
    rbExternalPack_ = new QRadioButton("внешний", packer);
    rbExternalPack_->setObjectName("rbExternalPack");
    pl->addWidget(rbInternalPack_, 0, 0);
    pl->addWidget(rbExternalPack_, 1, 0);
    btnArchivingSamples_ = Button("btnArchivingSamples", "?", packer);
    pl->addWidget(btnArchivingSamples_, 1, 2);
    packLabel_ = new QLabel("упаковка:", packer);
    editPackCmd_ = Edit("editPackCmd", packer);
    unpackLabel_ = new QLabel("распаковка:", packer);
    // LoadArchivingSettings fills the two command lines and UseSample can replace them. They are
    // enabled only while the external packer is chosen.
    editUnpackCmd_ = Edit("editUnpackCmd", packer);
    pl->addWidget(packLabel_, 2, 0);
    pl->addWidget(editPackCmd_, 2, 1, 1, 2);
    pl->addWidget(unpackLabel_, 3, 0);
    pl->addWidget(editUnpackCmd_, 3, 1, 1, 2);
    packHint_ = new QLabel("%%A - имя архива, %%L - имя списка файлов", packer);
    pl->addWidget(packHint_, 4, 1, 1, 2);
    layout->addWidget(packer);
    samplesMenu_ = new QMenu(btnArchivingSamples_);
    const std::vector<TPackerSample>& samples = PackerSamples();
    // The index is captured by value, so each menu entry keeps its own sample number after the
    // loop has ended.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samplesMenu_->addAction(QString::fromUtf8(samples[i].name), this, [this, i] { UseSample(static_cast<int>(i)); });

    // Without this table the period edit is not created and its pointer is not to be used. The
    // check is therefore connected inside the same block.
    if (TConfigTable* cfg = dm_.Table("tblRudConfig")) {
        auto* period = new QHBoxLayout;
        period->addWidget(new QLabel("Период фонового архивирования, в мин.:", sheet));
        // Bound to a field of the station row, so it is not part of TArchivingSheet and
        // SaveArchivingSettings does not carry it.
        dbeBgBackupInterval_ = new TConfigFieldEdit(*cfg, "BackupIntervalMinutes", sheet);
        dbeBgBackupInterval_->setObjectName("dbeBgBackupInterval");
        period->addWidget(dbeBgBackupInterval_);
        period->addStretch();
        layout->addLayout(period);
        // editingFinished comes on Enter or on loss of focus, so the period is checked when the
        // entry is complete and not at each key.
        connect(dbeBgBackupInterval_, &QLineEdit::editingFinished, this, [this] { CheckBackgroundPeriodEdit(); });
    }
    layout->addStretch();

    connect(add, &QPushButton::clicked, this, [this] { AddArchiveFolder(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveArchiveFolder(); });
    // clicked covers only the user's choice. LoadArchivingSettings sets a button by code and
    // therefore calls EnablePackerEdits itself.
    connect(rbInternalPack_, &QRadioButton::clicked, this, [this] { EnablePackerEdits(); });
    connect(rbExternalPack_, &QRadioButton::clicked, this, [this] { EnablePackerEdits(); });
    connect(btnArchivingSamples_, &QPushButton::clicked, this, [this] {
        // The point (0, height) is the button's lower left corner, so the menu opens right beneath
        // it. popup returns at once, and the choice arrives later through the action.
        samplesMenu_->popup(btnArchivingSamples_->mapToGlobal(QPoint(0, btnArchivingSamples_->height())));
    });
}

// Disabling leaves the texts in place, so switching to the internal packer and back loses no
// command. SaveArchivingSettings reads both commands in either mode.
void TStationServiceSheets::EnablePackerEdits()
{
    const bool external = rbExternalPack_->isChecked();
    // The casts give the braced list a single element type, which the loop needs in order to
    // deduce it.
    for (QWidget* w : {static_cast<QWidget*>(editPackCmd_), static_cast<QWidget*>(editUnpackCmd_),
                       static_cast<QWidget*>(packLabel_), static_cast<QWidget*>(unpackLabel_),
                       static_cast<QWidget*>(packHint_), static_cast<QWidget*>(btnArchivingSamples_)})
        w->setEnabled(external);
}

void TStationServiceSheets::LoadArchivingSettings()
{
    lbArchiveDirs_->clear();
    // Loading works on a copy, so archiving_ keeps the values given to the constructor and every
    // load or save starts from them.
    data::TArchivingParams params = archiving_;
    bool loaded = false;
    try {
        // Without a data folder (no installation) there is no backup.cfg
        // to read, and none is looked for in the working folder.
        loaded = !params.dataFolder.empty() && params.Load();
    } catch (const std::exception&) {
        // A file that cannot be read is treated like an absent one: no message appears, and
        // ArchivingSheetFrom is told that nothing was loaded.
        loaded = false;
    }
    const TArchivingSheet s = ArchivingSheetFrom(params, loaded);
    for (const std::string& f : s.folders)
        lbArchiveDirs_->addItem(Q(f));
    editMaxArchivedRelays_->setText(Q(s.maxRelays));
    editMinFreeDriveSpace_->setText(Q(s.minFreeMb));
    (s.external ? rbExternalPack_ : rbInternalPack_)->setChecked(true);
    editPackCmd_->setText(Q(s.packCmd));
    editUnpackCmd_->setText(Q(s.unpackCmd));
    // Must follow the choice of the radio button above, whose state it reads.
    EnablePackerEdits();
}

// Returns false when a value is refused or the write fails, in both cases after showing a message.
// True does not always mean that a file was written: without a data folder the sheet is only
// checked.
bool TStationServiceSheets::SaveArchivingSettings()
{
    TArchivingSheet s;
    for (int i = 0; i < lbArchiveDirs_->count(); ++i)
        s.folders.push_back(lbArchiveDirs_->item(i)->text().toStdString());
    s.maxRelays = editMaxArchivedRelays_->text().toStdString();
    s.minFreeMb = editMinFreeDriveSpace_->text().toStdString();
    s.external = rbExternalPack_->isChecked();
    s.packCmd = editPackCmd_->text().toStdString();
    s.unpackCmd = editUnpackCmd_->text().toStdString();
    // Starting from archiving_ keeps the settings that have no control on this sheet, such as the
    // data folder.
    data::TArchivingParams params = archiving_;
    // Converts and checks in one step. On an error the half-filled params are simply dropped, and
    // nothing has been saved.
    const TSheetError error = ArchivingSheetTo(s, params);
    if (error.field != TSheetField::None) {
        // The page and then the tab are brought forward first, since an edit on a hidden sheet
        // could not visibly take the focus. The callback is optional.
        if (ShowStationPage)
            ShowStationPage();
        sheets_.setCurrentIndex(kArchivingSheet);
        // Maps the refused field to its edit. The last branch takes everything not named before
        // it, so a new TSheetField value would lead to the free space edit unless it gets a branch
        // here.
        QLineEdit* edit = error.field == TSheetField::PackCmd     ? editPackCmd_
                          : error.field == TSheetField::UnpackCmd ? editUnpackCmd_
                          : error.field == TSheetField::MaxRelays ? editMaxArchivedRelays_
                                                                  : editMinFreeDriveSpace_;
        edit->setFocus();
        core::ShowError(error.text, "Ошибка");
        return false;
    }
    // With no data folder there is nowhere to write the settings. The checks above have still been
    // applied.
    if (params.dataFolder.empty())
        return true;
    try {
        params.Save();
    } catch (const std::exception& e) {
        core::ShowError(ApplicationErrorText(e), "Ошибка");
        return false;
    }
    return true;
}

void TStationServiceSheets::AddArchiveFolder()
{
    core::TFolderBrowseRequest request;
    request.title = "Выбор каталога";
    // Cancelling the dialog and choosing nothing both end the action without a message.
    if (!core::DialogService().BrowseForFolder(request) || request.chosen.empty())
        return;
    const std::string folder = request.chosen;
    // Two levels of objection follow. A text from RefusedArchivingFolder is final, while one from
    // ProbeArchivingFolder is put as a question and the user may add the folder all the same.
    if (const std::string refused = RefusedArchivingFolder(folder); !refused.empty()) {
        core::ShowError(refused, "Неправильный каталог архива");
        return;
    }
    if (const std::string probe = ProbeArchivingFolder(folder); !probe.empty() && !core::ErrorConfirm(probe, "Подтвердите"))
        return;
    // Only the list changes here; the folder reaches the settings through SaveArchivingSettings.
    lbArchiveDirs_->addItem(Q(folder));
}

void TStationServiceSheets::RemoveArchiveFolder()
{
    const int row = lbArchiveDirs_->currentRow();
    if (row < 0)
        return;
    // takeItem releases the item from the list, so the caller has to delete it.
    delete lbArchiveDirs_->takeItem(row);
    // The selection stays at the same position or moves to the new last row: removing row 2 of 3
    // leaves two items and selects min(2, 1) = 1, while removing row 0 selects the new row 0.
    if (lbArchiveDirs_->count() > 0)
        lbArchiveDirs_->setCurrentRow(std::min(row, lbArchiveDirs_->count() - 1));
}

void TStationServiceSheets::UseSample(int index)
{
    const std::vector<TPackerSample>& samples = PackerSamples();
    if (index < 0 || index >= static_cast<int>(samples.size()))
        return;
    // Both commands are replaced together, overwriting what was typed, so that packing and
    // unpacking belong to the same program.
    editPackCmd_->setText(QString::fromUtf8(samples[static_cast<std::size_t>(index)].pack));
    editUnpackCmd_->setText(QString::fromUtf8(samples[static_cast<std::size_t>(index)].unpack));
}

void TStationServiceSheets::CheckBackgroundPeriodEdit()
{
    const TPeriodCheck check = CheckBackgroundPeriod(dbeBgBackupInterval_->text().toStdString());
    // An error brings the user back to the edit, while a warning is only shown and the value is
    // left as it is.
    if (!check.error.empty()) {
        core::ShowError(check.error, "Ошибка");
        dbeBgBackupInterval_->setFocus();
    } else if (!check.warning.empty()) {
        core::ShowWarning(check.warning, "Предупреждение");
    }
}

// ---- "Дополнительно" ----

void TStationServiceSheets::BuildMaintenance(QWidget* sheet)
{
    sheet->setObjectName("TabSheet7");
    auto* layout = new QVBoxLayout(sheet);
    auto* actions = new QHBoxLayout;
    btnDbclr_ = Button("btnDbclr", "Инициализация БД", sheet);
    btnClearVersions_ = Button("btnClearVersions", "Подготовка к приему полной конфигурации из офиса", sheet);
    actions->addWidget(btnDbclr_);
    actions->addWidget(btnClearVersions_);
    actions->addStretch();
    layout->addLayout(actions);
    // Nothing may be written in view-only mode.
    btnDbclr_->setVisible(!dm_.ViewOnly());
    btnClearVersions_->setVisible(!dm_.ViewOnly());

    layout->addWidget(new QLabel("Версии справочников:", sheet));
    // Starts without rows; FillDictionaryVersions sets the count and creates the cells.
    versionsGrid_ = new QTableWidget(0, 2, sheet);
    versionsGrid_->setObjectName("VersionsGrid");
    versionsGrid_->setHorizontalHeaderLabels({"Справочник", "Версия"});
    versionsGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    versionsGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    versionsGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    versionsGrid_->verticalHeader()->hide();
    versionsGrid_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(versionsGrid_);
    QPushButton* zero = Button("btnZeroizeVersion", "Обнулить", sheet);
    zero->setEnabled(!dm_.ViewOnly());
    layout->addWidget(zero);

    auto* inv = new QGridLayout;
    lastAutoInv_ = Edit("dbeLastSchedAutoFuelInvTime", sheet);
    lastManInv_ = Edit("dbeLastSchedManFuelInvTime", sheet);
    // These edits only mirror fields of the station row. They are filled by ShowInventoryTimes and
    // changed only through the clear buttons.
    lastAutoInv_->setReadOnly(true);
    lastManInv_->setReadOnly(true);
    QPushButton* clearAuto = Button("btnClearDateTimeLastSemiAutomaticInventorisation", "Очистить", sheet);
    QPushButton* clearMan = Button("btnDateTimeLastManualInventorisation", "Очистить", sheet);
    inv->addWidget(new QLabel("Дата/время последней полуавтоматической инвентаризации:", sheet), 0, 0);
    inv->addWidget(lastAutoInv_, 0, 1);
    inv->addWidget(clearAuto, 0, 2);
    inv->addWidget(new QLabel("Дата/время последней ручной инвентаризации:", sheet), 1, 0);
    inv->addWidget(lastManInv_, 1, 1);
    inv->addWidget(clearMan, 1, 2);
    layout->addLayout(inv);

    btnDeletePxWareData_ = Button("btnDeletePxWareData", "Удалить неиспользуемые товарные данные", sheet);
    layout->addWidget(btnDeletePxWareData_);
    // Stays false unless HasWares() has answered, so the button is not offered on an unanswered
    // question.
    bool hasWares = false;
    TTablePage::Guarded([&] { hasWares = dm_.HasWares(); });
    btnDeletePxWareData_->setVisible(dm_.Settings().shopOnFirebird && hasWares && !dm_.ViewOnly());
    layout->addStretch();
    ShowInventoryTimes();

    // Wraps a handler so that it runs inside TTablePage::Guarded. The handler is moved into the
    // returned closure, so each connection owns its own copy and nothing refers to this local
    // scope later.
    auto guarded = [](std::function<void()> f) { return [f = std::move(f)] { TTablePage::Guarded(f); }; };
    connect(btnDbclr_, &QPushButton::clicked, this, guarded([this] { InitializeDatabase(); }));
    connect(btnClearVersions_, &QPushButton::clicked, this, guarded([this] { ClearVersions(); }));
    connect(zero, &QPushButton::clicked, this, guarded([this] { ZeroizeVersion(); }));
    connect(clearAuto, &QPushButton::clicked, this, guarded([this] { ClearInventoryTime("LastSchedAutoFuelInvTime"); }));
    connect(clearMan, &QPushButton::clicked, this, guarded([this] { ClearInventoryTime("LastSchedManFuelInvTime"); }));
    connect(btnDeletePxWareData_, &QPushButton::clicked, this, guarded([this] { DeleteUnusedWareData(); }));
}

void TStationServiceSheets::FillDictionaryVersions()
{
    // Remembered first, because dropping all the rows also loses the current cell.
    const int row = versionsGrid_->currentRow();
    // Emptied before the versions are read, so if the read raises, the grid is left empty rather
    // than showing old numbers.
    versionsGrid_->setRowCount(0);
    const std::vector<TDictionaryVersion> versions = ReadDictionaryVersions();
    versionsGrid_->setRowCount(static_cast<int>(versions.size()));
    for (std::size_t i = 0; i < versions.size(); ++i) {
        auto* name = new QTableWidgetItem(Q(versions[i].name));
        // The field name travels unseen with the name cell in column 0, where ZeroizeVersion looks
        // for it.
        name->setData(Qt::UserRole, Q(versions[i].field));
        versionsGrid_->setItem(static_cast<int>(i), 0, name);
        versionsGrid_->setItem(static_cast<int>(i), 1, new QTableWidgetItem(QString::number(versions[i].value)));
    }
    // The names are long ("Калибровочные таблицы"): the column takes them whole.
    versionsGrid_->resizeColumnToContents(0);
    // The former row is selected again if it still exists, otherwise the first: row 3 stays 3
    // among five versions but becomes 0 when only two are left. A grid with no current row also
    // starts at 0.
    if (!versions.empty())
        versionsGrid_->setCurrentCell(row >= 0 && row < static_cast<int>(versions.size()) ? row : 0, 0);
}

// Three confirmations stand before the work: two warnings and a typed word. Declining a warning
// ends it silently, while a cancelled or wrong entry is answered with a message.
void TStationServiceSheets::InitializeDatabase()
{
    if (dm_.ViewOnly())
        return;
    // The second warning is asked only after the first was accepted.
    if (!core::WarnConfirm(kInitQuestion, "Подтвердите") || !core::WarnConfirm(kInitWarning, "Подтвердите"))
        return;
    // The prompt opens with this word filled in, so accepting it untouched hands "НЕТ" to
    // ConfirmsInitialisation rather than an empty answer.
    std::string typed = "НЕТ";
    if (!core::DialogService().InputQuery("ПОДТВЕРЖДЕНИЕ", kInitPrompt, typed, false) ||
        !ConfirmsInitialisation(typed)) {
        core::ShowError(kInitNotDone, "Ошибка");
        return;
    }
    {
        // The null button text leaves the dialog without a cancel button, and the range from 0 to
        // 0 makes it show a busy bar, as no progress is counted.
        QProgressDialog wait(QStringLiteral("Инициализация БД..."), QString(), 0, 0, this);
        // Events are processed during the work, so the other windows must be blocked or the user
        // could start further actions in the middle of it.
        wait.setWindowModality(Qt::ApplicationModal);
        wait.setMinimumDuration(0);
        wait.show();
        // Gives the dialog a chance to paint before the long call takes over the thread.
        QApplication::processEvents();
        // Clears the callback on every way out, including an exception, so that Marks() does not
        // keep pumping events in later operations.
        struct TKeepMessages {
            TChangeMarks& marks;
            ~TKeepMessages() { marks.ProcessMessages = nullptr; }
        } keep{dm_.Marks()};
        dm_.Marks().ProcessMessages = [] { QApplication::processEvents(); };
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Override cursors are stacked, so each set needs one restore even if the call raises. On
        // leaving the block the cursor is restored first, then the callback is cleared and the
        // dialog closes last, all before an error goes further up.
        struct TCursor {
            ~TCursor() { QApplication::restoreOverrideCursor(); }
        } cursor;
        dm_.Marks().InitializeDatabase(dm_.Settings().dataDir, dm_.Settings().dbDir);
    }
    // The versions held by Marks() are read again before the listeners and the grid are refreshed
    // from the new database.
    dm_.Marks().ReadListVersions();
    if (WaresEditabilityChanged)
        WaresEditabilityChanged();
    FillDictionaryVersions();
    ShowInventoryTimes();
}

void TStationServiceSheets::ClearVersions()
{
    if (dm_.ViewOnly() || !core::WarnConfirm(kClearVersionsQuestion, "Подтвердите"))
        return;
    // The stored versions are reset first and then read back, so that Marks(), the grid and
    // whoever listens for the wares' editability all see the reset state.
    dm_.Marks().ResetListVersions();
    dm_.Marks().ReadListVersions();
    FillDictionaryVersions();
    if (WaresEditabilityChanged)
        WaresEditabilityChanged();
    core::ShowInfo(kClearVersionsDone, "Информация");
}

void TStationServiceSheets::ZeroizeVersion()
{
    const int row = versionsGrid_->currentRow();
    // The current row is -1 in an empty grid, and a row may lack its name cell; in either case
    // there is no field to work on.
    if (dm_.ViewOnly() || row < 0 || !versionsGrid_->item(row, 0))
        return;
    const std::string field = versionsGrid_->item(row, 0)->data(Qt::UserRole).toString().toStdString();
    // Some lists may not be set back. The refusal is decided by the field name, not by the caption
    // shown, and comes before the question.
    if (const std::string refused = ZeroVersionRefusal(field); !refused.empty()) {
        core::ShowError(refused, "Ошибка");
        return;
    }
    // The grid is not refilled here; that happens when Marks() calls OnVersionsChanged.
    if (core::WarnConfirm("Обнулить версию?", "Подтвердите"))
        dm_.Marks().MarkListChanged(field);
}

void TStationServiceSheets::ShowInventoryTimes()
{
    TConfigTable* cfg = dm_.Table("tblRudConfig");
    auto show = [cfg](QLineEdit* edit, const char* field) {
        // An absent, closed or empty table gives no field, and the edit is then emptied just as
        // for a null value, so an old time does not linger.
        db::TField* f = cfg && cfg->Active() && !cfg->IsEmpty() ? cfg->FindField(field) : nullptr;
        edit->setText(f && !f->IsNull() ? Q(f->AsString()) : QString());
    };
    show(lastAutoInv_, "LastSchedAutoFuelInvTime");
    show(lastManInv_, "LastSchedManFuelInvTime");
}

void TStationServiceSheets::ClearInventoryTime(const char* field)
{
    TConfigTable* cfg = dm_.Table("tblRudConfig");
    if (dm_.ViewOnly() || !cfg || !cfg->Active() || cfg->IsEmpty())
        return;
    // Edit is called only from browse state. If the row is already being edited, that edit goes on
    // and its pending changes are kept.
    if (cfg->State() == db::TDataSetState::dsBrowse)
        cfg->Edit();
    // The cleared value belongs to the row's open edit; this method does not post it.
    cfg->FieldByName(field).Clear();
    ShowInventoryTimes();
}

void TStationServiceSheets::DeleteUnusedWareData()
{
    if (!core::WarnConfirm(kDeleteWareDataQuestion, "Подтвердите"))
        return;
    // Declared after the question, so a refusal leaves the button in place. Once the deletion has
    // begun, the button is hidden on every way out, even if it raises.
    struct THide {
        QPushButton* b;
        ~THide() { b->hide(); }
    } hide{btnDeletePxWareData_};
    // The qualified name reaches the free function. Without it the call would find this method of
    // the same name and recurse without end.
    configurator::DeleteUnusedWareData();
    core::ShowInfo(kDeleteWareDataDone, "Информация");
}

// ---- "Параметры магазина" ----

void TStationServiceSheets::BuildShopParams(QWidget* sheet)
{
    sheet->setObjectName("ShopParamsSheet");
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLabel("Сервисные карты:", sheet));
    auto* cards = new QHBoxLayout;
    serviceCardList_ = new QListWidget(sheet);
    serviceCardList_->setObjectName("ServiceCardList");
    cards->addWidget(serviceCardList_, 1);
    auto* cardButtons = new QVBoxLayout;
    QPushButton* addCard = Button("btnAddServiceCard", "Добавить", sheet);
    btnDeleteServiceCard_ = Button("btnDeleteServiceCard", "Удалить", sheet);
    // Disabled while the list is empty; AddServiceCard enables it and DeleteServiceCard decides
    // anew after each removal.
    btnDeleteServiceCard_->setEnabled(false);
    cardButtons->addWidget(addCard);
    cardButtons->addWidget(btnDeleteServiceCard_);
    cardButtons->addStretch();
    cards->addLayout(cardButtons);
    layout->addLayout(cards);

    auto* prefix = new QHBoxLayout;
    prefix->addWidget(new QLabel("Префикс сканера штрих-кодов:", sheet));
    editShopBarcodePrefix_ = Edit("editShopBarcodePrefix", sheet);
    // The edit only displays the prefix. During a capture the keys are taken by the event filter,
    // so nothing is typed into it directly.
    editShopBarcodePrefix_->setReadOnly(true);
    editShopBarcodePrefix_->installEventFilter(this);
    prefix->addWidget(editShopBarcodePrefix_);
    btnShopChangeBarcodePrefix_ = Button("btnShopChangeBarcodePrefix", "Изменить", sheet);
    btnShopCancelBarcodePrefix_ = Button("btnShopCancelBarcodePrefix", "Отмена", sheet);
    btnShopCancelBarcodePrefix_->hide();
    prefix->addWidget(btnShopChangeBarcodePrefix_);
    prefix->addWidget(btnShopCancelBarcodePrefix_);
    prefixHint_ = new QLabel("нажмите комбинацию клавиш...", sheet);
    prefixHint_->hide();
    prefix->addWidget(prefixHint_);
    prefix->addStretch();
    layout->addLayout(prefix);
    layout->addWidget(Button("btnUTMConfig", "Настроить УТМ", sheet));  // nothing to set up here
    layout->addStretch();
    TTablePage::Guarded([this] { ShowPrefix(StoredBarcodePrefix()); });

    connect(addCard, &QPushButton::clicked, this, [this] { TTablePage::Guarded([this] { AddServiceCard(); }); });
    connect(btnDeleteServiceCard_, &QPushButton::clicked, this, [this] { DeleteServiceCard(); });
    connect(btnShopChangeBarcodePrefix_, &QPushButton::clicked, this, [this] { StartPrefixCapture(); });
    connect(btnShopCancelBarcodePrefix_, &QPushButton::clicked, this, [this] { EndPrefixCapture(); });
}

void TStationServiceSheets::AddServiceCard()
{
    std::string number;
    if (!core::DialogService().InputQuery("Добавление сервисной карты", "Введите номер карты", number, false))
        return;
    // The listed numbers are gathered as plain text so that ServiceCardRefusal can judge the new
    // one against them without knowing the widget.
    std::vector<std::string> listed;
    for (int i = 0; i < serviceCardList_->count(); ++i)
        listed.push_back(serviceCardList_->item(i)->text().toStdString());
    if (const std::string refused = ServiceCardRefusal(listed, number); !refused.empty()) {
        core::ShowError(refused, "Ошибка");
        return;
    }
    serviceCardList_->addItem(Q(number));
    // Makes the new card current, so the delete button enabled next has a row to act on.
    serviceCardList_->setCurrentRow(serviceCardList_->count() - 1);
    btnDeleteServiceCard_->setEnabled(true);
}

void TStationServiceSheets::DeleteServiceCard()
{
    const int row = serviceCardList_->currentRow();
    if (row >= 0)
        delete serviceCardList_->takeItem(row);
    // Follows the same rule as the archive folders: deleting the last of three cards selects index
    // 1. With no row current, min gives -1 and the list stays without a selection.
    if (serviceCardList_->count() > 0)
        serviceCardList_->setCurrentRow(std::min(row, serviceCardList_->count() - 1));
    btnDeleteServiceCard_->setEnabled(serviceCardList_->count() > 0);
}

void TStationServiceSheets::ShowPrefix(std::int32_t code) { editShopBarcodePrefix_->setText(Q(BarcodePrefixText(code))); }

void TStationServiceSheets::StartPrefixCapture()
{
    if (dm_.ViewOnly() || !editShopBarcodePrefix_->isEnabled())
        return;
    // From here until EndPrefixCapture the event filter treats the next typed key as the new
    // prefix.
    capturing_ = true;
    prefixHint_->show();
    // The edit needs the focus, since keys reach the filter only through it. Losing the focus
    // again ends the capture.
    editShopBarcodePrefix_->setFocus();
    btnShopChangeBarcodePrefix_->setEnabled(false);
    btnShopCancelBarcodePrefix_->show();
}

// Reached by a typed key, the cancel button or loss of focus. It only sets fixed states, so a
// second call for the same capture changes nothing.
void TStationServiceSheets::EndPrefixCapture()
{
    capturing_ = false;
    prefixHint_->hide();
    btnShopChangeBarcodePrefix_->setEnabled(true);
    btnShopCancelBarcodePrefix_->hide();
}

// Returns false only when no capture is running. True means the key was used up, even if it was
// refused or the user declined it.
bool TStationServiceSheets::PrefixKey(std::uint32_t code, const QString& text)
{
    if (!capturing_)
        return false;
    // Ended before any message box opens, so one capture takes exactly one key and the boxes below
    // cannot feed further keys into it.
    EndPrefixCapture();
    const TPrefixKey key = ClassifyPrefixKey(code, text.toStdString());
    // An error rejects the key outright, while a question leaves the choice to the user. In both
    // cases a new attempt needs the change button again.
    if (!key.error.empty()) {
        core::ShowError(key.error, "Ошибка");
        return true;
    }
    if (!key.question.empty() && !core::Confirm(key.question, "Подтвердите"))
        return true;
    TTablePage::Guarded([&] {
        // Stored first and shown second, so if storing raises, the edit still shows the prefix
        // that is in force.
        StoreBarcodePrefix(static_cast<std::int32_t>(code));
        ShowPrefix(static_cast<std::int32_t>(code));
    });
    return true;
}

bool TStationServiceSheets::eventFilter(QObject* watched, QEvent* event)
{
    // Outside a capture the edit's events take their normal course, as for any read-only edit.
    if (watched == editShopBarcodePrefix_ && capturing_) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            // A key that types nothing (a modifier alone) does not end it.
            if (text.isEmpty())
                return true;
            // Only the first UTF-16 unit counts: "$" is passed on as code 36 together with the
            // text "$".
            PrefixKey(text.at(0).unicode(), text.left(1));
            return true;
        }
        // Ends the capture without changing the prefix. The event itself still goes on to the
        // edit.
        if (event->type() == QEvent::FocusOut)
            EndPrefixCapture();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace configurator
