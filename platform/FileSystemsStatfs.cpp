#include <QFile>
#include <QFileInfo>
#include <QList>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include "platform/FileSystems.h"

namespace platform {

bool TakesWindowsNamesOnly(FileSystemKind kind) {
    return kind != FileSystemKind::Other;
}

FileSystemKind KindOfMagic(quint64 magic, const QString& mountType) {
    switch (magic) {
    case 0x4d44: // MSDOS_SUPER_MAGIC: msdos and vfat
        return FileSystemKind::Fat;
    case 0x2011BAB0: // EXFAT_SUPER_MAGIC
        return FileSystemKind::ExFat;
    case 0x5346544e: // NTFS_SB_MAGIC
    case 0x7366746e: // ntfs3
        return FileSystemKind::Ntfs;
    case 0xFF534D42: // CIFS_SUPER_MAGIC
    case 0xFE534D42: // SMB2_SUPER_MAGIC
    case 0x517B:     // SMB_SUPER_MAGIC
        return FileSystemKind::Smb;
    case 0x65735546: // FUSE_SUPER_MAGIC: sshfs and the like take any name; a disk's does not
        return mountType == QLatin1String("fuseblk") ||
                       mountType.startsWith(QLatin1String("fuseblk."))
                   ? FileSystemKind::FuseBlock
                   : FileSystemKind::Other;
    default:
        return FileSystemKind::Other;
    }
}

QString MountTypeOf(const QByteArray& mountinfo, quint32 major, quint32 minor) {
    const QByteArray device = QByteArray::number(major) + ':' + QByteArray::number(minor);
    // "36 35 0:45 / /media/stick rw,nosuid - fuseblk /dev/sdb1 rw,user_id=0": the third
    // field is the device, the type follows the lone "-" after the optional fields.
    for (const QByteArray& line : mountinfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || fields[2] != device) continue;
        const qsizetype dash = fields.indexOf("-", 6);
        if (dash > 0 && dash + 1 < fields.size()) return QString::fromUtf8(fields[dash + 1]);
    }
    return {};
}

namespace {

class StatfsFileSystems final : public FileSystems {
public:
    FileSystemKind KindOf(const QString& folder) override {
        QString path = QFileInfo(folder).absoluteFilePath();
        while (!QFileInfo::exists(path) && path != QFileInfo(path).path())
            path = QFileInfo(path).path();
        const QByteArray native = QFile::encodeName(path);
        struct statfs info {};
        if (statfs(native.constData(), &info) != 0) return FileSystemKind::Other;
        const quint64 magic = quint64(quint32(info.f_type));
        QString mountType;
        if (magic == 0x65735546) {
            struct stat file {};
            QFile mounts(QStringLiteral("/proc/self/mountinfo"));
            // The file tells its size as 0: read it to its end.
            if (stat(native.constData(), &file) == 0 && mounts.open(QIODevice::ReadOnly))
                mountType = MountTypeOf(mounts.readAll(), major(file.st_dev), minor(file.st_dev));
        }
        return KindOfMagic(magic, mountType);
    }
};

} // namespace

std::unique_ptr<FileSystems> CreateStatfsFileSystems() {
    return std::make_unique<StatfsFileSystems>();
}

} // namespace platform
