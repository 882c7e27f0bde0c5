/*
 * Finds an input for one cell that brings another to a target, using the sheet itself as the
 * function. SolveGoalSeek saves the changing cell, lets BracketGoalSeekRoot find two inputs with
 * opposite signs, then halves the interval; both go through EvaluateGoalSeekObjective, which
 * writes the cell and recalculates. The problem is shared through `g_goalSeek`, so ActGoalSeek and
 * FnGoalSeek fill it before solving. They differ in reporting: a message box or an error code,
 * against a value on the stack.
 */
#include "actions/goal_seek.h"

#include <cmath>
#include <windows.h>

#include "actions/action_arguments.h"
#include "formula/recalc_chain.h"
#include "formula/value_stack.h"
#include "model/cell_ref.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/message_box.h"

GoalSeekProblem g_goalSeek;

namespace {

bool InSheet(int32_t column, int32_t row) {
    return column >= 0 && column <= kLastColumn && row >= 0 && row <= kLastRow;
}

}  // namespace

// Leaves x in the changing cell, so restoring it is up to the caller. With a target of 10 and a
// set cell at 12, f is 2.
bool EvaluateGoalSeekObjective(double x, double& f) {
    Sheet* sheet = ActionSheet();
    if (!sheet || !std::isfinite(x)) return false;
    Cell trial;
    trial.value.SetNumber(x);
    trial.format = -1;
    sheet->SetCell(g_goalSeek.changingColumn, g_goalSeek.changingRow, trial);
    RecalculationChain::RecalculateAll();
    CellValue value{};
    sheet->GetValue(g_goalSeek.setColumn, g_goalSeek.setRow, value);
    // A set cell without a number gives no objective at all.
    if (value.type != kValueNumber && value.type != kValueDateTime) return false;
    f = value.GetDouble() - g_goalSeek.target;
    return std::isfinite(f);
}

bool BracketGoalSeekRoot(double& x0, double& x1, double& f0, double& f1, int32_t limit) {
    Sheet* sheet = ActionSheet();
    if (!sheet) return false;
    // Read before the first trial overwrites the cell. Anything but a plain number, such as text
    // or a date, starts the search at 0.
    const CellValue* start = sheet->GetValuePtr(g_goalSeek.changingColumn, g_goalSeek.changingRow);
    x0 = start && start->type == kValueNumber ? start->GetDouble() : 0.0;
    x1 = x0 + 1e-6;
    if (!EvaluateGoalSeekObjective(x0, f0) || !EvaluateGoalSeekObjective(x1, f1)) return false;
    if (f0 * f1 < 0) return true;
    double step = 1e-6;
    bool lastLeft = true;
    for (int32_t i = 1;;) {
        const double old0 = x0;
        const double old1 = x1;
        // Steps past the end whose objective is nearer zero. The step grows tenfold while the
        // direction holds and shrinks to a tenth when it turns: from 0 and 1e-6, a first move left
        // gives -1e-5 and 0, the next left -1.1e-4 and -1e-5.
        if (std::fabs(f0) < std::fabs(f1)) {
            step *= lastLeft ? 10 : 0.1;
            lastLeft = true;
            x1 = x0;
            x0 = x0 - step;
        } else {
            step *= lastLeft ? 0.1 : 10;
            lastLeft = false;
            x0 = x1;
            x1 = x1 + step;
        }
        // Trials that no longer move would only repeat themselves.
        if (x0 == old0 && x1 == old1) return false;
        if (!EvaluateGoalSeekObjective(x0, f0) || !EvaluateGoalSeekObjective(x1, f1)) return false;
        if (++i >= limit) return false;
        if (f0 * f1 < 0) return true;
    }
}

bool SolveGoalSeek() {
    Sheet* sheet = ActionSheet();
    if (!sheet || !InSheet(g_goalSeek.changingColumn, g_goalSeek.changingRow) ||
        !InSheet(g_goalSeek.setColumn, g_goalSeek.setRow))
        return false;
    // The changing cell as it was, given back when no solution is found.
    Cell original;
    sheet->GetCell(g_goalSeek.changingColumn, g_goalSeek.changingRow, original);
    Cell saved;
    // A separate copy, because the trials overwrite the cell itself.
    Cell::CopyTo(original, saved, sheet->index, g_goalSeek.changingColumn, g_goalSeek.changingRow, false);
    // Checked before any trial, so a failed copy leaves the sheet untouched.
    if (OutOfMemoryPending()) {
        CellValue::Release(saved.value, false);
        return false;
    }

    bool found = false;
    double x0 = 0, x1 = 0, f0 = 0, f1 = 0;
    if (BracketGoalSeekRoot(x0, x1, f0, f1, kGoalSeekStepLimit)) {
        for (int32_t i = 1; i < kGoalSeekStepLimit; ++i) {
            const double m = x0 + (x1 - x0) * 0.5;
            // A bracket that no longer narrows has given all it can.
            if (m == x0 || m == x1) break;
            double fm = 0;
            if (!EvaluateGoalSeekObjective(m, fm)) break;
            if (std::fabs(fm) < kGoalSeekTolerance) {
                // A hit on the last step counts as reaching the limit: at i = 99999, 100000 <
                // 100000 is false.
                found = i + 1 < kGoalSeekStepLimit;
                break;
            }
            // Only the sign of f0 matters, and x0 moves only to a point with that same sign, so f0
            // needs no update.
            if (fm * f0 < 0)
                x1 = m;
            else
                x0 = m;
        }
    }
    if (found) {
        CellValue::Release(saved.value, false);
        return true;
    }
    // Trials have replaced the cell by now, so the copy goes back and dependent cells are
    // recalculated.
    sheet->SetCell(g_goalSeek.changingColumn, g_goalSeek.changingRow, saved);
    RecalculationChain::RecalculateAll();
    return false;
}

void ActGoalSeek() {
    double target = 0;
    // Popped in reverse of the pushing order, so the target comes first.
    PopNumber(target);
    g_goalSeek.setRow = PopActionInt();
    g_goalSeek.setColumn = PopActionInt();
    g_goalSeek.changingRow = PopActionInt();
    g_goalSeek.changingColumn = PopActionInt();
    g_goalSeek.target = target;
    if (!SolveGoalSeek()) {
        SetError(kErrIterationLimit);
        return;
    }
    wchar_t text[kErrorTextLength];
    if (LoadProgramString(kGoalSeekFoundString, text, kErrorTextLength) == 0) text[0] = L'\0';
    ShowMessageBox(GetDefaultMessageOwner(), text, L"Velmo", MB_OK | MB_ICONINFORMATION);
}

namespace {

// A task's reference to one cell of the active sheet; false for a range,
// another sheet or another workbook.
bool ActiveSheetCell(const SheetRef& ref, int32_t& column, int32_t& row) {
    const Sheet* sheet = ActionSheet();
    if (!sheet || !ref.IsSet() || ref.book != 0 || ref.firstSheet != ref.lastSheet ||
        ref.firstSheet != sheet->index || !ref.range.IsSingleCell())
        return false;
    column = ref.range.firstCol;
    row = ref.range.firstRow;
    return InSheet(column, row);
}

}  // namespace

void FnGoalSeek() {
    SheetRef changing{};
    PopLocalReference(changing);
    double target = 0;
    PopNumber(target);
    SheetRef set{};
    PopLocalReference(set);
    // Errors from the three pops end the call before the shared problem or the sheet is touched.
    if (!CheckPendingError()) return;
    // Filled locally, so a bad reference leaves `g_goalSeek` as it was.
    GoalSeekProblem problem;
    problem.target = target;
    if (!ActiveSheetCell(set, problem.setColumn, problem.setRow) ||
        !ActiveSheetCell(changing, problem.changingColumn, problem.changingRow)) {
        PushError(kCellErrorRef);
        return;
    }
    g_goalSeek = problem;
    const bool found = SolveGoalSeek();
    RecalculationChain::RecalculateAll();
    // Set on failure too, since trials may have been written by then.
    if (g_workbook) g_workbook->SetModified(true);
    if (found) {
        CellValue empty{};
        empty.SetEmpty();
        PushValue(empty);
    } else {
        PushError(kCellErrorNum);
    }
}
