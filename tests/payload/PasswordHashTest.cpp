// SHA-256, HMAC-SHA256 and PBKDF2 against published test vectors, and the
// stored password hash that the password page checks.
#include <gtest/gtest.h>

#include <string>

#include "core/Sha256.h"
#include "format/PasswordHash.h"

namespace {

// Writes two lower-case digits per byte, high half first, so 0xAB becomes "ab". The expected
// strings in the tests are lower case and compared exactly, so the digit table has to stay lower
// case.
std::string Hex(const byte* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

std::string Sha(const std::string& text) {
    byte digest[32];
    Sha256::Digest(text.data(), text.size(), digest);
    return Hex(digest, 32);
}

TEST(Sha256Test, PublishedVectors) {
    EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", Sha(""));
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", Sha("abc"));
    // This message is 56 bytes long. The 0x80 marker and the 8-byte length no longer fit behind it
    // in one 64-byte block, so the padding spills into a second one.
    EXPECT_EQ("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
              Sha("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"));
    // A million bytes are exactly 15625 full blocks, so the padding gets a block of its own.
    EXPECT_EQ("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0", Sha(std::string(1000000, 'a')));
}

TEST(Sha256Test, PiecesGiveTheSameDigestAsTheWhole) {
    std::string text;
    // The values wrap modulo 256 and neighbours differ by 7, so a byte dropped or repeated at a
    // split changes the digest.
    for (int i = 0; i < 300; ++i) text += char(i * 7);
    // Split points around the 64-byte block and the 56-byte padding limit.
    for (size_t cut : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 128u, 299u}) {
        Sha256 hash;
        // A cut of 0 makes this first update empty, and a cut of 299 leaves one byte for the
        // second.
        hash.Update(text.data(), cut);
        hash.Update(text.data() + cut, text.size() - cut);
        byte digest[32];
        hash.Finish(digest);
        EXPECT_EQ(Sha(text), Hex(digest, 32)) << "cut at " << cut;
    }
}

TEST(HmacSha256Test, Rfc4231Vectors) {
    struct Case {
        std::string key, data, mac;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const Case& c : cases) {
        // The keys are 20, 4 and 131 bytes long. HMAC pads the first two with zeros to the 64-byte
        // block and hashes the third down to 32 bytes first, so both ways of preparing a key are
        // run.
        HmacSha256 hmac(c.key.data(), c.key.size());
        byte mac[32];
        hmac.Compute(c.data.data(), c.data.size(), mac);
        EXPECT_EQ(c.mac, Hex(mac, 32)) << c.data;
    }
}

TEST(Pbkdf2Test, PublishedVectors) {
    struct Case {
        std::string password, salt;
        uint32 iterations;
        size_t length;
        std::string key;
    } cases[] = {
        {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
        // RFC 7914, 64 bytes: two blocks of output.
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
    };
    for (const Case& c : cases) {
        // Sized for the longest case, 64 bytes; a case with a larger length needs a larger buffer.
        byte key[64];
        // Output comes in blocks of 32 bytes, so a length of 40 takes one whole block and the
        // first 8 bytes of a second.
        Pbkdf2Sha256(c.password.data(), c.password.size(), c.salt.data(), c.salt.size(), c.iterations, key, c.length);
        EXPECT_EQ(c.key, Hex(key, c.length)) << c.password << " / " << c.iterations;
    }
}

TEST(PasswordHashTest, HashHasPrefixAndMatchesOnlyTheExactPassword) {
    // A fixed salt makes the stored text predictable: the bytes 1 to 16 appear as 0102 up to 0f10
    // in the prefix checked below.
    const byte salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    String stored = MakePasswordHash("Secret", salt, sizeof(salt), 1000);
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(stored.StartsWith("$pbkdf2-sha256$1000$0102030405060708090a0b0c0d0e0f10$"));
    // Find gives -1 when the text does not occur, so the password is not readable in what is
    // stored.
    EXPECT_EQ(-1, stored.Find("Secret"));
    EXPECT_TRUE(PasswordMatches("Secret", stored));
    EXPECT_FALSE(PasswordMatches("secret", stored));
    EXPECT_FALSE(PasswordMatches("Secret ", stored));
    EXPECT_FALSE(PasswordMatches("", stored));
}

// Ties the stored layout to the vector: 73616c74 is "salt" in hex, and the last field is the key
// of the 4096-iteration case above.
TEST(PasswordHashTest, KnownHashOfTheRfcPasswordIsAccepted) {
    // PBKDF2("password", "salt", 4096) from the published vector.
    String stored("$pbkdf2-sha256$4096$73616c74$c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43");
    EXPECT_TRUE(PasswordMatches("password", stored));
    EXPECT_FALSE(PasswordMatches("Password", stored));
}

// Stored text without the hash prefix is taken as the password itself, and an empty stored text
// matches an empty password.
TEST(PasswordHashTest, PlainStoredTextIsComparedByteForByte) {
    EXPECT_TRUE(PasswordMatches("Open Sesame", "Open Sesame"));
    EXPECT_FALSE(PasswordMatches("open sesame", "Open Sesame"));
    EXPECT_TRUE(PasswordMatches("", ""));
}

// The password tried is the right one for the undamaged hash, so only the damage can cause the
// refusal. The cases are missing fields, a count of 0, a count beyond 32 bits, a salt digit that
// is not hex, and keys of 4 and 33 bytes. The 4-byte key is a true beginning of the right one, so
// comparing just the stored length would accept it.
TEST(PasswordHashTest, DamagedHashesNeverMatch) {
    const char* damaged[] = {
        "$pbkdf2-sha256$",
        "$pbkdf2-sha256$0$73616c74$c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43",
        "$pbkdf2-sha256$99999999999$73616c74$c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43",
        "$pbkdf2-sha256$4096$7361x74$c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43",
        "$pbkdf2-sha256$4096$73616c74$c5e478d5",
        "$pbkdf2-sha256$4096$73616c74$c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f4300",
        "$pbkdf2-sha256$4096$73616c74",
    };
    for (const char* text : damaged) EXPECT_FALSE(PasswordMatches("password", text)) << text;
}

}  // namespace
