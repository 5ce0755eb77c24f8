#include "FakeWaveIn.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

using platform::WaveHeader;
using platform::WaveInEvent;

FakeWaveInDevice::FakeWaveInDevice(FakeWaveIn& service, QObject* receiver)
    : FService(service), FReceiver(receiver) {
    Post(WaveInEvent::Open, nullptr);
}

// As the interface promises: a device destroyed while open is reset and closed first.
FakeWaveInDevice::~FakeWaveInDevice() {
    if (!FClosed) {
        ResetQueue();
        Post(WaveInEvent::Close, nullptr);
    }
    if (FService.FDevice == this) FService.FDevice = nullptr;
}

void FakeWaveInDevice::Post(WaveInEvent::Kind kind, WaveHeader* header) {
    if (FReceiver) QCoreApplication::postEvent(FReceiver, new WaveInEvent(kind, header));
}

void FakeWaveInDevice::ReturnFront() {
    WaveHeader* h = FQueue.front();
    FQueue.pop_front();
    h->Flags = (h->Flags & ~quint32(platform::whdrInQueue)) | platform::whdrDone;
    Post(WaveInEvent::Data, h);
}

void FakeWaveInDevice::ResetQueue() {
    FStarted = false;
    while (!FQueue.empty())
        ReturnFront();
}

int FakeWaveInDevice::Prepare(WaveHeader* header) {
    if (const int e = FService.Call("Prepare")) return e;
    header->Flags |= platform::whdrPrepared;
    return 0;
}

int FakeWaveInDevice::Unprepare(WaveHeader* header) {
    if (const int e = FService.Call("Unprepare")) return e;
    if (header->Flags & platform::whdrInQueue) return platform::wieStillPlaying;
    header->Flags &= ~quint32(platform::whdrPrepared);
    return 0;
}

int FakeWaveInDevice::AddBuffer(WaveHeader* header) {
    if (const int e = FService.Call("AddBuffer")) return e;
    if (!(header->Flags & platform::whdrPrepared)) return platform::wieUnprepared;
    header->BytesRecorded = 0;
    header->Flags = (header->Flags & ~quint32(platform::whdrDone)) | platform::whdrInQueue;
    FQueue.push_back(header);
    return 0;
}

int FakeWaveInDevice::Start() {
    if (const int e = FService.Call("Start")) return e;
    FStarted = true;
    FLost = 0;
    return 0;
}

int FakeWaveInDevice::Reset() {
    if (const int e = FService.Call("Reset")) return e;
    ResetQueue();
    return 0;
}

int FakeWaveInDevice::Close() {
    if (const int e = FService.Call("Close")) return e;
    if (!FQueue.empty()) return platform::wieStillPlaying;
    FClosed = true;
    Post(WaveInEvent::Close, nullptr);
    if (FService.FDevice == this) FService.FDevice = nullptr;
    return 0;
}

void FakeWaveInDevice::Feed(const char* data, qsizetype size) {
    const int frame = std::max(1, FService.Format.BlockAlign());
    while (size > 0 && FStarted && !FQueue.empty()) {
        WaveHeader* h = FQueue.front();
        const qsizetype room = qsizetype(h->BufferLength - h->BytesRecorded);
        const qsizetype n = std::min(room, size);
        std::memcpy(h->Data + h->BytesRecorded, data, size_t(n));
        h->BytesRecorded += quint32(n);
        data += n;
        size -= n;
        if (h->BytesRecorded == h->BufferLength) ReturnFront();
    }
    if (FStarted) FLost += size / frame;
}

int FakeWaveIn::Call(const std::string& name) {
    Log.push_back(name);
    const int n = ++FCounts[name];
    const auto faults = FFaults.find(name);
    if (faults == FFaults.end()) return 0;
    const auto fault = faults->second.find(n);
    return fault == faults->second.end() ? 0 : fault->second;
}

int FakeWaveIn::Count(const std::string& call) const {
    const auto it = FCounts.find(call);
    return it == FCounts.end() ? 0 : it->second;
}

int FakeWaveIn::Open(std::unique_ptr<platform::WaveInDevice>& device, int id,
                     const platform::WaveFormat& format, QObject* receiver) {
    if (const int e = Call("Open")) return e;
    if (InDevs <= 0) return platform::wieNoDriver;
    if (id != WaveMapper && (id < 0 || id >= InDevs)) return platform::wieBadDeviceId;
    if (FDevice) return platform::wieAllocated;
    Format = format;
    DeviceId = id;
    auto d = std::make_unique<FakeWaveInDevice>(*this, receiver);
    FDevice = d.get();
    device = std::move(d);
    return 0;
}

void FakeWaveIn::Feed(const QByteArray& bytes) {
    if (FDevice) FDevice->Feed(bytes.constData(), bytes.size());
}

QString FakeWaveIn::ErrorText(int error) const {
    const auto it = Texts.find(error);
    return it != Texts.end() ? it->second : WaveIn::ErrorText(error);
}

WaveTestPlatform::WaveTestPlatform(const QString& root) : SimPlatform(root) {
    auto fake = std::make_unique<FakeWaveIn>();
    FFake = fake.get();
    FWaveIn = std::move(fake);
}
