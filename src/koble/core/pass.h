// The three passes of a run. Symbols and the header settings carry over from
// pass to pass; only the writing pass writes the object file and the listing.
#pragma once

namespace koble {

enum class Pass : int { None = 0, One = 1, Two = 2, Three = 3 };

// The pass that writes the object file and the listing.
constexpr Pass kWritingPass = Pass::Three;

constexpr int PassNumberOf(Pass pass) { return static_cast<int>(pass); }
constexpr bool IsWritingPass(Pass pass) { return pass == kWritingPass; }

}  // namespace koble
