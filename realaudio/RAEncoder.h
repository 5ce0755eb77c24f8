#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "realaudio/Codec.h"

enum TEncodeStatus { raNotReady = 0, raReady = 1, raEncoding = 2 };

// strMsg: the wave file's full path (or the error's text), Index: its position in the queue.
using TEncodeEvent = std::function<void(const QString& strMsg, int Index)>;

struct TAbout {
    QString Author = QStringLiteral("Corvelle");
    QString Copyright = QStringLiteral("Velmora");
    QString Date = QStringLiteral("2026");
    QString Email;
    QString Version = QStringLiteral("1.0");
};

// Where the outside encoder is, and which generation it is.
class TEncoder {
public:
    QString Path() const { return FPath; }
    // Recognises the generation; keeps the path only when one was recognised.
    void SetPath(const QString& path);
    QString Version() const { return FVersion; }
    void SetVersion(const QString&) {}

    // The generation of the encoder at `path` ("" when none).
    static QString Recognise(const QString& path);

    std::function<void(const QString& path)> FOnChange;

private:
    QString FPath;
    QString FVersion;
};

class TOutput {
public:
    QString Author() const { return FAuthor; }
    void SetAuthor(const QString& v) { FAuthor = v; }
    QString Copyright() const { return FCopyright; }
    void SetCopyright(const QString& v) { FCopyright = v; }
    QString Path() const { return FPath; }
    void SetPath(const QString& v) { FPath = v; }
    bool PerfectPlay() const { return FPerfectPlay; }
    void SetPerfectPlay(bool v) { FPerfectPlay = v; }
    bool SelectiveRecord() const { return FSelectiveRecord; }
    void SetSelectiveRecord(bool v) { FSelectiveRecord = v; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& v) { FTitle = v; }

private:
    QString FAuthor, FCopyright, FPath, FTitle;
    bool FPerfectPlay = false;
    bool FSelectiveRecord = false;
};

// The queue of wave files. Each file keeps the delete choice that held when it was queued,
// so a later run cannot delete the files an earlier one chose to keep.
class TSource {
public:
    struct TFile {
        QString Wave;
        bool Delete = false;
        bool Encoded = false; // its encoder ended with success
        bool Kept = false;    // kept, and said so
        QStringList Made;     // where its RealAudio file is looked for
        // Older files found at those places, moved aside before the encoder started
        // (one entry per place, empty where there was none); true when one could not be.
        QStringList Aside;
        bool AsideFailed = false;
        QString Result;     // the RealAudio file its encoder made, when plausibly whole
        QString KeptReason; // why the wave is kept, when its own end decided it
        // The wave lies in a run's working folder: a RealAudio file its encoder puts beside
        // it belongs in the output folder.
        bool Working = false;
    };

    bool Delete() const { return FDelete; }
    void SetDelete(bool v) { FDelete = v; }
    int Index() const { return FFiles.empty() ? -1 : FIndex; }
    void SetIndex(int i);
    QStringList List() const;
    // Empties the queue, then queues the given files with the current delete choice.
    void SetList(const QStringList& files);
    void Add(const QString& file);
    // Drops the first `count` entries (the engine lowers the index to match).
    void RemoveFirst(int count);
    int Count() const { return static_cast<int>(FFiles.size()); }
    TFile& File(int i) { return FFiles[static_cast<size_t>(i)]; }

private:
    bool FDelete = false;
    int FIndex = -1;
    std::vector<TFile> FFiles;
};

// One start of an encoder: the program and its command line as pieces, each either the
// program's own text (switches, codes, numbers) or a value from outside, one argument whole.
struct TCommand {
    struct TPiece {
        QString Text;
        bool Value = false;
    };
    QString Program;
    std::vector<TPiece> Pieces;

    void Add(const QString& text) { Pieces.push_back({text, false}); }
    void AddValue(const QString& text) { Pieces.push_back({text, true}); }
    // The whole vector, argv[0] (the first piece) included: own text split at its blanks,
    // each value one argument whatever it holds.
    QStringList Arguments() const;
    // One line, each value quoted as CommandLineToArgvW reads it back.
    QString Text() const;
};

// A value quoted by the rules that CommandLineToArgvW undoes; a value without blanks or
// quotation marks comes back as it is.
QString QuoteArgument(const QString& value);

// The command for a wave file `wave`, for the encoder's generation; `mapPath` turns a path of
// ours into the encoder's form (wine's), `settingsFile` is the "3.1" settings file.
TCommand BuildEncoderCommand(const QString& version, const QString& encoderPath,
                             const TCodec& codec, const TOutput& output, const QString& wave,
                             const QString& settingsFile,
                             const std::function<QString(const QString&)>& mapPath);

// The program started for the generation: the encoder itself, or its batch tool beside it.
QString EncoderProgram(const QString& version, const QString& encoderPath);

// Milliseconds of audio in a wave file, from its format and size; -1 when it cannot tell.
qint64 WaveLengthMs(const QString& path);

// The seven lines of the "3.1" settings file, CR LF after each.
QString SettingsFileText(const TCodec& codec, const TOutput& output, const QString& wave);

// Where the "3.1" settings file is written: a folder of this user's own in the temp folder.
QString SettingsFilePath();

// Writes `text` to `path` without following a link there, readable by this user only.
bool WritePrivateFile(const QString& path, const QByteArray& text);

// Turns wave files into RealAudio files by running the outside encoder once per file.
class TRAEncoder {
public:
    TRAEncoder();
    ~TRAEncoder();
    TRAEncoder(const TRAEncoder&) = delete;
    TRAEncoder& operator=(const TRAEncoder&) = delete;

    TAbout& About() { return *FAbout; }
    TCodec& Codec() { return *FCodec; }
    TEncoder& Encoder() { return *FEncoder; }
    TOutput& Output() { return *FOutput; }
    TSource& Source() { return *FSource; }
    TEncodeStatus Status() const { return FStatus; }
    void SetStatus(TEncodeStatus) {}

    TEncodeEvent OnEncodeBegin;
    TEncodeEvent OnEncodeEnd;
    TEncodeEvent OnEncodeError;
    // A wave file the user wanted deleted is kept, and why.
    std::function<void(const QString& wave, const QString& reason)> OnWaveKept;
    // The encoder of `wave` hung and is being stopped; its wave is kept.
    std::function<void(const QString& wave, const QString& reason)> OnEncodeStopped;
    // No encoder runs any more, and none was started in its place.
    std::function<void()> OnIdle;

    // An encoder that writes nothing for this long is taken as hung and stopped: twice the
    // wave's length, and never under two minutes. These encoders encoded at about the speed
    // of playing on the desktops they were made for, so twice the length leaves room on any
    // machine today, through wine too; the two minutes cover wine's first start, which sets
    // up its prefix. Program time, through the time scale.
    static qint64 HangLimitMs(qint64 waveMs);
    // The least a whole RealAudio file of a wave that long holds: half of what the lowest
    // bit rate any generation offers (5 Kbps) writes.
    static qint64 MinimumBytes(qint64 waveMs);

    // Can the queue be encoded now?
    bool Ready() const;
    // Is an encoder recognised with what it must be told (a codec, or a target and format)?
    bool Usable() const;
    bool Encode(int i);
    void Stop();
    // Files queued after a Stop are taken up again when the running file ends.
    void ClearStop() { FStop = false; }
    // Ends the running encoder now and starts no further file; its wave is kept.
    void StopNow();
    // Are the files handed to a Windows program (one that runs through wine)?
    bool HandsToWindows() const;

    // The command that would start the file at `index` (for showing and tests).
    TCommand CommandFor(int index) const;

private:
    void StartFile();
    bool StartProcess(const QString& program, const QStringList& arguments);
    void Tick();
    // Has the output stood still for longer than the limit?
    bool Hung();
    void Ended(bool success);
    // Decides what the ended encoder of `file` made, and puts older files back or away.
    void Settle(TSource::TFile& file, bool success);
    void DeleteEncoded();

    std::unique_ptr<TAbout> FAbout;
    std::unique_ptr<TCodec> FCodec;
    std::unique_ptr<TEncoder> FEncoder;
    std::unique_ptr<TOutput> FOutput;
    std::unique_ptr<TSource> FSource;
    std::unique_ptr<QTimer> FTimer;
    TEncodeStatus FStatus = raNotReady;
    int FCountdown = 0;
    bool FStop = false;
    qint64 FProcessId = 0;
    // Watching for a hang: the output's last sizes and times, when they last changed.
    std::vector<std::pair<qint64, qint64>> FSeen;
    qint64 FLastChangeMs = 0;
    qint64 FHangLimitMs = 0;
    // Asked to end after a hang; ticks since, until it is made to.
    bool FHung = false;
    int FStopTicks = 0;
};
