// Fuzz target: one whole koble run (set-up, three passes, the ROM image and
// the report) on one source, in a scratch folder that offers a few files to
// INCSRC and INCBIN. The first input byte picks the options (the top bit:
// the GNU diagnostics and the warnings); the rest is the source. -s sends
// the image to the simulated copier, never to a real port.
// Each source runs twice, reusing earlier passes and working every statement
// out anew, and both runs must give the same outcome.
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/koble.h"
#include "simulated_copier.h"

namespace {

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
    if (!out) {
        std::fprintf(stderr, "fuzz_assembly: cannot write %s\n", path.c_str());
        std::abort();
    }
}

std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

// The scratch folder with the files a source may include.
const std::string& ScratchFolder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/koble-fuzz-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) std::abort();
        std::string dir = buf.data();
        WriteFile(dir + "/INC1.ASM", "INNER   LDA #1\n        DB 2,'x'\n-       BRA -\n");
        WriteFile(dir + "/inc2.asm", " INCSRC inc1.asm : NOP\nVALUE = INNER+1\n INCBIN DATA.BIN\n");
        WriteFile(dir + "/SELF.ASM", " DB 1\n INCSRC SELF.ASM\n DB 2\n");
        WriteFile(dir + "/VECTORS.ASM", " INTERRUPTS\nALL = INNER\nNMI = $8000\n END\n");
        WriteFile(dir + "/DATA.BIN", Pattern(100));
        WriteFile(dir + "/BANK.BIN", Pattern(33000));
        WriteFile(dir + "/EMPTY.BIN", "");
        if (::mkdir((dir + "/FOLDER").c_str(), 0755) != 0) std::abort();
        // Outputs are capped so that a source reserving gigabytes ends with a
        // write error (a run-time error, status 2) instead of filling the disk.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, nullptr);
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 64u << 20;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return dir;
    }();
    return folder;
}

// Names that would reach outside the scratch folder (an absolute path or a
// parent folder) are left out, so that a run never reads the host's files.
bool ReachesOutside(std::string_view source) {
    if (source.find("..") != std::string_view::npos) return true;
    for (std::size_t i = 0; i < source.size(); ++i) {
        char c = source[i];
        if (c != '/' && c != '\\') continue;
        if (i == 0) return true;
        char before = source[i - 1];
        if (before == ' ' || before == '\t' || before == '"' || before == '\'' || before == ':' || before == '\n' ||
            before == '\r')
            return true;
    }
    return false;
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool MentionsAnyOf(std::string_view source, std::initializer_list<std::string_view> words) {
    const std::string upper = UpperCase(source);
    for (std::string_view w : words)
        if (upper.find(w) != std::string::npos) return true;
    return false;
}

// A source that includes itself from several places does work that grows as
// that number to the eighth power (eight levels of inclusion): slow by
// design, not a fault. Such sources name their own file more than once.
bool NamesItselfTwice(std::string_view source) {
    const std::string upper = UpperCase(source);
    std::size_t first = upper.find("FUZZ");
    return first != std::string::npos && upper.find("FUZZ", first + 1) != std::string::npos;
}

// The file size cap was hit. Only ORG and PAD (megabytes of zero fill per
// statement), INCSRC (the source read again) and INCBIN of the run's own
// outputs (which grow as they are copied) can legitimately write that much
// from a source of a few kilobytes; anything else writes without end.
bool UnboundedOutput(std::string_view source, const std::string& errors) {
    if (errors.find(": File too large") == std::string::npos) return false;
    return !MentionsAnyOf(source, {"ORG", "PAD", "SRC", "FUZZ"});
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

const char* const kOutputs[] = {"fuzz.bin", "fuzz.smc", "fuzz.err", "fuzz.lst", "fuzz.sym"};

std::string ReadIfThere(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<none>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a run shows: status, console (without the "Memory available" line,
// which tells the machine's state), errors and every output file.
struct Outcome {
    int status = 0;
    std::string console, errors;
    std::vector<std::string> files;
    bool operator==(const Outcome&) const = default;
};

Outcome Run(const std::string& dir, const std::vector<std::string>& args, bool rememberResults) {
    for (const char* name : kOutputs) ::unlink((dir + "/" + name).c_str());
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) std::abort();
    if (::chdir(dir.c_str()) != 0) std::abort();
    std::ostringstream console, errors;
    koble::SimulatedCopier copier;
    Outcome o;
    o.status = koble::RunKoble(args, console, errors, &copier, rememberResults);
    if (::chdir(cwd) != 0) std::abort();
    o.console = console.str();
    const std::size_t at = o.console.find("Memory available: ");
    if (at != std::string::npos) o.console.erase(at, o.console.find('\n', at) - at);
    o.errors = errors.str();
    for (const char* name : kOutputs) o.files.push_back(ReadIfThere(dir + "/" + name));
    return o;
}

// A temporary output left behind: a run that ends by itself removes or
// renames every one.
bool TemporaryLeft(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) std::abort();
    bool left = false;
    while (struct dirent* e = ::readdir(d))
        if (std::string_view(e->d_name).find(".koble-partial-") != std::string_view::npos) left = true;
    ::closedir(d);
    return left;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view source(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (ReachesOutside(source) || NamesItselfTwice(source)) return 0;
    const std::string& dir = ScratchFolder();

    std::vector<std::string> args;
    const std::uint8_t pick = data[0];
    if (pick & 0x01) args.push_back("-l");
    if (pick & 0x02) args.push_back("-d");
    if (pick & 0x04) args.push_back("-$");
    if (pick & 0x08) args.push_back("-p");
    if (pick & 0x10) args.push_back("-f");
    if (pick & 0x20) args.push_back("-z");
    if (pick & 0x40) args.push_back("-s");
    // The diagnostics for editors and the warnings read every statement again.
    if (pick & 0x80) args.insert(args.end(), {"--diagnostics=gnu", "--warnings"});
    args.push_back("fuzz");  // ".asm" is appended

    WriteFile(dir + "/fuzz.asm", std::string(source));

    // Later passes reuse what earlier ones worked out; a run that works out
    // every statement anew must give the very same outcome.
    const Outcome anew = Run(dir, args, false);
    const Outcome reused = Run(dir, args, true);
    if (!(reused == anew)) {
        std::fprintf(stderr, "fuzz_assembly: reusing earlier passes changed the outcome\n");
        std::abort();
    }
    const int status = reused.status;
    const std::string& errorText = reused.errors;

    // Only the documented outcomes: a completed run, a fatal stop that
    // leaves its ErrorListing alone, or a clean run-time error that leaves no
    // output at all (each run starts without any), never a temporary.
    if (TemporaryLeft(dir)) std::abort();
    switch (status) {
        case 0:
            if (!Exists(dir + "/fuzz.smc") || !Exists(dir + "/fuzz.err")) std::abort();
            break;
        case 1:
            for (const char* name : kOutputs)
                if (std::string_view(name) != "fuzz.err" && Exists(dir + "/" + name)) std::abort();
            break;
        case 2:
            for (const char* name : kOutputs)
                if (Exists(dir + "/" + name)) std::abort();
            if (errorText.rfind("koble: runtime error: ", 0) != 0) std::abort();
            if (UnboundedOutput(source, errorText)) {
                std::fprintf(stderr, "fuzz_assembly: output without end: %s", errorText.c_str());
                std::abort();
            }
            break;
        default:
            std::abort();
    }
    return 0;
}
