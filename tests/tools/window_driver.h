// The window commands of velmo-script: they start the application with its
// real main window on the (virtual) display and drive it as a user would,
// through the window procedures that the user's keys, clicks and menu
// choices reach.
#pragma once
#include <string>

// UTF-8 of a wide text.
std::string WideToUtf8(const wchar_t* text);

// Handles every message until none arrives for a short while.
void PumpUntilIdle();

// Whether the command is one of: window, keys, menu, menuitem, click,
// screenshot, pixel, close.
bool IsWindowCommand(const std::wstring& command);
// Runs one; lines it prints are appended to `output`. False, with `error`,
// for a bad command.
bool RunWindowCommand(const std::wstring& command, const std::wstring& rest, std::string& output,
                      std::string& error);
// Ends every script command while the window is open, as a command of the
// main window ends: menus brought up to date, the view refreshed, messages
// handled until the queue is idle.
void AfterScriptCommand();
// Closes a window still open at the end of a script as the system would
// (no prompt, no settings written) and forgets the window class.
void EndWindowSession();
