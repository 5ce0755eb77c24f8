#include <QElapsedTimer>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/SoundOut.h"

using namespace platform;

namespace {

constexpr int Rate = 44100;

TEST(ClockOutput, KeepsThePaceOfTheDisc) {
    const std::unique_ptr<SoundOutput> out = CreateClockOutput();
    const std::vector<qint16> chunk(std::size_t(Rate / 20) * 2); // 50 ms
    QElapsedTimer clock;
    clock.start();
    out->Begin();
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(out->Write(chunk.data(), Rate / 20));
    // The sixth chunk starts 250 ms in; it has been heard 300 ms in.
    EXPECT_GE(clock.elapsed(), 250);
    ASSERT_TRUE(out->Finish(true));
    EXPECT_GE(clock.elapsed(), 300);
}

TEST(ClockOutput, InterruptCutsAWaitShortUntilTheNextPlay) {
    const std::unique_ptr<SoundOutput> out = CreateClockOutput();
    const std::vector<qint16> minute(std::size_t(Rate) * 60 * 2);
    out->Begin();
    ASSERT_TRUE(out->Write(minute.data(), Rate * 60)); // due at once
    QElapsedTimer clock;
    clock.start();
    bool second = true;
    std::thread writer([&] { second = out->Write(minute.data(), Rate * 60); });
    out->Interrupt(); // before or while the writer waits: it holds either way
    writer.join();
    EXPECT_FALSE(second);
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_FALSE(out->Finish(true));

    out->Begin();
    EXPECT_TRUE(out->Write(minute.data(), Rate * 60));
    EXPECT_TRUE(out->Finish(false));
}

// What is written to standard output and standard error while it lives.
class CapturedOutput {
public:
    CapturedOutput() : FFile(std::tmpfile()) {
        std::fflush(nullptr);
        for (int fd : {1, 2}) {
            FSaved[fd - 1] = ::dup(fd);
            ::dup2(::fileno(FFile), fd);
        }
    }
    ~CapturedOutput() {
        if (FSaved[0] >= 0) Take();
        std::fclose(FFile);
    }
    std::string Take() {
        std::fflush(nullptr);
        for (int fd : {1, 2}) {
            ::dup2(FSaved[fd - 1], fd);
            ::close(FSaved[fd - 1]);
            FSaved[fd - 1] = -1;
        }
        std::string text;
        std::rewind(FFile);
        for (int c; (c = std::fgetc(FFile)) != EOF;)
            text += char(c);
        return text;
    }

private:
    std::FILE* FFile;
    int FSaved[2] = {-1, -1};
};

TEST(SoundCardOutput, OpensOrSaysWhyWithoutAWordFromTheAudioLibraries) {
    CapturedOutput captured;
    QString why;
    std::unique_ptr<SoundOutput> out = OpenSoundCardOutput(&why);
    const bool opened = out != nullptr;
    out.reset();
    EXPECT_EQ(captured.Take(), "");
    if (!opened) {
        EXPECT_FALSE(why.isEmpty());
    }
}

} // namespace
