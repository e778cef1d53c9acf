// The reporter's four settings are read once per process, on the first
// report (ui_msg.h): the tests that change them have them read again.
#pragma once

// Has the next report read the settings again, from their defaults.
void uimsg_forget_settings();
