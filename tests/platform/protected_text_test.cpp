/*
 * Covers the parts of protected text: an RC4 stream cipher, Base64 encoding and decoding, and
 * ProtectText/RestoreText, which store Base64 of RC4 under a key. Known vectors fix the cipher
 * output, round trips show that applying it twice restores the input at the same length, and the
 * last test shows that restoring with the wrong key still gives well-formed UTF-8 instead of raw
 * bytes.
 */
#include "platform/digest.h"
#include "platform/protected_text.h"
#include "platform/rc4.h"

#include <gtest/gtest.h>

namespace zym {
namespace {

// Two lowercase hex digits per byte, high nibble first, so byte 0xbb gives "bb".
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Published RC4 test vectors (key, plain text, cipher text).
TEST(Rc4, KnownVectors)
{
    struct Case
    {
        std::string key, plain, cipherHex;
    };
    const Case cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> out = Rc4(c.key, c.plain);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(Hex(*out), c.cipherHex) << c.key;
    }
}

TEST(Rc4, IsItsOwnInverseAndKeepsLength)
{
    // The third key contains a NUL and so is built with its length of 3; the data includes empty
    // input and 1000 zero bytes.
    const std::string keys[] = {"k", "a much longer key than usual, over forty bytes long...",
                                std::string("\xff\x00\x80", 3)};
    const std::string data[] = {"", "x", std::string(1000, '\0'), "text with \xe4\xb8\xad utf-8"};
    for (const std::string& k : keys) {
        for (const std::string& d : data) {
            const std::optional<std::string> once = Rc4(k, d);
            ASSERT_TRUE(once.has_value());
            EXPECT_EQ(once->size(), d.size());
            if (d.size() > 8) {
                EXPECT_NE(*once, d);
            }
            // Applying the same key to the output restores the input, so one function both hides
            // and restores.
            EXPECT_EQ(Rc4(k, *once), d);
        }
    }
    // An empty key is refused instead of producing output.
    EXPECT_FALSE(Rc4("", "data").has_value());
}

TEST(Base64, RoundTripsAndRejectsGarbage)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff", 2), "AP8="}};
    for (const auto& [plain, text] : cases) {
        EXPECT_EQ(Base64Encode(plain), text);
        EXPECT_EQ(Base64Decode(text), plain);
    }
    // "abc" is refused because its length is not a multiple of 4, and "a*c=" because '*' is
    // outside the alphabet.
    EXPECT_FALSE(Base64Decode("abc").has_value());
    EXPECT_FALSE(Base64Decode("a*c=").has_value());
}

TEST(ProtectedText, DeterministicHiddenAndRestored)
{
    const std::string key = "0123456789abcdef0123456789abcdef01234567";
    const std::string plain = "sub-key secret 'quoted' \xe4\xb8\xad";
    const std::optional<std::string> stored = ProtectText(plain, key);
    ASSERT_TRUE(stored.has_value());
    // The same text and key always give the same stored text, which equals Base64 of the RC4
    // output.
    EXPECT_EQ(stored, ProtectText(plain, key));
    EXPECT_EQ(*stored, Base64Encode(*Rc4(key, plain)));
    EXPECT_EQ(stored->find("secret"), std::string::npos);
    EXPECT_EQ(RestoreText(*stored, key), plain);
    // Empty text stores as empty and restores as empty, but an empty key is refused.
    EXPECT_EQ(ProtectText("", key), std::string());
    EXPECT_EQ(RestoreText("", key), "");
    EXPECT_FALSE(ProtectText(plain, "").has_value());
}

TEST(ProtectedText, OtherMachineRestoresToValidUtf8Noise)
{
    const std::string stored = *ProtectText("secret value", "machine-a");
    const std::string other = RestoreText(stored, "machine-b");
    EXPECT_NE(other, "secret value");
    // every byte sequence is valid UTF-8: decoding with replacement changes nothing
    std::size_t i = 0;
    while (i < other.size()) {
        const auto b = static_cast<unsigned char>(other[i]);
        // The lead byte sets the sequence length by its high bits: 0xxxxxxx is 1, 110xxxxx is 2,
        // 1110xxxx is 3 and 11110xxx is 4; for example 0xE4 >> 4 is 14, giving 3. Anything else
        // gives 0 and fails.
        const std::size_t len = b < 0x80         ? 1
                                : (b >> 5) == 6  ? 2
                                : (b >> 4) == 14 ? 3
                                : (b >> 3) == 30 ? 4
                                                 : 0;
        ASSERT_NE(len, 0u) << "byte " << i;
        for (std::size_t k = 1; k < len; ++k) {
            ASSERT_LT(i + k, other.size());
            // Every continuation byte must have the form 10xxxxxx.
            ASSERT_EQ(static_cast<unsigned char>(other[i + k]) >> 6, 2u);
        }
        i += len;
    }
    // Stored text that is not Base64 restores as an empty string.
    EXPECT_EQ(RestoreText("not base64!", "machine-a"), "");
}

} // namespace
} // namespace zym
