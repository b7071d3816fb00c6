// Signing the written installer through osslsigncode, with a certificate the
// test makes with openssl: the signature verifies, and fails once one byte
// of the archive changes (archive in the section or behind it); PEM files
// work as well as PKCS#12; a pinned time gives the same bytes twice; and
// every failure leaves the earlier installer in place with a clear error.
// The uninstaller the installer writes is signed too, and the builder and
// verify check that its certificate table is the one made for it.
// Skipped, with the reason, where openssl or osslsigncode is missing.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <string>

#include "BuilderFixture.h"
#include "builder/tool/InstallerFile.h"
#include "format/PayloadWriter.h"

using namespace builder_test;

namespace {

// The shell looks the name up on PATH and its exit status gives the answer. The name goes in
// unquoted, so it must be one plain word.
bool HaveProgram(const char* name) {
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// The parentheses make the redirection cover a whole chain joined with &&; without them only its
// last command would be silenced. A shell that did not exit normally gives -1, which no check for
// 0 accepts.
int Shell(const std::string& command) {
    int status = system(("(" + command + ") >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A self-signed code-signing certificate and its key, as PEM files and as
// one PKCS#12 file with the password "s3cret pass".
void MakeCertificate(const TempDir& dir) {
    // The key is written without a passphrase (-nodes), so signing with the PEM files needs no
    // password. ASSERT_EQ returns only from this helper: SetUp runs on after a failure, but
    // GoogleTest then leaves out the test body.
    ASSERT_EQ(0, Shell("cd '" + dir.path() +
                       "' && openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj '/CN=Lanthorn Test Signer' "
                       "-addext extendedKeyUsage=codeSigning -keyout key.pem -out cert.pem && "
                       "openssl pkcs12 -export -in cert.pem -inkey key.pem -out cert.p12 -passout 'pass:s3cret pass'"));
}

// Both arguments must end with a newline, since the next table header follows directly. The
// archive text comes before [sign] and so has to bring its own table header.
std::string Project(const std::string& sign, const std::string& archive = "") {
    return "[product]\nname = \"Signed\"\nversion = \"1.0\"\n" + archive + "[sign]\n" + sign +
           "[[files]]\nsource = \"a.txt\"\n";
}

const char kPkcs12[] = "pkcs12 = \"cert.p12\"\npassword_env = \"LANTHORN_TEST_SIGN_PASSWORD\"\n"
                       "description = \"Signed test\"\nurl = \"https://example.com\"\ntime = 1700000000\n";

// The certificate is self-signed, so it serves as its own root here.
int Verify(const TempDir& dir, const std::string& file) {
    return Shell("cd '" + dir.path() + "' && osslsigncode verify -CAfile cert.pem -in '" + file + "'");
}

// Changes one byte of the archive (found through --dump) in place.
void ChangeArchiveByte(const TempDir& dir, const std::string& file) {
    // The archive offset counts from the raw offset, and half the size leads to the middle: 1024 +
    // 500 + 3000 / 2 gives byte 3024. A value missing from the dump makes std::stol throw, which
    // fails the test.
    std::map<std::string, std::string> d = ParseDump(RunTool({"--dump", file}, dir.path()).out);
    long position = std::stol(d["rawOffset"]) + std::stol(d["archiveOffset"]) + std::stol(d["archiveSize"]) / 2;
    // Opening for both reading and writing keeps the content; writing alone would empty the file.
    std::fstream f(dir / file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(position);
    char c = 0;
    f.get(c);
    // Reading moved the position one byte on, and a file stream needs a seek between reading and
    // writing.
    f.seekp(position);
    // Flipping one bit gives a different byte whatever was there, for example 0x41 becomes 0x61.
    f.put(static_cast<char>(c ^ 0x20));
}

class SigningTest : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveProgram("openssl") || !HaveProgram("osslsigncode")) {
            // This returns from SetUp and the test body is not run; TearDown still is, where
            // unsetting an absent variable does no harm.
            GTEST_SKIP() << "openssl or osslsigncode is missing (Debian: apt-get install openssl osslsigncode)";
        }
        MakeCertificate(dir);
        dir.Write("a.txt", std::string(3000, 'a'));
        // Must equal the password MakeCertificate gave cert.p12; kPkcs12 refers to this variable
        // by name.
        setenv("LANTHORN_TEST_SIGN_PASSWORD", "s3cret pass", 1);
    }
    void TearDown() override { unsetenv("LANTHORN_TEST_SIGN_PASSWORD"); }

    // Replaces p.toml on each call and checks nothing, so that the caller can expect success or
    // failure.
    ToolResult Build(const std::string& project, const std::string& output) {
        dir.Write("p.toml", project);
        return RunTool({"p.toml", "-o", output, "--stub", StubFor(dir), "--quiet"}, dir.path());
    }

    TempDir dir;
};

TEST_F(SigningTest, SignatureVerifiesAndBreaksWithOneArchiveByte) {
    for (const char* archive : {"", "[archive]\nin_file = true\n"}) {
        SCOPED_TRACE(*archive ? "archive behind the section" : "archive in the section");
        ToolResult built = Build(Project(kPkcs12, archive), "setup.exe");
        ASSERT_EQ(0, built.exitCode) << built.err;
        EXPECT_EQ(0, Verify(dir, "setup.exe"));
        // Both checks on the intact file come before the damage, so the later failure can be put
        // down to the changed byte.
        EXPECT_EQ(0, RunTool({"verify", "setup.exe"}, dir.path()).exitCode) << "the installer still reads itself";
        ChangeArchiveByte(dir, "setup.exe");
        EXPECT_NE(0, Verify(dir, "setup.exe"));
    }
}

// The uninstaller the installer writes, made by the installer's own code
// from the installer file, verifies as osslsigncode's output does: for an
// archive in the section and one behind it (which leaves the bytes that
// pad the installer for its certificate in the uninstaller's image), with
// archive sizes of either remainder by 8. verify and --dump report it; an
// installer that makes no uninstaller carries no certificate for one.
TEST_F(SigningTest, TheUninstallerIsSignedAsWell) {
    for (const char* archive : {"[archive]\ncompress = false\n", "[archive]\ncompress = false\nin_file = true\n"}) {
        for (size_t size : {3000, 3001}) {
            SCOPED_TRACE(std::string(archive) + std::to_string(size));
            dir.Write("a.txt", std::string(size, 'a'));
            ToolResult built = Build(Project(kPkcs12, archive), "setup.exe");
            ASSERT_EQ(0, built.exitCode) << built.err;
            String uninstaller;
            std::string error;
            ASSERT_TRUE(lanthorn::ReadUninstaller(dir / "setup.exe", uninstaller, error)) << error;
            dir.Write("Uninstall.exe", std::string(uninstaller.CStr(), size_t(uninstaller.Length())));
            EXPECT_EQ(0, Verify(dir, "Uninstall.exe"));
            EXPECT_EQ(0, Verify(dir, "setup.exe"));
            ToolResult verified = RunTool({"verify", "setup.exe"}, dir.path());
            EXPECT_EQ(0, verified.exitCode) << verified.out;
            EXPECT_NE(std::string::npos, verified.out.find("signed uninstaller: its certificate table of ")) << verified.out;
            std::map<std::string, std::string> d = ParseDump(RunTool({"--dump", "setup.exe"}, dir.path()).out);
            EXPECT_EQ(std::to_string(uninstaller.Length()), d["uninstallerSize"]);
            EXPECT_NE("", d["uninstallerCertificateSize"]);
        }
    }
    ToolResult built = Build(Project(kPkcs12, "[flags]\nCreateUninstaller = false\n"), "setup.exe");
    ASSERT_EQ(0, built.exitCode) << built.err;
    EXPECT_EQ(0, Verify(dir, "setup.exe"));
    std::map<std::string, std::string> d = ParseDump(RunTool({"--dump", "setup.exe"}, dir.path()).out);
    for (int i = 0; i < std::stoi(d["extension"]); ++i) {
        EXPECT_NE("UninstallerCertificate", d["extension[" + std::to_string(i) + "].name"]);
    }
    EXPECT_EQ(0u, d.count("uninstallerCertificateSize"));
}

// verify finds a certificate table that was made for another uninstaller
// (here one whose image a patch changed).
TEST_F(SigningTest, VerifyRefusesACertificateOfAnotherUninstaller) {
    ASSERT_EQ(0, Build(Project(kPkcs12), "setup.exe").exitCode);
    ASSERT_EQ(0, Build(Project(kPkcs12, "[uninstall]\npatch = { position = 80, bytes = \"4142\" }\n"), "other.exe")
                     .exitCode);
    auto settingsOf = [](const Unpacked& u) {
        SettingsHost host;
        host.keepStoredValues = true;
        host.installerFileSize = int64(u.file.size());
        InstallerSettings s;
        ReadInstallerSettings(u.settings, u.header, host, s);
        return s;
    };
    Unpacked mine = Unpack(dir.Read("setup.exe"));
    InstallerSettings settings = settingsOf(mine);
    InstallerSettings other = settingsOf(Unpack(dir.Read("other.exe")));
    ExtensionRecord record;
    ASSERT_TRUE(other.extension.Find(ExtensionTag::UninstallerCertificate, record));
    settings.extension.Clear();
    settings.extension.Add(ExtensionTag::UninstallerCertificate, String(record.data, record.size));
    mine.settings = WriteSettingsBlock(settings);
    dir.Write("swapped.exe", Repack(mine));
    ToolResult verified = RunTool({"verify", "swapped.exe"}, dir.path());
    EXPECT_EQ(1, verified.exitCode);
    EXPECT_NE(std::string::npos, verified.out.find("was not made for this uninstaller")) << verified.out;
}

// An osslsigncode whose signed file the installer would not make again (here
// one that leaves the checksum out): the builder refuses to write the
// installer rather than ship an uninstaller whose signature breaks.
TEST_F(SigningTest, ASignedUninstallerTheInstallerCannotMakeAgainIsRefused) {
    const char* realPath = getenv("PATH");
    const std::string path = realPath ? realPath : "/usr/bin:/bin";
    dir.Write("bin/osslsigncode",
              "#!/bin/sh\nPATH='" + path + "' osslsigncode \"$@\" || exit $?\n"
              "for a; do out=$a; done\n"
              "case \"$out\" in *.uninstaller*)\n"
              "  pe=$(od -An -tu4 -j60 -N4 \"$out\" | tr -d ' ')\n"
              "  printf '\\000\\000\\000\\000' | dd of=\"$out\" bs=1 seek=$((pe + 88)) conv=notrunc 2>/dev/null ;;\n"
              "esac\n");
    ASSERT_EQ(0, Shell("chmod +x '" + (dir / "bin/osslsigncode") + "'"));
    setenv("PATH", ((dir / "bin") + ":" + path).c_str(), 1);
    dir.Write("setup.exe", "the earlier installer");
    ToolResult built = Build(Project(kPkcs12), "setup.exe");
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(1, built.exitCode);
    EXPECT_NE(std::string::npos, built.err.find("differs from the one osslsigncode signed")) << built.err;
    EXPECT_EQ("the earlier installer", dir.Read("setup.exe"));
    for (const std::string& name : dir.List()) {
        EXPECT_EQ(std::string::npos, name.find("partial")) << name;
        EXPECT_EQ(std::string::npos, name.find(".signed")) << name;
    }
}

TEST_F(SigningTest, PemFilesAndAPinnedTimeGiveTheSameBytesTwice) {
    // Without the pinned time, the signing time could differ between the two builds, and so could
    // their bytes.
    const std::string pem = "certificate = \"cert.pem\"\nkey = \"key.pem\"\ntime = 1700000000\n";
    ASSERT_EQ(0, Shell("mkdir '" + (dir / "one") + "' '" + (dir / "two") + "'"));
    ASSERT_EQ(0, Build(Project(pem), "one/setup.exe").exitCode);
    ASSERT_EQ(0, Build(Project(pem), "two/setup.exe").exitCode);
    EXPECT_EQ(0, Verify(dir, "one/setup.exe"));
    EXPECT_EQ(dir.Read("one/setup.exe"), dir.Read("two/setup.exe"));
}

TEST_F(SigningTest, FailuresKeepTheEarlierInstaller) {
    // The last row has complete signing settings, so only its archive settings conflict.
    struct Case {
        const char* what;
        std::string project;
        const char* error;
    } cases[] = {
        {"password variable not set", Project("pkcs12 = \"cert.p12\"\npassword_env = \"LANTHORN_NO_SUCH_VAR\"\n"),
         "the environment variable LANTHORN_NO_SUCH_VAR (sign.password_env) is not set"},
        {"wrong password", Project("pkcs12 = \"cert.p12\"\npassword_env = \"LANTHORN_TEST_WRONG\"\n"),
         "osslsigncode failed"},
        {"no certificate", Project("url = \"https://example.com\"\n"), "give either pkcs12 or certificate and key"},
        {"both kinds", Project("pkcs12 = \"cert.p12\"\ncertificate = \"cert.pem\"\nkey = \"key.pem\"\n"),
         "give either pkcs12 or certificate and key"},
        {"key missing", Project("certificate = \"cert.pem\"\n"), "needs both certificate and key"},
        {"file missing", Project("pkcs12 = \"missing.p12\"\n"), "sign.pkcs12: cannot read"},
        {"archive in the file with volumes",
         Project(kPkcs12, "[archive]\nin_file = true\nvolume_size = 65536\n"),
         "cannot keep its archive in the file (archive.in_file) and have volumes"},
    };
    // This variable exists but does not open cert.p12, so the case gets past the lookup that stops
    // the first row.
    setenv("LANTHORN_TEST_WRONG", "not the password", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, so a file replaced by one case cannot affect the next.
        dir.Write("setup.exe", "the earlier installer");
        ToolResult built = Build(c.project, "setup.exe");
        EXPECT_EQ(1, built.exitCode);
        EXPECT_NE(std::string::npos, built.err.find(c.error)) << built.err;
        EXPECT_EQ("the earlier installer", dir.Read("setup.exe"));
        for (const std::string& name : dir.List()) {
            EXPECT_EQ(std::string::npos, name.find("partial")) << name;
            EXPECT_EQ(std::string::npos, name.find(".signed")) << name;
        }
    }
    // TearDown does not remove this one. The checks in the loop are EXPECTs, which do not return
    // early, so a failed check still leads here.
    unsetenv("LANTHORN_TEST_WRONG");
}

}  // namespace
