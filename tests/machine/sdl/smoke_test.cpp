// The real window under a virtual X server: the picture as a person would see it, keys and mouse sent as
// a person would send them, screenshots, text mode, closing, and the start without a display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image/png_io.h"

#ifdef SMOKE_HAVE_X11
#include <X11/Xlib.h>
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// Generous: the sanitizer builds start slowly. Nothing here measures time.
constexpr auto LONG_WAIT = seconds(60);

bool on_path(const char* tool) {
    std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command and returns what it wrote on stdout.
std::string capture(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The environment with `set` entries replacing (or adding) theirs and `unset` names removed.
std::vector<std::string> environment(const std::vector<std::string>& set, const std::vector<std::string>& unset) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const std::string& s : set) drop |= s.substr(0, s.find('=')) == name;
        for (const std::string& u : unset) drop |= u == name;
        if (!drop) env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& cwd,
            const std::string& out_file, const std::string& err_file, int keep_fd = -1) {
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = fork();
    if (pid == 0) {
        // A test process that dies takes its X server and program along, so none is left holding a display.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        dup2(out, 1);
        dup2(err, 2);
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keep_fd) close(fd);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out);
    close(err);
    return pid;
}

// Waits for the child; true with its exit status once it has ended, false on time-out.
bool wait_exit(pid_t pid, Clock::duration timeout, int* status) {
    Clock::time_point end = Clock::now() + timeout;
    while (Clock::now() < end) {
        int s = 0;
        pid_t r = waitpid(pid, &s, WNOHANG);
        if (r == pid) {
            *status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

template <class Pred>
bool wait_until(Pred pred, Clock::duration timeout = LONG_WAIT) {
    Clock::time_point end = Clock::now() + timeout;
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
}

// --- the X server's screen, through xwd ---------------------------------------------------------------
struct Screen {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
};

// An XWD dump: a header of big-endian 32-bit fields (its size first), the window name, ncolors colour
// entries of 12 bytes, then the pixels, bytes_per_line a row, in the header's byte order.
bool parse_xwd(const std::string& data, Screen* screen) {
    auto field = [&](int i) -> uint32_t {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + 4 * i;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    };
    if (data.size() < 100) return false;
    uint32_t header_size = field(0), format = field(2), width = field(4), height = field(5), byte_order = field(7),
             bits_per_pixel = field(11), bytes_per_line = field(12), red_mask = field(14), green_mask = field(15),
             blue_mask = field(16), ncolors = field(19);
    // ZPixmap, 3 or 4 bytes a pixel (Xvfb's 24-bit screens pack 3)
    if (format != 2 || (bits_per_pixel != 24 && bits_per_pixel != 32) || width == 0 || height == 0) return false;
    const size_t bytes = bits_per_pixel / 8;
    size_t offset = header_size + static_cast<size_t>(ncolors) * 12;
    if (bytes_per_line < width * bytes || data.size() < offset + static_cast<size_t>(bytes_per_line) * height)
        return false;
    auto shift_of = [](uint32_t mask) {
        int s = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++s;
        return s;
    };
    int rs = shift_of(red_mask), gs = shift_of(green_mask), bs = shift_of(blue_mask);
    screen->w = static_cast<int>(width);
    screen->h = static_cast<int>(height);
    screen->rgb.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + offset +
                                     static_cast<size_t>(y) * bytes_per_line + bytes * x;
            uint32_t v = 0;
            for (size_t i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * (byte_order == 0 ? i : bytes - 1 - i));
            uint32_t r = (v & red_mask) >> rs, g = (v & green_mask) >> gs, b = (v & blue_mask) >> bs;
            screen->rgb[static_cast<size_t>(y) * width + x] = (r << 16) | (g << 8) | b;
        }
    return true;
}

struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0
    int w() const { return x1 - x0 + 1; }
    int h() const { return y1 - y0 + 1; }
};

Box lit_box(const Screen& s) {
    Box b{s.w, s.h, -1, -1};
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (s.at(x, y) != 0) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

// The smoke program's picture and its colours as the window must show them: the DAC's 6-bit values
// widened by rounding, (c * 255 + 31) / 63.
uint8_t smoke_index(int x, int y) {
    if (y == 199) return 3;
    if (x < 32 && y < 20) return 4;
    return x < 160 ? 1 : 2;
}
uint32_t smoke_colour(int index) {
    switch (index) {
    case 1: return 0xFF8200;  // 63, 32, 0
    case 2: return 0x00FF82;  // 0, 63, 32
    case 3: return 0x285179;  // 10, 20, 30 -> 40, 81, 121
    case 4: return 0xFFFFFF;
    default: return 0;
    }
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sdl-smoke-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }

    void TearDown() override {
        if (wm > 0) {
            kill(wm, SIGKILL);
            waitpid(wm, nullptr, 0);
        }
        if (program > 0) {
            kill(program, SIGKILL);
            waitpid(program, nullptr, 0);
        }
        if (xserver > 0) {
            kill(xserver, SIGTERM);
            waitpid(xserver, nullptr, 0);
        }
        if (!HasFailure()) fs::remove_all(dir);
        else std::fprintf(stderr, "files kept in %s\n", dir.c_str());
    }

    // Starts Xvfb on a display number it picks itself; false (with the reason) when it cannot.
    bool start_xserver(std::string* why, const std::string& screen = "1600x1200x24") {
        if (!on_path("Xvfb") || !on_path("xdotool") || !on_path("xwd")) {
            *why = "needs Xvfb, xdotool and xwd (xvfb, xdotool, x11-apps: tools/setup test)";
            return false;
        }
        int fds[2];
        if (pipe(fds) != 0) return false;
        // -noreset: by default the server resets when its last client goes, and drops a connection that
        // comes in meanwhile (the program's, right after a tool's request).
        xserver = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                         "tcp", "-noreset"},
                        environment({}, {}), "", dir + "/xvfb.out", dir + "/xvfb.err", fds[1]);
        close(fds[1]);
        std::string number;
        Clock::time_point end = Clock::now() + LONG_WAIT;
        while (Clock::now() < end && number.find('\n') == std::string::npos) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char c;
            if (read(fds[0], &c, 1) != 1) break;
            number += c;
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            *why = "Xvfb did not start: " + slurp(dir + "/xvfb.err");
            return false;
        }
        display = ":" + number.substr(0, number.find('\n'));
        // The server said it is ready; one request answered shows the display is really this one.
        if (!wait_until([&] { return !x("xdotool getdisplaygeometry").empty(); }, seconds(10))) {
            *why = "Xvfb did not start: " + display + " answers no request; " + slurp(dir + "/xvfb.err");
            return false;
        }
        return true;
    }

    // In a sanitizer tree the program is checked as it runs; only its leak check at exit is off, because the
    // host's libraries that SDL loads (D-Bus, the GL driver) keep memory to the end, partly in libraries
    // already unloaded then, which no suppression can name. The GL driver's own threads race among
    // themselves; those reports are suppressed by the driver's name, nothing of ours.
    std::vector<std::string> program_env(std::vector<std::string> extra = {}) const {
        std::vector<std::string> set = sanitizer_env();
        set.push_back("DISPLAY=" + display);
        set.push_back("SDL_VIDEODRIVER=x11");
        set.push_back("STREET_FRAME_LOG=" + dir + "/frames.log");  // names the way of presenting used
        set.insert(set.end(), extra.begin(), extra.end());
        return environment(set, {"WAYLAND_DISPLAY"});
    }

    static std::vector<std::string> sanitizer_env() {
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string asan_options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
        const char* tsan = std::getenv("TSAN_OPTIONS");
        std::string tsan_options = std::string(tsan ? tsan : "") + (tsan && *tsan ? ":" : "") +
                                   "suppressions=" STREET_SOURCE_DIR "/tests/machine/sdl/host_libraries.tsan.supp";
        return {"ASAN_OPTIONS=" + asan_options, "TSAN_OPTIONS=" + tsan_options};
    }

    void start_program(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                       const std::string& cwd = "") {
        program = spawn(args, program_env(env), cwd.empty() ? dir : cwd, dir + "/out.txt", dir + "/err.txt");
    }

    std::string x(const std::string& cmd) { return capture("DISPLAY=" + display + " " + cmd + " 2>/dev/null"); }

    // Types keys on the keyboard, as a person would, once the window has the focus. A key sent to the
    // window instead (xdotool does that to a window without the focus) has no keyboard behind it: its
    // release, sent after a program that ends on the press has closed its window, fails, the X server
    // keeps the key down, and the next program's press of that key on this server is dropped as a repeat.
    void type_keys(const std::string& id, const std::string& keys) {
        x("xdotool windowfocus --sync " + id);
        x("xdotool key " + keys);
    }

    // The window's id, once it is there.
    std::string find_window(const std::string& title) {
        std::string id;
        wait_until([&] {
            // Only a shown window: one the program replaced while it set up is gone by then.
            std::string out = x("xdotool search --onlyvisible --name '^" + title + "$'");
            std::istringstream in(out);
            in >> id;
            return !id.empty();
        });
        return id;
    }

    bool grab(Screen* s) { return parse_xwd(x("xwd -root -silent"), s); }

    std::string output() const { return slurp(dir + "/out.txt"); }
    bool output_has(const std::string& text) const { return output().find(text) != std::string::npos; }

    int finish() {
        int status = -1;
        EXPECT_TRUE(wait_exit(program, LONG_WAIT, &status)) << "the program did not end";
        program = -1;
        return status;
    }

    std::string dir;
    std::string display;
    pid_t xserver = -1;
    pid_t program = -1;
    pid_t wm = -1;

    // A window manager on the test's display, so that full screen and minimising really happen; false
    // when none is installed.
    bool start_wm() {
        if (!on_path("openbox")) return false;
        wm = spawn({"openbox"}, environment({"DISPLAY=" + display, "HOME=" + dir}, {}), dir, dir + "/wm.out",
                   dir + "/wm.err");
        // Running once it has taken the screen's selection of a window manager.
        return wait_until([&] { return x("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; },
                          seconds(20));
    }

    std::string frame_log() const { return slurp(dir + "/frames.log"); }

    // The window's own pixels (as far as they are on the screen).
    bool grab_window(const std::string& id, Screen* s) { return parse_xwd(x("xwd -silent -id " + id), s); }
};

#define START_XSERVER()                          \
    do {                                         \
        std::string why;                         \
        if (!start_xserver(&why)) {              \
            if (!xserver_failed(why)) GTEST_SKIP() << why; \
            FAIL() << why;                       \
        }                                        \
    } while (0)

#define START_XSERVER_ON(screen)                 \
    do {                                         \
        std::string why;                         \
        if (!start_xserver(&why, screen)) {      \
            if (!xserver_failed(why)) GTEST_SKIP() << why; \
            FAIL() << why;                       \
        }                                        \
    } while (0)

// A missing tool is a reason to skip; an X server that is installed but does not start is a failure.
bool xserver_failed(const std::string& why) { return why.rfind("Xvfb did not start", 0) == 0; }

// Every screen pixel of the window shows the colour of the display pixel under it (or of a neighbour
// within half a pixel, where the scaling's rounding may go either way): nearest-neighbour scaling of the
// whole picture, no blended colours, nothing shifted or mirrored.
// The smoke program's "pattern" picture, as the surface path must show it in a window grab: around the
// picture's rectangle black, inside it at every pixel the source pixel under the pixel's centre (the first of
// two where the centre falls on their edge), in the pattern's colour.
int pattern_mismatches(const Screen& s, const Box& picture) {
    const int pw = picture.w(), ph = picture.h(), px = picture.x0, py = picture.y0;
    auto widen = [](int c) { return static_cast<uint32_t>((c * 255 + 31) / 63); };
    auto source = [](int i, int size, int n) { return static_cast<int>(std::ceil((i + 0.5) * n / size)) - 1; };
    int bad = 0;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            uint32_t want = 0;
            if (x >= px && x < px + pw && y >= py && y < py + ph) {
                const int sx = source(x - px, pw, 320), sy = source(y - py, ph, 200);
                const int i = (sx * 7 + sy * 13 + (sx * sy >> 5)) & 255;
                want = (widen(i >> 2) << 16) | (widen(((i & 3) << 4) | (i >> 6)) << 8) | widen((i * 5 + 1) & 63);
            }
            bad += s.at(x, y) != want;
        }
    return bad;
}

int picture_mismatches(const Screen& s, const Box& b) {
    int bad = 0;
    for (int sy = b.y0; sy <= b.y1; ++sy)
        for (int sx = b.x0; sx <= b.x1; ++sx) {
            double fx = (sx - b.x0 + 0.5) * 320.0 / b.w(), fy = (sy - b.y0 + 0.5) * 200.0 / b.h();
            std::set<uint32_t> allowed;
            for (double dx : {-0.5, 0.0, 0.5})
                for (double dy : {-0.5, 0.0, 0.5}) {
                    int px = std::clamp(static_cast<int>(fx + dx), 0, 319);
                    int py = std::clamp(static_cast<int>(fy + dy), 0, 199);
                    allowed.insert(smoke_colour(smoke_index(px, py)));
                }
            if (!allowed.count(s.at(sx, sy))) ++bad;
        }
    return bad;
}

// Each way of presenting: SDL's renderer (GL, here drawn by Mesa in software), and by default, with a
// renderer drawn in software, the window's own surface and our scaler.
struct PathCase {
    const char* option;
    const char* renderer;  // how the frame log names what was used
};
class WindowPathTest : public WindowTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(WindowPathTest, ShowsThePictureTakesKeysAndMouseSavesShotsAndEnds) {
    START_XSERVER();
    start_program({SMOKE_PROGRAM, GetParam().option});
    std::string id = find_window("sdlsmoke");
    ASSERT_FALSE(id.empty()) << "no window; stderr: " << slurp(dir + "/err.txt");

    // The picture: 960x720 on a 1024x768 screen, 4:3, every pixel where it belongs.
    Screen s;
    Box b;
    ASSERT_TRUE(wait_until([&] {
        if (!grab(&s)) return false;
        b = lit_box(s);
        return b.x1 >= b.x0 && s.at(b.x0 + b.w() / 4, b.y0 + b.h() / 2) == smoke_colour(1);
    })) << "the picture did not appear";
    EXPECT_EQ(b.w(), 960);
    EXPECT_EQ(b.h(), 720);
    EXPECT_EQ(picture_mismatches(s, b), 0);
    EXPECT_TRUE(output_has("mouse-init ")) << output();
    EXPECT_FALSE(output_has("mouse-init 0\n")) << "no mouse driver under X: " << output();

    // Keys, as a person types them; Shift alone and F12 give nothing.
    x("xdotool mousemove --window " + id + " 480 360");
    x("xdotool windowfocus --sync " + id);
    x("xdotool key --delay 40 a shift+a ctrl+b Return BackSpace Tab Page_Down Up F1 F10 shift F12 z");
    const std::string keys = "key 97\nkey 65\nkey 2\nkey 13\nkey 8\nkey 9\nkey 0\nkey 81\nkey 0\nkey 72\n"
                             "key 0\nkey 59\nkey 0\nkey 68\nkey 122\n";
    EXPECT_TRUE(wait_until([&] { return output_has("key 122\n"); })) << output();
    EXPECT_TRUE(output_has(keys)) << output();
    // A letter with Ctrl pressed right behind it, in the same host frame, is still the letter.
    for (int k = 0; k < 5; ++k) {
        const size_t before = output().size();
        x("xdotool key --delay 0 y keydown Control_L keyup Control_L");
        EXPECT_TRUE(wait_until([&] { return output().find("key 121\n", before) != std::string::npos; }))
            << "round " << k << "\n" << output().substr(before);
    }

    // F11 and Alt+Enter, each twice: full screen and back. Without a window manager (as here) the X server
    // leaves the window as it is; what can be seen is that the keys stay the window's own and that the
    // window comes back with its own size and the whole picture.
    x("xdotool key --delay 200 F11 F11 alt+Return alt+Return");
    EXPECT_TRUE(wait_until([&] {
        if (!grab(&s)) return false;
        b = lit_box(s);
        return b.w() == 960 && b.h() == 720 && picture_mismatches(s, b) == 0;
    })) << "the picture is " << b.w() << "x" << b.h();
    size_t before_z = output().size();
    x("xdotool key z");
    EXPECT_TRUE(wait_until([&] { return output().size() > before_z; }));
    EXPECT_EQ(output().substr(before_z), "key 122\n") << "the window's own keys reached the program";

    // F12 was handled before "z" arrived: the shot is complete.
    IndexedImage shot;
    std::string error;
    ASSERT_TRUE(png_read_indexed((dir + "/sdlsmoke-0001.png").c_str(), shot, error)) << error;
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 200);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) wrong += shot.pixels[y * 320 + x] != smoke_index(x, y);
    EXPECT_EQ(wrong, 0);
    for (int i = 1; i <= 4; ++i) {
        uint32_t c = smoke_colour(i);
        EXPECT_EQ(shot.palette[i], (Rgb8{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)})) << "entry " << i;
    }
    EXPECT_TRUE(fs::exists(dir + "/sdlsmoke-0001-1600x1200.png"));
    EXPECT_FALSE(fs::exists(dir + "/sdlsmoke-0002.png"));

    // The mouse, in display pixels.
    struct MouseCase {
        const char* moves;
        const char* want;
    } mice[] = {
        {"mousemove --window %s 480 360", "mouse 160 100 0\n"},
        {"mousemove --window %s 3 717", "mouse 1 199 0\n"},
        {"mousemove --window %s 959 0", "mouse 319 0 0\n"},
        {"mousedown 1", "mouse 319 0 1\n"},
        {"mouseup 1", "mouse 319 0 0\n"},
    };
    // Each case: the pointer moved (or a button), then the program's report of the mouse on key m.
    auto check_mice = [&](const auto& cases) {
        for (const MouseCase& m : cases) {
            char cmd[128];
            std::snprintf(cmd, sizeof cmd, m.moves, id.c_str());
            size_t before = output().size();
            x(std::string("xdotool ") + cmd);
            x("xdotool key m");
            EXPECT_TRUE(wait_until([&] { return output().find(m.want, before) != std::string::npos; }))
                << m.moves << "\n" << output().substr(before);
        }
    };
    check_mice(mice);

    // A wider window: the picture keeps 4:3 between black bars, and the mouse clamps in the bars.
    x("xdotool windowsize " + id + " 1200 600");
    EXPECT_TRUE(wait_until([&] {
        if (!grab(&s)) return false;
        b = lit_box(s);
        return b.w() == 800 && b.h() == 600;
    })) << "the picture is " << b.w() << "x" << b.h();
    EXPECT_EQ(picture_mismatches(s, b), 0);
    MouseCase boxed[] = {
        {"mousemove --window %s 100 300", "mouse 0 100 0\n"},
        {"mousemove --window %s 1100 599", "mouse 319 199 0\n"},
        {"mousemove --window %s 600 150", "mouse 160 50 0\n"},
    };
    check_mice(boxed);

    // Text mode: the window goes dark.
    x("xdotool key t");
    EXPECT_TRUE(wait_until([&] { return output_has("text\n"); }));
    EXPECT_TRUE(wait_until([&] { return grab(&s) && lit_box(s).x1 < 0; })) << "the window still shows a picture";

    x("xdotool key Escape");
    EXPECT_EQ(finish(), 0) << slurp(dir + "/err.txt");
    EXPECT_TRUE(output_has("key 27\nend\n")) << output();
    EXPECT_EQ(frame_log().rfind(std::string("renderer ") + GetParam().renderer, 0), 0u) << frame_log().substr(0, 200);
}

INSTANTIATE_TEST_SUITE_P(Paths, WindowPathTest,
                         ::testing::Values(PathCase{"--renderer=gl", "opengl"}, PathCase{"--renderer=auto", "surface"}),
                         [](const auto& path) { return std::string(path.param.renderer); });

// The same window under both ways of presenting, pixel for pixel, letterbox included: the default window,
// a wide one with bars left and right, a tall one with bars above and below, and the whole screen, whose
// 4:3 picture (1440 wide) has window pixels whose centres fall exactly on source pixel edges. (Where they
// do, GL drawn by llvmpipe picks by the floating-point rounding of the picture's place: the first of the two
// pixels there, as our scaler always does; at some other places and sizes the second.) The picture has no
// two rows or columns alike; the surface path must also show exactly the source pixel under each centre.
// With --scale integer too: 5x6 at 1600x1200, 3x4 (960x800, centred) at 1024x800.
TEST_F(WindowTest, SurfacePathShowsTheGlPathsPicture) {
    START_XSERVER_ON("1920x1200x24");
    struct Size {
        int w, h;
        Box picture;  // where the picture must be
    };
    struct Scale {
        const char* option;
        std::vector<Size> sizes;
    } scales[] = {
        {"--scale=fit",
         {{960, 720, {0, 0, 959, 719}}, {1200, 600, {200, 0, 999, 599}}, {640, 1000, {0, 260, 639, 739}},
          {1920, 1080, {240, 0, 1679, 1079}}}},
        // Every display pixel 5x6 and 3x4 window pixels.
        {"--scale=integer", {{1600, 1200, {0, 0, 1599, 1199}}, {1024, 800, {32, 0, 991, 799}}}},
    };
    for (const Scale& scale : scales) {
        SCOPED_TRACE(scale.option);
        std::vector<Screen> shots[2];
        const char* options[2] = {"--renderer=gl", "--renderer=software"};
        for (int path = 0; path < 2; ++path) {
            SCOPED_TRACE(options[path]);
            start_program({SMOKE_PROGRAM, options[path], scale.option}, {"SMOKE_PATTERN=1"});
            std::string id = find_window("sdlsmoke");
            ASSERT_FALSE(id.empty()) << slurp(dir + "/err.txt");
            x("xdotool windowmove " + id + " 0 0");
            for (const Size& z : scale.sizes) {
                x("xdotool windowsize " + id + " " + std::to_string(z.w) + " " + std::to_string(z.h));
                Screen s;
                // Drawn for the new size: the picture's corners are lit, the pixels around them dark, and
                // two grabs in a row agree.
                const Box& b = z.picture;
                EXPECT_TRUE(wait_until([&] {
                    Screen again;
                    return grab_window(id, &s) && s.w == z.w && s.h == z.h && s.at(b.x0, b.y0) != 0 &&
                           s.at(b.x1, b.y1) != 0 && (b.x0 == 0 || s.at(b.x0 - 1, b.y0) == 0) &&
                           (b.y0 == 0 || s.at(b.x0, b.y0 - 1) == 0) && grab_window(id, &again) &&
                           again.rgb == s.rgb;
                })) << z.w << "x" << z.h;
                shots[path].push_back(s);
            }
            type_keys(id, "Escape");
            EXPECT_EQ(finish(), 0) << slurp(dir + "/err.txt");
            const std::string used = path == 0 ? "renderer opengl" : "renderer surface";
            EXPECT_EQ(frame_log().rfind(used, 0), 0u) << frame_log().substr(0, 200);
        }
        ASSERT_EQ(shots[0].size(), shots[1].size());
        for (size_t i = 0; i < shots[0].size(); ++i) {
            const Screen &gl = shots[0][i], &surface = shots[1][i];
            SCOPED_TRACE(testing::Message() << scale.sizes[i].w << "x" << scale.sizes[i].h);
            ASSERT_EQ(gl.w, surface.w);
            ASSERT_EQ(gl.h, surface.h);
            int differ = 0;
            for (size_t p = 0; p < gl.rgb.size(); ++p) differ += gl.rgb[p] != surface.rgb[p];
            EXPECT_EQ(differ, 0) << "pixels where the two paths differ";
            EXPECT_EQ(pattern_mismatches(surface, scale.sizes[i].picture), 0);
        }
    }
}

// Full screen, the mouse and F12 in full screen, and a minimised window, under a window manager (the bare
// X server has none to make a window full screen or to minimise it).
TEST_P(WindowPathTest, FullScreenAndMinimisedUnderAWindowManager) {
    START_XSERVER();
    if (!start_wm()) GTEST_SKIP() << "needs the openbox window manager (tools/setup test)";
    start_program({SMOKE_PROGRAM, GetParam().option});
    std::string id = find_window("sdlsmoke");
    ASSERT_FALSE(id.empty()) << slurp(dir + "/err.txt");
    Screen s;
    Box b;
    // Windowed, the window manager's frame is around it: the window's own pixels.
    ASSERT_TRUE(wait_until(
        [&] { return grab_window(id, &s) && picture_mismatches(s, lit_box(s)) == 0 && lit_box(s).w() == 960; }));

    x("xdotool windowactivate --sync " + id);
    x("xdotool key F11");
    // The whole 1600x1200 screen: the 4:3 picture fills it, five window pixels a display pixel across, six down.
    EXPECT_TRUE(wait_until([&] {
        if (!grab(&s)) return false;
        b = lit_box(s);
        // Drawn for the new size: until then the screen may show the window manager's frame under it.
        return b.x0 == 0 && b.y0 == 0 && b.w() == 1600 && b.h() == 1200 && picture_mismatches(s, b) == 0;
    })) << "the picture is " << b.w() << "x" << b.h() << " at " << b.x0 << "," << b.y0 << ", "
        << picture_mismatches(s, b) << " pixels wrong";
    for (int y = 0; y < 1200; y += 7)
        for (int x = 0; x < 1600; x += 5)
            ASSERT_EQ(s.at(x, y), smoke_colour(smoke_index(x / 5, y / 6))) << x << "," << y;

    struct MouseCase {
        int x, y;
        const char* want;
    } mice[] = {{800, 600, "mouse 160 100 0\n"}, {4, 1199, "mouse 0 199 0\n"}, {1599, 5, "mouse 319 0 0\n"}};
    for (const MouseCase& m : mice) {
        size_t before = output().size();
        x("xdotool mousemove " + std::to_string(m.x) + " " + std::to_string(m.y));
        x("xdotool key m");
        EXPECT_TRUE(wait_until([&] { return output().find(m.want, before) != std::string::npos; }))
            << m.x << "," << m.y << "\n" << output().substr(before);
    }
    x("xdotool key F12");
    EXPECT_TRUE(wait_until([&] { return fs::exists(dir + "/sdlsmoke-0001-1600x1200.png"); }));
    IndexedImage shot;
    std::string error;
    ASSERT_TRUE(wait_until([&] { return png_read_indexed((dir + "/sdlsmoke-0001.png").c_str(), shot, error); })) << error;
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) wrong += shot.pixels[y * 320 + x] != smoke_index(x, y);
    EXPECT_EQ(wrong, 0);

    x("xdotool key F11");
    EXPECT_TRUE(wait_until([&] { return grab_window(id, &s) && lit_box(s).w() == 960 && lit_box(s).h() == 720; }))
        << "back from full screen, the picture is " << lit_box(s).w() << "x" << lit_box(s).h();

    // Minimised: the window says so in its frame log, and shows its picture again when restored.
    x("xdotool windowminimize --sync " + id);
    EXPECT_TRUE(wait_until([&] { return frame_log().find("unseen ") != std::string::npos; }))
        << "the window did not see itself minimised";
    x("xdotool windowactivate --sync " + id);
    EXPECT_TRUE(wait_until(
        [&] { return grab_window(id, &s) && lit_box(s).w() == 960 && picture_mismatches(s, lit_box(s)) == 0; }));
    x("xdotool key Escape");
    EXPECT_EQ(finish(), 0) << slurp(dir + "/err.txt");
    const std::string log = frame_log();
    const size_t hidden = log.find("unseen ");
    ASSERT_NE(hidden, std::string::npos) << "the window was never minimised";
    const size_t shown = log.find("seen ", hidden + 7);
    ASSERT_NE(shown, std::string::npos) << "the window was never shown again";
    // Nothing was presented while minimised: between the two, no present line.
    EXPECT_EQ(log.substr(hidden, shown - hidden).find("present"), std::string::npos);
}

// The held-keys program's report: the frames in which the marker moved, and when Right went down and up.
struct HeldRun {
    std::vector<std::pair<int, int>> moves;  // (x, frame)
    long long down_ns = -1, up_ns = -1;
    int last_x = -1;
};
HeldRun held_run(const std::string& out) {
    HeldRun r;
    std::istringstream in(out);
    std::string word;
    while (in >> word) {
        if (word == "x") {
            int xx = 0, frame = 0;
            in >> xx >> frame;
            r.moves.emplace_back(xx, frame);
            r.last_x = xx;
        } else if (word == "right") {
            int down = 0;
            long long t = 0;
            in >> down >> t;
            (down ? r.down_ns : r.up_ns) = t;
        }
    }
    return r;
}

long long steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The same program recorded headless with held keys: the marker moved in exactly the frames drawn with
// Right (or Left) down, so the script's frames, the keyboard controller and the key state agree.
TEST(HeldKeysRecord, AHoldScriptMovesTheMarkerInItsFramesOnly) {
    struct Case {
        std::vector<std::string> script;
        int x;  // the marker's left edge in the last frame
    };
    const Case cases[] = {
        {{"--frames", "30"}, 100},
        {{"--frames", "30", "--hold", "right:5-20"}, 115},
        {{"--frames", "30", "--hold", "right:5-20", "--press", "left:25"}, 114},
        {{"--frames", "30", "--hold", "right:1-31"}, 129},  // from the first key test: frames 2..30
        {{"--frames", "30", "--press", "right:30,right:10"}, 102},
        {{"--frames", "30", "--hold", "right:5-20,left:10-15"}, 110},  // both down: no step
    };
    char pattern[] = "/tmp/held-record-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    for (const Case& c : cases) {
        std::string cmd = std::string(HELD_KEYS_PROGRAM) + " --record " + dir + "/f.raw";
        for (const std::string& a : c.script) cmd += " " + a;
        ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
        const std::string raw = slurp(dir + "/f.raw");
        ASSERT_EQ(raw.size(), 64000u + 768u) << cmd;
        int left = -1, width = 0;
        for (int x = 0; x < 320; ++x)
            if (raw[100 * 320 + x] == 1) {
                if (left < 0) left = x;
                ++width;
            }
        EXPECT_EQ(left, c.x) << cmd;
        EXPECT_EQ(width, 8) << cmd;
    }
    fs::remove_all(dir);
}

// A game controller plugged in before the window opens, its d-pad and stick as the arrows, one unplugged
// while its d-pad is held (the key goes up), and one plugged in while the program runs, whose Start is
// Esc. The program works a virtual controller of SDL's own and prints what its key state shows.
TEST_F(WindowTest, GamepadsAreKeysAndMayComeAndGo) {
    START_XSERVER();
    start_program({PAD_PROGRAM});
    std::string id = find_window("padkeys");
    ASSERT_FALSE(id.empty()) << "no window; stderr: " << slurp(dir + "/err.txt");
    x("xdotool windowfocus --sync " + id);
    EXPECT_TRUE(wait_until([&] { return output_has("end\n"); })) << output();
    EXPECT_EQ(finish(), 0);
    ASSERT_TRUE(output_has("pad open\n")) << output();
    std::vector<std::string> lines, keys;
    std::istringstream in(output());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        if (line.rfind("right", 0) == 0 || line.rfind("left", 0) == 0 || line == "end") keys.push_back(line);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"right 1", "right 0", "left 1", "left 0", "right 1", "right 0", "end"}))
        << output();
    auto at = [&](const std::string& line, size_t from = 0) {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i] == line) return i;
        return lines.size();
    };
    // The stick back to -12000 (inside the press threshold, outside the release one) keeps Left down;
    // the second Right goes up with the controller that held it.
    EXPECT_GT(at("left 0"), at("phase 5")) << output();
    EXPECT_GT(at("right 0", at("right 1", at("phase 6"))), at("phase 7")) << output();
}

// A held arrow moves the marker in every frame from the first one that finds it down, with no pause for
// the host's auto-repeat, and it stops on release.
TEST_F(WindowTest, AHeldArrowMovesInEveryFrameAndStopsOnRelease) {
    START_XSERVER();
    start_program({HELD_KEYS_PROGRAM});
    std::string id = find_window("heldkeys");
    ASSERT_FALSE(id.empty()) << "no window; stderr: " << slurp(dir + "/err.txt");
    ASSERT_TRUE(wait_until([&] { return output_has("ready\n"); })) << output();
    x("xdotool windowfocus --sync " + id);
    // Held longer than any auto-repeat delay (X's default is 660 ms), so a pause would show.
    const long long before = steady_now_ns();
    x("xdotool keydown Right");
    const long long sent = steady_now_ns();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    x("xdotool keyup Right");
    ASSERT_TRUE(wait_until([&] { return output_has("right 0 "); })) << output();
    const HeldRun held = held_run(output());
    // Some frames after the release: the marker stays.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x("xdotool key Escape");
    EXPECT_TRUE(wait_until([&] { return output_has("end\n"); })) << output();
    EXPECT_EQ(finish(), 0);

    ASSERT_GE(held.moves.size(), 2u) << output();
    for (size_t i = 1; i < held.moves.size(); ++i) {
        EXPECT_EQ(held.moves[i].first, held.moves[i - 1].first + 1) << "move " << i << "\n" << output();
        EXPECT_EQ(held.moves[i].second, held.moves[i - 1].second + 1) << "a frame without a move at move " << i
                                                                      << "\n" << output();
    }
    EXPECT_EQ(held.moves.front().first, 101);
    const HeldRun after = held_run(output());
    EXPECT_EQ(after.last_x, held.last_x) << "moved after the release\n" << output();
    EXPECT_EQ(after.moves.size(), held.moves.size()) << output();
    // Not a limit (nothing here measures time), a figure for the record: from xdotool's start and from
    // its return to the first frame that found the key down.
    ASSERT_GT(held.down_ns, 0);
    RecordProperty("press_to_frame_us", static_cast<int>((held.down_ns - before) / 1000));
    RecordProperty("sent_to_frame_us", static_cast<int>((held.down_ns - sent) / 1000));
    std::fprintf(stderr, "held key: %lld us from xdotool's start, %lld us from its return to the frame\n",
                 (held.down_ns - before) / 1000, (held.down_ns - sent) / 1000);
}

#ifdef SMOKE_HAVE_X11
int g_x_errors = 0;
int count_x_error(Display*, XErrorEvent*) {
    ++g_x_errors;
    return 0;
}

// What a window manager sends when a person clicks the close button. False when the window is not
// there (rather than the X library ending the test process).
bool ask_to_close(const std::string& display, const std::string& id) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    g_x_errors = 0;
    XErrorHandler before = XSetErrorHandler(&count_x_error);
    Window w = static_cast<Window>(std::stoul(id));
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
    XSetErrorHandler(before);
    return g_x_errors == 0;
}

TEST_F(WindowTest, ClosingTheWindowDeliversEsc) {
    START_XSERVER();
    start_program({SMOKE_PROGRAM});
    std::string id = find_window("sdlsmoke");
    ASSERT_FALSE(id.empty()) << slurp(dir + "/err.txt");
    ASSERT_TRUE(wait_until([&] { return output_has("mouse-init"); }));
    ASSERT_TRUE(ask_to_close(display, id));
    EXPECT_EQ(finish(), 0) << slurp(dir + "/err.txt");
    EXPECT_TRUE(output_has("key 27\nend\n")) << output();
}

// A program that never reads its keys still goes when the window is closed.
TEST_F(WindowTest, ClosingEndsAProgramThatIgnoresKeys) {
    START_XSERVER();
    start_program({SMOKE_PROGRAM}, {"SMOKE_IGNORE_KEYS=1"});
    std::string id = find_window("sdlsmoke");
    ASSERT_FALSE(id.empty()) << slurp(dir + "/err.txt");
    ASSERT_TRUE(wait_until([&] { return output_has("mouse-init"); }));
    ASSERT_TRUE(ask_to_close(display, id));
    EXPECT_EQ(finish(), 0) << slurp(dir + "/err.txt");
    EXPECT_FALSE(output_has("end")) << output();
}

// Focus taken away while an arrow is held: the key goes up at once, though it is still held on the
// keyboard, and the marker stops.
bool focus_to_root(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

TEST_F(WindowTest, HeldKeysGoUpWhenTheWindowLosesTheFocus) {
    START_XSERVER();
    start_program({HELD_KEYS_PROGRAM});
    std::string id = find_window("heldkeys");
    ASSERT_FALSE(id.empty()) << "no window; stderr: " << slurp(dir + "/err.txt");
    ASSERT_TRUE(wait_until([&] { return output_has("ready\n"); })) << output();
    x("xdotool windowfocus --sync " + id);
    x("xdotool keydown Right");
    ASSERT_TRUE(wait_until([&] { return output_has("right 1 "); })) << output();
    ASSERT_TRUE(focus_to_root(display));
    EXPECT_TRUE(wait_until([&] { return output_has("right 0 "); })) << output();
    const HeldRun held = held_run(output());
    x("xdotool keyup Right");
    x("xdotool windowfocus --sync " + id);
    x("xdotool key Escape");
    EXPECT_TRUE(wait_until([&] { return output_has("end\n"); })) << output();
    EXPECT_EQ(finish(), 0);
    // Nothing moved after the focus went.
    EXPECT_EQ(held_run(output()).last_x, held.last_x) << output();
}

#endif

// Sound in the window: SDL's dummy audio device plays the machine's stream (a tone and the card's
// sounds); with --no-sound, or no device at all, the program runs the same in silence, without a word.
TEST_F(WindowTest, SoundPlaysOnTheDeviceOrNotAtAllWithoutOne) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* driver;  // SDL_AUDIODRIVER
        const char* audio;   // the frame log's "audio" line
        bool heard;
    };
    const Case cases[] = {
        {"dummy device", {}, "dummy", "audio dummy\n", true},
        {"--no-sound", {"--no-sound"}, "dummy", "audio none\n", false},
        {"no device", {}, "no-such-driver", "audio none\n", false},
    };
    START_XSERVER();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {SMOKE_PROGRAM};
        args.insert(args.end(), c.args.begin(), c.args.end());
        start_program(args, {"SMOKE_SOUND=1", std::string("SDL_AUDIODRIVER=") + c.driver});
        std::string id = find_window("sdlsmoke");
        ASSERT_FALSE(id.empty()) << slurp(dir + "/err.txt");
        ASSERT_TRUE(wait_until([&] { return output_has("sound-init 8\n"); })) << output();
        if (c.heard) {
            EXPECT_TRUE(wait_until([&] { return frame_log().find("audio-sounding") != std::string::npos; }))
                << frame_log();
        }
        x("xdotool windowfocus --sync " + id);
        x("xdotool key Escape");
        EXPECT_EQ(finish(), 0) << slurp(dir + "/err.txt");
        EXPECT_TRUE(output_has("end\n")) << output();
        const std::string log = frame_log();
        EXPECT_NE(log.find(c.audio), std::string::npos) << log;
        EXPECT_EQ(log.find("audio-sounding") != std::string::npos, c.heard) << log;
        EXPECT_EQ(slurp(dir + "/err.txt").find("audio"), std::string::npos) << slurp(dir + "/err.txt");
        fs::remove(dir + "/out.txt");
        fs::remove(dir + "/frames.log");
    }
}

// One of the demo programs, when this tree has built it: its street shows and moves, and a key ends it.
TEST_F(WindowTest, DemoProgramRunsInTheWindowAndEndsOnAKey) {
    const std::string bin = std::string(STREET_BINARY_DIR) + "/bin/";
    if (!fs::exists(bin + "streetsync") || !fs::exists(bin + "streetkit"))
        GTEST_SKIP() << "streetsync and streetkit are not built in this tree";
    START_XSERVER();
    int status = -1;
    pid_t kit = spawn({bin + "streetkit", "assets", dir}, environment({}, {}), dir, dir + "/kit.out", dir + "/kit.err");
    ASSERT_TRUE(wait_exit(kit, LONG_WAIT, &status));
    ASSERT_EQ(status, 0) << slurp(dir + "/kit.err");

    start_program({bin + "streetsync"});
    std::string id = find_window("streetsync");
    ASSERT_FALSE(id.empty()) << slurp(dir + "/err.txt");
    Screen first, later;
    auto colours = [](const Screen& s) { return std::set<uint32_t>(s.rgb.begin(), s.rgb.end()).size(); };
    EXPECT_TRUE(wait_until([&] { return grab(&first) && lit_box(first).w() == 960 && colours(first) >= 16; }))
        << "no street in the window";
    EXPECT_TRUE(wait_until([&] { return grab(&later) && later.rgb != first.rgb; })) << "the street does not move";

    x("xdotool mousemove --window " + id + " 10 10");
    x("xdotool key space");
    EXPECT_EQ(finish(), 0) << slurp(dir + "/err.txt");
    EXPECT_TRUE(fs::exists(dir + "/trans.dat"));
}

TEST_F(WindowTest, WithoutADisplayFailsAtOnceWithOneLine) {
    program = spawn({SMOKE_PROGRAM}, environment({"SDL_VIDEODRIVER=x11"}, {"DISPLAY", "WAYLAND_DISPLAY"}), dir,
                    dir + "/out.txt", dir + "/err.txt");
    EXPECT_EQ(finish(), 1);
    std::string err = slurp(dir + "/err.txt");
    EXPECT_EQ(err.rfind("sdlsmoke: cannot open a window: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(output(), "");
}

// --- the host's options, signals and a lost display -------------------------------------------------

// The window's options: its size, full screen, and the scales. Scaled whole, every display pixel is a
// block of a x b screen pixels, the same everywhere; fitted, the picture is 4:3 and nearest-neighbour.
TEST_F(WindowTest, WindowOptionsGiveTheirPicture) {
    START_XSERVER();
    struct Case {
        std::vector<std::string> options;
        int w, h;  // the picture on the 1600x1200 screen
        int a, b;  // the whole factors; 0: fitted
    } cases[] = {
        {{"--scale", "integer", "--window", "1600x1200"}, 1600, 1200, 5, 6},
        {{"--scale", "integer", "--window", "1024x800"}, 960, 800, 3, 4},
        {{"--scale", "integer"}, 960, 800, 3, 4},  // the default window for whole factors
        {{"--window", "800x700"}, 800, 600, 0, 0},
        // --fullscreen is left out: without a window manager (as here) the X server leaves the window as
        // it is, as with F11.
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& o : c.options) line += o + " ";
        SCOPED_TRACE(line);
        std::vector<std::string> args = {SMOKE_PROGRAM};
        args.insert(args.end(), c.options.begin(), c.options.end());
        start_program(args);
        std::string id = find_window("sdlsmoke");
        ASSERT_FALSE(id.empty()) << slurp(dir + "/err.txt");
        Screen s;
        Box b;
        EXPECT_TRUE(wait_until([&] {
            if (!grab(&s)) return false;
            b = lit_box(s);
            return b.w() == c.w && b.h() == c.h;
        })) << "the picture is " << b.w() << "x" << b.h();
        if (c.a) {
            int wrong = 0;
            for (int y = 0; y < b.h(); ++y)
                for (int x = 0; x < b.w(); ++x)
                    wrong += s.at(b.x0 + x, b.y0 + y) != smoke_colour(smoke_index(x / c.a, y / c.b));
            EXPECT_EQ(wrong, 0);
        } else {
            EXPECT_EQ(picture_mismatches(s, b), 0);
        }
        type_keys(id, "Escape");
        EXPECT_EQ(finish(), 0) << slurp(dir + "/err.txt");
    }
}

// A window asked larger than the screen is cut to its usable area (the whole 1600x1200 screen here,
// without a window manager), with one line that says so.
TEST_F(WindowTest, WindowLargerThanTheScreenIsCutToIt) {
    START_XSERVER();
    struct Case {
        const char* window;
        int w, h;
    } cases[] = {{"16384x16384", 1600, 1200}, {"4000x1000", 1600, 1000}, {"1000x4000", 1000, 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        start_program({SMOKE_PROGRAM, "--window", c.window});
        const std::string id = find_window("sdlsmoke");
        ASSERT_FALSE(id.empty()) << slurp(dir + "/err.txt");
        const std::string want = "Geometry: " + std::to_string(c.w) + "x" + std::to_string(c.h);
        std::string geometry;
        EXPECT_TRUE(wait_until([&] {
            geometry = x("xdotool getwindowgeometry " + id);
            return geometry.find(want) != std::string::npos;
        })) << geometry;
        type_keys(id, "Escape");
        EXPECT_EQ(finish(), 0) << slurp(dir + "/err.txt");
        EXPECT_EQ(slurp(dir + "/err.txt"), std::string("sdlsmoke: --window ") + c.window +
                                               " is larger than the screen's usable area; the window is " +
                                               std::to_string(c.w) + "x" + std::to_string(c.h) + "\n");
    }
}

// The window shrunk below its smallest size (no window manager here keeps the size hint) comes back to
// it: the picture never drops below 320x240, nor below 2x2 pixels a display pixel when scaled whole.
TEST_F(WindowTest, ShrunkWindowKeepsItsSmallestSize) {
    START_XSERVER();
    struct Case {
        std::vector<std::string> options;
        int w, h;  // the smallest picture
    } cases[] = {{{}, 320, 240}, {{"--scale", "integer"}, 640, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        std::vector<std::string> args = {SMOKE_PROGRAM};
        args.insert(args.end(), c.options.begin(), c.options.end());
        start_program(args);
        std::string id = find_window("sdlsmoke");
        ASSERT_FALSE(id.empty()) << slurp(dir + "/err.txt");
        ASSERT_TRUE(wait_until([&] { return output_has("mouse-init"); }));
        x("xdotool windowsize " + id + " 100 80");
        Screen s;
        Box b;
        EXPECT_TRUE(wait_until([&] {
            if (!grab(&s)) return false;
            b = lit_box(s);
            return b.w() == c.w && b.h() == c.h;
        })) << "the picture is " << b.w() << "x" << b.h();
        type_keys(id, "Escape");
        EXPECT_EQ(finish(), 0) << slurp(dir + "/err.txt");
    }
}

class DemoWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        bin = std::string(STREET_BINARY_DIR) + "/bin/";
        if (!fs::exists(bin + "streetsync") || !fs::exists(bin + "streetkit"))
            GTEST_SKIP() << "streetsync and streetkit are not built in this tree";
        data = dir + "/data";
        start = dir + "/start";
        fs::create_directory(data);
        fs::create_directory(start);
        ASSERT_EQ(tool({bin + "streetkit", "assets", data}), 0) << slurp(dir + "/kit.err");
    }

    int tool(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        int status = -1;
        pid_t pid = spawn(args, environment(env, {"DISPLAY", "WAYLAND_DISPLAY"}), start, dir + "/kit.out",
                          dir + "/kit.err");
        if (!wait_exit(pid, LONG_WAIT, &status)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return status;
    }

    // The street is in the window, and it moves.
    void expect_street() {
        Screen first, later;
        auto colours = [](const Screen& s) { return std::set<uint32_t>(s.rgb.begin(), s.rgb.end()).size(); };
        EXPECT_TRUE(wait_until([&] { return grab(&first) && lit_box(first).w() == 960 && colours(first) >= 16; }))
            << "no street in the window; " << slurp(dir + "/err.txt");
        EXPECT_TRUE(wait_until([&] { return grab(&later) && later.rgb != first.rgb; })) << "the street does not move";
    }

    std::vector<std::string> temporaries() const {
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(data)) {
            std::string name = e.path().filename().string();
            if (name != "run.spr" && name != "street.pak" && name != "trans.dat") left.push_back(name);
        }
        return left;
    }

    // Runs the command in the start folder with a terminal as its standard input, output and error;
    // returns what the terminal received.
    std::string on_terminal(const std::vector<std::string>& args, const std::vector<std::string>& env, int* status) {
        std::vector<std::string> environ_ = environment(env, {"DISPLAY", "WAYLAND_DISPLAY"});
        std::vector<char*> argv, envp;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : environ_) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        int master = -1;
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (chdir(start.c_str()) != 0) _exit(127);
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        std::string got;
        if (pid < 0) return got;
        char buf[4096];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0) break;
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;  // EIO once the program has gone
            got.append(buf, size_t(n));
        }
        close(master);
        if (!wait_exit(pid, LONG_WAIT, status)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return got;
    }

    std::string bin, data, start;
};

// From another folder: the data folder's files, F12 into the start folder, Esc ends it with status 0.
TEST_F(DemoWindowTest, RunsFromAnotherFolderWithItsDataFolder) {
    START_XSERVER();
    start_program({bin + "streetsync", "--data", "../data"}, {}, start);
    std::string id = find_window("streetsync");
    ASSERT_FALSE(id.empty()) << slurp(dir + "/err.txt");
    expect_street();
    type_keys(id, "F12");
    EXPECT_TRUE(wait_until([&] { return fs::exists(start + "/streetsync-0001-1600x1200.png"); }));
    type_keys(id, "F12");
    EXPECT_TRUE(wait_until([&] { return fs::exists(start + "/streetsync-0002-1600x1200.png"); }));
    type_keys(id, "Escape");
    EXPECT_EQ(finish(), 0) << slurp(dir + "/err.txt");
    EXPECT_TRUE(fs::exists(data + "/trans.dat"));
    EXPECT_FALSE(fs::exists(data + "/streetsync-0001.png"));
    EXPECT_TRUE(fs::exists(start + "/streetsync-0001.png"));
    EXPECT_EQ(slurp(dir + "/err.txt"),
              "streetsync: screenshot saved: " + start + "/streetsync-0001.png and " + start +
                  "/streetsync-0001-1600x1200.png\n"
                  "streetsync: screenshot saved: " + start + "/streetsync-0002.png and " + start +
                  "/streetsync-0002-1600x1200.png\n");
}

// The pictures from a password library: the same frames as from the loose files, in the window and
// headless; a wrong password is the library's own message and status.
TEST_F(DemoWindowTest, ReadsItsPicturesFromALibrary) {
    ASSERT_EQ(tool({bin + "streetkit", "lib", "pack", dir + "/street.lib", "--password", "Secret", data + "/run.spr",
                    data + "/street.pak"}),
              0)
        << slurp(dir + "/kit.err");
    {
        std::ofstream pw(dir + "/pw");
        pw << "secret\n";  // the library compares in capitals
    }
    // Headless, byte for byte: the programs' own --record and streetkit record, loose and from the library.
    ASSERT_EQ(tool({bin + "streetsync", "--record", "loose.raw", "--frames", "3", "--data", "../data"}), 0)
        << slurp(dir + "/kit.err");
    ASSERT_EQ(tool({bin + "streetsync", "--record", "lib.raw", "--frames", "3", "--data", "../data", "--library",
                    "../street.lib", "--password-file", "../pw"}),
              0)
        << slurp(dir + "/kit.err");
    ASSERT_EQ(tool({bin + "streetkit", "record", "streetsync", "--frames", "3", "--data", "../data", "--library",
                    "../street.lib", "--out", "kit.raw"},
                   {"STREETKIT_PASSWORD=Secret"}),
              0)
        << slurp(dir + "/kit.err");
    const std::string loose = slurp(start + "/loose.raw");
    EXPECT_EQ(loose.size(), 64000u + 768u);
    EXPECT_TRUE(slurp(start + "/lib.raw") == loose);
    EXPECT_TRUE(slurp(start + "/kit.raw") == loose);

    // On a terminal, the host ends the library's unfinished line at exit; the program said why it
    // stopped, and nothing else is added.
    {
        int status = -1;
        const std::string tty = on_terminal({bin + "streetsync", "--record", "x.png", "--data", "../data", "--library",
                                             "../street.lib"},
                                            {"STREET_PASSWORD=Wrong"}, &status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(tty, "Incorrect password\r\n");
        EXPECT_FALSE(fs::exists(start + "/x.png"));
    }

    START_XSERVER();
    fs::remove(data + "/run.spr");  // only the library has it now
    start_program({bin + "streetsync", "--data", "../data", "--library", "../street.lib"},
                  {"STREET_PASSWORD=Secret"}, start);
    std::string id = find_window("streetsync");
    ASSERT_FALSE(id.empty()) << slurp(dir + "/err.txt");
    expect_street();
    type_keys(id, "Escape");
    EXPECT_EQ(finish(), 0) << slurp(dir + "/err.txt");

    start_program({bin + "streetsync", "--data", "../data", "--library", "../street.lib"},
                  {"STREET_PASSWORD=Wrong"}, start);
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(output(), "Incorrect password");  // not a terminal: no line end added
    EXPECT_EQ(slurp(dir + "/err.txt"), "");
}

// A program's own --record is streetkit record's: the same script gives the same bytes (a GIF's timing
// too, at the default ticks; the programs' steps are their own, the host counts ticks).
TEST_F(DemoWindowTest, OwnRecordIsStreetkitRecord) {
    struct Case {
        const char* program;
        std::vector<std::string> script;
        const char* out;
    } cases[] = {
        {"streetsync", {"--frames", "30"}, "a.gif"},
        {"streettimed", {"--frames", "20"}, "a.gif"},
        {"streetmodes", {"--frames", "40", "--keys", "10,20,20", "--mouse", "100,50"}, "a.gif"},
        {"streetmodes", {"--frames", "12", "--ticks", "5", "--keys", "3"}, "a.png"},
        {"streettimed", {"--frames", "7", "--ticks", "3"}, "a.raw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.out);
        std::vector<std::string> own = {bin + c.program, "--data", "../data", "--record", c.out};
        own.insert(own.end(), c.script.begin(), c.script.end());
        ASSERT_EQ(tool(own), 0) << slurp(dir + "/kit.err");
        std::vector<std::string> kit = {bin + "streetkit", "record", c.program, "--data", "../data",
                                        "--out", std::string("kit-") + c.out};
        kit.insert(kit.end(), c.script.begin(), c.script.end());
        ASSERT_EQ(tool(kit), 0) << slurp(dir + "/kit.err");
        const std::string mine = slurp(start + "/" + c.out);
        EXPECT_GT(mine.size(), 1000u);
        EXPECT_TRUE(mine == slurp(start + "/kit-" + c.out));
    }
}

// SIGINT, SIGTERM and SIGHUP, at any moment from the start (while trans.dat is built and saved) to a
// running window: the program ends through its own shut-down with 128 + the signal, and the data folder
// holds its files only, trans.dat whole or not there.
TEST_F(DemoWindowTest, SignalsEndTheProgramThroughItsShutDown) {
    START_XSERVER();
    // The table as a complete run writes it.
    start_program({bin + "streetsync", "--data", "../data"}, {}, start);
    std::string id = find_window("streetsync");
    ASSERT_FALSE(id.empty()) << slurp(dir + "/err.txt");
    type_keys(id, "Escape");
    ASSERT_EQ(finish(), 0);
    const std::string table = slurp(data + "/trans.dat");
    ASSERT_EQ(table.size(), 65536u);

    // A signal that comes before the host has its handlers (the process is still loading) ends the
    // process by the signal itself; one that comes after lets the program finish its start, the table's
    // save included, and end through its shut-down: then the process exits with 128 + the signal, and
    // trans.dat is there, whole.
    int through_shutdown = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        for (int delay_ms = 0; delay_ms <= 300; delay_ms += 25) {
            SCOPED_TRACE("signal " + std::to_string(sig) + " after " + std::to_string(delay_ms) + " ms");
            fs::remove(data + "/trans.dat");
            fs::remove(dir + "/frames.log");
            start_program({bin + "streetsync", "--data", "../data"}, {}, start);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            kill(program, sig);
            int raw = 0;
            ASSERT_EQ(waitpid(program, &raw, 0), program);
            program = -1;
            EXPECT_EQ(temporaries(), std::vector<std::string>{});
            if (WIFEXITED(raw) && !fs::exists(dir + "/frames.log")) {
                // Between the handlers and the window (the options, the data folder) a signal ends the
                // process at once, with 128 + the signal: no window, and the program never started.
                EXPECT_EQ(WEXITSTATUS(raw), 128 + sig) << slurp(dir + "/err.txt");
                EXPECT_FALSE(fs::exists(data + "/trans.dat"));
            } else if (WIFEXITED(raw)) {
                ++through_shutdown;
                EXPECT_EQ(WEXITSTATUS(raw), 128 + sig) << slurp(dir + "/err.txt");
                EXPECT_TRUE(slurp(data + "/trans.dat") == table);
            } else {
                EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == sig);
                if (fs::exists(data + "/trans.dat")) {
                    EXPECT_TRUE(slurp(data + "/trans.dat") == table);
                }
            }
        }
    EXPECT_GT(through_shutdown, 0) << "every signal came before the handlers";
    std::printf("signals through the shut-down: %d of 39\n", through_shutdown);
    // Once the window is up, the program's own shut-down is seen: the smoke program prints "end" on Esc.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(sig) + " to the window");
        start_program({SMOKE_PROGRAM});
        ASSERT_FALSE(find_window("sdlsmoke").empty()) << slurp(dir + "/err.txt");
        ASSERT_TRUE(wait_until([&] { return output_has("mouse-init"); }));
        kill(program, sig);
        EXPECT_EQ(finish(), 128 + sig) << slurp(dir + "/err.txt");
        EXPECT_TRUE(output_has("key 27\nend\n")) << output();
    }
    // Headless as well.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(sig) + " headless");
        fs::remove(data + "/trans.dat");
        program = spawn({bin + "streetsync", "--data", "../data", "--record", "long.gif", "--frames", "1000000"},
                        environment({}, {"DISPLAY"}), start, dir + "/out.txt", dir + "/err.txt");
        ASSERT_TRUE(wait_until([&] { return fs::exists(data + "/trans.dat"); }));
        kill(program, sig);
        EXPECT_EQ(finish(), 128 + sig) << slurp(dir + "/err.txt");
        EXPECT_TRUE(slurp(data + "/trans.dat") == table);
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(start + "/long.gif"));
    }
}

// The X server goes away under a running program: its own shut-down, then one line and status 1.
TEST_F(DemoWindowTest, LostDisplayEndsThroughTheShutDown) {
    struct Case {
        bool demo;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.demo ? "streetsync" : "sdlsmoke");
        START_XSERVER();
        fs::remove(data + "/trans.dat");
        if (c.demo) start_program({bin + "streetsync", "--data", "../data"}, {}, start);
        else start_program({SMOKE_PROGRAM});
        const std::string name = c.demo ? "streetsync" : "sdlsmoke";
        ASSERT_FALSE(find_window(name).empty()) << slurp(dir + "/err.txt");
        if (!c.demo) {
            ASSERT_TRUE(wait_until([&] { return output_has("mouse-init"); }));
        }
        kill(xserver, SIGKILL);
        waitpid(xserver, nullptr, 0);
        xserver = -1;
        EXPECT_EQ(finish(), 1);
        EXPECT_EQ(slurp(dir + "/err.txt"), name + ": display lost\n");
        if (c.demo) {
            EXPECT_EQ(fs::file_size(data + "/trans.dat"), 65536u);
            EXPECT_EQ(temporaries(), std::vector<std::string>{});
        } else {
            EXPECT_TRUE(output_has("key 27\nend\n")) << output();  // text mode again, through Esc
        }
    }
}

// The command line as a user meets it: --help and --version on stdout with status 0 and no window; a bad
// option one line naming it, then the usage, on stderr with status 2.
TEST_F(WindowTest, CommandLineHelpVersionAndBadOptions) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out_begins;
        const char* err_begins;
    } cases[] = {
        {{"--help"}, 0, "usage: sdlsmoke [OPTIONS]\n\noptions:\n  --help ", ""},
        {{"-h"}, 0, "usage: sdlsmoke [OPTIONS]\n", ""},
        {{"--version"}, 0, "sdlsmoke (street) ", ""},
        {{"--bogus"}, 2, "", "sdlsmoke: unknown option '--bogus'\nusage: sdlsmoke "},
        {{"--scale", "huge"}, 2, "", "sdlsmoke: --scale wants fit or integer, not 'huge'\nusage: sdlsmoke "},
        {{"--password=hunter2"}, 2, "", "sdlsmoke: --password: a password is never taken from the command line"},
        {{"--data", dir + "/nowhere"}, 1, "", "sdlsmoke: --data "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = {SMOKE_PROGRAM};
        args.insert(args.end(), c.args.begin(), c.args.end());
        program = spawn(args, environment(sanitizer_env(), {"DISPLAY", "WAYLAND_DISPLAY"}), dir, dir + "/out.txt",
                        dir + "/err.txt");
        EXPECT_EQ(finish(), c.status);
        const std::string out = output(), err = slurp(dir + "/err.txt");
        EXPECT_EQ(out.rfind(c.out_begins, 0), 0u) << out;
        EXPECT_EQ(err.rfind(c.err_begins, 0), 0u) << err;
        if (!*c.out_begins) {
            EXPECT_EQ(out, "");
        }
        if (!*c.err_begins) {
            EXPECT_EQ(err, "");
        }
        EXPECT_EQ(err.find("hunter2"), std::string::npos);
        if (c.status == 2) {
            EXPECT_NE(err.find("'sdlsmoke --help' lists the options.\n"), std::string::npos) << err;
        }
    }
}

// A program of its own, started through street_run, records headless with the script of streetkit record:
// no display needed, the picture and DAC it made, and its own shut-down on the Esc after the last frame.
TEST_F(WindowTest, OwnProgramRecordsHeadless) {
    program = spawn({SMOKE_PROGRAM, "--record", "shot.raw", "--frames", "3"},
                    environment(sanitizer_env(), {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}), dir,
                    dir + "/out.txt", dir + "/err.txt");
    EXPECT_EQ(finish(), 0) << slurp(dir + "/err.txt");
    EXPECT_EQ(output(), "mouse-init 0\nkey 27\nend\n");  // no mouse without --mouse
    const std::string raw = slurp(dir + "/shot.raw");
    ASSERT_EQ(raw.size(), 64000u + 768u);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) wrong += uint8_t(raw[size_t(y) * 320 + size_t(x)]) != smoke_index(x, y);
    EXPECT_EQ(wrong, 0);
    const uint8_t dac1[3] = {63, 32, 0};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(uint8_t(raw[64000 + 3 + size_t(k)]), dac1[k]);
}

// No display and no driver asked for by name: one line naming the cause and the headless way, at once.
TEST_F(WindowTest, WithoutADisplayOrADriverNamedSaysSoInOneLine) {
    struct Case {
        std::vector<std::string> set;
        const char* cause;
    } cases[] = {
        {{}, "no display (DISPLAY and WAYLAND_DISPLAY are not set)"},
        {{"DISPLAY=:999"}, "no display can be opened (DISPLAY=:999)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        std::vector<std::string> set = sanitizer_env();
        set.insert(set.end(), c.set.begin(), c.set.end());
        program = spawn({SMOKE_PROGRAM}, environment(set, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}), dir,
                        dir + "/out.txt", dir + "/err.txt");
        int status = -1;
        EXPECT_TRUE(wait_exit(program, seconds(10), &status)) << "it did not end";
        program = -1;
        EXPECT_EQ(status, 1);
        EXPECT_EQ(slurp(dir + "/err.txt"), std::string("sdlsmoke: cannot open a window: ") + c.cause +
                                               "; to run without one: streetkit record, or sdlsmoke --record FILE\n");
        EXPECT_EQ(output(), "");
    }
}

#ifdef BRICKS_PROGRAM
// The game of examples/ in the window: a held arrow moves its paddle in the frames that follow at once,
// with no pause for the host's auto-repeat (X waits 660 ms before its first repeat), and the paddle
// stops when the key goes up. The paddle is found on the screen by its colour.
TEST_F(WindowTest, TheGamesPaddleFollowsAHeldArrowAndStopsOnRelease) {
    START_XSERVER();
    start_program({BRICKS_PROGRAM});
    std::string id = find_window("bricks");
    ASSERT_FALSE(id.empty()) << "no window; stderr: " << slurp(dir + "/err.txt");
    x("xdotool windowfocus --sync " + id);
    const uint32_t paddle_colour = 0x51CAFF;  // 20, 50, 63 widened
    auto paddle = [&] {  // the paddle's mean column on the screen, or -1
        Screen s;
        if (!grab(&s)) return -1.0;
        double sum = 0;
        long n = 0;
        for (int y = 0; y < s.h; ++y)
            for (int xx = 0; xx < s.w; ++xx)
                if (s.at(xx, y) == paddle_colour) sum += xx, ++n;
        return n ? sum / double(n) : -1.0;
    };
    double start = -1;
    ASSERT_TRUE(wait_until([&] { return (start = paddle()) > 0; })) << "no paddle on the screen";
    x("xdotool keydown Right");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const double early = paddle();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const double later = paddle();  // still inside the auto-repeat's delay
    x("xdotool keyup Right");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double released = paddle();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double after = paddle();
    x("xdotool key Escape");
    EXPECT_EQ(finish(), 0);
    EXPECT_GT(early, start) << "the paddle did not move at once";
    EXPECT_GT(later, early) << "the paddle paused while the key was held";
    EXPECT_EQ(after, released) << "the paddle moved after the release";
    std::fprintf(stderr, "paddle column: %.1f, held %.1f, %.1f; released %.1f, %.1f\n", start, early, later,
                 released, after);
}
#endif

}  // namespace
