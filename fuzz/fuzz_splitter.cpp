// Fuzz target: line preparation and the statement splitter. Each input line
// is prepared and split until nothing is left of it, as the statement loop
// and the start-address pre-scan do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/context.h"
#include "core/text_helpers.h"
#include "source/splitter.h"

namespace {

// Every field stays within the text size, and the operand holds no space.
void CheckStatement(const koble::Statement& st) {
    for (const koble::SourceText* f : {&st.label, &st.mnemonic, &st.operand, &st.comment})
        if (f->size() > koble::SourceText::kCapacity || f->data()[f->size()] != '\0') std::abort();
}

void SplitLine(std::string_view raw) {
    koble::SourceText line = koble::PrepareLine(raw);
    koble::Statement st;
    std::int16_t index = koble::MnemonicNotFound;
    while (!line.empty()) {
        std::size_t before = line.size();
        int code = koble::SplitStatement(line, st, index);
        // Each call takes at least one character off the line, or the loop
        // would never end.
        if (line.size() >= before) std::abort();
        if (code < 0 || code > 4) std::abort();
        if (code == 0 && index != koble::MnemonicNone && index != koble::MnemonicNotFound && (index < 0 || index > 130))
            std::abort();
        CheckStatement(st);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Lines as the source reader hands them over: split at LF, at most 255
    // characters each (the SourceText cuts the rest).
    while (!input.empty()) {
        std::size_t nl = input.find('\n');
        SplitLine(input.substr(0, nl));
        if (nl == std::string_view::npos) break;
        input.remove_prefix(nl + 1);
    }
    return 0;
}
