// Reading the TOML project file into a Project. Every key is checked for its
// type and range; unknown keys are errors (a misspelt key would otherwise
// be silently ignored), and every error names the file, the line and the key.
#include "builder/tool/Project.h"

#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "builder/encoder/ZstdEncoder.h"
#include "builder/tool/DefaultStrings.h"
#include "core/CaseFold.h"
#include "core/DibImage.h"
#include "core/TextEncoding.h"
#include "builder/tool/FileSystem.h"
#include "builder/tool/Windows1252.h"
#include "format/PasswordHash.h"

namespace lanthorn {

namespace {

// "at most N" and what is counted, for a limit of the format.
std::string AtMost(int64_t limit, const char* what = nullptr) {
    std::string text = "at most " + std::to_string(limit);
    if (what) text += std::string(" ") + what;
    return text;
}

// Thrown by Context::Fail and caught in LoadProject, which turns it into its error text and a
// false result. The readers in between therefore need no status of their own.
struct ProjectError {
    std::string message;
};

// A list of these ends with an entry whose name is null. NamesOf and NamedOf walk until they meet
// it, so a list without it would be read past its end.
struct NamedValue {
    const char* name;
    int64_t value;
};

const NamedValue kKinds[] = {{"install", ArchiveKind::Product},
                             {"shared", ArchiveKind::Shared},
                             {"font", ArchiveKind::Font},
                             {"startup", ArchiveKind::StartupProgram},
                             {"system", ArchiveKind::System},
                             {"com", ArchiveKind::ComServer},
                             {"typelib", ArchiveKind::TypeLibrary},
                             {"versioned", ArchiveKind::VersionedProduct},
                             {nullptr, 0}};
const NamedValue kOverwrite[] = {{"always", ArchiveFlag::AlwaysWrite},
                                 {"never", ArchiveFlag::NeverWrite},
                                 {"if-exists", ArchiveFlag::OnlyOverExisting},
                                 {"if-missing", ArchiveFlag::OnlyWhenMissing},
                                 {"unless-newer", ArchiveFlag::UnlessExistingNewer},
                                 {nullptr, 0}};
const NamedValue kAttributes[] = {{"readonly", 0x1}, {"hidden", 0x2},      {"system", 0x4},
                                  {"archive", 0x20}, {"temporary", 0x100}, {"offline", 0x1000},
                                  {nullptr, 0}};
const NamedValue kDeleteWhen[] = {{"always", DeletionCondition::Always},
                                  {"date-equal", DeletionCondition::DateEqual},
                                  {"older-than", DeletionCondition::OlderThan},
                                  {"newer-than", DeletionCondition::NewerThan},
                                  {"size-equal", DeletionCondition::SizeEqual},
                                  {"size-at-least", DeletionCondition::SizeAtLeast},
                                  {"size-at-most", DeletionCondition::SizeAtMost},
                                  {nullptr, 0}};
const NamedValue kProtocols[] = {{"tcp", 1}, {"udp", 2}, {nullptr, 0}};
const NamedValue kRegistryTypes[] = {{"string", RegistryValueType::Text},
                                     {"expand", RegistryValueType::ExpandableText},
                                     {"dword", RegistryValueType::Number},
                                     {nullptr, 0}};
const NamedValue kExitCodeStyles[] = {{"classic", 0}, {"standard", 1}, {nullptr, 0}};
const NamedValue kCodecs[] = {{"classic", 0}, {"zstd", 1}, {nullptr, 0}};
const NamedValue kLayouts[] = {{"chained", 0}, {"independent", 1}, {nullptr, 0}};
const NamedValue kShortcutModes[] = {
    {"current-user", ShortcutMode::CurrentUser}, {"all-users", ShortcutMode::AllUsers}, {nullptr, 0}};
const NamedValue kScopes[] = {{"machine", 0}, {"user", 1}, {nullptr, 0}};
const NamedValue kAdmin[] = {{"none", AdminRequirement::None},
                             {"required", AdminRequirement::Required},
                             {"ask", AdminRequirement::Ask},
                             {nullptr, 0}};
const NamedValue kFrames[] = {{"none", SidePictureFrame::None},
                              {"sunken", SidePictureFrame::Sunken},
                              {"border", SidePictureFrame::Border},
                              {nullptr, 0}};
const NamedValue kStretch[] = {{"stretch", 0}, {"fit", 1}, {"integer", 2}, {"tile", 3}, {nullptr, 0}};
const NamedValue kTitlePositions[] = {{"none", 0},        {"top-left", 1},      {"top-center", 2},
                                      {"top-right", 3},   {"bottom-left", 4},   {"bottom-center", 5},
                                      {"bottom-right", 6}, {nullptr, 0}};
const NamedValue kDialogPositions[] = {{"center", 0},      {"top-left", 1},      {"top-center", 2},
                                       {"top-right", 3},   {"bottom-left", 4},   {"bottom-center", 5},
                                       {"bottom-right", 6}, {"left", 7},         {"right", 8},
                                       {nullptr, 0}};
// Each system has its own bit. A list such as ["NT3", "NT4"] becomes 32 | 64 = 96 in NamedMask.
const NamedValue kSystems[] = {{"Other", 1},        {"Win32s", 2},      {"Windows95", 4},   {"Windows98", 8},
                               {"WindowsME", 16},   {"NT3", 32},        {"NT4", 64},        {"Windows2000", 128},
                               {"WindowsXP", 256},  {"Server2003", 512}, {"Vista", 1024},   {"Server2008", 2048},
                               {"Windows7", 4096},  {nullptr, 0}};

// The flags a project starts with.
const uint64_t kDefaultFlags = SettingsFlag::CreateUninstaller | SettingsFlag::AskInstallDirectory |
                               SettingsFlag::ShowProgressDialog | SettingsFlag::UninstallerStartMenuShortcut |
                               SettingsFlag::VerifyChecksums;

// The length is passed along because this also carries binary data, such as a bitmap or patch
// bytes, in which zero bytes are ordinary.
String Str(const std::string& s) { return String(s.data(), static_cast<int32>(s.size())); }

// The bytes that pairs of hexadecimal digits give (the caller checked the
// digits and their even count).
std::string BytesOfHex(const std::string& hex) {
    std::string bytes;
    // Two digits make one byte: "4d5a" gives 0x4D and then 0x5A. An odd last digit would be taken
    // as a byte by itself, which is why the callers refuse odd lengths.
    for (size_t i = 0; i < hex.size(); i += 2) bytes += char(strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

// Builds the choices for an error message, as in "tcp", "udp", from the same list that the lookup
// uses, so the two cannot drift apart.
std::string NamesOf(const NamedValue* names) {
    std::string list;
    for (const NamedValue* n = names; n->name; ++n) {
        if (!list.empty()) list += ", ";
        list += '"';
        list += n->name;
        list += '"';
    }
    return list;
}

bool IsValidUtf8(const std::string& text, int32* badPosition = nullptr) {
    return ::IsValidUtf8(text.data(), int32(text.size()), badPosition);
}

// A text of the build machine for a message: bytes that are no UTF-8 as
// \xNN.
std::string Printable(const std::string& text) {
    std::string out;
    for (int32 pos = 0; pos < int32(text.size());) {
        int32 start = pos;
        bool valid;
        DecodeUtf8(text.data(), int32(text.size()), pos, valid);
        if (valid) {
            out.append(text, size_t(start), size_t(pos - start));
            continue;
        }
        for (int32 i = start; i < pos; ++i) {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\x%02X", static_cast<unsigned char>(text[size_t(i)]));
            out += escape;
        }
    }
    return out;
}

// How the project's texts go into the installer ([build] text_encoding).
enum class TextEncodingChoice {
    Utf8,         // as they are, UTF-8 (SettingsFlag::Utf8Texts)
    Windows1252,  // converted to that code page; what has no place in it is refused
    Raw,          // the bytes as they are, without the flag
};

// Everything the reading of one project file shares.
class Context {
public:
    std::string file;
    std::string folder;
    TextEncodingChoice encoding = TextEncodingChoice::Utf8;

    // Since this does not return, the readers can use a node straight after the check that it has
    // the right type.
    [[noreturn]] void Fail(const toml::source_region& where, const std::string& key, const std::string& message) const {
        std::ostringstream out;
        // Gives, for example, setup.toml:12: product.name: the product needs a name.
        out << file << ":" << where.begin.line << ": " << key << ": " << message;
        throw ProjectError{out.str()};
    }

    // Joined to the folder of the project file, so relative names do not depend on where the
    // builder is started.
    std::string Resolve(const std::string& path) const { return JoinPath(folder, path); }
};

// One table of the project with the keys read from it.
class Section {
public:
    // The context and the table are borrowed and must outlive the Section. A null table stands for
    // one missing from the project: each getter then gives its fallback, so readers need no
    // special case for it.
    Section(const Context& context, const toml::table* table, std::string name, const toml::source_region& where)
        : context_(context), table_(table), name_(std::move(name)), where_(where) {}

    bool Present() const { return table_ != nullptr; }
    const std::string& Name() const { return name_; }
    // The top level has an empty name, so its keys appear without a leading dot; deeper ones read
    // like background.subtitle.color.
    std::string KeyName(const std::string& key) const { return name_.empty() ? key : name_ + "." + key; }

    // Asking for a key is what marks it as known, whether it is there or not. Finish reports the
    // keys that were not asked for here.
    const toml::node* Get(const std::string& key) {
        used_.insert(key);
        return table_ ? table_->get(key) : nullptr;
    }
    // Does not mark the key as used. A key that is tested here must still be read with a getter,
    // or Finish refuses it.
    bool Has(const std::string& key) const { return table_ && table_->get(key) != nullptr; }

    [[noreturn]] void Fail(const std::string& key, const std::string& message) const {
        // A missing key has no line of its own, so the message then points at the table that
        // should hold it.
        const toml::node* node = table_ ? table_->get(key) : nullptr;
        context_.Fail(node ? node->source() : where_, KeyName(key), message);
    }

    // A text, converted to the installer's code page, line breaks as CR LF.
    std::string Text(const std::string& key, const std::string& fallback = "") {
        const toml::node* node = Get(key);
        // The fallback is returned as it is, without conversion. As the default is empty, callers
        // that test for an empty text catch a missing key and an empty one together.
        if (!node) return fallback;
        const auto* s = node->as_string();
        if (!s) Fail(key, "expected a text");
        return Convert(key, s->get());
    }

    // A text given inline or as { file = "path" }.
    std::string TextOrFile(const std::string& key, const std::string& fallback = "") {
        const toml::node* node = Get(key);
        if (!node) return fallback;
        return TextOrFileOf(key, *node);
    }

    std::string TextOrFileOf(const std::string& key, const toml::node& node) {
        if (const auto* s = node.as_string()) return Convert(key, s->get());
        const toml::table* t = node.as_table();
        if (!t) Fail(key, "expected a text or { file = \"path\" }");
        Section inner(context_, t, KeyName(key), node.source());
        std::string path = inner.Text("file");
        if (path.empty()) inner.Fail("file", "expected the name of a file");
        inner.Finish();
        std::string bytes;
        std::string error;
        if (!ReadWholeFile(context_.Resolve(path), bytes, error)) inner.Fail("file", error);
        if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
        int32 bad = 0;
        if (!IsValidUtf8(bytes, &bad)) {
            if (context_.encoding == TextEncodingChoice::Utf8) {
                inner.Fail("file", path + " is no UTF-8 text (byte " + std::to_string(bad) +
                                       "); save it as UTF-8, or set build.text_encoding = \"windows-1252\" for a "
                                       "text in that code page");
            }
            return LineBreaks(bytes);  // already in the code page
        }
        return Convert(key, bytes);
    }

    // The bytes of a file named by a text.
    std::string FileBytes(const std::string& key) {
        std::string path = Text(key);
        // A missing or empty key means no file and gives no bytes; a name that cannot be read is
        // an error.
        if (path.empty()) return std::string();
        std::string bytes, error;
        if (!ReadWholeFile(context_.Resolve(path), bytes, error)) Fail(key, error);
        return bytes;
    }

    bool Bool(const std::string& key, bool fallback) {
        const toml::node* node = Get(key);
        if (!node) return fallback;
        const auto* b = node->as_boolean();
        if (!b) Fail(key, "expected true or false");
        return b->get();
    }

    // The limits apply to a value from the project, not to the fallback. A caller can so use a
    // fallback outside the range to mean "not given", as ReadUninstall does with 0 for a position
    // that starts at 1.
    int64_t Int(const std::string& key, int64_t fallback, int64_t min, int64_t max) {
        const toml::node* node = Get(key);
        if (!node) return fallback;
        const auto* i = node->as_integer();
        if (!i) Fail(key, "expected a whole number");
        int64_t value = i->get();
        if (value < min || value > max) {
            Fail(key, "must be from " + std::to_string(min) + " to " + std::to_string(max));
        }
        return value;
    }

    double Real(const std::string& key, double fallback) {
        const toml::node* node = Get(key);
        if (!node) return fallback;
        if (const auto* f = node->as_floating_point()) return f->get();
        // TOML keeps 1 and 1.0 apart as types. Accepting both spares the user from having to write
        // the decimal point.
        if (const auto* i = node->as_integer()) return double(i->get());
        Fail(key, "expected a number");
    }

    // "#RRGGBB" as a Windows colour value (red in the low byte).
    uint32_t Color(const std::string& key, uint32_t fallback) {
        const toml::node* node = Get(key);
        if (!node) return fallback;
        const auto* s = node->as_string();
        std::string text = s ? s->get() : std::string();
        if (!s || text.size() != 7 || text[0] != '#' ||
            text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) {
            Fail(key, "expected a colour as \"#RRGGBB\"");
        }
        // The check above left exactly six digits after the '#', so the number fits 24 bits and
        // strtoul needs no error test.
        uint32_t rgb = uint32_t(strtoul(text.c_str() + 1, nullptr, 16));
        // Swaps the outer bytes and keeps green in the middle: "#FF8000" is read as 0xFF8000 and
        // becomes 0x0080FF. Fallbacks are not swapped, so callers must give them in the Windows
        // order.
        return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }

    // A name of the list, or the number itself.
    int64_t Named(const std::string& key, int64_t fallback, const NamedValue* names, int64_t min, int64_t max) {
        const toml::node* node = Get(key);
        if (!node) return fallback;
        return NamedOf(key, *node, names, min, max);
    }

    // A number within the limits is accepted even when no name stands for it. Names are compared
    // with exact case. A node of another type drops through to the same error as an unknown name.
    int64_t NamedOf(const std::string& key, const toml::node& node, const NamedValue* names, int64_t min,
                    int64_t max) {
        if (const auto* i = node.as_integer()) {
            if (i->get() < min || i->get() > max) {
                Fail(key, "must be one of " + NamesOf(names) + " or a number from " + std::to_string(min) + " to " +
                              std::to_string(max));
            }
            return i->get();
        }
        if (const auto* s = node.as_string()) {
            for (const NamedValue* n = names; n->name; ++n) {
                if (s->get() == n->name) return n->value;
            }
        }
        Fail(key, "must be one of " + NamesOf(names));
    }

    // A list of names whose values are or-ed together.
    int64_t NamedMask(const std::string& key, int64_t fallback, const NamedValue* names) {
        const toml::node* node = Get(key);
        if (!node) return fallback;
        const toml::array* list = node->as_array();
        if (!list) Fail(key, "expected a list of " + NamesOf(names));
        int64_t mask = 0;
        // ["readonly", "hidden"] gives 0x1 | 0x2 = 0x3. An empty list gives 0, not the fallback,
        // so a project can clear a default with it.
        for (const toml::node& item : *list) mask |= NamedOf(key, item, names, 0, 0x7FFFFFFF);
        return mask;
    }

    // Accepts a TOML date with time, a TOML date, or a text. An hour of -1 in the result marks a
    // date without a time of day, which keeps it apart from midnight. Without the key, the record
    // is left as constructed and given is false.
    TimeRecord Time(const std::string& key, bool& given) {
        TimeRecord time;
        const toml::node* node = Get(key);
        given = node != nullptr;
        if (!node) return time;
        int year = 0, month = 0, day = 0, hour = -1, minute = 0, second = 0;
        if (const auto* dt = node->as_date_time()) {
            // The date and clock time are taken as written; an offset from UTC in the project is
            // not applied.
            year = dt->get().date.year;
            month = dt->get().date.month;
            day = dt->get().date.day;
            hour = dt->get().time.hour;
            minute = dt->get().time.minute;
            second = dt->get().time.second;
        } else if (const auto* d = node->as_date()) {
            year = d->get().year;
            month = d->get().month;
            day = d->get().day;
        } else if (const auto* s = node->as_string()) {
            const std::string& text = s->get();
            char rest = 0;
            // The final %c catches anything after the seconds, which makes the count 7.
            // "2024-05-01" gives 3 and a full time gives 6, while "2024-05-01 10:20" stops at 5
            // and is refused.
            int n = sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hour, &minute, &second, &rest);
            // A plain date leaves the hour at its initial -1, so a negative hour is an error only
            // when six fields were read.
            if (!(n == 6 || n == 3) || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute < 0 ||
                minute > 59 || second < 0 || second > 59 || (n == 6 && hour < 0)) {
                Fail(key, "expected a time as \"YYYY-MM-DD HH:MM:SS\" or \"YYYY-MM-DD\"");
            }
            if (n == 3) hour = -1;
        } else {
            Fail(key, "expected a time as \"YYYY-MM-DD HH:MM:SS\"");
        }
        time.year = year;
        time.month = month;
        time.day = day;
        time.hour = hour;
        time.minute = hour < 0 ? 0 : minute;
        time.second = hour < 0 ? 0 : second;
        return time;
    }

    // A table inside this one (absent when the key is missing).
    Section Child(const std::string& key) {
        const toml::node* node = Get(key);
        // The absent table takes over this table's place in the file, so that an error about a key
        // required in it still has a line to name.
        if (!node) return Section(context_, nullptr, KeyName(key), where_);
        const toml::table* t = node->as_table();
        if (!t) Fail(key, "expected a table");
        return Section(context_, t, KeyName(key), node->source());
    }

    // The tables of an array of tables ([[key]]), named key[0], key[1], ...
    std::vector<Section> Children(const std::string& key) {
        std::vector<Section> children;
        const toml::node* node = Get(key);
        if (!node) return children;
        const toml::array* a = node->as_array();
        // An empty list has no tables to show its type, so it is let through separately and gives
        // no children.
        if (!a || (!a->empty() && !a->is_array_of_tables())) Fail(key, "expected a list of tables ([[" + key + "]])");
        for (size_t i = 0; i < a->size(); ++i) {
            const toml::node& item = *a->get(i);
            // Counting starts at 0: the third [[files]] table is called files[2] in messages.
            children.emplace_back(context_, item.as_table(), KeyName(key) + "[" + std::to_string(i) + "]",
                                  item.source());
        }
        return children;
    }

    // The keys of this table in file order.
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        if (table_) {
            for (auto&& [key, node] : *table_) keys.emplace_back(key.str());
        }
        return keys;
    }

    const Context& context() const { return context_; }

    // The line of a key (of the table when the key is missing).
    int LineOf(const std::string& key) const {
        const toml::node* node = table_ ? table_->get(key) : nullptr;
        return int(node ? node->source().begin.line : where_.begin.line);
    }

    // Keys of this table that nobody asked for are mistakes.
    void Finish() const {
        // Call this after the last getter, since a key read later would still count as unknown
        // here. An absent table has no keys to report.
        if (!table_) return;
        for (auto&& [key, node] : *table_) {
            std::string k(key.str());
            if (!used_.count(k)) context_.Fail(key.source(), KeyName(k), "unknown key");
        }
    }

    std::string Convert(const std::string& key, const std::string& text) const {
        if (text.find('\0') != std::string::npos) Fail(key, "a text cannot hold a NUL character");
        std::string out = text;
        if (context_.encoding == TextEncodingChoice::Windows1252) {
            size_t bad = 0;
            if (!Utf8ToWindows1252(text, out, bad)) {
                Fail(key, "character at byte " + std::to_string(bad) + " has no place in the Windows-1252 code page");
            }
        } else if (context_.encoding == TextEncodingChoice::Utf8) {
            int32 bad = 0;
            if (!IsValidUtf8(text, &bad)) {
                Fail(key, "\"" + Printable(text) + "\" is no UTF-8 text (byte " + std::to_string(bad) + ")");
            }
        }
        return LineBreaks(out);
    }

    static std::string LineBreaks(const std::string& text) {
        // Goes through String for its line-break routine and copies the result back by length.
        String s = Str(text);
        s.NormalizeLineBreaks();
        return std::string(s.CStr(), size_t(s.Length()));
    }

private:
    const Context& context_;
    const toml::table* table_;
    std::string name_;
    // Where the table stands, for errors about keys that it lacks.
    toml::source_region where_;
    // The names passed to Get so far, which Finish compares with the keys in the table.
    std::set<std::string> used_;
};

// ---------------------------------------------------------------------------

void ReadProduct(Section& s, Project& p) {
    InstallerSettings& st = p.settings;
    st.productName = Str(s.Text("name"));
    if (st.productName.IsEmpty()) s.Fail("name", "the product needs a name");
    st.productVersion = Str(s.Text("version"));
    if (st.productVersion.IsEmpty()) s.Fail("version", "the product needs a version");
    st.publisher = Str(s.Text("publisher"));
    st.description = Str(s.Text("description"));
    st.productRegistry = Str(s.Text("registry_key"));
    // The uninstaller deletes this key with everything below it.
    if (!st.productRegistry.IsEmpty() && !IsAcceptableProductRegistry(st.productRegistry)) {
        s.Fail("registry_key",
               "expected a key of the product's own below Software (not blank, no \"..\", not Microsoft, Classes, "
               "Policies or Wow6432Node)");
    }
    // Assigned only when the key is there; otherwise the setting keeps the value it was
    // constructed with.
    if (s.Has("master_product")) {
        st.masterProductName = Str(s.Text("master_product"));
    }
    st.minimumVersion = Str(s.Text("minimum_version"));
    st.warningVersion = Str(s.Text("warning_version"));
    // The systems are or-ed into one mask, where 0 excludes none.
    st.excludedSystems = uint32_t(s.NamedMask("excluded_systems", 0, kSystems));
    // A number is accepted up to 255 because the setting is stored in one byte; a larger one would
    // lose its upper bits.
    st.adminRequirement = byte(s.Named("admin", 0, kAdmin, 0, 255));
    s.Finish();
}

void ReadInstall(Section& s, Project& p) {
    InstallerSettings& st = p.settings;
    st.defaultDirectory = Str(s.Text("directory"));
    st.startMenuFolder = Str(s.Text("start_menu_folder"));
    st.sharedPath = Str(s.Text("shared_folder"));
    st.shortcutMode = byte(s.Named("shortcut_mode", ShortcutMode::AllUsers, kShortcutModes, 0, 255));
    st.previousLocationValue = Str(s.Text("previous_location_value"));
    st.desktopFolderName = Str(s.Text("desktop_folder"));
    st.desktopFolderIcon = Str(s.FileBytes("desktop_folder_icon"));
    st.rootShortcutTarget = Str(s.Text("root_shortcut_target"));
    st.rootShortcutName = Str(s.Text("root_shortcut_name"));
    if (s.Named("exit_codes", 0, kExitCodeStyles, 0, 1) == 1) st.flags |= SettingsFlag::StandardExitCodes;
    if (s.Named("scope", 0, kScopes, 0, 1) == 1) {
        st.flags |= SettingsFlag::UserScope;
        // The user's own Start menu and desktop, unless the project says
        // otherwise (which the scope checks then refuse).
        if (!s.Has("shortcut_mode")) st.shortcutMode = ShortcutMode::CurrentUser;
    }
    if (s.Has("architecture")) {
        const std::string architecture = s.Text("architecture");
        if (architecture == "x86") {
            p.architecture = Architecture::X86;
        } else if (architecture != "x64") {
            s.Fail("architecture", "must be \"x64\" or \"x86\"");
        }
    }
    p.password = s.Text("password");
    // In characters as the page counts them (UTF-16 units of a UTF-8 text).
    const size_t passwordLength = s.context().encoding == TextEncodingChoice::Utf8
                                      ? size_t(Utf16FromUtf8(p.password.data(), int32(p.password.size())).Length() / 2)
                                      : p.password.size();
    if (passwordLength > size_t(kMaxPasswordLength)) {
        s.Fail("password", "the password page takes at most " + std::to_string(kMaxPasswordLength) + " characters");
    }
    p.passwordIterations =
        uint32_t(s.Int("password_iterations", kDefaultPasswordIterations, 1000, kMaxPasswordIterations));
    if (s.Has("password_salt")) {
        std::string hex = s.Text("password_salt");
        const size_t fewest = 8;
        if (hex.size() < 2 * fewest || hex.size() > 2 * size_t(kMaxPasswordSaltSize) || hex.size() % 2 ||
            hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            s.Fail("password_salt", "expected " + std::to_string(fewest) + " to " +
                                        std::to_string(kMaxPasswordSaltSize) + " bytes as hexadecimal digits");
        }
        p.passwordSalt = BytesOfHex(hex);
    }
    s.Finish();
}

void ReadUninstall(Section& s, Project& p) {
    InstallerSettings& st = p.settings;
    st.uninstallSubdir = Str(s.Text("subfolder"));
    // The default name stands in for a missing key. An empty name written in the project is kept
    // and then refused by the next check.
    st.uninstallerFileName = Str(s.Text("file_name", "Uninstall.exe"));
    if (st.uninstallerFileName.IsEmpty()) s.Fail("file_name", "the uninstaller needs a file name");
    st.uninstallKeyName = Str(s.Text("key_name"));
    bool given = false;
    st.uninstallerTime = s.Time("file_time", given);
    Section patch = s.Child("patch");
    if (patch.Present()) {
        // A position of 0 stands for "no patch", which is how LoadProject tests for one later. A
        // project therefore cannot give 0 itself.
        st.uninstallerPatchPosition = int32(patch.Int("position", 0, 1, 0x7FFFFFFF));
        // The line is kept in the Project because the parsed TOML tree is gone once LoadProject
        // returns.
        p.patchPositionLine = patch.LineOf("position");
        // Without the key, Int has returned its fallback of 0, which would pass for no patch at
        // all; a [uninstall.patch] table must not vanish like that.
        if (!patch.Has("position")) patch.Fail("position", "the patch needs a position");
        std::string hex = patch.Text("bytes");
        if (hex.empty() || hex.size() % 2 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            patch.Fail("bytes", "expected the bytes as hexadecimal digits");
        }
        st.uninstallerPatchBytes = Str(BytesOfHex(hex));
        patch.Finish();
    }
    s.Finish();
}

// The wizard's switches: each key true or false, the record written only
// when one differs from its default, so that a project without them keeps
// the settings it had before they existed.
void ReadWizardSwitches(Section& s, Project& p) {
    InstallerSettings& st = p.settings;
    uint32_t switches = WizardSwitch::Defaults;
    for (const SettingsFlagName* name = kWizardSwitchNames; name->name; ++name) {
        const uint32_t bit = uint32_t(name->bit);
        if (s.Bool(name->name, (WizardSwitch::Defaults & bit) != 0)) {
            switches |= bit;
        } else {
            switches &= ~bit;
        }
    }
    if ((switches & WizardSwitch::AllowNoStartMenu) && !st.Has(SettingsFlag::AskStartMenuFolder)) {
        s.Fail("allow_no_start_menu", "needs flags.AskStartMenuFolder = true (the box is on the Start-menu page)");
    }
    st.wizardSwitches = switches;
    if (switches != WizardSwitch::Defaults) st.extension.Add(ExtensionTag::WizardSwitches, EncodeWizardSwitches(switches));
}

void ReadWizard(Section& s, Project& p) {
    InstallerSettings& st = p.settings;
    ReadWizardSwitches(s, p);
    for (const char* key : {"license", "readme"}) {
        Array<String>& pages = std::string(key) == "license" ? st.licenseTexts : st.readmeTexts;
        const toml::node* node = s.Get(key);
        if (!node) continue;
        std::vector<const toml::node*> items;
        if (const toml::array* list = node->as_array()) {
            for (const toml::node& item : *list) items.push_back(&item);
        } else {
            items.push_back(node);
        }
        if (items.size() > size_t(kMaxTextPages)) s.Fail(key, AtMost(kMaxTextPages, "pages"));
        for (const toml::node* item : items) pages.Append(Str(s.TextOrFileOf(key, *item)));
    }
    st.sidePictureFrame = byte(s.Named("side_picture_frame", 0, kFrames, 0, 255));
    st.progressDialogPosition = int32(s.Named("progress_position", 0, kDialogPositions, -0x7FFFFFFF, 0x7FFFFFFF));
    st.minimumMessageTime = int32(s.Int("minimum_message_time", 250, 0, kMaxMinimumMessageTime));
    s.Finish();
}

// Called even when the project has no [summary] table; the texts are then empty. The same holds
// for the other readers that do not ask for Present.
void ReadSummary(Section& s, Project& p) {
    p.settings.summaryOpenItem = Str(s.Text("open_item"));
    p.settings.summaryRunProgram = Str(s.Text("run_program"));
    p.settings.summaryOpenPage = Str(s.Text("open_page"));
    s.Finish();
}

void ReadNotify(Section& s, Project& p) {
    p.settings.notifyUrlNew = Str(s.Text("new"));
    p.settings.notifyUrlUpgrade = Str(s.Text("upgrade"));
    p.settings.notifyUrlReinstall = Str(s.Text("reinstall"));
    p.settings.notifyUrlUninstall = Str(s.Text("uninstall"));
    s.Finish();
}

// Must run after ReadProduct, as the taskbar text is built from the product name: "Demo" gives
// "Demo Setup" when the project sets none.
void ReadBackground(Section& s, Project& p) {
    InstallerSettings& st = p.settings;
    st.taskbarText = Str(s.Text("taskbar_text", std::string(st.productName.CStr()) + " Setup"));
    st.titleText = Str(s.Text("title"));
    st.titleSize = s.Real("title_size", 1.0);
    st.titleColor = s.Color("title_color", 0xFFFFFF);
    st.titleShadow = byte(s.Int("title_shadow", 2, 0, 255));
    st.titlePosition = byte(s.Named("title_position", 1, kTitlePositions, 0, 255));
    st.titleFont = Str(s.Text("title_font", "Arial"));
    // Fallback colours are already in the Windows order, with blue in the high byte, so this is a
    // dark blue.
    st.topColor = s.Color("top_color", 0x800000);
    st.bottomColor = s.Color("bottom_color", 0x000000);
    std::string bitmap = s.FileBytes("bitmap");
    if (!bitmap.empty()) {
        // Stored as the file without its 14-byte file header. The installer
        // draws only what it can read whole, so anything else is refused
        // here rather than missing from the screen later.
        DibImage image;
        if (!image.LoadFromFileBytes(Str(bitmap))) {
            s.Fail("bitmap",
                   "expected an uncompressed Windows bitmap (.bmp) file with its whole colour table and pixel rows");
        }
        // The image was checked as a complete file, with its header; the 14 bytes are removed
        // afterwards.
        st.backgroundBitmap = Str(bitmap.substr(14));
    }
    // The default depends on the picture: 100 when there is one and 0 when there is none.
    st.bitmapSize = int32(s.Int("bitmap_size", bitmap.empty() ? 0 : 100, 0, 100));
    st.stretchMode = int32(s.Named("stretch", 0, kStretch, -0x7FFFFFFF, 0x7FFFFFFF));
    // A palette index runs from 0 to 255, so -1 cannot be mistaken for a colour of the picture.
    st.bitmapTransparentIndex = int32(s.Int("transparent_index", -1, -1, 255));
    Section sub = s.Child("subtitle");
    // The subtitle's defaults apply only when its table is present. Otherwise its settings stay as
    // they were constructed.
    if (sub.Present()) {
        st.subtitlePosition = byte(sub.Named("position", 4, kTitlePositions, 0, 255));
        st.subtitleColor = sub.Color("color", 0xFFFFFF);
        st.subtitleSize = sub.Real("size", 1.0);
        st.subtitleText = Str(sub.Text("text"));
        st.subtitleFont = Str(sub.Text("font", "Arial"));
        sub.Finish();
    }
    s.Finish();
}

// Each script may stand in the project itself or be named as { file = "path" }; the result is the
// text in both cases, and a missing key gives an empty one.
void ReadBatches(Section& s, Project& p) {
    InstallerSettings& st = p.settings;
    st.preInstallBatch = Str(s.TextOrFile("pre_install"));
    st.postInstallBatch = Str(s.TextOrFile("post_install"));
    st.exitBatch = Str(s.TextOrFile("exit"));
    st.uninstallBatch1 = Str(s.TextOrFile("uninstall1"));
    st.uninstallBatch2 = Str(s.TextOrFile("uninstall2"));
    st.upgradeBatch = Str(s.TextOrFile("upgrade"));
    st.reinstallBatch = Str(s.TextOrFile("reinstall"));
    s.Finish();
}

void ReadArchive(Section& s, Project& p) {
    p.compress = s.Bool("compress", true);
    const bool zstd = s.Named("codec", 1, kCodecs, 0, 1) == 1;
    ArchiveCodec& codec = p.codec;
    codec.kind = !p.compress ? ArchiveCodecKind::Stored : zstd ? ArchiveCodecKind::Zstd : ArchiveCodecKind::Classic;
    if (zstd) {
        p.level = int(s.Int("level", kDefaultZstdLevel, kMinZstdLevel, kMaxZstdLevel));
        codec.window = s.Int("window", kDefaultZstdWindow, kMinZstdWindow, kMaxZstdWindow);
        if (codec.window & (codec.window - 1)) s.Fail("window", "must be a power of two (1048576, 2097152, 4194304, ...)");
        codec.layout = ZstdLayout(s.Named("layout", 0, kLayouts, 0, 1));
        // A chained block fills half the window, leaving the other half for
        // its history; an independent one the whole window.
        const int64_t block = codec.layout == ZstdLayout::Chained ? codec.window / 2 : codec.window;
        p.blockSize = int32_t(s.Int("block_size", block, 4096, codec.window));
    } else {
        p.level = int(s.Int("level", 4, 1, 9));
        if (s.Has("window")) s.Fail("window", "only with codec = \"zstd\"");
        if (s.Has("layout")) s.Fail("layout", "only with codec = \"zstd\"");
        p.blockSize = int32_t(s.Int("block_size", 4 << 20, 4096, 1 << 30));
    }
    codec.level = p.level;
    p.settings.archiveInFile = s.Bool("in_file", false);
    p.volumeSize = s.Int("volume_size", 0, 0, 0x7FFFFFFF);
    if (p.volumeSize != 0 && p.volumeSize < 65536) s.Fail("volume_size", "must be 0 (no volumes) or at least 65536");
    if (s.Has("volume_name")) {
        std::string name = s.Text("volume_name");
        if (name.empty() || name.find_first_of("\\/:*?\"<>|") != std::string::npos) {
            s.Fail("volume_name", "expected a file name without folder");
        }
        p.settings.volumeBaseName = Str(name);
        p.volumeNameGiven = true;
    }
    if (s.Has("first_volume_number")) {
        p.settings.firstVolumeNumber = int32(s.Int("first_volume_number", 0, -0x7FFFFFFF - 1, 0x7FFFFFFF));
        p.firstVolumeNumberGiven = true;
    }
    s.Finish();
}

void ReadSign(Section& s, Project& p) {
    // Without a [sign] table the options stay untouched. The environment variable read further
    // down does not turn signing on by itself.
    if (!s.Present()) return;
    SignOptions& o = p.sign;
    o.enabled = true;
    const bool pkcs12 = s.Has("pkcs12");
    // Either key alone already counts as this form, so that giving half of the pair leads to the
    // more exact message below.
    const bool pem = s.Has("certificate") || s.Has("key");
    // Equal values mean that both forms were given or neither. With both, the error is placed at
    // "certificate"; with neither, it names "pkcs12".
    if (pkcs12 == pem) s.Fail(pkcs12 ? "certificate" : "pkcs12", "give either pkcs12 or certificate and key");
    // The files must be there now: a missing one is a project error, not a
    // failure after the installer was built.
    auto file = [&s](const char* key) {
        std::string path = s.context().Resolve(s.Text(key));
        if (access(path.c_str(), R_OK) != 0) s.Fail(key, "cannot read " + path);
        return path;
    };
    if (pkcs12) {
        o.pkcs12 = file("pkcs12");
    } else {
        if (!s.Has("certificate") || !s.Has("key")) {
            // The key that is present is the one named, as it has a line in the file to point at.
            s.Fail(s.Has("key") ? "key" : "certificate", "needs both certificate and key");
        }
        o.certificate = file("certificate");
        o.key = file("key");
    }
    o.passwordEnv = s.Text("password_env");
    o.timestampUrl = s.Text("timestamp_url");
    o.description = s.Text("description");
    o.url = s.Text("url");
    if (s.Has("time")) {
        o.time = s.Int("time", 0, 0, 0x7FFFFFFFFFFFLL);
    } else if (const char* epoch = getenv("SOURCE_DATE_EPOCH")) {
        // A reproducible build pins the time this way as well.
        char* end = nullptr;
        // The variable counts only if the whole of it is a number that is not negative:
        // "1700000000" is used, while "1700000000s" or an empty value is passed over without an
        // error, since it does not belong to the project.
        long long value = strtoll(epoch, &end, 10);
        if (end != epoch && *end == '\0' && value >= 0) o.time = value;
    }
    // Only a time written in the project clashes with a time-stamp server. One from
    // SOURCE_DATE_EPOCH may be set for a whole build environment and is let through.
    if (!o.timestampUrl.empty() && o.time >= 0 && s.Has("time")) {
        s.Fail("time", "a time-stamp server gives the time; leave out sign.time");
    }
    s.Finish();
}

// Finishes the Section from which LoadProject already read text_encoding. It has to be that same
// object: a fresh one would not know the key as used and would refuse it.
void ReadBuild(Section& s, Project& p) {
    p.output = s.Text("output");
    s.Finish();
}

void ReadFlags(Section& s, Project& p) {
    for (const std::string& key : s.Keys()) {
        const SettingsFlagName* flag = kSettingsFlagNames;
        while (flag->name && key != flag->name) ++flag;
        if (!flag->name) s.Fail(key, "unknown flag");
        if (flag->bit == SettingsFlag::CompressedArchive) {
            s.Fail(key, "set by archive.compress");
        }
        if (flag->bit == SettingsFlag::ZstdArchive) {
            s.Fail(key, "set by archive.codec");
        }
        if (flag->bit == SettingsFlag::StandardExitCodes) {
            s.Fail(key, "set by install.exit_codes");
        }
        if (flag->bit == SettingsFlag::UserScope) {
            s.Fail(key, "set by install.scope");
        }
        if (flag->bit == SettingsFlag::SettingsExtension) {
            s.Fail(key, "set by the builder when the settings need it");
        }
        if (flag->bit == SettingsFlag::Utf8Texts) {
            s.Fail(key, "set by build.text_encoding");
        }
        if (s.Bool(key, false)) {
            p.settings.flags |= flag->bit;
        } else {
            p.settings.flags &= ~flag->bit;
        }
    }
    s.Finish();
}

// Works in three steps: the language names, then the project's own texts by language and number,
// then the table. The table's size is known only after the second step, because a project may
// number texts beyond the built-in rows.
void ReadStrings(Section& s, Project& p) {
    StringTable& table = p.settings.strings;
    std::vector<std::string> languages;
    if (const toml::node* node = s.Get("languages")) {
        const toml::array* list = node->as_array();
        if (!list || list->empty()) s.Fail("languages", "expected a list of language names");
        for (const toml::node& item : *list) {
            const auto* name = item.as_string();
            if (!name || name->get().empty()) s.Fail("languages", "expected a list of language names");
            // Names are kept in converted form, and the duplicate test compares that form, because
            // it is what goes into the table.
            std::string converted = s.Convert("languages", name->get());
            if (std::find(languages.begin(), languages.end(), converted) != languages.end()) {
                s.Fail("languages", "\"" + name->get() + "\" is listed twice");
            }
            languages.push_back(converted);
        }
        if (languages.size() > size_t(kMaxLanguages)) s.Fail("languages", AtMost(kMaxLanguages, "languages"));
    } else {
        // Without a list there is one language, so a [strings.English] table works by itself.
        languages.push_back("English");
    }
    // Texts by language: the defaults, then what the project gives.
    std::vector<std::map<int, std::string>> texts(languages.size());
    // Starts at the number of built-in rows and can only grow, so no built-in text is lost when a
    // project gives just a few.
    int rows = kStringRowCount;
    for (const std::string& key : s.Keys()) {
        if (key == "languages") continue;
        // The key must be converted as the list was, or a name with an accented letter would not
        // be found.
        std::string converted = s.Convert(key, key);
        size_t l = size_t(std::find(languages.begin(), languages.end(), converted) - languages.begin());
        // std::find gives the end when the name is missing, and its distance from the start equals
        // the size.
        if (l == languages.size()) s.Fail(key, "not in strings.languages");
        Section language = s.Child(key);
        for (const std::string& number : language.Keys()) {
            char* end = nullptr;
            long n = strtol(number.c_str(), &end, 10);
            // The whole key must be a number: "12x" leaves end at the 'x'. A number too large for
            // strtol comes back as the largest long and fails the upper limit.
            if (number.empty() || *end || n < 0 || n >= kMaxStrings) {
                language.Fail(number, "expected a string number from 0 to " + std::to_string(kMaxStrings - 1));
            }
            texts[l][int(n)] = language.Text(number);
            // Rows count from 0, so number n needs n + 1 of them.
            rows = std::max(rows, int(n) + 1);
        }
        language.Finish();
    }
    s.Finish();
    table.Clear();
    for (const std::string& name : languages) table.languageNames.Append(Str(name));
    table.Resize(rows);
    for (size_t l = 0; l < languages.size(); ++l) {
        for (int row = 0; row < rows; ++row) {
            // A row that the project does not give takes the built-in text, whatever the language.
            // A partly translated language therefore shows default texts in its gaps.
            auto given = texts[l].find(row);
            *table.Slot(StringRow(row), int32(l)) =
                given != texts[l].end() ? Str(given->second) : String(DefaultString(StringRow(row)));
        }
    }
}

// The archive name of a file: sub-folders joined with backslashes.
std::string ArchiveName(const std::string& folder, const std::string& relative) {
    // The folder "docs" and the relative name "en/a.txt" give docs\en\a.txt. Leading backslashes
    // are then removed, so the name stays relative.
    std::string name = folder.empty() ? relative : folder + "\\" + relative;
    std::replace(name.begin(), name.end(), '/', '\\');
    while (!name.empty() && name[0] == '\\') name.erase(0, 1);
    return name;
}

// Whether a path the installation writes to or runs lies in a folder that it
// opens to all users: the installation folder with GrantDirectoryRights (a
// relative destination lies there too), the shared folder when its rights
// are granted as well. What an elevated process loads or starts must never
// lie there: any user could replace it first.
bool InFolderOpenToAllUsers(const InstallerSettings& st, const std::string& path, bool relativeIsInstallFolder) {
    // Without this flag neither folder counts as open, even if the flag for the shared folder is
    // set.
    if (!st.Has(SettingsFlag::GrantDirectoryRights)) return false;
    auto startsWith = [&path](const char* prefix) {
        // Case is ignored, as these are Windows paths and %installdir% must be caught like
        // %InstallDir%.
        return strncasecmp(path.c_str(), prefix, strlen(prefix)) == 0;
    };
    if (startsWith("%InstallDir%")) return true;
    // The shared folder is opened only when its own flag is set in addition to the one tested
    // above.
    if (startsWith("%SharedDir%")) return st.Has(SettingsFlag::GrantSharedDirectoryRights);
    // A drive letter, a leading backslash or another variable makes a path absolute: C:\Tools and
    // %WinDir%\x.dll count, bin\x.dll does not.
    bool absolute = path.size() >= 2 && (path[1] == ':' || path[0] == '\\' || path[0] == '%');
    // Callers choose how a relative path counts: ReadFiles passes true for destinations and
    // ReadShortcuts false for targets.
    return relativeIsInstallFolder && !absolute;
}

// Begins with a space because the callers put the subject of the sentence in front of it.
const char kOpenFolderReason[] =
    " lies in a folder that flags.GrantDirectoryRights opens to all users, and an elevated process would load "
    "or start it";

// A text that names a place below HKEY_LOCAL_MACHINE: "\HKLM\..." as the
// registry entries and previous_location_value write it, "HKLM\..." as
// install.directory reads it.
bool NamesLocalMachine(const String& text) {
    return text.StartsWith("\\HKLM\\", String::ToEnd, true) || text.StartsWith("HKLM\\", String::ToEnd, true) ||
           text.StartsWith("\\HKEY_LOCAL_MACHINE\\", String::ToEnd, true);
}

const char kNeedsAdministrator[] = " needs administrator rights, which an installation with install.scope = \"user\" "
                                   "does without";

// What an installation for the user alone cannot do: each refused at its
// key.
void CheckUserScopeSettings(Section& product, Section& flags, Section& install, const Project& p) {
    const InstallerSettings& st = p.settings;
    if (st.adminRequirement == AdminRequirement::Required) product.Fail("admin", std::string("\"required\"") + kNeedsAdministrator);
    const struct {
        uint64_t bit;
        const char* name;
        const char* what;
    } adminFlags[] = {
        {SettingsFlag::AddToAutoexecPath, "AddToAutoexecPath", "the machine's program search path"},
        {SettingsFlag::GrantDirectoryRights, "GrantDirectoryRights", "opening folders to all users"},
        {SettingsFlag::GrantSharedDirectoryRights, "GrantSharedDirectoryRights", "opening folders to all users"},
        {SettingsFlag::ReplaceLockedFilesAtRestart, "ReplaceLockedFilesAtRestart", "replacing files at the next restart"},
    };
    for (const auto& flag : adminFlags) {
        if (st.Has(flag.bit)) flags.Fail(flag.name, std::string(flag.what) + kNeedsAdministrator);
    }
    if (install.Has("shortcut_mode") && st.shortcutMode == ShortcutMode::AllUsers)
        install.Fail("shortcut_mode", std::string("\"all-users\"") + kNeedsAdministrator);
    if (NamesLocalMachine(st.defaultDirectory)) install.Fail("directory", std::string("a folder read from HKLM") + kNeedsAdministrator);
    if (NamesLocalMachine(st.previousLocationValue))
        install.Fail("previous_location_value", std::string("a value below HKLM") + kNeedsAdministrator);
    if (!st.sharedPath.IsEmpty()) install.Fail("shared_folder", std::string("the shared folder") + kNeedsAdministrator);
    const String systemFolder("%SystemDir%");
    if (st.defaultDirectory.StartsWith(systemFolder.CStr(), String::ToEnd, true))
        install.Fail("directory", std::string("the system folder") + kNeedsAdministrator);
}

// The same for the lists: files, registry entries and firewall exceptions.
void CheckUserScopeLists(Section& root, const Project& p) {
    if (!p.settings.Has(SettingsFlag::UserScope)) return;
    for (Section& s : root.Children("files")) {
        const uint32_t kind = uint32_t(s.Named("kind", 0, kKinds, 0, 0xFFFFFFFF));
        const char* what = kind == ArchiveKind::Shared        ? "a shared file"
                           : kind == ArchiveKind::ComServer   ? "registering a COM server"
                           : kind == ArchiveKind::TypeLibrary ? "registering a type library"
                           : kind == ArchiveKind::Font        ? "installing a font"
                           : kind == ArchiveKind::System      ? "a file in the system folder"
                                                              : nullptr;
        if (what) s.Fail("kind", std::string(what) + kNeedsAdministrator);
        if (String(s.Text("destination").c_str()).StartsWith("%SystemDir%", String::ToEnd, true))
            s.Fail("destination", std::string("the system folder") + kNeedsAdministrator);
    }
    for (Section& s : root.Children("registry")) {
        if (NamesLocalMachine(String(s.Text("path").c_str())))
            s.Fail("path", std::string("an entry below HKLM") + kNeedsAdministrator);
    }
    for (Section& s : root.Children("firewall")) {
        s.Fail(s.Has("port") ? "port" : "program", std::string("a firewall exception") + kNeedsAdministrator);
    }
}

// The key under which names that Windows takes for one file meet: letter
// case folded in every script (a name in Windows-1252 is read as such).
std::string FoldedNameKey(const std::string& name, TextEncodingChoice encoding) {
    std::string text = encoding == TextEncodingChoice::Windows1252 ? Windows1252ToUtf8(name.data(), name.size()) : name;
    String folded = FoldedText(text.data(), int32(text.size()));
    return std::string(folded.CStr(), size_t(folded.Length()));
}

void ReadFiles(Section& root, Project& p) {
    // By folded name, destination and kind: the archive name and where it
    // came from.
    std::map<std::string, std::pair<std::string, std::string>> names;
    const TextEncodingChoice encoding = root.context().encoding;
    for (Section& s : root.Children("files")) {
        std::string source = s.Text("source");
        if (source.empty()) s.Fail("source", "expected a file, a folder or a pattern");
        std::string folder = s.Text("folder");
        std::string name = s.Text("name");
        std::vector<std::string> excludes;
        if (const toml::node* node = s.Get("exclude")) {
            const toml::array* list = node->as_array();
            if (!list) s.Fail("exclude", "expected a list of patterns");
            for (const toml::node& item : *list) {
                const auto* pattern = item.as_string();
                if (!pattern) s.Fail("exclude", "expected a list of patterns");
                excludes.push_back(pattern->get());
            }
        }
        ArchiveFileRecord base;
        base.kind = uint32_t(s.Named("kind", 0, kKinds, 0, 0xFFFFFFFF));
        // The shared folder lies below the common files folder only when the
        // installation makes an uninstaller; without one it has no place.
        if (base.kind == ArchiveKind::Shared && !p.settings.Has(SettingsFlag::CreateUninstaller)) {
            s.Fail("kind", "a shared file needs flags.CreateUninstaller = true");
        }
        uint32_t flags = uint32_t(s.Named("overwrite", 0, kOverwrite, 0, ArchiveFlag::OverwriteModeMask));
        if (s.Bool("desktop_shortcut", false)) flags |= ArchiveFlag::DesktopShortcut;
        if (s.Bool("start_menu_shortcut", false)) flags |= ArchiveFlag::StartMenuShortcut;
        if (s.Bool("permanent", false)) flags |= ArchiveFlag::Permanent;
        if (s.Bool("uninstall_folder", false)) flags |= ArchiveFlag::IntoUninstallFolder;
        base.flags = flags;
        if (const toml::node* node = s.Get("attributes")) {
            const auto* keep = node->as_string();
            if (keep && keep->get() == "keep") {
                base.attributes = 0xFFFFFFFFu;
            } else {
                base.attributes = uint32_t(s.NamedMask("attributes", 0, kAttributes));
            }
        }
        // The description field carries what the kind needs.
        int given = 0;
        for (const char* key : {"description", "shortcut_title", "font_name", "version"}) {
            if (s.Has(key)) {
                base.description = Str(s.Text(key));
                ++given;
            }
        }
        if (given > 1) s.Fail("description", "give only one of description, shortcut_title, font_name, version");
        base.shortcutIcon = Str(s.Text("shortcut_icon"));
        base.shortcutArguments = Str(s.Text("shortcut_arguments"));
        base.destination = Str(s.Text("destination"));
        {
            const std::string destination = s.Text("destination");
            const bool comOrTypeLibrary = base.kind == ArchiveKind::ComServer || base.kind == ArchiveKind::TypeLibrary;
            // A destination without a backslash is a file name in the kind's
            // own folder.
            if (comOrTypeLibrary && destination.find('\\') != std::string::npos &&
                InFolderOpenToAllUsers(p.settings, destination, true)) {
                s.Fail("destination", std::string("a COM server or type library") + kOpenFolderReason);
            }
            if (base.kind == ArchiveKind::StartupProgram && p.settings.shortcutMode == ShortcutMode::AllUsers &&
                InFolderOpenToAllUsers(p.settings, destination.empty() ? "%InstallDir%" : destination, true)) {
                s.Fail("kind", std::string("a program started at every user's logon") + kOpenFolderReason);
            }
        }
        base.shortcutWorkingFolder = Str(s.Text("shortcut_working_folder"));
        bool fixedTime = false;
        bool timeFromSource = true;
        TimeRecord time;
        if (const toml::node* node = s.Get("time")) {
            const auto* text = node->as_string();
            if (text && text->get() == "source") {
            } else if (text && text->get() == "none") {
                timeFromSource = false;
            } else {
                time = s.Time("time", fixedTime);
                timeFromSource = false;
            }
        }
        base.time = time;

        std::vector<std::pair<std::string, std::string>> found;  // source path, relative name
        std::string error;
        std::string path = s.context().Resolve(source);
        if (IsGlobPattern(source)) {
            if (!name.empty()) s.Fail("name", "a pattern selects several files; use folder instead");
            if (!ExpandGlob(path, found, error)) s.Fail("source", error);
        } else if (IsDirectory(path)) {
            if (!name.empty()) s.Fail("name", "a folder holds several files; use folder instead");
            if (!ListFolder(path, found, error)) s.Fail("source", error);
        } else if (IsRegularFile(path)) {
            found.emplace_back(path, name.empty() ? BaseName(path) : name);
        } else {
            s.Fail("source", "no such file or folder: " + path);
        }
        std::vector<std::pair<std::string, std::string>> kept;
        for (auto& file : found) {
            bool excluded = false;
            for (const std::string& pattern : excludes) {
                if (fnmatch(pattern.c_str(), file.second.c_str(), 0) == 0 ||
                    fnmatch(pattern.c_str(), BaseName(file.second).c_str(), 0) == 0) {
                    excluded = true;
                }
            }
            if (!excluded) kept.push_back(file);
        }
        if (kept.empty()) s.Fail("source", "selects no file");
        // What the installer loads into its own process, or places in the
        // system folder of its own view, must be of its architecture.
        if (base.kind == ArchiveKind::ComServer || base.kind == ArchiveKind::TypeLibrary ||
            base.kind == ArchiveKind::System) {
            for (auto& file : kept) {
                PeMachine machine;
                if (!ReadPeMachine(file.first, machine, error)) s.Fail("source", error);
                if (Loadable(machine, p.architecture)) continue;
                const char* kind = base.kind == ArchiveKind::ComServer     ? "com"
                                   : base.kind == ArchiveKind::TypeLibrary ? "typelib"
                                                                           : "system";
                s.Fail("source", file.first + " is built for " + MachineName(machine.machine) + "; a \"" + kind +
                                     "\" file of an " + ArchitectureName(p.architecture) +
                                     " installer (install.architecture) must be built for " +
                                     ArchitectureName(p.architecture));
            }
        }
        for (auto& file : kept) {
            ProjectFile entry;
            entry.sourcePath = file.first;
            entry.record = base;
            entry.timeFromSource = timeFromSource;
            // A name from a broken disk cannot be given to Windows.
            int32 bad = 0;
            if (encoding == TextEncodingChoice::Utf8 && !IsValidUtf8(file.second, &bad)) {
                s.Fail("source", "the name of " + Printable(file.first) + " is no UTF-8 text (byte " +
                                     std::to_string(bad) + "); rename the file");
            }
            // The folder and a given name are converted already; a name
            // from the disk is converted here.
            std::string archiveName =
                ArchiveName(folder, name.empty() ? s.Convert("source", file.second) : file.second);
            entry.record.name = Str(archiveName);
            const std::string key = FoldedNameKey(archiveName, encoding) + "|" +
                                    FoldedNameKey(std::string(base.destination.CStr()), encoding) + "|" +
                                    std::to_string(base.kind);
            auto taken = names.emplace(key, std::make_pair(archiveName, file.first));
            if (!taken.second) {
                const std::string& other = taken.first->second.first;
                const std::string& otherSource = taken.first->second.second;
                if (other == archiveName) {
                    s.Fail("source", "\"" + archiveName + "\" is already in the archive with the same destination (from " +
                                         otherSource + " and " + file.first + ")");
                }
                s.Fail("source", "\"" + other + "\" (from " + otherSource + ") and \"" + archiveName + "\" (from " +
                                     file.first + ") differ only in letter case: Windows takes them for one file");
            }
            p.files.push_back(entry);
        }
        s.Finish();
    }
}

void ReadDeletes(Section& root, Project& p) {
    for (Section& s : root.Children("delete")) {
        // The rule is added first and filled in place. If a check fails, it stays in the list half
        // filled, which does not matter because LoadProject then reports failure.
        FileDeletion* rule = p.settings.deletionRules.AppendNew();
        rule->pattern = Str(s.Text("pattern"));
        if (rule->pattern.IsEmpty()) s.Fail("pattern", "expected a file pattern");
        // The list is closed by this very text, so a rule with it as pattern would cut off the
        // rules behind it.
        if (rule->pattern.Compare(kDeletionListEnd) == 0) s.Fail("pattern", "this text ends the list");
        rule->condition = byte(s.Named("when", 0, kDeleteWhen, 0, 255));
        if (const toml::node* node = s.Get("value")) {
            // The value may be a size or a date depending on the condition, so a number is
            // accepted besides a text. It is stored as text: 1024 becomes "1024".
            if (const auto* i = node->as_integer()) {
                rule->value = Str(std::to_string(i->get()));
            } else {
                rule->value = Str(s.Text("value"));
            }
        }
        rule->flags = s.Bool("at_restart", false) ? kDeleteAtRestart : 0;
        s.Finish();
    }
    // Reported through the root, since the limit concerns the list as a whole and not one of its
    // tables.
    if (p.settings.deletionRules.Count() > kMaxDeletionRules) root.Fail("delete", AtMost(kMaxDeletionRules, "rules"));
}

void ReadAssociations(Section& root, Project& p) {
    for (Section& s : root.Children("associations")) {
        FileAssociation* a = p.settings.associations.AppendNew();
        a->extension = Str(s.Text("extension"));
        if (a->extension.IsEmpty()) s.Fail("extension", "expected a file extension");
        a->documentType = Str(s.Text("document_type"));
        a->description = Str(s.Text("description"));
        // "open" is the usual verb that Windows runs on a double click; a project names another
        // one only when it needs to.
        a->verb = Str(s.Text("verb", "open"));
        a->verbText = Str(s.Text("verb_text"));
        a->command = Str(s.Text("command"));
        a->language = Str(s.Text("language"));
        a->icon = Str(s.Text("icon"));
        // An entry makes its verb the default unless the project says otherwise.
        a->flags = s.Bool("default", true) ? FileAssociation::DefaultVerb : 0;
        s.Finish();
    }
    if (p.settings.associations.Count() > kMaxRecordCount) root.Fail("associations", AtMost(kMaxRecordCount));
}

void ReadShortcuts(Section& root, Project& p) {
    for (Section& s : root.Children("shortcuts")) {
        ShortcutRecord* r = p.settings.shortcuts.AppendNew();
        r->target = Str(s.Text("target"));
        if (r->target.IsEmpty()) s.Fail("target", "expected the file the shortcut starts");
        r->title = Str(s.Text("title"));
        r->icon = Str(s.Text("icon"));
        r->arguments = Str(s.Text("arguments"));
        r->workingFolder = Str(s.Text("working_folder"));
        r->desktop = s.Bool("desktop", false);
        // A shortcut goes to the Start menu unless the project turns that off; the desktop and
        // start-up places have to be asked for.
        r->startMenu = s.Bool("start_menu", true);
        r->startup = s.Bool("startup", false);
        r->folder = Str(s.Text("folder"));
        r->permanent = s.Bool("permanent", false);
        // Only a shortcut that starts by itself for every user is checked. The false means that a
        // relative target is not taken to lie in the installation folder.
        if (r->startup && p.settings.shortcutMode == ShortcutMode::AllUsers &&
            InFolderOpenToAllUsers(p.settings, s.Text("target"), false)) {
            s.Fail("startup", std::string("the target of an all-users start-up shortcut") + kOpenFolderReason);
        }
        s.Finish();
    }
    if (p.settings.shortcuts.Count() > kMaxRecordCount) root.Fail("shortcuts", AtMost(kMaxRecordCount));
}

void ReadRegistry(Section& root, Project& p) {
    for (Section& s : root.Children("registry")) {
        UninstallData* d = p.settings.registryValues.AppendNew();
        d->path = Str(s.Text("path"));
        if (d->path.IsEmpty()) s.Fail("path", "expected a value name or a key path and value name");
        d->type = byte(s.Named("type", RegistryValueType::Text, kRegistryTypes, 0, 255));
        if (const toml::node* node = s.Get("data")) {
            if (const auto* i = node->as_integer()) {
                // These are the limits of an unsigned 32-bit registry number. A negative number is
                // refused instead of being wrapped around.
                if (i->get() < 0 || i->get() > 0xFFFFFFFFll) s.Fail("data", "a number must be from 0 to 4294967295");
                // Kept as decimal text, because the record has one data field for all value types.
                d->data = Str(std::to_string(i->get()));
            } else {
                d->data = Str(s.Text("data"));
            }
        }
        s.Finish();
    }
    if (p.settings.registryValues.Count() > kMaxRecordCount) root.Fail("registry", AtMost(kMaxRecordCount));
}

void ReadAutoClose(Section& root, Project& p) {
    for (Section& s : root.Children("autoclose")) {
        AutoCloseEntry* e = p.settings.autoClose.AppendNew();
        e->windowClass = Str(s.Text("class"));
        e->windowTitle = Str(s.Text("title"));
        // Either one is enough to find a window; with both empty the entry would say nothing about
        // which window is meant.
        if (e->windowClass.IsEmpty() && e->windowTitle.IsEmpty()) s.Fail("class", "give a window class or a title");
        // As with the deletion rules, a class with this text would end the list early.
        if (e->windowClass.Compare(kAutoCloseListEnd) == 0) s.Fail("class", "this text ends the list");
        // Closing before the installation is the default, while keeping the entry for the
        // uninstaller must be asked for.
        e->flags = byte((s.Bool("close_before_install", true) ? AutoCloseEntry::CloseBeforeInstall : 0) |
                        (s.Bool("keep_for_uninstall", false) ? AutoCloseEntry::KeepForUninstaller : 0));
        s.Finish();
    }
    if (p.settings.autoClose.Count() > kMaxAutoCloseEntries) root.Fail("autoclose", AtMost(kMaxAutoCloseEntries, "entries"));
}

// Writes one line for each exception, with target, name, protocols and keep separated by
// semicolons. Port 8080 named Web, with the defaults, gives 8080;Web;3;0 and a line break.
void ReadFirewall(Section& root, Project& p) {
    std::string list;
    for (Section& s : root.Children("firewall")) {
        std::string target;
        // Stays 0 for a program. The protocols key is read only for a port, so Finish reports it
        // as unknown when it stands beside a program.
        std::string protocols = "0";
        // Equal answers mean that both keys were given or neither.
        if (s.Has("port") == s.Has("program")) s.Fail("program", "give either a program or a port");
        if (s.Has("port")) {
            target = std::to_string(s.Int("port", 0, 1, 65535));
            int mask = int(s.NamedMask("protocols", 3, kProtocols));
            protocols = std::to_string(mask);
        } else {
            target = s.Text("program");
        }
        std::string name = s.Text("name");
        if (name.empty()) s.Fail("name", "the exception needs a name");
        // Target and name go into the line unquoted, so a semicolon or line break in them would
        // shift the fields or start a new line. A port consists of digits, so a bad target can
        // only come from "program".
        for (const std::string* field : {&target, &name}) {
            if (field->find_first_of(";\r\n") != std::string::npos) {
                s.Fail(field == &name ? "name" : "program", "cannot hold ';' or a line break");
            }
        }
        list += target + ";" + name + ";" + protocols + ";" + (s.Bool("keep", false) ? "1" : "0") + "\r\n";
        s.Finish();
    }
    p.settings.firewallList = Str(list);
}

}  // namespace

// Decodes one UTF-8 sequence at a time and looks for the byte that stands for the same character.
// On failure badPosition is the start of the offending sequence, and out holds what was converted
// before it.
bool Utf8ToWindows1252(const std::string& text, std::string& out, size_t& badPosition) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code;
        int extra;
        if (c < 0x80) {
            code = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            // Keeps the bits of the lead byte that belong to the character; the wider the
            // sequence, the fewer there are.
            code = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            code = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            code = c & 0x07;
            extra = 3;
        } else {
            badPosition = i;
            return false;
        }
        // The sequence must end within the text; otherwise the loop below would read beyond it.
        if (i + size_t(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
            badPosition = i;
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) {
                badPosition = i;
                return false;
            }
            // Each following byte adds six bits. For the bytes E2 82 AC the code grows from 0x2 to
            // 0x82 and then to 0x20AC, the euro sign.
            code = (code << 6) | (next & 0x3F);
        }
        // In these two ranges Windows-1252 has the same numbers as Unicode, so the code is the
        // byte: C3 A9 decodes to 0xE9 and is stored as that.
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            out += char(code);
        } else {
            bool found = false;
            // The 32 bytes from 0x80 to 0x9F stand for characters scattered over Unicode, so they
            // are searched one by one. The euro sign is found at 0x80.
            for (unsigned byte = 0x80; byte < 0xA0 && !found; ++byte) {
                if (Windows1252CodePoint(static_cast<unsigned char>(byte)) == code) {
                    out += char(byte);
                    found = true;
                }
            }
            if (!found) {
                badPosition = i;
                return false;
            }
        }
        i += size_t(extra) + 1;
    }
    return true;
}

bool LoadProject(const std::string& path, Project& project, std::string& error) {
    project = Project();
    project.path = path;
    project.folder = DirectoryName(path);
    Context context;
    context.file = path;
    context.folder = project.folder;
    try {
        toml::table root;
        try {
            root = toml::parse_file(path);
        } catch (const toml::parse_error& e) {
            std::ostringstream out;
            out << path << ":" << e.source().begin.line << ": " << e.description();
            error = out.str();
            return false;
        }
        Section top(context, &root, "", root.source());
        InstallerSettings& st = project.settings;
        st.flags = kDefaultFlags;

        Section build = top.Child("build");
        if (build.Present() && build.Has("text_encoding")) {
            std::string encoding = build.Text("text_encoding");
            if (encoding == "raw") {
                context.encoding = TextEncodingChoice::Raw;
            } else if (encoding == "windows-1252") {
                context.encoding = TextEncodingChoice::Windows1252;
            } else if (encoding != "utf-8") {
                build.Fail("text_encoding", "must be \"utf-8\", \"windows-1252\" or \"raw\"");
            }
        }
        if (context.encoding == TextEncodingChoice::Utf8) st.flags |= SettingsFlag::Utf8Texts;
        Section product = top.Child("product");
        if (!product.Present()) context.Fail(root.source(), "product", "the project needs a [product] table");
        ReadProduct(product, project);
        Section flags = top.Child("flags");
        ReadFlags(flags, project);
        // Every elevated process searches the folders of the machine's Path:
        // none of them may be writable by all users.
        if (st.Has(SettingsFlag::AddToAutoexecPath) && st.Has(SettingsFlag::GrantDirectoryRights)) {
            flags.Fail("AddToAutoexecPath",
                       "the installation folder cannot be on the program search path when "
                       "flags.GrantDirectoryRights opens it to all users");
        }
        if (!st.masterProductName.IsEmpty() && !st.Has(SettingsFlag::RequireMasterProduct)) {
            product.Fail("master_product", "needs flags.RequireMasterProduct = true");
        }
        Section install = top.Child("install");
        ReadInstall(install, project);
        if (st.Has(SettingsFlag::UserScope)) CheckUserScopeSettings(product, flags, install, project);
        Section uninstall = top.Child("uninstall");
        ReadUninstall(uninstall, project);
        if (st.uninstallerPatchPosition > 0 && !st.Has(SettingsFlag::CreateUninstaller)) {
            uninstall.Fail("patch", "needs flags.CreateUninstaller = true");
        }
        Section wizard = top.Child("wizard");
        ReadWizard(wizard, project);
        Section summary = top.Child("summary");
        ReadSummary(summary, project);
        Section notify = top.Child("notify");
        ReadNotify(notify, project);
        Section background = top.Child("background");
        ReadBackground(background, project);
        Section batches = top.Child("batches");
        ReadBatches(batches, project);
        Section archive = top.Child("archive");
        ReadArchive(archive, project);
        ReadBuild(build, project);
        Section sign = top.Child("sign");
        ReadSign(sign, project);
        // The installer reads its first archive piece up to the end of its
        // own file, where the signature would be.
        if (project.sign.enabled && st.archiveInFile && project.volumeSize > 0) {
            sign.Fail("pkcs12", "a signed installer cannot keep its archive in the file (archive.in_file) and have "
                                "volumes (archive.volume_size)");
        }
        Section strings = top.Child("strings");
        ReadStrings(strings, project);
        CheckUserScopeLists(top, project);
        ReadFiles(top, project);
        ReadDeletes(top, project);
        ReadAssociations(top, project);
        ReadShortcuts(top, project);
        ReadRegistry(top, project);
        ReadAutoClose(top, project);
        ReadFirewall(top, project);
        top.Finish();
        if (project.compress) st.flags |= SettingsFlag::CompressedArchive;
        if (project.codec.kind == ArchiveCodecKind::Zstd) st.flags |= SettingsFlag::ZstdArchive;
    } catch (const ProjectError& e) {
        error = e.message;
        return false;
    }
    return true;
}

}  // namespace lanthorn
