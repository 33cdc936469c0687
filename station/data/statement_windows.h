// The two statement payment windows without their widgets: the selector
// "Ведомость" with organizations, their accounts and a number field, and
// the choice by client, organization by name, vehicle by plate and
// waybill, typed in three steps. The rows come from the statements of
// statement_selection.h; what the operator types only filters rows in
// memory and never reaches a statement.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "station/data/statement_selection.h"

namespace db {
class IDeskConnection;
}

namespace station {

struct TStatementClient {
    std::int32_t code = 0;
    std::string name;
    bool inStopList = false;
    bool notOurClient = false;
};

struct TStatementAccount {
    std::int32_t number = 0;
    std::int32_t client = 0;
    std::string name;  // the driver or holder
    std::string car;
    bool blocked = false;
};

// The questions the windows ask, scripted in tests.
class IStatementDialogs {
public:
    virtual ~IStatementDialogs() = default;
    virtual void Bell() {}
    virtual void Error(const std::string& text) {}
    // A Yes/No question (large = the large touch box); true for Yes.
    virtual bool Confirm(const std::string& text, const std::string& caption, bool large) { return false; }
    // "Введите номер путевого листа"; false when cancelled.
    virtual bool InputWaybill(std::string& waybill) { return false; }
};

// The selector "Ведомость": organizations (the station's own first), the
// accounts of the current one, and the number field that moves both.
class TListPaymentSelection {
public:
    TListPaymentSelection(const TStatementStep& step, const TStatementOptions& options, bool enterWaybill);
    // Reads the organizations (those of other trade objects than the
    // station's after its own) and their accounts.
    void Load(db::IDeskConnection& connection);
    void SetRows(std::vector<TStatementClient> clients, std::vector<TStatementAccount> accounts);

    std::string Caption() const { return step_.vehicle ? "Выбор автомобиля" : "Выбор водителя"; }
    const std::vector<TStatementClient>& Clients() const { return clients_; }
    // The accounts of the current organization.
    std::vector<TStatementAccount> Accounts() const;
    int CurrentClient() const { return client_; }
    int CurrentAccount() const { return account_; }
    void SetCurrentClient(int index);
    void SetCurrentAccount(int index);

    // The account preset on opening (the current payment's in the driver
    // step), or the driver's organization in the vehicle step; the number
    // field's text.
    std::string Preset(std::int32_t currentCode);
    // The number field changed: a number of a listed account moves the
    // cursors to it; anything else is ignored.
    void NumberTyped(const std::string& text);

    // OK: true when the window closes with the chosen account; the bell,
    // the errors and the questions go through the dialogs.
    bool Accept(const std::string& numberText, IStatementDialogs& dialogs);
    std::int32_t Chosen() const { return chosen_; }
    const std::string& Waybill() const { return waybill_; }

private:
    bool Locate(std::int32_t number);
    TStatementStep step_;
    TStatementOptions options_;
    bool enterWaybill_;
    std::vector<TStatementClient> clients_;
    std::vector<TStatementAccount> accounts_;
    int client_ = -1;
    int account_ = -1;
    std::int32_t chosen_ = -1;
    std::string waybill_;
};

// The choice by client and plate.
class TListByClientSelection {
public:
    enum class TResult { Stay, Ok, Cancel };

    TListByClientSelection(const TStatementStep& step, const TStatementOptions& options, bool enterWaybill);
    // "Отпуск <product>" or "Продажа товаров".
    static std::string Caption(std::int32_t productCode, const std::string& productName);
    // The organizations, and the accounts of one organization (read when
    // the vehicle step starts).
    void Load(db::IDeskConnection& connection);
    void SetRows(std::vector<TStatementClient> clients,
                 std::function<std::vector<TStatementAccount>(std::int32_t client)> accountsOf);

    int Step() const { return step_; }
    const std::string& OrgText() const { return org_; }
    const std::string& CarText() const { return car_; }
    const std::string& WaybillText() const { return waybill_; }
    // The rows the grid shows now: organizations in step 0, accounts after.
    std::vector<TStatementClient> VisibleClients() const;
    std::vector<TStatementAccount> VisibleAccounts() const;

    // One printable character (UTF-8) typed into the current step's panel.
    void Type(const std::string& ch, IStatementDialogs& dialogs);
    void Backspace();
    // Enter (and Tab in the first two steps).
    TResult Advance(IStatementDialogs& dialogs);
    TResult Escape();
    // A click on the organization or vehicle panel.
    void GoToStep(int step, IStatementDialogs& dialogs);

    std::int32_t ChosenClient() const { return clientCode_; }
    std::int32_t ChosenAccount() const { return account_; }

private:
    bool EnterVehicleStep(IStatementDialogs& dialogs);
    TStatementStep stepArgs_;
    TStatementOptions options_;
    bool enterWaybill_;
    std::function<std::vector<TStatementAccount>(std::int32_t client)> accountsOf_;
    std::vector<TStatementClient> clients_;
    std::vector<TStatementAccount> accounts_;
    int step_ = 0;
    std::string org_, car_, waybill_;
    std::int32_t clientCode_ = -1;
    std::int32_t account_ = -1;
};

// Starts with prefix, ignoring the case of Latin and Cyrillic letters.
bool StartsTextNoCase(const std::string& text, const std::string& prefix);

}  // namespace station
