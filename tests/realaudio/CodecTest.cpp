#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "realaudio/Codec.h"

namespace {

// A folder holding the given empty files, the encoder's path in it.
class EncoderFolder {
public:
    explicit EncoderFolder(const std::vector<const char*>& files) {
        for (const char* f : files) {
            QFile file(Path(QString::fromLatin1(f)));
            file.open(QIODevice::WriteOnly);
        }
    }
    QString Path(const char* name) const { return FDir.filePath(QString::fromLatin1(name)); }
    QString Path(const QString& name) const { return FDir.filePath(name); }

private:
    QTemporaryDir FDir;
};

} // namespace

TEST(CodecTest, TablesHoldEveryEntryInOrder) {
    struct Case {
        const char* Version;
        size_t Count;
        int Index;
        const char* Code;
        const char* Name;
    };
    const Case cases[] = {
        {"3.1", 10, 0, "lpcJ 0", "RealAudio 2.0 - 14.4"},
        {"3.1", 10, 1, "28_8 0", "RealAudio 2.0 - 28.8"},
        {"3.1", 10, 9, "DNET 7", "RealAudio 3.0 - Dual ISDN Stereo"},
        {"3.1", 10, 2, "DNET 0", "RealAudio 3.0 - 28.8 Mono, narrow response"},
        {"5.1", 17, 3, "sipr 3", "16 Kbps Voice - Wideband"},
        {"5.1", 17, 4, "28_8 0", "15.2 Kbps Voice"},
        {"5.1", 17, 16, "dnet 11", "32 Kbps Music Stereo"},
        {"G2 beta 1", 21, 0, "sipr 0", "RealAudio 5.0 - 6.5 Kbps Voice"},
        {"G2 beta 1", 21, 15, "dnet 11", "32 Kbps Music Stereo"},
        {"G2 beta 1", 21, 20, "cook 4", "32 Kbps G2 Music"},
        {"G2 beta 2", 19, 0, "sipr2", "5 Kbps Voice"},
        {"G2 beta 2", 19, 5, "cook14", "64 Kbps Voice"},
        {"G2 beta 2", 19, 18, "cook13", "96 Kbps Stereo Music"},
    };
    for (const Case& c : cases) {
        const auto table = TCodec::Table(QString::fromLatin1(c.Version));
        ASSERT_EQ(table.size(), c.Count) << c.Version;
        EXPECT_STREQ(table[static_cast<size_t>(c.Index)].Code, c.Code) << c.Version;
        EXPECT_STREQ(table[static_cast<size_t>(c.Index)].Name, c.Name) << c.Version;
    }
    // Every code of a table is its own, so a carry-over finds exactly one entry.
    for (const char* version : {"3.1", "5.1", "G2 beta 1", "G2 beta 2"}) {
        QStringList codes;
        for (const auto& e : TCodec::Table(QString::fromLatin1(version)))
            codes << QString::fromLatin1(e.Code);
        EXPECT_EQ(codes.removeDuplicates(), 0) << version;
    }
    EXPECT_EQ(TCodec::Targets(),
              QStringList({u"28 Kbps Modems"_qs, u"56 Kbps Modems"_qs, u"Single ISDN"_qs,
                           u"Dual ISDN"_qs, u"Corporate LAN"_qs, u"LAN/T1 - High"_qs}));
    EXPECT_EQ(TCodec::Formats(), QStringList({u"Voice Only"_qs, u"Voice with Background Music"_qs,
                                              u"Music"_qs, u"Stereo Music"_qs}));
}

TEST(CodecTest, RebuildChoosesTheTableByFileNameAndBatchTool) {
    struct Case {
        std::vector<const char*> Files;
        const char* Encoder;
        int Count;
    };
    const Case cases[] = {
        {{}, "rvencode.exe", 17}, // no batch tool needed
        {{"rvbatch.exe"}, "rvencode.exe", 17},
        {{}, "encoder.exe", 10},
        {{}, "ENCODER.EXE", 10},                             // case ignored, as the driver does
        {{"rvbatch.exe", "rmbatch.exe"}, "realenc.exe", 21}, // G2 beta 1 first
        {{"rmbatch.exe"}, "realenc.exe", 19},
        {{"RMBatch.exe"}, "RealEnc.exe", 19},
        {{}, "realenc.exe", 0},
        {{}, "notepad.exe", 0},
    };
    for (const Case& c : cases) {
        EncoderFolder folder(c.Files);
        TCodec codec;
        codec.Rebuild(folder.Path(c.Encoder));
        EXPECT_EQ(codec.Count(), c.Count) << c.Encoder;
    }
}

TEST(CodecTest, SelectionRuleChangesOnlyForANewPositionInTheList) {
    EncoderFolder folder({});
    TCodec codec;
    EXPECT_EQ(codec.Index(), 0);
    codec.SetIndex(0); // empty list: nothing
    EXPECT_EQ(codec.Name(), QString());
    codec.Rebuild(folder.Path("encoder.exe"));
    EXPECT_EQ(codec.Index(), -1);
    codec.SetIndex(3);
    EXPECT_EQ(codec.Code(), u"DNET 1"_qs);
    EXPECT_EQ(codec.Name(), u"RealAudio 3.0 - 28.8 Mono, medium response"_qs);
    for (int ignored : {-1, 10, 3, 11}) {
        codec.SetIndex(ignored);
        EXPECT_EQ(codec.Index(), 3);
        EXPECT_EQ(codec.Code(), u"DNET 1"_qs);
    }
    codec.SetCode(u"x"_qs);
    codec.SetName(u"x"_qs);
    codec.SetList({u"x"_qs});
    EXPECT_EQ(codec.Code(), u"DNET 1"_qs);
    EXPECT_EQ(codec.Count(), 10);
    EXPECT_EQ(codec.IndexOfName(u"realaudio 2.0 - 28.8"_qs), 1);
    EXPECT_EQ(codec.IndexOfName(u"nothing"_qs), -1);
}

TEST(CodecTest, RebuildCarriesTheSelectionOverByCodeExactly) {
    EncoderFolder folder({"rvbatch.exe"});
    EncoderFolder beta2({"rmbatch.exe"});
    struct Case {
        QString From;
        int Selected;
        QString To;
        int Index;
        const char* Name;
    };
    const Case cases[] = {
        {folder.Path("realenc.exe"), 0, folder.Path("rvencode.exe"), 0, "6.5 Kbps Voice"},
        {folder.Path("encoder.exe"), 1, folder.Path("rvencode.exe"), 4, "15.2 Kbps Voice"},
        {folder.Path("encoder.exe"), 2, folder.Path("rvencode.exe"), -1, ""}, // DNET vs dnet
        {folder.Path("realenc.exe"), 0, beta2.Path("realenc.exe"), -1, ""},   // sipr 0 vs sipr0
        {folder.Path("encoder.exe"), 1, QString(), -1, ""},
        {folder.Path("rvencode.exe"), 7, folder.Path("realenc.exe"), 6,
         "16 Kbps Music - High Response"},
    };
    for (const Case& c : cases) {
        TCodec codec;
        codec.Rebuild(c.From);
        codec.SetIndex(c.Selected);
        ASSERT_EQ(codec.Index(), c.Selected);
        codec.Rebuild(c.To);
        EXPECT_EQ(codec.Index(), c.Index) << c.To.toStdString();
        EXPECT_EQ(codec.Name(), QString::fromLatin1(c.Name));
        EXPECT_EQ(codec.Code().isEmpty(), c.Index < 0);
        if (c.Index >= 0) {
            EXPECT_EQ(codec.Code(), codec.CodeAt(c.Index));
        }
    }
    TCodec empty;
    empty.Rebuild(QString());
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.Index(), -1);
}
