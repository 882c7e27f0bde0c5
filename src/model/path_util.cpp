/*
 * Splits Windows paths at their last backslash, joins parts into a path, and asks the file system
 * whether a file is there. PathToFolder and JoinPath measure the result before copying it, so
 * their text is written whole or left empty. JoinPath lays its pieces end to end with
 * CopyStringGetEnd, whose returned end is where the next piece begins.
 */
#include "model/path_util.h"

#include <windows.h>

#include <cwchar>

const wchar_t* PathToFileName(const wchar_t* path) {
    if (!path) return nullptr;
    const wchar_t* last = std::wcsrchr(path, L'\\');
    return last ? last + 1 : path;
}

bool PathToFolder(wchar_t* folder, int capacity, const wchar_t* path) {
    if (capacity <= 0) return false;
    folder[0] = L'\0';
    size_t length = path ? std::wcslen(path) : 0;
    if (length > 0 && path[length - 1] == L'\\') --length;
    size_t keep = 0;  // characters up to and including the last backslash
    for (size_t i = length; i > 0; --i) {
        if (path[i - 1] == L'\\') {
            keep = i;
            break;
        }
    }
    const wchar_t* source = keep ? path : L"\\";
    if (!keep) keep = 1;
    if (keep >= static_cast<size_t>(capacity)) return false;
    std::wmemcpy(folder, source, keep);
    folder[keep] = L'\0';
    return true;
}

bool JoinPath(wchar_t* path, int capacity, const wchar_t* folder, const wchar_t* name,
              const wchar_t* extension) {
    if (capacity <= 0) return false;
    if (!folder) folder = L"";
    if (!name) name = L"";
    size_t folderLength = std::wcslen(folder);
    bool backslash = folderLength > 0 && folder[folderLength - 1] != L'\\';
    bool hasExtension = extension && *extension;
    bool dot = hasExtension && extension[0] != L'.';
    // Folder C:\a, name b and extension txt need 4 + 1 + 1 + 1 + 3 = 10 characters, so the
    // capacity must be at least 11.
    size_t total = folderLength + (backslash ? 1 : 0) + std::wcslen(name) + (dot ? 1 : 0) +
                   (hasExtension ? std::wcslen(extension) : 0);
    if (total >= static_cast<size_t>(capacity)) {
        path[0] = L'\0';
        return false;
    }
    wchar_t* end = CopyStringGetEnd(path, capacity, folder);
    // A capacity of 2 is one character and its terminator; the check of the total has already made
    // sure of the room.
    if (backslash) end = CopyStringGetEnd(end, 2, L"\\");
    end = CopyStringGetEnd(end, capacity - static_cast<int>(end - path), name);
    if (dot) end = CopyStringGetEnd(end, 2, L".");
    if (hasExtension) CopyStringGetEnd(end, capacity - static_cast<int>(end - path), extension);
    return true;
}

wchar_t* CopyStringGetEnd(wchar_t* destination, int capacity, const wchar_t* source) {
    if (capacity <= 0) return destination;
    int used = 0;
    if (source)
        while (source[used] && used < capacity - 1) {
            destination[used] = source[used];
            ++used;
        }
    destination[used] = L'\0';
    return destination + used;
}

bool FileExists(const wchar_t* path) {
    if (!path || !*path) return false;
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
