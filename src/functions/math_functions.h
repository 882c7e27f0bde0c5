// The worksheet functions of the Math & Trig and Logical categories, with the
// numeric helpers that other function families share.
//
// Handlers follow the calling convention of every built-in: they pop their
// arguments last first (numbers with PopNumber unless noted), return a pending
// error as their result, and push exactly one value, a Number unless noted.
// A result that is not a finite number is pushed as #NUM! (PushNumber makes
// it so), which is what the error tests of the formula then see.
#pragma once

// --- Numeric helpers -----------------------------------------------------------

// Rounds abs(x) up at `digits` decimals and gives it the sign of x. With 0
// digits a fraction within 1e-11 of the whole number below is dropped.
double RoundAwayFromZero(double x, int digits);
// Rounds abs(x) down at `digits` decimals and gives it the sign of x. With 0
// digits a fraction within 1e-11 of the next whole number counts as that.
double RoundTowardZero(double x, int digits);
// abs(x) rounded up to an even (odd) whole number, with the sign of x.
// Even(0) is 0; Odd(0) is 1.
double RoundUpToEven(double x);
double RoundUpToOdd(double x);
// a - floor(a / b) * b: the remainder takes the divisor's sign.
double FloorMod(double a, double b);
// The product of the whole numbers from 2 to x (a fraction dropped); 0 for x
// below 0, 1 below 2; x above 172 is taken as 172 (whose factorial is not
// finite).
double Factorial(double x);
// Factorial(n) / (Factorial(k) * Factorial(n - k)), each factorial of its own
// truncated argument. For arguments of at least 0 it is computed as a running
// product, so a result that fits is found even when the factorials do not
// (Combinations(200, 2) is 19900).
double Combinations(double n, double k);
// The inverse hyperbolic functions, for every input: ArcCosh below 1 and
// ArcTanh outside -1 to 1 give non-finite values.
double ArcSinh(double y);
double ArcCosh(double x);
double ArcTanh(double x);

// Seeds the run-time random generator behind Rand with the tick count; called
// once at start-up.
void SeedRandomGenerator();

// --- Handlers ----------------------------------------------------------------------

void FnAbs();
void FnSin();
void FnCos();
void FnTan();
void FnAtan();
void FnAsin();
void FnAcos();
void FnPi();
void FnLn();
void FnLog10();
void FnSign();
void FnAnd();
void FnOr();
void FnNot();
void FnCeiling();
void FnSqrt();
void FnExp();
void FnInt();
void FnRound();
void FnIf();
void FnSinh();
void FnCosh();
void FnTanh();
void FnRadians();
void FnDegrees();
void FnLog();
void FnFloor();
void FnTrunc();
void FnAsinh();
void FnAcosh();
void FnAtanh();
void FnFact();
void FnPermut();
void FnCombin();
void FnRand();
void FnAtan2();
void FnRoundUp();
void FnRoundDown();
void FnEven();
void FnOdd();
void FnMod();
void FnTrue();
void FnFalse();

// The Call of a lazily compiled If, reached only when a two-argument If is
// false: pushes FALSE. With three arguments (code from other sources) it
// behaves as FnIf.
void FnIfLazy();
