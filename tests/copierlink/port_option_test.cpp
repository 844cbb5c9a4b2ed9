// --port=DEVICE and KOBLE_PORT choose the device that -s opens, and the
// messages name the device actually used.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "koble_test_support.h"

using koble_test::RunKobleWithEnvironment;
using koble_test::TempDir;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A null pointer leaves env.port as RunEnvironment sets it, while "" assigns an empty name. The
// two are different inputs, and the default-device test uses both.
koble::RunEnvironment WithPort(const char* port) {
    koble::RunEnvironment env;
    if (port) env.port = port;
    return env;
}

TEST(PortOption, TheDeviceGivenIsTheOneOpened) {
    TempDir dir;
    dir.Write("game.asm", " NOP\n");
    // A regular file opens, and then is no parallel port: it was reached.
    dir.Write("notaport", "");
    const std::string file = dir.PathOf("notaport");
    // Neither this path nor fromEnvironment is created, so opening them fails with "No such file
    // or directory", and the path in the message shows which one was tried.
    const std::string missing = dir.PathOf("nodevice");
    const std::string fromEnvironment = dir.PathOf("fromenv");
    struct Case {
        std::string option;  // empty: no --port
        koble::RunEnvironment env;
        std::string message;
    };
    const Case cases[] = {
        {"--port=" + file, WithPort(nullptr), "Parallel port " + file + ": Inappropriate ioctl for device\n"},
        {"--port=" + missing, WithPort(nullptr), "Parallel port " + missing + ": No such file or directory\n"},
        {"", WithPort(fromEnvironment.c_str()), "Parallel port " + fromEnvironment + ": No such file or directory\n"},
        // The option wins over the environment.
        {"--port=" + missing, WithPort(fromEnvironment.c_str()),
         "Parallel port " + missing + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"-s", "game.asm"};
        // The option goes in front of -s and the source name, and is left out altogether when
        // empty.
        if (!c.option.empty()) args.insert(args.begin(), c.option);
        auto r = RunKobleWithEnvironment(dir.Path(), args, c.env);
        EXPECT_EQ(r.status, 0);
        // The two messages are checked as one string, so the reason must stand directly before the
        // line that ends the step.
        EXPECT_TRUE(Contains(r.console, c.message + "Console not ready.\n")) << c.option << "\n" << r.console;
    }
}

TEST(PortOption, DefaultDeviceWithoutOptionOrEnvironment) {
    struct stat st {};
    // With a real device present the run would open it and might send to whatever is attached.
    if (::stat("/dev/parport0", &st) == 0) GTEST_SKIP() << "this machine has a parallel port";
    TempDir dir;
    dir.Write("game.asm", " NOP\n");
    // An empty setting counts as none. The cast gives both list elements the type const char*,
    // which a bare nullptr would not.
    for (const char* env : {static_cast<const char*>(nullptr), ""}) {
        auto r = RunKobleWithEnvironment(dir.Path(), {"-s", "game.asm"}, WithPort(env));
        EXPECT_TRUE(Contains(r.console, "Parallel port /dev/parport0: ")) << r.console;
    }
}

}  // namespace
