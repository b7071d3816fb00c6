// Path names held in Strings: splitting a path into directory, file name and
// extension, joining, testing whether a path is absolute or valid, resolving
// relative paths against a base directory. Pure text operations: nothing here
// touches the file system, so they build and are tested on every platform.
// Separators are backslashes. Where letter case is ignored, it is ignored
// for every letter of every script, as the file system does: "ПРИВЕТ" and
// "привет" are one name.
#pragma once

#include "core/String.h"

// The part before the first semicolon outside double quotes is searched: the
// index of its last backslash, else of its first colon, else -1.
int32 LastSeparatorIndex(const String& path);
// One past the last backslash, else one past the first colon, else 0.
int32 FileNameStart(const String& path);
// The index of the last "." after the last backslash; -1 when there is none.
int32 ExtensionDotIndex(const String& path);

// "C:\file" -> "C:\", "C:file" -> "C:", "dir\file" -> "dir", "file" -> "".
String DirectoryOf(const String& path);
String FileNameOf(const String& path);
// Without the dot; empty when there is no extension.
String ExtensionOf(const String& path);
// "X:" or "X:\" for a path that starts with a drive; else empty.
String RootOf(const String& path);
// Cuts after the last backslash (the directory keeps it). Without one, after
// a drive colon; otherwise the whole path is the name and the result says
// whether it is non-empty.
bool SplitPath(const String& path, String& directory, String& name);

String JoinPath(const String& directory, const String& name);
void AppendPathComponent(String& path, const String& name);
bool RemoveFileName(String& path);
void KeepFileName(String& path);
bool RemoveExtension(String& path);
bool AddExtensionIfMissing(String& path, const char* extension);
bool ExtensionEquals(const String& path, const char* extension);

// "\\server..." or "X:\..." after leading white space.
bool IsAbsolutePath(const String& path);
bool IsValidPath(const String& path);
// True when the name of a directory entry may be handed out: not empty, not
// "." or "..", none of the characters IsValidPath rejects.
bool IsAcceptableEntryName(const String& name);

// Drops the last component: C:\A\B -> C:\A, C:\A -> C:\, \\server\share ->
// \\server; false (unchanged) when nothing can be dropped.
bool RemoveLastComponent(String& path);
// The folder that holds `path`, by RemoveLastComponent: C:\A\B -> C:\A,
// C:\file -> C:\; empty when nothing can be dropped. Unlike DirectoryOf it
// reads the whole path (a semicolon is an ordinary character in a folder
// name), so it is the split for real paths rather than pattern lines.
String ParentDirectoryOf(const String& path);
// The folder that one listing pattern reads, from the whole pattern (a
// folder name may hold a semicolon): C:\A;B\*.txt -> C:\A;B,
// C:\*.txt -> C:\, C:*.txt -> C:.
String PatternFolder(const String& pattern);
// Makes a relative path absolute against base (leading "..\" climb up,
// "\x" takes base's drive, "E:x" takes base's directory). True when the path
// was changed into an absolute one.
bool MakeAbsolute(String& path, const String& base);
// Removes a leading base directory (and the backslash after it).
bool MakeRelativeTo(String& path, const String& base);
// Equal ignoring case once trailing backslashes are removed.
bool SamePath(const String& a, const String& b);

// Names compared as the file system compares them: letter case ignored in
// every script. In the program Windows compares them
// (CompareStringOrdinal, where it has it, else both upper-cased with
// CharUpperBuffW); elsewhere through the simple case folding of
// core/CaseFold.h.
bool EqualIgnoringCase(const String& a, const String& b);
// Whether `text` begins with `prefix` in that way (the first as many bytes
// as `prefix` has are compared: letters whose two cases differ in length
// are not matched).
bool StartsWithIgnoringCase(const String& text, const String& prefix);
// A key under which the names that EqualIgnoringCase takes for one name
// all fall: for sets of names.
String CaseKey(const String& name);

// Upper-case drive letter of "X:..." paths; 0 when there is none.
char DriveLetterOf(const String& path);
// "X:" as written; empty when there is no drive letter.
String DriveSpec(const String& path);
