// Goal seek: the number that, written into a changing cell of the active
// sheet, makes the value of a set cell equal a target. A bracket search
// followed by bisection, every trial written into the cell and the workbook
// recalculated.
#pragma once
#include <cstdint>

// The solver's problem: both cells on the active sheet.
struct GoalSeekProblem {
    int32_t setColumn = 0;
    int32_t setRow = 0;
    int32_t changingColumn = 0;
    int32_t changingRow = 0;
    double target = 0;
};
extern GoalSeekProblem g_goalSeek;

constexpr int32_t kGoalSeekStepLimit = 100000;
constexpr double kGoalSeekTolerance = 1e-15;
constexpr int kGoalSeekFoundString = 5751;  // "Goal Seeking found a solution."

// Writes x into the changing cell (a Number, format -1), recalculates and
// gives the set cell's number minus the target. False when the set cell
// holds no number or the result is not finite.
bool EvaluateGoalSeekObjective(double x, double& f);
// Two trials whose objectives have opposite signs; false when the limit was
// reached, the trials stopped moving or an objective could not be had.
bool BracketGoalSeekRoot(double& x0, double& x1, double& f0, double& f1, int32_t limit);
// Runs the search on g_goalSeek. On success the changing cell holds the
// solution; on failure it is given back the value and format it had. The
// workbook is recalculated either way.
bool SolveGoalSeek();

// 243: changing column, changing row, set column, set row (SmallInt each),
// target (Number). Success shows string 5751; failure sets error 55.
void ActGoalSeek();

// The task function GoalSeek (setCell, toValue, chngCell): both references
// single cells of the active sheet, else #REF!. Runs the solver,
// recalculates and marks the workbook modified; an empty result on
// success, #NUM! on failure. It shows no message.
void FnGoalSeek();
