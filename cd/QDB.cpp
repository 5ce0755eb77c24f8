#include "cd/QDB.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "cd/QDBFile.h"

namespace cd {

namespace {

constexpr int IndexWriteBuffer = 32 * 1024;
constexpr int64_t MinCopyBuffer = 1024, MaxCopyBuffer = 512 * 1024;
constexpr int MaxKey = TQDBList::MaxKey;
constexpr int MinEntry = 1 + 12; // an empty key's zero byte and three integers

const char* const Messages[] = {
    "",
    "Could not find the file %s",
    "The file %s is not a valid QDB file",
    "The drive you are trying to access is not ready",
    "%s is marked as read-only",
    "No more file handles are available",
    "The file %s seems to be in use by another program",
    "The drive is full",
    "Unidentified problem -  %s",
    "Not enough memory to extend the index to %s",
    "Unable to copy %s",
    "Unable to extend the file %s",
    "Duplicate keys are not allowed",
    "Cannot insert into a sorted list",
    "The list index is out of bounds",
    "Could not create a necessary temporary file",
    "Illegal operation - no file assigned",
    "Insufficient memory to compress or expand",
    "The key '%s' does not exist",
    "The password you have provided is invalid",
    "File %s is empty",
};

QString Format(int number, const QString& arg) {
    QString text = QDBMessage(number);
    return text.replace(QStringLiteral("%s"), arg);
}

template <class E> [[noreturn]] void Raise(int number, const QString& arg = {}) {
    throw E(number, Format(number, arg));
}

void PutInt(QByteArray& out, int32_t v) {
    const auto u = uint32_t(v);
    const char b[4] = {char(u & 0xff), char((u >> 8) & 0xff), char((u >> 16) & 0xff),
                       char(u >> 24)};
    out.append(b, 4);
}

int32_t GetInt(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return int32_t(uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 |
                   uint32_t(u[3]) << 24);
}

unsigned char Fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

QByteArray Path(const QString& name) {
    return QFile::encodeName(name);
}

QByteArray PasswordDigest(const QString& password) {
    const QByteArray once = QCryptographicHash::hash(password.toLatin1(), QCryptographicHash::Sha1);
    return QCryptographicHash::hash(once, QCryptographicHash::Sha1);
}

// Copies Size bytes between two files through a buffer of between 1 KiB and 512 KiB.
bool CopyRange(int from, off_t fromAt, int to, off_t toAt, int64_t size) {
    int64_t bufSize = std::clamp(size, MinCopyBuffer, MaxCopyBuffer);
    std::unique_ptr<char[]> buf;
    while (!buf) {
        buf.reset(new (std::nothrow) char[size_t(bufSize)]);
        if (!buf) {
            if (bufSize <= MinCopyBuffer) return false;
            bufSize /= 2;
        }
    }
    while (size > 0) {
        const int64_t n = std::min(size, bufSize);
        if (!qdbfile::ReadAt(from, buf.get(), size_t(n), fromAt)) return false;
        if (!qdbfile::WriteAt(to, buf.get(), size_t(n), toAt)) return false;
        fromAt += n;
        toAt += n;
        size -= n;
    }
    return true;
}

// Closes a descriptor when it goes out of scope.
struct Fd {
    int F = -1;
    explicit Fd(int f) : F(f) {}
    ~Fd() { qdbfile::Close(F); }
    int Release() { return std::exchange(F, -1); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

QString FolderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// Working files carry a lock for as long as an engine has them open, so that a later start
// can tell the files of a running engine from those that a killed one left behind.

bool SameFile(int fd, const QByteArray& path) {
    struct stat a {};
    struct stat b {};
    return qdbfile::StatFd(fd, &a) && qdbfile::Stat(path.constData(), &b) && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Locks a file just made under Path. False when a sweep of another start took it for a stale
// one in the moment between: it is gone or going, and the caller makes another.
bool LockFresh(int fd, const QByteArray& path) {
    switch (qdbfile::Lock(fd)) {
    case qdbfile::LockResult::Locked:
        return SameFile(fd, path);
    case qdbfile::LockResult::Busy:
        return false;
    case qdbfile::LockResult::Unsupported:
        break;
    }
    // A file system without locks: no sweep can lock the file either, so none removes it.
    return true;
}

// A fresh locked file in Folder: Prefix and six characters the system chooses.
int MakeTemp(const QString& folder, const char* prefix, QString& name) {
    for (int tries = 0; tries < 100; ++tries) {
        QByteArray tmpl = Path(folder) + '/' + prefix + "XXXXXX";
        const int fd = qdbfile::CreateUnique(tmpl.data());
        if (fd < 0) return -1;
        if (LockFresh(fd, tmpl)) {
            name = QFile::decodeName(tmpl);
            return fd;
        }
        qdbfile::Close(fd);
    }
    errno = EBUSY;
    return -1;
}

// Prefix and the six letters or digits of a name that MakeTemp makes.
bool IsWorkingName(const std::string& name, std::initializer_list<const char*> prefixes) {
    if (name.size() != 9) return false;
    for (size_t i = 3; i < 9; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    for (const char* prefix : prefixes)
        if (name.compare(0, 3, prefix) == 0) return true;
    return false;
}

// Removes the working files in Folder that no engine holds any more: regular files of this
// user with names of ours whose lock is free. Each is removed while its lock is held and only
// when its name still leads to the file locked.
void SweepStale(const QString& folder, std::initializer_list<const char*> prefixes) {
    const QByteArray dir = Path(folder);
    for (const std::string& name : qdbfile::List(dir.constData())) {
        if (!IsWorkingName(name, prefixes)) continue;
        const QByteArray path = dir + '/' + QByteArray::fromStdString(name);
        struct stat st {};
        if (!qdbfile::Stat(path.constData(), &st) || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        Fd file(qdbfile::OpenToInspect(path.constData()));
        if (file.F < 0 || qdbfile::Lock(file.F) != qdbfile::LockResult::Locked) continue;
        if (SameFile(file.F, path)) qdbfile::Remove(path.constData());
    }
}

} // namespace

QString QDBMessage(int number) {
    if (number < 1 || number > 20) return {};
    return QString::fromLatin1(Messages[number]);
}

EQDBError::EQDBError(int number, const QString& text)
    : std::runtime_error(text.toLocal8Bit().toStdString()), FNumber(number), FText(text) {}

// --- key lists --------------------------------------------------------------------------

void* AllocateTable(size_t bytes) {
    constexpr size_t Huge = size_t(2) << 20;
    void* p = nullptr;
    if (bytes >= Huge) {
        bytes = (bytes + Huge - 1) & ~(Huge - 1);
        p = std::aligned_alloc(Huge, bytes);
        if (p) ::madvise(p, bytes, MADV_HUGEPAGE);
    } else {
        p = std::malloc(bytes == 0 ? 1 : bytes);
    }
    if (!p) throw std::bad_alloc();
    return p;
}

int64_t TQDBList::CapacityFor(int64_t needed) {
    int64_t cap = 4;
    while (cap < needed)
        cap *= 4;
    if (cap > MaxCapacity) Raise<EQDBListError>(14);
    return cap;
}

int TQDBList::BlockSize(int64_t capacity) {
    int side = 1;
    while (int64_t(side) * side < capacity)
        side *= 2;
    return side;
}

void TQDBList::Reserve(int64_t entries, size_t indexBytes) {
    Reserve(entries);
    try {
        // A record takes at most three bytes more than its entry in the file's index.
        FArena.reserve(indexBytes + 3 * size_t(entries));
    } catch (const std::bad_alloc&) {
        Raise<EQDBListError>(17);
    }
}

void TQDBList::Reserve(int64_t needed) {
    if (needed <= FCapacity) return;
    const int64_t cap = CapacityFor(needed);
    try {
        FOrder.reserve(size_t(cap));
    } catch (const std::bad_alloc&) {
        Raise<EQDBListError>(17);
    }
    FCapacity = cap;
}

void TQDBList::SetCaseSensitive(bool on) {
    if (on == FCaseSensitive) return;
    FCaseSensitive = on;
    Reindex();
}

// A record: the index record, one byte of key length, the key; padded to four bytes.
constexpr size_t RecordHead = sizeof(TIndex) + 1;

QByteArrayView TQDBList::KeyOf(int64_t id) const {
    const char* p = FArena.data() + id;
    return {p + RecordHead, qsizetype(uchar(p[sizeof(TIndex)]))};
}

TIndex TQDBList::RecOf(int64_t id) const {
    TIndex rec;
    std::memcpy(&rec, FArena.data() + id, sizeof rec);
    return rec;
}

void TQDBList::SetRec(int64_t id, const TIndex& rec) {
    std::memcpy(FArena.data() + id, &rec, sizeof rec);
}

uint32_t TQDBList::Store(QByteArrayView key, const TIndex& rec) {
    const qsizetype len = std::min<qsizetype>(key.size(), MaxKey);
    const size_t at = FArena.size();
    const size_t size = (RecordHead + size_t(len) + 3) & ~size_t(3);
    if (at + size >= Empty) Raise<EQDBListError>(9, QString::number(Count() + 1));
    try {
        FArena.resize(at + size);
    } catch (const std::bad_alloc&) {
        Raise<EQDBListError>(17);
    }
    char* p = FArena.data() + at;
    std::memcpy(p, &rec, sizeof rec);
    p[sizeof(TIndex)] = char(len);
    std::memcpy(p + RecordHead, key.data(), size_t(len));
    return uint32_t(at);
}

int TQDBList::Compare(QByteArrayView a, QByteArrayView b) const {
    const qsizetype n = std::min(a.size(), b.size());
    const auto* x = reinterpret_cast<const unsigned char*>(a.data());
    const auto* y = reinterpret_cast<const unsigned char*>(b.data());
    for (qsizetype i = 0; i < n; ++i) {
        unsigned char p = x[i], q = y[i];
        if (!FCaseSensitive) {
            p = Fold(p);
            q = Fold(q);
        }
        if (p != q) return p < q ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool TQDBList::Equal(QByteArrayView a, QByteArrayView b) const {
    if (a.size() != b.size()) return false;
    if (std::memcmp(a.data(), b.data(), size_t(a.size())) == 0) return true;
    return !FCaseSensitive && Compare(a, b) == 0;
}

int TQDBList::LowerBound(QByteArrayView key) const {
    int lo = 0, hi = Count();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (Compare(KeyOf(IdAt(mid)), key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// FNV-1a over the bytes as they compare, with a final mix so that the low bits, which pick
// the slot, depend on every byte.
uint64_t TQDBList::Hash(QByteArrayView key) const {
    uint64_t h = 14695981039346656037ull;
    const auto* p = reinterpret_cast<const unsigned char*>(key.data());
    for (qsizetype i = 0; i < key.size(); ++i) {
        h ^= FCaseSensitive ? p[i] : Fold(p[i]);
        h *= 1099511628211ull;
    }
    h ^= h >> 32;
    h *= 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 29);
}

void TQDBList::HashInsert(uint32_t id) {
    HashPlace(id, Hash(KeyOf(id)));
}

void TQDBList::HashPlace(uint32_t id, uint64_t h) {
    const size_t mask = FSlots.size() - 1;
    size_t at = size_t(h) & mask;
    while (FSlots[at].Id != Empty)
        at = (at + 1) & mask;
    FSlots[at] = {uint32_t(h >> 32), id};
}

void TQDBList::HashRebuild(size_t count) {
    try {
        FSlots.assign(count, Slot{});
    } catch (const std::bad_alloc&) {
        Raise<EQDBListError>(17);
    }
    // Each entry lands in a slot far from the last one; asking for the slot a few entries
    // ahead lets those memory reads overlap instead of coming one after another.
    constexpr size_t Ahead = 8;
    const size_t n = FOrder.size(), mask = count - 1;
    uint64_t hashes[Ahead];
    for (size_t i = 0; i < n + Ahead; ++i) {
        if (i >= Ahead) HashPlace(FOrder[i - Ahead], hashes[i % Ahead]);
        if (i < n) {
            hashes[i % Ahead] = Hash(KeyOf(FOrder[i]));
            __builtin_prefetch(&FSlots[size_t(hashes[i % Ahead]) & mask], 1);
        }
    }
}

int64_t TQDBList::Find(QByteArrayView key) const {
    key = key.first(std::min<qsizetype>(key.size(), MaxKey));
    if (!FSorted) {
        const int i = LowerBound(key);
        return (i < Count() && Compare(KeyOf(IdAt(i)), key) == 0) ? IdAt(i) : -1;
    }
    if (FSlots.empty()) return -1;
    const uint64_t h = Hash(key);
    const uint32_t tag = uint32_t(h >> 32);
    const size_t mask = FSlots.size() - 1;
    for (size_t at = size_t(h) & mask; FSlots[at].Id != Empty; at = (at + 1) & mask) {
        const Slot& s = FSlots[at];
        if (s.Tag == tag && Equal(KeyOf(s.Id), key)) return s.Id;
    }
    return -1;
}

void TQDBList::Append(QByteArrayView key, const TIndex& rec) {
    Reserve(int64_t(FOrder.size()) + 1);
    FOrder.push_back(Store(key, rec));
    FSorted = false;
    FSlots.clear();
}

void TQDBList::Reverse() {
    std::reverse(FOrder.begin(), FOrder.end());
}

bool TQDBList::Reindex() {
    FSorted = true;
    bool unique = true;
    for (int i = 1; i < Count(); ++i) {
        const int c = Compare(KeyOf(IdAt(i - 1)), KeyOf(IdAt(i)));
        unique = unique && c != 0;
        FSorted = FSorted && c < 0;
    }
    FSlots.clear();
    if (!FSorted) return unique;
    // At most three quarters full, so that a probe rarely goes past a slot or two.
    size_t count = 16;
    while (count * 3 < FOrder.size() * 4)
        count *= 2;
    HashRebuild(count);
    return true;
}

int64_t TQDBList::InsertSorted(QByteArrayView key, const TIndex& rec) {
    key = key.first(std::min<qsizetype>(key.size(), MaxKey));
    const int i = LowerBound(key);
    if (i < Count() && Compare(KeyOf(IdAt(i)), key) == 0) return -1;
    Reserve(int64_t(FOrder.size()) + 1);
    const uint32_t id = Store(key, rec);
    FOrder.insert(FOrder.begin() + i, id);
    if (FSorted) {
        if (FSlots.size() * 3 < FOrder.size() * 4)
            HashRebuild(std::max<size_t>(16, FSlots.size() * 2));
        else
            HashInsert(id);
    }
    return id;
}

void TQDBList::Clear() {
    FArena.clear();
    FArena.shrink_to_fit();
    FOrder.clear();
    FOrder.shrink_to_fit();
    FSlots.clear();
    FSlots.shrink_to_fit();
    FSorted = true;
    FCapacity = 0;
}

// --- the engine -------------------------------------------------------------------------

TQDB::TQDB() : FTempFolder(QDir::tempPath()) {}

TQDB::~TQDB() {
    try {
        Close();
    } catch (const EQDBError&) {
        // A destructor cannot report; the working files then stay where they are.
    }
    DropWorking();
}

void TQDB::RaiseFile(int msg) const {
    const int e = errno;
    int code;
    switch (e) {
    case ENOENT:
        code = -2;
        break;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        code = -3;
        break;
    case EMFILE:
    case ENFILE:
        code = -4;
        break;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
        code = -5;
        break;
    case ENOSPC:
    case EDQUOT:
        code = -101;
        break;
    default:
        code = e;
        break;
    }
    int number = msg;
    QString arg = FFileName;
    switch (code) {
    case -2:
        number = 1;
        break;
    case -3:
        number = 3;
        break;
    case -4:
        number = 5;
        break;
    case -5:
        number = 6;
        break;
    case -101:
        number = 7;
        break;
    default:
        if (msg == 0) {
            number = 8;
            arg = QString::number(code) + QStringLiteral(" (") +
                  QString::fromLocal8Bit(std::strerror(e)) + QStringLiteral(")");
        }
        break;
    }
    Raise<EQDBFileError>(number, arg);
}

int TQDB::CacheFrequency() const {
    if (FAccesses == 0) return 0;
    return int((int64_t(FHits) * 100 + FAccesses / 2) / FAccesses);
}

void TQDB::SetCacheFrequency(int) {
    FHits = FAccesses = 0;
}

void TQDB::SetCacheSize(int32_t size) {
    FCacheSize = size;
    CacheEmpty();
}

void TQDB::SetFileName(const QString& name) {
    const QString expanded = name.isEmpty() ? QString() : QFileInfo(name).absoluteFilePath();
    if (expanded == FFileName && (FAssigned || expanded.isEmpty())) return;
    try {
        if (FAssigned) Close();
        FFileName = expanded;
        if (!FFileName.isEmpty() && QFileInfo(FFileName).suffix().isEmpty())
            FFileName += QStringLiteral(".QDB");
        if (!FFileName.isEmpty()) Open();
    } catch (...) {
        DropWorking();
        FFileName.clear();
        throw;
    }
    if (OnFileAssigned) OnFileAssigned(this);
}

TQDB::Stamp TQDB::StampOf(const QString& path) const {
    struct stat st {};
    Stamp s;
    if (!qdbfile::Stat(Path(path).constData(), &st)) return s;
    s.Valid = true;
    s.Inode = uint64_t(st.st_ino);
    s.Sec = st.st_mtim.tv_sec;
    s.Nsec = st.st_mtim.tv_nsec;
    s.Size = st.st_size;
    return s;
}

void TQDB::Open() {
    SweepStale(FTempFolder, {"QDB", "QIX", "QDT"});
    SweepStale(FolderOf(FFileName), {"QDD"});
    const QByteArray path = Path(FFileName);
    struct stat st {};
    if (!qdbfile::Stat(path.constData(), &st)) {
        if (errno != ENOENT) RaiseFile(0);
        // A fresh catalogue, made beside its place and renamed there whole.
        QByteArray fresh("QDB\0", 4);
        PutInt(fresh, 0);
        fresh.append("QIX\0", 4);
        PutInt(fresh, 5);
        PutInt(fresh, 0);
        fresh.append('\0');
        QString tmp;
        const int fd = MakeTemp(FolderOf(FFileName), "QDD", tmp);
        if (fd < 0) RaiseFile(0);
        // Renamed while it is still open and locked, so that no sweep takes it for stale.
        const bool ok = qdbfile::WriteAt(fd, fresh.constData(), size_t(fresh.size()), 0) &&
                        qdbfile::Flush(fd) &&
                        qdbfile::Rename(Path(tmp).constData(), path.constData());
        const int e = errno;
        if (!ok) qdbfile::Remove(Path(tmp).constData());
        qdbfile::Close(fd);
        if (!ok) {
            errno = e;
            RaiseFile(0);
        }
        qdbfile::FlushFolder(Path(FolderOf(FFileName)).constData());
    }
    FStamp = StampOf(FFileName);
    if (qdbfile::Stat(path.constData(), &st) && !(st.st_mode & S_IWUSR)) FReadOnly = true;

    Fd in(qdbfile::OpenRead(path.constData()));
    if (in.F < 0) RaiseFile(0);
    if (!qdbfile::StatFd(in.F, &st)) RaiseFile(0);
    const int64_t fileSize = st.st_size;
    auto badFile = [this] { Raise<EQDBFileError>(2, FFileName); };
    char head[8];
    if (fileSize < 8 || !qdbfile::ReadAt(in.F, head, 8, 0) || std::memcmp(head, "QDB\0", 4) != 0)
        badFile();
    int64_t at = 4;
    FPasswordDigest.clear();
    if (std::memcmp(head + 4, "QPW\0", 4) == 0) {
        char digest[20];
        if (fileSize < 28 || !qdbfile::ReadAt(in.F, digest, 20, 8)) badFile();
        QString password;
        if (OnDemandPassword) OnDemandPassword(this, password);
        FPasswordDigest = QByteArray(digest, 20);
        if (PasswordDigest(password) != FPasswordDigest) Raise<EQDBInvalidPW>(19);
        at = 28;
    }
    char word[4];
    if (at + 4 > fileSize || !qdbfile::ReadAt(in.F, word, 4, at)) badFile();
    const int64_t d = GetInt(word);
    at += 4;
    if (d < 0 || at + d + 8 > fileSize) badFile();
    const int64_t dataAt = at;
    at += d;
    char six[8];
    if (!qdbfile::ReadAt(in.F, six, 8, at) || std::memcmp(six, "QIX\0", 4) != 0) badFile();
    const int64_t i = GetInt(six + 4);
    at += 8;
    if (i < 4 || at + i > fileSize) badFile();
    const int64_t indexAt = at;

    // The working files: the data section, and the index section under the sister name.
    int dataFd = -1;
    for (int tries = 0; tries < 100 && dataFd < 0; ++tries) {
        QString name;
        const int fd = MakeTemp(FTempFolder, "QDB", name);
        if (fd < 0) RaiseFile(15);
        const QString indexName = QFileInfo(name).absolutePath() + QStringLiteral("/QIX") +
                                  QFileInfo(name).fileName().mid(3);
        const int ix = qdbfile::CreateNew(Path(indexName).constData());
        const bool locked = ix >= 0 && LockFresh(ix, Path(indexName));
        if (!locked) {
            const int e = ix < 0 ? errno : EEXIST;
            qdbfile::Close(ix);
            qdbfile::Remove(Path(name).constData());
            qdbfile::Close(fd);
            if (e == EEXIST) continue;
            errno = e;
            RaiseFile(15);
        }
        FDataName = name;
        FIndexName = indexName;
        FDataFd = fd;
        FIndexFd = ix;
        dataFd = fd;
        if (!CopyRange(in.F, off_t(dataAt), fd, 0, d) || !CopyRange(in.F, off_t(indexAt), ix, 0, i))
            RaiseFile(0);
    }
    if (dataFd < 0) RaiseFile(15);
    FDataSize = d;

    QByteArray index;
    try {
        index.resize(qsizetype(i));
    } catch (const std::bad_alloc&) {
        Raise<EQDBListError>(17);
    }
    if (!qdbfile::ReadAt(in.F, index.data(), size_t(i), off_t(indexAt))) badFile();
    LoadIndex(index);
    FAssigned = true;
    FModified = false;
    const int64_t ci = FAdmin.Find("QDBCaseSensitive");
    if (ci >= 0) {
        const QByteArray v = ReadData(FAdmin.RecOf(ci));
        FMain.SetCaseSensitive(v.size() == 1 && v[0] == 1);
    }
}

void TQDB::LoadIndex(const QByteArray& index) {
    auto bad = [this] { Raise<EQDBFileError>(2, FFileName); };
    const char* p = index.constData();
    const qsizetype size = index.size();
    const int64_t count = GetInt(p);
    if (count < 0 || count > (size - 4) / MinEntry) bad();
    FMain.Clear();
    FAdmin.Clear();
    FMain.SetCaseSensitive(false);
    FMain.Reserve(count, size_t(size));
    qsizetype at = 4;
    const int step = int(count / 10 + 1);
    for (int64_t n = 0; n < count; ++n) {
        if (n % step == 0) Progress(int(n), step, 0);
        const void* zero = std::memchr(p + at, 0, size_t(size - at));
        if (!zero) bad();
        const qsizetype keyLen = static_cast<const char*>(zero) - (p + at);
        const QByteArrayView key(p + at, std::min<qsizetype>(keyLen, MaxKey));
        at += keyLen + 1;
        if (size - at < 12) bad();
        TIndex rec;
        rec.Offset = GetInt(p + at);
        rec.Size = GetInt(p + at + 4);
        rec.Flags = GetInt(p + at + 8);
        at += 12;
        if (rec.Offset < 0 || rec.Size < 0 || int64_t(rec.Offset) + rec.Size > FDataSize ||
            (rec.Flags & ~(QDBAdminFlag | QDBCompressedFlag)) != 0)
            bad();
        if (rec.Flags & QDBAdminFlag) {
            if (FAdmin.InsertSorted(key, rec) < 0) Raise<EQDBListError>(9, QString::number(n + 1));
        } else {
            FMain.Append(key, rec);
        }
    }
    Progress(0, 0, 0);
    FMain.Reverse();
    if (!FMain.Reindex()) bad(); // two neighbours with one key
    FCurrent = FMain.Count() > 0 ? FMain.IdAt(0) : -1;
}

void TQDB::Progress(int entry, int step, int phase) {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    if (ProgressUpdate) ProgressUpdate(this, step == 0 ? 0 : (entry * 10) / step, phase);
}

void TQDB::RequireFile() const {
    if (!FAssigned) Raise<EQDBNoFile>(16);
}

bool TQDB::CheckNoData() {
    if (FMain.Count() > 0 && FCurrent >= 0) return true;
    if (WarnNoData)
        WarnNoData(this);
    else
        Raise<EQDBNoData>(20, FFileName);
    return false;
}

bool TQDB::CheckReadOnly() {
    if (!FReadOnly) return true;
    if (WarnReadOnly)
        WarnReadOnly(this);
    else
        Raise<EQDBReadOnly>(4, FFileName);
    return false;
}

bool TQDB::Find(const QByteArray& key) {
    if (!FAssigned) return false;
    const int64_t i = FMain.Find(key);
    if (i < 0) return false;
    FCurrent = i;
    if (OnNavigate) OnNavigate(this);
    if (OnFound) OnFound(this);
    return true;
}

int64_t TQDB::DataEnd() const {
    return FDataSize;
}

QByteArray TQDB::ReadData(const TIndex& rec) const {
    if (rec.Flags & QDBCompressedFlag)
        throw EQDBNoCompress(
            17,
            QStringLiteral("The item is stored compressed in %1, which this program does not read")
                .arg(FFileName));
    QByteArray data;
    data.resize(rec.Size);
    if (rec.Size > 0 && !qdbfile::ReadAt(FDataFd, data.data(), size_t(rec.Size), rec.Offset))
        Raise<EQDBFileError>(2, FFileName);
    return data;
}

void TQDB::GetItem(QIODevice& stream) {
    RequireFile();
    if (!CheckNoData()) return;
    stream.seek(0);
    QByteArray data;
    if (!CacheGet(FCurrent, data)) {
        data = ReadData(FMain.RecOf(FCurrent));
        CacheOffer(FCurrent, data);
    }
    if (stream.write(data) != data.size()) Raise<EQDBFileError>(2, FFileName);
    stream.seek(0);
}

QByteArray TQDB::GetAdminItem(const QByteArray& key) {
    RequireFile();
    const int64_t i = FAdmin.Find(key);
    if (i < 0) Raise<EQDBIndexError>(18, QString::fromLatin1(key));
    return ReadData(FAdmin.RecOf(i));
}

void TQDB::AppendData(const QByteArray& bytes, TIndex& rec) {
    if (FDataSize + bytes.size() > INT32_MAX) Raise<EQDBFileError>(11, FFileName);
    if (!bytes.isEmpty() &&
        !qdbfile::WriteAt(FDataFd, bytes.constData(), size_t(bytes.size()), off_t(FDataSize)))
        RaiseFile(2);
    rec.Offset = int32_t(FDataSize);
    rec.Size = int32_t(bytes.size());
    rec.Flags &= ~QDBCompressedFlag;
    FDataSize += bytes.size();
}

void TQDB::AddItem(QIODevice& stream, const QByteArray& rawKey) {
    RequireFile();
    stream.seek(0);
    if (!CheckReadOnly()) return;
    if (FCompression) throw EQDBNoCompress(17, QDBMessage(17));
    const QByteArray key = rawKey.left(MaxKey);
    if (key.isEmpty() || key.contains('\0'))
        throw EQDBBadKey(
            0, QStringLiteral("The key '%1' cannot be stored").arg(QString::fromLatin1(key)));
    if (FMain.Find(key) >= 0) Raise<EQDBIndexError>(12);
    const QByteArray data = stream.readAll();
    TIndex rec;
    AppendData(data, rec);
    FCurrent = FMain.InsertSorted(key, rec);
    CacheOffer(FCurrent, data);
    FModified = true;
    if (OnAdded) OnAdded(this);
    if (OnNavigate) OnNavigate(this);
    stream.seek(0);
}

void TQDB::ChangeItem(QIODevice& stream) {
    RequireFile();
    if (!CheckNoData()) return;
    if (!CheckReadOnly()) return;
    if (FCompression) throw EQDBNoCompress(17, QDBMessage(17));
    stream.seek(0);
    CacheDrop(FCurrent);
    const QByteArray data = stream.readAll();
    TIndex rec = FMain.RecOf(FCurrent);
    if (data.size() > rec.Size) {
        TIndex fresh;
        AppendData(data, fresh);
        rec = fresh; // same key, same sorted place
    } else {
        if (!data.isEmpty() &&
            !qdbfile::WriteAt(FDataFd, data.constData(), size_t(data.size()), rec.Offset))
            RaiseFile(11);
        rec.Size = int32_t(data.size());
        rec.Flags &= ~QDBCompressedFlag;
    }
    FMain.SetRec(FCurrent, rec);
    CacheOffer(FCurrent, data);
    FModified = true;
    stream.seek(0);
    if (OnChanged) OnChanged(this);
}

void TQDB::WriteIndex() {
    QString tmp;
    const int fd = MakeTemp(FTempFolder, "QDT", tmp);
    if (fd < 0) Raise<EQDBFileError>(15);
    Fd out(fd);
    QByteArray buf;
    buf.reserve(IndexWriteBuffer + MaxKey + 16);
    off_t at = 0;
    auto flush = [&] {
        if (!buf.isEmpty() && !qdbfile::WriteAt(fd, buf.constData(), size_t(buf.size()), at)) {
            const int e = errno;
            qdbfile::Remove(Path(tmp).constData());
            errno = e;
            RaiseFile(0);
        }
        at += buf.size();
        buf.clear();
    };
    const int count = FAdmin.Count() + FMain.Count();
    PutInt(buf, count);
    const int step = count / 10 + 1;
    int n = 0;
    for (const TQDBList* list : {&FAdmin, &FMain}) {
        for (int k = list->Count() - 1; k >= 0; --k, ++n) {
            if (n % step == 0) Progress(n, step, 1);
            const int64_t id = list->IdAt(k);
            const TIndex rec = list->RecOf(id);
            buf.append(list->KeyOf(id));
            buf.append('\0');
            PutInt(buf, rec.Offset);
            PutInt(buf, rec.Size);
            PutInt(buf, rec.Flags);
            if (buf.size() >= IndexWriteBuffer) flush();
        }
    }
    flush();
    Progress(0, 0, 1);
    if (!qdbfile::Rename(Path(tmp).constData(), Path(FIndexName).constData())) {
        const int e = errno;
        qdbfile::Remove(Path(tmp).constData());
        errno = e;
        RaiseFile(15);
    }
    // The new index keeps its lock under the working name; the old one goes with its file.
    qdbfile::Close(FIndexFd);
    FIndexFd = out.Release();
}

void TQDB::Assemble() {
    if (StampOf(FFileName) != FStamp) {
        bool confirm = false;
        if (BeforeOverWrite) BeforeOverWrite(this, confirm);
        if (!confirm) {
            const QFileInfo info(FFileName);
            QString name = info.fileName();
            do
                name = QStringLiteral("1.") + name;
            while (QFileInfo::exists(info.absolutePath() + QLatin1Char('/') + name));
            FFileName = info.absolutePath() + QLatin1Char('/') + name;
        }
    }
    const QString folder = FolderOf(FFileName);
    QString tmp;
    const int fd = MakeTemp(folder, "QDD", tmp);
    if (fd < 0) RaiseFile(15);
    bool ok;
    int e = 0;
    {
        Fd out(fd);
        struct stat st {};
        ok = qdbfile::StatFd(FIndexFd, &st);
        const int64_t i = ok ? st.st_size : 0;
        QByteArray head("QDB\0", 4);
        if (!FPasswordDigest.isEmpty()) head += QByteArray("QPW\0", 4) + FPasswordDigest;
        PutInt(head, int32_t(FDataSize));
        off_t at = 0;
        ok = ok && qdbfile::WriteAt(fd, head.constData(), size_t(head.size()), at);
        at += head.size();
        ok = ok && CopyRange(FDataFd, 0, fd, at, FDataSize);
        at += FDataSize;
        QByteArray mid("QIX\0", 4);
        PutInt(mid, int32_t(i));
        ok = ok && qdbfile::WriteAt(fd, mid.constData(), 8, at);
        at += 8;
        ok = ok && CopyRange(FIndexFd, 0, fd, at, i);
        ok = ok && qdbfile::Flush(fd);
        // Renamed while it is still open and locked, so that no sweep takes it for stale.
        ok = ok && qdbfile::Rename(Path(tmp).constData(), Path(FFileName).constData());
        e = errno;
        if (!ok) qdbfile::Remove(Path(tmp).constData());
    }
    if (!ok) {
        errno = e;
        RaiseFile(0);
    }
    qdbfile::FlushFolder(Path(folder).constData());
    FStamp = StampOf(FFileName);
}

void TQDB::Save() {
    if (!FAssigned || FReadOnly || !FModified) return;
    WriteIndex();
    Assemble();
    FModified = false;
}

void TQDB::Close() {
    if (!FAssigned) return;
    const bool write = !FReadOnly && FSaveOnClose;
    if (write) WriteIndex();
    CacheEmpty();
    FModified = false;
    if (write) Assemble();
    DropWorking();
    Progress(0, 0, 1);
}

void TQDB::DropWorking() {
    // The names go while their locks are held, so that they never name another's files.
    if (!FIndexName.isEmpty()) qdbfile::Remove(Path(FIndexName).constData());
    if (!FDataName.isEmpty()) qdbfile::Remove(Path(FDataName).constData());
    qdbfile::Close(FIndexFd);
    qdbfile::Close(FDataFd);
    FIndexFd = FDataFd = -1;
    FDataName.clear();
    FIndexName.clear();
    FMain.Clear();
    FAdmin.Clear();
    CacheEmpty();
    FCurrent = -1;
    FReadOnly = false;
    FPasswordDigest.clear();
    FAssigned = false;
    FDataSize = 0;
}

// --- the item cache ---------------------------------------------------------------------

void TQDB::CacheOffer(int64_t id, const QByteArray& data) {
    if (data.size() > FCacheSize) return;
    CacheDrop(id);
    while (FCacheBytes + data.size() > FCacheSize && !FAge.empty()) {
        const auto old = FCache.find(FAge.front());
        if (old != FCache.end()) {
            FCacheBytes -= old->Data.size();
            FCache.erase(old);
        }
        FAge.pop_front();
    }
    FAge.push_back(id);
    FCache.insert(id, {data, std::prev(FAge.end())});
    FCacheBytes += data.size();
    ++FAccesses;
}

bool TQDB::CacheGet(int64_t id, QByteArray& data) {
    const auto it = FCache.find(id);
    if (it == FCache.end()) return false;
    data = it->Data;
    FAge.splice(FAge.end(), FAge, it->Age);
    ++FHits;
    ++FAccesses;
    return true;
}

void TQDB::CacheDrop(int64_t id) {
    const auto it = FCache.find(id);
    if (it == FCache.end()) return;
    FCacheBytes -= it->Data.size();
    FAge.erase(it->Age);
    FCache.erase(it);
}

void TQDB::CacheEmpty() {
    FCache.clear();
    FAge.clear();
    FCacheBytes = 0;
    FHits = FAccesses = 0;
}

} // namespace cd
