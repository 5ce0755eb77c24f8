// How long the command line takes to start: `corvelle --version` and `corvelle info` of the
// demo disc without a lookup, each run 20 times side by side with /bin/true, which stands for
// what starting any process costs. Prints the three medians and how far each command is
// from /bin/true against the 50 ms a command may take and still feel instant.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int Rounds = 20;
constexpr double InstantMs = 50;

double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// Milliseconds from spawning the program to reaping it, its output thrown away; -1 when it
// cannot be run or does not end with 0.
double Once(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const double start = NowMs();
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double took = NowMs() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
}

double Median(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return (ms[ms.size() / 2] + ms[(ms.size() - 1) / 2]) / 2;
}

} // namespace

int main() {
    const std::string program = CORVELLE_COMMAND;
    const std::vector<std::vector<std::string>> commands = {
        {"/bin/true"},
        {program, "--version"},
        {program, "info", "--image", CORVELLE_DEMO_CUE, "--no-lookup"},
    };
    const char* names[] = {"/bin/true", "corvelle --version",
                           "corvelle info --image demo.cue --no-lookup"};
    std::vector<std::vector<double>> times(commands.size());
    // One of each, then the next round: whatever else the machine does falls on all alike.
    for (size_t i = 0; i < commands.size(); ++i)
        Once(commands[i]); // warm the page cache
    for (int round = 0; round < Rounds; ++round) {
        for (size_t i = 0; i < commands.size(); ++i) {
            const double ms = Once(commands[i]);
            if (ms < 0) {
                std::fprintf(stderr, "bench-cli: %s did not run\n", names[i]);
                return 1;
            }
            times[i].push_back(ms);
        }
    }
    std::printf("Command line start-up, median of %d runs side by side:\n", Rounds);
    const double base = Median(times[0]);
    for (size_t i = 0; i < commands.size(); ++i) {
        const double median = Median(times[i]);
        if (i == 0) {
            std::printf("  %-44s %7.1f ms\n", names[i], median);
            continue;
        }
        std::printf("  %-44s %7.1f ms  (+%.1f ms, %s %.0f ms of /bin/true)\n", names[i], median,
                    median - base, median - base <= InstantMs ? "within" : "NOT within", InstantMs);
    }
    return 0;
}
