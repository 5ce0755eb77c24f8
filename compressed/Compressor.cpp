#include "compressed/Compressor.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "compressed/Job.h"

namespace compressed {

int DefaultQuality(TFormat format) {
    switch (format) {
    case TFormat::Flac:
        return 5;
    case TFormat::Opus:
        return 160;
    case TFormat::Vorbis:
        return 6;
    case TFormat::Mp3:
        return 2;
    }
    return 0;
}

bool ValidQuality(TFormat format, int quality) {
    switch (format) {
    case TFormat::Flac:
        return quality >= 0 && quality <= 8;
    case TFormat::Opus:
        return quality >= 6 && quality <= 256;
    case TFormat::Vorbis:
        return quality >= 0 && quality <= 10;
    case TFormat::Mp3:
        return (quality >= 0 && quality <= 9) || (quality >= 32 && quality <= 320);
    }
    return false;
}

QString FormatName(TFormat format) {
    switch (format) {
    case TFormat::Flac:
        return QStringLiteral("flac");
    case TFormat::Opus:
        return QStringLiteral("opus");
    case TFormat::Vorbis:
        return QStringLiteral("vorbis");
    case TFormat::Mp3:
        return QStringLiteral("mp3");
    }
    return QString();
}

bool FormatFromName(const QString& name, TFormat& format) {
    for (TFormat f : {TFormat::Flac, TFormat::Opus, TFormat::Vorbis, TFormat::Mp3}) {
        if (name.trimmed().compare(FormatName(f), Qt::CaseInsensitive) == 0) {
            format = f;
            return true;
        }
    }
    return false;
}

QString Extension(TFormat format) {
    switch (format) {
    case TFormat::Flac:
        return QStringLiteral(".flac");
    case TFormat::Opus:
        return QStringLiteral(".opus");
    case TFormat::Vorbis:
        return QStringLiteral(".ogg");
    case TFormat::Mp3:
        return QStringLiteral(".mp3");
    }
    return QString();
}

struct TCompressor::Impl {
    // One entry of the queue: a job, or the end of an album.
    struct TWork {
        bool AlbumEnd = false;
        int Index = -1;
        TJob Job;
        int Album = 0;
        unsigned Generation = 0;
    };

    explicit Impl(TCompressor* owner) : Owner(owner) {}

    TCompressor* const Owner;

    // Shared by the window's thread and the workers, under Mutex.
    std::mutex Mutex;
    std::condition_variable Wake;
    std::deque<TWork> Queue;
    bool Quit = false;
    // The jobs of each album that a worker is encoding: an album's end waits for them.
    std::map<int, int> Encoding;
    std::condition_variable Encoded;
    // Stop begins a new generation: what was measured for albums before it counts no more.
    unsigned Generation = 0;
    std::map<int, std::vector<TAlbumTrack>> Albums;
    // Abandons the running job; only the destructor sets it.
    std::atomic<bool> Cancel{false};

    // The window's thread's own.
    int Count = 0;
    int Index = -1;
    int Outstanding = 0; // entries queued or running whose event has not arrived yet

    int WorkerCount = 1;
    std::vector<std::thread> Workers;

    void Push(TWork work) {
        while (int(Workers.size()) < WorkerCount)
            Workers.emplace_back([this] { Run(); });
        ++Outstanding;
        {
            std::lock_guard lock(Mutex);
            work.Generation = Generation;
            Queue.push_back(std::move(work));
        }
        Wake.notify_one();
    }

    // Runs `event` on the window's thread, after the events posted before it. Events still
    // waiting when the queue is destroyed go with it.
    template <class Event> void Post(Event event) {
        QMetaObject::invokeMethod(Owner, std::move(event), Qt::QueuedConnection);
    }

    void Run() {
        for (;;) {
            TWork work;
            {
                std::unique_lock lock(Mutex);
                Wake.wait(lock, [this] { return Quit || !Queue.empty(); });
                if (Quit) return;
                work = std::move(Queue.front());
                Queue.pop_front();
                if (!work.AlbumEnd) ++Encoding[work.Job.Album];
            }
            if (work.AlbumEnd)
                EndAlbum(work.Album);
            else
                RunJob(work);
        }
    }

    void RunJob(const TWork& work) {
        Post([this, index = work.Index, job = work.Job] {
            Index = index;
            if (Owner->OnBegin) Owner->OnBegin(index, job);
        });
        std::optional<TLoudness> loudness;
        const TResult result = compressed::RunJob(work.Job, Cancel, &loudness);
        {
            std::lock_guard lock(Mutex);
            if (result.Ok && loudness && work.Generation == Generation)
                Albums[work.Job.Album].push_back(
                    {result.Target, work.Job.Format, std::move(*loudness)});
            --Encoding[work.Job.Album];
        }
        Encoded.notify_all();
        Post([this, index = work.Index, job = work.Job, result] {
            --Outstanding;
            if (Owner->OnEnd) Owner->OnEnd(index, job, result);
        });
    }

    void EndAlbum(int album) {
        std::vector<TAlbumTrack> tracks;
        {
            // The album's jobs were all taken before its end; others may still encode some.
            std::unique_lock lock(Mutex);
            Encoded.wait(lock, [&] { return Quit || Encoding[album] == 0; });
            if (auto it = Albums.find(album); it != Albums.end()) {
                tracks = std::move(it->second);
                Albums.erase(it);
            }
        }
        WriteAlbum(tracks, Cancel);
        Post([this, album] {
            --Outstanding;
            if (Owner->OnAlbumDone) Owner->OnAlbumDone(album);
        });
    }
};

TCompressor::TCompressor(QObject* parent) : QObject(parent), FImpl(std::make_unique<Impl>(this)) {}

TCompressor::~TCompressor() {
    {
        std::lock_guard lock(FImpl->Mutex);
        FImpl->Queue.clear();
        FImpl->Quit = true;
        FImpl->Cancel = true;
    }
    FImpl->Wake.notify_all();
    FImpl->Encoded.notify_all();
    for (std::thread& worker : FImpl->Workers)
        worker.join();
}

void TCompressor::SetWorkers(int count) {
    FImpl->WorkerCount = std::clamp(count, 1, MaxWorkers);
}

int TCompressor::Workers() const {
    return FImpl->WorkerCount;
}

int TCompressor::Add(const TJob& job) {
    if (FImpl->Outstanding == 0) {
        FImpl->Count = 0;
        FImpl->Index = -1;
    }
    const int index = FImpl->Count++;
    Impl::TWork work;
    work.Index = index;
    work.Job = job;
    FImpl->Push(std::move(work));
    return index;
}

void TCompressor::EndAlbum(int album) {
    Impl::TWork work;
    work.AlbumEnd = true;
    work.Album = album;
    FImpl->Push(std::move(work));
}

void TCompressor::Stop() {
    std::lock_guard lock(FImpl->Mutex);
    FImpl->Outstanding -= int(FImpl->Queue.size());
    FImpl->Queue.clear();
    ++FImpl->Generation;
    FImpl->Albums.clear();
}

bool TCompressor::Busy() const {
    return FImpl->Outstanding > 0;
}

int TCompressor::Count() const {
    return FImpl->Count;
}

int TCompressor::Index() const {
    return FImpl->Index;
}

} // namespace compressed
