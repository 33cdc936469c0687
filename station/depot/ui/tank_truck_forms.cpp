/*
 * Runs the depot's truck chooser, truck parameters and loading points windows as modal dialogs
 * over logic objects. The entry functions at the end build the logic object first and the form
 * after it on the stack, so a form keeps only a reference that stays valid for the whole exec
 * call. Grid rows double as indexes into the logic's lists, which is why a grid is redrawn once
 * its list has changed. The chooser opens the parameters window through the same entry function
 * that outside callers use, and reads its list again only when that reports a save.
 */
#include "station/depot/ui/tank_truck_forms.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "station/depot/ui/date_fields.h"

namespace station::ui {

namespace {

using rtl::Variant;

constexpr const char* kError = "Ошибка";
QString Q(const std::string& s) { return QString::fromStdString(s); }
// Null and unassigned variants both count as no value, so Text gives a blank cell or field for
// either.
bool Empty(const Variant& v) { return v.IsNull() || v.IsEmpty(); }
QString Text(const Variant& v) { return Empty(v) ? QString() : Q(rtl::VarToStr(v)); }
QDateEdit* NullableDate(QWidget* parent, const Variant& v) { return NullableDateEdit(parent, v); }
Variant DateOf(const QDateEdit* e) { return NullableDateOf(e); }

// Blank text gives no value rather than zero, so an unfilled section stays distinct from one of 0.
// Outer spaces are dropped, so " 3000 " reads as 3000, while "3.5", "12a" or a number too large
// for an int fails toInt and throws with the field's label and the trimmed text.
std::optional<std::int32_t> WholeOf(const QLineEdit* e, const std::string& what)
{
    const QString t = e->text().trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok) throw rtl::Exception("Неверное число в поле \"" + what + "\": \"" + t.toStdString() + "\"");
    return v;
}

// Runs f and turns its exception into an error box, except EAbort, which ends the action silently.
// Handlers are tried in order, so the EAbort one stands before the general one. Callers set their
// result to the failure value beforehand and change it inside f, so a throw leaves that value
// standing.
template <class F>
void Guarded(F f)
{
    try {
        f();
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        core::ShowError(e.what(), kError);
    }
}

}  // namespace

// ---- Chooser ----

TTankTruckSelectionForm::TTankTruckSelectionForm(depot::TTankTruckChooser& chooser, QWidget* parent)
    : QDialog(parent), chooser_(chooser)
{
    setObjectName("TankTruckSelectionForm");
    setWindowTitle(Q(chooser_.Title()));
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(0, 9, this);
    grid_->setHorizontalHeaderLabels(
        {QString::fromUtf8("Гос. номер"), QString::fromUtf8("Модель"), QString::fromUtf8("П"),
         QString::fromUtf8("Номер тарировочного сертификата"),
         QString::fromUtf8("Срок действия тарировочного сертификата"), QString::fromUtf8("Номер лицензии"),
         QString::fromUtf8("Срок действия лицензии"), QString::fromUtf8("Секций"),
         QString::fromUtf8("Общий объем, л")});
    // The trailer column is hidden rather than left out, so the column numbers ShowRows fills are
    // the same in every mode.
    grid_->setColumnHidden(2, !chooser_.ShowTrailerColumn());
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->hide();
    layout->addWidget(grid_, 1);
    auto* buttons = new QHBoxLayout;
    edit_ = new QPushButton(QString::fromUtf8("Изменить тарировку"), this);
    edit_->setObjectName("Edit");
    buttons->addWidget(edit_);
    buttons->addStretch(1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->addWidget(box);
    layout->addLayout(buttons);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(edit_, &QPushButton::clicked, this, [this] { EditCurrent(); });
    // ShowRows moves the current cell while it refills the grid; the flag keeps those moves from
    // overwriting the chooser's own current row. Only a move made outside a refill reaches the
    // logic, and the edit button then follows the new row.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (filling_) return;
        chooser_.SetCurrent(row);
        edit_->setEnabled(chooser_.CanEdit());
    });
    // The row is made current before anything else because EditCurrent takes its truck from the
    // chooser, not from the grid. What a double click means is the chooser's decision: it may
    // close the window with OK, open the parameters or do nothing.
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        chooser_.SetCurrent(row);
        switch (chooser_.DoubleClick(row)) {
        case depot::TTankTruckChooser::TDoubleClick::Choose: accept(); break;
        case depot::TTankTruckChooser::TDoubleClick::Edit: EditCurrent(); break;
        case depot::TTankTruckChooser::TDoubleClick::Nothing: break;
        }
    });
    resize(900, 400);
    ShowRows();
}

// Redraws the grid from the chooser's rows and puts the selection back from the chooser's current
// row, which is the one that counts. It touches both grid_ and edit_, so the constructor calls it
// after creating them.
void TTankTruckSelectionForm::ShowRows()
{
    filling_ = true;
    const auto& rows = chooser_.Rows();
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const depot::TTankTruckRow& r = rows[i];
        // The order has to match the header labels set in the constructor. Absent counts and
        // volumes show blank, while a stored 0 shows as "0".
        const QStringList cells = {Q(r.CarNumber),
                                   Q(r.Model),
                                   r.IsTrailer ? QString::fromUtf8("П") : QString(),
                                   Text(r.CbrCertNumber),
                                   DateText(r.CbrCertExpireDate),
                                   Text(r.LicenseNumber),
                                   DateText(r.LicenseExpireDate),
                                   r.SectionCount ? QString::number(*r.SectionCount) : QString(),
                                   r.CalibratedVol ? QString::number(*r.CalibratedVol) : QString()};
        for (int c = 0; c < cells.size(); ++c) grid_->setItem(static_cast<int>(i), c, new QTableWidgetItem(cells[c]));
    }
    // Done while filling_ is still set, so the handler stays quiet; a negative index means there
    // is no current row to select.
    if (chooser_.Current() >= 0) grid_->setCurrentCell(chooser_.Current(), 0);
    filling_ = false;
    // The muted handler did not update the button during the refill, so it is set here.
    edit_->setEnabled(chooser_.CanEdit());
}

// Checks CanEdit itself because a double click gets here without passing through the button. After
// a save the chooser is queried again before the redraw, otherwise the grid would show the old
// rows; a cancelled or failed edit leaves the list as it was.
void TTankTruckSelectionForm::EditCurrent()
{
    if (!chooser_.CanEdit()) return;
    if (EditTankTruckParams(chooser_.CurrentCode(), this)) {
        chooser_.Requery();
        ShowRows();
    }
}

// ---- Parameters ----

TTankTruckParamsForm::TTankTruckParamsForm(depot::TTankTruckParams& params, QWidget* parent)
    : QDialog(parent), params_(params)
{
    setObjectName("TankTruckParamsForm");
    setWindowTitle(QString::fromUtf8("Редактирование параметров бензовоза"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(Q(params_.Heading()), this);
    heading->setObjectName("Heading");
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* form = new QFormLayout;
    auto* number = new QLineEdit(Q(params_.CarNumber()), this);
    number->setReadOnly(true);
    auto* model = new QLineEdit(Q(params_.Model()), this);
    model->setReadOnly(true);
    form->addRow(QString::fromUtf8("Гос. номер"), number);
    form->addRow(QString::fromUtf8("Модель"), model);
    cbrNumber_ = new QLineEdit(Text(params_.CbrCertNumber), this);
    cbrExpire_ = NullableDate(this, params_.CbrCertExpireDate);
    form->addRow(QString::fromUtf8("Номер тарировочного сертификата"), cbrNumber_);
    form->addRow(QString::fromUtf8("Срок действия тарировочного сертификата"), cbrExpire_);
    layout->addLayout(form);
    licenseBox_ = new QGroupBox(QString::fromUtf8("Лицензия"), this);
    auto* license = new QFormLayout(licenseBox_);
    licenseNumber_ = new QLineEdit(Text(params_.LicenseNumber), licenseBox_);
    licenseExpire_ = NullableDate(licenseBox_, params_.LicenseExpireDate);
    license->addRow(QString::fromUtf8("Номер лицензии"), licenseNumber_);
    license->addRow(QString::fromUtf8("Срок действия лицензии"), licenseExpire_);
    // The license fields are created even when their box is hidden, so the signal connections
    // below need no null checks. ReadFields tests the same condition before it takes their values.
    licenseBox_->setVisible(params_.ShowLicense());
    layout->addWidget(licenseBox_);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QString::fromUtf8("Секция"), this), 0, 0);
    grid->addWidget(new QLabel(QString::fromUtf8("Объем, л"), this), 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("Диаметр горловины, мм"), this), 0, 2);
    for (int n = 0; n < depot::TTankTruckParams::kSections; ++n) {
        // Grid row 0 holds the headings, so section n, counted from 0, sits in row n + 1 and is
        // labelled n + 1.
        grid->addWidget(new QLabel(QString::number(n + 1), this), n + 1, 0);
        for (int c = 0; c < 2; ++c) {
            const std::optional<std::int32_t>& v = c == 0 ? params_.volumes[n] : params_.diameters[n];
            auto* e = new QLineEdit(v ? QString::number(*v) : QString(), this);
            // For the first section this makes "Section1Vol" and "Section1OrificeDiameter", names
            // by which the fields can be found with findChild.
            e->setObjectName(QString("Section%1%2").arg(n + 1).arg(c == 0 ? "Vol" : "OrificeDiameter"));
            sections_[n][c] = e;
            grid->addWidget(e, n + 1, c + 1);
            // Connected after the initial text is in place, so loading the values does not mark
            // the truck as edited. The handler uses totals_, which is created only after this
            // loop; that holds because no field's text changes before the constructor ends.
            connect(e, &QLineEdit::textChanged, this, [this] {
                if (filling_) return;
                params_.Edited();
                // A half-typed value such as a lone "-" makes ReadFields throw. The totals then
                // keep their last text instead of raising an error box on each keystroke.
                try {
                    ReadFields();
                } catch (const std::exception&) {
                    return;  // said on OK
                }
                totals_->setText(Q(params_.Totals()));
            });
        }
    }
    layout->addLayout(grid);
    totals_ = new QLabel(Q(params_.Totals()), this);
    totals_->setObjectName("Totals");
    layout->addWidget(totals_);
    // These fields have no part in the totals, so a change only marks the parameters as edited;
    // their values are taken when ReadFields next runs.
    for (QLineEdit* e : {cbrNumber_, licenseNumber_})
        connect(e, &QLineEdit::textEdited, this, [this] { params_.Edited(); });
    for (QDateEdit* e : {cbrExpire_, licenseExpire_})
        connect(e, &QDateEdit::dateChanged, this, [this] { params_.Edited(); });
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &TTankTruckParamsForm::accept);
    connect(box, &QDialogButtonBox::rejected, this, &TTankTruckParamsForm::reject);
}

// Copies the window into params_ section by section, volume before diameter, and throws at the
// first bad number. Fields ahead of that one are already copied by then, and the certificate and
// license are not reached, so Save may follow only a call that returned.
void TTankTruckParamsForm::ReadFields()
{
    for (int n = 0; n < depot::TTankTruckParams::kSections; ++n) {
        params_.volumes[n] = WholeOf(sections_[n][0], "Объем секции №" + std::to_string(n + 1));
        params_.diameters[n] = WholeOf(sections_[n][1], "Диаметр горловины секции №" + std::to_string(n + 1));
    }
    // A field left blank or holding only spaces is stored as Null, not as an empty string.
    const auto text = [](const QLineEdit* e) {
        const QString t = e->text().trimmed();
        return t.isEmpty() ? Variant::Null() : Variant(t.toStdString());
    };
    params_.CbrCertNumber = text(cbrNumber_);
    params_.CbrCertExpireDate = DateOf(cbrExpire_);
    // With the license box hidden, params_ keeps the license values it already had.
    if (params_.ShowLicense()) {
        params_.LicenseNumber = text(licenseNumber_);
        params_.LicenseExpireDate = DateOf(licenseExpire_);
    }
}

// OK without changes closes as a rejection, so EditTankTruckParams returns false and the chooser
// does not query its list again. The base class's reject is called by name to get past the
// question in the override below. If Save returns false or something throws, the window stays open
// with the typed values.
void TTankTruckParamsForm::accept()
{
    try {
        if (!params_.Modified()) {
            QDialog::reject();
            return;
        }
        ReadFields();
        if (params_.Save()) QDialog::accept();
    } catch (const std::exception& e) {
        core::ShowError(e.what(), kError);
    }
}

// Escape and the window's close button come here too, since QDialog routes both through reject. An
// empty question means there is nothing to ask, and the window closes at once; answering No keeps
// it open.
void TTankTruckParamsForm::reject()
{
    const std::string question = params_.CancelQuestion();
    if (!question.empty() && !core::Confirm(question, "Подтвердите", true)) return;
    QDialog::reject();
}

// ---- Points ----

TfrmPsdDirLoadingPoints::TfrmPsdDirLoadingPoints(depot::TLoadingPointsDirectory& points, QWidget* parent)
    : QDialog(parent), logic_(points)
{
    setObjectName("PsdDirLoadingPoints");
    setWindowTitle(QString::fromUtf8("Точки погрузки/разгрузки"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    points_ = new QTableWidget(0, 3, this);
    points_->setHorizontalHeaderLabels(
        {QString::fromUtf8("Код"), QString::fromUtf8("Наименование и адрес"), QString::fromUtf8("Ж/д станция")});
    points_->verticalHeader()->hide();
    points_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    left->addWidget(points_, 1);
    auto* actions = new QHBoxLayout;
    // Makes an action button, adds it to the row under the grid and returns it, so it can be
    // connected in the same statement.
    const auto button = [&](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(name);
        actions->addWidget(b);
        return b;
    };
    connect(button("Insert", "Добавить"), &QPushButton::clicked, this, [this] { InsertRow(); });
    connect(button("Delete", "Удалить"), &QPushButton::clicked, this, [this] { DeleteRow(); });
    connect(button("Post", "Сохранить"), &QPushButton::clicked, this, [this] { PostRow(); });
    connect(button("CancelEdit", "Отменить"), &QPushButton::clicked, this, [this] { CancelRow(); });
    actions->addStretch(1);
    left->addLayout(actions);
    layout->addLayout(left, 2);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QString::fromUtf8("Контрагенты"), this));
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QString::fromUtf8("Клиент"), this));
    search_ = new QLineEdit(this);
    search_->setObjectName("Search");
    searchRow->addWidget(search_, 1);
    auto* clear = new QPushButton("X", this);
    clear->setObjectName("ClearSearch");
    searchRow->addWidget(clear);
    right->addLayout(searchRow);
    clients_ = new QTableWidget(static_cast<int>(logic_.Clients().size()), 1, this);
    clients_->setHorizontalHeaderLabels({QString::fromUtf8("Контрагент")});
    clients_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    clients_->verticalHeader()->hide();
    clients_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    clients_->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (std::size_t i = 0; i < logic_.Clients().size(); ++i)
        clients_->setItem(static_cast<int>(i), 0, new QTableWidgetItem(Q(logic_.Clients()[i].name)));
    right->addWidget(clients_, 1);
    layout->addLayout(right, 1);
    // Only moves the selection; the handler connected to clients_ below then selects the client
    // and loads its points. With no match the current client stays.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        const int row = logic_.LocateClient(text.toStdString());
        if (row >= 0) clients_->setCurrentCell(row, 0);
    });
    connect(clear, &QPushButton::clicked, search_, &QLineEdit::clear);
    // Skipping the client already selected avoids a needless reload, which would also drop a new
    // row not yet stored. It makes the initial setCurrentCell below harmless as well, so the
    // constructor draws the points itself.
    connect(clients_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (row < 0 || row == logic_.CurrentClient()) return;
        logic_.SelectClient(row);
        ShowPoints();
    });
    if (logic_.CurrentClient() >= 0) clients_->setCurrentCell(logic_.CurrentClient(), 0);
    resize(900, 450);
    ShowPoints();
}

// Redraws the grid from the logic's points. Anything typed but not posted is lost, including rows
// added by InsertRow, as the row count goes back to the size of the list.
void TfrmPsdDirLoadingPoints::ShowPoints()
{
    filling_ = true;
    const auto& rows = logic_.Points();
    points_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const depot::TLoadingPointRow& p = rows[i];
        const int r = static_cast<int>(i);
        auto* id = new QTableWidgetItem(QString::number(p.ID));
        id->setFlags(id->flags() & ~Qt::ItemIsEditable);
        points_->setItem(r, 0, id);
        points_->setItem(r, 1, new QTableWidgetItem(Q(p.NameAndAddress)));
        auto* rail = new QTableWidgetItem;
        // The station mark is a check box without text: it can be ticked, but no cell editor opens
        // on it. Only a stored 1 shows as ticked.
        rail->setFlags((rail->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        rail->setCheckState(p.IsRrStation == 1 ? Qt::Checked : Qt::Unchecked);
        points_->setItem(r, 2, rail);
    }
    if (logic_.CurrentPoint() >= 0) points_->setCurrentCell(logic_.CurrentPoint(), 1);
    filling_ = false;
}

// Adds the row to the grid alone; the logic learns of it in PostRow. With three stored points in
// rows 0 to 2 the new one is row 3, and an index at or past the list's size is what marks a row as
// new. Without a selected client nothing is added.
void TfrmPsdDirLoadingPoints::InsertRow()
{
    if (logic_.CurrentClient() < 0) return;
    const int r = points_->rowCount();
    points_->insertRow(r);
    auto* id = new QTableWidgetItem;
    id->setFlags(id->flags() & ~Qt::ItemIsEditable);
    points_->setItem(r, 0, id);
    points_->setItem(r, 1, new QTableWidgetItem);
    auto* rail = new QTableWidgetItem;
    rail->setFlags((rail->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    rail->setCheckState(Qt::Unchecked);
    points_->setItem(r, 2, rail);
    points_->setCurrentCell(r, 1);
}

bool TfrmPsdDirLoadingPoints::PostRow()
{
    const int r = points_->currentRow();
    if (r < 0) return false;
    bool posted = false;
    Guarded([&] {
        const std::string name = points_->item(r, 1) ? points_->item(r, 1)->text().toStdString() : std::string();
        const bool rail = points_->item(r, 2) && points_->item(r, 2)->checkState() == Qt::Checked;
        const bool isNew = r >= static_cast<int>(logic_.Points().size());
        // A false result is reported as a duplicate. After that, or after an exception, posted is
        // false and the grid is not redrawn, so the typed name stays for correction.
        posted = isNew ? logic_.AddPoint(name, rail) : logic_.EditPoint(logic_.Points()[r].ID, name, rail);
        if (!posted) core::ShowInfo(depot::TLoadingPointsDirectory::kDuplicate, "Информация");
    });
    if (posted) ShowPoints();
    return posted;
}

void TfrmPsdDirLoadingPoints::DeleteRow()
{
    const int r = points_->currentRow();
    if (r < 0) return;
    // A row never posted has no record to delete, so the redraw alone removes it and no question
    // is asked.
    if (r >= static_cast<int>(logic_.Points().size())) {
        CancelRow();
        return;
    }
    // The question quotes the stored name, not an edit in the cell that has not been posted.
    if (!core::Confirm("Удалить пункт \"" + logic_.Points()[r].NameAndAddress + "\"?", "Подтвердите", true)) return;
    Guarded([&] { logic_.DeletePoint(logic_.Points()[r].ID); });
    // Redrawn even if the deletion threw, so the grid shows what the logic holds.
    ShowPoints();
}

void TfrmPsdDirLoadingPoints::CancelRow() { ShowPoints(); }

// ---- Entries ----

std::int32_t RunTankTruckChooser(int mode, std::int32_t preselected, QWidget* parent)
{
    std::int32_t code = depot::TTankTruckChooser::kCancelled;
    Guarded([&] {
        depot::TTankTruckChooser chooser(static_cast<depot::TTruckChooserMode>(mode), preselected);
        TTankTruckSelectionForm form(chooser, parent);
        // Ok is asked only after the dialog was accepted. On cancel, or on an exception anywhere
        // in this block, the caller gets kCancelled.
        if (form.exec() == QDialog::Accepted) code = chooser.Ok();
    });
    return code;
}

bool EditTankTruckParams(std::int32_t code, QWidget* parent)
{
    bool saved = false;
    Guarded([&] {
        depot::TTankTruckParams params(code);
        TTankTruckParamsForm form(params, parent);
        // Accepted is reached only through a Save that returned true, so OK on an unchanged truck
        // gives false.
        saved = form.exec() == QDialog::Accepted;
    });
    return saved;
}

void ShowLoadingPoints(std::int32_t stationNo, QWidget* parent)
{
    Guarded([&] {
        depot::TLoadingPointsDirectory points(stationNo);
        TfrmPsdDirLoadingPoints form(points, parent);
        // The result is not used: each row is stored or deleted by its own button while the window
        // is open.
        form.exec();
    });
}

}  // namespace station::ui
