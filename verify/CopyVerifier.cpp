#include "verify/CopyVerifier.h"

#include <QDir>
#include <QFileInfo>

#include "platform/Network.h"
#include "verify/ArLookup.h"

#ifndef CORVELLE_VERSION
#error "CORVELLE_VERSION names the program's version"
#endif

namespace verify {

TCopyVerifier::TCopyVerifier(platform::CDLine& line, QObject* parent)
    : QObject(parent), FLine(line),
      FService(std::make_unique<platform::WebService>(platform::AccurateRipService())),
      FLookup(std::make_unique<ArLookup>(*FService)) {
    FListener = FLine.AddListener(
        [this](const qint16* frames, qsizetype count) {
            std::lock_guard lock(FMutex);
            if (FTaking && FSum) FSum->Add(frames, count);
        },
        [this](platform::CDLine::Mark mark) {
            std::lock_guard lock(FMutex);
            if (mark == platform::CDLine::Mark::PlayBegins) {
                FTaking = FArmed;
                FArmed = false;
            } else {
                FTaking = false;
            }
        });
}

TCopyVerifier::~TCopyVerifier() {
    FLine.RemoveListener(FListener);
    FLookup.reset();
}

bool TCopyVerifier::LookupBusy() const {
    return FLookup->Busy();
}

void TCopyVerifier::BeginRun(const QString& folder, const QString& source,
                             const platform::DiscToc& toc, bool fromDisc, bool ofDisc) {
    ++FRun;
    FLog = CopyLog();
    FLog.Version = QStringLiteral(CORVELLE_VERSION);
    FLog.Started = QDateTime::currentDateTime();
    FLog.Source = source;
    FLog.Toc = toc;
    // Audio files laid end to end are no pressed disc: an ID for them would name none.
    if (ofDisc) FLog.Ids = AccurateRipIds(toc);
    FFolder = folder;
    FLogPath.clear();
    FFromDisc = fromDisc;
    FOfDisc = ofDisc;
    FRunning = true;
    FCurrent = -1;
}

void TCopyVerifier::TrackStarting(int track, const QString& file) {
    if (!FRunning) return;
    const platform::DiscToc& toc = FLog.Toc;
    LogTrack entry;
    entry.Track = track;
    entry.File = file;
    if (track >= 1 && track <= toc.Tracks()) {
        const qint64 start = toc.Starts[std::size_t(track - 1)];
        const qint64 end = track < toc.Tracks() ? toc.Starts[std::size_t(track)] : toc.LeadOut;
        entry.Frames = (end - start) * SectorFrames;
    }
    FLog.Tracks.push_back(entry);
    FCurrent = int(FLog.Tracks.size()) - 1;
    {
        std::lock_guard lock(FMutex);
        FSum.emplace(entry.Frames, track == 1, track == toc.Tracks());
        FArmed = FFromDisc;
        FTaking = false;
    }
    Write();
}

void TCopyVerifier::TrackDone(qint64 framesLost, const platform::CDAudioDevice::ReadCounts& reads,
                              qint64 framesMade) {
    if (!FRunning || FCurrent < 0) return;
    LogTrack& track = FLog.Tracks[std::size_t(FCurrent)];
    track.Made = framesMade;
    track.FramesLost = framesLost;
    track.ReReads = reads.ReReads;
    track.Corrected = reads.Corrected;
    {
        std::lock_guard lock(FMutex);
        if (FFromDisc && FSum) {
            track.Sums = FSum->Sums();
            track.Complete = FSum->Complete();
        }
        FSum.reset();
        FArmed = false;
        FTaking = false;
    }
    FCurrent = -1;
    SetPending(QStringLiteral("the database is asked after the run"));
    Write();
}

void TCopyVerifier::SetPending(const QString& why) {
    for (LogTrack& track : FLog.Tracks) {
        track.Verdict = ArVerdict();
        track.Verdict.Why = why;
    }
}

void TCopyVerifier::EndRun(const QString& outcome) {
    if (!FRunning) return;
    FRunning = false;
    {
        std::lock_guard lock(FMutex);
        FSum.reset();
        FArmed = false;
        FTaking = false;
    }
    FCurrent = -1;
    FLog.Outcome = outcome;
    bool whole = false;
    for (const LogTrack& track : FLog.Tracks)
        whole = whole || (track.Sums && track.Complete);
    QString notAsked;
    if (!FOfDisc)
        notAsked = QStringLiteral("audio files are not a disc the database knows");
    else if (!FFromDisc)
        notAsked = QStringLiteral("the audio came through the sound card, not from the disc");
    else if (!FLog.Ids)
        notAsked = QStringLiteral("the disc gave no table of contents");
    else if (!whole)
        notAsked = QStringLiteral("no track was copied whole");
    SetPending(notAsked.isEmpty() ? QStringLiteral("waiting for the database") : notAsked);
    if (!notAsked.isEmpty()) {
        FLog.Lookup = QStringLiteral("not asked: ") + notAsked;
        Write();
        return;
    }
    FLog.Lookup = QStringLiteral("looking up ") + FLog.Ids->FileName();
    Write();
    const quint64 run = FRun;
    FLookup->Lookup(*FLog.Ids, [this, run](const ArAnswer& answer) {
        if (run == FRun) Verified(answer);
    });
}

void TCopyVerifier::Verified(const ArAnswer& answer) {
    int accurate = 0;
    int mismatched = 0;
    for (LogTrack& track : FLog.Tracks) {
        if (!track.Sums || !track.Complete) continue;
        track.Verdict = answer.Verdict(*FLog.Ids, ArEntryNumber(FLog.Toc, track.Track),
                                       track.Sums->ArV1, track.Sums->ArV2);
        if (track.Verdict.Result == ArVerdict::Kind::Accurate) ++accurate;
        if (track.Verdict.Result == ArVerdict::Kind::Mismatch) ++mismatched;
    }
    switch (answer.Result) {
    case ArAnswer::Kind::Found:
        FLog.Lookup = QStringLiteral("%1 of %2 tracks accurately ripped")
                          .arg(accurate)
                          .arg(FLog.Tracks.size());
        break;
    case ArAnswer::Kind::NotFound:
        FLog.Lookup = QStringLiteral("the disc is not in the database");
        break;
    case ArAnswer::Kind::Failed:
        FLog.Lookup = QStringLiteral("no answer: ") + answer.Why;
        break;
    }
    Write();
    if (OnVerified)
        OnVerified(mismatched > 0 ? QStringLiteral("AccurateRip: %1 of %2 tracks do NOT match")
                                        .arg(mismatched)
                                        .arg(FLog.Tracks.size())
                                  : QString());
}

void TCopyVerifier::FileReplaced(const QString& wave, const QString& file) {
    bool named = false;
    for (LogTrack& track : FLog.Tracks)
        if (track.File == wave) {
            track.File = file;
            named = true;
        }
    if (named) Write();
}

void TCopyVerifier::FileFailed(const QString& wave, const QString& file, const QString& reason) {
    bool named = false;
    for (LogTrack& track : FLog.Tracks)
        if (track.File == wave) {
            track.NotMade = QFileInfo(file).fileName() + QStringLiteral(": ") + reason;
            named = true;
        }
    if (named) Write();
}

void TCopyVerifier::Write() {
    // A run that copies nothing keeps no log, least of all one that says it is done.
    if (FFolder.isEmpty() || FLog.Tracks.empty()) return;
    if (FLogPath.isEmpty()) {
        // Two runs in one second keep a log each.
        const QString name = LogFileName(FLog.Started);
        FLogPath = QDir(FFolder).filePath(name);
        for (int n = 2; QFileInfo::exists(FLogPath); ++n)
            FLogPath = QDir(FFolder).filePath(name.chopped(4) + QStringLiteral(" (%1).log").arg(n));
    }
    // A folder that takes the files takes their log: a failure here is a full disk, which
    // the files' own writes report.
    WriteLog(FLogPath, FLog);
}

} // namespace verify
