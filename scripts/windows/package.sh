#!/usr/bin/env bash
# Writes dist/tembrio-windows-x64.zip and the installer dist/tembrio-setup-x64.exe from the
# Windows build (scripts/windows/build.sh, run first unless --no-build): tembrio.exe,
# tembrio-cli.exe, the segmenter data, the Qt and MinGW DLLs they need, the Qt plugins in their
# folders beside the programs, README.txt (Chinese), the licence (LICENSE.txt) and the notices of
# the third-party software they carry (THIRD-PARTY-NOTICES.txt). With TEMBRIO_SIGN_CERT set (and
# TEMBRIO_SIGN_PASSWORD), the programs, the installer and its uninstaller are signed
# (scripts/windows/sign.sh); without it everything is built unsigned.
#
#   scripts/windows/package.sh [--no-build]
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [ "${1:-}" != "--no-build" ]; then
  "$ROOT/scripts/windows/build.sh"
fi
bin="$BUILD_DIR/bin"
for f in tembrio.exe tembrio-cli.exe tembrio-jieba.dat; do
  if [ ! -f "$bin/$f" ]; then
    echo "package: $bin/$f is missing (run scripts/windows/build.sh)" >&2
    exit 1
  fi
done

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")"
dist="$ROOT/dist"
zip_file="$dist/tembrio-windows-x64.zip"
stage="$(mktemp -d "${TMPDIR:-/tmp}/tembrio-package.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
top="$stage/Tembrio"
mkdir -p "$top"

cp "$bin/tembrio.exe" "$bin/tembrio-cli.exe" "$bin/tembrio-jieba.dat" "$top/"
deploy_runtime "$top" "$top/tembrio.exe" "$top/tembrio-cli.exe"
deploy_translations "$top"
# Debian's MinGW runtime and the Qt build keep their symbols: not needed to run.
find "$top" -iname '*.dll' -o -iname '*.exe' | while IFS= read -r f; do
  "$TRIPLE-strip" --strip-unneeded "$f"
done

if [ -n "${TEMBRIO_SIGN_CERT:-}" ]; then
  # Signed before they are zipped and put into the installer, so both carry signed programs.
  "$ROOT/scripts/windows/sign.sh" "$top/tembrio.exe" "$top/tembrio-cli.exe"
else
  echo "[package] TEMBRIO_SIGN_CERT is not set: the programs and the installer are not signed"
fi

# The folders shipped beside the programs, as README.txt lists them.
folders=""
while IFS= read -r dir; do
  case "$(basename "$dir")" in
    platforms) what="Qt 的窗口系统插件（qwindows.dll；qoffscreen.dll 供无界面运行）" ;;
    styles) what="Qt 的 Windows 界面风格" ;;
    multimedia) what="Qt Multimedia 的 Windows 音频后端（试听）" ;;
    translations) what="Qt 自带界面文字（对话框按钮等）的中文翻译" ;;
    *) what="Qt 插件" ;;
  esac
  folders+="$(printf '  %-20s %s' "$(basename "$dir")\\" "$what")"$'\n'
done < <(find "$top" -mindepth 1 -maxdepth 1 -type d | sort)

# Chinese, for the users; CR LF and a byte-order mark, so that every Notepad shows it right.
{
  printf '\xEF\xBB\xBF'
  sed 's/$/\r/' <<README
Tembrio ${version}（Windows 64 位）

Tembrio 为你磁盘上的 Kontakt 音色库（.nki 文件）建立索引，用简短的中文或英文描述
查找音色，例如“温暖的弦乐”“女声”“失真吉他”“古筝”，再把选中的音色交给 Kontakt 加载。
不需要网络，也不向任何地方发送数据。需要 Windows 10 或更新的 64 位版本。

== 开始使用 ==

安装版：运行 tembrio-setup-x64.exe，按提示安装（不需要管理员权限，默认装在
%LOCALAPPDATA%\\Programs\\Tembrio），然后从开始菜单启动 Tembrio。
免安装版：把 zip 解压到任意文件夹（Tembrio 文件夹里的文件要放在一起），运行 tembrio.exe。

在窗口里点“添加扫描路径”选择音色库所在的文件夹，点“扫描音色”，然后在搜索框里输入描述
并按回车。双击结果或点“加载到 Kontakt”即可在 Kontakt 中打开；找不到 Kontakt 时，点
“设置 Kontakt 路径”选择 Kontakt 的程序文件。

命令行：tembrio-cli.exe --help（与窗口使用同一份数据和同样的提示）。

== 数据保存在哪里 ==

Tembrio 的全部数据都在 %APPDATA%\\Tembrio 文件夹里：

  sounds.db            音色索引（SQLite 3 数据库）
  scan_paths.json      扫描路径列表
  kontakt_config.json  选定的 Kontakt 程序
  window_layout.json   窗口大小、位置、分隔条和选项
  custom_terms.json    你自己的词条（可选，“自定义词条”）
  favorites.json       收藏的音色和最近加载的音色

删除这个文件夹即可让 Tembrio 回到初始状态。升级和卸载都不会动它。

== 便携模式 ==

在 tembrio.exe 旁边放一个名为 portable（或 tembrio.portable）的空文件，Tembrio 和
tembrio-cli 就会把数据保存在程序旁边的 data 文件夹里，而不是 %APPDATA%\\Tembrio。
适合放在 U 盘上使用；程序文件夹需要可写。

== 卸载 ==

安装版：在“设置 → 应用 → 已安装的应用”（或控制面板的“程序和功能”）里卸载 Tembrio；
静默卸载：uninstall.exe /S。卸载只删除安装的程序文件和快捷方式，%APPDATA%\\Tembrio
（以及便携模式的 data 文件夹）会保留；不再需要时请手动删除。
免安装版：删除 Tembrio 文件夹即可；数据文件夹同上。

== 包含的文件 ==

  tembrio.exe          Tembrio 窗口程序
  tembrio-cli.exe      命令行程序
  tembrio-jieba.dat    中文分词数据（jieba 词典和 HMM 模型）
  *.dll                Qt 6 和 MinGW 运行库
  README.txt           本说明
  LICENSE.txt          Tembrio 的许可证（MIT）
  THIRD-PARTY-NOTICES.txt
                       所含第三方软件（Qt、libvorbis、SQLite、MinGW 运行库、jieba、OpenCC、
                       Rime 拼音数据等）的版权声明和许可证，也可在“关于”中查看
${folders}
README
} > "$top/README.txt"

# The licences, in the same form (CR LF; a byte-order mark before text that is not ASCII).
sed 's/$/\r/' "$ROOT/LICENSE" > "$top/LICENSE.txt"
{
  printf '\xEF\xBB\xBF'
  sed 's/$/\r/' "$ROOT/THIRD-PARTY-NOTICES.txt"
} > "$top/THIRD-PARTY-NOTICES.txt"

mkdir -p "$dist"
rm -f "$zip_file"
(cd "$stage" && zip -q -r -X "$zip_file" Tembrio)
echo "[package] wrote $zip_file ($(du -h "$zip_file" | cut -f1))"

# The installer installs the same folder.
"$ROOT/scripts/windows/make_installer.sh" "$top" "$version" "$dist/tembrio-setup-x64.exe"
