#pragma once
// The parameter records as a whole, for the main window's initialisation.

// Clears RunParams, NetParams and AlarmTable to zero, then sets the alarm defaults.
void ResetDeviceParams();
