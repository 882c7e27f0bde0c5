// Paths: file-name and folder parts, joining, and the file-exists test.
// Folders are separated by backslashes.
#pragma once

// The part after the last backslash, or the whole path when it has none.
const wchar_t* PathToFileName(const wchar_t* path);
// The same operation, under the name the file chooser and task code use.
inline const wchar_t* SkipFolderPart(const wchar_t* path) { return PathToFileName(path); }

// The path up to and including its last backslash. A trailing backslash is
// dropped first, so a folder path gives its parent folder; with no backslash
// left the folder is a lone backslash. False (and an empty text) when the
// result does not fit in `capacity` characters with its terminator.
bool PathToFolder(wchar_t* folder, int capacity, const wchar_t* path);

// folder, a backslash unless the folder is empty or already ends in one, the
// name, and when an extension is given (not null or empty) a dot unless it
// begins with one, then the extension. False (and an empty text) when the
// result does not fit in `capacity` characters with its terminator.
bool JoinPath(wchar_t* path, int capacity, const wchar_t* folder, const wchar_t* name,
              const wchar_t* extension);

// Copies the source (nothing for null) into the destination, cut to
// capacity - 1 characters, and returns the end of the destination text (its
// terminator), ready for the next copy. Writes nothing when capacity <= 0.
wchar_t* CopyStringGetEnd(wchar_t* destination, int capacity, const wchar_t* source);

// True when a file (not a folder) of that path exists.
bool FileExists(const wchar_t* path);
