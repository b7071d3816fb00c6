// The installation password is kept in the settings as a salted, slow hash,
// never as the password itself:
//     $pbkdf2-sha256$<iterations>$<salt, hex>$<derived key, hex>
// PBKDF2-HMAC-SHA256 with a 32-byte derived key. The builder makes the text,
// the password page compares with PasswordMatches.
#pragma once

#include "core/Platform.h"
#include "core/String.h"

extern const char kPasswordHashPrefix[];  // "$pbkdf2-sha256$"
const uint32 kDefaultPasswordIterations = 50000;
// Stored iteration counts above this are refused (no match), so a damaged
// settings block cannot make the password page hang.
const uint32 kMaxPasswordIterations = 5000000;
// The most salt bytes a stored hash may carry (a longer salt never
// matches).
const int32 kMaxPasswordSaltSize = 64;
// The most characters the password page takes.
const int32 kMaxPasswordLength = 64;

// The stored form of a password.
String MakePasswordHash(const String& password, const byte* salt, int32 saltSize, uint32 iterations);

// True when the text is a password hash (rather than a password stored as
// it was typed, as older payloads keep it).
bool IsPasswordHash(const String& stored);

// Whether the typed text is the password: the hash of the typed text is
// compared with a stored hash; a stored text without the prefix is compared
// byte for byte, letter case included.
bool PasswordMatches(const String& entered, const String& stored);
