// What the writing pass placed where, statement by statement: the source
// file and line, the address, where the bytes went in the ObjectFile, the
// symbols each statement defined and used. Collected (by the reports of the
// long options) only when an output that needs it is asked for; the debug
// information, the label file and the ROM map are written from it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace koble {

enum class PlacedKind : std::uint8_t {
    Nothing,  // no bytes
    Code,     // an instruction
    Data,     // a data list, a reservation or INCBIN
    Fill,     // the zero fill of ORG or PAD: free space, not the statement's
};

struct PlacedStatement {
    std::uint32_t file = 0;    // index into StatementFacts::files
    std::int32_t line = 0;     // 1-based line in that file
    std::int32_t address = 0;  // the LocationCounter at the statement
    std::uint64_t offset = 0;  // ObjectFile offset of its first byte
    std::uint32_t size = 0;    // bytes it wrote to the ObjectFile
    PlacedKind kind = PlacedKind::Nothing;
};

struct SymbolFacts {
    // The statement whose label field defined the symbol first in the
    // writing pass (-1: none seen).
    std::int64_t definedAt = -1;
    // The comment of the defining line, without its ";".
    std::string comment;
    // Every statement whose operand names the symbol, in order.
    std::vector<std::uint32_t> usedAt;
};

struct StatementFacts {
    // Every source file read, by the name it was opened with, first read first.
    std::vector<std::string> files;
    std::unordered_map<std::string, std::uint32_t> fileIndex;
    // By file: the last line number read.
    std::vector<std::int32_t> lastLines;
    // Every statement the writing pass handled, in order.
    std::vector<PlacedStatement> statements;
    // By SymbolPool record.
    std::vector<SymbolFacts> symbols;
    // Bytes written to the ObjectFile so far (kept by the counting sink the
    // driver puts in front of it).
    std::uint64_t objectBytes = 0;
    // Whether the comments of labelled lines are wanted (the label file).
    bool wantComments = false;

    std::uint32_t FileNumber(const std::string& openedAs) {
        auto [it, added] = fileIndex.try_emplace(openedAs, static_cast<std::uint32_t>(files.size()));
        if (added) {
            files.push_back(openedAs);
            lastLines.push_back(0);
        }
        return it->second;
    }
};

}  // namespace koble
