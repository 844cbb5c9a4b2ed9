// What one run of a program tells the language server: every statement of
// the final pass with its address, bytes and register widths, the symbols
// with their values and where they were defined, the anonymous labels, the
// included files and the diagnostics. Positions are the assembler's: files
// by absolute path, 1-based lines, byte columns of the text as read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace koble {

struct StatementFact {
    std::uint32_t file = 0;          // index into ProgramFacts::files
    std::int32_t line = 0;           // 1-based
    std::uint32_t statement = 0;     // index among the line's statements
    std::int32_t address = 0;        // the LocationCounter before it
    std::int32_t size = 0;           // byteCount
    std::int64_t objectOffset = -1;  // where its bytes begin in the ObjectFile
    std::uint32_t bytesAt = 0;       // its first bytes in ProgramFacts::bytes
    std::uint8_t bytesKept = 0;
    bool directOutput = false;  // written by its handler (fills, INCBIN)
    std::int16_t mnemonicIndex = -1;
    std::int8_t accumulatorBits = 0, indexBits = 0;            // before it: 8, 16, 0 unknown
    std::int8_t accumulatorBitsAfter = 0, indexBitsAfter = 0;  // after it
    int code = 0;                                              // its error code
    // The fields as split (upper case), in ProgramFacts::fieldText.
    std::string_view label, mnemonic, operand;
};

struct SymbolFact {
    std::string name;
    std::int32_t value = 0;
    bool label = false;            // its latest definition was a label field
    std::int64_t definition = -1;  // index of its first defining statement
};

struct AnonymousLabel {
    std::uint32_t statementIndex = 0;
    bool plus = false;
    int level = 1;
};

struct IncludeFact {
    std::uint32_t statementIndex = 0;
    bool binary = false;
    std::string path;  // the file opened, absolute
};

struct RelatedPlace {
    std::string path;
    std::int32_t line = 0;
    std::int32_t column = 0;
    std::string message;
};

struct DiagnosticFact {
    std::string path;
    std::int32_t line = 0;       // 1-based; 0 for the command line
    std::int32_t column = 1;     // 1-based byte column
    std::int32_t endColumn = 0;  // its last byte, 1-based (0: the statement's extent)
    bool error = true;
    std::string message;
    std::string code;  // the rule: the message's or the warning's name
    std::vector<RelatedPlace> related;
};

struct ProgramFacts {
    std::string mainPath;
    int status = 0;                         // the command line's status
    std::vector<std::string> files;         // every source file read, absolute
    std::vector<StatementFact> statements;  // in the order of the final pass
    // The statements' fields, one after another; a buffer of its own, so
    // that the facts can be moved.
    std::shared_ptr<const std::string> fieldText;
    std::vector<std::uint8_t> bytes;
    std::vector<SymbolFact> symbols;
    std::unordered_map<std::string, std::uint32_t> symbolIndex;  // name (18 characters) to symbols
    std::vector<AnonymousLabel> anonymous;
    std::vector<IncludeFact> includes;
    std::vector<DiagnosticFact> diagnostics;
    std::vector<std::string> binaries;  // INCBIN files read, absolute

    int FileIndex(const std::string& path) const {
        for (std::size_t i = 0; i < files.size(); ++i)
            if (files[i] == path) return static_cast<int>(i);
        return -1;
    }
    const SymbolFact* Symbol(std::string_view name) const {
        const auto it = symbolIndex.find(std::string(name.substr(0, 18)));
        return it == symbolIndex.end() ? nullptr : &symbols[it->second];
    }
};

}  // namespace koble
