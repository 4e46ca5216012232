/*
 * Converts between UTF-8 and UTF-16, turning malformed input into U+FFFD rather than failing.
 * DecodeNext turns bytes into code points, and ForEachUnit splits each code point into one or two
 * UTF-16 units for a sink. ToUtf16, Utf16Length and CompareUtf16 all take that path, so lengths
 * and orderings match what ToUtf16 produces.
 */
#include "platform/utf16.h"

#include <algorithm>

namespace zym {
namespace {

// Decodes one code point at `i`; malformed bytes decode as U+FFFD, one byte at a time.
char32_t DecodeNext(std::string_view s, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) {
        return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
    };
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    // The lead byte's high bits give the sequence length and its low bits the first payload bits:
    // 0xE2 starts a 3-byte sequence with payload 0x2.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        if (!cont(i + k)) {
            // On a missing continuation byte only the lead byte is consumed, so the bytes after it
            // are decoded afresh.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    i += len;
    // Four-byte leads such as F5 to F7 build values above U+10FFFF, which become U+FFFD.
    return cp > 0x10FFFF ? 0xFFFD : cp;
}

template <typename Sink> void ForEachUnit(std::string_view s, Sink&& sink)
{
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp = DecodeNext(s, i);
        // Code points above U+FFFF become a surrogate pair: U+1F600 leaves 0xF600 after the
        // subtraction, giving 0xD83D and then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            sink(static_cast<char16_t>(0xD800 + (cp >> 10)));
            sink(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            sink(static_cast<char16_t>(cp));
        }
    }
}

} // namespace

std::u16string ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // UTF-8 never has fewer bytes than the UTF-16 units made from it, so this reserve is enough.
    out.reserve(utf8.size());
    ForEachUnit(utf8, [&](char16_t u) { out.push_back(u); });
    return out;
}

std::string FromUtf16(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A high surrogate with no low one after it, or a lone low one, becomes U+FFFD.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::size_t Utf16Length(std::string_view utf8)
{
    std::size_t n = 0;
    ForEachUnit(utf8, [&](char16_t) { ++n; });
    return n;
}

int CompareUtf16(std::string_view a, std::string_view b)
{
    // ASCII-only texts compare the same bytewise and by UTF-16 units; only the rest is converted.
    const bool ascii = std::all_of(a.begin(), a.end(), [](char c) { return (c & 0x80) == 0; }) &&
                       std::all_of(b.begin(), b.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) {
        const int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const std::u16string ua = ToUtf16(a);
    const std::u16string ub = ToUtf16(b);
    // Compares by UTF-16 units, not code points: U+1F600 (0xD83D first) sorts before U+FF01.
    const int c = ua.compare(ub);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        // Only A to Z change; bytes of other scripts pass through untouched.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

} // namespace zym
