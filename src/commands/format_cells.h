// What the Format Cells dialog works on: the attributes the selection has
// in common, read from its format records, and the change that the edited
// attributes make, written back into a record and its masks. The dialog's
// windows are in format_cells_dialog.cpp; everything here is plain data.
#pragma once
#include <cstdint>

#include "model/format_records.h"

// Every attribute is -1 while it is mixed (not determined, not applied).
struct FormatCellsState {
    int32_t numberFormat = -1;  // number-format pool index
    int32_t horizontal = -1;    // 0 General, 1 Left, 2 Center, 3 Right, 4 Center Selection
    int32_t vertical = -1;      // 0 top, 1 centre, 2 bottom
    int32_t wrap = -1;
    int32_t merge = -1;
    wchar_t face[kFontFaceLength] = {};  // empty: not determined
    int32_t charset = 0;
    int32_t pitchAndFamily = 0;
    int32_t size = -1;        // whole points
    int32_t fontColour = -1;  // colour list index
    int32_t backColour = -1;  // colour list index of the pattern colour
    int32_t bold = -1;
    int32_t italic = -1;
    int32_t underline = -1;
    int32_t left = -1;
    int32_t right = -1;
    int32_t top = -1;
    int32_t bottom = -1;
    int32_t outline = -1;  // 1 while the Outline box is checked
    int32_t locked = -1;
    int32_t hidden = -1;

    // True when any attribute differs.
    bool Differs(const FormatCellsState& other) const;
    // The number format (0 when mixed) is a date-time format of the open
    // workbook.
    bool IsDateFormat() const;
};

// The records the state was read from: the active cell's format and font,
// and whether its colours were exactly black and white (so that choosing
// those again does not turn automatic colours into fixed ones).
struct FormatCellsSource {
    XfRecord xf;
    FontRecord font;
    bool fontColourWasBlack = false;
    bool backColourWasWhite = false;
};

// The colour lists: 16 items, list index <-> colour index.
constexpr int32_t kColourListCount = 16;
int32_t ColorFromListIndex(int32_t index);
// -1 for a colour that is in no list item.
int32_t ListIndexFromColor(int32_t colour);

// Fills the state from the common format of the selection (the masks clear
// where it differs).
void ReadFormatCellsState(const XfRecord& xf, const XfMask& xfMask, const FontRecord& font, const FontMask& fontMask,
                          FormatCellsState& state, FormatCellsSource& source);

// The change from `original` (as the dialog opened) to `edited`, on the
// active cell's records: only the attributes the user changed are set in the
// records and their masks, so every other attribute keeps each cell's own
// value; the Outline box applies while it is checked. `fontsChange` tells
// that a font attribute is among them. False when nothing is to be set.
bool BuildFormatCellsChange(const FormatCellsSource& source, const FormatCellsState& original,
                            const FormatCellsState& edited, XfRecord& xf, XfMask& xfMask, FontRecord& font,
                            FontMask& fontMask, bool& fontsChange);

// The Format page's Delete: removes a custom number format from the open
// workbook. The pool is renumbered, and the recorded commands name formats
// by their old numbers, so the undo history is emptied and the workbook
// marked modified; the opened state and its source follow the renumbering.
// False for a built-in or unknown format (nothing changes).
bool DeleteCustomNumberFormat(int32_t index, FormatCellsState& opened, FormatCellsSource& source);

// --- Date & Time Format ----------------------------------------------------------------

// Pictures of the date parts: 0 none, 1 "d", 2 "M", 3 "MMM", 4 "yy", 5 "yyyy".
constexpr int32_t kDatePictureCount = 6;
const wchar_t* DatePicture(int32_t index);

// A date pattern as three parts and the two one-character separators
// between them (0 where a pattern has none).
struct DateParts {
    int32_t parts[3] = {1, 3, 5};
    wchar_t separators[2] = {L'-', L'-'};
};
// Reads a date pattern: a leading character that is no picture letter is a
// separator before a missing first part; each part is the longest picture
// the pattern continues with ("yyyy", "yy", "MMM", "M", "d"); one character
// that is no picture letter after a part is the separator that follows.
DateParts ParseDatePattern(const wchar_t* pattern);
// False when two of the three parts begin with the same letter (two missing
// parts count as equal).
bool AreDatePartsValid(const DateParts& parts);
// picture 1 + separator 1 + picture 2 + separator 2 + picture 3, a separator
// 0 written as a blank; a separator after the last present part is left
// out. `out` holds at least 32 characters.
void BuildDatePattern(const DateParts& parts, wchar_t* out, int32_t capacity);
