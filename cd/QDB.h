#pragma once

// TQDB: the disc catalogue, a keyed item store in one file. While a file is assigned its two
// sections live in working files in the temporary folder; the catalogue itself is rewritten
// whole, beside itself and renamed over it, at every Save and at close.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <list>
#include <stdexcept>
#include <vector>

class QIODevice;

namespace cd {

QString QDBMessage(int number);

class EQDBError : public std::runtime_error {
public:
    EQDBError(int number, const QString& text);
    int Number() const { return FNumber; }
    QString Text() const { return FText; }

private:
    int FNumber;
    QString FText;
};
class EQDBListError : public EQDBError {
    using EQDBError::EQDBError;
};
class EQDBFileError : public EQDBError {
    using EQDBError::EQDBError;
};
class EQDBIndexError : public EQDBError {
    using EQDBError::EQDBError;
};
class EQDBInvalidPW : public EQDBError {
    using EQDBError::EQDBError;
};
class EQDBNoCompress : public EQDBError {
    using EQDBError::EQDBError;
};
class EQDBBadKey : public EQDBError {
    using EQDBError::EQDBError;
};
class EQDBOutOfBounds : public EQDBIndexError {
    using EQDBIndexError::EQDBIndexError;
};
class EQDBNoData : public EQDBIndexError {
    using EQDBIndexError::EQDBIndexError;
};
class EQDBReadOnly : public EQDBIndexError {
    using EQDBIndexError::EQDBIndexError;
};
class EQDBNoFile : public EQDBIndexError {
    using EQDBIndexError::EQDBIndexError;
};

struct TIndex {
    int32_t Offset = 0;
    int32_t Size = 0;
    int32_t Flags = 0;
};

constexpr int32_t QDBAdminFlag = 1;
constexpr int32_t QDBCompressedFlag = 2;

// The bytes of a key list's records: they grow without being cleared first, and a large
// block grows by remapping instead of copying.
class TByteArena {
public:
    TByteArena() = default;
    ~TByteArena() { std::free(FData); }
    TByteArena(const TByteArena&) = delete;
    TByteArena& operator=(const TByteArena&) = delete;
    char* Data() const { return FData; }
    size_t Size() const { return FSize; }
    // Both throw std::bad_alloc when the memory cannot be had.
    void Reserve(size_t capacity);
    char* Extend(size_t bytes); // the first of Bytes new bytes, their contents undefined
    void Clear();

private:
    char* FData = nullptr;
    size_t FSize = 0, FCapacity = 0;
};

// A key list: its capacity grows by powers of four, 4^k entries seen as 2^k blocks of 2^k.
// Each entry is one record in a byte arena (its index record, the key's length and the key's
// bytes), named by its place there (its id) for as long as the list lives, while a list of
// ids keeps the key order. A list in strict key order also has a hash index of its keys, so
// that a find reads a slot and one record instead of two places per step of a binary search.
// A list loaded out of order is searched by halving only, as the catalogue's readers always
// have.
class TQDBList {
public:
    struct Entry {
        QByteArray Key;
        TIndex Rec;
    };
    static constexpr int64_t MaxCapacity = 268402689; // 16383 squared
    static constexpr int MaxKey = 255;
    // The capacity a list grows to when it must hold Needed entries; error 14 above the limit.
    static int64_t CapacityFor(int64_t needed);
    static int BlockSize(int64_t capacity);

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool on);

    int Count() const { return int(FOrder.size()); }
    int64_t Capacity() const { return FCapacity; }
    // The entry at a place in key order, and its id.
    Entry At(int i) const { return {KeyOf(IdAt(i)).toByteArray(), RecOf(IdAt(i))}; }
    int64_t IdAt(int i) const { return FOrder[size_t(i)]; }
    // The parts of an entry by its id; its key never changes.
    QByteArrayView KeyOf(int64_t id) const;
    TIndex RecOf(int64_t id) const;
    void SetRec(int64_t id, const TIndex& rec);
    int Compare(QByteArrayView a, QByteArrayView b) const;
    // First place in key order whose key is not less than Key.
    int LowerBound(QByteArrayView key) const;
    int64_t Find(QByteArrayView key) const; // the id, -1 when missing
    // Loading: entries as they come, then Reverse and Reindex once all are in.
    void Append(QByteArrayView key, const TIndex& rec);
    void Reverse();
    // Indexes the list when it is in strict key order; false when two neighbours have one key.
    bool Reindex();
    // Room for a loaded index of Entries entries in IndexBytes bytes of the file.
    void Reserve(int64_t entries, size_t indexBytes);
    int64_t InsertSorted(QByteArrayView key, const TIndex& rec); // the id, -1 when present
    int64_t InsertSorted(const Entry& e) { return InsertSorted(e.Key, e.Rec); }
    void Clear();

private:
    struct Slot {
        uint32_t Tag = 0;
        uint32_t Id = Empty;
    };
    static constexpr uint32_t Empty = 0xffffffffu;
    void Reserve(int64_t needed);
    uint32_t Store(QByteArrayView key, const TIndex& rec);
    uint64_t Hash(QByteArrayView key) const;
    void HashInsert(uint32_t id);
    void HashPlace(uint32_t id, uint64_t hash);
    void HashRebuild(size_t count);
    bool Equal(QByteArrayView a, QByteArrayView b) const;

    TByteArena FArena;
    std::vector<uint32_t> FOrder; // ids in key order
    std::vector<Slot> FSlots;     // empty while the list is out of key order
    bool FSorted = true, FCaseSensitive = false;
    int64_t FCapacity = 0;
};

class TQDB {
public:
    using TNotify = std::function<void(TQDB*)>;
    using TConfirm = std::function<void(TQDB*, bool& confirm)>;
    using TProgress = std::function<void(TQDB*, int percent, int phase)>;
    using TPassword = std::function<void(TQDB*, QString& password)>;

    TQDB();
    ~TQDB();
    TQDB(const TQDB&) = delete;
    TQDB& operator=(const TQDB&) = delete;

    QString AboutAuthor() const { return QStringLiteral("Corvelle"); }
    void SetAboutAuthor(const QString&) {}
    QString AboutVersion() const { return QStringLiteral("2.91"); }
    void SetAboutVersion(const QString&) {}
    int CacheFrequency() const;
    void SetCacheFrequency(int);
    int32_t CacheSize() const { return FCacheSize; }
    void SetCacheSize(int32_t size);
    bool Compression() const { return FCompression; }
    void SetCompression(bool on) { FCompression = on; }
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& name);
    QString Filter() const { return FFilter; }
    void SetFilter(const QString& filter) { FFilter = filter; }
    bool UseGrepMatch() const { return FUseGrepMatch; }
    void SetUseGrepMatch(bool on) { FUseGrepMatch = on; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool on) { FReadOnly = on; }
    bool SaveOnClose() const { return FSaveOnClose; }
    void SetSaveOnClose(bool on) { FSaveOnClose = on; }
    // Where the working files go; the system's temporary folder unless set.
    QString TempFolder() const { return FTempFolder; }
    void SetTempFolder(const QString& folder) { FTempFolder = folder; }

    TNotify BeforeKill;
    TConfirm BeforeOverWrite;
    TProgress ProgressUpdate;
    TNotify WarnNoData, WarnOutOfBounds, WarnReadOnly;
    TNotify OnAdded, OnChanged, OnFound, OnNavigate, OnFileAssigned;
    TPassword OnDemandPassword;
    TNotify OnDeleted, OnKilled;

    bool Find(const QByteArray& key);
    void GetItem(QIODevice& stream);
    void AddItem(QIODevice& stream, const QByteArray& key);
    void ChangeItem(QIODevice& stream);
    int ItemCount() const { return FMain.Count(); }
    QByteArray CurrentKey() const {
        return FCurrent >= 0 ? FMain.KeyOf(FCurrent).toByteArray() : QByteArray();
    }
    // The key of ordinary item I in key order.
    QByteArray KeyAt(int i) const { return FMain.At(i).Key; }
    // Reads an administration item; error 18 when missing.
    QByteArray GetAdminItem(const QByteArray& key);
    // Writes the catalogue through now (new index, assembled file), the file staying
    // assigned; nothing happens when nothing changed since the last write.
    void Save();
    bool Modified() const { return FModified; }

private:
    struct Stamp {
        bool Valid = false;
        uint64_t Inode = 0;
        int64_t Sec = 0, Nsec = 0, Size = 0;
        bool operator==(const Stamp&) const = default;
    };
    void Open();
    void Close();
    // Reads the index section at At in From into the key lists, copying it to the working
    // index file on the way.
    void LoadIndex(int from, int64_t at, int64_t size);
    void WriteIndex();
    void Assemble();
    void DropWorking();
    Stamp StampOf(const QString& path) const;
    int64_t DataEnd() const;
    void AppendData(const QByteArray& bytes, TIndex& rec);
    QByteArray ReadData(const TIndex& rec) const;
    void Progress(int entry, int step, int phase);
    void RequireFile() const;
    bool CheckNoData();
    bool CheckReadOnly();
    // The cache goes by the item's id, which stands for its exact key while the file is open.
    void CacheOffer(int64_t id, const QByteArray& data);
    bool CacheGet(int64_t id, QByteArray& data);
    void CacheDrop(int64_t id);
    void CacheEmpty();
    [[noreturn]] void RaiseFile(int msg) const;

    QString FFileName, FFilter, FTempFolder;
    bool FUseGrepMatch = false, FCompression = false, FReadOnly = false, FSaveOnClose = true;
    bool FAssigned = false, FModified = false;
    TQDBList FMain, FAdmin;
    int64_t FCurrent = -1;           // the id of the current item in the main index
    int FDataFd = -1, FIndexFd = -1; // open, and locked, while a file is assigned
    int64_t FDataSize = 0;
    QString FDataName, FIndexName;
    Stamp FStamp;
    QByteArray FPasswordDigest; // the stored 20 bytes, empty without a password block

    int32_t FCacheSize = 65536;
    int64_t FCacheBytes = 0;
    int FHits = 0, FAccesses = 0;
    struct Cached {
        QByteArray Data;
        std::list<int64_t>::iterator Age;
    };
    QHash<int64_t, Cached> FCache;
    std::list<int64_t> FAge; // oldest first
};

} // namespace cd
