#include "cd/QDBFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace cd::qdbfile {

void (*BeforeChange)() = nullptr;

namespace {

void Changing() {
    if (BeforeChange) BeforeChange();
}

} // namespace

int OpenRead(const char* path) {
    return ::open(path, O_RDONLY | O_CLOEXEC);
}

int CreateNew(const char* path) {
    Changing();
    return ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

int OpenReadWrite(const char* path) {
    return ::open(path, O_RDWR | O_CLOEXEC);
}

int CreateUnique(char* pathTemplate) {
    Changing();
    return ::mkostemp(pathTemplate, O_CLOEXEC);
}

bool ReadAt(int fd, void* buf, size_t n, off_t at) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, n, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;
            return false;
        }
        p += got;
        n -= size_t(got);
        at += got;
    }
    return true;
}

bool WriteAt(int fd, const void* buf, size_t n, off_t at) {
    Changing();
    const auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        const ssize_t put = ::pwrite(fd, p, n, at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = ENOSPC;
            return false;
        }
        p += put;
        n -= size_t(put);
        at += put;
    }
    return true;
}

bool Flush(int fd) {
    Changing();
    return ::fsync(fd) == 0;
}

bool FlushFolder(const char* folder) {
    Changing();
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool Rename(const char* from, const char* to) {
    Changing();
    return ::rename(from, to) == 0;
}

bool Remove(const char* path) {
    Changing();
    return ::unlink(path) == 0;
}

void Close(int fd) {
    if (fd >= 0) ::close(fd);
}

bool Stat(const char* path, struct stat* st) {
    return ::stat(path, st) == 0;
}

bool StatFd(int fd, struct stat* st) {
    return ::fstat(fd, st) == 0;
}

LockResult Lock(int fd) {
    int r;
    do
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r == 0) return LockResult::Locked;
    return errno == EWOULDBLOCK ? LockResult::Busy : LockResult::Unsupported;
}

int OpenToInspect(const char* path) {
    return ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

std::vector<std::string> List(const char* folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder);
    if (!dir) return names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace cd::qdbfile
