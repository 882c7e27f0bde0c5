/*
 * Finds and replaces cell text on the active sheet and goes to a typed reference. Searching and
 * replacing share g_searchOptions, whose range must be set first, as SetSearchRangeFromSelection
 * does. SearchNext looks onward from the active cell, goes round the range once and makes a hit
 * the active cell. RunReplace builds on this: it repeats SearchNext, and ReplaceInActiveCell
 * changes the text where the search stopped. GoToReference uses none of the search options.
 */
#include "commands/search.h"

#include <cwchar>
#include <cwctype>

#include "actions/commands.h"
#include "commands/view_commands.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/external_books.h"
#include "model/number_format.h"
#include "model/range_iterator.h"
#include "model/sheet.h"
#include "model/text_util.h"
#include "model/workbook.h"
#include "shell/app.h"

SearchOptions g_searchOptions;

namespace {

// The longest text a replacement may produce, plus its terminator.
constexpr int32_t kCellTextCapacity = kReplaceTextLimit + 1;
constexpr int32_t kDisplayWidth = 1000;

Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

void Upcase(wchar_t* text) {
    for (; *text; ++text) *text = static_cast<wchar_t>(std::towupper(*text));
}

// Copies at most capacity - 1 characters, always terminated.
void CopyText(wchar_t* out, const wchar_t* text, int32_t capacity) {
    int32_t i = 0;
    for (; text[i] && i < capacity - 1; ++i) out[i] = text[i];
    out[i] = L'\0';
}

// A cell's place in the search order, so that later cells give larger keys.
int64_t OrderKey(int32_t column, int32_t row, bool byColumns) {
    // By rows, column 3 of row 2 gives 2 * 256 + 3 = 515 and column 0 of row 3 gives 768. The
    // order holds only while columns stay below 256 and rows below 65536, or the parts would
    // overlap.
    return byColumns ? (static_cast<int64_t>(column) << 16) | row : (static_cast<int64_t>(row) << 8) | column;
}

// The text the search looks at: the display text of the value (a formula's
// result) in the cell's number format, or the cell's source text.
void SearchTextOf(const Sheet& sheet, int32_t column, int32_t row, const Cell& cell, bool lookInValues,
                  wchar_t* out) {
    out[0] = L'\0';
    if (!lookInValues) {
        CellValue::ToText(cell.value, out, kCellTextCapacity);
        return;
    }
    CellValue value;
    int16_t format = -1;
    sheet.GetValueAndFormat(column, row, value, format);
    const NumberFormat* numberFormat = nullptr;
    if (g_workbook) {
        // A cell without a format of its own, reported as negative, uses entry 0. An index past
        // the table leaves numberFormat null.
        const int32_t xf = format < 0 ? 0 : format;
        if (xf < g_workbook->xfs.GetSize())
            numberFormat = GetNumberFormat(g_workbook->numberFormats, g_workbook->xfs[xf].numberFormat);
    }
    CellValue::FormatForDisplay(value, numberFormat, kDisplayWidth, out, kCellTextCapacity, nullptr);
}

// The pattern must come in upper case when case is ignored, as SearchNext prepares it. The text
// may be changed in place, so callers pass a scratch copy. Wildcards are tested first; there the
// pattern itself decides whether the entire cell must match.
bool Matches(const wchar_t* pattern, wchar_t* text, bool wildcards) {
    const SearchOptions& o = g_searchOptions;
    if (wildcards) return o.caseSensitive ? MatchWildcard(pattern, text) : MatchWildcardNoCase(pattern, text);
    if (o.entireCells) return (o.caseSensitive ? std::wcscmp(text, pattern) : _wcsicmp(text, pattern)) == 0;
    if (!o.caseSensitive) Upcase(text);
    return std::wcsstr(text, pattern) != nullptr;
}

}  // namespace

// A single selected cell means the whole sheet; a larger selection limits the search to itself.
void SetSearchRangeFromSelection() {
    Sheet* sheet = ActiveSheet();
    if (sheet && sheet->selection.range.IsMultiCell())
        g_searchOptions.range = sheet->selection.range;
    else
        g_searchOptions.range = CellRange{0, 0, static_cast<uint16_t>(kLastRow), static_cast<int16_t>(kLastColumn)};
}

// Returns 1 with the hit as active cell, or 0. With first set, the active cell itself is looked at
// too; otherwise the search begins just after it, so that repeated calls move on.
int32_t SearchNext(bool first, bool wildcards, bool quiet) {
    Sheet* sheet = ActiveSheet();
    const SearchOptions& o = g_searchOptions;
    if (sheet && o.findText[0]) {
        // "*" + text + "*" fits: the find text has at most 199 characters.
        wchar_t pattern[kSearchTextCapacity + 2];
        // A wildcard pattern has to cover the entire text, so "ab" becomes "*ab*" to be found
        // anywhere in a cell. With entireCells it stays "ab".
        const bool around = wildcards && !o.entireCells;
        std::swprintf(pattern, kSearchTextCapacity + 2, around ? L"*%ls*" : L"%ls", o.findText);
        if (!o.caseSensitive) Upcase(pattern);

        const bool byColumns = o.byColumns != 0;
        const int32_t activeColumn = sheet->selection.activeColumn;
        const int32_t activeRow = sheet->selection.activeRow;
        const int64_t activeKey = OrderKey(activeColumn, activeRow, byColumns);
        RangeIterator cells;
        cells.Start(sheet, o.range, byColumns);
        if (first && sheet->HasValue(activeColumn, activeRow))
            cells.StartAt(activeColumn, activeRow);
        else if (byColumns)
            cells.StartAt(activeColumn, activeRow + 1);
        else
            cells.StartAt(activeColumn + 1, activeRow);

        static wchar_t text[kCellTextCapacity];
        bool wrapped = false;
        Cell cell;
        for (;;) {
            if (!cells.NextCell(cell)) {
                // The range is restarted once. A second end without a hit stops the loop, also for
                // a range with no cells.
                if (wrapped) break;
                wrapped = true;
                cells.Start(sheet, o.range, byColumns);
                continue;
            }
            const int32_t column = cells.column, row = cells.rowIndex;
            // Back at the active cell: the whole range has been looked at.
            if (wrapped && OrderKey(column, row, byColumns) >= activeKey) break;
            SearchTextOf(*sheet, column, row, cell, o.lookInValues != 0, text);
            if (Matches(pattern, text, wildcards)) {
                g_app.MoveActiveCell(column, row, kExtendNone, true);
                return 1;
            }
        }
    }
    // A quiet search still reports when its first call finds nothing; later calls then end
    // silently.
    if (!quiet || first) SetError(kErrNoMatchingData);
    return 0;
}

// Replaces length characters at index: "abcd" with index 1, length 2 and "xyz" becomes "axyzd".
// The buffer must hold kReplaceTextLimit characters and the terminator. A range outside the text
// or a result over the limit returns 0 with the text unchanged.
int32_t ReplaceInText(wchar_t* text, const wchar_t* replacement, int32_t index, int32_t length) {
    const int32_t textLength = static_cast<int32_t>(std::wcslen(text));
    const int32_t replacementLength = static_cast<int32_t>(std::wcslen(replacement));
    if (index < 0 || length < 0 || index + length > textLength) return 0;
    if (replacementLength + textLength - length > kReplaceTextLimit) return 0;
    // The tail moves first, before the replacement can overwrite it, and source and target may
    // overlap. The + 1 takes the terminator along.
    std::wmemmove(text + index + replacementLength, text + index + length,
                  static_cast<size_t>(textLength - index - length + 1));
    std::wmemcpy(text + index, replacement, static_cast<size_t>(replacementLength));
    return 1;
}

int32_t ReplaceInActiveCell(App& app) {
    Sheet* sheet = ActiveSheet();
    const SearchOptions& o = g_searchOptions;
    if (!sheet) return 1;
    if (o.entireCells) return app.EnterTextInActiveCell(o.replaceText);

    int32_t column, row;
    GetEntryCell(*sheet, column, row);
    Cell cell;
    sheet->GetCell(column, row, cell);
    // The search runs on copy, in upper case when case is ignored, while text keeps the user's
    // spelling. Each replacement is made in both, so an index found in one is right for the other.
    static wchar_t text[kCellTextCapacity];
    static wchar_t copy[kCellTextCapacity];
    CellValue::ToEditText(cell.value, text, kCellTextCapacity);
    CopyText(copy, text, kCellTextCapacity);
    wchar_t pattern[kSearchTextCapacity];
    wchar_t replacement[kSearchTextCapacity];
    CopyText(pattern, o.findText, kSearchTextCapacity);
    CopyText(replacement, o.replaceText, kSearchTextCapacity);
    if (!o.caseSensitive) {
        Upcase(copy);
        Upcase(pattern);
        Upcase(replacement);
    }
    const int32_t length = static_cast<int32_t>(std::wcslen(pattern));
    const int32_t replacementLength = static_cast<int32_t>(std::wcslen(replacement));
    const wchar_t* found = length > 0 ? std::wcsstr(copy, pattern) : nullptr;
    // The hit may have been in the displayed value and not in the text to edit. That is no
    // failure: 1 lets RunReplace go on to the next cell.
    if (!found) return 1;
    while (found) {
        const int32_t index = static_cast<int32_t>(found - copy);
        // When the text would grow too long the loop stops, and the replacements made so far are
        // still entered.
        if (!ReplaceInText(text, o.replaceText, index, length)) break;
        ReplaceInText(copy, replacement, index, length);
        if (o.replaceMode != kReplaceAll) break;
        // Go on after the replacement, so that it is never searched again.
        found = std::wcsstr(copy + index + replacementLength, pattern);
    }
    return app.EnterTextInActiveCell(text);
}

// The ask function returns a replace mode, or a negative number to stop; without one, only
// kReplaceAll gets past the first hit.
void RunReplace(App& app, int32_t (*ask)(App& app)) {
    SearchOptions& o = g_searchOptions;
    HCURSOR previous = nullptr;
    bool waiting = false;
    auto wait = [&] {
        // Runs once only, or previous would be overwritten with the wait cursor and never
        // restored.
        if (waiting) return;
        previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        waiting = true;
    };
    if (o.replaceMode == kReplaceAll) wait();

    const bool byColumns = o.byColumns != 0;
    bool first = true, wrapped = false;
    int64_t startKey = 0, lastKey = 0;
    // The find text is taken literally here, without wildcards.
    while (SearchNext(first, false, true)) {
        Sheet* sheet = ActiveSheet();
        if (!sheet) break;
        const int64_t key = OrderKey(sheet->selection.activeColumn, sheet->selection.activeRow, byColumns);
        if (first) {
            startKey = key;
        } else {
            // One pass: once the search has gone round the range's end, a hit
            // at or after the first one ends it, whether or not the cells met
            // before still match.
            if (key <= lastKey) wrapped = true;
            // Hits with keys 515 and 768 and then 515 again: 515 <= 768 sets wrapped, and 515 >=
            // 515 ends the pass.
            if (wrapped && key >= startKey) break;
        }
        lastKey = key;
        first = false;
        if (o.replaceMode != kReplaceAll) {
            const int32_t chosen = ask ? ask(app) : -1;
            if (chosen < 0) break;
            // The answer is kept in the shared options, so after kReplaceAll the remaining hits
            // are not asked about.
            o.replaceMode = chosen;
            if (chosen == kReplaceAll) wait();
        }
        if (o.replaceMode != kReplaceFindNext && !ReplaceInActiveCell(app)) break;
    }
    if (waiting) SetCursor(previous);
}

bool GoToReference(App& app, const wchar_t* text) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    const CellPosition origin{sheet->selection.activeRow, sheet->selection.activeColumn,
                              static_cast<uint16_t>(sheet->index)};
    SheetRef ref{};
    // Reading the text as a formula links every book it names; Go to never
    // goes there, so such links are dropped again.
    ExternalBookList& books = g_workbook->externalBooks;
    // Entries from this count on were added by the parsing below; they are deleted first and then
    // cut off the list, while older links stay.
    const int32_t linkedBefore = books.GetSize();
    bool ok = text && text[0] && ParseReferenceText(text, ref, &origin) && ref.book == 0;
    for (int32_t i = books.GetSize() - 1; i >= linkedBefore; --i) delete books[i];
    if (books.GetSize() > linkedBefore) books.SetSize(linkedBefore);
    if (ok && ref.NamesSheet() && ref.firstSheet >= g_workbook->sheets.GetSize()) ok = false;
    if (!ok) {
        // The one message of a text that names no range here.
        if (!OutOfMemoryPending()) ClearError();
        SetError(kErrUnexpectedToken);
        return false;
    }
    // A reference that names no sheet stays on the active one.
    if (ref.NamesSheet() && ref.firstSheet != sheet->index) app.ActivateSheet(ref.firstSheet);
    SelectRange(app, ref.range);
    return true;
}
