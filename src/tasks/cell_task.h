// Cell tasks: a task written into the text of one cell, after the text it
// shows and an optional icon number ("text#Icon:5#Task:source").
#pragma once
#include <cstdint>

// The icon of a cell-task text: the one character after the first "#Icon:"
// minus '0' (so icons above 9 read back as their first digit, and a text
// ending in "#Icon:" gives a negative number); 0 when there is no "#Icon:".
int32_t GetCellTaskIcon(const wchar_t* text);
