// The Linux port layer where no parallel port is present: the open and claim
// failures must come back as the system's reason, and the -s step must then
// behave as with no copier attached.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include "copierlink/copier_link.h"
#include "core/context.h"
#include "koble_test_support.h"
#include "platform/ppdev_port.h"

namespace {

using koble_test::TempDir;

TEST(PpdevPort, MissingDeviceReportsNoSuchFile) {
    TempDir dir;
    koble::PpdevPort port(dir.PathOf("parport9"));
    EXPECT_EQ(port.Open(), ENOENT);
    EXPECT_EQ(port.DeviceName(), dir.PathOf("parport9"));
    // Register access on a port that is not open reads as a busy copier.
    EXPECT_EQ(port.ReadStatus() & koble::kStatusReady, 0);
    port.WriteData(0x12);
    port.Close();
}

TEST(PpdevPort, FileThatIsNoParallelPortCannotBeClaimed) {
    TempDir dir;
    dir.Write("notaport", "x");
    koble::PpdevPort port(dir.PathOf("notaport"));
    EXPECT_EQ(port.Open(), ENOTTY);
    EXPECT_EQ(port.ReadStatus() & koble::kStatusReady, 0);
}

TEST(PpdevPort, SendToCopierWithoutAParallelPort) {
    struct stat st {};
    if (::stat(koble::DefaultParallelPort, &st) == 0) GTEST_SKIP() << "this machine has a parallel port";
    TempDir dir;
    dir.WriteBytes("game.smc", std::vector<std::uint8_t>(512 + 100, 0x11));
    std::ostringstream console, errors;
    koble::Context ctx(console, errors);
    ctx.run.options.sendFile = true;
    ctx.run.romFileName = dir.PathOf("game.smc");
    koble::SendToCopier(ctx, nullptr);
    EXPECT_EQ(console.str(),
              std::string("Parallel port /dev/parport0: ") + std::strerror(ENOENT) + "\nConsole not ready.\n");
    EXPECT_EQ(errors.str(), "");
}

}  // namespace
