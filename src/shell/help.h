// Help: the page "velmoHelp.htm" beside the program, shown in the browser
// that the ".html" file association names.
#pragma once
#include <cstdint>
#include <windows.h>

// Where the association is looked up: HKEY_CLASSES_ROOT, or a key that
// stands for it (tests point it at a scratch key of their own).
struct BrowserLookup {
    HKEY root;
    const wchar_t* path;  // null: the root itself
};
extern BrowserLookup g_browserLookup;

constexpr int32_t kBrowserCommandCapacity = 200;

// The browser's program from the ".html" association's open command: the
// text in the opening quotes of a quoted command, else the text up to and
// with ".exe" (arguments such as "%1" dropped). Empty when there is none.
void GetBrowserCommand(wchar_t* out, int32_t capacity);
// The command line that starts `program` with `argument` as its one
// argument: both quoted so that the started program reads them back
// unchanged, whatever blanks, quotes or backslashes they hold. False, with
// an empty text, when it does not fit `capacity` characters.
bool BuildCommandLine(const wchar_t* program, const wchar_t* argument, wchar_t* out, int32_t capacity);
// Starts the program with the argument; the handles are closed at once.
// False when it could not start.
bool StartProgramWithArgument(const wchar_t* program, const wchar_t* argument);
// Opens the help page in the browser; the topic and kind are ignored.
// Nothing happens, and nothing is reported, without a browser.
void ShowHelp(const wchar_t* topic, int32_t kind);
