// The builder's English texts for every numbered string the installer and
// the uninstaller show. "<product>" is replaced by the product name when a
// text is shown; the printf conversions are filled in by the program.
#include "builder/tool/DefaultStrings.h"

#include "format/PayloadContainer.h"

namespace lanthorn {

namespace {

const char* const kTexts[kDefaultStringCount] = {
    /*  0 */ "<product> Setup",
    /*  1 */ "Welcome to the installation of <product>.\r\n\r\nThis program will install <product> on your "
             "computer. It is strongly recommended that you close all other programs before you continue.\r\n\r\n"
             "Click Next to continue, or Cancel to leave the installation.",
    /*  2 */ "<product> Setup",
    /*  3 */ "<product> is already installed in this folder:",
    /*  4 */ "This version of <product> is already installed in this folder:",
    /*  5 */ "An older version of <product> is installed in this folder:",
    /*  6 */ "A newer version of <product> is installed in this folder:",
    /*  7 */ "Do you want to install <product> again and replace the existing installation?",
    /*  8 */ "Preparing the installation...",
    /*  9 */ "This program can only update an installation of <product>, and no suitable version of <product> "
             "was found on this computer.",
    /* 10 */ "Some parts of <product> could not be removed:\r\n\r\n%s",
    /* 11 */ "Choose the folder in which <product> is to be installed:",
    /* 12 */ "%s must be installed before <product> can be installed.",
    /* 13 */ kCorruptInstallerText,
    /* 14 */ "This is not a valid folder name:",
    /* 15 */ "<product> Uninstall",
    /* 16 */ "Drive %c: does not exist. Please choose another folder.",
    /* 17 */ "Please choose a folder, not the root folder of a drive.",
    /* 18 */ "Please choose a folder inside %s rather than that folder itself.",
    /* 19 */ "<product> needs %s of disk space, but drive %c: has only %s free.\r\n\r\n"
             "Do you want to continue anyway?",
    /* 20 */ "<product> Setup",
    /* 21 */ "Error",
    /* 22 */ "<product> will be installed in the existing folder\r\n%s\r\n\r\nDo you want to continue?",
    /* 23 */ "<product> will be installed in the new folder\r\n%s\r\n\r\nDo you want to continue?",
    /* 24 */ "Installation Folder",
    /* 25 */ "Failed to create the folder",
    /* 26 */ "Please insert disk %d of the installation into drive %c:.",
    /* 27 */ "Next Disk",
    /* 28 */ "Do you really want to cancel the installation of <product>?",
    /* 29 */ "Reading the installation files...",
    /* 30 */ "This is not the right disk.",
    /* 31 */ "Failed to write the file",
    /* 32 */ "Registering components...",
    /* 33 */ "Uninstall <product>",
    /* 34 */ "<product> has been removed from your computer.",
    /* 35 */ "Remove Shared File",
    /* 36 */ "Finishing the installation...",
    /* 37 */ "Windows must be restarted to complete the installation of <product>.\r\n\r\n"
             "Do you want to restart now?",
    /* 38 */ "%s",
    /* 39 */ "Please wait while <product> is being installed.",
    /* 40 */ "Errors occurred during the installation. They are listed in the log file\r\n%s\r\n\r\n"
             "Do you want to view the log now?",
    /* 41 */ "Installation Errors",
    /* 42 */ "<product> has been installed successfully.",
    /* 43 */ "Installation Complete",
    /* 44 */ "License Agreement",
    /* 45 */ "I &Agree",
    /* 46 */ "&Decline",
    /* 47 */ "Please read the following license agreement carefully.",
    /* 48 */ "&Next >",
    /* 49 */ "Cancel",
    /* 50 */ "Read Me",
    /* 51 */ "Please read the following information.",
    /* 52 */ "B&rowse...",
    /* 53 */ "Do you want to remove <product> and all of its components?",
    /* 54 */ "Installing <product>",
    /* 55 */ "<product> Uninstall",
    /* 56 */ "Do you want to remove the font %s?",
    /* 57 */ "Remove Font",
    /* 58 */ "Failed to delete the file",
    /* 59 */ "The shared file\r\n%s\r\nis no longer used by any program. Do you want to remove it?",
    /* 60 */ "",
    /* 61 */ "<product> cannot be installed on %s.",
    /* 62 */ "Checking the installation files...",
    /* 63 */ "",
    /* 64 */ "",
    /* 65 */ "Welcome",
    /* 66 */ "Please choose a folder on a local drive.",
    /* 67 */ "Removing fonts...",
    /* 68 */ "Removing files...",
    /* 69 */ "Removing registry entries...",
    /* 70 */ "Removing file associations...",
    /* 71 */ "Please wait while <product> is being removed.",
    /* 72 */ "The installed version of <product> is too old to be updated reliably.\r\n\r\n"
             "Do you want to continue anyway?",
    /* 73 */ "The installation cannot write to the folder %s. Please choose another folder.",
    /* 74 */ "Windows must be restarted to finish removing <product>. Do you want to restart now?",
    /* 75 */ "Password",
    /* 76 */ "Please enter the installation password:",
    /* 77 */ "You need administrator rights to install <product>.",
    /* 78 */ "You do not have administrator rights, so <product> may not be installed correctly.\r\n\r\n"
             "Do you want to continue anyway?",
    /* 79 */ "&Yes",
    /* 80 */ "&No",
    /* 81 */ "This installation of <product> needs a 64-bit edition of Windows.",
    /* 82 */ "Please choose the language of the installation:",
    /* 83 */ "Open the documentation",
    /* 84 */ "Run <product> now",
    /* 85 */ "View the installation log",
    /* 86 */ "Installation Log",
    /* 87 */ "Visit the <product> web site",
    /* 88 */ "Choose the Start menu folder for the shortcuts of <product>:",
    /* 89 */ "Start Menu Folder",
    /* 90 */ "&Install",
};

}  // namespace

const char* DefaultString(int number) {
    if (number < 0 || number >= kDefaultStringCount) return "";
    return kTexts[number];
}

}  // namespace lanthorn
