// The dictionary pages of the main window: personnel, coupons and
// payment-card coupons, client lists, providers with their trucks and
// drivers, the shop's catalogue and trade objects, card stop lists and
// bonus settings. The grids edit the data module's tables in place; their
// rows' rules are TDictionaryRules', the buttons' decisions
// configurator/app/dictionary_pages_logic.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/app/dictionary_pages_logic.h"
#include "configurator/app/ui/forecourt_pages.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace db {
class TDataSource;
}
namespace ui {
class TDBTreeView;
}

namespace configurator {

// A page over a main table with further grids under it.
class TDictionaryPage : public TTablePage {
    Q_OBJECT
public:
    TDictionaryPage(TDM& dm, const char* component, const std::vector<TGridColumn>& columns, QWidget* parent);
    // A grid over another table, with its title above it; nullptr when the
    // table is not open.
    TConfigGrid* AddGrid(const char* component, const char* name, const QString& title,
                         const std::vector<TGridColumn>& columns);
    // A title above the page's own grid, as AddGrid puts one above its.
    void SetGridTitle(const QString& title);
    // The page's grid of a component (the main one included).
    TConfigGrid* GridOf(const std::string& component) const;
    // Posts every table of the page that is in edit.
    void PostAll();
    QPushButton* Button(const char* name, const QString& caption, std::function<void()> click)
    {
        return AddButton(name, caption, std::move(click));
    }
    QWidget* Extra() const { return extra_; }
    // An edit of a station configuration field under the page's grids.
    TConfigFieldEdit* ConfigField(const char* field, const QString& label) { return AddConfigField(field, label); }

private:
    std::vector<TConfigGrid*> grids_;
    QWidget* extra_ = nullptr;
};

// "Перс&онал": the staff and the job titles, each on its sub-page.
class TPersonnelPage : public QWidget {
    Q_OBJECT
public:
    TPersonnelPage(TDM& dm, QWidget* parent);
    QTabWidget* Pages() const { return pages_; }
    TDictionaryPage* Operators() const { return operators_; }
    TDictionaryPage* JobTypes() const { return jobTypes_; }

private:
    QTabWidget* pages_;
    TDictionaryPage* operators_;
    TDictionaryPage* jobTypes_;
};

// "Та&лоны/Плат.карты": coupons, their series (shown while numbers are
// checked) and discounts.
class TCouponsPage : public TDictionaryPage {
    Q_OBJECT
public:
    TCouponsPage(TDM& dm, QWidget* parent);
    ~TCouponsPage() override;
    QCheckBox* CheckNumbers() const { return checkNumbers_; }
    QWidget* NumberingPane() const { return numbering_; }
    // The numbering pane's controls of the current coupon, by field name
    // ("ImManualInput", "NumberingBySeries", "DontSearchInGivenCoupons").
    QCheckBox* NumberingBox(const std::string& field) const;
    QLineEdit* InputMask() const { return inputMask_; }
    // "Рекламный текст" of the current coupon (AdvText, lines kept with CR
    // LF, at most kCouponAdvTextLength characters).
    QPlainTextEdit* AdvText() const { return advText_; }
    static constexpr int kCouponAdvTextLength = 250;
    // The box and the pane follow the current coupon.
    void CouponChanged();

private:
    QPlainTextEdit* advText_ = nullptr;
    QString advTextShown_;
    bool loadingAdvText_ = false;
    QCheckBox* checkNumbers_;
    QWidget* numbering_;
    std::vector<std::pair<std::string, QCheckBox*>> numberingBoxes_;
    QLineEdit* inputMask_ = nullptr;
    // The coupons' own scroll handler, given back when the page goes.
    std::function<void(db::TDataSet&)> previousScroll_;
};

// "&Ведомости": clients, their accounts and discounts, the client search,
// the account rest change and the accounts password reset.
class TListsPage : public TDictionaryPage {
    Q_OBJECT
public:
    TListsPage(TDM& dm, QWidget* parent);
    QLineEdit* SearchText() const { return searchText_; }
    QPushButton* FindButton() const { return find_; }
    QPushButton* RestButton() const { return rest_; }
    QPushButton* ResetPasswordButton() const { return resetPassword_; }
    // "Округление начатого литра:" of the station configuration.
    QComboBox* LitreRounding() const { return litreRounding_; }
    // The list shows the stored rounding (each time the page is shown).
    void LoadLitreRounding();
    TClientSearch& Search() { return search_; }
    void Left();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* searchText_;
    QPushButton* find_;
    QPushButton* rest_;
    QPushButton* resetPassword_;
    QComboBox* litreRounding_ = nullptr;
    TClientSearch search_;
};

// "&Магазин": the ware groups, units and wares, and the trade objects.
class TShopPage : public QWidget {
    Q_OBJECT
public:
    TShopPage(TDM& dm, QWidget* parent);
    ~TShopPage() override;
    QTabWidget* Pages() const { return pages_; }
    // The ware groups as a tree by their parents, beside the groups' grid
    // that edits their columns; a group dragged onto another becomes its
    // subgroup.
    ui::TDBTreeView* GroupTree() const { return groupTree_; }
    // The drop of the dragged group onto the target group (the tree's
    // drop comes here); true when the group was moved.
    bool DropGroup(std::int32_t code, std::int32_t target);
    TDictionaryPage* Catalogue() const { return catalogue_; }
    TDictionaryPage* TradeObjects() const { return tradeObjects_; }
    QPushButton* ChangeGroupButton() const { return changeGroup_; }
    // With an office ware list only hot keys and register sections stay
    // editable; nothing changes in view-only mode.
    void UpdateWareEditability();
    // The group chosen for the current ware (absent: the group selector).
    std::function<std::int32_t(std::int32_t current)> AskGroup;
    // The ware picked by "Поиск" (absent: the picker window).
    std::function<std::int32_t()> PickWare;
    std::function<std::int32_t()> PickedGroup;
    void ChangeWareGroup();
    void FindWare();

private:
    TDM& dm_;
    QTabWidget* pages_;
    TDictionaryPage* catalogue_;
    TDictionaryPage* tradeObjects_ = nullptr;
    QPushButton* changeGroup_ = nullptr;
    std::unique_ptr<db::TDataSource> groupSource_;
    ui::TDBTreeView* groupTree_ = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// "Бонусы": the general bonus settings and the seven bits of the bonus
// parameter word.
class TBonusPage : public QWidget {
    Q_OBJECT
public:
    TBonusPage(TDM& dm, QWidget* parent);
    void LoadBonusCheckBoxes();
    void SaveBonusCheckBoxes();
    QCheckBox* Box(int bit) const { return boxes_[static_cast<std::size_t>(bit)]; }
    // The general bonus settings of the station configuration row, loaded
    // and saved with the bits.
    QSpinBox* FullBonusSection() const { return fullBonusSection_; }
    QCheckBox* DisallowPartial() const { return disallowPartial_; }
    QCheckBox* AskPaidAmount() const { return askPaidAmount_; }

private:
    std::array<QCheckBox*, 7> boxes_{};
    QSpinBox* fullBonusSection_ = nullptr;
    QCheckBox* disallowPartial_ = nullptr;
    QCheckBox* askPaidAmount_ = nullptr;
};

}  // namespace configurator
