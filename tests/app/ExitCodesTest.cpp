// The exit code of each ending, in both styles: the classic one gives 1 for
// every ending; the standard one tells them apart, and a finished run with
// errors is a failure whether or not a restart is needed.
#include <gtest/gtest.h>

#include "app/common/ExitCodes.h"
#include "format/InstallerSettings.h"

namespace {

TEST(ExitCodesTest, EachEndingInBothStyles) {
    const uint64 standard = SettingsFlag::StandardExitCodes;
    const uint64 restart = SettingsFlag::RestartNeeded;
    struct Case {
        uint64 flags;
        InstallEnd end;
        bool failed;
        int code;
    } cases[] = {
        {0, InstallEnd::Finished, false, 1},
        {restart, InstallEnd::Finished, true, 1},
        {0, InstallEnd::Cancelled, false, 1},
        {0, InstallEnd::Refused, false, 1},
        {0, InstallEnd::InProgress, false, 1},
        {standard, InstallEnd::Finished, false, 0},
        {standard | restart, InstallEnd::Finished, false, 3010},
        {standard, InstallEnd::Finished, true, 1603},
        {standard | restart, InstallEnd::Finished, true, 1603},
        {standard, InstallEnd::Cancelled, false, 1602},
        {standard, InstallEnd::Refused, false, 1603},
        {standard, InstallEnd::InProgress, false, 1618},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, InstallExitCode(c.flags, c.end, c.failed))
            << "flags " << std::hex << c.flags << " end " << static_cast<int>(c.end) << " failed " << c.failed;
    }
}

}  // namespace
