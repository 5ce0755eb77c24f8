#pragma once

// The catalogue engine's calls into the file system, one place for all of them, so that a
// test can stop the program before any call that changes a file.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace cd::qdbfile {

// Called before every call that changes a file (create, write, flush, rename, delete).
// Empty by default; the crash test's driver counts the calls here.
extern void (*BeforeChange)();

int OpenRead(const char* path);
// A new file that did not exist before; -1 with errno when it exists or cannot be made.
int CreateNew(const char* path);
// Opens an existing file for reading and writing.
int OpenReadWrite(const char* path);
// A fresh uniquely named file from a template ending in XXXXXX (replaced in place).
int CreateUnique(char* pathTemplate);
// Whole-buffer transfers at a position; false with errno on failure or a short read.
bool ReadAt(int fd, void* buf, size_t n, off_t at);
bool WriteAt(int fd, const void* buf, size_t n, off_t at);
bool Flush(int fd);
bool FlushFolder(const char* folder);
bool Rename(const char* from, const char* to);
bool Remove(const char* path);
void Close(int fd);
bool Stat(const char* path, struct stat* st);
bool StatFd(int fd, struct stat* st);

// An exclusive lock on an open file, held until the last descriptor of that opening closes;
// it never waits.
enum class LockResult { Locked, Busy, Unsupported };
LockResult Lock(int fd);
// Opens a file of a folder for a look at its lock: read only, never through a link, never
// waiting on a pipe.
int OpenToInspect(const char* path);
// The names in a folder, without "." and "..".
std::vector<std::string> List(const char* folder);

} // namespace cd::qdbfile
