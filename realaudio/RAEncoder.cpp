#include "realaudio/RAEncoder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/Frame.h"
#include "platform/Platform.h"

namespace {

const QString kG2b2 = QStringLiteral("G2 beta 2");

QString FileNamePart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString FolderPart(const QString& path) {
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QString() : path.left(cut + 1);
}

QString WithoutExtension(const QString& name) {
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// The batch tool beside the encoder, by the name it is started under.
QString BatchTool(const QString& encoderPath, const QString& name) {
    const QString folder = FolderPart(encoderPath);
    const QString found = FindBesideEncoder(folder, name);
    return found.isEmpty() ? JoinPath(folder, name) : found;
}

} // namespace

// --- TEncoder -------------------------------------------------------------------------

QString TEncoder::Recognise(const QString& path) {
    const QString name = FileNamePart(path).toLower();
    const QString folder = FolderPart(path);
    auto beside = [&](const char* tool) {
        return !FindBesideEncoder(folder, QString::fromLatin1(tool)).isEmpty();
    };
    if (name == QLatin1String("encoder.exe")) return QStringLiteral("3.1");
    if (name == QLatin1String("rvencode.exe") && beside("rvbatch.exe"))
        return QStringLiteral("5.1");
    if (name == QLatin1String("realenc.exe") && beside("rvbatch.exe"))
        return QStringLiteral("G2 beta 1");
    if (name == QLatin1String("realenc.exe") && beside("rmbatch.exe")) return kG2b2;
    return QString();
}

void TEncoder::SetPath(const QString& path) {
    FVersion = Recognise(path);
    FPath = FVersion.isEmpty() ? QString() : path;
    if (FOnChange) FOnChange(path);
}

// --- TSource --------------------------------------------------------------------------

void TSource::SetIndex(int i) {
    if (i < Count() && i != FIndex) FIndex = i;
}

QStringList TSource::List() const {
    QStringList files;
    for (const TFile& file : FFiles)
        files << file.Wave;
    return files;
}

void TSource::SetList(const QStringList& files) {
    FFiles.clear();
    for (const QString& file : files)
        Add(file);
}

void TSource::Add(const QString& file) {
    TFile entry;
    entry.Wave = file;
    entry.Delete = FDelete;
    FFiles.push_back(entry);
}

void TSource::RemoveFirst(int count) {
    const int n = std::min(std::max(count, 0), Count());
    FFiles.erase(FFiles.begin(), FFiles.begin() + n);
}

// --- command lines --------------------------------------------------------------------

QStringList TCommand::Arguments() const {
    QStringList arguments;
    QString current;
    bool any = false;
    for (const TPiece& piece : Pieces) {
        if (piece.Value) {
            current += piece.Text;
            any = true;
            continue;
        }
        for (QChar c : piece.Text) {
            if (c == QLatin1Char(' ')) {
                if (any) arguments << current;
                current.clear();
                any = false;
            } else {
                current += c;
                any = true;
            }
        }
    }
    if (any) arguments << current;
    return arguments;
}

QString TCommand::Text() const {
    QString text;
    for (const TPiece& piece : Pieces)
        text += piece.Value ? QuoteArgument(piece.Text) : piece.Text;
    return text;
}

QString QuoteArgument(const QString& value) {
    bool plain = !value.isEmpty();
    for (QChar c : value)
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\v') || c == QLatin1Char('"'))
            plain = false;
    if (plain) return value;
    // Backslashes are literal unless they come before a quotation mark: then each one is
    // doubled, and the mark itself escaped; before the closing mark they are doubled too.
    QString quoted = QStringLiteral("\"");
    int backslashes = 0;
    for (QChar c : value) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted += QString(backslashes * 2 + 1, QLatin1Char('\\'));
            quoted += c;
        } else {
            quoted += QString(backslashes, QLatin1Char('\\'));
            quoted += c;
        }
        backslashes = 0;
    }
    quoted += QString(backslashes * 2, QLatin1Char('\\'));
    quoted += QLatin1Char('"');
    return quoted;
}

QString EncoderProgram(const QString& version, const QString& encoderPath) {
    if (version == QLatin1String("3.1")) return encoderPath;
    if (version == QLatin1String("5.1") || version == QLatin1String("G2 beta 1"))
        return BatchTool(encoderPath, QStringLiteral("RVBatch.exe"));
    if (version == kG2b2) return BatchTool(encoderPath, QStringLiteral("RMBatch.exe"));
    return QString();
}

qint64 WaveLengthMs(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray head = file.read(44);
    if (head.size() < 44 || !head.startsWith("RIFF") || head.mid(8, 8) != "WAVEfmt ") return -1;
    const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
    const quint32 rate = bytes[28] | bytes[29] << 8 | bytes[30] << 16 | quint32(bytes[31]) << 24;
    if (rate == 0) return -1;
    return std::max<qint64>(file.size() - 44, 0) * 1000 / rate;
}

TCommand BuildEncoderCommand(const QString& version, const QString& encoderPath,
                             const TCodec& codec, const TOutput& output, const QString& wave,
                             const QString& settingsFile,
                             const std::function<QString(const QString&)>& mapPath) {
    TCommand command;
    const QString waveName = FileNamePart(wave);
    const QString ra = JoinPath(output.Path(), WithoutExtension(waveName) + QStringLiteral(".rm"));
    const bool g2b2 = version == kG2b2;
    if (version == QLatin1String("3.1")) {
        command.Program = encoderPath;
        command.AddValue(mapPath(encoderPath));
        command.Add(QStringLiteral(" "));
        command.AddValue(mapPath(wave));
        command.Add(QStringLiteral("  "));
        command.AddValue(mapPath(settingsFile));
        return command;
    }
    if (version == QLatin1String("5.1") || version == QLatin1String("G2 beta 1")) {
        command.Program = EncoderProgram(version, encoderPath);
        command.AddValue(mapPath(command.Program));
        command.Add(QStringLiteral(" "));
        command.AddValue(FileNamePart(encoderPath));
        command.Add(QStringLiteral(" /I "));
        command.AddValue(mapPath(wave));
        command.Add(version == QLatin1String("5.1") ? QStringLiteral(" /A ")
                                                    : QStringLiteral(" /H "));
        command.Add(codec.Code());
        command.Add(QStringLiteral(" /O "));
        command.AddValue(mapPath(ra));
    } else if (g2b2) {
        command.Program = EncoderProgram(version, encoderPath);
        command.AddValue(mapPath(command.Program));
        command.Add(QStringLiteral(" "));
        command.AddValue(FileNamePart(encoderPath));
        command.Add(QStringLiteral(" /T ") + QString::number(codec.Target()) +
                    QStringLiteral(" /A ") + QString::number(codec.Format()) +
                    QStringLiteral(" /Z 0  /G 5  /I "));
        command.AddValue(mapPath(wave));
        command.Add(QStringLiteral(" /O "));
        command.AddValue(mapPath(ra));
    } else {
        return command;
    }
    if (output.Title().toLower() == QLatin1String("title")) {
        command.Add(g2b2 ? QStringLiteral(" /B ") : QStringLiteral(" /T "));
        command.AddValue(WithoutExtension(waveName));
    } else if (!output.Title().isEmpty()) {
        command.Add(g2b2 ? QStringLiteral(" /B ") : QStringLiteral(" /T "));
        command.AddValue(output.Title());
    }
    if (!output.Author().isEmpty()) {
        command.Add(g2b2 ? QStringLiteral(" /H ") : QStringLiteral(" /U "));
        command.AddValue(output.Author());
    }
    if (!output.Copyright().isEmpty()) {
        command.Add(QStringLiteral(" /C "));
        command.AddValue(output.Copyright());
    }
    command.Add(output.SelectiveRecord() ? QStringLiteral(" /R 1") : QStringLiteral(" /R 0"));
    command.Add(output.PerfectPlay() ? QStringLiteral(" /K 1") : QStringLiteral(" /K 0"));
    return command;
}

QString SettingsFileText(const TCodec& codec, const TOutput& output, const QString& wave) {
    const QString crlf = QStringLiteral("\r\n");
    const QString title = output.Title().isEmpty() ? FileNamePart(wave) : output.Title();
    const QString author = output.Author().isEmpty() ? QStringLiteral("unknown") : output.Author();
    const QString copyright =
        output.Copyright().isEmpty() ? QStringLiteral("unknown") : output.Copyright();
    return QStringLiteral("[Default Settings]") + crlf + QStringLiteral("title = ") + title + crlf +
           QStringLiteral("author = ") + author + crlf + QStringLiteral("copyright = ") +
           copyright + crlf + QStringLiteral("Compression = ") + codec.Code() + crlf +
           QStringLiteral("Perfect Play = ") + (output.PerfectPlay() ? u'1' : u'0') + crlf +
           QStringLiteral("Selective Record = ") + (output.SelectiveRecord() ? u'1' : u'0') + crlf;
}

QString SettingsFilePath() {
    const QString folder = JoinPath(
        GetTempFolder(), QStringLiteral("corvelle-%1").arg(static_cast<qulonglong>(geteuid())));
    const QByteArray native = QFile::encodeName(folder);
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return QString();
    // Only a real folder of ours that nobody else may write into will do.
    struct stat info {};
    if (lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != geteuid() || (info.st_mode & 077) != 0)
        return QString();
    return JoinPath(folder, QStringLiteral("settings.ini"));
}

bool WritePrivateFile(const QString& path, const QByteArray& text) {
    if (path.isEmpty()) return false;
    const int fd = open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n =
            write(fd, text.constData() + done, static_cast<size_t>(text.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    const bool ok = close(fd) == 0 && done == text.size();
    return ok;
}

namespace {

// Windows-1252 where every character fits (its Latin-1 part), else UTF-8.
QByteArray AnsiText(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 0xFF || (c.unicode() >= 0x80 && c.unicode() < 0xA0)) return text.toUtf8();
    return text.toLatin1();
}

} // namespace

// --- TRAEncoder -----------------------------------------------------------------------

TRAEncoder::TRAEncoder()
    : FAbout(std::make_unique<TAbout>()), FCodec(std::make_unique<TCodec>()),
      FEncoder(std::make_unique<TEncoder>()), FOutput(std::make_unique<TOutput>()),
      FSource(std::make_unique<TSource>()), FTimer(std::make_unique<QTimer>()) {
    FEncoder->FOnChange = [this](const QString& path) {
        FCodec->Rebuild(path);
        FStatus = FEncoder->Version().isEmpty() ? raNotReady : raReady;
    };
    FTimer->setInterval(platform::Platform::Get().Time().Interval(1000));
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Tick(); });
}

namespace {

// How long an encoder asked to end may take before it is made to: ticks after a hang,
// wall time at exit.
constexpr int kStopTicks = 5;
constexpr int kStopGraceMs = 3000;

platform::Processes& Processes() {
    return platform::Platform::Get().Process();
}

// What the user can do about an encoder that cannot be started.
QString WhyNot(platform::Processes::Launch how, const QString& program, const QString& system) {
    using Launch = platform::Processes::Launch;
    switch (how) {
    case Launch::Missing:
        return program + QStringLiteral(" does not exist");
    case Launch::NotAProgram:
        return program + QStringLiteral(" is not a program");
    case Launch::NoRights:
        return QStringLiteral("you have no right to run ") + program +
               QStringLiteral(": make it executable");
    case Launch::NoWine:
        return QStringLiteral("wine is not installed: a Windows encoder needs it");
    case Launch::Native:
    case Launch::Wine:
        break;
    }
    return program + QStringLiteral(" cannot be started: ") + system;
}

// A link counts, even one that leads nowhere.
bool Exists(const QString& path) {
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// A free name beside `path` for an older file moved out of the encoder's way.
QString AsideName(const QString& path) {
    QString aside = path + QStringLiteral(".old");
    for (int n = 2; Exists(aside); ++n)
        aside = path + QStringLiteral(".old") + QString::number(n);
    return aside;
}

} // namespace

TRAEncoder::~TRAEncoder() {
    // Never left running on its own: stopped and reaped, its older files put back.
    if (FProcessId == 0 || !platform::Platform::Installed()) return;
    if (Processes().Poll(FProcessId).Done) return;
    FTimer->stop();
    Processes().Stop(FProcessId, kStopGraceMs);
    const int index = FSource->Index();
    if (index >= 0 && index < FSource->Count()) Settle(FSource->File(index), false);
}

qint64 TRAEncoder::HangLimitMs(qint64 waveMs) {
    return std::max<qint64>(120000, 2 * waveMs);
}

qint64 TRAEncoder::MinimumBytes(qint64 waveMs) {
    constexpr qint64 bytesPerSecond = 5000 / 8 / 2;
    return std::max<qint64>(1, std::max<qint64>(waveMs, 0) * bytesPerSecond / 1000);
}

bool TRAEncoder::HandsToWindows() const {
    const QString program = EncoderProgram(FEncoder->Version(), FEncoder->Path());
    return !program.isEmpty() && Processes().IsWindowsProgram(program);
}

bool TRAEncoder::Usable() const {
    const QString version = FEncoder->Version();
    if (version.isEmpty()) return false;
    return !FCodec->Code().isEmpty() ||
           (version == kG2b2 && FCodec->Target() >= 0 && FCodec->Format() >= 0);
}

bool TRAEncoder::Ready() const {
    if (!Usable()) return false;
    if (FSource->Count() == 0) return false;
    const QString last = FSource->List().constLast();
    if (last.isEmpty() || !QFileInfo::exists(last)) return false;
    return FStatus == raReady;
}

bool TRAEncoder::Encode(int i) {
    if (!Ready()) return false;
    FStop = false;
    FSource->SetIndex(i);
    StartFile();
    return true;
}

void TRAEncoder::Stop() {
    FStop = true;
}

TCommand TRAEncoder::CommandFor(int index) const {
    if (index < 0 || index >= FSource->Count()) return {};
    const QString wave = FSource->File(index).Wave;
    const QString version = FEncoder->Version();
    const QString settings = version == QLatin1String("3.1") ? SettingsFilePath() : QString();
    auto same = [](const QString& path) { return path; };
    TCommand command =
        BuildEncoderCommand(version, FEncoder->Path(), *FCodec, *FOutput, wave, settings, same);
    if (!command.Program.isEmpty() &&
        platform::Platform::Get().Process().ThroughWine(command.Program))
        command = BuildEncoderCommand(version, FEncoder->Path(), *FCodec, *FOutput, wave, settings,
                                      platform::WinePath);
    return command;
}

void TRAEncoder::StartFile() {
    FTimer->stop();
    int index = FSource->Index();
    if (index < 0 || index >= FSource->Count()) return;
    if (OnEncodeBegin) OnEncodeBegin(FSource->File(index).Wave, index);
    index = FSource->Index();
    if (index < 0 || index >= FSource->Count()) return;

    TSource::TFile& file = FSource->File(index);
    const QString version = FEncoder->Version();
    const QString name = WithoutExtension(FileNamePart(file.Wave)) + QStringLiteral(".rm");
    file.Made = QStringList{JoinPath(FOutput->Path(), name)};
    if (version == QLatin1String("3.1")) {
        // That encoder is not told the output folder: its file may lie beside the wave.
        file.Made << JoinPath(FolderPart(file.Wave), name);
        WritePrivateFile(SettingsFilePath(),
                         AnsiText(SettingsFileText(*FCodec, *FOutput, file.Wave)));
    }
    // An older RealAudio file of that name must not pass for this run's: it goes aside.
    file.Aside.clear();
    file.AsideFailed = false;
    file.Result.clear();
    file.KeptReason.clear();
    for (const QString& ra : file.Made) {
        QString aside;
        if (file.Delete && Exists(ra)) {
            aside = AsideName(ra);
            if (!QFile::rename(ra, aside)) {
                aside.clear();
                file.AsideFailed = true;
            }
        }
        file.Aside << aside;
    }
    FHung = false;
    FStopTicks = 0;
    FHangLimitMs = HangLimitMs(WaveLengthMs(file.Wave));
    FLastChangeMs = platform::Platform::Get().Time().NowMs();
    FSeen.clear();
    Hung(); // notes the output as it stands
    const TCommand command = CommandFor(index);
    // The handlers that run while it starts may add to the queue: `file` is not kept.
    if (!StartProcess(command.Program, command.Arguments().mid(1))) {
        if (index < FSource->Count()) Settle(FSource->File(index), false);
        return;
    }
    FCountdown = 10;
    FTimer->start();
}

bool TRAEncoder::StartProcess(const QString& program, const QStringList& arguments) {
    using Launch = platform::Processes::Launch;
    const Launch how = program.isEmpty() ? Launch::Missing : Processes().HowToStart(program);
    QString error;
    qint64 pid = 0;
    if (how == Launch::Native || how == Launch::Wine)
        pid = Processes().Start(program, arguments, QFileInfo(program).absolutePath(), &error);
    if (pid == 0) {
        FProcessId = 0;
        FStatus = raReady;
        if (OnEncodeError)
            OnEncodeError(
                QStringLiteral("Unable to start the encoder: ") + WhyNot(how, program, error), 1);
        return false;
    }
    FProcessId = pid;
    FStatus = raEncoding;
    QCoreApplication::processEvents();
    return true;
}

void TRAEncoder::Tick() {
    if (FCountdown > 0) {
        --FCountdown;
        return;
    }
    if (FProcessId == 0) return;
    FTimer->stop();
    FCountdown = 0;
    const platform::Processes::Ended ended = Processes().Poll(FProcessId);
    if (ended.Done) {
        Ended(ended.Success && !FHung);
        return;
    }
    if (FHung) {
        if (++FStopTicks == kStopTicks) Processes().Terminate(FProcessId, true);
    } else if (Hung()) {
        FHung = true;
        FStopTicks = 0;
        Processes().Terminate(FProcessId, false);
        const int index = FSource->Index();
        if (index >= 0 && index < FSource->Count()) {
            TSource::TFile& file = FSource->File(index);
            const QString reason =
                QStringLiteral("the encoder wrote nothing for %1 s and was stopped")
                    .arg(FHangLimitMs / 1000);
            file.Kept = true;
            file.KeptReason = reason;
            if (OnEncodeStopped) OnEncodeStopped(file.Wave, reason);
        }
    }
    FTimer->start();
}

bool TRAEncoder::Hung() {
    const int index = FSource->Index();
    if (index < 0 || index >= FSource->Count()) return false;
    std::vector<std::pair<qint64, qint64>> seen;
    for (const QString& ra : FSource->File(index).Made) {
        const QFileInfo info(ra);
        seen.emplace_back(info.exists() ? info.size() : -1,
                          info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0);
    }
    const qint64 now = platform::Platform::Get().Time().NowMs();
    if (seen != FSeen) {
        FSeen = seen;
        FLastChangeMs = now;
        return false;
    }
    return now - FLastChangeMs > FHangLimitMs;
}

void TRAEncoder::StopNow() {
    if (FStatus != raEncoding || FProcessId == 0) return;
    FTimer->stop();
    FStop = true;
    Processes().Stop(FProcessId, kStopGraceMs);
    const int index = FSource->Index();
    if (index >= 0 && index < FSource->Count()) {
        TSource::TFile& file = FSource->File(index);
        file.Kept = true;
        file.KeptReason = QStringLiteral("the encoder was stopped");
    }
    Ended(false);
}

void TRAEncoder::Ended(bool success) {
    const int index = FSource->Index();
    if (index >= 0 && index < FSource->Count()) Settle(FSource->File(index), success);
    DeleteEncoded();
    if (OnEncodeEnd && index >= 0 && index < FSource->Count())
        OnEncodeEnd(FSource->File(index).Wave, index);
    FStatus = raReady;
    QCoreApplication::processEvents();
    const int now = FSource->Index();
    if (!FStop && FStatus == raReady && now < FSource->Count() - 1) {
        FSource->SetIndex(now + 1);
        StartFile();
    }
    if (FStatus != raEncoding && OnIdle) OnIdle();
}

void TRAEncoder::Settle(TSource::TFile& file, bool success) {
    file.Encoded = success;
    file.Result.clear();
    const qint64 least = MinimumBytes(WaveLengthMs(file.Wave));
    int made = -1;
    for (int i = 0; i < file.Made.size() && made < 0; ++i) {
        const QFileInfo info(file.Made[i]);
        if (info.isFile() && info.size() >= least) made = i;
    }
    // A file beside a working wave goes where RealAudio files go (the older one there was
    // moved aside, and is replaced as by a file made there).
    if (success && made > 0 && file.Working && !file.AsideFailed &&
        QFile::rename(file.Made[made], file.Made.front()))
        made = 0;
    // Only a file this run made counts: one that stood there before it may be any other.
    if (success && made >= 0 && !file.AsideFailed) file.Result = file.Made[made];
    if (file.KeptReason.isEmpty()) {
        if (file.AsideFailed)
            file.KeptReason = QStringLiteral("an older RealAudio file of that name could not be "
                                             "moved out of the way");
        else if (success && made < 0 && !file.Made.isEmpty() && Exists(file.Made.front()))
            file.KeptReason = QStringLiteral("its RealAudio file is too short to be whole");
    }
    // An older file goes where the new one replaced it; anywhere else it comes back, unless
    // the encoder put something there meanwhile, which is kept as well.
    for (int i = 0; i < file.Aside.size() && i < file.Made.size(); ++i) {
        const QString& aside = file.Aside[i];
        if (aside.isEmpty()) continue;
        if (!file.Result.isEmpty() && i == made)
            QFile::remove(aside);
        else if (!Exists(file.Made[i]))
            QFile::rename(aside, file.Made[i]);
    }
    file.Aside.clear();
}

void TRAEncoder::DeleteEncoded() {
    const int index = FSource->Index();
    for (int i = 0; i <= index && i < FSource->Count(); ++i) {
        TSource::TFile& file = FSource->File(i);
        if (!file.Delete || !QFileInfo::exists(file.Wave)) continue;
        const bool made = !file.Result.isEmpty() && QFileInfo(file.Result).isFile();
        if (file.Encoded && made && QFile::remove(file.Wave)) continue;
        if (file.Kept) continue;
        file.Kept = true;
        QString reason = file.KeptReason;
        if (reason.isEmpty())
            reason = file.Encoded && made ? QStringLiteral("it cannot be deleted")
                                          : QStringLiteral("no RealAudio file was made of it");
        if (OnWaveKept) OnWaveKept(file.Wave, reason);
    }
}
