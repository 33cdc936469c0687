#include "configurator/app/ui/mifare_reader_config_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "configurator/app/ui/check_params_form.h"
#include "core/base/runtime/message_dialogs.h"
#include "devices/terminals/maker/nr_term_library.h"

namespace configurator {

TMifareReaderConfigForm::~TMifareReaderConfigForm() = default;

TMifareReaderConfigForm::TMifareReaderConfigForm(TMifareReaderConfig& config, QWidget* parent)
    : QDialog(parent), config_(config)
{
    setObjectName("MifareReaderConfigForm");
    setWindowTitle(QString::fromUtf8(TMifareReaderConfig::kCaption));
    auto* l = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    kind_ = new QComboBox(this);
    for (const std::string& k : TMifareReaderConfig::Kinds())
        kind_->addItem(QString::fromStdString(k));
    kind_->setCurrentIndex(config_.kind);
    f->addRow("Тип считывателя:", kind_);
    port_ = new QSpinBox(this);
    port_->setRange(1, 256);
    port_->setPrefix("COM");
    port_->setValue(config_.com);
    f->addRow("Порт:", port_);
    speed_ = new QComboBox(this);
    for (std::int32_t s : TMifareReaderConfig::Speeds())
        speed_->addItem(QString::number(s), s);
    speed_->setCurrentIndex(speed_->findData(config_.baud));
    f->addRow("Скорость:", speed_);
    freeText_ = new QLineEdit(QString::fromStdString(config_.freeText), this);
    f->addRow("Доп.параметры: ", freeText_);
    l->addLayout(f);
    search_ = new QPushButton("Поиск...", this);
    l->addWidget(search_);
    if (config_.withOptions) {
        for (int i = 0; i < terminals::TNrTermOptions::kFlagCount; ++i) {
            auto* box = new QCheckBox(QString::fromUtf8(terminals::TNrTermOptions::Captions()[i]), this);
            box->setChecked(config_.options.flags[i]);
            flags_.push_back(box);
            l->addWidget(box);
        }
        wct_ = new QSpinBox(this);
        wct_->setRange(1, 3600);
        wct_->setValue(config_.options.cardWaitSeconds);
        auto* w = new QFormLayout;
        w->addRow("Таймаут ожидания карты, сек:", wct_);
        l->addLayout(w);
        // The receipt's items, in a dialog of their own that this one owns.
        checkParamsLogic_ = std::make_unique<TCheckParamsLogic>(config_.options.receipt);
        checkParams_ = new TCheckParamsForm(*checkParamsLogic_, this);
        btnCheckParams_ = new QPushButton("Настройка...", this);
        btnCheckParams_->setObjectName("btnCheckParams");
        l->addWidget(btnCheckParams_);
        connect(btnCheckParams_, &QPushButton::clicked, this, [this] { checkParams_->exec(); });
        // "Не печатать чеки" disables the detailed receipt and the receipt's
        // items.
        auto follow = [this] {
            flags_[2]->setEnabled(!flags_[1]->isChecked());
            btnCheckParams_->setEnabled(!flags_[1]->isChecked());
        };
        connect(flags_[1], &QCheckBox::toggled, this, follow);
        follow();
    }
    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Отмена", this);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    l->addLayout(buttons);
    auto searchState = [this] { search_->setEnabled(kind_->currentIndex() == 1); };
    connect(kind_, &QComboBox::currentIndexChanged, this, searchState);
    searchState();
    connect(search_, &QPushButton::clicked, this, [this] {
        Take();
        std::string params;
        config_.Store(params);
        // Each port takes seconds to probe: the window names the port tried
        // and its "Отмена" stops the search after it.
        QProgressDialog progress(QString(), QStringLiteral("Отмена"), 0, 1, this);
        progress.setObjectName("readerSearchProgress");
        progress.setWindowTitle(QStringLiteral("Поиск"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        progress_ = &progress;
        const TReaderSearchResult r =
            SearchReaders(params, find, [&progress](const std::string& port, std::size_t place, std::size_t count) {
                progress.setMaximum(static_cast<int>(count));
                progress.setLabelText(QString::fromStdString(ReaderSearchText(port)));
                progress.setValue(static_cast<int>(place));
                QApplication::processEvents();
                return !progress.wasCanceled();
            });
        progress_ = nullptr;
        progress.close();
        if (r.cancelled)
            return;
        std::pair<std::int32_t, std::int32_t> chosen{-1, -1};
        if (r.choose) {
            QStringList items;
            for (const auto& [p, s] : r.found)
                items << QString::fromStdString(ReaderPortText(p)) + ", " + QString::number(s);
            bool ok = false;
            const QString item = QInputDialog::getItem(
                this, "Поиск",
                "Найдено несколько устройств.\r\nВыберите нужное Вам устройство \r\nи нажмите кнопку \"Установить\"",
                items, 0, false, &ok);
            if (ok)
                chosen = r.found[static_cast<std::size_t>(items.indexOf(item))];
        } else if (r.error) {
            core::ShowError(r.message, "Поиск");
        } else {
            chosen = r.found[0];
            core::ShowInfo(r.message, "Поиск");
        }
        if (chosen.first >= 0) {
            port_->setValue(chosen.first + 1);
            const int i = speed_->findData(chosen.second);
            if (i >= 0)
                speed_->setCurrentIndex(i);
        }
    });
    connect(ok_, &QPushButton::clicked, this, [this] {
        Take();
        std::string out;
        const std::string refusal = config_.Store(out);
        if (!refusal.empty()) {
            core::ShowError(refusal, "Ошибка");
            return;
        }
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TMifareReaderConfigForm::Take()
{
    config_.kind = kind_->currentIndex();
    config_.com = port_->value();
    config_.baud = speed_->currentData().toInt();
    config_.freeText = freeText_->text().toStdString();
    for (std::size_t i = 0; i < flags_.size(); ++i)
        config_.options.flags[i] = flags_[i]->isChecked();
    if (wct_)
        config_.options.cardWaitSeconds = wct_->value();
}

bool EditReaderParams(std::string& params, bool withTerminalOptions, QWidget* parent)
{
    TMifareReaderConfig config;
    config.Load(params, withTerminalOptions);
    TMifareReaderConfigForm form(config, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    return config.Store(params).empty();
}

void RegisterNrTermSetupDialog()
{
    terminals::SetNrTermSetupDialog([](std::int32_t, const std::string&, std::string& params) {
        return EditReaderParams(params, true, QApplication::activeWindow());
    });
}

}  // namespace configurator
