#include "realaudio/Codec.h"

#include <QDir>
#include <QFileInfo>

#include "app/Frame.h"

namespace {

const std::vector<TCodec::TEntry> kTable31 = {
    {"lpcJ 0", "RealAudio 2.0 - 14.4"},
    {"28_8 0", "RealAudio 2.0 - 28.8"},
    {"DNET 0", "RealAudio 3.0 - 28.8 Mono, narrow response"},
    {"DNET 1", "RealAudio 3.0 - 28.8 Mono, medium response"},
    {"DNET 2", "RealAudio 3.0 - 28.8 Mono, full response"},
    {"DNET 3", "RealAudio 3.0 - 28.8 Stereo"},
    {"DNET 4", "RealAudio 3.0 - ISDN Mono"},
    {"DNET 5", "RealAudio 3.0 - ISDN Stereo"},
    {"DNET 6", "RealAudio 3.0 - Dual ISDN Mono"},
    {"DNET 7", "RealAudio 3.0 - Dual ISDN Stereo"},
};

const std::vector<TCodec::TEntry> kTable51 = {
    {"sipr 0", "6.5 Kbps Voice"},
    {"sipr 1", "8.5 Kbps Voice"},
    {"sipr 2", "5 Kbps Voice"},
    {"sipr 3", "16 Kbps Voice - Wideband"},
    {"28_8 0", "15.2 Kbps Voice"},
    {"dnet 0", "16 Kbps Music - Low Response"},
    {"dnet 1", "16 Kbps Music - Medium Response"},
    {"dnet 2", "16 Kbps Music - High Response"},
    {"dnet 3", "20 Kbps Music Stereo"},
    {"dnet 4", "40 Kbps Music Mono"},
    {"dnet 5", "40 Kbps Music Stereo"},
    {"dnet 6", "80 Kbps Music Mono"},
    {"dnet 7", "80 Kbps Music Stereo"},
    {"dnet 8", "8 Kbps Music"},
    {"dnet 9", "12 Kbps Music"},
    {"dnet 10", "32 Kbps Music Mono"},
    {"dnet 11", "32 Kbps Music Stereo"},
};

const std::vector<TCodec::TEntry> kTableG2b1 = {
    {"sipr 0", "RealAudio 5.0 - 6.5 Kbps Voice"},
    {"sipr 1", "RealAudio 5.0 - 8.5 Kbps Voice"},
    {"sipr 2", "RealAudio 5.0 - 5 Kbps Voice"},
    {"sipr 3", "RealAudio 5.0 - 16 Kbps Voice - Wideband"},
    {"dnet 0", "16 Kbps Music - Low Response"},
    {"dnet 1", "16 Kbps Music - Medium Response"},
    {"dnet 2", "16 Kbps Music - High Response"},
    {"dnet 3", "20 Kbps Music Stereo"},
    {"dnet 4", "40 Kbps Music Mono"},
    {"dnet 5", "40 Kbps Music Stereo"},
    {"dnet 6", "80 Kbps Music Mono"},
    {"dnet 7", "80 Kbps Music Stereo"},
    {"dnet 8", "8 Kbps Music"},
    {"dnet 9", "12 Kbps Music"},
    {"dnet 10", "32 Kbps Music Mono"},
    {"dnet 11", "32 Kbps Music Stereo"},
    {"cook 0", "8 Kbps G2 Music"},
    {"cook 1", "11 Kbps G2 Music"},
    {"cook 2", "16 Kbps G2 Music"},
    {"cook 3", "20 Kbps G2 Music"},
    {"cook 4", "32 Kbps G2 Music"},
};

const std::vector<TCodec::TEntry> kTableG2b2 = {
    {"sipr2", "5 Kbps Voice"},          {"sipr0", "6.5 Kbps Voice"},
    {"sipr1", "8.5 Kbps Voice"},        {"sipr3", "16 Kbps Voice"},
    {"cook7", "32 Kbps Voice"},         {"cook14", "64 Kbps Voice"},
    {"cook8", "6 Kbps Music"},          {"cook0", "8 Kbps Music"},
    {"cook1", "11 Kbps Music"},         {"cook2", "16 Kbps Music"},
    {"cook3", "20 Kbps Music"},         {"cook4", "32 Kbps Music"},
    {"cook5", "44 Kbps Music"},         {"cook6", "64 Kbps Music"},
    {"cook9", "20 Kbps Stereo Music"},  {"cook10", "32 Kbps Stereo Music"},
    {"cook11", "44 Kbps Stereo Music"}, {"cook12", "64 Kbps Stereo Music"},
    {"cook13", "96 Kbps Stereo Music"},
};

} // namespace

// Looks for `name` in `folder` as the encoders' own file system did: the exact name, or else
// the one entry whose name matches it without regard to case.
QString FindBesideEncoder(const QString& folder, const QString& name) {
    const QString exact = JoinPath(folder, name);
    if (QFileInfo(exact).isFile()) return exact;
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    QString found;
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry.compare(name, Qt::CaseInsensitive) != 0) continue;
        if (!found.isEmpty()) return QString(); // more than one: none is the file
        found = entry;
    }
    return found.isEmpty() ? QString() : JoinPath(folder, found);
}

std::vector<TCodec::TEntry> TCodec::Table(const QString& version) {
    if (version == QLatin1String("3.1")) return kTable31;
    if (version == QLatin1String("5.1")) return kTable51;
    if (version == QLatin1String("G2 beta 1")) return kTableG2b1;
    if (version == QLatin1String("G2 beta 2")) return kTableG2b2;
    return {};
}

QStringList TCodec::Targets() {
    return {QStringLiteral("28 Kbps Modems"), QStringLiteral("56 Kbps Modems"),
            QStringLiteral("Single ISDN"),    QStringLiteral("Dual ISDN"),
            QStringLiteral("Corporate LAN"),  QStringLiteral("LAN/T1 - High")};
}

QStringList TCodec::Formats() {
    return {QStringLiteral("Voice Only"), QStringLiteral("Voice with Background Music"),
            QStringLiteral("Music"), QStringLiteral("Stereo Music")};
}

void TCodec::SetIndex(int value) {
    if (value < 0 || value >= Count() || value == FIndex) return;
    FIndex = value;
    FName = FList[static_cast<size_t>(value)].first;
    FCode = FList[static_cast<size_t>(value)].second;
}

QStringList TCodec::List() const {
    QStringList names;
    for (const auto& entry : FList)
        names << entry.first;
    return names;
}

QString TCodec::CodeAt(int index) const {
    if (index < 0 || index >= Count()) return QString();
    return FList[static_cast<size_t>(index)].second;
}

int TCodec::IndexOfName(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (FList[static_cast<size_t>(i)].first.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TCodec::Rebuild(const QString& path) {
    const bool remembered = FIndex >= 0 && FIndex < Count();
    const QString code = remembered ? FList[static_cast<size_t>(FIndex)].second : QString();
    FList.clear();

    // The encoder's file name is compared ignoring case, as the driver recognises it.
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(cut + 1).toLower();
    const QString folder = cut < 0 ? QString() : path.left(cut + 1);
    QString version;
    if (name == QLatin1String("rvencode.exe"))
        version = QStringLiteral("5.1");
    else if (name == QLatin1String("encoder.exe"))
        version = QStringLiteral("3.1");
    else if (name == QLatin1String("realenc.exe")) {
        if (!FindBesideEncoder(folder, QStringLiteral("rvbatch.exe")).isEmpty())
            version = QStringLiteral("G2 beta 1");
        else if (!FindBesideEncoder(folder, QStringLiteral("rmbatch.exe")).isEmpty())
            version = QStringLiteral("G2 beta 2");
    }
    for (const TEntry& entry : Table(version))
        FList.emplace_back(QString::fromLatin1(entry.Name), QString::fromLatin1(entry.Code));

    FIndex = -1;
    FName.clear();
    FCode.clear();
    if (!remembered) return;
    for (int i = 0; i < Count(); ++i) {
        if (FList[static_cast<size_t>(i)].second == code) {
            SetIndex(i);
            return;
        }
    }
}
