// The one instance of the local ANSI interpreter's state.
#include "doorkit/ansistate.h"

AnsiInterpreter gAnsi;
