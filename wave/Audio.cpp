#include "wave/Audio.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/Platform.h"

using platform::WaveHeader;
using platform::WaveInEvent;

namespace {

constexpr int FormatRecordSize = 20;
constexpr int MaxErrorText = 255;

bool MayAllocate() {
    const std::function<bool()>& hook = AudioAllocationHook();
    return !hook || hook();
}

template <typename T> std::unique_ptr<T> Allocate() {
    if (!MayAllocate()) return nullptr;
    return std::unique_ptr<T>(new (std::nothrow) T());
}

std::unique_ptr<char[]> AllocateBytes(std::size_t size) {
    if (!MayAllocate()) return nullptr;
    return std::unique_ptr<char[]>(new (std::nothrow) char[size]);
}

qint16 Sample16(const char* at) {
    const auto lo = quint16(quint8(at[0]));
    const auto hi = quint16(quint8(at[1]));
    return qint16(quint16(lo | (hi << 8)));
}

} // namespace

std::function<bool()>& AudioAllocationHook() {
    static std::function<bool()> hook;
    return hook;
}

// The component's hidden window: the wave input service posts its notices here.
class TAudioReceiver : public QObject {
public:
    explicit TAudioReceiver(TAudio* owner) : FOwner(owner) {}

    bool event(QEvent* e) override {
        if (e->type() != WaveInEvent::EventType()) return QObject::event(e);
        if (TRecorder* recorder = FOwner->Recorder())
            recorder->HandleNotice(static_cast<const WaveInEvent&>(*e));
        return true;
    }

private:
    TAudio* FOwner;
};

// ---- settings and buffers ----

TAudioSettings::TAudioSettings(TAudio* owner) : FOwner(owner) {}

TAudioSettings::~TAudioSettings() = default;

void TAudioSettings::SetLastError(const QString& text) {
    FOwner->FLastError = text;
}

TWaveFormatEx TAudioSettings::MakeFormat() const {
    TWaveFormatEx f;
    f.FormatTag = 1;
    f.Channels = FChannels == TChannels::Stereo ? 2 : 1;
    f.SamplesPerSec = FSampleRate;
    f.BitsPerSample = FBitsPerSample == TBPS::_16 ? 16 : 8;
    f.BlockAlign = quint16(f.Channels * (f.BitsPerSample / 8));
    f.AvgBytesPerSec = quint32(f.BlockAlign) * FSampleRate;
    f.ExtraSize = 0;
    return f;
}

bool TAudioSettings::BuildBuffers() {
    FRebuildPending = false;
    FWaveFmt = Allocate<TWaveFormatEx>();
    if (!FWaveFmt) {
        SetLastError(QStringLiteral("Not enough memory to allocate WaveFormat"));
        return false;
    }
    *FWaveFmt = MakeFormat();
    FBufSize = quint16(FNoSamples * FWaveFmt->BlockAlign);
    for (int i = 0; i < BufferCount; ++i) {
        FWaveHdr[i] = Allocate<WaveHeader>();
        if (!FWaveHdr[i]) {
            SetLastError(QStringLiteral("Not enough memory to allocate WaveHeader"));
            return false;
        }
        FWaveBuffer[i] = AllocateBytes(FBufSize);
        if (FWaveBuffer[i]) FSplitBuffer[i] = AllocateBytes(FBufSize);
        if (!FWaveBuffer[i] || !FSplitBuffer[i]) {
            SetLastError(QStringLiteral("Not enough memory to allocate Wave Buffer"));
            return false;
        }
        FWaveHdr[i]->Data = FWaveBuffer[i].get();
    }
    return true;
}

void TAudioSettings::ReleaseBuffers() {
    if (!FWaveFmt) return;
    FWaveFmt.reset();
    for (int i = 0; i < BufferCount; ++i) {
        FWaveBuffer[i].reset();
        FSplitBuffer[i].reset();
        FWaveHdr[i].reset();
    }
    FBuilt = false;
}

void TAudioSettings::Rebuild() {
    // The formats are changed only while no capture runs; should one run after all, the
    // device keeps its buffers and the new ones are built once it has been closed.
    if (BuffersInUse()) {
        FRebuildPending = true;
        return;
    }
    ReleaseBuffers();
    FBuilt = BuildBuffers();
}

void TAudioSettings::StoreBitsPerSample(TBPS value) {
    if (value == FBitsPerSample) return;
    FBitsPerSample = value;
    Rebuild();
}

void TAudioSettings::StoreChannels(TChannels value) {
    if (value == FChannels) return;
    FChannels = value;
    Rebuild();
}

void TAudioSettings::StoreSampleRate(quint16 value) {
    if (value == FSampleRate) return;
    FSampleRate = value;
    Rebuild();
}

void TAudioSettings::StoreNoSamples(quint16 value) {
    if (value == FNoSamples) return;
    FNoSamples = value;
    Rebuild();
}

void TAudioSettings::SetBitsPerSample(TBPS value) {
    if (FOwner->SeparateCtrls()) {
        StoreBitsPerSample(value);
        return;
    }
    FOwner->Player()->StoreBitsPerSample(value);
    FOwner->Recorder()->StoreBitsPerSample(value);
}

void TAudioSettings::SetChannels(TChannels value) {
    if (FOwner->SeparateCtrls()) {
        StoreChannels(value);
    } else {
        FOwner->Player()->StoreChannels(value);
        FOwner->Recorder()->StoreChannels(value);
    }
    TRecorder* recorder = FOwner->Recorder();
    recorder->SetSplitChannels(recorder->SplitChannels());
}

void TAudioSettings::SetSampleRate(quint16 value) {
    if (FOwner->SeparateCtrls()) {
        StoreSampleRate(value);
        return;
    }
    FOwner->Player()->StoreSampleRate(value);
    FOwner->Recorder()->StoreSampleRate(value);
}

// ---- the recorder ----

TRecorder::TRecorder(TAudio* owner) : TAudioSettings(owner) {
    FActive = false;
    FWaveFileOpen = false;
}

// The device goes first (its destruction resets and closes it), then the file is finalised.
TRecorder::~TRecorder() {
    FDevice.reset();
    FWaveFile.reset();
}

void TRecorder::SetNoSamples(quint16 value) {
    FOwner->Player()->StoreNoSamples(value);
    StoreNoSamples(value);
}

void TRecorder::SetSplitChannels(bool value) {
    FSplitChannels = FChannels == TChannels::Stereo && value;
}

bool TRecorder::Open() {
    // Opening twice would leave the first device filling buffers the second one owns.
    if (FOpen && !Close()) return false;
    if (!FBuilt || FBufSize == 0) {
        SetLastError(QStringLiteral("No buffers for recording"));
        return false;
    }
    FBufIndex = 0;
    FRetIndex = 0;
    platform::WaveFormat format;
    format.Channels = FWaveFmt->Channels;
    format.SampleRate = int(FWaveFmt->SamplesPerSec);
    format.BitsPerSample = FWaveFmt->BitsPerSample;
    int e = FOwner->Input().Open(FDevice, FOwner->AudioDeviceID(), format, FOwner->Receiver());
    if (e == platform::wieNone && !FDevice) e = platform::wieError;
    if (e != platform::wieNone) {
        FDevice.reset();
        Close();
        SetLastError(
            FOwner->Compose(QStringLiteral("Could not open the input device for recording: "), e));
        return false;
    }
    FOpen = true;
    for (int i = 0; i < BufferCount; ++i) {
        *FWaveHdr[i] = WaveHeader{};
        FWaveHdr[i]->Data = FWaveBuffer[i].get();
        FWaveHdr[i]->BufferLength = FBufSize;
    }
    for (int i = 0; i < BufferCount; ++i) {
        e = FDevice->Prepare(FWaveHdr[i].get());
        if (e != platform::wieNone) {
            Close();
            SetLastError(
                FOwner->Compose(QStringLiteral("Error preparing header for recording: "), e));
            return false;
        }
    }
    if (!QueueBuffer()) {
        SetLastError(QStringLiteral("Error adding next input buffer"));
        return false;
    }
    return true;
}

void TRecorder::CreateWaveFile(const QString& FileName) {
    // The caller finalises a file before it creates the next; should it not, the old one
    // is finished here rather than left with stale sizes.
    FinishWaveFile();
    FWriteFailed = false;
    FWriteFailurePending = false;
    FFileBytes = 0;
    if (FileName.isEmpty()) return;
    FFileFormat = FWaveFmt ? *FWaveFmt : MakeFormat();
    FWaveFile = std::make_unique<TWaveFile>(FileName, FFileFormat);
    FWaveFileOpen = true;
}

qint64 TRecorder::FileCDFrames() const {
    const quint64 bytes =
        FWaveFileOpen ? FWaveFile->Length() - std::min<quint64>(FWaveFile->Length(), WaveHeaderSize)
                      : FFileBytes;
    if (FFileFormat.BlockAlign == 0 || FFileFormat.SamplesPerSec == 0) return 0;
    return qint64(bytes / FFileFormat.BlockAlign * 44100 / FFileFormat.SamplesPerSec);
}

bool TRecorder::Start() {
    // A recorder whose device could not be opened has no handle to start.
    const int e = FOpen ? FDevice->Start() : int(platform::wieInvalidHandle);
    if (e != platform::wieNone) {
        SetLastError(FOwner->Compose(QStringLiteral("Error starting wave record: "), e));
        Close();
        return false;
    }
    FFramesLost = 0;
    for (int k = 1; k < BufferCount; ++k) {
        if (!QueueBuffer()) {
            SetLastError(QStringLiteral("Error adding next input buffer"));
            return false;
        }
    }
    return true;
}

bool TRecorder::Stop() {
    FActive = false;
    const bool closed = CloseDevice(true);
    FinishWaveFile();
    ReportWriteFailure();
    return closed;
}

bool TRecorder::Close() {
    return CloseDevice(false);
}

qint64 TRecorder::FramesLost() const {
    return FOpen && FDevice ? FDevice->FramesLost() : FFramesLost;
}

bool TRecorder::CloseDevice(bool keepReturned) {
    if (!FOpen) return true;
    if (FDevice->Reset() != platform::wieNone) {
        SetLastError(QStringLiteral("Error in waveInReset"));
        return false;
    }
    FFramesLost = FDevice->FramesLost();
    if (keepReturned) KeepReturned();
    for (int i = 0; i < BufferCount; ++i) {
        const int e = FDevice->Unprepare(FWaveHdr[i].get());
        if (e != platform::wieNone) {
            SetLastError(FOwner->Compose(QStringLiteral("Error in waveInUnprepareHeader"), e));
            return false;
        }
    }
    if (FDevice->Close() != platform::wieNone) {
        SetLastError(QStringLiteral("Error closing input device"));
        return false;
    }
    FDevice.reset();
    FOpen = false;
    if (FRebuildPending) Rebuild();
    return true;
}

// The reset hands back every queued buffer at once: those whose notices are still waiting
// and the partly filled one. Their notices will find the recorder inactive, so their bytes
// are kept here, in the order they were filled, or the end of the track would be lost.
void TRecorder::KeepReturned() {
    for (int k = 0; k < BufferCount; ++k) {
        const int index = (FRetIndex + k) % BufferCount;
        WaveHeader& h = *FWaveHdr[index];
        const quint32 size = h.BytesRecorded & 0xFFFF;
        if (!(h.Flags & platform::whdrDone) || size == 0) break;
        // Taken once: a second Stop after a failed close must not append it again.
        h.Flags &= ~quint32(platform::whdrDone);
        const char* data = FWaveBuffer[index].get();
        if (PassesTrigger(data, size) && !AppendToFile(data, size)) break;
    }
}

bool TRecorder::QueueBuffer() {
    WaveHeader& h = *FWaveHdr[FBufIndex];
    h.BytesRecorded = 0;
    h.Flags &= ~quint32(platform::whdrDone);
    const int e = FDevice->AddBuffer(&h);
    if (e != platform::wieNone) {
        Stop();
        SetLastError(FOwner->Compose(QStringLiteral("Error adding input buffer"), e));
        return false;
    }
    FBufIndex = (FBufIndex + 1) % BufferCount;
    return true;
}

void TRecorder::HandleNotice(const WaveInEvent& notice) {
    switch (notice.NoticeKind) {
    case WaveInEvent::Open:
        FActive = true;
        break;
    case WaveInEvent::Close:
        FActive = false;
        break;
    case WaveInEvent::Data:
        HandleData(notice.Header);
        break;
    }
}

void TRecorder::HandleData(WaveHeader* header) {
    if (!FActive || !FOpen) return;
    // A handler that dispatches events (a modal box in OnRecord) must not see the next
    // buffer before this one is queued again: the notice waits its turn.
    if (FHandling) {
        QCoreApplication::postEvent(FOwner->Receiver(), new WaveInEvent(WaveInEvent::Data, header));
        return;
    }
    WaveHeader& h = *FWaveHdr[FRetIndex];
    // Buffers come back in queue order; a notice for any other header, or for one that
    // is not done, was sent by a device closed before this one was opened.
    if (header != &h || !(h.Flags & platform::whdrDone)) return;
    const int index = FRetIndex;
    char* data = FWaveBuffer[index].get();
    const quint32 size = h.BytesRecorded & 0xFFFF;
    const bool passes = PassesTrigger(data, size);
    const bool split = passes && FOwner->OnRecord && FSplitChannels;
    // A buffer that comes back empty is neither queued again nor counted.
    const quint32 count = split ? size / 2 : size;
    // Taken here: a Stop from now on (a failed write, the handler) starts at the next one.
    h.Flags &= ~quint32(platform::whdrDone);
    if (count > 0) FRetIndex = (FRetIndex + 1) % BufferCount;
    if (passes) {
        if (!AppendToFile(data, size)) {
            Stop();
            return;
        }
        if (FOwner->OnRecord) {
            FHandling = true;
            if (split) {
                SplitBuffer(index, size);
                FOwner->OnRecord(FOwner, data, FSplitBuffer[index].get(), quint16(count));
            } else {
                FOwner->OnRecord(FOwner, data, nullptr, quint16(size));
            }
            FHandling = false;
            // The handler may have stopped the capture.
            if (!FActive || !FOpen) return;
        }
    }
    if (count > 0) QueueBuffer();
}

bool TRecorder::PassesTrigger(const char* data, quint32 size) {
    if (FTriggered || FOwner->Input().IsCDLine()) return true;
    if (FBitsPerSample == TBPS::_16) {
        // Signed samples against a non-negative level: only positive excursions trigger.
        for (quint32 i = 0; i + 1 < size; i += 2) {
            if (int(Sample16(data + i)) > int(FTrigLevel)) {
                FTriggered = true;
                break;
            }
        }
    } else {
        for (quint32 i = 0; i < size; ++i) {
            if (quint8(data[i]) > FTrigLevel) {
                FTriggered = true;
                break;
            }
        }
    }
    return FTriggered;
}

// Left samples move to the front of the primary buffer, each to a place at or before the
// one it was read from; right samples go to the split buffer.
void TRecorder::SplitBuffer(int index, quint32 size) {
    char* data = FWaveBuffer[index].get();
    char* right = FSplitBuffer[index].get();
    if (FBitsPerSample == TBPS::_16) {
        for (quint32 k = 0; k < size / 4; ++k) {
            char frame[4];
            std::memcpy(frame, data + 4 * k, 4);
            std::memcpy(data + 2 * k, frame, 2);
            std::memcpy(right + 2 * k, frame + 2, 2);
        }
    } else {
        for (quint32 k = 0; k < size / 2; ++k) {
            const char l = data[2 * k];
            const char r = data[2 * k + 1];
            data[k] = l;
            right[k] = r;
        }
    }
}

bool TRecorder::AppendToFile(const char* data, quint32 size) {
    if (!FWaveFileOpen) return true;
    if (FWriteFailed) return false;
    if (FWaveFile->Append(data, size)) return true;
    NoteWriteFailure();
    return false;
}

void TRecorder::FinishWaveFile() {
    if (!FWaveFileOpen) return;
    if (!FWaveFile->Finalise() && !FWriteFailed) NoteWriteFailure();
    FFileBytes = FWaveFile->Length() - std::min<quint64>(FWaveFile->Length(), WaveHeaderSize);
    FWaveFile.reset();
    FWaveFileOpen = false;
}

void TRecorder::NoteWriteFailure() {
    FWriteFailed = true;
    FWriteFailurePending = true;
    FWriteError = QStringLiteral("Error writing wave file %1: %2")
                      .arg(FWaveFile->FileName(), FWaveFile->ErrorText());
}

// Told once the capture has stopped and the file is finalised, so that a handler sees the
// recorder closed.
void TRecorder::ReportWriteFailure() {
    if (!FWriteFailurePending) return;
    FWriteFailurePending = false;
    SetLastError(FWriteError);
    if (FOwner->OnWriteError) FOwner->OnWriteError(FOwner);
}

// ---- mixer settings ----

TMixerSettings::TMixerSettings() = default;

TMixerSettings::~TMixerSettings() {
    FStrings.clear();
    Clear();
    CloseHandle();
}

void TMixerSettings::Clear() {
    // Unlinked one by one, so a long list does not recurse through its destructors.
    while (FFirst)
        FFirst = std::move(FFirst->Next);
}

void TMixerSettings::CloseHandle() {
    FHandle = 0;
}

// The program has no mixer service on this platform, so no mixer can be opened: the old
// list is dropped and the listing fails.
bool TMixerSettings::List(int) {
    Clear();
    CloseHandle();
    return false;
}

// ---- the component ----

TAudio::TAudio(QObject* owner) : QObject(owner) {
    FAudioDeviceID = -1;
    FSeparateCtrls = false;
    FPlayer = std::make_unique<TPlayer>(this);
    FRecorder = std::make_unique<TRecorder>(this);
    FWindow = std::make_unique<TAudioReceiver>(this);
    FFormatSize = FormatRecordSize;
    FMixer = std::make_unique<TMixerSettings>();
    FMixerDeviceID = 0;
    FMixerListed = false;
    FLastError.clear();
    platform::WaveIn& service = Input();
    if (service.NumDevs() > 0) {
        FRecorder->FBuilt = FRecorder->BuildBuffers();
        if (FRecorder->FBuilt && service.OutNumDevs() > 0)
            FPlayer->FBuilt = FPlayer->BuildBuffers();
    }
}

TAudio::~TAudio() {
    FMixer.reset();
    // A device still open would go on filling buffers about to be freed.
    if (FRecorder->FOpen) {
        FRecorder->FActive = false;
        if (!FRecorder->Close()) {
            FRecorder->FDevice.reset();
            FRecorder->FOpen = false;
        }
    }
    FRecorder->FinishWaveFile();
    FRecorder->ReleaseBuffers();
    FRecorder.reset();
    FPlayer->ReleaseBuffers();
    FPlayer.reset();
    FWindow.reset();
}

void TAudio::SetAudioDeviceID(int value) {
    if (value == FAudioDeviceID) return;
    FAudioDeviceID = value > 9 ? -1 : value;
    FRecorder->Rebuild();
    FPlayer->Rebuild();
}

platform::WaveIn& TAudio::Input() const {
    return FInput ? *FInput : platform::Platform::Get().WaveInput();
}

void TAudio::SetInput(platform::WaveIn* input) {
    FInput = input;
    // A machine without a device of its own made no buffers at the start.
    if (!FRecorder->HasBuffers() && Input().NumDevs() > 0) FRecorder->Rebuild();
}

void TAudio::SetMixerDeviceID(int value) {
    if (value == FMixerDeviceID) return;
    FMixerDeviceID = value;
    FMixerListed = FMixer->List(value);
}

void TAudio::SetVersion(const QString&) {
    FVersion = QStringLiteral("3.2 (32bit)");
}

QString TAudio::Compose(const QString& message, int error) const {
    const QString text = Input().ErrorText(error).left(MaxErrorText);
    return text.isEmpty() ? message : message + QLatin1Char(' ') + text;
}

QObject* TAudio::Receiver() const {
    return FWindow.get();
}
