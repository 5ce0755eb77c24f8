// The engine and its outputs use Qt Core and Qt Network only, so that a command runs them
// without a display: no file of theirs includes a header of Qt GUI or Qt Widgets, itself or
// through any header it includes. The compiler says what each file includes, with the very
// flags of the build (its compile commands), so that no spelling of an include hides one.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

#include "common/QtPrint.h"

namespace {

using namespace Qt::Literals::StringLiterals;

struct Compile {
    QString Directory;
    QStringList Arguments; // the compiler first
    QString File;
};

std::vector<Compile> Commands() {
    QFile file(QStringLiteral(CORVELLE_COMPILE_COMMANDS));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << CORVELLE_COMPILE_COMMANDS;
    std::vector<Compile> commands;
    for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject o = entry.toObject();
        Compile c;
        c.Directory = o[u"directory"_s].toString();
        c.Arguments = QProcess::splitCommand(o[u"command"_s].toString());
        c.File = QDir::cleanPath(o[u"file"_s].toString());
        commands.push_back(c);
    }
    return commands;
}

// The compile command of the engine's own files: run/, and each output's file.
bool OfTheEngine(const QString& file) {
    const QString source = QDir::cleanPath(QStringLiteral(CORVELLE_SOURCE_DIR)) + u'/';
    if (!file.startsWith(source)) return false;
    const QString path = file.mid(source.size());
    static const QStringList outputs = {
        u"wave/WaveOutput.cpp"_s, u"compressed/CompressedOutput.cpp"_s,
        u"realaudio/RealAudioOutput.cpp"_s, u"cassette/CassetteOutput.cpp"_s};
    return path.startsWith(u"run/"_s) || outputs.contains(path);
}

// Every header the compiler reads for `file` under the flags of `c`, as it lists them.
QStringList HeadersOf(const Compile& c, const QString& file) {
    QStringList args = c.Arguments;
    // The compiler itself, behind a cache that only passes the command on.
    while (!args.isEmpty() && QFileInfo(args.front()).fileName() == u"ccache"_s)
        args.removeFirst();
    const QString compiler = args.takeFirst();
    QStringList kept;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"-o"_s || a == u"-MT"_s || a == u"-MF"_s || a == u"-MQ"_s) {
            ++i;
            continue;
        }
        if (a == u"-c"_s || a == u"-MD"_s || a == u"-MMD"_s || a == c.File) continue;
        kept << a;
    }
    kept << u"-M"_s << file;
    QProcess cc;
    cc.setWorkingDirectory(c.Directory);
    cc.start(compiler, kept);
    EXPECT_TRUE(cc.waitForFinished(120000)) << compiler.toStdString();
    EXPECT_EQ(cc.exitCode(), 0) << cc.readAllStandardError().toStdString();
    // "object: a.h b.h \<newline> c.h ...": the first word names the object.
    QStringList words = QString::fromLocal8Bit(cc.readAllStandardOutput())
                            .split(QRegularExpression(u"[\\s\\\\]+"_s), Qt::SkipEmptyParts);
    if (!words.isEmpty()) words.removeFirst();
    return words;
}

QStringList Forbidden(const QStringList& headers) {
    static const QRegularExpression gui(u"/Qt(Gui|Widgets|PrintSupport)/"_s);
    QStringList found;
    for (const QString& header : headers)
        if (gui.match(header).hasMatch()) found << header;
    return found;
}

TEST(EngineHeaders, NoFileOfTheEngineOrItsOutputsIncludesAGuiOrWidgetHeader) {
    const std::vector<Compile> commands = Commands();
    QStringList checked;
    for (const Compile& c : commands) {
        if (!OfTheEngine(c.File)) continue;
        checked << QFileInfo(c.File).fileName();
        const QStringList headers = HeadersOf(c, c.File);
        EXPECT_GT(headers.size(), 10) << c.File.toStdString() << ": the compiler listed nothing";
        EXPECT_EQ(Forbidden(headers), QStringList()) << c.File.toStdString();
    }
    for (const QString& file : {u"Engine.cpp"_s, u"WaveOutput.cpp"_s, u"CompressedOutput.cpp"_s,
                                u"RealAudioOutput.cpp"_s, u"CassetteOutput.cpp"_s})
        EXPECT_TRUE(checked.contains(file)) << file.toStdString() << " has no compile command";
}

TEST(EngineHeaders, TheCheckFindsAWidgetHeaderHoweverItIsIncluded) {
    // The same flags as the engine's own file, on a file that includes a widget through a
    // header of Qt Core's folder tree and in the module's own spelling.
    const std::vector<Compile> commands = Commands();
    const auto engine = std::find_if(commands.begin(), commands.end(), [](const Compile& c) {
        return c.File.endsWith(u"/run/Engine.cpp"_s);
    });
    ASSERT_NE(engine, commands.end());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QByteArray& include :
         {QByteArray("<QtWidgets/QCheckBox>"), QByteArray("<QImage>")}) {
        const QString probe = dir.filePath(u"probe.cpp"_s);
        QFile file(probe);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#include <QString>\n#include " + include + "\n");
        file.close();
        EXPECT_FALSE(Forbidden(HeadersOf(*engine, probe)).isEmpty()) << include.constData();
    }
}

} // namespace
