#include "cd/QDB.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QtEndian>

#include <unistd.h>

#include <algorithm>
#include <bit>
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

// Reads a section of the catalogue through a buffer of the section's size, at least 1 KiB
// and at most 512 KiB (larger only while one entry is longer than that), and copies each
// piece it reads into a working file, so that the section is read once for both.
class TSectionReader {
public:
    TSectionReader(int from, int64_t at, int64_t size, int copyTo)
        : FFrom(from), FTo(copyTo), FAt(at), FLeft(size),
          FBuf(size_t(std::clamp(size, MinCopyBuffer, MaxCopyBuffer))) {}
    // The errno of the read or write that failed, 0 while none has.
    int Error() const { return FError; }
    // The next N bytes, taken; null when the section ends first.
    const char* Take(size_t n) {
        while (FEnd - FPos < n)
            if (!Fill()) return nullptr;
        const char* p = FBuf.data() + FPos;
        FPos += n;
        return p;
    }
    // The next entry: the bytes up to a zero byte, then Tail bytes after it, all taken; false
    // when the section ends first. Both stay readable until the next call.
    bool Entry(QByteArrayView& key, const char*& tail, size_t tailSize) {
        size_t scanned = 0, len = 0;
        for (;;) {
            const char* from = FBuf.data() + FPos;
            const void* zero = std::memchr(from + scanned, 0, FEnd - FPos - scanned);
            if (zero) {
                len = size_t(static_cast<const char*>(zero) - from);
                break;
            }
            scanned = FEnd - FPos;
            if (!Fill()) return false;
        }
        while (FEnd - FPos < len + 1 + tailSize)
            if (!Fill()) return false;
        key = QByteArrayView(FBuf.data() + FPos, qsizetype(len));
        tail = FBuf.data() + FPos + len + 1;
        FPos += len + 1 + tailSize;
        return true;
    }
    // Copies the rest of the section unread; false on an error.
    bool Drain() {
        while (FLeft > 0) {
            FPos = FEnd;
            if (!Fill()) return false;
        }
        return true;
    }

private:
    // Reads the next piece after the unread bytes, which move to the front first.
    bool Fill() {
        if (FLeft == 0 || FError) return false;
        if (FPos > 0) {
            std::memmove(FBuf.data(), FBuf.data() + FPos, FEnd - FPos);
            FEnd -= FPos;
            FPos = 0;
        }
        if (FEnd == FBuf.size()) FBuf.resize(FBuf.size() * 2);
        const size_t n = size_t(std::min(FLeft, int64_t(FBuf.size() - FEnd)));
        char* p = FBuf.data() + FEnd;
        if (!qdbfile::ReadAt(FFrom, p, n, off_t(FAt)) ||
            !qdbfile::WriteAt(FTo, p, n, off_t(FCopied))) {
            FError = errno ? errno : EIO;
            return false;
        }
        FAt += int64_t(n);
        FCopied += int64_t(n);
        FLeft -= int64_t(n);
        FEnd += n;
        return true;
    }

    int FFrom, FTo;
    int64_t FAt, FLeft, FCopied = 0;
    std::vector<char> FBuf;
    size_t FPos = 0, FEnd = 0;
    int FError = 0;
};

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

void TByteArena::Reserve(size_t capacity) {
    if (capacity <= FCapacity) return;
    void* p = std::realloc(FData, capacity);
    if (!p) throw std::bad_alloc();
    FData = static_cast<char*>(p);
    FCapacity = capacity;
}

char* TByteArena::Extend(size_t bytes) {
    if (FSize + bytes > FCapacity) Reserve(std::max({FSize + bytes, FCapacity * 2, size_t(4096)}));
    char* p = FData + FSize;
    FSize += bytes;
    return p;
}

void TByteArena::Clear() {
    std::free(FData);
    FData = nullptr;
    FSize = FCapacity = 0;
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
        FArena.Reserve(indexBytes + 3 * size_t(entries));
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
    const char* p = FArena.Data() + id;
    return {p + RecordHead, qsizetype(uchar(p[sizeof(TIndex)]))};
}

TIndex TQDBList::RecOf(int64_t id) const {
    TIndex rec;
    std::memcpy(&rec, FArena.Data() + id, sizeof rec);
    return rec;
}

void TQDBList::SetRec(int64_t id, const TIndex& rec) {
    std::memcpy(FArena.Data() + id, &rec, sizeof rec);
}

uint32_t TQDBList::Store(QByteArrayView key, const TIndex& rec) {
    const qsizetype len = std::min<qsizetype>(key.size(), MaxKey);
    const size_t at = FArena.Size();
    const size_t size = (RecordHead + size_t(len) + 3) & ~size_t(3);
    if (at + size >= Empty) Raise<EQDBListError>(9, QString::number(Count() + 1));
    char* p;
    try {
        p = FArena.Extend(size);
    } catch (const std::bad_alloc&) {
        Raise<EQDBListError>(17);
    }
    std::memcpy(p, &rec, sizeof rec);
    p[sizeof(TIndex)] = char(len);
    std::memcpy(p + RecordHead, key.data(), size_t(len));
    return uint32_t(at);
}

// Keys are compared and hashed eight bytes at a time.
namespace {

constexpr uint64_t Ones = 0x0101010101010101ull;

uint64_t Word(const unsigned char* p) {
    return qFromLittleEndian<quint64>(p);
}

// The bytes of a key from At to its end, fewer than eight, as a word with zeros after them:
// the key's last eight bytes shifted down when it has eight.
uint64_t TailWord(const unsigned char* key, size_t size, size_t at) {
    const size_t n = size - at;
    if (size >= 8) return Word(key + size - 8) >> (8 * (8 - n));
    uint64_t w = 0;
    for (size_t i = n; i-- > 0;)
        w = w << 8 | key[at + i];
    return w;
}

// A word with the letters A to Z of its bytes made lower case, every other byte as it was.
uint64_t FoldWord(uint64_t w) {
    const uint64_t low = w & (0x7f * Ones);
    const uint64_t fromA = low + (0x80 - 'A') * Ones;     // top bit set from 'A' up
    const uint64_t pastZ = low + (0x80 - 'Z' - 1) * Ones; // top bit set above 'Z'
    const uint64_t upper = fromA & ~pastZ & ~w & (0x80 * Ones);
    return w | (upper >> 2);
}

// The high and low halves of the full product, added without carry: every bit of both
// factors reaches the low bits that pick a slot and the high bits that make the tag.
uint64_t Mix(uint64_t a, uint64_t b) {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return uint64_t(r) ^ uint64_t(r >> 64);
}

// -1, 0 or 1 as the first differing byte of two unequal words (lowest byte first) compares.
int CompareWords(uint64_t p, uint64_t q) {
    const int at = std::countr_zero(p ^ q) & ~7;
    return ((p >> at) & 0xff) < ((q >> at) & 0xff) ? -1 : 1;
}

} // namespace

int TQDBList::Compare(QByteArrayView a, QByteArrayView b) const {
    const size_t n = size_t(std::min(a.size(), b.size()));
    const auto* x = reinterpret_cast<const unsigned char*>(a.data());
    const auto* y = reinterpret_cast<const unsigned char*>(b.data());
    size_t i = 0;
    for (; i < n; i += 8) {
        uint64_t p = n - i >= 8 ? Word(x + i) : TailWord(x, n, i);
        uint64_t q = n - i >= 8 ? Word(y + i) : TailWord(y, n, i);
        if (!FCaseSensitive) {
            p = FoldWord(p);
            q = FoldWord(q);
        }
        if (p != q) return CompareWords(p, q);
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

// A hash of the bytes as they compare, a word at a time.
uint64_t TQDBList::Hash(QByteArrayView key) const {
    constexpr uint64_t K = 0x9e3779b97f4a7c15ull;
    const auto* p = reinterpret_cast<const unsigned char*>(key.data());
    const size_t n = size_t(key.size());
    uint64_t h = K ^ n;
    for (size_t i = 0; i < n; i += 8) {
        const uint64_t w = n - i >= 8 ? Word(p + i) : TailWord(p, n, i);
        h = Mix(h ^ (FCaseSensitive ? w : FoldWord(w)), K);
    }
    return Mix(h, 0xbf58476d1ce4e5b9ull);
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
    constexpr size_t Ahead = 16;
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
    FArena.Clear();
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
        if (!CopyRange(in.F, off_t(dataAt), fd, 0, d)) RaiseFile(0);
    }
    if (dataFd < 0) RaiseFile(15);
    FDataSize = d;
    try {
        LoadIndex(in.F, indexAt, i);
    } catch (const std::bad_alloc&) {
        Raise<EQDBListError>(17);
    }
    FAssigned = true;
    FModified = false;
    const int64_t ci = FAdmin.Find("QDBCaseSensitive");
    if (ci >= 0) {
        const QByteArray v = ReadData(FAdmin.RecOf(ci));
        FMain.SetCaseSensitive(v.size() == 1 && v[0] == 1);
    }
}

void TQDB::LoadIndex(int from, int64_t at, int64_t size) {
    auto bad = [this] { Raise<EQDBFileError>(2, FFileName); };
    TSectionReader in(from, at, size, FIndexFd);
    auto ended = [&] {
        if (in.Error()) {
            errno = in.Error();
            RaiseFile(0);
        }
        bad();
    };
    const char* head = in.Take(4);
    if (!head) ended();
    const int64_t count = GetInt(head);
    if (count < 0 || count > (size - 4) / MinEntry) bad();
    FMain.Clear();
    FAdmin.Clear();
    FMain.SetCaseSensitive(false);
    FMain.Reserve(count, size_t(size));
    const int step = int(count / 10 + 1);
    QByteArrayView key;
    const char* p = nullptr;
    for (int64_t n = 0; n < count; ++n) {
        if (n % step == 0) Progress(int(n), step, 0);
        if (!in.Entry(key, p, 12)) ended();
        TIndex rec;
        rec.Offset = GetInt(p);
        rec.Size = GetInt(p + 4);
        rec.Flags = GetInt(p + 8);
        if (rec.Offset < 0 || rec.Size < 0 || int64_t(rec.Offset) + rec.Size > FDataSize ||
            (rec.Flags & ~(QDBAdminFlag | QDBCompressedFlag)) != 0)
            bad();
        key = key.first(std::min<qsizetype>(key.size(), MaxKey));
        if (rec.Flags & QDBAdminFlag) {
            if (FAdmin.InsertSorted(key, rec) < 0) Raise<EQDBListError>(9, QString::number(n + 1));
        } else {
            FMain.Append(key, rec);
        }
    }
    // the rest of the section, which readers ignore, still belongs in the working copy
    if (!in.Drain()) ended();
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
    // room for one more entry once the buffer is full
    std::vector<char> buf(IndexWriteBuffer + MaxKey + 1 + sizeof(TIndex));
    size_t used = 0;
    off_t at = 0;
    auto flush = [&] {
        if (used > 0 && !qdbfile::WriteAt(fd, buf.data(), used, at)) {
            const int e = errno;
            qdbfile::Remove(Path(tmp).constData());
            errno = e;
            RaiseFile(0);
        }
        at += off_t(used);
        used = 0;
    };
    auto put = [&](int32_t v) {
        qToLittleEndian(v, buf.data() + used);
        used += 4;
    };
    const int count = FAdmin.Count() + FMain.Count();
    put(count);
    const int step = count / 10 + 1;
    int n = 0;
    for (const TQDBList* list : {&FAdmin, &FMain}) {
        for (int k = list->Count() - 1; k >= 0; --k, ++n) {
            if (n % step == 0) Progress(n, step, 1);
            const int64_t id = list->IdAt(k);
            const TIndex rec = list->RecOf(id);
            const QByteArrayView key = list->KeyOf(id);
            std::memcpy(buf.data() + used, key.data(), size_t(key.size()));
            used += size_t(key.size());
            buf[used++] = '\0';
            put(rec.Offset);
            put(rec.Size);
            put(rec.Flags);
            if (used >= size_t(IndexWriteBuffer)) flush();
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
