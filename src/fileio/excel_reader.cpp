// The workbook globals of an Excel workbook stream, and the walk over the
// sheet substreams that follow them.
//
// Records handled in the globals:
//   PROTECT, EXTERNSHEET (BIFF8), NAME, DATEMODE, FILEPASS, FONT, WINDOW1,
//   CODEPAGE (BIFF5), BOUNDSHEET, PALETTE, XF, SST, SUPBOOK, FORMAT, BOF, EOF.
// Every other record is skipped.
#include "fileio/excel_reader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "fileio/biff_formula.h"
#include "fileio/biff_records.h"
#include "fileio/file_dispatch.h"
#include "fileio/stream.h"
#include "fileio/task_sheet.h"
#include "formula/bytecode.h"
#include "formula/defined_names.h"
#include "formula/recalc_chain.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/number_format.h"
#include "model/ref_counted_pool.h"
#include "model/text_util.h"
#include "model/workbook.h"
#include "platform/message_box.h"

namespace {

// 3-D references carry sheets and books in one byte each.
constexpr int32_t kMaxExcelSheets = kMaxSheets;
constexpr int32_t kMaxExcelBooks = 255;
// Marks an Excel format id without a pool format. ReadFormat refuses to grow the pool past 0xFFFE
// entries, so no real index can equal this value.
constexpr uint16_t kUnmapped = 0xFFFF;
// Affixes of a number format keep at most this many characters.
constexpr int32_t kAffixCapacity = 64;
constexpr int32_t kPatternCapacity = 128;
// Substream types of BOF.
constexpr uint16_t kSubstreamChart = 0x20;
constexpr uint16_t kSubstreamMacro = 0x40;
// "Some formulas of this file could not be read and now show #N/A. ..."
constexpr int kStringUnreadFormulas = 5800;

// Returns false so that a reader can report a damaged file and leave in one statement: return
// Damaged().
bool Damaged() {
    SetError(kErrFileRead);
    return false;
}

// --- Number-format texts ----------------------------------------------------------------

// A text being built, cut at its capacity.
template <int32_t Capacity>
struct TextBuffer {
    // The last slot is kept for the terminator: an Affix with capacity 64 holds 63 characters, and
    // what comes after them is dropped without an error.
    wchar_t text[Capacity] = {};
    int32_t length = 0;
    void Add(wchar_t c) {
        if (length < Capacity - 1) text[length++] = c;
        text[length] = L'\0';
    }
    void Add(const wchar_t* s) {
        while (*s) Add(*s++);
    }
    void Clear() { length = 0, text[0] = L'\0'; }
    // An empty text is given as null. The pointer leads into the buffer itself, so it holds only
    // while the buffer lives and is not changed.
    const wchar_t* Get() const { return length ? text : nullptr; }
};
using Affix = TextBuffer<kAffixCapacity>;
using Pattern = TextBuffer<kPatternCapacity>;

bool IsDateLetter(wchar_t c) {
    // Setting bit 0x20 folds ASCII capitals to small letters, so one comparison covers both cases.
    c = static_cast<wchar_t>(c | 0x20);
    return c == L'd' || c == L'm' || c == L'y' || c == L'h' || c == L's';
}

// Tests whether `text` begins with `word`, ignoring ASCII case. More text may follow the word; a
// text that ends inside it does not match.
bool MatchesAt(const wchar_t* text, const wchar_t* word) {
    for (; *word; ++text, ++word)
        if (!*text || (*text | 0x20) != (*word | 0x20)) return false;
    return true;
}

// The next date or time letter after `at`, lower case, outside quotes and
// brackets, up to the end of the section; 0 when none.
wchar_t NextDateLetter(const wchar_t* text) {
    for (; *text && *text != L';'; ++text) {
        if (*text == L'"') {
            while (text[1] && text[1] != L'"') ++text;
            if (text[1]) ++text;
        } else if (*text == L'[') {
            while (text[1] && text[1] != L']') ++text;
            if (text[1]) ++text;
        } else if (*text == L'\\' || *text == L'_') {
            // The character after a backslash is a literal and the one after an underscore only
            // gives a width, so neither may count as a date letter: the s in "\s" is not seconds.
            if (text[1]) ++text;
        } else if (IsDateLetter(*text)) {
            return static_cast<wchar_t>(*text | 0x20);
        }
    }
    return 0;
}

// The date and time patterns of the first section of a date-time text.
void BuildDateTimePatterns(const wchar_t* text, bool twelveHour, Pattern& date, Pattern& time) {
    // Splits the text in one pass: literals go to the date until the first time letter, then to
    // the time. "dd/mm/yyyy hh:mm" gives the date "d/M/yyyy" and the time "H:mm". The first mm
    // follows a d and precedes a y, so it is the month; the second follows an h, so it is minutes.
    // The blank between the two parts falls to the date and is trimmed at the end.
    bool timeBegun = false;
    wchar_t previous = 0;  // the last date or time letter
    // Looks at timeBegun on each call, so a literal goes to the part that is being built at that
    // moment.
    auto out = [&]() -> Pattern& { return timeBegun ? time : date; };
    for (const wchar_t* p = text; *p && *p != L';';) {
        wchar_t c = *p;
        wchar_t lower = static_cast<wchar_t>(c | 0x20);
        if (c == L'"') {
            ++p;
            Pattern& target = out();
            // Quoted text is put between apostrophes, the quoting of Windows date and time
            // pictures, so that its letters are not read as fields. A missing closing quote takes
            // the rest of the text.
            target.Add(L'\'');
            while (*p && *p != L'"') target.Add(*p++);
            target.Add(L'\'');
            if (*p) ++p;
            continue;
        }
        if (c == L'[') {
            // Elapsed time ([h], [mm], [ss]) reads as its letters; colours,
            // conditions and locales are skipped.
            const wchar_t* close = p + 1;
            while (*close && *close != L']') ++close;
            // The first letter alone does not decide. "[Magenta]" also begins with an m, and only
            // the next line's test that the whole bracket repeats one letter keeps it from being
            // read as minutes.
            bool elapsed = close > p + 1 && IsDateLetter(p[1]) && (p[1] | 0x20) != L'd' && (p[1] | 0x20) != L'y';
            for (const wchar_t* q = p + 1; elapsed && q < close; ++q) elapsed = (*q | 0x20) == (p[1] | 0x20);
            if (elapsed) {
                // Steps over the opening bracket only. The letters then go through the normal
                // letter branch below, and the closing bracket is dropped by the test for ']'.
                ++p;
                continue;
            }
            // A bracket that is never closed takes the rest of the text, and p stays on the
            // terminator so that the loop ends.
            p = *close ? close + 1 : close;
            continue;
        }
        if (c == L']') {
            ++p;
            continue;
        }
        if (c == L'\\') {
            if (p[1]) {
                Pattern& target = out();
                // An escaped date letter must be quoted in the result, or the pattern would show a
                // date or time field in its place. Other escaped characters can stand bare.
                if (IsDateLetter(p[1]) || p[1] == L'\'') {
                    target.Add(L'\'');
                    target.Add(p[1]);
                    target.Add(L'\'');
                } else {
                    target.Add(p[1]);
                }
                p += 2;
            } else {
                ++p;
            }
            continue;
        }
        if (c == L'_') {
            // The underscore and the character whose width it reserves both vanish; the patterns
            // have no such padding.
            p += p[1] ? 2 : 1;
            continue;
        }
        // This has to be tested before the single letters: otherwise the a would be copied as a
        // literal and the m that follows taken for a month.
        if (MatchesAt(p, L"am/pm")) {
            timeBegun = true;
            time.Add(L"tt");
            p += 5;
            continue;
        }
        if (MatchesAt(p, L"a/p")) {
            timeBegun = true;
            time.Add(L"t");
            p += 3;
            continue;
        }
        if (IsDateLetter(c)) {
            // Counts equal letters regardless of case. The terminator becomes a blank when folded
            // and so differs from any date letter, which stops the count at the end of the text.
            int32_t run = 0;
            while ((p[run] | 0x20) == lower) ++run;
            p += run;
            switch (lower) {
                case L'd':
                    date.Add(run >= 4 ? L"dddd" : run == 3 ? L"ddd" : L"d");
                    break;
                case L'y':
                    date.Add(run <= 2 ? L"yy" : L"yyyy");
                    break;
                case L'h':
                    timeBegun = true;
                    time.Add(twelveHour ? L"h" : L"H");
                    break;
                case L's':
                    timeBegun = true;
                    time.Add(L"ss");
                    break;
                default: {  // m: minutes after an hour or before seconds, else the month
                    // Three or more letters are always a month. In "mm:ss" the s ahead makes these
                    // minutes, in "h:mm" the h behind does; in "d/m h:mm" the first m has a d
                    // behind and an h ahead and stays a month.
                    bool minutes = run <= 2 && (previous == L'h' || NextDateLetter(p) == L's');
                    if (minutes) {
                        timeBegun = true;
                        time.Add(L"mm");
                    } else {
                        date.Add(run <= 2 ? L"M" : run == 3 ? L"MMM" : L"MMMM");
                    }
                    break;
                }
            }
            previous = lower;
            continue;
        }
        out().Add(c);
        ++p;
    }
    // Separators between the date and the time belong to neither.
    while (date.length > 0 && date.text[date.length - 1] == L' ') date.text[--date.length] = L'\0';
}

}  // namespace

bool NumberFormatFromExcelText(const wchar_t* text, NumberFormat& out) {
    // Collects affixes, decimals and flags from the first two sections in one pass, then picks
    // text, date-time or numeric. "#,##0.00_);(#,##0.00)" gives thousands, two decimals, no
    // positive affixes and "(" and ")" for negatives. An empty or null text gives a plain number
    // without decimals and with "-" for negatives.
    if (!text) text = L"";
    if (CompareStringOrdinal(text, -1, L"General", -1, TRUE) == CSTR_EQUAL)
        return out.InitNumeric(true, false, 0, nullptr, nullptr, nullptr, nullptr);
    Affix prefix[2], suffix[2];
    // Index 0 is the section for positive values, index 1 the one for negative values.
    bool digitSeen[2] = {false, false};
    bool inDecimals = false, thousands = false, dateLetter = false, twelveHour = false, textFormat = false;
    int32_t decimals = 0, section = 0;
    bool negativeSection = false;
    for (const wchar_t* p = text; *p; ++p) {
        wchar_t c = *p;
        // Literals before the first digit placeholder of a section belong to its prefix, later
        // ones to its suffix. The choice is made anew for each character, because section and
        // digitSeen change on the way.
        Affix& affix = digitSeen[section] ? suffix[section] : prefix[section];
        if (c == L'"') {
            while (p[1] && p[1] != L'"') affix.Add(*++p);
            if (p[1]) ++p;
        } else if (c == L'[') {
            while (p[1] && p[1] != L']') ++p;
            if (p[1]) ++p;
        } else if (c == L'\\') {
            if (p[1]) affix.Add(*++p);
        } else if (c == L'_') {
            if (p[1]) ++p;
        } else if (c == L';') {
            // Only two sections are kept; from the second semicolon on, the sections for zero and
            // for text are ignored.
            if (section == 1) break;
            section = 1;
            negativeSection = true;
            inDecimals = false;
        } else if (c == L'0' || c == L'#') {
            digitSeen[section] = true;
            // Only text after the last placeholder is a suffix, so each placeholder drops what was
            // collected since the one before: in "000-00" the hyphen is lost.
            suffix[section].Clear();
            // The first section alone sets the number of decimals. Counting the second as well
            // would turn "0.00;(0.00)" into four.
            if (inDecimals && section == 0) ++decimals;
        } else if (c == L'.') {
            inDecimals = true;
        } else if (c == L',') {
            thousands = true;
        } else if (MatchesAt(p, L"am") || MatchesAt(p, L"pm")) {
            // The mark usually comes after the hour, as in "h:mm AM/PM". This pass must therefore
            // be complete before BuildDateTimePatterns chooses between h and H.
            twelveHour = true;
            dateLetter = true;
            // Takes the m of the mark along, so that it is not looked at again as a letter of its
            // own.
            ++p;
        } else if (IsDateLetter(c)) {
            dateLetter = true;
        } else if (c == L'$' || c == L'%' || c == L'(' || c == L')' || c == L'+' || c == L'-') {
            // These characters show without quotes or a backslash. Any other bare character that
            // no branch names, such as a blank, is dropped.
            affix.Add(c);
        } else if (c == L'@' && section == 0) {
            textFormat = true;
        }
    }
    // "@" shows the value as text: the text format.
    if (textFormat && !dateLetter && !digitSeen[0]) {
        out.InitText();
        return true;
    }
    // A date or time letter decides over digit placeholders, so decimals and affixes collected
    // from such a text are not used.
    if (dateLetter) {
        Pattern date, time;
        BuildDateTimePatterns(text, twelveHour, date, time);
        return out.InitDateTime(date.Get(), time.Get());
    }
    // Without a section for negatives they are shown like positives with a minus in front: "$0"
    // gives the prefix "-$", and "0%" gives "-" with the suffix "%".
    if (!negativeSection) {
        prefix[1].Clear();
        prefix[1].Add(L'-');
        prefix[1].Add(prefix[0].text);
        suffix[1].Clear();
        suffix[1].Add(suffix[0].text);
    }
    return out.InitNumeric(false, thousands, decimals, prefix[0].Get(), suffix[0].Get(), prefix[1].Get(),
                           suffix[1].Get());
}

// --- Shared read state ------------------------------------------------------------------

int32_t ExcelReadState::NaFormula() {
    // The block is made on the first call and its index handed out again afterwards.
    // ReleaseReferences gives it back. After a failure the index stays negative, so a later call
    // tries again.
    if (naFormula >= 0) return naFormula;
    // Error constant #N/A, then End.
    const uint8_t block[8] = {4, 0, 0, 0, kOpError, kCellErrorNA, 0, kOpEnd};
    naFormula = g_formulaPool ? g_formulaPool->Add(block, sizeof block, 1) : -1;
    if (naFormula < 0) SetError(kErrOutOfMemory);
    return naFormula;
}

// Null has two meanings here: with an error pending memory ran out, without one the formula merely
// cannot be converted. A caller has to ask ErrorPending() to tell them apart, as ReadName does.
ByteCode* ExcelReadState::ConvertFormula(const CellPosition& position, const uint8_t* tokens, uint32_t size) {
    ErrorState before = g_errorState;
    BiffReadState conversion;
    conversion.internalSheet = internalPosition;
    ByteCode* code = PtgsToByteCode(position, tokens, size, mode, &conversion);
    // Recorded even if the conversion fails. The flag is never taken back here, and Run
    // recalculates once at the end when it is set.
    if (conversion.isVolatile) volatileFound = true;
    if (!code) {
        // A conversion that fails leaves no error, except running out of memory.
        if (!OutOfMemoryPending()) g_errorState = before;
        return nullptr;
    }
    return code;
}

int32_t ExcelReadState::SheetFromPosition(int32_t position) const {
    // BOUNDSHEET positions count the task sheet, the workbook's sheets do not. With the task sheet
    // at position 1, positions 0, 1, 2, 3 become 0, -1, 1, 2. The result is not checked against
    // the number of sheets; callers do that.
    if (internalPosition >= 0) {
        if (position == internalPosition) return -1;
        if (position > internalPosition) return position - 1;
    }
    return position;
}

namespace {

// --- The globals ------------------------------------------------------------------------

class ExcelWorkbookReader {
public:
    ExcelWorkbookReader(Workbook& book, BiffRecordReader& records, int32_t fileType)
        : book_(book), records_(records), state_(book, records) {
        // Any file type other than Excel 95 is read as BIFF8.
        state_.mode = fileType == kFileTypeExcel95 ? kBiffMode5 : kBiffMode8;
        // The code page to start with; a usable CODEPAGE record of a BIFF5 file replaces it before
        // later texts are decoded.
        state_.codePage = book.codePage > 0 ? static_cast<uint32_t>(book.codePage) : GetACP();
    }
    // Run can leave at many points, so the references taken while reading are given back here, on
    // success and failure alike.
    ~ExcelWorkbookReader() { ReleaseReferences(); }
    // A copy would release the same pool references a second time.
    ExcelWorkbookReader(const ExcelWorkbookReader&) = delete;
    ExcelWorkbookReader& operator=(const ExcelWorkbookReader&) = delete;

    int32_t Run();
    int32_t Unconvertible() const { return state_.unconvertible; }

private:
    bool Biff8() const { return state_.mode == kBiffMode8; }
    bool Handle();
    bool ReadName();
    bool ReadFont();
    bool ReadBoundSheet();
    bool ReadXf();
    bool ReadFormat();
    bool ReadSupBook();
    bool ReadExternSheet();
    bool ReadSubstream();
    bool ReadTaskSheet();
    // A text at a body offset: BIFF8 string body or BIFF5 bytes of the
    // given count. False when it does not fit.
    bool TextAt(BiffBody& body, uint32_t at, uint32_t count, wchar_t* out, uint32_t capacity, uint32_t* used);
    uint16_t MapFormat(uint32_t id);
    void SetFormatMap(uint32_t id, uint16_t index);
    void ReleaseReferences();
    void ReleaseSharedStrings();
    void NameLaterSheets();
    void Finish();

    Workbook& book_;
    BiffRecordReader& records_;
    ExcelReadState state_;
    GrowableArray<uint16_t> formatMap_;  // Excel number-format id -> pool index
    // Includes the task sheet, so it bounds file positions and may be one more than the sheets
    // added to the workbook.
    int32_t boundSheets_ = 0;            // BOUNDSHEET records seen
    // Doubles as the file position of the next substream: the first one belongs to the first
    // BOUNDSHEET record, and so on.
    int32_t substreamsRead_ = 0;
    int32_t nameCount_ = 0;              // NAME records seen
    int32_t activeTab_ = -1;             // WINDOW1's current tab
    // Holds indexes into the defined-name table. Each such entry begins with the sheet's position
    // in digits until NameLaterSheets replaces it.
    GrowableArray<int32_t> laterSheetNames_;  // names of sheets not read yet: "position!name"
    // Scratch text shared by the record readers. The next TextAt into it overwrites it, so a text
    // must be used or copied before another is read.
    wchar_t text_[kBiffStringCharacters + 1] = {};
};

bool ExcelWorkbookReader::TextAt(BiffBody& body, uint32_t at, uint32_t count, wchar_t* out, uint32_t capacity,
                                 uint32_t* used) {
    // `used` receives the bytes taken from the body, not the characters written, because callers
    // find the next field by it. It is left alone on failure.
    out[0] = L'\0';
    uint32_t available = body.LeftFrom(at);
    uint32_t size;
    if (Biff8()) {
        // An empty text may end exactly with the record. Without this case it would reach the
        // decoder with no bytes, and the result 0 would count as damage.
        if (available == 0 && count == 0) {
            size = 0;
        } else {
            size = DecodeBiff8String(count, body.At(at), available, out, capacity);
            if (size == 0) return false;
        }
    } else {
        if (count > available) return false;
        DecodeBiff5Bytes(body.At(at), count, state_.codePage, out, capacity);
        size = count;
    }
    if (used) *used = size;
    return true;
}

uint16_t ExcelWorkbookReader::MapFormat(uint32_t id) {
    // Ids beyond the end of the map are simply unmapped; looking one up never makes the map grow.
    if (id >= static_cast<uint32_t>(formatMap_.GetSize())) return kUnmapped;
    return formatMap_[static_cast<int32_t>(id)];
}

// Failure shows only as a pending error, since nothing is returned.
void ExcelWorkbookReader::SetFormatMap(uint32_t id, uint16_t index) {
    if (id > 0xFFFF) return;
    int32_t old = formatMap_.GetSize();
    if (static_cast<int32_t>(id) >= old) {
        if (!formatMap_.SetSize(static_cast<int32_t>(id) + 1)) {
            SetError(kErrOutOfMemory);
            return;
        }
        // New slots below the id must be marked, or they would look like mapped formats. The
        // built-in ids leave 50 slots; a first custom id of 164 marks 50 to 164 and then sets 164.
        for (int32_t i = old; i <= static_cast<int32_t>(id); ++i) formatMap_[i] = kUnmapped;
    }
    formatMap_[static_cast<int32_t>(id)] = index;
}

void ExcelWorkbookReader::ReleaseSharedStrings() {
    if (g_stringPool)
        for (int32_t slot : state_.sharedStrings) g_stringPool->Release(slot);
    // Emptying the list makes a second call harmless: each slot is released once.
    state_.sharedStrings.SetSize(0);
}

void ExcelWorkbookReader::ReleaseReferences() {
    ReleaseSharedStrings();
    if (state_.naFormula >= 0) ReleaseFormulaCode(state_.naFormula);
    state_.naFormula = -1;
}

bool ExcelWorkbookReader::ReadFont() {
    BiffBody body(records_);
    FontRecord font;
    font.height = body.U16(0);
    font.options = body.U16(2);
    font.colour = body.U16(4);
    font.weight = body.U16(6);
    font.underline = body.U8(10);
    font.family = body.U8(11);
    font.charset = body.U8(12);
    uint8_t tag = body.U8(13);
    font.tag = tag > 1 ? 0 : tag;
    uint32_t faceLength = body.U8(14);
    // One test after the last fixed field covers all the reads above; nothing is added to the
    // workbook before it.
    if (body.bad) return Damaged();
    wchar_t face[kFontFaceLength + 1];
    // A face name cut short keeps what is there.
    uint32_t used = 0;
    if (!TextAt(body, 15, faceLength, text_, kBiffStringCharacters, &used)) text_[0] = L'\0';
    std::wcsncpy(face, text_, kFontFaceLength);
    // wcsncpy writes no terminator when the source fills the whole count, so it is set here. The
    // name keeps at most kFontFaceLength - 1 characters.
    face[kFontFaceLength - 1] = L'\0';
    font.SetFace(face);
    // XF records name their font in 16 bits, so the pool must not outgrow that.
    if (book_.fonts.GetSize() >= 0xFFFF) return Damaged();
    // Font index 4 does not exist in the file: file font n stays pool font n.
    if (book_.fonts.GetSize() == 4 && book_.fonts.Add(font) < 0) return false;
    // When the pool held four fonts, the line above has just put this font at index 4 as a filler,
    // and here it lands at 5, the index by which XF records call it.
    return book_.fonts.Add(font) >= 0;
}

// FONT and FORMAT records must have been read before, because the font index and the format id are
// settled here against what the workbook holds by now.
bool ExcelWorkbookReader::ReadXf() {
    BiffBody body(records_);
    XfRecord xf;
    uint16_t formatId;
    if (Biff8()) {
        if (!body.Has(0, 20)) return Damaged();
        xf.font = body.U16(0);
        formatId = body.U16(2);
        xf.protection = body.U16(4);
        xf.alignment = body.U8(6);
        xf.rotation = body.U8(7);
        xf.indent = body.U16(8);
        xf.borders = body.U16(10);
        xf.sideColours = body.U16(12);
        xf.colourWord = body.U32(14);
        xf.patternColours = body.U16(18);
    } else {
        if (!body.Has(0, 16)) return Damaged();
        uint8_t bytes[16];
        // BIFF5 has its bytes in another order. Body byte i goes to slot kBiff5XfBytes[i], so the
        // table has to reach each of the 16 slots once; a slot left out would be read unset.
        for (int i = 0; i < 16; ++i) bytes[kBiff5XfBytes[i]] = body.U8(static_cast<uint32_t>(i));
        FileXfRecord file;
        file.Read(bytes);
        xf.FromFileXf(file);
        formatId = body.U16(2);
    }
    // The ids that the built-in formats of the pool do not cover get a
    // format of their own on first use.
    if (MapFormat(formatId) == kUnmapped) {
        NumberFormat format;
        bool made = true;
        switch (formatId) {
            case 3: made = format.InitNumeric(false, true, 0, nullptr, nullptr, L"-", nullptr); break;
            case 4: made = format.InitNumeric(false, true, 2, nullptr, nullptr, L"-", nullptr); break;
            case 9: made = format.InitNumeric(false, false, 0, nullptr, L"%", L"-", L"%"); break;
            case 37: case 38: case 41: made = format.InitNumeric(false, true, 0, nullptr, nullptr, L"(", L")"); break;
            case 39: case 40: case 43: made = format.InitNumeric(false, true, 2, nullptr, nullptr, L"(", L")"); break;
            // Any other id stays unmapped and falls back to format 0 below.
            default: made = false; break;
        }
        if (made) {
            int32_t index = book_.FindOrAddNumberFormat(format, -1);
            // The texts are freed here only when the format was not taken into the pool.
            if (index < 0) {
                format.FreeTexts();
                return false;
            }
            // With the id mapped, later XF records that use it skip this block.
            SetFormatMap(formatId, static_cast<uint16_t>(index));
        }
    }
    uint16_t mapped = MapFormat(formatId);
    // An id without a usable pool format shows as format 0 instead of failing the file; a font
    // index out of range falls back to font 0 in the same way.
    xf.numberFormat = mapped == kUnmapped || mapped >= book_.numberFormats.GetSize() ? 0 : mapped;
    if (xf.font >= book_.fonts.GetSize()) xf.font = 0;
    // The first XF gets protection 1 whatever its record says.
    if (book_.xfs.GetSize() == 0) xf.protection = 1;
    xf.patternColours &= 0x7FFF;
    xf.saveIndex = 0;
    if (book_.xfs.GetSize() >= 0x7FFF) return Damaged();
    return book_.xfs.Add(xf) >= 0;
}

bool ExcelWorkbookReader::ReadFormat() {
    BiffBody body(records_);
    uint16_t id = body.U16(0);
    // The character count takes two bytes in BIFF8 and one in BIFF5, which is why the text starts
    // at 4 or at 3.
    uint32_t count = Biff8() ? body.U16(2) : body.U8(2);
    if (body.bad || !TextAt(body, Biff8() ? 4 : 3, count, text_, kBiffStringCharacters, nullptr)) return Damaged();
    NumberFormat format;
    if (!NumberFormatFromExcelText(text_, format)) return false;
    int32_t index;
    // Ids above 48 are mapped to whichever pool entry the text leads to, new or already there.
    // Lower ids keep the mapping that Run gave them.
    if (id > 48) {
        if (book_.numberFormats.GetSize() >= 0xFFFE) {
            format.FreeTexts();
            return Damaged();
        }
        index = book_.FindOrAddNumberFormat(format, -1);
        if (index >= 0) SetFormatMap(id, static_cast<uint16_t>(index));
    } else {
        uint16_t mapped = MapFormat(id);
        // Format 0 is never redefined, and a low id without a pool format is passed over. Ids such
        // as 3, 4 and 9 are then built by ReadXf when an XF uses them.
        if (mapped == kUnmapped || mapped == 0) {
            format.FreeTexts();
            return true;
        }
        index = book_.FindOrAddNumberFormat(format, mapped);
    }
    if (index < 0) {
        format.FreeTexts();
        return false;
    }
    // SetFormatMap may have run out of memory, which shows only as a pending error.
    return !ErrorPending();
}

// The English text of a built-in name's one-character code.
const wchar_t* BuiltinNameEnglish(wchar_t code) {
    static const wchar_t* const kNames[] = {
        L"Consolidate_Area", L"Auto_Open",     L"Auto_Close",      L"Extract",     L"Database",
        L"Criteria",         L"Print_Area",    L"Print_Titles",    L"Recorder",    L"Data_Form",
        L"Auto_Activate",    L"Auto_Deactivate", L"Sheet_Title",   L"_FilterDatabase",
    };
    // Code 6 gives "Print_Area"; codes from 14 on are beyond the table and share the one text
    // "Builtin".
    return code < sizeof kNames / sizeof kNames[0] ? kNames[code] : L"Builtin";
}

bool ExcelWorkbookReader::ReadName() {
    BiffBody body(records_);
    uint16_t options = body.U16(0);
    uint32_t length = body.U8(3);
    uint32_t formulaSize = body.U16(4);
    uint32_t localSheet = body.U16(8);  // 1-based BOUNDSHEET position; 0 global
    if (body.bad) return Damaged();
    uint32_t used = 0;
    if (!TextAt(body, 14, length, text_, 256, &used)) return Damaged();
    // Counted before any later exit, so it equals the index this record must get in the name
    // table.
    int32_t ordinal = nameCount_++;
    if (!book_.definedNames) return SetError(kErrOutOfMemory), false;
    DefinedNameTable& names = *book_.definedNames;
    // Tokens refer to names by their position among the NAME records, so
    // every record takes its index, one skipped too.
    if (names.GetSize() != ordinal) return Damaged();
    wchar_t name[kBiffStringCharacters / 4];
    name[0] = L'\0';
    // A built-in name is known by its option bit or by a first character below 32, which is then
    // its code.
    bool builtin = (options & 0x20) != 0 || (text_[0] != 0 && text_[0] < 32);
    // These two keep their entry, so that later indexes hold, but get no formula.
    bool skipped = text_[0] == 1 || text_[0] == 2;  // Auto_Open, Auto_Close
    if (localSheet != 0) {
        // A sheet's own name is kept apart from the global names: it is
        // entered under its sheet's name.
        // Before the BOUNDSHEET records (BIFF5) the sheet is known only by
        // its position, which stands in for its name until the globals end.
        int32_t position = static_cast<int32_t>(localSheet) - 1;
        const wchar_t* rest = builtin ? BuiltinNameEnglish(text_[0]) : text_;
        // Take a Print_Area with localSheet 2, hence position 1. Once the sheets are known it is
        // entered as "Sheet2!Print_Area", given that name for the sheet; before that as
        // "1!Print_Area", and its index is noted for NameLaterSheets.
        if (position < boundSheets_) {
            int32_t sheet = state_.SheetFromPosition(position);
            const wchar_t* sheetName = sheet >= 0 && sheet < book_.GetSheetCount() ? book_.sheets[sheet]->name : L"";
            swprintf(name, sizeof name / sizeof name[0], L"%ls!%ls", sheetName, rest);
        } else {
            swprintf(name, sizeof name / sizeof name[0], L"%d!%ls", position, rest);
            if (laterSheetNames_.Add(ordinal) < 0) return false;
        }
    } else {
        // A global built-in name keeps its one-character code as its text; only names of a single
        // sheet get the English word.
        std::wcsncpy(name, text_, sizeof name / sizeof name[0] - 1);
        name[sizeof name / sizeof name[0] - 1] = L'\0';
    }
    // A name that is there already (a damaged file) would share its entry:
    // it is made unique so that the indexes stay apart.
    if (names.Find(name) >= 0) {
        wchar_t unique[sizeof name / sizeof name[0] + 16];
        // A second "Total" in the fifth NAME record has ordinal 4 and becomes "Total_5".
        swprintf(unique, sizeof unique / sizeof unique[0], L"%ls_%d", name, ordinal + 1);
        std::wcscpy(name, unique);
        if (names.Find(name) >= 0) return Damaged();
    }
    ByteCode* code = nullptr;
    // The formula follows the text directly, so its place depends on the bytes the text took.
    uint32_t tokensAt = 14 + used;
    if (!skipped && formulaSize != 0) {
        if (!body.Has(tokensAt, formulaSize)) return Damaged();
        // A name belongs to no cell, so its formula is converted as seen from the first cell of
        // the first sheet.
        CellPosition position{0, 0, 0};
        code = state_.ConvertFormula(position, body.At(tokensAt), formulaSize);
        // A formula that cannot be converted leaves code null without an error. The name is still
        // entered, then without a formula.
        if (ErrorPending()) return false;
    }
    // Any other index would shift the names that formulas refer to, so it counts as failure.
    return names.SetDefinition(name, code) == ordinal;
}

bool ExcelWorkbookReader::ReadBoundSheet() {
    BiffBody body(records_);
    uint8_t visibility = body.U8(4) & 3;
    uint32_t length = body.U8(6);
    if (body.bad || !TextAt(body, 7, length, text_, kBiffStringCharacters, nullptr)) return Damaged();
    if (boundSheets_ >= kMaxExcelSheets) return Damaged();
    // Counted before the task sheet is sorted out, because substreams and sheet references go by
    // file position.
    int32_t position = boundSheets_++;
    // Only the first sheet with this name is the task sheet; another one becomes an ordinary
    // sheet. No Sheet is made for the task sheet, which is the gap that SheetFromPosition closes.
    if (std::wcscmp(text_, kInternalSheetName) == 0 && state_.internalPosition < 0) {
        state_.internalPosition = position;
        return true;
    }
    text_[kSheetNameCapacity - 1] = L'\0';
    // Sheets are added in file order, the order on which the step from position to index relies.
    Sheet* sheet = book_.AddSheet(text_, true);
    if (!sheet) return false;
    sheet->visibility = visibility > kSheetInternal ? static_cast<int32_t>(kSheetInternal) : visibility;
    return true;
}

// The file name of a SUPBOOK with its encoded path characters decoded.
void DecodeSupBookPath(const wchar_t* encoded, wchar_t* out, uint32_t capacity) {
    out[0] = L'\0';
    if (capacity == 0) return;
    uint32_t n = 0;
    auto put = [&](wchar_t c) {
        // Characters that no longer fit are dropped, with one place always left for the
        // terminator.
        if (n + 1 < capacity) out[n++] = c;
        out[n] = L'\0';
    };
    const wchar_t* p = encoded;
    if (*p == 2 || *p == 3 || *p == 4) return;  // this workbook, add-ins, special references
    // Without the leading 1 the text is not encoded and is taken as it stands.
    if (*p != 1) {
        for (; *p; ++p) put(*p);
        return;
    }
    // The codes 1, 1, then "C", "Dir", 3, "Book.xls" give "C:\Dir\Book.xls". With 1, 1, "@",
    // "srv", 3, "share" the result is "\\srv\share".
    for (++p; *p; ++p) {
        switch (*p) {
            case 1:  // a drive, or "@" for a network path
                if (p[1] == L'@') {
                    put(L'\\'), put(L'\\');
                    ++p;
                } else if (p[1]) {
                    put(*++p), put(L':'), put(L'\\');
                }
                break;
            case 2:  // the root of the current drive
            case 3:  // between folders
                put(L'\\');
                break;
            case 4:  // the parent folder
                put(L'.'), put(L'.'), put(L'\\');
                break;
            case 5:  // a URL: its length, then its characters
                // Steps over the length, which would otherwise be copied into the name or read as
                // a path code. The characters after it go through the default case.
                if (p[1]) ++p;
                break;
            case 6:  // the start-up and library folders of the program that wrote it
            case 7:
            case 8:
                break;
            default:
                put(*p);
                break;
        }
    }
}

// Each BIFF8 SUPBOOK that is read adds exactly one entry to bookMap, because EXTERNSHEET entries
// refer to these records by their order. A record passed over without an entry would shift all
// later ones.
bool ExcelWorkbookReader::ReadSupBook() {
    if (!Biff8()) return true;
    ExternSheetTable* table = book_.externSheets;
    if (!table) return SetError(kErrOutOfMemory), false;
    BiffBody body(records_);
    uint32_t sheetCount = body.U16(0);
    uint16_t marker = body.U16(2);
    if (body.bad) return Damaged();
    // This marker stands for the workbook itself, entered as book 0.
    if (marker == 0x0401) return table->bookMap.Add(0) >= 0;
    // Add-in functions take their SUPBOOK index without a book.
    if (marker == 0x3A01 || book_.externalBooks.GetSize() > kMaxExcelBooks) return table->bookMap.Add(kNoExternalBook) >= 0;
    // From here on the marker is the character count of the encoded path.
    uint32_t used = 0;
    if (!TextAt(body, 4, marker, text_, kBiffStringCharacters, &used)) return Damaged();
    // The book belongs to this method until AddBook takes it, so each failing exit before that
    // deletes it. A new sheet likewise has to be deleted until the book has taken it.
    auto* linked = NewObject<ExternalBook>();
    if (!linked) return SetError(kErrOutOfMemory), false;
    DecodeSupBookPath(text_, linked->fileName, MAX_PATH);
    size_t nameLength = std::wcslen(linked->fileName);
    if (nameLength >= 4 && _wcsicmp(linked->fileName + nameLength - 4, L".xls") == 0) linked->fileType = 9;
    uint32_t at = 4 + used;
    for (uint32_t i = 0; i < sheetCount; ++i) {
        uint32_t count = body.U16(at);
        uint32_t size = 0;
        // A sheet count larger than the record holds ends here, at the first name that lies beyond
        // the body.
        if (body.bad || !TextAt(body, at + 2, count, text_, kBiffStringCharacters, &size)) {
            delete linked;
            return Damaged();
        }
        at += 2 + size;
        auto* sheet = NewObject<ExternalSheet>();
        if (!sheet) {
            delete linked;
            return SetError(kErrOutOfMemory), false;
        }
        std::wcsncpy(sheet->name, text_, kSheetNameCapacity - 1);
        sheet->name[kSheetNameCapacity - 1] = L'\0';
        if (linked->AddSheet(sheet) < 0) {
            delete sheet;
            delete linked;
            return false;
        }
    }
    int32_t index = book_.externalBooks.AddBook(linked);
    if (index < 0) {
        delete linked;
        return false;
    }
    return table->bookMap.Add(static_cast<uint16_t>(index)) >= 0;
}

bool ExcelWorkbookReader::ReadExternSheet() {
    if (!Biff8()) return true;
    ExternSheetTable* table = book_.externSheets;
    if (!table || table->xti.GetSize() == 0) return SetError(kErrOutOfMemory), false;
    BiffBody body(records_);
    uint32_t count = body.U16(0);
    // Each entry takes 6 bytes after the 2-byte count, so a body of 14 bytes holds at most two.
    // Testing body.bad first makes sure the length is at least 2 and the subtraction cannot wrap.
    if (body.bad || count > (body.length - 2) / 6) return Damaged();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 2 + 6 * i;
        // Three 16-bit values per entry, kept in file order: the SUPBOOK index, the first sheet
        // and the last sheet.
        for (uint32_t k = 0; k < 3; ++k)
            if (table->xti.Add(body.U16(at + 2 * k)) < 0) return false;
    }
    // Done after all entries are in. A further EXTERNSHEET record appends to the same list and
    // stores the count again.
    table->StoreCount();
    return true;
}

// The task sheet: its text cells become the workbook's tasks.
bool ExcelWorkbookReader::ReadTaskSheet() {
    TaskSheetReader tasks(book_);
    while (records_.Next()) {
        BiffBody body(records_);
        // Read for every record, even one that holds no cell. That does no harm, as body.bad is
        // looked at only in the cell cases.
        uint32_t row = body.U16(0), column = body.U16(2);
        switch (records_.type) {
            case kBiffEof:
                return true;
            case kBiffBof:
                // A nested substream has an EOF of its own, which would end the task sheet too
                // early if it were not skipped as a whole.
                if (!SkipExcelSubstream(state_)) return false;
                break;
            case kBiffLabel:
            case kBiffRString: {
                uint32_t count = body.U16(6);
                if (body.bad || !TextAt(body, 8, count, text_, kBiffStringCharacters, nullptr))
                    return Damaged();
                if (!tasks.Cell(static_cast<int32_t>(column), static_cast<int32_t>(row), text_)) return false;
                break;
            }
            case kBiffLabelSst: {
                uint32_t index = body.U32(6);
                // Cells refer to strings by their place in the SST of the globals, so that record
                // must have been read by now.
                if (body.bad || index >= static_cast<uint32_t>(state_.sharedStrings.GetSize())) return Damaged();
                const auto* text = static_cast<const wchar_t*>(g_stringPool->Get(state_.sharedStrings[static_cast<int32_t>(index)]));
                if (!tasks.Cell(static_cast<int32_t>(column), static_cast<int32_t>(row), text ? text : L"")) return false;
                break;
            }
            default:
                break;
        }
    }
    // The records ended before the EOF. Run then stops its loop, and unless an error is pending it
    // still finishes the workbook with what was read.
    return false;
}

bool ExcelWorkbookReader::ReadSubstream() {
    BiffBody body(records_);
    uint16_t kind = body.U16(2);
    int32_t position = substreamsRead_++;
    // A substream without a BOUNDSHEET record has no sheet to fill and is passed over.
    if (position >= boundSheets_) return SkipExcelSubstream(state_);
    int32_t index = state_.SheetFromPosition(position);
    // Positions are never negative here, so a negative index can only mean the task sheet.
    if (index < 0) return ReadTaskSheet();
    if (index >= book_.GetSheetCount()) return Damaged();
    Sheet& sheet = *book_.sheets[index];
    if (kind == kSubstreamMacro) {
        // The macro sheet stays in the workbook, empty and internal, so that the indexes of the
        // sheets after it still hold.
        sheet.visibility = kSheetInternal;
        return SkipExcelSubstream(state_);
    }
    // A chart sheet becomes internal too, but its records are read like those of any other sheet.
    if (kind == kSubstreamChart) sheet.visibility = kSheetInternal;
    return ReadExcelSheet(state_, sheet);
}

// Handles one record of the globals. True goes on to the next, also for records nobody needs;
// false ends the reading.
bool ExcelWorkbookReader::Handle() {
    BiffBody body(records_);
    switch (records_.type) {
        case kBiffProtect:
            book_.isProtected = body.U16(0) == 1 ? 1 : 0;
            return true;
        case kBiffExternSheet:
            return ReadExternSheet();
        case kBiffName:
            return ReadName();
        case kBiffDateMode:
            state_.date1904 = body.U16(0) == 1;
            return true;
        case kBiffFilePass:
            SetError(kErrPasswordProtected);
            return false;
        case kBiffFont:
            return ReadFont();
        case kBiffWindow1: {
            uint8_t flags = body.U8(8);
            uint16_t tab = body.U16(10);
            // A WINDOW1 that is too short is ignored: the tab setting stays as it is and Finish
            // chooses the active sheet by other means.
            if (body.bad) return true;
            if (Biff8()) book_.showSheetTabs = (flags & 0x20) ? 1 : 0;
            activeTab_ = tab;  // settled once the sheets are known
            return true;
        }
        case kBiffCodePage: {
            uint16_t codePage = body.U16(0);
            // Matters for BIFF5 only, whose texts are bytes in this code page. An unusable one
            // leaves the previous in force.
            if (!Biff8() && !body.bad && IsCodePageUsable(codePage)) {
                book_.codePage = codePage;
                state_.codePage = codePage;
            }
            return true;
        }
        case kBiffBoundSheet:
            return ReadBoundSheet();
        case kBiffPalette: {
            uint32_t count = body.U16(0);
            // The count must fit both the workbook's palette and the record, with 4 bytes per
            // colour. Colours beyond the count keep their present values.
            if (body.bad || count > kPaletteSize || count > (body.length - 2) / 4) return Damaged();
            for (uint32_t i = 0; i < count; ++i) book_.palette[i] = body.U32(2 + 4 * i) & 0x00FFFFFFu;
            book_.paletteCount = static_cast<uint16_t>(count);
            book_.customPalette = 1;
            return true;
        }
        case kBiffXf:
            return ReadXf();
        case kBiffSst:
            // A second SST replaces the first, so the references to the first one's strings are
            // given back before the list is filled again.
            ReleaseSharedStrings();
            ReadSharedStringTable(records_, -1, &state_.sharedStrings);
            return !ErrorPending();
        case kBiffSupBook:
            return ReadSupBook();
        case kBiffFormat:
            return ReadFormat();
        default:
            return true;
    }
}

// The sheet names of the names that came before their sheets.
void ExcelWorkbookReader::NameLaterSheets() {
    DefinedNameTable* names = book_.definedNames;
    for (int32_t index : laterSheetNames_) {
        if (!names || index >= names->GetSize() || !(*names)[index].name) continue;
        DefinedName& entry = (*names)[index];
        // The entry "1!Total" gives position 1 and the rest "!Total". If that sheet is called
        // "Sheet2", the name becomes "Sheet2!Total".
        int32_t position = static_cast<int32_t>(std::wcstol(entry.name, nullptr, 10));
        const wchar_t* rest = std::wcschr(entry.name, L'!');
        int32_t sheet = state_.SheetFromPosition(position);
        // An entry whose sheet does not exist, or is the task sheet, keeps its position as the
        // prefix.
        if (!rest || position >= boundSheets_ || sheet < 0 || sheet >= book_.GetSheetCount()) continue;
        wchar_t text[kSheetNameCapacity + 2 * 256];
        swprintf(text, sizeof text / sizeof text[0], L"%ls%ls", book_.sheets[sheet]->name, rest);
        if (names->Find(text) >= 0) continue;  // a damaged file: the position stays
        // The copy is made before the old text is freed, so running out of memory leaves the entry
        // with a valid name.
        wchar_t* copy = WorkbookAllocStringBuffer(text);
        if (!copy) {
            SetError(kErrOutOfMemory);
            return;
        }
        std::wcscpy(copy, text);
        WorkbookFree(entry.name);
        entry.name = copy;
    }
    laterSheetNames_.SetSize(0);
}

// The sheet to activate: WINDOW1's current tab, else the sheet whose WINDOW2
// says it is selected, else the first shown sheet. A workbook without a
// shown sheet gets one empty sheet.
void ExcelWorkbookReader::Finish() {
    // If the empty sheet cannot be made, the error is left pending for Run to find.
    if (book_.CountShownSheets() == 0 && !book_.AddSheet(nullptr)) return;
    int32_t index = activeTab_ >= 0 ? state_.SheetFromPosition(activeTab_) : -1;
    if (index < 0 || index >= book_.GetSheetCount()) index = state_.activeSheet;
    Sheet* sheet = index >= 0 && index < book_.GetSheetCount() ? book_.sheets[index] : nullptr;
    // A hidden or internal sheet is never made active, even when the file names it.
    if (!sheet || sheet->visibility != kSheetShown) sheet = book_.FirstShownSheet();
    book_.SetActiveSheet(sheet);
}

// Returns 1 when the workbook was read and 0 on failure. A pending error decides which, not the
// way the loop ended.
int32_t ExcelWorkbookReader::Run() {
    if (!records_.Allocate()) return 0;
    // Must come before any other format is added: the table below relies on the built-in formats
    // having fixed pool indexes.
    book_.AddBuiltinNumberFormats();
    if (ErrorPending()) return 0;
    // Excel's built-in number-format ids and the pool's built-in formats.
    static const struct {
        uint16_t id;
        uint16_t index;
    } kBuiltinFormats[] = {
        {0, 0},   {1, 1},   {2, 2},   {5, 3},   {6, 3},   {42, 3},  {7, 4},   {8, 4},
        {44, 4},  {10, 5},  {14, 6},  {15, 7},  {16, 8},  {17, 9},  {18, 10}, {19, 12},
        {20, 11}, {21, 13}, {22, 14}, {45, 13}, {46, 13}, {47, 13}, {49, 15},
    };
    for (const auto& entry : kBuiltinFormats) SetFormatMap(entry.id, entry.index);
    if (ErrorPending()) return 0;
    // The globals' own BOF.
    if (!records_.Next()) return 0;
    if (records_.type != kBiffBof && records_.type != kBiffBof2 && records_.type != 0x409 && records_.type != 0x209)
        return Damaged(), 0;
    bool globalsDone = false;
    // Ends when the globals are over and each BOUNDSHEET has had its substream. A stream that
    // stops early leaves through the break and counts as failure only if an error is pending.
    while (!globalsDone || substreamsRead_ < boundSheets_) {
        if (!records_.Next()) break;
        if (records_.type == kBiffBof) {
            if (!globalsDone) {
                // A sheet before the globals' EOF: the globals ended without one.
                globalsDone = true;
                NameLaterSheets();
            }
            if (!ReadSubstream()) break;
            continue;
        }
        if (records_.type == kBiffEof) {
            // The readers of sheet substreams consume their own EOF, so the first one met here
            // closes the globals. By now all sheets are known and the waiting names can be
            // completed.
            if (!globalsDone) NameLaterSheets();
            globalsDone = true;
            continue;
        }
        if (globalsDone) continue;  // between substreams
        if (!Handle()) break;
    }
    if (ErrorPending()) return 0;
    Finish();
    if (ErrorPending()) return 0;
    // Volatile formulas have to be computed afresh, and only now are all the sheets they may refer
    // to in place.
    if (state_.volatileFound) RecalculationChain::RecalculateAll();
    return ErrorPending() ? 0 : 1;
}

// The string of a linked Excel file's shared string table with the index
// `wanted`, for the fetch of a LABELSST cell: the SST body is given, its
// CONTINUE records follow in the stream. The pool index (one reference), or
// -2 when the string is not there.
int32_t ReadLinkedSharedString(const uint8_t* body, uint32_t length, Stream& stream, int32_t wanted) {
    if (!body || length > kBiffRecordCapacity || wanted < 0) return -2;
    BiffRecordReader records(stream);
    if (!records.Allocate()) return -2;
    // The record is rebuilt in a reader of its own, so the stream must stand right behind the SST
    // for the CONTINUE records to be found. The length was checked against the buffer above.
    std::memcpy(records.body, body, length);
    records.type = kBiffSst;
    records.length = static_cast<uint16_t>(length);
    int32_t slot = ReadSharedStringTable(records, wanted, nullptr);
    return slot >= 0 ? slot : -2;
}

}  // namespace

// The function is local to this file, so code that fetches from linked books can reach it only
// through this hook, which must be installed before the first such fetch.
void InstallExcelReaderHooks() { g_linkedBookHooks.readSharedString = ReadLinkedSharedString; }

int32_t ReadExcelWorkbook(Workbook& book, Stream& stream, int32_t fileType) {
    int32_t unconvertible = 0;
    int32_t result;
    {
        BiffRecordReader records(stream);
        ExcelWorkbookReader reader(book, records, fileType);
        result = reader.Run();
        // Copied out because the reader ends with this block. Its pool references are thus given
        // back before the message box waits for the user.
        unconvertible = reader.Unconvertible();
    }
    if (result && unconvertible > 0) {
        // Told once per open, so that nobody saves over the original unaware.
        wchar_t text[kErrorTextLength];
        // The built-in English text stands in when the program string cannot be loaded.
        if (LoadProgramString(kStringUnreadFormulas, text, kErrorTextLength) == 0)
            std::wcscpy(text, L"Some formulas could not be read and now show #N/A.");
        ShowMessageBox(nullptr, text, L"Velmo", MB_OK | MB_ICONWARNING);
    }
    return result;
}
