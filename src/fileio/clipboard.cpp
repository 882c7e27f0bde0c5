#include "fileio/clipboard.h"

#include <algorithm>
#include <cwchar>

#include "actions/cell_actions.h"
#include "actions/insert_delete.h"
#include "actions/undo_history.h"
#include "fileio/native_format.h"
#include "fileio/stream.h"
#include "formula/builtin_table.h"
#include "formula/bytecode_builder.h"
#include "formula/recalc_chain.h"
#include "model/cell_input.h"
#include "model/error_state.h"
#include "model/growable_array.h"
#include "model/range_iterator.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"

namespace {

// A pasted text field keeps at most this many characters.
constexpr int kPasteFieldCapacity = 1000;

UINT g_nativeFormat = 0;
HWND g_ownWindow = nullptr;

LRESULT CALLBACK OwnerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_RENDERFORMAT:
            if (g_workbook) g_workbook->RenderClipboardText(static_cast<uint32_t>(wParam), false);
            return 0;
        case WM_RENDERALLFORMATS:
            if (g_workbook) g_workbook->RenderClipboardText(CF_UNICODETEXT, true);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The protection test of a cut: a locked cell of a protected sheet.
bool RangeHasLockedCell(Sheet& sheet, const CellRange& range) {
    if (!sheet.isProtected) return false;
    if (sheet.IsCellLocked(range.firstCol, range.firstRow)) return true;
    RangeIterator cells;
    cells.Start(&sheet, range, false);
    Cell cell;
    while (cells.NextContentCell(cell))
        if (sheet.IsCellLocked(cells.column, cells.rowIndex)) return true;
    return false;
}

// The source of the pending copy, when it still stands in this workbook.
Sheet* CopySourceSheet(const Workbook& book) {
    if (book.copySheet < 0 || book.copySheet >= book.sheets.GetSize()) return nullptr;
    return book.sheets[book.copySheet];
}

// A CellRange from first and last columns and rows.
CellRange Block(int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow) {
    return CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstColumn),
                     static_cast<uint16_t>(lastRow), static_cast<int16_t>(lastColumn)};
}

// The size of a text paste: the widest line in fields, and the lines; a last
// line without any character does not count.
void MeasureText(const wchar_t* text, uint32_t length, int32_t& columns, int32_t& rows) {
    columns = 0;
    rows = 0;
    int32_t fields = 1;
    bool lineHasText = false;
    for (uint32_t i = 0; i <= length; ++i) {
        const wchar_t c = i < length ? text[i] : L'\0';
        if (c == L'\0' || c == L'\n') {
            if (c == L'\n' || lineHasText) {
                ++rows;
                if (fields > columns) columns = fields;
            }
            if (c == L'\0') return;
            fields = 1;
            lineHasText = false;
        } else if (c == L'\t') {
            ++fields;
            lineHasText = true;
        } else if (c >= 32) {
            lineHasText = true;
        }
    }
}

void AppendText(GrowableArray<wchar_t>& out, const wchar_t* text) {
    for (; *text && !OutOfMemoryPending(); ++text) out.Add(*text);
}

// Hands a text to the clipboard (open) as CF_UNICODETEXT in movable global
// memory; false when it could not be set (the memory is freed).
bool SetClipboardText(const wchar_t* text, size_t length) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (length + 1) * sizeof(wchar_t));
    if (!memory) {
        SetError(kErrOutOfMemory);
        return false;
    }
    auto* target = static_cast<wchar_t*>(GlobalLock(memory));
    if (!target) {
        GlobalFree(memory);
        SetError(kErrOutOfMemory);
        return false;
    }
    std::wmemcpy(target, text, length);
    target[length] = L'\0';
    GlobalUnlock(memory);
    if (!SetClipboardData(CF_UNICODETEXT, memory)) {
        GlobalFree(memory);
        return false;
    }
    return true;
}

// The clipboard's block laid under a stream and pasted; false with the
// error pending when it cannot be read.
bool PasteNativeBlock(ReadContext& context, HANDLE data) {
    MemoryStream stream;
    stream.AttachBlock(data);
    // A block of another process is read within the memory it came in.
    const SIZE_T size = GlobalSize(data);
    if (stream.capacity > size) stream.capacity = stream.sizeMark = static_cast<uint32_t>(size);
    context.stream = &stream;
    const int32_t ok = g_workbook->ReadNative(context);
    stream.block = nullptr;  // the clipboard's memory
    context.stream = nullptr;
    return ok != 0 && !ErrorPending();
}

bool PasteTextBlock(ReadContext& context, HANDLE data) {
    const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
    if (!text) {
        SetError(kErrClipboard);
        return false;
    }
    context.text = text;
    context.textLength = static_cast<uint32_t>(GlobalSize(data) / sizeof(wchar_t));
    const int32_t pasted = g_workbook->PasteText(context);
    GlobalUnlock(data);
    context.text = nullptr;
    return pasted != 0 && !ErrorPending();
}

}  // namespace

UINT NativeClipboardFormat() {
    if (!g_nativeFormat) {
        g_nativeFormat = RegisterClipboardFormatW(kNativeClipboardFormatName);
        if (!g_nativeFormat) SetError(kErrInitialization);
    }
    return g_nativeFormat;
}

HWND ClipboardOwnerWindow() {
    if (g_app.mainWindow) return g_app.mainWindow;
    if (g_ownWindow) return g_ownWindow;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = OwnerWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VelmoClipboardOwner";
    RegisterClassW(&windowClass);
    g_ownWindow = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
    return g_ownWindow;
}

void Workbook::RenderClipboardText(uint32_t format, bool open) {
    if (format != CF_UNICODETEXT) return;
    Sheet* sheet = CopySourceSheet(*this);
    if (!sheet) {
        copySheet = -1;
        return;
    }
    const CellRange range = copyRange;
    GrowableArray<wchar_t> text;
    wchar_t cellText[2048];
    const int32_t lastRow = std::min<int32_t>(range.lastRow, sheet->LastRowIndex());
    for (int32_t r = range.firstRow; r <= lastRow && !OutOfMemoryPending(); ++r) {
        const int32_t lastColumn = std::min<int32_t>(range.lastCol, sheet->LastUsedColumnInRow(r));
        for (int32_t c = range.firstCol; c <= lastColumn; ++c) {
            if (c > range.firstCol) text.Add(L'\t');
            Cell cell;
            sheet->GetCell(c, r, cell);
            CellValue::ToText(cell.value, cellText, 2048);
            AppendText(text, cellText);
        }
        AppendText(text, L"\r\n");
    }
    if (OutOfMemoryPending()) return;
    if (open && !OpenClipboard(ClipboardOwnerWindow())) {
        SetError(kErrClipboard);
        return;
    }
    if (!SetClipboardText(text.GetData() ? text.GetData() : L"", static_cast<size_t>(text.GetSize())) &&
        !ErrorPending())
        SetError(kErrClipboard);
    if (open) CloseClipboard();
}

int32_t Workbook::PasteText(ReadContext& context) {
    Sheet* sheet = activeSheet;
    if (!sheet || !context.text) return 0;
    const wchar_t* text = context.text;
    uint32_t length = 0;
    while (length < context.textLength && text[length]) ++length;
    int32_t columns = 0, rows = 0;
    MeasureText(text, length, columns, rows);
    if (columns == 0 || rows == 0) return 0;  // empty text does nothing

    // The block at the target, clipped to the sheet's edge.
    const int32_t left = context.target.column;
    const int32_t top = context.target.row;
    const CellRange block = Block(left, top, std::min(left + columns - 1, kLastColumn),
                                  std::min(top + rows - 1, kLastRow));
    CellRange target = block;
    CellRange fitted;
    if (FitPasteRange(block, sheet->selection.range, fitted)) {
        target = fitted;
        context.repeat = 1;
    }
    context.pastedRange = block;
    context.targetRange = target;
    SelectRangeOnActiveSheet(target);
    if (context.undo) context.undo->EmitSelectionSnapshot(*sheet);
    if (OutOfMemoryPending()) return 0;
    sheet->ClearAll(target);

    wchar_t field[kPasteFieldCapacity];
    int32_t used = 0;
    int32_t column = left, row = top;
    for (uint32_t i = 0; i <= length && !OutOfMemoryPending(); ++i) {
        const wchar_t c = i < length ? text[i] : L'\0';
        if (c != L'\t' && c != L'\n' && c != L'\0') {
            // CR and the other control characters are dropped; a field
            // longer than the buffer is cut.
            if (c >= 32 && used < kPasteFieldCapacity - 1) field[used++] = c;
            continue;
        }
        field[used] = L'\0';
        if (used > 0 && column <= kLastColumn && row <= kLastRow) {
            Cell cell;
            const CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column),
                                  static_cast<uint16_t>(sheet->index)};
            if (ParseCellInput(cell.value, field, at, nullptr, false)) {
                sheet->SetCell(column, row, cell);
            } else {
                CellValue::Release(cell.value, false);
                ClearError();  // a field that is no formula is skipped
            }
        }
        used = 0;
        if (c == L'\t') {
            ++column;
        } else {
            column = left;
            ++row;
        }
        if (c == L'\0') break;
    }
    return 1;
}

bool App::CopySelection(bool cut) {
    Workbook* book = g_workbook;
    Sheet* sheet = book ? book->activeSheet : nullptr;
    if (!sheet) return false;
    const CellRange range = sheet->selection.range;
    if (cut && RangeHasLockedCell(*sheet, range)) {
        SetError(kErrEmbeddingOutOfBounds);
        return false;
    }
    const UINT format = NativeClipboardFormat();
    if (!format) return false;
    book->cutPending = cut ? 1 : 0;
    book->copySheet = sheet->index;
    book->copyRange = range;

    MemoryStream stream;
    WriteContext context;
    context.mode = kNativeClipboardMode;
    context.stream = &stream;
    context.cut = cut ? 1 : 0;
    context.source = &range;
    if (!book->WriteNative(context) || !stream.block) {
        if (stream.block) LocalFree(stream.block);
        if (!ErrorPending()) SetError(kErrClipboard);
        return false;
    }
    if (!OpenClipboard(ClipboardOwnerWindow())) {
        LocalFree(stream.block);
        SetError(kErrClipboard);
        return false;
    }
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, nullptr);  // rendered when asked for
    const bool set = SetClipboardData(format, stream.block) != nullptr;
    if (!set) {
        LocalFree(stream.block);
        SetError(kErrClipboard);
    }
    stream.block = nullptr;  // the clipboard's now
    CloseClipboard();
    if (!set || !cut) return set;

    ByteCodeBuilder undoStream;
    undoStream.EmitSelectionSnapshot(*sheet);
    undoStream.EmitCall(kActRecalculate);
    ByteCodeBuilder doStream;
    doStream.EmitSelectRange(*sheet);
    doStream.EmitSmallInt(0);
    doStream.EmitCall(kActClear);
    doStream.EmitCall(kActRecalculate);
    wchar_t description[kUndoDescriptionCapacity];
    LoadUndoDescription(kUndoCut, nullptr, description);
    undoHistory.PushCommand(doStream, undoStream, description);
    return true;
}

bool App::PasteClipboard() {
    Workbook* book = g_workbook;
    Sheet* sheet = book ? book->activeSheet : nullptr;
    if (!sheet) return false;
    const UINT format = NativeClipboardFormat();
    ByteCodeBuilder undoStream;
    undoStream.OwnReferences();
    undoStream.EmitSelectRange(*sheet);
    const int32_t headLength = undoStream.Length();
    ByteCodeBuilder* savedRecorder = g_undoRecorder;
    g_undoRecorder = &undoStream;

    MemoryStream unused;
    const CellPosition target{sheet->selection.range.firstRow, static_cast<uint16_t>(sheet->selection.range.firstCol),
                              static_cast<uint16_t>(sheet->index)};
    ReadContext context(kNativeClipboardMode, unused, &target, &undoStream);
    context.cut = book->cutPending ? 1 : 0;
    bool pasted = false;
    bool native = false;
    if (!OpenClipboard(ClipboardOwnerWindow())) {
        SetError(kErrClipboard);
    } else {
        HANDLE data = nullptr;
        if (format && IsClipboardFormatAvailable(format) && (data = GetClipboardData(format)) != nullptr) {
            native = true;
            pasted = PasteNativeBlock(context, data);
        } else if (IsClipboardFormatAvailable(CF_UNICODETEXT) &&
                   (data = GetClipboardData(CF_UNICODETEXT)) != nullptr) {
            pasted = PasteTextBlock(context, data);
        } else {
            SetError(kErrClipboard);
        }
        CloseClipboard();
    }

    // Cleared cells are given back by Undo even when the read failed after.
    const bool touched = undoStream.Length() > headLength;
    if (!pasted && !touched) {
        g_undoRecorder = savedRecorder;
        undoStream.FreeBuffer();
        return false;
    }
    ByteCodeBuilder doStream;
    doStream.OwnReferences();
    const CellRange result = pasted ? context.targetRange : sheet->selection.range;
    SelectRangeOnActiveSheet(result);
    doStream.EmitSelectionSnapshot(*sheet);
    if (pasted && native && context.cut && book->cutPending) {
        // The cut cells moved: their references follow, once.
        Sheet* source = CopySourceSheet(*book);
        if (source) {
            CellValue destination{};
            destination.SetCellRef3D(0, static_cast<uint8_t>(sheet->index), static_cast<uint8_t>(sheet->index),
                                     context.pastedRange.FirstCell());
            CellValue from{};
            from.SetAreaRef3D(0, static_cast<uint8_t>(source->index), static_cast<uint8_t>(source->index),
                              book->copyRange);
            doStream.EmitToken(kOpCellRef3D, &destination, sizeof destination);
            doStream.EmitToken(kOpAreaRef3D, &from, sizeof from);
            doStream.EmitCall(kActMoveReferences);
            AdjustReferences(context.pastedRange.firstCol, context.pastedRange.firstRow, book->copyRange,
                             sheet->index - source->index, true);
        }
        book->cutPending = 0;
    }
    g_undoRecorder = savedRecorder;
    if (pasted && context.repeat) {
        const CellRange block = context.pastedRange;  // absolute corners
        doStream.EmitToken(kOpAreaRef, &block, sizeof block);
        doStream.EmitCall(kActPasteRange);
        sheet->CopyRangeTiled(context.pastedRange, sheet->selection.range);
    }
    doStream.EmitCall(kActAutoFitRows);
    sheet->AutoFitSelectedRows(pixelsPerWidthUnit);
    doStream.EmitCall(kActRecalculate);
    RecalculationChain::RecalculateAll();
    undoStream.EmitCall(kActAutoFitRows);

    wchar_t description[kUndoDescriptionCapacity];
    LoadUndoDescription(kUndoPaste, nullptr, description);
    const bool recorded = undoHistory.PushRecordedCommand(doStream, undoStream, description, false);
    doStream.FreeBuffer();
    return pasted && recorded;
}

bool ReadClipboardText(wchar_t* out, size_t capacity) {
    if (!out || capacity == 0) return false;
    out[0] = L'\0';
    if (!OpenClipboard(nullptr)) return false;
    bool found = false;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            const size_t limit = GlobalSize(data) / sizeof(wchar_t);
            size_t n = 0;
            while (n < limit && n + 1 < capacity && text[n]) {
                out[n] = text[n];
                ++n;
            }
            out[n] = L'\0';
            GlobalUnlock(data);
            found = true;
        }
    }
    CloseClipboard();
    return found;
}

bool PutClipboardText(const wchar_t* text) {
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    const bool set = SetClipboardText(text ? text : L"", text ? std::wcslen(text) : 0);
    CloseClipboard();
    return set;
}
