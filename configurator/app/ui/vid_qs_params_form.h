// TVidQsParamsForm ("Клиенты"): the clients for whom the main workstation
// asks no confirmation before a pump starts, as the vehicle identification
// settings keep them (a comma-separated list of client codes).
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class QTableWidget;

namespace configurator {

class TDM;

class TVidQsParamsForm : public QDialog {
    Q_OBJECT
public:
    explicit TVidQsParamsForm(TDM& dm, QWidget* parent = nullptr);

    // Raises the conversion error for an item that is no number.
    void LoadClients(const std::string& text);
    std::string ClientsText() const;
    void AddClient(std::int32_t code);
    void DeleteCurrent();
    // "Сохранить": refuses a list longer than the column can hold.
    bool Save();
    QTableWidget* Grid() const { return grid_; }

private:
    void SetRow(int row, std::int32_t code);

    TDM& dm_;
    QTableWidget* grid_;
};

// The main window's button: loads the list of the main workstation's
// device row, shows the form and stores the list on OK.
bool EditVidQsClients(TDM& dm, QWidget* parent);

}  // namespace configurator
