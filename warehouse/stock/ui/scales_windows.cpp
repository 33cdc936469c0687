/*
 * Lets the user set up scales and edit the tables that give wares their positions in them. The
 * settings form turns a parameter string into controls and back through its logic. The table list
 * opens one position table at a time in the loading window, whose rows live in the logic: edits,
 * sorting and added wares change the rows first, and the grid is then rebuilt from them. All three
 * forms raise a flag while they fill their controls, so that their own signals are not taken for
 * typing. The database, the scales and the group and ware pickers reach the two table windows
 * through one context.
 */
#include "warehouse/stock/ui/scales_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "data/report/prepared_report.h"
#include "data/report/qt/grid_report.h"
#include "data/shop/warehouse_shop_storage.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/ui/ware_selector_forms.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/income_doc_picker_seam.h"
#include "warehouse/shell/ui/wait_form.h"

namespace warehouse {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

QLineEdit* ScalesLine(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// The range limits what is typed or set, but the step moves only the arrows: with 1, 5500 and 10
// the arrows go 1, 11, 21, while 15 can still be typed. A value set outside the range is moved to
// its nearest end.
QSpinBox* ScalesSpin(QWidget* parent, const char* name, int low, int high, int step)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(low, high);
    s->setSingleStep(step);
    return s;
}

}  // namespace

// ---- TScaleConfigForm ----

TScaleConfigForm::TScaleConfigForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("TScaleConfigForm");
    setWindowTitle(QString::fromUtf8("Настройки весов"));
    auto* layout = new QVBoxLayout(this);

    serialPanel = new QGroupBox(QString::fromUtf8("Параметры ВП-6 Ф"), this);
    auto* serial = new QFormLayout(serialPanel);
    cbComPortNumber = new QComboBox(serialPanel);
    cbComPortNumber->setObjectName("cbComPortNumber");
    for (const auto& port : TScaleConfigLogic::ComPorts())
        cbComPortNumber->addItem(Q(port));
    edtBaudRate = ScalesLine(serialPanel, "edtBaudRate");
    // Display only: ShowValues fills it and TakeValues does not read it back, so the rate stays as
    // the logic has it.
    edtBaudRate->setReadOnly(true);
    serial->addRow(QString::fromUtf8("COM-порт"), cbComPortNumber);
    serial->addRow(QString::fromUtf8("Скорость"), edtBaudRate);
    layout->addWidget(serialPanel);

    networkPanel = new QGroupBox(QString::fromUtf8("Параметры Штрих-М"), this);
    auto* net = new QFormLayout(networkPanel);
    edtIPAddress = ScalesLine(networkPanel, "edtIPAddress");
    edtUDPRPort = ScalesLine(networkPanel, "edtUDPRPort");
    edtUDPTPort = ScalesLine(networkPanel, "edtUDPTPort");
    edtUDPTimeout = ScalesLine(networkPanel, "edtUDPTimeout");
    chkbBroadcasting = new QCheckBox(QString::fromUtf8("Широковещание"), networkPanel);
    chkbSynch = new QCheckBox(QString::fromUtf8("Режим синхронизации"), networkPanel);
    edtUDPBCTimeout = ScalesLine(networkPanel, "edtUDPBCTimeout");
    edtPassword = ScalesLine(networkPanel, "edtPassword");
    // The scale's access password is never shown as typed.
    edtPassword->setEchoMode(QLineEdit::Password);
    seMaxPluCount = ScalesSpin(networkPanel, "seMaxPluCount", 1, 5500, 10);
    cbDate = new QCheckBox(QString::fromUtf8("Печать дату и время"), networkPanel);
    cbSertificateSign = new QCheckBox(QString::fromUtf8("Печать знак Ростеста"), networkPanel);
    cbBestBefore = new QCheckBox(QString::fromUtf8("Печать срок годности"), networkPanel);
    net->addRow(QString::fromUtf8("IP-адрес весов"), edtIPAddress);
    net->addRow(QString::fromUtf8("UDP-порт весов"), edtUDPRPort);
    net->addRow(QString::fromUtf8("UDP-порт отправителя"), edtUDPTPort);
    net->addRow(QString::fromUtf8("Таймаут UDP"), edtUDPTimeout);
    net->addRow(chkbBroadcasting);
    net->addRow(chkbSynch);
    net->addRow(QString::fromUtf8("Таймаут широковещания"), edtUDPBCTimeout);
    net->addRow(QString::fromUtf8("Пароль доступа к весам"), edtPassword);
    net->addRow(QString::fromUtf8("Макс. кол-во товаров"), seMaxPluCount);
    net->addRow(cbDate);
    net->addRow(cbSertificateSign);
    net->addRow(cbBestBefore);
    layout->addWidget(networkPanel);

    auto* labels = new QGroupBox(this);
    auto* lab = new QFormLayout(labels);
    lblWeightPrefix = new QLabel(labels);
    lblPiecePrefix = new QLabel(QString::fromUtf8("Префикс штучного\n\rтовара в ШК"), labels);
    seIBCWPrefix = ScalesSpin(labels, "seIBCWPrefix", kScalePrefixMin, kScalePrefixMax, 1);
    seIBCPPrefix = ScalesSpin(labels, "seIBCPPrefix", kScalePrefixMin, kScalePrefixMax, 1);
    selblLength = ScalesSpin(labels, "selblLength", 30, 90, 10);
    cblblType = new QComboBox(labels);
    cblblType->setObjectName("cblblType");
    lab->addRow(lblWeightPrefix, seIBCWPrefix);
    lab->addRow(lblPiecePrefix, seIBCPPrefix);
    lab->addRow(QString::fromUtf8("Длина этикетки, мм"), selblLength);
    lab->addRow(QString::fromUtf8("Формат этикетки"), cblblType);
    layout->addWidget(labels);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TScaleConfigForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TScaleConfigForm::reject);
    layout->addWidget(buttons);

    connect(seIBCPPrefix, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
        // setValue raises this signal too. The test keeps the writes of ShowValues from
        // re-entering this handler; without it a value filled in by the form would count as the
        // user changing a prefix.
        if (showing_)
            return;
        logic_.ChangePiecePrefix(v);
        ShowValues();
    });
    connect(seIBCWPrefix, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
        if (showing_)
            return;
        logic_.ChangeWeightPrefix(v);
        ShowValues();
    });
}

// Call it before SetParams. It empties and refills the label type list, after which Qt makes the
// first entry current, so a type shown earlier would be lost. In a list not yet filled ShowValues
// could select nothing, and TakeValues would then store -1.
void TScaleConfigForm::SetFormKind(int kind)
{
    logic_.SetFormKind(kind);
    serialPanel->setVisible(logic_.SerialPanelVisible());
    networkPanel->setVisible(logic_.NetworkPanelVisible());
    lblPiecePrefix->setVisible(logic_.PiecePrefixVisible());
    seIBCPPrefix->setVisible(logic_.PiecePrefixVisible());
    lblWeightPrefix->setText(Q(logic_.WeightPrefixCaption()));
    cblblType->clear();
    for (const auto& item : logic_.LabelTypes())
        cblblType->addItem(Q(item));
}

void TScaleConfigForm::SetParams(const std::string& params)
{
    logic_.SetParams(params);
    ShowValues();
}

std::string TScaleConfigForm::GetParams()
{
    TakeValues();
    return logic_.GetParams();
}

// The controls must be read before logic_.Accept, or it would work on the values from before the
// editing. The base accept comes last because it ends exec, after which EditScaleParams asks for
// the kept string.
void TScaleConfigForm::accept()
{
    TakeValues();
    logic_.Accept();
    QDialog::accept();
}

void TScaleConfigForm::ShowValues()
{
    showing_ = true;
    const TScaleConfigValues& v = logic_.Values();
    cbComPortNumber->setCurrentIndex(v.comPortIndex);
    edtBaudRate->setText(Q(v.baudRate));
    seIBCWPrefix->setValue(v.weightPrefix);
    seIBCPPrefix->setValue(v.piecePrefix);
    selblLength->setValue(v.labelLength);
    cblblType->setCurrentIndex(v.labelType);
    edtIPAddress->setText(Q(v.ipAddress));
    edtUDPRPort->setText(Q(v.udpReceiverPort));
    edtUDPTPort->setText(Q(v.udpTransmitterPort));
    edtUDPTimeout->setText(Q(v.udpTimeout));
    chkbBroadcasting->setChecked(v.broadcasting);
    chkbSynch->setChecked(v.synchronize);
    edtUDPBCTimeout->setText(Q(v.broadcastTimeout));
    edtPassword->setText(Q(v.password));
    seMaxPluCount->setValue(v.maxPluCount);
    cbDate->setChecked(v.printDateAndTime);
    cbSertificateSign->setChecked(v.printCertificateSign);
    cbBestBefore->setChecked(v.printBestBefore);
    showing_ = false;
}

void TScaleConfigForm::TakeValues()
{
    // Also reads the controls of a hidden panel; ShowValues filled them as well, so they hold the
    // values given there and not blanks. Text fields are taken as typed, with no check here, and a
    // list with no selection gives index -1.
    TScaleConfigValues& v = logic_.Values();
    v.comPortIndex = cbComPortNumber->currentIndex();
    v.weightPrefix = seIBCWPrefix->value();
    v.piecePrefix = seIBCPPrefix->value();
    v.labelLength = selblLength->value();
    v.labelType = cblblType->currentIndex();
    v.ipAddress = S(edtIPAddress->text());
    v.udpReceiverPort = S(edtUDPRPort->text());
    v.udpTransmitterPort = S(edtUDPTPort->text());
    v.udpTimeout = S(edtUDPTimeout->text());
    v.broadcasting = chkbBroadcasting->isChecked();
    v.synchronize = chkbSynch->isChecked();
    v.broadcastTimeout = S(edtUDPBCTimeout->text());
    v.password = S(edtPassword->text());
    v.maxPluCount = seMaxPluCount->value();
    v.printDateAndTime = cbDate->isChecked();
    v.printCertificateSign = cbSertificateSign->isChecked();
    v.printBestBefore = cbBestBefore->isChecked();
}

std::optional<std::string> EditScaleParams(int kind, const std::string& params, QWidget* parent)
{
    // The form kind fills the label list that the parameters then select from. After a cancel the
    // caller gets nullopt and not the old string, so it can tell a cancel from a set that was
    // accepted unchanged.
    TScaleConfigForm form(parent);
    form.SetFormKind(kind);
    form.SetParams(params);
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.Logic().KeptParams();
}

// ---- TLoadScalesForm ----

TScalesWindowsContext ScalesWindowsContextOf(TData& data, QWidget* owner)
{
    TScalesWindowsContext c;
    // The shop storage must be open: it is dereferenced here at once and again on each ware pick.
    // The context holds pointers into data, a reference to it and the owner pointer, so it must
    // not be used after they are gone.
    c.db = &data.ShopStorage()->Adapter();
    c.scales = &data.Scales();
    c.pickGroup = [&data, owner](std::int32_t start) {
        return SelectGroupCode(data.Dbm(), start, "Выбор группы товаров", owner);
    };
    c.pickWare = [&data] { return data.ShopStorage()->PickWareOrService(""); };
    return c;
}

// The source and the logic are built from the member context_, as the parameter has been moved
// from by then. This needs context_ declared ahead of source_, and source_ ahead of logic_,
// because members are initialised in the order of their declaration.
TLoadScalesForm::TLoadScalesForm(TScalesWindowsContext context, QWidget* parent)
    : QDialog(parent), context_(std::move(context)),
      source_(std::make_unique<TStoreScalesWareSource>(*context_.db)),
      logic_(std::make_unique<TLoadScalesLogic>(*source_, *context_.scales))
{
    setObjectName("TLoadScalesForm");
    setWindowTitle(QString::fromUtf8("Загрузка Весов"));
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    btnAddGroup = new QPushButton(QString::fromUtf8("Добавить группу товаров"), this);
    btnSelectIncomeDoc = new QPushButton(QString::fromUtf8("Выбрать накладную"), this);
    // Shown while the editors room offers its supply document picker.
    btnSelectIncomeDoc->setVisible(IncomeDocPicker().Available());
    btnPrint = new QPushButton(QString::fromUtf8("Печать"), this);
    auto* btnAddWare = new QPushButton("+", this);
    tools->addWidget(btnAddGroup);
    tools->addWidget(btnSelectIncomeDoc);
    tools->addWidget(btnAddWare);
    tools->addWidget(btnPrint);
    tools->addStretch();
    layout->addLayout(tools);
    grid = new QTableWidget(this);
    grid->setColumnCount(8);
    grid->setHorizontalHeaderLabels({QString::fromUtf8("Код"), QString::fromUtf8("№ в весах"),
                                     QString::fromUtf8("Наименование"), QString::fromUtf8("Описание"),
                                     QString::fromUtf8("Весовой"), QString::fromUtf8("Цена"),
                                     QString::fromUtf8("Вес упак."), QString::fromUtf8("Годен до:")});
    grid->resizeColumnsToContents();
    layout->addWidget(grid);
    auto* buttons = new QHBoxLayout;
    btnLoad = new QPushButton(QString::fromUtf8("Загрузить товары в весы"), this);
    btnAutoFill = new QPushButton(QString::fromUtf8("Заполнить № в весах"), this);
    btnClose = new QPushButton(QString::fromUtf8("Закрыть"), this);
    buttons->addWidget(btnLoad);
    buttons->addWidget(btnAutoFill);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnLoad, &QPushButton::clicked, this, [this] { LoadWaresToScales(); });
    connect(btnAutoFill, &QPushButton::clicked, this, [this] {
        logic_->AutoFillWaresPos();
        Refresh();
    });
    connect(btnClose, &QPushButton::clicked, this, &TLoadScalesForm::reject);
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        // The table stays as it is while its print is made and shown.
        grid->setEnabled(false);
        report::qt::PrintGrids({{grid->model(), windowTitle().toStdString()}}, windowTitle().toStdString());
        grid->setEnabled(true);
    });
    connect(btnAddGroup, &QPushButton::clicked, this, [this] { AddWareGroup(); });
    connect(btnSelectIncomeDoc, &QPushButton::clicked, this, [this] { SelectIncomeDoc(); });
    connect(btnAddWare, &QPushButton::clicked, this, [this] { OpenCatalog(); });
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Only the code, the position and the name sort. The column number is cast to
        // TScalesSortColumn, so the first three columns and that enum must keep the same order.
        // The logic chooses the direction, and the arrow in the header is set from it.
        if (column > 2)
            return;
        logic_->SortByTitle(static_cast<TScalesSortColumn>(column));
        grid->horizontalHeader()->setSortIndicatorShown(true);
        grid->horizontalHeader()->setSortIndicator(column,
                                                   logic_->SortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
        Refresh();
    });
    connect(grid, &QTableWidget::cellChanged, this, [this](int row, int column) { TakeCell(row, column); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        // Columns 1, 6 and 7 are typed in place, so their double click is left to the cell editor;
        // on the read-only columns it opens the catalog.
        if (column != 1 && column < 6)
            OpenCatalog();
    });
}

TLoadScalesForm::~TLoadScalesForm() = default;

std::unique_ptr<report::TPreparedReport> TLoadScalesForm::PrepareTableReport() const
{
    return report::qt::PrepareGridsReport({{grid->model(), windowTitle().toStdString()}}, windowTitle().toStdString());
}

void TLoadScalesForm::SetTableId(std::int32_t id)
{
    // The id is set before the rows are loaded: LoadStoredRows is given only the database, so the
    // logic has to know the table by then.
    logic_->SetTableId(id);
    logic_->LoadStoredRows(*context_.db);
    Refresh();
}

void TLoadScalesForm::Refresh()
{
    // setItem raises cellChanged, which leads to TakeCell and from there back to Refresh; the flag
    // breaks that loop and keeps shown text from being read as typing.
    refreshing_ = true;
    const auto& rows = logic_->Rows();
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const TScalesWareRow& r = rows[static_cast<std::size_t>(i)];
        // The texts follow the order of the headers. A missing position or date is an empty cell
        // and not a 0. Price and tare are rounded only for showing, to two and three decimals; the
        // row keeps its own numbers.
        const QString cells[8] = {
            QString::number(r.wareCode),
            r.warePos ? QString::number(*r.warePos) : QString(),
            Q(r.wareName),
            Q(r.wareDesc),
            r.isWeight ? QString::fromUtf8("Да") : QString::fromUtf8("Нет"),
            Q(rtl::FormatFloat("0.00", r.price)),
            Q(rtl::FormatFloat("0.000", r.tareWeight)),
            r.bestBefore ? Q(rtl::FormatDateTime("dd.mm.yyyy", *r.bestBefore)) : QString(),
        };
        const bool red = logic_->RowIsRed(static_cast<std::size_t>(i));
        for (int c = 0; c < 8; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Only the position, the tare and the date are typed.
            if (c != 1 && c != 6 && c != 7)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (red)
                item->setForeground(QColor(255, 0, 0));
            grid->setItem(i, c, item);
        }
    }
    refreshing_ = false;
}

void TLoadScalesForm::TakeCell(int row, int column)
{
    if (refreshing_ || row < 0 || row >= static_cast<int>(logic_->Rows().size()))
        return;
    TScalesWareRow& r = logic_->Rows()[static_cast<std::size_t>(row)];
    const QString text = grid->item(row, column)->text().trimmed();
    bool ok = false;
    if (column == 1) {
        const int v = text.toInt(&ok);
        if (ok)
            r.warePos = v;
        else
            r.warePos.reset();
    } else if (column == 6) {
        // A decimal comma is accepted as well as a point: 0,25 becomes 0.25. Text that is no
        // number, empty text included, sets the tare to 0 and not to a missing value.
        const double v = QString(text).replace(',', '.').toDouble(&ok);
        r.tareWeight = ok ? v : 0;
    } else if (column == 7) {
        // The pattern must match the one Refresh shows the date with (the month is MM for Qt and
        // mm for the rtl function), or a date on screen could not be read back. An impossible day
        // such as 31.02 fails isValid and clears the date.
        const QDate d = QDate::fromString(text, "dd.MM.yyyy");
        if (d.isValid())
            r.bestBefore = rtl::EncodeDate(d.year(), d.month(), d.day());
        else
            r.bestBefore.reset();
    }
    // Redraws the rows even after a failed parse, so the grid shows what was stored and not what
    // was typed, and the red marks follow the new values.
    Refresh();
}

void TLoadScalesForm::AddWareGroup()
{
    const std::int32_t group = context_.pickGroup ? context_.pickGroup(-79) : -1;
    if (group == -1)
        return;
    logic_->AddWareGroup(*context_.db, group);
    Refresh();
}

void TLoadScalesForm::SelectIncomeDoc()
{
    if (logic_->Busy())
        return;
    // Mode 3: any posted receipt.
    const std::optional<TIncomeDocChoice> chosen = IncomeDocPicker().SelectIncomeDoc(3, -1, -1);
    if (!chosen || chosen->code < 0)
        return;
    logic_->AddIncomeDocWares(*context_.db, chosen->code);
    Refresh();
}

void TLoadScalesForm::OpenCatalog()
{
    if (logic_->Busy())
        return;
    // A missing picker and a negative code both end here with nothing added. The grid is redrawn
    // only when AddWare reports that it took the ware.
    const std::int32_t code = context_.pickWare ? context_.pickWare() : -1;
    if (code >= 0 && logic_->AddWare(code))
        Refresh();
}

void TLoadScalesForm::Prepare()
{
    // OpenBoundScales is tried on each show event, and the load button appears only when it
    // succeeded; the rows can still be edited and saved without it.
    btnLoad->setVisible(logic_->OpenBoundScales());
}

void TLoadScalesForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Prepare();
}

void TLoadScalesForm::LoadWaresToScales()
{
    TWaitForm wait(this);
    wait.SetShowOnlyProgress(true);
    const TWaitWindowHandle handle = wait.Handle();
    std::string escaped;
    // An error text is carried out in escaped, so that its message appears after the wait window's
    // ShowModal has returned. The captured reference stays valid because this function waits
    // there.
    wait.Attach("", "", [this, handle, &escaped] {
        TScalesLoadProgress progress;
        progress.setMaximum = [handle](int m) { PostNotify(handle, m, true); };
        progress.setPosition = [handle](int p) { PostNotify(handle, p, false); };
        progress.processMessages = [] { QApplication::processEvents(); };
        progress.cancelled = [handle] { return SendNotifyTerminated(handle); };
        // An EAbort ends the load with no message, while the text of another std::exception is
        // kept for the dialog below. Both are caught here, so the finished notice is posted in
        // these cases too and the wait window is not left waiting.
        try {
            logic_->SaveWaresToScales(progress);
        } catch (const rtl::EAbort&) {
        } catch (const std::exception& e) {
            escaped = e.what();
        }
        PostNotify(handle, "", kWaitTextFinished);
    });
    wait.ShowModal();
    if (!escaped.empty())
        core::ShowError("Ошибка загрузки товаров в весы.\n\r" + escaped, "Ошибка");
    Refresh();
}

void TLoadScalesForm::reject()
{
    // The question comes on each close by the button or the Esc key, whether or not anything was
    // edited. A no skips the save, and the window closes either way.
    if (core::Confirm("Сохранить изменения?", "Подтвердите"))
        logic_->SaveWaresToDB(*context_.db);
    QDialog::reject();
}

std::int32_t ShowWaresScalesPosTable(const TScalesWindowsContext& context, std::int32_t tableId, QWidget* parent)
{
    // With tableId -1 the window opens with no stored rows loaded. The same id is returned however
    // the window was closed, so the result does not tell whether anything was saved.
    TLoadScalesForm form(context, parent);
    if (tableId != -1)
        form.SetTableId(tableId);
    form.exec();
    return tableId;
}

// ---- TWaresScalesPosFrm ----

TWaresScalesPosFrm::TWaresScalesPosFrm(TScalesWindowsContext context, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), tables_(*context_.db, context_.nextTableId)
{
    setObjectName("TWaresScalesPosFrm");
    setWindowTitle(QString::fromUtf8("Таблицы позиций товаров в весах"));
    resize(520, 420);
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    btnInsert = new QPushButton("+", this);
    tools->addWidget(btnInsert);
    tools->addStretch();
    layout->addLayout(tools);
    grid = new QTableWidget(this);
    grid->setColumnCount(2);
    grid->setHorizontalHeaderLabels({"ID", QString::fromUtf8("Название таблицы")});
    // The name, the column edited here, gets the width the ID leaves.
    grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grid);
    auto* buttons = new QHBoxLayout;
    btnEdit = new QPushButton(QString::fromUtf8("Редактировать таблицу"), this);
    btnClose = new QPushButton(QString::fromUtf8("Закрыть"), this);
    buttons->addWidget(btnEdit);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnInsert, &QPushButton::clicked, this, [this] { InsertTable(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { EditTable(); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        // The ID cell cannot be edited, so its double click is free to open the table; in the name
        // column it starts the editor.
        if (column == 0)
            EditTable();
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(grid, &QTableWidget::cellChanged, this, [this](int row, int column) {
        // Only a typed name goes on to Rename: refreshing_ screens out the names Refresh writes,
        // and the ID beside the name tells which table is meant.
        if (refreshing_ || column != 1)
            return;
        tables_.Rename(grid->item(row, 0)->text().toInt(), S(grid->item(row, 1)->text()));
    });
    Refresh();
}

void TWaresScalesPosFrm::Refresh()
{
    refreshing_ = true;
    const auto list = tables_.List();
    grid->setRowCount(static_cast<int>(list.size()));
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        auto* id = new QTableWidgetItem(QString::number(list[static_cast<std::size_t>(i)].id));
        id->setFlags(id->flags() & ~Qt::ItemIsEditable);
        grid->setItem(i, 0, id);
        grid->setItem(i, 1, new QTableWidgetItem(Q(list[static_cast<std::size_t>(i)].name)));
    }
    refreshing_ = false;
}

void TWaresScalesPosFrm::InsertTable()
{
    // The new table is looked up by its id after the refresh, so it does not matter where List
    // puts it. Its name cell is then opened for editing, and a name typed there is passed to
    // Rename by the cellChanged handler.
    const std::int32_t id = tables_.Insert();
    Refresh();
    for (int i = 0; i < grid->rowCount(); ++i)
        if (grid->item(i, 0)->text().toInt() == id) {
            grid->setCurrentCell(i, 1);
            grid->editItem(grid->item(i, 1));
        }
}

void TWaresScalesPosFrm::EditTable()
{
    // currentRow is -1 while no cell is current, as with an empty list, and nothing is opened
    // then.
    const int row = grid->currentRow();
    if (row < 0 || !grid->item(row, 0))
        return;
    ShowWaresScalesPosTable(context_, grid->item(row, 0)->text().toInt(), this);
}

void ShowWaresScalesPosForm(TData& data, QWidget* parent)
{
    TWaresScalesPosFrm form(ScalesWindowsContextOf(data, parent), parent);
    form.exec();
}

}  // namespace warehouse
