// Runs one statement through the encoder of its row's OpcodeClass, on a
// context of its own, and shows the result as "A9 12" text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/mnemonic_table.h"
#include "encoder/encoders.h"
#include "symbols/symbol_table.h"

namespace encoder_test {

// The encoders by OpcodeClass, as the dispatcher chooses them.
inline koble::EncoderFunction EncoderOfClass(int opcodeClass) {
    static constexpr koble::EncoderFunction kEncoders[] = {
        nullptr,
        koble::EncodeAccumulatorGroup,
        koble::EncodeStoreIndex,
        koble::EncodeShiftRotate,
        koble::EncodeIncDec,
        koble::EncodeCompareIndex,
        koble::EncodeLoadIndex,
        koble::EncodeJmp,
        koble::EncodeJml,
        koble::EncodeJsr,
        koble::EncodeJsl,
        koble::EncodeBit,
        koble::EncodeBranch,
        koble::EncodeBranchLong,
        koble::EncodeBlockMove,
        koble::EncodePea,
        koble::EncodePei,
        koble::EncodeImmediateOnly,
        koble::EncodeStz,
        koble::EncodeTestBits,
    };
    if (opcodeClass < 1 || opcodeClass > 19) return nullptr;
    return kEncoders[opcodeClass];
}

struct Result {
    int code = -1;
    std::string bytes;  // the first byteCount bytes as "A9 12"
    std::int32_t byteCount = -1;
};

inline std::string HexBytes(const std::uint8_t* bytes, std::int32_t count) {
    std::string text;
    char buf[4];
    for (std::int32_t i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i) text += ' ';
        text += buf;
    }
    return text;
}

// A pass-3 context with a symbol pool, so that symbols can be defined.
class EncoderContext {
public:
    EncoderContext() : ctx(out, err) {
        ctx.run.pass = koble::Pass::Three;
        koble::AllocateSymbolPool(ctx, koble::SymbolPoolSize);
    }

    void Define(std::string_view name, std::int32_t value) { koble::DefineSymbol(ctx, name, value); }

    // Encodes mnemonic and operand at locationCounter. StatementBytes start
    // out full of EE, so that bytes a failed rule does not write show up.
    Result Encode(std::string_view mnemonic, std::string_view operand, std::int32_t locationCounter = 0x8000) {
        Result r;
        koble::LookupResult found = koble::MnemonicLookup(mnemonic);
        if (found.row < 0 || found.row >= koble::kMnemonicRowCount) {
            ADD_FAILURE() << "no row for " << mnemonic;
            return r;
        }
        const koble::MnemonicRow& row = koble::MnemonicTable[static_cast<std::size_t>(found.row)];
        koble::EncoderFunction encoder = EncoderOfClass(row.opcodeClass);
        if (encoder == nullptr) {
            ADD_FAILURE() << mnemonic << " has no encoder of classes 1 to 19";
            return r;
        }
        koble::Statement stmt;
        stmt.mnemonic = mnemonic;
        stmt.operand = operand;
        ctx.location.LocationCounter = locationCounter;
        ctx.output.StatementBytes.fill(0xEE);
        ctx.output.byteCount = 0;
        ctx.encoder.exclusions = koble::SizeExclusions{};
        r.code = encoder(koble::RuleInput(ctx), stmt, row);
        r.byteCount = ctx.output.byteCount;
        std::int32_t shown = r.byteCount < 0 ? 0 : (r.byteCount > 256 ? 256 : r.byteCount);
        r.bytes = HexBytes(ctx.output.StatementBytes.data(), shown);
        return r;
    }

    std::ostringstream out;
    std::ostringstream err;
    koble::Context ctx;
};

// One table row: the statement, where it stands, what it gives.
struct Case {
    const char* mnemonic;
    const char* operand;
    const char* bytes;  // the expected first byteCount bytes; their number is the byteCount
    int code = 0;
    std::int32_t locationCounter = 0x8000;
};

inline std::ostream& operator<<(std::ostream& os, const Case& c) {
    char lc[16];
    std::snprintf(lc, sizeof lc, "$%06X", static_cast<unsigned>(c.locationCounter));
    return os << c.mnemonic << " " << c.operand << " at " << lc;
}

inline std::int32_t CountOf(const char* hex) {
    std::string_view s(hex);
    return s.empty() ? 0 : static_cast<std::int32_t>((s.size() + 1) / 3);
}

// Checks the code, the byteCount and every byte inside it.
inline void ExpectCase(EncoderContext& ec, const Case& c) {
    Result r = ec.Encode(c.mnemonic, c.operand, c.locationCounter);
    EXPECT_EQ(r.code, c.code) << c;
    EXPECT_EQ(r.byteCount, CountOf(c.bytes)) << c;
    EXPECT_EQ(r.bytes, c.bytes) << c;
}

inline void ExpectCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        EncoderContext ec;
        ExpectCase(ec, c);
    }
}

}  // namespace encoder_test
