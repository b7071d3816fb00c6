// The installer's command line: the options it accepts, the splitting of the
// command-line text into atoms and the parser that turns atoms into options.
// Portable (no Windows API), so the same rules run in the native unit tests;
// the program hands a rejected command line to UsageError (Startup.h).
#pragma once

#include "core/String.h"

// The parsed options, filled once at start-up and read by the later stages.
struct CommandLineOptions {
    bool automatic = false;       // /a: no wizard pages, no questions
    bool uninstall = false;       // any atom beginning with U
    String uninstallName;         // /u:"name"
    String installDirectory;      // /d:"dir"
    String productName;           // /n:"name"
    String runAfterInstall;       // /r:"program"
    String preBatchAddition;      // /b1:"commands"
    String postBatchAddition;     // /b2:"commands"
    String exitBatchAddition;     // /b3:"commands"
    String logPath;               // /log:"path": the run's log goes there as well
    bool usageRequested = false;  // /?, /h or /help
};

// At most this many atoms are looked at; later ones are ignored silently.
const int MaxCommandLineAtoms = 19;

// Removes and returns the next atom from the front of commandLine. Quoted
// parts keep their double quotes in the atom ("" inside them is one quote);
// white space outside quotes ends the atom. Empty when only white space is
// left.
String NextCommandLineAtom(String& commandLine);

// Parses the command-line text (without the program name) into options.
// Returns false with the message for the usage text when an atom is
// rejected; the options parsed before it must not be acted on then.
bool ParseCommandLine(const String& commandLine, CommandLineOptions& options, String& usageMessage);

// The full usage text shown for a rejected command line and for /?: the
// message (none for /?), then the usage lines naming programName (the
// executable's file name).
String FormatUsageText(const char* message, const char* programName);
