// Conformance with Excel's own results: the self-checking workbooks and the
// Excel-authored test files of the shared fixtures hold, for every formula,
// the result Excel stored. Each file is opened, recalculated, and every
// formula's new result is compared with the stored one. Every difference
// must be on the list in tests/data/xls_conformance_differences.txt, with
// the reason; a difference that is not there fails the test.
//
// With VELMO_CONFORMANCE_OUT set to a path, the differences found are also
// written there, one per line, with the two values and the formula in place
// of the reason (to be replaced by the real reason before the line goes in).
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fileio/file_dispatch.h"
#include "formula/bytecode.h"
#include "formula/defined_names.h"
#include "formula/formula_text.h"
#include "formula/recalc_chain.h"
#include "model/cell_ref.h"
#include "model/error_state.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "actions/workbook_lifetime.h"
#include "test_support.h"

namespace {

std::string Utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string out(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// Same result: numbers within a relative 1e-9 (Excel stores 15 digits),
// texts, logical values and errors exactly; an empty text and an empty
// result are the same.
bool SameResult(const CellValue& stored, const CellValue& now) {
    if (stored.IsNumeric() && now.IsNumeric()) {
        double a = stored.GetDouble(), b = now.GetDouble();
        return a == b || std::fabs(a - b) <= 1e-9 * std::fmax(std::fabs(a), std::fabs(b)) || std::fabs(a - b) < 1e-12;
    }
    auto emptyText = [](const CellValue& v) {
        return v.type == kValueEmpty || (v.type == kValueString && CellValue::GetString(v)[0] == 0);
    };
    if (emptyText(stored) && emptyText(now)) return true;
    if (stored.type != now.type) return false;
    if (stored.type == kValueString) return std::wcscmp(CellValue::GetString(stored), CellValue::GetString(now)) == 0;
    if (stored.type == kValueLogical || stored.type == kValueError) return stored.GetInt() == now.GetInt();
    return true;
}

// The list: "@NAME<TAB>text" defines a reason, "file<TAB>sheet<TAB>cell<TAB>@NAME"
// lists a cell; "#" begins a comment. Gives cell -> reason name, and the
// reasons by name.
std::map<std::string, std::string> LoadDifferenceList(std::map<std::string, std::string>& reasons) {
    std::map<std::string, std::string> list;
    std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/tests/data/xls_conformance_differences.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '@') {
            size_t tab = line.find('\t');
            if (tab != std::string::npos) reasons[line.substr(0, tab)] = line.substr(tab + 1);
            continue;
        }
        size_t third = line.find('\t', line.find('\t', line.find('\t') + 1) + 1);
        if (third == std::string::npos) continue;
        list[line.substr(0, third)] = line.substr(third + 1);
    }
    return list;
}

std::vector<std::wstring> ConformanceFiles() {
    std::vector<std::wstring> files;
    std::string base = SharedFixturesDir();
    if (base.empty()) return files;
    for (const char* folder : {"xls/selfcheck", "xls/poi"}) {
        std::wstring dir;
        for (char c : base + "/" + folder) dir += c == '/' ? L'\\' : static_cast<wchar_t>(c);
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((dir + L"\\*.xls").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) continue;
        do files.push_back(dir + L"\\" + found.cFileName);
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return files;
}

struct Difference {
    std::string key;
    std::string values;
    bool fromUnreadFormula;  // the cell holds the #N/A formula or uses one
};

// Whether a cell's formula is the #N/A formula that unreadable formulas get,
// or reads (through references and names, on sheets of the workbook) a cell
// that is.
class UnreadFormulaTrace {
public:
    bool Reaches(int32_t sheet, int32_t column, int32_t row) {
        if (sheet < 0 || sheet >= g_workbook->GetSheetCount()) return false;
        uint64_t key = static_cast<uint64_t>(sheet) << 32 | static_cast<uint32_t>(column) << 16 | static_cast<uint32_t>(row);
        auto found = seen_.find(key);
        if (found != seen_.end()) return found->second;
        seen_[key] = false;  // a cycle reaches nothing new
        const Cell* cell = g_workbook->sheets[sheet]->GetCellPtr(column, row);
        bool result = false;
        if (cell && cell->value.type == kValueFormula) {
            FormulaNode* node = cell->value.GetFormula();
            auto* code = static_cast<ByteCode*>(g_formulaPool->Get(static_cast<int32_t>(node->poolIndex)));
            result = code && Walk(code, sheet, column, row, 0);
        }
        seen_[key] = result;
        return result;
    }

private:
    static bool IsNotAvailableFormula(const ByteCode* code) {
        const uint8_t* t = code->Tokens();
        return code->length == 4 && t[0] == kOpError && t[1] == kCellErrorNA && t[3] == kOpEnd;
    }
    bool Range(int32_t sheet, const CellRef& a, const CellRef& b, int32_t column, int32_t row) {
        int32_t r1 = a.ResolvedRow(row), r2 = b.ResolvedRow(row);
        int32_t c1 = a.ResolvedColumn(column), c2 = b.ResolvedColumn(column);
        if (r1 > r2) std::swap(r1, r2);
        if (c1 > c2) std::swap(c1, c2);
        Sheet& target = *g_workbook->sheets[sheet];
        int32_t last = std::min(r2, target.LastRowIndex());
        for (int32_t r = r1; r <= last; ++r) {
            if (!target.RowExists(r)) continue;
            int32_t end = std::min(c2, target.GetRowEndColumn(r) - 1);
            for (int32_t c = c1; c <= end; ++c)
                if (Reaches(sheet, c, r)) return true;
        }
        return false;
    }
    bool Walk(ByteCode* code, int32_t sheet, int32_t column, int32_t row, int depth) {
        if (IsNotAvailableFormula(code)) return true;
        if (depth > 8) return false;
        bool reached = false;
        ForEachToken(code->Tokens(), code->length, [&](uint8_t opcode, const uint8_t* operand) {
            if (reached) return;
            CellRef a, b;
            switch (opcode) {
                case kOpCellRef:
                    std::memcpy(&a, operand, 4);
                    reached = Range(sheet, a, a, column, row);
                    break;
                case kOpAreaRef:
                    std::memcpy(&a, operand, 4);
                    std::memcpy(&b, operand + 4, 4);
                    reached = Range(sheet, a, b, column, row);
                    break;
                case kOpCellRef3D:
                case kOpAreaRef3D:
                    if (operand[1] != 0) break;
                    std::memcpy(&a, operand + 4, 4);
                    if (opcode == kOpAreaRef3D)
                        std::memcpy(&b, operand + 8, 4);
                    else
                        b = a;
                    for (int32_t s = operand[2]; s <= operand[3] && !reached; ++s)
                        reached = s < g_workbook->GetSheetCount() && Range(s, a, b, column, row);
                    break;
                case kOpName: {
                    uint16_t index;
                    std::memcpy(&index, operand, 2);
                    DefinedNameTable* names = g_workbook->definedNames;
                    if (names && index < names->GetSize() && (*names)[index].code)
                        reached = Walk((*names)[index].code, sheet, column, row, depth + 1);
                    break;
                }
                default:
                    break;
            }
        });
        return reached;
    }

    std::map<uint64_t, bool> seen_;
};

// Opens the file, keeps every formula's stored result, recalculates and
// gives the cells whose result changed.
std::vector<Difference> Compare(const std::wstring& path, int32_t& formulas) {
    std::vector<Difference> differences;
    OpenDocumentFile(path.c_str());
    ClearError();
    std::string file = Utf8(path.substr(path.find_last_of(L'\\') + 1).c_str());
    struct Stored {
        FormulaNode* node;
        CellValue value;
        int32_t sheet, column, row;
    };
    std::vector<Stored> stored;
    for (Sheet* sheet : g_workbook->sheets) {
        for (int32_t row = 0; row < sheet->rows.GetSize(); ++row) {
            SheetRow* record = sheet->rows[row];
            if (!record) continue;
            for (int32_t column = record->firstColumn; column < record->EndColumn(); ++column) {
                Cell& cell = record->cells[column];
                if (cell.value.type != kValueFormula) continue;
                FormulaNode* node = cell.value.GetFormula();
                Stored entry{node, {}, sheet->index, column, row};
                CellValue::CopyTo(node->cachedValue, entry.value);
                stored.push_back(entry);
            }
        }
    }
    formulas += static_cast<int32_t>(stored.size());
    RecalculationChain::RecalculateAll();
    ClearError();
    UnreadFormulaTrace trace;
    for (Stored& entry : stored) {
        if (!SameResult(entry.value, entry.node->cachedValue)) {
            CellRef ref{static_cast<uint16_t>(entry.row), static_cast<uint16_t>(entry.column)};
            wchar_t where[kCellRefTextCapacity];
            ref.ToText(where, kCellRefTextCapacity, false);
            std::string key = file + "\t" + Utf8(g_workbook->sheets[entry.sheet]->name) + "\t" + Utf8(where);
            wchar_t text[kFormulaTextCapacity];
            if (!entry.node->GetFormulaText(text)) text[0] = 0;
            std::string values = "Excel " + Utf8(ShowCellValue(entry.value).c_str()) + ", here " +
                                 Utf8(ShowCellValue(entry.node->cachedValue).c_str()) + ", " + Utf8(text);
            differences.push_back({key, values, trace.Reaches(entry.sheet, entry.column, entry.row)});
        }
        CellValue::Release(entry.value, false);
    }
    return differences;
}

TEST(ExcelConformanceTest, RecalculatedResultsMatchExcelsOrAreListedWithTheReason) {
    ResetProgramState();
    MessageBoxCapture boxes;
    std::vector<std::wstring> files = ConformanceFiles();
    if (files.empty()) GTEST_SKIP() << "shared fixtures absent: ../shared/fixtures/xls";
    std::map<std::string, std::string> reasons;
    std::map<std::string, std::string> list = LoadDifferenceList(reasons);
    const char* out = std::getenv("VELMO_CONFORMANCE_OUT");
    std::ofstream written;
    if (out) written.open(out);
    int32_t formulas = 0, found = 0, unlisted = 0;
    for (const std::wstring& path : files) {
        for (const Difference& difference : Compare(path, formulas)) {
            ++found;
            if (written.is_open())
                written << difference.key << "\t" << (difference.fromUnreadFormula ? "#N/A formula: " : "") << difference.values
                        << "\n";
            auto entry = list.find(difference.key);
            if (entry == list.end() || reasons.find(entry->second) == reasons.end()) {
                ++unlisted;
                ADD_FAILURE() << "not on the list with a reason: " << difference.key << " (" << difference.values << ")";
                continue;
            }
            // The reasons about unreadable formulas are checked, not taken on trust.
            bool unread = entry->second == "@unread" || entry->second == "@uses-unread";
            EXPECT_EQ(unread, difference.fromUnreadFormula) << difference.key << " is listed as " << entry->second;
        }
    }
    DestroyWorkbookObject();
    EXPECT_GT(formulas, 1000) << "the files hold thousands of formulas";
    std::printf("conformance: %d formulas, %d differences, %d unlisted\n", formulas, found, unlisted);
}

}  // namespace
