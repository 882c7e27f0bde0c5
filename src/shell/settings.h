// The user's settings in the registry, under the key of g_taskStoreLocation
// (HKEY_CURRENT_USER "Software\Korvana\Velmo", beside the global tasks):
//
//   "FmlBar", "MoveEnter", "DFSZoom", "FSZoom", "AutoSave", "AutoSaveMin"
//                        REG_DWORD
//   "DocDir"             REG_SZ, written only
//   "RecFile1".."RecFile4"  REG_SZ, at most 260 characters with the end
//   "CLst"               REG_SZ, the joined custom lists, at most 3000
//                        characters with the end
//   "UsedFn"             REG_BINARY, ten int32 function indexes
//
// They are read once when the main window is created and written by File >
// Close and whenever the recent files change.
#pragma once

struct App;

// The defaults the App object starts with (the custom lists are left alone).
void SetDefaultSettings(App& app);
// Reads every value into its field. The registry is outside input: a value
// of the wrong type or size, a string without its end, a number outside its
// range or a function index that is not a worksheet function leaves the
// field as it is (its default at start-up). Nothing is read when the key
// cannot be opened.
void LoadSettings(App& app);
// Writes every value, creating the key when it does not exist; nothing when
// it can be neither opened nor created.
void SaveSettings(App& app);
