#include "platform/PlayEngine.h"

#include <QtEndian>
#include <algorithm>
#include <vector>

namespace platform {

PlayEngine::PlayEngine(std::unique_ptr<SectorSource> source, std::unique_ptr<SoundOutput> output,
                       CDLine& line)
    : FSource(std::move(source)), FOutput(std::move(output)), FLine(line),
      FRelay(std::make_unique<QObject>()) {
    FThread = std::thread([this] { Run(); });
}

PlayEngine::~PlayEngine() {
    {
        std::lock_guard lock(FMutex);
        FQuit = true;
        FActive = false;
        ++FGeneration;
        Interrupt();
    }
    FWake.notify_all();
    FThread.join();
}

void PlayEngine::Interrupt() {
    if (FOutput) FOutput->Interrupt();
    FLine.Wake();
}

void PlayEngine::Play(qint64 from, qint64 to, qint64 discSectors, QObject* context, Notice notice,
                      bool fast) {
    from = std::max<qint64>(from, 0);
    to = std::min(to, discSectors);
    {
        std::lock_guard lock(FMutex);
        if (FActive) Post(CDNotify::Superseded);
        ++FGeneration;
        FContext = context;
        FNotice = std::move(notice);
        FPosition = from;
        FRequest = {from, to, from < to, fast || !FOutput};
        FActive = FRequest.Play;
        if (!FRequest.Play) Post(CDNotify::Successful); // nothing to play: over at once
        // Cuts short whatever the thread is waiting for, so it turns to this request.
        Interrupt();
    }
    FWake.notify_all();
}

void PlayEngine::Stop(bool notify) {
    std::unique_lock lock(FMutex);
    if (FActive && notify) Post(CDNotify::Aborted);
    FActive = false;
    ++FGeneration;
    FRequest = {};
    Interrupt();
    FWake.notify_all();
    FIdle.wait(lock, [this] { return !FBusy; });
}

bool PlayEngine::Playing() const {
    std::lock_guard lock(FMutex);
    return FActive;
}

qint64 PlayEngine::Position() const {
    std::lock_guard lock(FMutex);
    return FPosition;
}

QString PlayEngine::Failure() const {
    std::lock_guard lock(FMutex);
    return FFailure;
}

QObject* PlayEngine::Owner() const {
    std::lock_guard lock(FMutex);
    return FActive ? FContext.data() : nullptr;
}

void PlayEngine::Post(CDNotify result) {
    if (!FNotice) return;
    // The context is looked at on the GUI thread only, where it can be destroyed.
    QMetaObject::invokeMethod(
        FRelay.get(),
        [context = FContext, notice = FNotice, result] {
            if (context) notice(result);
        },
        Qt::QueuedConnection);
}

void PlayEngine::End(quint64 generation, CDNotify result) {
    if (generation != FGeneration || !FActive) return;
    Post(result);
    FActive = false;
}

void PlayEngine::Run() {
    std::unique_lock lock(FMutex);
    // Not read from FGeneration: a Play may come before this thread first runs.
    quint64 served = 0;
    for (;;) {
        FWake.wait(lock, [&] { return FQuit || FGeneration != served; });
        if (FQuit) break;
        served = FGeneration;
        const Request request = FRequest;
        if (!request.Play) continue;
        FBusy = true;
        lock.unlock();

        const Outcome outcome =
            request.Fast ? PlayFast(request, served) : PlayRange(request, served);
        // The line hears the end before anyone hears the notice, so a capture that stops on
        // the notice has every frame of the play.
        FLine.EndPlay();
        const bool heard = request.Fast || FOutput->Finish(outcome == Outcome::Ended);
        // Between plays the drive is free: an eject is refused while another handle is open.
        FSource->Close();

        lock.lock();
        if (outcome == Outcome::Ended && heard)
            End(served, CDNotify::Successful);
        else if (outcome == Outcome::Failed)
            End(served, CDNotify::Failure);
        else
            End(served, CDNotify::Aborted); // cut short by nothing newer: the output gave up
        FBusy = false;
        FIdle.notify_all();
    }
}

PlayEngine::Outcome PlayEngine::PlayRange(const Request& request, quint64 generation) {
    std::vector<char> bytes(std::size_t(SectorsPerRead) * SectorSource::SectorBytes);
    std::vector<qint16> frames(std::size_t(SectorsPerRead) * SectorSource::SectorFrames *
                               CDLine::Channels);
    auto current = [&] {
        std::lock_guard lock(FMutex);
        return generation == FGeneration;
    };

    FOutput->Begin();
    // Begin() lifts an earlier Interrupt, so a request that came just before it is seen here.
    if (!current()) return Outcome::Cut;
    FLine.BeginPlay();
    for (qint64 lsn = request.From; lsn < request.To;) {
        // A read that runs past the end of the disc can report success with part of the
        // buffer left as it was: never ask for more than the range holds.
        const int count = int(std::min<qint64>(SectorsPerRead, request.To - lsn));
        std::fill(bytes.begin(), bytes.end(), 0);
        if (!FSource->Read(lsn, count, bytes.data())) {
            std::lock_guard lock(FMutex);
            FFailure = QStringLiteral("the drive reported a read error at sector %1").arg(lsn);
            return Outcome::Failed;
        }
        const qsizetype n = qsizetype(count) * SectorSource::SectorFrames;
        qFromLittleEndian<qint16>(bytes.data(), n * CDLine::Channels, frames.data());
        if (!FOutput->Write(frames.data(), n)) return Outcome::Cut;

        std::unique_lock lock(FMutex);
        if (generation != FGeneration) return Outcome::Cut;
        lsn += count;
        FPosition = lsn;
        lock.unlock();
        FLine.Push(frames.data(), n);
    }
    return Outcome::Ended;
}

PlayEngine::Outcome PlayEngine::PlayFast(const Request& request, quint64 generation) {
    const int perRead = std::max(1, FSource->FastReadSectors());
    std::vector<qint16> frames(std::size_t(perRead) * SectorSource::SectorFrames *
                               CDLine::Channels);
    // The sectors are the line's samples as they stand where the machine is little-endian;
    // elsewhere they are read apart and turned round.
    constexpr bool AsTheyStand = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    std::vector<char> bytes(AsTheyStand ? 0 : std::size_t(perRead) * SectorSource::SectorBytes);
    char* const target = AsTheyStand ? reinterpret_cast<char*>(frames.data()) : bytes.data();
    // Asked by the line under its own lock: the generation alone, never the engine's lock.
    const auto superseded = [this, generation] { return generation != FGeneration.load(); };

    if (superseded()) return Outcome::Cut;
    FLine.BeginPlay();
    for (qint64 lsn = request.From; lsn < request.To;) {
        const int count = int(std::min<qint64>(perRead, request.To - lsn));
        std::fill_n(target, std::size_t(count) * SectorSource::SectorBytes, 0);
        int good = count;
        if (!FSource->Read(lsn, count, target)) {
            // One bad sector fails the whole read: the sectors before it are read one by one,
            // so that the copy holds the disc's audio up to the very sector that failed.
            good = 0;
            while (good < count &&
                   FSource->Read(lsn + good, 1, target + good * SectorSource::SectorBytes))
                ++good;
        }
        const qsizetype n = qsizetype(good) * SectorSource::SectorFrames;
        if (!AsTheyStand)
            qFromLittleEndian<qint16>(bytes.data(), n * CDLine::Channels, frames.data());
        // Never more than the listeners have room for, so that nothing is lost however
        // slowly they hand their buffers back.
        for (qsizetype done = 0; done < n;) {
            const qsizetype room = FLine.WaitForRoom(superseded);
            if (superseded()) return Outcome::Cut;
            const qsizetype take = room < 0 ? n - done : std::min(room, n - done);
            FLine.Push(frames.data() + done * CDLine::Channels, take);
            done += take;
            std::lock_guard lock(FMutex);
            FPosition = lsn + done / SectorSource::SectorFrames;
        }
        if (good < count) {
            std::lock_guard lock(FMutex);
            FFailure =
                QStringLiteral("the drive reported a read error at sector %1").arg(lsn + good);
            return Outcome::Failed;
        }
        lsn += count;
    }
    return Outcome::Ended;
}

} // namespace platform
