#pragma once

// What kind of file system holds a folder: the program names its files by the rules of the
// drive they go to. USB sticks, phones and network shares take Windows' names only.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>

namespace platform {

enum class FileSystemKind {
    Other, // a Linux file system (ext4, btrfs, xfs, tmpfs ...): any name without '/'
    Fat,   // msdos, vfat
    ExFat,
    Ntfs,      // the kernel's ntfs or ntfs3
    Smb,       // a Windows share: cifs, smb2, smb
    FuseBlock, // a FUSE file system on a disk (fuseblk): ntfs-3g or exfat-fuse
};

// Names on it follow Windows' rules (no \ : * ? " < > |, no trailing dot or space, no
// device names).
bool TakesWindowsNamesOnly(FileSystemKind kind);

class FileSystems {
public:
    virtual ~FileSystems() = default;
    // The file system of `folder`, or of its nearest folder that exists when it does not
    // exist yet (a pattern's folders are made as files need them). Other when it cannot tell.
    virtual FileSystemKind KindOf(const QString& folder) = 0;
};

// The kernel's answer: statfs's magic number, and for FUSE the mount's type in
// /proc/self/mountinfo.
std::unique_ptr<FileSystems> CreateStatfsFileSystems();

// The kind for statfs's f_type; `mountType` is the mount's type from mountinfo, which tells
// FUSE file systems apart.
FileSystemKind KindOfMagic(quint64 magic, const QString& mountType);
// The type of the mount of device major:minor in the text of /proc/self/mountinfo; empty
// when none is listed.
QString MountTypeOf(const QByteArray& mountinfo, quint32 major, quint32 minor);

} // namespace platform
