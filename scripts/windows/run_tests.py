#!/usr/bin/python3
"""Runs every test program of the Windows build under Wine, then proves the zip self-contained.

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

    def run_batch(self, name, env, workdir, command_line, log_file):
        """Runs one command line through cmd /c with `env` set on the Windows side.
        Returns (exit code or None on a timeout, text of the log)."""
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
        proc = subprocess.Popen([self.wine, "cmd", "/c", win_path(batch)],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            code = proc.wait(timeout=PROGRAM_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            code = None
        try:
            with open(log_file, encoding="utf-8", errors="replace") as f:
                log = f.read()
        except OSError:
            log = ""
        return code, log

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
                "platforms/qwindows.dll", "Qt6Core.dll", "Qt6Widgets.dll", "libstdc++-6.dll"]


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--zip", required=True)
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
