// compare_send: one whole koble run in the current folder with the simulated
// copier on the port, so that bench/compare-builds can compare what -s sends
// between two builds (the real binary needs a parallel port).
//
// Usage: compare_send SCENARIO [koble parameters...]
//   SCENARIO: ready | never | first=N (ready for N bytes) | busy=K (K busy
//   reads before each byte) | start=K (K busy reads at the start) |
//   openfail=ERRNO
// Prints the status, the console, the errors and what the copier saw; the
// byte streams go to copier-writes.dat (access, value per register write),
// copier-received.dat and copier-image.dat beside the run's outputs, so that
// they are compared as files.
//
// Built with g++ against each tree's koble_core, not as a CMake target, so
// that an old tree needs no change. The headers are looked for where they
// were and where a reorganisation may put them; -DCOMPARE_SEND_RUN_HEADER=
// and -DCOMPARE_SEND_COPIER_HEADER= name them outright, and
// -DCOMPARE_SEND_COPIER_NAMESPACE= the namespace of the simulated copier.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#if defined(COMPARE_SEND_RUN_HEADER)
#include COMPARE_SEND_RUN_HEADER
#elif __has_include("driver/koble.h")
#include "driver/koble.h"
#elif __has_include("koble.h")
#include "koble.h"
#else
#error "no header declares koble::RunKoble: pass -DCOMPARE_SEND_RUN_HEADER=\"...\""
#endif

#if defined(COMPARE_SEND_COPIER_HEADER)
#include COMPARE_SEND_COPIER_HEADER
#elif __has_include("simulated_copier.h")
#include "simulated_copier.h"
#elif __has_include("copierlink/simulated_copier.h")
#include "copierlink/simulated_copier.h"
#elif __has_include("platform/simulated_copier.h")
#include "platform/simulated_copier.h"
#elif __has_include("platform/simulated_port.h")
#include "platform/simulated_port.h"
#else
#error "no header declares koble::SimulatedCopier: pass -DCOMPARE_SEND_COPIER_HEADER=\"...\""
#endif

#ifndef COMPARE_SEND_COPIER_NAMESPACE
#define COMPARE_SEND_COPIER_NAMESPACE koble
#endif

namespace {

using COMPARE_SEND_COPIER_NAMESPACE::CopierReadiness;
using COMPARE_SEND_COPIER_NAMESPACE::SimulatedCopier;

bool WriteFile(const char* name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool Starts(const std::string& text, const char* prefix, long& value) {
    const std::string p(prefix);
    if (text.compare(0, p.size(), p) != 0) return false;
    char* end = nullptr;
    value = std::strtol(text.c_str() + p.size(), &end, 10);
    return end && *end == '\0' && end != text.c_str() + p.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: compare_send SCENARIO [koble parameters...]\n");
        return 64;
    }
    const std::string scenario = argv[1];
    CopierReadiness readiness = CopierReadiness::AlwaysReady();
    int openError = 0;
    long n = 0;
    if (scenario == "ready") {
    } else if (scenario == "never") {
        readiness = CopierReadiness::NeverReady();
    } else if (Starts(scenario, "first=", n)) {
        readiness = CopierReadiness::ReadyForFirstBytes(static_cast<std::uint64_t>(n));
    } else if (Starts(scenario, "busy=", n)) {
        readiness = CopierReadiness::BusyBeforeEachByte(static_cast<int>(n));
    } else if (Starts(scenario, "start=", n)) {
        readiness = CopierReadiness::BusyAtStart(static_cast<int>(n));
    } else if (Starts(scenario, "openfail=", n)) {
        openError = static_cast<int>(n);
    } else {
        std::fprintf(stderr, "compare_send: unknown scenario %s\n", scenario.c_str());
        return 64;
    }

    SimulatedCopier copier(readiness);
    if (openError != 0) copier.FailOpenWith(openError);
    const std::vector<std::string> args(argv + 2, argv + argc);
    std::ostringstream console, errors;
    const int status = koble::RunKoble(args, console, errors, &copier);

    std::vector<std::uint8_t> writes;
    writes.reserve(copier.writes().size() * 2);
    for (const SimulatedCopier::PortWrite& w : copier.writes()) {
        writes.push_back(w.access == SimulatedCopier::Access::Data ? 'D' : 'C');
        writes.push_back(w.value);
    }
    if (!WriteFile("copier-writes.dat", writes) || !WriteFile("copier-received.dat", copier.receivedBytes()) ||
        !WriteFile("copier-image.dat", copier.image())) {
        std::fprintf(stderr, "compare_send: cannot write the copier files\n");
        return 70;
    }

    std::cout << "== status " << status << "\n== console\n"
              << console.str() << "== errors\n"
              << errors.str() << "== copier\n"
              << "opens " << copier.opens() << " closes " << copier.closes() << " open " << copier.isOpen()
              << " status reads " << copier.statusReads() << " accesses while closed " << copier.accessesWhileClosed()
              << "\nwrites " << copier.writes().size() << " received " << copier.receivedBytes().size() << " image "
              << copier.image().size() << " closing block " << copier.closingBlockSeen() << " at boundary "
              << copier.atBoundary() << '\n';
    for (const SimulatedCopier::Block& b : copier.blocks())
        std::cout << "block " << int(b.command) << ' ' << b.argumentA << ' ' << b.argumentB << '\n';
    for (const SimulatedCopier::Chunk& c : copier.chunks())
        std::cout << "chunk " << int(c.number) << ' ' << c.size << '\n';
    for (const std::string& f : copier.faults()) std::cout << "fault " << f << '\n';
    return 0;
}
