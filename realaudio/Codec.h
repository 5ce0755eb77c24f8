#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The codecs each generation of the outside encoder offers, as display names with their
// codes, the user's choice among them, and the target audience and audio format that the
// newest generation is told instead of a code.
// The file `name` in `folder`: the exact name, or else the one entry that matches it without
// regard to case (the encoders come from a file system that ignored case); empty if none.
QString FindBesideEncoder(const QString& folder, const QString& name);

class TCodec {
public:
    struct TEntry {
        const char* Code;
        const char* Name;
    };

    bool RealPlayer5() const { return FRealPlayer5; }
    void SetRealPlayer5(bool value) { FRealPlayer5 = value; }
    QString Code() const { return FCode; }
    void SetCode(const QString&) {}
    int Index() const { return FIndex; }
    void SetIndex(int value);
    // Display names, in table order; CodeAt gives the code attached to each.
    QStringList List() const;
    void SetList(const QStringList&) {}
    int Count() const { return static_cast<int>(FList.size()); }
    QString CodeAt(int index) const;
    QString Name() const { return FName; }
    void SetName(const QString&) {}
    int Target() const { return FTarget; }
    void SetTarget(int value) { FTarget = value; }
    int Format() const { return FFormat; }
    void SetFormat(int value) { FFormat = value; }

    // Refills the list for the encoder at `path` and carries the selection over by code.
    void Rebuild(const QString& path);

    // The position of the first display name equal to `name` ignoring case, or -1.
    int IndexOfName(const QString& name) const;

    // The tables, by generation ("3.1", "5.1", "G2 beta 1", "G2 beta 2").
    static std::vector<TEntry> Table(const QString& version);
    static QStringList Targets();
    static QStringList Formats();

private:
    bool FRealPlayer5 = false;
    int FIndex = 0;
    int FTarget = 0;
    int FFormat = 0;
    QString FName;
    QString FCode;
    std::vector<std::pair<QString, QString>> FList; // display name, code
};
