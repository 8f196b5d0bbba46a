#pragma once
// sin, cos and atan2 that give the same bits on every build: the desktop game,
// the score server's re-runs and the browser build. The C libraries differ in
// the last bit on some inputs (glibc's sinf and emscripten's do), and a race
// re-run diverges from the first such step. These work in double arithmetic
// (range reduction and polynomials, only +, -, *, / and floor, all of them
// exactly rounded by IEEE 754) and round to float once at the end. Every file
// that includes this must be compiled with -ffp-contract=off (the whole tree
// is), so no compiler fuses a multiply and an add differently on one target.
//
// Box2D's rotation (b2Rot) calls these too: cmake/Box2D.cmake patches its math
// header. Plain C++ without dependencies, so Box2D can include it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace wompel::detmath {

namespace impl {

// pi/2 in three parts (Cody and Waite): k * part1 and k * part2 are exact for
// the |k| below 2^20 that float angles of a game need; beyond that the
// result is still the same on every build, only less accurate.
inline constexpr double kPio2Part1 = 1.5707963267341256e+00;  // 33 bits of pi/2
inline constexpr double kPio2Part2 = 6.0770943791940025e-11;  // the next 33 bits
inline constexpr double kPio2Part3 = 2.0222662487959506e-21;  // the rest
inline constexpr double kTwoOverPi = 6.3661977236758134e-01;

// Horner's rule over coefficients given highest power first.
template <size_t N>
inline double horner(double z, const double (&c)[N]) {
  double p = c[0];
  for (size_t i = 1; i < N; ++i) p = p * z + c[i];
  return p;
}

// Taylor series to x^17 and x^16: below 1e-17 relative on |x| <= pi/4.
inline constexpr double kSinCoefficients[] = {1.0 / 355687428096000.0, -1.0 / 1307674368000.0,
                                              1.0 / 6227020800.0,      -1.0 / 39916800.0,
                                              1.0 / 362880.0,          -1.0 / 5040.0,
                                              1.0 / 120.0,             -1.0 / 6.0};
inline constexpr double kCosCoefficients[] = {1.0 / 20922789888000.0, -1.0 / 87178291200.0,
                                              1.0 / 479001600.0,      -1.0 / 3628800.0,
                                              1.0 / 40320.0,          -1.0 / 720.0,
                                              1.0 / 24.0,             -1.0 / 2.0};

inline double sinPoly(double x) {
  const double z = x * x;
  return x + x * z * horner(z, kSinCoefficients);
}

inline double cosPoly(double x) {
  const double z = x * x;
  return 1.0 + z * horner(z, kCosCoefficients);
}

// x = k * pi/2 + r with |r| <= pi/4 (a little more at huge x); returns k mod 4.
inline int reduce(double x, double& r) {
  // Far out, first down to one turn (fmod is exact), so the result stays a sine.
  if (std::fabs(x) > 1e9) x = std::fmod(x, 6.283185307179586);
  const double k = std::floor(x * kTwoOverPi + 0.5);
  r = ((x - k * kPio2Part1) - k * kPio2Part2) - k * kPio2Part3;
  const double quarter = k - 4.0 * std::floor(k / 4.0);  // 0..3, also for negative k
  return static_cast<int>(quarter);
}

// atan on [0, 1]: shifted to |u| <= tan(pi/8) and summed as a series.
inline double atanUnit(double t) {
  double base = 0;
  if (t > 0.41421356237309503) {  // tan(pi/8)
    base = 0.78539816339744831;   // pi/4
    t = (t - 1.0) / (t + 1.0);
  }
  const double z = t * t;
  // u - u^3/3 + u^5/5 - ...: 0.4143^45 / 45 is far below a double's last bit.
  double p = 0;
  for (int n = 22; n >= 1; --n) p = (n % 2 == 0 ? 1.0 : -1.0) / (2 * n + 1) + z * p;
  // The loop leaves p = sum_{n>=1} (-1)^n z^(n-1) / (2n+1); times z gives the tail.
  return base + (t + t * z * p);
}

}  // namespace impl

inline double sin(double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  double r = 0;
  switch (impl::reduce(x, r)) {
    case 0: return impl::sinPoly(r);
    case 1: return impl::cosPoly(r);
    case 2: return -impl::sinPoly(r);
    default: return -impl::cosPoly(r);
  }
}

inline double cos(double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  double r = 0;
  switch (impl::reduce(x, r)) {
    case 0: return impl::cosPoly(r);
    case 1: return -impl::sinPoly(r);
    case 2: return -impl::cosPoly(r);
    default: return impl::sinPoly(r);
  }
}

inline double atan2(double y, double x) {
  constexpr double kPi = 3.14159265358979323846;
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  const double ax = std::fabs(x), ay = std::fabs(y);
  double a;
  if (ax == 0 && ay == 0) {
    a = 0;
  } else if (std::isinf(ax) || std::isinf(ay)) {
    if (std::isinf(ax) && std::isinf(ay)) a = kPi / 4;
    else a = std::isinf(ay) ? kPi / 2 : 0;
  } else if (ay <= ax) {
    a = impl::atanUnit(ay / ax);
  } else {
    a = kPi / 2 - impl::atanUnit(ax / ay);
  }
  // The quadrant from the signs, signed zeros included, as the C function does.
  if (std::signbit(x)) a = kPi - a;
  return std::signbit(y) ? -a : a;
}

inline float sinf(float x) { return static_cast<float>(sin(x)); }
inline float cosf(float x) { return static_cast<float>(cos(x)); }
inline float atan2f(float y, float x) { return static_cast<float>(atan2(y, x)); }

}  // namespace wompel::detmath
