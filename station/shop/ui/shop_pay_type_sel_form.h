// The shop chooser "Выбор типа оплаты" (TShopPayTypeSelForm): a keyboard
// list over a payment type list the sale window prepares. Enter and a
// double click accept, Escape cancels, the arrows move round the list, a
// digit 1 to 9 takes its line. Made for each use and freed after it.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;

namespace station::ui {

// The chooser's client size: as high as its items plus 4; as wide as the
// larger of its own client width and the widest item, plus 10.
QSize ShopPayTypeClientSize(int clientWidth, int widestItem, int itemHeight, int count);

class TShopPayTypeSelForm : public QDialog {
    Q_OBJECT
public:
    TShopPayTypeSelForm(const QString& caption, const std::vector<std::string>& lines, int preselect,
                        QWidget* parent = nullptr);
    QListWidget* PaymentTypes() const { return list_; }
    int Chosen() const { return chosen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AcceptRow(int row);
    QListWidget* list_;
    int chosen_ = -1;
};

// Runs the chooser for SelectShopPaymentType: the chosen line, -1 for a
// cancel.
int RunShopPayTypeSel(const std::string& caption, const std::vector<std::string>& lines, int preselect,
                      QWidget* parent);

}  // namespace station::ui
