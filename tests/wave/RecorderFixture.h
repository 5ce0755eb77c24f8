#pragma once

// A test of the wave component on the simulated platform with the fake wave input service.
// The component is made on first use, so that a test can set up the service first.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

#include "FakeWaveIn.h"
#include "wave/Audio.h"

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

class RecorderTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        auto sim = std::make_unique<WaveTestPlatform>(FDir.path());
        FFake = &sim->Fake();
        platform::Platform::Install(std::move(sim));
    }
    void TearDown() override {
        FAudio.reset();
        Dispatch();
        WaveFileIo() = SystemWaveFileCalls();
        AudioAllocationHook() = nullptr;
        platform::Platform::Uninstall();
    }

    FakeWaveIn& Fake() { return *FFake; }
    TAudio& Audio() {
        if (!FAudio) FAudio = std::make_unique<TAudio>();
        return *FAudio;
    }
    TRecorder& Rec() { return *Audio().Recorder(); }
    void DestroyAudio() { FAudio.reset(); }
    QString Path(const QString& name) const { return FDir.filePath(name); }
    QString Folder() const { return FDir.path(); }

    // The format the program records in.
    void CdFormat() {
        Rec().SetBitsPerSample(TBPS::_16);
        Rec().SetChannels(TChannels::Stereo);
        Rec().SetSampleRate(44100);
    }
    // Open, the wave file (when named), Start; the open notice is handled.
    void Begin(const QString& file = {}) {
        ASSERT_TRUE(Rec().Open()) << Audio().LastError().toStdString();
        if (!file.isEmpty()) Rec().CreateWaveFile(file);
        ASSERT_TRUE(Rec().Start()) << Audio().LastError().toStdString();
        Dispatch();
    }
    // Delivers every notice the device has posted, in order.
    static void Dispatch() { QCoreApplication::sendPostedEvents(); }
    void Feed(const QByteArray& bytes) {
        Fake().Feed(bytes);
        Dispatch();
    }

private:
    QTemporaryDir FDir;
    FakeWaveIn* FFake = nullptr;
    std::unique_ptr<TAudio> FAudio;
};

// `count` bytes of a pattern that differs from one `seed` to the next.
inline QByteArray Pattern(int count, int seed) {
    QByteArray bytes(count, '\0');
    for (int i = 0; i < count; ++i)
        bytes[i] = char((i * 7 + seed * 31 + i / 251) & 0xFF);
    return bytes;
}

// 16-bit samples, little-endian.
inline QByteArray Samples16(int count, qint16 value) {
    QByteArray bytes(count * 2, '\0');
    for (int i = 0; i < count; ++i) {
        bytes[2 * i] = char(quint16(value) & 0xFF);
        bytes[2 * i + 1] = char(quint16(value) >> 8);
    }
    return bytes;
}

inline void Put16(QByteArray& bytes, int sample, qint16 value) {
    bytes[2 * sample] = char(quint16(value) & 0xFF);
    bytes[2 * sample + 1] = char(quint16(value) >> 8);
}

inline QByteArray Slurp(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline quint32 Le32(const QByteArray& bytes, int at) {
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(bytes.at(at + i));
    return v;
}
