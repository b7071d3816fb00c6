#!/bin/sh
# Writes the projects of the screenshots' Japanese and Russian products into
# FOLDER/ja and FOLDER/ru: their names, pages and background in their own
# script, each page with a Polish line, the wizard's captions in English.
#   unicode-screenshot-projects.sh FOLDER
set -eu
dir=$1
write() {
    # language name description welcome folder-prompt license readme done title
    mkdir -p "$dir/$1/files"
    printf '%s\r\n' "$3" >"$dir/$1/files/$3.txt"
    cat >"$dir/$1/project.toml" <<TOML
[product]
name = "$2"
version = "1.0"
publisher = "$3"

[install]
directory = "$2"
start_menu_folder = "$2"

[wizard]
license = "$6\n\nPo polsku: Zażółć gęślą jaźń."
readme = "$7\n\nPo polsku: Zażółć gęślą jaźń."

[summary]
run_program = "%InstallDir%\\\\$3.txt"

[background]
title = "$9"
title_size = 1.2

[background.subtitle]
position = "bottom-right"
text = "Zażółć gęślą jaźń"

[flags]
AskStartMenuFolder = true
OfferLogView = true
AlwaysWriteLog = true

[strings.English]
1 = "$4\n\nPo polsku: Zażółć gęślą jaźń."
11 = "$5 (Zażółć gęślą jaźń)"
42 = "$8 Zażółć gęślą jaźń."

[[files]]
source = "files"
start_menu_shortcut = true
TOML
}
write ja "説明書ビューア" "取扱説明書" \
    "説明書ビューアのセットアップへようこそ。「次へ」をクリックして続行してください。" \
    "説明書ビューアをインストールするフォルダーを選んでください:" \
    "使用許諾契約書。このソフトウェアを使用する前に、以下の条項をよくお読みください。" \
    "お読みください。説明書ビューアは取扱説明書を表示します。" \
    "説明書ビューアのインストールが完了しました。" \
    "説明書ビューア — セットアップ"
write ru "Привет Просмотр" "Справочник" \
    "Вас приветствует мастер установки программы «Привет Просмотр». Нажмите «Далее», чтобы продолжить." \
    "Выберите папку, в которую будет установлена программа «Привет Просмотр»:" \
    "Лицензионное соглашение. Прочитайте внимательно условия перед использованием программы." \
    "Прочтите меня. «Привет Просмотр» показывает справочник." \
    "Установка программы «Привет Просмотр» завершена." \
    "Привет Просмотр — установка"
