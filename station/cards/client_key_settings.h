// The workstation's client keys from the installation's settings
// (core/office/key_settings.h): the key pair of cbi.dat and the account
// cards' PIN multiplier. Called once at the workstation's start, before
// cbi.dat is read or a PIN is shown or checked.
#pragma once

namespace station {

void ApplyClientKeySettings();

}  // namespace station
