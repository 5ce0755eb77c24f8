#pragma once

// The command line as a user meets it: the program started as `corvelle` with arguments, its
// standard input, output and error and its exit status, in an environment without a display.

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/DiscFiles.h"
#include "platform/DiscImage.h"

namespace clitest {

using namespace Qt::Literals::StringLiterals;

struct Ran {
    int Exit = -1;
    QString Out, Err;
};

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    QString Path(const QString& name) const { return FDir.filePath(name); }
    QString SettingsFile() const { return Path(u"config/Velmora/Corvelle.ini"_s); }

    // The environment of a user without a display: the settings and data in the test's
    // folder, the web services on this machine where nothing answers unless a test serves,
    // and a Qt platform that does not exist, so that anything that needed one would fail.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "CORVELLE_DISC", "CORVELLE_DEMO",
                                 "CORVELLE_TIME_SCALE"})
            env.remove(QString::fromLatin1(name));
        env.insert(u"QT_QPA_PLATFORM"_s, u"no-such-platform"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, Path(u"config"_s));
        env.insert(u"XDG_DATA_HOME"_s, Path(u"data"_s));
        env.insert(u"CORVELLE_MUSICBRAINZ_URL"_s, u"http://127.0.0.1:1"_s);
        env.insert(u"CORVELLE_ACCURATERIP_URL"_s, u"http://127.0.0.1:1"_s);
        env.insert(u"CORVELLE_NET_TIMEOUT_MS"_s, u"10000"_s);
        env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=1:abort_on_error=0"_s);
        env.insert(u"LSAN_OPTIONS"_s,
                   u"suppressions=" CORVELLE_LSAN_SUPPRESSIONS ":print_suppressions=0"_s);
        env.insert(u"UBSAN_OPTIONS"_s, u"print_stacktrace=1:halt_on_error=1"_s);
        return env;
    }

    // The program of the build tree, or, once OwnProgram() made it, a link to it in the test's
    // folder: a program in a build tree keeps its catalogue beside itself, and a run stores
    // names there.
    QString Command() const {
        return FProgram.isEmpty() ? QStringLiteral(CORVELLE_COMMAND) : FProgram;
    }
    void OwnProgram() {
        ASSERT_TRUE(QDir().mkpath(Path(u"bin"_s)));
        const QString real = QFileInfo(QStringLiteral(CORVELLE_COMMAND)).canonicalFilePath();
        FProgram = Path(u"bin/corvelle"_s);
        // A hard link where the file system allows one (the test's folder is in the build
        // tree), else a copy.
        const bool linked = ::link(QFile::encodeName(real).constData(),
                                   QFile::encodeName(FProgram).constData()) == 0;
        if (!linked) {
            ASSERT_TRUE(QFile::copy(real, FProgram));
        }
    }
    // The catalogue of the test's own program.
    QString Catalogue() const { return Path(u"bin/Corvelle.cds"_s); }

    // Runs the command to its end, `input` on its standard input; the event loop turns
    // meanwhile, so that a server of the test's own answers it.
    Ran Run(const QStringList& args, QProcessEnvironment env = {}, const QByteArray& input = {}) {
        if (env.isEmpty()) env = Environment();
        QProcess process;
        process.setProcessEnvironment(env);
        if (input.isEmpty()) process.setStandardInputFile(QProcess::nullDevice());
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        process.start(Command(), args);
        if (!input.isEmpty()) {
            process.write(input);
            process.closeWriteChannel();
        }
        loop.exec();
        Ran ran;
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the command did not end: " << args.join(u' ').toStdString();
            return ran;
        }
        ran.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        ran.Out = QString::fromUtf8(process.readAllStandardOutput());
        ran.Err = QString::fromUtf8(process.readAllStandardError());
        return ran;
    }

    // A disc image of silent tracks of these sector counts, its sheet holding `head` before the
    // first track and `titles` as the tracks' TITLE lines; `samples`, when given, are the
    // image's audio in place of silence.
    QString Image(const QString& name, const std::vector<int>& sectors, const QString& head = {},
                  const QStringList& titles = {}, const QByteArray& samples = {}) {
        QString cue = head + u"FILE \"%1.bin\" BINARY\n"_s.arg(name);
        int at = 0;
        for (size_t i = 0; i < sectors.size(); ++i) {
            cue += u"  TRACK %1 AUDIO\n"_s.arg(i + 1, 2, 10, QLatin1Char('0'));
            if (qsizetype(i) < titles.size())
                cue += u"    TITLE \"%1\"\n"_s.arg(titles[qsizetype(i)]);
            cue += u"    INDEX 01 %1:%2:%3\n"_s.arg(at / 4500, 2, 10, QLatin1Char('0'))
                       .arg(at / 75 % 60, 2, 10, QLatin1Char('0'))
                       .arg(at % 75, 2, 10, QLatin1Char('0'));
            at += sectors[i];
        }
        const QByteArray audio =
            samples.isEmpty() ? QByteArray(qsizetype(at) * platform::DiscImage::SectorBytes, '\0')
                              : samples;
        EXPECT_EQ(audio.size(), qsizetype(at) * platform::DiscImage::SectorBytes);
        EXPECT_TRUE(discfiles::WriteFile(Path(name + u".bin"_s), audio));
        EXPECT_TRUE(discfiles::WriteFile(Path(name + u".cue"_s), cue.toUtf8()));
        return Path(name + u".cue"_s);
    }

    static QJsonObject Json(const QString& out) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(out.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << out.toStdString();
        return doc.object();
    }

    QTemporaryDir FDir{QStringLiteral(CORVELLE_TEST_TMP "/command-XXXXXX")};
    QString FProgram;
};

} // namespace clitest
