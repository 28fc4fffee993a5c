// SIGINT, SIGTERM and SIGHUP while an output is being written never leave its temporary behind: the
// table cache saved over and over until the signal comes (so that nearly every signal falls inside a
// save), a program's start-up that builds and saves the cache, and streetkit writing a long recording,
// which ends with 128 + the signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "assets/library_write.h"
#include "tables/tables.h"
#include "tests/reliability/reliability_util.h"

namespace fs = std::filesystem;
using namespace reliability;

extern char** environ;

namespace {

struct Signal {
    int number;
    const char* name;
};
constexpr Signal SIGNALS[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

// The names in the current folder other than `keep`.
std::vector<std::string> strays(std::initializer_list<const char*> keep) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        if (std::find(keep.begin(), keep.end(), name) == keep.end()) out.push_back(name);
    }
    return out;
}

std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += " " + n;
    return s;
}

TEST(SignalDuringSave, TableCacheLeavesNoTemporary) {
    const TempDir dir("signal_save");
    Bytes table(TRANSLUCENCY_TABLE_SIZE);
    for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i * 7);
    std::mt19937 rng(19);
    for (const Signal& s : SIGNALS) {
        SCOPED_TRACE(s.name);
        for (int attempt = 0; attempt < 40; ++attempt) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                for (;;) table_file_save("trans.dat", table.data(), int32_t(table.size()));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200 + rng() % 3000));
            kill(child, s.number);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            // Ended by the signal itself, as it would have without a temporary to remove.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == s.number) << "attempt " << attempt;
            EXPECT_EQ(joined(strays({"trans.dat"})), "") << "attempt " << attempt;
            if (fs::exists("trans.dat")) {
                EXPECT_EQ(read_file("trans.dat"), table) << "attempt " << attempt;
            }
        }
    }
}

// A front end that ends the process with exit() while the program thread is inside a save.
TEST(SignalDuringSave, ExitFromAnotherThreadLeavesNoTemporary) {
    const TempDir dir("exit_save");
    Bytes table(TRANSLUCENCY_TABLE_SIZE);
    for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i * 3);
    std::mt19937 rng(11);
    for (int attempt = 0; attempt < 40; ++attempt) {
        const uint32_t wait_us = uint32_t(200 + rng() % 3000);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::thread saver([&table] {
                for (;;) table_file_save("trans.dat", table.data(), int32_t(table.size()));
            });
            saver.detach();
            std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "attempt " << attempt;
        EXPECT_EQ(joined(strays({"trans.dat"})), "") << "attempt " << attempt;
        if (fs::exists("trans.dat")) {
            EXPECT_EQ(read_file("trans.dat"), table) << "attempt " << attempt;
        }
    }
}

// Starts streetkit with its output thrown away; its pid.
pid_t streetkit_start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {STREETKIT_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or 1000 + the signal that ended the process.
int wait_status(pid_t pid) {
    int raw = 0;
    EXPECT_EQ(waitpid(pid, &raw, 0), pid);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 1000 + WTERMSIG(raw) : -1;
}

// A program started through `streetkit record` without trans.dat builds and saves it; signals spread over
// the whole start-up, so some land in the save.
TEST(SignalDuringSave, ProgramStartUpLeavesNoTemporary) {
    const TempDir dir("signal_startup");
    write_assets();
    const std::vector<std::string> args = {"record", "streettimed", "--frames", "1", "--out", "shot.raw"};
    fs::remove("trans.dat");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(wait_status(streetkit_start(args)), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::mt19937 rng(7);
    for (const Signal& s : SIGNALS) {
        SCOPED_TRACE(s.name);
        for (int attempt = 0; attempt < 20; ++attempt) {
            fs::remove("trans.dat");
            fs::remove("shot.raw");
            const pid_t pid = streetkit_start(args);
            const uint32_t waited = uint32_t(rng() % uint32_t(whole.count() + 1));
            std::this_thread::sleep_for(std::chrono::microseconds(waited));
            kill(pid, s.number);
            const int status = wait_status(pid);
            // Ended first (0), or by the signal: through streetkit's catcher (128 + it), or before main
            // could install the catcher, when there is nothing to remove.
            EXPECT_TRUE(status == 0 || status == 128 + s.number || status == 1000 + s.number)
                << "attempt " << attempt << ": status " << status;
            EXPECT_EQ(joined(strays({"run.spr", "street.pak", "trans.dat", "shot.raw"})), "") << "attempt " << attempt;
            if (fs::exists("trans.dat")) {
                EXPECT_EQ(read_file("trans.dat"), trans_built()) << "attempt " << attempt;
            }
        }
    }
}

// A recording far longer than the wait: every signal comes while the GIF's temporary is being written.
TEST(SignalDuringSave, StreetkitEndsWith128PlusTheSignalAndNoTemporary) {
    const TempDir dir("signal_streetkit");
    write_assets();
    std::mt19937 rng(3);
    for (const Signal& s : SIGNALS) {
        SCOPED_TRACE(s.name);
        for (int attempt = 0; attempt < 5; ++attempt) {
            const pid_t pid = streetkit_start({"record", "streetsync", "--frames", "1000000", "--out", "long.gif"});
            std::this_thread::sleep_for(std::chrono::milliseconds(150 + rng() % 150));
            kill(pid, s.number);
            EXPECT_EQ(wait_status(pid), 128 + s.number) << "attempt " << attempt;
            EXPECT_EQ(joined(strays({"run.spr", "street.pak", "trans.dat"})), "") << "attempt " << attempt;
        }
    }
}

}  // namespace

namespace {

// The process's end within `seconds`: its exit status, 1000 + the signal that ended it, or -1 when it
// was still running then (it is killed).
int wait_bounded(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
        int raw = 0;
        const pid_t got = waitpid(pid, &raw, WNOHANG);
        if (got == pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 1000 + WTERMSIG(raw) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

pid_t spawn_quiet(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The scene's assets as a library with a password, a FIFO for the password file, nothing else.
void library_and_fifo() {
    write_assets();
    const Bytes spr = read_file("run.spr"), pak = read_file("street.pak");
    const LibraryEntry entries[] = {{"RUN.SPR", spr}, {"STREET.PAK", pak}};
    ASSERT_EQ(lib_write("g.lib", "KEY", entries), LibWriteResult::OK);
    ASSERT_EQ(mkfifo("pw", 0600), 0);
}

}  // namespace

// exit() while three threads save in a loop, all on one processor: exit() gets the temporaries' list
// in its turn, however often the savers take it (a lock that lets a thread take it again at once would
// keep exit() out for good), and no temporary is left.
TEST(SignalDuringSave, ExitWhileSaversContendOnOneProcessor) {
    const TempDir dir("exit_contend");
    Bytes table(TRANSLUCENCY_TABLE_SIZE);
    for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i * 5);
    std::mt19937 rng(23);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const uint32_t wait_us = uint32_t(1000 + rng() % 5000);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            cpu_set_t all;
            CPU_ZERO(&all);
            if (sched_getaffinity(0, sizeof all, &all) == 0) {
                for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                    if (CPU_ISSET(cpu, &all)) {
                        cpu_set_t one;
                        CPU_ZERO(&one);
                        CPU_SET(cpu, &one);
                        sched_setaffinity(0, sizeof one, &one);
                        break;
                    }
            }
            for (int t = 0; t < 3; ++t)
                std::thread([&table] {
                    for (;;) table_file_save("trans.dat", table.data(), int32_t(table.size()));
                }).detach();
            std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
            std::exit(0);
        }
        EXPECT_EQ(wait_bounded(child, 120), 0) << "attempt " << attempt << " (-1: exit() never got its turn)";
        EXPECT_EQ(joined(strays({"trans.dat"})), "") << "attempt " << attempt;
        if (fs::exists("trans.dat")) {
            EXPECT_EQ(read_file("trans.dat"), table) << "attempt " << attempt;
        }
    }
}

// A program waiting at its start-up, in the open of a password file that is a FIFO nobody writes, ends
// on SIGINT, SIGTERM and SIGHUP with 128 + the signal, leaving nothing behind; so does streetkit record.
TEST(SignalsAtStartUp, EndAProgramWaitingForItsPasswordFifo) {
    std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {"streetkit record", {STREETKIT_PATH, "record", "streetmodes", "--library", "g.lib", "--password-file", "pw",
                              "--out", "x.png"}}};
#ifdef STREETMODES_PATH
    commands.push_back({"streetmodes", {STREETMODES_PATH, "--library", "g.lib", "--password-file", "pw", "--record",
                                        "x.png"}});
#endif
    for (const auto& [what, args] : commands) {
        for (const Signal& s : SIGNALS) {
            SCOPED_TRACE(what + ", " + s.name);
            const TempDir dir("signal_startup");
            library_and_fifo();
            const pid_t pid = spawn_quiet(args);
            // Time to reach the open; a signal before the handlers are there ends it by the signal itself.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(pid, s.number);
            EXPECT_EQ(wait_bounded(pid, 20), 128 + s.number) << "-1: it still waited";
            EXPECT_EQ(joined(strays({"run.spr", "street.pak", "trans.dat", "g.lib", "pw"})), "");
        }
    }
}

// A password through a pipe whose writer keeps it open (`--password-file <(...)`): its first line is
// taken as soon as it has come, and the recording runs to its end meanwhile.
TEST(SignalsAtStartUp, APasswordPipesFirstLineIsReadWithoutWaitingForItsEnd) {
    std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {"streetkit record", {STREETKIT_PATH, "record", "streetmodes", "--library", "g.lib", "--password-file", "pw",
                              "--frames", "2", "--out", "x.png"}}};
#ifdef STREETMODES_PATH
    commands.push_back({"streetmodes", {STREETMODES_PATH, "--library", "g.lib", "--password-file", "pw", "--record",
                                        "x.png", "--frames", "2"}});
#endif
    for (const auto& [what, args] : commands) {
        SCOPED_TRACE(what);
        const TempDir dir("password_pipe");
        library_and_fifo();
        const pid_t pid = spawn_quiet(args);
        // Opened once the program has opened its end (without a reader a non-blocking open fails).
        int writer = -1;
        for (int i = 0; i < 2000 && writer < 0; ++i) {
            writer = open("pw", O_WRONLY | O_NONBLOCK);
            if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (writer < 0) wait_bounded(pid, 0);
        ASSERT_GE(writer, 0) << "the program never opened its password file";
        ASSERT_EQ(write(writer, "KEY\n", 4), 4);
        const int status = wait_bounded(pid, 20);
        close(writer);
        EXPECT_EQ(status, 0) << "-1: it waited for the writer to close";
        EXPECT_TRUE(fs::exists("x.png"));
    }
}
