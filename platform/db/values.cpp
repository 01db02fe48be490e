// Decimal and Timestamp: plain value types, no database needed.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/db/db.h"

namespace sorvex::db {

namespace {

using i128 = __int128;

// Scale is counted in decimal digits; 18 keeps 10^18 inside the int64 range used for units.
constexpr int kMaxScale = 18;

// Computed in 128 bits, so products of an int64 by up to 10^36 cannot overflow.
i128 pow10(int n) {
    i128 r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

void checkScale(int scale) {
    if (scale < 0 || scale > kMaxScale) throw std::invalid_argument("Decimal: escala fuera de 0..18: " + std::to_string(scale));
}

// Every Decimal result goes through here, so overflow shows up as std::overflow_error rather than
// a silently wrapped value.
int64_t narrow(i128 v) {
    if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
        throw std::overflow_error("Decimal: el resultado no cabe en 64 bits");
    return static_cast<int64_t>(v);
}

// value / divisor rounded as asked; divisor > 0.
i128 divRound(i128 value, i128 divisor, Rounding mode) {
    // Built-in division truncates toward zero, so q is the Truncate answer and r has the sign of
    // value.
    i128 q = value / divisor;
    i128 r = value % divisor;
    if (r == 0 || mode == Rounding::Truncate) return q;
    // Compares twice the remainder with the divisor to avoid a fractional half. For -2.5 to 0
    // decimals (value -25, divisor 10): q=-2, twice=10 equals the divisor. HalfUp moves away to
    // -3, while HalfEven keeps -2 because it is even.
    i128 twice = (r < 0 ? -r : r) * 2;
    bool away;
    if (twice > divisor) away = true;
    else if (twice < divisor) away = false;
    else away = (mode == Rounding::HalfUp) || (q % 2 != 0);
    if (away) q += (value < 0 ? -1 : 1);
    return q;
}

}  // namespace

// ------------------------------------------------------------------------------------ Decimal

std::optional<Decimal> Decimal::tryParse(std::string_view s) {
    size_t i = 0;
    bool neg = false;
    // A leading sign is taken once; "-" alone still fails later because it has no digits.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    i128 units = 0;
    int scale = 0;
    int digits = 0;
    bool dot = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '.' && !dot) {
            dot = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        if (dot) {
            // Past 18 decimals only zeros are accepted and dropped, so "1.5000…0" keeps scale 18
            // while a non-zero 19th decimal is rejected.
            if (scale == kMaxScale) {
                // Further digits only matter when not zero.
                if (c != '0') return std::nullopt;
                continue;
            }
            ++scale;
        }
        units = units * 10 + (c - '0');
        // One above INT64_MAX is allowed so that "-9223372036854775808" can be negated into range;
        // the final check below rejects it if positive.
        if (units > static_cast<i128>(std::numeric_limits<int64_t>::max()) + 1) return std::nullopt;
        ++digits;
    }
    // Covers "", "-" and "." alone, while ".5" and "12." pass because each has a digit.
    if (digits == 0) return std::nullopt;
    if (neg) units = -units;
    if (units > std::numeric_limits<int64_t>::max() || units < std::numeric_limits<int64_t>::min()) return std::nullopt;
    return Decimal(static_cast<int64_t>(units), scale);
}

Decimal Decimal::parse(std::string_view text) {
    auto d = tryParse(text);
    if (!d) throw std::invalid_argument("No es un número decimal: \"" + std::string(text) + "\"");
    return *d;
}

Decimal Decimal::fromDouble(double value, int scale) {
    checkScale(scale);
    if (!std::isfinite(value)) throw std::invalid_argument("Decimal: valor no finito");
    char buf[64];
    // The shortest fixed text that reads back as the same double. A value whose text does not fit
    // in 64 bytes makes to_chars fail and ends in overflow_error.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc()) throw std::overflow_error("Decimal: valor fuera de rango");
    // The shortest fixed text has at most ~17 significant digits; cut what passes scale 18 first.
    std::string text(buf, res.ptr);
    auto dot = text.find('.');
    if (dot != std::string::npos && text.size() - dot - 1 > kMaxScale) text.resize(dot + 1 + kMaxScale);
    auto d = tryParse(text);
    if (!d) throw std::overflow_error("Decimal: valor fuera de rango");
    // 0.1+0.2 gives text with 17 decimals, which HalfEven at scale 6 turns into 0.300000.
    return d->round(scale, Rounding::HalfEven);
}

std::string Decimal::toString() const {
    i128 u = units_;
    bool neg = u < 0;
    if (neg) u = -u;
    std::string digits;
    do {
        // At least one digit is produced, so zero prints as "0".
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    } while (u != 0);
    if (scale_ > 0) {
        // Left-pads so a digit stays before the point: units 5, scale 3 becomes "0005", then
        // "0.005".
        if (static_cast<int>(digits.size()) <= scale_) digits.insert(0, scale_ - digits.size() + 1, '0');
        digits.insert(digits.size() - scale_, 1, '.');
    }
    return neg ? "-" + digits : digits;
}

double Decimal::toDouble() const {
    return static_cast<double>(units_) / static_cast<double>(pow10(scale_));
}

int64_t Decimal::toInt(Rounding mode) const {
    return narrow(divRound(units_, pow10(scale_), mode));
}

Decimal Decimal::round(int decimals, Rounding mode) const {
    checkScale(decimals);
    // Adding decimals only multiplies, so mode is unused: "7" rounded to 2 gives units 700,
    // "7.00".
    if (decimals >= scale_) return Decimal(narrow(static_cast<i128>(units_) * pow10(decimals - scale_)), decimals);
    return Decimal(narrow(divRound(units_, pow10(scale_ - decimals), mode)), decimals);
}

Decimal Decimal::rescale(int scale) const {
    checkScale(scale);
    // Increasing scale never loses digits, so Truncate only pads with zeros.
    if (scale >= scale_) return round(scale, Rounding::Truncate);
    i128 div = pow10(scale_ - scale);
    // Decreasing scale must be exact: 2.50 (units 250, divisor 10) gives 2.5, while 2.55 leaves a
    // remainder and throws.
    if (units_ % div != 0) throw std::invalid_argument("Decimal: " + toString() + " no cabe en " + std::to_string(scale) + " decimales");
    return Decimal(static_cast<int64_t>(units_ / div), scale);
}

Decimal Decimal::operator+(const Decimal& o) const {
    int s = std::max(scale_, o.scale_);
    // Both operands are aligned to the larger scale before adding, e.g. 10 - 0.01 becomes 1000 +
    // (-1) at scale 2, i.e. 9.99.
    return Decimal(narrow(static_cast<i128>(units_) * pow10(s - scale_) + static_cast<i128>(o.units_) * pow10(s - o.scale_)), s);
}

Decimal Decimal::operator-(const Decimal& o) const {
    return *this + (-o);
}

Decimal Decimal::operator-() const {
    return Decimal(narrow(-static_cast<i128>(units_)), scale_);
}

Decimal Decimal::operator*(const Decimal& o) const {
    i128 p = static_cast<i128>(units_) * o.units_;
    int s = scale_ + o.scale_;
    // Scales add up, as in 19.99 * 1.16 giving 231884 at scale 4. Only beyond 18 is the product
    // rounded HalfEven back to 18.
    if (s > kMaxScale) {
        p = divRound(p, pow10(s - kMaxScale), Rounding::HalfEven);
        s = kMaxScale;
    }
    return Decimal(narrow(p), s);
}

Decimal Decimal::divide(const Decimal& divisor, int scale, Rounding mode) const {
    checkScale(scale);
    if (divisor.units_ == 0) throw std::domain_error("Decimal: división entre cero");
    // this/divisor = (u1 / 10^s1) / (u2 / 10^s2); scaled to `scale`: u1 * 10^(scale + s2 - s1) / u2.
    int shift = scale + divisor.scale_ - scale_;
    i128 num = units_;
    i128 den = divisor.units_;
    if (shift >= 0) {
        // A numerator that overflows 128 bits gives a quotient beyond 64 bits anyway (|den| < 2^63).
        i128 factor = pow10(shift);
        // Largest magnitude that can be multiplied by factor without leaving the signed 128-bit
        // range.
        i128 limit = (~static_cast<unsigned __int128>(0) >> 1) / factor;
        if (num > limit || num < -limit) throw std::overflow_error("Decimal: el resultado no cabe en 64 bits");
        num *= factor;
    } else {
        // A negative shift scales the divisor instead, so no digits of the numerator are cut.
        den *= pow10(-shift);
    }
    // divRound needs a positive divisor, so the sign is moved to the numerator. 100 / 1.16 at
    // scale 6: shift 8, 10^10 / 116, rounded to 86206897, i.e. 86.206897.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return Decimal(narrow(divRound(num, den, mode)), scale);
}

std::strong_ordering Decimal::operator<=>(const Decimal& o) const {
    int s = std::max(scale_, o.scale_);
    // Compared after alignment, so 1.50 and 1.5 are equal.
    i128 a = static_cast<i128>(units_) * pow10(s - scale_);
    i128 b = static_cast<i128>(o.units_) * pow10(s - o.scale_);
    return a < b ? std::strong_ordering::less : a > b ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// ------------------------------------------------------------------------------------ Timestamp

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counts the year from March so that February, with its leap day, is the last month. The bool
    // subtracts 1 for January and February.
    y -= m <= 2;
    // The floor division by 400 also holds for negative years, giving 400-year eras of 146097 days
    // each.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant moves day 0 to 1970-01-01, which the tests confirm with toSeconds() of
    // "1970-01-01" giving 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil: splits the day count into era, year of era and a March-based day of
// year, then maps back to January-based month and year.
void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Expects m in 1..12; isValid checks the month before calling this, and its && stops any
// out-of-range index.
int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return days[m - 1];
}

// Needs exactly `count` digits. pos moves only on success, so a failed read leaves it at the bad
// character.
bool readInt(std::string_view s, size_t& pos, size_t count, int& out) {
    if (pos + count > s.size()) return false;
    int v = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    pos += count;
    out = v;
    return true;
}

}  // namespace

// Accepts "YYYY-MM-DD", optionally followed by ' ' or 'T' and "HH:MM", optionally ":SS",
// optionally '.' and digits. Anything else left over fails.
std::optional<Timestamp> Timestamp::parse(std::string_view s) {
    Timestamp t;
    size_t p = 0;
    if (!readInt(s, p, 4, t.year) || p >= s.size() || s[p++] != '-' || !readInt(s, p, 2, t.month) || p >= s.size() ||
        s[p++] != '-' || !readInt(s, p, 2, t.day))
        return std::nullopt;
    if (p < s.size()) {
        if (s[p] != ' ' && s[p] != 'T') return std::nullopt;
        ++p;
        if (!readInt(s, p, 2, t.hour) || p >= s.size() || s[p++] != ':' || !readInt(s, p, 2, t.minute)) return std::nullopt;
        if (p < s.size()) {
            if (s[p++] != ':' || !readInt(s, p, 2, t.second)) return std::nullopt;
            if (p < s.size()) {
                if (s[p++] != '.') return std::nullopt;
                // The fraction is in ten-thousandths: ".5" adds 5*1000 = 5000. Once scale reaches
                // 0, a fifth digit and later ones are read but add nothing.
                int scale = 1000;
                size_t start = p;
                while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
                    t.fraction10k += (s[p] - '0') * scale;
                    scale /= 10;
                    ++p;
                }
                if (p == start || p != s.size()) return std::nullopt;
            }
        }
    }
    // Ranges are checked only after the format, so "2023-02-29" parses its digits and then fails
    // here.
    if (!t.isValid()) return std::nullopt;
    return t;
}

bool Timestamp::isValid() const {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month) &&
           hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && fraction10k >= 0 &&
           fraction10k < 10000;
}

std::string Timestamp::dateString() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

std::string Timestamp::timeString() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour, minute, second);
    return buf;
}

// The fraction is not printed.
std::string Timestamp::toString() const {
    return dateString() + " " + timeString();
}

// Whole seconds only; fraction10k is not part of the count.
int64_t Timestamp::toSeconds() const {
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
           minute * 60 + second;
}

Timestamp Timestamp::fromSeconds(int64_t s) {
    // Floor division for negative input: s = -1 gives days -1 and rest 86399, i.e. 1969-12-31
    // 23:59:59.
    int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    int64_t rest = s - days * 86400;
    Timestamp t;
    civilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

Timestamp Timestamp::addSeconds(int64_t seconds) const {
    // Moves through whole seconds and carries the original fraction over, which the round trip
    // would otherwise drop.
    Timestamp t = fromSeconds(toSeconds() + seconds);
    t.fraction10k = fraction10k;
    return t;
}

Timestamp Timestamp::addMinutes(int64_t minutes) const {
    return addSeconds(minutes * 60);
}

Timestamp Timestamp::addDays(int64_t days) const {
    return addSeconds(days * 86400);
}

}  // namespace sorvex::db
