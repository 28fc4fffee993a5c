// The host's command line: what each option gives, and each way of getting one wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_options.h"

namespace {

// Runs the command-line parser over tables of argument lists and checks either the filled
// HostOptions or the error line. The cases go through parse(), which builds a C-style argument
// vector and hands back success, record and error together in Parsed. One table pairs each list
// with a check function, the other with the start of the expected error. The last test takes
// option names from the help and feeds them back to the parser, so that the two stay in step.
struct Parsed {
    bool ok;
    HostOptions options;
    std::string error;
};

// Takes the list by value because it puts the program name in front. That insert must come before
// the pointers are taken, since it can move the strings and leave earlier pointers dangling. The
// count excludes the closing null: {"--help"} gives a count of 2 and three pointers. The strings
// live only until the return, so the pointers in argv end with the call.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Parsed p;
    p.ok = host_options_parse(int(args.size()), argv.data(), p.options, p.error);
    return p;
}

TEST(HostOptions, GoodOptionsFillTheRecord) {
    struct Case {
        std::vector<std::string> args;
        // A plain function pointer is enough because the lambdas capture nothing; a check can use
        // only the options passed to it.
        void (*check)(const HostOptions&);
    } cases[] = {
        {{}, [](const HostOptions& o) {
             // The empty command line pins the defaults: a window width of 0 when no size was
             // asked for, fit scaling, the automatic renderer and sound on.
             EXPECT_FALSE(o.help || o.version || o.window.fullscreen);
             EXPECT_EQ(o.data_dir, "");
             EXPECT_EQ(o.library, "");
             EXPECT_EQ(o.window.window_w, 0);
             EXPECT_EQ(o.window.scale, SdlScale::fit);
             EXPECT_EQ(o.window.renderer, SdlRenderer::auto_);
             EXPECT_EQ(o.record_out, "");
             EXPECT_TRUE(o.window.sound);
             EXPECT_EQ(o.record.audio, "");
         }},
        {{"--no-sound"}, [](const HostOptions& o) { EXPECT_FALSE(o.window.sound); }},
        {{"--audio", "Sound.WAV", "--record", "a.raw"}, [](const HostOptions& o) {
             // --audio is accepted ahead of the --record it depends on, so that dependency cannot
             // be judged while reading left to right. The ending matches in capitals too, and the
             // name is kept as typed.
             EXPECT_EQ(o.record_out, "a.raw");
             EXPECT_EQ(o.record.audio, "Sound.WAV");
         }},
        {{"--help"}, [](const HostOptions& o) { EXPECT_TRUE(o.help); }},
        {{"-h"}, [](const HostOptions& o) { EXPECT_TRUE(o.help); }},
        {{"--version"}, [](const HostOptions& o) { EXPECT_TRUE(o.version); }},
        // --help ends the parse: what follows it is not looked at.
        {{"--help", "--bogus"}, [](const HostOptions& o) { EXPECT_TRUE(o.help); }},
        {{"--data", "build/run"}, [](const HostOptions& o) { EXPECT_EQ(o.data_dir, "build/run"); }},
        {{"--data=some dir"}, [](const HostOptions& o) { EXPECT_EQ(o.data_dir, "some dir"); }},
        {{"--library", "a.lib", "--password-file", "pw"}, [](const HostOptions& o) {
             EXPECT_EQ(o.library, "a.lib");
             EXPECT_EQ(o.password_file, "pw");
         }},
        {{"--fullscreen"}, [](const HostOptions& o) { EXPECT_TRUE(o.window.fullscreen); }},
        {{"--window", "1280x960"}, [](const HostOptions& o) {
             EXPECT_EQ(o.window.window_w, 1280);
             EXPECT_EQ(o.window.window_h, 960);
         }},
        {{"--window=320x240"}, [](const HostOptions& o) { EXPECT_EQ(o.window.window_h, 240); }},
        {{"--scale", "integer", "--window", "640x400"}, [](const HostOptions& o) {
             // 640x400 is exactly the least size for integer scaling; the table of bad options has
             // 600x400 refused with the same scale.
             EXPECT_EQ(o.window.scale, SdlScale::integer);
             EXPECT_EQ(o.window.window_w, 640);
         }},
        {{"--scale=fit"}, [](const HostOptions& o) { EXPECT_EQ(o.window.scale, SdlScale::fit); }},
        {{"--renderer", "gl"}, [](const HostOptions& o) { EXPECT_EQ(o.window.renderer, SdlRenderer::gl); }},
        {{"--renderer", "software"},
         [](const HostOptions& o) { EXPECT_EQ(o.window.renderer, SdlRenderer::software); }},
        {{"--renderer", "auto"},
         [](const HostOptions& o) { EXPECT_EQ(o.window.renderer, SdlRenderer::auto_); }},
        {{"--record", "out.PNG"}, [](const HostOptions& o) {
             // With only a file name, a recording is one frame of 2 ticks without a mouse.
             EXPECT_EQ(o.record_out, "out.PNG");
             EXPECT_EQ(o.record.frames, 1);
             EXPECT_EQ(o.record.ticks, 2);
             EXPECT_FALSE(o.record.mouse);
         }},
        // The keys are checked against the frames whichever comes first.
        {{"--keys", "3,3,10", "--record", "a.gif", "--frames", "10", "--ticks", "8", "--mouse", "319,199"},
         [](const HostOptions& o) {
             // Frames count from 1 and the last one is included, so key frame 10 is valid with 10
             // frames. The repeated 3 stays as two entries in the order given. A bare frame number
             // stands for a space. An X of 319 is the highest accepted, as 320 is refused in the
             // other table.
             EXPECT_EQ(o.record_out, "a.gif");
             EXPECT_EQ(o.record.frames, 10);
             EXPECT_EQ(o.record.ticks, 8);
             // Fatal because the loop below indexes three entries; inside the lambda it leaves
             // only this check, not the whole test.
             ASSERT_EQ(o.record.keys.size(), 3u);
             for (size_t k = 0; k < 3; ++k) {
                 EXPECT_EQ(o.record.keys[k].frame, (std::vector<int>{3, 3, 10})[k]);
                 EXPECT_EQ(o.record.keys[k].character, ' ');
             }
             EXPECT_TRUE(o.record.mouse);
             EXPECT_EQ(o.record.mouse_x, 319);
             EXPECT_EQ(o.record.mouse_y, 199);
         }},
        {{"--record=x.raw", "--data", "d", "--library", "l"}, [](const HostOptions& o) {
             EXPECT_EQ(o.record_out, "x.raw");
             EXPECT_EQ(o.data_dir, "d");
         }},
    };
    for (const Case& c : cases) {
        std::string line;
        // The joined arguments label a failure, since the rows have no names of their own.
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        Parsed p = parse(c.args);
        // Stops the test at the first refused row, because the record of a failed parse is not
        // worth checking.
        ASSERT_TRUE(p.ok) << p.error;
        c.check(p.options);
    }
}

// Each bad option or value: refused, with a line that names the option, has no line end and never
// shows a password.
TEST(HostOptions, BadOptionsAreNamed) {
    // Several rows sit one step outside a limit: 319x240 and 320x239 against the 320x240 minimum,
    // 9 ticks against 8, key frame 6 against 5 frames. A malformed size such as "800x" gets the
    // format message, while a well-formed but small one gets the minimum, which depends on the
    // scale.
    struct Case {
        std::vector<std::string> args;
        std::string names;  // the error begins with this
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=secret"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--password", "hunter2"}, "--password:"},
        {{"--password=hunter2"}, "--password:"},
        {{"--data"}, "--data needs a value"},
        {{"--data="}, "--data wants a folder"},
        {{"--library="}, "--library wants"},
        {{"--password-file", "pw"}, "--password-file needs --library"},
        {{"--library", "l", "--password-file="}, "--password-file wants a file"},
        {{"--fullscreen=yes"}, "--fullscreen takes no value"},
        {{"--help=1"}, "--help takes no value"},
        {{"--window", "big"}, "--window wants WxH"},
        {{"--window", "800x"}, "--window wants WxH"},
        {{"--window", "-800x600"}, "--window wants WxH"},
        {{"--window", "16385x600"}, "--window wants WxH"},
        {{"--window", "319x240"}, "--window 319x240: the window is at least 320x240"},
        {{"--window", "320x239"}, "--window 320x239: the window is at least 320x240"},
        {{"--window", "600x400", "--scale", "integer"}, "--window 600x400: the window is at least 640x400"},
        {{"--scale", "2"}, "--scale wants fit or integer"},
        {{"--renderer", "vulkan"}, "--renderer wants auto, gl or software"},
        {{"--record", "out.jpg"}, "--record wants a file name ending in .png, .gif or .raw"},
        {{"--record"}, "--record needs a value"},
        {{"--frames", "3"}, "--frames needs --record FILE"},
        {{"--ticks", "3"}, "--ticks needs --record FILE"},
        {{"--keys", "3"}, "--keys needs --record FILE"},
        {{"--mouse", "3,3"}, "--mouse needs --record FILE"},
        {{"--record", "a.png", "--frames", "0"}, "--frames wants a whole number"},
        {{"--record", "a.png", "--frames", "1e3"}, "--frames wants a whole number"},
        {{"--record", "a.png", "--ticks", "9"}, "--ticks wants a number from 1 to 8"},
        {{"--record", "a.png", "--keys", "1,,2"}, "--keys wants frame numbers"},
        {{"--record", "a.png", "--keys", "0"}, "--keys wants frame numbers"},
        {{"--record", "a.png", "--frames", "5", "--keys", "6"}, "--keys: frame 6 is after the last frame"},
        {{"--record", "a.png", "--mouse", "320,0"}, "--mouse wants X,Y"},
        {{"--record", "a.png", "--mouse", "5"}, "--mouse wants X,Y"},
        {{"--record", "a.png", "--fullscreen"}, "--fullscreen: a recording has no window"},
        {{"--record", "a.png", "--window", "640x480"}, "--window: a recording has no window"},
        {{"--record", "a.png", "--scale", "integer"}, "--scale: a recording has no window"},
        {{"--record", "a.png", "--renderer", "gl"}, "--renderer: a recording has no window"},
        {{"--record", "a.png", "--no-sound"}, "--no-sound: a recording has no window"},
        {{"--no-sound=1"}, "--no-sound takes no value"},
        {{"--audio", "a.wav"}, "--audio needs --record FILE"},
        {{"--record", "a.png", "--audio", "a.mp3"}, "--audio wants a file name ending in .wav"},
        {{"--record", "a.png", "--audio", ".wav"}, "--audio wants a file name ending in .wav"},
        // An error before --help is still an error.
        {{"--bogus", "--help"}, "unknown option '--bogus'"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        Parsed p = parse(c.args);
        EXPECT_FALSE(p.ok);
        // Searching backwards from position 0 can match only at the start, so the option must open
        // the message and not merely occur in it.
        EXPECT_EQ(p.error.rfind(c.names, 0), 0u) << p.error;
        EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
        // Covers "--bogus=secret": an unknown option is reported only up to its equals sign,
        // because the value might be private.
        EXPECT_EQ(p.error.find("secret"), std::string::npos) << p.error;
        // The password is tried both as a separate argument and after an equals sign, and neither
        // form may echo it.
        EXPECT_EQ(p.error.find("hunter2"), std::string::npos) << p.error;
    }
}

// --help names every option the parser takes, and the usage points to it.
TEST(HostOptions, HelpListsEveryOption) {
    const std::string help = host_help("prog");
    EXPECT_EQ(help.rfind("usage: prog ", 0), 0u);
    for (const char* name : {"--help", "--version", "--data DIR", "--library FILE", "--password-file FILE",
                             "--fullscreen", "--window WxH", "--scale fit|integer", "--renderer auto|gl|software",
                             "--no-sound", "--record FILE", "--frames N", "--ticks T", "--keys", "--mouse X,Y",
                             "--audio FILE.wav"}) {
        // The two leading spaces look for an indented entry, so a mention after a single space in
        // running text does not count.
        EXPECT_NE(help.find(std::string("  ") + name), std::string::npos) << name;
        // Every option the help shows is one the parser takes.
        std::string opt = name;
        // Cuts the value part off: "--scale fit|integer" becomes "--scale". For "--help" no space
        // is found, and substr then keeps the whole name.
        opt = opt.substr(0, opt.find(' '));
        // Success is not required here. "--data" alone fails for want of a value, which still
        // proves that the parser knows it; only the unknown option message counts against a name.
        Parsed p = parse({opt});
        EXPECT_EQ(p.error.find("unknown option"), std::string::npos) << p.error;
    }
    // The trailing space keeps "--password-file" from matching. The help must not offer
    // "--password", since the parser refuses it.
    EXPECT_EQ(help.find("--password "), std::string::npos);
    const std::string usage = host_usage("prog");
    EXPECT_EQ(usage.rfind("usage: prog ", 0), 0u);
    EXPECT_NE(usage.find("prog --help"), std::string::npos);
}

}  // namespace
