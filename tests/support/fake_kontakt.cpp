// A stand-in for Kontakt that records how it was started. A test copies this program to where
// Kontakt would be and writes "<copy>.record" beside it: its first line "file" or "folder", its
// second a path. Each run writes its argument count and then each argument, one a line in
// UTF-8, to that file, or to "<pid>.call" in that folder; its working folder goes to the same
// name with ".cwd" appended, written first. The file appears complete or not at all. Plain C
// library and system calls only, so a copy runs on its own anywhere.

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32

#include "common/windows_api.h"

#define PATH_MODE(mode) L##mode

namespace {

using Path = std::wstring;

std::string utf8_of(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(size_t(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                          nullptr);
    return out;
}

Path path_of(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    Path out(size_t(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), size);
    return out;
}

Path own_path() {
    std::wstring buffer(32768, L'\0');
    const DWORD size = ::GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    buffer.resize(size);
    return buffer;
}

std::FILE* open_file(const Path& path, const wchar_t* mode) {
    return ::_wfopen(path.c_str(), mode);
}

bool rename_file(const Path& from, const Path& to) {
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

unsigned long process_id() { return ::GetCurrentProcessId(); }

Path text_path(const char* text) { return path_of(text); }

std::string working_folder() {
    std::wstring buffer(32768, L'\0');
    const DWORD size = ::GetCurrentDirectoryW(DWORD(buffer.size()), buffer.data());
    buffer.resize(size);
    return utf8_of(buffer);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(utf8_of(argv[i]));

#else  // POSIX

#include <unistd.h>

#define PATH_MODE(mode) mode

namespace {

using Path = std::string;

Path path_of(const std::string& utf8) { return utf8; }

Path own_path() {
    std::string buffer(4096, '\0');
    const ssize_t size = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    buffer.resize(size > 0 ? size_t(size) : 0);
    return buffer;
}

std::FILE* open_file(const Path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool rename_file(const Path& from, const Path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

Path text_path(const char* text) { return text; }

std::string working_folder() {
    std::string buffer(4096, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return {};
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);

#endif

    // Where to record: the two lines of the file beside the program.
    std::FILE* setting = open_file(own_path() + text_path(".record"), PATH_MODE("rb"));
    if (!setting) return 3;
    std::string text;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, setting)) > 0;) {
        text.append(chunk, got);
    }
    std::fclose(setting);
    const size_t line_end = text.find('\n');
    if (line_end == std::string::npos) return 3;
    const std::string mode = text.substr(0, line_end);
    std::string where = text.substr(line_end + 1);
    while (!where.empty() && (where.back() == '\n' || where.back() == '\r')) where.pop_back();

    Path target = path_of(where);
    if (mode == "folder") {
        target += text_path(("/" + std::to_string(process_id()) + ".call").c_str());
    }
    const Path part = target + text_path(".part");

    const std::string cwd = working_folder() + "\n";
    std::FILE* cwd_out = open_file(target + text_path(".cwd"), PATH_MODE("wb"));
    if (!cwd_out) return 4;
    const bool cwd_written = std::fwrite(cwd.data(), 1, cwd.size(), cwd_out) == cwd.size();
    if (std::fclose(cwd_out) != 0 || !cwd_written) return 4;

    std::FILE* out = open_file(part, PATH_MODE("wb"));
    if (!out) return 4;
    std::string record = std::to_string(arguments.size()) + "\n";
    for (const std::string& argument : arguments) record += argument + "\n";
    const bool written = std::fwrite(record.data(), 1, record.size(), out) == record.size();
    if (std::fclose(out) != 0 || !written) return 4;
    return rename_file(part, target) ? 0 : 5;
}
