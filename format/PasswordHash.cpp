// Making and checking the stored password hash.
#include "format/PasswordHash.h"

#include "core/Sha256.h"

// Turns a password into a self-describing text of prefix, iteration count, salt and derived key,
// and checks a typed password against it. Checking takes the count and salt back out of the stored
// text, derives a key from the typed text with them and compares the two keys. The writer and the
// parser must therefore agree on the order of fields and the '$' between them.
const char kPasswordHashPrefix[] = "$pbkdf2-sha256$";

namespace {

void AppendHex(String& out, const byte* bytes, int32 count) {
    static const char digits[] = "0123456789abcdef";
    for (int32 i = 0; i < count; ++i) {
        out.Append(digits[bytes[i] >> 4]);
        out.Append(digits[bytes[i] & 15]);
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses hex digits from p up to the stop character (or the end); at most
// maxBytes bytes. Returns the byte count, or -1 when malformed.
int32 ParseHex(const char*& p, char stop, byte* out, int32 maxBytes) {
    int32 n = 0;
    while (*p && *p != stop) {
        int high = HexDigit(p[0]);
        int low = p[1] ? HexDigit(p[1]) : -1;
        if (high < 0 || low < 0 || n >= maxBytes) return -1;
        // Two digits make one byte: "3f" gives 3 * 16 + 15 = 63. An odd digit count fails, because
        // the last digit has no partner.
        out[n++] = static_cast<byte>(high * 16 + low);
        p += 2;
    }
    return n;
}

}  // namespace

String MakePasswordHash(const String& password, const byte* salt, int32 saltSize, uint32 iterations) {
    // A count of 0 would be written out and then refused by PasswordMatches.
    if (iterations < 1) iterations = 1;
    byte key[Sha256::DigestSize];
    Pbkdf2Sha256(password.CStr(), static_cast<size_t>(password.Length()), salt, static_cast<size_t>(saltSize),
                 iterations, key, sizeof(key));
    String text(kPasswordHashPrefix);
    text.AppendFormat("%u$", static_cast<unsigned>(iterations));
    AppendHex(text, salt, saltSize);
    text.Append('$');
    AppendHex(text, key, sizeof(key));
    return text;
}

bool IsPasswordHash(const String& stored) { return stored.StartsWith(kPasswordHashPrefix); }

bool PasswordMatches(const String& entered, const String& stored) {
    if (!IsPasswordHash(stored)) return entered.Equals(stored);

    const char* p = stored.CStr() + String::CLength(kPasswordHashPrefix);
    uint64 iterations = 0;
    while (*p >= '0' && *p <= '9') {
        iterations = iterations * 10 + static_cast<uint64>(*p++ - '0');
        // Testing after each digit keeps a long run of digits from overflowing the number.
        if (iterations > kMaxPasswordIterations) return false;
    }
    if (iterations < 1 || *p++ != '$') return false;
    byte salt[kMaxPasswordSaltSize];
    int32 saltSize = ParseHex(p, '$', salt, kMaxPasswordSaltSize);
    if (saltSize < 0 || *p++ != '$') return false;
    byte expected[Sha256::DigestSize];
    // Stop character 0 means up to the end of the text; a shorter or longer key is no match.
    if (ParseHex(p, 0, expected, Sha256::DigestSize) != Sha256::DigestSize) return false;

    byte key[Sha256::DigestSize];
    Pbkdf2Sha256(entered.CStr(), static_cast<size_t>(entered.Length()), salt, static_cast<size_t>(saltSize),
                 static_cast<uint32>(iterations), key, sizeof(key));
    byte difference = 0;
    // Differing bits pile up over the whole key, so the loop length does not depend on where a
    // mismatch lies.
    for (int i = 0; i < Sha256::DigestSize; ++i) difference |= static_cast<byte>(key[i] ^ expected[i]);
    return difference == 0;
}
