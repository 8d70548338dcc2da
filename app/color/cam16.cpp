/*
 * Converts colours between 8-bit sRGB, linear light, XYZ, L* and the CAM16 correlates, in both
 * directions. Forward, a packed colour is linearized, taken to XYZ by a matrix and handed to
 * Cam16::fromXyz; backward, xyzFromJch yields XYZ, which argbFromXyz turns into a packed colour.
 * Both CAM16 directions read their constants from a ViewingConditions, so a round trip holds only
 * when both get the same one. Matrices and the standard conditions are built on first use and then
 * shared.
 */
#include "app/color/cam16.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brisel::color {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

std::array<double, 3> multiply(const Matrix& m, const std::array<double, 3>& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Divides the adjugate by the determinant, so m must not be singular; the two callers pass fixed
// matrices.
Matrix inverse(const Matrix& m) {
    const double a = m[0][0], b = m[0][1], c = m[0][2];
    const double d = m[1][0], e = m[1][1], f = m[1][2];
    const double g = m[2][0], h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {{{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
             {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
             {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}}};
}

// The sRGB standard's own matrix (IEC 61966-2-1), so that the primaries'
// luminances are exactly 0.2126, 0.7152 and 0.0722.
Matrix makeRgbToXyz() {
    return {{{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}}};
}

const Matrix& rgbToXyz() {
    static const Matrix m = makeRgbToXyz();
    return m;
}

const Matrix& xyzToRgb() {
    // Inverting the forward matrix, rather than listing rounded inverse constants, keeps the two
    // directions consistent.
    static const Matrix m = inverse(rgbToXyz());
    return m;
}

// CAM16's sharpened cone space (Li et al., 2017).
constexpr Matrix kM16{
    {{0.401288, 0.650173, -0.051461}, {-0.250268, 1.204414, 0.045854}, {-0.002079, 0.048952, 0.953127}}};

const Matrix& m16Inverse() {
    static const Matrix m = inverse(kM16);
    return m;
}

// Where the cube root gives way to the straight line: kKappa * kEpsilon is 8, so the line yields
// (8 + 16) / 116 = 6/29, which is also the cube root of kEpsilon. Changing one constant alone
// would open a gap between the branches.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

double labF(double t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0; }
double labInverseF(double ft) {
    const double ft3 = ft * ft * ft;
    return ft3 > kEpsilon ? ft3 : (116.0 * ft - 16.0) / kKappa;
}

double signum(double v) { return v < 0 ? -1.0 : (v > 0 ? 1.0 : 0.0); }

}  // namespace

// Channels outside 0..255 are clamped first; 128 gives about 21.6, not 50, because the sRGB curve
// is not linear.
double linearized(int channel) {
    const double c = std::clamp(channel, 0, 255) / 255.0;
    const double l = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    return l * 100.0;
}

int delinearized(double linear) {
    const double l = std::clamp(linear / 100.0, 0.0, 1.0);
    const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
    return std::clamp(static_cast<int>(std::lround(c * 255.0)), 0, 255);
}

Xyz xyzFromLinearRgb(const std::array<double, 3>& rgb) {
    const auto v = multiply(rgbToXyz(), rgb);
    return {v[0], v[1], v[2]};
}

std::array<double, 3> linearRgbFromXyz(const Xyz& xyz) { return multiply(xyzToRgb(), {xyz.x, xyz.y, xyz.z}); }

Xyz xyzFromArgb(Argb argb) {
    return xyzFromLinearRgb({linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))});
}

// Channels outside the sRGB gamut are clipped one by one in delinearized, which can shift the hue;
// the result is opaque.
Argb argbFromXyz(const Xyz& xyz) {
    const auto rgb = linearRgbFromXyz(xyz);
    return argbFromRgb(delinearized(rgb[0]), delinearized(rgb[1]), delinearized(rgb[2]));
}

Xyz whitePoint() { return xyzFromLinearRgb({100.0, 100.0, 100.0}); }

double lstarFromY(double y) { return 116.0 * labF(y / 100.0) - 16.0; }

double yFromLstar(double lstar) { return 100.0 * labInverseF((lstar + 16.0) / 116.0); }

double lstarFromArgb(Argb argb) { return lstarFromY(xyzFromArgb(argb).y); }

// Equal channels work because the luminance row of the matrix sums to 1, so Y equals the linear
// channel value. L* 50 gives Y of about 18.4 and channel 119; rounding to 8 bits makes the L*
// approximate.
Argb greyFromLstar(double lstar) {
    const int c = delinearized(yFromLstar(lstar));
    return argbFromRgb(c, c, c);
}

// fmod keeps the sign of its dividend, hence the added turn: -50 becomes 310, and 420 becomes 60.
double sanitizeDegrees(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d < 0) d += 360.0;
    return d;
}

ViewingConditions ViewingConditions::make(const Xyz& white, double adaptingLuminance, double backgroundLstar,
                                          double surround, bool discounting) {
    ViewingConditions vc;
    const auto rgbW = multiply(kM16, {white.x, white.y, white.z});
    const double f = 0.8 + surround / 10.0;
    // Interpolates between the three standard surrounds: surround 2 gives f = 1.0 and c = 0.69, 1
    // gives 0.9 and 0.59, and 0 gives 0.8 and 0.525.
    vc.c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
    vc.nc = f;
    double d = discounting ? 1.0 : f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    // At d = 1 the gain maps white to equal cone signals; at d = 0 it is 1 and leaves the signals
    // unadapted.
    for (int i = 0; i < 3; ++i) vc.rgbD[i] = d * (white.y / rgbW[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4f = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4f * k4f * std::cbrt(5.0 * adaptingLuminance);
    vc.flRoot = std::pow(vc.fl, 0.25);
    // The background must be lighter than L* 0, because nbb divides by a power of n.
    vc.n = yFromLstar(backgroundLstar) / white.y;
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;
    std::array<double, 3> rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double af = std::pow(vc.fl * vc.rgbD[i] * rgbW[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * af / (af + 27.13);
    }
    // The weights equal those of p2 in fromXyz, so the adopted white itself comes out at J = 100.
    vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
    return vc;
}

const ViewingConditions& ViewingConditions::standard() {
    static const ViewingConditions vc =
        make(whitePoint(), 200.0 / std::numbers::pi * yFromLstar(50.0) / 100.0, 50.0, 2.0, false);
    return vc;
}

Cam16 Cam16::fromXyz(const Xyz& xyz, const ViewingConditions& vc) {
    const auto rgbT = multiply(kM16, {xyz.x, xyz.y, xyz.z});
    std::array<double, 3> rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double adapted = vc.rgbD[i] * rgbT[i];
        // The power is taken of the magnitude and the sign put back afterwards, since a negative
        // base with a fractional exponent gives NaN.
        const double af = std::pow(vc.fl * std::abs(adapted) / 100.0, 0.42);
        rgbA[i] = signum(adapted) * 400.0 * af / (af + 27.13);
    }
    const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
    const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
    const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
    const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
    const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / std::numbers::pi);
    const double ac = p2 * vc.nbb;
    const double j = ac <= 0 ? 0.0 : 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    // The added turn leaves the cosine below unchanged, so xyzFromJch can use the hue as it is.
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps black, where a, b and u are all 0, from dividing zero by zero.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    Cam16 out;
    out.hue = hue;
    out.j = j;
    out.chroma = alpha * std::sqrt(j / 100.0);
    return out;
}

Cam16 Cam16::fromArgb(Argb argb, const ViewingConditions& vc) { return fromXyz(xyzFromArgb(argb), vc); }

Xyz Cam16::xyzFromJch(double j, double chroma, double hue, const ViewingConditions& vc) {
    // Black has no usable chroma, and the division by the root of j below needs j above 0.
    if (j <= 0) return {};
    const double alpha = chroma == 0 ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double hRad = hue * std::numbers::pi / 180.0;
    const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = std::sin(hRad);
    const double hCos = std::cos(hRad);
    // Solves the forward equation for t along the hue direction, giving the length of the (a, b)
    // vector; zero chroma makes t and gamma 0.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    const std::array<double, 3> rgbA{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                                     (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                                     (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    std::array<double, 3> rgbF{};
    for (int i = 0; i < 3; ++i) {
        // Inverts the compression, whose output stays below 400 in magnitude. Beyond that the
        // quotient turns negative, and the clamp to 0 keeps pow from returning NaN.
        const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
        const double cone = signum(rgbA[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42);
        rgbF[i] = cone / vc.rgbD[i];
    }
    const auto xyz = multiply(m16Inverse(), rgbF);
    return {xyz[0], xyz[1], xyz[2]};
}

}  // namespace brisel::color
