// Conversion between the parsed-expression tokens of the Excel formats and
// byte code. Reading checks every token against the bytes given, every
// function against the map, every count against the operands on the stack and
// every jump against the token starts, and passes the result through the
// byte-code check; writing stays inside the caller's buffer.
#include "fileio/biff_formula.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "model/external_books.h"
#include "formula/builtin_table.h"
#include "formula/bytecode.h"
#include "formula/bytecode_builder.h"
#include "formula/defined_names.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/little_endian.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/text_util.h"
#include "model/workbook.h"

// Both directions of the conversion share this table, whose row position is the file's function
// number and whose first field is the program's own id. PtgsToByteCode runs a PtgConverter, which
// walks the tokens once, emits through a builder while counting operands, and patches the jumps
// when every token has its place. ByteCodeToPtgs runs a PtgWriter, the mirror walk, which
// remembers where operands were written so that a later call can change their class. Both lean on
// the global workbook and string pool for names, sheets and texts. A formula that cannot be
// converted fails whole.
const BiffFunctionRow kBiffFunctionMap[kBiffFunctionCount] = {
    {1, 1, 30, {1, 1, 1}, "Count"},  // 0
    {37, 2, 3, {0, 1, 1}, "If"},  // 1
    {76, 1, 1, {0, 0, 0}, "Isna"},  // 2
    {43, 1, 1, {0, 0, 0}, "Iserror"},  // 3
    {3, 1, 30, {1, 1, 1}, "Sum"},  // 4
    {5, 1, 30, {1, 1, 1}, "Average"},  // 5
    {7, 1, 30, {1, 1, 1}, "Min"},  // 6
    {6, 1, 30, {1, 1, 1}, "Max"},  // 7
    {126, 0, 1, {1, 0, 0}, "Row"},  // 8
    {127, 0, 1, {1, 0, 0}, "Column"},  // 9
    {79, 0, 0, {0, 0, 0}, "Na"},  // 10
    {84, 2, 30, {0, 1, 1}, "Npv"},  // 11
    {35, 1, 30, {1, 1, 1}, "Stdev"},  // 12
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Dollar"},  // 13
    {129, 1, 3, {0, 0, 0}, "Fixed"},  // 14
    {8, 1, 1, {0, 0, 0}, "Sin"},  // 15
    {9, 1, 1, {0, 0, 0}, "Cos"},  // 16
    {10, 1, 1, {0, 0, 0}, "Tan"},  // 17
    {11, 1, 1, {0, 0, 0}, "Atan"},  // 18
    {14, 0, 0, {0, 0, 0}, "Pi"},  // 19
    {22, 1, 1, {0, 0, 0}, "Sqrt"},  // 20
    {23, 1, 1, {0, 0, 0}, "Exp"},  // 21
    {15, 1, 1, {0, 0, 0}, "Ln"},  // 22
    {16, 1, 1, {0, 0, 0}, "Log10"},  // 23
    {0, 1, 1, {0, 0, 0}, "Abs"},  // 24
    {24, 1, 1, {0, 0, 0}, "Int"},  // 25
    {17, 1, 1, {0, 0, 0}, "Sign"},  // 26
    {25, 2, 2, {0, 0, 0}, "Round"},  // 27
    {133, 3, 3, {0, 1, 1}, "Lookup"},  // 28
    {125, 3, 4, {1, 0, 0}, "Index"},  // 29
    {92, 2, 2, {0, 0, 0}, "Rept"},  // 30
    {81, 3, 3, {0, 0, 0}, "Mid"},  // 31
    {38, 1, 1, {0, 0, 0}, "Len"},  // 32
    {80, 1, 1, {0, 0, 0}, "Value"},  // 33
    {131, 0, 0, {0, 0, 0}, "True"},  // 34
    {132, 0, 0, {0, 0, 0}, "False"},  // 35
    {18, 1, 30, {0, 0, 0}, "And"},  // 36
    {19, 1, 30, {0, 0, 0}, "Or"},  // 37
    {20, 1, 1, {0, 0, 0}, "Not"},  // 38
    {89, 2, 2, {0, 0, 0}, "Mod"},  // 39
    {112, 3, 3, {1, 0, 1}, "Dcount"},  // 40
    {111, 3, 3, {1, 0, 1}, "Dsum"},  // 41
    {113, 3, 3, {1, 0, 1}, "Daverage"},  // 42
    {114, 3, 3, {1, 0, 1}, "Dmin"},  // 43
    {115, 3, 3, {1, 0, 1}, "Dmax"},  // 44
    {118, 3, 3, {1, 0, 1}, "Dstdev"},  // 45
    {33, 1, 30, {1, 1, 1}, "Var"},  // 46
    {119, 3, 3, {1, 0, 1}, "Dvar"},  // 47
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Text"},  // 48
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Linest"},  // 49
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Trend"},  // 50
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Logest"},  // 51
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Growth"},  // 52
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Goto"},  // 53
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Halt"},  // 54
    {kBiffUnsupported, 0, 0, {0, 0, 0}, nullptr},  // 55
    {32, 3, 5, {0, 0, 0}, "Pv"},  // 56
    {26, 3, 5, {0, 0, 0}, "Fv"},  // 57
    {29, 3, 5, {0, 0, 0}, "Nper"},  // 58
    {27, 3, 5, {0, 0, 0}, "Pmt"},  // 59
    {31, 3, 6, {0, 0, 0}, "Rate"},  // 60
    {134, 3, 3, {1, 0, 0}, "Mirr"},  // 61
    {97, 1, 2, {1, 0, 0}, "Irr"},  // 62
    {82, 0, 0, {0, 0, 0}, "Rand"},  // 63
    {106, 2, 3, {0, 1, 0}, "Match"},  // 64
    {47, 3, 3, {0, 0, 0}, "Date"},  // 65
    {48, 3, 3, {0, 0, 0}, "Time"},  // 66
    {49, 1, 1, {0, 0, 0}, "Day"},  // 67
    {50, 1, 1, {0, 0, 0}, "Month"},  // 68
    {51, 1, 1, {0, 0, 0}, "Year"},  // 69
    {52, 1, 2, {0, 0, 0}, "Weekday"},  // 70
    {53, 1, 1, {0, 0, 0}, "Hour"},  // 71
    {54, 1, 1, {0, 0, 0}, "Minute"},  // 72
    {55, 1, 1, {0, 0, 0}, "Second"},  // 73
    {98, 0, 0, {0, 0, 0}, "Now"},  // 74
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Areas"},  // 75
    {105, 1, 1, {1, 0, 0}, "Rows"},  // 76
    {104, 1, 1, {1, 0, 0}, "Columns"},  // 77
    {135, 3, 5, {1, 0, 0}, "Offset"},  // 78
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Absref"},  // 79
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Relref"},  // 80
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Argument"},  // 81
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Search"},  // 82
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Transpose"},  // 83
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Error"},  // 84
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Step"},  // 85
    {136, 1, 1, {0, 0, 0}, "Type"},  // 86
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Echo"},  // 87
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "SetName"},  // 88
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Caller"},  // 89
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Deref"},  // 90
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Windows"},  // 91
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Series"},  // 92
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Documents"},  // 93
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "ActiveCell"},  // 94
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Selection"},  // 95
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Result"},  // 96
    {83, 2, 2, {0, 0, 0}, "Atan2"},  // 97
    {12, 1, 1, {0, 0, 0}, "Asin"},  // 98
    {13, 1, 1, {0, 0, 0}, "Acos"},  // 99
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Choose"},  // 100
    {101, 3, 4, {0, 1, 0}, "Hlookup"},  // 101
    {100, 3, 4, {0, 1, 0}, "Vlookup"},  // 102
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Links"},  // 103
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Input"},  // 104
    {78, 1, 1, {1, 0, 0}, "Isref"},  // 105
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetFormula"},  // 106
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetName"},  // 107
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "SetValue"},  // 108
    {61, 1, 2, {0, 0, 0}, "Log"},  // 109
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Exec"},  // 110
    {74, 1, 1, {0, 0, 0}, "Char"},  // 111
    {70, 1, 1, {0, 0, 0}, "Lower"},  // 112
    {71, 1, 1, {0, 0, 0}, "Upper"},  // 113
    {93, 1, 1, {0, 0, 0}, "Proper"},  // 114
    {39, 1, 2, {0, 0, 0}, "Left"},  // 115
    {40, 1, 2, {0, 0, 0}, "Right"},  // 116
    {41, 2, 2, {0, 0, 0}, "Exact"},  // 117
    {137, 1, 1, {0, 0, 0}, "Trim"},  // 118
    {72, 4, 4, {0, 0, 0}, "Replace"},  // 119
    {91, 3, 4, {0, 0, 0}, "Substitute"},  // 120
    {73, 1, 1, {0, 0, 0}, "Code"},  // 121
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Names"},  // 122
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Directory"},  // 123
    {90, 2, 3, {0, 0, 0}, "Find"},  // 124
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Cell"},  // 125
    {75, 1, 1, {0, 0, 0}, "Iserr"},  // 126
    {46, 1, 1, {0, 0, 0}, "Istext"},  // 127
    {45, 1, 1, {0, 0, 0}, "Isnumber"},  // 128
    {42, 1, 1, {0, 0, 0}, "Isblank"},  // 129
    {108, 1, 1, {0, 0, 0}, "T"},  // 130
    {107, 1, 1, {0, 0, 0}, "N"},  // 131
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Fopen"},  // 132
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Fclose"},  // 133
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Fsize"},  // 134
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Freadln"},  // 135
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Fread"},  // 136
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Fwriteln"},  // 137
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Fwrite"},  // 138
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Fpos"},  // 139
    {109, 1, 1, {0, 0, 0}, "Datevalue"},  // 140
    {110, 1, 1, {0, 0, 0}, "Timevalue"},  // 141
    {95, 3, 3, {0, 0, 0}, "Sln"},  // 142
    {94, 4, 4, {0, 0, 0}, "Syd"},  // 143
    {96, 4, 5, {0, 0, 0}, "Ddb"},  // 144
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetDef"},  // 145
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Reftext"},  // 146
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Textref"},  // 147
    {128, 1, 2, {1, 0, 0}, "Indirect"},  // 148
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Register"},  // 149
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Call"},  // 150
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "AddBar"},  // 151
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "AddMenu"},  // 152
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "AddCommand"},  // 153
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "EnableCommand"},  // 154
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "CheckCommand"},  // 155
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "RenameCommand"},  // 156
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "ShowBar"},  // 157
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "DeleteMenu"},  // 158
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "DeleteCommand"},  // 159
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetChartItem"},  // 160
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "DialogBox"},  // 161
    {138, 1, 1, {0, 0, 0}, "Clean"},  // 162
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Mdeterm"},  // 163
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Minverse"},  // 164
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Mmult"},  // 165
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Files"},  // 166
    {28, 4, 6, {0, 0, 0}, "Ipmt"},  // 167
    {30, 4, 6, {0, 0, 0}, "Ppmt"},  // 168
    {2, 1, 30, {1, 1, 1}, "Counta"},  // 169
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "CancelKey"},  // 170
    {kBiffUnsupported, 0, 0, {0, 0, 0}, nullptr},  // 171
    {kBiffUnsupported, 0, 0, {0, 0, 0}, nullptr},  // 172
    {kBiffUnsupported, 0, 0, {0, 0, 0}, nullptr},  // 173
    {kBiffUnsupported, 0, 0, {0, 0, 0}, nullptr},  // 174
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Initiate"},  // 175
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Request"},  // 176
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Poke"},  // 177
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Execute"},  // 178
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Terminate"},  // 179
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Restart"},  // 180
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Help"},  // 181
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetBar"},  // 182
    {4, 1, 30, {1, 1, 1}, "Product"},  // 183
    {67, 1, 1, {0, 0, 0}, "Fact"},  // 184
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetCell"},  // 185
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetWorkspace"},  // 186
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetWindow"},  // 187
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetDocument"},  // 188
    {117, 3, 3, {1, 0, 1}, "Dproduct"},  // 189
    {77, 1, 1, {0, 0, 0}, "Isnontext"},  // 190
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetNote"},  // 191
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Note"},  // 192
    {36, 1, 30, {1, 1, 1}, "Stdevp"},  // 193
    {34, 1, 30, {1, 1, 1}, "Varp"},  // 194
    {120, 3, 3, {1, 0, 1}, "Dstdevp"},  // 195
    {121, 3, 3, {1, 0, 1}, "Dvarp"},  // 196
    {63, 1, 2, {0, 0, 0}, "Trunc"},  // 197
    {44, 1, 1, {0, 0, 0}, "Islogical"},  // 198
    {116, 3, 3, {1, 0, 1}, "Dcounta"},  // 199
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "DeleteBar"},  // 200
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Unregister"},  // 201
    {kBiffUnsupported, 0, 0, {0, 0, 0}, nullptr},  // 202
    {kBiffUnsupported, 0, 0, {0, 0, 0}, nullptr},  // 203
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Usdollar"},  // 204
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Findb"},  // 205
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Searchb"},  // 206
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Replaceb"},  // 207
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Leftb"},  // 208
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Rightb"},  // 209
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Midb"},  // 210
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Lenb"},  // 211
    {85, 2, 2, {0, 0, 0}, "Roundup"},  // 212
    {86, 2, 2, {0, 0, 0}, "Rounddown"},  // 213
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Asc"},  // 214
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Dbcs"},  // 215
    {139, 2, 3, {0, 1, 0}, "Rank"},  // 216
    {kBiffUnsupported, 0, 0, {0, 0, 0}, nullptr},  // 217
    {kBiffUnsupported, 0, 0, {0, 0, 0}, nullptr},  // 218
    {140, 2, 5, {0, 0, 0}, "Address"},  // 219
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Days360"},  // 220
    {99, 0, 0, {0, 0, 0}, "Today"},  // 221
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Vdb"},  // 222
    {kBiffUnsupported, 0, 0, {0, 0, 0}, nullptr},  // 223
    {kBiffUnsupported, 0, 0, {0, 0, 0}, nullptr},  // 224
    {kBiffUnsupported, 0, 0, {0, 0, 0}, nullptr},  // 225
    {kBiffUnsupported, 0, 0, {0, 0, 0}, nullptr},  // 226
    {141, 1, 30, {1, 1, 1}, "Median"},  // 227
    {142, 2, 30, {2, 2, 2}, "Sumproduct"},  // 228
    {56, 1, 1, {0, 0, 0}, "Sinh"},  // 229
    {57, 1, 1, {0, 0, 0}, "Cosh"},  // 230
    {58, 1, 1, {0, 0, 0}, "Tanh"},  // 231
    {64, 1, 1, {0, 0, 0}, "Asinh"},  // 232
    {65, 1, 1, {0, 0, 0}, "Acosh"},  // 233
    {66, 1, 1, {0, 0, 0}, "Atanh"},  // 234
    {122, 3, 3, {1, 0, 1}, "Dget"},  // 235
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "CreateObject"},  // 236
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Volatile"},  // 237
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "LastError"},  // 238
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "CustomUndo"},  // 239
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "CustomRepeat"},  // 240
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "FormulaConvert"},  // 241
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetLinkInfo"},  // 242
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "TextBox"},  // 243
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Info"},  // 244
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Group"},  // 245
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetObject"},  // 246
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Db"},  // 247
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Pause"},  // 248
    {kBiffUnsupported, 0, 0, {0, 0, 0}, nullptr},  // 249
    {kBiffUnsupported, 0, 0, {0, 0, 0}, nullptr},  // 250
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Resume"},  // 251
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Frequency"},  // 252
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "AddToolbar"},  // 253
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "DeleteToolbar"},  // 254
    {kBiffUnsupported, 0, 0, {0, 0, 0}, nullptr},  // 255
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "ResetToolbar"},  // 256
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Evaluate"},  // 257
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetToolbar"},  // 258
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetTool"},  // 259
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "SpellingCheck"},  // 260
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "ErrorType"},  // 261
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "AppTitle"},  // 262
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "WindowTitle"},  // 263
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "SaveToolbar"},  // 264
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "EnableTool"},  // 265
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "PressTool"},  // 266
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "RegisterId"},  // 267
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetWorkbook"},  // 268
    {143, 1, 30, {1, 1, 1}, "Avedev"},  // 269
    {144, 3, 5, {0, 0, 0}, "Betadist"},  // 270
    {145, 1, 1, {0, 0, 0}, "Gammaln"},  // 271
    {146, 3, 5, {0, 0, 0}, "Betainv"},  // 272
    {147, 4, 4, {0, 0, 0}, "Binomdist"},  // 273
    {148, 2, 2, {0, 0, 0}, "Chidist"},  // 274
    {149, 2, 2, {0, 0, 0}, "Chiinv"},  // 275
    {69, 2, 2, {0, 0, 0}, "Combin"},  // 276
    {150, 3, 3, {0, 0, 0}, "Confidence"},  // 277
    {151, 3, 3, {0, 0, 0}, "Critbinom"},  // 278
    {87, 1, 1, {0, 0, 0}, "Even"},  // 279
    {152, 3, 3, {0, 0, 0}, "Expondist"},  // 280
    {153, 3, 3, {0, 0, 0}, "Fdist"},  // 281
    {154, 3, 3, {0, 0, 0}, "Finv"},  // 282
    {155, 1, 1, {0, 0, 0}, "Fisher"},  // 283
    {156, 1, 1, {0, 0, 0}, "Fisherinv"},  // 284
    {62, 2, 2, {0, 0, 0}, "Floor"},  // 285
    {157, 4, 4, {0, 0, 0}, "Gammadist"},  // 286
    {158, 3, 3, {0, 0, 0}, "Gammainv"},  // 287
    {21, 2, 2, {0, 0, 0}, "Ceiling"},  // 288
    {159, 4, 4, {0, 0, 0}, "Hypgeomdist"},  // 289
    {160, 3, 3, {0, 0, 0}, "Lognormdist"},  // 290
    {161, 3, 3, {0, 0, 0}, "Loginv"},  // 291
    {162, 3, 3, {0, 0, 0}, "Negbinomdist"},  // 292
    {163, 4, 4, {0, 0, 0}, "Normdist"},  // 293
    {164, 1, 1, {0, 0, 0}, "Normsdist"},  // 294
    {165, 3, 3, {0, 0, 0}, "Norminv"},  // 295
    {166, 1, 1, {0, 0, 0}, "Normsinv"},  // 296
    {167, 3, 3, {0, 0, 0}, "Standardize"},  // 297
    {88, 1, 1, {0, 0, 0}, "Odd"},  // 298
    {68, 2, 2, {0, 0, 0}, "Permut"},  // 299
    {168, 3, 3, {0, 0, 0}, "Poisson"},  // 300
    {169, 3, 3, {0, 0, 0}, "Tdist"},  // 301
    {170, 4, 4, {0, 0, 0}, "Weibull"},  // 302
    {171, 2, 2, {2, 2, 0}, "Sumxmy2"},  // 303
    {172, 2, 2, {2, 2, 0}, "Sumx2my2"},  // 304
    {173, 2, 2, {2, 2, 0}, "Sumx2py2"},  // 305
    {174, 2, 2, {1, 1, 0}, "Chitest"},  // 306
    {175, 2, 2, {1, 1, 0}, "Correl"},  // 307
    {176, 2, 2, {1, 1, 0}, "Covar"},  // 308
    {177, 3, 3, {0, 1, 1}, "Forecast"},  // 309
    {178, 2, 2, {1, 1, 0}, "Ftest"},  // 310
    {179, 2, 2, {1, 1, 0}, "Intercept"},  // 311
    {180, 2, 2, {1, 1, 0}, "Pearson"},  // 312
    {181, 2, 2, {1, 1, 0}, "Rsq"},  // 313
    {182, 2, 2, {1, 1, 0}, "Steyx"},  // 314
    {183, 2, 2, {1, 1, 0}, "Slope"},  // 315
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Ttest"},  // 316
    {184, 3, 4, {1, 1, 0}, "Prob"},  // 317
    {185, 1, 30, {1, 1, 1}, "Devsq"},  // 318
    {186, 1, 30, {1, 1, 1}, "Geomean"},  // 319
    {187, 1, 30, {1, 1, 1}, "Harmean"},  // 320
    {188, 1, 30, {1, 1, 1}, "Sumsq"},  // 321
    {189, 1, 30, {1, 1, 1}, "Kurt"},  // 322
    {190, 1, 30, {1, 1, 1}, "Skew"},  // 323
    {191, 2, 3, {1, 0, 0}, "Ztest"},  // 324
    {192, 2, 2, {1, 0, 0}, "Large"},  // 325
    {193, 2, 2, {1, 0, 0}, "Small"},  // 326
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Quartile"},  // 327
    {194, 2, 2, {1, 0, 0}, "Percentile"},  // 328
    {195, 2, 3, {1, 0, 0}, "Percentrank"},  // 329
    {196, 1, 30, {1, 1, 1}, "Mode"},  // 330
    {197, 2, 2, {1, 0, 0}, "Trimmean"},  // 331
    {198, 2, 2, {0, 0, 0}, "Tinv"},  // 332
    {kBiffUnsupported, 0, 0, {0, 0, 0}, nullptr},  // 333
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "MovieCommand"},  // 334
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetMovie"},  // 335
    {130, 1, 30, {0, 0, 0}, "Concatenate"},  // 336
    {102, 2, 2, {0, 0, 0}, "Power"},  // 337
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "PivotAddData"},  // 338
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetPivotTable"},  // 339
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetPivotField"},  // 340
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetPivotItem"},  // 341
    {59, 1, 1, {0, 0, 0}, "Radians"},  // 342
    {60, 1, 1, {0, 0, 0}, "Degrees"},  // 343
    {206, 2, 30, {0, 1, 1}, "Subtotal"},  // 344
    {123, 2, 3, {1, 0, 1}, "Sumif"},  // 345
    {124, 2, 2, {1, 0, 1}, "Countif"},  // 346
    {103, 1, 1, {1, 0, 0}, "Countblank"},  // 347
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "ScenarioGet"},  // 348
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "OptionsListsGet"},  // 349
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Ispmt"},  // 350
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Datedif"},  // 351
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Datestring"},  // 352
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Numberstring"},  // 353
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Roman"},  // 354
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "OpenDialog"},  // 355
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "SaveDialog"},  // 356
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "ViewGet"},  // 357
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "GetPivotData"},  // 358
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Hyperlink"},  // 359
    {kBiffUnsupported, 0, 0, {0, 0, 0}, "Phonetic"},  // 360
    {199, 1, 30, {1, 1, 1}, "AverageA"},  // 361
    {200, 1, 30, {1, 1, 1}, "MaxA"},  // 362
    {201, 1, 30, {1, 1, 1}, "MinA"},  // 363
    {202, 1, 30, {1, 1, 1}, "StdevpA"},  // 364
    {203, 1, 30, {1, 1, 1}, "VarpA"},  // 365
    {204, 1, 30, {1, 1, 1}, "StdevA"},  // 366
    {205, 1, 30, {1, 1, 1}, "VarA"},  // 367
};

namespace {

// Base token codes (the class folded away).
enum PtgCode : uint8_t {
    // kPtgAdd and kPtgNe bound the binary operators. Token sends every code between them to
    // Operator, and both directions take a code up to kPtgNe as needing two operands, so a new
    // code in this run needs a row in kOperators.
    kPtgAdd = 0x03,
    kPtgNe = 0x0E,
    // From here to kPtgParen runs the second operator range, the codes that take one operand and
    // leave one.
    kPtgUplus = 0x12,
    kPtgUminus = 0x13,
    kPtgPercent = 0x14,
    kPtgParen = 0x15,
    kPtgStr = 0x17,
    kPtgAttr = 0x19,
    kPtgErr = 0x1C,
    kPtgBool = 0x1D,
    kPtgInt = 0x1E,
    kPtgNum = 0x1F,
    kPtgFunc = 0x21,
    kPtgFuncVar = 0x22,
    kPtgName = 0x23,
    // This code and the ones after it are the reference-class forms. The writer adds the class
    // step to them, so a cell reference leaves as 0x44, not 0x24.
    kPtgRef = 0x24,
    kPtgArea = 0x25,
    kPtgRefN = 0x2C,
    kPtgAreaN = 0x2D,
    kPtgRef3d = 0x3A,
    kPtgArea3d = 0x3B,
};

// Options of the attribute token.
enum PtgAttrOption : uint8_t {
    // These are bits, not an enumeration of cases: Attribute tests them in a fixed order (sum,
    // volatile, if or goto, space) and the first match decides. PtgSize looks at the choose bit
    // alone, because that option makes the token longer.
    kAttrVolatile = 0x01,
    kAttrIf = 0x02,
    kAttrChoose = 0x04,
    kAttrGoto = 0x08,
    kAttrSum = 0x10,
    kAttrSpace = 0x40,
};

// The classes of written operand tokens: value 0x40..0x5F, reference 0x20
// below, array 0x20 above.
constexpr uint8_t kValueClassFirst = 0x40;
// A written byte in kValueClassFirst..kValueClassLast marks a token whose class may still be
// changed. Constants such as 0x1E or 0x1F lie below the range and are left as they are.
constexpr uint8_t kValueClassLast = 0x5F;
// One step moves a token between neighbouring classes: 0x44 minus the step is the reference form
// 0x24, plus the step the array form 0x64.
constexpr uint8_t kClassStep = 0x20;
// The value-class code of a base code of the reference class (0x20..0x3F).
constexpr uint8_t ValueClassOf(uint8_t base) { return static_cast<uint8_t>(base + kClassStep); }

// The relative flags of a reference's row word (BIFF5) or column word (BIFF8).
constexpr uint16_t kPtgRowRelative = 0x8000;
constexpr uint16_t kPtgColumnRelative = 0x4000;
// The flags take the top two bits of their word. BIFF8 puts them on the column word and keeps 16
// bits for the row; BIFF5 puts them on the row word, which leaves 14 bits for the row.
constexpr uint16_t kPtgRelativeFlags = kPtgRowRelative | kPtgColumnRelative;
// The mask is also the largest row index the BIFF5 form can hold, 16383; Cell and Area of the
// writer refuse a formula that points further down.
constexpr uint16_t kBiff5RowMask = 0x3FFF;
// The top bit of the 14-bit row. When it is set in a relative row offset the number is negative:
// 0x3FFF stands for -1.
constexpr uint16_t kBiff5RowSign = 0x2000;
// The first word of an internal 3-D reference in the BIFF5 form.
constexpr uint16_t kBiff5InternalBook = 0xFFFF;
// Reading tests just this bit of the book word. The word the writer stores, 0xFFFF, has it set, so
// written references read back as internal ones.
constexpr uint16_t kBiff5InternalFlag = 0x8000;
constexpr int32_t kBiff5ThreeDHeader = 14;  // the book word, 8 bytes, two sheet words
// The length of a token string is one byte, so 255 is the most it can state. The read buffer has
// this size plus a terminator, and the writer cuts longer texts to it.
constexpr uint32_t kMaxStringChars = 255;
// A token string of a record is at most 64 KB.
constexpr uint32_t kMaxPtgsSize = 0xFFFF;

// One operator in both notations. The reader looks a pair up by ptg and the writer by opcode, so
// neither value may occur twice in the table.
struct OperatorPair {
    uint8_t opcode;
    uint8_t ptg;
};
// The order of the rows does not matter, since both directions search the table. The number of
// operands is not stored here; it follows from the ptg value compared with kPtgNe.
constexpr OperatorPair kOperators[] = {
    {kOpAdd, 0x03},     {kOpSub, 0x04},    {kOpMul, 0x05},     {kOpDiv, 0x06},  {kOpPower, 0x07}, {kOpConcat, 0x08},
    {kOpLt, 0x09},      {kOpLe, 0x0A},     {kOpEq, 0x0B},      {kOpGe, 0x0C},   {kOpGt, 0x0D},    {kOpNe, 0x0E},
    {kOpPlus, 0x12},    {kOpNegate, 0x13}, {kOpPercent, 0x14}, {kOpParen, 0x15},
};

// The error codes a formula may hold when read. Any other byte in an error token makes the whole
// conversion fail instead of producing an unknown error value.
constexpr uint8_t kCellErrorCodes[] = {kCellErrorNull, kCellErrorDiv0, kCellErrorValue, kCellErrorRef,
                                       kCellErrorName, kCellErrorNum,  kCellErrorNA};

// Both entry functions check the mode here, since the code below only compares with one mode and
// treats the rest alike. kBiffModePocket therefore gets the BIFF5 layout for references and names,
// but the string form with an option byte that BIFF8 uses.
bool IsBiffMode(int32_t mode) { return mode == kBiffModePocket || mode == kBiffMode5 || mode == kBiffMode8; }

// The code page of BIFF5 strings: the workbook's when the platform has it.
UINT StringCodePage() {
    UINT codePage = g_workbook ? static_cast<UINT>(g_workbook->codePage) : 0;
    // 1252 is used when there is no workbook, when its code page is 0 and when the system cannot
    // convert it. Reading and writing both ask here, so a text goes out in the code page it would
    // be read with.
    return codePage != 0 && IsCodePageUsable(codePage) ? codePage : 1252;
}

// Fixed operand sizes of the folded codes; 0xFF invalid, 0xFE variable.
constexpr uint8_t kInvalidSize = 0xFF;
constexpr uint8_t kVariableSize = 0xFE;

// Gives the number of operand bytes after the code byte, for a code whose class has been folded
// away. It also knows sizes of tokens that Token refuses, such as 0x39, so that PtgSize can
// measure tokens the converter has no counterpart for.
uint8_t FixedPtgSize(uint8_t folded, int32_t mode) {
    // Only the tokens whose layout differs in BIFF8 are listed here; the rest fall through to the
    // common table. A cell reference, for instance, has 4 bytes here (row word, column word) and 3
    // below (row word, column byte).
    if (mode == kBiffMode8) {
        switch (folded) {
            case 0x23: case 0x24: case 0x2A: case 0x2C: case 0x39: return 4;
            case 0x25: case 0x2B: case 0x2D: return 8;
            case 0x3A: case 0x3C: return 6;
            case 0x3B: case 0x3D: return 10;
            default: break;
        }
    }
    // The operators and the missing argument (0x16) consist of the code byte alone.
    if (folded >= 0x03 && folded <= 0x16) return 0;
    switch (folded) {
        case 0x01: case 0x02: return 4;
        case kPtgStr: case kPtgAttr: return kVariableSize;
        case 0x1C: case 0x1D: return 1;
        case 0x1E: return 2;
        case 0x1F: return 8;
        case 0x21: return 2;
        case 0x22: return 3;
        case 0x23: return 14;
        case 0x24: case 0x2A: case 0x2C: return 3;
        case 0x25: case 0x2B: case 0x2D: return 6;
        case 0x39: return 24;
        // The 3-D sizes are the 14-byte header plus a plain reference: 14 + 3 = 17 for a cell and,
        // below, 14 + 6 = 20 for an area. ThreeD reads at these positions, so the sizes and
        // kBiff5ThreeDHeader must agree.
        case 0x3A: case 0x3C: return 17;
        case 0x3B: case 0x3D: return 20;
        default: return kInvalidSize;
    }
}

}  // namespace

// Returns the operand size without the code byte. An unknown code sets an error and still returns
// 1, so the result alone does not tell a bad token from a one-byte one; Convert checks the code
// itself before calling.
int32_t PtgSize(uint8_t code, const uint8_t* operand, uint32_t available, int32_t mode) {
    uint8_t size = code > 0x7D ? kInvalidSize : FixedPtgSize(FoldPtgClass(code), mode);
    if (size == kInvalidSize) {
        SetError(kErrFormulaNotSupported);
        return 1;
    }
    if (size != kVariableSize) return size;
    // With no operand byte left the size cannot be read. The 1 returned is more than the 0 bytes
    // available, so the caller's comparison rejects the token.
    if (!operand || available < 1) return 1;
    if (FoldPtgClass(code) == kPtgStr) {
        int32_t count = operand[0];
        // The count byte itself plus one byte per counted byte; the count is in code-page bytes
        // here, not in characters.
        if (mode == kBiffMode5) return count + 1;
        // Count byte, option byte, then one byte per character when the
        // option's high-byte bit is clear, else two.
        if (available >= 2 && !(operand[1] & 0x01)) return count + 2;
        // Two leading bytes plus two per character: 3 characters take 8 bytes here and 5 in the
        // one-byte form above. When the option byte is cut off this line is reached too, and its
        // result of at least 2 exceeds the single byte available.
        return 2 * (count + 1);
    }
    // Attribute: option byte and a word; a choose carries its jump table of
    // count + 1 offsets after them.
    if (!(operand[0] & kAttrChoose)) return 3;
    // Too few bytes to read the table's count; 3 is again more than what is available, so the
    // token is refused before the word is touched.
    if (available < 3) return 3;
    // The word is the number of choices. With 3 choices the table has 4 offsets, which gives 3 + 2
    // * 4 = 11 bytes.
    return 3 + 2 * (ReadU16(operand + 1) + 1);
}

// --- Tokens to byte code -------------------------------------------------------------

namespace {

// A jump whose landing place is not known yet, because the tokens it skips have not been converted
// when it is emitted. Convert resolves the list after the last token.
struct PendingJump {
    int32_t codeStart;  // the jump token in the byte code
    uint32_t target;    // offset in the token string
};

// Converts one token string and is used once: depth, jumps and open Ifs are never reset. It
// borrows the tokens and the read state, which must outlive it. Instead of a real operand stack it
// keeps a depth, which is enough to see a missing or surplus operand, as the types of values play
// no part here.
class PtgConverter {
public:
    PtgConverter(CellPosition position, const uint8_t* tokens, uint32_t size, int32_t mode, BiffReadState* state)
        : position_(position), tokens_(tokens), size_(size), mode_(mode), state_(state) {}
    // A short formula uses the array inside the object, which must not be handed to MemFree; the
    // pointer comparison tells the two cases apart.
    ~PtgConverter() {
        if (codeOffsets_ != localOffsets_) MemFree(codeOffsets_);
    }
    // A copy would point at the other object's local array or free the same heap map a second
    // time.
    PtgConverter(const PtgConverter&) = delete;
    PtgConverter& operator=(const PtgConverter&) = delete;

    ByteCode* Convert();

private:
    // Token and the functions it calls answer false when the token is malformed or cannot be
    // expressed, and Convert then drops the whole formula. Trouble inside the builder is not in
    // these answers; Convert asks Failed() after each token.
    bool Token(uint8_t folded, uint32_t start, const uint8_t* operand);
    bool Operator(uint8_t ptg);
    bool Attribute(uint32_t start, const uint8_t* operand);
    bool String(const uint8_t* operand, uint32_t operandSize);
    bool Function(uint16_t number, int32_t count);
    bool Name(uint16_t stored);
    bool Reference(uint8_t folded, const uint8_t* operand);
    bool ThreeD(uint8_t folded, const uint8_t* operand);
    CellRef Cell(uint16_t row, uint16_t column, bool offsets) const;
    CellRef CellAt(const uint8_t* operand, int32_t rowOffset, int32_t columnOffset, bool offsets) const;
    // Counts one more operand on the stack. It must be paired with each emitted value or call
    // result, or the final check for a depth of 1 fails.
    void Push() { ++depth_; }

    CellPosition position_;
    const uint8_t* tokens_;
    uint32_t size_;
    int32_t mode_;
    BiffReadState* state_;
    ByteCodeBuilder builder_;
    int32_t* codeOffsets_ = nullptr;  // per token-string offset: its byte-code offset, -1 inside a token
    // One entry is needed for the position after the last token, so formulas of up to 255 bytes
    // fit and one of 256 goes to the heap.
    int32_t localOffsets_[256];       // the map of a short formula, without an allocation
    GrowableArray<PendingJump> jumps_;
    // The operand depth after the condition of each If attribute whose Call
    // has not come yet, innermost last.
    GrowableArray<int32_t> openIfs_;
    // The number of operands the byte code emitted so far would leave on the stack.
    int32_t depth_ = 0;
    // One more than the highest name index emitted. Convert hands it to the byte-code check as the
    // name count, because Name has already compared every index with the real limit.
    int32_t nameLimit_ = 0;  // Name tokens emitted are below this
};

// Runs in three steps that cannot change places: emit the tokens and note where each one lands,
// patch the jumps from those notes, then finish and verify the block. On success the caller owns
// the block; every failure returns null.
ByteCode* PtgConverter::Convert() {
    codeOffsets_ = size_ < sizeof localOffsets_ / sizeof localOffsets_[0]
                       ? localOffsets_
                       : static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * (static_cast<size_t>(size_) + 1)));
    if (!codeOffsets_) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    // Positions that stay at -1 lie inside a token. A jump to one of them is rejected below.
    for (uint32_t i = 0; i <= size_; ++i) codeOffsets_[i] = -1;
    builder_.OwnReferences();  // strings added so far go back on a failure
    uint32_t offset = 0;
    while (offset < size_) {
        // Noted before the token is converted. Tokens that emit nothing, such as spacing, get the
        // same byte-code offset as the token after them, so a jump to a space lands on the code
        // that follows it.
        codeOffsets_[offset] = builder_.Length();
        uint8_t code = tokens_[offset];
        uint32_t available = size_ - offset - 1;
        // Tested before PtgSize is called, which would set an error and return a size of 1 that
        // could pass for a real one.
        if (code > 0x7D || FixedPtgSize(FoldPtgClass(code), mode_) == kInvalidSize) return nullptr;
        int32_t operandSize = PtgSize(code, tokens_ + offset + 1, available, mode_);
        // From here on the converting functions may read the token's whole operand without
        // checking the end again.
        if (static_cast<uint32_t>(operandSize) > available) return nullptr;
        if (!Token(FoldPtgClass(code), offset, tokens_ + offset + 1) || builder_.Failed()) return nullptr;
        offset += 1u + static_cast<uint32_t>(operandSize);
    }
    // The end of the string is a legal target: the gotos of an If that closes the formula land
    // there.
    codeOffsets_[size_] = builder_.Length();
    // A formula leaves exactly one value. An entry left in openIfs_ means the jumps of an If were
    // read but its call never came, so the jump code would have no end.
    if (depth_ != 1 || openIfs_.GetSize() != 0) return nullptr;
    for (const PendingJump& jump : jumps_) {
        if (jump.target > size_ || codeOffsets_[jump.target] < 0) return nullptr;
        if (!builder_.PatchJump(jump.codeStart, codeOffsets_[jump.target])) return nullptr;
    }
    ByteCode* block = builder_.Finish();
    if (!block) return nullptr;
    ByteCodeLimits limits;
    // Without a pool, a workbook or names the limits shrink to 0 strings, 0 names and 1 book, so
    // the check refuses code that refers to something that is not there.
    limits.stringSlots = g_stringPool ? g_stringPool->SlotCount() : 0;
    limits.nameCount = nameLimit_;
    limits.bookLimit = g_workbook ? g_workbook->externalBooks.GetSize() : 1;
    if (VerifyByteCode(block, block->TotalSize(), limits) != kByteCodeOk) {
        // The finished block belongs to this function until it is returned, so a block that fails
        // the check is released here.
        ByteCode::Free(block);
        return nullptr;
    }
    return block;
}

// Converts one token by its folded code. The three classes of a reference or function are treated
// alike, because the writer works the classes out anew from the function table.
bool PtgConverter::Token(uint8_t folded, uint32_t start, const uint8_t* operand) {
    if ((folded >= kPtgAdd && folded <= kPtgNe) || (folded >= kPtgUplus && folded <= kPtgParen)) return Operator(folded);
    switch (folded) {
        case kPtgStr: return String(operand, size_ - start - 1);
        case kPtgAttr: return Attribute(start, operand);
        case kPtgErr:
            for (uint8_t known : kCellErrorCodes) {
                if (operand[0] != known) continue;
                // The one-byte code of the file is widened, as an error token carries a two-byte
                // operand in byte code. The writer puts out the low byte alone.
                uint16_t code = known;
                builder_.EmitToken(kOpError, &code, 2);
                Push();
                return true;
            }
            return false;
        case kPtgBool:
            builder_.EmitBool(operand[0] != 0);
            Push();
            return true;
        case kPtgInt:
            builder_.EmitNumber(ReadU16(operand));
            Push();
            return true;
        case kPtgNum: {
            double number;
            // Copied because the eight bytes can start at any address in the token string, where
            // reading a double directly would be misaligned.
            std::memcpy(&number, operand, sizeof number);
            builder_.EmitNumber(number);
            Push();
            return true;
        }
        case kPtgFunc: {
            uint16_t number = ReadU16(operand);
            // The number comes from the file and indexes the table on the next line, so it is
            // checked first. This token carries no argument count; the row's minimum serves as the
            // count, which equals the maximum for functions with a fixed number.
            if (number >= kBiffFunctionCount) return false;
            return Function(number, kBiffFunctionMap[number].minArgs);
        }
        // The top bit of the count byte and of the function word are flags and no part of the
        // numbers; they are dropped. Function does the range check for this path.
        case kPtgFuncVar: return Function(ReadU16(operand + 1) & 0x7FFF, operand[0] & 0x7F);
        case kPtgName: return Name(ReadU16(operand));
        case kPtgRef:
        case kPtgArea:
        case kPtgRefN:
        case kPtgAreaN: return Reference(folded, operand);
        case kPtgRef3d:
        case kPtgArea3d: return ThreeD(folded, operand);
        default:
            // Array constants, missing arguments, the range operators,
            // shared-formula and table markers, external names, reference
            // errors: nothing of the language stands for them.
            return false;
    }
}

bool PtgConverter::Operator(uint8_t ptg) {
    // A binary operator takes two operands and leaves one, so the depth falls by 1; a unary one or
    // a parenthesis leaves it unchanged, yet still needs an operand to work on.
    bool binary = ptg <= kPtgNe;
    if (depth_ < (binary ? 2 : 1)) return false;
    if (binary) --depth_;
    for (const OperatorPair& pair : kOperators) {
        if (pair.ptg != ptg) continue;
        builder_.EmitOperator(pair.opcode);
        return true;
    }
    return false;
}

// Handles the option token: it may stand for a call, mark the formula volatile, start or end a
// branch of an If, or carry nothing but spacing.
bool PtgConverter::Attribute(uint32_t start, const uint8_t* operand) {
    uint8_t option = operand[0];
    // The short form of a sum with a single argument. It replaces the value on top by the result,
    // so the depth stays the same.
    if (option & kAttrSum) {
        if (depth_ < 1) return false;
        builder_.EmitCall(kBuiltinSum, 1);
        return true;
    }
    // Emits no code. The flag goes to the caller's read state, and without a state it is dropped.
    if (option & kAttrVolatile) {
        if (state_) state_->isVolatile = 1;
        return true;
    }
    if (option & (kAttrIf | kAttrGoto)) {
        bool isIf = (option & kAttrIf) != 0;
        if (isIf) {
            // The condition is taken; the values of the branches follow.
            if (depth_ < 1) return false;
            --depth_;
            // The depth stored here, after the condition is taken, is how Function later
            // recognizes the call of this If. In IF(A1,2,3) the condition raises the depth to 1,
            // it drops back to 0 and 0 is stored; the two branches then raise it to 2.
            if (openIfs_.Add(depth_) < 0) return false;
        } else if (openIfs_.GetSize() == 0) {
            return false;  // a goto belongs to an If
        }
        int32_t codeStart = builder_.Length();
        int16_t zero = 0;
        // Emitted with a distance of 0 that holds the place; PatchJump writes the real one.
        builder_.EmitToken(isIf ? kOpJumpIfFalse : kOpJump, &zero, 2);
        // The If distance counts from the end of the 4-byte token, the goto distance from one byte
        // further. In IF(TRUE,2,3) the If token lies at 2 and holds 7, so 2 + 4 + 7 = 13, the
        // start of the token for 3; the goto at 9 holds 10, so 9 + 5 + 10 = 24, the end of the
        // formula. Whether the target starts a token is tested in Convert.
        uint32_t target = start + (isIf ? 4u : 5u) + ReadU16(operand + 1);
        return jumps_.Add(PendingJump{codeStart, target}) >= 0;
    }
    return (option & kAttrSpace) != 0;  // spacing is not kept; choose has no counterpart
}

// Reads a string constant into a local buffer and passes it to the builder. Convert has already
// refused a token without its option byte or with too few characters, so the bytes read here
// exist.
bool PtgConverter::String(const uint8_t* operand, uint32_t available) {
    // The count is one byte, so it cannot exceed 255 and the terminator still has its place.
    wchar_t text[kMaxStringChars + 1];
    uint32_t count = operand[0];
    if (mode_ == kBiffMode5) {
        int chars = 0;
        if (count > 0) {
            // With an explicit length the conversion writes no terminator, and it can yield fewer
            // characters than bytes, so the end is set from the returned number. A count of 0
            // skips the call, which would report an empty input as a failure.
            chars = MultiByteToWideChar(StringCodePage(), 0, reinterpret_cast<const char*>(operand + 1),
                                        static_cast<int>(count), text, static_cast<int>(kMaxStringChars));
            if (chars <= 0) return false;
        }
        text[chars] = L'\0';
    } else {
        uint8_t option = operand[1];
        if (option & ~0x01) return false;  // no rich-text runs or extensions in a formula
        bool wide = (option & 0x01) != 0;
        if (available < 2 + count * (wide ? 2u : 1u)) return false;
        const uint8_t* chars = operand + 2;
        for (uint32_t i = 0; i < count; ++i)
            text[i] = wide ? static_cast<wchar_t>(ReadU16(chars + 2 * i)) : static_cast<wchar_t>(chars[i]);
        text[count] = L'\0';
    }
    builder_.EmitString(text);
    Push();
    return true;
}

// Emits a call of `count` arguments by the file's function number. There are two ways to take the
// arguments from the stack, because an If with jumps has already given up its condition.
bool PtgConverter::Function(uint16_t number, int32_t count) {
    if (number >= kBiffFunctionCount) return false;
    uint16_t internal = kBiffFunctionMap[number].internal;
    if (internal == kBiffUnsupported) return false;
    int32_t written = count;
    int32_t top = openIfs_.GetSize() - 1;
    // The depth comparison tells this If from one without jumps inside a branch. For IF(A1,2,3)
    // the depth is 2 and the count 3: 2 - (3 - 1) = 0 equals the stored 0. An inner If that has
    // its condition and both values on the stack stands at depth 3 in the first branch; 3 - 2 = 1
    // does not match, so it is an ordinary call.
    if (internal == kBuiltinIf && count >= 2 && top >= 0 && openIfs_[top] == depth_ - (count - 1)) {
        // An If with jumps: its condition went to the JumpIfFalse and one
        // value per branch is counted here; it carries its count plus the bias.
        openIfs_.SetSize(top);
        depth_ -= count - 1;
        written = count + kLazyIfCountOffset;
    } else {
        // An ordinary call finds all its arguments on the stack, for an If without jumps also the
        // condition.
        if (depth_ < count) return false;
        depth_ -= count;
    }
    // Checked with the biased count, the same number that is stored in the call, so both forms of
    // If pass through one rule.
    if (!CallArgumentsAllowed(internal, static_cast<uint8_t>(written))) return false;
    // Writers that leave out the volatile attribute still call these.
    if (state_ && (internal == kBuiltinRand || internal == kBuiltinNow || internal == kBuiltinToday)) state_->isVolatile = 1;
    builder_.EmitCall(internal, static_cast<uint8_t>(written));
    Push();
    return true;
}

// The file counts names from 1, so 0 is no name. With a map the file's number is translated to the
// workbook's index; without one the number is used as it is.
bool PtgConverter::Name(uint16_t stored) {
    if (stored == 0) return false;
    int32_t number = stored - 1;
    int32_t index = number;
    if (state_ && state_->nameMap) {
        // The map comes with its own length, and a number past it must not be used as an index.
        if (number >= state_->nameCount) return false;
        index = state_->nameMap[number];
    } else {
        // When the state gives no count, the names the workbook has at this moment are the limit;
        // with no names at all, every name token is refused.
        int32_t limit = state_ && state_->nameCount > 0 ? state_->nameCount : 0;
        if (limit == 0 && g_workbook && g_workbook->definedNames) limit = g_workbook->definedNames->GetSize();
        if (number >= limit) return false;
    }
    // A negative map entry marks a name that cannot be used. The top is 0xFFFE because the writer
    // stores the index plus 1 in a word, where 0xFFFF would become 0.
    if (index < 0 || index > 0xFFFE) return false;
    if (index + 1 > nameLimit_) nameLimit_ = index + 1;
    uint16_t operand = static_cast<uint16_t>(index);
    builder_.EmitToken(kOpName, &operand, 2);
    Push();
    return true;
}

// One corner as byte code holds it: a relative part of an ordinary reference
// becomes its offset from the formula's cell; the offsets of the shared
// forms are kept (a BIFF5 row offset is a signed 14-bit number).
CellRef PtgConverter::Cell(uint16_t rowWord, uint16_t columnWord, bool offsets) const {
    uint16_t flags;
    uint16_t row;
    uint16_t column;
    if (mode_ == kBiffMode8) {
        // In BIFF8 the row word is all row; the column word gives the flags and, under the mask,
        // the column.
        flags = columnWord & kPtgRelativeFlags;
        row = rowWord;
        column = columnWord & kColumnByteMask;
    } else {
        flags = rowWord & kPtgRelativeFlags;
        row = rowWord & kBiff5RowMask;
        // Extends the sign from 14 to 16 bits by setting the top two bits: 0x3FFE becomes 0xFFFE,
        // which is -2. Without this a reference two rows up would point 16382 rows down. An
        // absolute row is never extended.
        if (offsets && (flags & kPtgRowRelative) && (row & kBiff5RowSign)) row |= static_cast<uint16_t>(~kBiff5RowMask);
        column = columnWord & kColumnByteMask;
    }
    CellRef ref{row, column};
    if (offsets) {
        // The row and column already are offsets here, so only the flags are carried over; making
        // them relative again would subtract the formula's position a second time.
        if (flags & kPtgColumnRelative) ref.column |= kColumnRelative;
        if (flags & kPtgRowRelative) ref.column |= kRowRelative;
        return ref;
    }
    // Each part is changed on its own, so a mixed reference such as $A1 keeps its column absolute
    // while the row becomes an offset.
    if (flags & kPtgColumnRelative) ref.MakeColumnRelative(position_.column);
    if (flags & kPtgRowRelative) ref.MakeRowRelative(position_.row);
    return ref;
}

// The corner whose row word lies at `rowOffset` and column at `columnOffset`
// (a byte in BIFF5, a word in BIFF8).
CellRef PtgConverter::CellAt(const uint8_t* operand, int32_t rowOffset, int32_t columnOffset, bool offsets) const {
    uint16_t columnWord = mode_ == kBiffMode8 ? ReadU16(operand + columnOffset) : operand[columnOffset];
    return Cell(ReadU16(operand + rowOffset), columnWord, offsets);
}

bool PtgConverter::Reference(uint8_t folded, const uint8_t* operand) {
    // Only the two shared forms hold offsets from the formula's cell; the ordinary ones hold
    // positions even where the flags say relative.
    bool offsets = folded == kPtgRefN || folded == kPtgAreaN;
    bool wide = mode_ == kBiffMode8;
    if (folded == kPtgRef || folded == kPtgRefN) {
        CellRef cell = CellAt(operand, 0, 2, offsets);
        builder_.EmitToken(kOpCellRef, &cell, 4);
    } else {
        // Rows first, then the columns: BIFF8 words, BIFF5 bytes.
        CellRef first = CellAt(operand, 0, 4, offsets);
        // Both rows come before both columns, so the second corner has its row at 2 and its column
        // at 6 in BIFF8, where columns are words, or at 5 in the other modes, where they are
        // bytes.
        CellRef last = CellAt(operand, 2, wide ? 6 : 5, offsets);
        uint8_t area[8];
        std::memcpy(area, &first, 4);
        std::memcpy(area + 4, &last, 4);
        builder_.EmitToken(kOpAreaRef, area, 8);
    }
    Push();
    return true;
}

// Reads a reference with sheets. The two formats differ in how they name the sheets, so that part
// is resolved first to a book, a first and a last sheet, and the rest is shared.
bool PtgConverter::ThreeD(uint8_t folded, const uint8_t* operand) {
    int32_t book = 0;
    int32_t first = 0;
    int32_t last = 0;
    const uint8_t* reference = nullptr;
    if (mode_ == kBiffMode8) {
        const ExternSheetTable* table = g_workbook ? g_workbook->externSheets : nullptr;
        uint16_t firstWord = 0, lastWord = 0;
        int32_t xti = ReadU16(operand);
        // BIFF8 stores an index into the table of sheet references, and the reference follows
        // directly after that word. An index the table does not have ends the conversion.
        if (!table || !table->Get(xti, nullptr, &firstWord, &lastWord)) return false;
        book = table->BookOf(xti);
        // The book must exist in the workbook and fit the single byte it has in byte code.
        if (book < 0 || book > 0xFF || book >= g_workbook->externalBooks.GetSize()) return false;
        first = firstWord;
        last = lastWord;
        reference = operand + 2;
    } else {
        if (!(ReadU16(operand) & kBiff5InternalFlag)) return false;  // a reference into another file
        // The sheet words lie after the book word and 8 further bytes, at 10 and 12, and the
        // reference follows at 14.
        first = ReadU16(operand + 10);
        last = ReadU16(operand + 12);
        reference = operand + kBiff5ThreeDHeader;
    }
    if (book == 0 && state_ && state_->internalSheet >= 0) {
        // The task sheet is not a sheet of the workbook.
        if (first > state_->internalSheet) --first;
        if (last > state_->internalSheet) --last;
    }
    // Byte code has one byte for each sheet number. The test also stops special words such as
    // 0xFFFF, which the cast below would turn into sheet 255.
    if (first > 0xFF || last > 0xFF) return false;
    // The operand is 12 bytes in both cases: kind, book, first and last sheet, then two corners of
    // 4 bytes. For a single cell the second corner stays zero.
    uint8_t operand3D[12] = {};
    bool area = folded == kPtgArea3d;
    operand3D[0] = area ? kValueAreaRef3D : kValueCellRef3D;
    operand3D[1] = static_cast<uint8_t>(book);
    operand3D[2] = static_cast<uint8_t>(first);
    operand3D[3] = static_cast<uint8_t>(last);
    if (area) {
        bool wide = mode_ == kBiffMode8;
        CellRef firstCell = CellAt(reference, 0, 4, false);
        CellRef lastCell = CellAt(reference, 2, wide ? 6 : 5, false);
        std::memcpy(operand3D + 4, &firstCell, 4);
        std::memcpy(operand3D + 8, &lastCell, 4);
    } else {
        CellRef cell = CellAt(reference, 0, 2, false);
        std::memcpy(operand3D + 4, &cell, 4);
    }
    builder_.EmitToken(area ? kOpAreaRef3D : kOpCellRef3D, operand3D, 12);
    Push();
    return true;
}

}  // namespace

// Returns a block the caller owns, or null when the input is empty, too large, of an unknown mode
// or not convertible. `position` is the formula's cell, from which relative references are
// measured; `state` may be null, and then volatility is not reported and names are not mapped.
ByteCode* PtgsToByteCode(CellPosition position, const uint8_t* tokens, uint32_t size, int32_t mode,
                         BiffReadState* state) {
    // Remembered so that an error raised before this call is kept; only one that arose here is
    // cleared, and lack of memory is reported in either case.
    bool pendingBefore = ErrorPending();
    ByteCode* block = nullptr;
    if (tokens && size > 0 && size <= kMaxPtgsSize && IsBiffMode(mode)) {
        PtgConverter converter(position, tokens, size, mode, state);
        block = converter.Convert();
    }
    // What the conversion could not express is no error of the file.
    if (!block && !pendingBefore && ErrorPending() && !OutOfMemoryPending()) ClearError();
    return block;
}

// --- Byte code to tokens -------------------------------------------------------------

namespace {

// A jump written with a distance of 0 until the output position of its target is known.
struct WrittenJump {
    uint32_t attrOffset;   // the attribute token in the output
    int64_t codeTarget;    // where the jump lands in the byte code
    uint8_t option;
};

// Writes one formula and is used once. Its stack holds output positions instead of a depth,
// because the class of an operand token depends on the function that takes it, and that call comes
// after the operand has been written.
class PtgWriter {
public:
    PtgWriter(int32_t column, int32_t row, const ByteCode* code, uint8_t* out, uint32_t capacity, int32_t mode)
        : column_(column), row_(row), code_(code), out_(out), capacity_(capacity), mode_(mode) {}
    ~PtgWriter() { MemFree(outOffsets_); }
    PtgWriter(const PtgWriter&) = delete;
    PtgWriter& operator=(const PtgWriter&) = delete;

    // The token size, or -1 when the formula cannot be written.
    int32_t Write(bool referenceClass);

private:
    bool Token(uint8_t opcode, uint32_t start, const uint8_t* operand);
    bool Call(const uint8_t* operand);
    bool String(int32_t index);
    bool Cell(CellRef ref);
    bool Area(CellRef first, CellRef last);
    bool ThreeD(uint8_t opcode, const uint8_t* operand);
    void Byte(uint8_t value);
    void Word(uint16_t value);
    void Zeros(int32_t count);
    // Records where an operand's token starts in the output, or -1 for the result of an operator
    // or call, whose class nobody changes later.
    bool PushOperand(int32_t position) { return stack_.Add(position) >= 0; }
    bool Pop(int32_t count);

    int32_t column_;
    int32_t row_;
    const ByteCode* code_;
    uint8_t* out_;
    uint32_t capacity_;
    int32_t mode_;
    uint32_t length_ = 0;
    // Set when a byte did not fit. The writing functions do not report it themselves; Write looks
    // at it after each token.
    bool overflow_ = false;
    int32_t* outOffsets_ = nullptr;  // per byte-code offset: the output offset of its token, -1 inside one
    // Output positions of the operands on the stack; -1 for a computed value.
    GrowableArray<int32_t> stack_;
    GrowableArray<WrittenJump> jumps_;
};

// New output bytes all pass through here, so the capacity is checked in one place. The second
// limit keeps the length within the 16-bit size that ByteCodeToPtgs returns.
void PtgWriter::Byte(uint8_t value) {
    if (length_ >= capacity_ || length_ >= kMaxPtgsSize) {
        overflow_ = true;
        return;
    }
    out_[length_++] = value;
}

void PtgWriter::Word(uint16_t value) {
    Byte(static_cast<uint8_t>(value));
    Byte(static_cast<uint8_t>(value >> 8));
}

void PtgWriter::Zeros(int32_t count) {
    for (int32_t i = 0; i < count; ++i) Byte(0);
}

bool PtgWriter::Pop(int32_t count) {
    if (stack_.GetSize() < count) return false;
    return stack_.SetSize(stack_.GetSize() - count);
}

// Walks the byte code once, then sets the jump distances, then settles the class of a formula that
// is a single operand. The output may be partly filled when -1 is returned.
int32_t PtgWriter::Write(bool referenceClass) {
    uint32_t length = code_->length;
    const uint8_t* tokens = code_->Tokens();
    // The end token in the last byte guarantees that the loop below finds a stop; an empty block
    // would have no last byte to look at.
    if (length == 0 || tokens[length - 1] != kOpEnd) return -1;
    outOffsets_ = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * static_cast<size_t>(length)));
    if (!outOffsets_) {
        SetError(kErrOutOfMemory);
        return -1;
    }
    for (uint32_t i = 0; i < length; ++i) outOffsets_[i] = -1;
    uint32_t offset = 0;
    while (tokens[offset] != kOpEnd) {
        uint8_t opcode = tokens[offset];
        uint8_t size = GetOperandLength(opcode);
        // The operand must end before the closing byte, so the next offset is at most length - 1
        // and the loop never reads past the block.
        if (size == kInvalidOperand || static_cast<uint64_t>(offset) + 1 + size > length - 1) return -1;
        outOffsets_[offset] = static_cast<int32_t>(length_);
        if (!Token(opcode, offset, tokens + offset + 1) || overflow_) return -1;
        offset += 1u + size;
    }
    // An end token before the last byte, or a stack that does not hold exactly one value, means
    // the code is no complete formula.
    if (offset != length - 1 || stack_.GetSize() != 1) return -1;
    // Gives the end a position too, as the jumps of an If that closes the formula land on it.
    outOffsets_[offset] = static_cast<int32_t>(length_);
    for (const WrittenJump& jump : jumps_) {
        if (jump.codeTarget < 0 || jump.codeTarget > offset || outOffsets_[jump.codeTarget] < 0) return -1;
        // The inverse of the sum in Attribute: the distance is counted from 4 bytes after the If
        // token and 5 after the goto. A goto at 16 that lands at 24 stores 24 - 16 - 5 = 3.
        int64_t skip = outOffsets_[jump.codeTarget] - static_cast<int64_t>(jump.attrOffset) -
                       (jump.option == kAttrGoto ? 5 : 4);
        if (skip < 0 || skip > 0xFFFF) return -1;  // only forward jumps have a token form
        // The word lies behind the code byte and the option byte; both were written when the jump
        // was met, so this changes bytes inside the output already counted.
        WriteU16(out_ + jump.attrOffset + 2, static_cast<uint16_t>(skip));
    }
    int32_t single = stack_[0];
    // Operands are written in the value class. A formula that is nothing but a reference or a
    // name, even in parentheses, is turned to the reference class when the caller asks for it;
    // constants and computed results are left alone.
    if (referenceClass && single >= 0 && out_[single] >= kValueClassFirst && out_[single] <= kValueClassLast)
        out_[single] = static_cast<uint8_t>(out_[single] - kClassStep);
    return static_cast<int32_t>(length_);
}

bool PtgWriter::Token(uint8_t opcode, uint32_t start, const uint8_t* operand) {
    // Taken before anything is written, so it is the index of the code byte, the one byte whose
    // class Call may change.
    int32_t position = static_cast<int32_t>(length_);
    for (const OperatorPair& pair : kOperators) {
        if (pair.opcode != opcode) continue;
        Byte(pair.ptg);
        if (opcode == kOpParen) return stack_.GetSize() >= 1;  // the operand keeps its place
        bool binary = pair.ptg <= kPtgNe;
        // The result stands at no single token, so -1 is pushed. A later call then leaves the
        // class of the operands inside this expression unchanged.
        return Pop(binary ? 2 : 1) && PushOperand(-1);
    }
    switch (opcode) {
        case kOpNumber:
        // Tokens have no date constant; a date goes out as its plain number and reads back as a
        // number.
        case kOpDate:
            Byte(kPtgNum);
            for (int32_t i = 0; i < 8; ++i) Byte(operand[i]);
            return PushOperand(position);
        case kOpCall: return Call(operand);
        case kOpString: {
            int32_t index;
            std::memcpy(&index, operand, 4);
            return String(index) && PushOperand(position);
        }
        case kOpCellRef: {
            CellRef ref;
            std::memcpy(&ref, operand, 4);
            Byte(ValueClassOf(kPtgRef));
            return Cell(ref) && PushOperand(position);
        }
        case kOpAreaRef: {
            CellRef first, last;
            std::memcpy(&first, operand, 4);
            std::memcpy(&last, operand + 4, 4);
            Byte(ValueClassOf(kPtgArea));
            return Area(first, last) && PushOperand(position);
        }
        case kOpCellRef3D:
        case kOpAreaRef3D: return ThreeD(opcode, operand) && PushOperand(position);
        case kOpError:
            Byte(kPtgErr);
            Byte(operand[0]);
            return PushOperand(position);
        case kOpBool:
            Byte(kPtgBool);
            Byte(operand[0] != 0 ? 1 : 0);
            return PushOperand(position);
        case kOpJump:
        case kOpJumpIfFalse: {
            uint8_t option = opcode == kOpJump ? kAttrGoto : kAttrIf;
            int16_t offset;
            std::memcpy(&offset, operand, 2);
            Byte(kPtgAttr);
            Byte(option);
            Word(0);  // set once every target has its place
            // The condition of an If stays on this stack, unlike in the reader. Call takes off the
            // bias and then removes the condition together with the branch values.
            return jumps_.Add(WrittenJump{static_cast<uint32_t>(position), JumpTarget(opcode, start, offset), option}) >= 0;
        }
        case kOpName: {
            uint16_t index;
            std::memcpy(&index, operand, 2);
            // Index 0xFFFF plus 1 would wrap to 0 in the word, which the reader takes as no name.
            if (index == 0xFFFF) return false;
            Byte(ValueClassOf(kPtgName));
            Word(static_cast<uint16_t>(index + 1));
            // Pads the operand to the size FixedPtgSize gives for a name: 2 + 2 = 4 bytes in BIFF8
            // and 2 + 12 = 14 in the other modes.
            Zeros(mode_ == kBiffMode8 ? 2 : 12);
            return PushOperand(position);
        }
        default: return false;  // no token form
    }
}

// Writes a call and sets the class of its arguments. The count, the table row and the stack are
// checked before any argument byte is changed.
bool PtgWriter::Call(const uint8_t* operand) {
    uint16_t id = ReadU16(operand);
    int32_t count = operand[2];
    // The bias marks an If with jumps in byte code only; the file holds the true count, with the
    // condition included.
    if (id == kBuiltinIf && count > kLazyIfCountOffset) count -= kLazyIfCountOffset;
    // The table is ordered by the file's number, so finding an own id takes a search. The position
    // of the row found is the number that is written.
    int32_t number = 0;
    while (number < kBiffFunctionCount && kBiffFunctionMap[number].internal != id) ++number;
    if (number == kBiffFunctionCount) return false;
    const BiffFunctionRow& row = kBiffFunctionMap[number];
    // A fixed-argument token carries no count; a variable one any count up
    // to the row's maximum (files hold counts below the row's minimum, such
    // as Sumproduct of one array, and read back).
    bool fixed = row.minArgs == row.maxArgs;
    if ((fixed && count != row.minArgs) || count > row.maxArgs || stack_.GetSize() < count) return false;
    // Each argument's own token takes the class the function asks for.
    int32_t base = stack_.GetSize() - count;
    for (int32_t j = 1; j <= count; ++j) {
        int32_t position = stack_[base + j - 1];
        // The third entry serves all arguments from the third on. Sumif, with {1, 0, 1}, gives its
        // first and third argument one class and the second another; a Sum of 30 arguments takes
        // the last entry for 28 of them.
        uint8_t argumentClass = row.classes[j < 3 ? j - 1 : 2];
        // Computed arguments and constants have no class to set. An argument is popped with its
        // call, so a token is moved one step at most and 0x44 ends as 0x24, 0x44 or 0x64.
        if (position < 0 || out_[position] < kValueClassFirst || out_[position] > kValueClassLast) continue;
        if (argumentClass == kBiffClassReference) out_[position] = static_cast<uint8_t>(out_[position] - kClassStep);
        if (argumentClass == kBiffClassArray) out_[position] = static_cast<uint8_t>(out_[position] + kClassStep);
    }
    if (fixed) {
        Byte(ValueClassOf(kPtgFunc));
    } else {
        Byte(ValueClassOf(kPtgFuncVar));
        // Only the variable form stores its count; for the fixed one the reader takes it from the
        // same table row.
        Byte(static_cast<uint8_t>(count));
    }
    Word(static_cast<uint16_t>(number));
    return Pop(count) && PushOperand(-1);
}

bool PtgWriter::String(int32_t index) {
    const wchar_t* text = index >= 0 && g_stringPool ? static_cast<const wchar_t*>(g_stringPool->Get(index)) : nullptr;
    // An index the pool does not know is written as an empty text, so the formula around it is
    // kept.
    if (!text) text = L"";
    int32_t chars = static_cast<int32_t>(std::wcslen(text));
    if (chars > static_cast<int32_t>(kMaxStringChars)) chars = kMaxStringChars;
    Byte(kPtgStr);
    if (mode_ == kBiffMode5) {
        // Code-page bytes, as many characters as fit in 255 bytes.
        char bytes[4 * kMaxStringChars];
        UINT codePage = StringCodePage();
        int32_t written = 0;
        for (; chars > 0; --chars) {
            // One character can take several bytes, so a text of 255 characters may be too long in
            // the code page. Dropping whole characters from the end and converting again keeps the
            // cut from falling inside a character.
            written = WideCharToMultiByte(codePage, 0, text, chars, bytes, sizeof bytes, nullptr, nullptr);
            if (written > 0 && written <= static_cast<int32_t>(kMaxStringChars)) break;
        }
        // When no length fitted, `written` still holds the result of the last try, which must not
        // be used as a length.
        if (chars == 0) written = 0;
        Byte(static_cast<uint8_t>(written));
        for (int32_t i = 0; i < written; ++i) Byte(static_cast<uint8_t>(bytes[i]));
        return true;
    }
    Byte(static_cast<uint8_t>(chars));
    // The option byte announces two-byte characters, the form in which any text can be stored; the
    // one-byte form is read but not written.
    Byte(0x01);
    for (int32_t i = 0; i < chars; ++i) Word(static_cast<uint16_t>(text[i]));
    return true;
}

// The row word and column of one corner at the formula's cell, the relative
// flags where the mode keeps them. BIFF5 has 14 bits for the row.
bool PtgWriter::Cell(CellRef ref) {
    uint16_t flags = ref.column & kCellRefFlagsMask;
    int32_t row = ref.ResolvedRow(row_);
    int32_t column = ref.ResolvedColumn(column_);
    if (mode_ == kBiffMode8) {
        Word(static_cast<uint16_t>(row));
        // The flags are joined to the column unchanged, which relies on the byte code and the file
        // keeping them in the same bits.
        Word(static_cast<uint16_t>(column | flags));
        return true;
    }
    // Refused before the flags are joined: a larger row would run into the two flag bits and
    // change the meaning of the reference.
    if (row > kBiff5RowMask) return false;
    Word(static_cast<uint16_t>(row | flags));
    Byte(static_cast<uint8_t>(column));
    return true;
}

// Puts out both rows and then both columns, the order in which Reference reads them back. The
// flags of each corner are kept apart, so an area such as A$1:B2 keeps its mix.
bool PtgWriter::Area(CellRef first, CellRef last) {
    if (mode_ == kBiffMode8) {
        Word(static_cast<uint16_t>(first.ResolvedRow(row_)));
        Word(static_cast<uint16_t>(last.ResolvedRow(row_)));
        Word(static_cast<uint16_t>(first.ResolvedColumn(column_) | (first.column & kCellRefFlagsMask)));
        Word(static_cast<uint16_t>(last.ResolvedColumn(column_) | (last.column & kCellRefFlagsMask)));
        return true;
    }
    int32_t firstRow = first.ResolvedRow(row_);
    int32_t lastRow = last.ResolvedRow(row_);
    if (firstRow > kBiff5RowMask || lastRow > kBiff5RowMask) return false;
    Word(static_cast<uint16_t>(firstRow | (first.column & kCellRefFlagsMask)));
    Word(static_cast<uint16_t>(lastRow | (last.column & kCellRefFlagsMask)));
    Byte(static_cast<uint8_t>(first.ResolvedColumn(column_)));
    Byte(static_cast<uint8_t>(last.ResolvedColumn(column_)));
    return true;
}

bool PtgWriter::ThreeD(uint8_t opcode, const uint8_t* operand) {
    uint8_t book = operand[1];
    uint8_t first = operand[2];
    uint8_t last = operand[3];
    bool area = opcode == kOpAreaRef3D;
    Byte(ValueClassOf(area ? kPtgArea3d : kPtgRef3d));
    if (mode_ == kBiffMode8) {
        const ExternSheetTable* table = g_workbook ? g_workbook->externSheets : nullptr;
        // The pair of sheets must already be in the table; nothing is added here, so the caller
        // has to enter the references of a formula before writing it.
        int32_t xti = table ? table->Find(book, first, last) : -1;
        if (xti < 0) return false;
        Word(static_cast<uint16_t>(xti));
    } else {
        if (book != 0) return false;  // the BIFF5 form names sheets of this workbook only
        Word(kBiff5InternalBook);
        // With the book word and the two sheet words this fills the 14-byte header of the BIFF5
        // form.
        Zeros(8);
        Word(first);
        Word(last);
    }
    CellRef a, z;
    std::memcpy(&a, operand + 4, 4);
    std::memcpy(&z, operand + 8, 4);
    return area ? Area(a, z) : Cell(a);
}

}  // namespace

// Writes at most `capacity` bytes to `tokens` and their number to `tokenSize`. `column` and `row`
// are the formula's cell, at which relative references are resolved. On false the buffer may hold
// part of a formula, but the size is 0.
bool ByteCodeToPtgs(int32_t column, int32_t row, const ByteCode* code, uint16_t* tokenSize, uint8_t* tokens,
                    uint32_t capacity, int32_t mode, bool referenceClass) {
    if (tokenSize) *tokenSize = 0;
    if (!code || !tokens || !tokenSize || !IsBiffMode(mode)) return false;
    bool pendingBefore = ErrorPending();
    PtgWriter writer(column, row, code, tokens, capacity, mode);
    int32_t length = writer.Write(referenceClass);
    if (length < 0) {
        // As in reading, a formula with no token form is not an error to report; an older error
        // and lack of memory stay pending.
        if (!pendingBefore && ErrorPending() && !OutOfMemoryPending()) ClearError();
        return false;
    }
    *tokenSize = static_cast<uint16_t>(length);
    return true;
}

// Stores a converted formula in the pool and returns its slot, or -1 with an error. The block must
// not be null and is given up on both paths, so the caller may not use it afterwards.
int32_t AddConvertedFormula(ByteCode* code) {
    int32_t slot = g_formulaPool ? g_formulaPool->Add(code, static_cast<int32_t>(code->TotalSize()), 1) : -1;
    if (slot < 0) {
        // Without a slot nothing else holds the formula, so the block is released with
        // ByteCode::Free; after a successful Add the plain WorkbookFree below is used instead.
        ByteCode::Free(code);
        SetError(kErrOutOfMemory);
        return -1;
    }
    WorkbookFree(code);
    return slot;
}
