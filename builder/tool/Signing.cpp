// Signing through osslsigncode (see Signing.h).
#include "builder/tool/Signing.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace lanthorn {

namespace {

// The password in a file only its owner can read, removed again when done.
class PasswordFile {
public:
    // SignFile's local object reaches this on every return, after Run has waited for the child, so
    // the file lasts as long as the program may read it. An empty path_ means Write made no file.
    ~PasswordFile() {
        if (!path_.empty()) unlink(path_.c_str());
    }
    bool Write(const std::string& password, std::string& error) {
        const char* folder = getenv("TMPDIR");
        std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/lanthorn-sign-XXXXXX";
        // mkstemp writes the chosen name over the X's, so it needs a mutable buffer with its own
        // terminator rather than the string itself.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = mkstemp(name.data());  // mode 0600
        if (fd < 0) {
            error = "cannot make a private file for the signing password: " + std::string(strerror(errno));
            return false;
        }
        // Noted before the password is written, so that the destructor also removes the file after
        // a failed or short write.
        path_ = name.data();
        bool written = write(fd, password.data(), password.size()) == ssize_t(password.size());
        if (close(fd) != 0) written = false;
        if (!written) error = "cannot write the signing password's private file";
        return written;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Runs a program without a shell; its output goes where ours goes. Returns
// its exit code, or -1 with errno set when it could not be started.
int Run(const std::vector<std::string>& arguments) {
    // The pointers borrow the strings of `arguments`, which must outlive the call; execvp finds
    // the end of the list by the null pointer.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Buffered text goes out first, so that it stands ahead of whatever the child writes straight
    // to the same descriptors.
    fflush(stdout);
    fflush(stderr);
    int report[2];
    // The pipe tells a failed start from a program's own exit code. A successful exec closes the
    // child's write end, and the parent reads end of file; a failed one sends errno through it.
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // Its messages of success go nowhere (the builder reports for
        // itself); its errors stay on standard error.
        int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
        // The copy made by dup2 does not inherit close-on-exec, so descriptor 1 stays open in the
        // new program.
        if (nothing >= 0) dup2(nothing, 1);
        execvp(argv[0], argv.data());
        int code = errno;
        if (write(report[1], &code, sizeof(code)) < 0) _exit(127);
        _exit(127);
    }
    // The parent's own write end has to go first, or the read below would wait forever after a
    // successful start.
    close(report[1]);
    int code = 0;
    bool notStarted = read(report[0], &code, sizeof(code)) == ssize_t(sizeof(code));
    close(report[0]);
    int status = 0;
    // The child is reaped even when exec failed, so no zombie is left; a wait broken off by a
    // signal is repeated.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (notStarted) {
        errno = code;
        return -1;
    }
    // A program killed by a signal gives 128 plus the signal number, as a shell reports it: signal
    // 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

// Builds the argument list, runs the program into a second file and renames that over the original
// only after success. options.enabled is not consulted here, so the decision to sign lies with the
// caller.
bool SignFile(const std::string& path, const SignOptions& options, std::string& error) {
    std::vector<std::string> command = {"osslsigncode", "sign"};
    // A PKCS#12 file takes precedence; certificate and key are used only when it is not named.
    if (!options.pkcs12.empty()) {
        command.insert(command.end(), {"-pkcs12", options.pkcs12});
    } else {
        command.insert(command.end(), {"-certs", options.certificate, "-key", options.key});
    }
    PasswordFile password;
    if (!options.passwordEnv.empty()) {
        const char* value = getenv(options.passwordEnv.c_str());
        // Only an unset variable is an error; one that is set but empty is written as an empty
        // password.
        if (!value) {
            error = "sign: the environment variable " + options.passwordEnv + " (sign.password_env) is not set";
            return false;
        }
        if (!password.Write(value, error)) return false;
        command.insert(command.end(), {"-readpass", password.path()});
    }
    if (!options.description.empty()) command.insert(command.end(), {"-n", options.description});
    if (!options.url.empty()) command.insert(command.end(), {"-i", options.url});
    if (!options.timestampUrl.empty()) command.insert(command.end(), {"-ts", options.timestampUrl});
    // Zero is a valid time, so only negative values leave the option out.
    if (options.time >= 0) command.insert(command.end(), {"-time", std::to_string(options.time)});
    // Being in the same folder keeps the output on the same file system, which lets rename replace
    // the original in one step.
    const std::string signedPath = path + ".signed";
    unlink(signedPath.c_str());
    command.insert(command.end(), {"-in", path, "-out", signedPath});

    int code = Run(command);
    if (code < 0) {
        // errno still holds what Run left there, so nothing that could change it may come between
        // the call and this test.
        error = errno == ENOENT ? "sign: osslsigncode is missing (Debian: apt-get install osslsigncode)"
                                : "sign: cannot start osslsigncode: " + std::string(strerror(errno));
        return false;
    }
    if (code != 0) {
        unlink(signedPath.c_str());
        error = "sign: osslsigncode failed with exit code " + std::to_string(code) + " (its messages are above)";
        return false;
    }
    struct stat mode;
    // The rename puts a new file in the original's place, so the permission bits are carried over
    // first; 07777 drops the file type from st_mode.
    if (stat(path.c_str(), &mode) == 0) chmod(signedPath.c_str(), mode.st_mode & 07777);
    if (rename(signedPath.c_str(), path.c_str()) != 0) {
        error = path + ": " + strerror(errno);
        unlink(signedPath.c_str());
        return false;
    }
    return true;
}

}  // namespace lanthorn
