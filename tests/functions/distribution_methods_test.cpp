// The numerical routines of the distributions, against values computed
// with 50-digit arithmetic (mpmath) unless a case says otherwise.
#include <chrono>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "functions/distribution_methods.h"

namespace {

// NaN never compares equal, even to itself, so the cases that expect it call std::isnan, while
// infinities can be compared with EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kSqrtPi = 1.7724538509055160273;

struct Case1 {
    double x;
    double expected;
};
// The fields follow the argument order of the regularized gamma functions, a before x, while Case3
// puts x first as IncompleteBeta does. All are doubles, so a swapped pair in a table would still
// compile.
struct Case2 {
    double a, x;
    double expected;
};
struct Case3 {
    double x, a, b;
    double expected;
};

// Relative closeness, exact for 0.
::testing::AssertionResult Close(double actual, double expected, double relative) {
    // A NaN result fails here, because every comparison with NaN is false. An infinite expected
    // value fails too, since infinity minus infinity is NaN; such cases need EXPECT_EQ.
    double error = std::fabs(actual - expected);
    if (error <= relative * std::fabs(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual << " expected " << expected << " (relative error "
                                         << error / std::fabs(expected) << ")";
}

TEST(DistributionMethodsTest, LogGammaHoldsFullPrecisionFarBeyondGammaOverflow) {
    const Case1 cases[] = {
        {0.5, 0.5723649429247001},     {1.5, -0.12078223763524522}, {3.3, 0.9870985778947344},
        {10.5, 13.940625219403763},    {25.5, 56.389167643719944},  {100.25, 360.28455963776423},
        {1000, 5905.220423209181},     {1e6, 12815504.569147611},
    };
    // LogGamma and LnGamma must both meet the same table, so a change to either is held to the
    // same values. The arguments 1000 and 1e6 lie far above 172, where GammaFunction already gives
    // infinity, so neither can pass by taking the logarithm of Γ.
    for (const Case1& c : cases) {
        EXPECT_TRUE(Close(LogGamma(c.x), c.expected, 1e-14)) << c.x;
        EXPECT_TRUE(Close(LnGamma(c.x), c.expected, 1e-14)) << c.x;
    }
    // Near its zeros at 1 and 2 ln Γ keeps its relative precision.
    const Case1 nearZeros[] = {
        {1.0000009536743164, -5.504750066148867e-07},
        {1.9999999990686774, -3.9374859519130207e-10},
        {0.8, 0.15205967839983756},
        {2.2, 0.09694746679063887},
    };
    // Relative error is a hard demand here. The second result is about -3.9e-10, so an absolute
    // slip of only 1e-16 would be a relative error near 2.5e-7, far over the limit of 1e-14.
    for (const Case1& c : nearZeros) {
        EXPECT_TRUE(Close(LogGamma(c.x), c.expected, 1e-14)) << c.x;
        EXPECT_TRUE(Close(LnGamma(c.x), c.expected, 1e-14)) << c.x;
    }
    // Near 0 ln Γ(x) is -ln x - γx.
    EXPECT_TRUE(Close(LogGamma(1e-300), 690.77552789821368, 1e-15));
    // Zero and negative arguments give NaN, not infinity or the logarithm of |Γ|.
    EXPECT_TRUE(std::isnan(LogGamma(0)));
    EXPECT_TRUE(std::isnan(LogGamma(-1)));
    EXPECT_TRUE(std::isnan(LogGamma(kNaN)));
}

TEST(DistributionMethodsTest, GammaFunctionIsExactAtWholeNumbersAndNearlySoBetween) {
    EXPECT_EQ(GammaFunction(1), 1.0);
    EXPECT_EQ(GammaFunction(2), 1.0);
    // Γ(n) is (n - 1)!, so 5 gives 4! = 24 and 11 gives 10! = 3628800. EXPECT_EQ allows no
    // rounding error at all.
    EXPECT_EQ(GammaFunction(5), 24.0);
    EXPECT_EQ(GammaFunction(11), 3628800.0);
    EXPECT_TRUE(std::isfinite(GammaFunction(171)));  // 170!
    // Γ(172) is 171!, about 1.2e309, above the largest double of about 1.8e308. Overflow must show
    // as infinity, not NaN.
    EXPECT_EQ(GammaFunction(172), kInf);
    // For a result near 1.77 this tolerance leaves room for an error of one unit in the last
    // place, and no more.
    EXPECT_TRUE(Close(GammaFunction(0.5), kSqrtPi, 2.5e-16));
    const Case1 cases[] = {
        {0.25, 3.625609908221908}, {2.5, 1.329340388179137}, {7.5, 1871.2543057977884},
        {33.3, 7.487577596522633e+35}, {170.5, 5.5620924145599996e+305},
    };
    for (const Case1& c : cases) EXPECT_TRUE(Close(GammaFunction(c.x), c.expected, 2e-13)) << c.x;
    // The logarithm that Gammaln gives returns Γ exactly where it is a whole
    // number and to the last digits at 0.5.
    EXPECT_EQ(LnGamma(1), 0.0);
    EXPECT_EQ(LnGamma(2), 0.0);
    EXPECT_TRUE(Close(std::exp(LnGamma(0.5)), kSqrtPi, 4.5e-16));
    EXPECT_TRUE(Close(std::exp(LnGamma(5)), 24, 2.5e-16));
}

TEST(DistributionMethodsTest, IncompleteBetaMatchesItsDefinition) {
    const Case3 cases[] = {
        {0.5, 2, 3, 0.6875},
        {0.1, 0.5, 0.5, 0.20483276469913345},
        {0.9, 30, 2, 0.16956463310086492},
        {0.3, 200, 300, 1.0496985243292947e-06},
        {0.001, 0.2, 4, 0.35349686918610496},
    };
    // The first case can be checked by hand: with whole a and b the value is the chance of at
    // least a successes in a + b - 1 trials. For a = 2, b = 3, x = 0.5 that is (6 + 4 + 1) / 16 =
    // 0.6875.
    for (const Case3& c : cases) EXPECT_TRUE(Close(IncompleteBeta(c.x, c.a, c.b), c.expected, 1e-13)) << c.x;
    EXPECT_EQ(IncompleteBeta(0, 2, 3), 0.0);
    EXPECT_EQ(IncompleteBeta(1, 2, 3), 1.0);
    // Any x outside [0, 1] gives 0, on the upper side as well as the lower; 1 is returned at x = 1
    // itself.
    EXPECT_EQ(IncompleteBeta(1.5, 2, 3), 0.0);
    EXPECT_EQ(IncompleteBeta(-0.5, 2, 3), 0.0);
    // BetaCdf rescales [A, B] to [0, 1].
    EXPECT_TRUE(Close(BetaCdf(3, 2, 3, 2, 4), 0.6875, 1e-14));
}

TEST(DistributionMethodsTest, RegularizedGammaTailsKeepTheirDigits) {
    const Case2 lower[] = {
        {0.5, 0.1, 0.345279153981423},   {3, 2, 0.32332358381693654},   {3, 10, 0.9972306042844884},
        {50, 40, 0.07033506665939496},   {50, 60, 0.9155933189063081},  {1e4, 1e4 + 100, 0.8413487504471796},
    };
    // The same six points as in the lower table, so each pair adds up to 1. For a = 3, x = 2 the
    // upper part is e^-2 (1 + 2 + 2) = 0.6767. Both tails are checked relatively, which keeps the
    // small one honest.
    const Case2 upper[] = {
        {0.5, 0.1, 0.654720846018577},   {3, 2, 0.6766764161830635},    {3, 10, 0.002769395715511576},
        {50, 40, 0.9296649333406051},    {50, 60, 0.08440668109369183}, {1e4, 1e4 + 100, 0.15865124955282037},
    };
    for (const Case2& c : lower) EXPECT_TRUE(Close(LowerRegularizedGamma(c.a, c.x), c.expected, 1e-13)) << c.a;
    for (const Case2& c : upper) EXPECT_TRUE(Close(UpperRegularizedGamma(c.a, c.x), c.expected, 1e-13)) << c.a;
    // The distribution has no mass below 0, so at 0 and at negative x the whole of it lies above.
    EXPECT_EQ(ChiSquareUpperTail(0, 3), 1.0);
    EXPECT_EQ(ChiSquareUpperTail(-1, 3), 1.0);
    // P(χ²₂ > x) = e^(-x/2).
    EXPECT_TRUE(Close(ChiSquareUpperTail(50, 2), std::exp(-25.0), 1e-14));
}

TEST(DistributionMethodsTest, StandardNormalCdfAcrossItsRange) {
    const Case1 cases[] = {
        {-37, 5.725571222524577e-300},   {-20, 2.7536241186062337e-89}, {-8, 6.220960574271784e-16},
        {-3.5, 0.00023262907903552504},  {-3, 0.0013498980316300946},   {-2.9, 0.0018658133003840384},
        {-1, 0.15865525393145705},       {0.5, 0.6914624612740131},     {2.9, 0.998134186699616},
        {3.1, 0.9990323967867817},       {6, 0.9999999990134123},
    };
    for (const Case1& c : cases) EXPECT_TRUE(Close(StandardNormalCdf(c.x), c.expected, 1e-13)) << c.x;
    EXPECT_EQ(StandardNormalCdf(0), 0.5);
    // The true value is about 1e-545, below the smallest positive double, so it becomes exactly 0.
    // At 50 the distance from 1 is just as small and the result rounds to 1.
    EXPECT_EQ(StandardNormalCdf(-50), 0.0);
    EXPECT_EQ(StandardNormalCdf(50), 1.0);
    EXPECT_EQ(StandardNormalCdf(kInf), 1.0);
    // The split at -1 of a slow integration does not exist: the mean and the
    // deviation only standardize x.
    EXPECT_EQ(NormalCdf(1e5, 1e5, 1), 0.5);
    EXPECT_TRUE(Close(NormalCdf(1e5 + 1, 1e5, 1), 0.8413447460685429, 1e-14));
    // A deviation of 0 gives a density of 0 instead of a division by zero.
    EXPECT_EQ(NormalDensity(1, 0, 0), 0.0);
    // The final 0 selects the density, not the cumulative form: z = 2 / 1.5 = 1.333, and 0.3989
    // e^(-z²/2) / 1.5 is 0.1093.
    EXPECT_TRUE(Close(NormalDistribution(42, 40, 1.5, 0), 0.10934004978399575, 1e-14));
}

TEST(DistributionMethodsTest, InverseStandardNormalIsRefinedToFullPrecision) {
    const Case1 cases[] = {
        {1e-12, -7.034483825301132},    {0.001, -3.0902323061678136}, {0.0242, -1.9738394633131993},
        {0.0243, -1.9720841590292886},  {0.2, -0.8416212335729142},   {0.8, 0.8416212335729144},
        {0.9757, 1.9720841590292886},   {0.9758, 1.9738394633131993}, {0.999, 3.090232306167813},
    };
    // The values for 0.2 and 0.8 differ in their last digit although the distribution is
    // symmetric: neither number is exact in binary, and the two doubles do not add up to exactly
    // 1.
    for (const Case1& c : cases) EXPECT_TRUE(Close(InverseStandardNormal(c.x), c.expected, 1e-14)) << c.x;
    EXPECT_EQ(InverseStandardNormal(0.5), 0.0);
    // The ends 0 and 1 belong to the domain and map to the infinities; only p outside [0, 1] or
    // NaN gives NaN.
    EXPECT_EQ(InverseStandardNormal(0), -kInf);
    EXPECT_EQ(InverseStandardNormal(1), kInf);
    EXPECT_TRUE(std::isnan(InverseStandardNormal(1.5)));
    EXPECT_TRUE(std::isnan(InverseStandardNormal(kNaN)));
    // Deep in the tail Φ of the result gives p back.
    EXPECT_TRUE(Close(StandardNormalCdf(InverseStandardNormal(1e-300)), 1e-300, 1e-12));
}

TEST(DistributionMethodsTest, DiscreteTermsHoldWhereFactorialsOverflow) {
    // The arguments are the count, the trials, and the probabilities of success and failure. Here
    // the term is 200 · 0.5^200, about 1.24e-58.
    EXPECT_TRUE(Close(BinomialTerm(1, 200, 0.5, 0.5), 1.2446030555722283e-58, 1e-13));
    EXPECT_TRUE(Close(BinomialTerm(2000, 4000, 0.5, 0.5), 0.012614874155835334, 1e-13));
    EXPECT_TRUE(Close(BinomialTerm(0, 1000, 0.3, 0.7), 1.2532566399656388e-155, 1e-13));
    // With a success probability of 0 only the count 0 is possible. The next case needs 0 to the
    // power 0 to count as 1.
    EXPECT_EQ(BinomialTerm(3, 10, 0, 1), 0.0);
    EXPECT_EQ(BinomialTerm(0, 10, 0, 1), 1.0);
    EXPECT_EQ(BinomialTerm(10, 10, 1, 0), 1.0);
    // Computed directly, 150^170 is about 1e370 and overflows, though the term itself is an
    // ordinary 0.0085.
    EXPECT_TRUE(Close(PoissonTerm(170, 150), 0.0085223577140306, 1e-13));
    EXPECT_TRUE(Close(PoissonTerm(500, 480), 0.011826570883130634, 1e-13));
    EXPECT_TRUE(Close(PoissonTerm(0, 2), std::exp(-2.0), 1e-15));
    EXPECT_TRUE(Close(HypergeometricProbability(50, 200, 300, 1000), 0.01559218926873742, 1e-12));
    // The whole sample drawn: only the count of all successes is possible.
    EXPECT_EQ(HypergeometricProbability(5, 10, 5, 10), 1.0);
    EXPECT_EQ(HypergeometricProbability(4, 10, 5, 10), 0.0);
}

TEST(DistributionMethodsTest, BinomialDistributionTruncatesAndSums) {
    // The cumulative form with k = 2.7 sums the terms for 0, 1 and 2.
    double sum = 0;
    for (int k = 0; k <= 2; ++k) sum += BinomialDistribution(k, 10, 0.5, false);
    EXPECT_TRUE(Close(BinomialDistribution(2.7, 10, 0.5, true), sum, 1e-14));
    // The counts 0, 1 and 2 contribute 1 + 10 + 45 = 56 of the 1024 outcomes.
    EXPECT_TRUE(Close(sum, 56.0 / 1024, 1e-14));
    // The sign has to be tested before truncation: cutting -0.5 to 0 first would give 1/1024
    // instead of 0.
    EXPECT_EQ(BinomialDistribution(-0.5, 10, 0.5, true), 0.0);
    EXPECT_EQ(BinomialDistribution(10, 10, 0.5, true), 1.0);
}

TEST(DistributionMethodsTest, CriticalBinomialFindsTheLeastCount) {
    // The result is the least count whose cumulative probability reaches the third argument. P(X
    // <= 4) is 386/1024 = 0.377 and P(X <= 5) is 638/1024 = 0.623, so 0.5 is first reached at 5.
    EXPECT_EQ(CriticalBinomial(10, 0.5, 0.5), 5);
    EXPECT_EQ(CriticalBinomial(10, 0.5, 0), 0);
    EXPECT_EQ(CriticalBinomial(10, 0.5, 1), 10);
    // P(X <= 1) is exactly 0.75 for two fair trials: the boundary counts.
    EXPECT_EQ(CriticalBinomial(2, 0.5, 0.75), 1);
    EXPECT_EQ(CriticalBinomial(0, 0.5, 0.5), 0);
    // A count of trials far beyond a linear walk is found by bisection.
    EXPECT_EQ(CriticalBinomial(1e9, 0.5, 0.5), 5e8);
}

TEST(DistributionMethodsTest, InverseSearchesMeetTheirTolerances) {
    struct Search {
        double result;
        double forward;  // the function at the result
        double p;
        double tolerance;
    };
    // The searches do not share a tail: Student's t takes a two-tailed probability, F and
    // chi-square an upper one, and the others a lower one. Each result must go back through the
    // matching forward function below.
    double t = InverseStudentT(0.05, 10);
    double f = InverseFisherF(0.05, 3, 10);
    double b = InverseBetaCdf(0.3, 0.5, 0.5, 1, 3);
    double g = InverseGammaDistribution(0.5, 0.5, 1);
    double c = InverseChiSquare(0.05, 1);
    double n = InverseNormalDistribution(0.3, 100, 15);
    double z = InverseStandardNormalBySearch(0.975);
    const Search searches[] = {
        {t, StudentTTwoTailed(t, 10), 0.05, 1e-7},
        {f, FisherFUpperTail(f, 3, 10), 0.05, 1e-7},
        {b, BetaCdf(b, 0.5, 0.5, 1, 3), 0.3, 1e-7},
        {g, GammaDistribution(g, 0.5, 1, true), 0.5, 1e-7},
        {c, ChiSquareUpperTail(c, 1), 0.05, 1e-11},
        {n, NormalCdf(n, 100, 15), 0.3, 1e-11},
        {z, StandardNormalCdf(z), 0.975, 1e-13},
    };
    // The tolerance is absolute and applies to the probability, not to the result, so where the
    // distribution is flat it says little about the argument found. The two checks that follow
    // compare results directly.
    for (const Search& s : searches) EXPECT_NEAR(s.forward, s.p, s.tolerance) << s.result;
    EXPECT_TRUE(Close(c, 3.8414588206941259565, 1e-9));  // Gnumeric
    EXPECT_TRUE(Close(z, 1.9599639845400541, 1e-13));
}

TEST(DistributionMethodsTest, InverseSearchesAtTheEndsOfTheirRange) {
    // At t = 0 the two tails together hold the whole distribution, so a probability of 1 ends
    // there.
    EXPECT_EQ(InverseStudentT(1, 5), 0.0);
    EXPECT_EQ(InverseFisherF(1, 5, 5), 0.0);
    // The ends of the probability range give the bounds of the rescaled interval, here 1 and 4.
    EXPECT_EQ(InverseBetaCdf(0, 2, 3, 1, 4), 1.0);
    EXPECT_EQ(InverseBetaCdf(1, 2, 3, 1, 4), 4.0);
    EXPECT_EQ(InverseGammaDistribution(0, 2, 3), 0.0);
    // A lower probability of 1 is reached only at infinity, and the search reports that as NaN. An
    // upper tail of 0 does the same for chi-square below.
    EXPECT_TRUE(std::isnan(InverseGammaDistribution(1, 2, 3)));
    EXPECT_EQ(InverseChiSquare(1, 3), 0.0);
    EXPECT_TRUE(std::isnan(InverseChiSquare(0, 3)));
    EXPECT_TRUE(std::isnan(InverseNormalDistribution(0, 0, 1)));
    EXPECT_TRUE(std::isnan(InverseNormalDistribution(1, 0, 1)));
    EXPECT_EQ(InverseStandardNormalBySearch(0), -kInf);
    // Unlike InverseStandardNormal, which gives infinity at 1, the search gives NaN there, though
    // both give minus infinity at 0.
    EXPECT_TRUE(std::isnan(InverseStandardNormalBySearch(1)));
    // A huge mean costs nothing: the search runs in units of the deviation.
    EXPECT_EQ(InverseNormalDistribution(0.5, 1e300, 1), 1e300);
    EXPECT_TRUE(Close(InverseNormalDistribution(0.975, 1e5, 1), 1e5 + 1.96, 1e-6));
}

// Every iteration is bounded: a NaN argument, a parameter too large for the
// series, or a probability a search cannot reach ends at once with NaN or a
// number. The whole set stays far below the test timeout.
TEST(DistributionMethodsTest, NothingIteratesWithoutBound) {
    // A steady clock cannot be set back or forward during the run, so the measured time is
    // reliable.
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(std::isnan(BetaContinuedFraction(kNaN, 2, 3)));
    EXPECT_TRUE(std::isnan(BetaContinuedFraction(0.5, kNaN, 3)));
    EXPECT_TRUE(std::isnan(IncompleteBeta(0.5, kNaN, 3)));
    EXPECT_TRUE(std::isnan(LowerRegularizedGamma(kNaN, 1)));
    EXPECT_TRUE(std::isnan(UpperRegularizedGamma(2, kNaN)));
    EXPECT_TRUE(std::isnan(StandardNormalCdf(kNaN)));
    EXPECT_TRUE(std::isnan(InverseStudentT(kNaN, 3)));
    EXPECT_TRUE(std::isnan(InverseChiSquare(0.5, kNaN)));
    EXPECT_TRUE(std::isnan(InverseNormalDistribution(kNaN, 0, 1)));
    // Parameters whose series would need more than the term limit.
    double huge = IncompleteBeta(0.5, 1e15, 1e15);
    // Either outcome is accepted, NaN for giving up or a valid probability. What is ruled out is a
    // number outside [0, 1] or a long run.
    EXPECT_TRUE(std::isnan(huge) || (huge >= 0 && huge <= 1));
    double hugeGamma = UpperRegularizedGamma(1e15, 1e15);
    EXPECT_TRUE(std::isnan(hugeGamma) || (hugeGamma >= 0 && hugeGamma <= 1));
    // Probabilities too small for the distribution to reach.
    double tiny = InverseStudentT(1e-300, 1);
    // With one degree of freedom the two-tailed probability is about 2 / (πt), so the true t is
    // near 6e299. For F with 1 and 1 degrees the answer is its square, beyond the range of a
    // double.
    EXPECT_TRUE(std::isnan(tiny) || tiny > 1e100);
    double tinyF = InverseFisherF(1e-300, 1, 1);
    EXPECT_TRUE(std::isnan(tinyF) || tinyF > 1e100);
    // The chi-square tail falls exponentially, so even 1e-300 is reached below 2 ln(1e300), about
    // 1382, and a finite result is required.
    EXPECT_TRUE(std::isfinite(InverseChiSquare(1e-300, 1)));
    EXPECT_TRUE(std::isfinite(InverseChiSquare(0.5, 1e9)));
    double critical = CriticalBinomial(1e15, 0.5, 0.5);
    // The median of a fair binomial with 1e15 trials is half of them; NaN is accepted as well, but
    // no other count.
    EXPECT_TRUE(std::isnan(critical) || critical == 5e14);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0);
}

}  // namespace
