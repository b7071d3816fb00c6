#!/bin/sh
# Writes the project of the Unicode installers into FOLDER: names and texts
# of many scripts (Polish, Greek, Russian, Japanese, Arabic, an emoji outside
# the basic plane) in files, folders, shortcuts, the desktop folder, the
# uninstall key, registry values, an association and batches, and a file
# whose path in the installation folder C:\Привет ملف is 259 characters of
# three-byte letters. Beside it, old-kind.toml: a payload of the older kind
# (Windows-1252 texts, no UTF-8 flag).
#   make-unicode-project.sh FOLDER
set -e
dir=$1
rm -rf "$dir"
mkdir -p "$dir/files/Ελληνικά" "$dir/files/説明書" "$dir/old/files"
printf 'Zażółć gęślą\r\n' >"$dir/files/Zażółć gęślą.txt"
printf 'Ελληνικά\r\n' >"$dir/files/Ελληνικά/Ελληνικά.txt"
printf 'Привет\r\n' >"$dir/files/Привет.txt"
printf '説明書\r\n' >"$dir/files/説明書/説明書.txt"
printf 'ملف\r\n' >"$dir/files/ملف.txt"
printf 'box\r\n' >"$dir/files/📦 box.txt"
printf 'ICON' >"$dir/icon.ico"
# C:\Привет ملف is 13 characters; the rest of 259 in components of at most
# 80 three-byte letters (240 bytes: a Unix file system takes 255).
long=$(awk 'BEGIN {
    letters[0] = "説"; letters[1] = "明"; letters[2] = "書"; letters[3] = "語";
    left = 259 - 13; n = 0; path = "";
    while (left > 1) {
        left -= 1; count = left < 80 ? left : 80;
        if (left - count == 1) count -= 1;
        part = ""; for (i = 0; i < count; i++) part = part letters[n++ % 4];
        path = path (path == "" ? "" : "/") part; left -= count;
    }
    print path }')
mkdir -p "$dir/files/$(dirname "$long")"
printf 'long\r\n' >"$dir/files/$long"
printf '%s\n' "$long" >"$dir/long-name.txt"

cat >"$dir/project.toml" <<'TOML'
[product]
name = "Lanthorn Test Ελληνικά 説明書"
version = "1.0"
publisher = "Zażółć gęślą 📦"
registry_key = "Lanthorn Test Привет"

[install]
# The folder the 259-character path is measured from (the residue check
# installs into the default folder).
directory = "C:\\Привет ملف"
start_menu_folder = "Lanthorn Test Привет\\説明書"
desktop_folder = "Lanthorn Test ملف"
desktop_folder_icon = "icon.ico"

[uninstall]
subfolder = "Удалить"

[batches]
# The folder and the SET variables reach the batch in its environment.
post_install = "mkdir \"%InstallDir%\\made by batch\""
uninstall1 = "rmdir \"%InstallDir%\\made by batch\""

[flags]
AlwaysWriteLog = true
HideUninstallBatch1 = true

[[files]]
source = "files"

[[files]]
source = "files/Привет.txt"
name = "Привет ярлык.txt"
start_menu_shortcut = true
desktop_shortcut = true
shortcut_title = "Привет 📦 ярлык"

[[registry]]
path = "\\HKLM\\Software\\Lanthorn Test Привет\\Папка"
data = "%InstallDir%\\説明書"

[[associations]]
extension = ".lanthornтест"
document_type = "LanthornTest.Документ"
description = "説明書 ملف"
command = "\"%InstallDir%\\Привет.txt\" \"%1\""
TOML

printf 'Caf\351\r\n' >"$dir/old/files/Café.txt"
cat >"$dir/old/project.toml" <<'TOML'
[product]
name = "Lanthorn Test Café"
version = "1.0"
publisher = "Señor Niño"

[build]
text_encoding = "windows-1252"

[flags]
AlwaysWriteLog = true

[[files]]
source = "files"
TOML
