#!/usr/bin/python3
"""Runs every test program of the Windows build under Wine, then proves the zip self-contained
and the installer sound (installs, upgrades and uninstalls silently, keeping the user's data).

Called by scripts/windows/test.sh (which builds and packages first). Each program runs through a
batch file under `cmd /c`, so its environment is set on the Windows side (Wine drops QT_*, TMP and
TEMP from the Unix environment and sets APPDATA itself), with its own emptied APPDATA, fonts for
the offscreen platform and a result file: QtTest programs write JUnit XML (-o FILE,junitxml) and a
text log, GoogleTest programs write --gtest_output=xml:FILE. Test cases are counted from those
files; a program that died or wrote no complete result counts as failed whatever cmd returns.
The last line is `N passed, N failed, N skipped`; the exit status is 1 on any failure.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time
import zipfile
import zlib
import xml.etree.ElementTree as ET

PROGRAM_TIMEOUT_S = 900

FONT_CANDIDATES = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
]


def win_path(path):
    """The Windows form of a Unix path as Wine maps it (drive Z: is the Unix root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def batch_quote(text):
    return text.replace("%", "%%")


class Outcome:
    def __init__(self):
        self.passed = []
        self.failed = []   # (name, reason)
        self.skipped = []  # (name, reason)

    def merge(self, other):
        self.passed += other.passed
        self.failed += other.failed
        self.skipped += other.skipped


class Runner:
    def __init__(self, wine, work, fonts_dir):
        self.wine = wine
        self.work = work
        self.fonts_dir = fonts_dir

    def run_batch(self, name, env, workdir, command_line, log_file, unix_env=None):
        """Runs one command line through cmd /c with `env` set on the Windows side.
        `unix_env` is added to Wine's own environment: Wine hands such variables (other than
        QT_*, TMP and TEMP) to the program as they are, non-ASCII text included, which a batch
        file (read in the console's code page) cannot carry.
        Returns (exit code or None on a timeout, text of the log)."""
        proc = self.start_batch(name, env, workdir, command_line, log_file, unix_env)
        try:
            code = proc.wait(timeout=PROGRAM_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            stop_batch(proc)
            code = None
        try:
            with open(log_file, encoding="utf-8", errors="replace") as f:
                log = f.read()
        except OSError:
            log = ""
        return code, log

    def start_batch(self, name, env, workdir, command_line, log_file, unix_env=None):
        """Starts what run_batch runs and returns its process (in a session of its own, which
        stop_batch ends) without waiting for it."""
        lines = ["@echo off"]
        for key, value in env.items():
            lines.append('set "%s=%s"' % (key, batch_quote(value)))
        lines.append('cd /d "%s"' % win_path(workdir))
        lines.append('%s > "%s" 2>&1' % (command_line, win_path(log_file)))
        lines.append("exit /b %ERRORLEVEL%")
        batch = os.path.join(self.work, "batch", name + ".cmd")
        os.makedirs(os.path.dirname(batch), exist_ok=True)
        with open(batch, "w", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")
        proc_env = dict(os.environ)
        proc_env.update(unix_env or {})
        return subprocess.Popen([self.wine, "cmd", "/c", win_path(batch)],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True, env=proc_env)

    def base_env(self, name):
        tmp = os.path.join(self.work, "tmp", name)
        shutil.rmtree(tmp, ignore_errors=True)
        os.makedirs(tmp)
        return {
            "QT_QPA_PLATFORM": "offscreen",
            "QT_QPA_FONTDIR": win_path(self.fonts_dir),
            "TMP": win_path(tmp),
            "TEMP": win_path(tmp),
        }


def stop_batch(proc):
    """Ends a process start_batch started, with everything it started in its session."""
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.wait()


# --- test programs ----------------------------------------------------------------------------

def ctest_programs(build_dir):
    """(name, exe, args, env, workdir) of every ctest test that runs a Windows program, and
    (name, command, workdir) of the others: host steps such as fixtures that prepare data."""
    out = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                         check=True, capture_output=True, text=True).stdout
    programs, others = [], []
    for test in json.loads(out).get("tests", []):
        command = test.get("command", [])
        exe_index = next((i for i, c in enumerate(command) if c.lower().endswith(".exe")), None)
        if exe_index is None:
            workdir = next((p.get("value") for p in test.get("properties", [])
                            if p.get("name") == "WORKING_DIRECTORY"), build_dir)
            others.append((test["name"], command, workdir))
            continue
        env = {}
        # `cmake -E env K=V ... prog.exe`: the variables before the program.
        for item in command[:exe_index]:
            if "=" in item and not item.startswith("-"):
                key, value = item.split("=", 1)
                env[key] = value
        workdir = build_dir
        for prop in test.get("properties", []):
            if prop.get("name") == "ENVIRONMENT":
                for item in prop.get("value", []):
                    key, value = item.split("=", 1)
                    env[key] = value
            elif prop.get("name") == "WORKING_DIRECTORY":
                workdir = prop.get("value")
        programs.append((test["name"], command[exe_index], command[exe_index + 1:], env, workdir))
    return programs, others


def is_qtest(exe):
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe],
                         capture_output=True, text=True).stdout
    return "DLL Name: Qt6Test.dll" in out


def to_windows_value(value):
    return win_path(value) if value.startswith("/") else value


def parse_junit(path, program, qtest):
    """Outcome of one result file, or None when it is missing or incomplete."""
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError):
        return None
    outcome = Outcome()
    cases = list(root.iter("testcase"))
    for case in cases:
        name = case.get("name", "?")
        suite = case.get("classname", "")
        full = "%s: %s%s" % (program, suite + "." if suite else "", name)
        failure = case.find("failure")
        if failure is None:
            failure = case.find("error")
        skipped = case.find("skipped")
        if failure is not None:
            outcome.failed.append((full, failure.get("message", "") or (failure.text or "")))
        elif skipped is not None or case.get("result") == "skipped" or case.get("status") == "notrun":
            reason = skipped.get("message", "") if skipped is not None else ""
            # GoogleTest puts the skip's "file:line" in front of its reason.
            lines = reason.splitlines()
            if len(lines) > 1 and re.match(r"^.+:\d+$", lines[0]):
                reason = " ".join(lines[1:])
            outcome.skipped.append((full, reason))
        elif qtest and name in ("initTestCase", "cleanupTestCase"):
            # QtTest's own set-up and tear-down count only when they fail.
            continue
        else:
            outcome.passed.append(full)
    if qtest:
        # QtTest writes the whole file at the end: a run that died has none. It still must say it
        # ran the cleanup, or the program stopped part way.
        names = [c.get("name") for c in cases]
        if "cleanupTestCase" not in names:
            return None
    return outcome


def run_program(runner, program, results_dir):
    name, exe, args, env, workdir = program
    qtest = is_qtest(exe)
    win_env = runner.base_env(name)
    for key, value in env.items():
        win_env[key] = to_windows_value(value)
    appdata = env.get("APPDATA")
    if appdata:
        # Each program starts from an empty data folder, as on Linux.
        shutil.rmtree(appdata, ignore_errors=True)
        os.makedirs(appdata)
    result = os.path.join(results_dir, name + ".xml")
    log = os.path.join(results_dir, name + ".log")
    for stale in (result, log, os.path.join(results_dir, name + ".txt")):
        if os.path.exists(stale):
            os.remove(stale)
    quoted_args = " ".join('"%s"' % a for a in args)
    if qtest:
        output = '-o "%s,junitxml" -o "%s,txt"' % (
            win_path(result), win_path(os.path.join(results_dir, name + ".txt")))
    else:
        output = '"--gtest_output=xml:%s"' % win_path(result)
    command_line = '"%s" %s %s' % (win_path(exe), quoted_args, output)
    code, _ = runner.run_batch(name, win_env, workdir, command_line, log)
    outcome = parse_junit(result, name, qtest)
    if outcome is None:
        outcome = Outcome()
        why = "timed out" if code is None else "died or wrote no complete result (exit %s)" % code
        outcome.failed.append(("%s: %s" % (name, why), ""))
    elif code != 0 and not outcome.failed:
        outcome.failed.append(("%s: exit code %s after a clean result" % (name, code), ""))
    return name, outcome


# --- the zip ----------------------------------------------------------------------------------

ZIP_TREE = [
    "Example Orchestra/Strings/Warm Strings Legato.nki",
    "Example Orchestra/Strings/Cello Ensemble Sustain.nki",
    "Example Orchestra/Brass/Epic Horns.nki",
    "Felt Piano/Soft Felt Piano.nki",
]
ZIP_REQUIRED = ["tembrio.exe", "tembrio-cli.exe", "tembrio-jieba.dat", "README.txt",
                "LICENSE.txt", "THIRD-PARTY-NOTICES.txt",
                "platforms/qwindows.dll", "translations/qtbase_zh_CN.qm", "Qt6Core.dll", "Qt6Widgets.dll", "libstdc++-6.dll"]
# What the notices must name besides the DLLs shipped: the libraries linked in and the data.
NOTICES_NAME = ["libvorbis", "libogg", "SQLite", "jieba", "OpenCC", "luna_pinyin", "nlohmann",
                "kissfft", "libsamplerate", "GNU LESSER GENERAL PUBLIC LICENSE", "GCC Runtime Library Exception"]


def notices_problems(folder):
    """What is wrong with the licence files in a program folder (empty when nothing is): both
    must be there, and the notices must name every DLL beside the programs and NOTICES_NAME."""
    problems = []
    licence = os.path.join(folder, "LICENSE.txt")
    notices = os.path.join(folder, "THIRD-PARTY-NOTICES.txt")
    try:
        with open(licence, encoding="utf-8-sig") as f:
            if "MIT License" not in f.read():
                problems.append("LICENSE.txt is not the MIT licence")
    except OSError as e:
        problems.append("LICENSE.txt: %s" % e)
    try:
        with open(notices, encoding="utf-8-sig") as f:
            text = f.read()
    except OSError as e:
        return problems + ["THIRD-PARTY-NOTICES.txt: %s" % e]
    dlls = sorted(n for n in os.listdir(folder) if n.lower().endswith(".dll"))
    unnamed = [n for n in dlls + NOTICES_NAME if n not in text]
    if unnamed:
        problems.append("THIRD-PARTY-NOTICES.txt does not name " + ", ".join(unnamed))
    return problems


def png_picture(path):
    """(width, height, distinct colours) of an 8-bit RGB/RGBA PNG, or None."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if header is None:
        return None
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        return (width, height, 0)
    raw = zlib.decompress(idat)
    stride = width * channels
    prev = bytearray(stride)
    colours = set()
    pos = 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = prev[i]
            upleft = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - upleft
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upleft)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else upleft
                line[i] = (line[i] + pred) & 255
        for i in range(0, stride, channels * 7):
            colours.add(bytes(line[i:i + 3]))
        prev = line
    return (width, height, len(colours))


def resource_types(exe):
    """The resource type ids in a PE file's .rsrc section (empty when it has none)."""
    with open(exe, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<HxxxxxxxxxxxxH", data, pe + 6)
    table = pe + 24 + optional_size
    for i in range(sections):
        entry = table + 40 * i
        name = data[entry:entry + 8].rstrip(b"\0")
        if name == b".rsrc":
            offset = struct.unpack_from("<I", data, entry + 20)[0]
            named, ids = struct.unpack_from("<HH", data, offset + 12)
            types = set()
            for j in range(named + ids):
                type_id = struct.unpack_from("<I", data, offset + 16 + 8 * j)[0]
                if not type_id & 0x80000000:
                    types.add(type_id)
            return types
    return set()


def check_zip(runner, zip_path, render_exe):
    outcome = Outcome()
    root = os.path.join(runner.work, "zip")
    shutil.rmtree(root, ignore_errors=True)
    unpacked = os.path.join(root, "unpacked")
    os.makedirs(unpacked)
    try:
        with zipfile.ZipFile(zip_path) as z:
            z.extractall(unpacked)
    except (OSError, zipfile.BadZipFile) as e:
        outcome.failed.append(("zip: unpack %s" % zip_path, str(e)))
        return outcome
    # The zip may hold one top folder.
    entries = os.listdir(unpacked)
    if len(entries) == 1 and os.path.isdir(os.path.join(unpacked, entries[0])):
        unpacked = os.path.join(unpacked, entries[0])
    required = list(ZIP_REQUIRED)
    if os.path.isfile(os.path.join(unpacked, "Qt6Multimedia.dll")):
        # Qt Multimedia plays nothing without its Windows backend.
        required.append("multimedia/windowsmediaplugin.dll")
    missing = [f for f in required if not os.path.isfile(os.path.join(unpacked, f))]
    if missing:
        outcome.failed.append(("zip: contents", "missing " + ", ".join(missing)))
    else:
        outcome.passed.append("zip: contents")
    problems = notices_problems(unpacked)
    if problems:
        outcome.failed.append(("zip: the licence and the third-party notices", "; ".join(problems)))
    else:
        outcome.passed.append("zip: the licence and the third-party notices")
    try:
        with open(os.path.join(unpacked, "README.txt"), encoding="utf-8-sig") as f:
            readme = f.read()
    except OSError:
        readme = ""
    listed = [f for f in ("sounds.db", "scan_paths.json", "kontakt_config.json",
                          "window_layout.json", "custom_terms.json", "favorites.json")
              if f in readme]
    if len(listed) == 6:
        outcome.passed.append("zip: README.txt lists every data file")
    else:
        outcome.failed.append(("zip: README.txt lists every data file", "lists %s" % listed))

    # Icon (3, 14), version information (16) and manifest (24) in both programs.
    for exe in ("tembrio.exe", "tembrio-cli.exe"):
        path = os.path.join(unpacked, exe)
        name = "zip: %s carries its icon, version and manifest" % exe
        types = resource_types(path) if os.path.isfile(path) else set()
        if {3, 14, 16, 24} <= types:
            outcome.passed.append(name)
        else:
            outcome.failed.append((name, "resource types %s" % sorted(types)))

    library = os.path.join(root, "Kontakt Libraries")
    for rel in ZIP_TREE:
        path = os.path.join(library, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, "wb").close()
    appdata = os.path.join(root, "appdata")
    os.makedirs(appdata)
    env = runner.base_env("zip")
    env["APPDATA"] = win_path(appdata)
    cli = '"%s"' % win_path(os.path.join(unpacked, "tembrio-cli.exe"))

    def step(label, command_line, expect=()):
        log = os.path.join(root, label.replace(" ", "_") + ".log")
        code, text = runner.run_batch("zip_" + label.replace(" ", "_"), env, unpacked,
                                      command_line, log)
        missing_text = [e for e in expect if e not in text]
        name = "zip: " + label
        if code == 0 and not missing_text:
            outcome.passed.append(name)
            return True
        reason = "exit %s" % code
        if missing_text:
            reason += "; output lacks " + ", ".join(missing_text)
        outcome.failed.append((name, reason + "; output: " + text.strip()[:500]))
        return False

    step("tembrio-cli add-path", '%s add-path "%s"' % (cli, win_path(library)))
    step("tembrio-cli scan", "%s scan" % cli)
    step("tembrio-cli search", "%s search Strings" % cli,
         expect=("Warm Strings Legato", "Cello Ensemble Sustain"))

    # Portable mode: a marker beside the programs keeps the data beside them, not in APPDATA.
    marker = os.path.join(unpacked, "portable")
    open(marker, "w").close()
    before = sorted(os.listdir(os.path.join(appdata, "Tembrio")))
    if step("portable tembrio-cli add-path", '%s add-path "%s"' % (cli, win_path(library))):
        data = os.path.join(unpacked, "data")
        beside = os.path.isfile(os.path.join(data, "scan_paths.json"))
        untouched = sorted(os.listdir(os.path.join(appdata, "Tembrio"))) == before
        if beside and untouched:
            outcome.passed.append("zip: portable mode keeps the data beside the programs")
        else:
            outcome.failed.append(("zip: portable mode keeps the data beside the programs",
                                   "data folder %s: %s; APPDATA untouched: %s" % (
                                       data, os.listdir(data) if os.path.isdir(data) else None,
                                       untouched)))
    os.remove(marker)
    shutil.rmtree(os.path.join(unpacked, "data"), ignore_errors=True)

    # The window, rendered offscreen from the unpacked folder with the zip's own DLLs.
    renderer = os.path.join(unpacked, "tembrio-render-window.exe")
    shutil.copy(render_exe, renderer)
    picture = os.path.join(root, "window.png")
    rendered = step("window renders offscreen", '"%s" "%s" Strings' % (
        win_path(renderer), win_path(picture)))
    os.remove(renderer)
    if rendered:
        info = png_picture(picture)
        if info is None or info[0] < 400 or info[1] < 300 or info[2] < 16:
            outcome.failed.append(("zip: window picture is non-trivial",
                                   "picture %s: %s" % (picture, info)))
        else:
            outcome.passed.append("zip: window picture is non-trivial")
    return outcome


# --- the installer ----------------------------------------------------------------------------

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tembrio"
# The install folder: spaces and Chinese characters, as a user may choose.
INSTALL_FOLDER = "安装 目录/Tembrio 程序"
UNINSTALL_WAIT_S = 120
# The exit status of a silent setup or uninstaller that finds the program running.
EXIT_PROGRAM_RUNS = 2
PROGRAM_START_WAIT_S = 60
SHELL_FOLDERS_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"


def reg_values(wine, key):
    """{name: value} of a registry key (ASCII values only come through intact), None when the key
    is missing."""
    proc = subprocess.run([wine, "reg", "query", key], capture_output=True, text=True,
                          errors="replace", stdin=subprocess.DEVNULL)
    if proc.returncode != 0:
        return None
    values = {}
    for line in proc.stdout.splitlines():
        m = re.match(r"^\s+(\S+)\s+(REG_\w+)\s+(.*)$", line)
        if m:
            values[m.group(1)] = m.group(3).strip()
    return values


def start_menu_shortcuts():
    """The Start-menu shortcuts named Tembrio in the Wine prefix, for every Wine user."""
    prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    users = os.path.join(prefix, "drive_c", "users")
    found = []
    for user in (os.listdir(users) if os.path.isdir(users) else []):
        link = os.path.join(users, user, "AppData", "Roaming", "Microsoft", "Windows",
                            "Start Menu", "Programs", "Tembrio.lnk")
        if os.path.isfile(link):
            found.append(link)
    return found


def set_desktop_folder(wine, folder):
    """Points the user's desktop at `folder` (None: the default again), so that a desktop shortcut
    lands in the test's own folder and not in the home folder Wine maps the desktop to."""
    if folder is None:
        value = "%USERPROFILE%\\Desktop"
    else:
        value = win_path(folder)
    subprocess.run([wine, "reg", "add", SHELL_FOLDERS_KEY, "/v", "Desktop", "/t", "REG_EXPAND_SZ",
                    "/d", value, "/f"], capture_output=True, stdin=subprocess.DEVNULL)


def folder_state(folder):
    """{relative path: (size, modification time)} of every file below `folder`."""
    state = {}
    for dirpath, _, filenames in os.walk(folder):
        for name in filenames:
            path = os.path.join(dirpath, name)
            st = os.stat(path)
            state[os.path.relpath(path, folder)] = (st.st_size, st.st_mtime_ns)
    return state


def run_installer(wine, exe, install_dir=None, options=()):
    """Runs an installer (or uninstaller) silently; /D=FOLDER must stand last and unquoted, so its
    words go to Wine as separate arguments, which it joins with single spaces."""
    args = [wine, exe, "/S"] + list(options)
    if install_dir is not None:
        args += ("/D=" + win_path(install_dir)).split(" ")
    try:
        return subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=PROGRAM_TIMEOUT_S).returncode
    except subprocess.TimeoutExpired:
        return None


def check_installer(runner, installer, zip_path, render_exe, version, root_dir):
    outcome = Outcome()
    root = os.path.join(runner.work, "installer")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)

    def check(name, ok, reason=""):
        if ok:
            outcome.passed.append("installer: " + name)
        else:
            outcome.failed.append(("installer: " + name, reason))
        return ok

    if not check("exists", os.path.isfile(installer), installer):
        return outcome
    desktop = os.path.join(root, "desktop")
    os.makedirs(desktop)
    set_desktop_folder(runner.wine, desktop)
    try:
        installer_steps(runner, installer, zip_path, render_exe, version, root_dir, root,
                        desktop, check)
    finally:
        set_desktop_folder(runner.wine, None)
    return outcome


def installer_steps(runner, installer, zip_path, render_exe, version, root_dir, root, desktop,
                    check):
    desktop_link = os.path.join(desktop, "Tembrio.lnk")

    # An older version to upgrade from: the zip's programs with a file of their own, through the
    # same installer script.
    old_payload = os.path.join(root, "old-payload")
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(old_payload)
    old_payload = os.path.join(old_payload, "Tembrio")
    with open(os.path.join(old_payload, "only-in-the-old-version.txt"), "w") as f:
        f.write("old\n")
    old_installer = os.path.join(root, "tembrio-setup-old.exe")
    made = subprocess.run([os.path.join(root_dir, "scripts", "windows", "make_installer.sh"),
                           old_payload, "0.0.1", old_installer],
                          capture_output=True, text=True, errors="replace",
                          env=dict(os.environ, TEMBRIO_SIGN_CERT=""))
    if not check("an older version is built", made.returncode == 0,
                 (made.stdout + made.stderr)[-500:]):
        return

    # A clean start: no earlier entry, no shortcut.
    subprocess.run([runner.wine, "reg", "delete", UNINSTALL_KEY, "/f"], capture_output=True,
                   stdin=subprocess.DEVNULL)
    for link in start_menu_shortcuts():
        os.remove(link)

    install_dir = os.path.join(root, INSTALL_FOLDER)
    # With the desktop shortcut ticked (/DESKTOP), as a user may choose on the components page.
    code = run_installer(runner.wine, old_installer, install_dir, ["/DESKTOP"])
    check("the older version installs silently into a folder with spaces and Chinese",
          code == 0 and os.path.isfile(os.path.join(install_dir, "tembrio-cli.exe"))
          and os.path.isfile(os.path.join(install_dir, "only-in-the-old-version.txt")),
          "exit %s; folder holds %s" % (code, sorted(os.listdir(install_dir))
                                        if os.path.isdir(install_dir) else "nothing"))
    check("the older version makes the desktop shortcut it was asked for",
          os.path.isfile(desktop_link), "desktop holds %s" % os.listdir(desktop))

    library = os.path.join(root, "Kontakt Libraries")
    for rel in ZIP_TREE:
        path = os.path.join(library, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, "wb").close()
    appdata = os.path.join(root, "appdata")
    os.makedirs(appdata)
    env = runner.base_env("installer")
    env["APPDATA"] = win_path(appdata)
    unix_env = {"TEMBRIO_INSTALLED": win_path(install_dir)}
    cli = '"%TEMBRIO_INSTALLED%\\tembrio-cli.exe"'

    def step(label, command_line, expect=()):
        log = os.path.join(root, re.sub(r"\W+", "_", label) + ".log")
        code, text = runner.run_batch("installer_" + re.sub(r"\W+", "_", label), env, root,
                                      command_line, log, unix_env)
        missing_text = [e for e in expect if e not in text]
        reason = "exit %s" % code
        if missing_text:
            reason += "; output lacks " + ", ".join(missing_text)
        return check(label, code == 0 and not missing_text,
                     reason + "; output: " + text.strip()[:500])

    step("installed tembrio-cli add-path", '%s add-path "%s"' % (cli, win_path(library)))
    step("installed tembrio-cli scan", "%s scan" % cli, expect=("共写入 4 个",))

    # The upgrade: the new installer finds the old install by its entry and replaces it there.
    code = run_installer(runner.wine, installer)
    check("the upgrade installs silently over the older version",
          code == 0 and os.path.isfile(os.path.join(install_dir, "tembrio-cli.exe"))
          and not os.path.exists(os.path.join(install_dir, "only-in-the-old-version.txt")),
          "exit %s; folder holds %s" % (code, sorted(os.listdir(install_dir))
                                        if os.path.isdir(install_dir) else "nothing"))
    values = reg_values(runner.wine, UNINSTALL_KEY) or {}
    check("the upgrade with its default choices keeps the desktop shortcut",
          os.path.isfile(desktop_link) and values.get("DesktopShortcut") == "0x1",
          "desktop holds %s; DesktopShortcut %s" % (os.listdir(desktop),
                                                     values.get("DesktopShortcut")))
    # An install made before the choice was recorded: the shortcut itself stands for it.
    subprocess.run([runner.wine, "reg", "delete", UNINSTALL_KEY, "/v", "DesktopShortcut", "/f"],
                   capture_output=True, stdin=subprocess.DEVNULL)
    code = run_installer(runner.wine, installer)
    values = reg_values(runner.wine, UNINSTALL_KEY) or {}
    check("an upgrade of an install without the recorded choice keeps the desktop shortcut",
          code == 0 and os.path.isfile(desktop_link) and values.get("DesktopShortcut") == "0x1",
          "exit %s; desktop holds %s; DesktopShortcut %s" % (
              code, os.listdir(desktop), values.get("DesktopShortcut")))
    problems = notices_problems(install_dir)
    check("the licence and the third-party notices are installed", not problems,
          "; ".join(problems))
    step("the upgraded tembrio-cli has the new version", "%s --version" % cli,
         expect=("Tembrio %s" % version,))
    step("the upgrade keeps the scan folders and the index", "%s search Strings" % cli,
         expect=("Warm Strings Legato", "Cello Ensemble Sustain"))

    values = reg_values(runner.wine, UNINSTALL_KEY) or {}
    try:
        size = int(values.get("EstimatedSize", "0"), 0)
    except ValueError:
        size = 0
    check("Apps & features entry with name, version, publisher and size",
          values.get("DisplayName") == "Tembrio" and values.get("DisplayVersion") == version
          and values.get("Publisher") == "Tembrio" and size > 1000
          and "uninstall.exe" in values.get("UninstallString", "")
          and values.get("QuietUninstallString", "").endswith("/S"),
          "entry %s" % values)
    check("Start-menu shortcut", len(start_menu_shortcuts()) == 1,
          "shortcuts %s" % start_menu_shortcuts())

    refused_while_running(runner, installer, install_dir, root, check)

    # The window, rendered offscreen from the installed folder.
    renderer = os.path.join(install_dir, "tembrio-render-window.exe")
    shutil.copy(render_exe, renderer)
    picture = os.path.join(root, "window.png")
    if step("installed window renders offscreen",
            '"%%TEMBRIO_INSTALLED%%\\tembrio-render-window.exe" "%s" Strings' % win_path(picture)):
        info = png_picture(picture)
        check("installed window picture is non-trivial",
              info is not None and info[0] >= 400 and info[1] >= 300 and info[2] >= 16,
              "picture %s: %s" % (picture, info))
    os.remove(renderer)

    # Uninstalling: the uninstaller copies itself away and returns at once; wait for its end.
    code = run_installer(runner.wine, win_path(os.path.join(install_dir, "uninstall.exe")))
    deadline = time.monotonic() + UNINSTALL_WAIT_S
    while os.path.exists(install_dir) and time.monotonic() < deadline:
        time.sleep(1)
    left = []
    for dirpath, _, filenames in os.walk(install_dir):
        left += [os.path.join(dirpath, f) for f in filenames]
    check("uninstalls silently and removes the program", code == 0 and not left,
          "exit %s; left %s" % (code, left[:10]))
    check("uninstalling removes the entry and the shortcuts",
          reg_values(runner.wine, UNINSTALL_KEY) is None and not start_menu_shortcuts()
          and not os.path.exists(desktop_link),
          "entry %s, shortcuts %s, desktop %s" % (reg_values(runner.wine, UNINSTALL_KEY),
                                                  start_menu_shortcuts(), os.listdir(desktop)))
    kept = [f for f in ("sounds.db", "scan_paths.json")
            if os.path.isfile(os.path.join(appdata, "Tembrio", f))]
    check("uninstalling keeps the user's data", len(kept) == 2,
          "left in the data folder: %s" % kept)


def refused_while_running(runner, installer, install_dir, root, check):
    """With the installed window running, the setup (an upgrade over it) and the uninstaller both
    refuse silently with EXIT_PROGRAM_RUNS and leave the install as it was: every file, the
    entry and the shortcuts."""
    appdata = os.path.join(root, "appdata-running")
    os.makedirs(appdata)
    env = runner.base_env("installer_running")
    env["APPDATA"] = win_path(appdata)
    log = os.path.join(root, "running_window.log")
    proc = runner.start_batch("installer_running_window", env, root,
                              '"%TEMBRIO_INSTALLED%\\tembrio.exe"', log,
                              {"TEMBRIO_INSTALLED": win_path(install_dir)})
    try:
        # The window makes its data folder as it starts, so it runs once that is there.
        deadline = time.monotonic() + PROGRAM_START_WAIT_S
        while (not os.path.isdir(os.path.join(appdata, "Tembrio")) and proc.poll() is None
               and time.monotonic() < deadline):
            time.sleep(0.5)
        if not check("the installed window runs", proc.poll() is None
                     and os.path.isdir(os.path.join(appdata, "Tembrio")),
                     "exit %s; data folder %s" % (proc.poll(), os.listdir(appdata))):
            return

        def state():
            return (folder_state(install_dir), reg_values(runner.wine, UNINSTALL_KEY),
                    start_menu_shortcuts(), folder_state(os.path.join(root, "desktop")))

        before = state()
        code = run_installer(runner.wine, installer)
        after = state()
        check("an install with the program running is refused and removes nothing",
              code == EXIT_PROGRAM_RUNS and after == before and proc.poll() is None,
              "exit %s; changed: %s" % (code, describe_change(before, after)))
        uninstaller = win_path(os.path.join(install_dir, "uninstall.exe"))
        # In place (_?=), as the setup runs it, so that its own status comes back; like /D= it
        # stands last and unquoted.
        code = run_installer(runner.wine, uninstaller,
                             options=("_?=" + win_path(install_dir)).split(" "))
        after = state()
        check("uninstalling with the program running is refused and removes nothing",
              code == EXIT_PROGRAM_RUNS and after == before and proc.poll() is None,
              "exit %s; changed: %s" % (code, describe_change(before, after)))
    finally:
        stop_batch(proc)


def describe_change(before, after):
    names = ("files", "entry", "Start-menu shortcuts", "desktop")
    parts = []
    for name, old, new in zip(names, before, after):
        if old != new:
            if isinstance(old, dict) and isinstance(new, dict):
                gone = sorted(set(old) - set(new))
                changed = sorted(k for k in old if k in new and old[k] != new[k])
                parts.append("%s: gone %s, changed %s" % (name, gone[:10], changed[:10]))
            else:
                parts.append("%s: %s -> %s" % (name, old, new))
    return "; ".join(parts) or "nothing"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--zip", required=True)
    parser.add_argument("--installer", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()

    build_dir = os.path.abspath(args.build_dir)
    work = os.path.join(build_dir, "wine-tests")
    shutil.rmtree(work, ignore_errors=True)
    results_dir = os.path.join(work, "results")
    fonts_dir = os.path.join(work, "fonts")
    os.makedirs(results_dir)
    os.makedirs(fonts_dir)
    for font in FONT_CANDIDATES:
        if os.path.exists(font):
            shutil.copy(font, fonts_dir)
    runner = Runner(args.wine, work, fonts_dir)

    started = time.monotonic()
    programs, host_steps = ctest_programs(build_dir)
    total = Outcome()
    # Host steps first (e.g. the reference data a program compares with); they run on Linux as
    # ctest would run them, and only their failures are counted.
    for name, command, workdir in host_steps:
        step = subprocess.run(command, cwd=workdir, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, errors="replace")
        if step.returncode != 0:
            total.failed.append(("host step %s: exit %d" % (name, step.returncode),
                                 (step.stdout + step.stderr).strip()[-500:]))
    print("host steps run: %d" % len(host_steps))
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [pool.submit(run_program, runner, p, results_dir) for p in programs]
        for future in concurrent.futures.as_completed(futures):
            name, outcome = future.result()
            print("%-32s %3d passed, %d failed, %d skipped" % (
                name, len(outcome.passed), len(outcome.failed), len(outcome.skipped)), flush=True)
            total.merge(outcome)

    zip_outcome = check_zip(runner, os.path.abspath(args.zip),
                            os.path.join(build_dir, "bin", "tembrio-render-window.exe"))
    for name in zip_outcome.passed:
        print("PASS %s" % name)
    total.merge(zip_outcome)

    root_dir = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    installer_outcome = check_installer(
        runner, os.path.abspath(args.installer), os.path.abspath(args.zip),
        os.path.join(build_dir, "bin", "tembrio-render-window.exe"), args.version, root_dir)
    for name in installer_outcome.passed:
        print("PASS %s" % name)
    total.merge(installer_outcome)

    print("Results and logs: %s (%d s under Wine)" % (results_dir, time.monotonic() - started))
    for name, reason in sorted(total.skipped):
        print("SKIPPED %s%s" % (name, (": " + reason) if reason else ""))
    for name, reason in sorted(total.failed):
        reason = " ".join(reason.split())
        print("FAILED %s%s" % (name, (": " + reason[:300]) if reason else ""))
    print("%d passed, %d failed, %d skipped" % (
        len(total.passed), len(total.failed), len(total.skipped)))
    return 1 if total.failed else 0


if __name__ == "__main__":
    sys.exit(main())
