#include "configurator/app/ui/station_lists_sheets.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "configurator/app/config_dm.h"
#include "configurator/app/config_startup.h"
#include "configurator/app/ui/forecourt_pages.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"

namespace configurator {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

void Run(const std::function<void()>& work)
{
    try {
        work();
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        core::ShowError(ApplicationErrorText(e), "Ошибка");
    }
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    return b;
}

// The sheet at index, emptied for its content.
QWidget* Sheet(QTabWidget& sheets, int index) { return sheets.widget(index); }

}  // namespace

TStationListsSheets::TStationListsSheets(QTabWidget& sheets, TDM& dm, TStationListsServices services)
    : QWidget(&sheets), dm_(dm), services_(std::move(services)),
      appendix_(services_.dataFolder + "AddReport.ini")
{
    hide();
    // "Отчет"
    QWidget* report = Sheet(sheets, 3);
    report->setObjectName("ReportParamSheet");
    auto* rl = new QVBoxLayout(report);
    auto* line = new QHBoxLayout;
    dbcRepType_ = new QComboBox(report);
    dbcRepType_->setObjectName("dbcRepType");
    dbcRepType_->setToolTip("Выбор типа сменного отчета");
    line->addWidget(dbcRepType_, 1);
    btnReportParams_ = Button("Button4", "Параметры...", report);
    line->addWidget(btnReportParams_);
    rl->addLayout(line);
    stgrdAddReport_ = new QListWidget(report);
    stgrdAddReport_->setObjectName("stgrdAddReport");
    rl->addWidget(stgrdAddReport_);
    auto* ab = new QHBoxLayout;
    btnAddReport_ = Button("btnAddReport", "Добавить", report);
    btnDelReport_ = Button("btnDelReport", "Удалить", report);
    ab->addWidget(btnAddReport_);
    ab->addWidget(btnDelReport_);
    ab->addStretch();
    rl->addLayout(ab);
    TConfigTable* cfg = dm_.Table("tblRudConfig");
    for (const std::string& item : ReportItems(services_.programFolder, services_.stationFolder))
        dbcRepType_->addItem(Q(item));
    if (cfg && cfg->Active() && !cfg->IsEmpty())
        dbcRepType_->setCurrentText(Q(cfg->FieldByName("ReportName").AsString()));
    dbcRepType_->setEnabled(!dm_.ViewOnly());
    connect(dbcRepType_, &QComboBox::activated, this, [this, cfg] {
        Run([&] {
            if (!cfg || dm_.ViewOnly())
                return;
            if (cfg->State() == db::TDataSetState::dsBrowse)
                cfg->Edit();
            cfg->FieldByName("ReportName").SetAsString(dbcRepType_->currentText().toStdString());
        });
    });
    connect(btnReportParams_, &QPushButton::clicked, this, [this] {
        const std::string refusal = ReportParamsRefusal(dbcRepType_->currentText().toStdString());
        if (!refusal.empty())
            core::ShowError(refusal, "Ошибка");
        else if (services_.configureClientReport)
            Run(services_.configureClientReport);
    });
    connect(btnAddReport_, &QPushButton::clicked, this, [this] {
        Run([this] {
            const std::string start = services_.programFolder;
            std::vector<std::string> chosen;
            if (services_.chooseTemplates) {
                chosen = services_.chooseTemplates(start);
            } else {
                for (const QString& f : QFileDialog::getOpenFileNames(this, "Приложения к отчету", Q(start),
                                                                      "Файл отчета (*.frf)"))
                    chosen.push_back(f.toStdString());
            }
            if (chosen.empty())
                return;
            appendix_.Add(chosen, start);
            ShowAppendix();
        });
    });
    connect(btnDelReport_, &QPushButton::clicked, this, [this] {
        Run([this] {
            const int row = stgrdAddReport_->currentRow();
            if (row >= 0)
                appendix_.Remove(static_cast<std::size_t>(row));
            ShowAppendix();
        });
    });
    ShowAppendix();

    // "Рабочие места"
    QWidget* ws = Sheet(sheets, 4);
    ws->setObjectName("auxWsTab");
    auto* wl = new QVBoxLayout(ws);
    if (TConfigTable* cfg = dm_.Table("tblRudConfig"); cfg && cfg->FindField("MainWorkplaceType")) {
        // The main computer's own workplace, one of the main types.
        std::vector<TStationChoice> types;
        for (const TLookupRow& r : dm_.LookupRows("mtMainWorkPlaceTypeNames"))
            types.push_back({r.Name, r.Key});
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel("Тип основного рабочего места:", ws));
        mainWorkplaceType_ = new TRowChoiceBox(*cfg, "MainWorkplaceType", std::move(types), dm_.ViewOnly());
        mainWorkplaceType_->setObjectName("dbcbMainWorkplaceType");
        line->addWidget(mainWorkplaceType_);
        line->addStretch();
        wl->addLayout(line);
    }
    if (TConfigTable* wkst = dm_.Table("tblWorkstations")) {
        wsNavigator_ = new TGridNavigator(dm_.ViewOnly(), ws);
        wsNavigator_->setObjectName("DBNavigator7");
        wl->addWidget(wsNavigator_);
        // The code is the new row's rule's (the next free one), WSID 0 the
        // main computer's.
        auxWsGrid_ = new TConfigGrid(
            *wkst, {{"WSID", "Код", true}, {"ComputerName", "Компьютер"}, {"TradeObjTypeName", "Тип"}}, ws);
        auxWsGrid_->setObjectName("auxWsGrid");
        // The type is picked by its name, which writes the type's code.
        auxWsGrid_->ChoicesFor = [this](const std::string& column, TCellChoices& choices) {
            return TTablePage::NameColumnChoices(dm_, "tblWorkstations", column, choices);
        };
        wsNavigator_->Bind(auxWsGrid_);
        wl->addWidget(auxWsGrid_);
    }

    // "Сортировка типов оплаты"
    QWidget* sorting = Sheet(sheets, 5);
    sorting->setObjectName("SortingPaymentTypesSheet");
    auto* sl = new QVBoxLayout(sorting);
    lstPaymentTypes_ = new QTreeWidget(sorting);
    lstPaymentTypes_->setObjectName("lstPaymentTypes");
    lstPaymentTypes_->setHeaderLabels({"Наименование", "Описание", "Рабочие места"});
    lstPaymentTypes_->setRootIsDecorated(false);
    sl->addWidget(lstPaymentTypes_);
    selectedInfo_ = new QLabel(sorting);
    selectedInfo_->setObjectName("gbSelectedPaymentType");
    sl->addWidget(selectedInfo_);
    auto* ob = new QHBoxLayout;
    btnUp_ = Button("btnPaymentTypeMoveUp", "Вверх", sorting);
    btnDown_ = Button("btnPaymentTypeMoveDown", "Вниз", sorting);
    btnSave_ = Button("btnSavePaymentTypesOrder", "Сохранить порядок", sorting);
    btnReset_ = Button("btnResetPaymentTypesOrder", "Сбросить по умолчанию", sorting);
    btnCancel_ = Button("btnCancelPaymentOrder", "Отменить", sorting);
    for (QPushButton* b : {btnUp_, btnDown_, btnSave_, btnReset_, btnCancel_})
        ob->addWidget(b);
    sl->addLayout(ob);
    if (services_.drivers)
        order_ = std::make_unique<TPaymentOrderLogic>(*services_.drivers, dm_.Station(), services_.paymentOptions);
    connect(lstPaymentTypes_, &QTreeWidget::itemSelectionChanged, this, [this] { ItemSelected(); });
    auto move = [this](bool up) {
        const int index = lstPaymentTypes_->indexOfTopLevelItem(lstPaymentTypes_->currentItem());
        if (!order_ || index < 0)
            return;
        btnUp_->setEnabled(false);
        btnDown_->setEnabled(false);
        const std::size_t to = up ? order_->MoveUp(static_cast<std::size_t>(index))
                                  : order_->MoveDown(static_cast<std::size_t>(index));
        ShowOrder(static_cast<int>(to));
    };
    connect(btnUp_, &QPushButton::clicked, this, [move] { move(true); });
    connect(btnDown_, &QPushButton::clicked, this, [move] { move(false); });
    connect(btnSave_, &QPushButton::clicked, this, [this] { SavePaymentTypeOrder(); });
    connect(btnReset_, &QPushButton::clicked, this, [this] {
        if (!order_)
            return;
        btnReset_->setEnabled(false);
        order_->Reset();
        ShowOrder(-1);
        btnReset_->setEnabled(true);
    });
    connect(btnCancel_, &QPushButton::clicked, this, [this] { LoadPaymentTypeOrder(false); });
    // Leaving the order sheet with unsaved changes is refused.
    auto shown = std::make_shared<int>(sheets.currentIndex());
    auto reverting = std::make_shared<bool>(false);
    connect(&sheets, &QTabWidget::currentChanged, this, [this, &sheets, sorting, shown, reverting](int index) {
        if (*reverting || index == *shown)
            return;
        if (sheets.widget(*shown) == sorting && !CanLeaveOrderSheet()) {
            *reverting = true;
            sheets.setCurrentIndex(*shown);
            *reverting = false;
            return;
        }
        *shown = index;
        if (sheets.currentWidget() == sorting)
            LoadPaymentTypeOrder(false);
    });
    LoadPaymentTypeOrder(false);
}

void TStationListsSheets::ShowAppendix()
{
    stgrdAddReport_->clear();
    for (const std::string& l : appendix_.Lines())
        stgrdAddReport_->addItem(Q(l));
}

void TStationListsSheets::LoadPaymentTypeOrder(bool defaultOrder)
{
    if (!order_)
        return;
    Run([&] { order_->Load(defaultOrder); });
    ShowOrder(-1);
}

void TStationListsSheets::ShowOrder(int select)
{
    lstPaymentTypes_->clear();
    if (!order_)
        return;
    for (std::size_t i = 0; i < order_->Rows().size(); ++i) {
        const TPaymentOrderRow& r = order_->Rows()[i];
        auto* item = new QTreeWidgetItem(lstPaymentTypes_, {Q(order_->Caption(i)), Q(r.Description), Q(r.WorkPlaces)});
        item->setData(0, Qt::UserRole, r.PaymentCode);
    }
    if (select >= 0 && select < lstPaymentTypes_->topLevelItemCount()) {
        lstPaymentTypes_->setCurrentItem(lstPaymentTypes_->topLevelItem(select));
        lstPaymentTypes_->scrollToItem(lstPaymentTypes_->currentItem());
    }
    btnSave_->setEnabled(order_->Changed());
    btnCancel_->setEnabled(order_->Changed());
    ItemSelected();
}

void TStationListsSheets::ItemSelected()
{
    const int index = lstPaymentTypes_->indexOfTopLevelItem(lstPaymentTypes_->currentItem());
    const bool selected = order_ && index >= 0 && !lstPaymentTypes_->selectedItems().isEmpty();
    btnUp_->setEnabled(selected);
    btnDown_->setEnabled(selected);
    selectedInfo_->setVisible(selected);
    if (selected) {
        const TPaymentOrderRow& r = order_->Rows()[static_cast<std::size_t>(index)];
        selectedInfo_->setText(Q("Выбранный тип оплаты:\nТерминал: " + r.Description +
                                 "\nРабочие места: " + r.WorkPlaces));
    }
}

void TStationListsSheets::SavePaymentTypeOrder()
{
    if (!order_)
        return;
    order_->Save();
    btnSave_->setEnabled(false);
    btnCancel_->setEnabled(false);
}

bool TStationListsSheets::CanLeaveOrderSheet()
{
    if (!order_ || !order_->Changed())
        return true;
    core::ShowError(order_->LeaveRefusal(), "Ошибка");
    return false;
}

}  // namespace configurator
