// velmo-script: runs scripts of commands against a workbook through the
// program's own code paths and prints one line per query. Used by the
// scenario tests under tests/scripts/.
//
//   velmo-script SCRIPT            run one script, print its output
//   velmo-script --check DIR       run every DIR/*.vls and compare its output
//                                  with DIR/<name>.expected; exit 1 on a
//                                  difference
//
// A bad command prints a message and ends the run with exit code 2.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "script_runner.h"

namespace {

std::string ReadFile(const std::wstring& path, bool& ok) {
    ok = false;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return std::string();
    std::string data;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
    fclose(f);
    ok = true;
    return data;
}

int CheckFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*.vls").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "no scripts in %ls\n", folder.c_str());
        return 2;
    }
    std::vector<std::wstring> names;
    do names.push_back(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    int failed = 0, passed = 0;
    for (const std::wstring& name : names) {
        std::wstring base = name.substr(0, name.size() - 4);
        bool ok = false;
        std::string script = ReadFile(folder + L"\\" + name, ok);
        std::string expected = ReadFile(folder + L"\\" + base + L".expected", ok);
        if (!ok) {
            std::fprintf(stderr, "%ls: no .expected file\n", name.c_str());
            ++failed;
            continue;
        }
        ScriptResult result = RunScript(script);
        if (result.output != expected || result.exitCode != 0) {
            ++failed;
            std::printf("FAILED %ls (exit %d)\n--- expected\n%s--- got\n%s---\n", name.c_str(), result.exitCode,
                        expected.c_str(), result.output.c_str());
        } else {
            ++passed;
            std::printf("ok %ls\n", name.c_str());
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Output lines end in "\n" alone, as the expected files have them.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc == 3 && std::wcscmp(argv[1], L"--check") == 0) {
        // A folder named by its Unix path (as ctest gives it) lies on drive Z.
        std::wstring folder = argv[2];
        if (!folder.empty() && folder[0] == L'/') folder = L"Z:" + folder;
        return CheckFolder(folder);
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmo-script SCRIPT | velmo-script --check DIR\n");
        return 2;
    }
    bool ok = false;
    std::string script = ReadFile(argv[1], ok);
    if (!ok) {
        std::fprintf(stderr, "cannot read %ls\n", argv[1]);
        return 2;
    }
    ScriptResult result = RunScript(script);
    std::fwrite(result.output.data(), 1, result.output.size(), stdout);
    if (!result.message.empty()) std::fprintf(stderr, "%s\n", result.message.c_str());
    return result.exitCode;
}
