#pragma once

// The file calls of the settings hive go through this table, so that a test can make one
// of them fail (a full disk, a failing rename, an unreadable file) and see what the hive
// does. They take and return what the system calls of the same name do, errno included.

#include <sys/types.h>

namespace platform {

struct FileHiveCalls {
    int (*Open)(const char* path, int flags, mode_t mode);
    ssize_t (*Read)(int fd, void* buffer, size_t size);
    ssize_t (*Write)(int fd, const void* buffer, size_t size);
    int (*Fsync)(int fd);
    int (*Close)(int fd);
    int (*Rename)(const char* from, const char* to);
    int (*Unlink)(const char* path);
    int (*Mkdir)(const char* path, mode_t mode);
};

// The system's own calls.
const FileHiveCalls& SystemFileHiveCalls();
// The table the hive uses; a test changes entries and puts SystemFileHiveCalls() back.
FileHiveCalls& HiveFileCalls();

} // namespace platform
