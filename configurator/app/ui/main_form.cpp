// The configurator's main window.
#include "configurator/app/ui/main_form.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QKeySequence>
#include <QShortcut>
#include <QLabel>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QToolBar>
#include <QToolButton>

#include "configurator/app/config_dm.h"
#include "configurator/app/config_startup.h"
#include "configurator/app/maintenance_logic.h"
#include "configurator/app/sync_data.h"
#include "configurator/app/dictionary_rules.h"
#include "configurator/app/forecourt_rules.h"
#include "configurator/app/ui/auth_params_form.h"
#include "configurator/app/ui/cal_table_param_form.h"
#include "configurator/app/ui/dictionary_pages.h"
#include "configurator/app/ui/forecourt_pages.h"
#include "configurator/app/ui/schedule_edit_form.h"
#include "configurator/app/ui/sql_console_page.h"
#include "configurator/app/ui/station_params_page.h"
#include "configurator/app/ui/station_service_sheets.h"
#include "core/base/system/cmdline.h"
#include "core/base/time/time_schedule.h"
#include "configurator/app/ui/touch_config_form.h"
#include "configurator/app/station_rules.h"
#include "configurator/app/ui/config_import.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/version_info.h"
#include "data/db/station_db.h"
#include "platform/rtl/exceptions.h"

namespace configurator {

namespace {

QToolButton* AddButton(QToolBar* bar, const char* name, const QString& caption, QAction** action = nullptr)
{
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* a = bar->addWidget(b);
    if (action)
        *action = a;
    return b;
}

}  // namespace

TMainForm::TMainForm(TDM& dm, TAdminPassword& password, std::string portsFile, QWidget* parent,
                     TMainFormServices services)
    : QMainWindow(parent), dm_(dm), password_(password), logic_(dm.ViewOnly())
{
    setObjectName("MainForm");
    RefreshCaption();
    auto* bar = addToolBar(QStringLiteral("ToolBar1"));
    bar->setObjectName("ToolBar1");
    btnQuit_ = AddButton(bar, "btnQuit", QString::fromStdString(logic_.QuitCaption()));
    btnQuit_->setToolTip(QStringLiteral("Выйти из программы"));
    btnImport_ = AddButton(bar, "btnReadConfigFromDiscette", QStringLiteral("Импортировать"), &importAction_);
    importAction_->setVisible(logic_.ImportVisible());
    auto* auth = AddButton(bar, "ToolButton2", QStringLiteral("Авторизация"));
    btnSchedule_ = AddButton(bar, "ToolButton1", QStringLiteral("Расписание связи"));
    connect(btnSchedule_, &QToolButton::clicked, this, [this] { TTablePage::Guarded([this] { EditLinkSchedule(); }); });
    connect(btnQuit_, &QToolButton::clicked, this, &QWidget::close);
    connect(btnImport_, &QToolButton::clicked, this, [this] {
        TTablePage::Guarded([this] {
            RunConfigImport(dm_, this, [this] {
                if (serviceSheets_)
                    serviceSheets_->FillDictionaryVersions();
            });
        });
    });
    connect(auth, &QToolButton::clicked, this, [this] {
        TAuthParamsForm form(password_, this);
        form.exec();
    });

    pageControl_ = new QTabWidget;
    pageControl_->setObjectName("PageControl");
    const auto& pages = ConfigPages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const TConfigPage& p = pages[i];
        auto* sheet = new QWidget;
        sheet->setObjectName(p.Sheet);
        if (i == 0) {
            stationSheets_ = new QTabWidget(sheet);
            stationSheets_->setObjectName("PageControl1");
            auto* l = new QVBoxLayout(sheet);
            l->addWidget(stationSheets_);
            stationPage_ = new TStationParamsPage(*stationSheets_, dm_.ViewOnly(), portsFile, dm_.Table("tblRudConfig"));
            stationPage_->hide();
            for (std::size_t s = 3; s < p.SubPages.size(); ++s)
                stationSheets_->addTab(new QWidget, QString::fromUtf8(p.SubPages[s]));
            // The shop parameters sheet stays hidden.
            stationSheets_->setTabVisible(stationSheets_->count() - 1, false);
            stationLists_ = new TStationListsSheets(*stationSheets_, dm_, services.lists);
            data::TArchivingParams archiving;
            archiving.dataFolder = dm_.Settings().dataDir;
            archiving.programFolder = services.lists.programFolder;
            archiving.stationFolder = dm_.Settings().stationFolder;
            serviceSheets_ = new TStationServiceSheets(*stationSheets_, dm_, std::move(archiving));
            serviceSheets_->ShowStationPage = [this] { SetPage(0); };
            serviceSheets_->WaresEditabilityChanged = [this] {
                if (shopPage_)
                    shopPage_->UpdateWareEditability();
                // The initialisation closes the shift and writes a new version row.
                RefreshCaption();
            };
            touch_ = std::make_unique<TTouchConfigLogic>(
                dm_.ViewOnly(), TTouchConfigLogic::TMainOption{
                                    [this] { return stationPage_->Tree().Option(kMainTouchOption); },
                                    [this](bool on) { stationPage_->SetOption(kMainTouchOption, on); }});
            stationPage_->SetTouchScreenSettings([this] {
                if (touch_->Settings().empty())
                    touch_->Create();
                TTouchConfigForm form(*touch_, this);
                form.exec();
            });
        } else if (i >= kProductPage && i <= kPumpPage && dm_.ForecourtRules()) {
            auto* l = new QVBoxLayout(sheet);
            QWidget* page = nullptr;
            if (i == kProductPage)
                page = productsPage_ = new TProductsPage(dm_, sheet);
            else if (i == kTankPage)
                page = tanksPage_ = new TTanksPage(dm_, sheet);
            else if (i == kPumpPage)
                page = pumpsPage_ = new TPumpsPage(dm_, sheet);
            else
                page = calTablesPage_ = new TCalTablesPage(dm_, sheet);
            l->addWidget(page);
        } else if (QWidget* page = i >= kPersonnelPage && i <= kBonusPage ? MakeDictionaryPage(static_cast<int>(i), sheet)
                                                                         : nullptr) {
            auto* l = new QVBoxLayout(sheet);
            l->addWidget(page);
        } else if (i == kSqlPage) {
            auto* l = new QVBoxLayout(sheet);
            sqlPage_ = new TSqlConsolePage(dm_, services.sqlFirebird, sheet);
            l->addWidget(sqlPage_);
        } else if (!p.SubPages.empty()) {
            auto* sub = new QTabWidget(sheet);
            auto* l = new QVBoxLayout(sheet);
            l->addWidget(sub);
            for (const char* s : p.SubPages)
                sub->addTab(new QWidget, QString::fromUtf8(s));
            if (i == 1) {
                sub->setObjectName("devicesPage");
                deviceSheets_ = sub;
                if (!services.devices.cardReaderPosted)
                    services.devices.cardReaderPosted = [this] {
                        if (stationLists_)
                            stationLists_->LoadPaymentTypeOrder(false);
                    };
                devicesPage_ = new TDevicesPage(*sub, dm_, services.devices);
            }
        }
        // A page taller or wider than a small screen scrolls rather than
        // growing the window past it.
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QString::fromUtf8(p.Sheet) + "Scroll");
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(sheet);
        pageControl_->addTab(scroll, QString::fromUtf8(p.Caption));
    }
    pageControl_->setTabVisible(kSqlPage, core::HasParamStr("SQL"));
    // The service keys: the SQL page shown or hidden, and its statement run.
    auto* sqlKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_S), this);
    connect(sqlKey, &QShortcut::activated, this, [this] {
        sqlPage_->CloseResult();
        pageControl_->setTabVisible(kSqlPage, !pageControl_->isTabVisible(kSqlPage));
    });
    auto* runKey = new QShortcut(QKeySequence(Qt::Key_F9), this);
    connect(runKey, &QShortcut::activated, this, [this] {
        if (pageControl_->currentIndex() == kSqlPage)
            sqlPage_->Execute();
    });
    // A shop on Firebird keeps its catalogue out of the desktop tables.
    pageControl_->setTabVisible(kShopPage, shopPage_ != nullptr);
    if (TForecourtRules* rules = dm_.ForecourtRules()) {
        calTableParamForm_ = new TCalTableParamForm(this);
        rules->ShowPage = [this](std::string_view page) {
            ShowPage(QString::fromUtf8(page.data(), static_cast<qsizetype>(page.size())));
        };
        rules->AskCalibrationUnits = [this](double& height, double& volume) {
            return calTableParamForm_->Execute(height, volume);
        };
    }
    if (TStationRules* rules = dm_.StationRules()) {
        rules->ShowPage = [this](std::string_view page, std::string_view inner) {
            ShowPage(QString::fromUtf8(page.data(), static_cast<qsizetype>(page.size())));
            if (inner.empty() || !stationSheets_)
                return;
            const QString caption = QString::fromUtf8(inner.data(), static_cast<qsizetype>(inner.size()));
            for (int i = 0; i < stationSheets_->count(); ++i)
                if (stationSheets_->tabText(i) == caption)
                    stationSheets_->setCurrentIndex(i);
        };
        rules->FocusEdit = [this](std::string_view field) {
            const QString name = QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size()));
            if (!stationSheets_)
                return;
            for (int i = 0; i < stationSheets_->count(); ++i)
                if (auto* edit = stationSheets_->widget(i)->findChild<QLineEdit*>(name)) {
                    stationSheets_->setCurrentIndex(i);
                    edit->setFocus();
                    return;
                }
        };
        rules->WorkstationsChanged = [this] {
            if (devicesPage_)
                devicesPage_->FillWorkstationList();
        };
    }
    if (TDictionaryRules* rules = dm_.DictionaryRules()) {
        rules->ShowPage = [this](std::string_view page) {
            ShowPage(QString::fromUtf8(page.data(), static_cast<qsizetype>(page.size())));
        };
        rules->FocusGrid = [this](std::string_view grid) {
            TConfigGrid* g = nullptr;
            if (listsPage_ && grid == "clients")
                g = listsPage_->Grid();
            else if (listsPage_ && grid == "accounts")
                g = listsPage_->GridOf("tblAccounts");
            else if (listsPage_ && grid == "discounts")
                g = listsPage_->GridOf("tblDiscounts");
            else if (shopPage_ && grid == "wareGroups")
                g = shopPage_->Catalogue()->Grid();
            if (g)
                g->setFocus();
        };
        rules->CouponsChanged = [this] {
            if (stationPage_)
                stationPage_->RefreshRoundingPaymentTypes();
        };
    }
    connect(pageControl_, &QTabWidget::currentChanged, this, &TMainForm::PageChanged);
    shownPage_ = pageControl_->currentIndex();
    setCentralWidget(pageControl_);
    statusBar()->showMessage(QString::fromStdString(logic_.Title()));
}

void TMainForm::RefreshCaption()
{
    TMainWindowLogic::TCaptionParts parts;
    parts.version = core::MainAppVersionString("");
    if (TConfigTable* cfg = dm_.Table("tblRudConfig"); cfg && cfg->Active() && !cfg->IsEmpty())
        if (db::TField* f = cfg->FindField("DBVersionID"))
            parts.dbVersion = f->AsString();
    parts.dbPath = data::stationdb::StationDbPath(dm_.Settings().dbDir);
    parts.shiftOpen = dm_.Marks().ShiftOpen();
    setWindowTitle(QString::fromStdString(logic_.Caption(parts)));
}

TMainForm::~TMainForm()
{
    // The data module outlives the window: its rules forget the pages.
    if (TForecourtRules* rules = dm_.ForecourtRules()) {
        rules->ShowPage = nullptr;
        rules->AskCalibrationUnits = nullptr;
        rules->ProductAdded = nullptr;
        rules->ProductRecoded = nullptr;
        rules->ProductRemoved = nullptr;
    }
    if (TDictionaryRules* rules = dm_.DictionaryRules()) {
        rules->ShowPage = nullptr;
        rules->FocusGrid = nullptr;
        rules->CouponsChanged = nullptr;
    }
    if (TStationRules* rules = dm_.StationRules()) {
        rules->ShowPage = nullptr;
        rules->FocusEdit = nullptr;
        rules->WorkstationsChanged = nullptr;
    }
}

QWidget* TMainForm::MakeDictionaryPage(int index, QWidget* sheet)
{
    // A page whose main table did not open stays empty.
    auto open = [this](const char* component) { return dm_.Table(component) != nullptr; };
    switch (index) {
    case kPersonnelPage:
        if (open("tblOperators") && open("tblJobTypes"))
            return personnelPage_ = new TPersonnelPage(dm_, sheet);
        break;
    case kCouponsPage:
        if (open("tblCoupons"))
            return couponsPage_ = new TCouponsPage(dm_, sheet);
        break;
    case kListsPage:
        if (open("tblClients"))
            return listsPage_ = new TListsPage(dm_, sheet);
        break;
    case kProvidersPage:
        if (open("tblProviders")) {
            providersPage_ = new TDictionaryPage(dm_, "tblProviders",
                                                 {{"ProviderCode", "Код"},
                                                  {"ProviderName", "Наименование"},
                                                  {"IsFuelProvider", "Поставщик ГСМ"},
                                                  {"IsWareProvider", "Поставщик товаров"}},
                                                 sheet);
            providersPage_->setToolTip("Конфигурирование списка поставщиков");
            providersPage_->AddGrid("tblFuelDrivers", "fuelDriversGrid", "  Водители бензовозов",
                                    {{"Code", "Код"}, {"Name", "Водитель"}});
            providersPage_->AddGrid("tblTankTrucks", "tankTrucksGrid", "  Бензовозы",
                                    {{"Code", "Код"},
                                     {"CarNumber", "Госномер"},
                                     {"CalibratedVol", "Тарированный объем, л"},
                                     {"RelativeMeasurementError", "Отн. погр. измер."},
                                     {"OrificeName", "Тип горловины"},
                                     {"OrificeDiameter", "Диаметр горловины, мм"},
                                     {"OrificeWidth", "Ширина горловины(мм)"},
                                     {"OrificeHeight", "Длина горловины(мм)"},
                                     {"IsTrailer", "Прицеп"},
                                     {"SectionCount", "Количество секций"}});
            // A delivery's measuring error when its truck has none of its own.
            providersPage_->ConfigField("DefTruckRelMsmErr",
                                        QStringLiteral("Относительная погрешность измерения в бензовозе по умолчанию:"));
            return providersPage_;
        }
        break;
    case kShopPage:
        if (open("tblWareGroups"))
            return shopPage_ = new TShopPage(dm_, sheet);
        break;
    case kCardsPage:
        if (open("tblStopList")) {
            cardsPage_ = new TDictionaryPage(dm_, "tblStopList", {{"CardNumber", "Номер карты/счета"}}, sheet);
            cardsPage_->setToolTip("Конфигурирование стоп-листа карт");
            cardsPage_->SetGridTitle(" Стоп-лист платежных карт ");
            cardsPage_->AddGrid("tblDscCardStopList", "dscCardStopListGrid", " Стоп-лист скидочных ШК-карт ",
                                {{"CardType", "Тип карты"},
                                 {"FirstNumber", "Первый номер"},
                                 {"LastNumber", "Последний номер"}});
            cardsPage_->ConfigField(
                "MaxBcCardTranCount",
                QStringLiteral("Максимально допустимое количество заправок по штрихкодовой карте за смену:"));
            return cardsPage_;
        }
        break;
    case kBonusPage:
        if (open("tblRudConfig"))
            return bonusPage_ = new TBonusPage(dm_, sheet);
        break;
    default:
        break;
    }
    return nullptr;
}

void TMainForm::EditLinkSchedule()
{
    const std::string path = LinkSchedulePath(dm_.Settings().dataDir);
    core::TTimeSchedule schedule;
    schedule.LoadFromFile(path);
    if (EditSchedule(schedule, QString::fromUtf8(kLinkScheduleCaption), this))
        SaveLinkSchedule(schedule, path);
}

void TMainForm::ShowPage(const QString& caption)
{
    for (int i = 0; i < pageControl_->count(); ++i)
        if (pageControl_->tabText(i) == caption) {
            SetPage(i);
            return;
        }
}

void TMainForm::SetPage(int index)
{
    // Bringing a page forward for a refusal is no page change of the user.
    const bool was = changingPage_;
    changingPage_ = true;
    pageControl_->setCurrentIndex(index);
    shownPage_ = pageControl_->currentIndex();
    changingPage_ = was;
}

TConfigGrid* TMainForm::PageGrid(int page) const
{
    switch (page) {
    case kProductPage:
        return productsPage_ ? productsPage_->Grid() : nullptr;
    case kTankPage:
        return tanksPage_ ? tanksPage_->Grid() : nullptr;
    case kPumpPage:
        return pumpsPage_ ? pumpsPage_->Grid() : nullptr;
    default:
        return nullptr;
    }
}

void TMainForm::ShowCheckFailure(const TExitCheckFailure& f)
{
    if (f.Page >= 0)
        SetPage(f.Page);
    if (TConfigGrid* grid = PageGrid(f.Page))
        grid->FocusCell(TMainWindowLogic::PageKeyField(f.Page), f.Code, f.Column);
    if (!f.Message.empty())
        core::ShowError(f.Message, "Ошибка");
}

bool TMainForm::PostActivePage()
{
    // Nothing can have been edited in view-only mode, and a check failing
    // there would keep the user on a page nobody may mend.
    if (dm_.ViewOnly())
        return true;
    if (shownPage_ == kDevicesPage && devicesPage_ && !devicesPage_->LeavePage())
        return false;
    try {
        TExitCheckFailure failure;
        if (TMainWindowLogic::PostPage(dm_, shownPage_, failure))
            return shownPage_ != 0 || !serviceSheets_ || serviceSheets_->SaveArchivingSettings();
        ShowCheckFailure(failure);
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        core::ShowError(ApplicationErrorText(e), "Ошибка");
    }
    return false;
}

void TMainForm::SaveStationPage()
{
    // The row first: the option words are written into the stored row
    // after it, so its buffer must not write them back.
    if (TConfigTable* cfg = dm_.Table("tblRudConfig"); cfg && cfg->Active() &&
                                                      (cfg->State() == db::TDataSetState::dsEdit ||
                                                       cfg->State() == db::TDataSetState::dsInsert))
        cfg->Post();
    stationPage_->SaveStationParameters();
}

void TMainForm::PageChanged(int index)
{
    if (changingPage_ || index == shownPage_)
        return;
    const int left = shownPage_;
    changingPage_ = true;
    // The check runs on the page being left, as if it were still shown.
    pageControl_->setCurrentIndex(left);
    const bool ok = PostActivePage();
    changingPage_ = false;
    if (!ok)
        return;
    // The station page's options, ports and categories are saved as it is
    // left, not only at the close: another page may read them.
    if (left == kStationPage && stationPage_ && !dm_.ViewOnly()) {
        bool saved = false;
        TTablePage::Guarded([this, &saved] {
            SaveStationPage();
            saved = true;
        });
        if (!saved) {
            changingPage_ = true;
            pageControl_->setCurrentIndex(left);
            changingPage_ = false;
            return;
        }
    }
    if (left == kBonusPage && bonusPage_ && !dm_.ViewOnly())
        TTablePage::Guarded([this] { bonusPage_->SaveBonusCheckBoxes(); });
    if (left == kListsPage && listsPage_)
        listsPage_->Search().Reset();
    SetPage(index);
    if (index == kDevicesPage && devicesPage_)
        devicesPage_->UpdateModemControls();  // the office link may have changed on the flags sheet
    if (index == kBonusPage && bonusPage_)
        TTablePage::Guarded([this] { bonusPage_->LoadBonusCheckBoxes(); });
    if (index == kPumpPage && pumpsPage_)
        TTablePage::Guarded([this] { pumpsPage_->Entered(); });
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    TMainWindowLogic::TCloseSteps steps;
    steps.PostActivePage = [this] {
        if (!PostActivePage())
            throw rtl::EAbort();
    };
    steps.SaveStationParameters = [this] {
        SaveStationPage();
        if (devicesPage_)
            devicesPage_->SavePylon();
        if (productsPage_)
            productsPage_->SaveSortOrder();
        if (bonusPage_)
            bonusPage_->SaveBonusCheckBoxes();
    };
    steps.SyncStatTables = SyncStatTables ? SyncStatTables : [this] {
        if (!TSyncData(dm_.Marks(), dm_.ViewOnly()).SyncStatTables())
            throw rtl::EAbort();
    };
    steps.ShowCheckFailure = [this](const TExitCheckFailure& f) { ShowCheckFailure(f); };
    steps.SaveTouchSettings = [this] {
        if (touch_ && !touch_->Settings().empty())
            touch_->SaveAll();
    };
    // The payment order is saved at the close in view-only mode too.
    if (stationLists_ && stationLists_->PaymentOrder() && stationLists_->PaymentOrder()->Changed())
        stationLists_->SavePaymentTypeOrder();
    try {
        if (logic_.CanClose(steps)) {
            event->accept();
            return;
        }
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        core::ShowError(ApplicationErrorText(e), "Ошибка");
    }
    event->ignore();
}

}  // namespace configurator
