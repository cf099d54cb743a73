/* Stands in for a Windows program that a package runs on the client (the suite's setup,
 * the configuration tool): it appends what it was started with to the file named by the
 * environment variable HALVEX_RECORD, as UTF-8 lines:
 *   run
 *   exe <its own path>
 *   cwd <current folder>
 *   cmdline <the command line as the process received it>
 *   arg <one argument as Windows splits the command line>   (one line per argument)
 *   end
 * and exits with the code in HALVEX_SETUP_EXIT (when its own file name is setup.exe) or
 * HALVEX_TOOL_EXIT (any other name), 0 when that is not set. Without HALVEX_RECORD it exits
 * with code 3.
 * With HALVEX_TREE set, setup.exe also appends to the file it names one line
 *   file <path>
 * for each file under the folder above its own (the client's copy of the package), the path
 * relative to that folder: what the copy held while setup ran. */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static void put(FILE* out, const char* key, const wchar_t* value)
{
    char utf8[8192];
    int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, utf8, sizeof utf8, NULL, NULL);
    fprintf(out, "%s %s\n", key, n > 0 ? utf8 : "?");
}

static void list(FILE* out, const wchar_t* root, const wchar_t* relative)
{
    wchar_t pattern[MAX_PATH * 2];
    swprintf(pattern, MAX_PATH * 2, L"%ls\\%ls*", root, relative);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0)
            continue;
        wchar_t path[MAX_PATH * 2];
        swprintf(path, MAX_PATH * 2, L"%ls%ls", relative, found.cFileName);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            wcscat(path, L"\\");
            list(out, root, path);
        } else {
            put(out, "file", path);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

int wmain(void)
{
    wchar_t target[MAX_PATH];
    if (!GetEnvironmentVariableW(L"HALVEX_RECORD", target, MAX_PATH))
        return 3;
    FILE* out = _wfopen(target, L"ab");
    if (!out)
        return 4;

    wchar_t exe[MAX_PATH], cwd[MAX_PATH];
    GetModuleFileNameW(NULL, exe, MAX_PATH);
    GetCurrentDirectoryW(MAX_PATH, cwd);
    const wchar_t* line = GetCommandLineW();
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line, &argc);

    fputs("run\n", out);
    put(out, "exe", exe);
    put(out, "cwd", cwd);
    put(out, "cmdline", line);
    for (int i = 1; argv && i < argc; ++i)
        put(out, "arg", argv[i]);
    fputs("end\n", out);
    fclose(out);

    wchar_t* name = wcsrchr(exe, L'\\');
    const int isSetup = _wcsicmp(name ? name + 1 : exe, L"setup.exe") == 0;
    wchar_t treeFile[MAX_PATH];
    if (isSetup && name && GetEnvironmentVariableW(L"HALVEX_TREE", treeFile, MAX_PATH)) {
        *name = L'\0';
        wchar_t* above = wcsrchr(exe, L'\\');
        FILE* tree = above ? _wfopen(treeFile, L"ab") : NULL;
        if (tree) {
            *above = L'\0';
            list(tree, exe, L"");
            fclose(tree);
        }
    }
    const wchar_t* variable = isSetup ? L"HALVEX_SETUP_EXIT" : L"HALVEX_TOOL_EXIT";
    wchar_t code[16];
    if (!GetEnvironmentVariableW(variable, code, 16))
        return 0;
    return (int)wcstoul(code, NULL, 10);
}
