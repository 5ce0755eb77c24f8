#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/FileSystems.h"

using namespace platform;
using namespace Qt::Literals::StringLiterals;

namespace {

// statfs's f_type of each file system, as the kernel's magic.h and fs sources give them;
// FUSE is told apart by the mount's type.
TEST(FileSystems, MagicNumbersNameTheDrivesThatTakeWindowsNamesOnly) {
    const struct {
        quint64 Magic;
        const char* MountType;
        FileSystemKind Kind;
    } cases[] = {
        {0x4d44, "vfat", FileSystemKind::Fat},
        {0x4d44, "msdos", FileSystemKind::Fat},
        {0x2011BAB0, "exfat", FileSystemKind::ExFat},
        {0x5346544e, "ntfs", FileSystemKind::Ntfs},
        {0x7366746e, "ntfs3", FileSystemKind::Ntfs},
        {0xFF534D42, "cifs", FileSystemKind::Smb},
        {0xFE534D42, "smb3", FileSystemKind::Smb},
        {0x517B, "smbfs", FileSystemKind::Smb},
        {0x65735546, "fuseblk", FileSystemKind::FuseBlock},
        {0x65735546, "fuseblk.ntfs-3g", FileSystemKind::FuseBlock},
        {0x65735546, "fuse.sshfs", FileSystemKind::Other},
        {0x65735546, "", FileSystemKind::Other},
        {0xEF53, "ext4", FileSystemKind::Other},
        {0x01021994, "tmpfs", FileSystemKind::Other},
        {0x9123683E, "btrfs", FileSystemKind::Other},
        {0x58465342, "xfs", FileSystemKind::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.MountType);
        const FileSystemKind kind = KindOfMagic(c.Magic, QString::fromLatin1(c.MountType));
        EXPECT_EQ(kind, c.Kind);
        EXPECT_EQ(TakesWindowsNamesOnly(kind), c.Kind != FileSystemKind::Other);
    }
}

// Lines as the kernel writes them: optional fields before the "-", a blank in a mount point
// escaped, FUSE mounts on anonymous devices.
TEST(FileSystems, TheMountsTypeComesFromItsDeviceInMountinfo) {
    const QByteArray mountinfo =
        "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
        "45 22 0:45 / /media/me/My\\040Stick rw,nosuid,nodev,relatime shared:215 master:3 - "
        "fuseblk /dev/sdb1 rw,user_id=0,group_id=0,allow_other,blksize=4096\n"
        "47 22 0:47 / /home/me/remote rw,nosuid,nodev,relatime shared:220 - fuse.sshfs "
        "me@host:/ rw,user_id=1000,group_id=1000\n"
        "48 22 8:17 / /media/me/CARD rw,nosuid,nodev,relatime - vfat /dev/sdb1 rw,fmask=0022\n";
    EXPECT_EQ(MountTypeOf(mountinfo, 0, 45), u"fuseblk"_s);
    EXPECT_EQ(MountTypeOf(mountinfo, 0, 47), u"fuse.sshfs"_s);
    EXPECT_EQ(MountTypeOf(mountinfo, 8, 17), u"vfat"_s);
    EXPECT_EQ(MountTypeOf(mountinfo, 259, 2), u"ext4"_s);
    EXPECT_EQ(MountTypeOf(mountinfo, 0, 4), QString());
    EXPECT_EQ(MountTypeOf("22 1 0:4 / / rw\n", 0, 4), QString()); // no type: a cut line
}

// The kernel's own answers: the test's folder (on a Linux file system here), a folder not
// made yet below it, and this machine's mountinfo read for /proc.
TEST(FileSystems, TheRealBackendAsksTheKernel) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::unique_ptr<FileSystems> systems = CreateStatfsFileSystems();
    EXPECT_EQ(systems->KindOf(dir.path()), FileSystemKind::Other);
    EXPECT_EQ(systems->KindOf(dir.filePath(u"Artist/Album"_s)), FileSystemKind::Other);
    struct stat proc {};
    ASSERT_EQ(stat("/proc", &proc), 0);
    QFile mounts(u"/proc/self/mountinfo"_s);
    ASSERT_TRUE(mounts.open(QIODevice::ReadOnly));
    EXPECT_EQ(MountTypeOf(mounts.readAll(), major(proc.st_dev), minor(proc.st_dev)), u"proc"_s);
}

} // namespace
