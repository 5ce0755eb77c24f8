#pragma once

// TQDB: the disc catalogue, a keyed item store in one file. While a file is assigned its two
// sections live in working files in the temporary folder; the catalogue itself is rewritten
// whole, beside itself and renamed over it, at every Save and at close.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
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

// A key list: its capacity grows by powers of four, 4^k entries seen as 2^k blocks of 2^k.
class TQDBList {
public:
    struct Entry {
        QByteArray Key;
        TIndex Rec;
    };
    static constexpr int64_t MaxCapacity = 268402689; // 16383 squared
    // The capacity a list grows to when it must hold Needed entries; error 14 above the limit.
    static int64_t CapacityFor(int64_t needed);
    static int BlockSize(int64_t capacity);

    bool CaseSensitive = false;

    int Count() const { return int(FItems.size()); }
    int64_t Capacity() const { return FCapacity; }
    const Entry& At(int i) const { return FItems[size_t(i)]; }
    Entry& At(int i) { return FItems[size_t(i)]; }
    int Compare(const QByteArray& a, const QByteArray& b) const;
    // First position whose key is not less than Key.
    int LowerBound(const QByteArray& key) const;
    int Find(const QByteArray& key) const; // -1 when missing
    void Append(Entry e);
    int InsertSorted(Entry e); // -1 when the key is present
    void RemoveAt(int i);
    void Reverse();
    void Clear();

private:
    void Reserve(int64_t needed);
    std::vector<Entry> FItems;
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
    QByteArray CurrentKey() const { return FCurrentKey; }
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
    void LoadIndex(const QByteArray& index);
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
    void CacheOffer(const QByteArray& key, const QByteArray& data);
    bool CacheGet(const QByteArray& key, QByteArray& data);
    void CacheDrop(const QByteArray& key);
    void CacheEmpty();
    [[noreturn]] void RaiseFile(int msg) const;

    QString FFileName, FFilter, FTempFolder;
    bool FUseGrepMatch = false, FCompression = false, FReadOnly = false, FSaveOnClose = true;
    bool FAssigned = false, FModified = false;
    TQDBList FMain, FAdmin;
    int FCurrent = -1;
    QByteArray FCurrentKey;
    int FDataFd = -1;
    int64_t FDataSize = 0;
    QString FDataName, FIndexName;
    Stamp FStamp;
    QByteArray FPasswordDigest; // the stored 20 bytes, empty without a password block

    int32_t FCacheSize = 65536;
    int64_t FCacheBytes = 0;
    int FHits = 0, FAccesses = 0;
    QHash<QByteArray, QByteArray> FCache;
    std::list<QByteArray> FAge;
};

} // namespace cd
