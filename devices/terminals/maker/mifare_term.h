// The maker's card terminal over the Mifare card interface, and the
// operator's access card: client cards can only be read and written once
// an access card is registered with the interface (it then holds the
// security codes). The access card is registered at start-up ("urs"), at
// shift opening ("uro") or on demand before the first card operation;
// "wct" is how many seconds the terminal waits for it (15 by default).
#pragma once

#include "devices/terminals/maker/nr_term.h"

namespace terminals {

class TCustomMifareTerm : public TNrTerm {
public:
    using TNrTerm::TNrTerm;

    void ApplyParams() override;
    bool SupportsOperation(TTermOperation op) const override;

    void EnsureOperatorAccessCard();
    // True when the interface already held the client card key.
    bool RegisterAccessCardInteractive();
    void RegisterOperatorAccessCard();

    bool RegisterOnOpen = false;
    bool RegisterOnStart = false;
    std::int32_t WaitCardTimeoutMs = 15000;

protected:
    void BeforeRequest() override;
    void DoStart() override;
    void DoOpenShift() override;

private:
    bool WaitCard(const std::string& prompt, bool presented, std::int32_t timeoutMs);
};

class TMifareTerm : public TCustomMifareTerm {
public:
    using TCustomMifareTerm::TCustomMifareTerm;

protected:
    std::unique_ptr<TNrCardInterface> CreateCardInterface() override;
};

}  // namespace terminals
