/*
 * Builds the devices page on the sheets of a tab widget that the caller supplies, and carries
 * edits between the controls and the data module's tables. Field controls add themselves to loader
 * lists, so that LoadDeviceFields can reread them after a dialog or a search has changed a row. A
 * tab change goes through LeaveSheet, which posts or checks the sheet being left and can put the
 * user back on it; LeavePage does this for the whole page. The card reader sheet works on rows
 * kept by TCardReadersLogic instead of a table.
 */
#include "configurator/app/ui/devices_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QIntValidator>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QSignalBlocker>

#include "configurator/app/add_term_logic.h"
#include "configurator/app/config_dm.h"
#include "configurator/app/config_host_table.h"
#include "configurator/app/config_startup.h"
#include "configurator/app/dictionary_pages_logic.h"
#include "configurator/app/lookup_fields.h"
#include "configurator/app/ui/add_term_form.h"
#include "configurator/app/ui/forecourt_pages.h"
#include "configurator/app/ui/vid_qs_params_form.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/channels/tapi_com_port.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/db/field.h"
#include "platform/rtl/cursor_port.h"
#include "platform/rtl/exceptions.h"

namespace configurator {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A button's or a sheet's work: a fault is shown, the silent abort ends it.
bool Run(const std::function<void()>& work)
{
    // True means that the work ran to its end. EAbort gives false without a message, so work that
    // has already told the user what is wrong can raise it to report failure without a second box.
    try {
        work();
        return true;
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        core::ShowError(ApplicationErrorText(e), "Ошибка");
    }
    return false;
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    return b;
}

// A missing, closed or empty table, an absent field and a NULL all come back as nullopt, so
// callers need no checks of their own before value_or or has_value.
std::optional<std::int32_t> IntField(TConfigTable* t, const char* field)
{
    if (t == nullptr || !t->Active() || t->IsEmpty())
        return std::nullopt;
    const db::TField* f = t->FindField(field);
    if (f == nullptr || f->IsNull())
        return std::nullopt;
    return f->AsInteger();
}

// The text counterpart of IntField: a table or field that cannot be read gives an empty string.
std::string TextField(TConfigTable* t, const char* field)
{
    if (t == nullptr || !t->Active() || t->IsEmpty())
        return {};
    const db::TField* f = t->FindField(field);
    return f ? f->AsString() : std::string();
}

// Positions of the sheets in sheets_; the tab order has to match them. Positions 6 and 8 are used
// as plain numbers in the constructor.
constexpr int kMainSheet = 0;
constexpr int kAuxSheet = 1;
constexpr int kIndicationSheet = 2;
constexpr int kCommSheet = 3;
constexpr int kWorkstationSheet = 4;
constexpr int kCardReadersSheet = 5;
constexpr int kPowerSheet = 7;

bool Editing(const TConfigTable& t)
{
    return t.State() == db::TDataSetState::dsEdit || t.State() == db::TDataSetState::dsInsert;
}

// A device field picked from its list. A device row's choice is posted at
// once: the row is refreshed by the vehicle reader's stores and the
// workstation chooser moves it, and a choice left in edit would be lost
// there. The station configuration row stays in edit until the station
// parameters are saved, as its other edits do.
class TDeviceFieldCombo : public QComboBox {
public:
    // The table decides when a choice is posted: tblRudConfig keeps it in edit, any other table
    // posts it at once.
    TDeviceFieldCombo(TDM& dm, TConfigTable& table, std::string field, std::vector<TDeviceChoice> choices,
                      QWidget* parent)
        : QComboBox(parent), dm_(dm), table_(table), field_(std::move(field)), choices_(std::move(choices)),
          postAtOnce_(&table != dm.Table("tblRudConfig"))
    {
        // The field name doubles as the object name, and BuildAuxDevices finds the VidQsType list
        // by it.
        setObjectName(Q(field_));
        for (const TDeviceChoice& c : choices_)
            addItem(Q(c.text));
        setEnabled(!dm_.ViewOnly() && !table_.ReadOnly);
        Load();
        // activated comes from the user's choice and not from setCurrentIndex, so showing a value
        // does not write it back.
        connect(this, &QComboBox::activated, this, [this](int index) { Store(index); });
    }
    // Puts the list on the row's present value. Signals are blocked, and Changed is not called;
    // whoever depends on the value has to be updated by the caller.
    void Load()
    {
        const QSignalBlocker block(this);
        setCurrentIndex(DeviceChoiceIndex(choices_, IntField(&table_, field_.c_str())));
    }
    std::function<void()> Changed;

private:
    // Writes the choice at index into the current row. An index outside choices_, a closed table
    // and an empty one are ignored. A row already in edit or insert is used as it is, so its other
    // pending edits are kept.
    void Store(int index)
    {
        if (index < 0 || index >= static_cast<int>(choices_.size()) || !table_.Active() || table_.IsEmpty())
            return;
        const bool stored = Run([&] {
            if (!Editing(table_))
                table_.Edit();
            db::TField& f = table_.FieldByName(field_);
            // A choice without a value stands for NULL: the field is cleared, not set to 0.
            if (const auto& v = choices_[static_cast<std::size_t>(index)].value)
                f.SetAsInteger(*v);
            else
                f.Clear();
            if (postAtOnce_)
                table_.Post();
        });
        if (!stored) {
            // A row that is posted at once goes back to browse, dropping the failed choice. The
            // configuration row is left in edit, because Cancel would also throw away other edits
            // that wait for their save.
            if (postAtOnce_ && Editing(table_))
                table_.Cancel();
            // The list already shows the refused choice, so it is set back to what the field
            // holds.
            Load();
        }
        // Called after a failure as well, so that dependent controls follow the value now in the
        // field.
        if (Changed)
            Changed();
    }
    TDM& dm_;
    TConfigTable& table_;
    std::string field_;
    std::vector<TDeviceChoice> choices_;
    bool postAtOnce_;
};

// The grids' pages; their buttons are the page's own.
class TDeviceTablePage : public TTablePage {
public:
    using TTablePage::AddButton;
    using TTablePage::TTablePage;
};

}  // namespace

// ---- Card readers ----

TCardReadersSheet::TCardReadersSheet(TDM& dm, TDevicesPageServices& services, QWidget* parent)
    : QWidget(parent), dm_(dm), services_(services)
{
    setObjectName("cardReadersSheet");
    auto* l = new QVBoxLayout(this);
    driverLabel_ = new QLabel(this);
    driverLabel_->setObjectName("lblDriver");
    l->addWidget(driverLabel_);
    grid_ = new QTableWidget(this);
    grid_->setObjectName("gridCardReaders");
    const QStringList heads{"Номер", "Вкл", "Терминал", "Версия драйвера", "Пользовательское имя", "Секция ККМ",
                            "Рабочее место", "Печатать копии чека", "Печать копии чека ЛНР", "Комментарии драйвера"};
    grid_->setColumnCount(heads.size());
    grid_->setHorizontalHeaderLabels(heads);
    // Every title read whole.
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    l->addWidget(grid_, 1);
    BuildCapabilities();
    l->addWidget(capabilities_);
    auto* buttons = new QHBoxLayout;
    btnAdd_ = Button("btnAddTerm", "Добавить...", this);
    btnSetup_ = Button("btnSetupTerm", "Настроить...", this);
    btnRemove_ = Button("btnRemoveTerm", "Удалить", this);
    for (QPushButton* b : {btnAdd_, btnSetup_, btnRemove_})
        buttons->addWidget(b);
    buttons->addStretch();
    l->addLayout(buttons);
    // Without a driver manager logic_ stays null and the sheet is an empty grid; the methods below
    // test logic_ or Current() for that case.
    if (services_.drivers)
        logic_ = std::make_unique<TCardReadersLogic>(*services_.drivers, services_.hostDir, dm_.ViewOnly(),
                                                     WorkstationList());
    if (logic_)
        logic_->Posted = [this] {
            if (services_.cardReaderPosted)
                services_.cardReaderPosted();
        };
    // filling_ marks current cell moves made by ShowRows, which must not post anything. The
    // controls are brought up to date in both cases.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int, int, int previous, int) {
        if (!filling_ && previous >= 0)
            PostCurrent();
        ApplyControls();
    });
    // Takes an edited cell into the row in memory; storing it is left to PostCurrent. The column
    // numbers are those ShowRows fills: 1 the switch, 4 the user's name, 5 the section. filling_
    // is needed because setItem raises cellChanged too.
    connect(grid_, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (filling_ || !logic_ || row < 0 || row >= static_cast<int>(logic_->Rows().size()))
            return;
        TCardReaderRow& r = logic_->Rows()[static_cast<std::size_t>(row)];
        const QString text = grid_->item(row, column)->text();
        if (column == 4)
            r.userTermName = text.toStdString();
        else if (column == 5)
            r.ecrSection = text.isEmpty() ? std::nullopt : std::optional<std::int32_t>(text.toInt());
        else if (column == 1)
            r.turnedOn = grid_->item(row, column)->checkState() == Qt::Checked;
    });
    connect(btnAdd_, &QPushButton::clicked, this, [this] {
        Run([this] {
            // A list with a single entry counts as having no drivers: one entry gives the error,
            // two open the dialog.
            if (!logic_ || logic_->Drivers().size() <= 1) {
                core::ShowError("Нельзя добавить терминал, так как отсутствуют драйверы", "Ошибка");
                return;
            }
            // The current row's edits are settled before the dialog opens; a refusal has been
            // shown by then and ends the addition.
            if (!PostCurrent())
                return;
            // The dialog's choices are kept in this logic object, which outlives the form's exec()
            // and is then handed to Add().
            TAddTermLogic dialog;
            dialog.Prepare(logic_->Drivers(), WorkstationList());
            TAddTermForm form(dialog, *services_.drivers, this);
            if (form.exec() != QDialog::Accepted)
                return;
            TCardTermActions actions(*services_.drivers, services_.hostDir, services_.driversFolder,
                                     GetConfigCallbackTable());
            actions.Add(dialog);
            // Reloads the rows, so that the grid shows the added terminal.
            Enter();
        });
    });
    connect(btnSetup_, &QPushButton::clicked, this, [this] {
        Run([this] {
            if (TCardReaderRow* r = Current())
                logic_->Setup(*r, GetConfigCallbackTable());
            // Setup gets the row by reference and may change it, so the grid is filled again from
            // the rows.
            ShowRows();
        });
    });
    connect(btnRemove_, &QPushButton::clicked, this, [this] {
        Run([this] {
            TCardReaderRow* r = Current();
            if (r == nullptr)
                return;
            TCardTermActions actions(*services_.drivers, services_.hostDir, services_.driversFolder,
                                     GetConfigCallbackTable());
            // The rows are reloaded just when Remove() reports true; otherwise the grid keeps its
            // rows and position.
            if (actions.Remove(r->termID))
                Enter();
        });
    });
    Enter();
}

// Builds a tab for each entry of CardKindSheets(), with a support box, a name and a code for each
// kind and a box for each option. The sheets together have to cover every kind from 0 to
// kCardKinds - 1, because ShowCapabilities and ApplyControls use the controls of all of them.
void TCardReadersSheet::BuildCapabilities()
{
    capabilities_ = new QGroupBox(QStringLiteral(" Возможности устройства "), this);
    capabilities_->setObjectName("grpCapabilities");
    auto* gl = new QVBoxLayout(capabilities_);
    kindSheets_ = new QTabWidget(capabilities_);
    kindSheets_->setObjectName("pcCardKinds");
    gl->addWidget(kindSheets_);
    for (const TCardKindSheet& s : CardKindSheets()) {
        auto* sheet = new QWidget;
        auto* form = new QFormLayout(sheet);
        for (int kind : s.kinds) {
            const TCardKindInfo& info = CardKinds()[static_cast<std::size_t>(kind)];
            TKindControls& k = kinds_[static_cast<std::size_t>(kind)];
            k.support = new QCheckBox(QString::fromUtf8(CardKindSupportCaption(kind)), sheet);
            k.support->setObjectName(info.supportField);
            k.nameLabel = new QLabel(QStringLiteral("Наименование типа оплаты:"), sheet);
            k.name = new QLineEdit(sheet);
            k.name->setObjectName(info.nameField);
            k.name->setToolTip(QString::fromUtf8(kCardPayNameHint));
            k.codeLabel = new QLabel(QString::fromUtf8(CardKindCodeCaption(kind)), sheet);
            k.code = new QLineEdit(sheet);
            k.code->setObjectName(info.codeField);
            // The range ends at 2147483647, the largest std::int32_t, so a code that can be typed
            // fits the row's field.
            k.code->setValidator(new QIntValidator(0, 0x7FFFFFFF, k.code));
            if (!info.cardTypeCode)
                k.code->setToolTip(QString::fromUtf8(kCardPayCodeHint));
            form->addRow(k.support);
            form->addRow(k.nameLabel, k.name);
            form->addRow(k.codeLabel, k.code);
            // toggled is also raised by setChecked, so filling_ has to keep ShowCapabilities from
            // writing into the row. The name and code edits below use textEdited, which setText
            // does not raise, and need no such test.
            connect(k.support, &QCheckBox::toggled, this, [this, kind](bool on) {
                if (filling_)
                    return;
                if (TCardReaderRow* r = Current()) {
                    r->kinds[static_cast<std::size_t>(kind)].support = on;
                    // The kind's name and code are enabled by its box, so they have to follow the
                    // switch at once.
                    ApplyControls();
                }
            });
            connect(k.name, &QLineEdit::textEdited, this, [this, kind](const QString& text) {
                if (TCardReaderRow* r = Current())
                    r->kinds[static_cast<std::size_t>(kind)].name = text.toStdString();
            });
            // An emptied code is stored as no value, which differs from the code 0.
            connect(k.code, &QLineEdit::textEdited, this, [this, kind](const QString& text) {
                if (TCardReaderRow* r = Current())
                    r->kinds[static_cast<std::size_t>(kind)].code =
                        text.isEmpty() ? std::nullopt : std::optional<std::int32_t>(text.toInt());
            });
        }
        // Option boxes share the row's options number, one bit each. With options 5, switching off
        // bit 4 leaves 1, and switching it on again gives 5; the other bits stay as they were.
        for (const TCardOptionBox& o : s.options) {
            auto* box = new QCheckBox(QString::fromUtf8(o.caption), sheet);
            const std::int32_t bit = o.bit;
            connect(box, &QCheckBox::toggled, this, [this, bit](bool on) {
                if (filling_)
                    return;
                if (TCardReaderRow* r = Current())
                    r->options = on ? (r->options | bit) : (r->options & ~bit);
            });
            form->addRow(box);
            // The pair lets ShowCapabilities set the box by its bit and ApplyControls enable it.
            options_.emplace_back(box, bit);
        }
        kindSheets_->addTab(sheet, QString::fromUtf8(s.title));
    }
}

// Shows the current row's kinds and options; without a current row the boxes are cleared and the
// edits emptied.
void TCardReadersSheet::ShowCapabilities()
{
    const TCardReaderRow* r = Current();
    // The earlier value is restored instead of false, because this can run inside ShowRows: when
    // setRowCount removes the current row, the signal leads here, and the rest of the filling
    // still needs the flag.
    const bool was = filling_;
    filling_ = true;
    for (int kind = 0; kind < kCardKinds; ++kind) {
        TKindControls& k = kinds_[static_cast<std::size_t>(kind)];
        const TCardKindFields* f = r ? &r->kinds[static_cast<std::size_t>(kind)] : nullptr;
        k.support->setChecked(f && f->support.value_or(false));
        k.name->setText(f ? Q(f->name) : QString());
        // A missing or negative code is shown as an empty edit: -1 gives no text, 0 gives "0".
        k.code->setText(f && f->code && *f->code >= 0 ? QString::number(*f->code) : QString());
    }
    for (auto& [box, bit] : options_)
        box->setChecked(r && (r->options & bit) != 0);
    filling_ = was;
}

// The grid's row number is the index into logic_->Rows(), so the two have to keep the same order.
// The result points into those rows, and handlers ask for it anew instead of keeping it over a
// reload. Null means no logic, no selection or a row beyond the list.
TCardReaderRow* TCardReadersSheet::Current()
{
    const int row = grid_->currentRow();
    if (!logic_ || row < 0 || row >= static_cast<int>(logic_->Rows().size()))
        return nullptr;
    return &logic_->Rows()[static_cast<std::size_t>(row)];
}

void TCardReadersSheet::Enter()
{
    // A failed load is shown by Run, and the grid is still filled, from whatever rows the logic
    // then holds.
    if (logic_)
        Run([this] { logic_->Enter(); });
    ShowRows();
}

void TCardReadersSheet::ShowRows()
{
    // Each setItem below raises cellChanged; without the flag the texts would be written back into
    // the rows while they are being shown.
    filling_ = true;
    // Read before setRowCount, which can move the current cell when rows disappear.
    const int keep = grid_->currentRow();
    const std::size_t n = logic_ ? logic_->Rows().size() : 0;
    grid_->setRowCount(static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const TCardReaderRow& r = logic_->Rows()[i];
        const int row = static_cast<int>(i);
        auto set = [&](int column, const std::string& text, bool editable) {
            auto* item = new QTableWidgetItem(Q(text));
            if (!editable || dm_.ViewOnly())
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid_->setItem(row, column, item);
        };
        set(0, std::to_string(r.termID), false);
        auto* on = new QTableWidgetItem;
        on->setCheckState(r.turnedOn ? Qt::Checked : Qt::Unchecked);
        grid_->setItem(row, 1, on);
        set(2, r.termName, false);
        set(3, r.driverVer, false);
        set(4, r.userTermName, true);
        set(5, r.ecrSection ? std::to_string(*r.ecrSection) : std::string(), true);
        set(6, r.wsAlias, false);
        set(7, r.checkCopyNeeded ? "Да" : "Нет", false);
        set(8, r.lnrCheckCopyNeeded ? "Да" : "Нет", false);
        set(9, r.driverRemarks, false);
    }
    // Goes back to the row that was current if it still exists. With 3 rows left, a kept row 1
    // stays 1, while 4, or -1 for no row, becomes 0.
    if (n > 0)
        grid_->setCurrentCell(keep >= 0 && keep < static_cast<int>(n) ? keep : 0, 0);
    filling_ = false;
    // Called directly, because setCurrentCell raises no signal when the current cell has not
    // changed, although the row's contents may have.
    ApplyControls();
}

// Sets what can be used on the sheet from the rules that logic_->Controls() gives for the current
// row. It changes no row.
void TCardReadersSheet::ApplyControls()
{
    TCardReaderRow* r = Current();
    const TCardReaderControls c = logic_ ? logic_->Controls(r) : TCardReaderControls{};
    btnAdd_->setEnabled(c.addEnabled);
    btnRemove_->setEnabled(c.removeEnabled);
    btnSetup_->setEnabled(c.setupEnabled);
    driverLabel_->setVisible(c.capabilitiesShown);
    driverLabel_->setText("Драйвер: " + (r ? Q(r->driverFileName) : QString()));
    grid_->setEnabled(!c.gridReadOnly);
    capabilities_->setVisible(c.capabilitiesShown);
    // Has to come before the loop below, which reads the support boxes to decide on the names and
    // codes.
    ShowCapabilities();
    // A kind the driver offers can be switched; its name and code follow
    // its box.
    for (int kind = 0; kind < kCardKinds; ++kind) {
        TKindControls& k = kinds_[static_cast<std::size_t>(kind)];
        // A kind that is offered but switched off has a usable box with its name and code greyed;
        // a kind that is not offered has all of them greyed.
        const bool offered = c.kindEnabled[static_cast<std::size_t>(kind)];
        const bool on = offered && k.support->isChecked();
        // The controls of kCashDscKind are hidden together unless cashDscShown is set; the other
        // kinds are not hidden here.
        const bool shown = kind != kCashDscKind || c.cashDscShown;
        k.support->setEnabled(offered && c.canEdit);
        for (QWidget* w : {static_cast<QWidget*>(k.nameLabel), static_cast<QWidget*>(k.name),
                           static_cast<QWidget*>(k.codeLabel), static_cast<QWidget*>(k.code)})
            w->setEnabled(on && c.canEdit);
        for (QWidget* w : {static_cast<QWidget*>(k.support), static_cast<QWidget*>(k.nameLabel),
                           static_cast<QWidget*>(k.name), static_cast<QWidget*>(k.codeLabel),
                           static_cast<QWidget*>(k.code)})
            w->setVisible(shown);
    }
    for (auto& [box, bit] : options_)
        box->setEnabled(r != nullptr && c.canEdit);
}

// Hands the current row to the logic to be stored. False means that the logic refused the row and
// the message has been shown; callers then stay where they are. With no current row, or in
// view-only mode, there is nothing to store and the answer is true.
bool TCardReadersSheet::PostCurrent()
{
    TCardReaderRow* r = Current();
    if (r == nullptr || dm_.ViewOnly())
        return true;
    bool ok = true;
    Run([&] {
        if (auto refusal = logic_->Post(*r)) {
            // The user is put on the kind's sheet and edit concerned.
            if (refusal->kind >= 0 && refusal->kind < kCardKinds) {
                const TKindControls& k = kinds_[static_cast<std::size_t>(refusal->kind)];
                // The tab is found by its title, so the sheet named in CardKinds() has to be
                // spelled as the title in CardKindSheets(). A refusal with a kind out of range
                // shows its message without moving the user.
                const std::string sheet = CardKinds()[static_cast<std::size_t>(refusal->kind)].sheet;
                for (int i = 0; i < kindSheets_->count(); ++i)
                    if (kindSheets_->tabText(i).toStdString() == sheet)
                        kindSheets_->setCurrentIndex(i);
                // Done after the tab has been switched, so that the edit receiving the focus is on
                // the visible sheet.
                if (refusal->focus == TCardReaderRefusal::TFocus::Name)
                    k.name->setFocus();
                else if (refusal->focus == TCardReaderRefusal::TFocus::Code)
                    k.code->setFocus();
            }
            core::ShowError(refusal->message, "Ошибка");
            ok = false;
        }
    });
    return ok;
}

// ---- Devices page ----

TDevicesPage::TDevicesPage(QTabWidget& sheets, TDM& dm, TDevicesPageServices services)
    : QWidget(&sheets), sheets_(sheets), dm_(dm), services_(std::move(services))
{
    setObjectName("devicesPage");
    // The page object has no controls of its own to show: they are built on the sheets of sheets_.
    hide();
    // The computer's own modem lines are the default; a caller may supply another source.
    if (!services_.modemLines)
        services_.modemLines = [] { return core::ModemLineNames(); };
    // The tab widget has to hold its sheets at positions 0 to 8 before the page is made, since the
    // builders put their layouts on them.
    auto sheet = [&](int i) { return sheets_.widget(i); };
    BuildMainDevices(sheet(0));
    BuildAuxDevices(sheet(1));
    BuildIndication(sheet(kIndicationSheet));
    cardReaders_ = new TCardReadersSheet(dm_, services_, sheet(kCardReadersSheet));
    (new QVBoxLayout(sheet(kCardReadersSheet)))->addWidget(cardReaders_);
    BuildCommDevices(sheet(kCommSheet));
    BuildWorkstationDevices(sheet(kWorkstationSheet));
    BuildCardReadersCommon(sheet(6));
    BuildPower(sheet(kPowerSheet));
    BuildTecs(sheet(8));
    // Needs the modem controls that BuildMainDevices has created.
    UpdateModemControls();
    // Taken before the connection, so that the first tab change knows which sheet is being left.
    shown_ = sheets_.currentIndex();
    // currentChanged comes after the tab has moved, so a refusal is carried out by moving back.
    // Going from 0 to 3 with a failed post sets tab 0 again; reverting_ makes the nested signal
    // return at once, and shown_ stays 0.
    connect(&sheets_, &QTabWidget::currentChanged, this, [this](int index) {
        if (reverting_ || index == shown_)
            return;
        if (!LeaveSheet(shown_)) {
            reverting_ = true;
            sheets_.setCurrentIndex(shown_);
            reverting_ = false;
            return;
        }
        shown_ = index;
        SheetShown(index);
    });
}

TDevicesPage::~TDevicesPage() = default;

QGroupBox* TDevicesPage::AddGroup(QVBoxLayout* layout, QWidget* sheet, const std::string& name, TConfigTable* table,
                                  std::vector<std::function<void()>>& loaders)
{
    // The result is used without a test, so name has to be a group that FindDeviceGroup knows.
    const TDeviceGroup* g = FindDeviceGroup(name);
    auto* box = new QGroupBox(QString::fromUtf8(g->caption), sheet);
    box->setObjectName(Q("grp_" + name));
    auto* form = new QFormLayout(box);
    // Without a table the group is an empty box, which callers can still add their buttons to.
    if (table != nullptr)
        for (const TDeviceField& f : g->fields) {
            // A field that the table does not have gets no control, so code that looks for one by
            // name has to accept its absence.
            if (table->FindField(f.field) == nullptr)
                continue;
            if (f.kind == TDeviceFieldKind::Text) {
                auto* edit = new TConfigFieldEdit(*table, f.field, box);
                edit->setReadOnly(dm_.ViewOnly() || table->ReadOnly);
                form->addRow(QString::fromUtf8(f.label), edit);
                // The loader is what lets a later change of row or value reach this control; a
                // control without one keeps its first contents.
                loaders.push_back([edit] { edit->Load(); });
            } else {
                auto* combo = new TDeviceFieldCombo(dm_, *table, f.field, DeviceFieldChoices(dm_, f), box);
                form->addRow(QString::fromUtf8(f.label), combo);
                loaders.push_back([combo] { combo->Load(); });
            }
        }
    // A hidden group is built in full, and its loaders run like the others.
    box->setHidden(g->hidden);
    layout->addWidget(box);
    return box;
}

void TDevicesPage::BuildMainDevices(QWidget* sheet)
{
    auto* l = new QVBoxLayout(sheet);
    TConfigTable* mainDevices = dm_.Table("tblMainDevices");
    AddGroup(l, sheet, "ecr", mainDevices, mainLoaders_);
    auto* modem = new QGroupBox(QString::fromUtf8(" Модем  "), sheet);
    auto* ml = new QVBoxLayout(modem);
    cbModemType_ = new QComboBox(modem);
    cbModemType_->setObjectName("cbModemType");
    // The type's number travels as item data, so the order of this list does not affect what is
    // stored in ModemType.
    const std::pair<const char*, int> types[] = {
        {"< НЕТ >", kModemNone}, {"Стандартный", kModemStandard}, {"Нуль-модем", kModemNull},
        {"Внутренний", kModemInternal}, {"TAPI", kModemTapi}};
    for (const auto& [text, value] : types)
        cbModemType_->addItem(QString::fromUtf8(text), value);
    modemProperties_ = new QWidget(modem);
    auto* pl = new QVBoxLayout(modemProperties_);
    pl->addWidget(cbModemType_);
    TConfigTable* cfg = dm_.Table("tblRudConfig");
    modemPortPanel_ = new QWidget(modemProperties_);
    modemPortPanel_->setObjectName("ModemPortPanel");
    auto* port = new QFormLayout(modemPortPanel_);
    if (cfg) {
        auto* comPort = new TDeviceFieldCombo(dm_, *cfg, "ModemComPort",
                                              DeviceFieldChoices(dm_, {"ModemComPort", "", TDeviceFieldKind::SerialPorts}),
                                              modemPortPanel_);
        std::vector<TDeviceChoice> speeds;
        // The number serves both as the text and as the stored value: "9600" stores 9600.
        for (int speed : {2400, 4800, 9600, 14400, 19200, 28800, 33600, 38400, 56000, 57600, 115200, 128000, 256000})
            speeds.push_back({std::to_string(speed), speed});
        auto* speed = new TDeviceFieldCombo(dm_, *cfg, "ModemTermSpeed", speeds, modemPortPanel_);
        port->addRow("COM-порт:", comPort);
        port->addRow("Скорость:", speed);
        // Lets LoadDeviceFields show the port and speed that a modem search has stored.
        mainLoaders_.push_back([comPort, speed] {
            comPort->Load();
            speed->Load();
        });
    }
    pl->addWidget(modemPortPanel_);
    modemInitLine_ = new QWidget(modemProperties_);
    auto* init = new QFormLayout(modemInitLine_);
    if (cfg)
        init->addRow("Инициализационная строка", new TConfigFieldEdit(*cfg, "ModemInitString", modemInitLine_));
    pl->addWidget(modemInitLine_);
    modemNamePanel_ = new QWidget(modemProperties_);
    auto* name = new QHBoxLayout(modemNamePanel_);
    name->addWidget(new QLabel("Имя модема", modemNamePanel_));
    cbTapi_ = new QComboBox(modemNamePanel_);
    cbTapi_->setObjectName("cbTapiModem");
    name->addWidget(cbTapi_, 1);
    auto* setupTapi = Button("btnSetupTapi", "...", modemNamePanel_);
    name->addWidget(setupTapi);
    pl->addWidget(modemNamePanel_);
    btnFindModem_ = Button("btnFindModem", "Найти модем", modemProperties_);
    pl->addWidget(btnFindModem_);
    ml->addWidget(modemProperties_);
    networkLabel_ = new QLabel(modem);
    networkLabel_->setObjectName("lblNetworkModem");
    ml->addWidget(networkLabel_);
    l->addWidget(modem);

    QGroupBox* bcr = AddGroup(l, sheet, "bcr", mainDevices, mainLoaders_);
    btnBcrTest_ = Button("btnBcrTest", "Тест...", bcr);
    // The cast holds because AddGroup gives its boxes a QFormLayout; the same goes for the other
    // groups that get buttons.
    static_cast<QFormLayout*>(bcr->layout())->addRow(btnBcrTest_);
    AddGroup(l, sheet, "alcoEcr", mainDevices, mainLoaders_);
    AddGroup(l, sheet, "billAcceptor", mainDevices, mainLoaders_);
    l->addStretch();

    // Set before the signal is connected, so showing the stored type does not put the row into
    // edit. A type that is not in the list shows the first item, since findData gives -1.
    if (const auto stored = IntField(cfg, "ModemType")) {
        const int i = cbModemType_->findData(*stored);
        cbModemType_->setCurrentIndex(i < 0 ? 0 : i);
    }
    FillModemLines();
    // The layout follows the chosen type even when it could not be stored or the page is
    // view-only.
    connect(cbModemType_, &QComboBox::currentIndexChanged, this, [this, cfg] {
        if (cfg && !dm_.ViewOnly() && cfg->Active() && !cfg->IsEmpty())
            Run([&] {
                // Edit is called from browse alone; a row already being edited keeps its pending
                // values, and the change is not posted here.
                if (cfg->State() == db::TDataSetState::dsBrowse)
                    cfg->Edit();
                cfg->FieldByName("ModemType").SetAsInteger(cbModemType_->currentData().toInt());
            });
        UpdateModemControls();
    });
    connect(cbTapi_, &QComboBox::activated, this, [this, cfg] {
        if (cfg && !dm_.ViewOnly() && cfg->Active() && !cfg->IsEmpty())
            Run([&] {
                if (cfg->State() == db::TDataSetState::dsBrowse)
                    cfg->Edit();
                // The item's data is stored, not its text, because the two come from separate
                // lists in FillModemLines.
                cfg->FieldByName("TapiModemName").SetAsString(cbTapi_->currentData().toString().toStdString());
            });
    });
    connect(setupTapi, &QPushButton::clicked, this, [this] {
        // With no line chosen the button does nothing.
        const std::string name = cbTapi_->currentData().toString().toStdString();
        if (name.empty())
            return;
        // The line's own settings dialog is the platform's; this computer
        // lists the line or it is gone.
        const std::vector<std::string> lines = services_.modemLines();
        if (std::find(lines.begin(), lines.end(), name) == lines.end())
            core::ShowError("Устройство " + name + " не найдено", "Ошибка");
        else
            core::ShowError("Не удалось выполнить настройку устройства " + name, "Ошибка");
    });
    connect(btnFindModem_, &QPushButton::clicked, this, [this] {
        Run([this] {
            const std::string answer = FindModem(dm_);
            LoadDeviceFields();  // a modem found has its port and speed stored
            core::ShowInfo(answer, "Информация");
        });
    });
    connect(btnBcrTest_, &QPushButton::clicked, this, [this] {
        Run([this] {
            TConfigTable* devices = dm_.Table("tblMainDevices");
            const auto port = IntField(devices, "SBCRPort");
            const auto channel = IntField(devices, "SBCRChannel");
            // A port that is NULL and one equal to kNoPort both count as no port. The refusal has
            // to cover a missing channel as well, because the call below dereferences it.
            const std::string refusal = BarcodeTestRefusal(port && *port != kNoPort, channel.has_value());
            if (!refusal.empty())
                throw rtl::Exception(refusal);
            // The channel number is an index into ChannelNames(); one outside the list is passed
            // as an empty text. Without a registered test the button does nothing more.
            if (DeviceSetup().TestBarcodeReader)
                DeviceSetup().TestBarcodeReader(
                    PortName(dm_, port),
                    *channel >= 0 && *channel < static_cast<int>(ChannelNames().size()) ? ChannelNames()[*channel] : "",
                    TextField(devices, "SBCRParams"));
        });
    });
}

void TDevicesPage::BuildAuxDevices(QWidget* sheet)
{
    // Two columns, so that the sheet fits a 1280x1024 screen.
    auto* columns = new QHBoxLayout(sheet);
    auto* l = new QVBoxLayout;
    auto* r = new QVBoxLayout;
    columns->addLayout(l, 1);
    columns->addLayout(r, 1);
    TConfigTable* devices = dm_.Table("tblMainDevices");
    AddGroup(l, sheet, "cdsp", devices, mainLoaders_);
    QGroupBox* mcr = AddGroup(l, sheet, "mcr", devices, mainLoaders_);
    btnMcrTest_ = Button("btnTestMcr", "Тест...", mcr);
    static_cast<QFormLayout*>(mcr->layout())->addRow(btnMcrTest_);
    l->addStretch();
    // This group edits tblRudConfig, unlike its neighbours, so its lists leave their choices in
    // edit until the station parameters are saved.
    AddGroup(r, sheet, "ccd", dm_.Table("tblRudConfig"), mainLoaders_);
    QGroupBox* vid = AddGroup(r, sheet, "vid", devices, mainLoaders_);
    auto* vl = new QHBoxLayout;
    btnVidParams_ = Button("btnVidDriverParams", "Параметры...", vid);
    btnVidClients_ = Button("btnVidQsParams", "Клиенты...", vid);
    vl->addWidget(btnVidParams_);
    vl->addWidget(btnVidClients_);
    vl->addStretch();
    static_cast<QFormLayout*>(vid->layout())->addRow(vl);
    AddGroup(r, sheet, "qr", devices, mainLoaders_);
    r->addStretch();
    // Used for the first display and after each choice of VidQsType; a NULL type counts as 0.
    auto showClients = [this, devices] {
        btnVidClients_->setVisible(VidClientsButtonShown(IntField(devices, "VidQsType").value_or(0)));
    };
    showClients();
    // AddGroup creates this field as a TDeviceFieldCombo, which the cast relies on. If the table
    // lacks the field, the search gives null and there is nothing to follow.
    if (auto* qs = static_cast<TDeviceFieldCombo*>(vid->findChild<QComboBox*>("VidQsType")))
        qs->Changed = showClients;
    connect(btnMcrTest_, &QPushButton::clicked, this, [this, devices] {
        Run([&] {
            const auto port = IntField(devices, "MCardReaderPort");
            const auto channel = IntField(devices, "MCardReaderChannel");
            const auto type = IntField(devices, "MCardReaderType");
            const std::string portText = PortName(dm_, port);
            // A missing channel or one outside ChannelNames() becomes an empty text, and the
            // refusal is judged by these texts instead of the numbers.
            const std::string channelText =
                channel && *channel >= 0 && *channel < static_cast<int>(ChannelNames().size()) ? ChannelNames()[*channel]
                                                                                                : std::string();
            // Comes before *type is read: a missing type has to be refused here. The refusal is
            // raised so that Run shows it.
            const std::string refusal = MagneticTestRefusal(portText, channelText, type.has_value());
            if (!refusal.empty())
                throw rtl::Exception(refusal);
            if (DeviceSetup().TestMagneticCardReader)
                DeviceSetup().TestMagneticCardReader(portText, channelText, *type,
                                                     TextField(devices, "MCardReaderParams"));
        });
    });
    connect(btnVidParams_, &QPushButton::clicked, this, [this, devices] {
        Run([&] {
            // Pending edits of the device rows are posted first; if that fails, the error has been
            // shown and the setup is not started.
            if (devices == nullptr || !PostDeviceRows())
                return;
            // The setup procedure registered for the driver type, through
            // the registry (devices::RegisterSetupProc); none: nothing happens.
            if (RunVidDriverSetup(dm_))
                LoadDeviceFields();
        });
    });
    connect(btnVidClients_, &QPushButton::clicked, this, [this] {
        Run([this] {
            // The client dialog opens after a successful post, and the controls are reread only if
            // it reports a change.
            if (PostDeviceRows() && EditVidQsClients(dm_, this))
                LoadDeviceFields();
        });
    });
}

void TDevicesPage::BuildIndication(QWidget* sheet)
{
    auto* l = new QVBoxLayout(sheet);
    auto* inner = new QTabWidget(sheet);
    inner->setObjectName("pcIndicationDevices");
    auto* displays = new QWidget(inner);
    auto* dl = new QVBoxLayout(displays);
    // Without its table the sheet has no grid, and priceDisplays_ is left as it was.
    if (dm_.Table("tblPriceDisplays")) {
        auto* page = new TDeviceTablePage(dm_, "tblPriceDisplays",
                                          {{"PriceDispAddr", "Адрес"},
                                           {"ComPortLookUp", "Номер СОМ-порта"},
                                           {"ComChannelLookUp", "Номер СОМ-канала"},
                                           {"Params", "Доп. параметры"}},
                                          displays);
        priceDisplays_ = page->Grid();
        priceDisplays_->setObjectName("dbgPriceDisplays");
        // Takes over the cell button of the Params column, which then does the same as the button
        // below the grid; other columns answer false.
        priceDisplays_->EditButton = [this](const std::string& column) {
            if (column != "Params")
                return false;
            EditPriceDisplayParams();
            return true;
        };
        dl->addWidget(page, 1);
    }
    btnPriceDisplayParams_ = Button("btnPriceDisplayParams", "Параметры...", displays);
    dl->addWidget(btnPriceDisplayParams_);
    inner->addTab(displays, QString::fromUtf8("Дисплеи цен Нирт"));
    auto* pylonSheet = new QWidget(inner);
    auto* pyl = new QVBoxLayout(pylonSheet);
    if (TConfigTable* devices = dm_.Table("tblMainDevices")) {
        auto* form = new QFormLayout;
        auto* port = new TDeviceFieldCombo(
            dm_, *devices, "StellaPort",
            DeviceFieldChoices(dm_, {"StellaPort", "", TDeviceFieldKind::PortsWithNone}), pylonSheet);
        auto* channel = new TDeviceFieldCombo(
            dm_, *devices, "StellaChannel", DeviceFieldChoices(dm_, {"StellaChannel", "", TDeviceFieldKind::Channel}),
            pylonSheet);
        form->addRow(QStringLiteral("COM-порт:"), port);
        form->addRow(QStringLiteral("COM-канал:"), channel);
        pyl->addLayout(form);
        mainLoaders_.push_back([port, channel] {
            port->Load();
            channel->Load();
        });
    }
    inner->addTab(pylonSheet, QString::fromUtf8("Стела"));
    l->addWidget(inner);
    connect(btnPriceDisplayParams_, &QPushButton::clicked, this, [this] { EditPriceDisplayParams(); });
    // The frame is optional: it needs both a registered maker and the table. pylon_ and
    // pylonSettings_ are set together, so LeaveSheet can test the first and use the second.
    if (DeviceSetup().MakePylonFrame && dm_.Table("tblMainDevices")) {
        pylon_ = DeviceSetup().MakePylonFrame(pylonSheet);
        if (pylon_) {
            if (pylon_->Widget())
                pyl->addWidget(pylon_->Widget());
            pylonSettings_ = std::make_unique<TPylonSettings>(dm_, *pylon_);
            // A failed load is shown, and the rest of the sheet is still built.
            Run([this] { pylonSettings_->Load(); });
        }
    }
    pyl->addStretch();
}

void TDevicesPage::EditPriceDisplayParams()
{
    // Edits the current display's Params through the registered dialog. Nothing happens without a
    // row or without that dialog.
    Run([this] {
        TConfigTable* t = dm_.Table("tblPriceDisplays");
        if (t == nullptr || !t->Active() || t->IsEmpty() || !DeviceSetup().EditPriceDisplayParams)
            return;
        // Pending edits are posted before the dialog opens, so that the edit made afterwards
        // concerns Params alone and cancelling the dialog does not leave the row half edited.
        if (Editing(*t))
            t->Post();
        std::string out;
        // out is written to the row only when the dialog answers true.
        if (DeviceSetup().EditPriceDisplayParams(t->FieldByName("Params").AsString(), out)) {
            t->Edit();
            t->FieldByName("Params").SetAsString(out);
            t->Post();
            t->Refresh();
        }
    });
}

void TDevicesPage::BuildCommDevices(QWidget* sheet)
{
    auto* l = new QVBoxLayout(sheet);
    auto* box = new QGroupBox(QStringLiteral("ROVE7E"), sheet);
    auto* bl = new QVBoxLayout(box);
    l->addWidget(box);
    // The empty group stays, and switches_ and the buttons are not created; UpdateIpActions allows
    // for that.
    if (dm_.Table("tblVexa7Devices") == nullptr)
        return;
    auto* page = new TDeviceTablePage(
        dm_, "tblVexa7Devices",
        {{"ChannelNumber", "№"},
         {"Caption", "Обозначение"},
         {"IpAddress", "IP-адрес"},
         {"RcvTimeout", "Таймаут приема, мс"}},
        box);
    switches_ = page->Grid();
    switches_->setObjectName("dbgVexa7Devices");
    btnReadIp_ = page->AddButton("btnReadIP", QStringLiteral("Считать IP-адрес..."), [this] {
        Run([this] {
            if (!DeviceSetup().ReadSwitchIpAddress)
                return;
            std::string address;
            bool read = false;
            {
                // The scope ends with the inner braces, so the wait cursor is gone before the
                // question below is asked.
                const rtl::WaitCursorScope wait;
                read = DeviceSetup().ReadSwitchIpAddress(this, address);
            }
            // The question is asked only when an address was read and there is a row that can take
            // it.
            if (!read || !ReadIpStorable(dm_) ||
                !core::Confirm("Сохранить считанное значение IP-адреса для выбранного коммутатора в БД?",
                               "Подтверждение"))
                return;
            switches_->SetCellText("IpAddress", address);
            // The grid takes the focus back only if the row was posted.
            if (switches_->PostRow())
                switches_->setFocus();
            // The row has a new address, on which the write button may depend.
            UpdateIpActions();
        });
    });
    btnWriteIp_ = page->AddButton("btnWriteIP", QStringLiteral("Установить IP-адрес..."), [this] {
        Run([this] {
            // Tested again at the click, because the button's state is renewed at certain moments
            // and not with each change of the row.
            if (!WriteIpEnabled(dm_) || !DeviceSetup().WriteSwitchIpAddress)
                return;
            const std::string address = TextField(dm_.Table("tblVexa7Devices"), "IpAddress");
            const rtl::WaitCursorScope wait;
            DeviceSetup().WriteSwitchIpAddress(this, address);
        });
    });
    switches_->EnterMovesDown = false;
    // The write button depends on the current switch, so it follows the grid's current cell.
    connect(switches_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateIpActions(); });
    bl->addWidget(page);
    UpdateIpActions();
}

void TDevicesPage::UpdateIpActions()
{
    // The button exists only if the sheet was built with its table.
    if (btnWriteIp_)
        btnWriteIp_->setEnabled(WriteIpEnabled(dm_));
}

void TDevicesPage::BuildWorkstationDevices(QWidget* sheet)
{
    auto* l = new QVBoxLayout(sheet);
    auto* chooser = new QFormLayout;
    cbWorkstation_ = new QComboBox(sheet);
    cbWorkstation_->setObjectName("cbComputer");
    chooser->addRow(QStringLiteral("Компьютер:"), cbWorkstation_);
    l->addLayout(chooser);
    workstationGroups_ = new QWidget(sheet);
    // The groups in two columns, so that the sheet fits a 1280x1024 screen.
    auto* columns = new QHBoxLayout(workstationGroups_);
    columns->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* halves[2] = {new QVBoxLayout, new QVBoxLayout};
    for (QVBoxLayout* half : halves)
        columns->addLayout(half, 1);
    TConfigTable* devices = dm_.Table("tblAuxDevices");
    const std::vector<std::string> groups = WorkstationSheetGroups();
    // The left column takes the odd group: 5 groups give (5 + 1) / 2 = 3 on the left and 2 on the
    // right.
    for (std::size_t i = 0; i < groups.size(); ++i)
        AddGroup(halves[i < (groups.size() + 1) / 2 ? 0 : 1], workstationGroups_, groups[i], devices,
                 workstationLoaders_);
    for (QVBoxLayout* half : halves)
        half->addStretch();
    l->addWidget(workstationGroups_);
    l->addStretch();
    // Filled before the connection, since the first added item becomes current and would raise the
    // signal; ShowWorkstation is called once at the end instead.
    Run([this] {
        for (const TLookupRow& w : AuxWorkstations())
            cbWorkstation_->addItem(Q(w.Name), w.Key);
    });
    connect(cbWorkstation_, &QComboBox::currentIndexChanged, this, [this](int index) { ShowWorkstation(index); });
    ShowWorkstation(cbWorkstation_->currentIndex());
}

// Rebuilds the list after the workstations have changed, keeps the chosen one where possible and
// passes the new list to the card reader sheet.
void TDevicesPage::FillWorkstationList()
{
    if (cbWorkstation_) {
        // Remembered by key, because positions can shift when the list is rebuilt.
        const QVariant chosen = cbWorkstation_->currentData();
        {
            // clear() and addItem change the current index; without the block each change would
            // search for a workstation and reload the groups.
            const QSignalBlocker block(cbWorkstation_);
            cbWorkstation_->clear();
            Run([this] {
                for (const TLookupRow& w : AuxWorkstations())
                    cbWorkstation_->addItem(Q(w.Name), w.Key);
            });
            const int again = chosen.isValid() ? cbWorkstation_->findData(chosen) : -1;
            // A key found again at position 1 selects 1; a key that is gone selects the first
            // item; an empty list gives -1.
            cbWorkstation_->setCurrentIndex(again >= 0 ? again : cbWorkstation_->count() > 0 ? 0 : -1);
        }
        // The signals were blocked, so the groups have to be brought to the selected workstation
        // here.
        ShowWorkstation(cbWorkstation_->currentIndex());
    }
    if (cardReaders_ && cardReaders_->Logic())
        Run([this] { cardReaders_->Logic()->SetWorkstations(WorkstationList()); });
}

// The groups show one row at a time, so the workstation's row has to be located before the loaders
// read it. If there is none, or the search fails, the groups are disabled, so that the user cannot
// edit another workstation's row through them.
void TDevicesPage::ShowWorkstation(int index)
{
    bool found = false;
    Run([&] { found = index >= 0 && LocateWorkstationDevices(dm_, cbWorkstation_->itemData(index).toInt()); });
    workstationGroups_->setEnabled(found);
    for (const auto& load : workstationLoaders_)
        load();
}

void TDevicesPage::BuildPower(QWidget* sheet)
{
    auto* l = new QVBoxLayout(sheet);
    // Without the table the sheet stays empty and powerChannels_ unset, which is why the checks
    // below test it before moving the focus.
    TConfigTable* channels = dm_.Table("tblRestartDeviceChannels");
    if (channels == nullptr)
        return;
    // The grid's own "Сохранить" refuses what leaving the sheet would.
    channels->BeforePost = [](db::TDataSet& t) { RefuseIncompletePowerChannel(static_cast<TConfigTable&>(t)); };
    auto* page = new TDeviceTablePage(dm_, "tblRestartDeviceChannels",
                                      {{"DisplayName", "Наименование"},
                                       {"DriverName", "Тип"},
                                       {"ComName", "COM-порт"},
                                       {"ChannelName", "COM-канал"},
                                       {"OutletNumber", "№ канала"},
                                       {"PowerOffDuration", "Время отключения, сек"}},
                                      sheet);
    powerChannels_ = page->Grid();
    powerChannels_->setObjectName("dbgRestartDeviceChannels");
    l->addWidget(page);
}

// Rereads the device controls from the tables' current rows. Needed after work that changes the
// rows past the controls, such as a modem search or a driver's setup.
void TDevicesPage::LoadDeviceFields()
{
    for (const auto& load : mainLoaders_)
        load();
    if (cbWorkstation_)
        ShowWorkstation(cbWorkstation_->currentIndex());
    // The VidQsType list does not call Changed when it is loaded, so the button is updated here
    // separately.
    if (TConfigTable* devices = dm_.Table("tblMainDevices"))
        btnVidClients_->setVisible(VidClientsButtonShown(IntField(devices, "VidQsType").value_or(0)));
}

// Posts the two device tables if they are in edit or insert; tblRudConfig is left out, as its
// edits wait for the station parameters. The first failure ends the work, so the second table may
// stay unposted, and false tells the caller not to go on.
bool TDevicesPage::PostDeviceRows()
{
    if (dm_.ViewOnly())
        return true;
    return Run([this] {
        for (const char* name : {"tblMainDevices", "tblAuxDevices"})
            if (TConfigTable* t = dm_.Table(name); t && t->Active() && Editing(*t))
                t->Post();
    });
}

void TDevicesPage::BuildCardReadersCommon(QWidget* sheet)
{
    sheet->setObjectName("cardReadersCommonSheet");
    auto* l = new QFormLayout(sheet);
    TConfigTable* cfg = dm_.Table("tblRudConfig");
    if (cfg == nullptr)
        return;
    const std::pair<const char*, const char*> fields[] = {
        {"TermDebitTimeout", "Таймаут между дебетованиями, секунд:"},
        {"TermMaxTranCount", "Максимальное количество дебетований по карте за сутки:"},
        {"FiniTermsTimeout", "Таймаут на завершение работы с терминалами при выходе из программы, секунд:"},
        {"CardTermHangupTimeoutSec", "Время ожидания завершения операции терминала, секунд:"},
    };
    // Fields that the table lacks are left out together with their labels.
    for (const auto& [field, label] : fields)
        if (cfg->FindField(field))
            l->addRow(QString::fromUtf8(label), new TConfigFieldEdit(*cfg, field, sheet));
    auto* note = new QLabel(QString::fromUtf8(
        "По истечению этого времени терминал будет отключен до перезапуска программы, а операция будет завершена с "
        "ошибкой.\r\nДля отключения проверки времени выполнения операций терминалов очистите это поле."), sheet);
    note->setWordWrap(true);
    l->addRow(note);
    if (cfg->FindField("CloseTermTransOnStop")) {
        auto* close = new QCheckBox(QString::fromUtf8("Автоматически закрывать транзакцию инициированную внешним "
                                                      "терминалом при переходе ТРК в режим паузы"), sheet);
        close->setObjectName("CloseTermTransOnStop");
        close->setChecked(IntField(cfg, "CloseTermTransOnStop").value_or(0) != 0);
        close->setEnabled(!dm_.ViewOnly());
        // clicked is raised by the user and not by setChecked, so showing the stored value does
        // not start an edit.
        connect(close, &QCheckBox::clicked, this, [cfg](bool checked) {
            Run([&] {
                // The row is put into edit if it was being browsed and stays so; the post comes
                // with the configuration row's other edits.
                if (cfg->State() == db::TDataSetState::dsBrowse)
                    cfg->Edit();
                cfg->FieldByName("CloseTermTransOnStop").SetValue(rtl::Variant(checked));
            });
        });
        l->addRow(close);
    }
}

void TDevicesPage::BuildTecs(QWidget* sheet)
{
    auto* l = new QVBoxLayout(sheet);
    TDeviceFieldCombo* type = nullptr;
    if (TConfigTable* cfg = dm_.Table("tblRudConfig"); cfg && cfg->FindField("TECSType")) {
        auto* form = new QFormLayout;
        type = new TDeviceFieldCombo(dm_, *cfg, "TECSType", {{"<НЕТ>", 0}, {"Промавтоматика", 1}}, sheet);
        // Replaces the name that the list took from its field.
        type->setObjectName("TECSTypeCombo");
        form->addRow(QStringLiteral("Тип системы:"), type);
        l->addLayout(form);
        mainLoaders_.push_back([type] { type->Load(); });
    }
    btnTecs_ = Button("SetupTECSButton", "Настройка...", sheet);
    l->addWidget(btnTecs_);
    l->addStretch();
    if (type)
        type->Changed = [this] {
            btnTecs_->setEnabled(IntField(dm_.Table("tblRudConfig"), "TECSType").value_or(0) != 0);
        };
    btnTecs_->setEnabled(IntField(dm_.Table("tblRudConfig"), "TECSType").value_or(0) != 0 ||
                         static_cast<bool>(DeviceSetup().ShowTankAutomationConfig));
    connect(btnTecs_, &QPushButton::clicked, this, [] {
        if (DeviceSetup().ShowTankAutomationConfig)
            Run(DeviceSetup().ShowTankAutomationConfig);
    });
}

// Refills the list of modem lines from the stored name and the lines the computer reports. items
// and values run in parallel: the first is shown, the second is what choosing the line stores.
// Selecting a line here does not write to the row, because the store is tied to activated.
void TDevicesPage::FillModemLines()
{
    const TModemLineList list =
        ModemLineList(TextField(dm_.Table("tblRudConfig"), "TapiModemName"), services_.modemLines);
    cbTapi_->clear();
    for (std::size_t i = 0; i < list.items.size(); ++i)
        cbTapi_->addItem(Q(list.items[i]), Q(list.values[i]));
    cbTapi_->setCurrentIndex(list.selected);
}

void TDevicesPage::UpdateModemControls()
{
    // With no source for the answer the office link is taken not to be a network one.
    const bool network = services_.networkOfficeLink ? services_.networkOfficeLink() : false;
    const TModemLayout l = ModemLayout(cbModemType_->currentData().toInt(), network);
    modemPortPanel_->setVisible(l.portAndSpeed);
    modemInitLine_->setVisible(l.initLine);
    btnFindModem_->setVisible(l.findModem);
    modemNamePanel_->setVisible(l.modemName);
    // The type list lies inside these properties, so when they are hidden the network text takes
    // the place of the whole modem group.
    modemProperties_->setVisible(l.properties);
    networkLabel_->setVisible(!l.properties);
    networkLabel_->setText(Q(l.networkText));
}

// Settles the edits of the sheet at index. False means that they could not be stored or were
// refused and that the user has to stay; sheets without work of their own answer true.
bool TDevicesPage::LeaveSheet(int index)
{
    if (index == kCardReadersSheet)
        return cardReaders_->PostCurrent();
    if (index == kIndicationSheet && pylon_) {
        // Stopped on every departure, in view-only mode too; the settings are saved only when the
        // page may be changed.
        pylon_->StopShowUid();
        if (!dm_.ViewOnly())
            return Run([this] { pylonSettings_->Save(); });
    }
    if (index == kMainSheet || index == kAuxSheet || index == kWorkstationSheet)
        return PostDeviceRows();
    if (index == kCommSheet)
        return Run([this] {
            // Posted here because PostDeviceRows does not cover this table.
            if (TConfigTable* t = dm_.Table("tblVexa7Devices"); t && t->Active() && Editing(*t))
                t->Post();
        });
    if (index == kPowerSheet)
        return Run([this] {
            // The row in edit is posted before the check, so that the check sees the user's latest
            // values.
            if (TConfigTable* t = dm_.Table("tblRestartDeviceChannels"); t && t->Active() && Editing(*t))
                t->Post();
            if (const auto failure = CheckPowerChannels()) {
                core::ShowError(failure->message, "Ошибка");
                // The user stays on the sheet, on the row to mend.
                if (powerChannels_) {
                    powerChannels_->FocusCell("ID", failure->id, "DisplayName");
                    powerChannels_->setFocus();
                }
                // The message has been shown; the abort only turns the result into false, which
                // keeps the tab where it is.
                throw rtl::EAbort();
            }
        });
    return true;
}

// Asks whether the whole page may be left. The current sheet goes first, then the device rows,
// since some sheets do not post them, and last the power channels, whose faults have to be mended
// whichever sheet is open.
bool TDevicesPage::LeavePage()
{
    if (dm_.ViewOnly())
        return true;
    if (!LeaveSheet(sheets_.currentIndex()) || !PostDeviceRows())
        return false;
    if (sheets_.currentIndex() == kPowerSheet)
        return true;  // checked just now
    return Run([this] {
        if (TConfigTable* t = dm_.Table("tblRestartDeviceChannels"); t && t->Active() && Editing(*t))
            t->Post();
        const auto failure = CheckPowerChannels();
        if (!failure)
            return;
        core::ShowError(failure->message, "Ошибка");
        // The move to the power sheet must not run LeaveSheet for the present one again, so the
        // tab handler is held off and shown_ is set by hand; otherwise the next change would
        // settle the wrong sheet.
        reverting_ = true;
        sheets_.setCurrentIndex(kPowerSheet);
        reverting_ = false;
        shown_ = kPowerSheet;
        if (powerChannels_) {
            powerChannels_->FocusCell("ID", failure->id, "DisplayName");
            powerChannels_->setFocus();
        }
        throw rtl::EAbort();
    });
}

// Brings the sheet up to date each time it is opened; the constructor does not call it for the
// first one.
void TDevicesPage::SheetShown(int index)
{
    if (index == kCardReadersSheet) {
        cardReaders_->Enter();
        // A disabled button cannot take the focus, so it is then left where it was.
        if (cardReaders_->AddButton()->isEnabled())
            cardReaders_->AddButton()->setFocus();
    }
    // The table has one current row, which may have moved while another sheet was open, so the
    // chosen workstation is located again.
    if (index == kWorkstationSheet && cbWorkstation_)
        ShowWorkstation(cbWorkstation_->currentIndex());
    if (index == kIndicationSheet && pylonSettings_)
        Run([this] { pylonSettings_->Load(); });
}

// Reports failure by raising, unlike LeavePage. A failed post has already been shown by Run, so a
// silent abort is enough to stop the caller; an error from the pylon's own Save() goes to the
// caller unshown.
void TDevicesPage::SavePylon()
{
    if (dm_.ViewOnly())
        return;
    if (!PostDeviceRows())
        throw rtl::EAbort();
    if (pylonSettings_)
        pylonSettings_->Save();
}

}  // namespace configurator
