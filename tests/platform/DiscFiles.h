#pragma once

// Wave files, sample data and files for the disc image tests.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <ostream>

// Lets a failed comparison show the text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace discfiles {

struct Format {
    quint16 Tag = 1; // PCM
    quint16 Channels = 2;
    quint32 Rate = 44100;
    quint16 Bits = 16;
};

inline QByteArray U16(quint16 value) {
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

inline QByteArray U32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

inline QByteArray Chunk(const char* id, const QByteArray& body) {
    QByteArray chunk = QByteArray(id, 4) + U32(quint32(body.size())) + body;
    if (body.size() % 2) chunk += '\0';
    return chunk;
}

inline QByteArray FmtBody(const Format& f) {
    const quint16 block = quint16(f.Channels * f.Bits / 8);
    return U16(f.Tag) + U16(f.Channels) + U32(f.Rate) + U32(f.Rate * block) + U16(block) +
           U16(f.Bits);
}

// A RIFF WAVE file: its chunks between "WAVE" and the end.
inline QByteArray Riff(const QByteArray& chunks) {
    return "RIFF" + U32(quint32(chunks.size() + 4)) + "WAVE" + chunks;
}

inline QByteArray Wave(const QByteArray& samples, const Format& format = {}) {
    return Riff(Chunk("fmt ", FmtBody(format)) + Chunk("data", samples));
}

// Stereo frames whose every byte tells where it stands, so that a misplaced piece shows.
inline QByteArray Samples(qint64 frames, quint8 salt) {
    QByteArray bytes(frames * 4, Qt::Uninitialized);
    for (qint64 i = 0; i < bytes.size(); ++i)
        bytes[i] = char(quint8(i * 7 + i / 251 + salt));
    return bytes;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace discfiles
