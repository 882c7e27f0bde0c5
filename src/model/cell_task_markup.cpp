// The markup of cell tasks inside cell texts.
#include "model/cell_task_markup.h"

#include <cwchar>

#include "model/cell_value.h"
#include "model/sheet.h"

namespace {

// Appends to a bounded buffer; what does not fit is dropped.
class TextWriter {
public:
    // The buffer is an empty string from the start, even if nothing is ever put; with capacity 0
    // it is not touched at all.
    TextWriter(wchar_t* out, int32_t capacity) : out_(out), capacity_(capacity) {
        if (capacity_ > 0) out_[0] = L'\0';
    }
    // Copies by count without looking for a terminator, so `count` must not exceed the text's
    // length. This lets a leading part be copied without changing the source.
    void Put(const wchar_t* text, size_t count) {
        for (size_t i = 0; i < count && length_ + 1 < capacity_; ++i) out_[length_++] = text[i];
        if (capacity_ > 0) out_[length_] = L'\0';
    }
    void Put(const wchar_t* text) {
        if (text) Put(text, std::wcslen(text));
    }
    int32_t Length() const { return length_; }

private:
    wchar_t* out_;
    int32_t capacity_;
    int32_t length_ = 0;
};

// Where the markup of a cell-task text begins: an "#Icon:" before the first
// "#Task:", else that "#Task:"; null for a text without "#Task:".
const wchar_t* FindMarkupStart(const wchar_t* text, const wchar_t** iconMarker) {
    if (iconMarker) *iconMarker = nullptr;
    if (!text) return nullptr;
    const wchar_t* task = std::wcsstr(text, kCellTaskMarker);
    if (!task) return nullptr;
    const wchar_t* icon = std::wcsstr(text, kCellTaskIconMarker);
    // An icon marker behind the task marker belongs to the task's source text, so it neither moves
    // the start nor counts as an icon.
    if (icon && icon < task) {
        if (iconMarker) *iconMarker = icon;
        return icon;
    }
    return task;
}

}  // namespace

// The order of the parts is what the readers below rely on: shown "Pay", icon 3 and source "x"
// give "Pay#Icon:3#Task:x". An icon outside the written range leaves its marker out and reads back
// as 0.
int32_t FormatCellTaskText(wchar_t* out, int32_t capacity, const wchar_t* shown, const wchar_t* source,
                           int32_t icon) {
    TextWriter writer(out, capacity);
    writer.Put(shown);
    if (icon >= kFirstWrittenTaskIcon && icon <= kLastWrittenTaskIcon) {
        wchar_t number[16];
        swprintf(number, 16, L"%i", icon);
        writer.Put(kCellTaskIconMarker);
        writer.Put(number);
    }
    writer.Put(kCellTaskMarker);
    writer.Put(source);
    return writer.Length();
}

bool HasCellTask(const wchar_t* text) { return text && std::wcsstr(text, kCellTaskMarker) != nullptr; }

const wchar_t* FindCellTaskSource(const wchar_t* text) {
    const wchar_t* task = text ? std::wcsstr(text, kCellTaskMarker) : nullptr;
    // Points into the caller's text and runs to its end, so any later marker is part of the
    // source.
    return task ? task + kCellTaskMarkerLength : nullptr;
}

int32_t GetCellTaskIcon(const wchar_t* text) {
    const wchar_t* icon = nullptr;
    FindMarkupStart(text, &icon);
    if (!icon) return 0;
    // Written with "%i" from 1 to 98; more digits than that are no icon this
    // program wrote, and reading stops before the number could overflow.
    int32_t value = 0;
    int32_t digits = 0;
    // The task marker's length also skips the icon marker, which works because both have six
    // characters; they must stay equally long. For "#Icon:12#Task:" the value goes 1, then 12, and
    // stops at the "#".
    for (const wchar_t* p = icon + kCellTaskMarkerLength; *p >= L'0' && *p <= L'9'; ++p) {
        if (++digits > 4) return 0;
        value = value * 10 + (*p - L'0');
    }
    return value;
}

bool GetCellTaskDisplayText(const wchar_t* text, wchar_t* out, int32_t capacity) {
    TextWriter writer(out, capacity);
    const wchar_t* start = FindMarkupStart(text, nullptr);
    if (!start) {
        // Text without a task is passed on whole; a null text leaves an empty string.
        writer.Put(text);
        return false;
    }
    writer.Put(text, static_cast<size_t>(start - text));
    return true;
}

wchar_t* TruncateAtTaskMarkup(wchar_t* text) {
    wchar_t* start = const_cast<wchar_t*>(FindMarkupStart(text, nullptr));
    // Cuts the caller's buffer in place. The returned pointer marks the cut, where a "#" stood, so
    // the caller can put it back to restore the full text.
    if (start) *start = L'\0';
    return start;
}

bool GetCellTaskSource(const wchar_t* text, wchar_t* out, int32_t capacity) {
    // Created before the search so that a false result still leaves an empty string.
    TextWriter writer(out, capacity);
    const wchar_t* source = FindCellTaskSource(text);
    if (!source) return false;
    writer.Put(source);
    return true;
}

int32_t TaskIconBitmapId(int32_t icon) {
    // The position in the table is the icon number, so entries must keep their order.
    static const int32_t kBitmaps[kTaskIconLabelCount] = {
        0,
        kBitmapTaskOk,
        kBitmapTaskCancel,
        kBitmapTaskPicture,
        kBitmapTaskSound,
        kBitmapTaskChart,
        kBitmapTaskGoto,
        kBitmapTaskWeb,
        kBitmapTaskEmail,
        kBitmapTaskComboBox,
    };
    if (icon <= 0) return 0;
    // Icon numbers past the table still get a bitmap, the OK one, while zero and negative numbers
    // get none.
    if (icon >= kTaskIconLabelCount) return kBitmapTaskOk;
    return kBitmaps[icon];
}

bool Sheet::CellHasTask(int32_t column, int32_t row) const {
    if (column < 0 || column > kLastColumn || row < 0 || row > kLastRow) return false;
    const CellValue* value = GetValuePtr(column, row);
    // The type is tested before the value is read as a string, so cells of other types never count
    // as tasks.
    return value && value->type == kValueString && HasCellTask(CellValue::GetString(*value));
}

