#pragma once
// The parameter records as a whole, for the main window's initialisation.

struct TerminalParams;

// Clears the terminal's RunParams and NetParams and the AlarmTable to zero, then sets the alarm
// defaults.
void ResetDeviceParams(TerminalParams& terminal);
