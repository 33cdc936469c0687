// The station page's rules: the program option tree over Flags..Flags8,
// the office link ports of afsports.ini, the cash income categories and
// the receipt advertising text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/runtime/program_options.h"

namespace configurator {

// ---- option tree ----

struct TOptionNode {
    int Descr = -1;      // index in the option descriptions
    int Parent = -1;     // node index; -1 for a heading
    bool Heading = false;
    bool Checked = false;
    std::string Caption;  // without the nesting blanks
    std::string Hint;
    std::uint32_t Id = 0;
};

inline constexpr std::uint32_t kPostpayTimeWindowOpt = 0x20080000;

class TOptionsTree {
public:
    // BuildOptionsTree from the chunks.
    void Build(const core::TProgOptChunks& chunks);
    // optTreeClick: toggles an option node; in view-only mode fails with
    // "Изменять флаги нельзя." (the silent abort after the message).
    void Toggle(int node, bool viewOnly);
    // StoreOptionsTree: every option node's state into the chunks, then the
    // postpay window from its own box.
    void Store(core::TProgOptChunks& chunks, bool postpayWindow) const;
    // The search: the next node after the last found whose caption holds
    // the text (any case), wrapping once; -1 when none.
    int Search(const std::string& text);
    // The captions from the heading down, joined by "/", in double quotes.
    std::string NodePath(int node) const;

    const std::vector<TOptionNode>& Nodes() const { return nodes_; }
    // Every node of the option id takes the state (the touch-screen window
    // sets the main workstation's touch option so); the first node's state.
    void SetOption(std::uint32_t id, bool checked);
    bool Option(std::uint32_t id) const;

private:
    std::vector<TOptionNode> nodes_;
    std::string lastSearch_;
    int lastFound_ = -1;
};

// The chunk fields Flags, Flags2 .. Flags8 of a row: the new values where
// they differ; false when nothing changed.
bool OptionFieldsToWrite(const core::TProgOptChunks& stored, const core::TProgOptChunks& current,
                         std::vector<std::pair<std::string, std::int32_t>>& changes);

// ---- office link ports (afsports.ini) ----

inline constexpr std::int32_t kDefaultOfficeLinkPort = 4321;
inline constexpr std::int32_t kDefaultOfficeServerLinkPort = 4322;
inline constexpr const char* kPortsFileName = "afsports.ini";
inline constexpr const char* kPortRangeText = "Номер порта должен быть целым числом от 1001 до 65535";

// The port file's lines, kept as they are except the two keys this page
// owns. The file is small and comes from outside the program: lines of
// any shape are kept, and a value is taken only when it is a whole number.
class TOfficePortsFile {
public:
    void Parse(std::string_view bytes);
    std::string Text() const;
    // The value of a key (case-insensitive); false when absent.
    bool Value(std::string_view key, std::string& value) const;
    void Set(std::string_view key, std::string_view value);
    void Remove(std::string_view key);
    bool Empty() const { return lines_.empty(); }

private:
    std::vector<std::string> lines_;
};

struct TOfficePorts {
    std::int32_t incoming = kDefaultOfficeLinkPort;
    std::int32_t outgoing = kDefaultOfficeServerLinkPort;
};

// Load: each key's value, or the default when missing or not a number; a
// number outside 1001..65535 adds a message and takes the default.
TOfficePorts LoadOfficePorts(const TOfficePortsFile& file, std::vector<std::string>& messages);
// An edit's text as a port: empty is the default; else a whole number
// 1001..65535, or false.
bool ParsePortEdit(std::string_view text, std::int32_t defaultPort, std::int32_t& port);
// Save: a port at its default removes its key, any other is written.
void StoreOfficePorts(TOfficePortsFile& file, const TOfficePorts& ports);
// The file beside the program: read, changed and written (deleted when no
// line remains).
TOfficePorts ReadOfficePortsFile(const std::string& path, std::vector<std::string>& messages);
void WriteOfficePortsFile(const std::string& path, const TOfficePorts& ports);

// ---- cash income categories and the advertising text ----

// The names of "cashincom" in order joined by ";".
std::string LoadCashCategories();
// Saves the edit's text into "cashincom" (see the .cpp).
void SaveCashCategories(const std::string& text);

// The advertising text cut into its five fields (first 1000 characters).
std::vector<std::string> SplitAdvertisingText(const std::string& text);
// The memo's text from the station row: the five fields joined, lines
// broken by "\n" as the memo shows them.
std::string LoadAdvertisingText();
// The memo's text into the five fields of the station row (lines joined by
// CR LF as the receipt prints them). Nothing in view-only mode.
void StoreAdvertisingText(const std::string& memoText);

// ---- the station configuration's fields on the first two sheets ----

// An edit of one field of the station configuration row, under its label.
struct TStationFieldEdit {
    const char* Label;
    const char* Field;
};
// "Параметры": the edits, in the order shown.
const std::vector<TStationFieldEdit>& StationParamEdits();
// "Идентификация": the organisation, the station and the office link
// (the two port edits are not fields and come after them).
const std::vector<TStationFieldEdit>& IdentificationEdits();

// A list whose choices store a value into a field; a list without values
// of its own stores the position of the choice (0 for the first).
struct TStationChoice {
    std::string Text;
    std::int32_t Value = 0;
};
struct TStationFieldList {
    const char* Label;
    const char* Field;
    std::vector<TStationChoice> Choices;
};
// "Чек возврата:", "Тип чека возврата:" and "Чек на мерник:".
const std::vector<TStationFieldList>& StationParamLists();
// The dose rounding kinds of DozeRoundType in the order shown (0, 1, 3, 2).
const std::vector<TStationChoice>& DozeRoundChoices();
// The same kinds as the rounding of a begun litre (DozeRoundTypeByLitrCalc),
// in the same order.
const std::vector<TStationChoice>& DozeRoundByLitreChoices();
// "Тип оплаты для округления безналичного отпуска": cash (0), every
// coupon of the station database by its code, then account 0
// (0x20000000).
std::vector<TStationChoice> RoundingPaymentTypes();
// The check boxes of the row: "True"/"False" fields.
const std::vector<TStationFieldEdit>& StationParamChecks();
// The lottery ticket sum and the card credit receipt's section and VAT.
inline constexpr TStationFieldEdit kLotteryTicketSum{"Начальная сумма выдачи билета:", "LotteryTicketSum"};
inline constexpr TStationFieldEdit kCreditEcrSection{"Секция:", "DefaultCreditEcrSection"};
inline constexpr TStationFieldEdit kCardCreditVat{"НДС:", "CardCreditVAT"};
// The postpay hours ("с" / "по") while "Разрешить заказ с ТРК" is ticked.
inline constexpr TStationFieldEdit kPostpayStart{"с", "PostpayStartTime"};
inline constexpr TStationFieldEdit kPostpayEnd{"по", "PostpayEndTime"};

// ---- inventory password ----

enum class TInvPassResult { Cancelled, Removed, KeptEmpty, NotConfirmed, Set };
inline constexpr const char* kInvPassCaption = "Пароль на инвентаризацию";
// btnChangeInvPassClick: the password of the operator's inventory into
// afscfg.InvPwHash (an empty one, once confirmed, removes it). A password
// that is not confirmed leaves the stored hash as it was.
TInvPassResult ChangeInventoryPassword();

}  // namespace configurator
