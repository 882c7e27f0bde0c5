// Worksheet functions of the Financial category: the time-value-of-money
// family Fv, Pv, Pmt, Nper, IPmt, PPmt and Rate, the cash-flow functions Npv,
// Irr and Mirr, and the depreciation functions Sln, Syd and Ddb.
//
// Sign convention: money paid out is negative, money received positive. A
// rate is a fraction per period (0.1 is ten per cent). `type` says when the
// payments fall due: 0 at the end of each period, anything else at its start
// (every handler turns a non-zero type into 1).
#pragma once
#include <cstdint>

// --- The time-value core: pure functions of doubles ---------------------------------
// With p = (1 + rate)^nper, taken (for rates above -1) as exp(nper·ln(1 + rate))
// with the logarithm and p - 1 computed without forming 1 + rate, so that no
// digit of the rate is lost. A rate of exactly 0 takes the closed forms
// without powers. Nothing is tested: a division by zero or the logarithm of
// a non-positive number gives a non-finite result.

// rate 0: -(pv + nper*pmt); else -((1 + rate*type)*(pmt/rate)*(p - 1) + p*pv).
double TvmFutureValue(double rate, double nper, double pmt, double pv, double type);
// rate 0: -fv - nper*pmt; else -((1 + rate*type)*(pmt/rate)*(p - 1) + fv) / p.
double TvmPresentValue(double rate, double nper, double pmt, double fv, double type);
// rate 0: -(pv + fv)/nper; else -((p*pv + fv)*rate) / ((1 + rate*type)*(p - 1)).
double TvmPayment(double rate, double nper, double pv, double fv, double type);
// rate 0: -(pv + fv)/pmt; else with z = 1/((1 + rate*type)*(pmt/rate)):
// ln((1 - z*fv)/(1 + z*pv)) / ln(1 + rate).
double TvmPeriods(double rate, double pmt, double pv, double fv, double type);
// The interest part of payment `per`. Payments at the end (type 0): the
// interest on the balance after per - 1 periods. Payments at the start
// (type 1): the first payment carries no interest, and payment per carries
// the interest of period per - 1 on the balance left after payment per - 1.
double TvmInterestPayment(double rate, double per, double nper, double pv, double fv, double type);
// TvmPayment - TvmInterestPayment: the part of payment `per` that repays the
// principal.
double TvmPrincipalPayment(double rate, double per, double nper, double pv, double fv, double type);
// What is left over when the payments at `rate` meet pv and fv:
// ((p - 1)/rate)*(1 + rate*type)*pmt + p*pv + fv; its limit nper*pmt + pv + fv
// at rate 0. Rate solves for its zero.
double TvmResidual(double rate, double nper, double pmt, double pv, double fv, double type);
// The derivative of TvmResidual with respect to the rate (and its limit at
// rate 0).
double TvmResidualDerivative(double rate, double nper, double pmt, double pv, double fv, double type);

// --- Handlers -------------------------------------------------------------------------
// Optional arguments take their defaults when the call does not give them:
// fv 0, pv 0 (Fv), type 0, guess 0.1 (Rate, Irr), factor 2 (Ddb). Every
// scalar argument is read as a number; an error among them is the result.

// Fv (rate, nper, pmt, pv, type): TvmFutureValue.
void FnFv();
// Pv (rate, nper, pmt, fv, type): TvmPresentValue.
void FnPv();
// Pmt (rate, nper, pv, fv, type): TvmPayment.
void FnPmt();
// Nper (rate, pmt, pv, fv, type): TvmPeriods.
void FnNper();
// IPmt (rate, per, nper, pv, fv, type): TvmInterestPayment.
void FnIPmt();
// PPmt (rate, per, nper, pv, fv, type): TvmPrincipalPayment.
void FnPPmt();
// Rate (nper, pmt, pv, fv, type, guess): SolveRate; #NUM! when the search
// does not converge.
void FnRate();

// Npv (rate, value1, value2, ...): the cash flows discounted from one period
// on, in the order written. The Numbers of a reference count (row by row);
// other arguments count when they are Numbers. Texts, logical values, dates
// and empty cells are skipped and use up no period; an error met is the
// result (the last one met). #DIV/0! for a rate of -1.
void FnNpv();
// Irr (values, guess): the rate at which the Numbers of the reference have a
// net present value of 0. #NUM! for 100 or more numbers, for none, or when
// the search does not converge.
void FnIrr();
// Mirr (values, finance rate, reinvestment rate): the modified internal rate
// of return of the Numbers of the reference. #NUM! for fewer than 2 or more
// than 7,999 numbers, or a values argument that is no reference (this
// replaces any error met); #DIV/0! without any negative cash flow.
void FnMirr();

// Sln (cost, salvage, life): (cost - salvage)/life; #DIV/0! for life 0.
void FnSln();
// Syd (cost, salvage, life, per): sum-of-years'-digits depreciation of period
// per; #NUM! unless life > 0, 0 <= per <= life and salvage >= 0.
void FnSyd();
// Ddb (cost, salvage, life, period, factor): declining-balance depreciation
// of the period (its whole part; 0 below 1), never below the salvage value.
// #NUM! unless factor, period and life are above 0, salvage and cost not
// below 0, and period not beyond life.
void FnDdb();
