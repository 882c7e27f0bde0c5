// Start-up: the floor every workbook stands on and the one place where the
// hooks of the program are installed; the entry point with its message loop,
// the single-instance hand-over to a running copy, the window class and the
// main window.
#pragma once
#include <cstdint>
#include <windows.h>

struct App;

// Sets up the error state, the private heap and the pools, empties the undo
// history and installs every hook of the program; idempotent. The entry
// point, the tests and the script harness call it first.
void InitializeProgram();

inline constexpr wchar_t kMainWindowClass[] = L"Velmo Application";
inline constexpr wchar_t kMainWindowTitle[] = L"Velmo";
// The client size of the main window when it first opens.
constexpr int32_t kMainWindowClientWidth = 480;
constexpr int32_t kMainWindowClientHeight = 640;
// A quoted command line is unquoted only when shorter than this.
constexpr int32_t kQuotedCommandLineLimit = 300;

// A command line that begins with a double quote and has fewer than 300
// characters loses that quote and a double quote at its end; it is copied
// into `buffer` (kQuotedCommandLineLimit characters) and the buffer is
// returned. Any other command line is returned unchanged.
const wchar_t* StripCommandLineQuotes(const wchar_t* commandLine, wchar_t* buffer);

// Returns 1 when this process goes on to run: no other copy runs, the class
// is registered and the main window made. When another copy runs, it is
// brought to the front and handed the command line (when there is one) as a
// path to open, and 0 is returned.
int32_t InitInstance(App& app, HINSTANCE instance, HINSTANCE previous, const wchar_t* commandLine, int show);
// The class "Velmo Application"; 0 when it cannot be registered.
ATOM RegisterMainWindowClass(App& app, HINSTANCE instance);
// Replaces the workbook by an empty one of three sheets and makes the main
// window "Velmo" (its creation reads the settings and makes the menu bar).
// 0 when the window cannot be made.
int32_t CreateMainWindow(App& app, HINSTANCE instance, int show);
// Dispatches messages until WM_QUIT (or a failing GetMessageW); returns the
// quit code.
int RunMessageLoop();
// The whole program: start-up, the document named on the command line, the
// message loop.
int VelmoMain(HINSTANCE instance, HINSTANCE previous, const wchar_t* commandLine, int show);
