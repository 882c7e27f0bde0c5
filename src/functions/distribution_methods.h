// Numerical routines behind the distribution functions: the gamma and beta
// functions and their regularized incomplete forms, the normal distribution
// and its inverse, the discrete probabilities, and the inversion of
// distribution functions by bracketing and bisection.
//
// They are pure functions of doubles: nothing here touches the value stack
// or sets an error. Arguments outside a routine's domain give NaN, and so
// does an iteration that cannot converge; every loop is bounded, so a call
// always ends quickly. The worksheet handlers test the domains and turn
// non-finite results into #NUM!.
#pragma once
#include <cstdint>

// --- Gamma and beta functions ---------------------------------------------------

// ln Γ(x) for x > 0, to about full double precision, for arguments far beyond
// where Γ(x) itself overflows.
double LogGamma(double x);
// Γ(x) for x > 0: the product (x - 1)! for whole numbers (exact up to 23),
// elsewhere within about 1e-15 relative for small arguments and 1e-13 near
// the overflow; +infinity above 171.6.
double GammaFunction(double x);
// ln(GammaFunction(x)) while Γ(x) is finite, LogGamma(x) beyond: the function
// behind Gammaln, so that exp(Gammaln(x)) gives Γ(x) back.
double LnGamma(double x);
// ln B(a, b) for a, b > 0, without the cancellation of three log-gammas when
// a parameter is large.
double LogBeta(double a, double b);

// ln Γ(n + 1) - ((n + 0.5)·ln n - n + ln √(2π)): the error of Stirling's
// formula, for n > 0.
double StirlingError(double n);
// x·ln(x / np) + np - x, computed without cancellation when x is near np.
double BinomialDeviance(double x, double np);

// The continued fraction of the incomplete beta function (modified Lentz),
// for x below (a + 1) / (a + b + 2). NaN when it does not converge.
double BetaContinuedFraction(double x, double a, double b);
// The regularized incomplete beta function I_x(a, b) with y = 1 - x given
// separately, so that callers who know 1 - x more exactly than by subtracting
// keep that precision. 0 when x <= 0, 1 when y <= 0.
double RegularizedBeta(double x, double y, double a, double b);
// I_x(a, b): 0 when x <= 0 or x > 1.
double IncompleteBeta(double x, double a, double b);
// I_u(a, b) with u = (x - lower) / (upper - lower).
double BetaCdf(double x, double a, double b, double lower, double upper);

// The regularized incomplete gamma functions P(a, x) and Q(a, x) = 1 - P(a, x)
// for a > 0, each computed directly (series or continued fraction), so that a
// small tail keeps its relative precision.
double LowerRegularizedGamma(double a, double x);
double UpperRegularizedGamma(double a, double x);

// --- Continuous distributions ---------------------------------------------------

// P(|T| > |t|) for Student's t with df degrees of freedom.
double StudentTTwoTailed(double t, double df);
// P(F > x) for Fisher's F with floor(df1) and floor(df2) degrees of freedom.
double FisherFUpperTail(double x, double df1, double df2);

// The normal density; 0 when sd is 0.
double NormalDensity(double x, double mean, double sd);
// P(X <= x) for the normal distribution.
double NormalCdf(double x, double mean, double sd);
// The density when cumulative is 0, else the distribution, at most 1.
double NormalDistribution(double x, double mean, double sd, int32_t cumulative);
// Φ(z), at most 1.
double StandardNormalCdf(double z);
// z with Φ(z) = p: a rational approximation refined by one Halley step on
// Φ. -infinity at 0, +infinity at 1, NaN outside [0, 1].
double InverseStandardNormal(double p);

// P(χ² > x) with df degrees of freedom; 1 when x <= 0.
double ChiSquareUpperTail(double x, double df);
// The gamma distribution with shape alpha and scale beta: P(X <= x) when
// cumulative, else the density; 0 when x < 0.
double GammaDistribution(double x, double alpha, double beta, bool cumulative);
// cumulative: 1 - e^(-λx); else λ·e^(-λx).
double ExponentialDistribution(double x, double lambda, bool cumulative);
// cumulative: 1 - exp(-(x/β)^α); else the density α/β·(x/β)^(α-1)·exp(-(x/β)^α).
double WeibullDistribution(double x, double alpha, double beta, bool cumulative);

// --- Discrete distributions -----------------------------------------------------

// The binomial probability of k successes in n trials, the success
// probability p and its complement q given apart: C(n, k)·p^k·q^(n-k)
// computed through Stirling errors and deviances, so it stays exact where the
// factorials overflow (k and n need not be whole: this also serves the beta
// density).
double BinomialTerm(double k, double n, double p, double q);
// e^(-mean)·mean^k / Γ(k + 1), k >= 0 not necessarily whole.
double PoissonTerm(double k, double mean);
// With k and n truncated to whole numbers: cumulative P(X <= k), else P(X = k).
double BinomialDistribution(double k, double n, double p, bool cumulative);
// The probability of k successes in a sample of n drawn without replacement
// from N items of which M are successes (all truncated to whole numbers).
double HypergeometricProbability(double k, double n, double M, double N);
// The least whole c in 0 .. floor(n) with binomial P(X <= c) >= alpha.
double CriticalBinomial(double n, double p, double alpha);

// --- Inverses by bracketing and bisection -----------------------------------------
// Each starts at a fixed point, steps a bracket end outward until the
// function has passed p (additive steps double each time, so a far root is
// bracketed in a few dozen steps), and bisects until the function is within
// the search's tolerance of p. A probability the function never reaches, or
// a bracket that shrinks to adjacent doubles without meeting the tolerance,
// gives NaN. At most 2,100 bracket steps and 10,001 bisection steps are made.

// x >= 0 with StudentTTwoTailed(x, floor(df)) = p (tolerance 1e-7).
double InverseStudentT(double p, double df);
// x >= 0 with FisherFUpperTail(x, df1, df2) = p (tolerance 1e-7).
double InverseFisherF(double p, double df1, double df2);
// x in [lower, upper] with BetaCdf(x, a, b, lower, upper) = p (tolerance 1e-7).
double InverseBetaCdf(double p, double a, double b, double lower, double upper);
// x >= 0 with the cumulative gamma distribution = p (tolerance 1e-7).
double InverseGammaDistribution(double p, double alpha, double beta);
// x >= 0 with ChiSquareUpperTail(x, floor(df)) = p (tolerance 1e-11).
double InverseChiSquare(double p, double df);
// x with NormalDistribution(x, mean, sd, 1) = p (tolerance 1e-11); searched
// in units of sd from the mean, so a large mean costs no extra steps.
double InverseNormalDistribution(double p, double mean, double sd);
// z with StandardNormalCdf(z) = p, within 9.999999999999999e-14; the z of
// Loginv.
double InverseStandardNormalBySearch(double p);
