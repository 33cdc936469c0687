// "Информация о карте в терминале" / "Информация о терминале": the text a
// card terminal reports, plain or in the card information markup, and the
// request for the same information as receipt lines. The markup is parsed
// by station/cards (card_info_markup.h); this window inserts the runs into
// its rich-text box and shows a markup error once.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "station/cards/card_info_markup.h"
#include "station/cards/card_reader_wrapper.h"

class QLabel;
class QPushButton;
class QStatusBar;
class QTextEdit;

namespace station {
class TCardReaderManager;
class TCardOperation;
struct TTranResult;
}

namespace station::ui {

// Inserts the runs at the end of the box (its default font for what they
// leave unset) and applies the body colours; returns the markup error ("").
std::string RenderMarkupInto(QTextEdit& box, const std::string& markup);

// What the window needs around it.
struct TCardInfoHooks {
    // Card information as receipt lines (kind 38) can be asked of the terminal.
    std::function<bool(std::int32_t termId)> canPrint;
    // Queues the request; the transaction id.
    std::function<std::int32_t(std::int32_t termId, terminals::TOpData& op)> queueCheckLines;
    // Prints the lines: on the card-operations terminal as "Информация по
    // карте", else as the register's non-fiscal document.
    std::function<void(const std::string& title, const std::vector<std::string>& lines)> print;
    bool cardTerminalAppMode = false;
    // The card-operations terminal's menu comes back when the window closes.
    std::function<void()> closed;
    std::function<void(const std::string& text)> showError;
};

class TCardInfoForm : public QDialog {
    Q_OBJECT
public:
    TCardInfoForm(bool withCard, std::int32_t termId, const std::string& termName, TCardInfoHooks hooks,
                  QWidget* parent = nullptr);
    void RenderMarkup(const std::string& text);
    void SetPlainText(const std::string& text);
    void HandleCheckLinesResult(const TCardTranResultEvent& e);
    // The same with the lines the operation of the request brought.
    void HandleCheckLinesResult(const TCardTranResultEvent& e, const std::string& checkLines);
    void RequestPrint();

    QTextEdit* Box() const { return richEdit_; }
    QPushButton* PrintButton() const { return btnPrint_; }
    QString StatusText() const;
    std::int32_t Tag() const { return tag_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::int32_t termId_;
    bool withCard_;
    TCardInfoHooks hooks_;
    QTextEdit* richEdit_;
    QPushButton* okBtn_;
    QPushButton* btnPrint_;
    QLabel* lbInfoCaption_;
    QLabel* userTermName_;
    QStatusBar* status_;
    terminals::TOpData op_;
    std::int32_t tag_ = -1;
};

// Opens the window without waiting.
TCardInfoForm* ShowCardInfo(bool withCard, std::int32_t termId, const std::string& termName, bool markup,
                            const std::string& text, TCardInfoHooks hooks, QWidget* parent = nullptr);

// The data module's calls when a card information transaction of a
// terminal succeeds: about a card, and about the terminal itself.
TCardInfoForm* ShowCardInfoFromTerminal(std::int32_t termId, const std::string& termName,
                                        const terminals::TFormattedInfo& info, TCardInfoHooks hooks);
TCardInfoForm* ShowCardInfoFromTerminalNoCard(std::int32_t termId, const std::string& termName,
                                              const terminals::TFormattedInfo& info, TCardInfoHooks hooks);
// A card transaction's end goes to the open window whose tag holds its id;
// false when none does.
bool RouteCheckLinesResult(const TCardTranResultEvent& e);
bool RouteCheckLinesResult(const TCardTranResultEvent& e, const std::string& checkLines);
// The result event of an operation's transaction, as the worker sends it.
TCardTranResultEvent CardResultEvent(const TCardOperation& op, const TTranResult& r);
// The same for an operation's result as the card manager gives it, with the
// operation's own check lines.
bool RouteCheckLinesResult(const TCardOperation& op, const TTranResult& r);

}  // namespace station::ui
