// Signing the written installer with Authenticode, through osslsigncode (the
// Debian package of that name). The certificate and key come from a PKCS#12
// file or PEM files; a password is taken from an environment variable and
// handed to osslsigncode in a private file, never on a command line.
#pragma once

#include <stdint.h>

#include <string>

namespace lanthorn {

struct SignOptions {
    bool enabled = false;
    std::string pkcs12;          // a .p12/.pfx file, or:
    std::string certificate;     // PEM certificate (chain) and
    std::string key;             // PEM private key
    std::string passwordEnv;     // the environment variable holding the password; empty: none
    std::string timestampUrl;    // RFC 3161 time-stamp server; empty: none
    std::string description;     // shown by Windows as the program's name
    std::string url;             // the publisher's web address
    int64_t time = -1;           // the signing time (seconds since 1970); -1: now
};

// Signs the PE file at path in place (through a file beside it: a failure
// leaves it as it was). False with a message naming what went wrong.
bool SignFile(const std::string& path, const SignOptions& options, std::string& error);

}  // namespace lanthorn
