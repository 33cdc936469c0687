// placeholder replaced below
#include "platform/abi/card_terminal_abi.h"
