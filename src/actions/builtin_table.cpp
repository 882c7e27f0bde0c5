// The records of the built-in function table (declared, with its look-ups,
// in formula/builtin_table.h). It is defined here, above the worksheet
// functions and beside the hidden actions and the task functions, because it
// names the handlers of all three.
#include "formula/builtin_table.h"

#include "actions/cell_actions.h"
#include "actions/goal_seek.h"
#include "actions/insert_delete.h"
#include "actions/sheet_actions.h"
#include "actions/sort.h"
#include "formula/interpreter.h"
#include "functions/address_function.h"
#include "functions/aggregate_functions.h"
#include "functions/database_functions.h"
#include "functions/date_functions.h"
#include "functions/distribution_functions.h"
#include "functions/financial_functions.h"
#include "functions/lookup_functions.h"
#include "functions/math_functions.h"
#include "functions/regression_functions.h"
#include "functions/statistical_functions.h"
#include "functions/text_functions.h"
#include "model/validation.h"
#include "tasks/task_functions.h"

// Each record: handler, minimum and maximum argument count, name, hint string,
// description string, category. A null handler marks an entry not built yet;
// the comment names the handler that belongs there.
const BuiltinFunction g_builtinFunctions[kBuiltinCount] = {
    // Worksheet functions.
    {FnAbs, 1, 1, L"Abs", 3000, 5500, kCategoryMathTrig},  // 0 FnAbs
    {FnCount, 1, 30, L"Count", 3002, 5501, kCategoryStatistical},  // 1 FnCount
    {FnCountA, 1, 30, L"CountA", 3002, 5502, kCategoryStatistical},  // 2 FnCountA
    {FnSum, 1, 30, L"Sum", 3001, 5503, kCategoryMathTrig},  // 3 FnSum
    {FnProduct, 1, 30, L"Product", 3001, 5504, kCategoryMathTrig},  // 4 FnProduct
    {FnAverage, 1, 30, L"Average", 3001, 5505, kCategoryStatistical},  // 5 FnAverage
    {FnMax, 1, 30, L"Max", 3001, 5506, kCategoryStatistical},  // 6 FnMax
    {FnMin, 1, 30, L"Min", 3001, 5507, kCategoryStatistical},  // 7 FnMin
    {FnSin, 1, 1, L"Sin", 3000, 5508, kCategoryMathTrig},  // 8 FnSin
    {FnCos, 1, 1, L"Cos", 3000, 5509, kCategoryMathTrig},  // 9 FnCos
    {FnTan, 1, 1, L"Tan", 3000, 5510, kCategoryMathTrig},  // 10 FnTan
    {FnAtan, 1, 1, L"Atan", 3000, 5511, kCategoryMathTrig},  // 11 FnAtan
    {FnAsin, 1, 1, L"Asin", 3000, 5512, kCategoryMathTrig},  // 12 FnAsin
    {FnAcos, 1, 1, L"Acos", 3000, 5513, kCategoryMathTrig},  // 13 FnAcos
    {FnPi, 0, 0, L"Pi", 0, 5514, kCategoryMathTrig},  // 14 FnPi
    {FnLn, 1, 1, L"Ln", 3000, 5515, kCategoryMathTrig},  // 15 FnLn
    {FnLog10, 1, 1, L"Log10", 3000, 5516, kCategoryMathTrig},  // 16 FnLog10
    {FnSign, 1, 1, L"Sign", 3000, 5517, kCategoryMathTrig},  // 17 FnSign
    {FnAnd, 1, 30, L"And", 3003, 5518, kCategoryLogical},  // 18 FnAnd
    {FnOr, 1, 30, L"Or", 3003, 5519, kCategoryLogical},  // 19 FnOr
    {FnNot, 1, 1, L"Not", 3004, 5520, kCategoryLogical},  // 20 FnNot
    {FnCeiling, 2, 2, L"Ceiling", 3005, 5521, kCategoryMathTrig},  // 21 FnCeiling
    {FnSqrt, 1, 1, L"Sqrt", 3000, 5522, kCategoryMathTrig},  // 22 FnSqrt
    {FnExp, 1, 1, L"Exp", 3000, 5523, kCategoryMathTrig},  // 23 FnExp
    {FnInt, 1, 1, L"Int", 3000, 5524, kCategoryMathTrig},  // 24 FnInt
    {FnRound, 2, 2, L"Round", 3006, 5525, kCategoryMathTrig},  // 25 FnRound
    {FnFv, 3, 5, L"Fv", 3007, 5526, kCategoryFinancial},  // 26 FnFv
    {FnPmt, 3, 5, L"Pmt", 3008, 5527, kCategoryFinancial},  // 27 FnPmt
    {FnIPmt, 4, 6, L"IPmt", 3009, 5528, kCategoryFinancial},  // 28 FnIPmt
    {FnNper, 3, 5, L"Nper", 3010, 5529, kCategoryFinancial},  // 29 FnNper
    {FnPPmt, 4, 6, L"PPmt", 3009, 5530, kCategoryFinancial},  // 30 FnPPmt
    {FnRate, 3, 6, L"Rate", 3011, 5531, kCategoryFinancial},  // 31 FnRate
    {FnPv, 3, 5, L"Pv", 3012, 5532, kCategoryFinancial},  // 32 FnPv
    {FnVar, 1, 30, L"Var", 3001, 5533, kCategoryStatistical},  // 33 FnVar
    {FnVarP, 1, 30, L"VarP", 3001, 5534, kCategoryStatistical},  // 34 FnVarP
    {FnStdev, 1, 30, L"Stdev", 3001, 5535, kCategoryStatistical},  // 35 FnStdev
    {FnStdevP, 1, 30, L"StdevP", 3001, 5536, kCategoryStatistical},  // 36 FnStdevP
    {FnIf, 2, 3, L"If", 3013, 5537, kCategoryLogical},  // 37 FnIf; lazily compiled calls go to FnIfLazy
    {FnLen, 1, 1, L"Len", 3014, 5538, kCategoryText},  // 38 FnLen
    {FnLeft, 1, 2, L"Left", 3015, 5539, kCategoryText},  // 39 FnLeft
    {FnRight, 1, 2, L"Right", 3015, 5540, kCategoryText},  // 40 FnRight
    {FnExact, 2, 2, L"Exact", 3016, 5541, kCategoryText},  // 41 FnExact
    {FnIsBlank, 1, 1, L"IsBlank", 3017, 5542, kCategoryInformation},  // 42 FnIsBlank
    {FnIsError, 1, 1, L"IsError", 3017, 5543, kCategoryInformation},  // 43 FnIsError
    {FnIsLogical, 1, 1, L"IsLogical", 3017, 5544, kCategoryInformation},  // 44 FnIsLogical
    {FnIsNumber, 1, 1, L"IsNumber", 3017, 5545, kCategoryInformation},  // 45 FnIsNumber
    {FnIsText, 1, 1, L"IsText", 3017, 5546, kCategoryInformation},  // 46 FnIsText
    {FnDate, 3, 3, L"Date", 3018, 5547, kCategoryDateTime},  // 47 FnDate
    {FnTime, 3, 3, L"Time", 3019, 5548, kCategoryDateTime},  // 48 FnTime
    {FnDay, 1, 1, L"Day", 3020, 5549, kCategoryDateTime},  // 49 FnDay
    {FnMonth, 1, 1, L"Month", 3020, 5550, kCategoryDateTime},  // 50 FnMonth
    {FnYear, 1, 1, L"Year", 3020, 5551, kCategoryDateTime},  // 51 FnYear
    {FnWeekday, 1, 2, L"Weekday", 3021, 5552, kCategoryDateTime},  // 52 FnWeekday
    {FnHour, 1, 1, L"Hour", 3020, 5553, kCategoryDateTime},  // 53 FnHour
    {FnMinute, 1, 1, L"Minute", 3020, 5554, kCategoryDateTime},  // 54 FnMinute
    {FnSecond, 1, 1, L"Second", 3020, 5555, kCategoryDateTime},  // 55 FnSecond
    {FnSinh, 1, 1, L"Sinh", 3000, 5556, kCategoryMathTrig},  // 56 FnSinh
    {FnCosh, 1, 1, L"Cosh", 3000, 5557, kCategoryMathTrig},  // 57 FnCosh
    {FnTanh, 1, 1, L"Tanh", 3000, 5558, kCategoryMathTrig},  // 58 FnTanh
    {FnRadians, 1, 1, L"Radians", 3022, 5559, kCategoryMathTrig},  // 59 FnRadians
    {FnDegrees, 1, 1, L"Degrees", 3022, 5560, kCategoryMathTrig},  // 60 FnDegrees
    {FnLog, 1, 2, L"Log", 3023, 5561, kCategoryMathTrig},  // 61 FnLog
    {FnFloor, 2, 2, L"Floor", 3005, 5562, kCategoryMathTrig},  // 62 FnFloor
    {FnTrunc, 1, 2, L"Trunc", 3006, 5563, kCategoryMathTrig},  // 63 FnTrunc
    {FnAsinh, 1, 1, L"Asinh", 3000, 5564, kCategoryMathTrig},  // 64 FnAsinh
    {FnAcosh, 1, 1, L"Acosh", 3000, 5565, kCategoryMathTrig},  // 65 FnAcosh
    {FnAtanh, 1, 1, L"Atanh", 3000, 5566, kCategoryMathTrig},  // 66 FnAtanh
    {FnFact, 1, 1, L"Fact", 3000, 5567, kCategoryMathTrig},  // 67 FnFact
    {FnPermut, 2, 2, L"Permut", 3024, 5568, kCategoryStatistical},  // 68 FnPermut
    {FnCombin, 2, 2, L"Combin", 3024, 5569, kCategoryMathTrig},  // 69 FnCombin
    {FnLower, 1, 1, L"Lower", 3014, 5570, kCategoryText},  // 70 FnLower
    {FnUpper, 1, 1, L"Upper", 3014, 5571, kCategoryText},  // 71 FnUpper
    {FnReplace, 4, 4, L"Replace", 3025, 5572, kCategoryText},  // 72 FnReplace
    {FnCode, 1, 1, L"Code", 3014, 5573, kCategoryText},  // 73 FnCode
    {FnChar, 1, 1, L"Char", 3000, 5574, kCategoryText},  // 74 FnChar
    {FnIsErr, 1, 1, L"IsErr", 3017, 5575, kCategoryInformation},  // 75 FnIsErr
    {FnIsNA, 1, 1, L"IsNA", 3017, 5576, kCategoryInformation},  // 76 FnIsNA
    {FnIsNonText, 1, 1, L"IsNonText", 3017, 5577, kCategoryInformation},  // 77 FnIsNonText
    {FnIsRef, 1, 1, L"IsRef", 3017, 5578, kCategoryInformation},  // 78 FnIsRef
    {FnNA, 0, 0, L"NA", 0, 5579, kCategoryInformation},  // 79 FnNA
    {FnValue, 1, 1, L"Value", 3014, 5580, kCategoryText},  // 80 FnValue
    {FnMid, 3, 3, L"Mid", 3026, 5581, kCategoryText},  // 81 FnMid
    {FnRand, 0, 0, L"Rand", 0, 5582, kCategoryMathTrig},  // 82 FnRand
    {FnAtan2, 2, 2, L"Atan2", 3027, 5583, kCategoryMathTrig},  // 83 FnAtan2
    {FnNpv, 2, 30, L"Npv", 3028, 5584, kCategoryFinancial},  // 84 FnNpv
    {FnRoundUp, 2, 2, L"RoundUp", 3006, 5585, kCategoryMathTrig},  // 85 FnRoundUp
    {FnRoundDown, 2, 2, L"RoundDown", 3006, 5586, kCategoryMathTrig},  // 86 FnRoundDown
    {FnEven, 1, 1, L"Even", 3000, 5587, kCategoryMathTrig},  // 87 FnEven
    {FnOdd, 1, 1, L"Odd", 3000, 5588, kCategoryMathTrig},  // 88 FnOdd
    {FnMod, 2, 2, L"Mod", 3029, 5589, kCategoryMathTrig},  // 89 FnMod
    {FnFind, 2, 3, L"Find", 3030, 5590, kCategoryText},  // 90 FnFind
    {FnSubstitute, 3, 4, L"Substitute", 3031, 5591, kCategoryText},  // 91 FnSubstitute
    {FnRept, 2, 2, L"Rept", 3032, 5592, kCategoryText},  // 92 FnRept
    {FnProper, 1, 1, L"Proper", 3014, 5593, kCategoryText},  // 93 FnProper
    {FnSyd, 4, 4, L"Syd", 3033, 5594, kCategoryFinancial},  // 94 FnSyd
    {FnSln, 3, 3, L"Sln", 3034, 5595, kCategoryFinancial},  // 95 FnSln
    {FnDdb, 4, 5, L"Ddb", 3035, 5596, kCategoryFinancial},  // 96 FnDdb
    {FnIrr, 1, 2, L"Irr", 3036, 5597, kCategoryFinancial},  // 97 FnIrr
    {FnNow, 0, 0, L"Now", 0, 5598, kCategoryDateTime},  // 98 FnNow
    {FnToday, 0, 0, L"Today", 0, 5599, kCategoryDateTime},  // 99 FnToday
    {FnVLookup, 3, 4, L"VLookup", 3037, 5600, kCategoryInformation},  // 100 FnVLookup
    {FnHLookup, 3, 4, L"HLookup", 3038, 5601, kCategoryInformation},  // 101 FnHLookup
    {OpPower, 2, 2, L"Power", 3039, 5602, kCategoryMathTrig},  // 102 OpPower, the handler of the ^ operator
    {FnCountblank, 1, 1, L"Countblank", 3042, 5603, kCategoryStatistical},  // 103 FnCountblank
    {FnColumns, 1, 1, L"Columns", 3048, 5604, kCategoryInformation},  // 104 FnColumns
    {FnRows, 1, 1, L"Rows", 3048, 5605, kCategoryInformation},  // 105 FnRows
    {FnMatch, 2, 3, L"Match", 3040, 5606, kCategoryInformation},  // 106 FnMatch
    {FnN, 1, 1, L"N", 3017, 5607, kCategoryInformation},  // 107 FnN
    {FnT, 1, 1, L"T", 3017, 5608, kCategoryText},  // 108 FnT
    {FnDatevalue, 1, 1, L"Datevalue", 3041, 5609, kCategoryDateTime},  // 109 FnDatevalue
    {FnTimevalue, 1, 1, L"Timevalue", 3044, 5610, kCategoryDateTime},  // 110 FnTimevalue
    {FnDsum, 3, 3, L"Dsum", 3043, 5611, kCategoryDatabase},  // 111 FnDsum
    {FnDcount, 3, 3, L"Dcount", 3043, 5612, kCategoryDatabase},  // 112 FnDcount
    {FnDaverage, 3, 3, L"Daverage", 3043, 5613, kCategoryDatabase},  // 113 FnDaverage
    {FnDmin, 3, 3, L"Dmin", 3043, 5614, kCategoryDatabase},  // 114 FnDmin
    {FnDmax, 3, 3, L"Dmax", 3043, 5615, kCategoryDatabase},  // 115 FnDmax
    {FnDcounta, 3, 3, L"Dcounta", 3043, 5616, kCategoryDatabase},  // 116 FnDcounta
    {FnDproduct, 3, 3, L"Dproduct", 3043, 5617, kCategoryDatabase},  // 117 FnDproduct
    {FnDstdev, 3, 3, L"Dstdev", 3043, 5618, kCategoryDatabase},  // 118 FnDstdev
    {FnDvar, 3, 3, L"Dvar", 3043, 5619, kCategoryDatabase},  // 119 FnDvar
    {FnDstdevp, 3, 3, L"Dstdevp", 3043, 5620, kCategoryDatabase},  // 120 FnDstdevp
    {FnDvarp, 3, 3, L"Dvarp", 3043, 5621, kCategoryDatabase},  // 121 FnDvarp
    {FnDget, 3, 3, L"Dget", 3043, 5622, kCategoryDatabase},  // 122 FnDget
    {FnSumif, 2, 3, L"Sumif", 3045, 5623, kCategoryMathTrig},  // 123 FnSumif
    {FnCountif, 2, 2, L"Countif", 3046, 5624, kCategoryStatistical},  // 124 FnCountif
    {FnIndex, 3, 4, L"Index", 3047, 5625, kCategoryInformation},  // 125 FnIndex
    {FnRow, 0, 1, L"Row", 3048, 5626, kCategoryInformation},  // 126 FnRow
    {FnColumn, 0, 1, L"Column", 3048, 5627, kCategoryInformation},  // 127 FnColumn
    {FnIndirect, 1, 2, L"Indirect", 3095, 5628, kCategoryInformation},  // 128 FnIndirect
    {FnFixed, 1, 3, L"Fixed", 3096, 5629, kCategoryText},  // 129 FnFixed
    {FnConcatenate, 1, 30, L"Concatenate", 3097, 5630, kCategoryText},  // 130 FnConcatenate
    {FnTrue, 0, 0, L"True", 0, 5631, kCategoryLogical},  // 131 FnTrue
    {FnFalse, 0, 0, L"False", 0, 5632, kCategoryLogical},  // 132 FnFalse
    {FnLookup, 3, 3, L"Lookup", 3098, 5633, kCategoryInformation},  // 133 FnLookup
    {FnMirr, 3, 3, L"Mirr", 3099, 5634, kCategoryFinancial},  // 134 FnMirr
    {FnOffset, 3, 5, L"Offset", 3100, 5635, kCategoryInformation},  // 135 FnOffset
    {FnType, 1, 1, L"Type", 3017, 5636, kCategoryInformation},  // 136 FnType
    {FnTrim, 1, 1, L"Trim", 3014, 5637, kCategoryText},  // 137 FnTrim
    {FnClean, 1, 1, L"Clean", 3014, 5638, kCategoryText},  // 138 FnClean
    {FnRank, 2, 3, L"Rank", 3101, 5639, kCategoryStatistical},  // 139 FnRank
    {FnAddress, 2, 5, L"Address", 3102, 5640, kCategoryInformation},  // 140 FnAddress
    {FnMedian, 1, 30, L"Median", 3001, 5641, kCategoryStatistical},  // 141 FnMedian
    {FnSumproduct, 1, 30, L"Sumproduct", 3103, 5642, kCategoryMathTrig},  // 142 FnSumproduct
    {FnAvedev, 1, 30, L"Avedev", 3001, 5643, kCategoryStatistical},  // 143 FnAvedev
    {FnBetadist, 3, 5, L"Betadist", 3104, 5644, kCategoryStatistical},  // 144 FnBetadist
    {FnGammaln, 1, 1, L"Gammaln", 3000, 5645, kCategoryStatistical},  // 145 FnGammaln
    {FnBetainv, 3, 5, L"Betainv", 3105, 5646, kCategoryStatistical},  // 146 FnBetainv
    {FnBinomdist, 4, 4, L"Binomdist", 3106, 5647, kCategoryStatistical},  // 147 FnBinomdist
    {FnChidist, 2, 2, L"Chidist", 3107, 5648, kCategoryStatistical},  // 148 FnChidist
    {FnChiinv, 2, 2, L"Chiinv", 3107, 5649, kCategoryStatistical},  // 149 FnChiinv
    {FnConfidence, 3, 3, L"Confidence", 3108, 5650, kCategoryStatistical},  // 150 FnConfidence
    {FnCritbinom, 3, 3, L"Critbinom", 3109, 5651, kCategoryStatistical},  // 151 FnCritbinom
    {FnExpondist, 3, 3, L"Expondist", 3110, 5652, kCategoryStatistical},  // 152 FnExpondist
    {FnFdist, 3, 3, L"Fdist", 3111, 5653, kCategoryStatistical},  // 153 FnFdist
    {FnFinv, 3, 3, L"Finv", 3112, 5654, kCategoryStatistical},  // 154 FnFinv
    {FnFisher, 1, 1, L"Fisher", 3000, 5655, kCategoryStatistical},  // 155 FnFisher
    {FnFisherinv, 1, 1, L"Fisherinv", 3000, 5656, kCategoryStatistical},  // 156 FnFisherinv
    {FnGammadist, 4, 4, L"Gammadist", 3113, 5657, kCategoryStatistical},  // 157 FnGammadist
    {FnGammainv, 3, 3, L"Gammainv", 3114, 5658, kCategoryStatistical},  // 158 FnGammainv
    {FnHypgeomdist, 4, 4, L"Hypgeomdist", 3115, 5659, kCategoryStatistical},  // 159 FnHypgeomdist
    {FnLognormdist, 3, 3, L"Lognormdist", 3116, 5660, kCategoryStatistical},  // 160 FnLognormdist
    {FnLoginv, 3, 3, L"Loginv", 3117, 5661, kCategoryStatistical},  // 161 FnLoginv
    {FnNegbinomdist, 3, 3, L"Negbinomdist", 3118, 5662, kCategoryStatistical},  // 162 FnNegbinomdist
    {FnNormdist, 4, 4, L"Normdist", 3119, 5663, kCategoryStatistical},  // 163 FnNormdist
    {FnNormsdist, 1, 1, L"Normsdist", 3120, 5664, kCategoryStatistical},  // 164 FnNormsdist
    {FnNorminv, 3, 3, L"Norminv", 3117, 5665, kCategoryStatistical},  // 165 FnNorminv
    {FnNormsinv, 1, 1, L"Normsinv", 3121, 5666, kCategoryStatistical},  // 166 FnNormsinv
    {FnStandardize, 3, 3, L"Standardize", 3116, 5667, kCategoryStatistical},  // 167 FnStandardize
    {FnPoisson, 3, 3, L"Poisson", 3122, 5668, kCategoryStatistical},  // 168 FnPoisson
    {FnTdist, 3, 3, L"Tdist", 3123, 5669, kCategoryStatistical},  // 169 FnTdist
    {FnWeibull, 4, 4, L"Weibull", 3113, 5670, kCategoryStatistical},  // 170 FnWeibull
    {FnSumxmy2, 2, 2, L"Sumxmy2", 3124, 5671, kCategoryMathTrig},  // 171 FnSumxmy2
    {FnSumx2my2, 2, 2, L"Sumx2my2", 3124, 5672, kCategoryMathTrig},  // 172 FnSumx2my2
    {FnSumx2py2, 2, 2, L"Sumx2py2", 3124, 5673, kCategoryMathTrig},  // 173 FnSumx2py2
    {FnChitest, 2, 2, L"Chitest", 3125, 5674, kCategoryStatistical},  // 174 FnChitest
    {FnCorrel, 2, 2, L"Correl", 3125, 5675, kCategoryStatistical},  // 175 FnCorrel
    {FnCovar, 2, 2, L"Covar", 3125, 5676, kCategoryStatistical},  // 176 FnCovar
    {FnForecast, 3, 3, L"Forecast", 3126, 5677, kCategoryStatistical},  // 177 FnForecast
    {FnFtest, 2, 2, L"Ftest", 3125, 5678, kCategoryStatistical},  // 178 FnFtest
    {FnIntercept, 2, 2, L"Intercept", 3127, 5679, kCategoryStatistical},  // 179 FnIntercept
    {FnPearson, 2, 2, L"Pearson", 3125, 5680, kCategoryStatistical},  // 180 FnPearson
    {FnRsq, 2, 2, L"Rsq", 3127, 5681, kCategoryStatistical},  // 181 FnRsq
    {FnSteyx, 2, 2, L"Steyx", 3127, 5682, kCategoryStatistical},  // 182 FnSteyx
    {FnSlope, 2, 2, L"Slope", 3127, 5683, kCategoryStatistical},  // 183 FnSlope
    {FnProb, 3, 4, L"Prob", 3128, 5684, kCategoryStatistical},  // 184 FnProb
    {FnDevsq, 1, 30, L"Devsq", 3001, 5685, kCategoryStatistical},  // 185 FnDevsq
    {FnGeomean, 1, 30, L"Geomean", 3001, 5686, kCategoryStatistical},  // 186 FnGeomean
    {FnHarmean, 1, 30, L"Harmean", 3001, 5687, kCategoryStatistical},  // 187 FnHarmean
    {FnSumsq, 1, 30, L"Sumsq", 3001, 5688, kCategoryMathTrig},  // 188 FnSumsq
    {FnKurt, 1, 30, L"Kurt", 3001, 5689, kCategoryStatistical},  // 189 FnKurt
    {FnSkew, 1, 30, L"Skew", 3001, 5690, kCategoryStatistical},  // 190 FnSkew
    {FnZtest, 2, 3, L"Ztest", 3129, 5691, kCategoryStatistical},  // 191 FnZtest
    {FnLarge, 2, 2, L"Large", 3130, 5692, kCategoryStatistical},  // 192 FnLarge
    {FnSmall, 2, 2, L"Small", 3130, 5693, kCategoryStatistical},  // 193 FnSmall
    {FnPercentile, 2, 2, L"Percentile", 3130, 5694, kCategoryStatistical},  // 194 FnPercentile
    {FnPercentrank, 2, 3, L"Percentrank", 3131, 5695, kCategoryStatistical},  // 195 FnPercentrank
    {FnMode, 1, 30, L"Mode", 3001, 5696, kCategoryStatistical},  // 196 FnMode
    {FnTrimmean, 2, 2, L"Trimmean", 3132, 5697, kCategoryStatistical},  // 197 FnTrimmean
    {FnTinv, 2, 2, L"Tinv", 3133, 5698, kCategoryStatistical},  // 198 FnTinv
    {FnAverageA, 1, 30, L"AverageA", 3002, 5699, kCategoryStatistical},  // 199 FnAverageA
    {FnMaxA, 1, 30, L"MaxA", 3002, 5700, kCategoryStatistical},  // 200 FnMaxA
    {FnMinA, 1, 30, L"MinA", 3002, 5701, kCategoryStatistical},  // 201 FnMinA
    {FnStdevpA, 1, 30, L"StdevpA", 3002, 5702, kCategoryStatistical},  // 202 FnStdevpA
    {FnVarpA, 1, 30, L"VarpA", 3002, 5703, kCategoryStatistical},  // 203 FnVarpA
    {FnStdevA, 1, 30, L"StdevA", 3002, 5704, kCategoryStatistical},  // 204 FnStdevA
    {FnVarA, 1, 30, L"VarA", 3002, 5705, kCategoryStatistical},  // 205 FnVarA
    {FnSubtotal, 2, 30, L"Subtotal", 3134, 5706, kCategoryMathTrig},  // 206 FnSubtotal
    // Hidden actions of the undo and redo streams: no name, hint or description.
    {ActSetCell, 4, 4, nullptr, 0, 0, kCategoryTask},  // 207 ActSetCell
    {ActActivateSheet, 1, 1, nullptr, 0, 0, kCategoryTask},  // 208 ActActivateSheet
    {ActSetRowHeight, 4, 4, nullptr, 0, 0, kCategoryTask},  // 209 ActSetRowHeight
    {ActSetDefaultRowHeight, 2, 2, nullptr, 0, 0, kCategoryTask},  // 210 ActSetDefaultRowHeight
    {ActSetRowHidden, 2, 2, nullptr, 0, 0, kCategoryTask},  // 211 ActSetRowHidden
    {ActSetColumnWidth, 2, 2, nullptr, 0, 0, kCategoryTask},  // 212 ActSetColumnWidth
    {ActSetColumnHidden, 2, 2, nullptr, 0, 0, kCategoryTask},  // 213 ActSetColumnHidden
    {ActSetBold, 1, 1, nullptr, 0, 0, kCategoryTask},  // 214 ActSetBold
    {ActSetItalic, 1, 1, nullptr, 0, 0, kCategoryTask},  // 215 ActSetItalic
    {ActSetUnderline, 1, 1, nullptr, 0, 0, kCategoryTask},  // 216 ActSetUnderline
    {ActRestoreRow, 4, 4, nullptr, 0, 0, kCategoryTask},  // 217 ActRestoreRow
    {ActRestoreColumn, 4, 4, nullptr, 0, 0, kCategoryTask},  // 218 ActRestoreColumn
    {ActSelectRange, 4, 4, nullptr, 0, 0, kCategoryTask},  // 219 ActSelectRange
    {ActApplyFormat, 40, 40, nullptr, 0, 0, kCategoryTask},  // 220 ActApplyFormat
    {ActEraseSelection, 0, 0, nullptr, 0, 0, kCategoryTask},  // 221 ActEraseSelection
    {ActSort, 8, 8, nullptr, 0, 0, kCategoryTask},  // 222 ActSort
    {ActFillRight, 0, 0, nullptr, 0, 0, kCategoryTask},  // 223 ActFillRight
    {ActFillDown, 0, 0, nullptr, 0, 0, kCategoryTask},  // 224 ActFillDown
    {ActClear, 0, 0, nullptr, 0, 0, kCategoryTask},  // 225 ActClear
    {ActAutoFitRows, 0, 0, nullptr, 0, 0, kCategoryTask},  // 226 ActAutoFitRows
    {ActPasteRange, 1, 1, nullptr, 0, 0, kCategoryTask},  // 227 ActPasteRange
    {ActRecalculate, 0, 0, nullptr, 0, 0, kCategoryTask},  // 228 ActRecalculate
    {ActInsertCells, 0, 0, nullptr, 0, 0, kCategoryTask},  // 229 ActInsertCells
    {ActDeleteCells, 0, 0, nullptr, 0, 0, kCategoryTask},  // 230 ActDeleteCells
    {ActMoveReferences, 0, 0, nullptr, 0, 0, kCategoryTask},  // 231 ActMoveReferences
    {ActAutoFitColumn, 1, 1, nullptr, 0, 0, kCategoryTask},  // 232 ActAutoFitColumn
    {ActAutoFitRow, 1, 1, nullptr, 0, 0, kCategoryTask},  // 233 ActAutoFitRow
    {ActFillSeries, 6, 6, nullptr, 0, 0, kCategoryTask},  // 234 ActFillSeries
    {ActSetHorizontalAlignment, 2, 2, nullptr, 0, 0, kCategoryTask},  // 235 ActSetHorizontalAlignment
    {ActMergeCells, 4, 4, nullptr, 0, 0, kCategoryTask},  // 236 ActMergeCells
    {ActUnmergeCells, 0, 0, nullptr, 0, 0, kCategoryTask},  // 237 ActUnmergeCells
    {ActSetRowOutlineLevel, 2, 2, nullptr, 0, 0, kCategoryTask},  // 238 ActSetRowOutlineLevel
    {ActSetColumnOutlineLevel, 2, 2, nullptr, 0, 0, kCategoryTask},  // 239 ActSetColumnOutlineLevel
    {ActUpdateRowOutlineDepth, 0, 0, nullptr, 0, 0, kCategoryTask},  // 240 ActUpdateRowOutlineDepth
    {ActUpdateColumnOutlineDepth, 0, 0, nullptr, 0, 0, kCategoryTask},  // 241 ActUpdateColumnOutlineDepth
    {ActSetColumnHidden, 2, 2, nullptr, 0, 0, kCategoryTask},  // 242 ActSetColumnHidden, the same handler as entry 213
    {ActGoalSeek, 5, 5, nullptr, 0, 0, kCategoryTask},  // 243 ActGoalSeek
    {ActAddValidation, 12, 255, nullptr, 0, 0, kCategoryTask},  // 244 ActAddValidation
    {ActDeleteValidation, 1, 1, nullptr, 0, 0, kCategoryTask},  // 245 ActDeleteValidation
    {ActReplaceValidation, 10, 255, nullptr, 0, 0, kCategoryTask},  // 246 ActReplaceValidation
    {ActCompactValidation, 0, 0, nullptr, 0, 0, kCategoryTask},  // 247 ActCompactValidation
    {ActFillValidationDown, 0, 0, nullptr, 0, 0, kCategoryTask},  // 248 ActFillValidationDown
    {ActFillValidationRight, 0, 0, nullptr, 0, 0, kCategoryTask},  // 249 ActFillValidationRight
    // Task functions.
    {FnChart, 0, 11, L"Chart", 3049, 5708, kCategoryTask},  // 250 FnChart
    {FnZoom, 0, 1, L"Zoom", 3050, 5709, kCategoryTask},  // 251 FnZoom
    {FnSel, 0, 1, L"Sel", 3051, 5710, kCategoryTask},  // 252 FnSel
    {FnMsgBox, 1, 1, L"MsgBox", 3014, 5711, kCategoryTask},  // 253 FnMsgBox
    {FnYesNoBox, 1, 1, L"YesNoBox", 3014, 5712, kCategoryTask},  // 254 FnYesNoBox
    {FnSort, 1, 9, L"Sort", 3054, 5713, kCategoryTask},  // 255 FnSort
    {FnSet, 2, 2, L"Set", 3055, 5714, kCategoryTask},  // 256 FnSet
    {FnCellRef, 2, 3, L"CellRef", 3056, 5715, kCategoryTask},  // 257 FnCellRef
    {FnRangeRef, 4, 5, L"RangeRef", 3057, 5716, kCategoryTask},  // 258 FnRangeRef
    {FnActiveCell, 0, 0, L"ActiveCell", 0, 5717, kCategoryTask},  // 259 FnActiveCell
    {FnSheetsCount, 0, 0, L"SheetsCount", 0, 5718, kCategoryTask},  // 260 FnSheetsCount
    {FnActiveSheet, 0, 1, L"ActiveSheet", 3059, 5719, kCategoryTask},  // 261 FnActiveSheet
    {FnFreezeTitles, 0, 1, L"FreezeTitles", 3060, 5720, kCategoryTask},  // 262 FnFreezeTitles
    {FnFindDialog, 0, 1, L"FindDialog", 0, 5721, kCategoryTask},  // 263 FnFindDialog
    {FnLastRow, 0, 1, L"LastRow", 3061, 5722, kCategoryTask},  // 264 FnLastRow
    {FnLastCol, 0, 1, L"LastCol", 3062, 5723, kCategoryTask},  // 265 FnLastCol
    {FnRowHide, 0, 1, L"RowHide", 3063, 5724, kCategoryTask},  // 266 FnRowHide
    {FnColHide, 0, 1, L"ColHide", 3063, 5725, kCategoryTask},  // 267 FnColHide
    {FnRowHeight, 0, 1, L"RowHeight", 3064, 5726, kCategoryTask},  // 268 FnRowHeight
    {FnColWidth, 0, 1, L"ColWidth", 3065, 5727, kCategoryTask},  // 269 FnColWidth
    {FnModified, 0, 1, L"Modified", 3060, 5728, kCategoryTask},  // 270 FnModified
    {FnInsertCells, 1, 1, L"InsertCells", 3066, 5729, kCategoryTask},  // 271 FnInsertCells
    {FnDeleteCells, 1, 1, L"DeleteCells", 3066, 5730, kCategoryTask},  // 272 FnDeleteCells
    {FnClear, 0, 0, L"Clear", 0, 5731, kCategoryTask},  // 273 FnClear
    {FnInputBox, 1, 1, L"InputBox", 3014, 5732, kCategoryTask},  // 274 FnInputBox
    {FnListBox, 2, 3, L"ListBox", 3067, 5733, kCategoryTask},  // 275 FnListBox
    {FnReturn, 0, 0, L"Return", 0, 5734, kCategoryTask},  // 276 FnReturn
    {FnFullScreen, 0, 1, L"FullScreen", 3060, 5735, kCategoryTask},  // 277 FnFullScreen
    {FnFilter, 1, 1, L"Filter", 3060, 5736, kCategoryTask},  // 278 FnFilter
    {FnFormatPainter, 1, 1, L"FormatPainter", 3042, 5737, kCategoryTask},  // 279 FnFormatPainter
    {FnSheetName, 1, 1, L"SheetName", 3068, 5738, kCategoryTask},  // 280 FnSheetName
    {FnTopLeftCell, 0, 1, L"TopLeftCell", 3048, 5739, kCategoryTask},  // 281 FnTopLeftCell
    {FnPlaySound, 0, 1, L"PlaySound", 3069, 5740, kCategoryTask},  // 282 FnPlaySound
    {FnShowPicture, 1, 2, L"ShowPicture", 3070, 5741, kCategoryTask},  // 283 FnShowPicture
    {FnFileBox, 1, 2, L"FileBox", 3071, 5742, kCategoryTask},  // 284 FnFileBox
    {FnRunApp, 1, 2, L"RunApp", 3072, 5743, kCategoryTask},  // 285 FnRunApp
    {FnListBox2, 2, 30, L"ListBox2", 3073, 5744, kCategoryTask},  // 286 FnListBox2
    {FnClearFormat, 0, 0, L"ClearFormat", 0, 5745, kCategoryTask},  // 287 FnClearFormat
    {FnCellTask, 2, 3, L"CellTask", 3092, 5746, kCategoryTask},  // 288 FnCellTask
    {FnCopy, 0, 0, L"Copy", 0, 5747, kCategoryTask},  // 289 FnCopy
    {FnPaste, 0, 5, L"Paste", 3094, 5748, kCategoryTask},  // 290 FnPaste
    {FnIBrowser, 1, 2, L"IBrowser", 3093, 5749, kCategoryTask},  // 291 FnIBrowser
    {FnInsertSheet, 1, 1, L"InsertSheet", 3137, 5752, kCategoryTask},  // 292 FnInsertSheet
    {FnDeleteSheet, 1, 1, L"DeleteSheet", 3137, 5753, kCategoryTask},  // 293 FnDeleteSheet
    {FnGoalSeek, 3, 3, L"GoalSeek", 3139, 5754, kCategoryTask},  // 294 FnGoalSeek
    {FnSave, 1, 1, L"Save", 3140, 5755, kCategoryTask},  // 295 FnSave
    {FnBeep, 0, 1, L"Beep", 3141, 5756, kCategoryTask},  // 296 FnBeep
    {FnComboBox, 1, 1, L"ComboBox", 3142, 5757, kCategoryTask},  // 297 FnComboBox
    {FnClearValidation, 0, 0, L"ClearValidation", 0, 5758, kCategoryTask},  // 298 FnClearValidation
    {FnTickCount, 0, 0, L"TickCount", 0, 5759, kCategoryTask},  // 299 FnTickCount
    {FnCellRefR, 2, 3, L"CellRefR", 3143, 5760, kCategoryTask},  // 300 FnCellRefR
    {FnWorkbookName, 0, 0, L"WorkbookName", 0, 5762, kCategoryTask},  // 301 FnWorkbookName
    {FnRenameSheet, 1, 1, L"RenameSheet", 3145, 5763, kCategoryTask},  // 302 FnRenameSheet
    {FnHideSheet, 1, 1, L"HideSheet", 3146, 5764, kCategoryTask},  // 303 FnHideSheet
    {FnSheetIndex, 1, 1, L"SheetIndex", 3147, 5765, kCategoryTask},  // 304 FnSheetIndex
    {FnColAutoFit, 0, 0, L"ColAutoFit", 0, 5766, kCategoryTask},  // 305 FnColAutoFit
    {FnRowAutoFit, 0, 0, L"RowAutoFit", 0, 5767, kCategoryTask},  // 306 FnRowAutoFit
    {FnMakeCall, 1, 1, L"MakeCall", 3000, 5768, kCategoryTask},  // 307 FnMakeCall
    {FnRunTask, 1, 1, L"RunTask", 3148, 5769, kCategoryTask},  // 308 FnRunTask
};

const BuiltinHandler g_ifLazyHandler = FnIfLazy;
